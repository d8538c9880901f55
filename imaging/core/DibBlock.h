// Packed device-independent bitmap blocks: a 40-byte information header, the
// palette and the pixel rows in one movable block, as every image stores them.
#pragma once

#include "imaging/core/ErrorResult.h"
#include "imaging/core/SharedGlobalHandle.h"
#include "platform/base/DibHeaders.h"

class Color;

// Creates a zero-filled block of width x height pixels at the given bit count
// (1, 4, 8, 16, 24 or 32), rows bottom-up and padded to 4 bytes, with the grey
// ramp, the caller's palette or a default palette, and every pixel set to
// `fill` when one is given. `out` receives the block with a count of 1.
// 101 for bad sizes or bit counts, 102 when the block cannot be allocated.
// Without a fill, `zeroPixels` false leaves the pixel bytes as the allocator
// gives them (only the row padding is cleared): for callers that store every
// pixel before anyone reads one, so that large images are not written twice.
ErrorResult CreateDibBlock(SharedGlobalHandle* out, int width, int height, int bitCount, bool grey, const Color* fill,
                           const RGBQUAD* palette, int paletteCount, bool zeroPixels = true);

// Writes the 40-byte information header of an uncompressed block whose table
// has `tableEntries` entries, `usedEntries` of them in use.
void WriteDibHeader(BYTE* bytes, LONG width, LONG height, int bitCount, std::uint64_t imageBytes, int tableEntries,
                    int usedEntries);
