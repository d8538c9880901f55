#include "imaging/core/BitmapImport.h"

#include "imaging/core/DibBlock.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "imaging/core/ProgressContext.h"
#include "platform/base/DibHeaders.h"
#include "platform/base/GlobalMemory.h"
#include "platform/gdi/DibRows.h"
#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr std::uint64_t kHeaderBytes = BITMAPINFOHEADER::kBytes;

ErrorResult OutOfMemory()
{
  ErrorResult result;
  result.SetCode(kErrOutOfMemory);
  return result;
}

// A zero-filled block under the size cap, already in a shared handle.
bool NewBlock(std::uint64_t bytes, SharedGlobalHandle* out)
{
  if (bytes > kMaxImportBlockBytes)
    return false;
  HGLOBAL block = GlobalAlloc(GHND, static_cast<std::size_t>(bytes));
  if (!block)
    return false;
  SharedGlobalHandle handle(block);
  if (handle.IsNull())
    return false;
  *out = std::move(handle);
  return true;
}

// A 40-byte header over at least one pixel.
bool HasSourceShape(const BITMAPINFOHEADER& header)
{
  return header.biSize == kHeaderBytes && header.biWidth >= 1 && header.biHeight != 0 &&
         header.biHeight != std::numeric_limits<LONG>::min();
}

// The header of a source block, when there is one of the size these blocks carry.
bool ReadSourceHeader(const BYTE* bytes, std::size_t size, BITMAPINFOHEADER* header)
{
  if (!bytes || size < kHeaderBytes)
    return false;
  *header = ReadBitmapInfoHeader(bytes);
  return HasSourceShape(*header);
}

// Writes the pixel runs of one RLE stream into rows of `stride` bytes; each
// row takes at most `stride` bytes (RLE8) or twice that many nibbles (RLE4).
class RleCanvas {
public:
  RleCanvas(BYTE* pixels, std::uint64_t stride, bool rle4) : pixels_(pixels), stride_(stride), rle4_(rle4)
  {
    capacity_ = rle4 ? 2 * stride : stride;
  }

  void Put(std::uint64_t row, std::uint64_t column, BYTE value) const
  {
    if (column >= capacity_)
      return;
    BYTE* rowStart = pixels_ + row * stride_;
    if (!rle4_) {
      rowStart[column] = value;
      return;
    }
    BYTE& b = rowStart[column / 2];
    b = (column & 1) ? static_cast<BYTE>((b & 0xF0) | (value & 0x0F)) : static_cast<BYTE>((b & 0x0F) | (value << 4));
  }

private:
  BYTE* pixels_;
  std::uint64_t stride_;
  bool rle4_;
  std::uint64_t capacity_;
};

// The colour channels of 16- and 32-bit pixels as bit-field masks describe
// them. Each channel is a run of bits of any width; it is brought to 8 bits by
// repeating its bits from the top (so full scale stays full scale) or, when
// wider, by keeping its top 8. A channel without a mask reads 0, alpha 255.
class BitFieldLayout {
public:
  // False when a mask is not one run of bits or two masks share a bit.
  bool Set(DWORD red, DWORD green, DWORD blue, DWORD alpha)
  {
    const DWORD masks[4] = {blue, green, red, alpha};
    DWORD seen = 0;
    for (int c = 0; c < 4; ++c) {
      if (!IsOneRun(masks[c]) || (seen & masks[c]) != 0)
        return false;
      seen |= masks[c];
      channels_[c] = MakeChannel(masks[c], c == 3 ? 0xFF : 0);
    }
    return true;
  }

  // B, G, R and alpha of one pixel.
  void Unpack(std::uint32_t pixel, BYTE* bgra) const
  {
    for (int c = 0; c < 4; ++c)
      bgra[c] = channels_[c].levels[(pixel >> channels_[c].shift) & channels_[c].mask];
  }

private:
  struct Channel {
    int shift = 0;
    std::uint32_t mask = 0;
    BYTE levels[256] = {};
  };

  static bool IsOneRun(DWORD mask)
  {
    if (mask == 0)
      return true;
    const std::uint64_t run = mask >> std::countr_zero(mask);
    return (run & (run + 1)) == 0;
  }

