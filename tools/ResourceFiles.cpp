/*
 * Works on whole files already in memory: it validates their headers against the bytes that are
 * there and hands back what a resource needs, throwing std::runtime_error on the first thing that
 * does not fit. The bitmap path rebuilds its input as a packed DIB, while the icon path leaves the
 * file alone and reports a description of each picture. PNG streams, alone or inside an icon, go
 * through the same header reader, and bitmaps and icon pictures share the row size calculation. No
 * state is kept between calls. Sizes and offsets are added as 64-bit values, so 32-bit header
 * fields cannot wrap past a check.
 */
#include "tools/ResourceFiles.h"

#include "platform/base/DibHeaders.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace rc {

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// PNG stores its integers most significant byte first, so the bytes 00 00 01 00 give 256. The
// casts come before the shifts because a plain byte would be promoted to a signed int, which a
// shift by 24 can overflow.
std::uint32_t ReadBE32(const unsigned char* p)
{
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

// Rows are padded to a multiple of four bytes. Five pixels of 24 bits are 120 bits; (120 + 31) /
// 32 is 4 units, so the row takes 16 bytes.
std::uint64_t StrideBytes(std::uint64_t width, unsigned bitCount)
{
  return (width * bitCount + 31) / 32 * 4;
}

// Refusing 0 also matters for arithmetic: with a positive width it keeps the stride at 4 or more,
// and PackedDibFromBmp divides by the stride.
bool IsBitCount(unsigned bits)
{
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The size is compared first, so a short buffer is never read past its end.
bool StartsWithPng(const unsigned char* bytes, std::uint64_t size)
{
  return size >= sizeof kPngSignature && std::memcmp(bytes, kPngSignature, sizeof kPngSignature) == 0;
}

struct PngHeader {
  std::uint32_t width;
  std::uint32_t height;
  unsigned bitCount;
};

// The IHDR chunk, which a PNG stream must begin with.
PngHeader ReadPngHeader(const unsigned char* bytes, std::uint64_t size, const std::string& what)
{
  // 29 bytes are needed: the signature, the chunk's length and type, and the 13 bytes of IHDR
  // data. The length stands at offset 8 and the type at 12, hence the order of the offsets.
  if (!StartsWithPng(bytes, size) || size < 8 + 8 + 13 || std::memcmp(bytes + 12, "IHDR", 4) != 0 ||
      ReadBE32(bytes + 8) != 13)
    throw std::runtime_error(what + " is not a PNG stream");
  PngHeader header{ReadBE32(bytes + 16), ReadBE32(bytes + 20), 0};
  const unsigned depth = bytes[24];
  // Samples per pixel, indexed by PNG colour type: grey, RGB, palette, grey with alpha, and RGBA
  // at 0, 2, 3, 4 and 6. A zero marks a type that PNG does not define.
  static const unsigned kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  const unsigned colourType = bytes[25];
  // The test for a colour type above 6 must stand before the table lookup, which has seven
  // entries.
  if (header.width == 0 || header.height == 0 || header.width > 0x7FFFFFFF || header.height > 0x7FFFFFFF ||
      colourType > 6 || kChannels[colourType] == 0 ||
      (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16))
    throw std::runtime_error(what + " has a malformed PNG header");
  // Bits for a whole pixel, not for one sample: depth 8 with colour type 6 gives 8 * 4 = 32.
  header.bitCount = depth * kChannels[colourType];
  return header;
}

} // namespace

// The header is read for its exceptions alone and then dropped. Pixel data and chunk checksums are
// not looked at.
void CheckPng(const std::vector<unsigned char>& file)
{
  ReadPngHeader(file.data(), file.size(), "the file");
}

std::vector<unsigned char> PackedDibFromBmp(const std::vector<unsigned char>& file)
{
  const std::uint64_t size = file.size();
  const BYTE* bytes = file.data();
  // The 4 extra bytes are the size field that opens the information header, which is read right
  // after this check.
  if (size < BITMAPFILEHEADER::kBytes + 4 || bytes[0] != 'B' || bytes[1] != 'M')
    throw std::runtime_error("not a BMP file");
  const BITMAPFILEHEADER fileHeader = ReadBitmapFileHeader(bytes);
  const std::uint64_t headerSize = ReadLE32(bytes + BITMAPFILEHEADER::kBytes);
  if (headerSize != BITMAPCOREHEADER::kBytes && headerSize != BITMAPINFOHEADER::kBytes && headerSize != 108 &&
      headerSize != 124)
    throw std::runtime_error("BMP header of " + std::to_string(headerSize) + " bytes is not supported");
  if (BITMAPFILEHEADER::kBytes + headerSize > size)
    throw std::runtime_error("BMP file ends inside its header");
  const BYTE* headerBytes = bytes + BITMAPFILEHEADER::kBytes;

  BITMAPINFOHEADER info{};
  // A core header has no compression or colour count fields. They stay zero from the
  // initialisation above, which reads as BI_RGB with a full colour table.
  bool core = headerSize == BITMAPCOREHEADER::kBytes;
  if (core) {
    const BITMAPCOREHEADER coreHeader = ReadBitmapCoreHeader(headerBytes);
    info.biWidth = coreHeader.bcWidth;
    info.biHeight = coreHeader.bcHeight;
    info.biPlanes = coreHeader.bcPlanes;
    info.biBitCount = coreHeader.bcBitCount;
  } else {
    info = ReadBitmapInfoHeader(headerBytes);
  }
  info.biSize = BITMAPINFOHEADER::kBytes;
  // A negative height means the rows are stored top-down. It is widened before it is negated,
  // because -2147483648 has no positive 32-bit counterpart.
  const std::int64_t rows = info.biHeight < 0 ? -static_cast<std::int64_t>(info.biHeight) : info.biHeight;
  if (info.biWidth <= 0 || rows == 0 || info.biPlanes != 1 || !IsBitCount(info.biBitCount))
    throw std::runtime_error("BMP file has a malformed header");

  const bool runLength = info.biCompression == BI_RLE8 || info.biCompression == BI_RLE4;
  const bool bitFields = info.biCompression == BI_BITFIELDS;
  if (!(info.biCompression == BI_RGB || (bitFields && (info.biBitCount == 16 || info.biBitCount == 32)) ||
        (info.biCompression == BI_RLE8 && info.biBitCount == 8) ||
        (info.biCompression == BI_RLE4 && info.biBitCount == 4)))
    throw std::runtime_error("BMP compression " + std::to_string(info.biCompression) + " is not supported for " +
                             std::to_string(info.biBitCount) + "-bit pixels");
  if (runLength && info.biHeight < 0)
    throw std::runtime_error("run-length BMP data cannot be stored top-down");

  // The colour table: the entries the header names, a full table when it
  // names none; the masks of a 40-byte bit-field header precede it.
  const std::uint64_t fullTable = info.biBitCount <= 8 ? (std::uint64_t{1} << info.biBitCount) : 0;
  // A 4-bit bitmap that names no count gets 16 entries. Above 8 bits the full table is empty, so
  // entries exist there only when the header asks for them.
  const std::uint64_t entries = core || info.biClrUsed == 0 ? fullTable : info.biClrUsed;
  if (info.biBitCount <= 8 && entries > fullTable)
    throw std::runtime_error("BMP colour table has more entries than its pixels can index");
  // Reached with a larger count only by pixels deeper than 8 bits, since the check above already
  // holds the others to their full table.
  if (entries > 256)
    throw std::runtime_error("BMP colour table has more than 256 entries");
  const std::uint64_t entryBytes = core ? 3 : 4;
  const std::uint64_t maskBytes = bitFields ? 12 : 0;
  // Bit-field masks follow a 40-byte header and lie at the same place inside
  // the larger ones.
  const std::uint64_t masksAt = BITMAPFILEHEADER::kBytes + BITMAPINFOHEADER::kBytes;
  // Only the 40-byte header has its masks behind it. For the larger headers they are already
  // counted in headerSize, and adding them again would shift the table by 12 bytes.
  const std::uint64_t tableAt =
      BITMAPFILEHEADER::kBytes + headerSize + (headerSize == BITMAPINFOHEADER::kBytes ? maskBytes : 0);
  const std::uint64_t stride = StrideBytes(static_cast<std::uint64_t>(info.biWidth), info.biBitCount);
  // Checked before multiplying, so that no header can make the product wrap.
  if (!runLength && static_cast<std::uint64_t>(rows) > size / stride)
    throw std::runtime_error("BMP file ends inside its pixel data");
  // The length of run-length data does not follow from width and height, so the header's own
  // figure is used and must not be zero.
  const std::uint64_t pixelBytes = runLength ? info.biSizeImage : stride * static_cast<std::uint64_t>(rows);
  if (runLength && pixelBytes == 0)
    throw std::runtime_error("run-length BMP without its data size");
  // A gap between table and pixels is allowed; it is left out of the result, where the pixels
  // follow the table directly.
  if (tableAt + entries * entryBytes > fileHeader.bfOffBits)
    throw std::runtime_error("BMP pixel data overlaps its header and colour table");
  if (std::uint64_t{fileHeader.bfOffBits} + pixelBytes > size)
    throw std::runtime_error("BMP file ends inside its pixel data");

  // The count is written out even if the file left it at zero, so the header states how many
  // entries really precede the pixels.
  info.biClrUsed = static_cast<DWORD>(entries);
  if (info.biClrImportant > entries)
    info.biClrImportant = 0;
  std::vector<unsigned char> dib(BITMAPINFOHEADER::kBytes);
  WriteBitmapInfoHeader(dib.data(), info);
  // Without bit fields maskBytes is 0 and this inserts nothing.
  dib.insert(dib.end(), bytes + masksAt, bytes + masksAt + maskBytes);
  for (std::uint64_t i = 0; i < entries; ++i) {
    const BYTE* entry = bytes + tableAt + i * entryBytes;
    // Three-byte core entries and four-byte ones both end up as four bytes with the last one zero.
    dib.insert(dib.end(), {entry[0], entry[1], entry[2], 0});
  }
  dib.insert(dib.end(), bytes + fileHeader.bfOffBits, bytes + fileHeader.bfOffBits + pixelBytes);
  return dib;
}

std::vector<IconImageTemplate> DescribeIconFile(const std::vector<unsigned char>& file, bool cursor)
{
  const std::string kind = cursor ? "cursor" : "icon";
  const std::uint64_t size = file.size();
  const BYTE* bytes = file.data();
  if (size < 6 || ReadLE16(bytes) != 0 || ReadLE16(bytes + 2) != (cursor ? 2 : 1))
    throw std::runtime_error(cursor ? "not a cursor file (.cur)" : "not an icon file (.ico)");
  const unsigned count = ReadLE16(bytes + 4);
  if (count == 0)
    throw std::runtime_error(kind + " file holds no pictures");
  // The directory is a 6-byte header and 16 bytes per picture, so three pictures need 54 bytes.
  if (6 + std::uint64_t{16} * count > size)
    throw std::runtime_error(kind + " file ends inside its directory");

  std::vector<IconImageTemplate> images;
  for (unsigned i = 0; i < count; ++i) {
    const BYTE* entry = bytes + 6 + 16 * i;
    const std::string what = kind + " picture " + std::to_string(i + 1);
    const std::uint64_t length = ReadLE32(entry + 8);
    const std::uint64_t offset = ReadLE32(entry + 12);
    // Offsets into the directory itself are refused too. Size and bit count are later taken from
    // the picture's own data, not from its directory entry.
    if (length == 0 || offset < 6 + std::uint64_t{16} * count || offset + length > size)
      throw std::runtime_error(what + " lies outside the file");
    const BYTE* data = bytes + offset;
    IconImageTemplate image{};
    if (StartsWithPng(data, length)) {
      const PngHeader png = ReadPngHeader(data, length, what);
      if (png.width > 256 || png.height > 256)
        throw std::runtime_error(what + " is larger than 256 x 256");
      image.width = static_cast<WORD>(png.width);
      image.height = static_cast<WORD>(png.height);
      image.bitCount = static_cast<WORD>(png.bitCount);
      image.png = true;
    } else {
      // A DIB of twice the picture's height: the colour rows, then the mask.
      if (length < BITMAPINFOHEADER::kBytes || ReadLE32(data) != BITMAPINFOHEADER::kBytes)
        throw std::runtime_error(what + " is neither a PNG stream nor a DIB");
      const BITMAPINFOHEADER header = ReadBitmapInfoHeader(data);
      if (header.biWidth <= 0 || header.biWidth > 256 || header.biHeight <= 0 || header.biHeight % 2 != 0 ||
          header.biHeight > 512 || header.biPlanes != 1 || header.biCompression != BI_RGB ||
          (header.biBitCount != 1 && header.biBitCount != 4 && header.biBitCount != 8 && header.biBitCount != 24 &&
           header.biBitCount != 32))
        throw std::runtime_error(what + " has a malformed DIB header");
      const std::uint64_t width = static_cast<std::uint64_t>(header.biWidth);
      const std::uint64_t height = static_cast<std::uint64_t>(header.biHeight) / 2;
      const std::uint64_t fullTable = header.biBitCount <= 8 ? (std::uint64_t{1} << header.biBitCount) : 0;
      const std::uint64_t entries = header.biClrUsed == 0 ? fullTable : header.biClrUsed;
      if (entries > fullTable && header.biBitCount <= 8)
        throw std::runtime_error(what + " has too many colours in its table");
      // Colour rows and the 1-bit mask rows are padded separately. A 32 x 32 picture of 4 bits
      // needs 40 + 64 + 16 * 32 + 4 * 32 = 744 bytes.
      const std::uint64_t needed = BITMAPINFOHEADER::kBytes + entries * 4 +
                                   StrideBytes(width, header.biBitCount) * height + StrideBytes(width, 1) * height;
      if (needed > length)
        throw std::runtime_error(what + " ends inside its pixels");
      image.width = static_cast<WORD>(width);
      image.height = static_cast<WORD>(height);
      image.bitCount = header.biBitCount;
      image.png = false;
    }
    if (cursor) {
      // A cursor's directory holds the hot spot where an icon's holds its
      // planes and bit count.
      image.hotSpotX = ReadLE16(entry + 4);
      image.hotSpotY = ReadLE16(entry + 6);
      // The hot spot counts from zero, so a cursor 32 pixels wide accepts 0 to 31.
      if (image.hotSpotX >= image.width || image.hotSpotY >= image.height)
        throw std::runtime_error(what + " has its hot spot outside the picture");
    } else {
      // An icon file carries no hot spot, so the centre is used: 16, 16 for a 32 x 32 picture.
      image.hotSpotX = static_cast<WORD>(image.width / 2);
      image.hotSpotY = static_cast<WORD>(image.height / 2);
    }
    images.push_back(image);
  }
  return images;
}

} // namespace rc
