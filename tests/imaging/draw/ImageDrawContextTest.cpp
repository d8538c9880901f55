// The image drawing context's pixel work: images drawn one to one,
// resampled and through the brush, blits with and without a sampler,
// transformed images, masks and glyph bitmaps as coverage, offscreen
// contexts, image operations, copies, and the clip that holds for all of
// them across the save stack.
#include "imaging/draw/ImageDrawContext.h"
#include "imaging/draw/CoverageRegion.h"
#include "imaging/draw/Path.h"
#include "imaging/draw/PathSource.h"
#include "imaging/pixel/CompositeOperation.h"
#include "imaging/pixel/FormatConversion.h"
#include "imaging/pixel/GaussianBlur.h"
#include "imaging/pixel/ImageOperation.h"
#include "imaging/pixel/LibraryTables.h"
#include "imaging/pixel/Resize.h"

#include "../ImagingTestSupport.h"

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
using PainterPtr = std::unique_ptr<SpanPainter, SpanPainterReleaser>;
using SourcePtr = std::unique_ptr<PathSource, PathSourceReleaser>;
using PathPtr = std::unique_ptr<Path, PathReleaser>;

class ImageDrawContextTest : public ::testing::Test {
protected:
  // A fatal failure here keeps the test body from running, so no test works on a library that
  // failed to start.
  void SetUp() override { ASSERT_EQ(InitImagingLibrary(), 0); }
};

// Channels that differ from pixel to pixel and row to row.
Image Pattern(std::int32_t format, int width, int height)
{
  // Pixel (2, 1) gets 56, 183, 165 and 95. The first channel wraps past 255 in wide images, which
  // is harmless here. The fourth stays between 40 and 239, so an alpha taken from it is never
  // fully clear or fully opaque.
  return MakeImage(format, width, height, [](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(10 + 23 * x);
    p[1] = static_cast<std::uint8_t>(200 - 17 * y);
    p[2] = static_cast<std::uint8_t>((x * 37 + y * 91) % 256);
    p[3] = static_cast<std::uint8_t>(40 + (x * 13 + y * 29) % 200);
  });
}

// Reads the first three bytes of a pixel and leaves a fourth out, so a Bgra32 image compares with
// a Bgr24 one by colour alone. Red is the last of the three.
std::vector<std::uint8_t> Pixel(Image& image, int x, int y)
{
  return {ByteAt(image, x, y, 0), ByteAt(image, x, y, 1), ByteAt(image, x, y, 2)};
}

// Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a function
// that returns an Image.
Image Copy(Image& image)
{
  Image copy;
  EXPECT_EQ(copy.CopyFrom(image).GetCode(), 0u);
  return copy;
}

// The expected picture comes from running the resize directly on a copy of the target. The context
// has to match it byte for byte, both inside the rectangle and in the untouched border.
TEST_F(ImageDrawContextTest, ScaledImagesWithoutAlphaAreResampledStraightIn)
{
  Image image = Pattern(PixelFormat::Bgr24, 20, 16);
  Image target = Uniform(PixelFormat::Bgr24, 50, 40, {1, 2, 3});
  Image expected = Copy(target);
  // 40 x 32 pixels, twice the source in both directions.
  const RECT to{5, 6, 45, 38};
  const DRect all{0, 0, 20, 16};
  ResizeOperation bicubic(kResizeBicubic, &to, &all, 0);
  ASSERT_EQ(bicubic.Run(expected, image).GetCode(), 0u);

  ImageDrawContext context(PixelFormat::Bgr24);
  ASSERT_EQ(context.AttachImage(target), 0);
  EXPECT_EQ(context.DrawImage(image, DRect{5, 6, 45, 38}, kResizeBicubic, 0, nullptr), 0);
  EXPECT_EQ(PixelBytes(target), PixelBytes(expected));

  // A mode the resize does not know samples the nearest pixel, as the brush
  // path does, rather than drawing nothing.
  ResizeOperation nearest(kResizeNearest, &to, &all, 0);
  ASSERT_EQ(nearest.Run(expected, image).GetCode(), 0u);
  // Neither picture is reset after the bicubic pass. That is fine because both draws cover the
  // same rectangle with pixels that have no alpha, so nothing of the first pass remains in it.
  EXPECT_EQ(context.DrawImage(image, DRect{5, 6, 45, 38}, 7, 0, nullptr), 0);
  EXPECT_EQ(PixelBytes(target), PixelBytes(expected));
}

