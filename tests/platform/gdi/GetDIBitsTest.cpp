// GetDIBits: every output depth and row order, the colour tables it hands
// out, scan-line ranges, the header query, and the sequence the bitmap import
// goes through.
#include "GdiTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace gdi_test;

namespace {

// A 5 x 2 32-bit top-down DIB section, written through its pixel pointer.
constexpr Colour kPicture[2][5] = {
    {Bgrx(0, 0, 0), Bgrx(255, 255, 255, 0x5A), Bgrx(5, 5, 250), Bgrx(128, 0, 0), Bgrx(60, 60, 60)},
    {Bgrx(200, 200, 200), Bgrx(0, 255, 0), Bgrx(240, 202, 166), Bgrx(240, 251, 255), Bgrx(128, 128, 128)},
};

// Each test gets a fresh section holding kPicture, plus a memory DC that only serves as the DC
// argument. The section is never selected into dc_, so the calls read it as a free-standing
// bitmap.
class GetDIBitsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    dc_ = CreateCompatibleDC(nullptr);
    Dib layout(32, 5, 2, false);
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, layout.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap_, nullptr);
    // The section is top-down, so picture row y starts y * 20 bytes in: five 4-byte pixels make 20
    // bytes, already a multiple of four, with no padding. Pixel (2, 1) lands at byte 28.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 5; ++x)
        WriteLE32(static_cast<BYTE*>(bits) + static_cast<std::size_t>(y * 20 + x * 4), kPicture[y][x]);
  }
  // GoogleTest runs this even when the assertion in SetUp has failed, in which case bitmap_ is
  // still null.
  void TearDown() override
  {
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }

  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
};

} // namespace

TEST_F(GetDIBitsTest, ReadsEveryDepthInEitherRowOrder)
{
  // Rows as the picture shows them, top first; each is one stride long.
  struct Case {
    int bitCount;
    // The rows hold the padding bytes too, so their length is the stride. At 24 bits, 5 pixels
    // take 15 bytes and pad to 16; at 4 bits they take 2.5 and pad to 4. At 32 bits the fourth
    // byte of the white pixel, 0x5A, has to come through unchanged.
    std::vector<BYTE> top, bottom;
  } cases[] = {
      // Black and white: (128,128,128) is nearer white.
      {1, {0x40, 0, 0, 0}, {0xB8, 0, 0, 0}},
      // The 16 colours: black, white, red, dark blue, black / light grey,
      // green, light grey, white, dark grey.
      {4, {0x0F, 0x94, 0x00, 0x00}, {0x7A, 0x7F, 0x80, 0x00}},
      // The default palette: sky blue (9) and cream (10) are in it.
      {8, {0, 19, 13, 4, 0, 0, 0, 0}, {7, 14, 9, 10, 12, 0, 0, 0}},
      {24,
       {0, 0, 0, 255, 255, 255, 5, 5, 250, 128, 0, 0, 60, 60, 60, 0},
       {200, 200, 200, 0, 255, 0, 240, 202, 166, 240, 251, 255, 128, 128, 128, 0}},
      {32,
       {0, 0, 0, 0, 255, 255, 255, 0x5A, 5, 5, 250, 0, 128, 0, 0, 0, 60, 60, 60, 0},
       {200, 200, 200, 0, 0, 255, 0, 0, 240, 202, 166, 0, 240, 251, 255, 0, 128, 128, 128, 0}},
  };
  for (const Case& c : cases)
    for (bool bottomUp : {true, false}) {
      const std::string name = std::to_string(c.bitCount) + (bottomUp ? " bottom-up" : " top-down");
      // The sign of the height picks the row order: 2 asks for bottom-up rows, -2 for top-down
      // ones.
      InfoBuffer info(c.bitCount, 5, bottomUp ? 2 : -2);
      // The 0xCC fill makes a padding byte that the call leaves unwritten differ from the zeros
      // expected there.
      std::vector<BYTE> bits(2 * c.top.size(), 0xCC);
      ASSERT_EQ(GetDIBits(dc_, bitmap_, 0, 2, bits.data(), info.Info(), DIB_RGB_COLORS), 2) << name;
      // A bottom-up buffer starts with the picture's last row, so the two expected rows swap
      // places while the bytes inside each stay the same.
      std::vector<BYTE> expected = bottomUp ? c.bottom : c.top;
      const std::vector<BYTE>& second = bottomUp ? c.top : c.bottom;
      expected.insert(expected.end(), second.begin(), second.end());
      EXPECT_EQ(bits, expected) << name;
      // The call fills in biSizeImage itself: two strides, for example 2 * 16 = 32 bytes at 24
      // bits.
      EXPECT_EQ(info.Info()->bmiHeader.biSizeImage, bits.size()) << name;
    }
}

