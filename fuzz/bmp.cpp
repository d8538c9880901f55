// BMP files come from anywhere. Whatever the bytes, the reader must either
// refuse them with a code or deliver a block the image accepts; every 4- and
// 8-bit bitmap it delivers must come back unchanged through the run-length
// encoder and decoder; and every picture it delivers must read back the same,
// in the same format and with the same colour table, after the writer has
// written it.
#include "FuzzImageRows.h"
#include "imaging/core/BitmapImport.h"
#include "imaging/core/BmpFile.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/PixelFormat.h"
#include "platform/base/DibHeaders.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// Bitmaps above this many pixels are skipped: a tiny file may declare a
// gigabyte of rows, which only slows the search down. The size limits
// themselves have unit tests.
constexpr std::uint64_t kMaxPixels = 1u << 18;

bool DeclaresHugeBitmap(const std::uint8_t* data, std::size_t size)
{
  if (size < 26)
    return false;
  std::uint64_t width, height;
  if (ReadLE32(data + 14) == 12) {
    width = ReadLE16(data + 18);
    height = ReadLE16(data + 20);
  } else {
    width = static_cast<std::uint32_t>(std::abs(static_cast<std::int64_t>(static_cast<LONG>(ReadLE32(data + 18)))));
    height = static_cast<std::uint32_t>(std::abs(static_cast<std::int64_t>(static_cast<LONG>(ReadLE32(data + 22)))));
  }
  return width * height > kMaxPixels;
}

void CheckRunLengthRoundTrip(const SharedGlobalHandle& block)
{
  const auto* bytes = static_cast<const BYTE*>(GlobalLock(block.Get()));
  const BITMAPINFOHEADER header = ReadBitmapInfoHeader(bytes);
  GlobalUnlock(block.Get());
  if (header.biBitCount != 4 && header.biBitCount != 8)
    return;
  SharedGlobalHandle encoded, decoded;
  if (EncodeRleDib(nullptr, block, &encoded).IsNot(0) || ExpandRleDib(nullptr, encoded, &decoded).IsNot(0))
    std::abort();
  const std::size_t size = GlobalSize(block.Get());
  if (GlobalSize(decoded.Get()) != size)
    std::abort();
  const auto* original = static_cast<const BYTE*>(GlobalLock(block.Get()));
  const auto* expanded = static_cast<const BYTE*>(GlobalLock(decoded.Get()));
  const std::size_t pixels = BITMAPINFOHEADER::kBytes + 4 * (std::size_t{1} << header.biBitCount);
  if (std::memcmp(original + pixels, expanded + pixels, size - pixels) != 0)
    std::abort();
  GlobalUnlock(decoded.Get());
  GlobalUnlock(block.Get());
}

void CheckWrittenRoundTrip(Image& image, int compression, int type)
{
  MemoryStream written;
  if (WriteBmpImage(nullptr, written, image, compression, type).IsNot(0))
    std::abort();
  SharedGlobalHandle block;
  Image again;
  if (ReadBmpStream(nullptr, written, &block).IsNot(0) ||
      again.AttachDib(block, WholeRect, 0, 0, PixelFormat::None).IsNot(0))
    std::abort();
  if (again.GetViewFormat() != image.GetViewFormat() || again.GetWidth() != image.GetWidth() ||
      again.GetHeight() != image.GetHeight())
    std::abort();
  if (PixelFormat::IsIndexed(image.GetViewFormat())) {
    const int count = image.GetPaletteCount();
    if (again.GetPaletteCount() != count)
      std::abort();
    for (int i = 0; i < count; ++i)
      if (std::memcmp(&image.GetPalette()[i], &again.GetPalette()[i], 3) != 0)
        std::abort();
  }
  for (int y = 0; y < image.GetHeight(); ++y)
    if (RowBits(image, y) != RowBits(again, y))
      std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (DeclaresHugeBitmap(data, size))
    return 0;
  MemoryStream stream(kStreamReadWrite);
  stream.Write(data, size);
  stream.Close();
  SharedGlobalHandle block;
  if (ReadBmpStream(nullptr, stream, &block).IsNot(0))
    return 0;
  CheckRunLengthRoundTrip(block);

  Image image;
  if (image.AttachDib(block, WholeRect, 0, 0, PixelFormat::None).IsNot(0))
    std::abort();
  volatile std::uint8_t sink = 0;
  for (int y = 0; y < image.GetHeight(); ++y) {
    std::uint8_t* row = nullptr;
    if (image.LockRow(&row, y, 0, -1).IsNot(0))
      std::abort();
    sink = sink ^ row[0] ^ row[(image.GetBitsPerPixel() * image.GetWidth() - 1) / 8];
    image.UnlockRow(y);
  }
  // Run-length encoding is for 4- and 8-bit pictures only; the core header
  // for any, as the file's size picks.
  const int bits = image.GetBitsPerPixel();
  CheckWrittenRoundTrip(image, (bits == 4 || bits == 8) && (size & 1) ? 1 : 0,
                        (size & 2) ? kBmpTypeCore : kBmpTypeWindows);
  return 0;
}