TEST_F(ImageDrawContextTest, ScaledImagesWithAlphaAreResampledApartAndLaidOver)
{
  // Half size: the bilinear resize into an image of its own, then the over
  // operator onto the cell.
  Image image = Pattern(PixelFormat::Bgra32, 40, 30);
  Image target = MakeImage(PixelFormat::Bgr24, 50, 40, [](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(x * 5);
    p[1] = static_cast<std::uint8_t>(y * 6);
    p[2] = 90;
  });
  Image expected = Copy(target);
  Image half;
  // Exactly the size of the destination: 27 - 7 = 20 and 24 - 9 = 15.
  ASSERT_EQ(half.CreateCompatible(20, 15, image, kViewReadWrite, nullptr).GetCode(), 0u);
  const DRect all{0, 0, 40, 30};
  ResizeOperation bilinear(kResizeBilinear, nullptr, &all, 0);
  ASSERT_EQ(bilinear.Run(half, image).GetCode(), 0u);
  CompositeOperation over(kCompositeOver);
  const RECT at{7, 9, 27, 24};
  // Repeats by hand the two steps expected of DrawImage, so a difference in either the resize or
  // the compositing shows up in the byte comparison.
  ASSERT_TRUE(ApplyRowOperation(over, expected, half, &at, nullptr, nullptr));

  ImageDrawContext context(PixelFormat::Bgr24);
  ASSERT_EQ(context.AttachImage(target), 0);
  EXPECT_EQ(context.DrawImage(image, DRect{7, 9, 27, 24}, kResizeBilinear, 0, nullptr), 0);
  EXPECT_EQ(PixelBytes(target), PixelBytes(expected));
  // Target pixel (15, 15) lies over (8, 6) of the half-size image, since the cell starts at (7,
  // 9). Equal colours there would mean that the alpha had been ignored.
  EXPECT_NE(Pixel(target, 15, 15), Pixel(half, 8, 6)); // laid over, not copied
}

TEST_F(ImageDrawContextTest, RotatedDestinationReachingOffTheTargetGoesThroughTheBrush)
{
  // The world turns a quarter and moves: the 16 x 12 destination lands
  // partly left of the target. Nearest sampling at pixel centres, worked out
  // here through the inverse of the world matrix.
  Image image = Pattern(PixelFormat::Bgr24, 8, 6);
  Image target = Uniform(PixelFormat::Bgr24, 20, 20, {7, 7, 7});
  ImageDrawContext context(PixelFormat::Bgr24);
  ASSERT_EQ(context.AttachImage(target), 0);
  // Rotation first, then the move: (x, y) lands at (10 - y, 6 + x). The destination therefore
  // covers x from -4 to 8 and y from 2 to 18 on the device.
  Matrix3 world;
  MatrixSetIdentity(&world);
  MatrixRotate(&world, M_PI / 2);
  MatrixTranslate(&world, 10, 6);
  context.SetWorldMatrix(&world);
  const DRect destination{-4, 2, 12, 14};
  EXPECT_EQ(context.DrawImage(image, destination, 0, 0, nullptr), 0);

  // A pixel may take the texel under its centre or the one under its left
  // edge: along the turned axis (device x runs against the image's y) the
  // two conventions part by a texel at every other pixel.
  Matrix3 inverse;
  ASSERT_TRUE(MatrixInvert(&world, &inverse));
  // Takes a device point back into the destination and then to a texel. The division by 2 is the
  // enlargement, 16 / 8 across and 12 / 6 down. The centre (0.5, 2.5) goes back to (-3.5, 9.5) and
  // texel (0, 3), while the left edge (0, 2.5) gives y = 10 and texel (0, 4).
  const auto texel = [&](DPoint p) {
    MatrixTransformPoint(&inverse, &p);
    const int ix = static_cast<int>(std::floor((p.x - destination.left) / 2));
    const int iy = static_cast<int>(std::floor((p.y - destination.top) / 2));
    return Pixel(image, std::clamp(ix, 0, 7), std::clamp(iy, 0, 5));
  };
  // Allows a difference of one level in a channel, so rounding on the way through the brush does
  // not fail the test.
  const auto near = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    for (int c = 0; c < 3; ++c)
      if (std::abs(a[c] - b[c]) > 1)
        return false;
    return true;
  };
  int inside = 0;
  int outside = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      DPoint centre{x + 0.5, y + 0.5};
      MatrixTransformPoint(&inverse, &centre);
      // Strict comparisons suffice: the edges lie on whole device coordinates and the centres on
      // halves, so no centre falls on an edge.
      const bool covered = centre.x > destination.left && centre.x < destination.right && centre.y > destination.top &&
                           centre.y < destination.bottom;
      // The conditional yields the counter itself, so the increment reaches whichever one was
      // chosen.
      ++(covered ? inside : outside);
      const std::vector<std::uint8_t> got = Pixel(target, x, y);
      if (!covered)
        ASSERT_EQ(got, (std::vector<std::uint8_t>{7, 7, 7})) << x << "," << y;
      else
        ASSERT_TRUE(near(got, texel({x + 0.5, y + 0.5})) || near(got, texel({x + 0.0, y + 0.5}))) << x << "," << y;
    }
  // Of the 12 device columns, 4 lie left of the target, which leaves 8 columns of 16 rows.
  EXPECT_EQ(inside, 8 * 16); // the third left of x = 0 is cut off
  EXPECT_GT(outside, 0);

  // Entirely off the target: nothing covered is success.
  EXPECT_EQ(context.DrawImage(image, DRect{100, 100, 116, 112}, 1, 0, nullptr), 0);
}

