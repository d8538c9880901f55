#include "model/PresetCollection.h"

#include "commands/GenericCommand.h"
#include "commands/LoadCommand.h"
#include "commands/ProcessingMessages.h"
#include "commands/ResizeCommand.h"
#include "commands/RotateCommand.h"
#include "imaging/core/BmpFile.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/pixel/ImageBlit.h"
#include "model/ApplicationModel.h"
#include "model/CurrentPreset.h"
#include "model/ImageInfoText.h"
#include "model/OutputFolder.h"
#include "platform/base/ErrorCodes.h"
#include "platform/base/GlobalMemory.h"
#include "platform/base/ReadOpen.h"
#include "platform/base/Waits.h"
#include "platform/win/User.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include <sys/stat.h>

namespace {

constexpr COLORREF kCheckerLight = 0xFFFFFF;
constexpr COLORREF kCheckerDark = 0xC3CDD0;
constexpr int kCheckerCell = 10;
constexpr std::size_t kSizeRecordBytes = 8;

using ListLock = ThumbnailListLock;

bool EndsWithPresetExtension(const std::string& name)
{
  static constexpr char kExtension[] = ".qxst";
  constexpr std::size_t length = sizeof kExtension - 1;
  if (name.size() < length)
    return false;
  return std::equal(name.end() - length, name.end(), kExtension,
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b; });
}

// The cache folder's state, its trailing separators dropped first.
DWORD ProbeCacheFolder(const std::string& folder)
{
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return ProbeFolder(path);
}

// The 8-byte size record, replaced only once it is whole.
void WriteSizeRecord(const std::string& path, int width, int height)
{
  unsigned char bytes[kSizeRecordBytes];
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<unsigned char>(static_cast<std::uint32_t>(width) >> (8 * i));
    bytes[4 + i] = static_cast<unsigned char>(static_cast<std::uint32_t>(height) >> (8 * i));
  }
  const std::string temporary = path + ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    out.close();
    if (!out) {
      std::remove(temporary.c_str());
      return;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0)
    std::remove(temporary.c_str());
}

// Width and height from the record; false when it cannot be opened or is
// shorter than 8 bytes.
bool ReadSizeRecord(const std::string& path, int& width, int& height)
{
  InputFile in(path);
  unsigned char bytes[kSizeRecordBytes];
  if (!in.read(reinterpret_cast<char*>(bytes), sizeof bytes))
    return false;
  std::uint32_t w = 0, h = 0;
  for (int i = 0; i < 4; ++i) {
    w |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    h |= static_cast<std::uint32_t>(bytes[4 + i]) << (8 * i);
  }
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

// Whether the bitmap file declares a size within the preview cell, read from
// its headers: the core header's 16-bit sides, or the larger headers' 32-bit
// ones.
bool FitsTheCell(const std::string& path)
{
  unsigned char header[26];
  InputFile in(path);
  if (!in.read(reinterpret_cast<char*>(header), sizeof header) || header[0] != 'B' || header[1] != 'M')
    return false;
  const auto le = [&header](int at, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
      value |= static_cast<std::uint32_t>(header[at + i]) << (8 * i);
    return value;
  };
  std::int64_t width = 0, height = 0;
  if (le(14, 4) == 12) {
    width = static_cast<std::int16_t>(le(18, 2));
    height = static_cast<std::int16_t>(le(20, 2));
  } else {
    width = static_cast<std::int32_t>(le(18, 4));
    height = static_cast<std::int32_t>(le(22, 4));
  }
  if (height < 0)
    height = -height;
  const std::int64_t side = PresetCollection::kPreviewSide;
  return width >= 1 && width <= side && height >= 1 && height <= side;
}

// A hidden window on the loader thread that the render's worker tells when it
// has completed its job; a cancelled worker does not.
const char* RenderDoneClass()
{
  static const char* const name = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "QuillixPresetRenderDone";
    RegisterClass(&wc);
    return "QuillixPresetRenderDone";
  }();
  return name;
}

