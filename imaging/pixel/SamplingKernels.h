// The arithmetic of reading an image at arbitrary positions: mapping a run of
// destination pixels through a matrix to source positions, and the kernels
// that read the source there by nearest neighbour, bilinear (2 x 2) or
// bicubic (4 x 4) interpolation. Each kernel comes in two stages: a gather
// that fetches the neighbours of every point with the edge mode applied, and
// a combine that weights them. The two interpolation weight tables are shared
// with the resize kernels.
//
// Positions are 24.8 fixed point: the column is the value divided by 256,
// truncated toward zero (so -255 .. -1 read column 0), and the phase is the
// low 8 bits divided by 8, 32 phases from 0 to 31, for negative values too.
#pragma once

#include "imaging/core/Geometry.h"
#include "platform/base/DibHeaders.h"

#include <cstdint>

class SharedPalette;

// A source position in 24.8 fixed point.
struct SamplePoint {
  std::int32_t x;
  std::int32_t y;
};

// The source image as the kernels read it: its storage, not a view. Pixels
// are at bits + y × stride + x × bytes per pixel (1- and 4-bit formats by bit
// and nibble, most significant first).
struct PixelDescriptor {
  std::int32_t format;
  std::int32_t width;
  std::int32_t height;
  const std::uint8_t* bits; // column 0 of row 0
  std::int32_t stride;      // bytes from a row to the next; may be negative
};

constexpr int kPhaseCount = 32;

// The interpolation phase of a 24.8 coordinate.
inline int SamplePhase(std::int32_t value)
{
  return (value & 255) >> 3;
}

// The hint that every tap of every point lies inside the source, so the
// gathers read without any bounds test. Any other hint tests every tap.
constexpr int kHintInterior = 2;

// Positions far outside any image stand in for values a matrix sends beyond
// the 24.8 range (and for not-a-number), so that later arithmetic on them
// cannot overflow.
constexpr std::int32_t kFarPosition = 1 << 30;

// Fills count positions for the destination pixels (x + i, y). The matrix
// maps destination to source; null stands for the identity. Identity spans
// are exact; affine and perspective spans start from the first point and add
// the matrix's steps in double precision, rounding each position to nearest
// (ties to even).
void MapSpan(SamplePoint* points, int count, int x, int y, const Matrix3* matrix);

// Gathers: (destination, source, palette entries and their count, points,
// count, bytes per pixel, hint, edge mode, background pixel). The background
// pixel is one pixel in the source's layout, its first byte in bits 0-7 and
// so on up; for indexed sources its first byte is the palette index. Without
// kHintInterior each tap outside the source is brought inside by the edge
// mode (0 wrap, 1 clamp, 3 mirror; any other value clamps) or, in edge mode
// 2, is the background pixel. Palette indices at or beyond the count read as
// black.
using GatherKernel = void (*)(std::uint8_t* destination, const PixelDescriptor& image, const RGBQUAD* palette,
                              int paletteCount, const SamplePoint* points, int count, int bytesPerPixel, int hint,
                              int edgeMode, std::uint32_t background);

// Combines: (destination pixels, gathered neighbours, source, palette,
// bytes per pixel, points, count).
using CombineKernel = void (*)(std::uint8_t* destination, const std::uint8_t* gathered, const PixelDescriptor& image,
                               SharedPalette* palette, int bytesPerPixel, const SamplePoint* points, int count);

// Nearest neighbour: a point whose truncated column and row lie in the source
// reads that pixel, any other the background pixel (the sampler has already
// brought points inside for the other edge modes). The byte formats write
// finished pixels; 1- and 4-bit sources write one index byte per point, which
// PackIndices1 and PackIndices4 pack into the destination from its first
// byte's most significant bit or nibble on, leaving the bits of other pixels
// as they were.
void GatherNearest1(std::uint8_t*, const PixelDescriptor&, const RGBQUAD*, int, const SamplePoint*, int, int, int, int,
                    std::uint32_t);
void GatherNearest4(std::uint8_t*, const PixelDescriptor&, const RGBQUAD*, int, const SamplePoint*, int, int, int, int,
                    std::uint32_t);
void GatherNearest8(std::uint8_t*, const PixelDescriptor&, const RGBQUAD*, int, const SamplePoint*, int, int, int, int,
                    std::uint32_t);
void GatherNearest16(std::uint8_t*, const PixelDescriptor&, const RGBQUAD*, int, const SamplePoint*, int, int, int, int,
                     std::uint32_t);
void GatherNearest24(std::uint8_t*, const PixelDescriptor&, const RGBQUAD*, int, const SamplePoint*, int, int, int, int,
                     std::uint32_t);
