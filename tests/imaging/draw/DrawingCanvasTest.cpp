// The drawing canvas as its two users draw with it: the frame texture (an
// image brush, a fill opacity and a fill of the whole attached image,
// checked against pixels the test computes itself) and the thumbnail cell
// (pen colour and width, solid brushes, rounded rectangles).
#include "imaging/draw/DrawingCanvas.h"
#include "imaging/core/Image.h"
#include "imaging/draw/ImageDrawContext.h"
#include "imaging/draw/Path.h"
#include "imaging/draw/PathSource.h"
#include "imaging/pixel/FrameEffect.h"
#include "imaging/pixel/ImageOperation.h"
#include "imaging/pixel/LayerBlend.h"
#include "imaging/pixel/LibraryTables.h"

#include "../ImagingTestSupport.h"
#include "DrawRenderSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

using imaging_test::ByteAt;
using imaging_test::MakeImage;
using imaging_test::PixelBytes;
using imaging_test::Uniform;

// Channels that differ from pixel to pixel and from row to row, so a
// misplaced tile or a swapped axis shows.
Image Texture(std::int32_t format, int width, int height)
{
  return MakeImage(format, width, height, [](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(20 + 6 * x);
    p[1] = static_cast<std::uint8_t>(200 - 8 * y);
    p[2] = static_cast<std::uint8_t>((x * 37 + y * 91) % 256);
    p[3] = 255;
  });
}

int Wrap(int v, int n)
{
  return ((v % n) + n) % n;
}

// The texture channel sampled bilinearly at image position (px, py), the
// taps wrapped around its edges. Positions are taken to 1/256 pixel and the
// weights to 1/32, the sampler's precision: across a tile's seam the
// texture jumps by some 200 levels, which a finer reference would read as
// an error of several levels.
double Bilinear(Image& texture, double px, double py, int channel)
{
  const auto fixed = [](double v) { return static_cast<std::int64_t>(std::nearbyint(v * 256)); };
  const std::int64_t u = fixed(px);
  const std::int64_t v = fixed(py);
  const int x0 = static_cast<int>(u >> 8);
  const int y0 = static_cast<int>(v >> 8);
  const double fx = static_cast<double>((u & 255) >> 3) / 32;
  const double fy = static_cast<double>((v & 255) >> 3) / 32;
  const int w = texture.GetWidth();
  const int h = texture.GetHeight();
  const auto at = [&](int x, int y) { return static_cast<double>(ByteAt(texture, Wrap(x, w), Wrap(y, h), channel)); };
  const double top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
  const double bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
  return top * (1 - fy) + bottom * fy;
}

TEST(DrawingCanvasTest, FillAllWithoutBrushPaintsOpaqueWhiteIntoTheCallersImage)
{
  // The context starts with an opaque white fill brush.
  Image target = Uniform(PixelFormat::Bgr24, 13, 7, {10, 20, 30});
  DrawingCanvas canvas(PixelFormat::Bgr24);
  ASSERT_EQ(canvas.AttachImage(target), 0);
  EXPECT_EQ(canvas.FillAll(), 0);
  EXPECT_EQ(canvas.DetachImage(), 0);
  EXPECT_EQ(PixelBytes(target), std::vector<std::uint8_t>(13 * 7 * 3, 255));
}

TEST(DrawingCanvasTest, EmptyHolderRemovesTheFillBrushAndMissingTargetsAreRefused)
{
  Image target = Uniform(PixelFormat::Bgr24, 5, 4, {1, 2, 3});
  const std::vector<std::uint8_t> before = PixelBytes(target);
  DrawingCanvas canvas(PixelFormat::Bgr24);
  Image empty;
  EXPECT_EQ(canvas.AttachImage(empty), 101);
  EXPECT_EQ(canvas.DetachImage(), 101);
  EXPECT_EQ(canvas.FillAll(), 0); // nothing attached: nothing to paint

  ASSERT_EQ(canvas.AttachImage(target), 0);
  BrushHolder none;
  canvas.SetBrush(none);
  EXPECT_EQ(canvas.FillAll(), 0);
  EXPECT_EQ(canvas.DetachImage(), 0);
  EXPECT_EQ(canvas.DetachImage(), 101);
  EXPECT_EQ(PixelBytes(target), before);
}