TEST_F(ImageDrawContextTest, DegenerateImagesAndDestinations)
{
  // A single row stretched over 30 rows is a 30-row band through the
  // brush; flipped and non-finite destinations neither crash nor paint
  // outside the destination.
  Image row = Uniform(PixelFormat::Bgr24, 4, 1, {30, 60, 90});
  Image target = Uniform(PixelFormat::Bgr24, 10, 40, {0, 0, 0});
  ImageDrawContext context(PixelFormat::Bgr24);
  ASSERT_EQ(context.AttachImage(target), 0);
  // The target is 10 wide and the band runs over its full width, so the check of column 5 below
  // stays clear of the image's side edges.
  EXPECT_EQ(context.DrawImage(row, DRect{0, 5, 10, 35}, 1, 0, nullptr), 0);
  for (int y = 0; y < 40; ++y)
    EXPECT_EQ(Pixel(target, 5, y),
              y >= 5 && y < 35 ? (std::vector<std::uint8_t>{30, 60, 90}) : (std::vector<std::uint8_t>{0, 0, 0}))
        << y;
  const double nan = std::nan("");
  // A NaN edge is expected to report success. Only the return value is checked, as the target is
  // replaced straight afterwards.
  EXPECT_EQ(context.DrawImage(row, DRect{nan, 0, 10, 10}, 1, 0, nullptr), 0);
  Image flipped = Pattern(PixelFormat::Bgr24, 4, 4);
  Image other = Uniform(PixelFormat::Bgr24, 10, 10, {0, 0, 0});
  ASSERT_EQ(context.AttachImage(other), 0);
  // Left is greater than right and top greater than bottom, which asks for the mirror image. The 4
  // x 4 picture covers 8 x 8 pixels, so a texel fills a 2 x 2 block and the corners (7, 7) and (0,
  // 0) show the image's opposite corners.
  EXPECT_EQ(context.DrawImage(flipped, DRect{8, 8, 0, 0}, 0, kEdgeClamp, nullptr), 0);
  // Mirrored both ways: the image's first pixel lands bottom right.
  EXPECT_EQ(Pixel(other, 7, 7), Pixel(flipped, 0, 0));
  EXPECT_EQ(Pixel(other, 0, 0), Pixel(flipped, 3, 3));
  // Just beyond the destination's corner at (8, 8), so it must keep the background.
  EXPECT_EQ(Pixel(other, 9, 9), (std::vector<std::uint8_t>{0, 0, 0}));
}

TEST_F(ImageDrawContextTest, BlitsCutTheSourceOrSampleBeyondIt)
{
  Image image = Pattern(PixelFormat::Bgr24, 5, 4);
  FormatConversion copy;
  const RECT destination{0, 0, 9, 6};
  // The same 9 x 6 size as the destination, but it starts at (-2, -1), outside the 5 x 4 image.
  // Target pixel (x, y) thus corresponds to image pixel (x - 2, y - 1), and the image's first
  // pixel lands at (2, 1).
  const RECT source{-2, -1, 7, 5};
  const std::vector<std::uint8_t> background{9, 9, 9};

  // Rows: only what lies inside the image is read and written.
  Image target = Uniform(PixelFormat::Bgr24, 12, 8, {9, 9, 9});
  ImageDrawContext context(PixelFormat::Bgr24);
  ASSERT_EQ(context.AttachImage(target), 0);
  EXPECT_TRUE(context.BlitImageRows(copy, &destination, image, &source));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) {
      const int ix = x - 2, iy = y - 1;
      // Places whose source pixel does not exist keep the background, although they are inside the
      // destination.
      const bool read = ix >= 0 && ix < 5 && iy >= 0 && iy < 4;
      ASSERT_EQ(Pixel(target, x, y), read ? Pixel(image, ix, iy) : background) << x << "," << y;
    }
  const RECT smaller{0, 0, 3, 3};
  // The row blit does not scale: a 3 x 3 destination for a 9 x 6 source is refused.
  EXPECT_FALSE(context.BlitImageRows(copy, &smaller, image, &source));

  // Sampled: clamped edges fill the whole destination; a reserved value
  // other than 0 paints nothing.
  Image sampled = Uniform(PixelFormat::Bgr24, 12, 8, {9, 9, 9});
  ASSERT_EQ(context.AttachImage(sampled), 0);
  SamplingOptions clamp;
  clamp.interpolation = 0;
  clamp.edgeMode = kEdgeClamp;
  // Run before the accepted call, while the image is still uniform, so the next line can prove
  // that the refused blit wrote nothing at all.
  EXPECT_FALSE(context.BlitImage(copy, &destination, image, &source, &clamp, 1));
  EXPECT_EQ(PixelBytes(sampled), std::vector<std::uint8_t>(12 * 8 * 3, 9));
  EXPECT_TRUE(context.BlitImage(copy, &destination, image, &source, &clamp, 0));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool inside = x < 9 && y < 6;
      // With clamping, the places the row blit left alone repeat the nearest edge pixel. Target
      // (0, 0) shows image (0, 0), and target (8, 5) asks for (6, 4) and gets (4, 3).
      const int ix = std::clamp(x - 2, 0, 4), iy = std::clamp(y - 1, 0, 3);
      ASSERT_EQ(Pixel(sampled, x, y), inside ? Pixel(image, ix, iy) : background) << x << "," << y;
    }
}

