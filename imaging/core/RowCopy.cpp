/*
 * Copies pixel rows with red and blue exchanged, and packed rows whose first and last bytes are
 * merged under masks.
 */
#include "imaging/core/RowCopy.h"

#include <cstring>

namespace {

// With mask 0xF0, source 0xAB and destination 0xCD give 0xAD.
void MergeByte(std::uint8_t* destination, const std::uint8_t* source, unsigned mask)
{
  *destination = static_cast<std::uint8_t>((*source & mask) | (*destination & ~mask));
}

} // namespace

void CopyRgbToBgr24(std::uint8_t* destination, const std::uint8_t* source, int count)
{
  for (int i = 0; i < count; ++i, destination += 3, source += 3) {
    // Saved first so that a row can be converted in place, where destination[0] overwrites it.
    const std::uint8_t first = source[0];
    destination[1] = source[1];
    destination[0] = source[2];
    destination[2] = first;
  }
}

void CopyRgbaToBgra32(std::uint8_t* destination, const std::uint8_t* source, int count)
{
  for (int i = 0; i < count; ++i, destination += 4, source += 4) {
    const std::uint8_t first = source[0];
    destination[1] = source[1];
    destination[0] = source[2];
    destination[2] = first;
    destination[3] = source[3];
  }
}

void CopyBgrToRgb24(const std::uint8_t* source, std::uint8_t* destination, int count)
{
  // Swapping red and blue is its own inverse, so only the argument order changes.
  CopyRgbToBgr24(destination, source, count);
}

void CopyMaskedRowBytes(std::uint8_t* destination, const std::uint8_t* source, std::ptrdiff_t last, unsigned firstMask,
                        unsigned lastMask)
{
  if (last <= 0) {
    MergeByte(destination, source, firstMask & lastMask);
    return;
  }
  MergeByte(destination, source, firstMask);
  // Moves the whole bytes between the edges; with `last` = 1 there are none.
  std::memmove(destination + 1, source + 1, static_cast<std::size_t>(last - 1));
  MergeByte(destination + last, source + last, lastMask);
}