  // The shift and 8-bit mask that pick a channel's top (at most 8) bits, and
  // the 8-bit level of each value they can give.
  static Channel MakeChannel(DWORD mask, BYTE missing)
  {
    Channel ch;
    if (mask == 0) {
      ch.levels[0] = missing;
      return ch;
    }
    const int low = std::countr_zero(mask);
    const int width = std::popcount(mask);
    const int kept = std::min(width, 8);
    ch.shift = low + width - kept;
    ch.mask = (1u << kept) - 1;
    for (unsigned v = 0; v <= ch.mask; ++v) {
      unsigned level = 0;
      for (int at = 8 - kept; at > -kept; at -= kept)
        level |= at >= 0 ? v << at : v >> -at;
      ch.levels[v] = static_cast<BYTE>(level);
    }
    return ch;
  }

  Channel channels_[4];
};

// The layouts pixels have without masks: 5-5-5 and B, G, R bytes.
constexpr DWORD kDefault16[3] = {0x7C00, 0x03E0, 0x001F};
constexpr DWORD kDefault32[3] = {0xFF0000, 0x00FF00, 0x0000FF};

// The layout of `bitCount`-bit pixels under `compression` and the masks given
// (all zero: none); false for masks that cannot describe a pixel.
bool ChooseLayout(int bitCount, DWORD compression, const DWORD masks[4], BitFieldLayout* layout)
{
  if (compression == BI_RGB || (masks[0] | masks[1] | masks[2]) == 0) {
    const DWORD* d = bitCount == 16 ? kDefault16 : kDefault32;
    return layout->Set(d[0], d[1], d[2], 0);
  }
  return layout->Set(masks[0], masks[1], masks[2], masks[3]);
}

// 32-bit bit fields that say anything but B, G, R bytes (with the fourth byte
// as alpha or unspecified) are unpacked in place into that layout, so that
// what follows sees the usual bytes. Files with the usual masks keep their
// bytes untouched, alpha included.
ErrorResult UnpackBitFields32(SharedGlobalHandle& work, const DWORD masks[4])
{
  const std::size_t size = GlobalSize(work.Get());
  GlobalBlockLock lock(work.Get());
  BITMAPINFOHEADER header;
  if (!ReadSourceHeader(lock.Bytes(), size, &header) || header.biHeight < 0)
    return ErrorResult(kErrInvalidArgument);
  if (header.biCompression != BI_BITFIELDS || (masks[0] | masks[1] | masks[2]) == 0)
    return ErrorResult();
  if (masks[0] == kDefault32[0] && masks[1] == kDefault32[1] && masks[2] == kDefault32[2] &&
      (masks[3] == 0 || masks[3] == 0xFF000000))
    return ErrorResult();
  BitFieldLayout layout;
  if (!layout.Set(masks[0], masks[1], masks[2], masks[3]))
    return ErrorResult(kErrInvalidArgument);
  const std::uint64_t width = static_cast<std::uint64_t>(header.biWidth);
  const std::uint64_t height = static_cast<std::uint64_t>(header.biHeight);
  const std::uint64_t stride = gdi::DibStride(32, header.biWidth);
  const std::uint64_t offset = kHeaderBytes + 4 * std::uint64_t{header.biClrUsed};
  if (offset > size || stride * height > size - offset)
    return ErrorResult(kErrInvalidArgument);
  for (std::uint64_t y = 0; y < height; ++y) {
    BYTE* p = lock.Bytes() + offset + y * stride;
    for (std::uint64_t x = 0; x < width; ++x, p += 4)
      layout.Unpack(ReadLE32(p), p);
  }
  return ErrorResult();
}

// Clears what lies past the last pixel of every row: stray bits in the last
// partial byte and the padding bytes up to the stride.
void ClearRowPadding(BYTE* pixels, std::uint64_t width, std::uint64_t height, int bitCount, std::uint64_t stride)
{
  const std::uint64_t usedBits = width * static_cast<std::uint64_t>(bitCount);
  const std::uint64_t usedBytes = (usedBits + 7) / 8;
  const int tailBits = static_cast<int>(usedBits % 8);
  for (std::uint64_t y = 0; y < height; ++y) {
    BYTE* row = pixels + y * stride;
    if (tailBits)
      row[usedBytes - 1] &= static_cast<BYTE>(0xFF << (8 - tailBits));
    std::memset(row + usedBytes, 0, static_cast<std::size_t>(stride - usedBytes));
  }
}

