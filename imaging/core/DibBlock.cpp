#include "imaging/core/DibBlock.h"

#include "imaging/core/Color.h"
#include "platform/gdi/DibRows.h"

#include <algorithm>
#include <cstring>

namespace {

// Image code addresses rows with 32-bit strides and offsets, and the header
// records the pixel bytes in 32 bits, so no block may outgrow a signed 32-bit
// size. Larger requests are refused as out of memory, as no block of that
// size could be made.
constexpr std::uint64_t kMaxBlockBytes = 0x7FFFFFFF;

// R, G, B of the 16-colour default palette.
constexpr BYTE kSixteenColors[16][3] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

ErrorResult OutOfMemory()
{
  ErrorResult result;
  result.SetCode(kErrOutOfMemory);
  return result;
}

void PutEntry(BYTE* entries, int index, int r, int g, int b, int reserved)
{
  BYTE* entry = entries + 4 * static_cast<std::size_t>(index);
  entry[0] = static_cast<BYTE>(b);
  entry[1] = static_cast<BYTE>(g);
  entry[2] = static_cast<BYTE>(r);
  entry[3] = static_cast<BYTE>(reserved);
}

void FillPalette(BYTE* entries, int n, bool grey, const RGBQUAD* palette, int paletteCount)
{
  if (grey) {
    for (int i = 0; i < n; ++i)
      PutEntry(entries, i, i, i, i, 0);
  } else if (palette && paletteCount >= 1) {
    // n never exceeds the caller's count here.
    std::memcpy(entries, palette, static_cast<std::size_t>(n) * sizeof(RGBQUAD));
  } else if (n == 2) {
    PutEntry(entries, 0, 0, 0, 0, 0);
    PutEntry(entries, 1, 255, 255, 255, 255);
  } else if (n <= 16) {
    for (int i = 0; i < n; ++i)
      PutEntry(entries, i, kSixteenColors[i][0], kSixteenColors[i][1], kSixteenColors[i][2], 0);
  } else {
    for (int g = 0; g < 6; ++g)
      for (int r = 0; r < 6; ++r)
        for (int b = 0; b < 6; ++b)
          PutEntry(entries, 36 * g + 6 * r + b, 51 * r, 51 * g, 51 * b, 0);
  }
}

// Repeats the first `filled` bytes until `total` bytes are written, each copy
// taking everything written so far: log2(total) calls to memcpy.
void ReplicateByDoubling(BYTE* start, std::size_t filled, std::size_t total)
{
  while (filled < total) {
    const std::size_t chunk = std::min(filled, total - filled);
    std::memcpy(start + filled, start, chunk);
    filled += chunk;
  }
}

} // namespace

void WriteDibHeader(BYTE* bytes, LONG width, LONG height, int bitCount, std::uint64_t imageBytes, int tableEntries,
                    int usedEntries)
{
  BITMAPINFOHEADER header{};
  header.biSize = BITMAPINFOHEADER::kBytes;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = static_cast<WORD>(bitCount);
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<DWORD>(imageBytes);
  header.biClrUsed = static_cast<DWORD>(tableEntries);
  header.biClrImportant = static_cast<DWORD>(usedEntries);
  WriteBitmapInfoHeader(bytes, header);
}

