// The solid colour blend rows: one colour of alpha A laid over a row in
// place, p' = d(K·A) + d(p·(255 - A)) per channel with d(v) the rounded
// division by 255. Alpha 0 leaves the row alone and alpha 255 fills it. The
// SIMD rows (Bgr24 and premultiplied Bgra32) write exactly the plain rows'
// bytes.
#pragma once

#include "imaging/pixel/RowOperation.h"

#include <cstdint>
#include <memory>

class SolidColorBlend : public RowOperation {
public:
  explicit SolidColorBlend(std::uint32_t color = 0) : RowOperation(kBrush), color(color) {}
  std::unique_ptr<RowOperation> Clone() const override;
  RowFunction SelectRowFunction(std::int32_t destinationFormat, std::int32_t sourceFormat, int variant,
                                int flags) const override;

  std::uint32_t color; // 0xAABBGGRR, read at every row
};

// Keyed by destination format (no source): Grey8, GreyAlpha16, Bgr24 (plain
// and SIMD), Bgra32, premultiplied Bgra32 (plain and SIMD).
const RowFunctionEntry* GetSolidBlendTable();

void BlendColorGrey8(RowOperation* operation, const RowRecord& record);
void BlendColorGreyAlpha16(RowOperation* operation, const RowRecord& record);
void BlendColorBgr24(RowOperation* operation, const RowRecord& record);
void BlendColorBgr24Mmx(RowOperation* operation, const RowRecord& record);
void BlendColorBgra32(RowOperation* operation, const RowRecord& record);
void BlendColorPremultiplied(RowOperation* operation, const RowRecord& record);
void BlendColorPremultipliedMmx(RowOperation* operation, const RowRecord& record);

// The same blend with an alpha of its own for every pixel: d(A · c) with c
// the pixel's coverage (times opacity / 255 when opacity is below 255), so
// that a run of equal coverage gives exactly the bytes of the row above at
// that alpha. For Grey8, Bgr24 and premultiplied Bgra32 rows (SIMD loops
// for the last two when HasMmx allows, with the same bytes); others are left
// alone.
void BlendColorCoverageRow(std::int32_t format, std::uint8_t* row, std::uint32_t color, const std::uint8_t* coverage,
                           unsigned opacity, int count);

// A colour made ready for the coverage rows, once for all the spans of a
// pass: a shape's edges come as many short runs, and the rows then need not
// work out the same constants for each.
struct CoverageColor {
  unsigned channels[3] = {}; // B, G, R
  unsigned alpha = 0;
  unsigned luminance = 0;
  // The SIMD rows' colour words: two premultiplied pixels' channels (alpha
  // lanes 0) in keyLo; for Bgr24, the channels of four pixels in memory
  // order over keyLo and the first half of keyHi.
  alignas(16) std::int16_t keyLo[8] = {};
  alignas(16) std::int16_t keyHi[8] = {};
  alignas(16) std::int16_t alphaWords[8] = {};
};
// The colour 0xAABBGGRR made ready for the coverage row of format.
CoverageColor MakeCoverageColor(std::uint32_t color, std::int32_t format);

// The coverage row of one format, chosen once (the SIMD loop when HasMmx
// allows); null for the formats BlendColorCoverageRow leaves alone.
using CoverageBlendRow = void (*)(std::uint8_t* row, const CoverageColor& color, const std::uint8_t* coverage,
                                  unsigned opacity, int count);
CoverageBlendRow SelectCoverageBlendRow(std::int32_t format);

// Writes one 32-bit pixel, given as its four bytes in memory order, count
// times from row on: the plain loop and the SIMD one write the same bytes.
using FillWordsRow = void (*)(std::uint8_t* row, std::uint32_t word, int count);
void FillWordsPlain(std::uint8_t* row, std::uint32_t word, int count);
void FillWordsSimd(std::uint8_t* row, std::uint32_t word, int count);
// FillWordsSimd when HasMmx allows it.
FillWordsRow SelectFillWordsRow();

// Writes one 24-bit pixel count times from row on. pattern holds sixteen
// copies of it (48 bytes) in memory order, made once by MakeTriplePattern;
// the plain loop and the SIMD one write the same bytes.
constexpr int kTriplePatternBytes = 48;
using FillTriplesRow = void (*)(std::uint8_t* row, const std::uint8_t* pattern, int count);
void MakeTriplePattern(std::uint8_t* pattern, const std::uint8_t* pixel);
void FillTriplesPlain(std::uint8_t* row, const std::uint8_t* pattern, int count);
void FillTriplesSimd(std::uint8_t* row, const std::uint8_t* pattern, int count);
// FillTriplesSimd when HasMmx allows it.
FillTriplesRow SelectFillTriplesRow();
