/*
 * Checks the blits that zoom an image, lay one with alpha over a checkerboard, or blend one over a
 * GDI bitmap, by comparing the result with pixel values worked out independently in the test. Most
 * sources are synthetic pictures whose bytes encode their own column and row, so a wrong source
 * pixel shows up as a wrong value. The fixture initialises the imaging library before each test.
 * DrawImageAlpha is observed through in-memory DIB canvases whose pixels can be read directly. The
 * last test compares nothing and writes a sheet of sample results to a PNG file for viewing.
 */
#include "imaging/pixel/ImageBlit.h"

#include "imaging/core/Color.h"
#include "imaging/core/Image.h"
#include "imaging/core/PngFile.h"
#include "imaging/pixel/LibraryTables.h"
#include "platform/gdi/Gdi.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

using imaging_test::MakeImage;
using imaging_test::PixelBytes;

using PF = PixelFormat;
using Bytes = std::vector<std::uint8_t>;

// Colours of this type keep red in the low byte, so 0xC3CDD0 below is blue C3, green CD, red D0.
// The DIB colours further down use the opposite order.
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kPreviewGrey = 0xC3CDD0;

class ImageBlitTest : public testing::Test {
protected:
  // A fatal assertion in SetUp keeps the test body from running, so no blit is tried after a
  // failed initialisation. It runs before every test, so repeated initialisation in one process
  // has to return 0 as well.
  void SetUp() override { ASSERT_EQ(InitImagingLibrary(), 0); }
};

// Every pixel tells its own position: B = x, G = y, R = x + y (mod 256).
Image Positions(int width, int height)
{
  // The casts wrap, so positions repeat every 256 pixels: column 300 is stored as 44. Tests on
  // wider images either compare two images or store the column in two bytes.
  return MakeImage(PF::Bgr24, width, height, [](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(x);
    p[1] = static_cast<std::uint8_t>(y);
    p[2] = static_cast<std::uint8_t>(x + y);
  });
}

// The three bytes of a pixel of a Bgr24 image.
Bytes Bgr(Image& image, int x, int y)
{
  return {imaging_test::ByteAt(image, x, y, 0), imaging_test::ByteAt(image, x, y, 1),
          imaging_test::ByteAt(image, x, y, 2)};
}

// The visible rectangle is far larger than any zoomed image here, so nothing is cut and the whole
// result can be compared. Zoomed pixel x must show source column floor(x / zoom): at zoom 3 column
// 17 shows 5, at zoom 0.5 column 1 shows 2.
TEST_F(ImageBlitTest, ZoomedPixelsAreTheNearestSourcePixels)
{
  Image source = Positions(6, 4);
  struct Case {
    double zoom;
    int width, height; // of the zoomed image
  };
  for (const Case c : {Case{1.0, 6, 4}, Case{2.0, 12, 8}, Case{0.5, 3, 2}, Case{3.0, 18, 12}}) {
    SCOPED_TRACE(c.zoom);
    Image out;
    // Starts at -1 so that the expected 0, 0 proves the blit wrote the origin.
    POINT origin{-1, -1};
    ASSERT_TRUE(BlitImageZoomed(source, RECT{0, 0, 6, 4}, RECT{0, 0, 1000, 1000}, c.zoom, out, &origin));
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    // Format and size are fatal checks because the loops below read three bytes per pixel over
    // exactly this area.
    ASSERT_EQ(out.GetViewFormat(), PF::Bgr24);
    ASSERT_EQ(out.GetWidth(), c.width);
    ASSERT_EQ(out.GetHeight(), c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const int sx = static_cast<int>(std::floor(x / c.zoom));
        const int sy = static_cast<int>(std::floor(y / c.zoom));
        ASSERT_EQ(Bgr(out, x, y), Bgr(source, sx, sy)) << x << "," << y;
      }
  }
}

