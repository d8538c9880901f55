/*
 * Checks reading, writing, loading, saving and run-length encoding of BMP data against files whose
 * bytes are known in advance. For reading, a BmpSpec is turned into file bytes, passed through a
 * memory stream to the reader, and the resulting block is attached to an Image whose rows and
 * palette are compared. For writing, a patterned or uniform image is written out, then compared
 * byte for byte or read back with the same reader. Result codes are compared as plain numbers.
 * Progress and cancel callbacks share one call counter through the context's user word, and
 * allocation failures are armed just before the call under test.
 */
#include "imaging/core/BmpFile.h"

#include "imaging/core/Image.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/ProgressContext.h"
#include "platform/base/Allocation.h"
#include "platform/base/DibHeaders.h"
#include "platform/base/GlobalMemory.h"
#include "tests/TempFolder.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using imaging_test::Contents;
using imaging_test::FileBytes;
using imaging_test::Fill;
using imaging_test::PaletteEntry;
using imaging_test::ViewRow;
using imaging_test::WriteFile;

using Bytes = std::vector<std::uint8_t>;

// Appends the low 16 bits, low byte first; higher bits are dropped, so a negative value passed as
// unsigned is stored in two's complement. 0x7C1F goes out as 1F 7C.
void Put16(Bytes& b, unsigned v)
{
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Writes the low half before the high half, which together with Put16 gives little-endian order:
// 0x00FF0000 becomes 00 00 FF 00.
void Put32(Bytes& b, std::uint32_t v)
{
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A BMP file assembled byte by byte.
struct BmpSpec {
  std::int32_t width = 1;
  std::int32_t height = 1;
  int bitCount = 24;
  // Selects the layout BuildBmp writes. 12 and 64 have branches of their own; other values take
  // the 40-byte field order and, when above 40, are padded with zeros to this size.
  std::uint32_t headerSize = 40;
  std::uint32_t compression = BI_RGB;
  // Goes into the header as it is and does not size the table, so a test can declare a count that
  // disagrees with the bytes present. The 12-byte header has no place for it.
  std::uint32_t clrUsed = 0;
  std::uint32_t sizeImage = 0;
  int planes = 1;
  Bytes table;  // written as given (RGBQUADs, or RGBTRIPLEs for the 12-byte header)
  Bytes masks;  // 12 bytes after a 40-byte header, or inside a larger one
  Bytes pixels; // written as given
  // Moves the declared pixel offset and the declared file size, but not the bytes themselves, so
  // the header can point away from where the pixels really lie.
  std::int64_t offBitsAdjust = 0;
  // Stored low byte first, so 0x4D42 puts the letters B and M at the start of the file.
  std::uint16_t signature = 0x4D42;
};

// Collects the info header first, because the pixel offset in the file header depends on its final
// length. Nothing is validated or padded here: rows must arrive in stored order, bottom first and
// already filled up to a multiple of four bytes.
Bytes BuildBmp(const BmpSpec& s)
{
  Bytes info;
  // This header has 16-bit dimensions and no compression, image size or colour count, so those
  // spec fields, and the masks, have no effect here.
  if (s.headerSize == 12) {
    Put32(info, 12);
    Put16(info, static_cast<unsigned>(s.width));
    Put16(info, static_cast<unsigned>(s.height));
    Put16(info, static_cast<unsigned>(s.planes));
    Put16(info, static_cast<unsigned>(s.bitCount));
  } else if (s.headerSize == 64) {
    Put32(info, 64);
    Put32(info, static_cast<std::uint32_t>(s.width));
    Put32(info, static_cast<std::uint32_t>(s.height));
    Put16(info, static_cast<unsigned>(s.planes));
    Put16(info, static_cast<unsigned>(s.bitCount));
    Put32(info, s.compression);
    Put32(info, s.sizeImage);
    Put32(info, 2835);
    Put32(info, 2835);
    Put32(info, s.clrUsed);
    Put32(info, 0);
    // Fills the remaining 24 bytes with a non-zero value, so a reader that took them for masks,
    // palette or other settings would produce a visibly different result.
    info.resize(64, 0xEE);
  } else {
    Put32(info, s.headerSize);
    Put32(info, static_cast<std::uint32_t>(s.width));
    Put32(info, static_cast<std::uint32_t>(s.height));
    Put16(info, static_cast<unsigned>(s.planes));
    Put16(info, static_cast<unsigned>(s.bitCount));
    Put32(info, s.compression);
    Put32(info, s.sizeImage);
    Put32(info, 2835);
    Put32(info, 2835);
    Put32(info, s.clrUsed);
    Put32(info, 0);
    // With a 40-byte header the masks lengthen the info block and push the table and pixels back.
    // With a larger header they occupy bytes 40 onwards and the resize below completes the header,
    // so the insertion has to come first.
    info.insert(info.end(), s.masks.begin(), s.masks.end());
    if (s.headerSize > 40)
      info.resize(s.headerSize, 0);
  }
  // 14 is the length of the file header. A plain 24-bit file gives 14 + 40 + 0 = 54. The sum is
  // signed and 64 bits wide, so an adjustment may point either way before it is narrowed to the
  // field.
  const std::int64_t offBits = 14 + static_cast<std::int64_t>(info.size() + s.table.size()) + s.offBitsAdjust;
  Bytes file;
  Put16(file, s.signature);
  Put32(file, static_cast<std::uint32_t>(offBits + s.pixels.size()));
  Put32(file, 0);
  Put32(file, static_cast<std::uint32_t>(offBits));
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), s.table.begin(), s.table.end());
  file.insert(file.end(), s.pixels.begin(), s.pixels.end());
  return file;
}

// Entry i is blue i + seed, green 2i, red 255 - i and a zero fourth byte, each cut to 8 bits.
// Entry 1 without a seed is 1, 2, 254, and entry 2 with seed 40 is 42, 4, 253, values that the
// palette checks rely on.
Bytes Quads(int n, int seed = 0)
{
  Bytes t;
  for (int i = 0; i < n; ++i)
    t.insert(t.end(), {static_cast<std::uint8_t>(i + seed), static_cast<std::uint8_t>(2 * i),
                       static_cast<std::uint8_t>(255 - i), 0});
  return t;
}

