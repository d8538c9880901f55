// GIF files come from anywhere. Whatever the bytes, the reader must refuse
// them with a code or deliver an indexed image whose every row and palette
// entry can be read.
#include "imaging/core/GifFile.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/PixelFormat.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {
// Screens above this many pixels are skipped: a tiny file may declare a
// gigabyte of rows, which only slows the search down. Every image read must
// fit its screen, so this bounds the image too.
constexpr std::uint64_t kMaxPixels = 1u << 20;

bool DeclaresHugeScreen(const std::uint8_t* data, std::size_t size)
{
  if (size < 10)
    return false;
  const std::uint64_t width = data[6] | data[7] << 8;
  const std::uint64_t height = data[8] | data[9] << 8;
  return width * height > kMaxPixels;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size == 0 || DeclaresHugeScreen(data, size))
    return 0;
  MemoryStream stream(kStreamReadWrite);
  stream.Write(data, size);
  stream.Close();

  Image image;
  auto decoder = std::make_unique<GifDecoder>();
  bool made = false;
  try {
    made = decoder->Decode(nullptr, stream, image);
  } catch (const CBException&) {
    return 0;
  }
  if (!made)
    return 0;
  if (!image.HasPixels() || !PixelFormat::IsIndexed(image.GetViewFormat()) || image.GetPaletteCount() < 2)
    std::abort();

  volatile std::uint32_t sink = 0;
  const RGBQUAD* palette = image.GetPalette();
  for (int i = 0; i < image.GetPaletteCount(); ++i)
    sink = sink ^ palette[i].rgbRed ^ palette[i].rgbBlue;
  const int rowBytes = (image.GetBitsPerPixel() * image.GetWidth() + 7) / 8;
  for (int y = 0; y < image.GetHeight(); ++y) {
    std::uint8_t* row = nullptr;
    if (image.LockRow(&row, y, 0, -1).IsNot(0))
      std::abort();
    for (int x = 0; x < rowBytes; ++x)
      sink = sink ^ row[x];
    image.UnlockRow(y);
  }
  return 0;
}