TEST_F(GetDIBitsTest, TablesOfBitmapsWithoutTheirOwn)
{
  InfoBuffer one(1, 5, 2);
  // The largest read here is the 8-bit one: two rows of 5 pixels padded to 8 bytes, 16 in all.
  BYTE bits[64];
  ASSERT_EQ(GetDIBits(dc_, bitmap_, 0, 2, bits, one.Info(), DIB_RGB_COLORS), 2);
  EXPECT_EQ(FromQuad(one.Entry(0)), Bgrx(0, 0, 0));
  EXPECT_EQ(FromQuad(one.Entry(1)), Bgrx(255, 255, 255));

  InfoBuffer four(4, 5, 2);
  ASSERT_EQ(GetDIBits(dc_, bitmap_, 0, 2, bits, four.Info(), DIB_RGB_COLORS), 2);
  // These positions explain the 4-bit rows expected in ReadsEveryDepthInEitherRowOrder: the byte
  // 0x94 there is red at index 9 followed by dark blue at index 4. Light grey sits at 7, before
  // the darker grey at 8.
  const Colour sixteen[16] = {
      Bgrx(0, 0, 0),       Bgrx(0, 0, 128),   Bgrx(0, 128, 0),   Bgrx(0, 128, 128),
      Bgrx(128, 0, 0),     Bgrx(128, 0, 128), Bgrx(128, 128, 0), Bgrx(192, 192, 192),
      Bgrx(128, 128, 128), Bgrx(0, 0, 255),   Bgrx(0, 255, 0),   Bgrx(0, 255, 255),
      Bgrx(255, 0, 0),     Bgrx(255, 0, 255), Bgrx(255, 255, 0), Bgrx(255, 255, 255),
  };
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(FromQuad(four.Entry(i)), sixteen[i]) << i;

  // A short biClrUsed bounds both the table written and the indices used.
  InfoBuffer eight(8, 5, 2);
  // A recognisable fill shows which entries the call wrote, since an untouched one still reads
  // 0x33.
  eight.FillTable(0x33);
  eight.Info()->bmiHeader.biClrUsed = 4;
  ASSERT_EQ(GetDIBits(dc_, bitmap_, 0, 2, bits, eight.Info(), DIB_RGB_COLORS), 2);
  EXPECT_EQ(FromQuad(eight.Entry(3)), Bgrx(0, 128, 128)) << "dark yellow";
  EXPECT_EQ(eight.Entry(4).rgbRed, 0x33) << "entry 4 is not the caller's";
  // The 16 bytes are two rows of 8. Only the first five of each are pixels, so i % 8 leaves out
  // the three padding bytes.
  for (int i = 0; i < 16; ++i) {
    if (i % 8 < 5) {
      EXPECT_LT(bits[i], 4) << i;
    }
  }
  // The rows are bottom-up, so byte 8 starts the picture's top row and byte 9 is its white pixel.
  // Dark yellow is at squared distance 127² + 127² + 255² = 97283 from white, against 195075 for
  // black.
  EXPECT_EQ(bits[8 + 1], 3) << "white is nearest to dark yellow among the first four";
}