TEST(DrawingCanvasTest, BrushOutlivesItsHolder)
{
  Image texture = Texture(PixelFormat::Bgr24, 4, 3);
  Image target = Uniform(PixelFormat::Bgr24, 9, 5, {0, 0, 0});
  DrawingCanvas canvas(PixelFormat::Bgr24);
  ASSERT_EQ(canvas.AttachImage(target), 0);
  {
    BrushHolder brush;
    ASSERT_TRUE(brush.SetImage(texture, true, nullptr, 0, 0, 0));
    canvas.SetBrush(brush);
  }
  EXPECT_EQ(canvas.FillAll(), 0);
  canvas.DetachImage();
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(ByteAt(target, x, y, c), ByteAt(texture, x % 4, y % 3, c)) << x << "," << y << "," << c;
}

TEST(DrawingCanvasTest, PaintTextureRepeatsASmallTextureOverTheWholeBand)
{
  // Bilinear sampling at whole positions gives the texture's own pixels.
  Image texture = Texture(PixelFormat::Bgr24, 7, 5);
  for (const std::int32_t format : {PixelFormat::Bgr24, PixelFormat::Bgra32}) {
    SCOPED_TRACE(format);
    Image band = Uniform(format, 60, 23, {9, 9, 9, 255});
    ASSERT_EQ(PaintTexture(band, texture, nullptr, 255), 0);
    for (int y = 0; y < band.GetHeight(); ++y)
      for (int x = 0; x < band.GetWidth(); ++x)
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(ByteAt(band, x, y, c), ByteAt(texture, x % 7, y % 5, c)) << x << "," << y << "," << c;
  }
}

TEST(DrawingCanvasTest, PaintTextureAtOpacityZeroLeavesTheBandUnchanged)
{
  Image texture = Texture(PixelFormat::Bgr24, 7, 5);
  Image band = MakeImage(PixelFormat::Bgr24, 31, 17, [](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(x * 8);
    p[1] = static_cast<std::uint8_t>(y * 15);
    p[2] = 77;
  });
  const std::vector<std::uint8_t> before = PixelBytes(band);
  AffineMatrix transform;
  transform.Rotate(30);
  ASSERT_EQ(PaintTexture(band, texture, &transform, 0), 0);
  EXPECT_EQ(PixelBytes(band), before);
}

TEST(DrawingCanvasTest, PaintTextureRotatedAndScaledAtHalfOpacity)
{
  Image texture = Texture(PixelFormat::Bgr24, 37, 23);
  Image band = MakeImage(PixelFormat::Bgra32, 120, 70, [](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(2 * x);
    p[1] = static_cast<std::uint8_t>(3 * y);
    p[2] = 180;
    p[3] = 255;
  });
  Image original;
  ASSERT_EQ(original.CopyFrom(band).GetCode(), 0u);
  AffineMatrix transform;
  transform.Rotate(30);
  transform.Scale(1.5, 1.5);
  ASSERT_EQ(PaintTexture(band, texture, &transform, 127), 0);

  Matrix3 inverse;
  ASSERT_TRUE(MatrixInvert(transform.GetMatrix(), &inverse));
  for (int y = 0; y < band.GetHeight(); ++y)
    for (int x = 0; x < band.GetWidth(); ++x) {
      DPoint p{static_cast<double>(x), static_cast<double>(y)};
      MatrixTransformPoint(&inverse, &p);
      for (int c = 0; c < 3; ++c) {
        const double brush = Bilinear(texture, p.x, p.y, c);
        const double expected = (brush * 127 + ByteAt(original, x, y, c) * 128) / 255;
        const int difference = static_cast<int>(std::lround(std::fabs(ByteAt(band, x, y, c) - expected)));
        ASSERT_LE(difference, 2) << x << "," << y << "," << c;
      }
      ASSERT_EQ(ByteAt(band, x, y, 3), 255) << x << "," << y;
    }
  // The texture shows at all.
  EXPECT_NE(PixelBytes(band), PixelBytes(original));
}