// Bytes of a stored row, rounded up to whole 32-bit units. Three pixels at 24 bits are 72 bits:
// (72 + 31) / 32 = 3 units, or 12 bytes. The widening to size_t comes before the multiplication,
// so wide rows do not overflow an int.
std::size_t Stride(int width, int bitCount)
{
  return (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4;
}

// The code of reading the bytes, and the image on success.
std::uint32_t ReadInto(const Bytes& file, Image& image)
{
  MemoryStream stream(kStreamReadWrite);
  // An empty vector may have a null data pointer, so the write is skipped and the reader meets a
  // stream without content.
  if (!file.empty())
    stream.Write(file.data(), file.size());
  // The reader opens the stream itself, so it is handed over closed.
  stream.Close();
  SharedGlobalHandle block;
  const std::uint32_t code = ReadBmpStream(nullptr, stream, &block).GetCode();
  // A block that was read but cannot be attached gives a value of its own, so it is not mistaken
  // for one of the reader's codes. The image is touched only after a successful read, which is why
  // a refused file leaves it without pixels.
  if (code == 0 && image.AttachDib(block, WholeRect, 0, 0, PixelFormat::None).GetCode() != 0)
    return 0xFFFFFFFF;
  return code;
}

class TempFolder : public test_support::TempFolder {
public:
  TempFolder() : test_support::TempFolder("bmp") {}
};

// --- Reading -----------------------------------------------------------------

TEST(ReadBmpStream, UncompressedDepths)
{
  // Two rows of three pixels at each depth; the file stores the bottom row
  // first, the image shows the top row as row 0.
  struct Case {
    int bitCount;
    std::int32_t format;
    Bytes bottom, top; // file bytes of the rows, unpadded
    Bytes shownTop;    // what the image's row 0 holds
  };
  const Case cases[] = {
      {1, PixelFormat::Indexed1, {0xA0}, {0x40}, {0x40}},
      {4, PixelFormat::Indexed4, {0x12, 0x30}, {0x45, 0x60}, {0x45, 0x60}},
      {8, PixelFormat::Indexed8, {1, 2, 3}, {4, 5, 6}, {4, 5, 6}},
      {24, PixelFormat::Bgr24, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}, {9, 8, 7, 6, 5, 4, 3, 2, 1}},
      {32,
       PixelFormat::Bgra32,
       Bytes(12, 1),
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  // With three pixels a row, the 1-bit and 4-bit cases end inside a byte and the rows below 32
  // bits need padding, so a wrong stride would shift the second stored row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bitCount);
    BmpSpec spec;
    spec.width = 3;
    spec.height = 2;
    spec.bitCount = c.bitCount;
    // The declared colour count stays 0, which stands for the full palette at these depths, so the
    // table must hold 2, 16 or 256 entries.
    if (c.bitCount <= 8)
      spec.table = Quads(1 << c.bitCount);
    // The bottom row goes in first, since a positive height means rows stored from the bottom up.
    for (const Bytes* row : {&c.bottom, &c.top}) {
      Bytes padded = *row;
      padded.resize(Stride(3, c.bitCount), 0);
      spec.pixels.insert(spec.pixels.end(), padded.begin(), padded.end());
    }
    Image image;
    ASSERT_EQ(ReadInto(BuildBmp(spec), image), 0u);
    EXPECT_EQ(image.GetViewFormat(), c.format);
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetHeight(), 2);
    EXPECT_EQ(ViewRow(image, 0, c.shownTop.size()), c.shownTop);
    if (c.bitCount <= 8) {
      EXPECT_EQ(PaletteEntry(image, 1), (Bytes{1, 2, 254}));
    }
  }
}

TEST(ReadBmpStream, SixteenBitFilesBecomeBgr24)
{
  BmpSpec spec;
  spec.width = 2;
  spec.bitCount = 16;
  // Read low byte first, the pixels are 0x7FFF, with all fifteen colour bits set, and 0x001F, with
  // just the low five. Two pixels fill four bytes, so there is no padding.
  spec.pixels = {0xFF, 0x7F, 0x1F, 0x00}; // 5-5-5 white, blue
  Image image;
  ASSERT_EQ(ReadInto(BuildBmp(spec), image), 0u);
  EXPECT_EQ(image.GetViewFormat(), PixelFormat::Bgr24);
  EXPECT_EQ(ViewRow(image, 0, 6), (Bytes{255, 255, 255, 255, 0, 0}));

  // Bit fields after a 40-byte header: 5-6-5.
  spec.compression = BI_BITFIELDS;
  // Little-endian 0xF800, 0x07E0 and 0x001F for red, green and blue. The pixels that follow are
  // 0x07E0 and 0xF800, pure green and pure red, shown in B, G, R order as 0, 255, 0 and 0, 0, 255.
  spec.masks = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
  spec.pixels = {0xE0, 0x07, 0x00, 0xF8};
  Image fields;
  ASSERT_EQ(ReadInto(BuildBmp(spec), fields), 0u);
  EXPECT_EQ(ViewRow(fields, 0, 6), (Bytes{0, 255, 0, 0, 0, 255}));
}

// Bit-field files: each channel comes from its mask, however wide and wherever
// it lies, scaled to 8 bits by repeating its bits; a channel without a mask
// reads 0 (alpha: opaque). The usual layouts read as they always have.
TEST(ReadBmpStream, BitFieldMasksChooseTheChannels)
{
  struct Case {
    const char* name;
    int bitCount;
    std::uint32_t headerSize;
    std::uint32_t compression;
    std::vector<std::uint32_t> masks; // R, G, B (, alpha inside a version 4 or 5 header)
    std::uint32_t pixel;
    std::uint32_t code;
    Bytes shown; // B, G, R (, alpha) of the pixel
  };
  // Two rows traced. In "2-3-1", 0x2B is binary 101011: red 10 repeats to 10101010 = 170, green
  // 101 to 10110110 = 182, and blue 1 to 255. In the row with pixel 0xFFF00155, blue is 0x155 in
  // ten bits, whose top eight are 85, green is 1024 in eleven bits, giving 128, and red has its
  // bits all set, giving 255.
  const Case cases[] = {
      // The layouts read before masks were applied, unchanged.
      {"5-5-5 uncompressed", 16, 40, BI_RGB, {}, 0x7C1F, 0, {255, 0, 255}},
      {"5-5-5 masks", 16, 40, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}, 0x03E1, 0, {8, 255, 0}},
      {"5-6-5 masks", 16, 40, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 0xF820, 0, {0, 4, 255}},
      {"B-G-R masks", 32, 40, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF}, 0x80112233, 0, {0x33, 0x22, 0x11, 0x80}},
      {"B-G-R-A in a version 5 header",
       32,
       124,
       BI_BITFIELDS,
       {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
       0x80112233,
       0,
       {0x33, 0x22, 0x11, 0x80}},
      {"32-bit uncompressed", 32, 40, BI_RGB, {}, 0x80112233, 0, {0x33, 0x22, 0x11, 0x80}},
      // Layouts that came out with channels swapped or levels wrong.
      {"X-B-G-R", 32, 40, BI_BITFIELDS, {0xFF000000, 0xFF0000, 0xFF00}, 0x11223344, 0, {0x33, 0x22, 0x11, 0xFF}},
      {"R-G-B-A", 32, 124, BI_BITFIELDS, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 0x80332211, 0, {0x33, 0x22, 0x11, 0x80}},
      {"10-11-10", 32, 40, BI_BITFIELDS, {0xFFE00000, 0x001FFC00, 0x000003FF}, 0xFFF00155, 0, {85, 128, 255, 255}},
      {"no green mask", 32, 40, BI_BITFIELDS, {0xFF0000, 0, 0xFF}, 0x00112233, 0, {0x33, 0, 0x11, 0xFF}},
      {"2-3-1", 16, 40, BI_BITFIELDS, {0x30, 0x0E, 0x01}, 0x2B, 0, {255, 182, 170}},
      {"4-4-4-4", 16, 108, BI_BITFIELDS, {0x0F00, 0x00F0, 0x000F, 0xF000}, 0x1A5F, 0, {255, 85, 170}},
      {"1-bit channels", 16, 40, BI_BITFIELDS, {0x4, 0x2, 0x1}, 0x5, 0, {255, 0, 255}},
      // Compression 6: four masks after a 40-byte header, alpha the fourth.
      {"R-A-G-B, compression 6",
       32,
       40,
       6,
       {0xFF000000, 0x0000FF00, 0x000000FF, 0x00FF0000},
       0x11803322,
       0,
       {0x22, 0x33, 0x11, 0x80}},
      {"B-G-R-A, compression 6", 32, 40, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0x80112233, 0, {0x33, 0x22, 0x11, 0x80}},
      {"4-4-4-4, compression 6", 16, 40, 6, {0x0F00, 0x00F0, 0x000F, 0xF000}, 0x1A5F, 0, {255, 85, 170}},
      // Masks that cannot describe a pixel.
      {"overlapping", 32, 40, BI_BITFIELDS, {0xFF0000, 0xFFFF00, 0xFF}, 0, 101, {}},
      {"alpha over a colour", 32, 124, BI_BITFIELDS, {0xFF, 0xFF00, 0xFF0000, 0xFFFF}, 0, 101, {}},
      {"not one run", 16, 40, BI_BITFIELDS, {0x7C00, 0x0303, 0x00F0}, 0, 101, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpSpec spec;
    spec.bitCount = c.bitCount;
    spec.headerSize = c.headerSize;
    spec.compression = c.compression;
    for (std::uint32_t m : c.masks)
      Put32(spec.masks, m);
    // One 16-bit pixel takes two bytes, so two more fill the row to four; a 32-bit pixel fills it
    // alone.
    if (c.bitCount == 16) {
      Put16(spec.pixels, c.pixel);
      Put16(spec.pixels, 0);
    } else {
      Put32(spec.pixels, c.pixel);
    }
    Image image;
    ASSERT_EQ(ReadInto(BuildBmp(spec), image), c.code);
    // A refused file has no picture to compare, and its expected bytes are empty.
    if (c.code != 0)
      continue;
    // Sixteen-bit pixels widen to three channels, so an alpha mask at that depth is accepted but
    // its value is not delivered: 0x1A5F shows 255, 85, 170 and drops the leading 1.
    EXPECT_EQ(image.GetViewFormat(), c.bitCount == 16 ? PixelFormat::Bgr24 : PixelFormat::Bgra32);
    EXPECT_EQ(ViewRow(image, 0, c.shown.size()), c.shown);
  }
}

