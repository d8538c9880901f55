// Row converters between an image's storage and the format or channel it is
// viewed in. A converter translates exactly `count` pixels and knows nothing
// of the image but its palette and channel byte offset.
#pragma once

#include "platform/base/DibHeaders.h"

#include <cstdint>

// What a converter may know of the image it works for.
struct RowConverterContext {
  const RGBQUAD* palette = nullptr; // the entries that can be read, or null
  int paletteEntries = 0;           // indices at or above this read as black
  std::int32_t channelByteOffset = 0;
};

// Read converters: dst is the view buffer, src the storage bytes.
// Write-back converters: dst is the storage bytes, src the view buffer.
using RowConverter = void (*)(std::uint8_t* dst, const std::uint8_t* src, int count,
                              const RowConverterContext& context);

struct RowConverterPair {
  RowConverter read = nullptr;
  RowConverter writeBack = nullptr; // null for the read-only pairs
};

// The converters that show `storage` as `visible`; false when the pair has no
// converters. Read-only pairs come back with a null write-back converter.
bool FindFormatViewConverters(std::int32_t storage, std::int32_t visible, RowConverterPair* out);

// The converters that show one channel (-3 colour without alpha, or a channel
// id) of `storage`, with the visible format and the byte of a storage pixel the
// view shows; false when the storage has no such channel view.
bool FindChannelViewConverters(std::int32_t storage, std::int32_t channel, std::int32_t* visible,
                               std::int32_t* channelByteOffset, RowConverterPair* out);

// Fills 256 x 256 bytes, row = alpha, column = premultiplied colour byte v,
// with the straight colour v x 255 / alpha, rounded to nearest or truncated,
// clamped to 255; row 0 is all 0 and row 255 the identity.
void FillUnpremultiplyTable(std::uint8_t* table, bool rounded);

// The rounded table. Built once, safely, on first use.
const std::uint8_t* GetRoundedUnpremultiplyTable();
