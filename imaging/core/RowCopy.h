// Byte-order changes between the R, G, B (, A) rows of the codec libraries
// and the B, G, R (, A) rows of the library's images. A count of zero or less
// copies nothing.
#pragma once

#include <cstdint>

void CopyRgbToBgr24(std::uint8_t* destination, const std::uint8_t* source, int count);
// The fourth byte goes across unchanged.
void CopyRgbaToBgra32(std::uint8_t* destination, const std::uint8_t* source, int count);
// Source first: the JPEG writer's direction.
void CopyBgrToRgb24(const std::uint8_t* source, std::uint8_t* destination, int count);