TEST(ReadBmpStream, HeaderVariants)
{
  // A 12-byte core header: 256 RGBTRIPLEs widened to RGBQUADs.
  BmpSpec core;
  core.headerSize = 12;
  core.width = 2;
  core.bitCount = 8;
  // Three bytes an entry, without the fourth byte of an RGBQUAD. If the reader stepped by four,
  // entry 200 would not come out as 200, 7, 55.
  for (int i = 0; i < 256; ++i)
    core.table.insert(core.table.end(), {static_cast<std::uint8_t>(i), 7, static_cast<std::uint8_t>(255 - i)});
  core.pixels = {200, 3, 0, 0};
  Image image;
  ASSERT_EQ(ReadInto(BuildBmp(core), image), 0u);
  EXPECT_EQ(image.GetViewFormat(), PixelFormat::Indexed8);
  EXPECT_EQ(PaletteEntry(image, 200), (Bytes{200, 7, 55}));
  EXPECT_EQ(PaletteEntry(image, 255), (Bytes{255, 7, 0}));
  EXPECT_EQ(ViewRow(image, 0, 2), (Bytes{200, 3}));

  // Version 4 and 5 headers: the palette follows the whole header.
  for (std::uint32_t size : {108u, 124u}) {
    SCOPED_TRACE(size);
    BmpSpec v;
    v.headerSize = size;
    v.width = 2;
    v.bitCount = 8;
    v.clrUsed = 3;
    // Three entries are declared and three are given. With a 108-byte header they start at 14 +
    // 108 = 122; a reader that looked for them after 40 bytes would pick up header bytes instead.
    v.table = Quads(3, 40);
    v.pixels = {2, 1, 0, 0};
    Image versioned;
    ASSERT_EQ(ReadInto(BuildBmp(v), versioned), 0u);
    EXPECT_EQ(PaletteEntry(versioned, 2), (Bytes{42, 4, 253}));
    EXPECT_EQ(ViewRow(versioned, 0, 2), (Bytes{2, 1}));
  }

  // The OS/2 2.x header.
  BmpSpec os2;
  os2.headerSize = 64;
  os2.width = 3;
  // Nine bytes of colour and three of padding make up the 12-byte row. The expected row also shows
  // that the filler bytes in the 64-byte header were not used.
  os2.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0};
  Image second;
  ASSERT_EQ(ReadInto(BuildBmp(os2), second), 0u);
  EXPECT_EQ(ViewRow(second, 0, 9), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(ReadBmpStream, ATinyCoreFileReadsThoughShorterThanAWindowsHeader)
{
  BmpSpec core;
  core.headerSize = 12;
  core.bitCount = 1;
  core.table = {0, 0, 0, 255, 255, 255};
  core.pixels = {0x80, 0, 0, 0};
  const Bytes file = BuildBmp(core);
  // The file is 14 + 12 + 6 + 4 = 36 bytes, while 54 is the length of a file header and a 40-byte
  // info header together. A reader that insisted on 54 bytes before looking at the header size
  // would fail here.
  ASSERT_LT(file.size(), 54u);
  Image image;
  ASSERT_EQ(ReadInto(file, image), 0u);
  EXPECT_EQ(ViewRow(image, 0, 1), (Bytes{0x80}));
}

TEST(ReadBmpStream, ShortPaletteIsFilledWithBlack)
{
  BmpSpec spec;
  spec.width = 4;
  spec.bitCount = 8;
  // Declares just the four entries that follow, while 8-bit pixels can index up to 255. The reader
  // has to supply the other 252, or a larger index would have no defined colour.
  spec.clrUsed = 4;
  spec.table = Quads(4, 100);
  spec.pixels = {0, 1, 2, 3};
  Image image;
  ASSERT_EQ(ReadInto(BuildBmp(spec), image), 0u);
  EXPECT_EQ(image.GetPaletteCount(), 256);
  EXPECT_EQ(PaletteEntry(image, 3), (Bytes{103, 6, 252}));
  for (int i : {4, 100, 255})
    EXPECT_EQ(PaletteEntry(image, i), (Bytes{0, 0, 0})) << i;
}

TEST(ReadBmpStream, OneBitPaletteIsPutDarkFirst)
{
  BmpSpec spec;
  spec.width = 3;
  spec.bitCount = 1;
  // White comes first and black second, the reverse of the order the image shows, so the reader
  // must exchange the entries and invert the pixels together to keep the picture the same.
  spec.table = {255, 255, 255, 0, 0, 0, 0, 0};
  spec.pixels = {0x40, 0, 0, 0};
  Image image;
  ASSERT_EQ(ReadInto(BuildBmp(spec), image), 0u);
  EXPECT_EQ(PaletteEntry(image, 0), (Bytes{0, 0, 0}));
  // 0x40 holds the pixels 0, 1, 0, which become 1, 0, 1 after the exchange, or 0xA0. Inverting the
  // whole byte would give 0xBF, so this also requires the five unused bits to be clear.
  EXPECT_EQ(ViewRow(image, 0, 1), (Bytes{0xA0}));
}

TEST(ReadBmpStream, RunLengthFiles)
{
  // RLE8 with an end of line, a delta and a literal; the design's example row.
  BmpSpec rle8;
  rle8.width = 4;
  rle8.height = 3;
  rle8.bitCount = 8;
  rle8.compression = BI_RLE8;
  rle8.table = Quads(256);
  // Traced: 3, 7 puts three sevens in the bottom row; 0, 0 ends it; 0, 2, 1, 1 moves one pixel
  // right and one row up, skipping image row 1; 0, 3 copies 4, 5, 6 from column 1 of the top row,
  // with a zero filling up to an even length; 0, 1 ends the bitmap. Skipped pixels read 0.
  rle8.pixels = {3, 7, 0, 0, 0, 2, 1, 1, 0, 3, 4, 5, 6, 0, 0, 1};
  Image image;
  ASSERT_EQ(ReadInto(BuildBmp(rle8), image), 0u);
  EXPECT_EQ(ViewRow(image, 2, 4), (Bytes{7, 7, 7, 0}));
  EXPECT_EQ(ViewRow(image, 1, 4), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(ViewRow(image, 0, 4), (Bytes{0, 4, 5, 6}));

  // RLE4 under a version 5 header: the data is found from the pixel offset,
  // however large the header.
  BmpSpec rle4;
  rle4.headerSize = 124;
  rle4.width = 5;
  rle4.height = 2;
  rle4.bitCount = 4;
  rle4.compression = BI_RLE4;
  rle4.clrUsed = 16;
  rle4.table = Quads(16);
  // 5, 0xAB alternates the two halves for five pixels: A, B, A, B, A. The literal 0, 5 takes three
  // bytes for five pixels and one more to reach an even length. The unused last half byte reads 0
  // in both rows.
  rle4.pixels = {5, 0xAB, 0, 0, 0, 5, 0x12, 0x34, 0x50, 0, 0, 1};
  Image four;
  ASSERT_EQ(ReadInto(BuildBmp(rle4), four), 0u);
  EXPECT_EQ(four.GetViewFormat(), PixelFormat::Indexed4);
  EXPECT_EQ(ViewRow(four, 1, 3), (Bytes{0xAB, 0xAB, 0xA0}));
  EXPECT_EQ(ViewRow(four, 0, 3), (Bytes{0x12, 0x34, 0x50}));
}

TEST(ReadBmpStream, TruncatedPixelsLeaveTheTopRowsZero)
{
  BmpSpec spec;
  spec.width = 2;
  spec.height = 3;
  spec.pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  // A row is 8 bytes here, six of colour and two of padding, so ten bytes leave one full row and
  // the first two bytes of the next. The read still succeeds, and what did not arrive is zero.
  spec.pixels.resize(10); // the second row is cut inside, the third missing
  Image image;
  ASSERT_EQ(ReadInto(BuildBmp(spec), image), 0u);
  EXPECT_EQ(ViewRow(image, 2, 6), (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(ViewRow(image, 1, 6), (Bytes{7, 8, 0, 0, 0, 0}));
  EXPECT_EQ(ViewRow(image, 0, 6), Bytes(6, 0));
}

TEST(ReadBmpStream, RefusalsAndTheirCodes)
{
  // A fresh, readable 2 x 2 file of 24 bits: two rows of 8 bytes. Cases start from it and change
  // the fields that should cause the refusal, so the code can be traced to them.
  const auto valid = [] {
    BmpSpec spec;
    spec.width = 2;
    spec.height = 2;
    spec.pixels = Bytes(16, 9);
    return spec;
  };
  struct Case {
    const char* name;
    BmpSpec spec;
    std::uint32_t code;
  };
  std::vector<Case> cases;
  cases.push_back({"top-down", valid(), 300});
  cases.back().spec.height = -2;
  cases.push_back({"40000 wide", valid(), 300});
  // 40000 is refused as a dimension with 300, while 32767 in the last case gets past that check
  // and fails with 102 on the size of the block.
  cases.back().spec.width = 40000;
  cases.push_back({"zero width", valid(), 300});
  cases.back().spec.width = 0;
  cases.push_back({"zero height", valid(), 300});
  cases.back().spec.height = 0;
  cases.push_back({"not BM", valid(), 300});
  cases.back().spec.signature = 0x4D43;
  cases.push_back({"header size 52", valid(), 300});
  cases.back().spec.headerSize = 52;
  cases.push_back({"two planes", valid(), 300});
  cases.back().spec.planes = 2;
  cases.push_back({"2 bits", valid(), 300});
  cases.back().spec.bitCount = 2;
  cases.push_back({"pixels past the end", valid(), 300});
  // The pixels start at 54 and the file is 70 bytes long, so an offset of 71 is the first one
  // beyond its end. An offset equal to the file length is accepted for run-length data in a later
  // test.
  cases.back().spec.offBitsAdjust = 17;
  cases.push_back({"palette cut short", valid(), 202});
  cases.back().spec.bitCount = 8;
  // With a colour count of 0 at 8 bits, 256 entries or 1024 bytes are due and 12 are there. The
  // data ends early, hence 202 and not the 300 of a bad header.
  cases.back().spec.table = Quads(3);
  cases.back().spec.pixels.clear();
  // 32767 x 32767 at 32 bits needs more than a block may hold.
  cases.push_back({"too large to hold", valid(), 102});
  cases.back().spec.width = 32767;
  cases.back().spec.height = 32767;
  // 32767 x 32767 x 4 is 4294705156 bytes, which still fits in 32 bits, so the refusal cannot
  // depend on the product wrapping round.
  cases.back().spec.bitCount = 32;
  for (const Case& c : cases) {
    Image image;
    EXPECT_EQ(ReadInto(BuildBmp(c.spec), image), c.code) << c.name;
    EXPECT_FALSE(image.HasPixels()) << c.name;
  }

  const Bytes whole = BuildBmp(valid());
  Image image;
  EXPECT_EQ(ReadInto(Bytes(), image), 202u);
  // The cuts fall inside the 14-byte file header, exactly after it, and inside the info header.
  // These are short reads rather than bad values, so the code is 202.
  for (std::size_t cut : {std::size_t{10}, std::size_t{14}, std::size_t{30}}) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(ReadInto(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)), image), 202u);
  }
  // A file cut inside a version 5 header ends early.
  BmpSpec v5 = valid();
  v5.headerSize = 124;
  const Bytes five = BuildBmp(v5);
  // 60 bytes would hold a file header and a 40-byte info header, but this header runs to 14 + 124
  // = 138. The declared size has to be read in full.
  EXPECT_EQ(ReadInto(Bytes(five.begin(), five.begin() + 60), image), 202u);
}

TEST(ReadBmpStream, TheRunLengthSizeComesFromThePixelOffset)
{
  // The pixel offset sits exactly at the end: no data, an empty picture.
  BmpSpec spec;
  spec.width = 3;
  spec.bitCount = 8;
  spec.compression = BI_RLE8;
  spec.table = Quads(256);
  Image image;
  ASSERT_EQ(ReadInto(BuildBmp(spec), image), 0u);
  EXPECT_EQ(ViewRow(image, 0, 3), Bytes(3, 0));

  // A colour count far beyond the file's size says nothing about where the
  // data is or how long it is.
  spec.clrUsed = 0x10000000;
  spec.pixels = {2, 6, 0, 1};
  Image counted;
  ASSERT_EQ(ReadInto(BuildBmp(spec), counted), 0u);
  EXPECT_EQ(ViewRow(counted, 0, 3), (Bytes{6, 6, 0}));
}

// Serves as both progress and cancel callback, so calls of either kind advance one counter. It
// returns non-zero from the second call on; the counter must start at 0 and outlive the context's
// use of it.
int CountAndCancelOnSecond(ProgressContext& context)
{
  auto* calls = static_cast<int*>(context.GetUserWord1());
  return ++*calls >= 2;
}

TEST(ReadBmpStream, CancelBetweenBlocksGives100AndClosesTheStream)
{
  BmpSpec spec;
  spec.width = 1024;
  spec.height = 200; // 600 KiB: three read blocks
  // 1024 pixels of 3 bytes are 3072 bytes a row, already a multiple of four, and 200 rows make
  // 614400 bytes.
  spec.pixels = Bytes(Stride(1024, 24) * 200, 5);
  MemoryStream stream;
  Fill(stream, BuildBmp(spec));
  ProgressContext root;
  int calls = 0;
  root.SetUserWord1(&calls);
  root.SetProgressCallback(CountAndCancelOnSecond);
  root.SetCancelCallback(CountAndCancelOnSecond);
  SharedGlobalHandle block;
  EXPECT_EQ(ReadBmpStream(&root, stream, &block).GetCode(), 100u);
  EXPECT_TRUE(block.IsNull());
  // Exactly two calls: the reader stops at the cancellation and makes no further report.
  EXPECT_EQ(calls, 2);
  // Closed again: it opens for another read.
  EXPECT_NO_THROW(stream.Open(kStreamRead));
}

TEST(ReadBmpStream, OutOfMemoryGives102)
{
  BmpSpec spec;
  spec.pixels = {1, 2, 3, 0};
  MemoryStream stream;
  Fill(stream, BuildBmp(spec));
  SharedGlobalHandle block;
  // Armed after the stream has been filled, so that the failure falls on the read and not on the
  // setup.
  testing_hooks::FailNextAllocation();
  EXPECT_EQ(ReadBmpStream(nullptr, stream, &block).GetCode(), 102u);
  // Clears a failure that was not used up, which would otherwise hit an allocation in a later
  // test.
  testing_hooks::ResetAllocationFailure();
}

TEST(LoadBmpFile, LoadsAFileAndReportsAMissingOne)
{
  TempFolder folder;
  BmpSpec spec;
  spec.width = 2;
  spec.bitCount = 8;
  spec.table = Quads(256);
  spec.pixels = {4, 5, 0, 0};
  WriteFile(folder.File("a.bmp"), BuildBmp(spec));
  Image image;
  ASSERT_EQ(LoadBmpFile(nullptr, folder.File("a.bmp").c_str(), image).GetCode(), 0u);
  EXPECT_EQ(ViewRow(image, 0, 2), (Bytes{4, 5}));
  Image missing;
  EXPECT_EQ(LoadBmpFile(nullptr, folder.File("none.bmp").c_str(), missing).GetCode(), 201u);
  // A path too long for a stream is thrown, as the stream's construction is.
  const std::string tooLong(600, 'x');
  // Loading lets this exception through, whereas SaveBmpFile turns the same overlong path into
  // code 101.
  EXPECT_THROW(LoadBmpFile(nullptr, tooLong.c_str(), missing), CBException);
}

// --- Writing -----------------------------------------------------------------

// An image of the format with every pixel set from a simple pattern.
Image PatternImage(std::int32_t format, int width, int height)
{
  Image image;
  image.Create(width, height, format, nullptr, nullptr, 0).GetCode();
  const int bits = PixelFormat::GetBitsPerPixel(format);
  // Bytes of a row that hold pixels, without the padding. Thirteen 1-bit pixels take (13 + 7) / 8
  // = 2 bytes, of which 5 bits in the last are used, so the mask below is 0xF8.
  const std::size_t bytes = (static_cast<std::size_t>(bits) * width + 7) / 8;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = nullptr;
    image.LockRow(&row, y, 0, -1).GetCode();
    // The value depends on both the byte position and the row, so shifted or exchanged rows show
    // up in a comparison. Byte 7 of row 1 is 259 + 11 + 1 = 271, stored as 15.
    for (std::size_t i = 0; i < bytes; ++i)
      row[i] = static_cast<std::uint8_t>((i * 37 + y * 11 + (i / 5) * (i % 3)) & 0xFF);
    // Keep the bits past the last pixel clear, as the reader delivers them.
    if (const int tail = static_cast<int>((static_cast<std::size_t>(bits) * width) % 8))
      row[bytes - 1] &= static_cast<std::uint8_t>(0xFF << (8 - tail));
    image.UnlockRow(y);
  }
  return image;
}

