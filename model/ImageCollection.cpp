/*
 * Keeps an ordered list of pictures and fills in their thumbnails from a background thread. Files
 * enter through AddFile, singly or from a sorted folder walk, and paths_ mirrors the paths of
 * those items so that a second copy is refused; the removal methods update both containers. The
 * loader repeats one cycle: FindNextToLoad picks an unloaded item, LoadItem copies its path,
 * rotation and serial, DecodeItem makes the picture, and the result is published and then reported
 * to the notify window. Since the list can change during a decode, items are found again by
 * serial, not by index. Other threads steer the loader through atomic requests, and a stop must be
 * made without holding the list's lock.
 */
#include "model/ImageCollection.h"

#include "commands/FileListUtilities.h"
#include "imaging/core/ErrorResult.h"
#include "imaging/core/ImageFile.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/JpegSections.h"
#include "imaging/pixel/QuarterTurn.h"
#include "model/ImageInfoText.h"
#include "model/MainWindowLink.h"
#include "model/SettledRotation.h"
#include "platform/base/AsciiCase.h"
#include "platform/base/Events.h"
#include "platform/base/Shell.h"
#include "platform/base/Threads.h"
#include "platform/base/Waits.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/WindowManager.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <new>
#include <string_view>

#include <sys/stat.h>

