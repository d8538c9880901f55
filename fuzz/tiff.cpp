// TIFF files come from anywhere. Whatever the bytes, the reader must either
// give a code or deliver an image; an image it delivers in a format the
// writer keeps whole (every format it delivers, alpha included) must read back
// the same after the writer has written it, with its default compression and
// with one of the other lossless ones.
#include "FuzzImageRows.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/TiffFile.h"

#include <tiffio.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// Images above this many pixels are skipped: a tiny file may declare a huge
// canvas, which only slows the search down.
constexpr std::uint64_t kMaxPixels = 1u << 20;

bool Small(MemoryStream& stream)
{
  stream.Open(kStreamRead);
  TIFF* tif = OpenTiffOnStream(stream, "r");
  if (!tif) {
    stream.Close();
    return true; // the reader will refuse it too
  }
  std::uint32_t width = 0;
  std::uint32_t length = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
  TIFFClose(tif);
  return std::uint64_t{width} * length <= kMaxPixels;
}

bool ReadImage(ImageStream& stream, Image& image)
{
  try {
    return ReadTiffStream(nullptr, stream, image).Is(0);
  } catch (const CBException&) {
    return false;
  }
}


void CheckRoundTrip(Image& image, const TiffOptions* options)
{
  MemoryStream written;
  Image again;
  try {
    if (WriteTiffStream(nullptr, written, image, options).IsNot(0))
      std::abort();
  } catch (const CBException&) {
    std::abort();
  }
  if (!ReadImage(written, again) || again.GetViewFormat() != image.GetViewFormat() ||
      again.GetWidth() != image.GetWidth() || again.GetHeight() != image.GetHeight())
    std::abort();
  for (int y = 0; y < image.GetHeight(); ++y)
    if (RowBits(image, y) != RowBits(again, y))
      std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  MemoryStream stream(kStreamReadWrite);
  stream.Write(data, size);
  stream.Close();
  if (!Small(stream))
    return 0;
  Image image;
  if (!ReadImage(stream, image))
    return 0;
  CheckRoundTrip(image, nullptr);
  static constexpr std::uint16_t kLossless[] = {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_PACKBITS,
                                                COMPRESSION_ADOBE_DEFLATE};
  const TiffOptions chosen{kLossless[size % 4], 85};
  CheckRoundTrip(image, &chosen);
  return 0;
}