// Every pixel byte `value`, the bits past the last pixel clear.
Image UniformImage(std::int32_t format, int width, std::uint8_t value)
{
  Image image;
  image.Create(width, 1, format, nullptr, nullptr, 0).GetCode();
  const int bits = PixelFormat::GetBitsPerPixel(format);
  const std::size_t bytes = (static_cast<std::size_t>(bits) * width + 7) / 8;
  std::uint8_t* row = nullptr;
  image.LockRow(&row, 0, 0, -1).GetCode();
  // Five 4-bit pixels of 0x77 need three bytes; four bits of the last are used, and the mask 0xF0
  // leaves 77 77 70.
  std::memset(row, value, bytes);
  if (const int tail = static_cast<int>((static_cast<std::size_t>(bits) * width) % 8))
    row[bytes - 1] &= static_cast<std::uint8_t>(0xFF << (8 - tail));
  image.UnlockRow(0);
  return image;
}

// Sets *code on every path and returns the bytes only on success, so an empty result must be read
// together with the code.
Bytes WriteToMemory(Image& image, int compression, int type, std::uint32_t* code, ProgressContext* progress = nullptr)
{
  MemoryStream stream;
  Image share;
  // The writer takes a memory block, not an image. The block is released from a second image
  // sharing the pixels, so the caller's image keeps them and can be compared afterwards.
  share.ShareFrom(image).GetCode();
  SharedGlobalHandle block;
  share.ReleasePixels(&block);
  *code = WriteBmpStream(progress, stream, block, compression, type).GetCode();
  if (*code != 0)
    return {};
  return Contents(stream);
}

