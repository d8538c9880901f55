// BMP files come from anywhere. Whatever the bytes, the reader must either
// refuse them with a code or deliver a block the image accepts; and every
// 4- and 8-bit bitmap it delivers must come back unchanged through the
// run-length encoder and decoder.
#include "imaging/core/BitmapImport.h"
#include "imaging/core/BmpFile.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageStream.h"
#include "platform/base/DibHeaders.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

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
  return 0;
}