TEST_F(ImageDrawContextTest, TransformedImagesAreSampledThroughTheInverse)
{
  Image image = Pattern(PixelFormat::Bgr24, 6, 5);
  Image target = Uniform(PixelFormat::Bgr24, 16, 12, {9, 9, 9});
  ImageDrawContext context(PixelFormat::Bgr24);
  ASSERT_EQ(context.AttachImage(target), 0);
  FormatConversion copy;
  Matrix3 m;
  MatrixSetIdentity(&m);
  // Places the image at (3, 2) without scaling, so target pixel (x, y) reads image pixel (x - 3, y
  // - 2).
  MatrixTranslate(&m, 3, 2);
  SamplingOptions nearest;
  nearest.interpolation = 0;
  nearest.edgeMode = kEdgeClamp;
  // Larger than the placed image, which covers x from 3 to 9 and y from 2 to 7. The pixels around
  // it inside the rectangle must come from the clamped edge, and those outside the rectangle must
  // not change.
  const RECT destination{2, 1, 12, 10};
  EXPECT_TRUE(context.DrawImageTransformed(copy, &destination, image, m, &nearest));
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool inside = x >= 2 && x < 12 && y >= 1 && y < 10;
      const std::vector<std::uint8_t> want =
          inside ? Pixel(image, std::clamp(x - 3, 0, 5), std::clamp(y - 2, 0, 4)) : std::vector<std::uint8_t>{9, 9, 9};
      ASSERT_EQ(Pixel(target, x, y), want) << x << "," << y;
    }
  // A singular placement shows nothing.
  Matrix3 flat{};
  const std::vector<std::uint8_t> before = PixelBytes(target);
  EXPECT_TRUE(context.DrawImageTransformed(copy, nullptr, image, flat, nullptr));
  EXPECT_EQ(PixelBytes(target), before);
}

