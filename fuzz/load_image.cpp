// The picture readers behind LoadImage: BMP files, .ico and .cur files (with
// DIB or PNG entries) and packed DIBs from resources. The first byte picks
// the call, the rest is the file. Whatever is loaded is also drawn, so the
// objects it makes are exercised too.
#include "platform/base/ResourceTable.h"
#include "platform/gdi/Gdi.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// The file LoadImage opens: a memory file, rewritten for every input.
struct MemoryFile {
  int fd = memfd_create("load_image", 0);
  std::string path = "/proc/self/fd/" + std::to_string(fd);
};

void Draw(HANDLE loaded, UINT type)
{
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateCompatibleBitmap(dc, 40, 40);
  HGDIOBJ old = SelectObject(dc, target);
  if (type == IMAGE_BITMAP) {
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(source, loaded);
    StretchBlt(dc, 0, 0, 40, 40, source, 0, 0, 20, 20, SRCCOPY);
    SelectObject(source, previous);
    DeleteDC(source);
    DeleteObject(loaded);
  } else {
    DrawIcon(dc, 4, 4, static_cast<HICON>(loaded));
    ICONINFO info{};
    if (GetIconInfo(static_cast<HICON>(loaded), &info)) {
      HICON rebuilt = CreateIconIndirect(&info);
      DestroyIcon(rebuilt);
      DeleteObject(info.hbmColor);
      DeleteObject(info.hbmMask);
    }
    DestroyIcon(static_cast<HICON>(loaded));
  }
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static MemoryFile file;
  if (size < 2 || file.fd < 0)
    return 0;
  const int kind = data[0] % 5;
  const int iconSize = 1 + data[1] % 64;
  const std::uint8_t* bytes = data + 2;
  const std::size_t length = size - 2;
  if (ftruncate(file.fd, 0) != 0 || pwrite(file.fd, bytes, length, 0) != static_cast<ssize_t>(length))
    return 0;
  HANDLE loaded = nullptr;
  UINT type = IMAGE_BITMAP;
  switch (kind) {
  case 0:
    loaded = LoadImage(nullptr, file.path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    break;
  case 1:
    loaded = LoadImage(nullptr, file.path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    break;
  case 2:
    type = IMAGE_ICON;
    loaded = LoadImage(nullptr, file.path.c_str(), IMAGE_ICON, iconSize, iconSize, LR_LOADFROMFILE);
    break;
  case 3:
    type = IMAGE_CURSOR;
    loaded = LoadImage(nullptr, file.path.c_str(), IMAGE_CURSOR, iconSize, iconSize, LR_LOADFROMFILE);
    break;
  default:
    RegisterResource(kBitmapResourceType, 1, bytes, length);
    loaded = LoadImage(nullptr, reinterpret_cast<LPCSTR>(std::uintptr_t{1}), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    UnregisterResource(kBitmapResourceType, 1);
    break;
  }
  if (loaded)
    Draw(loaded, type);
  return 0;
}
