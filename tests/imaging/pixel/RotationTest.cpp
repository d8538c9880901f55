/*
 * Checks how a RotateOperation chooses its way of turning an image and what the pixels look like
 * afterwards. A test sets an angle or flip, and sometimes interpolation, edge mode or background,
 * then runs the operation on a small synthetic image. Multiples of 90 degrees and flips are held
 * as a QuarterTurnOperation, other angles as a transform, and a flip set later drops the
 * transform. Sizes, pixels and error codes are compared with fixed values or with a second run of
 * the same operation.
 */
#include "imaging/pixel/Rotation.h"

#include "imaging/core/ErrorResult.h"
#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/pixel/LibraryTables.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace {

using imaging_test::PixelValue;
using imaging_test::SetPixelValue;

using PF = PixelFormat;

// A fatal failure in SetUp makes GoogleTest skip the test body, so no rotation is tried after a
// failed library start.
class RotationTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(InitImagingLibrary(), 0); }
};

// Uses EXPECT_EQ because the fatal ASSERT macros need a function returning void; a failed Create
// is recorded without leaving the helper.
Image Filled(std::int32_t format, int width, int height, std::uint32_t value)
{
  Image image;
  EXPECT_EQ(image.Create(width, height, format, nullptr, nullptr, 0).GetCode(), 0u);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      SetPixelValue(image, x, y, value);
  return image;
}

// ASSERT_NE leaves just this helper, which keeps a null turn from being dereferenced below while
// the calling test goes on. The reversal flags and all four matrix entries must agree, so turns of
// opposite direction do not pass as equal.
void ExpectSameTurn(const QuarterTurnOperation* turn, const QuarterTurnOperation& expected)
{
  ASSERT_NE(turn, nullptr);
  EXPECT_EQ(turn->GetReverseX(), expected.GetReverseX());
  EXPECT_EQ(turn->GetReverseY(), expected.GetReverseY());
  EXPECT_EQ(turn->GetM00(), expected.GetM00());
  EXPECT_EQ(turn->GetM01(), expected.GetM01());
  EXPECT_EQ(turn->GetM10(), expected.GetM10());
  EXPECT_EQ(turn->GetM11(), expected.GetM11());
}

TEST_F(RotationTest, MultiplesOf90AreExactQuarterTurns)
{
  QuarterTurnOperation clockwise(0, 0, 1, 0, 0, 1);
  clockwise.SetAngleReversed(90);
  QuarterTurnOperation half(0, 0, 1, 0, 0, 1);
  half.SetAngleReversed(180);
  struct Case {
    double degrees;
    const QuarterTurnOperation* expected;
  };
  // The angles reduce modulo 360: -270 + 360 = 90, 450 - 360 = 90, -180 + 360 = 180 and 900 - 720
  // = 180. The first case is off by 1e-7 and must still snap to the exact turn instead of being
  // resampled.
  const Case cases[] = {{90 + 1e-7, &clockwise}, {-270, &clockwise}, {450, &clockwise}, {-180, &half}, {900, &half}};
  for (const Case& c : cases) {
    RotateOperation rotate;
    ASSERT_TRUE(rotate.SetAngle(c.degrees)) << c.degrees;
    EXPECT_EQ(rotate.GetTransform(), nullptr);
    ExpectSameTurn(rotate.GetQuarterTurn(), *c.expected);
  }

  // Clockwise on screen: the top row becomes the right column.
  Image source;
  ASSERT_EQ(source.Create(3, 2, PF::Grey8, nullptr, nullptr, 0).GetCode(), 0u);
  // Each pixel gets its own value, so a misplaced one shows: the rows are 0 1 2 and 10 11 12, and
  // the turned image must read 10 0, then 11 1, then 12 2.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      SetPixelValue(source, x, y, static_cast<std::uint32_t>(10 * y + x));
  RotateOperation rotate;
  rotate.SetAngle(90);
  Image turned;
  ASSERT_EQ(rotate.Run(turned, source).GetCode(), 0u);
  ASSERT_EQ(turned.GetWidth(), 2);
  ASSERT_EQ(turned.GetHeight(), 3);
  // Column x of the result comes from source row 1 - x, and row y from source column y. For
  // example, turned (1, 2) is source (2, 0), which holds 2.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x)
      EXPECT_EQ(PixelValue(turned, x, y), PixelValue(source, y, 1 - x)) << x << "," << y;

  // A flip replaces an angle set before it.
  RotateOperation flip;
  ASSERT_TRUE(flip.SetAngle(30));
  // Confirms that 30 degrees did set a transform; otherwise the null check after the flip would
  // prove nothing.
  ASSERT_NE(flip.GetTransform(), nullptr);
  ASSERT_TRUE(flip.SetFlipVertical());
  EXPECT_EQ(flip.GetTransform(), nullptr);
  QuarterTurnOperation vertical(0, 0, 1, 0, 0, 1);
  vertical.SetFlipVertical();
  ExpectSameTurn(flip.GetQuarterTurn(), vertical);
}

