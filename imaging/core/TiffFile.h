// TIFF files through libtiff, over the library's byte streams. The reader
// takes the first page; the writer makes a single-page big-endian file.
// libtiff's own messages go to the standard error stream; callers see codes.
#pragma once

#include "imaging/core/ErrorResult.h"

#include <cstddef>
#include <cstdint>

class Image;
class ImageStream;
class ProgressContext;
struct tiff;

// The writer's options; a null pointer means the defaults.
struct TiffOptions {
  // A TIFF compression code. The default follows the image's bits per pixel:
  // 1 gives CCITT Group 4, 4, 8, 16, 24 and 32 give LZW, any other none.
  std::uint16_t compression;
  // JPEG quality, used only with compression 7; the default is 85.
  std::int32_t quality;
};

// Opens, reads and closes the stream, recreating `destination`. Grey and
// bilevel files keep their depth (1 bit Indexed1, 4 bits Indexed4, 8 and 16
// bits Grey8 or GreyAlpha16 with two samples, high bytes kept), palette files
// of 1, 4 and 8 bits become Indexed1/4/8, 8-bit CIELab Bgr24 or Bgra32; every
// other layout goes through libtiff's RGBA decoding into Bgr24, or Bgra32 for
// four or more samples. The orientation tag is applied once, at the end.
// Returns 0, 100 when cancelled, 318 for every failure of the file, the
// library or the stream (including positions the stream cannot address).
// A stream that cannot be opened and failures of image storage are thrown.
// `parent` may be null.
ErrorResult ReadTiffStream(ProgressContext* parent, ImageStream& stream, Image& destination);

// ReadTiffStream on the named file. Exceptions pass through.
ErrorResult LoadTiffFile(ProgressContext* parent, const char* path, Image& destination);

// Writes the image as it is seen (its view format) to the stream, opened here
// for writing. Returns 0; 100 when cancelled; 203 when libtiff or the stream
// could not write the file; 101, before the stream is opened, for an image
// without pixels or in a format the file cannot carry (premultiplied colour,
// indexed alpha). A failed or cancelled write is deleted from the stream, so a
// file stream leaves the previous file as it was.
ErrorResult WriteTiffStream(ProgressContext* parent, ImageStream& stream, Image& source, const TiffOptions* options);

// WriteTiffStream into the named file. Exceptions pass through.
ErrorResult SaveTiffFile(ProgressContext* parent, const char* path, Image& source, const TiffOptions* options);

// Sets the tags and writes every row of `source` to an open TIFF handle.
// 0 when every row was written, 100 when cancelled, 203 when a row could not
// be written, 101 for a format the file cannot carry.
int WriteTiffImage(ProgressContext* parent, tiff* handle, Image& source, const TiffOptions* options);

// libtiff on an open stream, through client procedures that never let a
// stream exception into libtiff: failures become short transfers or refused
// seeks. `mode` is libtiff's mode string ("rb", "wb"). Closing the handle
// closes the stream. Null when libtiff refuses the stream.
tiff* OpenTiffOnStream(ImageStream& stream, const char* mode);

// Copies `rows` rows of `bytes` bytes, advancing each pointer by the bytes
// plus its skip.
void CopyTileRows(std::uint8_t* destination, const std::uint8_t* source, int rows, std::size_t bytes,
                  std::size_t destinationSkip, std::size_t sourceSkip);
