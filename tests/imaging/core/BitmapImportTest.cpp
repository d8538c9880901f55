/*
 * Tests the import of device-independent bitmaps: expanding run-length data, turning 16 and 32 bit
 * pixels into 24 bit ones, bringing a block into one normal form, and making an Image from a GDI
 * bitmap. Most tests build a source block in memory from a header, a table and pixel bytes, run
 * one function on it, and compare the copied result byte by byte, padding included. Rows in these
 * blocks run bottom up, while an Image counts them from the top. Failures are expected as returned
 * codes, apart from one thrown exception. The allocation-failure hook is state shared between
 * tests, so a test that arms it also resets it.
 */
#include "imaging/core/BitmapImport.h"

#include "imaging/core/Image.h"
#include "imaging/core/ProgressContext.h"
#include "platform/base/Allocation.h"
#include "platform/base/DibHeaders.h"
#include "platform/base/GlobalMemory.h"
#include "platform/gdi/Gdi.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using imaging_test::CancelAtOnce;

using Bytes = std::vector<std::uint8_t>;

// A block of exactly the header, the table and the data given: nothing past
// the data is readable, so a decoder that overruns it shows under ASan.
SharedGlobalHandle MakeBlock(const BITMAPINFOHEADER& header, const Bytes& table, const Bytes& data)
{
  // The size comes from the bytes handed in, not from what the header claims, so a test can
  // declare 300 table entries and supply 4. Bit-field masks are not stored in the block either;
  // tests pass them as arguments to the function under test.
  const std::size_t size = BITMAPINFOHEADER::kBytes + table.size() + data.size();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  auto* bytes = static_cast<BYTE*>(GlobalLock(block));
  WriteBitmapInfoHeader(bytes, header);
  // The data pointer of an empty vector may be null, which memcpy must not be given even for a
  // length of 0.
  if (!table.empty())
    std::memcpy(bytes + BITMAPINFOHEADER::kBytes, table.data(), table.size());
  if (!data.empty())
    std::memcpy(bytes + BITMAPINFOHEADER::kBytes + table.size(), data.data(), data.size());
  GlobalUnlock(block);
  return SharedGlobalHandle(block);
}

BITMAPINFOHEADER Header(LONG width, LONG height, int bitCount, DWORD compression = BI_RGB, DWORD clrUsed = 0,
                        DWORD sizeImage = 0)
{
  // A positive height means bottom-up rows. The defaults describe an uncompressed bitmap whose
  // table has the full size for its depth, since a used count of 0 stands for 2 to the power of
  // the bit count.
  BITMAPINFOHEADER h{};
  h.biSize = BITMAPINFOHEADER::kBytes;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bitCount);
  h.biCompression = compression;
  h.biSizeImage = sizeImage;
  h.biClrUsed = clrUsed;
  return h;
}

// A grey table of n entries with the reserved byte set, which import clears.
Bytes GreyTable(int n)
{
  Bytes t;
  for (int i = 0; i < n; ++i) {
    // Four entries give 0, 85, 170 and 255. A single entry is set to 0 directly, as the formula
    // would divide by zero.
    const auto v = static_cast<std::uint8_t>(n > 1 ? i * 255 / (n - 1) : 0);
    t.insert(t.end(), {v, v, v, 0x7F});
  }
  return t;
}

// Everything of a block, for looking at results.
struct Dib {
  BITMAPINFOHEADER header;
  Bytes bytes;
  std::size_t pixelOffset() const
  {
    // A count of 0 stands for a full table only up to 8 bits: an 8 bit block has its pixels at 40
    // + 4 * 256 = 1064, a 24 bit one at 40. A count that is given is used as it stands, at deeper
    // formats too.
    std::size_t entries = header.biClrUsed;
    if (entries == 0 && header.biBitCount <= 8)
      entries = std::size_t{1} << header.biBitCount;
    return BITMAPINFOHEADER::kBytes + 4 * entries;
  }
  // Rows are padded to whole 32 bit words: 6 pixels of 8 bits give (48 + 31) / 32 = 2 words, so 8
  // bytes. The width is taken to be positive.
  std::size_t stride() const { return (std::size_t{header.biBitCount} * header.biWidth + 31) / 32 * 4; }
  // Stored row y (0 = first in memory, the bottom row).
  const std::uint8_t* Row(int y) const { return bytes.data() + pixelOffset() + stride() * y; }
  const std::uint8_t* Entry(int i) const { return bytes.data() + BITMAPINFOHEADER::kBytes + 4 * i; }
};

