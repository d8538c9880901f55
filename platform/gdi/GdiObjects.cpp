#include "platform/gdi/GdiObjects.h"

#include "platform/gdi/ObjectTable.h"

#include <cstring>

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
  return gdi::SelectBitmap(dc, object);
}

BOOL DeleteObject(HGDIOBJ object)
{
  return gdi::DeleteBitmapOrPalette(object) ? TRUE : FALSE;
}

HGDIOBJ GetStockObject(int index)
{
  if (index == DEFAULT_PALETTE)
    return gdi::StockPalette().get();
  return nullptr;
}

int GetObject(HGDIOBJ object, int size, LPVOID out)
{
  std::shared_ptr<gdi::BitmapObject> bitmap = gdi::Find<gdi::BitmapObject>(object);
  if (!bitmap || !bitmap->surface)
    return 0;
  constexpr int kSize = static_cast<int>(sizeof(BITMAP));
  if (!out)
    return kSize;
  if (size < kSize)
    return 0;
  gdi::Surface& surface = *bitmap->surface;
  BITMAP result{};
  result.bmType = 0;
  result.bmWidth = surface.Width();
  result.bmHeight = surface.Height();
  result.bmWidthBytes = static_cast<LONG>(surface.Stride());
  result.bmPlanes = 1;
  result.bmBitsPixel = static_cast<WORD>(surface.BitCount());
  result.bmBits = bitmap->dibSection ? surface.Bits() : nullptr;
  std::memcpy(out, &result, sizeof result);
  return kSize;
}
