// Windows bitmap files. The reader assembles the file's bitmap as a raw packed
// block and lets ImportDib bring it into normal form; the writer writes an
// image's own block, run-length encoded on request.
#pragma once

#include "imaging/core/ErrorResult.h"
#include "imaging/core/SharedGlobalHandle.h"

class Image;
class ImageStream;
class ProgressContext;

// Writer options.
constexpr int kBmpCompressionNone = 0; // 1 or 2: run-length (RLE8 or RLE4 by the bit count)
constexpr int kBmpTypeCore = 1;        // 12-byte header, 3-byte palette entries
constexpr int kBmpTypeWindows = 0;     // any other value: 40-byte header

// Reads the file into `target`, which must hold no pixels (an attach failure
// is thrown). A path over 512 bytes throws 101.
ErrorResult LoadBmpFile(ProgressContext* progress, const char* path, Image& target);
// Opens, reads and closes the stream; delivers the final block. 300 for what
// is no bitmap this reader takes (top-down files included), 202 for a file
// that ends inside its headers, 102 when the bitmap is too large to hold,
// 100 when cancelled, or a stream code. A file that ends inside the pixels
// loads with the missing rows 0.
ErrorResult ReadBmpStream(ProgressContext* progress, ImageStream& stream, SharedGlobalHandle* out);

// Writes what the image shows to the stream: its own pixel block where that
// holds it, else a copy. Grey or indexed pixels with alpha and premultiplied
// colour, which a bitmap file cannot carry as they are, go out as 32-bit
// straight colour with alpha. Codes as WriteBmpStream; an image without
// pixels gives 101.
ErrorResult WriteBmpImage(ProgressContext* progress, ImageStream& stream, Image& source, int compression, int type);

// WriteBmpImage into the named file. Failures come back as results, and leave
// a file that was there before as it was.
ErrorResult SaveBmpFile(ProgressContext* progress, const char* path, Image& source, int compression, int type);
// Writes a packed block to the stream. 101 without a block, for a core header
// with a side over 32767 or for compression of a block that is not 4 or 8
// bits; these are found before the stream is opened. A failed or cancelled
// write is deleted from the stream. The core header cannot declare
// compression, so with it the compression option is ignored.
ErrorResult WriteBmpStream(ProgressContext* progress, ImageStream& stream, const SharedGlobalHandle& block,
                           int compression, int type);

// Run-length encodes a 4- or 8-bit block (RLE4 or RLE8) into a new block with
// the same header and colour table. 101 without a block or for another bit
// count, 102 when memory runs out, 100 when cancelled. `progress` may be null.
ErrorResult EncodeRleDib(ProgressContext* progress, const SharedGlobalHandle& source, SharedGlobalHandle* out);
