/*
 * Checks pixel-level operations on Image objects: filling, setting single pixels, copying, palette
 * and format relabelling, conversion to grey and removal of premultiplied alpha. The tests write
 * known bytes into rows, run one operation and compare the raw rows, so most expected values are
 * exact results of integer arithmetic. Images that share a parent's pixels, or show them through a
 * view in another format, reveal whether an operation respects bit offsets and reaches the
 * storage. ShortPaletteDib supplies bitmap blocks whose palette is smaller than the format allows,
 * where writing too many entries would run into the pixels.
 */
#include "imaging/core/ImageOperations.h"

#include "imaging/core/Color.h"
#include "imaging/core/ProgressContext.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using imaging_test::Make;
using imaging_test::Quad;
using imaging_test::Row;
using imaging_test::RowOf;
using imaging_test::SetRow;

using PF = PixelFormat;
using Bytes = std::vector<std::uint8_t>;

// Unsigned copies of the error codes, so that comparing them with GetCode() does not mix signed
// and unsigned values.
constexpr auto k100 = static_cast<std::uint32_t>(kErrCancelled);
constexpr auto k101 = static_cast<std::uint32_t>(kErrInvalidArgument);

// Leaves out rgbReserved, which carries no colour, so entries that differ only there count as
// equal.
bool SameQuad(const RGBQUAD& a, const RGBQUAD& b)
{
  return a.rgbBlue == b.rgbBlue && a.rgbGreen == b.rgbGreen && a.rgbRed == b.rgbRed;
}

// An 8-bit bitmap block whose palette holds only `entries.size()` slots, as
// bitmap resources and files may have it; every pixel is `pixel`.
SharedGlobalHandle ShortPaletteDib(int width, int height, const std::vector<RGBQUAD>& entries, BYTE pixel)
{
  // Rounds the row up to a multiple of 4 bytes, as a DIB requires: width 4 gives 63 / 32 * 4 = 4,
  // width 5 gives 71 / 32 * 4 = 8.
  const std::size_t rowBytes = static_cast<std::size_t>((8 * width + 31) / 32 * 4);
  // Header, palette and pixels lie back to back. A 4 x 2 image with two entries takes 40 + 8 + 8 =
  // 56 bytes, so a third palette entry would already overwrite pixels.
  const std::size_t size = 40 + 4 * entries.size() + rowBytes * static_cast<std::size_t>(height);
  // GHND gives a movable, zeroed block, which has to be locked to obtain an address.
  HGLOBAL block = GlobalAlloc(GHND, size);
  auto* bytes = static_cast<BYTE*>(GlobalLock(block));
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 8;
  // Tells a reader where the pixels begin. A 0 here would mean the full 256 entries for an 8-bit
  // bitmap, and the pixels would be looked for far beyond the block.
  h.biClrUsed = static_cast<DWORD>(entries.size());
  WriteBitmapInfoHeader(bytes, h);
  std::memcpy(bytes + 40, entries.data(), 4 * entries.size());
  std::memset(bytes + 40 + 4 * entries.size(), pixel, rowBytes * static_cast<std::size_t>(height));
  GlobalUnlock(block);
  return SharedGlobalHandle(block);
}

// ---------------------------------------------------------------------------
// Fill

