/*
 * Decodes picture bytes held in memory in two steps: first the header is checked and reduced to a
 * layout, then the pixels are read with that layout. Packed DIBs and BMP files share this path and
 * end in a surface, differing only in where the pixels begin. Icon and cursor files first choose
 * one directory entry, then decode it as PNG or as a DIB whose transparency may come from a
 * separate mask. Running out of memory in these readers is reported as an ordinary failure, and
 * the icon reader writes its result only on success.
 */
#include "platform/gdi/PictureFiles.h"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

namespace gdi {

namespace {

using u64 = std::uint64_t;

// What a DIB header says, once checked.
struct DibLayout {
  int width = 0;
  int height = 0; // rows, positive
  bool bottomUp = true;
  int bitCount = 0;
  std::vector<RGBQUAD> table;
  u64 headerAndTable = 0; // bytes before the pixels in a packed DIB
  u64 stride = 0;
};

// Reads the header and colour table at the start of `bytes`. `iconRows`
// halves the height, as icon entries store the colour and the mask rows.
bool ReadLayout(const BYTE* bytes, u64 size, bool iconRows, DibLayout* out)
{
  // The header's own size field comes first and decides which header follows, so four bytes must
  // be there before it is read.
  if (size < 4)
    return false;
  const DWORD headerSize = ReadLE32(bytes);
  int width, bitCount;
  // Wider than the header field so that the most negative height can be negated; the resulting
  // 2^31 rows are then refused below.
  std::int64_t height;
  DWORD compression = BI_RGB, clrUsed = 0;
  u64 entryBytes = 4;
  if (headerSize == BITMAPCOREHEADER::kBytes) {
    if (size < BITMAPCOREHEADER::kBytes)
      return false;
    const BITMAPCOREHEADER h = ReadBitmapCoreHeader(bytes);
    width = h.bcWidth;
    height = h.bcHeight;
    if (h.bcPlanes != 1)
      return false;
    bitCount = h.bcBitCount;
    entryBytes = 3;
  } else if (headerSize >= BITMAPINFOHEADER::kBytes && headerSize <= 124) {
    if (size < headerSize)
      return false;
    const BITMAPINFOHEADER h = ReadBitmapInfoHeader(bytes);
    width = h.biWidth;
    height = h.biHeight;
    if (h.biPlanes != 1)
      return false;
    bitCount = h.biBitCount;
    compression = h.biCompression;
    clrUsed = h.biClrUsed;
  } else {
    return false;
  }
  // Must come before the zero test: a stored height of 1 halves to 0 and is refused there.
  if (iconRows)
    height /= 2;
  if (width <= 0 || height == 0 || !IsDibBitCount(bitCount) || compression != BI_RGB)
    return false;
  out->bottomUp = height > 0;
  const u64 rows = static_cast<u64>(height > 0 ? height : -height);
  // With both sides below 2^31 the product stays below 2^62, so the pixel cap is compared with a
  // true count.
  if (rows > static_cast<u64>(std::numeric_limits<int>::max()) || static_cast<u64>(width) * rows > kMaxPicturePixels)
    return false;
  out->width = width;
  out->height = static_cast<int>(rows);
  out->bitCount = bitCount;
  out->stride = DibStride(bitCount, width);

  u64 entries = 0;
  if (bitCount <= 8) {
    const u64 full = u64{1} << bitCount;
    // Zero or too large a count means a full table: at 4 bits, 0 and 20 both give 16 entries,
    // while 5 gives 5.
    entries = clrUsed == 0 || clrUsed > full ? full : clrUsed;
  } else if (headerSize != BITMAPCOREHEADER::kBytes) {
    // A table after a deeper header only helps palette displays.
    entries = std::min<u64>(clrUsed, 256);
  }
  const u64 tableBytes = entries * entryBytes;
  if (headerSize + tableBytes > size)
    return false;
  out->headerAndTable = headerSize + tableBytes;
  if (bitCount <= 8) {
    // Full length even when the file stores fewer entries, so every possible pixel index has a
    // colour; those left out stay black.
    out->table.resize(static_cast<std::size_t>(u64{1} << bitCount), RGBQUAD{0, 0, 0, 0});
    for (u64 i = 0; i < entries; ++i) {
      const BYTE* e = bytes + headerSize + i * entryBytes;
      out->table[static_cast<std::size_t>(i)] = RGBQUAD{e[0], e[1], e[2], 0};
    }
  }
  return true;
}

// Copies the pixel rows into a surface of the DIB's depth; 16-bit rows are
// widened to 24 bits, which surfaces can hold.
std::unique_ptr<Surface> MakeSurface(const DibLayout& layout, const BYTE* pixels, u64 available)
{
  // Proves that all rows are present before the surface is created, so neither the block copy nor
  // the row loop reads past the input.
  if (layout.stride * static_cast<u64>(layout.height) > available)
    return nullptr;
  const int depth = layout.bitCount == 16 ? 24 : layout.bitCount;
  std::unique_ptr<Surface> surface = Surface::Create(layout.width, layout.height, depth, layout.bottomUp, layout.table);
  if (!surface)
    return nullptr;
  if (layout.bitCount != 16) {
    // One block is enough because the surface was created with the DIB's own width, depth and row
    // direction.
    std::memcpy(surface->Bits(), pixels, static_cast<std::size_t>(layout.stride * static_cast<u64>(layout.height)));
    return surface;
  }
  std::vector<Pixel> row(static_cast<std::size_t>(layout.width));
  const DibRowFormat format{16, nullptr, 0};
  for (int y = 0; y < layout.height; ++y) {
    // Here y counts from the top while a bottom-up file stores the last row first: with 3 rows, y
    // = 0 reads stored row 2.
    const int stored = layout.bottomUp ? layout.height - 1 - y : y;
    DecodeDibRow(format, pixels + static_cast<u64>(stored) * layout.stride, 0, layout.width, row.data());
    EncodeDibRow(24, surface->Row(y), row.data(), layout.width, nullptr);
  }
  return surface;
}

bool DecodePng(const BYTE* bytes, std::size_t size, IconImage* out)
{
  png_image image;
  // libpng's simplified reader wants the structure zeroed and its version set before the first
  // call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes, size))
    return false;
  // Only the PNG header has been read at this point, so the limit of 1024 a side applies before
  // any pixel memory is allocated.
  if (image.width == 0 || image.height == 0 || image.width > 1024 || image.height > 1024) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_BGRA;
  std::vector<Pixel> pixels;
  try {
    pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  } catch (const std::bad_alloc&) {
    // The image holds libpng's own allocations, which no destructor releases, so this exit has to
    // free them itself.
    png_image_free(&image);
    return false;
  }
  // A row stride of 0 tells libpng that rows are packed without gaps, top row first, which matches
  // the pixel vector.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  // BGRA bytes read little-endian are our pixels with alpha on top.
  out->pixels = std::move(pixels);
  return true;
}

bool DecodeIconDib(const BYTE* bytes, u64 size, IconImage* out)
{
  DibLayout layout;
  // Top-down entries are refused because both loops below find their rows by counting back from
  // the last one.
  if (!ReadLayout(bytes, size, true, &layout) || layout.width > 1024 || layout.height > 1024 || !layout.bottomUp)
    return false;
  const u64 colourBytes = layout.stride * static_cast<u64>(layout.height);
  const u64 maskStride = DibStride(1, layout.width);
  const u64 maskBytes = maskStride * static_cast<u64>(layout.height);
  const u64 start = layout.headerAndTable;
  if (start + colourBytes > size)
    return false;
  // Some writers leave the mask out of 32-bit entries, which carry alpha.
  const bool hasMask = start + colourBytes + maskBytes <= size;
  if (!hasMask && layout.bitCount != 32)
    return false;
  const int w = layout.width, h = layout.height;
  out->width = w;
  out->height = h;
  out->pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  const DibRowFormat format{layout.bitCount, layout.table.data(), static_cast<int>(layout.table.size())};
  // Stays false when every fourth byte is zero; such an entry is treated as having no alpha, as it
  // would otherwise be wholly invisible.
  bool anyAlpha = false;
  for (int y = 0; y < h; ++y) {
    const BYTE* row = bytes + start + static_cast<u64>(h - 1 - y) * layout.stride;
    Pixel* target = out->pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    DecodeDibRow(format, row, 0, w, target);
    if (layout.bitCount == 32)
      for (int x = 0; x < w; ++x)
        anyAlpha = anyAlpha || (target[x] >> 24) != 0;
  }
  // 32-bit entries with alpha use it; the rest take their alpha from the
  // mask (1 is transparent).
  if (anyAlpha)
    return true;
  // Replaces the alpha of every pixel: masked ones become 0 and the others opaque. Without a mask
  // the whole picture becomes opaque.
  for (int y = 0; y < h; ++y) {
    const BYTE* mask = hasMask ? bytes + start + colourBytes + static_cast<u64>(h - 1 - y) * maskStride : nullptr;
    Pixel* target = out->pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    for (int x = 0; x < w; ++x) {
      // The leftmost pixel is the highest bit of its byte: x = 10 tests bit 5 of byte 1.
      const bool transparent = mask && ((mask[x >> 3] >> (7 - (x & 7))) & 1);
      target[x] = transparent ? 0 : (target[x] & 0x00FFFFFF) | 0xFF000000;
    }
  }
  return true;
}

} // namespace

std::unique_ptr<Surface> ReadPackedDib(const BYTE* bytes, std::size_t size)
{
  try {
    DibLayout layout;
    if (!bytes || !ReadLayout(bytes, size, false, &layout))
      return nullptr;
    // The subtraction cannot wrap, because ReadLayout fails when header and table are longer than
    // the input.
    return MakeSurface(layout, bytes + layout.headerAndTable, size - layout.headerAndTable);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<Surface> ReadBmpFile(const BYTE* bytes, std::size_t size)
{
  if (!bytes || size < BITMAPFILEHEADER::kBytes)
    return nullptr;
  const BITMAPFILEHEADER file = ReadBitmapFileHeader(bytes);
  if (file.bfType != 0x4D42) // "BM"
    return nullptr;
  try {
    const BYTE* dib = bytes + BITMAPFILEHEADER::kBytes;
    const u64 dibSize = size - BITMAPFILEHEADER::kBytes;
    DibLayout layout;
    if (!ReadLayout(dib, dibSize, false, &layout))
      return nullptr;
    // The offset may leave a gap after the table, never reach into it.
    u64 offset = file.bfOffBits;
    // Zero is taken to mean that the pixels follow the table directly.
    if (offset == 0)
      offset = BITMAPFILEHEADER::kBytes + layout.headerAndTable;
    // The offset counts from the start of the file but the layout from the DIB, hence the added
    // file header. A 24-bit picture with a 40-byte header and no table needs at least 14 + 40 =
    // 54.
    if (offset < BITMAPFILEHEADER::kBytes + layout.headerAndTable || offset > size)
      return nullptr;
    return MakeSurface(layout, bytes + offset, size - offset);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool ReadIconFile(const BYTE* bytes, std::size_t size, int cx, int cy, IconImage* out)
{
  if (!bytes || size < 6 || ReadLE16(bytes) != 0)
    return false;
  const WORD type = ReadLE16(bytes + 2);
  const u64 count = ReadLE16(bytes + 4);
  // Type 1 is an icon and 2 a cursor; the whole directory of 16-byte entries must fit before the
  // loop reads it.
  if ((type != 1 && type != 2) || count == 0 || 6 + 16 * count > size)
    return false;
  // The closest size first, then the most colours.
  u64 best = count;
  u64 bestDistance = 0;
  int bestDepth = -1;
  for (u64 i = 0; i < count; ++i) {
    const BYTE* e = bytes + 6 + 16 * i;
    // A size byte cannot hold 256, so 0 stands for it.
    const int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
    // Cursor entries keep the hot spot where icons keep their bit depth, so cursors are ranked by
    // colour count instead. All entries of a file share one type, so the two scales never meet.
    const int depth = type == 1 ? ReadLE16(e + 6) : (e[2] ? e[2] : 256);
    const u64 distance = static_cast<u64>(std::abs(w - cx)) + static_cast<u64>(std::abs(h - cy));
    // A best equal to count means nothing is chosen yet. For 32 by 32, entries of 16 by 16 and 48
    // by 48 both score 32, so depth decides; on a full tie the earlier one stays.
    if (best == count || distance < bestDistance || (distance == bestDistance && depth > bestDepth)) {
      best = i;
      bestDistance = distance;
      bestDepth = depth;
    }
  }
  const BYTE* entry = bytes + 6 + 16 * best;
  const u64 length = ReadLE32(entry + 8), offset = ReadLE32(entry + 12);
  // The offset is tested first so that size - offset cannot wrap; the 8 bytes are what the
  // signature comparison reads.
  if (offset > size || length > size - offset || length < 8)
    return false;
  IconImage image;
  image.cursor = type == 2;
  const BYTE* data = bytes + offset;
  try {
    static const BYTE kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const bool ok = std::memcmp(data, kPngSignature, 8) == 0 ? DecodePng(data, static_cast<std::size_t>(length), &image)
                                                             : DecodeIconDib(data, length, &image);
    if (!ok)
      return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (image.cursor) {
    // Limited by the decoded size, not the one in the directory, so the hot spot lies inside the
    // picture: 40 in a picture 32 wide becomes 31.
    image.hotSpot = POINT{std::min<LONG>(ReadLE16(entry + 4), image.width - 1),
                          std::min<LONG>(ReadLE16(entry + 6), image.height - 1)};
  }
  *out = std::move(image);
  return true;
}

} // namespace gdi