PathHandle Rectangle(double left, double top, double right, double bottom)
{
  std::unique_ptr<Path, PathReleaser> made(NewRectanglePath(left, top, right, bottom));
  return PathHandle(made.get());
}

std::vector<std::uint8_t> Pixel(Image& image, int x, int y)
{
  return {ByteAt(image, x, y, 0), ByteAt(image, x, y, 1), ByteAt(image, x, y, 2)};
}

TEST(DrawingCanvasTest, PenIsOpaqueWhateverTheTopByte)
{
  for (const std::uint32_t rgb : {0x000000FFu, 0x7F0000FFu, 0xFF0000FFu}) {
    SCOPED_TRACE(rgb);
    Image target = Uniform(PixelFormat::Bgr24, 20, 20, {0, 0, 0});
    DrawingCanvas canvas(PixelFormat::Bgr24);
    ASSERT_EQ(canvas.AttachImage(target), 0);
    canvas.SetPenColor(rgb);
    EXPECT_DOUBLE_EQ(canvas.SetPenWidth(4, false), 1.0);
    EXPECT_TRUE(canvas.StrokePath(Rectangle(4, 4, 16, 16)));
    // The middle of the pen's band on the left edge: COLORREF red is the
    // last byte of a Bgr24 pixel.
    EXPECT_EQ(Pixel(target, 4, 10), (std::vector<std::uint8_t>{0, 0, 255}));
    EXPECT_EQ(Pixel(target, 10, 10), (std::vector<std::uint8_t>{0, 0, 0}));
  }
}

TEST(DrawingCanvasTest, SolidBrushesKeepTheirAlpha)
{
  Image target = Uniform(PixelFormat::Bgr24, 8, 6, {40, 50, 60});
  const std::vector<std::uint8_t> before = PixelBytes(target);
  DrawingCanvas canvas(PixelFormat::Bgr24);
  ASSERT_EQ(canvas.AttachImage(target), 0);
  BrushHolder clear;
  ASSERT_TRUE(clear.SetSolidColor(0x00FFFFFF));
  canvas.SetBrush(clear);
  canvas.SetPenWidth(0, false);
  EXPECT_EQ(canvas.FillAll(), 0);
  EXPECT_TRUE(canvas.DrawRoundedRectangle(1, 1, 7, 5, 1, 1));
  EXPECT_EQ(PixelBytes(target), before);

  BrushHolder red;
  ASSERT_TRUE(red.SetSolidColor(0xFF0000FF));
  canvas.SetBrush(red);
  const RECT corner{-5, -5, 3, 2};
  EXPECT_TRUE(canvas.FillRect(&corner));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(Pixel(target, x, y),
                (x < 3 && y < 2 ? std::vector<std::uint8_t>{0, 0, 255} : std::vector<std::uint8_t>{40, 50, 60}))
          << x << "," << y;
}

TEST(DrawingCanvasTest, HolderSetAndRelease)
{
  BrushHolder a;
  ASSERT_TRUE(a.SetSolidColor(0xFF00FF00));
  BrushHolder b;
  EXPECT_TRUE(b.Set(a.GetPainter()));
  a.Release();
  EXPECT_EQ(a.GetPainter(), nullptr);
  // b's own reference keeps the brush.
  Image target = Uniform(PixelFormat::Bgr24, 3, 2, {0, 0, 0});
  DrawingCanvas canvas(PixelFormat::Bgr24);
  ASSERT_EQ(canvas.AttachImage(target), 0);
  canvas.SetBrush(b);
  EXPECT_EQ(canvas.FillAll(), 0);
  EXPECT_EQ(Pixel(target, 2, 1), (std::vector<std::uint8_t>{0, 255, 0}));
  EXPECT_FALSE(b.Set(nullptr));
  EXPECT_EQ(b.GetPainter(), nullptr);
}

