// Bringing foreign device-independent bitmaps into the library's normal form:
// blocks assembled from BMP files (run-length data expanded, 16-bit colour
// turned into 24 bits, palettes made full) and GDI bitmaps.
#pragma once

#include "imaging/core/ErrorResult.h"
#include "imaging/core/SharedGlobalHandle.h"
#include "platform/base/WinTypes.h"
#include "platform/gdi/GdiTypes.h"

#include <cstdint>

class Image;
class ProgressContext;

// Image code addresses rows in 32 bits, so no block made from outside data may
// grow past this; larger bitmaps are refused as out of memory.
inline constexpr std::uint64_t kMaxImportBlockBytes = 0x7FFFFFFF;

// The source blocks below start with a 40-byte information header, followed by
// the colour table and the pixels.

// Decodes a BI_RLE8 (8-bit) or BI_RLE4 (4-bit) block into an uncompressed one
// with the same header and colour table. Runs are clipped to their row and
// decoding ends with the data, at the end-of-bitmap mark or at the last row.
// 101 without a readable source, 102 when the output cannot be allocated, 806
// for any other compression, 100 when cancelled. `parent` may be null.
ErrorResult ExpandRleDib(ProgressContext* parent, const SharedGlobalHandle& source, SharedGlobalHandle* out);

// Turns a 16- or 32-bit block into a 24-bit block without colour table. Bit-
// field blocks take each channel by its mask (one run of bits of any width,
// scaled to 8 bits; a zero mask reads 0); uncompressed blocks, and bit-field
// blocks given no masks at all, are 5-5-5 or B, G, R bytes. 101 without a
// readable source, for another bit count, or for masks that overlap or are not
// one run of bits; 102 when the output cannot be allocated.
ErrorResult ConvertDibToBgr24(const SharedGlobalHandle& source, SharedGlobalHandle* out, DWORD redMask, DWORD greenMask,
                              DWORD blueMask, DWORD alphaMask = 0);

// Delivers the block in normal form: uncompressed, 1, 4, 8, 24 or 32 bits, a
// full colour table below 24 bits, clean row padding, the darker entry first
// in 1-bit tables, and opaque 32-bit pixels when the file left every alpha
// byte 0. 32-bit bit-field blocks whose masks are not B, G, R bytes are
// unpacked by their masks as ConvertDibToBgr24 does, alpha by its own mask
// (none: opaque). May change the source block in place; `out` then shares it.
// 101 without a readable source or for unusable masks, 102 when memory cannot
// be allocated, or the code of ExpandRleDib or ConvertDibToBgr24.
ErrorResult ImportDib(const SharedGlobalHandle& source, SharedGlobalHandle* out, DWORD redMask, DWORD greenMask,
                      DWORD blueMask, DWORD alphaMask = 0);

// Reads a GDI bitmap into `target`, which must hold no pixels (an attach
// failure is left unexamined and so thrown). Without a palette the screen's
// decides the colour table of 8-bit reads. 101 without a bitmap, 102 when
// memory cannot be allocated, 801 when the bits cannot be read.
ErrorResult ImageFromBitmap(HBITMAP bitmap, HPALETTE palette, Image& target);
