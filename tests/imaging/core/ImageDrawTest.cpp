/*
 * Checks how an image is handed to GDI: the header and colour table that describe it, the pointer
 * to its pixel array, and the finished drawing. GetBitmapInfoHeader follows the visible format,
 * whereas GetDibBits and Draw need stored rows that already form a plain bottom-up bitmap, and
 * refuse views and narrowed rectangles. InfoBuffer supplies memory for header and table; Canvas
 * supplies a drawing target whose pixels can be compared as a list. Descriptions and pixel
 * pointers fail with a returned code, while Draw throws.
 */
#include "imaging/core/Image.h"

#include "platform/gdi/Gdi.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using imaging_test::Make;
using imaging_test::Quad;
using imaging_test::Row;
using imaging_test::SetRow;
using imaging_test::ThrownCode;

using PF = PixelFormat;
using Bytes = std::vector<std::uint8_t>;
using Colours = std::vector<std::uint32_t>; // 0xRRGGBB, top row first

constexpr auto k101 = static_cast<std::uint32_t>(kErrInvalidArgument);
constexpr auto k110 = static_cast<std::uint32_t>(kErrWrongState);
// A colour with three different non-zero bytes, so untouched canvas pixels stand apart from the
// drawn ones and a swapped channel order would show.
constexpr std::uint32_t kBackground = 0x123456;

// A BITMAPINFO with room for a full colour table, 4-byte aligned.
struct InfoBuffer {
  // Rounds up to whole words; the default of 1064 bytes, a 40-byte header plus 256 entries of
  // four, makes 266. The 0xCD fill makes an entry that was not written differ from one that was
  // zeroed.
  explicit InfoBuffer(std::size_t bytes = 40 + 4 * 256) : words((bytes + 3) / 4, 0xCDCDCDCDu) {}
  BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(words.data()); }
  RGBQUAD Entry(int i) const
  {
    // The table starts right after the 40-byte header, so entry 2 lies at byte 48. Copying the
    // bytes out avoids reading the words through an unrelated type.
    RGBQUAD q;
    std::memcpy(&q, reinterpret_cast<const BYTE*>(words.data()) + 40 + 4 * i, 4);
    return q;
  }
  std::vector<std::uint32_t> words;
};