namespace {

using ListLock = ThumbnailListLock;

// Only '/' separates folders on this system; a backslash is part of a name.
std::size_t LastSeparator(const std::string& path)
{
  return path.rfind('/');
}

bool HasPictureExtension(std::string_view name)
{
  static constexpr std::array<std::string_view, 8> kExtensions = {".jpg", ".jpeg", ".png",  ".bmp",
                                                                  ".dib", ".tif",  ".tiff", ".gif"};
  for (std::string_view extension : kExtensions) {
    // The size test comes first because substr would be given a wrapped-around position for a name
    // shorter than the extension.
    if (name.size() >= extension.size() && EqualNoCase(name.substr(name.size() - extension.size()), extension))
      return true;
  }
  return false;
}

bool IsSeparator(char c)
{
  return c == '/';
}

// A folder's identity, so that a walk knows it is back where it was.
std::string FolderIdentity(const std::string& folder)
{
  struct stat status {};
  // stat follows links, so a link and the folder it points to give the same identity. An empty
  // result means the folder can't be examined, and the walk then skips it.
  if (::stat(folder.c_str(), &status) != 0)
    return std::string();
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

// Turns a picture clockwise by a multiple of 90 degrees, in place. The
// picture is left as it was when the turn fails.
int TurnPicture(Image& picture, int degrees)
{
  // Brings any multiple of 90, negative ones included, into 0 to 270: -90 becomes 270 and 450
  // becomes 90.
  degrees = ((degrees % 360) + 360) % 360;
  if (degrees == 0 || !picture.HasPixels())
    return 0;
  Image turned;
  // A quarter turn swaps the sides, so an 85 x 57 picture needs a 57 x 85 target; a half turn
  // keeps the size.
  ErrorResult created = degrees % 180 != 0
                            ? turned.CreateCompatible(picture.GetHeight(), picture.GetWidth(), picture, 2, nullptr)
                            : turned.CreateLike(picture, 2, nullptr);
  if (int code = static_cast<int>(created.GetCode()))
    return code;
  QuarterTurnOperation turn(0, 0, 1, 0, 0, 1);
  turn.SetAngleReversed(degrees);
  if (int code = static_cast<int>(turn.Run(turned, picture).GetCode()))
    return code;
  // Reached only once the turn has succeeded, which is what leaves the caller's picture untouched
  // on the error returns above.
  picture.TakeOver(turned);
  return 0;
}

} // namespace

std::string FolderOfPath(const std::string& path)
{
  const std::size_t separator = LastSeparator(path);
  // A file directly under the root, such as "/a.jpg", gives an empty folder, the same as a path
  // without a separator.
  return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

std::string NameOfPath(const std::string& path)
{
  const std::size_t separator = LastSeparator(path);
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The event starts unsignalled. If it can't be created the handle stays null, and a stop then
// relies on the stopRequest_ counter alone.
ImageCollection::ImageCollection() : stopEvent_(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}

ImageCollection::~ImageCollection()
{
  // The thread works on this object's items, lock and event, so it has to end before any of them
  // is torn down.
  ImageCollection::StopLoader();
  RemoveAll();
  if (stopEvent_)
    CloseHandle(stopEvent_);
}

// --- Reading ----------------------------------------------------------------

ImageItem* ImageCollection::GetItem(int i)
{
  ListLock hold(*this);
  // The pointer stays owned by the list. The lock taken here ends with the call, so a caller that
  // uses the item must hold the lock around both, or the loader may remove a failed item in
  // between.
  return i >= 0 && static_cast<std::size_t>(i) < items_.size() ? items_[static_cast<std::size_t>(i)].get() : nullptr;
}

int ImageCollection::Count()
{
  ListLock hold(*this);
  return static_cast<int>(items_.size());
}

std::string ImageCollection::GetCaption(int i)
{
  ListLock hold(*this);
  const ImageItem* item = GetItem(i);
  return item ? item->caption : std::string();
}

Image* ImageCollection::GetImage(int i)
{
  ListLock hold(*this);
  ImageItem* item = GetItem(i);
  // Null until a load has finished, and again after FollowFileRead marks the item for rereading.
  // The picture lives inside the item, so the caller needs the lock for as long as it uses the
  // pointer.
  return item && item->loaded ? &item->picture : nullptr;
}

std::string ImageCollection::GetInfoText(int i)
{
  ListLock hold(*this);
  const ImageItem* item = GetItem(i);
  return item ? BuildImageInfoText(*item) : std::string();
}

SIZE ImageCollection::GetThumbnailSize()
{
  return SIZE{85, 85};
}

SIZE ImageCollection::GetImageSize(int i)
{
  ListLock hold(*this);
  const ImageItem* item = GetItem(i);
  // The size comes from what was learned of the file, not from the thumbnail, which is fitted into
  // a smaller box.
  return item ? SIZE{item->fileInfo.width, item->fileInfo.height} : SIZE{0, 0};
}

HICON ImageCollection::GetIcon(int i)
{
  ListLock hold(*this);
  const ImageItem* item = GetItem(i);
  return item ? item->GetIcon() : nullptr;
}

std::string ImageCollection::GetPath(int i)
{
  ListLock hold(*this);
  const ImageItem* item = GetItem(i);
  return item ? item->path : std::string();
}

std::string ImageCollection::GetTitle(int i)
{
  ListLock hold(*this);
  const ImageItem* item = GetItem(i);
  return item ? item->title : std::string();
}

bool ImageCollection::LoadCachedItem(int)
{
  // This class keeps no cache to read from. AddFile calls this for each new item with the lock
  // held, so an override runs under the lock too.
  return false;
}

Image* ImageCollection::GetCachedImage(int i)
{
  ListLock hold(*this);
  ImageItem* item = GetItem(i);
  return item && item->cachedImage.HasPixels() ? &item->cachedImage : nullptr;
}

void ImageCollection::SetNotifyWindow(HWND window)
{
  ListLock hold(*this);
  notifyWindow_ = window;
}

void ImageCollection::Lock()
{
  lock_.lock();
}

void ImageCollection::Unlock()
{
  lock_.unlock();
}

bool ImageCollection::CanReorder()
{
  return true;
}

bool ImageCollection::ShowsTooltips()
{
  return true;
}

int ImageCollection::FindByPath(const std::string& path)
{
  ListLock hold(*this);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // Ignores case, whereas AddFile compares exactly. Two items may therefore differ only in case,
    // and the one earlier in the list is returned.
    if (EqualNoCase(items_[i]->path, path))
      return static_cast<int>(i);
  }
  return -1;
}

void ImageCollection::OpenItem(int i)
{
  // The path is copied so that the shell is called with the list's lock released.
  const std::string path = GetPath(i);
  if (i < 0 || i >= Count())
    return;
  ShellExecuteA(GetMainWindow(), "open", path.c_str(), nullptr, nullptr, SW_SHOW);
}

// --- Adding -----------------------------------------------------------------

ImageItem* ImageCollection::AddFile(const std::string& path, const std::string& title, int rotation,
                                    RotationSource source)
{
  {
    ListLock hold(*this);
    // An early test, so that the observer isn't told of a folder on account of a file that is
    // already listed. The insert further down is what decides.
    if (paths_.count(path) != 0)
      return nullptr;
  }
  const std::string caption = NameOfPath(path);
  if (observer_) {
    const std::string folder = FolderOfPath(path);
    // Files of one folder arriving in a row cause a single notice. Alternating between two folders
    // causes one at each change.
    if (folder != lastScannedFolder_) {
      observer_->FolderScanning(this, folder);
      lastScannedFolder_ = folder;
    }
  }
  ListLock hold(*this);
  // The observer ran without the lock: the path may have come meanwhile.
  if (!paths_.insert(path).second)
    return nullptr;
  items_.push_back(std::make_unique<ImageItem>(path, caption, title.empty() ? caption : title, rotation));
  ImageItem* item = items_.back().get();
  // Only an unturned picture waits for its camera's orientation; a rotation given by the caller
  // stands. The flag is cleared of doubt later, by LoadItem or SettleRotation, once the file has
  // been read.
  item->cameraOrientationPending = source == RotationSource::Camera && rotation == 0 && TakesCameraOrientations();
  LoadCachedItem(static_cast<int>(items_.size()) - 1);
  return item;
}

void ImageCollection::AppendItem(std::unique_ptr<ImageItem> item)
{
  ListLock hold(*this);
  items_.push_back(std::move(item));
}

void ImageCollection::AddFolder(const std::string& folder, bool recursive, bool startLoader)
{
  std::vector<std::string> walking;
  AddFolderWalk(folder, recursive, walking);
  if (startLoader)
    StartLoader();
}

void ImageCollection::AddFolderWalk(const std::string& folder, bool recursive, std::vector<std::string>& walking)
{
  const std::string identity = FolderIdentity(folder);
  // walking holds the folders from the start of the walk down to the current one. If /p/a/back
  // links to /p, its identity is found there and the walk turns back instead of looping.
  if (identity.empty() || std::find(walking.begin(), walking.end(), identity) != walking.end())
    return;
  // Avoids a doubled '/', which would make the same file look like a different path to the exact
  // comparison in AddFile.
  const std::string prefix = !folder.empty() && folder.back() == '/' ? folder : folder + '/';

  std::vector<std::string> files;
  std::vector<std::string> folders;
  std::error_code error;
  std::filesystem::directory_iterator entries(prefix, error);
  // An error while stepping ends the listing, but the entries gathered so far are still added.
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::string name = entries->path().filename().string();
    std::error_code statusError;
    // Links count as what they point to; a FIFO or device named like a
    // picture would block the loader, so only regular files are taken.
    const std::filesystem::file_status status = entries->status(statusError);
    if (statusError)
      continue;
    if (std::filesystem::is_directory(status)) {
      if (recursive)
        folders.push_back(prefix + name);
    } else if (std::filesystem::is_regular_file(status) && HasPictureExtension(name)) {
      files.push_back(prefix + name);
    }
  }
  // Directory iteration has no defined order, so names are collected first and sorted to give the
  // list a stable one.
  SortStringsNoCase(files);
  SortStringsNoCase(folders);
  for (const std::string& file : files)
    AddFile(file, std::string(), 0);
  if (!recursive)
    return;
  walking.push_back(identity);
  for (const std::string& subFolder : folders)
    AddFolderWalk(subFolder, true, walking);
  // Taken off again so that only ancestors block a walk: a folder reachable by two separate routes
  // is walked on each of them, under different paths.
  walking.pop_back();
}

// --- Removing and moving ----------------------------------------------------

void ImageCollection::RemoveAt(int i)
{
  ListLock hold(*this);
  if (i < 0 || static_cast<std::size_t>(i) >= items_.size())
    return;
  const auto at = items_.begin() + i;
  // Must precede the erase below, which destroys the item and its path. A path left in the set
  // would make AddFile refuse the file from then on.
  paths_.erase((*at)->path);
  items_.erase(at);
}

void ImageCollection::RemoveRange(int first, int end)
{
  ListLock hold(*this);
  const int count = static_cast<int>(items_.size());
  // first == end passes when first is a valid index, and removes nothing.
  if (first < 0 || first >= count || end < first || end > count)
    return;
  for (int i = first; i < end; ++i)
    paths_.erase(items_[static_cast<std::size_t>(i)]->path);
  items_.erase(items_.begin() + first, items_.begin() + end);
}

void ImageCollection::RemoveAll()
{
  ListLock hold(*this);
  items_.clear();
  paths_.clear();
}

bool ImageCollection::RemoveFolder(const std::string& folderGiven, bool subtree)
{
  std::string folder = folderGiven;
  // FolderOfPath returns folders without a trailing separator, so the given one is brought to that
  // form. The root "/" becomes empty, which is also what FolderOfPath gives for files directly in
  // it.
  if (!folder.empty() && IsSeparator(folder.back()))
    folder.pop_back();

  // The matching runs are found under the lock; the observer is told
  // outside it, before each run goes.
  struct Run {
    int first;
    int end;
    std::vector<std::string> folders;
  };
  std::vector<Run> runs;
  {
    ListLock hold(*this);
    if (items_.empty())
      return false;
    std::string lastReported;
    bool reported = false;
    int runEnd = -1;
    // Scans from the end and gathers neighbouring matches into half-open runs. With folders A, B,
    // A, A and A to be removed, index 3 opens the run 3..4, index 2 widens it to 2..4, index 1
    // closes it, and index 0 opens 0..1.
    for (int i = static_cast<int>(items_.size()) - 1; i >= -1; --i) {
      bool matches = false;
      std::string itemFolder;
      if (i >= 0) {
        const std::string& path = items_[static_cast<std::size_t>(i)]->path;
        itemFolder = FolderOfPath(path);
        // The separator after the prefix is required so that "/pics/a" takes "/pics/a/1.jpg" but
        // not "/pics/ab/1.jpg". The size test keeps that character within the path.
        if (subtree)
          matches = path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                    IsSeparator(path[folder.size()]);
        else
          matches = EqualNoCase(itemFolder, folder);
      }
      if (matches) {
        if (runEnd < 0) {
          runEnd = i + 1;
          runs.push_back(Run{i, runEnd, {}});
        }
        runs.back().first = i;
        // A folder is noted when it differs from the last one noted, even across runs, so a run
        // that continues the same folder may carry no notice.
        if (!reported || itemFolder != lastReported) {
          runs.back().folders.push_back(itemFolder);
          lastReported = itemFolder;
          reported = true;
        }
      } else {
        runEnd = -1;
      }
    }
  }
  // Runs were found from the end down, so removing them in that order
  // leaves the indices of the later ones valid.
  for (const Run& run : runs) {
    if (observer_) {
      for (const std::string& itemFolder : run.folders)
        observer_->FolderRemoving(this, itemFolder);
    }
    RemoveRange(run.first, run.end);
  }
  return !runs.empty();
}

bool ImageCollection::RemoveByPath(const std::string& path)
{
  ListLock hold(*this);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->path == path) {
      // The lock is recursive, so RemoveAt runs within this hold and the index can't shift between
      // the search and the removal.
      RemoveAt(static_cast<int>(i));
      return true;
    }
  }
  return false;
}