TEST_F(ImageDrawContextTest, MasksAndGlyphBitmapsPaintTheirCoverage)
{
  // A checkerboard of full and no coverage. In the top row only the middle pixel is covered, in
  // the bottom row the two outer ones.
  Image mask = MakeImage(PixelFormat::Grey8, 3, 2, [](int x, int y, std::uint8_t* p) { p[0] = (x + y) % 2 ? 255 : 0; });
  Image target = Uniform(PixelFormat::Bgr24, 8, 6, {0, 0, 0});
  ImageDrawContext context(PixelFormat::Bgr24);
  ASSERT_EQ(context.AttachImage(target), 0);
  // The painter stays owned here and the context gets a bare pointer, so it is declared to last
  // until the final draw. Opaque red reads back as the bytes 0, 0, 255.
  PainterPtr red(NewSolidPainter(0xFF0000FF));
  context.SetFillBrush(red.get());
  Matrix3 shift;
  MatrixSetIdentity(&shift);
  MatrixTranslate(&shift, 2, 1);
  context.SetWorldMatrix(&shift);
  EXPECT_TRUE(context.FillImageMask(mask, DPoint{1, 1}));   // at (3, 2)
  EXPECT_TRUE(context.StrokeImageMask(mask, DPoint{1, 3})); // the white pen at (3, 4)
  // The fill mask starts at (1, 1) moved by (2, 1), which is (3, 2). So (4, 2) is its covered
  // pixel (1, 0), (3, 2) its uncovered (0, 0) and (3, 3) its covered (0, 1).
  EXPECT_EQ(Pixel(target, 4, 2), (std::vector<std::uint8_t>{0, 0, 255}));
  EXPECT_EQ(Pixel(target, 3, 2), (std::vector<std::uint8_t>{0, 0, 0}));
  EXPECT_EQ(Pixel(target, 3, 3), (std::vector<std::uint8_t>{0, 0, 255}));
  EXPECT_EQ(Pixel(target, 4, 4), (std::vector<std::uint8_t>{255, 255, 255}));
  Matrix3 turned;
  MatrixSetIdentity(&turned);
  MatrixRotate(&turned, 0.3);
  context.SetWorldMatrix(&turned);
  // Masks are laid down pixel for pixel, so a turned world is refused instead of resampled.
  EXPECT_FALSE(context.FillImageMask(mask, DPoint{0, 0}));

  // Glyph bitmaps go to the device rectangle given.
  Image glyphTarget = Uniform(PixelFormat::Bgr24, 8, 6, {0, 0, 0});
  ASSERT_EQ(context.AttachImage(glyphTarget), 0);
  context.SetFillBrush(red.get());
  Image glyph = Uniform(PixelFormat::Grey8, 2, 2, {255});
  EXPECT_TRUE(context.DrawGlyphBitmap(glyph, RECT{2, 4, 4, 6}));
  EXPECT_EQ(Pixel(glyphTarget, 2, 4), (std::vector<std::uint8_t>{0, 0, 255}));
  EXPECT_EQ(Pixel(glyphTarget, 3, 5), (std::vector<std::uint8_t>{0, 0, 255}));
  // One row above the rectangle, whose top is 4, so no coverage may reach it.
  EXPECT_EQ(Pixel(glyphTarget, 2, 3), (std::vector<std::uint8_t>{0, 0, 0}));
}

// The steps build on one context: a setting that blocks glyph bitmaps is undone before the next is
// tried, so that each answer has one cause.
TEST_F(ImageDrawContextTest, GlyphBitmapsOnlyWithoutAPenAndUnderAnAffineMatrix)
{
  ImageDrawContext context(PixelFormat::Bgr24);
  EXPECT_FALSE(context.CanDrawGlyphBitmaps()); // the white pen of width 1
  context.SetPenWidth(0, false);
  EXPECT_TRUE(context.CanDrawGlyphBitmaps());
  // The pen is still at width 0 here, so the refusal can come only from the raster limits.
  context.SetRasterLimits(false, 0);
  EXPECT_FALSE(context.CanDrawGlyphBitmaps());
  context.SetRasterLimits(true, 0);
  context.SetPenWidth(2, false);
  // A pen of width 2 without a brush has nothing to stroke with, so it must not block glyph
  // bitmaps the way the initial pen does.
  context.SetPenBrush(nullptr);
  EXPECT_TRUE(context.CanDrawGlyphBitmaps());
  Matrix3 perspective;
  MatrixSetIdentity(&perspective);
  // A nonzero m[6] makes the divisor depend on position, so the matrix is no longer affine.
  perspective.m[6] = 0.01;
  context.SetWorldMatrix(&perspective);
  EXPECT_FALSE(context.CanDrawGlyphBitmaps());
}

TEST_F(ImageDrawContextTest, OffscreenContextsAreLaidOverAtTheirPlace)
{
  Image target = Uniform(PixelFormat::Bgr24, 20, 20, {0, 0, 0});
  ImageDrawContext context(PixelFormat::Bgr24);
  ASSERT_EQ(context.AttachImage(target), 0);
  // At scale 2 the offscreen image has 20 x 20 pixels for the same 10 x 10 area, yet it must land
  // on the same target pixels as at scale 1.
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    // Created with -1 in place of a format; the checks below expect PrepareOffscreen to settle on
    // premultiplied BGRA.
    ImageDrawContext offscreen(-1);
    const RECT area{0, 0, 10, 10};
    ASSERT_TRUE(context.PrepareOffscreen(offscreen, &area, scale));
    EXPECT_EQ(offscreen.GetPixelFormat(), PixelFormat::PremultipliedBgra32);
    ASSERT_NE(offscreen.GetTargetImage(), nullptr);
    EXPECT_EQ(offscreen.GetTargetImage()->GetWidth(), 10 * scale);
    // Red with alpha 0x80, or 128 of 255. Over black that leaves about 128 in the red byte, with
    // one level allowed for rounding.
    PainterPtr halfRed(NewSolidPainter(0x800000FF));
    offscreen.SetFillBrush(halfRed.get());
    ASSERT_TRUE(offscreen.FillRect(nullptr));
    const RECT at{5, 5, 15, 15};
    Image black = Uniform(PixelFormat::Bgr24, 20, 20, {0, 0, 0});
    // Puts the target back to black, as red left from the first scale would add to the second.
    ASSERT_EQ(context.CopyFromImage(black, nullptr), 0);
    EXPECT_TRUE(context.DrawOtherContext(offscreen, &at, nullptr));
    EXPECT_NEAR(ByteAt(target, 10, 10, 2), 128, 1);
    EXPECT_EQ(ByteAt(target, 10, 10, 0), 0);
    // Columns 4 and 15 are the first ones outside the half-open span from 5 to 15. Paint there
    // would mean that the scaled image was placed or sized wrongly.
    EXPECT_EQ(ByteAt(target, 4, 10, 2), 0);
    EXPECT_EQ(ByteAt(target, 15, 15, 2), 0);
  }
}