// Copies the whole block, so the result stays usable after the handle is reused for the next call.
// The copy is as long as GlobalSize reports, which is what the size checks compare. The handle
// must hold at least a header.
Dib Read(const SharedGlobalHandle& handle)
{
  Dib dib;
  const auto* bytes = static_cast<const BYTE*>(GlobalLock(handle.Get()));
  dib.bytes.assign(bytes, bytes + GlobalSize(handle.Get()));
  GlobalUnlock(handle.Get());
  dib.header = ReadBitmapInfoHeader(dib.bytes.data());
  return dib;
}

Bytes RowBytes(const Dib& dib, int y, std::size_t count)
{
  // The count may exceed the width, which is how tests look at the pad bytes, but the range must
  // end inside the block.
  return Bytes(dib.Row(y), dib.Row(y) + count);
}

// --- ExpandRleDib ----------------------------------------------------------

TEST(ExpandRleDib, DecodesRle8RunsLiteralsDeltasAndLineEnds)
{
  // Row 0: run of 3 sevens. EOL. Row 1: literal 1 2 3 (padded), delta (1, 1)
  // to row 2 column 4, run of 2 nines. End of bitmap.
  const Bytes data = {3, 7, 0, 0, 0, 3, 1, 2, 3, 0, 0, 2, 1, 1, 2, 9, 0, 1};
  // The table has only 4 entries although the stream draws 7 and 9: the expansion copies indices
  // without checking them against the table.
  SharedGlobalHandle source = MakeBlock(Header(6, 3, 8, BI_RLE8, 4), GreyTable(4), data);
  SharedGlobalHandle out;
  ASSERT_EQ(ExpandRleDib(nullptr, source, &out).GetCode(), 0u);
  const Dib dib = Read(out);
  EXPECT_EQ(dib.header.biCompression, BI_RGB);
  // Six pixels of 8 bits take 8 bytes a row. The 4 entry table is carried over unchanged, so the
  // block is 40 + 16 + 24 bytes; filling the table up is left to ImportDib.
  EXPECT_EQ(dib.header.biSizeImage, 8u * 3);
  EXPECT_EQ(dib.header.biClrUsed, 4u);
  EXPECT_EQ(dib.bytes.size(), 40u + 16 + 24);
  EXPECT_EQ(RowBytes(dib, 0, 6), (Bytes{7, 7, 7, 0, 0, 0}));
  EXPECT_EQ(RowBytes(dib, 1, 6), (Bytes{1, 2, 3, 0, 0, 0}));
  // The literal ends at column 3 of row 1, the delta moves one right and one up in the picture,
  // and the run then fills columns 4 and 5. Skipped pixels read 0.
  EXPECT_EQ(RowBytes(dib, 2, 6), (Bytes{0, 0, 0, 0, 9, 9}));
  EXPECT_EQ(std::memcmp(dib.Entry(0), GreyTable(4).data(), 16), 0);
}

TEST(ExpandRleDib, DecodesTheDesignsFourPixelExample)
{
  // A used count of 0 means 256 entries, so the block has to carry 1024 table bytes before the
  // stream. Only three of the four pixels are drawn; the last stays 0.
  SharedGlobalHandle source = MakeBlock(Header(4, 1, 8, BI_RLE8), Bytes(1024), {3, 7, 0, 0, 0, 1});
  SharedGlobalHandle out;
  ASSERT_EQ(ExpandRleDib(nullptr, source, &out).GetCode(), 0u);
  EXPECT_EQ(RowBytes(Read(out), 0, 4), (Bytes{7, 7, 7, 0}));
}

TEST(ExpandRleDib, DecodesRle4NibblesHighFirst)
{
  // Row 0: run of 5 from 0x12 (1 2 1 2 1), EOL. Row 1: literal of 3 nibbles
  // 3 4 5 (two bytes, even, no pad), delta (2, 0), run of 1 of 0x70. End.
  const Bytes data = {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 2, 2, 0, 1, 0x70, 0, 1};
  SharedGlobalHandle source = MakeBlock(Header(7, 2, 4, BI_RLE4, 16), GreyTable(16), data);
  SharedGlobalHandle out;
  ASSERT_EQ(ExpandRleDib(nullptr, source, &out).GetCode(), 0u);
  const Dib dib = Read(out);
  EXPECT_EQ(RowBytes(dib, 0, 4), (Bytes{0x12, 0x12, 0x10, 0x00}));
  // After three literal nibbles the column is 3, and the delta of 2 makes it 5. That odd column is
  // the low half of byte 2, so the high nibble of 0x70 lands there as 0x07.
  EXPECT_EQ(RowBytes(dib, 1, 4), (Bytes{0x34, 0x50, 0x07, 0x00}));
}