bool ImageCollection::MoveItems(std::vector<int>& indices, int target)
{
  ListLock hold(*this);
  const int count = static_cast<int>(items_.size());
  // Indices outside the list, and repeats, are ignored.
  std::vector<int> valid;
  for (int index : indices) {
    // Kept indices strictly ascend, as the steps below rely on: {1, 3, 3} leaves 1 and 3, and an
    // index lower than the last kept one is passed over.
    if (index >= 0 && index < count && (valid.empty() || index > valid.back()))
      valid.push_back(index);
  }
  // A target of -1 means delete. Going from the back keeps the lower indices valid, and RemoveAt
  // also frees the paths for adding again.
  if (target == -1) {
    if (indices.empty())
      return false;
    for (auto index = valid.rbegin(); index != valid.rend(); ++index)
      RemoveAt(*index);
    return true;
  }
  target = std::clamp(target, 0, count);
  std::vector<std::unique_ptr<ImageItem>> moving;
  moving.reserve(valid.size());
  for (auto index = valid.rbegin(); index != valid.rend(); ++index) {
    // Ownership moves out before the emptied slot is erased. paths_ is left alone because the
    // items stay in the list.
    moving.insert(moving.begin(), std::move(items_[static_cast<std::size_t>(*index)]));
    items_.erase(items_.begin() + *index);
  }
  // The target counts positions before anything was taken out, so each moved item below it shifts
  // it down by one. Moving 1 and 3 of A B C D E to 4 leaves A C E and a target of 2, giving A C B
  // D E.
  const int below = static_cast<int>(std::count_if(valid.begin(), valid.end(), [target](int i) { return i < target; }));
  target -= below;
  items_.insert(items_.begin() + target, std::make_move_iterator(moving.begin()),
                std::make_move_iterator(moving.end()));
  indices.clear();
  // The caller gets back the new positions, 2 and 3 in that example. moving keeps its size here
  // although its pointers have been moved from.
  for (std::size_t k = 0; k < moving.size(); ++k)
    indices.push_back(target + static_cast<int>(k));
  return true;
}

