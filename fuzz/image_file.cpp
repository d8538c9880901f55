// The whole-file doors: LoadImageFile and LoadImageThumbnail sniff the
// content, run one reader, flatten alpha onto a background and shrink
// thumbnails. Whatever the bytes, each must give a code, throw one, or
// deliver an image of the promised shape: opaque when flattened, a thumbnail
// inside its box and not indexed, and an info record that agrees.
#include "FuzzTempFile.h"
#include "imaging/core/FormatSniffer.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/JpegSections.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/TiffFile.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool ok)
{
  if (!ok)
    __builtin_trap();
}

// A tiny file may declare a huge canvas, which only slows the search down:
// inputs that declare more than this many pixels anywhere are skipped.
constexpr std::uint64_t kMaxPixels = 1u << 20;

std::uint64_t Le16(const std::uint8_t* p)
{
  return p[0] | std::uint64_t{p[1]} << 8;
}
std::uint64_t Le32(const std::uint8_t* p)
{
  return Le16(p) | Le16(p + 2) << 16;
}
std::uint64_t Be16(const std::uint8_t* p)
{
  return std::uint64_t{p[0]} << 8 | p[1];
}
std::uint64_t Be32(const std::uint8_t* p)
{
  return Be16(p) << 16 | Be16(p + 2);
}
std::uint64_t Magnitude(std::uint64_t v)
{
  // Sides are signed in BMP headers; a negative one is refused anyway.
  return v & 0x80000000u ? 0 : v;
}

// The largest canvas the bytes declare for the format they sniff as: header
// fields for BMP, GIF and PNG, every frame header for JPEG, libtiff's reading
// of the first directory for TIFF.
std::uint64_t DeclaredPixels(const std::uint8_t* data, std::size_t size)
{
  MemoryStream stream(kStreamReadWrite);
  stream.Write(data, size);
  stream.Close();
  ImageFormatCode format = kImageFormatUnknown;
  if (IdentifyImageFormat(stream, &format).IsNot(0))
    return 0;
  switch (format) {
  case kImageFormatBmp:
    if (size >= 26)
      return Le32(data + 14) == 12 ? Le16(data + 18) * Le16(data + 20)
                                   : Magnitude(Le32(data + 18)) * Magnitude(Le32(data + 22));
    return 0;
  case kImageFormatGif:
    return size >= 10 ? Le16(data + 6) * Le16(data + 8) : 0;
  case kImageFormatPng:
    return size >= 24 ? Be32(data + 16) * Be32(data + 20) : 0;
  case kImageFormatJpeg: {
    std::uint64_t largest = 0;
    for (std::size_t i = 0; i + 9 <= size; ++i) {
      const std::uint8_t m = data[i + 1];
      if (data[i] == 0xFF && m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC)
        largest = std::max(largest, Be16(data + i + 5) * Be16(data + i + 7));
    }
    return largest;
  }
  case kImageFormatTiff: {
    stream.Open(kStreamRead);
    TIFF* tif = OpenTiffOnStream(stream, "r");
    if (!tif) {
      stream.Close();
      return 0;
    }
    std::uint32_t width = 0;
    std::uint32_t length = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
    TIFFClose(tif);
    return std::uint64_t{width} * length;
  }
  default:
    return 0;
  }
}

bool IsAlphaFormat(std::int32_t format)
{
  return format == PixelFormat::GreyAlpha16 || format == PixelFormat::Bgra32;
}

void CheckWholeFile(const std::string& path, bool flatten)
{
  Image image;
  ImageFileInfo info;
  int code = -1;
  try {
    code = LoadImageFile(nullptr, path, image, &info, flatten, 0x00336699);
  } catch (const CBException&) {
    return;
  }
  if (code != 0)
    return;
  Check(image.GetWidth() > 0 && image.GetHeight() > 0);
  Check(info.width == image.GetWidth() && info.height == image.GetHeight());
  Check(!flatten || !IsAlphaFormat(image.GetViewFormat()));
}

void CheckThumbnail(const std::string& path, int boxWidth, int boxHeight, bool flatten)
{
  Image image;
  ImageFileInfo info;
  int code = -1;
  try {
    code = LoadImageThumbnail(path, image, boxWidth, boxHeight, &info, flatten, 0x00FFFFFF);
  } catch (const CBException&) {
    return;
  }
  if (code != 0)
    return;
  const int width = image.GetWidth();
  const int height = image.GetHeight();
  Check(width > 0 && height > 0);
  Check(width <= boxWidth && height <= boxHeight);
  // A JPEG's EXIF thumbnail may decode where the main frame header cannot be
  // read; the size recorded is the main image's, 0 then.
  Check(info.width >= 0 && info.height >= 0);
  Check(!PixelFormat::IsIndexed(image.GetViewFormat()));
  Check(!flatten || !IsAlphaFormat(image.GetViewFormat()));
  Check(info.GetExifDateTime().size() <= 19 && info.GetCameraModel().size() <= 39);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (DeclaredPixels(data, size) > kMaxPixels)
    return 0;
  const FuzzTempFile file(data, size);
  // The last byte picks the options, so that one input covers all of them.
  const std::uint8_t pick = size ? data[size - 1] : 0;
  CheckWholeFile(file.Path(), (pick & 1) != 0);
  CheckThumbnail(file.Path(), 1 + (pick >> 1 & 63), 1 + (pick >> 3 & 31), (pick & 2) != 0);
  return 0;
}
