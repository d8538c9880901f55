/*
 * Checks the memory blocks that CreateDibBlock builds: a 40-byte bitmap header, then 4-byte
 * palette slots, then pixel rows padded to a multiple of four bytes. The tests create a block,
 * copy its bytes into a Snapshot and compare header, palette or rows with values worked out by
 * hand; the refusal tests look at the error code and the handle instead. Returned results are
 * examined through Is or GetCode, because an ErrorResult holding a failure nobody asked about
 * throws when it goes. Snapshot takes its own lock, so a test has to release any lock it holds
 * before making one.
 */
#include "imaging/core/DibBlock.h"

#include "imaging/core/Color.h"
#include "platform/base/Allocation.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Takes the channels as red, green, blue although RGBQUAD stores blue first. The swap happens here
// so that the tables below can be written in RGB order.
RGBQUAD Quad(int r, int g, int b, int reserved = 0)
{
  return RGBQUAD{BYTE(b), BYTE(g), BYTE(r), BYTE(reserved)};
}

// Entries compare as text, which also makes a failure readable.
std::string Str(const RGBQUAD& q)
{
  return "(R " + std::to_string(q.rgbRed) + ", G " + std::to_string(q.rgbGreen) + ", B " + std::to_string(q.rgbBlue) +
         ", reserved " + std::to_string(q.rgbReserved) + ")";
}

// A snapshot of a block, taken while nobody else holds a lock on it.
struct Snapshot {
  // Copies the whole block, so the snapshot stays valid after the handle is replaced or released.
  // If the lock fails, bytes stays empty and header stays zero, and Entry and Row would then index
  // outside the vector.
  explicit Snapshot(const SharedGlobalHandle& handle)
  {
    // The low byte of GlobalFlags is the lock count, so zero shows that CreateDibBlock gave back
    // whatever lock it took.
    EXPECT_EQ(GlobalFlags(handle.Get()), 0u) << "the block must be left unlocked";
    const auto* p = static_cast<const BYTE*>(GlobalLock(handle.Get()));
    if (!p)
      return;
    bytes.assign(p, p + GlobalSize(handle.Get()));
    GlobalUnlock(handle.Get());
    header = ReadBitmapInfoHeader(bytes.data());
  }
  std::string Entry(int i) const
  {
    // The palette starts right after the 40-byte header, four bytes to an entry: entry 215 begins
    // at 40 + 860 = byte 900. The bytes are already in RGBQUAD member order, so they go in
    // unswapped.
    const BYTE* e = &bytes[40 + 4 * i];
    return Str(RGBQUAD{e[0], e[1], e[2], e[3]});
  }
  // Counts rows in storage order from the first pixel byte. The offset uses biClrUsed, the number
  // of slots present, and not biClrImportant, which may be smaller: at 8 bits the pixels start at
  // 40 + 4 * 256 = 1064 even when three colours were given.
  const BYTE* Row(int y) const { return &bytes[40 + 4 * header.biClrUsed + static_cast<std::size_t>(y) * Stride()]; }
  // Rounds the row's bits up to whole 32-bit units. For 33 pixels at 1 bit, (33 + 31) / 32 = 2
  // units, so 8 bytes; for 1001 pixels at 24 bits, 24055 / 32 = 751 units, so 3004 bytes.
  std::size_t Stride() const { return (static_cast<std::size_t>(header.biWidth) * header.biBitCount + 31) / 32 * 4; }

  std::vector<BYTE> bytes;
  BITMAPINFOHEADER header{};
};

// Every row must equal `row` byte for byte, padding included.
void ExpectEveryRow(const Snapshot& s, const std::vector<BYTE>& row)
{
  // The lengths must agree before the loops index both sides. A failed ASSERT here leaves only
  // this helper; the calling test carries on.
  ASSERT_EQ(s.Stride(), row.size());
  for (int y = 0; y < s.header.biHeight; ++y)
    for (std::size_t x = 0; x < row.size(); ++x)
      ASSERT_EQ(s.Row(y)[x], row[x]) << "row " << y << ", byte " << x;
}