ErrorResult CreateDibBlock(SharedGlobalHandle* out, int width, int height, int bitCount, bool grey, const Color* fill,
                           const RGBQUAD* palette, int paletteCount, bool zeroPixels)
{
  if (!out || width < 1 || height < 1)
    return ErrorResult(kErrInvalidArgument);
  if (!gdi::IsDibBitCount(bitCount))
    return ErrorResult(kErrInvalidArgument);
  if (grey && bitCount != 8 && bitCount != 16)
    return ErrorResult(kErrInvalidArgument);

  const int slots = bitCount <= 8 ? 1 << bitCount : bitCount == 16 ? 256 : 0;
  const int n = paletteCount >= 1 && paletteCount <= slots ? paletteCount : slots;
  const std::uint64_t stride = gdi::DibStride(bitCount, width);
  const std::uint64_t headerBytes = BITMAPINFOHEADER::kBytes + 4 * static_cast<std::uint64_t>(slots);
  if (stride > (kMaxBlockBytes - headerBytes) / static_cast<std::uint64_t>(height))
    return OutOfMemory();
  const std::uint64_t pixelBytes = stride * static_cast<std::uint64_t>(height);

  const bool zeroed = zeroPixels || fill;
  HGLOBAL block = GlobalAlloc(zeroed ? GHND : GMEM_MOVEABLE, static_cast<std::size_t>(headerBytes + pixelBytes));
  if (!block)
    return OutOfMemory();
  SharedGlobalHandle handle(block);
  if (handle.IsNull())
    return OutOfMemory();
  GlobalBlockLock lock(block);
  BYTE* bytes = lock.Bytes();
  if (!bytes)
    return OutOfMemory();
  *out = std::move(handle);

  WriteDibHeader(bytes, width, height, bitCount, pixelBytes, slots, n);

  BYTE* entryBytes = bytes + BITMAPINFOHEADER::kBytes;
  if (!zeroed) {
    // The palette slots past the used entries, and the padding at the end of
    // every row, belong to no pixel: they are written out as they are.
    std::memset(entryBytes, 0, static_cast<std::size_t>(headerBytes) - BITMAPINFOHEADER::kBytes);
    const std::size_t usedBytes = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount) + 7) / 8;
    if (usedBytes < stride)
      for (std::uint64_t offset = usedBytes; offset < pixelBytes; offset += stride)
        std::memset(bytes + headerBytes + offset, 0, static_cast<std::size_t>(stride - usedBytes));
  }
  if (n > 0)
    FillPalette(entryBytes, n, grey, palette, paletteCount);
  if (!fill)
    return ErrorResult();

  // Only the first pixel goes through the colour; the rest are copies.
  const auto* entries = n > 0 ? reinterpret_cast<const RGBQUAD*>(entryBytes) : nullptr;
  BYTE* pixels = bytes + headerBytes;
  std::size_t firstPixelBytes = 1;
  ErrorResult fillResult;
  switch (bitCount) {
  case 1:
    fillResult = fill->StoreIndex(&pixels[0], n, entries);
    pixels[0] = pixels[0] ? 0xFF : 0x00;
    break;
  case 4:
    fillResult = fill->StoreIndex(&pixels[0], n, entries);
    pixels[0] = static_cast<BYTE>((pixels[0] & 0x0F) * 0x11);
    break;
  case 8:
    fillResult = fill->StoreIndex(&pixels[0], n, entries);
    break;
  case 16:
    fillResult = grey ? fill->GetGreyAlpha(&pixels[0], &pixels[1])
                      : fill->GetIndexAlphaBytes(&pixels[0], &pixels[1], n, entries);
    firstPixelBytes = 2;
    break;
  case 24:
    fillResult = fill->GetRgbBytes(&pixels[2], &pixels[1], &pixels[0]);
    firstPixelBytes = 3;
    break;
  default:
    fillResult = fill->GetRgba(&pixels[2], &pixels[1], &pixels[0], &pixels[3]);
    firstPixelBytes = 4;
    break;
  }

  if (pixels[0] | pixels[1] | pixels[2] | pixels[3]) {
    const std::size_t usedBits = static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount);
    const std::size_t usedBytes = (usedBits + 7) / 8;
    ReplicateByDoubling(pixels, firstPixelBytes, usedBytes);
    // A whole byte of 1- or 4-bit pixels reaches past the row's last pixel;
    // those bits are padding and stay clear like the padding bytes.
    if (const int tailBits = static_cast<int>(usedBits % 8))
      pixels[usedBytes - 1] &= static_cast<BYTE>(0xFF << (8 - tailBits));
    ReplicateByDoubling(pixels, static_cast<std::size_t>(stride), static_cast<std::size_t>(pixelBytes));
  }

  // A colour that cannot be read is an unexamined failure of the fill, and as
  // such leaves as an exception; the (unfilled) block stays with the caller.
  if (const std::uint32_t code = fillResult.GetCode())
    throw CBException(code);
  return ErrorResult();
}