// Damaged streams still succeed and keep what was decoded before the damage. With 3 pixels a row
// the stride is 4, so comparing 4 bytes also covers the pad byte, which an overlong run may fill,
// and shows that nothing spills into the next row.
TEST(ExpandRleDib, MalformedStreamsStayInsideBothBlocks)
{
  struct Case {
    const char* name;
    Bytes data;
    Bytes row0, row1;
  };
  const Case cases[] = {
      // A run longer than the row is clipped to the row's stride (4 bytes).
      {"long run", {200, 5, 0, 1}, {5, 5, 5, 5}, {0, 0, 0, 0}},
      // A delta far below the last row ends decoding.
      {"delta past the end", {1, 1, 0, 2, 0, 200, 1, 9}, {1, 0, 0, 0}, {0, 0, 0, 0}},
      // A literal that runs off the stream keeps what is there.
      {"literal cut short", {0, 0, 0, 9, 4, 3}, {0, 0, 0, 0}, {4, 3, 0, 0}},
      // No end-of-bitmap mark and a dangling escape byte.
      {"no end mark", {2, 8, 0}, {8, 8, 0, 0}, {0, 0, 0, 0}},
      {"delta cut short", {1, 6, 0, 2, 3}, {6, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The source block ends with the last stream byte, so a read past a cut literal, delta or
    // escape leaves the allocation.
    SharedGlobalHandle source = MakeBlock(Header(3, 2, 8, BI_RLE8, 1), GreyTable(1), c.data);
    SharedGlobalHandle out;
    ASSERT_EQ(ExpandRleDib(nullptr, source, &out).GetCode(), 0u) << c.name;
    const Dib dib = Read(out);
    EXPECT_EQ(RowBytes(dib, 0, 4), c.row0) << c.name;
    EXPECT_EQ(RowBytes(dib, 1, 4), c.row1) << c.name;
  }
}

// Two kinds of refusal are told apart: 101 for a missing handle or a block too short for its
// declared table, 806 for a compression that is not the run-length kind belonging to the bit
// count.
TEST(ExpandRleDib, RefusesWhatIsNoRunLengthBitmap)
{
  SharedGlobalHandle out;
  EXPECT_EQ(ExpandRleDib(nullptr, SharedGlobalHandle(), &out).GetCode(), 101u);
  EXPECT_EQ(ExpandRleDib(nullptr, MakeBlock(Header(2, 2, 8), GreyTable(256), Bytes(8)), &out).GetCode(), 806u);
  // The compression must match the bit count.
  EXPECT_EQ(ExpandRleDib(nullptr, MakeBlock(Header(2, 2, 4, BI_RLE8), GreyTable(16), {0, 1}), &out).GetCode(), 806u);
  // A table the block does not hold.
  EXPECT_EQ(ExpandRleDib(nullptr, MakeBlock(Header(2, 2, 8, BI_RLE8, 300), GreyTable(4), {0, 1}), &out).GetCode(),
            101u);
  // One handle served all the refused calls, so this shows that none of them left a block in it.
  EXPECT_TRUE(out.IsNull());
}

TEST(ExpandRleDib, CancelAtALineEndGives100AndNoBlock)
{
  SharedGlobalHandle source = MakeBlock(Header(2, 3, 8, BI_RLE8), GreyTable(256), {2, 1, 0, 0, 2, 1, 0, 1});
  ProgressContext root;
  // Both callbacks are set because a position update calls just one of the two; either way the
  // first report asks to stop. The stream holds line ends before its end mark, so there is a point
  // at which to report.
  root.SetCancelCallback(CancelAtOnce);
  root.SetProgressCallback(CancelAtOnce);
  SharedGlobalHandle out;
  EXPECT_EQ(ExpandRleDib(&root, source, &out).GetCode(), 100u);
  EXPECT_TRUE(out.IsNull());
}

TEST(ExpandRleDib, OutOfMemoryGives102)
{
  // Built before the failure is armed, so that the failure is left for the expansion itself.
  SharedGlobalHandle source = MakeBlock(Header(2, 2, 8, BI_RLE8), GreyTable(256), {0, 1});
  SharedGlobalHandle out;
  testing_hooks::FailNextAllocation();
  EXPECT_EQ(ExpandRleDib(nullptr, source, &out).GetCode(), 102u);
  // Disarms the hook before the next check, whose 102 must come from the size alone: 65535 rows of
  // 65536 bytes are just under 4 GiB.
  testing_hooks::ResetAllocationFailure();
  // A declared size past the cap is refused before anything is allocated.
  EXPECT_EQ(ExpandRleDib(nullptr, MakeBlock(Header(65535, 65535, 8, BI_RLE8), GreyTable(256), {0, 1}), &out).GetCode(),
            102u);
}

// --- ConvertDibToBgr24 ------------------------------------------------------

// The B, G, R bytes the 16-bit pixel `value` becomes under the masks.
Bytes Converted16(std::uint16_t value, DWORD compression, DWORD red, DWORD green, DWORD blue)
{
  // Two 16 bit pixels fill a 4 byte row exactly, so no padding is needed. The value goes in low
  // byte first; the second pixel, 0x1234, is only filler and is not returned.
  SharedGlobalHandle source =
      MakeBlock(Header(2, 1, 16, compression), {},
                {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8), 0x34, 0x12});
  SharedGlobalHandle out;
  EXPECT_EQ(ConvertDibToBgr24(source, &out, red, green, blue).GetCode(), 0u);
  return RowBytes(Read(out), 0, 3);
}

TEST(ConvertDibToBgr24, SixteenBitLayouts)
{
  // 5-6-5 bit fields.
  EXPECT_EQ(Converted16(0xFFFF, BI_BITFIELDS, 0xF800, 0x7E0, 0x1F), (Bytes{255, 255, 255}));
  // Channels are scaled to the full range, not just shifted: 31 of 31 becomes 255, where a plain
  // shift by 3 would give 248.
  EXPECT_EQ(Converted16(0x001F, BI_BITFIELDS, 0xF800, 0x7E0, 0x1F), (Bytes{255, 0, 0}));
  EXPECT_EQ(Converted16(0x07E0, BI_BITFIELDS, 0xF800, 0x7E0, 0x1F), (Bytes{0, 255, 0}));
  // Bit 5 is the lowest of the six green bits, and 1 of 63 scales to 4.
  EXPECT_EQ(Converted16(0x0020, BI_BITFIELDS, 0xF800, 0x7E0, 0x1F), (Bytes{0, 4, 0}));
  // 5-5-5 without compression, whatever masks come along, and for its own masks.
  EXPECT_EQ(Converted16(0x7FFF, BI_RGB, 0, 0, 0), (Bytes{255, 255, 255}));
  // Tells the two layouts apart: read as 5-5-5, green is 1 of 31 and becomes 8, while the 5-6-5
  // masks passed along would have made it 4.
  EXPECT_EQ(Converted16(0x0021, BI_RGB, 0xF800, 0x7E0, 0x1F), (Bytes{8, 8, 0}));
  EXPECT_EQ(Converted16(0x7C00, BI_BITFIELDS, 0x7C00, 0x3E0, 0x1F), (Bytes{0, 0, 255}));
  // A channel without a mask reads 0; the others keep theirs.
  EXPECT_EQ(Converted16(0xFFFF, BI_BITFIELDS, 0, 0x7E0, 0), (Bytes{0, 255, 0}));
}

TEST(ConvertDibToBgr24, ThirtyTwoBitFieldsAndUnusableMasks)
{
  // X-R-G-B pixels (the usual bytes) and R-G-B-X ones, which used to come out
  // as B-G-R bytes whatever the masks said.
  const Bytes pixels{0x11, 0x22, 0x33, 0x44};
  SharedGlobalHandle out;
  ASSERT_EQ(
      ConvertDibToBgr24(MakeBlock(Header(1, 1, 32, BI_BITFIELDS), {}, pixels), &out, 0xFF0000, 0xFF00, 0xFF).GetCode(),
      0u);
  // The bytes form the word 0x44332211, so the red mask 0xFF0000 picks 0x33 and the blue mask 0xFF
  // picks 0x11. With the two masks exchanged below, the outer bytes change places.
  EXPECT_EQ(RowBytes(Read(out), 0, 3), (Bytes{0x11, 0x22, 0x33}));
  ASSERT_EQ(
      ConvertDibToBgr24(MakeBlock(Header(1, 1, 32, BI_BITFIELDS), {}, pixels), &out, 0xFF, 0xFF00, 0xFF0000).GetCode(),
      0u);
  EXPECT_EQ(RowBytes(Read(out), 0, 3), (Bytes{0x33, 0x22, 0x11}));
  // Masks in the order red, green, blue. In the first set green overlaps red and is nine bits
  // wide; the other two sets have a mask with a gap between its bits.
  for (const auto& masks :
       {std::vector<DWORD>{0xFF, 0x1FF, 0}, std::vector<DWORD>{0x101, 0, 0}, std::vector<DWORD>{0, 0, 0xF0F00000}}) {
    EXPECT_EQ(
        ConvertDibToBgr24(MakeBlock(Header(1, 1, 32, BI_BITFIELDS), {}, pixels), &out, masks[0], masks[1], masks[2])
            .GetCode(),
        101u);
  }
}

TEST(ConvertDibToBgr24, BitFieldsWithoutMasksKeepEveryPixel)
{
  // No masks given: the pixel words stay pixels and read as 5-5-5.
  SharedGlobalHandle source = MakeBlock(Header(2, 1, 16, BI_BITFIELDS), {}, {0x1F, 0x00, 0x00, 0x7C});
  SharedGlobalHandle out;
  ASSERT_EQ(ConvertDibToBgr24(source, &out, 0, 0, 0).GetCode(), 0u);
  const Dib dib = Read(out);
  EXPECT_EQ(dib.header.biBitCount, 24);
  EXPECT_EQ(dib.header.biClrUsed, 0u);
  EXPECT_EQ(dib.header.biSizeImage, 8u);
  // Just the header and one row: two pixels take 6 bytes, padded to 8. No masks or table stand
  // between them.
  EXPECT_EQ(dib.bytes.size(), 48u);
  // The words are 0x001F and 0x7C00, full blue and full red in 5-5-5. Had the first bytes been
  // skipped as masks, these pixels would be lost.
  EXPECT_EQ(RowBytes(dib, 0, 8), (Bytes{255, 0, 0, 0, 0, 255, 0, 0}));
}

TEST(ConvertDibToBgr24, ThirtyTwoBitsKeepTheColourBytes)
{
  SharedGlobalHandle source = MakeBlock(Header(1, 2, 32), {}, {1, 2, 3, 4, 5, 6, 7, 8});
  SharedGlobalHandle out;
  ASSERT_EQ(ConvertDibToBgr24(source, &out, 0, 0, 0).GetCode(), 0u);
  const Dib dib = Read(out);
  // The fourth byte of the source pixel, 4, is dropped; the 0 here is the padding of a 3 byte row.
  EXPECT_EQ(RowBytes(dib, 0, 4), (Bytes{1, 2, 3, 0}));
  EXPECT_EQ(RowBytes(dib, 1, 4), (Bytes{5, 6, 7, 0}));
}

TEST(ConvertDibToBgr24, RefusesOtherDepthsAndShortBlocks)
{
  SharedGlobalHandle out;
  // This block is complete, two rows of 8 bytes, so it is refused for its depth alone, although it
  // is 24 bit already. The next one needs two rows of 4 bytes and is one byte short.
  EXPECT_EQ(ConvertDibToBgr24(MakeBlock(Header(2, 2, 24), {}, Bytes(16)), &out, 0, 0, 0).GetCode(), 101u);
  EXPECT_EQ(ConvertDibToBgr24(MakeBlock(Header(2, 2, 16), {}, Bytes(7)), &out, 0, 0, 0).GetCode(), 101u);
  EXPECT_EQ(ConvertDibToBgr24(SharedGlobalHandle(), &out, 0, 0, 0).GetCode(), 101u);
}

// --- ImportDib -------------------------------------------------------------

TEST(ImportDib, OneBitTableGetsTheDarkerEntryFirst)
{
  // White, black: swapped to black, white, and the 10 pixels inverted; the
  // bits past the width stay clear.
  const Bytes table = {255, 255, 255, 0, 0, 0, 0, 0};
  SharedGlobalHandle source = MakeBlock(Header(10, 1, 1, BI_RGB, 2), table, {0xA5, 0x40, 0, 0});
  SharedGlobalHandle out;
  ASSERT_EQ(ImportDib(source, &out, 0, 0, 0).GetCode(), 0u);
  const Dib dib = Read(out);
  EXPECT_EQ(Bytes(dib.Entry(0), dib.Entry(2)), (Bytes{0, 0, 0, 0, 255, 255, 255, 0}));
  // The source bits are 10100101 01. Inverted they read 01011010 10, which is 0x5A and 0x80.
  // Swapping the table without inverting the pixels would turn the picture into its negative.
  EXPECT_EQ(RowBytes(dib, 0, 4), (Bytes{0x5A, 0x80, 0, 0}));
}

TEST(ImportDib, ShortTablesAreFilledOutAndLongOnesCut)
{
  // An 8-bit block with 4 entries: the rows move behind 256 entries, the new
  // ones black. A 4-bit block with 20 entries: the rows move forward.
  SharedGlobalHandle shortTable = MakeBlock(Header(3, 2, 8, BI_RGB, 4), GreyTable(4), {1, 2, 3, 0, 3, 2, 1, 0});
  SharedGlobalHandle out;
  ASSERT_EQ(ImportDib(shortTable, &out, 0, 0, 0).GetCode(), 0u);
  Dib dib = Read(out);
  EXPECT_EQ(dib.header.biClrUsed, 256u);
  EXPECT_EQ(dib.header.biClrImportant, 256u);
  // The pixels move from offset 56 to 1064, behind the filled-up table. The two ranges do not
  // overlap here, but the rows must arrive whole and in order.
  EXPECT_EQ(dib.bytes.size(), 40u + 1024 + 8);
  // Entry 3 is the last one given, white with its reserved byte cleared; entry 4 is the first one
  // added.
  EXPECT_EQ(Bytes(dib.Entry(3), dib.Entry(5)), (Bytes{255, 255, 255, 0, 0, 0, 0, 0}));
  EXPECT_EQ(RowBytes(dib, 0, 4), (Bytes{1, 2, 3, 0}));
  EXPECT_EQ(RowBytes(dib, 1, 4), (Bytes{3, 2, 1, 0}));

  // Twenty entries put the pixels at offset 120. Cut to the 16 that 4 bits can address, the table
  // ends at 104, so the rows move 16 bytes towards the header.
  SharedGlobalHandle longTable = MakeBlock(Header(2, 2, 4, BI_RGB, 20), GreyTable(20), {0x12, 0, 0, 0, 0x34, 0, 0, 0});
  ASSERT_EQ(ImportDib(longTable, &out, 0, 0, 0).GetCode(), 0u);
  dib = Read(out);
  EXPECT_EQ(dib.header.biClrUsed, 16u);
  EXPECT_EQ(RowBytes(dib, 0, 4), (Bytes{0x12, 0, 0, 0}));
  EXPECT_EQ(RowBytes(dib, 1, 4), (Bytes{0x34, 0, 0, 0}));
  // The image takes the block as it is.
  Image image;
  ASSERT_EQ(image.AttachDib(out, WholeRect, 0, 0, PixelFormat::None).GetCode(), 0u);
  EXPECT_EQ(image.GetViewFormat(), PixelFormat::Indexed4);
}

TEST(ImportDib, NormalFormHeaderAndCleanPadding)
{
  // Odd widths at 4 and 8 bits: the stray nibble and the pad bytes are cleared.
  BITMAPINFOHEADER h = Header(3, 1, 4, BI_RGB, 0, 999);
  // Values the normal form must not carry over: a resolution, an important count of 3 and, above,
  // an image size of 999 where the one row takes 4 bytes.
  h.biXPelsPerMeter = 2835;
  h.biClrImportant = 3;
  SharedGlobalHandle source = MakeBlock(h, GreyTable(16), {0x12, 0x3F, 0xEE, 0xEE});
  SharedGlobalHandle out;
  ASSERT_EQ(ImportDib(source, &out, 0, 0, 0).GetCode(), 0u);
  const Dib dib = Read(out);
  EXPECT_EQ(dib.header.biSizeImage, 4u);
  EXPECT_EQ(dib.header.biXPelsPerMeter, 0);
  EXPECT_EQ(dib.header.biClrUsed, 16u);
  EXPECT_EQ(dib.header.biClrImportant, 16u);
  EXPECT_EQ(dib.Entry(5)[3], 0);
  // Three nibbles are pixels: 1, 2 and 3. The F beside the 3 and the two 0xEE bytes lie past the
  // width.
  EXPECT_EQ(RowBytes(dib, 0, 4), (Bytes{0x12, 0x30, 0, 0}));

  SharedGlobalHandle eight = MakeBlock(Header(2, 1, 8), GreyTable(256), {9, 8, 7, 6});
  ASSERT_EQ(ImportDib(eight, &out, 0, 0, 0).GetCode(), 0u);
  EXPECT_EQ(RowBytes(Read(out), 0, 4), (Bytes{9, 8, 0, 0}));
}

TEST(ImportDib, ThirtyTwoBitsWithoutAnyAlphaAreOpaque)
{
  SharedGlobalHandle unused = MakeBlock(Header(2, 1, 32), {}, {1, 2, 3, 0, 4, 5, 6, 0});
  SharedGlobalHandle out;
  ASSERT_EQ(ImportDib(unused, &out, 0, 0, 0).GetCode(), 0u);
  // All fourth bytes are 0, which read as alpha would make the whole picture invisible, so they
  // become 255.
  EXPECT_EQ(RowBytes(Read(out), 0, 8), (Bytes{1, 2, 3, 255, 4, 5, 6, 255}));

  // One pixel with alpha: the fourth bytes are alpha and stay.
  SharedGlobalHandle used = MakeBlock(Header(2, 1, 32), {}, {1, 2, 3, 0, 4, 5, 6, 9});
  ASSERT_EQ(ImportDib(used, &out, 0, 0, 0).GetCode(), 0u);
  // The choice is made for the picture as a whole: the second pixel's 9 is enough to keep the
  // first pixel's 0 as true transparency.
  EXPECT_EQ(RowBytes(Read(out), 0, 8), (Bytes{1, 2, 3, 0, 4, 5, 6, 9}));
}

TEST(ImportDib, RunLengthAndSixteenBitSourcesComeOutNormal)
{
  // The import expands the stream first and then normalises the result; the pixel the stream never
  // draws stays 0.
  SharedGlobalHandle rle = MakeBlock(Header(4, 1, 8, BI_RLE8, 256), GreyTable(256), {3, 7, 0, 1});
  SharedGlobalHandle out;
  ASSERT_EQ(ImportDib(rle, &out, 0, 0, 0).GetCode(), 0u);
  Dib dib = Read(out);
  EXPECT_EQ(dib.header.biCompression, BI_RGB);
  EXPECT_EQ(RowBytes(dib, 0, 4), (Bytes{7, 7, 7, 0}));

  SharedGlobalHandle wide = MakeBlock(Header(1, 1, 16, BI_BITFIELDS), {}, {0xE0, 0x07, 0, 0});
  // The masks reach the conversion through the import: 0x07E0 is full green in 5-6-5.
  ASSERT_EQ(ImportDib(wide, &out, 0xF800, 0x7E0, 0x1F).GetCode(), 0u);
  dib = Read(out);
  EXPECT_EQ(dib.header.biBitCount, 24);
  EXPECT_EQ(RowBytes(dib, 0, 3), (Bytes{0, 255, 0}));
}

TEST(ImportDib, ErrorsComeBackAsCodes)
{
  SharedGlobalHandle out;
  EXPECT_EQ(ImportDib(SharedGlobalHandle(), &out, 0, 0, 0).GetCode(), 101u);
  // Pixel rows the block does not hold.
  EXPECT_EQ(ImportDib(MakeBlock(Header(4, 4, 24), {}, Bytes(20)), &out, 0, 0, 0).GetCode(), 101u);
  EXPECT_EQ(ImportDib(MakeBlock(Header(4, 4, 2), {}, Bytes(20)), &out, 0, 0, 0).GetCode(), 101u);
  // The expansion's failure is the import's.
  SharedGlobalHandle rle = MakeBlock(Header(2, 2, 8, BI_RLE8), GreyTable(256), {0, 1});
  // Armed after the source exists, so it strikes inside the import; the 102 of the expansion must
  // come back unchanged.
  testing_hooks::FailNextAllocation();
  EXPECT_EQ(ImportDib(rle, &out, 0, 0, 0).GetCode(), 102u);
  testing_hooks::ResetAllocationFailure();
  EXPECT_TRUE(out.IsNull());
}

// --- ImageFromBitmap ---------------------------------------------------------

struct SectionCase {
  int bitCount;
  // The view format expected of the image; 32 bit sections are listed with Bgr24, as their fourth
  // byte is not kept.
  std::int32_t format;
};

TEST(ImageFromBitmap, ReadsDibSectionsOfEachDepth)
{
  const SectionCase cases[] = {{1, PixelFormat::Indexed1},
                               {4, PixelFormat::Indexed4},
                               {8, PixelFormat::Indexed8},
                               {24, PixelFormat::Bgr24},
                               {32, PixelFormat::Bgr24}};
  for (const SectionCase& c : cases) {
    SCOPED_TRACE(c.bitCount);
    // Words rather than bytes, so that the storage is aligned for the header structure. There is
    // room for 40 header bytes and the largest table, 256 entries of 4 bytes.
    std::vector<std::uint32_t> infoWords((40 + 4 * 256) / 4, 0);
    auto* info = reinterpret_cast<BITMAPINFO*>(infoWords.data());
    info->bmiHeader = Header(5, 2, c.bitCount);
    auto* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(infoWords.data()) + 40);
    const int entries = c.bitCount <= 8 ? 1 << c.bitCount : 0;
    for (int i = 0; i < entries; ++i)
      table[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 3), 0};
    // Receives the address of the section's own pixel memory, which lasts only as long as the
    // bitmap and is not freed separately.
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    // Bottom row: pixel x takes index or colour x + 1; top row stays 0.
    auto* pixels = static_cast<BYTE*>(bits);
    for (int x = 0; x < 5; ++x) {
      switch (c.bitCount) {
      case 1:
        // The leftmost pixel is the top bit. The indices 1 0 1 0 1 make the byte 0xA8.
        pixels[0] |= static_cast<BYTE>(((x + 1) & 1) << (7 - x));
        break;
      case 4:
        // Even columns take the high nibble, so the five pixels become 0x12, 0x34, 0x50.
        pixels[x / 2] |= static_cast<BYTE>((x + 1) << (x % 2 ? 0 : 4));
        break;
      case 8:
        pixels[x] = static_cast<BYTE>(x + 1);
        break;
      default:
        // Blue is 10 * (x + 1) and red is x + 1, so swapped channels would show. Green, and the
        // fourth byte at 32 bits, stay 0.
        pixels[x * (c.bitCount / 8)] = static_cast<BYTE>(10 * (x + 1));
        pixels[x * (c.bitCount / 8) + 2] = static_cast<BYTE>(x + 1);
        break;
      }
    }

    Image image;
    ASSERT_EQ(ImageFromBitmap(bitmap, nullptr, image).GetCode(), 0u);
    EXPECT_EQ(image.GetViewFormat(), c.format);
    ASSERT_EQ(image.GetWidth(), 5);
    ASSERT_EQ(image.GetHeight(), 2);
    std::uint8_t* row = nullptr;
    // Row 1 of the image is the bottom one, which the section stores first; a missing flip would
    // show the empty row here.
    ASSERT_EQ(image.LockRow(&row, 1, 0, -1).GetCode(), 0u);
    for (int x = 0; x < 5; ++x) {
      switch (c.bitCount) {
      case 1:
        EXPECT_EQ((row[0] >> (7 - x)) & 1, (x + 1) & 1) << x;
        break;
      case 4:
        EXPECT_EQ((row[x / 2] >> (x % 2 ? 0 : 4)) & 15, x + 1) << x;
        break;
      case 8:
        EXPECT_EQ(row[x], x + 1) << x;
        break;
      default:
        // Three bytes a pixel whatever the source had, as a 32 bit section also arrives as 24 bit.
        EXPECT_EQ(row[3 * x], 10 * (x + 1)) << x;
        EXPECT_EQ(row[3 * x + 1], 0) << x;
        EXPECT_EQ(row[3 * x + 2], x + 1) << x;
        break;
      }
    }
    image.UnlockRow(1);
    if (entries > 0) {
      ASSERT_GE(image.GetPaletteCapacity(), entries);
      // Entry 1 was written as blue 1, green 254, red 3, so this checks both the entry order and
      // the channel order.
      EXPECT_EQ(image.GetPalette()[1].rgbRed, 3);
      EXPECT_EQ(image.GetPalette()[1].rgbGreen, 254);
    }
    // Success shows that the bitmap still exists: making an image from it leaves it to the caller
    // to delete.
    EXPECT_TRUE(DeleteObject(bitmap));
  }
}