TEST(DrawingCanvasTest, RoundedRectangleCases)
{
  struct Case {
    double left, top, right, bottom, rx, ry;
    bool result;
    bool draws;
  };
  for (const Case& c : {Case{2, 2, 18, 14, 3, 3, true, true}, Case{2, 2, 18, 14, -1, 3, false, false},
                        Case{18, 2, 2, 14, 3, 3, false, false}, Case{5, 2, 5, 14, 3, 3, true, false},
                        Case{2, 8, 18, 8, 3, 3, true, false}}) {
    SCOPED_TRACE(c.left + c.rx * 100 + c.top * 10000);
    Image target = Uniform(PixelFormat::Bgr24, 20, 16, {0, 0, 0});
    const std::vector<std::uint8_t> before = PixelBytes(target);
    DrawingCanvas canvas(PixelFormat::Bgr24);
    ASSERT_EQ(canvas.AttachImage(target), 0);
    EXPECT_EQ(canvas.DrawRoundedRectangle(c.left, c.top, c.right, c.bottom, c.rx, c.ry), c.result);
    EXPECT_EQ(PixelBytes(target) != before, c.draws);
  }
}

TEST(DrawingCanvasTest, RoundedRectangleWithoutPenFillsOnly)
{
  // Fill blue, pen red: with width 0 no red reaches any pixel, and the
  // corners stay unpainted.
  Image target = Uniform(PixelFormat::Bgr24, 24, 20, {0, 0, 0});
  DrawingCanvas canvas(PixelFormat::Bgr24);
  ASSERT_EQ(canvas.AttachImage(target), 0);
  BrushHolder blue;
  ASSERT_TRUE(blue.SetSolidColor(0xFFFF0000));
  canvas.SetBrush(blue);
  canvas.SetPenColor(0x0000FF);
  canvas.SetPenWidth(0, false);
  EXPECT_TRUE(canvas.DrawRoundedRectangle(2, 2, 22, 18, 3, 3));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 24; ++x)
      ASSERT_EQ(ByteAt(target, x, y, 2), 0) << x << "," << y;
  EXPECT_EQ(Pixel(target, 12, 10), (std::vector<std::uint8_t>{255, 0, 0}));
  EXPECT_EQ(Pixel(target, 2, 2), (std::vector<std::uint8_t>{0, 0, 0}));
  EXPECT_EQ(Pixel(target, 0, 10), (std::vector<std::uint8_t>{0, 0, 0}));
}

