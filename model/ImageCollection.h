// A list of pictures shown as a thumbnail grid: the main image list and the
// base of the mask, texture and preset lists. It owns its items in display
// order, refuses a path it holds already, adds files and whole folders,
// removes and moves items, builds their hover texts, and runs one background
// loader thread that fills in the pictures.
//
// Threads: the UI thread and the list's loader. Every operation that reads or
// changes items takes the list's recursive lock for its own duration. The
// loader reads an item's path and rotation under the lock, decodes with the
// lock released, and takes it again only to publish into the item, if the
// item is still in the list. So readers never wait for a decode, and a
// writer at most for a publish. The loader removes a failed item, and posts
// its removal, with the lock held, so a reader that handles the pending
// TVM_ITEMLOADED messages under the lock sees every removal in order.
#pragma once

#include "model/FairLock.h"
#include "model/ImageItem.h"
#include "model/ThumbnailListModel.h"
#include "platform/base/Handles.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class ImageCollection;

// Told while folders are scanned and removed, on the thread that adds or
// removes, outside the list's lock. Folders come without a trailing
// separator.
class ImageCollectionObserver {
public:
  virtual ~ImageCollectionObserver() = default;
  virtual void FolderScanning(ImageCollection* collection, const std::string& folder) = 0;
  virtual void FolderRemoving(ImageCollection* collection, const std::string& folder) = 0;
};

class ImageCollection : public ThumbnailListModel {
public:
  ImageCollection();
  // Stops the loader, then removes every item. A descendant that overrides
  // what the loader calls stops the loader in its own destructor.
  ~ImageCollection() override;
  ImageCollection(const ImageCollection&) = delete;
  ImageCollection& operator=(const ImageCollection&) = delete;

  // ThumbnailListModel.
  int Count() override;
  std::string GetCaption(int i) override;
  Image* GetImage(int i) override;
  std::string GetInfoText(int i) override;
  SIZE GetThumbnailSize() override;
  SIZE GetImageSize(int i) override;
  HICON GetIcon(int i) override;
  std::string GetPath(int i) override;
  std::string GetTitle(int i) override;
  bool LoadCachedItem(int i) override;
  Image* GetCachedImage(int i) override;
  void RequestLoad(int i) override;
  void StopLoader() override;
  // The same, waiting only up to `milliseconds`: true when the loader
  // ended; one held in a read keeps its stop request and its handle.
  bool StopLoaderWithin(DWORD milliseconds);
  void SetNotifyWindow(HWND window) override;
  void Lock() override;
  void Unlock() override;
  bool CanReorder() override;
  bool ShowsTooltips() override;
  bool MoveItems(std::vector<int>& indices, int target) override;
  void OpenItem(int i) override;
  int LoadItem(int i) override;

  // Where an added item's rotation comes from. A picture added from the file
  // system without a rotation of its own takes, when its file is first read,
  // the rotation its camera's EXIF orientation asks for (in a list that takes
  // camera orientations); a stored rotation, one a project file kept, stays
  // as it is, 0 included.
  enum class RotationSource { Camera, Stored };

  // Appends the file unless its path is in the list already (exact
  // comparison; null then). The caption is the name after the last '/' or
  // '\'; an empty title means the caption. The loader is not started.
  ImageItem* AddFile(const std::string& path, const std::string& title, int rotation,
                     RotationSource source = RotationSource::Camera);
  // Adds the folder's picture files (by extension, in any letter case), in
  // name order without regard to case, and with `recursive` then those of its
  // sub-folders, depth first. Only regular files are taken, and a folder
  // being walked is never entered again, however links lead back to it. A
  // folder that cannot be read adds nothing.
  void AddFolder(const std::string& folder, bool recursive, bool startLoader);
  void RemoveAt(int i);
  // Items first .. end-1; nothing unless 0 <= first < count and
  // first <= end <= count.
  void RemoveRange(int first, int end);
  // Every item; the loader is not stopped.
  void RemoveAll();
  // The items in the folder (with `subtree`, in it and below it). True when
  // any was removed.
  bool RemoveFolder(const std::string& folder, bool subtree);
  bool RemoveByPath(const std::string& path);
  // The first item whose path equals `path` without regard to ASCII case,
  // else -1.
  int FindByPath(const std::string& path);
  // The file of item `i` was read elsewhere (the preview) and found with a
  // picture of `width` x `height` and, when `attributes` is not null, with
  // those attributes. When the item was loaded from a file of another size
  // or time or with a picture of another size (the photo was replaced on
  // disk), it takes the new picture's size at once and its thumbnail is read
  // again: the item is marked unloaded and the loader started. True when it
  // was. An item whose path is not `path` (the list changed meanwhile) is
  // left alone.
  bool FollowFileRead(int i, const std::string& path, int width, int height, const FileAttributeData* attributes);

