/*
 * Checks span painting byte by byte on small images. A painter is built from a solid colour or an
 * image, bound to a target with Begin, fed horizontal spans that carry one coverage or a byte per
 * pixel, and released with End before the pixels are read. The cases cover clipping, opacity,
 * palette targets, brush scaling and edge modes, masks, and Begin calls that fail. The last test
 * goes the other way: it turns images into coverage spans and compares what a recorder received.
 */
#include "imaging/draw/SpanPainter.h"
#include "imaging/core/Image.h"
#include "imaging/pixel/KernelWindow.h"
#include "platform/base/Allocation.h"

#include "../ImagingTestSupport.h"
#include "DrawTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using imaging_test::ByteAt;
using imaging_test::Make;
using imaging_test::PixelValue;
using imaging_test::SetPixelValue;
using imaging_test::Uniform;
using imaging_test::ViewRow;

using PainterPtr = std::unique_ptr<SpanPainter, SpanPainterReleaser>;

// Rectangle, clip and viewport all span the whole image, so a test overrides just the field it is
// about. The params keep a plain pointer to the target, which must outlive the painting.
PainterParams ParamsFor(Image& target)
{
  PainterParams params;
  params.target = &target;
  params.deviceRect = RECT{0, 0, target.GetWidth(), target.GetHeight()};
  params.deviceClip = params.deviceRect;
  params.viewport = params.deviceRect;
  return params;
}

TEST(SpanPainterTest, OpaqueSolidWritesTheColourBytes)
{
  Image target = Uniform(PixelFormat::Bgr24, 6, 3, {9, 9, 9});
  // Bits 16 to 23 of the colour go to the first byte of a pixel: 0xFF336699 lands as 0x33, 0x66,
  // 0x99.
  PainterPtr painter(NewSolidPainter(0xFF336699));
  ASSERT_TRUE(painter);
  EXPECT_EQ(painter->GetKind(), SpanPainter::kSolid);
  ASSERT_TRUE(painter->Begin(ParamsFor(target)));
  // The arguments are x, y, coverage and length. Pixels 1 to 4 are bytes 3 to 14 of the 18 in the
  // row, so one untouched pixel remains at either end.
  painter->PaintSolidSpan(1, 1, 255, 4);
  painter->End();
  EXPECT_EQ(ViewRow(target, 1, 18), (std::vector<std::uint8_t>{9, 9, 9, 0x33, 0x66, 0x99, 0x33, 0x66, 0x99, 0x33, 0x66,
                                                               0x99, 0x33, 0x66, 0x99, 9, 9, 9}));
}

TEST(SpanPainterTest, SpansAreClipped)
{
  Image target = Uniform(PixelFormat::Bgr24, 10, 5, {0, 0, 0});
  PainterPtr painter(NewSolidPainter(0xFFFFFFFF));
  PainterParams params = ParamsFor(target);
  // Right and bottom are exclusive: columns 2 to 7 and rows 1 to 3 can be painted. The span from
  // -5 with length 9 ends at column 3, which leaves 2 and 3; the one from 6 with length 6 loses
  // columns 8 to 11.
  params.deviceClip = RECT{2, 1, 8, 4};
  ASSERT_TRUE(painter->Begin(params));
  painter->PaintSolidSpan(0, 4, 255, 10); // y = clip.bottom
  painter->PaintSolidSpan(0, 0, 255, 10); // above
  painter->PaintSolidSpan(-5, 1, 255, 9); // partly left of the clip: 2..3
  const std::uint8_t bytes[6] = {255, 255, 255, 255, 255, 255};
  painter->PaintCoverageSpan(6, 2, bytes, 6); // partly right: 6..7
  painter->End();
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool painted = (y == 1 && (x == 2 || x == 3)) || (y == 2 && (x == 6 || x == 7));
      EXPECT_EQ(ByteAt(target, x, y), painted ? 255 : 0) << x << "," << y;
    }

  // A clip larger than the image paints the image's pixels only.
  Image small = Uniform(PixelFormat::Bgra32, 4, 2, {0, 0, 0, 0});
  params = ParamsFor(small);
  params.deviceClip = RECT{-100, -100, 1000, 1000};
  // After End the same painter can be bound again, here to a target of another size and format.
  ASSERT_TRUE(painter->Begin(params));
  // Columns -50 to 149 are cut to 0 to 3. The next span names row 2, one past the last row, and
  // must write nothing.
  painter->PaintSolidSpan(-50, 1, 255, 200);
  painter->PaintSolidSpan(0, 2, 255, 4);
  painter->End();
  EXPECT_EQ(PixelValue(small, 0, 1), 0xFFFFFFFFu);
  EXPECT_EQ(PixelValue(small, 3, 1), 0xFFFFFFFFu);
  EXPECT_EQ(PixelValue(small, 0, 0), 0u);
}