// At zoom 2 the source part covers zoomed columns 4 to 16 and rows 2 to 18, right and bottom
// excluded. Intersected with the window this leaves columns 5 to 13 and rows 2 to 7, hence 8 x 5
// pixels at origin (5, 2). Zoomed coordinates count from the image's corner, not from that of the
// source part, so output column 0 shows source column 5 / 2 = 2.
TEST_F(ImageBlitTest, OnlyTheVisiblePartIsMadeAndItsOriginGiven)
{
  Image source = Positions(10, 10);
  Image out;
  POINT origin{};
  // Zoom 2 of the image's columns 2..7 and rows 1..8, seen through a window
  // that cuts it on every side.
  ASSERT_TRUE(BlitImageZoomed(source, RECT{2, 1, 8, 9}, RECT{5, 0, 13, 7}, 2.0, out, &origin));
  EXPECT_EQ(origin.x, 5);
  EXPECT_EQ(origin.y, 2);
  ASSERT_EQ(out.GetWidth(), 8);
  ASSERT_EQ(out.GetHeight(), 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(Bgr(out, x, y), Bgr(source, (x + 5) / 2, (y + 2) / 2));
}

// Grey stays grey, while palette indices are resolved to Bgr24 colours. The same output image
// takes both results, so a blit has to replace an earlier picture of another format and size. A
// null origin is accepted.
TEST_F(ImageBlitTest, GreyAndIndexedSourcesWorkInTheirWorkFormats)
{
  Image grey =
      MakeImage(PF::Grey8, 3, 2, [](int x, int y, std::uint8_t* p) { *p = static_cast<std::uint8_t>(10 * x + y); });
  Image out;
  ASSERT_TRUE(BlitImageZoomed(grey, RECT{0, 0, 3, 2}, RECT{0, 0, 9, 9}, 1.0, out, nullptr));
  EXPECT_EQ(out.GetViewFormat(), PF::Grey8);
  EXPECT_EQ(PixelBytes(out), (Bytes{0, 10, 20, 1, 11, 21}));

  const std::vector<RGBQUAD> palette = {imaging_test::Quad(1, 2, 3), imaging_test::Quad(40, 50, 60)};
  Image indexed = MakeImage(
      PF::Indexed8, 2, 1, [](int x, int, std::uint8_t* p) { *p = static_cast<std::uint8_t>(x); }, palette.data(), 2);
  ASSERT_TRUE(BlitImageZoomed(indexed, RECT{0, 0, 2, 1}, RECT{0, 0, 9, 9}, 2.0, out, nullptr));
  EXPECT_EQ(out.GetViewFormat(), PF::Bgr24);
  // The 2 x 1 source becomes 4 x 2: each palette colour appears twice in a row and the row itself
  // twice. Palette entry (1, 2, 3) is red, green, blue and therefore comes out as bytes 3, 2, 1.
  EXPECT_EQ(PixelBytes(out),
            (Bytes{3, 2, 1, 3, 2, 1, 60, 50, 40, 60, 50, 40, 3, 2, 1, 3, 2, 1, 60, 50, 40, 60, 50, 40}));
  // The caller's view is left as it was.
  EXPECT_EQ(indexed.GetViewFormat(), PF::Indexed8);
}

// A refused blit must return false and leave both the old picture and the old origin alone. Both
// blits run through the same cases, the checkerboard one with a source that has alpha because it
// refuses others.
TEST_F(ImageBlitTest, NothingVisibleOrAnUnusableZoomLeavesTheDestination)
{
  Image source = Positions(8, 8);
  Image alpha = imaging_test::Uniform(PF::Bgra32, 8, 8, {1, 2, 3, 4});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    RECT visible;
    double zoom;
  };
  // Right and bottom edges are exclusive, so a window starting at 16 misses the 16 zoomed columns
  // of an 8-pixel image at zoom 2. The negative zoom gets a window reaching to -100, so that it is
  // not refused merely for lying out of sight. At zoom 3e8 the width would be 2.4e9, above the
  // 32-bit limit of 2147483647.
  const Case cases[] = {
      {"visible right of the image", {16, 0, 40, 40}, 2.0},
      {"visible above the image", {0, -10, 16, 0}, 2.0},
      {"empty visible rectangle", {3, 3, 3, 9}, 1.0},
      {"zoom 0", {0, 0, 100, 100}, 0.0},
      {"negative zoom", {-100, -100, 100, 100}, -1.0},
      {"zoom 0.00001", {0, 0, 100, 100}, 0.00001},
      {"zoom just under 0.0001", {0, 0, 100, 100}, 0.0000999},
      {"NaN zoom", {0, 0, 100, 100}, nan},
      {"infinite zoom", {0, 0, 100, 100}, inf},
      {"zoom past 32-bit coordinates", {0, 0, 100, 100}, 3e8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Recognisable values in the picture and the origin, so that any write by a refused call is
    // noticed.
    Image out = imaging_test::Uniform(PF::Bgr24, 1, 1, {7, 8, 9});
    POINT origin{42, 43};
    EXPECT_FALSE(BlitImageZoomed(source, RECT{0, 0, 8, 8}, c.visible, c.zoom, out, &origin));
    EXPECT_FALSE(
        BlitImageOnChecker(alpha, RECT{0, 0, 8, 8}, c.visible, c.zoom, out, &origin, 10, kWhite, kPreviewGrey));
    EXPECT_EQ(PixelBytes(out), (Bytes{7, 8, 9}));
    EXPECT_EQ(origin.x, 42);
    EXPECT_EQ(origin.y, 43);
  }
  // The smallest zoom that is taken: one pixel of a 10,000-pixel image.
  Image wide = Positions(10000, 1);
  Image out;
  // 10000 x 0.0001 is exactly one pixel, which shows that the lower limit itself is included.
  EXPECT_TRUE(BlitImageZoomed(wide, RECT{0, 0, 10000, 1}, RECT{0, 0, 10, 10}, 0.0001, out, nullptr));
  EXPECT_EQ(out.GetWidth(), 1);
}

// The zoom blit takes no format with alpha, and the checkerboard blit takes neither formats
// without alpha nor premultiplied colour. PremultipliedBgra32 is therefore refused by both.
TEST_F(ImageBlitTest, FormatsEachBlitRefuses)
{
  Image out;
  for (std::int32_t format : {PF::Bgra32, PF::GreyAlpha16, PF::PremultipliedBgra32}) {
    Image source = imaging_test::Make(format, 2, 2);
    EXPECT_FALSE(BlitImageZoomed(source, RECT{0, 0, 2, 2}, RECT{0, 0, 2, 2}, 1.0, out, nullptr)) << format;
  }
  for (std::int32_t format : {PF::Grey8, PF::Bgr24, PF::PremultipliedBgra32, PF::Indexed8}) {
    Image source = imaging_test::Make(format, 2, 2);
    EXPECT_FALSE(
        BlitImageOnChecker(source, RECT{0, 0, 2, 2}, RECT{0, 0, 2, 2}, 1.0, out, nullptr, 10, kWhite, kPreviewGrey))
        << format;
  }
  Image alpha = imaging_test::Make(PF::Bgra32, 2, 2);
  // The format is right here; the call fails on the square size of 0, which could not divide a
  // position into squares.
  EXPECT_FALSE(
      BlitImageOnChecker(alpha, RECT{0, 0, 2, 2}, RECT{0, 0, 2, 2}, 1.0, out, nullptr, 0, kWhite, kPreviewGrey));
  // One output image went through all the refused calls, so this shows that none of them created
  // pixels.
  EXPECT_FALSE(out.HasPixels());
}

// At zoom 10 the image is 300000 columns wide, beyond what 16 bits can count. The window asks for
// columns up to 300500 but is cut at 300000, leaving 1000, while rows 5 to 25 fit within the 30
// zoomed rows.
TEST_F(ImageBlitTest, FarEndOfAWideImageAtZoomTen)
{
  // 30,000 columns, each telling its number in B (low) and G (high).
  Image source = MakeImage(PF::Bgr24, 30000, 3, [](int x, int y, std::uint8_t* p) {
    // One byte cannot tell 30,000 columns apart, so the number is split: column 29999 is 0x752F,
    // stored as 0x2F and 0x75.
    p[0] = static_cast<std::uint8_t>(x);
    p[1] = static_cast<std::uint8_t>(x >> 8);
    p[2] = static_cast<std::uint8_t>(y);
  });
  Image out;
  POINT origin{};
  ASSERT_TRUE(BlitImageZoomed(source, RECT{0, 0, 30000, 3}, RECT{299000, 5, 300500, 25}, 10.0, out, &origin));
  EXPECT_EQ(origin.x, 299000);
  EXPECT_EQ(origin.y, 5);
  ASSERT_EQ(out.GetWidth(), 1000);
  ASSERT_EQ(out.GetHeight(), 20);
  // Checking every seventh column keeps the loop short and still meets different positions within
  // the ten-pixel blocks. It ends at 994, so the very last column gets its own check below.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 1000; x += 7) {
      const int column = (299000 + x) / 10;
      ASSERT_EQ(Bgr(out, x, y), (Bytes{static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(column >> 8),
                                       static_cast<std::uint8_t>((5 + y) / 10)}));
    }
  // The last column of the image fills the last ten zoomed columns.
  EXPECT_EQ(Bgr(out, 999, 0), (Bytes{static_cast<std::uint8_t>(29999), static_cast<std::uint8_t>(29999 >> 8), 0}));
}

