// PNG files come from anywhere. Whatever the bytes, the reader must either
// throw a code or deliver an image; an image it delivers must read back the
// same after the writer has written it, plain and interlaced.
#include "imaging/core/Image.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/PngFile.h"
#include "platform/base/DibHeaders.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <zlib.h>

namespace {
// Images above this many pixels are skipped: a tiny file may declare a huge
// canvas, which only slows the search down.
constexpr std::uint64_t kMaxPixels = 1u << 20;

std::uint32_t ReadBE32(const std::uint8_t* p)
{
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Mutated chunks would nearly all stop at their checksum; the input's chunk
// CRCs are made right so that the search reaches the decoder behind them.
std::vector<std::uint8_t> WithValidChecksums(const std::uint8_t* data, std::size_t size)
{
  std::vector<std::uint8_t> bytes(data, data + size);
  std::size_t at = 8;
  while (at + 12 <= bytes.size()) {
    const std::uint64_t length = ReadBE32(bytes.data() + at);
    if (length > bytes.size() - at - 12)
      break;
    const std::size_t end = at + 8 + static_cast<std::size_t>(length);
    const uLong crc = crc32(0, bytes.data() + at + 4, static_cast<uInt>(length + 4));
    for (int i = 0; i < 4; ++i)
      bytes[end + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    at = end + 4;
  }
  return bytes;
}

bool ReadImage(ImageStream& stream, Image& image)
{
  try {
    return ReadPngStream(nullptr, stream, image).Is(0);
  } catch (const CBException&) {
    return false;
  }
}

void CheckRoundTrip(Image& image, bool interlace)
{
  MemoryStream written;
  Image again;
  try {
    if (WritePngStream(nullptr, written, image, interlace).IsNot(0))
      std::abort();
  } catch (const CBException&) {
    std::abort();
  }
  if (!ReadImage(written, again) || again.GetViewFormat() != image.GetViewFormat() ||
      again.GetWidth() != image.GetWidth() || again.GetHeight() != image.GetHeight())
    std::abort();
  const std::size_t bytes = (static_cast<std::size_t>(image.GetBitsPerPixel()) * image.GetWidth() + 7) / 8;
  for (int y = 0; y < image.GetHeight(); ++y) {
    std::uint8_t* a = nullptr;
    std::uint8_t* b = nullptr;
    image.LockRow(&a, y, 0, -1).GetCode();
    again.LockRow(&b, y, 0, -1).GetCode();
    if (!a || !b || std::memcmp(a, b, bytes) != 0)
      std::abort();
    image.UnlockRow(y);
    again.UnlockRow(y);
  }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size >= 24 && std::uint64_t{ReadBE32(data + 16)} * ReadBE32(data + 20) > kMaxPixels)
    return 0;
  const std::vector<std::uint8_t> bytes = WithValidChecksums(data, size);
  MemoryStream stream(kStreamReadWrite);
  stream.Write(bytes.data(), bytes.size());
  stream.Close();
  Image image;
  if (!ReadImage(stream, image))
    return 0;
  CheckRoundTrip(image, false);
  CheckRoundTrip(image, true);
  return 0;
}
