// The pixels behind a bitmap. Compatible bitmaps are 32-bit BGRX surfaces; a
// DIB section keeps its pixels in its own layout (1, 4, 8, 24 or 32 bits,
// bottom-up or top-down), because its owner reads and writes them through
// the pointer it was given. Drawing goes through 32-bit pixels either way.
#pragma once

#include "platform/gdi/DibRows.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace gdi {

class Surface {
public:
  // Null for 16 bits, a size that is not positive, bytes that would not fit
  // a DIB's 32-bit size fields, or no memory. Pixels start at 0; a table is
  // given for 1, 4 and 8 bits (missing entries are black).
  static std::unique_ptr<Surface> Create(int width, int height, int bitCount, bool bottomUp,
                                         std::vector<RGBQUAD> table = {});

  int Width() const { return width_; }
  int Height() const { return height_; }
  int BitCount() const { return bitCount_; }
  bool BottomUp() const { return bottomUp_; }
  std::size_t Stride() const { return stride_; }
  // The lowest address of the pixel array, as a DIB hands it out.
  BYTE* Bits() { return bits_.get(); }
  const std::vector<RGBQUAD>& Table() const { return table_; }
  DibRowFormat RowFormat() const { return DibRowFormat{bitCount_, table_.data(), static_cast<int>(table_.size())}; }

  // Row y counted from the top, whatever the layout.
  BYTE* Row(int y) { return bits_.get() + static_cast<std::size_t>(bottomUp_ ? height_ - 1 - y : y) * stride_; }
  const BYTE* Row(int y) const
  {
    return bits_.get() + static_cast<std::size_t>(bottomUp_ ? height_ - 1 - y : y) * stride_;
  }

  void ReadRow(int y, int x, int count, Pixel* out) const { DecodeDibRow(RowFormat(), Row(y), x, count, out); }
  // Stores pixels[i] at column xs[i] of row y; palette surfaces take the
  // nearest table entry.
  void WritePixels(int y, const int* xs, const Pixel* pixels, int count);

private:
  Surface() = default;

  int width_ = 0;
  int height_ = 0;
  int bitCount_ = 32;
  bool bottomUp_ = false;
  std::size_t stride_ = 0;
  std::unique_ptr<BYTE[]> bits_;
  std::vector<RGBQUAD> table_;
};

// A monochrome bitmap's pixels: one bit, 0 black and 1 white, top row first.
std::unique_ptr<Surface> MonochromeSurface(int width, int height);

} // namespace gdi