// The turned square is 100 * sqrt(2) = 141.4 pixels across, rounded up to 142. The 42 extra pixels
// are shared equally, so the bounds run from -21 to 121 and the centre stays where it was in the
// source.
TEST_F(RotationTest, FortyFiveDegreesGrowsAndCentresTheOutput)
{
  const std::uint32_t colour = 0x406080; // B 0x80, G 0x60, R 0x40
  Image source = Filled(PF::Bgr24, 100, 100, colour);
  for (int interpolation : {0, 1, 2}) {
    SCOPED_TRACE(interpolation);
    RotateOperation rotate;
    rotate.SetInterpolation(interpolation);
    ASSERT_TRUE(rotate.SetAngle(45));

    // An empty destination takes the whole turned square.
    Image whole;
    ASSERT_EQ(rotate.Run(whole, source).GetCode(), 0u);
    EXPECT_EQ(whole.GetWidth(), 142);
    EXPECT_EQ(whole.GetHeight(), 142);
    const RECT bounds = whole.GetBounds();
    EXPECT_EQ(bounds.left, -21);
    EXPECT_EQ(bounds.top, -21);
    EXPECT_EQ(bounds.right, 121);
    EXPECT_EQ(bounds.bottom, 121);
    // The square has become a diamond around (71, 71) whose corners lie 70.7 pixels from the
    // centre. A pixel is inside while its horizontal and vertical distances add up to less than
    // that; (20, 20) has about 101 and is background.
    for (const auto& [x, y] : {std::pair{0, 0}, {141, 0}, {0, 141}, {141, 141}, {20, 20}})
      EXPECT_EQ(PixelValue(whole, x, y), 0u) << x << "," << y;
    // Apart from the centre, these points lie close to the four tips: (71, 2) has distances of
    // about 0.5 and 68.5, a sum of 69, just within 70.7.
    for (const auto& [x, y] : {std::pair{71, 71}, {71, 2}, {2, 71}, {139, 71}, {71, 139}})
      EXPECT_EQ(PixelValue(whole, x, y), colour) << x << "," << y;

    // One with pixels keeps its size and gets the middle.
    Image middle = Filled(PF::Bgr24, 100, 100, 0x111111);
    ASSERT_EQ(rotate.Run(middle, source).GetCode(), 0u);
    EXPECT_EQ(middle.GetWidth(), 100);
    EXPECT_EQ(middle.GetHeight(), 100);
    EXPECT_EQ(middle.GetBounds().left, 0);
    EXPECT_EQ(middle.GetBounds().top, 0);
    // The destination was filled with 0x111111, so a zero here shows that pixels outside the
    // turned square are overwritten with background and do not keep their old value.
    EXPECT_EQ(PixelValue(middle, 0, 0), 0u);
    EXPECT_EQ(PixelValue(middle, 99, 99), 0u);
    EXPECT_EQ(PixelValue(middle, 50, 50), colour);
    // The middle of the 142 pixel result starts at (142 - 100) / 2 = 21, so row 0 here must match
    // row 21 there, shifted by 21 columns.
    for (int i = 0; i < 100; ++i)
      EXPECT_EQ(PixelValue(middle, i, 0), PixelValue(whole, i + 21, 21)) << i;
  }
}

TEST_F(RotationTest, EdgeModesAndBackgroundFillTheCorners)
{
  // A uniform source makes the clamp, wrap and mirror cases independent of which source pixel is
  // picked: each must give 0x203040, and the red background must not show.
  Image source = Filled(PF::Bgr24, 20, 20, 0x203040);
  struct Case {
    int mode;
    std::uint32_t background;
    std::uint32_t corner;
  };
  // The background 0xAABBGGRR comes out as the pixel's B, G, R bytes.
  const Case cases[] = {{kEdgeConstant, 0x0000FF, 0xFF0000},
                        {kEdgeConstant, 0x00FF00, 0x00FF00},
                        {kEdgeClamp, 0x0000FF, 0x203040},
                        {kEdgeWrap, 0x0000FF, 0x203040},
                        {kEdgeMirror, 0x0000FF, 0x203040}};
  for (const Case& c : cases) {
    RotateOperation rotate;
    // Edge mode and background are set before the angle, and must still apply to the transform
    // that SetAngle creates.
    rotate.SetEdgeMode(c.mode);
    rotate.SetBackground(c.background);
    EXPECT_EQ(rotate.GetEdgeMode(), c.mode);
    EXPECT_EQ(rotate.GetBackground(), c.background);
    ASSERT_TRUE(rotate.SetAngle(30));
    Image turned;
    ASSERT_EQ(rotate.Run(turned, source).GetCode(), 0u);
    EXPECT_EQ(PixelValue(turned, 0, 0), c.corner) << c.mode;
    EXPECT_EQ(PixelValue(turned, turned.GetWidth() - 1, turned.GetHeight() - 1), c.corner) << c.mode;
  }
}