// 32-bit files rarely mean their fourth byte as alpha; when every pixel has it
// 0, shown as alpha the picture would vanish, so such pixels become opaque.
void MakeUnusedAlphaOpaque(BYTE* pixels, std::uint64_t width, std::uint64_t height, std::uint64_t stride)
{
  for (std::uint64_t y = 0; y < height; ++y) {
    const BYTE* row = pixels + y * stride;
    for (std::uint64_t x = 0; x < width; ++x)
      if (row[4 * x + 3] != 0)
        return;
  }
  for (std::uint64_t y = 0; y < height; ++y) {
    BYTE* row = pixels + y * stride;
    for (std::uint64_t x = 0; x < width; ++x)
      row[4 * x + 3] = 0xFF;
  }
}

// Brings an uncompressed 1, 4, 8, 24 or 32-bit block into normal form in place.
ErrorResult NormaliseDib(SharedGlobalHandle& work)
{
  HGLOBAL block = work.Get();
  const std::size_t size = GlobalSize(block);
  GlobalBlockLock lock(block);
  BITMAPINFOHEADER header;
  if (!ReadSourceHeader(lock.Bytes(), size, &header) || header.biHeight < 0)
    return ErrorResult(kErrInvalidArgument);
  const int bitCount = header.biBitCount;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
    return ErrorResult(kErrInvalidArgument);

  const std::uint64_t full = bitCount < 24 ? std::uint64_t{1} << bitCount : 0;
  const std::uint64_t present = header.biClrUsed != 0 ? header.biClrUsed : full;
  const std::uint64_t width = static_cast<std::uint64_t>(header.biWidth);
  const std::uint64_t height = static_cast<std::uint64_t>(header.biHeight);
  const std::uint64_t stride = gdi::DibStride(bitCount, header.biWidth);
  const std::uint64_t imageBytes = stride * height;
  const std::uint64_t oldOffset = kHeaderBytes + 4 * present;
  const std::uint64_t newOffset = kHeaderBytes + 4 * full;
  if (oldOffset + imageBytes > size)
    return ErrorResult(kErrInvalidArgument);
  const std::uint64_t needed = newOffset + imageBytes;
  if (needed > kMaxImportBlockBytes)
    return OutOfMemory();
  if (needed > size) {
    // A locked block cannot move, so it grows unlocked.
    lock.Unlock();
    if (!GlobalReAlloc(block, static_cast<std::size_t>(needed), GMEM_MOVEABLE | GMEM_ZEROINIT))
      return OutOfMemory();
    if (!lock.Relock())
      return OutOfMemory();
  }
  BYTE* bytes = lock.Bytes();

  if (present != full) {
    std::memmove(bytes + newOffset, bytes + oldOffset, static_cast<std::size_t>(imageBytes));
    if (present < full)
      std::memset(bytes + oldOffset, 0, static_cast<std::size_t>(4 * (full - present)));
  }
  WriteDibHeader(bytes, header.biWidth, header.biHeight, bitCount, imageBytes, static_cast<int>(full),
                 static_cast<int>(full));

  BYTE* table = bytes + kHeaderBytes;
  for (std::uint64_t i = 0; i < full; ++i)
    table[4 * i + 3] = 0;

  BYTE* pixels = bytes + newOffset;
  // Index 0 is the darker entry of every two-colour image the library holds.
  if (bitCount == 1 && table[4] < table[0]) {
    for (int i = 0; i < 4; ++i)
      std::swap(table[i], table[4 + i]);
    const std::uint64_t usedBytes = (width + 7) / 8;
    for (std::uint64_t y = 0; y < height; ++y) {
      BYTE* row = pixels + y * stride;
      for (std::uint64_t i = 0; i < usedBytes; ++i)
        row[i] = static_cast<BYTE>(~row[i]);
    }
  }
  if (bitCount == 32)
    MakeUnusedAlphaOpaque(pixels, width, height, stride);
  else
    ClearRowPadding(pixels, width, height, bitCount, stride);
  return ErrorResult();
}

} // namespace