TEST(SpanPainterTest, OpacityScalesSolidAndCoverageSpansAlike)
{
  // Paints white over grey 100 and returns the first byte of the third pixel. Begin is checked
  // with EXPECT because the ASSERT macros return without a value, which a lambda returning int
  // does not allow.
  auto paint = [](int opacity, bool coverageSpan, int coverage) {
    Image target = Uniform(PixelFormat::Bgr24, 4, 1, {100, 100, 100});
    PainterPtr painter(NewSolidPainter(0xFFFFFFFF));
    painter->SetOpacity(static_cast<std::uint8_t>(opacity));
    EXPECT_TRUE(painter->Begin(ParamsFor(target)));
    const std::vector<std::uint8_t> bytes(4, static_cast<std::uint8_t>(coverage));
    if (coverageSpan)
      painter->PaintCoverageSpan(0, 0, bytes.data(), 4);
    else
      painter->PaintSolidSpan(0, 0, coverage, 4);
    painter->End();
    return static_cast<int>(ByteAt(target, 2, 0));
  };
  // A run of equal coverage paints what a solid span of that coverage does.
  EXPECT_EQ(paint(128, true, 255), paint(128, false, 255));
  EXPECT_EQ(paint(200, true, 100), paint(200, false, 100));
  for (bool coverageSpan : {false, true}) {
    SCOPED_TRACE(coverageSpan);
    // Opacity and coverage are factors of one product, so swapping 128 and 255 between them must
    // not change the result.
    EXPECT_EQ(paint(128, coverageSpan, 255), paint(255, coverageSpan, 128)) << "opacity 128 halves the coverage";
    // The exact blend is about 177.8; the tolerance of 1 leaves the rounding open.
    EXPECT_NEAR(paint(128, coverageSpan, 255), 100 + 155 * 128 / 255.0, 1.0);
    EXPECT_EQ(paint(255, coverageSpan, 255), 255);
    EXPECT_EQ(paint(0, coverageSpan, 255), 100);
  }
}

TEST(SpanPainterTest, IndexedTargetsTakeWholePixelsOfTheNearestEntry)
{
  // Entry 1 is nearest to (240, 20, 10): its squared distance is 225 + 400 + 100 = 725, against
  // 58100 for black.
  const std::vector<RGBQUAD> palette = {imaging_test::Quad(0, 0, 0), imaging_test::Quad(255, 0, 0),
                                        imaging_test::Quad(0, 255, 0), imaging_test::Quad(0, 0, 255)};
  Image target = Make(PixelFormat::Indexed8, 6, 1, palette);
  PainterPtr painter(NewSolidPainter(imaging_test::Packed(240, 20, 10, 255)));
  ASSERT_TRUE(painter->Begin(ParamsFor(target)));
  painter->PaintSolidSpan(0, 0, 40, 2); // partial coverage: still the whole entry
  painter->PaintSolidSpan(2, 0, 255, 2);
  painter->PaintSolidSpan(4, 0, 0, 2); // nothing
  painter->End();
  // An index cannot be blended, so coverage 40 writes index 1 just as 255 does, while coverage 0
  // leaves index 0 in place.
  EXPECT_EQ(ViewRow(target, 0, 6), (std::vector<std::uint8_t>{1, 1, 1, 1, 0, 0}));
}