// --- Loading ----------------------------------------------------------------

bool ImageCollection::FollowFileRead(int i, const std::string& path, int width, int height,
                                     const FileAttributeData* attributes)
{
  {
    ListLock hold(*this);
    ImageItem* item = GetItem(i);
    // An item still waiting for its load is left alone, since the loader will read the current
    // file anyway. This also stops repeated calls from restarting the same reload.
    if (!item || item->path != path || !item->loaded)
      return false;
    ImageFileInfo& info = item->fileInfo;
    const FileAttributeData& known = info.fileAttributes;
    const bool sameFile =
        !attributes || (known.sizeHigh == attributes->sizeHigh && known.sizeLow == attributes->sizeLow &&
                        known.lastWriteTime.low == attributes->lastWriteTime.low &&
                        known.lastWriteTime.high == attributes->lastWriteTime.high);
    if (sameFile && info.width == width && info.height == height)
      return false;
    info.width = width;
    info.height = height;
    if (attributes)
      info.fileAttributes = *attributes;
    item->loaded = false;
  }
  // The request comes before the start, so a loader begun here finds it and goes to this item
  // first.
  RequestLoad(i);
  StartLoader();
  return true;
}

int ImageCollection::IndexOfSerial(std::uint64_t serial, int hint)
{
  // Usually the item hasn't moved, and the hint saves the search through the whole list.
  if (hint >= 0 && static_cast<std::size_t>(hint) < items_.size() &&
      items_[static_cast<std::size_t>(hint)]->GetSerial() == serial)
    return hint;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->GetSerial() == serial)
      return static_cast<int>(i);
  }
  return -1;
}