ErrorResult ExpandRleDib(ProgressContext* parent, const SharedGlobalHandle& source, SharedGlobalHandle* out)
{
  if (source.IsNull() || !out)
    return ErrorResult(kErrInvalidArgument);
  const std::size_t size = GlobalSize(source.Get());
  GlobalBlockLock in(source.Get());
  if (!in.Bytes() || size < kHeaderBytes)
    return ErrorResult(kErrInvalidArgument);
  const BITMAPINFOHEADER header = ReadBitmapInfoHeader(in.Bytes());
  const bool rle8 = header.biCompression == BI_RLE8 && header.biBitCount == 8;
  const bool rle4 = header.biCompression == BI_RLE4 && header.biBitCount == 4;
  if (!rle8 && !rle4)
    return ErrorResult(kErrBitmapCompression);
  // Run-length data is always stored bottom-up.
  if (!HasSourceShape(header) || header.biHeight < 0)
    return ErrorResult(kErrInvalidArgument);

  const std::uint64_t entries = header.biClrUsed != 0 ? header.biClrUsed : std::uint64_t{1} << header.biBitCount;
  const std::uint64_t tableEnd = kHeaderBytes + 4 * entries;
  if (tableEnd > size)
    return ErrorResult(kErrInvalidArgument);
  const std::uint64_t height = static_cast<std::uint64_t>(header.biHeight);
  const std::uint64_t stride = gdi::DibStride(header.biBitCount, header.biWidth);
  const std::uint64_t imageBytes = stride * height;
  SharedGlobalHandle expanded;
  if (!NewBlock(tableEnd + imageBytes, &expanded))
    return OutOfMemory();
  GlobalBlockLock outLock(expanded.Get());
  if (!outLock.Bytes())
    return OutOfMemory();
  BYTE* bytes = outLock.Bytes();
  std::memcpy(bytes, in.Bytes(), static_cast<std::size_t>(tableEnd));

  // The stream ends where the block does, or earlier where the header says so.
  std::uint64_t dataEnd = size;
  if (header.biSizeImage != 0)
    dataEnd = std::min<std::uint64_t>(dataEnd, tableEnd + header.biSizeImage);
  const BYTE* p = in.Bytes() + tableEnd;
  const BYTE* const end = in.Bytes() + dataEnd;
  const RleCanvas canvas(bytes + tableEnd, stride, rle4);

  ProgressContext progress(parent);
  progress.SetRange(static_cast<int>(height));
  std::uint64_t row = 0;
  std::uint64_t column = 0;
  bool endOfBitmap = false;
  while (row < height && end - p >= 2) {
    const unsigned count = p[0];
    const BYTE value = p[1];
    p += 2;
    if (count > 0) {
      for (unsigned i = 0; i < count; ++i, ++column)
        canvas.Put(row, column, rle4 ? static_cast<BYTE>((i & 1) ? value & 0x0F : value >> 4) : value);
      continue;
    }
    if (value == 0) {
      ++row;
      column = 0;
      if (progress.SetPosition(static_cast<int>(row)))
        return ErrorResult(kErrCancelled);
      continue;
    }
    if (value == 1) {
      endOfBitmap = true;
      break;
    }
    if (value == 2) {
      if (end - p < 2)
        break;
      column += p[0];
      row += p[1];
      p += 2;
      continue;
    }
    // A literal run; a stream that ends inside it keeps the pixels it has.
    const std::uint64_t dataBytes = rle4 ? (value + 1u) / 2 : value;
    const std::uint64_t available = static_cast<std::uint64_t>(end - p);
    for (unsigned i = 0; i < value; ++i, ++column) {
      const std::uint64_t at = rle4 ? i / 2 : i;
      if (at >= available)
        break;
      canvas.Put(row, column, rle4 ? static_cast<BYTE>((i & 1) ? p[at] & 0x0F : p[at] >> 4) : p[at]);
    }
    p += std::min(dataBytes + (dataBytes & 1), available);
  }
  // Data that runs out before its rows do and without its end mark is a
  // file cut short; the rows it did not reach stay 0.
  if (!endOfBitmap && row < height)
    NoteImageDamage(kDamageTruncated);

  BITMAPINFOHEADER result = header;
  result.biCompression = BI_RGB;
  result.biSizeImage = static_cast<DWORD>(imageBytes);
  WriteBitmapInfoHeader(bytes, result);
  outLock.Unlock();
  *out = std::move(expanded);
  return ErrorResult();
}