// 30000 x 1.00005 is 30001.5, giving a zoomed width of 30002. With the truncated step, zoomed
// column 30001 would lead to source column 30001, but the last one is 29999, so the column has to
// be held there.
TEST_F(ImageBlitTest, TruncatedStepNeverReadsPastTheImage)
{
  // 1.00005 truncates to a step of 10000: the zoomed image is two columns
  // wider than the columns the step reaches.
  Image source = Positions(30000, 1);
  Image out;
  ASSERT_TRUE(BlitImageZoomed(source, RECT{0, 0, 30000, 1}, RECT{29990, 0, 40000, 1}, 1.00005, out, nullptr));
  ASSERT_EQ(out.GetWidth(), 30002 - 29990);
  EXPECT_EQ(Bgr(out, out.GetWidth() - 1, 0), Bgr(source, 29999, 0));
}

// The source colour is 9, 9, 9 at alpha 0, so any trace of it in the result would show that clear
// pixels leak. Squares keep a side of 10 result pixels at both zooms; they are not scaled with the
// image.
TEST_F(ImageBlitTest, TransparentImageGivesThePureCheckerboard)
{
  Image clear = imaging_test::Uniform(PF::Bgra32, 25, 23, {9, 9, 9, 0});
  for (double zoom : {1.0, 2.0}) {
    Image out;
    ASSERT_TRUE(BlitImageOnChecker(clear, RECT{0, 0, 25, 23}, RECT{0, 0, 100, 100}, zoom, out, nullptr, 10, kWhite,
                                   kPreviewGrey));
    ASSERT_EQ(out.GetViewFormat(), PF::Bgr24);
    for (int y = 0; y < out.GetHeight(); ++y)
      for (int x = 0; x < out.GetWidth(); ++x) {
        // Squares whose column and row numbers add up to an even number take the second colour
        // passed, the others the first. Pixel (12, 3) lies in square (1, 0) and is white.
        const COLORREF c = ((x / 10 + y / 10) % 2 == 0) ? kPreviewGrey : kWhite;
        ASSERT_EQ(Bgr(out, x, y), (Bytes{GetBValue(c), GetGValue(c), GetRValue(c)})) << x << "," << y << " " << zoom;
      }
  }
  // Squares are counted from the zoomed image's origin, not the visible part's.
  Image out;
  // Result pixel (0, 0) is zoomed pixel (7, 12), in square (0, 1) and so white. Counting from the
  // visible corner would make it square (0, 0), which is grey.
  POINT origin{};
  ASSERT_TRUE(BlitImageOnChecker(clear, RECT{0, 0, 25, 23}, RECT{7, 12, 100, 100}, 1.0, out, &origin, 10, kWhite,
                                 kPreviewGrey));
  EXPECT_EQ(Bgr(out, 0, 0), (Bytes{0xFF, 0xFF, 0xFF})); // square (0, 1)
  EXPECT_EQ(Bgr(out, 3, 0), (Bytes{0xC3, 0xCD, 0xD0})); // square (1, 1)
}