class RenderDoneWindow {
public:
  RenderDoneWindow()
      : window_(CreateWindowEx(0, RenderDoneClass(), "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr))
  {
  }
  ~RenderDoneWindow()
  {
    if (window_)
      DestroyWindow(window_);
  }
  RenderDoneWindow(const RenderDoneWindow&) = delete;
  RenderDoneWindow& operator=(const RenderDoneWindow&) = delete;

  HWND Get() const { return window_; }
  bool TakeDone()
  {
    MSG msg;
    return window_ && PeekMessage(&msg, window_, JRM_JOBDONE, JRM_JOBDONE, PM_REMOVE);
  }

private:
  HWND window_;
};

} // namespace

PresetCollection::PresetCollection(ApplicationModel& model) : model_(model)
{
  NewRenderState();
}

PresetCollection::~PresetCollection()
{
  // The loader calls this list's overrides; it ends before they go, however
  // long that takes.
  ImageCollection::StopLoader();
}

void PresetCollection::NewRenderState()
{
  renderImage_ = std::make_unique<Image>();
  renderContext_ = std::make_shared<ProcessingContext>();
  renderContext_->image = renderImage_.get();
  renderContext_->jobs.emplace_back(renderImage_.get(), ProcessingStyle());
  renderContext_->cacheEnabled = true;
}

void PresetCollection::StopLoader()
{
  // The loader gives up a render within the runner's patience of the stop,
  // letting a held worker go; a loader held elsewhere (a preset or cache
  // file on a share that stopped answering) is left to end by itself, and
  // keeps the render's state until then.
  if (!StopLoaderWithin(kLoaderPatience))
    return;
  // No render runs now, nor any worker of one: a render whose worker was
  // let go left that worker its own picture and cache. The next render
  // reads the sample again.
  renderContext_->cache->clear();
  renderImage_->Clear();
  // The blocks were as large as the photo, kept for reuse they would stay
  // with the program.
  ReleaseSpareGlobalMemory();
}

// --- Cache files --------------------------------------------------------------

std::string PresetCollection::GetCacheFolder(const std::string& presetPath)
{
  const std::string folder = FolderOfPath(presetPath);
  return (folder.empty() ? std::string() : folder + "/") + "Cache/";
}

std::string PresetCollection::GetCacheImagePath(const std::string& presetPath)
{
  return GetCacheFolder(presetPath) + NameOfPath(presetPath) + ".cache";
}

std::string PresetCollection::GetCacheDataPath(const std::string& presetPath)
{
  return GetCacheFolder(presetPath) + NameOfPath(presetPath) + ".data";
}

bool PresetCollection::ReadCacheFiles(const std::string& presetPath, Image& preview, int& width, int& height)
{
  // Previews are never larger than the cell: a file that says otherwise is
  // not one, and is refused before the reader allocates what it declares.
  if (!FitsTheCell(GetCacheImagePath(presetPath)))
    return false;
  Image read;
  try {
    if (LoadBmpFile(nullptr, GetCacheImagePath(presetPath).c_str(), read).GetCode() != 0)
      return false;
  } catch (const CBException&) {
    return false;
  }
  width = read.GetWidth();
  height = read.GetHeight();
  ReadSizeRecord(GetCacheDataPath(presetPath), width, height);
  preview.TakeOver(read);
  return true;
}

bool PresetCollection::LoadCache(int i)
{
  ListLock hold(*this);
  ImageItem* item = GetItem(i);
  int width = 0, height = 0;
  if (!item || !ReadCacheFiles(item->path, item->cachedImage, width, height))
    return false;
  item->fileInfo.width = width;
  item->fileInfo.height = height;
  return true;
}

int PresetCollection::WriteCache(const std::string& presetPath, Image& picture, int width, int height)
{
  const std::string folder = GetCacheFolder(presetPath);
  const DWORD probe = ProbeCacheFolder(folder);
  if (probe == static_cast<DWORD>(ERROR_INVALID_NAME))
    return 200;
  if (probe != ERROR_SUCCESS && probe != static_cast<DWORD>(ERROR_FILE_NOT_FOUND) &&
      probe != static_cast<DWORD>(ERROR_PATH_NOT_FOUND))
    return 118;
  if (probe != 0 && ::mkdir(folder.c_str(), 0777) != 0)
    return 200;
  const int code = static_cast<int>(
      SaveBmpFile(nullptr, GetCacheImagePath(presetPath).c_str(), picture, kBmpCompressionNone, kBmpTypeWindows)
          .GetCode());
  WriteSizeRecord(GetCacheDataPath(presetPath), width, height);
  return code;
}

int PresetCollection::SaveCache(int i)
{
  std::string path;
  Image picture;
  int width = 0, height = 0;
  {
    ListLock hold(*this);
    ImageItem* item = GetItem(i);
    if (!item || !item->picture.HasPixels())
      return 101;
    path = item->path;
    // Shares the pixels: the files are written without the lock held.
    if (picture.ShareFrom(item->picture).GetCode() != 0)
      return 102;
    width = item->fileInfo.width;
    height = item->fileInfo.height;
  }
  return WriteCache(path, picture, width, height);
}

// --- Synchronising with the Styles folder -------------------------------------------

void PresetCollection::Synchronize(const std::string& samplePath, int rotation, bool startLoader)
{
  bool sampleChanged = false;
  std::set<std::string> have;
  {
    ListLock hold(*this);
    sampleChanged = samplePath != samplePath_ || rotation != sampleRotation_;
    if (sampleChanged)
      RemoveAll();
    for (int i = 0; i < Count(); ++i)
      have.insert(GetItem(i)->path);
  }

  std::string folder = ApplicationModel::GetStylesFolder();
  if (!folder.empty() && folder.back() != '/')
    folder += '/';
  std::set<std::string> found;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code statusError;
    // Regular files only: a preset is read on the loader thread, where a
    // pipe or device would block it.
    if (name == "." || name == ".." || !EndsWithPresetExtension(name) || !it->is_regular_file(statusError))
      continue;
    found.insert(folder + name);
  }