TEST(SpanPainterTest, ImageBrushShrinksOnceForADownscale)
{
  Image texture = Uniform(PixelFormat::Bgr24, 40, 40, {50, 60, 70});
  Matrix3 quarter;
  MatrixSetIdentity(&quarter);
  MatrixScale(&quarter, 0.25, 0.25);
  PainterPtr painter(NewImagePainter(texture, false, &quarter, nullptr));
  ASSERT_TRUE(painter);
  EXPECT_EQ(painter->GetKind(), SpanPainter::kImage);
  // The cast is not checked at run time; the test of the kind just above is what justifies it.
  const auto& brush = static_cast<const ImageBrush&>(*painter->GetSource());
  // The reduction happens before painting: 40 x 0.25 = 10 pixels a side. The scale must then leave
  // the brush's matrix, so m[0] and m[4] are 1; otherwise the texture would be shrunk twice.
  EXPECT_EQ(brush.GetImage().GetWidth(), 10);
  EXPECT_EQ(brush.GetImage().GetHeight(), 10);
  EXPECT_DOUBLE_EQ(brush.GetMatrix().m[0], 1.0);
  EXPECT_DOUBLE_EQ(brush.GetMatrix().m[4], 1.0);

  Image target = Uniform(PixelFormat::Bgr24, 12, 12, {0, 0, 0});
  ASSERT_TRUE(painter->Begin(ParamsFor(target)));
  for (int y = 0; y < 12; ++y)
    painter->PaintSolidSpan(0, y, 255, 12);
  painter->End();
  // The texture has one flat colour, so resampling has to give exactly that colour back.
  EXPECT_EQ(ViewRow(target, 5, 3), (std::vector<std::uint8_t>{50, 60, 70}));

  // Shared pixels unless copied.
  Matrix3 twice;
  MatrixSetIdentity(&twice);
  MatrixScale(&twice, 2, 2);
  PainterPtr shared(NewImagePainter(texture, false, &twice, nullptr));
  EXPECT_EQ(ByteAt(const_cast<Image&>(static_cast<const ImageBrush&>(*shared->GetSource()).GetImage()), 0, 0), 50);
}

TEST(SpanPainterTest, ImageBrushEdgeModesAtTheBorders)
{
  // A 3 x 2 texture placed at (3, 2) of a 9 x 6 target: every target pixel
  // outside it shows what the edge mode makes of the texture.
  Image texture = imaging_test::MakeImage(PixelFormat::Bgr24, 3, 2, [](int x, int y, std::uint8_t* p) {
    // The first byte tells the column (10, 50, 90) and the second the row (20, 120), so the
    // painted bytes reveal which texel was taken.
    p[0] = static_cast<std::uint8_t>(10 + x * 40);
    p[1] = static_cast<std::uint8_t>(20 + y * 100);
    p[2] = 7;
  });
  // In C++ the remainder of a negative number is not positive, hence the added n: -1 with n = 3
  // gives 2.
  auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
  auto clamp = [](int v, int n) { return std::clamp(v, 0, n - 1); };
  // The sampler reflects positions in 1/256 pixel about the last one.
  auto mirror = [](int v, int n) {
    // With n = 3, d is 767. Position -1 folds to 256, which is texel 1, so the first texel is not
    // repeated on the left. Position 3 is 768, one past d, and folds to 766, texel 2, so the last
    // one is repeated on the right.
    const int d = n * 256 - 1;
    const int folded = std::abs(v * 256) % (2 * d);
    return (d - std::abs(folded - d)) / 256;
  };
  for (int mode : {kEdgeWrap, kEdgeClamp, kEdgeConstant, kEdgeMirror}) {
    SCOPED_TRACE(mode);
    SamplingOptions options;
    // Without interpolation, and with a shift by whole pixels, each target pixel shows a single
    // texel and exact bytes can be compared.
    options.interpolation = 0;
    options.edgeMode = mode;
    options.background = imaging_test::Packed(1, 2, 3, 255);
    Matrix3 place;
    MatrixSetIdentity(&place);
    MatrixTranslate(&place, 3, 2);
    PainterPtr painter(NewImagePainter(texture, false, &place, &options));
    Image target = Uniform(PixelFormat::Bgr24, 9, 6, {0, 0, 0});
    ASSERT_TRUE(painter->Begin(ParamsFor(target)));
    for (int y = 0; y < 6; ++y)
      painter->PaintSolidSpan(0, y, 255, 9);
    painter->End();
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 9; ++x) {
        // Undoes the placement: columns 0 to 8 become -3 to 5 and rows 0 to 5 become -2 to 3,
        // which reaches past the texture on all four sides.
        int tx = x - 3, ty = y - 2;
        std::vector<std::uint8_t> expected;
        const bool inside = tx >= 0 && tx < 3 && ty >= 0 && ty < 2;
        if (mode == kEdgeConstant && !inside) {
          // Packed takes red first while Bgr24 stores blue first, so the background (1, 2, 3)
          // reads back as 3, 2, 1.
          expected = {3, 2, 1};
        } else {
          // In constant mode a pixel inside the texture matches none of these branches and keeps
          // its own texel.
          if (mode == kEdgeWrap)
            tx = wrap(tx, 3), ty = wrap(ty, 2);
          else if (mode == kEdgeClamp)
            tx = clamp(tx, 3), ty = clamp(ty, 2);
          else if (mode == kEdgeMirror)
            tx = mirror(tx, 3), ty = mirror(ty, 2);
          expected = {static_cast<std::uint8_t>(10 + tx * 40), static_cast<std::uint8_t>(20 + ty * 100), 7};
        }
        std::uint8_t* row = nullptr;
        ASSERT_EQ(target.LockRow(&row, y, 0, -1).GetCode(), 0u);
        const std::uint8_t* pixel = row + std::ptrdiff_t{x} * 3;
        // EXPECT rather than ASSERT, so that a mismatch does not return before the row is
        // unlocked.
        EXPECT_EQ(std::vector<std::uint8_t>(pixel, pixel + 3), expected) << x << "," << y;
        target.UnlockRow(y);
      }
  }
}

