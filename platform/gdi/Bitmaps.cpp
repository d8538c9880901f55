#include "platform/gdi/Bitmaps.h"

#include "platform/gdi/DibInfo.h"
#include "platform/gdi/ObjectTable.h"

#include <new>

namespace {

HBITMAP RegisterBitmap(std::unique_ptr<gdi::Surface> surface, bool dibSection, void** bits = nullptr)
{
  if (!surface)
    return nullptr;
  BYTE* pixels = surface->Bits();
  std::shared_ptr<gdi::BitmapObject> bitmap;
  try {
    bitmap = std::make_shared<gdi::BitmapObject>(std::move(surface), dibSection);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  HBITMAP handle = static_cast<HBITMAP>(gdi::Register(std::move(bitmap)));
  if (handle && bits)
    *bits = pixels;
  return handle;
}

} // namespace

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height)
{
  if (!gdi::Find<gdi::DeviceContextObject>(dc))
    return nullptr;
  return RegisterBitmap(gdi::Surface::Create(width, height, 32, false), false);
}

HBITMAP CreateDIBSection(HDC /*dc*/, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD /*offset*/)
{
  if (bits)
    *bits = nullptr;
  if (usage != DIB_RGB_COLORS || section)
    return nullptr;
  gdi::DibInfo dib;
  if (!gdi::ReadDibInfo(info, &dib) || dib.bitCount == 16)
    return nullptr;
  std::vector<RGBQUAD> table(dib.table, dib.table + dib.tableCount);
  return RegisterBitmap(gdi::Surface::Create(dib.width, dib.height, dib.bitCount, dib.bottomUp, std::move(table)), true,
                        bits);
}
