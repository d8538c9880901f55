// A row of a picture as bytes, for round trips that compare what was read
// with what was written: bits past the row's last pixel are cleared, since no
// writer keeps them.
#pragma once

#include "imaging/core/Image.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

inline std::vector<std::uint8_t> RowBits(Image& image, int y)
{
  const std::size_t bits = static_cast<std::size_t>(image.GetBitsPerPixel()) * image.GetWidth();
  std::uint8_t* row = nullptr;
  if (image.LockRow(&row, y, 0, -1).IsNot(0) || !row)
    std::abort();
  std::vector<std::uint8_t> bytes(row, row + (bits + 7) / 8);
  image.UnlockRow(y);
  if (const int tail = static_cast<int>(bits % 8))
    bytes.back() &= static_cast<std::uint8_t>(0xFF << (8 - tail));
  return bytes;
}