TEST(SpanPainterTest, MasksMultiplyTheAlpha)
{
  Image mask = imaging_test::MakeImage(PixelFormat::Grey8, 4, 1, [](int x, int, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(std::vector<int>{0, 64, 128, 255}[x]);
  });
  // Integer division by 255 with rounding. For 200 x 128: 25600 + 100 + 128 = 25828, and the shift
  // by 8 gives 100.
  auto d = [](unsigned v) { return (v + (v >> 8) + 128) >> 8; };
  for (int which = 0; which < 3; ++which) { // mask brush, context mask, both
    SCOPED_TRACE(which);
    Image target = Uniform(PixelFormat::Bgra32, 4, 1, {0, 0, 0, 0});
    PainterPtr painter(NewSolidPainter(imaging_test::Packed(255, 0, 0, 200)));
    SamplingOptions nearest;
    nearest.interpolation = 0;
    if (which != 1) {
      ASSERT_EQ(painter->SetMaskImage(mask, false, nullptr, &nearest), 0);
    }
    PainterParams params = ParamsFor(target);
    if (which != 0) {
      params.mask = &mask;
      // The rectangle lays each mask pixel on exactly one target pixel, and nearest sampling keeps
      // neighbours from mixing.
      params.maskRect = DRect{0, 0, 4, 1};
      params.maskOptions = nearest;
    }
    ASSERT_TRUE(painter->Begin(params));
    painter->PaintSolidSpan(0, 0, 255, 4);
    painter->End();
    for (int x = 0; x < 4; ++x) {
      const unsigned g = std::vector<unsigned>{0, 64, 128, 255}[x];
      // Two masks apply in turn with a rounding after each: at mask value 128 the alpha 200
      // becomes 100, then 50.
      const unsigned alpha = which == 2 ? d(d(200 * g) * g) : d(200 * g);
      EXPECT_EQ(ByteAt(target, x, 0, 3), alpha) << x;
      if (alpha > 0) {
        // The colour is not scaled by alpha: red stays 255 even where alpha is 50. At alpha 0 the
        // colour is left unchecked.
        EXPECT_EQ(ByteAt(target, x, 0, 2), 255) << x;
      }
    }
  }
}

