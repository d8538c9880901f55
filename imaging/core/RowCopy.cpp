#include "imaging/core/RowCopy.h"

void CopyRgbToBgr24(std::uint8_t* destination, const std::uint8_t* source, int count)
{
  for (int i = 0; i < count; ++i, destination += 3, source += 3) {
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
  CopyRgbToBgr24(destination, source, count);
}