TEST_F(GetDIBitsTest, ScanLinesCountInTheCallersRowOrder)
{
  struct Case {
    bool bottomUp;
    // start counts rows in the order of the buffer described, not of the picture. Bottom-up, start
    // 0 is picture row 1 and start 1 is row 0. A count that runs past the end is cut to the rows
    // left, so 1 and 5 give one row, and a start of 2 gives none.
    UINT start, lines;
    int copied;
    std::vector<int> pictureRows; // which picture row each returned row shows
  } cases[] = {
      {true, 0, 1, 1, {1}},     {true, 1, 5, 1, {0}}, {false, 1, 1, 1, {1}},
      {false, 0, 9, 2, {0, 1}}, {true, 2, 1, 0, {}},  {true, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    InfoBuffer info(32, 5, c.bottomUp ? 2 : -2);
    std::vector<BYTE> bits(40, 0xCC);
    EXPECT_EQ(GetDIBits(dc_, bitmap_, c.start, c.lines, bits.data(), info.Info(), DIB_RGB_COLORS), c.copied)
        << c.bottomUp << " " << c.start;
    // Rows are packed from the start of the buffer whatever the start line was. Byte 8 of a row is
    // pixel 2, whose colour differs between the two picture rows and so tells them apart.
    for (std::size_t k = 0; k < c.pictureRows.size(); ++k)
      EXPECT_EQ(ReadLE32(bits.data() + 20 * k + 8), kPicture[c.pictureRows[k]][2]) << c.bottomUp << " " << c.start;
    // With both rows copied, index 40 would lie just outside the 40-byte buffer, so the check runs
    // only when a row is left over.
    if (c.copied < 2) {
      EXPECT_EQ(bits[static_cast<std::size_t>(20 * c.copied)], 0xCC) << "nothing written past the lines copied";
    }
  }
}

TEST_F(GetDIBitsTest, NullBitsAskForTheFormat)
{
  // A bit count of 0 together with null bits asks for a description of the bitmap instead of a
  // conversion.
  InfoBuffer info(0, 0, 0);
  info.FillTable(0x11);
  ASSERT_EQ(GetDIBits(dc_, bitmap_, 0, 2, nullptr, info.Info(), DIB_RGB_COLORS), 2);
  const BITMAPINFOHEADER& h = info.Info()->bmiHeader;
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 5);
  EXPECT_EQ(h.biHeight, 2) << "positive for the top-down section too";
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, 32);
  EXPECT_EQ(h.biCompression, BI_RGB);
  EXPECT_EQ(h.biSizeImage, 40u);
  EXPECT_EQ(h.biClrUsed, 0u);
  EXPECT_EQ(info.Entry(0).rgbRed, 0x11) << "no colour table in the header query";

  HBITMAP compatible = CreateCompatibleBitmap(dc_, 7, 3);
  InfoBuffer query(0, 0, 0);
  // The result is the bitmap's height even though zero lines are asked for. The size is 7 * 4 * 3
  // = 84 bytes.
  ASSERT_EQ(GetDIBits(dc_, compatible, 0, 0, nullptr, query.Info(), DIB_RGB_COLORS), 3);
  EXPECT_EQ(query.Info()->bmiHeader.biBitCount, 32);
  EXPECT_EQ(query.Info()->bmiHeader.biSizeImage, 84u);
  DeleteObject(compatible);

  Dib layout(4, 5, 2, false, {RGBQUAD{1, 2, 3, 0}}, 1);
  HBITMAP section4 = CreateDIBSection(dc_, layout.Info(), DIB_RGB_COLORS, nullptr, nullptr, 0);
  InfoBuffer query4(0, 0, 0);
  ASSERT_EQ(GetDIBits(dc_, section4, 0, 0, nullptr, query4.Info(), DIB_RGB_COLORS), 2);
  EXPECT_EQ(query4.Info()->bmiHeader.biBitCount, 4);
  // Five 4-bit pixels take 20 bits, padded to a 4-byte row, and there are two rows.
  EXPECT_EQ(query4.Info()->bmiHeader.biSizeImage, 8u);

  // With a depth given, the size and colour table come back without bits.
  InfoBuffer table(4, 5, 2);
  ASSERT_EQ(GetDIBits(dc_, section4, 0, 0, nullptr, table.Info(), DIB_RGB_COLORS), 2);
  EXPECT_EQ(table.Info()->bmiHeader.biSizeImage, 8u);
  EXPECT_EQ(FromQuad(table.Entry(0)), Bgrx(1, 2, 3));
  // The section was made with a single colour, so the entry after it comes back black.
  EXPECT_EQ(FromQuad(table.Entry(1)), Bgrx(0, 0, 0));
  DeleteObject(section4);
}