int ImageCollection::LoadItem(int i)
{
  std::string path;
  int rotation = 0;
  {
    ListLock hold(*this);
    const ImageItem* item = GetItem(i);
    if (!item)
      return 101;
    // Remembered for RunLoader, which reports the result under this serial even if the item's
    // index has changed by then.
    loadedSerial_ = item->GetSerial();
    path = item->path;
    rotation = item->rotation;
  }
  // Decoded and turned with the lock released.
  Image picture;
  ImageFileInfo info;
  int code = 0;
  try {
    code = DecodeItem(path, rotation, picture, info);
  } catch (const CBException& exception) {
    code = static_cast<int>(exception.GetCode());
  } catch (...) {
    // A load that cannot finish (out of memory included) fails like any
    // other; the item is removed.
    code = 102;
  }
  if (code == 0 && !picture.HasPixels())
    code = 101;

  // From here the decoded picture is published in one hold. If the item was removed during the
  // decode, the picture is simply dropped.
  ListLock hold(*this);
  const int index = IndexOfSerial(loadedSerial_, i);
  if (index < 0)
    return code;
  ImageItem& item = *items_[static_cast<std::size_t>(index)];
  if (code == 0) {
    item.TakeCameraOrientation(info);
    // Turned meanwhile, or by its camera's orientation: the turn the item has
    // now wins.
    if (item.rotation != rotation)
      code = TurnPicture(picture, item.rotation - rotation);
    item.picture.TakeOver(picture);
    item.fileInfo = std::move(info);
  }
  // Set on failure as well, so the loader's search doesn't pick the same item again.
  item.loaded = true;
  return code;
}