TEST(ImageFromBitmap, FailuresAsCodesAndAnAttachFailureThrown)
{
  Image image;
  EXPECT_EQ(ImageFromBitmap(nullptr, nullptr, image).GetCode(), 101u);
  HDC screen = GetDC(nullptr);
  // Made for the screen because a bitmap takes its depth from the device context; a fresh memory
  // context would give a monochrome one.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 3, 3);
  ASSERT_NE(bitmap, nullptr);
  // A palette handle is not a bitmap.
  HPALETTE palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  EXPECT_EQ(ImageFromBitmap(reinterpret_cast<HBITMAP>(palette), nullptr, image).GetCode(), 101u);

  testing_hooks::FailNextAllocation();
  EXPECT_EQ(ImageFromBitmap(bitmap, palette, image).GetCode(), 102u);
  testing_hooks::ResetAllocationFailure();
  // The failed call must leave the image empty, since the same image is the target of the
  // successful call below.
  EXPECT_FALSE(image.HasPixels());

  ASSERT_EQ(ImageFromBitmap(bitmap, palette, image).GetCode(), 0u);
  EXPECT_EQ(image.GetViewFormat(), PixelFormat::Bgr24);
  // The target must be empty; an image that holds pixels is the caller's mistake.
  std::uint32_t thrown = 0;
  // Here the error is an exception, not a returned code. Without a throw the value stays 0 and the
  // comparison with 110 fails.
  try {
    ImageFromBitmap(bitmap, palette, image).GetCode();
  } catch (const CBException& e) {
    thrown = e.GetCode();
  }
  EXPECT_EQ(thrown, 110u);
  // Only the bitmap is deleted; the palette is a stock object of the system. The screen context is
  // released, not deleted, because it came from GetDC.
  EXPECT_TRUE(DeleteObject(bitmap));
  ReleaseDC(nullptr, screen);
}

} // namespace