// A memory DC drawing into a 32-bit DIB section filled with kBackground; its
// pixels are read back through GetDIBits.
class Canvas {
public:
  Canvas(int width, int height) : width_(width), height_(height)
  {
    dc_ = CreateCompatibleDC(nullptr);
    InfoBuffer info = Header(width, height);
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, info.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
    EXPECT_NE(bitmap_, nullptr);
    // EXPECT_NE records a failure without stopping, so the loop tests bits itself and does not
    // write through null.
    for (int i = 0; bits && i < width * height; ++i)
      WriteLE32(static_cast<BYTE*>(bits) + 4 * i, kBackground);
    // The previous object is kept because the destructor must select it back: GDI does not delete
    // a bitmap while it is selected into a DC.
    old_ = SelectObject(dc_, bitmap_);
  }
  ~Canvas()
  {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  // The canvas owns its DC and bitmap; a copy would delete both a second time.
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC Dc() const { return dc_; }

  Colours Pixels() const
  {
    InfoBuffer info = Header(width_, height_);
    // Rows of 32-bit pixels are multiples of four bytes already, so no padding is counted.
    Bytes bytes(static_cast<std::size_t>(width_ * height_ * 4));
    EXPECT_EQ(GetDIBits(dc_, bitmap_, 0, static_cast<UINT>(height_), bytes.data(), info.Info(), DIB_RGB_COLORS),
              height_);
    Colours colours;
    // Blue is the lowest byte in memory, so a little-endian read yields 0xRRGGBB. The mask drops
    // the fourth byte, which is no part of the colour.
    for (int i = 0; i < width_ * height_; ++i)
      colours.push_back(ReadLE32(bytes.data() + 4 * i) & 0xFFFFFF);
    return colours;
  }

private:
  // 32 bits, top-down.
  static InfoBuffer Header(int width, int height)
  {
    InfoBuffer info;
    BITMAPINFOHEADER& h = info.Info()->bmiHeader;
    // Clears the 0xCD fill from the header fields that are not set below.
    h = BITMAPINFOHEADER{};
    h.biSize = 40;
    h.biWidth = width;
    // A negative height means top-down rows, so index 0 is the top left pixel both when filling
    // and when reading back.
    h.biHeight = -height;
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    return info;
  }

  int width_, height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

std::uint32_t CodeThrownByDraw(Image& image, HDC dc)
{
  return ThrownCode([&] { image.Draw(dc, 0, 0); });
}

// ---------------------------------------------------------------------------
// Header, colour table and pixel array

TEST(ImageBitmapInfo, HeaderDescribesTheVisibleFormat)
{
  Image bgr = Make(PF::Bgr24, 5, 3);
  Image indexed = Make(PF::Indexed8, 3, 2, {Quad(1, 2, 3), Quad(4, 5, 6), Quad(7, 8, 9)});
  Image greyAlpha = Make(PF::GreyAlpha16, 2, 2);
  Image seenAsBgra = Make(PF::Bgr24, 5, 3);
  ASSERT_EQ(seenAsBgra.ViewAsFormat(PF::Bgra32, kViewReadOnly).GetCode(), 0u);
  Image nibbleParent = Make(PF::Indexed4, 16, 2);
  Image nibbles;
  ASSERT_EQ(nibbles.ShareRect(nibbleParent, 1, 0, 4, 2, false).GetCode(), 0u);

  struct Case {
    const char* what;
    Image* image;
    LONG width;
    WORD bitCount;
    DWORD sizeImage;
    DWORD clrUsed;
    DWORD clrImportant;
  };
  // Image sizes use rows padded to four bytes: five Bgr24 pixels take 15, stored as 16, times 3
  // rows. Seen as Bgra32 the same image counts 5 * 4 = 20 a row. The nibble image has three pixels
  // but starts at pixel 1 of a byte, so its bitmap is 1 + 3 = 4 wide. A palette of 3 still
  // announces a full table of 256 and reports 3 as important.
  const Case cases[] = {
      {"Bgr24", &bgr, 5, 24, 3 * 16, 0, 0},
      {"Indexed8 with 3 entries", &indexed, 3, 8, 2 * 4, 256, 3},
      {"GreyAlpha16", &greyAlpha, 2, 16, 2 * 4, 256, 256},
      {"Bgr24 seen as Bgra32", &seenAsBgra, 5, 32, 3 * 20, 0, 0},
      {"Indexed4 from pixel 1: the x offset widens the bitmap", &nibbles, 4, 4, 2 * 4, 16, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BITMAPINFOHEADER h;
    // A field the call leaves unset keeps 0xCD bytes and fails the comparisons.
    std::memset(&h, 0xCD, sizeof h);
    c.image->GetBitmapInfoHeader(&h);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, c.width);
    EXPECT_EQ(h.biHeight, c.image->GetHeight()) << "positive: bottom-up";
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, c.bitCount);
    EXPECT_EQ(h.biCompression, BI_RGB);
    EXPECT_EQ(h.biSizeImage, c.sizeImage);
    EXPECT_EQ(h.biXPelsPerMeter, 0);
    EXPECT_EQ(h.biYPelsPerMeter, 0);
    EXPECT_EQ(h.biClrUsed, c.clrUsed);
    EXPECT_EQ(h.biClrImportant, c.clrImportant);
  }
}

TEST(ImageBitmapInfo, ColourTableAndItsSize)
{
  Image indexed = Make(PF::Indexed8, 3, 2, {Quad(1, 2, 3), Quad(4, 5, 6), Quad(7, 8, 9)});
  InfoBuffer small(300);
  EXPECT_EQ(indexed.GetBitmapInfo(small.Info(), 300).GetCode(), k101) << "1064 bytes are needed";
  // One byte short of 40 + 256 * 4. The buffer really holds only 300 bytes, so the refusal has to
  // come before the full table is written.
  EXPECT_EQ(indexed.GetBitmapInfo(small.Info(), 1063).GetCode(), k101);
  EXPECT_EQ(indexed.GetBitmapInfo(nullptr, 1064).GetCode(), k101);

  InfoBuffer info;
  ASSERT_EQ(indexed.GetBitmapInfo(info.Info(), 1064).GetCode(), 0u);
  EXPECT_EQ(info.Info()->bmiHeader.biBitCount, 8);
  // Quad takes red, green, blue, while RGBQUAD stores blue first; checking both ends catches a
  // swap.
  EXPECT_EQ(info.Entry(2).rgbRed, 7);
  EXPECT_EQ(info.Entry(2).rgbBlue, 9);
  for (int i = 3; i < 256; ++i)
    ASSERT_EQ(info.Entry(i).rgbRed | info.Entry(i).rgbGreen | info.Entry(i).rgbBlue | info.Entry(i).rgbReserved, 0)
        << "entry " << i << " past the palette is zeroed";

  // Grey formats hand out the grey ramp; 1 bit needs two entries; colour none.
  Image grey = Make(PF::Grey8, 2, 2);
  // The buffer still holds the previous table, whose entry 200 was zero, so finding 200 there
  // shows that the ramp was written.
  ASSERT_EQ(grey.GetBitmapInfo(info.Info(), 1064).GetCode(), 0u);
  EXPECT_EQ(info.Entry(200).rgbGreen, 200);
  Image bits = Make(PF::Indexed1, 2, 2);
  // Two entries need 40 + 2 * 4 = 48 bytes, so 47 is the largest size refused.
  EXPECT_EQ(bits.GetBitmapInfo(info.Info(), 47).GetCode(), k101);
  EXPECT_EQ(bits.GetBitmapInfo(info.Info(), 48).GetCode(), 0u);
  Image bgr = Make(PF::Bgr24, 2, 2);
  EXPECT_EQ(bgr.GetBitmapInfo(info.Info(), 40).GetCode(), 0u);

  // The buffer is large enough, so the code reports the empty image's state and not a bad
  // argument.
  EXPECT_EQ(Image().GetBitmapInfo(info.Info(), 1064).GetCode(), k110);
}

TEST(ImageBitmapInfo, DibBitsOnlyForPlainBottomUpRows)
{
  Image image = Make(PF::Bgr24, 5, 3);
  std::uint8_t* bits = nullptr;
  ASSERT_EQ(image.GetDibBits(&bits).GetCode(), 0u);
  EXPECT_EQ(bits, Row(image, 2)) << "the bottom row has the lowest address";

  Image lowerRows;
  // Dropping the top row keeps the full width and therefore the row spacing, and the last row is
  // still the parent's row 2.
  ASSERT_EQ(lowerRows.ShareRect(image, 0, 1, 5, 3, false).GetCode(), 0u);
  ASSERT_EQ(lowerRows.GetDibBits(&bits).GetCode(), 0u);
  EXPECT_EQ(bits, Row(image, 2));

  Image narrower;
  ASSERT_EQ(narrower.ShareRect(image, 1, 0, 4, 3, false).GetCode(), 0u);
  EXPECT_EQ(narrower.GetDibBits(&bits).GetCode(), k110) << "rows of 12 bytes would be padded to 12, not 16";

  // The same pixels were accepted above; the view alone causes the refusal, since the stored bytes
  // no longer match the visible format.
  Image viewed = image;
  ASSERT_EQ(viewed.ViewAsFormat(PF::Bgra32, kViewReadOnly).GetCode(), 0u);
  EXPECT_EQ(viewed.GetDibBits(&bits).GetCode(), k110);

  // Declared before the image attached to it, so it is destroyed after that image. The positive
  // step of 16 puts row 0 at the lowest address, which is top-down.
  std::vector<std::uint8_t> memory(16 * 3);
  Image topDown;
  ASSERT_EQ(topDown.AttachMemory(ImageMemoryLayout{PF::Bgr24, 5, 3, memory.data(), 16}).GetCode(), 0u);
  EXPECT_EQ(topDown.GetDibBits(&bits).GetCode(), k110);

  EXPECT_EQ(Image().GetDibBits(&bits).GetCode(), k110);
}

// ---------------------------------------------------------------------------
// Drawing

TEST(ImageDraw, DrawsEachFormatInItsOwnColours)
{
  const std::vector<RGBQUAD> palette = {Quad(255, 0, 0), Quad(0, 128, 255), Quad(10, 20, 30), Quad(1, 2, 3)};
  struct Case {
    const char* what;
    std::int32_t format;
    Bytes top, bottom;
    std::uint32_t expected[4]; // top left, top right, bottom left, bottom right
  };
  // Bgr24 bytes 1, 2, 3 read as 0x030201. In the 16-bit formats the first byte is the grey or
  // index and the second is alpha, which drawing ignores: 100 with alpha 50 comes out as full
  // 0x646464, and index 0 with alpha 128 as plain 0xFF0000.
  const Case cases[] = {
      {"Bgr24", PF::Bgr24, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {0x030201, 0x060504, 0x090807, 0x0C0B0A}},
      {"Indexed8", PF::Indexed8, {0, 1}, {2, 3}, {0xFF0000, 0x0080FF, 0x0A141E, 0x010203}},
      // 16-bit pixels are grey or index plus alpha, never 5-5-5 colour.
      {"GreyAlpha16", PF::GreyAlpha16, {100, 50, 200, 255}, {0, 0, 255, 7}, {0x646464, 0xC8C8C8, 0x000000, 0xFFFFFF}},
      {"IndexedAlpha16", PF::IndexedAlpha16, {3, 255, 2, 9}, {1, 0, 0, 128}, {0x010203, 0x0A141E, 0x0080FF, 0xFF0000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image image = Make(c.format, 2, 2, PF::IsIndexed(c.format) ? palette : std::vector<RGBQUAD>{});
    SetRow(image, 0, c.top);
    SetRow(image, 1, c.bottom);
    Canvas canvas(4, 3);
    // Zero sizes: the image's own.
    ASSERT_EQ(image.Draw(canvas.Dc(), 1, 1, 0, 0, 0, 0, 0, 0).GetCode(), 0u);
    const std::uint32_t b = kBackground;
    // The canvas is 4 wide and 3 high, and the 2 by 2 image starts at (1, 1): five background
    // pixels come first, then two image pixels, two of background, two more of the image and one
    // last background pixel.
    const Colours expected = {b, b, b, b, b, c.expected[0], c.expected[1], b, b, c.expected[2], c.expected[3], b};
    EXPECT_EQ(canvas.Pixels(), expected);
  }
}

TEST(ImageDraw, SizesScaleAndSelect)
{
  Image image = Make(PF::Bgr24, 2, 2);
  SetRow(image, 0, {0x11, 0, 0, 0x22, 0, 0});
  SetRow(image, 1, {0x33, 0, 0, 0x44, 0, 0});

  Canvas doubled(4, 4);
  // Doubling both directions turns a pixel into a 2 by 2 block of the same value, with no blending
  // at the borders. Only blue is set, so the values read back as 0x11 to 0x44.
  ASSERT_EQ(image.Draw(doubled.Dc(), 0, 0, 4, 4).GetCode(), 0u);
  EXPECT_EQ(doubled.Pixels(),
            (Colours{0x11, 0x11, 0x22, 0x22, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x44, 0x44, 0x33, 0x33, 0x44, 0x44}));

  // The right-hand column only: source width 1 from x 1, the height the image's.
  Canvas column(2, 2);
  // The arguments after the DC are the target position and size, then the source position and
  // size. Both zero heights become 2, so 0x22 and 0x44 fill the left column and the right one
  // stays background.
  ASSERT_EQ(image.Draw(column.Dc(), 0, 0, 1, 0, 1, 0, 1, 0).GetCode(), 0u);
  EXPECT_EQ(column.Pixels(), (Colours{0x22, kBackground, 0x44, kBackground}));
}

TEST(ImageDraw, ImagesThatAreNoPlainBitmapAreThrown)
{
  Canvas canvas(4, 4);
  Image empty;
  EXPECT_EQ(CodeThrownByDraw(empty, canvas.Dc()), k110);

  Image parent = Make(PF::Bgr24, 5, 3);
  Image narrower;
  ASSERT_EQ(narrower.ShareRect(parent, 1, 0, 4, 3, false).GetCode(), 0u);
  EXPECT_EQ(CodeThrownByDraw(narrower, canvas.Dc()), k110);

  Image greyAlpha = Make(PF::GreyAlpha16, 4, 2);
  // The stored format can be drawn by itself, as the test of each format shows, so it is the view
  // that makes Draw throw.
  ASSERT_EQ(greyAlpha.ViewAsFormat(PF::Bgra32, kViewReadOnly).GetCode(), 0u);
  EXPECT_EQ(CodeThrownByDraw(greyAlpha, canvas.Dc()), k110) << "a format view is not the stored bitmap";
  // None of the three refused calls may have touched the 4 by 4 canvas before throwing.
  EXPECT_EQ(canvas.Pixels(), Colours(16, kBackground));
}

} // namespace
