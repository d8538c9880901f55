// Row copies: byte-order changes between the R, G, B (, A) rows of the codec
// libraries and the B, G, R (, A) rows of the library's images (a count of
// zero or less copies nothing), and copies of packed rows whose ends share
// their bytes with pixels that must stay.
#pragma once

#include <cstddef>
#include <cstdint>

void CopyRgbToBgr24(std::uint8_t* destination, const std::uint8_t* source, int count);
// The fourth byte goes across unchanged.
void CopyRgbaToBgra32(std::uint8_t* destination, const std::uint8_t* source, int count);
// Source first: the JPEG writer's direction.
void CopyBgrToRgb24(const std::uint8_t* source, std::uint8_t* destination, int count);

// Copies bytes 0 to `last` of a row, the first and the last only under their
// masks (the bits set in a mask come from `source`, the others stay); when
// they are one byte, `last` is 0 and the byte takes both masks. The rows may
// overlap.
void CopyMaskedRowBytes(std::uint8_t* destination, const std::uint8_t* source, std::ptrdiff_t last, unsigned firstMask,
                        unsigned lastMask);