int SettleRotation(ImageCollection& list, int i)
{
  std::string path;
  std::uint64_t serial = 0;
  {
    // Answers at once unless the camera's orientation is still outstanding. In that case the
    // file's JPEG sections are read here, with the lock released, rather than waiting for the
    // loader to reach the item.
    ListLock hold(list);
    const ImageItem* item = list.GetItem(i);
    if (!item)
      return 0;
    if (!item->cameraOrientationPending)
      return item->rotation;
    path = item->path;
    serial = item->GetSerial();
  }
  ImageFileInfo info;
  bool read = false;
  std::error_code error;
  // Opening anything but a regular file (a FIFO) could block the caller.
  if (std::filesystem::is_regular_file(path, error)) {
    try {
      FileStream stream(path.c_str());
      stream.Open(kStreamRead);
      auto sections = std::make_unique<JpegSections>();
      if (ReadJpegSections(stream, *sections))
        info.sections = std::move(sections);
      stream.Close();
      // Reading counts as done even when no sections were obtained; only an exception leaves the
      // item's rotation and pending state as they were.
      read = true;
    } catch (const CBException&) {
      read = false;
    }
  }
  ListLock hold(list);
  // A vanished item gives index -1, which GetItem turns into null.
  ImageItem* item = list.GetItem(list.IndexOfSerial(serial, i));
  if (!item)
    return 0;
  if (read)
    item->TakeCameraOrientation(info);
  return item->rotation;
}

int ImageCollection::DecodeItem(const std::string& path, int rotation, Image& picture, ImageFileInfo& info)
{
  std::error_code error;
  // Anything but a regular file (a FIFO would block the loader) fails.
  if (!std::filesystem::is_regular_file(path, error))
    return 201;
  const SIZE box = GetThumbnailSize();
  const int code = LoadImageThumbnail(path, picture, box.cx, box.cy, &info, true, 0xFFFFFF);
  return code != 0 ? code : TurnPicture(picture, rotation);
}

void ImageCollection::PostItemLoaded(int index, LPARAM result)
{
  // Posting doesn't wait for the window's thread, so it can be done under the lock. The index is
  // the one valid at that moment; a result of 0 reports a load and -1 a removal.
  if (notifyWindow_ && IsWindow(notifyWindow_))
    PostMessage(notifyWindow_, TVM_ITEMLOADED, static_cast<WPARAM>(index), result);
}

void ImageCollection::RequestLoad(int i)
{
  // The index is stored before the request is counted, so a loader that sees the request also sees
  // the index belonging to it.
  restartIndex_.store(i);
  restartRequest_.fetch_add(1);
}

HANDLE ImageCollection::StartLoader()
{
  const std::lock_guard<std::mutex> hold(threadLock_);
  // Raised before running_ is tested. A loader that is just ending clears running_ first and tests
  // this flag afterwards, so one side or the other always notices the start.
  startRequest_.store(1);
  if (running_.exchange(1) != 0)
    return thread_;
  // The last loader has stored its end but may not have returned yet. A
  // stop that gave up waiting for it is over with it: the new loader must
  // not take it as its own.
  if (thread_) {
    // This call has already claimed running_, so the old thread can't resume for another pass and
    // has only to return.
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
    stopRequest_.store(0);
    if (stopEvent_)
      ResetEvent(stopEvent_);
  }
  thread_ = CreateThread(nullptr, 0, LoaderThreadProc, this, 0, nullptr);
  // Undoes the claim, so that a later start can try again.
  if (!thread_)
    running_.store(0);
  return thread_;
}