TEST_F(ImageBlitTest, CheckerMixStaysBetweenPixelAndSquare)
{
  // Black at alpha 128 over white: 0 + T[255 x 127] = 127.
  Image half = imaging_test::Uniform(PF::Bgra32, 1, 1, {0, 0, 0, 128});
  Image out;
  ASSERT_TRUE(BlitImageOnChecker(half, RECT{0, 0, 1, 1}, RECT{0, 0, 1, 1}, 1.0, out, nullptr, 10, kWhite, kWhite));
  EXPECT_EQ(PixelBytes(out), (Bytes{127, 127, 127}));

  // Every source value and alpha over a dark and a light square: the mix is
  // within the table's rounding of the exact blend, opaque pixels are copied and
  // clear ones give the square. The table rounds p / 255 by (p + 128) / 255,
  // which may be 128/255 off.
  Image ramp = MakeImage(PF::Bgra32, 256, 256, [](int x, int y, std::uint8_t* p) {
    // The column sets the colour and the row sets the alpha, so blue runs through every pair of
    // value and alpha.
    p[0] = static_cast<std::uint8_t>(x);
    p[1] = static_cast<std::uint8_t>(255 - x);
    p[2] = static_cast<std::uint8_t>(x / 2);
    p[3] = static_cast<std::uint8_t>(y);
  });
  // With equal squares the expected blend does not depend on the pixel's position.
  const COLORREF square = RGB(200, 30, 77); // one colour for both kinds of square
  ASSERT_TRUE(
      BlitImageOnChecker(ramp, RECT{0, 0, 256, 256}, RECT{0, 0, 256, 256}, 1.0, out, nullptr, 10, square, square));
  const int c[3] = {GetBValue(square), GetGValue(square), GetRValue(square)};
  for (int a = 0; a < 256; ++a)
    for (int x = 0; x < 256; ++x) {
      const Bytes got = Bgr(out, x, a);
      const int s[3] = {x, 255 - x, x / 2};
      for (int ch = 0; ch < 3; ++ch) {
        // For x = 0 at alpha 128 over blue 77 this is 77 - 77 x 128 / 255 = 38.35. At alpha 0 and
        // 255 the exact value is whole, so a tolerance of about 0.502 leaves just one acceptable
        // byte.
        const double exact = c[ch] + (s[ch] - c[ch]) * a / 255.0;
        ASSERT_LE(std::abs(got[ch] - exact), 128.0 / 255 + 1e-9) << x << " a=" << a << " ch=" << ch;
      }
      if (a == 255) {
        ASSERT_EQ(got, (Bytes{static_cast<std::uint8_t>(s[0]), static_cast<std::uint8_t>(s[1]),
                              static_cast<std::uint8_t>(s[2])}));
      }
    }
}