ErrorResult ConvertDibToBgr24(const SharedGlobalHandle& source, SharedGlobalHandle* out, DWORD redMask, DWORD greenMask,
                              DWORD blueMask, DWORD alphaMask)
{
  if (source.IsNull() || !out)
    return ErrorResult(kErrInvalidArgument);
  const std::size_t size = GlobalSize(source.Get());
  GlobalBlockLock in(source.Get());
  BITMAPINFOHEADER header;
  if (!ReadSourceHeader(in.Bytes(), size, &header))
    return ErrorResult(kErrInvalidArgument);
  const int bitCount = header.biBitCount;
  if (bitCount != 16 && bitCount != 32)
    return ErrorResult(kErrInvalidArgument);

  const DWORD masks[4] = {redMask, greenMask, blueMask, alphaMask};
  BitFieldLayout layout;
  if (!ChooseLayout(bitCount, header.biCompression, masks, &layout))
    return ErrorResult(kErrInvalidArgument);

  const std::uint64_t width = static_cast<std::uint64_t>(header.biWidth);
  const std::uint64_t height =
      header.biHeight < 0 ? static_cast<std::uint64_t>(-std::int64_t{header.biHeight}) : header.biHeight;
  const std::uint64_t sourceStride = gdi::DibStride(bitCount, header.biWidth);
  // The pixels follow the header and whatever table it declares; mask words are
  // never taken from the pixel area.
  const std::uint64_t sourceOffset = kHeaderBytes + 4 * std::uint64_t{header.biClrUsed};
  if (sourceOffset > size || sourceStride * height > size - sourceOffset)
    return ErrorResult(kErrInvalidArgument);
  const std::uint64_t stride = gdi::DibStride(24, header.biWidth);
  const std::uint64_t imageBytes = stride * height;

  SharedGlobalHandle converted;
  if (!NewBlock(kHeaderBytes + imageBytes, &converted))
    return OutOfMemory();
  GlobalBlockLock outLock(converted.Get());
  if (!outLock.Bytes())
    return OutOfMemory();
  BYTE* bytes = outLock.Bytes();
  BITMAPINFOHEADER result = header;
  result.biBitCount = 24;
  result.biCompression = BI_RGB;
  result.biSizeImage = static_cast<DWORD>(imageBytes);
  result.biClrUsed = 0;
  result.biClrImportant = 0;
  WriteBitmapInfoHeader(bytes, result);

  for (std::uint64_t y = 0; y < height; ++y) {
    const BYTE* from = in.Bytes() + sourceOffset + y * sourceStride;
    BYTE* to = bytes + kHeaderBytes + y * stride;
    BYTE bgra[4];
    for (std::uint64_t x = 0; x < width; ++x, to += 3) {
      layout.Unpack(bitCount == 32 ? ReadLE32(from + 4 * x) : ReadLE16(from + 2 * x), bgra);
      std::memcpy(to, bgra, 3);
    }
  }
  outLock.Unlock();
  *out = std::move(converted);
  return ErrorResult();
}

ErrorResult ImportDib(const SharedGlobalHandle& source, SharedGlobalHandle* out, DWORD redMask, DWORD greenMask,
                      DWORD blueMask, DWORD alphaMask)
{
  if (source.IsNull() || !out)
    return ErrorResult(kErrInvalidArgument);
  BITMAPINFOHEADER header;
  {
    GlobalBlockLock in(source.Get());
    if (!ReadSourceHeader(in.Bytes(), GlobalSize(source.Get()), &header))
      return ErrorResult(kErrInvalidArgument);
  }

  SharedGlobalHandle work;
  if (header.biBitCount == 16) {
    ErrorResult result = ConvertDibToBgr24(source, &work, redMask, greenMask, blueMask, alphaMask);
    if (result.IsNot(0))
      return result;
  } else if (header.biCompression == BI_RLE8 || header.biCompression == BI_RLE4) {
    ErrorResult result = ExpandRleDib(nullptr, source, &work);
    if (result.IsNot(0))
      return result;
  } else {
    work = source;
    if (header.biBitCount == 32) {
      const DWORD masks[4] = {redMask, greenMask, blueMask, alphaMask};
      ErrorResult result = UnpackBitFields32(work, masks);
      if (result.IsNot(0))
        return result;
    }
  }

  ErrorResult result = NormaliseDib(work);
  if (result.IsNot(0))
    return result;
  *out = std::move(work);
  return result;
}

