// Image lists. The program only ever draws from lists nothing fills, so a
// list is an empty handle: it holds no image at any index.
#include "platform/win/CommonControls.h"

#include <mutex>
#include <unordered_set>

namespace {

struct ImageLists {
  std::mutex lock;
  std::unordered_set<std::uintptr_t> live;
  std::uintptr_t next = 1;
};

ImageLists& Lists()
{
  static ImageLists lists;
  return lists;
}

bool IsList(HIMAGELIST list)
{
  ImageLists& lists = Lists();
  std::lock_guard<std::mutex> guard(lists.lock);
  return lists.live.count(reinterpret_cast<std::uintptr_t>(list)) != 0;
}

} // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT, int, int)
{
  if (cx <= 0 || cy <= 0)
    return nullptr;
  ImageLists& lists = Lists();
  std::lock_guard<std::mutex> guard(lists.lock);
  const std::uintptr_t handle = lists.next++;
  lists.live.insert(handle);
  return reinterpret_cast<HIMAGELIST>(handle);
}

BOOL ImageList_Destroy(HIMAGELIST list)
{
  ImageLists& lists = Lists();
  std::lock_guard<std::mutex> guard(lists.lock);
  return lists.live.erase(reinterpret_cast<std::uintptr_t>(list)) ? TRUE : FALSE;
}

int ImageList_GetImageCount(HIMAGELIST list)
{
  return IsList(list) ? 0 : -1;
}

BOOL ImageList_Draw(HIMAGELIST, int, HDC, int, int, UINT)
{
  return FALSE;
}