// Compares the bytes that carry pixels and leaves out row padding. It is void because ASSERT
// macros need that; a failure ends this helper but not the calling test. Formats are not compared,
// so callers check them separately.
void ExpectSamePixels(Image& a, Image& b)
{
  ASSERT_EQ(a.GetWidth(), b.GetWidth());
  ASSERT_EQ(a.GetHeight(), b.GetHeight());
  const std::size_t bytes = (static_cast<std::size_t>(a.GetBitsPerPixel()) * a.GetWidth() + 7) / 8;
  for (int y = 0; y < a.GetHeight(); ++y)
    ASSERT_EQ(ViewRow(a, y, bytes), ViewRow(b, y, bytes)) << "row " << y;
}

TEST(WriteBmpStream, RoundTripsEveryWritableFormat)
{
  struct Case {
    std::int32_t format;
    int compression;
    int type;
    int width;
  };
  // The odd widths leave partly used last bytes at 1 and 4 bits, and the 300 and 700 pixel rows
  // exceed the 255 pixels a single run-length count can express.
  const Case cases[] = {
      {PixelFormat::Indexed1, 0, 0, 13},  {PixelFormat::Indexed4, 0, 0, 7},   {PixelFormat::Indexed8, 0, 0, 5},
      {PixelFormat::Grey8, 0, 0, 6},      {PixelFormat::Bgr24, 0, 0, 5},      {PixelFormat::Bgra32, 0, 0, 3},
      {PixelFormat::Indexed4, 1, 0, 7},   {PixelFormat::Indexed4, 2, 0, 300}, {PixelFormat::Indexed8, 1, 0, 5},
      {PixelFormat::Indexed8, 2, 0, 700}, {PixelFormat::Indexed8, 0, 1, 5},   {PixelFormat::Bgr24, 0, 1, 4},
      {PixelFormat::Indexed1, 0, 1, 9},   {PixelFormat::Indexed4, 1, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " compression " << c.compression << " type " << c.type
                                    << " width " << c.width);
    Image image = PatternImage(c.format, c.width, 4);
    std::uint32_t code = 0;
    const Bytes file = WriteToMemory(image, c.compression, c.type, &code);
    ASSERT_EQ(code, 0u);
    Image back;
    ASSERT_EQ(ReadInto(file, back), 0u);
    // The format must survive as well as the bytes: grey has to return as Grey8 and not as an
    // 8-bit palette image.
    EXPECT_EQ(back.GetViewFormat(), c.format);
    ExpectSamePixels(image, back);
    if (PixelFormat::IsIndexed(c.format)) {
      EXPECT_EQ(PaletteEntry(back, 1), PaletteEntry(image, 1));
    }
  }
}