TEST(DrawingCanvasTest, ThumbnailCellBorderIsAHalfPixelPenOverTheFill)
{
  // A cell as the grid paints it: the fill inside, the 0.5 pen blended into
  // the edge pixels, nothing outside the inset rectangle.
  Image cell = Uniform(PixelFormat::Bgr24, 40, 30, {1, 2, 3});
  DrawingCanvas canvas(PixelFormat::Bgr24);
  ASSERT_EQ(canvas.AttachImage(cell), 0);
  canvas.SetPenColor(0xC8C8C8);
  canvas.SetPenWidth(0.5, false);
  BrushHolder fill;
  ASSERT_TRUE(fill.SetSolidColor(0xFF505050));
  canvas.SetBrush(fill);
  EXPECT_TRUE(canvas.DrawRoundedRectangle(2, 2, 38, 28, 3, 3));
  EXPECT_EQ(Pixel(cell, 20, 15), (std::vector<std::uint8_t>{0x50, 0x50, 0x50}));
  EXPECT_EQ(Pixel(cell, 0, 15), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(Pixel(cell, 20, 0), (std::vector<std::uint8_t>{1, 2, 3}));
  // The pen covers a quarter pixel on each side of the edge at x = 2: a
  // trace of it in the column outside, more of it over the fill inside, and
  // neither reaches the full pen colour.
  const int outside = ByteAt(cell, 1, 15, 1);
  const int inside = ByteAt(cell, 2, 15, 1);
  EXPECT_GT(outside, 2);
  EXPECT_LT(outside, 0xC8 / 2);
  EXPECT_GT(inside, 0x50);
  EXPECT_LT(inside, 0xC8);
}

// A thumbnail cell as the grid paints it: the cell inset by 2 as a rounded
// rectangle (radii 3) filled and outlined with a half-pixel pen, then the
// thumbnail laid in one to one at a whole-pixel offset.
Image PaintCell(Image& thumbnail, std::uint32_t pen, std::uint32_t fill, const RECT& at)
{
  Image cell = Uniform(PixelFormat::Bgr24, 176, 136, {255, 255, 255});
  DrawingCanvas canvas(PixelFormat::Bgr24);
  EXPECT_EQ(canvas.AttachImage(cell), 0);
  canvas.SetPenColor(pen);
  canvas.SetPenWidth(0.5, false);
  BrushHolder brush;
  EXPECT_TRUE(brush.SetSolidColor(fill | 0xFF000000u));
  canvas.SetBrush(brush);
  EXPECT_TRUE(canvas.DrawRoundedRectangle(2, 2, 174, 134, 3, 3));
  EXPECT_EQ(canvas.DrawImage(thumbnail, DRect{double(at.left), double(at.top), double(at.right), double(at.bottom)}, 1,
                             0, nullptr),
            0);
  canvas.DetachImage();
  return cell;
}

TEST(DrawingCanvasTest, ThumbnailCellsAsTheGridPaintsThem)
{
  ASSERT_EQ(InitImagingLibrary(), 0);
  // Smooth ramps, so the golden pictures stay small; the Bgra32 one fades
  // out towards its edges.
  const auto ramp = [](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(x + 40);
    p[1] = static_cast<std::uint8_t>(2 * y);
    p[2] = static_cast<std::uint8_t>(200 - x / 2);
    p[3] = static_cast<std::uint8_t>(std::min({x, y, 159 - x, 119 - y, 63}) * 4);
  };
  Image opaque = MakeImage(PixelFormat::Bgr24, 160, 120, ramp);
  Image faded = MakeImage(PixelFormat::Bgra32, 160, 120, ramp);
  const RECT at{8, 8, 168, 128};

  // Bgr24 arrives byte for byte.
  Image plain = PaintCell(opaque, 0xC8C8C8, 0xF0F0F0, at);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x)
      ASSERT_EQ(Pixel(plain, x + 8, y + 8), Pixel(opaque, x, y)) << x << "," << y;
  draw_test::CompareWithGolden(plain, "draw3/cell_bgr24", 1);

  // Bgra32 is the normal layer blend over the fill: the same cell without
  // the thumbnail, blended here.
  Image blended = PaintCell(faded, 0xAAAAAA, 0xE9E9E9, at);
  Image empty;
  Image expected = PaintCell(empty, 0xAAAAAA, 0xE9E9E9, at);
  LayerBlend normal(kBlendNormal);
  ASSERT_TRUE(ApplyRowOperation(normal, expected, faded, &at, nullptr, nullptr));
  EXPECT_EQ(PixelBytes(blended), PixelBytes(expected));
  EXPECT_EQ(Pixel(blended, 8, 8), Pixel(expected, 8, 8));
  EXPECT_EQ(Pixel(blended, 8, 8), (std::vector<std::uint8_t>{0xE9, 0xE9, 0xE9})); // alpha 0 at the corner
  draw_test::CompareWithGolden(blended, "draw3/cell_bgra32", 1);
}

TEST(DrawingCanvasTest, DeviceUnitPenAtScaleOneMatchesTheUserUnitPen)
{
  // Straight edges at fractional positions: both pens flatten the same
  // lines, so the pictures agree to the byte.
  const PathHandle path = Rectangle(3.3, 4.1, 27.6, 19.2);
  std::vector<std::uint8_t> pictures[2];
  for (const bool device : {false, true}) {
    Image target = Uniform(PixelFormat::Bgr24, 32, 24, {0, 0, 0});
    DrawingCanvas canvas(PixelFormat::Bgr24);
    ASSERT_EQ(canvas.AttachImage(target), 0);
    canvas.SetPenColor(0x20C0F0);
    canvas.SetPenWidth(2.5, device);
    EXPECT_TRUE(canvas.StrokePath(path));
    pictures[device] = PixelBytes(target);
  }
  EXPECT_EQ(pictures[0], pictures[1]);
  EXPECT_NE(pictures[0], std::vector<std::uint8_t>(pictures[0].size(), 0));
}

