// Rows of device-independent bitmaps (BI_RGB, 1 to 32 bits) to and from the
// 32-bit pixels GDI works in. A pixel value holds B in the low byte, then G,
// R and the fourth byte X; the fourth byte only travels between 32-bit rows
// and is 0 wherever it comes from anything else.
#pragma once

#include "platform/base/DibHeaders.h"

#include <cstddef>
#include <cstdint>

namespace gdi {

using Pixel = std::uint32_t;

constexpr Pixel MakePixel(BYTE b, BYTE g, BYTE r, BYTE x = 0)
{
  return static_cast<Pixel>(b) | (static_cast<Pixel>(g) << 8) | (static_cast<Pixel>(r) << 16) |
         (static_cast<Pixel>(x) << 24);
}
constexpr Pixel PixelFromQuad(const RGBQUAD& q)
{
  return MakePixel(q.rgbBlue, q.rgbGreen, q.rgbRed);
}

// The bit counts a DIB row may have.
bool IsDibBitCount(int bitCount);

// Bytes of one row, padded to 4 bytes; 64-bit so that no width overflows.
constexpr std::uint64_t DibStride(int bitCount, std::int64_t width)
{
  return (static_cast<std::uint64_t>(bitCount) * static_cast<std::uint64_t>(width) + 31) / 32 * 4;
}

// How to read one row. Indices at or past tableCount read as black; 16-bit
// rows are 5-5-5 and ignore any table.
struct DibRowFormat {
  int bitCount = 32;
  const RGBQUAD* table = nullptr;
  int tableCount = 0;
};

// Pixels x .. x + count - 1 of a row into out[0 .. count - 1].
void DecodeDibRow(const DibRowFormat& format, const BYTE* row, int x, int count, Pixel* out);

// Finds the table entry closest to a colour (squared distance over R, G and
// B; the lowest index wins a tie). Remembers its last answer, since drawn
// pixels come in runs.
class NearestColour {
public:
  NearestColour(const RGBQUAD* table, int count) : table_(table), count_(count) {}
  int Find(Pixel pixel);

private:
  const RGBQUAD* table_;
  int count_;
  Pixel lastPixel_ = 0;
  int lastIndex_ = -1;
};

// Writes one pixel into a row of 1, 4, 8, 24 or 32 bits. Rows below 16 bits
// take the nearest entry of `nearest`; other bit counts ignore it.
void EncodeDibPixel(int bitCount, BYTE* row, int x, Pixel pixel, NearestColour* nearest);

// Writes a whole row of `count` pixels the same way, from x = 0. Bits of the
// last byte past the row keep their values.
void EncodeDibRow(int bitCount, BYTE* row, const Pixel* pixels, int count, NearestColour* nearest);

} // namespace gdi
