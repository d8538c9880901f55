/*
 * Creates bitmap handles in two steps: a gdi::Surface of the wanted layout is made, then NewBitmap
 * registers it and passes out its pixel address if asked.
 */
#include "platform/gdi/Bitmaps.h"

#include "platform/gdi/DibInfo.h"
#include "platform/gdi/ObjectTable.h"

#include <new>

namespace {

HBITMAP NewBitmap(std::unique_ptr<gdi::Surface> surface, bool dibSection, void** bits = nullptr)
{
  // The address has to be read before the surface is moved into the table, and reaches the caller
  // only if registering gave a handle.
  BYTE* pixels = surface ? surface->Bits() : nullptr;
  HBITMAP handle = static_cast<HBITMAP>(gdi::RegisterBitmap(std::move(surface), dibSection));
  if (handle && bits)
    *bits = pixels;
  return handle;
}

} // namespace

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height)
{
  if (!gdi::Find<gdi::DeviceContextObject>(dc))
    return nullptr;
  return NewBitmap(gdi::Surface::Create(width, height, 32, false), false);
}

HBITMAP CreateDIBSection(HDC /*dc*/, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD /*offset*/)
{
  // Cleared first, so that every failing return below leaves a null pointer behind.
  if (bits)
    *bits = nullptr;
  if (usage != DIB_RGB_COLORS || section)
    return nullptr;
  gdi::DibInfo dib;
  if (!gdi::ReadDibInfo(info, &dib) || dib.bitCount == 16)
    return nullptr;
  std::vector<RGBQUAD> table(dib.table, dib.table + dib.tableCount);
  return NewBitmap(gdi::Surface::Create(dib.width, dib.height, dib.bitCount, dib.bottomUp, std::move(table)), true,
                   bits);
}
