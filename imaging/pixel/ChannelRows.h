// The small row operations of the pixel engine and the primitives beneath
// them: premultiplying and unpremultiplying alpha in place, writing a grey
// row into one channel of another row, filling a row with one colour in any
// pixel format, gathering pixels by an index table, repeating a byte pattern,
// and weighting alpha by a constant.
#pragma once

#include "imaging/pixel/RowOperation.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class PaletteIndexCache;

// In-place alpha primitives over count pixels. scale(x) stands for
// (x + (x >> 8) + 128) >> 8, x / 255 rounded.
// GreyAlpha16: grey = scale(grey × alpha) where alpha is not 255.
void PremultiplyGreyAlphaPixels(std::uint8_t* pixels, int count);
// GreyAlpha16: grey from the unpremultiply table at (alpha, grey).
void UnpremultiplyGreyAlphaPixels(std::uint8_t* pixels, int count);
// Bgra32: alpha 255 keeps the pixel, alpha 0 clears B, G, R, otherwise each
// becomes scale(c × alpha). Alpha is kept.
void PremultiplyBgraPixels(std::uint8_t* pixels, int count);
// Bgra32: B, G, R from the unpremultiply table at (alpha, c). Alpha is kept.
void UnpremultiplyBgraPixels(std::uint8_t* pixels, int count);

// The same as row functions over the record's destination row.
void PremultiplyGreyAlphaRow(RowOperation* operation, const RowRecord& record);
void UnpremultiplyGreyAlphaRow(RowOperation* operation, const RowRecord& record);
void PremultiplyBgraRow(RowOperation* operation, const RowRecord& record);
void UnpremultiplyBgraRow(RowOperation* operation, const RowRecord& record);

// Fill primitives. Colours are packed with R in bits 0-7, G 8-15, B 16-23,
// alpha 24-31. Nothing happens for count <= 0.
void FillRowGrey8(std::uint8_t* row, int value, int count);
// value: low byte first (grey or index), high byte second (alpha).
void FillRowGreyAlpha16(std::uint8_t* row, int value, int count);
void FillRowBgr24(std::uint8_t* row, std::uint32_t color, int count);
// The SIMD variant of FillRowBgr24: the same bytes, written with aligned
// 8-byte blocks.
void FillRowBgr24Aligned(std::uint8_t* row, std::uint32_t color, int count);
// FillRowBgr24Aligned in two steps, so that the pattern is made once for
// many rows: 18 copies of the pixel, any of whose three phases starts 16.
constexpr int kBgr24FillPatternBytes = 54;
void MakeBgr24FillPattern(std::uint8_t* pattern, std::uint32_t color);
void FillRowBgr24AlignedPattern(std::uint8_t* row, const std::uint8_t* pattern, int count);
void FillRowBgra32(std::uint8_t* row, std::uint32_t color, int count);
void FillRowPremultipliedBgra32(std::uint8_t* row, std::uint32_t color, int count);

// Fills length bytes with the pattern repeated. With a one-byte pattern it
// returns that byte repeated four times; otherwise the pattern position that
// would come next (0 for an empty pattern, which writes nothing).
std::uint32_t FillPattern(std::uint8_t* buffer, std::size_t length, const std::uint8_t* pattern, int patternLength);

// Alpha-weight rows (see SelectAlphaScaleRow): Bgra32 weights the alpha byte,
// PremultipliedBgra32 all four bytes.
void ScaleBgraAlphaRow(std::uint8_t* pixels, int count, int factor);
void ScalePremultipliedBgraRow(std::uint8_t* pixels, int count, int factor);

// Row tables of the operations below.
const RowFunctionEntry* GetUnpremultiplyRowTable();
const RowFunctionEntry* GetPremultiplyRowTable();
const RowFunctionEntry* GetChannelInsertRowTable();
const RowFunctionEntry* GetFillRowTable();
const RowFunctionEntry* GetIndexGatherRowTable();

// Fills rows with one colour (in place). The colour is converted to the
// destination format; indexed formats take paletteIndex, or when it is
// negative the palette entry nearest to the colour, searched through
// paletteCache when one is given (it must belong to the caller's thread).
class FillOperation : public RowOperation {
public:
  explicit FillOperation(std::uint32_t color = 0, int paletteIndex = -1)
      : RowOperation(kFill), color(color), paletteIndex(paletteIndex)
  {
  }
  // Keeps colour and cache; the palette index is looked up again (-1).
  std::unique_ptr<RowOperation> Clone() const override;
  RowFunction SelectRowFunction(std::int32_t destinationFormat, std::int32_t sourceFormat, int variant,
                                int flags) const override;

  std::uint32_t color;
  int paletteIndex;
  PaletteIndexCache* paletteCache = nullptr; // not owned

  // The aligned Bgr24 row's pattern, made again only when the colour has
  // changed since.
  const std::uint8_t* Bgr24Pattern()
  {
    if (!bgr24PatternReady_ || bgr24PatternColor_ != color) {
      MakeBgr24FillPattern(bgr24Pattern_, color);
      bgr24PatternColor_ = color;
      bgr24PatternReady_ = true;
    }
    return bgr24Pattern_;
  }

private:
  std::uint8_t bgr24Pattern_[kBgr24FillPatternBytes] = {};
  std::uint32_t bgr24PatternColor_ = 0;
  bool bgr24PatternReady_ = false;
};

// Destination pixel i takes source pixel indexTable[i] of the same format,
// counted from the source row pointer (the source x is not added). The table
// must hold count indices inside the source row.
class IndexGatherOperation : public RowOperation {
public:
  explicit IndexGatherOperation(const int* indexTable = nullptr) : RowOperation(kIndexGather), indexTable(indexTable) {}
  std::unique_ptr<RowOperation> Clone() const override;
  RowFunction SelectRowFunction(std::int32_t destinationFormat, std::int32_t sourceFormat, int variant,
                                int flags) const override;

  const int* indexTable; // not owned
};

// Multiplies colour by alpha in place. PremultipliedBgra32 rows are treated
// as straight colour, so a filter can premultiply once more and divide once
// after without changing what the image stores.
class PremultiplyOperation : public RowOperation {
public:
  PremultiplyOperation() : RowOperation(kPremultiply) {}
  std::unique_ptr<RowOperation> Clone() const override;
  RowFunction SelectRowFunction(std::int32_t destinationFormat, std::int32_t sourceFormat, int variant,
                                int flags) const override;
};

// Divides colour by alpha in place, the inverse of PremultiplyOperation.
class UnpremultiplyOperation : public RowOperation {
public:
  UnpremultiplyOperation() : RowOperation(kUnpremultiply) {}
  std::unique_ptr<RowOperation> Clone() const override;
  RowFunction SelectRowFunction(std::int32_t destinationFormat, std::int32_t sourceFormat, int variant,
                                int flags) const override;
};

// Writes a Grey8 source row into one channel of the destination row. A
// channel the destination format does not have (alpha of Bgr24) is not
// written. Grey8 destinations take a copy of the row whatever the channel.
class ChannelInsertOperation : public RowOperation {
public:
  ChannelInsertOperation(std::uint8_t flag = 0, std::int32_t channel = kChannelAlpha)
      : RowOperation(kChannelInsert), flag(flag), channel(channel)
  {
  }
  std::unique_ptr<RowOperation> Clone() const override;
  RowFunction SelectRowFunction(std::int32_t destinationFormat, std::int32_t sourceFormat, int variant,
                                int flags) const override;

  std::uint8_t flag; // carried for the filters; the rows do not read it
  std::int32_t channel;
};