TEST_F(ImageBlitTest, GreyWithAlphaIsSeenInColour)
{
  // Both pixels hold grey 60 and differ only in alpha. A square side of 1 puts each pixel into a
  // square of its own.
  Image grey = MakeImage(PF::GreyAlpha16, 2, 1, [](int x, int, std::uint8_t* p) {
    p[0] = 60;
    p[1] = x == 0 ? 255 : 0;
  });
  Image out;
  ASSERT_TRUE(BlitImageOnChecker(grey, RECT{0, 0, 2, 1}, RECT{0, 0, 2, 1}, 1.0, out, nullptr, 1, kWhite, kPreviewGrey));
  // The opaque grey pixel, then the white odd square.
  EXPECT_EQ(PixelBytes(out), (Bytes{60, 60, 60, 255, 255, 255}));
  EXPECT_EQ(grey.GetViewFormat(), PF::GreyAlpha16);
}

// --- DrawImageAlpha -------------------------------------------------------------

constexpr std::uint32_t kPaper = 0x204060; // 0xRRGGBB
// Written as the DIB's 32-bit words, with blue in the low byte. The spot differs from the paper so
// that tests can see where bitmap content ends up.
constexpr std::uint32_t kSpot = 0xF0E0D0;

// A 32-bit top-down DIB section selected into a memory DC.
class DibCanvas {
public:
  // Creates the DC and the section, fills the pixels with the paper colour and only then selects
  // the bitmap, ready for drawing.
  DibCanvas(int width, int height) : width_(width), height_(height)
  {
    dc_ = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = width;
    // A negative height makes the first row in memory the top one. At 32 bits per pixel rows have
    // no padding, so a pixel is found at y * width + x.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // A constructor cannot use the fatal assertions, which return from the function. Execution
    // therefore goes on after a failure, and the fill loop tests the pointer itself.
    EXPECT_NE(bitmap_, nullptr);
    bits_ = static_cast<std::uint32_t*>(bits);
    for (int i = 0; bits_ && i < width * height; ++i)
      bits_[i] = kPaper;
    // The DC's previous bitmap is kept because it has to be selected back before this one is
    // deleted.
    old_ = SelectObject(dc_, bitmap_);
  }
  ~DibCanvas()
  {
    // The order matters: GDI does not delete a bitmap while it is selected into a DC. Deleting the
    // section also frees the pixel memory that bits_ points to.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  // A copy would hold the same handles and release them a second time.
  DibCanvas(const DibCanvas&) = delete;
  DibCanvas& operator=(const DibCanvas&) = delete;

  HDC Dc() const { return dc_; }
  HBITMAP Bitmap() const { return bitmap_; }
  void Set(int x, int y, std::uint32_t rgb) { bits_[y * width_ + x] = rgb; }
  // The top byte of such a pixel carries no colour, so it is masked off before comparing. Like
  // Set, this does no bounds check; callers keep x and y inside the canvas.
  std::uint32_t At(int x, int y) const { return bits_[y * width_ + x] & 0xFFFFFF; }
  int Width() const { return width_; }
  int Height() const { return height_; }

private:
  int width_, height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  std::uint32_t* bits_ = nullptr;
};

// A 6 x 4 picture: its left half opaque red, its right half clear.
Image HalfClear()
{
  // The clear half is red too, with alpha 0. Drawing that ignored alpha would paint all six
  // columns red instead of three.
  return MakeImage(PF::Bgra32, 6, 4, [](int x, int, std::uint8_t* p) {
    p[0] = 0;
    p[1] = 0;
    p[2] = 255;
    p[3] = x < 3 ? 255 : 0;
  });
}

// The picture's position is relative to the bitmap, and the bitmap is drawn at (3, 2) on the
// target. The blend must appear only on the target, even when the picture lies partly or wholly
// off the bitmap.
TEST_F(ImageBlitTest, DrawImageAlphaBlendsOverTheBitmapAndDrawsIt)
{
  struct Case {
    const char* what;
    int x, y; // the picture on the bitmap
  };
  for (const Case c : {Case{"inside", 2, 3}, Case{"half past the right and bottom", 7, 6},
                       Case{"half past the left and top", -3, -2}, Case{"beside the bitmap", 40, 0}}) {
    SCOPED_TRACE(c.what);
    DibCanvas source(10, 8);
    // Folds the spot back into the 10 x 8 bitmap for any picture position. For "inside" it is (6,
    // 4), and for the left and top case (1, 0), both under the clear half, where the bitmap has to
    // show through.
    source.Set(c.x + 4 < 0 ? 0 : (c.x + 4) % 10, c.y + 1 < 0 ? 0 : (c.y + 1) % 8, kSpot);
    // A mark in the bottom left corner makes an upside-down result visible even where the picture
    // does not reach.
    source.Set(0, 7, kSpot);
    std::vector<std::uint32_t> before;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 10; ++x)
        before.push_back(source.At(x, y));

    DibCanvas target(14, 12);
    ASSERT_TRUE(DrawImageAlpha(target.Dc(), source.Bitmap(), HalfClear(), 255, 0, c.x, c.y, 3, 2));
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 10; ++x) {
        // At (7, 6) the red columns 7 to 9 are on the bitmap in rows 6 and 7. At (-3, -2) the red
        // half lies wholly left of it, so no red is expected and only clear columns overlap.
        const bool onPicture = x >= c.x && x < c.x + 6 && y >= c.y && y < c.y + 4;
        const bool opaque = onPicture && x - c.x < 3;
        const std::uint32_t expected = opaque ? 0xFF0000 : before[static_cast<std::size_t>(y * 10 + x)];
        ASSERT_EQ(target.At(x + 3, y + 2), expected) << x << "," << y;
        // The bitmap itself is not changed.
        ASSERT_EQ(source.At(x, y), before[static_cast<std::size_t>(y * 10 + x)]);
      }
    // Outside the drawn canvas the target keeps its own pixels.
    EXPECT_EQ(target.At(0, 0), kPaper);
    // The drawn canvas covers target columns 3 to 12 and rows 2 to 9, so both corners lie outside
    // it.
    EXPECT_EQ(target.At(13, 11), kPaper);
  }
}