Bytes PixelData(const Bytes& file)
{
  // The pixel offset is the 32-bit field at byte 10 of the file header. The caller needs a
  // successfully written file, since an empty vector has no such field.
  const std::uint32_t offBits = ReadLE32(file.data() + 10);
  return Bytes(file.begin() + offBits, file.end());
}

TEST(WriteBmpStream, Rle8BytePatterns)
{
  // Rows are written bottom first; the image's row 3 is the first stored row.
  Image image;
  ASSERT_EQ(image.Create(10, 4, PixelFormat::Indexed8, nullptr, nullptr, 0).GetCode(), 0u);
  const Bytes rows[4] = {{9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, // the last stored row
                         {1, 2},
                         {1, 2, 3},
                         {4, 4, 4, 4, 4, 4, 4, 4, 4, 4}};
  for (int y = 0; y < 4; ++y) {
    std::uint8_t* row = nullptr;
    ASSERT_EQ(image.LockRow(&row, y, 0, -1).GetCode(), 0u);
    // Clearing the row first gives the short patterns known zeros behind them, which appear in the
    // expected data as runs of seven and eight.
    std::memset(row, 0, 10);
    std::memcpy(row, rows[y].data(), rows[y].size());
    image.UnlockRow(y);
  }
  // The two short rows end in zeros; only widths matter for those patterns, so
  // a 3-pixel image shows them exactly.
  Image narrow;
  ASSERT_EQ(narrow.Create(3, 1, PixelFormat::Indexed8, nullptr, nullptr, 0).GetCode(), 0u);
  std::uint8_t* row = nullptr;
  ASSERT_EQ(narrow.LockRow(&row, 0, 0, -1).GetCode(), 0u);
  row[0] = 'a';
  row[1] = 'b';
  row[2] = 'c';
  narrow.UnlockRow(0);
  Image two;
  ASSERT_EQ(two.Create(2, 1, PixelFormat::Indexed8, nullptr, nullptr, 0).GetCode(), 0u);
  ASSERT_EQ(two.LockRow(&row, 0, 0, -1).GetCode(), 0u);
  row[0] = 'a';
  row[1] = 'b';
  two.UnlockRow(0);

  std::uint32_t code = 0;
  const Bytes file = WriteToMemory(image, 1, 0, &code);
  ASSERT_EQ(code, 0u);
  // Byte 30 is the compression field, 14 + 16, and byte 34 the image size, 14 + 20. The size must
  // equal the encoded length, not that of the unpacked rows.
  EXPECT_EQ(ReadLE32(file.data() + 30), BI_RLE8);
  const Bytes data = PixelData(file);
  EXPECT_EQ(ReadLE32(file.data() + 34), data.size());
  const Bytes expected = {10, 4, 0, 0,                   // ten equal pixels
                          0,  3, 1, 2, 3, 0, 7, 0, 0, 0, // 1 2 3 then seven zeros
                          1,  1, 1, 2, 8, 0, 0, 0,       // 1, 2 as one-pixel runs, eight zeros
                          10, 9, 0, 1};                  // the last row ends the bitmap
  EXPECT_EQ(data, expected);

  EXPECT_EQ(PixelData(WriteToMemory(narrow, 1, 0, &code)), (Bytes{0, 3, 'a', 'b', 'c', 0, 0, 1}));
  // Two different pixels cannot go out as a literal, because 0, 2 is the code for a delta; they
  // become two runs of one. Three is the shortest literal, as the line above shows.
  EXPECT_EQ(PixelData(WriteToMemory(two, 2, 0, &code)), (Bytes{1, 'a', 1, 'b', 0, 1}));
}

TEST(WriteBmpStream, Rle4CountsOnlyTheImagesPixels)
{
  // Five pixels of 7: three bytes, the last half padding. The run is five
  // pixels long, not six.
  Image image = UniformImage(PixelFormat::Indexed4, 5, 0x77);
  std::uint32_t code = 0;
  Bytes file = WriteToMemory(image, 1, 0, &code);
  ASSERT_EQ(code, 0u);
  EXPECT_EQ(ReadLE32(file.data() + 30), BI_RLE4);
  // The literal count is 5 pixels while its data is three bytes, so a zero follows to make the
  // length even before the end code.
  EXPECT_EQ(PixelData(file), (Bytes{0, 5, 0x77, 0x77, 0x70, 0, 0, 1}));

  // Seventeen equal pixels make a run; a single odd pixel is a run of one.
  Image wide = UniformImage(PixelFormat::Indexed4, 17, 0x77);
  // Eight full bytes give the run of 16; the seventeenth pixel sits alone in the high half of the
  // ninth byte, 0x70.
  EXPECT_EQ(PixelData(WriteToMemory(wide, 1, 0, &code)), (Bytes{16, 0x77, 1, 0x70, 0, 1}));
  Image one = UniformImage(PixelFormat::Indexed4, 1, 0x77);
  EXPECT_EQ(PixelData(WriteToMemory(one, 1, 0, &code)), (Bytes{1, 0x70, 0, 1}));
}

TEST(WriteBmpStream, LongRunsSplitInto254PixelPieces)
{
  std::uint32_t code = 0;
  // 600 = 254 + 254 + 92.
  Image eight = UniformImage(PixelFormat::Indexed8, 600, 5);
  // The even length of 254 matters at 4 bits: two pixels share a byte, so the next piece again
  // starts on a byte boundary. After 255 pixels it would start in the middle of one.
  EXPECT_EQ(PixelData(WriteToMemory(eight, 1, 0, &code)), (Bytes{254, 5, 254, 5, 92, 5, 0, 1}));
  // 260 pixels in 130 bytes: one piece, and six pixels too few for a run go
  // out as literal bytes.
  Image four = UniformImage(PixelFormat::Indexed4, 260, 0x77);
  EXPECT_EQ(PixelData(WriteToMemory(four, 1, 0, &code)), (Bytes{254, 0x77, 0, 6, 0x77, 0x77, 0x77, 0, 0, 1}));
  // 509 pixels: 508 in two pieces, the last alone.
  Image odd = UniformImage(PixelFormat::Indexed4, 509, 0x77);
  EXPECT_EQ(PixelData(WriteToMemory(odd, 1, 0, &code)), (Bytes{254, 0x77, 254, 0x77, 1, 0x70, 0, 1}));
  for (Image* image : {&eight, &four, &odd}) {
    Image back;
    ASSERT_EQ(ReadInto(WriteToMemory(*image, 1, 0, &code), back), 0u);
    ExpectSamePixels(*image, back);
  }
}

TEST(WriteBmpStream, IncompressibleNarrowRowsFitTheWorkingSpace)
{
  // Rows of four different bytes grow to eight encoded bytes: twice the row.
  for (std::int32_t format : {PixelFormat::Indexed8, PixelFormat::Indexed4}) {
    // Very short rows grow the most. One 8-bit pixel becomes four bytes with its row end (1,
    // value, 0, 0), and two different ones become six. The 64 rows let a shortfall in working
    // space add up.
    for (int width : {1, 2, 3, 4, 5, 7, 8}) {
      SCOPED_TRACE(testing::Message() << format << " x " << width);
      Image image = PatternImage(format, width, 64);
      std::uint32_t code = 0;
      const Bytes file = WriteToMemory(image, 1, 0, &code);
      ASSERT_EQ(code, 0u);
      Image back;
      ASSERT_EQ(ReadInto(file, back), 0u);
      ExpectSamePixels(image, back);
    }
  }
}

TEST(WriteBmpStream, HeadersOfBothTypes)
{
  Image image = PatternImage(PixelFormat::Indexed8, 3, 2);
  std::uint32_t code = 0;
  const Bytes core = WriteToMemory(image, 0, kBmpTypeCore, &code);
  ASSERT_EQ(code, 0u);
  // 14 + 12 + 256 x 3 = 794: the core type stores three bytes for a palette entry, against the
  // 1024 bytes of the Windows type below.
  EXPECT_EQ(ReadLE32(core.data() + 10), 794u);
  EXPECT_EQ(ReadLE32(core.data() + 2), core.size());
  EXPECT_EQ(ReadLE32(core.data() + 14), 12u);
  EXPECT_EQ(ReadLE16(core.data() + 18), 3);
  EXPECT_EQ(ReadLE16(core.data() + 24), 8);
  // Two rows of three pixels, each filled up to four bytes, add 8.
  EXPECT_EQ(core.size(), 794u + 8);

  // The core type cannot declare compression: its data stays uncompressed.
  const Bytes coreAsked = WriteToMemory(image, 1, kBmpTypeCore, &code);
  ASSERT_EQ(code, 0u);
  EXPECT_EQ(coreAsked, core);

  const Bytes windows = WriteToMemory(image, 0, kBmpTypeWindows, &code);
  EXPECT_EQ(ReadLE32(windows.data() + 10), 14u + 40 + 1024);
  EXPECT_EQ(ReadLE32(windows.data() + 14), 40u);
  EXPECT_EQ(windows.size(), 14u + 40 + 1024 + 8);
}

TEST(WriteBmpStream, RefusalsComeBeforeTheStreamOpens)
{
  std::uint32_t code = 0;
  // Run-length encoding exists for 4-bit and 8-bit pixels, so the 24-bit and 1-bit images are
  // refused when compression is asked for, although both can be written without it.
  Image bgr = PatternImage(PixelFormat::Bgr24, 3, 3);
  Image one = PatternImage(PixelFormat::Indexed1, 3, 3);
  EXPECT_TRUE(WriteToMemory(bgr, 1, 0, &code).empty());
  EXPECT_EQ(code, 101u);
  WriteToMemory(one, 2, 0, &code);
  EXPECT_EQ(code, 101u);
  // 40000 would fit the 16-bit width field as an unsigned number, but the core type refuses it, in
  // line with the reader, which turns away the same width.
  Image wide = PatternImage(PixelFormat::Indexed8, 40000, 1);
  WriteToMemory(wide, 0, kBmpTypeCore, &code);
  EXPECT_EQ(code, 101u);
  Image empty;
  WriteToMemory(empty, 0, 0, &code);
  EXPECT_EQ(code, 101u);
}

// Goes through WriteBmpImage, which takes the image with its current view, where WriteToMemory
// passes a bare block. The check is an EXPECT because an ASSERT cannot be used in a function that
// returns a value.
Bytes WrittenImage(Image& image, int compression = 0, int type = 0)
{
  MemoryStream stream;
  EXPECT_EQ(WriteBmpImage(nullptr, stream, image, compression, type).GetCode(), 0u);
  return Contents(stream);
}

// Every row of the image as it is seen in `format`.
std::vector<Bytes> SeenRows(const Image& image, std::int32_t format)
{
  // The view is changed on a copy, so the caller's image keeps its own format.
  Image seen(image);
  if (seen.GetViewFormat() != format) {
    EXPECT_EQ(seen.ViewAsFormat(format, kViewReadOnly).GetCode(), 0u);
  }
  std::vector<Bytes> rows;
  const std::size_t bytes = (static_cast<std::size_t>(PixelFormat::GetBitsPerPixel(format)) * seen.GetWidth() + 7) / 8;
  for (int y = 0; y < seen.GetHeight(); ++y)
    rows.push_back(ViewRow(seen, y, bytes));
  return rows;
}

TEST(WriteBmpImage, PicturesABitmapCannotHoldAsTheyAreGoOutAsStraightBgra32)
{
  // Grey and palette pixels with alpha would be taken for 5-5-5 colour, and
  // premultiplied colour for straight colour, by every reader.
  for (std::int32_t format :
       {PixelFormat::GreyAlpha16, PixelFormat::IndexedAlpha16, PixelFormat::PremultipliedBgra32}) {
    SCOPED_TRACE(testing::Message() << "format " << format);
    Image image = PatternImage(format, 7, 3);
    // A faint pixel keeps its colour: (33, 33, 255) at alpha 7.
    std::uint8_t* row = nullptr;
    ASSERT_EQ(image.LockRow(&row, 1, 0, -1).GetCode(), 0u);
    if (format == PixelFormat::PremultipliedBgra32) {
      // A premultiplied channel is scaled by alpha, so a full 255 at alpha 7 is stored as 7.
      // Pixels take four bytes here, so the second one starts at row + 4; in the two-byte formats
      // it is at row + 2, value first and alpha after it.
      const std::uint8_t faint[4] = {7, 1, 1, 7};
      std::memcpy(row + 4, faint, 4);
    } else {
      row[2] = 33;
      row[3] = 7;
    }
    image.UnlockRow(1);
    // Taken before writing, to serve twice: as the picture the file must show, and as proof that
    // writing did not alter the source.
    const std::vector<Bytes> before = SeenRows(image, PixelFormat::Bgra32);
    const Bytes file = WrittenImage(image);
    EXPECT_EQ(ReadLE16(file.data() + 28), 32u); // the bit count
    Image back;
    ASSERT_EQ(ReadInto(file, back), 0u);
    EXPECT_EQ(back.GetViewFormat(), PixelFormat::Bgra32);
    EXPECT_EQ(SeenRows(back, PixelFormat::Bgra32), before);
    // The image itself is as it was.
    EXPECT_EQ(image.GetViewFormat(), format);
    EXPECT_EQ(SeenRows(image, PixelFormat::Bgra32), before);
  }
}

TEST(WriteBmpImage, AViewOrAPartIsWrittenAsSeen)
{
  // A colour picture seen as grey is a grey file.
  Image colour = PatternImage(PixelFormat::Bgr24, 9, 4);
  Image grey(colour);
  ASSERT_EQ(grey.ViewAsFormat(PixelFormat::Grey8, kViewReadOnly).GetCode(), 0u);
  Image back;
  ASSERT_EQ(ReadInto(WrittenImage(grey), back), 0u);
  EXPECT_EQ(back.GetViewFormat(), PixelFormat::Grey8);
  EXPECT_EQ(SeenRows(back, PixelFormat::Grey8), SeenRows(grey, PixelFormat::Grey8));

  // Two-colour pixels seen as bytes keep their palette, run-length encoded too.
  Image bits = PatternImage(PixelFormat::Indexed1, 13, 5);
  Image bytes(bits);
  ASSERT_EQ(bytes.ViewAsFormat(PixelFormat::Indexed8, kViewReadOnly).GetCode(), 0u);
  for (int compression : {0, 1}) {
    Image again;
    ASSERT_EQ(ReadInto(WrittenImage(bytes, compression), again), 0u) << compression;
    EXPECT_EQ(again.GetViewFormat(), PixelFormat::Indexed8);
    // The file holds bytes and the source holds bits, so the indices cannot be compared directly.
    // Seen as Bgr24, both the pixels and the palette are covered.
    EXPECT_EQ(SeenRows(again, PixelFormat::Bgr24), SeenRows(bits, PixelFormat::Bgr24)) << compression;
  }

  // A part of a larger picture is that part, not the whole.
  Image whole = PatternImage(PixelFormat::Bgra32, 10, 8);
  Image part;
  // The right and bottom edges are exclusive: 7 - 2 = 5 columns and 6 - 3 = 3 rows.
  ASSERT_EQ(part.ShareRect(whole, 2, 3, 7, 6, false).GetCode(), 0u);
  ASSERT_EQ(part.GetWidth(), 5);
  ASSERT_EQ(part.GetHeight(), 3);
  Image cut;
  ASSERT_EQ(ReadInto(WrittenImage(part), cut), 0u);
  EXPECT_EQ(cut.GetWidth(), 5);
  EXPECT_EQ(cut.GetHeight(), 3);
  EXPECT_EQ(SeenRows(cut, PixelFormat::Bgra32), SeenRows(part, PixelFormat::Bgra32));
}

// Like CountAndCancelOnSecond, but already returns non-zero at the first call, so an operation
// stops at its first report.
int CancelAfterFirst(ProgressContext& context)
{
  auto* calls = static_cast<int*>(context.GetUserWord1());
  return ++*calls >= 1;
}

TEST(SaveBmpFile, FailedAndCancelledSavesLeaveThePreviousFile)
{
  TempFolder folder;
  const std::string path = folder.File("kept.bmp");
  const Bytes previous = {'o', 'l', 'd'};
  WriteFile(path, previous);

  Image bgr = PatternImage(PixelFormat::Bgr24, 200, 200);
  // Run-length encoding of 24-bit pixels is refused, and the existing file must not have been
  // emptied by then.
  EXPECT_EQ(SaveBmpFile(nullptr, path.c_str(), bgr, 1, 0).GetCode(), 101u);
  EXPECT_EQ(FileBytes(path), previous);

  // Covers both ways of writing, plain and run-length encoded. The context and counter are made
  // anew in each pass, so the cancellation comes from that pass alone.
  for (int compression : {0, 1}) {
    Image eight = PatternImage(PixelFormat::Indexed8, 600, 400);
    ProgressContext root;
    int calls = 0;
    root.SetUserWord1(&calls);
    root.SetProgressCallback(CancelAfterFirst);
    root.SetCancelCallback(CancelAfterFirst);
    EXPECT_EQ(SaveBmpFile(&root, path.c_str(), eight, compression, 0).GetCode(), 100u) << compression;
    EXPECT_EQ(FileBytes(path), previous);
  }

  Image four = PatternImage(PixelFormat::Indexed4, 30, 30);
  // Armed once the image exists, so the allocation that fails belongs to the save.
  testing_hooks::FailNextAllocation();
  EXPECT_EQ(SaveBmpFile(nullptr, path.c_str(), four, 1, 0).GetCode(), 102u);
  testing_hooks::ResetAllocationFailure();
  EXPECT_EQ(FileBytes(path), previous);
  // Just the earlier file is in the folder: the failed and cancelled saves left no partial or
  // temporary file beside it.
  EXPECT_EQ(folder.Count(), 1u);

  // A save that goes through replaces it.
  ASSERT_EQ(SaveBmpFile(nullptr, path.c_str(), bgr, 0, 0).GetCode(), 0u);
  Image back;
  ASSERT_EQ(LoadBmpFile(nullptr, path.c_str(), back).GetCode(), 0u);
  ExpectSamePixels(bgr, back);
  EXPECT_EQ(folder.Count(), 1u);
}

TEST(SaveBmpFile, StreamFailuresComeBackAsCodes)
{
  TempFolder folder;
  Image image = PatternImage(PixelFormat::Bgr24, 2, 2);
  // The folder in the path does not exist, so the file cannot be created. That gives 200, distinct
  // from the 201 LoadBmpFile reports for a missing file.
  EXPECT_EQ(SaveBmpFile(nullptr, folder.File("no/such/folder.bmp").c_str(), image, 0, 0).GetCode(), 200u);
  const std::string tooLong(600, 'x');
  EXPECT_EQ(SaveBmpFile(nullptr, tooLong.c_str(), image, 0, 0).GetCode(), 101u);
}

TEST(EncodeRleDib, RefusesAndReports)
{
  SharedGlobalHandle out;
  EXPECT_EQ(EncodeRleDib(nullptr, SharedGlobalHandle(), &out).GetCode(), 101u);
  Image image = PatternImage(PixelFormat::Indexed8, 50, 50);
  Image share;
  share.ShareFrom(image).GetCode();
  SharedGlobalHandle block;
  share.ReleasePixels(&block);
  ProgressContext root;
  int calls = 0;
  root.SetUserWord1(&calls);
  root.SetProgressCallback(CancelAfterFirst);
  root.SetCancelCallback(CancelAfterFirst);
  // Cancellation must leave the output handle null. The source block stays usable, as the two
  // later calls with it show.
  EXPECT_EQ(EncodeRleDib(&root, block, &out).GetCode(), 100u);
  EXPECT_TRUE(out.IsNull());
  testing_hooks::FailNextAllocation();
  EXPECT_EQ(EncodeRleDib(nullptr, block, &out).GetCode(), 102u);
  testing_hooks::ResetAllocationFailure();
  ASSERT_EQ(EncodeRleDib(nullptr, block, &out).GetCode(), 0u);
  // Header and table come along; only compression and size change.
  const auto* encoded = static_cast<const BYTE*>(GlobalLock(out.Get()));
  const BITMAPINFOHEADER header = ReadBitmapInfoHeader(encoded);
  EXPECT_EQ(header.biCompression, BI_RLE8);
  // The block is exactly header, 256 four-byte entries and encoded data, with no spare working
  // space left at the end.
  EXPECT_EQ(GlobalSize(out.Get()), 40u + 1024 + header.biSizeImage);
  EXPECT_EQ(header.biWidth, 50);
  GlobalUnlock(out.Get());
}

} // namespace