void ImageCollection::StopLoader()
{
  StopLoaderWithin(INFINITE);
}

bool ImageCollection::StopLoaderWithin(DWORD milliseconds)
{
  // Don't call this with the list's lock held: the loader needs that lock to finish its cycle, and
  // an unlimited wait would never end.
  const std::lock_guard<std::mutex> hold(threadLock_);
  if (!thread_)
    return true;
  stopRequest_.fetch_add(1);
  if (stopEvent_)
    SetEvent(stopEvent_);
  // On a timeout the request and the handle remain, so the loader still stops when it can, and a
  // later stop or start cleans up after it.
  if (WaitForSingleObject(thread_, milliseconds) == WAIT_TIMEOUT)
    return false;
  CloseHandle(thread_);
  thread_ = nullptr;
  stopRequest_.store(0);
  if (stopEvent_)
    ResetEvent(stopEvent_);
  return true;
}

DWORD ImageCollection::LoaderThreadProc(LPVOID parameter)
{
  static_cast<ImageCollection*>(parameter)->RunLoader();
  return 0;
}

bool ImageCollection::FindNextToLoad(int& i, bool& finished)
{
  for (;; ++i) {
    const int count = static_cast<int>(items_.size());
    if (i >= count)
      return false;
    // Sets finished to true even if a restart had cleared it, because a stop must not lead to
    // another pass.
    if (stopRequest_.load() != 0) {
      finished = true;
      return false;
    }
    if (restartRequest_.load() != 0) {
      finished = false;
      // Cleared before the index is read, so a request arriving in between is either served now or
      // seen at the next step. finished stays false to bring a second pass for the items skipped:
      // with ten items and a restart at 6, this pass loads 6 to 9 and the next begins at 0.
      restartRequest_.store(0);
      // A negative request starts at the front; one past the end at the last
      // item.
      i = std::clamp(restartIndex_.load(), 0, count - 1);
    }
    if (!items_[static_cast<std::size_t>(i)]->loaded)
      return true;
  }
}

void ImageCollection::RunLoader()
{
  for (;;) {
    // Cleared at the start of a pass, so that a value seen at its end means a start was asked for
    // during it.
    startRequest_.store(0);
    bool finished = true;
    // The item whose load is still to be reported, and its result.
    int reportAt = -1;
    int code = 0;
    for (int i = 0;;) {
      {
        // One hold reports the last load and finds the next item, so the
        // loader needs few turns at the lock however busy the UI thread is.
        ListLock hold(*this);
        if (reportAt >= 0) {
          // A serial of 0 means that LoadItem named no item, and nothing is reported.
          const int index = loadedSerial_ != 0 ? IndexOfSerial(loadedSerial_, reportAt) : -1;
          if (index >= 0 && code == 0) {
            PostItemLoaded(index, 0);
          } else if (index >= 0) {
            RemoveAt(index);
            PostItemLoaded(index, -1);
            // i already points past the reported item. If item 4 failed, i is 5, and after the
            // removal the old item 5 sits at 4, so i steps back to avoid skipping it. An item that
            // has moved above reportAt leaves i as it is.
            if (index <= reportAt)
              --i;
          }
        }
        if (!FindNextToLoad(i, finished))
          break;
      }
      // Reset so that a LoadItem which returns without choosing an item isn't credited with the
      // previous one.
      loadedSerial_ = 0;
      code = LoadItem(i);
      reportAt = i++;
    }
    if (!finished)
      continue;
    running_.store(0);
    // A start asked for while this pass ended would otherwise be lost: the
    // new items it was for would never load.
    if (stopRequest_.load() == 0 && startRequest_.load() != 0 && running_.exchange(1) == 0)
      continue;
    return;
  }
}