  for (const std::string& path : have)
    if (!found.count(path))
      RemoveByPath(path);

  // Snapshot before any item can be rendered.
  RenderInputs inputs;
  inputs.samplePath = samplePath;
  inputs.sampleRotation = rotation;
  inputs.style = model_.GetStyle();
  inputs.chain = model_.GetPresetChain();
  if (GenericCommand* load = model_.FindCommand("LoadCommand"))
    inputs.loadSet = load->GetParameters();
  if (GenericCommand* rotate = model_.FindCommand("RotateCommand"))
    inputs.rotateSet = rotate->GetParameters();
  inputs.resizeCommand = model_.FindCommand("ResizeCommand");
  if (inputs.resizeCommand)
    inputs.resizeSet = inputs.resizeCommand->GetParameters();
  {
    ListLock hold(*this);
    samplePath_ = samplePath;
    sampleRotation_ = rotation;
    inputs_ = std::move(inputs);
  }

  // std::set iterates in byte order.
  for (const std::string& path : found)
    if (!have.count(path))
      AddFile(path, std::string(), 0);

  if (startLoader)
    StartLoader();
}

std::string PresetCollection::GetInfoText(int i)
{
  ListLock hold(*this);
  const ImageItem* item = GetItem(i);
  if (!item)
    return std::string();
  if (!item->loaded)
    return QuoteMarkupText(item->caption);
  char size[64];
  std::snprintf(size, sizeof size, "%dx%d", item->fileInfo.width, item->fileInfo.height);
  return "<b>" + QuoteMarkupText(item->caption) + "</b>\nResult Size: " + size;
}

// --- Rendering ---------------------------------------------------------------------