TEST(DrawingCanvasTest, EmptyPathHandleDrawsNothing)
{
  Image target = Uniform(PixelFormat::Bgr24, 4, 4, {7, 7, 7});
  DrawingCanvas canvas(PixelFormat::Bgr24);
  ASSERT_EQ(canvas.AttachImage(target), 0);
  EXPECT_TRUE(canvas.FillPath(PathHandle()));
  EXPECT_TRUE(canvas.StrokePath(PathHandle()));
  EXPECT_EQ(PixelBytes(target), std::vector<std::uint8_t>(4 * 4 * 3, 7));
}

Image Copy(Image& image)
{
  Image copy;
  EXPECT_EQ(copy.CopyFrom(image).GetCode(), 0u);
  return copy;
}

TEST(DrawingCanvasTest, DrawImageOneToOneCopiesThePixelsCutToTheTarget)
{
  Image image = Texture(PixelFormat::Bgr24, 100, 80);
  struct Case {
    DRect destination;
    int dx, dy; // where the image's origin lands
  };
  for (const Case& c : {Case{{10, 20, 110, 100}, 10, 20}, Case{{-3, -2, 97, 78}, -3, -2}}) {
    SCOPED_TRACE(c.dx);
    Image target = Uniform(PixelFormat::Bgr24, 105, 90, {5, 6, 7});
    DrawingCanvas canvas(PixelFormat::Bgr24);
    ASSERT_EQ(canvas.AttachImage(target), 0);
    EXPECT_EQ(canvas.DrawImage(image, c.destination, 1, 0, nullptr), 0);
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 105; ++x) {
        const int ix = x - c.dx, iy = y - c.dy;
        const bool inside = ix >= 0 && ix < 100 && iy >= 0 && iy < 80;
        ASSERT_EQ(Pixel(target, x, y), inside ? Pixel(image, ix, iy) : (std::vector<std::uint8_t>{5, 6, 7}))
            << x << "," << y;
      }
  }
}

TEST(DrawingCanvasTest, DrawImageOneToOneLaysAlphaImagesOverWithTheNormalBlend)
{
  Image image = MakeImage(PixelFormat::Bgra32, 16, 12, [](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(x * 15);
    p[1] = static_cast<std::uint8_t>(y * 20);
    p[2] = 200;
    p[3] = static_cast<std::uint8_t>((x + y) * 9);
  });
  Image cell = Uniform(PixelFormat::Bgr24, 30, 20, {80, 90, 100});
  Image expected = Copy(cell);
  LayerBlend normal(kBlendNormal);
  const RECT at{7, 4, 23, 16};
  ASSERT_TRUE(ApplyRowOperation(normal, expected, image, &at, nullptr, nullptr));
  DrawingCanvas canvas(PixelFormat::Bgr24);
  ASSERT_EQ(canvas.AttachImage(cell), 0);
  EXPECT_EQ(canvas.DrawImage(image, DRect{7, 4, 23, 16}, 1, 0, nullptr), 0);
  EXPECT_EQ(PixelBytes(cell), PixelBytes(expected));
  Image untouched = Uniform(PixelFormat::Bgr24, 30, 20, {80, 90, 100});
  EXPECT_NE(PixelBytes(cell), PixelBytes(untouched));
}

TEST(DrawingCanvasTest, DrawImageScaledGoesThroughTheBrush)
{
  // Nearest sampling at twice the size doubles every pixel; an image one
  // pixel wide stretched over 50 pixels paints a band exactly 50 wide.
  Image image = Texture(PixelFormat::Bgr24, 3, 2);
  Image target = Uniform(PixelFormat::Bgr24, 8, 6, {1, 1, 1});
  DrawingCanvas canvas(PixelFormat::Bgr24);
  ASSERT_EQ(canvas.AttachImage(target), 0);
  EXPECT_EQ(canvas.DrawImage(image, DRect{1, 1, 7, 5}, 0, 0, nullptr), 0);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 1 && x < 7 && y >= 1 && y < 5;
      ASSERT_EQ(Pixel(target, x, y),
                inside ? Pixel(image, (x - 1) / 2, (y - 1) / 2) : (std::vector<std::uint8_t>{1, 1, 1}))
          << x << "," << y;
    }

  Image column = Uniform(PixelFormat::Bgr24, 1, 4, {30, 60, 90});
  Image band = Uniform(PixelFormat::Bgr24, 60, 4, {0, 0, 0});
  ASSERT_EQ(canvas.AttachImage(band), 0);
  EXPECT_EQ(canvas.DrawImage(column, DRect{5, 0, 55, 4}, 1, 0, nullptr), 0);
  for (int x = 0; x < 60; ++x)
    EXPECT_EQ(Pixel(band, x, 2),
              x >= 5 && x < 55 ? (std::vector<std::uint8_t>{30, 60, 90}) : (std::vector<std::uint8_t>{0, 0, 0}))
        << x;
}