TEST_F(RotationTest, StraightAlphaIsInterpolatedPremultiplied)
{
  // Opaque white on the left, fully transparent black on the right: the
  // transparent pixels' black must not darken the edge.
  Image source;
  ASSERT_EQ(source.Create(40, 40, PF::Bgra32, nullptr, nullptr, 0).GetCode(), 0u);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      SetPixelValue(source, x, y, x < 20 ? 0xFFFFFFFFu : 0u);
  for (int interpolation : {1, 2}) {
    RotateOperation rotate;
    rotate.SetInterpolation(interpolation);
    ASSERT_TRUE(rotate.SetAngle(10));
    Image turned;
    ASSERT_EQ(rotate.Run(turned, source).GetCode(), 0u);
    ASSERT_EQ(turned.GetViewFormat(), PF::Bgra32);
    int partial = 0;
    for (int y = 0; y < turned.GetHeight(); ++y)
      for (int x = 0; x < turned.GetWidth(); ++x) {
        const std::uint32_t p = PixelValue(turned, x, y);
        const std::uint32_t alpha = p >> 24;
        if (alpha == 0)
          continue;
        if (alpha < 255)
          ++partial;
        // Where white and transparent black meet half and half, blending straight values would
        // give colour 128 at alpha 128. Blending premultiplied values and dividing by the alpha
        // gives back 255; the limit of 250 leaves room for rounding.
        for (int c = 0; c < 3; ++c)
          ASSERT_GE((p >> (8 * c)) & 0xFF, 250u) << interpolation << ": " << x << "," << y << " alpha " << alpha;
      }
    EXPECT_GT(partial, 20) << interpolation; // the edge really was blended
    // The source itself is left as it was.
    EXPECT_EQ(PixelValue(source, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(PixelValue(source, 39, 0), 0u);
  }
}

TEST_F(RotationTest, OnePixelSourcesStayInsideTheirImages)
{
  struct Case {
    int width;
    int height;
    double degrees;
  };
  // One-pixel sides leave interpolation no neighbour within the image, and a very small angle adds
  // next to nothing to the size. The turn must succeed and neither output side may become zero.
  const Case cases[] = {{1, 1, 45}, {1, 30, 30}, {30, 1, 1e-4}, {1, 1, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    Image source = Filled(PF::Bgr24, c.width, c.height, 0x808080);
    RotateOperation rotate;
    rotate.SetInterpolation(2);
    ASSERT_TRUE(rotate.SetAngle(c.degrees));
    Image turned;
    ASSERT_EQ(rotate.Run(turned, source).GetCode(), 0u);
    EXPECT_GE(turned.GetWidth(), 1);
    EXPECT_GE(turned.GetHeight(), 1);
  }
  // A single pixel turned by 45 degrees fills a 2 x 2 output from its corner.
  Image dot = Filled(PF::Grey8, 1, 1, 200);
  RotateOperation rotate;
  rotate.SetInterpolation(0);
  rotate.SetAngle(45);
  Image turned;
  ASSERT_EQ(rotate.Run(turned, dot).GetCode(), 0u);
  // The turned pixel is sqrt(2) = 1.41 wide and high, which rounds up to 2.
  EXPECT_EQ(turned.GetWidth(), 2);
  EXPECT_EQ(turned.GetHeight(), 2);
  EXPECT_EQ(PixelValue(turned, 0, 0), 200u);
}

TEST_F(RotationTest, RefusalsAndMissingKernels)
{
  Image indexed;
  const RGBQUAD palette[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  ASSERT_EQ(indexed.Create(8, 8, PF::Indexed8, nullptr, palette, 2).GetCode(), 0u);
  RotateOperation bicubic;
  bicubic.SetInterpolation(2);
  bicubic.SetAngle(20);
  Image out;
  // Palette indices cannot be blended, since the average of two indices names an unrelated colour,
  // so interpolation 2 on an Indexed8 source must be refused. The lambda builds the context in
  // place for a direct call of Execute.
  EXPECT_EQ(bicubic
                .Execute([&] {
                  OperationContext context;
                  context.destination = &out;
                  context.source = &indexed;
                  return context;
                }())
                .GetCode(),
            kErrInvalidArgument);

  // Nothing set to turn by.
  RotateOperation nothing;
  Image source = Filled(PF::Grey8, 4, 4, 1);
  Image destination;
  EXPECT_EQ(nothing.Run(destination, source).GetCode(), kErrInvalidArgument);
  EXPECT_FALSE(nothing.SetTransform(nullptr));

  // An image turned into itself is read from a copy.
  Image self = Filled(PF::Grey8, 30, 30, 0);
  for (int x = 0; x < 30; ++x)
    SetPixelValue(self, x, 0, 255); // a white top row
  RotateOperation small;
  small.SetInterpolation(0);
  small.SetAngle(2);
  Image reference;
  ASSERT_EQ(small.Run(reference, self).GetCode(), 0u);
  // Starts at 30 x 30 because a destination with pixels keeps its size, as the image turned into
  // itself will; an empty one would grow and the two could not be compared pixel by pixel.
  Image expected = Filled(PF::Grey8, 30, 30, 0);
  {
    Image copy;
    ASSERT_EQ(copy.CopyFrom(self).GetCode(), 0u);
    ASSERT_EQ(small.Run(expected, copy).GetCode(), 0u);
  }
  // Destination and source are the same object here. Writing straight into it would let later rows
  // read pixels that were already turned, and the result would differ from the run on a separate
  // copy.
  ASSERT_EQ(small.Run(self, self).GetCode(), 0u);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x)
      ASSERT_EQ(PixelValue(self, x, y), PixelValue(expected, x, y)) << x << "," << y;
}

// Serves as both progress and cancel callback with one shared counter. It returns 1 for the call
// whose zero-based number equals at, and 0 for the others; the default of -1 matches no call, as
// counting starts at 0.
struct CancelAt {
  int calls = 0;
  int at = -1;
  static int Callback(ProgressContext& context)
  {
    auto* self = static_cast<CancelAt*>(context.GetUserWord1());
    return self->calls++ == self->at ? 1 : 0;
  }
};

TEST_F(RotationTest, CancellingStopsWith100)
{
  // 30 degrees goes through the transform and 90 through the quarter turn, so both ways of turning
  // must honour a cancel.
  for (double degrees : {30.0, 90.0}) {
    for (std::int32_t format : {PF::Bgr24, PF::Bgra32}) {
      SCOPED_TRACE(degrees);
      // The Bgra32 colour has alpha 0x80, so a row left premultiplied would be visible: blue 0x80
      // would read about 0x40.
      Image source = Filled(format, 50, 50, format == PF::Bgra32 ? 0x80406080u : 0x406080u);
      ProgressContext root;
      CancelAt cancel;
      cancel.at = 20; // at most two calls a row: rows 0 to 9 are done
      root.SetUserWord1(&cancel);
      root.SetProgressCallback(&CancelAt::Callback);
      root.SetCancelCallback(&CancelAt::Callback);
      RotateOperation rotate;
      rotate.SetAngle(degrees);
      rotate.SetProgress(&root);
      Image turned;
      EXPECT_EQ(rotate.Run(turned, source).GetCode(), kErrCancelled);
      // Call number 20 is the 21st. The callback would answer 0 if asked again, so a further call
      // would show up in this count.
      EXPECT_EQ(cancel.calls, 21); // asked no more after the cancel
      if (degrees == 30.0 && format == PF::Bgra32) {
        // Rows done before the cancel are unpremultiplied like a finished turn.
        Image complete;
        // Detaching the progress lets the same operation, with the same angle, run to the end as
        // the reference.
        rotate.SetProgress(nullptr);
        ASSERT_EQ(rotate.Run(complete, source).GetCode(), 0u);
        ASSERT_EQ(turned.GetWidth(), complete.GetWidth());
        int shown = 0;
        for (int x = 0; x < complete.GetWidth(); ++x) {
          EXPECT_EQ(PixelValue(turned, x, 8), PixelValue(complete, x, 8)) << x;
          // Counts pixels that are not background, so that the comparison cannot pass on an empty
          // row. Row 8 crosses the turned square over roughly 18 pixels.
          shown += PixelValue(complete, x, 8) != 0 ? 1 : 0;
          EXPECT_EQ(PixelValue(turned, x, complete.GetHeight() - 1), 0u) << x; // never written
        }
        EXPECT_GT(shown, 5);
      }
    }
  }
}

} // namespace
