// What a thumbnail grid sees of a picture list: counts, captions, pictures,
// sizes and hover texts, the background loader's controls, and the grid's
// reordering, deleting and opening of items.
//
// Reading operations take the list's lock for their own duration and return
// values. GetImage and GetCachedImage hand out pointers into items: use them
// only between Lock() and Unlock().
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/gdi/GdiTypes.h"

#include <string>
#include <vector>

class Image;
struct HWND__;
using HWND = HWND__*;

// Posted by a list's loader to its notify window: wParam the item's index,
// lParam 0 when its picture was loaded, -1 when loading failed and the item
// was removed (wParam is then the index it had).
constexpr UINT TVM_ITEMLOADED = 0x69A;

class ThumbnailListModel {
public:
  virtual ~ThumbnailListModel() = default;

  virtual int Count() = 0;
  // Empty outside the list.
  virtual std::string GetCaption(int i) = 0;
  // The picture of a loaded item, else null. Under the lock only.
  virtual Image* GetImage(int i) = 0;
  // Hover text in the grid's markup.
  virtual std::string GetInfoText(int i) = 0;
  // The box every picture is fitted into.
  virtual SIZE GetThumbnailSize() = 0;
  // The file's size as its reader reported it; (0, 0) outside the list.
  virtual SIZE GetImageSize(int i) = 0;
  virtual HICON GetIcon(int i) = 0;
  virtual std::string GetPath(int i) = 0;
  virtual std::string GetTitle(int i) = 0;
  // Called for each new item with the lock held; true when it filled the
  // item's cached picture.
  virtual bool LoadCachedItem(int i) = 0;
  // The cached picture when it has pixels, else null. Under the lock only.
  virtual Image* GetCachedImage(int i) = 0;
  // Makes the loader continue at item i.
  virtual void RequestLoad(int i) = 0;
  // Ends the loader thread and waits for it. Never call it with the lock
  // held: the loader may be waiting for the lock to publish a picture.
  virtual void StopLoader() = 0;
  virtual void SetNotifyWindow(HWND window) = 0;
  // The list's lock, recursive.
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual bool CanReorder() = 0;
  virtual bool ShowsTooltips() = 0;
  // Target -1 deletes the listed items; any other moves them before the
  // target, rewriting `indices` to their new places.
  virtual bool MoveItems(std::vector<int>& indices, int target) = 0;
  virtual void OpenItem(int i) = 0;
  // Loads item i's picture: 0, or an error code. The list's loader thread
  // calls it.
  virtual int LoadItem(int i) = 0;
};

// Holds a list's lock for a scope.
class ThumbnailListLock {
public:
  explicit ThumbnailListLock(ThumbnailListModel& list) : list_(list) { list_.Lock(); }
  ~ThumbnailListLock() { list_.Unlock(); }
  ThumbnailListLock(const ThumbnailListLock&) = delete;
  ThumbnailListLock& operator=(const ThumbnailListLock&) = delete;

private:
  ThumbnailListModel& list_;
};