TEST(SpanPainterTest, BeginFailuresLeaveNothingBound)
{
  Image target = Uniform(PixelFormat::Bgr24, 4, 1, {0, 0, 0});
  Image texture = Uniform(PixelFormat::Bgr24, 2, 2, {9, 9, 9});
  Matrix3 flat;
  MatrixSetIdentity(&flat);
  MatrixScale(&flat, 1, 0); // cannot be inverted
  PainterPtr singular(NewImagePainter(texture, false, &flat, nullptr));
  // A singular matrix does not prevent creation; the failure shows up in Begin.
  ASSERT_TRUE(singular);
  EXPECT_FALSE(singular->Begin(ParamsFor(target)));
  singular->PaintSolidSpan(0, 0, 255, 4); // ignored
  EXPECT_EQ(ByteAt(target, 0, 0), 0);

  // The context mask cannot be made: Begin fails and undoes what it began.
  PainterPtr painter(NewSolidPainter(0xFFFFFFFF));
  Image empty;
  PainterParams params = ParamsFor(target);
  params.mask = &empty;
  EXPECT_FALSE(painter->Begin(params));
  painter->PaintSolidSpan(0, 0, 255, 4);
  EXPECT_EQ(ByteAt(target, 0, 0), 0);
  // Nothing but the mask changes, so the success that follows proves the failed Begin left no
  // state in the painter.
  params.mask = nullptr;
  ASSERT_TRUE(painter->Begin(params));
  painter->PaintSolidSpan(0, 0, 255, 4);
  painter->End();
  EXPECT_EQ(ByteAt(target, 0, 0), 255);

  // Out of memory for the scratch row.
  PainterPtr fresh(NewSolidPainter(0xFFFFFFFF));
  // Armed after construction, so that the failure hits Begin and not the creation of the painter.
  testing_hooks::FailNextAllocation();
  EXPECT_FALSE(fresh->Begin(ParamsFor(target)));
  // Begin is checked with EXPECT so that this reset is reached even on a mismatch and later tests
  // can allocate.
  testing_hooks::ResetAllocationFailure();
}

TEST(SpanPainterTest, FeedImageAsCoverageOneBytePerPixel)
{
  // Ten one-bit pixels do not fit in one byte; pixel 9 exercises the second byte of the row.
  Image glyph = Make(PixelFormat::Indexed1, 10, 2);
  for (int x : {0, 3, 4, 9})
    SetPixelValue(glyph, x, 1, 1);
  draw_test::SpanRecorder recorder;
  FeedImageAsCoverage(recorder, glyph, 5, 7, nullptr);
  // Clear pixels are reported too, with coverage 0, hence 10 x 2 spans.
  ASSERT_EQ(recorder.spans.size(), 20u);
  for (const auto& span : recorder.spans) {
    const int x = span.x - 5;
    // The offset (5, 7) puts row 1 at y = 8 and pixel 9 at x = 14.
    const bool set = span.y == 8 && (x == 0 || x == 3 || x == 4 || x == 9);
    EXPECT_EQ(span.coverage, set ? 255 : 0) << x << "," << span.y;
  }

  // Cut by the clip; Grey8 as stored.
  Image grey = imaging_test::MakeImage(
      PixelFormat::Grey8, 4, 3, [](int x, int y, std::uint8_t* p) { p[0] = static_cast<std::uint8_t>(x * 10 + y); });
  draw_test::SpanRecorder clipped;
  // Keeps columns 1 and 2; the bottom of 100 is limited by the three rows of the image. The
  // expected spans read x, y, coverage, length, and pixel (2, 1) holds 2 x 10 + 1 = 21.
  const RECT clip{1, 1, 3, 100};
  FeedImageAsCoverage(clipped, grey, 0, 0, &clip);
  const std::vector<draw_test::Span> expected = {{1, 1, 11, 1}, {2, 1, 21, 1}, {1, 2, 12, 1}, {2, 2, 22, 1}};
  EXPECT_EQ(clipped.spans, expected);
}

} // namespace