  // Starts the loader unless it runs; returns the list's handle of the
  // thread (the list keeps it; null when none could be started).
  HANDLE StartLoader();
  bool IsLoaderRunning() const { return running_.load() != 0; }

  void SetObserver(ImageCollectionObserver* observer) { observer_ = observer; }

  // The item at i, or null; under the lock only.
  ImageItem* GetItem(int i);
  // The index of the item with this serial, or -1; `hint` is looked at
  // first. With the lock held: what holds on to an item across a release of
  // the lock holds its serial and finds it again here.
  int IndexOfSerial(std::uint64_t serial, int hint);

protected:
  // Whether pictures added from the file system take their camera's
  // orientation: the image list's do; lists whose files are used as they are
  // stored (masks, textures) show them so.
  virtual bool TakesCameraOrientations() const { return true; }
  // Makes an item's picture, with the list's lock released: the file fitted
  // into the thumbnail box, flattened onto white and turned clockwise by
  // `rotation`, and what the reader learned of the file. 0, or an error
  // code; a thrown exception counts as a failure too.
  virtual int DecodeItem(const std::string& path, int rotation, Image& picture, ImageFileInfo& info);
  // Appends an item made elsewhere (not through AddFile: its path stays out
  // of the path set). With the lock held or not.
  void AppendItem(std::unique_ptr<ImageItem> item);
  // Whether StopLoader is waiting for the loader: long loads may end early.
  bool IsStopRequested() const { return stopRequest_.load() != 0; }
  // Signalled while a stop is asked for, for a wait of the loader that must
  // end then.
  HANDLE StopEvent() const { return stopEvent_; }
  // What a LoadItem tells the loader: the item it worked on, found by its
  // serial afterwards. LoadItem overrides set it.
  std::uint64_t loadedSerial_ = 0;

private:
  static DWORD LoaderThreadProc(LPVOID parameter);
  void RunLoader();
  // Moves i on to the next item without a picture, taking the stop and
  // restart requests on the way; false when the pass is over (`finished`
  // false when a restart asks for another). With the lock held.
  bool FindNextToLoad(int& i, bool& finished);
  // Posts to the notify window when it is still a window. With the lock held.
  void PostItemLoaded(int index, LPARAM result);
  void AddFolderWalk(const std::string& folder, bool recursive, std::vector<std::string>& walking);

  std::vector<std::unique_ptr<ImageItem>> items_;
  // Fair, so the loader gets its turn however often the UI thread reads.
  FairLock lock_;
  ImageCollectionObserver* observer_ = nullptr;
  std::set<std::string> paths_;
  HWND notifyWindow_ = nullptr;

  // The loader thread; the mutex orders starts and stops, never the items.
  std::mutex threadLock_;
  HANDLE thread_ = nullptr;
  std::atomic<int> stopRequest_{0};
  // Manual reset; set with the stop request, reset with it.
  HANDLE stopEvent_ = nullptr;
  std::atomic<int> restartIndex_{0};
  std::atomic<int> restartRequest_{0};
  std::atomic<int> running_{0};
  // A start asked for while the loader was finishing its last pass.
  std::atomic<int> startRequest_{0};

  std::string lastScannedFolder_;
};

// The part of a path before its last '/' or '\' (empty when it has none),
// and the part after it.
std::string FolderOfPath(const std::string& path);
std::string NameOfPath(const std::string& path);