TEST_F(GetDIBitsTest, ASectionOfTheSameDepthKeepsItsIndicesAndTable)
{
  // Entries 0 and 1 are the same red, and the 1-bit table is white first:
  // matching colours would give other indices than the ones stored.
  std::vector<RGBQUAD> table(256, RGBQUAD{9, 9, 9, 0});
  // RGBQUAD lists blue, green, red, so this is pure red. All entries from 2 on share one grey,
  // which means that index 200 could not be recovered by looking up its colour.
  table[0] = table[1] = RGBQUAD{0, 0, 255, 0};
  Dib layout8(8, 3, 1, true, table);
  void* bits = nullptr;
  HBITMAP section8 = CreateDIBSection(dc_, layout8.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
  static_cast<BYTE*>(bits)[0] = 1;
  static_cast<BYTE*>(bits)[1] = 200;
  InfoBuffer info8(8, 3, 1);
  BYTE out[4] = {};
  ASSERT_EQ(GetDIBits(dc_, section8, 0, 1, out, info8.Info(), DIB_RGB_COLORS), 1);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 200);
  EXPECT_EQ(FromQuad(info8.Entry(1)), Bgrx(0, 0, 255));
  EXPECT_EQ(FromQuad(info8.Entry(200)), Bgrx(9, 9, 9));

  Dib layout1(1, 5, 1, true, {RGBQUAD{255, 255, 255, 0}, RGBQUAD{0, 0, 0, 0}});
  // The call overwrites bits, so from here on the pointer refers to section1 and no longer to
  // section8.
  HBITMAP section1 = CreateDIBSection(dc_, layout1.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
  static_cast<BYTE*>(bits)[0] = 0xB7; // pixels 1 0 1 1 0, then junk in the spare bits
  static_cast<BYTE*>(bits)[3] = 0xFF; // junk in the row padding
  InfoBuffer info1(1, 5, 1);
  BYTE out1[4] = {0xCC, 0xCC, 0xCC, 0xCC};
  ASSERT_EQ(GetDIBits(dc_, section1, 0, 1, out1, info1.Info(), DIB_RGB_COLORS), 1);
  // 0xB7 is 1011 0111. The first five bits, 10110, are pixels and the last three are spare, so
  // clearing those gives 0xB0. The junk byte in the padding must come back as 0 too.
  EXPECT_EQ(std::vector<BYTE>(out1, out1 + 4), (std::vector<BYTE>{0xB0, 0, 0, 0}));
  EXPECT_EQ(FromQuad(info1.Entry(0)), Bgrx(255, 255, 255));

  // Another depth goes through the colours.
  InfoBuffer info24(24, 5, 1);
  BYTE out24[16] = {};
  ASSERT_EQ(GetDIBits(dc_, section1, 0, 1, out24, info24.Info(), DIB_RGB_COLORS), 1);
  // The stored indices start 1, 0. In this white-first table they stand for black and then white,
  // which shows that the section's own table was used.
  EXPECT_EQ(std::vector<BYTE>(out24, out24 + 6), (std::vector<BYTE>{0, 0, 0, 255, 255, 255}));

  DeleteObject(section8);
  DeleteObject(section1);
}

TEST_F(GetDIBitsTest, RefusesWhatItCannotWrite)
{
  struct Case {
    const char* what;
    int bitCount, width, height;
    // Changes one header field after the InfoBuffer is built; null leaves the header as it is.
    void (*spoil)(BITMAPINFOHEADER&);
  } cases[] = {
      {"width differs", 32, 6, 2, nullptr},
      {"height differs", 32, 5, 3, nullptr},
      {"16 bits", 16, 5, 2, nullptr},
      {"2 bits", 2, 5, 2, nullptr},
      {"bit fields", 32, 5, 2, [](BITMAPINFOHEADER& h) { h.biCompression = BI_BITFIELDS; }},
      {"core header", 32, 5, 2, [](BITMAPINFOHEADER& h) { h.biSize = 12; }},
  };
  std::vector<BYTE> bits(256, 0xCC);
  for (const Case& c : cases) {
    InfoBuffer info(c.bitCount, c.width, c.height);
    if (c.spoil)
      c.spoil(info.Info()->bmiHeader);
    EXPECT_EQ(GetDIBits(dc_, bitmap_, 0, 2, bits.data(), info.Info(), DIB_RGB_COLORS), 0) << c.what;
  }
  InfoBuffer info(32, 5, 2);
  EXPECT_EQ(GetDIBits(dc_, bitmap_, 0, 2, bits.data(), info.Info(), DIB_PAL_COLORS), 0);
  EXPECT_EQ(GetDIBits(nullptr, bitmap_, 0, 2, bits.data(), info.Info(), DIB_RGB_COLORS), 0);
  // A live handle of the wrong kind, a DC where a bitmap belongs, must be refused like a null one.
  EXPECT_EQ(GetDIBits(dc_, reinterpret_cast<HBITMAP>(dc_), 0, 2, bits.data(), info.Info(), DIB_RGB_COLORS), 0);
  EXPECT_EQ(GetDIBits(dc_, bitmap_, 0, 2, bits.data(), nullptr, DIB_RGB_COLORS), 0);
  // Every refused call shared this buffer, so one comparison at the end proves that none of them
  // wrote to it.
  EXPECT_EQ(bits, std::vector<BYTE>(256, 0xCC));
}

// The bitmap import reads a device bitmap on a screen DC with the default
// palette realized, as 24-bit bottom-up rows; the bitmap stays selected into
// the memory DC it was drawn on.
TEST(GetDIBits, BitmapImportSequenceReadsWhatWasDrawn)
{
  MemoryCanvas canvas(3, 2);
  Dib picture(32, 3, 2, false);
  // Blue encodes the column and green the row, so a swapped row, column or channel would show in
  // the bytes. Pixel (2, 1) is 200, 100, 7.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      picture.SetValue(x, y, Bgrx(x * 100, y * 100, 7));
  StretchDIBits(canvas.Dc(), 0, 0, 3, 2, 0, 0, 3, 2, picture.Bits(), picture.Info(), DIB_RGB_COLORS, SRCCOPY);

  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, 0);
  HPALETTE palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  BITMAP bm{};
  ASSERT_EQ(GetObject(canvas.Bitmap(), sizeof bm, &bm), static_cast<int>(sizeof bm));
  ASSERT_GT(bm.bmPlanes * bm.bmBitsPixel, 8); // read as 24 bits

  InfoBuffer info(24, bm.bmWidth, bm.bmHeight);
  // Three 24-bit pixels take 9 bytes and pad to 12, and two rows make 24.
  std::vector<BYTE> bits(24, 0xCC);
  HPALETTE old = SelectPalette(screen, palette, FALSE);
  ASSERT_NE(old, nullptr);
  RealizePalette(screen);
  EXPECT_EQ(
      GetDIBits(screen, canvas.Bitmap(), 0, static_cast<UINT>(bm.bmHeight), bits.data(), info.Info(), DIB_RGB_COLORS),
      2);
  // The previous palette goes back before the DC is released, which is why old had to be non-null
  // above.
  SelectPalette(screen, old, FALSE);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);

  const std::vector<BYTE> expected = {
      0, 100, 7, 100, 100, 7, 200, 100, 7, 0, 0, 0, // bottom row first
      0, 0,   7, 100, 0,   7, 200, 0,   7, 0, 0, 0,
  };
  EXPECT_EQ(bits, expected);
}
