// The drawing canvas as the frame texture uses it: an image brush, a fill
// opacity and a fill of the whole attached image, checked against pixels the
// test computes itself.
#include "imaging/draw/DrawingCanvas.h"
#include "imaging/core/Image.h"
#include "imaging/pixel/FrameEffect.h"

#include "../ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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

} // namespace