TEST_F(ImageBlitTest, DrawImageAlphaMixesAtPartialAlphaAndOpacity)
{
  DibCanvas source(2, 1);
  source.Set(0, 0, 0xFFFFFF);
  source.Set(1, 0, 0x000000);
  Image grey = imaging_test::Uniform(PF::Bgra32, 2, 1, {0, 0, 0, 255});
  DibCanvas target(2, 1);
  // The picture is fully opaque black, so the mix comes from the opacity of 128 alone: 255 x 127 /
  // 255 = 127, with one level of rounding allowed.
  ASSERT_TRUE(DrawImageAlpha(target.Dc(), source.Bitmap(), grey, 128, 0, 0, 0, 0, 0));
  // Black at half opacity over white lands half way; over black it stays black.
  const std::uint32_t mixed = target.At(0, 0);
  EXPECT_NEAR(static_cast<int>(mixed & 0xFF), 127, 1);
  EXPECT_EQ(mixed & 0xFF, (mixed >> 8) & 0xFF);
  EXPECT_EQ(target.At(1, 0), 0u);
}

// --- The look picture ------------------------------------------------------------

// A photo-like picture: smooth colour ramps with a soft-edged transparent hole.
Image SoftPhoto(int width, int height, bool alpha)
{
  return MakeImage(alpha ? PF::Bgra32 : PF::Bgr24, width, height, [&](int x, int y, std::uint8_t* p) {
    // Each ramp stays within a byte for positions inside the picture: at 96 x 72 blue ends at 252,
    // green at 214, and red falls to 58.
    p[0] = static_cast<std::uint8_t>(255 * x / width);
    p[1] = static_cast<std::uint8_t>(96 + 120 * y / height);
    p[2] = static_cast<std::uint8_t>(255 - 200 * (x + y) / (width + height));
    const double dx = x - width * 0.6, dy = y - height * 0.45;
    // Distance from the hole's centre in units of 0.3 of the height. Alpha is 0 up to 0.6 units
    // and 255 from 1.1 on; at 72 rows that is about 13 and 24 pixels. The clamp is needed because
    // the centre would otherwise give -306, which does not fit a byte.
    const double r = std::sqrt(dx * dx + dy * dy) / (height * 0.3);
    p[3] = static_cast<std::uint8_t>(std::clamp(255.0 * (r - 0.6) / 0.5, 0.0, 255.0));
  });
}

