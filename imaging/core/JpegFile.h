// JPEG files through the JPEG library (API 62), over the library's byte
// streams: whole images in and out, the header alone, and thumbnails that
// prefer the picture stored in the EXIF block and otherwise decode the main
// image at a reduced DCT scale. Files the encoder writes carry no EXIF block.
#pragma once

#include "imaging/core/ErrorResult.h"
#include "platform/base/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>

class Image;
class ImageStream;
class JpegSections;
class ProgressContext;
struct ImageFileInfo;

struct JpegOptions {
  bool optimize = false;    // optimal Huffman tables
  bool progressive = false; // the library's standard progressive scans
  // Set by callers for the "lossless" format choice; the encoder ignores it.
  bool lossless = false;
  std::int32_t quality = 85; // 0..100, given to the library as it is
};

// Writes the image as it is seen to the stream, opened here for writing.
// Grey8 gives a one-component file, every other format an RGB one: images
// with alpha (GreyAlpha16, Bgra32, PremultipliedBgra32, IndexedAlpha16) are
// laid onto white first, indexed ones written in their palette colours.
// Without options the library's defaults apply (quality 75, sequential,
// standard tables). Returns 0, or 100 when cancelled; library failures are
// thrown as 512, stream failures with the stream's code. A failed or
// cancelled write is deleted from the stream, so a file written through a
// FileStream keeps what it had. `parent` may be null.
ErrorResult WriteJpegStream(ProgressContext* parent, ImageStream& stream, const Image& source,
                            const JpegOptions* options);
// WriteJpegStream into the named file; thrown failures come back as the result.
ErrorResult SaveJpegFile(ProgressContext* parent, const char* path, const Image& source, const JpegOptions* options);

// Opens, reads and closes the stream, recreating `destination` as Grey8 (one
// component) or Bgr24 (three, or four taken as inverted CMYK). Returns 0,
// 100 when cancelled (what the image then holds is for nobody to see), 101
// when the stream holds no image, 103 for other component counts; library
// failures are thrown as 512, stream failures with the stream's code, the
// rows not decoded then blank. A file that ends early decodes as far as it
// goes. `parent` may be null.
ErrorResult ReadJpegStream(ProgressContext* parent, ImageStream& stream, Image& destination);
// ReadJpegStream from the named file; thrown failures come back as the result.
ErrorResult LoadJpegFile(ProgressContext* parent, const char* path, Image& destination);

// Fills the record from the file's header: size, format code, the pixel
// format it decodes to and the file's attributes; its sections are dropped.
// Failures are thrown.
ErrorResult ReadJpegInfo(const std::string& path, ImageFileInfo& info);

// A picture of the file for a box of boxWidth x boxHeight: the EXIF thumbnail
// when there is a usable one (same orientation as the main image), otherwise
// the main image decoded at the largest of the scales 1/2, 1/4, 1/8 that
// still covers the box (clamped to the image). `mainSize` receives the main
// image's size; `sections` the file's sections when it has EXIF data, else
// null. Returns 0, 101 when the file cannot be opened or has no image, 103
// for unsupported component counts; library failures while decoding the main
// image are thrown as 512. Nothing about the EXIF thumbnail ever fails it.
int LoadJpegThumbnail(const std::string& path, Image& destination, SIZE& mainSize,
                      std::unique_ptr<JpegSections>& sections, int boxWidth, int boxHeight);

// Inverted CMYK (255 is no ink) to RGB, in single precision.
void CmykToRgb(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k, std::uint8_t* r, std::uint8_t* g,
               std::uint8_t* b);
// `count` 4-byte C, M, Y, K pixels to 3-byte B, G, R ones.
void CmykRowToBgr(std::uint8_t* destination, const std::uint8_t* source, int count);