bool PresetCollection::RunChain(const RenderInputs& inputs, const ProcessingStyle& presetStyle)
{
  JobRunner& runner = model_.GetJobRunner();
  if (IsStopRequested())
    return false;

  ProcessingStyle jobSets;
  jobSets["LoadCommand"] = inputs.loadSet;
  if (CGenericParameter* name = jobSets["LoadCommand"].GetParameter(LoadCommand::kLoadFileName))
    name->SetString(inputs.samplePath);
  jobSets["RotateCommand"] = inputs.rotateSet;
  if (CGenericParameter* angle = jobSets["RotateCommand"].GetParameter(RotateCommand::kRotationAngle))
    angle->SetInt(inputs.sampleRotation);
  renderContext_->jobs[0].image = renderImage_.get();
  renderContext_->jobs[0].style = std::move(jobSets);
  renderContext_->style = presetStyle;
  renderContext_->progressSink = &stopSink_;

  RenderDoneWindow done;
  renderContext_->notifyWindow = done.Get();
  // A preview nobody asked for now never stops what the user started (a
  // Save As, a batch, the main preview): it waits behind it, on this
  // thread, however long that takes. Then it waits for its own worker
  // however long a large sample takes: a render given up while its worker
  // still ran would show nothing and cache nothing. A stop of this list
  // ends either wait at once.
  const int ran = runner.RunToEnd(renderContext_, inputs.chain, StopEvent());
  renderContext_->notifyWindow = nullptr;
  if (ran < 0) {
    // Its worker was let go and may still write into the picture and the
    // cache: they are its own now, and the next render starts afresh.
    runner.DeleteWhenIdle(renderImage_.release());
    NewRenderState();
    return false;
  }
  // Only a worker that completed its job posts; a cancelled one does not. A
  // job that completed is shown even when a stop came just after it.
  return done.TakeDone();
}

int PresetCollection::RenderPreview(int i)
{
  std::string path;
  std::uint64_t serial = 0;
  RenderInputs inputs;
  {
    ListLock hold(*this);
    const ImageItem* item = GetItem(i);
    if (!item)
      return 101;
    serial = item->GetSerial();
    path = item->path;
    inputs = inputs_;
  }

  ProcessingStyle presetStyle = inputs.style;
  if (CurrentPreset::ReadFile(path, presetStyle) != 0) {
    loadedSerial_ = serial;
    return 201;
  }
  if (!RunChain(inputs, presetStyle))
    return kRenderCancelled;

  const int resultWidth = renderImage_->GetWidth();
  const int resultHeight = renderImage_->GetHeight();
  // The render image stays as the chain left it, for the result cache.
  Image preview;
  if (renderImage_->HasPixels() && preview.CopyFrom(*renderImage_).GetCode() == 0 && inputs.resizeCommand) {
    ProcessingStyle fit;
    ParameterSet& set = fit["ResizeCommand"];
    set = inputs.resizeSet;
    const auto setInt = [&set](int index, int value) {
      if (CGenericParameter* parameter = set.GetParameter(index))
        parameter->SetInt(value);
    };
    setInt(ResizeCommand::kThumbnailWidth, kPreviewSide);
    setInt(ResizeCommand::kThumbnailHeight, kPreviewSide);
    setInt(ResizeCommand::kResizeMode, ResizeCommand::kFit);
    for (int index : {ResizeCommand::kEnableResize, ResizeCommand::kSharpen})
      if (CGenericParameter* flag = set.GetParameter(index))
        flag->SetBool(true, false);
    ImageRunRequest request;
    request.image = &preview;
    request.chain = {inputs.resizeCommand};
    request.first = &fit;
    try {
      model_.GetJobRunner().RunOnImage(&request);
    } catch (const CBException&) {
      // A failed fit shows the picture as the chain made it.
    }
  }
  if (preview.HasPixels() && PixelFormat::HasAlpha(preview.GetViewFormat())) {
    Image flat;
    const RECT whole = {0, 0, preview.GetWidth(), preview.GetHeight()};
    if (BlitImageOnChecker(preview, whole, whole, 1.0, flat, nullptr, kCheckerCell, kCheckerLight, kCheckerDark))
      preview.TakeOver(flat);
  }

  Image saved;
  {
    ListLock hold(*this);
    const int index = IndexOfSerial(serial, i);
    if (index < 0)
      return 0;
    ImageItem& item = *GetItem(index);
    item.picture.TakeOver(preview);
    item.fileInfo.width = resultWidth;
    item.fileInfo.height = resultHeight;
    item.loaded = true;
    if (item.cachedImage.HasPixels())
      item.cachedImage.Clear();
    if (item.picture.HasPixels())
      saved.ShareFrom(item.picture).GetCode();
    loadedSerial_ = serial;
  }
  // What the cache writes comes to nobody: the preview is shown either way.
  if (saved.HasPixels())
    WriteCache(path, saved, resultWidth, resultHeight);
  return 0;
}