ErrorResult ImageFromBitmap(HBITMAP bitmap, HPALETTE palette, Image& target)
{
  BITMAP description{};
  if (!bitmap || GetObject(bitmap, sizeof(description), &description) == 0)
    return ErrorResult(kErrInvalidArgument);
  if (description.bmWidth < 1 || description.bmHeight < 1)
    return ErrorResult(kErrInvalidArgument);

  // Depths the library has no form for are read at the next one it has.
  int bitCount = description.bmPlanes * description.bmBitsPixel;
  if (bitCount == 2 || bitCount == 3)
    bitCount = 4;
  else if (bitCount >= 5 && bitCount <= 7)
    bitCount = 8;
  else if (bitCount > 8)
    bitCount = 24;
  else if (bitCount < 1)
    return ErrorResult(kErrInvalidArgument);

  const int slots = bitCount <= 8 ? 1 << bitCount : 0;
  const std::uint64_t stride = gdi::DibStride(bitCount, description.bmWidth);
  const std::uint64_t imageBytes = stride * static_cast<std::uint64_t>(description.bmHeight);
  const std::uint64_t pixelOffset = kHeaderBytes + 4 * static_cast<std::uint64_t>(slots);
  SharedGlobalHandle block;
  if (!NewBlock(pixelOffset + imageBytes, &block))
    return OutOfMemory();
  GlobalBlockLock lock(block.Get());
  if (!lock.Bytes())
    return OutOfMemory();
  BYTE* bytes = lock.Bytes();
  WriteDibHeader(bytes, description.bmWidth, description.bmHeight, bitCount, imageBytes, slots, slots);

  HDC dc = GetDC(nullptr);
  HPALETTE created = nullptr;
  if (!palette) {
    if (GetDeviceCaps(dc, SIZEPALETTE) == 256) {
      std::vector<BYTE> logical(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
      auto* entries = reinterpret_cast<LOGPALETTE*>(logical.data());
      entries->palVersion = kLogPaletteVersion;
      entries->palNumEntries = 256;
      GetSystemPaletteEntries(dc, 0, 256, entries->palPalEntry);
      created = CreatePalette(entries);
    }
    palette = created ? created : static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  }
  HPALETTE previous = SelectPalette(dc, palette, FALSE);
  RealizePalette(dc);

  // GetDIBits fills a BITMAPINFO in memory; the block keeps its header as bytes.
  std::vector<std::uint32_t> info((kHeaderBytes + std::size_t{4} * 256) / 4, 0);
  auto* bitmapInfo = reinterpret_cast<BITMAPINFO*>(info.data());
  bitmapInfo->bmiHeader = ReadBitmapInfoHeader(bytes);
  const int lines = GetDIBits(dc, bitmap, 0, static_cast<UINT>(description.bmHeight), bytes + pixelOffset, bitmapInfo,
                              DIB_RGB_COLORS);

  if (previous)
    SelectPalette(dc, previous, FALSE);
  ReleaseDC(nullptr, dc);
  if (created)
    DeleteObject(created);
  if (lines == 0)
    return ErrorResult(kErrBitmapBits);

  WriteDibHeader(bytes, description.bmWidth, description.bmHeight, bitCount, imageBytes, slots, slots);
  std::memcpy(bytes + kHeaderBytes, reinterpret_cast<const BYTE*>(info.data()) + kHeaderBytes,
              4 * static_cast<std::size_t>(slots));
  lock.Unlock();
  // The target was to be empty; an attach that fails anyway is thrown.
  target.AttachDib(std::move(block), WholeRect, 0, 0, PixelFormat::None);
  return ErrorResult();
}