TEST(ImageFill, SubBytePixelsChangeOnlyTheImagesBits)
{
  struct Case {
    const char* what;
    std::int32_t format;
    int left;
    int width;
    Color color;
    Bytes before;
    Bytes after;
  };
  // The colours for the 1-bit cases are given as RGB, so Fill has to find the index itself: white
  // is index 1 and black index 0. The 4-bit cases name index 5 directly.
  Color white, black, five;
  white.SetRgb(255, 255, 255);
  black.SetRgb(0, 0, 0);
  five.SetIndex(5);
  // Pixel 0 sits in the highest bits of a byte. Three 1-bit pixels from bit 1 cover bits 1 to 3,
  // mask 0x70, so the first and last mask fall in the same byte and must be combined. Two 4-bit
  // pixels from x = 1 take the low half of byte 0 and the high half of byte 1, turning AB CD into
  // A5 5D.
  const Case cases[] = {
      // 10 pixels from bit 3: first mask 0x1F, last mask 0xF8.
      {"1 bit, x offset 3, index 1", PF::Indexed1, 3, 10, white, {0x00, 0x00, 0x00}, {0x1F, 0xF8, 0x00}},
      {"1 bit, x offset 3, index 0", PF::Indexed1, 3, 10, black, {0xFF, 0xFF, 0xFF}, {0xE0, 0x07, 0xFF}},
      {"1 bit, first 10 bits", PF::Indexed1, 0, 10, white, {0x00, 0x00, 0x00}, {0xFF, 0xC0, 0x00}},
      {"1 bit, inside one byte", PF::Indexed1, 1, 3, white, {0x00, 0x00, 0x00}, {0x70, 0x00, 0x00}},
      {"1 bit, ending on a byte boundary", PF::Indexed1, 3, 13, black, {0xFF, 0xFF, 0xFF}, {0xE0, 0x00, 0xFF}},
      {"4 bits, 3 pixels", PF::Indexed4, 0, 3, five, {0xAB, 0xCD, 0xEF}, {0x55, 0x5D, 0xEF}},
      {"4 bits, x offset 1", PF::Indexed4, 1, 2, five, {0xAB, 0xCD, 0xEF}, {0xA5, 0x5D, 0xEF}},
      {"4 bits, one nibble", PF::Indexed4, 3, 1, five, {0xAB, 0xCD, 0xEF}, {0xAB, 0xC5, 0xEF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image parent = Make(c.format, 24, 3);
    for (int y = 0; y < 3; ++y)
      SetRow(parent, y, c.before);
    Image image;
    // The right edge is exclusive. The image shares the parent's pixels, so what Fill writes,
    // including any stray bits outside the rectangle, can be read back from the parent.
    ASSERT_EQ(image.ShareRect(parent, c.left, 0, c.left + c.width, 3, false).GetCode(), 0u);
    image.Fill(&c.color);
    for (int y = 0; y < 3; ++y)
      EXPECT_EQ(RowOf(parent, y, 3), c.after) << "row " << y;
  }
}

TEST(ImageFill, WholeBytePixelsAndPadding)
{
  struct Case {
    std::int32_t format;
    Bytes pixel; // what every pixel holds afterwards
  };
  // Only entry 9 holds the fill colour and the rest are black, so an indexed format has to arrive
  // at 9.
  std::vector<RGBQUAD> palette(256, Quad(0, 0, 0));
  palette[9] = Quad(50, 100, 200);
  // Red 50, green 100, blue 200. The grey is (3850 + 15100 + 5600) >> 8 = 95. Premultiplied blue
  // is 200 * 128 / 255 = 100.4, cut to 100. Formats without alpha drop the 128.
  Color color(50, 100, 200, 128);
  const Case cases[] = {
      {PF::Grey8, {(77 * 50 + 151 * 100 + 28 * 200) >> 8}},
      {PF::GreyAlpha16, {(77 * 50 + 151 * 100 + 28 * 200) >> 8, 128}},
      {PF::Bgr24, {200, 100, 50}},
      {PF::Bgra32, {200, 100, 50, 128}},
      {PF::PremultipliedBgra32, {100, 50, 25, 128}}, // each colour byte x A / 255, truncated
      {PF::Indexed8, {9}},
      {PF::IndexedAlpha16, {9, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format);
    Image image = Make(c.format, 3, 2, PF::IsIndexed(c.format) ? palette : std::vector<RGBQUAD>{});
    const int n = static_cast<int>(c.pixel.size());
    // Rows end on a multiple of 4 bytes. With 3 bytes per pixel, 9 bytes are used out of 12,
    // leaving 3 to check; with 4 bytes per pixel there is no padding at all.
    const int stride = (3 * n + 3) / 4 * 4;
    for (int y = 0; y < 2; ++y)
      std::memset(Row(image, y), 0xEE, static_cast<std::size_t>(stride));
    image.Fill(&color);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(Bytes(Row(image, y) + n * x, Row(image, y) + n * (x + 1)), c.pixel) << x << "," << y;
      for (int pad = 3 * n; pad < stride; ++pad)
        EXPECT_EQ(Row(image, y)[pad], 0xEE) << "padding is not the image's";
    }
  }
}

TEST(ImageFill, FillsThroughAView)
{
  Image image = Make(PF::Bgr24, 4, 3);
  // The image is stored with 3 bytes per pixel but now shows 4, so Fill works on converted rows
  // and its result has to be brought back into the storage.
  ASSERT_EQ(image.ViewAsFormat(PF::Bgra32, kViewReadWrite).GetCode(), 0u);
  Color color(1, 2, 3, 40);
  image.Fill(&color);
  // PF::None ends the view, so the comparison reads the stored 3-byte pixels. The alpha of 40 has
  // no place there and is lost.
  ASSERT_EQ(image.ViewAsFormat(PF::None, kViewReadWrite).GetCode(), 0u);
  for (int y = 0; y < 3; ++y)
    EXPECT_EQ(RowOf(image, y, 12), (Bytes{3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1})) << y;
}

// ---------------------------------------------------------------------------
// SetPixel

TEST(ImageSetPixel, SubBytePixelsReplaceOnlyTheirBits)
{
  struct Case {
    std::int32_t format;
    int x;
    int index;
    BYTE before;
    BYTE after;
  };
  // A 4-bit pixel with odd x is the low half of its byte, so 3A becomes 37; with even x it is the
  // high half, giving 7A. For 1 bit, x = 2 is 0x80 >> 2 = 0x20, and storing index 0 at x = 7
  // clears the lowest bit.
  const Case cases[] = {
      {PF::Indexed4, 1, 7, 0x3A, 0x37},
      {PF::Indexed4, 0, 7, 0x3A, 0x7A},
      {PF::Indexed1, 2, 1, 0x00, 0x20},
      {PF::Indexed1, 7, 0, 0xFF, 0xFE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " x " << c.x);
    Image image = Make(c.format, 8, 2);
    // Row 1 is used instead of row 0, so an ignored y would leave this byte unchanged.
    Row(image, 1)[0] = c.before;
    Color color;
    color.SetIndex(c.index);
    ASSERT_EQ(image.SetPixel(c.x, 1, &color).GetCode(), 0u);
    EXPECT_EQ(Row(image, 1)[0], c.after);
  }

  // Pixel x of an image shown from bit 3 lies at bit 3 + x.
  Image parent = Make(PF::Indexed1, 16, 1);
  Image shifted;
  ASSERT_EQ(shifted.ShareRect(parent, 3, 0, 13, 1, false).GetCode(), 0u);
  Color one;
  one.SetIndex(1);
  // 3 + 6 = 9, which is bit 1 of byte 1, mask 0x40.
  ASSERT_EQ(shifted.SetPixel(6, 0, &one).GetCode(), 0u);
  EXPECT_EQ(RowOf(parent, 0, 2), (Bytes{0x00, 0x40}));
}

TEST(ImageSetPixel, ColourLayoutsAndFailures)
{
  Color color(50, 100, 200, 128);
  Image bgr = Make(PF::Bgr24, 3, 1);
  Image premultiplied = Make(PF::PremultipliedBgra32, 3, 1);
  ASSERT_EQ(bgr.SetPixel(1, 0, &color).GetCode(), 0u);
  ASSERT_EQ(premultiplied.SetPixel(2, 0, &color).GetCode(), 0u);
  EXPECT_EQ(RowOf(bgr, 0, 9), (Bytes{0, 0, 0, 200, 100, 50, 0, 0, 0}));
  // Pixel 2 begins at byte 8, at 4 bytes per pixel. The colour bytes are scaled by the alpha in
  // the same way as in Fill.
  EXPECT_EQ(Bytes(Row(premultiplied, 0) + 8, Row(premultiplied, 0) + 12), (Bytes{100, 50, 25, 128}));

  // The lock's failure is returned.
  EXPECT_EQ(bgr.SetPixel(3, 0, &color).GetCode(), k101);
  EXPECT_EQ(bgr.SetPixel(0, -1, &color).GetCode(), k101);
  EXPECT_EQ(Image().SetPixel(0, 0, &color).GetCode(), k101);

  // A colour that cannot be stored is thrown, after the row of a view has
  // been given back.
  ASSERT_EQ(bgr.ViewAsFormat(PF::Bgra32, kViewReadWrite).GetCode(), 0u);
  try {
    // This colour has neither RGB nor an index set, so the failure occurs only when it is to be
    // stored, after the row has been locked.
    Color unset;
    bgr.SetPixel(0, 0, &unset);
    ADD_FAILURE() << "no exception";
  } catch (const CBException& e) {
    EXPECT_EQ(e.GetCode(), k101);
  }
  std::uint8_t* row = nullptr;
  // Succeeds only if the throwing call released its lock on row 0. The UnlockRow below pairs with
  // this lock.
  EXPECT_EQ(bgr.LockRow(&row, 0, 1, 1).GetCode(), 0u) << "row 0 is still locked over another span";
  bgr.UnlockRow(0);
}

// ---------------------------------------------------------------------------
// CopyFrom

TEST(ImageCopyFrom, CopiesWhatTheSourceShowsIntoAnIndependentImage)
{
  Image parent = Make(PF::Bgr24, 6, 4);
  // Distinct bytes along a row and a step of 16 between rows make a copy from the wrong column or
  // row visible.
  for (int y = 0; y < 4; ++y)
    for (int i = 0; i < 18; ++i)
      Row(parent, y)[i] = static_cast<std::uint8_t>(16 * y + i);
  parent.OffsetBounds(100, 50);
  Image source;
  // Columns 1 to 3 and rows 1 to 2, as right and bottom are exclusive. With the last argument true
  // the bounds keep their place in the parent's coordinates: 100 + 1 and 50 + 1 give the corner
  // 101, 51 expected below.
  ASSERT_EQ(source.ShareRect(parent, 1, 1, 4, 3, true).GetCode(), 0u);
  ASSERT_EQ(source.ViewAsFormat(PF::Bgra32, kViewReadOnly).GetCode(), 0u);

  // Starts out with another format and size, so that anything left from the old image would be
  // noticed.
  Image copy = Make(PF::Grey8, 9, 9);
  ASSERT_EQ(copy.CopyFrom(source).GetCode(), 0u);
  EXPECT_EQ(copy.GetStorageFormat(), PF::Bgra32);
  EXPECT_EQ(copy.GetViewFormat(), PF::Bgra32);
  EXPECT_EQ(copy.GetWidth(), 3);
  EXPECT_EQ(copy.GetHeight(), 2);
  const RECT bounds = copy.GetBounds();
  const RECT expected{101, 51, 104, 53};
  EXPECT_TRUE(EqualRect(&bounds, &expected));
  // The parent has no alpha channel, so the view supplies 255 throughout. The copy must also know
  // that its alpha is constant, besides holding the bytes.
  std::uint8_t alpha = 0;
  EXPECT_TRUE(copy.GetConstantChannel(kChannelAlpha, &alpha)) << "a Bgr24 source is opaque";
  EXPECT_EQ(alpha, 255);
  // The copy has 4 bytes per pixel and the parent 3, shifted by one row and one column. The first
  // byte of the copy thus equals byte 3 of parent row 1, which is 16 + 3 = 19.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(Row(copy, y)[4 * x + c], Row(parent, y + 1)[3 * (x + 1) + c]);

  // This is the parent byte from which the copy's first byte came. If pixels were shared, the
  // change would appear there.
  Row(parent, 1)[3] = 0xAA;
  EXPECT_NE(Row(copy, 0)[0], 0xAA) << "the copy has pixels of its own";
  // Copying an image into itself must not release the pixels before they are read.
  EXPECT_EQ(copy.CopyFrom(copy).GetCode(), 0u);
  EXPECT_TRUE(copy.HasPixels());
}

TEST(ImageCopyFrom, SubBytePixels)
{
  std::vector<RGBQUAD> palette = {Quad(0, 0, 0), Quad(10, 200, 30)};
  Image parent = Make(PF::Indexed1, 24, 2, palette);
  SetRow(parent, 0, {0xA5, 0xFF, 0xC3});
  SetRow(parent, 1, {0x0F, 0x0F, 0x0F});

  // From a byte boundary the bits copy whole, the last byte under its mask.
  Image aligned;
  // Ten pixels starting at bit 8: one full byte and two bits. The last byte goes through mask
  // 0xC0, so C3 becomes C0 and 0F becomes 00, and the neighbouring pixels of the parent stay out
  // of the copy.
  ASSERT_EQ(aligned.ShareRect(parent, 8, 0, 18, 2, false).GetCode(), 0u);
  Image copy;
  ASSERT_EQ(copy.CopyFrom(aligned).GetCode(), 0u);
  EXPECT_EQ(RowOf(copy, 0, 2), (Bytes{0xFF, 0xC0}));
  EXPECT_EQ(RowOf(copy, 1, 2), (Bytes{0x0F, 0x00}));
  EXPECT_TRUE(SameQuad(copy.GetPalette()[1], palette[1]));

  // The copy starts at bit 0, the source at bit 3: the pixel copy refuses.
  Image shifted;
  ASSERT_EQ(shifted.ShareRect(parent, 3, 0, 13, 2, false).GetCode(), 0u);
  EXPECT_EQ(copy.CopyFrom(shifted).GetCode(), k101);
  // A failed copy has two outcomes. Here the destination was already rebuilt and keeps its new
  // pixels, whereas an empty source, tested next, leaves the destination empty.
  EXPECT_TRUE(copy.HasPixels()) << "the new, uncopied pixels stay";

  Image empty;
  EXPECT_EQ(copy.CopyFrom(empty).GetCode(), k101);
  EXPECT_FALSE(copy.HasPixels());
}

// ---------------------------------------------------------------------------
// Palettes and format labels

TEST(ImagePaletteSetting, CountsAreHeldToTheFormatAndTheBlock)
{
  // Each entry differs from the others, so a comparison shows exactly which slot was written.
  std::vector<RGBQUAD> entries(256);
  for (int i = 0; i < 256; ++i)
    entries[i] = Quad(i, 255 - i, 7);

  Image indexed4 = Make(PF::Indexed4, 4, 1);
  // A count of -1 asks for as many entries as fit, which is 16 for 4 bits. Larger counts, such as
  // the 100 below, are reduced to the same limit, while 3 is taken as given.
  indexed4.SetPalette(entries.data(), -1);
  EXPECT_EQ(indexed4.GetPaletteCount(), 16);
  EXPECT_TRUE(SameQuad(indexed4.GetPalette()[15], entries[15]));
  indexed4.SetPaletteCount(3);
  EXPECT_EQ(indexed4.GetPaletteCount(), 3);
  indexed4.SetPaletteCount(100);
  EXPECT_EQ(indexed4.GetPaletteCount(), 16);

  // A bitmap with two palette slots: setting "all" writes two entries and
  // leaves the pixels that follow them alone.
  Image small;
  ASSERT_EQ(small.AttachDib(ShortPaletteDib(4, 2, {Quad(1, 1, 1), Quad(2, 2, 2)}, 0x5C), WholeRect, 0, 0, PF::Indexed8)
                .GetCode(),
            0u);
  ASSERT_EQ(small.GetPaletteCapacity(), 2);
  // The format would allow 256 entries but the block has two slots. The 0x5C pixels begin directly
  // after them, so a third entry would show up in the rows checked below.
  small.SetPalette(entries.data(), -1);
  EXPECT_EQ(small.GetPaletteCount(), 2);
  EXPECT_TRUE(SameQuad(small.GetPalette()[1], entries[1]));
  for (int y = 0; y < 2; ++y)
    EXPECT_EQ(RowOf(small, y, 4), Bytes(4, 0x5C)) << y;
  small.SetPaletteCount(256);
  EXPECT_EQ(small.GetPaletteCount(), 2);

  // A grey image showing the constant grey ramp: the count is set, the ramp
  // is never written.
  Image grey;
  ASSERT_EQ(
      grey.AttachDib(ShortPaletteDib(4, 1, std::vector<RGBQUAD>(255, Quad(9, 9, 9)), 0), WholeRect, 0, 0, PF::Grey8)
          .GetCode(),
      0u);
  // With 255 slots the palette is one short of a full ramp, so the image uses the shared
  // GreyRampPalette. SetPalette must not write to it, because other grey images could show the
  // same table; entry 3 would then read 3, 252, 7.
  ASSERT_EQ(grey.GetPaletteCapacity(), 256) << "the grey ramp stands in for the 255 slots";
  grey.SetPalette(entries.data(), -1);
  EXPECT_EQ(grey.GetPaletteCount(), 256);
  EXPECT_TRUE(SameQuad(GreyRampPalette[3], Quad(3, 3, 3)));

  // Without a palette nothing happens.
  Image bgr = Make(PF::Bgr24, 2, 1);
  bgr.SetPalette(entries.data(), -1);
  EXPECT_EQ(bgr.GetPaletteCount(), 0);
}

TEST(ImageRelabel, RelabelFormatDropsViewsAndKeepsTheBytes)
{
  Image image = Make(PF::Indexed8, 3, 1);
  SetRow(image, 0, {7, 8, 9});
  // The view has 16 bits per pixel over 8-bit storage. Relabelling removes it, so storage and view
  // format agree again afterwards.
  ASSERT_EQ(image.ViewAsFormat(PF::IndexedAlpha16, kViewReadWrite).GetCode(), 0u);
  image.RelabelFormat(PF::Grey8);
  EXPECT_EQ(image.GetStorageFormat(), PF::Grey8);
  EXPECT_EQ(image.GetViewFormat(), PF::Grey8);
  EXPECT_EQ(RowOf(image, 0, 3), (Bytes{7, 8, 9}));

  // A label of another bit count would describe rows longer than the storage.
  image.RelabelFormat(PF::Bgra32);
  EXPECT_EQ(image.GetStorageFormat(), PF::Grey8);
}

TEST(ImageRelabel, GreyPalettesBecomeGreyImages)
{
  std::vector<RGBQUAD> blackWhite = {Quad(0, 0, 0), Quad(255, 255, 255)};
  Image image = Make(PF::Indexed8, 3, 2, blackWhite);
  // Index 1 stands for grey 255. Since Grey8 reads a byte as its brightness, the indices have to
  // be replaced by the greys of their entries: 0, 1, 0 becomes 0, 255, 0.
  SetRow(image, 0, {0, 1, 0});
  SetRow(image, 1, {1, 1, 0});
  EXPECT_TRUE(RelabelGreyIndexedImage(image));
  EXPECT_EQ(image.GetStorageFormat(), PF::Grey8);
  EXPECT_EQ(image.GetPaletteCount(), 256);
  EXPECT_EQ(RowOf(image, 0, 3), (Bytes{0, 255, 0}));
  EXPECT_EQ(RowOf(image, 1, 3), (Bytes{255, 255, 0}));

  // Index and alpha: the index byte is remapped, the alpha stays.
  Image withAlpha = Make(PF::IndexedAlpha16, 2, 1, {Quad(0, 0, 0), Quad(80, 80, 80)});
  SetRow(withAlpha, 0, {1, 33, 0, 44});
  EXPECT_TRUE(RelabelGreyIndexedImage(withAlpha));
  EXPECT_EQ(withAlpha.GetStorageFormat(), PF::GreyAlpha16);
  EXPECT_EQ(RowOf(withAlpha, 0, 4), (Bytes{80, 33, 0, 44}));

  // A coloured entry: false and nothing changes.
  Image coloured = Make(PF::Indexed8, 2, 1, {Quad(0, 0, 0), Quad(255, 255, 254)});
  SetRow(coloured, 0, {1, 0});
  EXPECT_FALSE(RelabelGreyIndexedImage(coloured));
  EXPECT_EQ(coloured.GetStorageFormat(), PF::Indexed8);
  EXPECT_EQ(RowOf(coloured, 0, 2), (Bytes{1, 0}));
  EXPECT_TRUE(SameQuad(coloured.GetPalette()[1], Quad(255, 255, 254)));

  Image grey = Make(PF::Grey8, 1, 1);
  Image bgr = Make(PF::Bgr24, 1, 1);
  Image empty;
  // An image that is already grey counts as success with nothing to convert. True thus means the
  // image is grey now, not that it was changed.
  EXPECT_TRUE(RelabelGreyIndexedImage(grey));
  EXPECT_FALSE(RelabelGreyIndexedImage(bgr));
  EXPECT_FALSE(RelabelGreyIndexedImage(empty));
}

TEST(ImageRelabel, AShortPaletteBlockIsRewrittenOnlyAsFarAsItReaches)
{
  Image image;
  ASSERT_EQ(
      image.AttachDib(ShortPaletteDib(4, 2, {Quad(0, 0, 0), Quad(255, 255, 255)}, 1), WholeRect, 0, 0, PF::Indexed8)
          .GetCode(),
      0u);
  // Rows are stored bottom-up, so row 1 directly follows the palette and would be the first to be
  // damaged. A full ramp needs 1024 bytes, while the whole block has 56.
  SetRow(image, 1, {0, 1, 0, 1});
  EXPECT_TRUE(RelabelGreyIndexedImage(image));
  EXPECT_EQ(image.GetViewFormat(), PF::Grey8);
  EXPECT_EQ(image.GetPaletteCount(), 256);
  // The ramp stopped at the block's two slots: the bottom row, stored right
  // after them, holds the remapped indices, not ramp entries.
  EXPECT_EQ(RowOf(image, 0, 4), Bytes(4, 255));
  EXPECT_EQ(RowOf(image, 1, 4), (Bytes{0, 255, 0, 255}));
}

// ---------------------------------------------------------------------------
// ConvertToGrey

TEST(ImageConvertToGrey, ColourImagesTakeTheWeightedGrey)
{
  Image bgr = Make(PF::Bgr24, 3, 1);
  // In blue, green, red order with weights 11, 59 and 30 in a hundred, truncated: red gives 76.5,
  // cut to 76, blue 28.05, cut to 28, and the third pixel 8760 / 100 = 87. Fill uses other
  // weights, 28, 151 and 77 in 256, under which pure blue would be 27, so the two are not
  // interchangeable.
  SetRow(bgr, 0, {0, 0, 255, 255, 0, 0, 40, 80, 120});
  Image grey;
  ASSERT_EQ(ConvertToGrey(nullptr, &bgr, grey).GetCode(), 0u);
  EXPECT_EQ(grey.GetStorageFormat(), PF::Grey8);
  EXPECT_EQ(RowOf(grey, 0, 3), (Bytes{76, 28, (11 * 40 + 59 * 80 + 30 * 120) / 100}));

  Image bgra = Make(PF::Bgra32, 2, 1);
  SetRow(bgra, 0, {0, 0, 255, 40, 255, 255, 255, 0});
  Image greyAlpha;
  ASSERT_EQ(ConvertToGrey(nullptr, &bgra, greyAlpha).GetCode(), 0u);
  EXPECT_EQ(greyAlpha.GetStorageFormat(), PF::GreyAlpha16);
  // Alpha is carried over and does not scale the grey: the white pixel with alpha 0 still yields
  // 255.
  EXPECT_EQ(RowOf(greyAlpha, 0, 4), (Bytes{76, 40, 255, 0}));

  // Grey images are copied, whatever the destination held.
  Image source = Make(PF::GreyAlpha16, 2, 1);
  SetRow(source, 0, {1, 2, 3, 4});
  Image copy = Make(PF::Bgr24, 5, 5);
  ASSERT_EQ(ConvertToGrey(nullptr, &source, copy).GetCode(), 0u);
  EXPECT_EQ(copy.GetStorageFormat(), PF::GreyAlpha16);
  EXPECT_EQ(RowOf(copy, 0, 4), (Bytes{1, 2, 3, 4}));

  // Converting an image into itself reads nothing it has already written.
  ASSERT_EQ(ConvertToGrey(nullptr, &bgr, bgr).GetCode(), 0u);
  EXPECT_EQ(bgr.GetStorageFormat(), PF::Grey8);
  EXPECT_EQ(RowOf(bgr, 0, 2), (Bytes{76, 28}));

  Image empty;
  EXPECT_EQ(ConvertToGrey(nullptr, nullptr, grey).GetCode(), k101);
  EXPECT_EQ(ConvertToGrey(nullptr, &empty, grey).GetCode(), k101);
}

TEST(ImageConvertToGrey, IndexedImagesBecomeGreyImagesOfTheirPaletteGreys)
{
  // With the same weights the four entries have the greys 76, 28, 10 and 150, which are the values
  // expected in the table below.
  const std::vector<RGBQUAD> palette = {Quad(255, 0, 0), Quad(0, 0, 255), Quad(10, 10, 10), Quad(0, 255, 0)};
  struct Case {
    std::int32_t format;
    Bytes row;   // indices 0, 1, 2, 3 in that format
    Bytes greys; // the result's first row
    std::int32_t result;
  };
  // The alpha bytes 9, 8, 7 and 6 pass through unchanged. 0x50 is 0101 in its upper half, so the
  // 1-bit row reads indices 0, 1, 0, 1 and reaches only the first two entries.
  const Case cases[] = {
      {PF::Indexed8, {0, 1, 2, 3}, {76, 28, 10, 150}, PF::Grey8},
      {PF::IndexedAlpha16, {0, 9, 1, 8, 2, 7, 3, 6}, {76, 9, 28, 8, 10, 7, 150, 6}, PF::GreyAlpha16},
      // 1- and 4-bit indices have no grey form of their own: they become Grey8.
      {PF::Indexed4, {0x01, 0x23}, {76, 28, 10, 150}, PF::Grey8},
      {PF::Indexed1, {0x50}, {76, 28, 76, 28}, PF::Grey8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format);
    Image source = Make(c.format, 4, 2, palette);
    SetRow(source, 0, c.row);
    Image grey;
    ASSERT_EQ(ConvertToGrey(nullptr, &source, grey).GetCode(), 0u);
    EXPECT_EQ(grey.GetStorageFormat(), c.result);
    EXPECT_EQ(grey.GetViewFormat(), c.result);
    EXPECT_EQ(RowOf(grey, 0, static_cast<int>(c.greys.size())), c.greys);
    // The greys go into a separate image, so neither the palette nor the indices of the source may
    // be rewritten on the way.
    EXPECT_TRUE(SameQuad(source.GetPalette()[0], palette[0])) << "the source keeps its colours";
  }
}

TEST(ImageConvertToGrey, CancellingLeavesTheDestinationEmpty)
{
  ProgressContext root;
  // A non-zero return asks for cancellation, so the conversion is stopped the first time it
  // consults the callback.
  root.SetCancelCallback([](ProgressContext&) { return 1; });
  // Covers colour with and without alpha, 8-bit indices and indices smaller than a byte, since a
  // cancelled conversion must end the same way for each of them.
  const std::int32_t formats[] = {PF::Bgr24, PF::Bgra32, PF::Indexed8, PF::Indexed4};
  for (std::int32_t format : formats) {
    SCOPED_TRACE(testing::Message() << "format " << format);
    Image source = Make(format, 4, 3);
    // Has pixels of the matching format and size beforehand, so the check below proves that they
    // were dropped and not simply left in place.
    Image grey = Make(PF::Grey8, 4, 3);
    EXPECT_EQ(ConvertToGrey(&root, &source, grey).GetCode(), k100);
    EXPECT_FALSE(grey.HasPixels());
  }
}

// ---------------------------------------------------------------------------
// UnpremultiplyImage

TEST(ImageUnpremultiply, DividesColourByAlphaInPlace)
{
  Image greyAlpha = Make(PF::GreyAlpha16, 3, 1);
  // 64 * 255 / 128 = 127.5 comes out as 128, so the division rounds to nearest where
  // premultiplying truncates.
  SetRow(greyAlpha, 0, {64, 128, 77, 0, 77, 255});
  EXPECT_TRUE(UnpremultiplyImage(greyAlpha));
  EXPECT_EQ(RowOf(greyAlpha, 0, 6), (Bytes{128, 128, 77, 0, 77, 255})) << "alpha 0 and 255 are left alone";

  const std::int32_t formats[] = {PF::Bgra32, PF::PremultipliedBgra32};
  for (std::int32_t format : formats) {
    SCOPED_TRACE(testing::Message() << "format " << format);
    Image image = Make(format, 3, 2);
    // With alpha 128, 100 becomes 199.2, stored as 199, and 50 becomes 99.6, stored as 100. Unlike
    // GreyAlpha16, where the grey under alpha 0 survives, these formats set the colour of a fully
    // transparent pixel to 0.
    for (int y = 0; y < 2; ++y)
      SetRow(image, y, {100, 50, 25, 128, 9, 9, 9, 0, 9, 8, 7, 255});
    EXPECT_TRUE(UnpremultiplyImage(image));
    // A caller has to relabel a PremultipliedBgra32 image itself if its format is to match the new
    // content.
    EXPECT_EQ(image.GetStorageFormat(), format) << "the label stays";
    for (int y = 0; y < 2; ++y)
      EXPECT_EQ(RowOf(image, y, 12), (Bytes{199, 100, 50, 128, 0, 0, 0, 0, 9, 8, 7, 255})) << y;
  }

  Image bgr = Make(PF::Bgr24, 1, 1);
  Image empty;
  // Without an alpha channel or without pixels there is nothing to divide, which is reported as
  // false.
  EXPECT_FALSE(UnpremultiplyImage(bgr));
  EXPECT_FALSE(UnpremultiplyImage(empty));
}

} // namespace
