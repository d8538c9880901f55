// The row filters of a PNG writer, chosen per row. libpng's own adaptive
// choice filters each row several ways in plain code before zlib sees it;
// here one pass gives the Sub, Up and Paeth rows with the sums that choose
// between them (the sum of each byte's distance from zero, read as a signed
// value: libpng's measure), SIMD when HasMmx allows it, with the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// The PNG filter type bytes.
constexpr std::uint8_t kPngFilterSub = 1;
constexpr std::uint8_t kPngFilterUp = 2;
constexpr std::uint8_t kPngFilterPaeth = 4;

// Room each raw row needs in front of its first byte, kept zero: the left
// neighbours of the first pixel read as 0 there without a branch.
constexpr std::size_t kPngRowLead = 16;

// Where the three filtered rows go, each `bytes` long.
struct PngFilteredRows {
  std::uint8_t* sub;
  std::uint8_t* up;
  std::uint8_t* paeth;
};

// Filters `row` (whose pixels are `bytesPerPixel` bytes, 1 to 4) against
// `previous` (all zero for the first row) into the three rows and returns the
// filter type of the one with the smallest sum; Sub wins ties, then Up. Both
// rows must have kPngRowLead zero bytes before them.
using PngFilterRowFunction = std::uint8_t (*)(const std::uint8_t* row, const std::uint8_t* previous, std::size_t bytes,
                                              int bytesPerPixel, const PngFilteredRows& out);

// The plain function, or the SIMD one when HasMmx allows it.
PngFilterRowFunction ChoosePngFilterRow();