// Red, green, blue triples in palette order, ready to pass to Quad. The position matters, since
// the 4-bit fill cases expect index 3 for (128, 128, 0).
constexpr int kSixteen[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                 {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                 {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                 {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

} // namespace

TEST(DibBlock, HeaderAndSizeAtEveryBitCount)
{
  struct Case {
    // Slots is the number of palette entries reserved in the block, and stride the padded row
    // length. 16-bit blocks have 256 slots as well, because their pixels are an index byte
    // followed by an alpha byte.
    int bits, width, height, slots, stride;
  } cases[] = {
      {1, 3, 2, 2, 4},    {1, 33, 2, 2, 8},  {4, 9, 3, 16, 8},  {8, 5, 2, 256, 8},
      {16, 3, 2, 256, 8}, {24, 3, 2, 0, 12}, {32, 3, 2, 0, 12}, {24, 1, 1, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.width << " x " << c.height);
    SharedGlobalHandle block;
    ASSERT_TRUE(CreateDibBlock(&block, c.width, c.height, c.bits, false, nullptr, nullptr, 0).Is(0));
    EXPECT_EQ(block.GetRefCount(), 1);
    // For 8 bits at 5 x 2 this is 40 + 4 * 256 + 8 * 2 = 1080 bytes.
    EXPECT_EQ(GlobalSize(block.Get()), 40u + 4u * c.slots + static_cast<std::size_t>(c.stride) * c.height);
    Snapshot s(block);
    EXPECT_EQ(s.header.biSize, 40u);
    EXPECT_EQ(s.header.biWidth, c.width);
    EXPECT_EQ(s.header.biHeight, c.height);
    EXPECT_EQ(s.header.biPlanes, 1);
    EXPECT_EQ(s.header.biBitCount, c.bits);
    EXPECT_EQ(s.header.biCompression, BI_RGB);
    EXPECT_EQ(s.header.biSizeImage, static_cast<DWORD>(c.stride * c.height));
    EXPECT_EQ(s.header.biXPelsPerMeter, 0);
    EXPECT_EQ(s.header.biClrUsed, static_cast<DWORD>(c.slots));
    // With a count of 0 the default palette counts as filling the slots, so both colour fields
    // agree here. They part when the caller names a smaller count.
    EXPECT_EQ(s.header.biClrImportant, static_cast<DWORD>(c.slots));
    // Without a fill colour the pixels come out as zero, together with the padding.
    ExpectEveryRow(s, std::vector<BYTE>(c.stride, 0));
  }
}

TEST(DibBlock, RefusesBadArguments)
{
  struct Case {
    int width, height, bits;
    // Grey is refused at 1, 4, 24 and 32 bits; the grey test below shows it accepted at 8 and 16.
    bool grey;
  } cases[] = {
      {0, 1, 8, false}, {1, 0, 8, false}, {-5, 1, 8, false}, {1, INT_MIN, 8, false},
      {1, 1, 0, false}, {1, 1, 2, false}, {1, 1, 15, false}, {1, 1, 64, false},
      {4, 4, 24, true}, {4, 4, 4, true},  {4, 4, 1, true},   {4, 4, 32, true},
  };
  for (const Case& c : cases) {
    SharedGlobalHandle block;
    // GetCode examines the failure. Without it the temporary result would throw 101 at the end of
    // the statement.
    EXPECT_EQ(CreateDibBlock(&block, c.width, c.height, c.bits, c.grey, nullptr, nullptr, 0).GetCode(), 101u)
        << c.width << " x " << c.height << " at " << c.bits << (c.grey ? " grey" : "");
    EXPECT_TRUE(block.IsNull());
  }
  EXPECT_EQ(CreateDibBlock(nullptr, 4, 4, 8, false, nullptr, nullptr, 0).GetCode(), 101u);
}

TEST(DibBlock, OutOfMemoryForFailedAllocationAndForSizesPastTheCap)
{
  SharedGlobalHandle block;
  // Makes the next allocation fail. ResetAllocationFailure then reports whether that happened, so
  // the test knows that 102 came from the allocation and not from an earlier check.
  testing_hooks::FailNextAllocation();
  EXPECT_EQ(CreateDibBlock(&block, 16, 16, 24, false, nullptr, nullptr, 0).GetCode(), 102u);
  EXPECT_TRUE(testing_hooks::ResetAllocationFailure());
  EXPECT_TRUE(block.IsNull());

  // Sizes whose 32-bit arithmetic would wrap to a small block, and sizes just
  // past 2^31 - 1 bytes: refused before anything is allocated (the switch
  // would fire on any allocation).
  struct Case {
    // For 65536 x 65536 at 32 bits a row takes 2^18 bytes and the pixels 2^34, whose low 32 bits
    // are all zero. Sizes therefore have to be computed in a wider type before they are compared
    // with the cap.
    int width, height, bits;
  } cases[] = {
      {INT_MAX, INT_MAX, 32}, {INT_MAX, 1, 32},  {65536, 65536, 32},
      {100000, 100000, 24},   {65536, 32768, 8}, // exactly 2^31 bytes of pixels
      {1, INT_MAX, 1},
  };
  for (const Case& c : cases) {
    testing_hooks::FailNextAllocation();
    EXPECT_EQ(CreateDibBlock(&block, c.width, c.height, c.bits, false, nullptr, nullptr, 0).GetCode(), 102u)
        << c.width << " x " << c.height << " at " << c.bits;
    // False means the switch never fired. Reporting 102 does not fire it either, because that code
    // uses a shared error object instead of a new one.
    EXPECT_FALSE(testing_hooks::ResetAllocationFailure());
    EXPECT_TRUE(block.IsNull());
  }
}

TEST(DibBlock, DefaultPalettes)
{
  // One handle serves for the whole test, so later calls must also replace a block that the handle
  // already holds.
  SharedGlobalHandle block;

  ASSERT_TRUE(CreateDibBlock(&block, 8, 1, 1, false, nullptr, nullptr, 0).Is(0));
  {
    Snapshot s(block);
    EXPECT_EQ(s.header.biClrImportant, 2u);
    EXPECT_EQ(s.Entry(0), Str(Quad(0, 0, 0)));
    // White in the two-colour table carries 255 in its reserved byte, unlike the white of the
    // 16-colour table and of the cube, which carry 0.
    EXPECT_EQ(s.Entry(1), Str(Quad(255, 255, 255, 255)));
  }

  ASSERT_TRUE(CreateDibBlock(&block, 8, 1, 4, false, nullptr, nullptr, 0).Is(0));
  {
    Snapshot s(block);
    EXPECT_EQ(s.header.biClrImportant, 16u);
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(s.Entry(i), Str(Quad(kSixteen[i][0], kSixteen[i][1], kSixteen[i][2]))) << i;
  }

  ASSERT_TRUE(CreateDibBlock(&block, 8, 1, 8, false, nullptr, nullptr, 0).Is(0));
  {
    Snapshot s(block);
    EXPECT_EQ(s.header.biClrImportant, 256u);
    // The cube steps through six levels, 51 apart, with green changing slowest and blue fastest.
    // Red 1, green 2, blue 3 is entry 72 + 6 + 3 = 81 and holds (51, 102, 153); the last one is
    // 180 + 30 + 5 = 215, white.
    for (int g = 0; g < 6; ++g)
      for (int r = 0; r < 6; ++r)
        for (int b = 0; b < 6; ++b)
          ASSERT_EQ(s.Entry(36 * g + 6 * r + b), Str(Quad(51 * r, 51 * g, 51 * b))) << g << r << b;
    EXPECT_EQ(s.Entry(215), Str(Quad(255, 255, 255)));
    // The cube fills 216 of the 256 slots, and the remaining 40 must be black.
    for (int i = 216; i < 256; ++i)
      ASSERT_EQ(s.Entry(i), Str(Quad(0, 0, 0))) << i;
  }

  // At 8 bits a count picks the size of the default: the first n entries of
  // the 16-colour table for 1 and 3..16, black and white for 2, the cube
  // above 16.
  struct Case {
    int count;
    std::vector<RGBQUAD> expected;
  } counts[] = {
      {1, {Quad(0, 0, 0)}},
      {2, {Quad(0, 0, 0), Quad(255, 255, 255, 255)}},
      {5, {Quad(0, 0, 0), Quad(128, 0, 0), Quad(0, 128, 0), Quad(128, 128, 0), Quad(0, 0, 128)}},
      {17, {Quad(0, 0, 0), Quad(0, 0, 51), Quad(0, 0, 102)}},
  };
  for (const Case& c : counts) {
    ASSERT_TRUE(CreateDibBlock(&block, 8, 1, 8, false, nullptr, nullptr, c.count).Is(0));
    Snapshot s(block);
    EXPECT_EQ(s.header.biClrUsed, 256u);
    EXPECT_EQ(s.header.biClrImportant, static_cast<DWORD>(c.count));
    for (std::size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(s.Entry(static_cast<int>(i)), Str(c.expected[i])) << c.count << ": " << i;
    // Looks at the first slot past the chosen palette: entry 5 for a count of 5, but entry 216 for
    // 17, where the cube is in use.
    EXPECT_EQ(s.Entry(c.count < 17 ? c.count : 216), Str(Quad(0, 0, 0))) << c.count;
  }
}

TEST(DibBlock, GreyAndCallerPalettes)
{
  SharedGlobalHandle block;
  for (int bits : {8, 16}) {
    // A count of -1 is accepted like 0 when no palette pointer is given.
    ASSERT_TRUE(CreateDibBlock(&block, 2, 2, bits, true, nullptr, nullptr, -1).Is(0));
    Snapshot s(block);
    EXPECT_EQ(s.header.biClrImportant, 256u);
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(s.Entry(i), Str(Quad(i, i, i))) << bits << ": " << i;
  }

  // The values all differ, so an entry or channel in the wrong place shows up. There are 20
  // entries so that the array overruns the 16 slots of a 4-bit block.
  const RGBQUAD mine[20] = {Quad(1, 2, 3, 4), Quad(5, 6, 7),    Quad(8, 9, 10),   Quad(11, 12, 13), Quad(14, 15, 16),
                            Quad(17, 18, 19), Quad(20, 21, 22), Quad(23, 24, 25), Quad(26, 27, 28), Quad(29, 30, 31),
                            Quad(32, 33, 34), Quad(35, 36, 37), Quad(38, 39, 40), Quad(41, 42, 43), Quad(44, 45, 46),
                            Quad(47, 48, 49), Quad(50, 51, 52), Quad(53, 54, 55), Quad(56, 57, 58), Quad(59, 60, 61)};
  ASSERT_TRUE(CreateDibBlock(&block, 2, 2, 8, false, nullptr, mine, 3).Is(0));
  {
    Snapshot s(block);
    // Records how many entries the caller supplied, while the block still has 256 slots; those
    // after the third are black.
    EXPECT_EQ(s.header.biClrImportant, 3u);
    EXPECT_EQ(s.Entry(0), Str(mine[0])); // reserved byte copied as given
    EXPECT_EQ(s.Entry(2), Str(mine[2]));
    EXPECT_EQ(s.Entry(3), Str(Quad(0, 0, 0)));
  }
  // More entries than slots: the slots are filled, nothing more is read.
  ASSERT_TRUE(CreateDibBlock(&block, 2, 2, 4, false, nullptr, mine, 20).Is(0));
  {
    Snapshot s(block);
    EXPECT_EQ(s.header.biClrImportant, 16u);
    EXPECT_EQ(s.Entry(15), Str(mine[15]));
  }
  // A palette pointer with no count says nothing about how many entries it
  // has; the default palette is used rather than reading an unknown length.
  ASSERT_TRUE(CreateDibBlock(&block, 2, 2, 8, false, nullptr, mine, 0).Is(0));
  {
    Snapshot s(block);
    EXPECT_EQ(s.header.biClrImportant, 256u);
    EXPECT_EQ(s.Entry(215), Str(Quad(255, 255, 255)));
  }
}

TEST(DibBlock, FillsEveryPixelAtEveryBitCountAndKeepsPaddingClear)
{
  const RGBQUAD three[3] = {Quad(0, 0, 0), Quad(255, 0, 0), Quad(0, 0, 255)};
  // These two colours carry a palette index and no red, green or blue, so the fill has to use the
  // index itself instead of searching for a near colour.
  Color indexOnly3;
  indexOnly3.SetIndex(3);
  Color indexOnly37;
  // 0x25 is 37, more than a 4-bit pixel can hold. The low four bits, 5, are kept, which gives the
  // 0x55 bytes expected below.
  indexOnly37.SetIndex(0x25);
  struct Case {
    const char* name;
    int bits, width;
    bool grey;
    Color fill;
    const RGBQUAD* palette;
    int count;
    // One expected row including padding. Ten pixels at 1 bit give FF C0, the last two in the top
    // bits; five at 4 bits end in 0x30, the left pixel in the high half. 16-bit pixels are index
    // or grey, then alpha: (32, 64, 255, 9) becomes 75, 9, where 75 is not the plain mean, 117. 24
    // and 32 bits store blue, green, red, and only 32 keeps the alpha.
    std::vector<BYTE> row;
  } cases[] = {
      // Light grey is nearest to white: eight set pixels per byte, but the
      // bits past the row's last pixel stay clear.
      {"1-bit white", 1, 10, false, Color(200, 200, 200, 255), nullptr, 0, {0xFF, 0xC0, 0, 0}},
      {"1-bit black", 1, 10, false, Color(20, 20, 20, 255), nullptr, 0, {0, 0, 0, 0}},
      {"4-bit index 3", 4, 6, false, Color(128, 128, 0, 255), nullptr, 0, {0x33, 0x33, 0x33, 0}},
      {"4-bit odd width", 4, 5, false, Color(128, 128, 0, 255), nullptr, 0, {0x33, 0x33, 0x30, 0}},
      {"4-bit index past 15", 4, 4, false, indexOnly37, nullptr, 0, {0x55, 0x55, 0, 0}},
      {"8-bit cube white", 8, 5, false, Color(250, 250, 250, 255), nullptr, 0, {215, 215, 215, 215, 215, 0, 0, 0}},
      {"8-bit index only", 8, 3, false, indexOnly3, nullptr, 0, {3, 3, 3, 0}},
      {"8-bit grey", 8, 3, true, Color(10, 20, 30, 255), nullptr, -1, {20, 20, 20, 0}},
      {"16-bit grey", 16, 3, true, Color(32, 64, 255, 9), nullptr, -1, {75, 9, 75, 9, 75, 9, 0, 0}},
      {"16-bit indexed", 16, 3, false, Color(250, 0, 0, 128), three, 3, {1, 128, 1, 128, 1, 128, 0, 0}},
      {"24-bit", 24, 3, false, Color(10, 20, 30, 40), nullptr, -1, {30, 20, 10, 30, 20, 10, 30, 20, 10, 0, 0, 0}},
      {"32-bit", 32, 3, false, Color(10, 20, 30, 40), nullptr, -1, {30, 20, 10, 40, 30, 20, 10, 40, 30, 20, 10, 40}},
      {"32-bit transparent black", 32, 1, false, Color(0, 0, 0, 0), nullptr, -1, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A height of 1 tests the pattern within a row alone; 5 adds its repetition down the block, to
    // a row count that is not a power of two.
    for (int height : {1, 5}) {
      SharedGlobalHandle block;
      ASSERT_TRUE(CreateDibBlock(&block, c.width, height, c.bits, c.grey, &c.fill, c.palette, c.count).Is(0));
      Snapshot s(block);
      ExpectEveryRow(s, c.row);
    }
  }
}

TEST(DibBlock, LargeFillReachesEveryPixel)
{
  // Odd sizes, so that neither doubling lines up with a power of two.
  const int width = 1001, height = 77;
  // Three different channel values, so a copy that is off by one byte cannot pass.
  Color fill(1, 2, 3, 255);
  SharedGlobalHandle block;
  ASSERT_TRUE(CreateDibBlock(&block, width, height, 24, false, &fill, nullptr, 0).Is(0));
  Snapshot s(block);
  ASSERT_EQ(s.Stride(), 3004u);
  for (int y = 0; y < height; ++y) {
    const BYTE* row = s.Row(y);
    for (int x = 0; x < width; ++x) {
      const BYTE* pixel = row + 3 * static_cast<std::size_t>(x);
      ASSERT_TRUE(pixel[0] == 3 && pixel[1] == 2 && pixel[2] == 1) << x << ", " << y;
    }
    // The pixels take 3 * 1001 = 3003 bytes of the 3004-byte row, leaving exactly one byte of
    // padding.
    ASSERT_EQ(row[3003], 0) << y;
  }
}

TEST(DibBlock, UnreadableFillColourIsThrownAndTheBlockStaysWithTheCaller)
{
  // No value was ever set, so reading the colour for the fill throws.
  Color unset;
  SharedGlobalHandle block;
  try {
    // GetCode keeps a returned failure from throwing by itself when the result goes. Otherwise an
    // ordinary 101 result would look the same as the exception expected here.
    CreateDibBlock(&block, 4, 4, 24, false, &unset, nullptr, 0).GetCode();
    FAIL() << "expected a CBException";
  } catch (const CBException& e) {
    EXPECT_EQ(e.GetCode(), 101u);
  }
  ASSERT_FALSE(block.IsNull());
  // The handle was set before the fill failed, and the unwinding left no extra reference behind.
  EXPECT_EQ(block.GetRefCount(), 1);
  Snapshot s(block);
  ExpectEveryRow(s, std::vector<BYTE>(12, 0));
}

// A block whose pixels its caller will overwrite is not cleared, but what no
// pixel covers (header, palette slots, row padding) is written out as it
// would be in a cleared block, even over memory that held something else.
TEST(DibBlock, UnclearedPixelsKeepHeaderPaletteAndPaddingClean)
{
  struct Case {
    int bits, width, height;
    bool grey;
  } cases[] = {{24, 1001, 400, false}, {8, 1403, 800, true}, {8, 1403, 800, false}, {32, 700, 400, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.width << " x " << c.height);
    // Stays alive through the iteration, so its memory cannot be what the block under test reuses.
    SharedGlobalHandle reference;
    ASSERT_TRUE(CreateDibBlock(&reference, c.width, c.height, c.bits, c.grey, nullptr, nullptr, 0).Is(0));
    const Snapshot cleared(reference);
    {
      // Freed dirty, so that the next block of this size may reuse its bytes.
      SharedGlobalHandle dirty;
      ASSERT_TRUE(CreateDibBlock(&dirty, c.width, c.height, c.bits, c.grey, nullptr, nullptr, 0).Is(0));
      auto* p = static_cast<BYTE*>(GlobalLock(dirty.Get()));
      // GlobalSize covers the header and palette too, so leftovers there would be noticed as well.
      std::fill(p, p + GlobalSize(dirty.Get()), BYTE{0xAB});
      GlobalUnlock(dirty.Get());
    }
    SharedGlobalHandle block;
    // The last argument asks for the pixels not to be cleared. Their contents are then
    // unspecified, and nothing below reads them.
    ASSERT_TRUE(CreateDibBlock(&block, c.width, c.height, c.bits, c.grey, nullptr, nullptr, 0, false).Is(0));
    const Snapshot s(block);
    ASSERT_EQ(s.bytes.size(), cleared.bytes.size());
    const std::size_t start = 40 + 4 * static_cast<std::size_t>(s.header.biClrUsed);
    EXPECT_TRUE(
        std::equal(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(start), cleared.bytes.begin()));
    // Bytes of a row that hold pixels, rounded up. At 24 bits and 1001 pixels this is 3003, so
    // only byte 3003 is checked; at 32 bits it equals the stride and there is no padding to check.
    const std::size_t used = (static_cast<std::size_t>(c.width) * c.bits + 7) / 8;
    for (int y = 0; y < c.height; ++y)
      for (std::size_t x = used; x < s.Stride(); ++x)
        ASSERT_EQ(s.Row(y)[x], 0) << "row " << y << ", padding byte " << x;
  }
}