TEST(DrawingCanvasTest, DrawImageWithoutPixelsDrawsNothing)
{
  Image target = Uniform(PixelFormat::Bgr24, 4, 4, {7, 7, 7});
  DrawingCanvas canvas(PixelFormat::Bgr24);
  ASSERT_EQ(canvas.AttachImage(target), 0);
  Image empty;
  for (const int mode : {0, 1})
    EXPECT_EQ(canvas.DrawImage(empty, DRect{0, 0, 4, 4}, mode, 0, nullptr), 0);
  EXPECT_EQ(PixelBytes(target), std::vector<std::uint8_t>(4 * 4 * 3, 7));
}

TEST(DrawingCanvasTest, NoOperationPaintsOutsideTheClip)
{
  // Every kind of drawing over the whole target, with clips inside it,
  // reaching out of it, and empty: pixels outside the clip keep their bytes,
  // and something inside does change.
  Image image = Texture(PixelFormat::Bgra32, 20, 14);
  std::unique_ptr<Path, PathReleaser> made(NewRoundedRectPath(-4, -3, 40, 30, 6, 6));
  const PathHandle shape(made.get());
  const std::vector<std::function<bool(ImageDrawContext&)>> operations = {
      [](ImageDrawContext& c) { return c.FillRect(nullptr); },
      [&](ImageDrawContext& c) {
        std::unique_ptr<PathSource, PathSourceReleaser> source(NewPathIterator(shape.Get()));
        return c.FillPath(source.get(), nullptr);
      },
      [&](ImageDrawContext& c) {
        std::unique_ptr<PathSource, PathSourceReleaser> source(NewPathIterator(shape.Get()));
        c.SetPenWidth(30, false);
        return c.StrokePath(source.get(), nullptr);
      },
      [&](ImageDrawContext& c) {
        return c.DrawImage(image, DRect{-2, -1, 18, 13}, 1, 0, nullptr) == 0;
      },
      [&](ImageDrawContext& c) {
        return c.DrawImage(image, DRect{-5, -5, 45, 35}, 1, 0, nullptr) == 0;
      },
  };
  for (const RECT& clip : {RECT{5, 4, 17, 11}, RECT{-10, 10, 9, 40}, RECT{8, 8, 8, 12}, RECT{50, 50, 60, 60}}) {
    for (std::size_t i = 0; i < operations.size(); ++i) {
      SCOPED_TRACE(i);
      Image target = Uniform(PixelFormat::Bgr24, 36, 28, {3, 4, 5});
      ImageDrawContext context(PixelFormat::Bgr24);
      ASSERT_EQ(context.AttachImage(target), 0);
      BrushHolder red;
      ASSERT_TRUE(red.SetSolidColor(0xFF0000FF));
      context.SetFillBrush(red.GetPainter());
      context.SetPenBrush(red.GetPainter());
      context.SetClipRect(&clip);
      EXPECT_TRUE(operations[i](context));
      bool changedInside = false;
      for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 36; ++x) {
          const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
          const bool changed = Pixel(target, x, y) != std::vector<std::uint8_t>{3, 4, 5};
          if (inside)
            changedInside = changedInside || changed;
          else
            ASSERT_FALSE(changed) << x << "," << y;
        }
      const bool meets = std::max(clip.left, LONG{0}) < std::min(clip.right, LONG{36}) &&
                         std::max(clip.top, LONG{0}) < std::min(clip.bottom, LONG{28});
      EXPECT_EQ(changedInside, meets);
    }
  }
}

} // namespace
