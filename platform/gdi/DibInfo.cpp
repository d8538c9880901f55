/*
 * Checks a caller's bitmap header and turns it into a DibInfo, where the signed height becomes a
 * positive row count plus a row-order flag. The output is written only after the header has
 * passed.
 */
#include "platform/gdi/DibInfo.h"

#include <limits>

namespace gdi {

bool ReadDibInfo(const BITMAPINFO* info, DibInfo* out)
{
  if (!info)
    return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // The lowest LONG is refused because its negation, taken below for top-down heights, does not
  // fit.
  if (h.biSize != BITMAPINFOHEADER::kBytes || h.biPlanes != 1 || h.biCompression != BI_RGB ||
      !IsDibBitCount(h.biBitCount) || h.biWidth <= 0 || h.biHeight == 0 ||
      h.biHeight == std::numeric_limits<LONG>::min())
    return false;
  DibInfo dib;
  dib.width = h.biWidth;
  dib.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  dib.bottomUp = h.biHeight > 0;
  dib.bitCount = h.biBitCount;
  dib.stride = DibStride(dib.bitCount, dib.width);
  if (dib.bitCount <= 8) {
    const DWORD full = DWORD{1} << dib.bitCount;
    dib.table = ColourTable(info);
    dib.tableCount = static_cast<int>(h.biClrUsed != 0 && h.biClrUsed < full ? h.biClrUsed : full);
  }
  *out = dib;
  return true;
}

} // namespace gdi