// Lays one Bgr24 picture into the sheet at (x, y).
void Place(Image& sheet, Image& part, int x, int y)
{
  // Rows below the sheet and columns past its right edge are dropped. Both images must be Bgr24,
  // since bytes are copied at three per pixel, and x must lie within the sheet so that the column
  // count does not turn negative.
  for (int row = 0; row < part.GetHeight() && y + row < sheet.GetHeight(); ++row) {
    std::uint8_t* from = imaging_test::Row(part, row);
    std::uint8_t* to = imaging_test::Row(sheet, y + row);
    const int columns = std::min(part.GetWidth(), sheet.GetWidth() - x);
    std::memcpy(to + 3 * x, from, static_cast<std::size_t>(columns) * 3);
  }
}

// Only the success of each step is asserted; how the pictures look is left to whoever opens the
// file.
TEST_F(ImageBlitTest, LookPicture)
{
  const Color white(255, 255, 255, 255);
  Image sheet;
  ASSERT_EQ(sheet.CreateBgr24(820, 560, &white).GetCode(), 0u);
  Image photo = SoftPhoto(96, 72, true);
  Image flat = SoftPhoto(96, 72, false);
  // Left edge of the next picture, moved on by its width plus a gap of 20. The three widths 24, 96
  // and 300 put them at 10, 54 and 170.
  int x = 10;
  for (double zoom : {0.25, 1.0, 4.0}) {
    Image out;
    // At zoom 4 only a 300 x 250 window of the 384 x 288 zoomed image shows.
    ASSERT_TRUE(BlitImageOnChecker(photo, RECT{0, 0, 96, 72}, RECT{0, 0, 300, 250}, zoom, out, nullptr, 10, kWhite,
                                   kPreviewGrey));
    Place(sheet, out, x, 10);
    x += out.GetWidth() + 20;
  }
  x = 10;
  for (double zoom : {0.5, 3.0}) {
    Image out;
    ASSERT_TRUE(BlitImageZoomed(flat, RECT{0, 0, 96, 72}, RECT{0, 0, 400, 400}, zoom, out, nullptr));
    Place(sheet, out, x, 290);
    x += out.GetWidth() + 20;
  }
  // DrawImageAlpha over a striped bitmap, inside and half outside.
  for (int i = 0; i < 2; ++i) {
    DibCanvas source(120, 90);
    for (int yy = 0; yy < 90; ++yy)
      for (int xx = 0; xx < 120; ++xx)
        source.Set(xx, yy, ((xx / 8 + yy / 8) % 2) ? 0x3060A0 : 0xE0E8F0);
    DibCanvas target(120, 90);
    // At (12, 9) the 96 x 72 photo fits inside the 120 x 90 bitmap; at (72, 45) it runs past the
    // right and bottom edges.
    ASSERT_TRUE(DrawImageAlpha(target.Dc(), source.Bitmap(), photo, 255, 0, i == 0 ? 12 : 72, i == 0 ? 9 : 45, 0, 0));
    // The canvas has 32-bit pixels and the sheet three bytes each, so the drawing is repacked
    // before it can be placed.
    Image shot = MakeImage(PF::Bgr24, 120, 90, [&](int xx, int yy, std::uint8_t* p) {
      const std::uint32_t rgb = target.At(xx, yy);
      p[0] = static_cast<std::uint8_t>(rgb);
      p[1] = static_cast<std::uint8_t>(rgb >> 8);
      p[2] = static_cast<std::uint8_t>(rgb >> 16);
    });
    Place(sheet, shot, 420 + i * 140, 290);
  }
  // Succeeds as well when the directory already exists, so the test can be run repeatedly.
  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  const std::string path = std::string(QUILLIX_LOOK_DIR) + "/blits.png";
  ASSERT_EQ(SavePngFile(nullptr, path.c_str(), sheet, false).GetCode(), 0u);
}

} // namespace