TEST_F(ImageDrawContextTest, ImageOperationsWorkOnTheRectangleOfTheTarget)
{
  // Single-pixel checks are the hardest contrast a blur can meet, so smoothing changes the pixels
  // strongly. The three channels are equal, and reading one of them is enough.
  Image target = MakeImage(PixelFormat::Bgr24, 16, 16,
                           [](int x, int y, std::uint8_t* p) { p[0] = p[1] = p[2] = (x + y) % 2 ? 255 : 0; });
  const std::vector<std::uint8_t> before = PixelBytes(target);
  ImageDrawContext context(PixelFormat::Bgr24);
  GaussianBlurOperation blur(1.5, 0, 0.01);
  // Without a target the operation reports 101 instead of touching anything.
  EXPECT_EQ(context.ApplyImageOperation(blur, nullptr, nullptr), 101); // no target
  ASSERT_EQ(context.AttachImage(target), 0);
  const RECT area{4, 4, 12, 12};
  EXPECT_EQ(context.ApplyImageOperation(blur, &area, nullptr), 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool inside = x >= 4 && x < 12 && y >= 4 && y < 12;
      // Offset into tightly packed rows of 16 pixels with 3 bytes each, taken from the copy made
      // before the blur.
      const int was = before[(y * 16 + x) * 3];
      if (inside)
        ASSERT_GT(std::abs(ByteAt(target, x, y) - was), 60) << x << "," << y; // checks smoothed towards grey
      else
        ASSERT_EQ(ByteAt(target, x, y), was) << x << "," << y;
    }
}

