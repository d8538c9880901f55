// Reading the BITMAPINFO that a caller hands to GDI.
#pragma once

#include "platform/gdi/DibRows.h"

#include <cstdint>

namespace gdi {

struct DibInfo {
  int width = 0;
  int height = 0; // rows, always positive
  bool bottomUp = true;
  int bitCount = 0;
  std::uint64_t stride = 0;
  // The colour table right after the 40-byte header, for 1, 4 and 8 bits:
  // biClrUsed entries, or 2^bits when that is 0 or larger.
  const RGBQUAD* table = nullptr;
  int tableCount = 0;

  DibRowFormat RowFormat() const { return DibRowFormat{bitCount, table, tableCount}; }
};

// False unless the header is 40 bytes, one plane, BI_RGB, 1, 4, 8, 16, 24 or
// 32 bits, a positive width and a non-zero height.
bool ReadDibInfo(const BITMAPINFO* info, DibInfo* out);

// The colour table of a BITMAPINFO, which starts right after its header.
inline RGBQUAD* ColourTable(BITMAPINFO* info)
{
  return reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(info) + BITMAPINFOHEADER::kBytes);
}
inline const RGBQUAD* ColourTable(const BITMAPINFO* info)
{
  return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(info) + BITMAPINFOHEADER::kBytes);
}

} // namespace gdi