void GatherNearest32(std::uint8_t*, const PixelDescriptor&, const RGBQUAD*, int, const SamplePoint*, int, int, int, int,
                     std::uint32_t);
void PackIndices1(std::uint8_t*, const std::uint8_t*, const PixelDescriptor&, SharedPalette*, int, const SamplePoint*,
                  int);
void PackIndices4(std::uint8_t*, const std::uint8_t*, const PixelDescriptor&, SharedPalette*, int, const SamplePoint*,
                  int);

// Bilinear: the gathers store per point the top-left, top-right,
// bottom-left and bottom-right pixels one after another (bytes per pixel
// each); the combines weight every byte of a pixel as a channel,
// (w0 TL + w1 TR + w2 BL + w3 BR + 128) / 256. Indexed sources (1, 4 and
// 8-bit) gather the four palette colours (B, G, R, 255) and combine into the
// nearest palette index of the weighted colour, written as a bit (set for any
// index but 0), a nibble (even points high) or a byte by the source format.
void GatherBilinear8(std::uint8_t*, const PixelDescriptor&, const RGBQUAD*, int, const SamplePoint*, int, int, int, int,
                     std::uint32_t);
void GatherBilinear16(std::uint8_t*, const PixelDescriptor&, const RGBQUAD*, int, const SamplePoint*, int, int, int,
                      int, std::uint32_t);
void GatherBilinear24(std::uint8_t*, const PixelDescriptor&, const RGBQUAD*, int, const SamplePoint*, int, int, int,
                      int, std::uint32_t);
void GatherBilinear32(std::uint8_t*, const PixelDescriptor&, const RGBQUAD*, int, const SamplePoint*, int, int, int,
                      int, std::uint32_t);
void GatherBilinearIndexed(std::uint8_t*, const PixelDescriptor&, const RGBQUAD*, int, const SamplePoint*, int, int,
                           int, int, std::uint32_t);
void CombineBilinear8(std::uint8_t*, const std::uint8_t*, const PixelDescriptor&, SharedPalette*, int,
                      const SamplePoint*, int);
void CombineBilinear16(std::uint8_t*, const std::uint8_t*, const PixelDescriptor&, SharedPalette*, int,
                       const SamplePoint*, int);
void CombineBilinear24(std::uint8_t*, const std::uint8_t*, const PixelDescriptor&, SharedPalette*, int,
                       const SamplePoint*, int);
void CombineBilinear32(std::uint8_t*, const std::uint8_t*, const PixelDescriptor&, SharedPalette*, int,
                       const SamplePoint*, int);
void CombineBilinearIndexed(std::uint8_t*, const std::uint8_t*, const PixelDescriptor&, SharedPalette*, int,
                            const SamplePoint*, int);

// Bicubic: the gathers store per point and per channel 16 signed 16-bit
// samples in row order (rows -1 .. 2, columns -1 .. 2 around the point's
// pixel), channel after channel. The combine, one for every format, gives
// each channel (Σ weight × sample + 8192) / 16384 clamped to 0..255, with the
// SIMD form when HasMmx allows it (the same bytes). There is no bicubic
// kernel for indexed sources.
void GatherBicubic8(std::uint8_t*, const PixelDescriptor&, const RGBQUAD*, int, const SamplePoint*, int, int, int, int,
                    std::uint32_t);
void GatherBicubic16(std::uint8_t*, const PixelDescriptor&, const RGBQUAD*, int, const SamplePoint*, int, int, int, int,
                     std::uint32_t);
void GatherBicubic24(std::uint8_t*, const PixelDescriptor&, const RGBQUAD*, int, const SamplePoint*, int, int, int, int,
                     std::uint32_t);
void GatherBicubic32(std::uint8_t*, const PixelDescriptor&, const RGBQUAD*, int, const SamplePoint*, int, int, int, int,
                     std::uint32_t);
void CombineBicubic(std::uint8_t*, const std::uint8_t*, const PixelDescriptor&, SharedPalette*, int, const SamplePoint*,
                    int);

// 32 × 32 entries of four weights summing to 256, at (phase y × 32 + phase x)
// × 4: top-left, top-right, bottom-left, bottom-right.
const std::uint16_t* GetBilinearWeights();
// 32 × 32 entries of sixteen weights summing to 16384, at (phase y × 32 +
// phase x) × 16; weight j × 4 + i belongs to neighbour row j - 1 and column
// i - 1. The cubic convolution with parameter -1.
const std::int16_t* GetBicubicWeights();
// Both tables are built once, safely, on first use and kept for the life of
// the process.