TEST_F(ImageDrawContextTest, CopiesToAndFromImages)
{
  Image target = Pattern(PixelFormat::Bgr24, 12, 10);
  ImageDrawContext context(PixelFormat::Bgr24);
  ASSERT_EQ(context.AttachImage(target), 0);
  Image out;
  // Right and bottom are exclusive, so this is 5 x 7 pixels and the last of them, (4, 6) in the
  // copy, is (7, 8) in the target.
  const RECT part{3, 2, 8, 9};
  EXPECT_EQ(context.CopyToImage(out, &part), 0);
  ASSERT_EQ(out.GetWidth(), 5);
  ASSERT_EQ(out.GetHeight(), 7);
  EXPECT_EQ(out.GetViewFormat(), PixelFormat::Bgr24);
  EXPECT_EQ(Pixel(out, 0, 0), Pixel(target, 3, 2));
  EXPECT_EQ(Pixel(out, 4, 6), Pixel(target, 7, 8));
  Image none;
  // Wholly outside the 12 x 10 target. An empty overlap is success, and the output image stays
  // without pixels.
  const RECT away{20, 20, 30, 30};
  EXPECT_EQ(context.CopyToImage(none, &away), 0);
  EXPECT_FALSE(none.HasPixels());
  // Also serves as the record of the old contents for the last check, so it must be taken before
  // CopyFromImage overwrites the target.
  Image whole;
  EXPECT_EQ(context.CopyToImage(whole, nullptr), 0);
  EXPECT_EQ(PixelBytes(whole), PixelBytes(target));

  // Only the overlap is copied, at the same pixel coordinates.
  Image larger = Uniform(PixelFormat::Bgr24, 20, 4, {1, 2, 3});
  // The 20 x 4 image and the 12 x 10 target share 12 x 4 pixels. Rows 0 to 3 are replaced across
  // the whole width, (0, 0) and (11, 3) included although both lie outside the rectangle passed,
  // and row 4 keeps its old pixels.
  EXPECT_EQ(context.CopyFromImage(larger, &part), 0);
  EXPECT_EQ(Pixel(target, 11, 3), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(Pixel(target, 0, 0), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(Pixel(target, 11, 4), Pixel(whole, 11, 4));
}

TEST_F(ImageDrawContextTest, ViewportOfAnotherSizeMakesANewTargetAndPalettesAreReported)
{
  Image image = Uniform(PixelFormat::Bgr24, 8, 8, {5, 5, 5});
  ImageDrawContext context(PixelFormat::Bgr24);
  ASSERT_EQ(context.AttachImage(image), 0);
  // Starts at -1 so that the 0 expected for a format without a palette must have been written by
  // the call.
  int count = -1;
  const RGBQUAD* entries = nullptr;
  EXPECT_TRUE(context.GetTargetPalette(&count, &entries));
  EXPECT_EQ(count, 0);
  // 6 x 4 differs from the attached 8 x 8 image, which makes the context allocate a target of its
  // own.
  ASSERT_EQ(context.SetViewport(0, 0, 6, 4, 1.0), 0);
  ASSERT_NE(context.GetTargetImage(), nullptr);
  EXPECT_EQ(context.GetTargetImage()->GetWidth(), 6);
  // Paints the whole new target. If the context still held the caller's image, the comparison on
  // the next line would show it.
  EXPECT_TRUE(context.FillRect(nullptr));
  EXPECT_EQ(PixelBytes(image), std::vector<std::uint8_t>(8 * 8 * 3, 5)); // the caller's image let go

  Image indexed = imaging_test::Make(PixelFormat::Indexed8, 4, 4);
  ASSERT_EQ(context.AttachImage(indexed), 0);
  EXPECT_TRUE(context.GetTargetPalette(&count, &entries));
  EXPECT_EQ(count, indexed.GetPaletteCount());
  EXPECT_GT(count, 0);
  // Compares pointers: the context hands out the image's own palette entries, not a copy of them.
  EXPECT_EQ(entries, indexed.GetPalette());
}

TEST_F(ImageDrawContextTest, NothingPaintsOutsideTheClipAndRestoreBringsTheClipBack)
{
  // The outer clip is saved, a wider one set and the state restored: every
  // kind of drawing then stays inside the outer clip.
  Image picture = Pattern(PixelFormat::Bgra32, 20, 14);
  Image coverage = Uniform(PixelFormat::Grey8, 30, 30, {255});
  // Starts at negative coordinates, so its outline begins off the target and the path operations
  // have clipping to do at the target's edge as well as at the clip.
  PathPtr shape(NewRoundedRectPath(-4, -3, 40, 30, 6, 6));
  FormatConversion copy;
  Matrix3 placement;
  MatrixSetIdentity(&placement);
  // Scaling comes first, then the move. The 20 x 14 picture covers roughly x from -1.5 to 32.5 and
  // y from -2.25 to 15.95, so its edges fall between pixels.
  MatrixScale(&placement, 1.7, 1.3);
  MatrixTranslate(&placement, -1.5, -2.25);
  // One entry for each way of painting, all reduced to true for success. The images, path and
  // matrix are captured by reference and outlive the list.
  const std::vector<std::function<bool(ImageDrawContext&)>> operations = {
      [](ImageDrawContext& c) { return c.FillRect(nullptr); },
      [&](ImageDrawContext& c) {
        SourcePtr source(NewPathIterator(shape.get()));
        return c.FillPath(source.get(), nullptr);
      },
      [&](ImageDrawContext& c) {
        SourcePtr source(NewPathIterator(shape.get()));
        // Wide enough for the stroke to reach from the outline into the clips that meet the
        // target; a thin line could miss them and fail the check that something changed.
        c.SetPenWidth(30, false);
        return c.StrokePath(source.get(), nullptr);
      },
      [&](ImageDrawContext& c) {
        SourcePtr source(NewPathIterator(shape.get()));
        c.SetPenWidth(30, true);
        return c.StrokePath(source.get(), nullptr);
      },
      [&](ImageDrawContext& c) {
        SourcePtr source(NewPathIterator(shape.get()));
        CoverageRegionPtr region(c.GetFillRegion(source.get(), false, nullptr, false));
        return c.FillRegion(region.get());
      },
      [&](ImageDrawContext& c) {
        // 18 + 2 = 20 by 13 + 1 = 14, the picture's own size, so this one is drawn without
        // scaling.
        return c.DrawImage(picture, DRect{-2, -1, 18, 13}, 1, 0, nullptr) == 0;
      },
      [&](ImageDrawContext& c) {
        // Stretched to 50 x 40, beyond the target on every side.
        return c.DrawImage(picture, DRect{-5, -5, 45, 35}, 1, 0, nullptr) == 0;
      },
      [&](ImageDrawContext& c) {
        return c.DrawImage(picture, DRect{0, 0, 40, 28}, 2, 0, nullptr) == 0;
      },
      [&](ImageDrawContext& c) {
        // Left and right as well as top and bottom are exchanged, so the clip is also tried with a
        // mirrored image.
        return c.DrawImage(picture, DRect{36, 28, -4, -2}, 0, 0, nullptr) == 0;
      },
      [&](ImageDrawContext& c) {
        return c.FillImageMask(coverage, DPoint{-2, -1});
      },
      [&](ImageDrawContext& c) {
        return c.DrawGlyphBitmap(coverage, RECT{3, 2, 3 + coverage.GetWidth(), 2 + coverage.GetHeight()});
      },
      [&](ImageDrawContext& c) { return c.BlitImageRows(copy, nullptr, picture, nullptr); },
      [&](ImageDrawContext& c) { return c.BlitImage(copy, nullptr, picture, nullptr, nullptr, 0); },
      [&](ImageDrawContext& c) { return c.DrawImageTransformed(copy, nullptr, picture, placement, nullptr); },
      [&](ImageDrawContext& c) {
        // The offscreen context has no clip set by this test and is filled whole. The clip must
        // therefore take hold when it is laid over the target.
        ImageDrawContext offscreen(PixelFormat::Bgr24);
        const RECT all{0, 0, 36, 28};
        return c.PrepareOffscreen(offscreen, &all, 1.0) && offscreen.FillRect(nullptr) &&
               c.DrawOtherContext(offscreen, nullptr, nullptr);
      },
  };
  // The four clips are one inside the target, one reaching past its left and bottom edges, one
  // with no width and one entirely off the target.
  for (const RECT& clip : {RECT{5, 4, 17, 11}, RECT{-10, 10, 9, 40}, RECT{8, 8, 8, 12}, RECT{50, 50, 60, 60}}) {
    for (std::size_t i = 0; i < operations.size(); ++i) {
      SCOPED_TRACE(i);
      // A fresh target and context for each pair, so neither paint nor pen settings carry over
      // from the operation before.
      Image target = Uniform(PixelFormat::Bgr24, 36, 28, {3, 4, 5});
      ImageDrawContext context(PixelFormat::Bgr24);
      ASSERT_EQ(context.AttachImage(target), 0);
      PainterPtr red(NewSolidPainter(0xFF0000FF));
      context.SetFillBrush(red.get());
      context.SetPenBrush(red.get());
      context.SetClipRect(&clip);
      ASSERT_TRUE(context.Save());
      // Lifts the clip between Save and Restore. If Restore failed to bring it back, the operation
      // would paint outside it and be caught below.
      context.SetClipRect(nullptr);
      ASSERT_TRUE(context.Restore());
      EXPECT_TRUE(operations[i](context));
      bool changedInside = false;
      for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 36; ++x) {
          const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
          // The background colour is one that the opaque red painter cannot produce, so painted
          // pixels show as changed.
          const bool changed = Pixel(target, x, y) != std::vector<std::uint8_t>{3, 4, 5};
          if (inside)
            changedInside = changedInside || changed;
          else
            ASSERT_FALSE(changed) << x << "," << y;
        }
      // Whether the clip shares a pixel with the 36 x 28 target. The second clip gives 0 < 9 and
      // 10 < 28, so it does; the third fails with 8 < 8 and the fourth with 50 < 36. LONG{0} gives
      // std::max two arguments of one type.
      const bool meets = std::max(clip.left, LONG{0}) < std::min(clip.right, LONG{36}) &&
                         std::max(clip.top, LONG{0}) < std::min(clip.bottom, LONG{28});
      // Checked in both directions: an operation that respects the clip by painting nothing at all
      // fails too.
      EXPECT_EQ(changedInside, meets);
    }
  }
}

TEST_F(ImageDrawContextTest, ExhaustedMemoryIsReportedByTheImageRoads)
{
  Image image = Pattern(PixelFormat::Bgr24, 6, 5);
  Image target = Uniform(PixelFormat::Bgr24, 30, 30, {0, 0, 0});
  ImageDrawContext context(PixelFormat::Bgr24);
  ASSERT_EQ(context.AttachImage(target), 0);
  Matrix3 turned;
  MatrixSetIdentity(&turned);
  MatrixRotate(&turned, 0.4);
  context.SetWorldMatrix(&turned);
  // Armed after the images, target and matrix are in place, so that the failure falls inside
  // DrawImage and not in the preparation.
  testing_hooks::FailNextAllocation();
  EXPECT_EQ(context.DrawImage(image, DRect{5, 2, 20, 14}, 1, 0, nullptr), 102);
  testing_hooks::ResetAllocationFailure();
  // The same draw must succeed once allocation works again, which shows that the failed attempt
  // left the context usable.
  EXPECT_EQ(context.DrawImage(image, DRect{5, 2, 20, 14}, 1, 0, nullptr), 0);
}

} // namespace
