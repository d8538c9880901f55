#include "imaging/pixel/FrameEffect.h"

#include "imaging/core/Color.h"
#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/pixel/LibraryTables.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

namespace {

using imaging_test::ByteAt;
using imaging_test::CancelAtCall;
using imaging_test::MakeImage;
using imaging_test::PixelBytes;
using imaging_test::Uniform;

using PF = PixelFormat;

class FrameEffectTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(InitImagingLibrary(), 0); }
};

// --- Images built in code --------------------------------------------------------

// The three masks of one build, each W x H bytes.
struct Masks {
  int width;
  int height;
  std::vector<std::uint8_t> coverage;
  std::vector<std::uint8_t> heights;
  std::vector<std::uint8_t> innerHalf;

  int Coverage(int x, int y) const { return coverage[static_cast<std::size_t>(y * width + x)]; }
  int Height(int x, int y) const { return heights[static_cast<std::size_t>(y * width + x)]; }
  int Inner(int x, int y) const { return innerHalf[static_cast<std::size_t>(y * width + x)]; }
};

Masks Build(bool styled, int width, int height, int frameWidth, int roundness)
{
  Image coverage = Uniform(PF::Grey8, width, height, {7});
  Image heights = Uniform(PF::Grey8, width, height, {7});
  Image inner = Uniform(PF::Grey8, width, height, {7});
  const ErrorResult result = styled ? BuildStyledFrameMasks(nullptr, coverage, heights, inner, frameWidth, roundness)
                                    : BuildBevelFrameMasks(nullptr, coverage, heights, inner, frameWidth, roundness);
  EXPECT_EQ(result.GetCode(), 0u);
  return {width, height, PixelBytes(coverage), PixelBytes(heights), PixelBytes(inner)};
}

// The height profiles, for checking the geometry that feeds them.
int Ridge(double t)
{
  const double u = 2 * t - 1;
  return static_cast<int>(255 * std::cos(u * u * 1.57079632675) + 0.5);
}

int Shoulder(double t)
{
  return static_cast<int>(255 * std::cos(t * t * 1.57079632675) + 0.5);
}

// --- Edge coverage and YIQ --------------------------------------------------------

TEST_F(FrameEffectTest, EdgeCoverageTellingValues)
{
  struct Case {
    double a, b;
    int curve, straight;
  };
  const Case cases[] = {
      {0, 0, 63, 32},           {-0.5, 0.3, 255, 25},   {0.5, 0.5, 0, 0}, {0.2, 0.6, 0, 0},
      {-0.5, -3, 255, 128},     {-0.6, -0.6, 255, 255}, {0, -3, 255, 64}, {0.5, -3, 255, 0},
      {-0.49, -0.49, 249, 125}, {0.3, 0.3, 10, 5},      {-3, 9, 255, 0},  {-0.6, -0.5, 255, 128},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CurveEdgeCoverage(c.a, c.b), c.curve) << c.a << ", " << c.b;
    EXPECT_EQ(StraightEdgeCoverage(c.a, c.b), c.straight) << c.a << ", " << c.b;
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_LE(CurveEdgeCoverage(nan, nan), 255);
  EXPECT_LE(StraightEdgeCoverage(nan, 0), 255);
}

TEST_F(FrameEffectTest, YiqConversionsShiftArithmeticallyAndClamp)
{
  const YiqColor white = RgbToYiq(255, 255, 255);
  EXPECT_EQ(white.y, 255);
  EXPECT_EQ(white.i, 0);
  EXPECT_EQ(white.q, 0);
  const YiqColor red = RgbToYiq(255, 0, 0);
  EXPECT_EQ(red.y, 76);
  EXPECT_EQ(red.i, 153);
  EXPECT_EQ(red.q, 53);
  // Negative sums round towards minus infinity: -17595 / 256 is -68.7.
  const YiqColor green = RgbToYiq(0, 255, 0);
  EXPECT_EQ(green.i, -69);
  EXPECT_EQ(green.q, -133);

  const RgbColor back = YiqToRgb(255, 0, 0);
  EXPECT_EQ(back.r, 254);
  EXPECT_EQ(back.g, 255);
  EXPECT_EQ(back.b, 255);
  const RgbColor clamped = YiqToRgb(0, 200, 0);
  EXPECT_EQ(clamped.r, 187);
  EXPECT_EQ(clamped.g, 0);
  EXPECT_EQ(clamped.b, 0);
  const RgbColor dark = YiqToRgb(-300, 0, 0);
  EXPECT_EQ(dark.r, 0);
}

// --- Styled frame ------------------------------------------------------------------

// 30 x 20 with a 5-pixel band: the picture is columns 5..24, rows 5..14.
// Across the band, pixel centres lie at t = 0.1, 0.3, 0.5, 0.7, 0.9.
TEST_F(FrameEffectTest, StyledFrameSquareCorners)
{
  const Masks m = Build(true, 30, 20, 5, 0);

  // Along the middle row, from the picture out to the right edge.
  const int coverage[] = {0, 255, 255, 255, 255, 128};
  const int height[] = {0, 137, 247, 255, 247, 137};
  const int inner[] = {255, 255, 255, 0, 0, 0}; // switches at the mid-line
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(m.Coverage(24 + k, 10), coverage[k]) << 24 + k;
    EXPECT_EQ(m.Height(24 + k, 10), height[k]) << 24 + k;
    EXPECT_EQ(m.Inner(24 + k, 10), inner[k]) << 24 + k;
  }
  // The same down the middle column, on the top side.
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(m.Coverage(15, 5 - k), coverage[k]) << 5 - k;
    EXPECT_EQ(m.Height(15, 5 - k), height[k]) << 5 - k;
    EXPECT_EQ(m.Inner(15, 5 - k), inner[k]) << 5 - k;
  }

  // The picture: height 0, inner half 255, coverage 0 but at its corners.
  for (int y = 5; y < 15; ++y)
    for (int x = 5; x < 25; ++x) {
      const bool corner = (x == 5 || x == 24) && (y == 5 || y == 14);
      EXPECT_EQ(m.Coverage(x, y), corner ? 32 : 0) << x << "," << y;
      EXPECT_EQ(m.Height(x, y), 0);
      EXPECT_EQ(m.Inner(x, y), 255);
    }

  // The band's corner squares: full coverage inside, 128 on the outer ring,
  // and a mitred height max(dx - hwI, dy - hhI) / a.
  EXPECT_EQ(m.Coverage(0, 0), 128);
  EXPECT_EQ(m.Coverage(1, 1), 255);
  EXPECT_EQ(m.Height(0, 0), 137); // t = 0.9
  EXPECT_EQ(m.Height(1, 1), 247); // t = 0.7
  EXPECT_EQ(m.Height(2, 0), 137); // max(0.5, 0.9)
  EXPECT_EQ(m.Height(4, 4), 137); // t = 0.1
  EXPECT_EQ(m.Height(2, 3), 255); // max(0.5, 0.3)
  EXPECT_EQ(m.Inner(3, 3), 255);  // mitred mid-lines: dx - hwM and dy - hhM both -1
  EXPECT_EQ(m.Inner(2, 3), 0);
  EXPECT_EQ(m.Inner(29, 19), 0);

  // The whole outer ring along straight edges is half covered.
  for (int x = 0; x < 30; ++x) {
    EXPECT_EQ(m.Coverage(x, 0), 128);
    EXPECT_EQ(m.Coverage(x, 19), 128);
  }
}

// --- Bevel frame -------------------------------------------------------------------

TEST_F(FrameEffectTest, BevelFrameSquareCorners)
{
  const Masks m = Build(false, 30, 20, 5, 0);
  const int height[] = {255, 255, 252, 236, 183, 75};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(m.Height(24 + k, 10), height[k]) << 24 + k;
    EXPECT_EQ(m.Height(15, 14 + k), height[k]) << k;
  }
  EXPECT_EQ(m.Coverage(29, 10), 128);
  EXPECT_EQ(m.Coverage(28, 10), 255);
  EXPECT_EQ(m.Coverage(0, 0), 128);
  EXPECT_EQ(m.Height(0, 0), 75);
  EXPECT_EQ(m.Height(1, 1), 183);

  // The picture is a plateau: 255 in all three masks; coverage and inner
  // half agree everywhere.
  for (int y = 5; y < 15; ++y)
    for (int x = 5; x < 25; ++x) {
      EXPECT_EQ(m.Coverage(x, y), 255);
      EXPECT_EQ(m.Height(x, y), 255);
    }
  EXPECT_EQ(m.coverage, m.innerHalf);
}

TEST_F(FrameEffectTest, TwoPixelBandHitsQuarterPoints)
{
  const Masks styled = Build(true, 10, 8, 2, 0);
  const Masks bevel = Build(false, 10, 8, 2, 0);
  EXPECT_EQ(styled.Height(8, 4), 236); // t = 0.25
  EXPECT_EQ(styled.Height(9, 4), 236); // t = 0.75
  EXPECT_EQ(bevel.Height(8, 4), 254);
  EXPECT_EQ(bevel.Height(9, 4), 162);
}

// --- Rounded corners ---------------------------------------------------------------

void ExpectSymmetric(const Masks& m, bool square)
{
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) {
      const int mx = m.width - 1 - x;
      const int my = m.height - 1 - y;
      ASSERT_EQ(m.Coverage(x, y), m.Coverage(mx, y)) << x << "," << y;
      ASSERT_EQ(m.Coverage(x, y), m.Coverage(x, my)) << x << "," << y;
      ASSERT_EQ(m.Height(x, y), m.Height(mx, my)) << x << "," << y;
      ASSERT_EQ(m.Inner(x, y), m.Inner(mx, my)) << x << "," << y;
      if (square) {
        ASSERT_EQ(m.Coverage(x, y), m.Coverage(y, x)) << x << "," << y;
        ASSERT_EQ(m.Height(x, y), m.Height(y, x)) << x << "," << y;
        ASSERT_EQ(m.Inner(x, y), m.Inner(y, x)) << x << "," << y;
      }
    }
}

// Roundness 100 on a 40 x 40 square with an 8-pixel band: the outer edge is
// the inscribed circle of radius 20, the inner one a circle of radius 12, and
// the height follows the distance from the centre across the ring.
TEST_F(FrameEffectTest, FullRoundnessOnASquareMakesARing)
{
  for (bool styled : {true, false}) {
    const Masks m = Build(styled, 40, 40, 8, 100);
    ExpectSymmetric(m, true);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        const double r = std::hypot(x - 19.5, y - 19.5);
        if (r >= 20.75) {
          ASSERT_EQ(m.Coverage(x, y), 0) << x << "," << y;
          ASSERT_EQ(m.Height(x, y), 0) << x << "," << y;
          ASSERT_EQ(m.Inner(x, y), 0) << x << "," << y;
        } else if (r >= 13 && r <= 19) {
          ASSERT_EQ(m.Coverage(x, y), 255) << x << "," << y;
        } else if (r <= 11) {
          ASSERT_EQ(m.Coverage(x, y), styled ? 0 : 255) << x << "," << y;
          ASSERT_EQ(m.Height(x, y), styled ? 0 : 255) << x << "," << y;
          ASSERT_EQ(m.Inner(x, y), 255) << x << "," << y;
        }
        if (r > 12 && r <= 20) {
          const double t = (r - 12) / 8;
          const int expected = styled ? Ridge(t) : Shoulder(t);
          ASSERT_NEAR(m.Height(x, y), expected, 1) << x << "," << y;
        }
      }
    // The corner pixel lies far beyond the circle; the ends of the middle
    // row lie on it and are partly covered.
    EXPECT_EQ(m.Coverage(0, 0), 0);
    EXPECT_GT(m.Coverage(39, 19), 0);
    EXPECT_LT(m.Coverage(39, 19), 255);
    if (!styled) {
      EXPECT_EQ(m.coverage, m.innerHalf);
    }
  }
}

// Every roundness keeps the masks symmetric and the height continuous:
// within the band, neighbours one pixel apart are about 1 / a apart in t, so
// their heights never differ by more than the profile changes over 1 / a,
// whichever zone each falls in.
int SteepestStep(const Masks& m)
{
  int steepest = 0;
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) {
      // Outside the band the height is 0 on both sides of any edge.
      if (m.Coverage(x, y) == 0)
        continue;
      if (x + 1 < m.width && m.Coverage(x + 1, y) != 0)
        steepest = std::max(steepest, std::abs(m.Height(x, y) - m.Height(x + 1, y)));
      if (y + 1 < m.height && m.Coverage(x, y + 1) != 0)
        steepest = std::max(steepest, std::abs(m.Height(x, y) - m.Height(x, y + 1)));
    }
  return steepest;
}

int SteepestProfileStep(bool styled, double dt)
{
  int steepest = 0;
  for (int i = 0; i <= 10000; ++i) {
    const double t = i / 10000.0;
    const double u = std::min(1.0, t + dt);
    steepest = std::max(steepest, styled ? std::abs(Ridge(u) - Ridge(t)) : std::abs(Shoulder(u) - Shoulder(t)));
  }
  return steepest;
}

TEST_F(FrameEffectTest, AnyRoundnessKeepsMasksSymmetricAndHeightsContinuous)
{
  for (bool styled : {true, false}) {
    const int bound = SteepestProfileStep(styled, 1.0 / 8) + 3;
    for (auto [w, h] : {std::pair{40, 40}, std::pair{60, 34}})
      for (int roundness : {0, 10, 25, 50, 75, 100}) {
        const Masks m = Build(styled, w, h, 8, roundness);
        ExpectSymmetric(m, w == h);
        EXPECT_LE(SteepestStep(m), bound)
            << (styled ? "styled" : "bevel") << " roundness " << roundness << " " << w << "x" << h;
        if (!styled) {
          EXPECT_EQ(m.coverage, m.innerHalf);
        }
      }
  }
}

// --- Widths at the limits ----------------------------------------------------------

TEST_F(FrameEffectTest, WidthZeroGivesNoHeight)
{
  for (bool styled : {true, false})
    for (int roundness : {0, 50, 100}) {
      const Masks m = Build(styled, 12, 10, 0, roundness);
      EXPECT_EQ(m.heights, std::vector<std::uint8_t>(120, 0)) << styled << " " << roundness;
      if (roundness == 0 && !styled) {
        EXPECT_EQ(m.Coverage(0, 5), 128);
        EXPECT_EQ(m.Coverage(5, 5), 255);
      }
    }
  // A negative width is no band either.
  const Masks negative = Build(true, 12, 10, -4, 30);
  EXPECT_EQ(negative.heights, std::vector<std::uint8_t>(120, 0));
}

// A band of more than half the shorter side is held at half of it; the masks
// then are those of that band, and no geometry turns inside out.
TEST_F(FrameEffectTest, BandsWiderThanTheImageAreHeldToHalfTheShorterSide)
{
  for (bool styled : {true, false})
    for (int roundness : {0, 30, 100})
      for (auto [w, h] : {std::pair{30, 20}, std::pair{21, 21}, std::pair{7, 1}, std::pair{1, 1}}) {
        const Masks wide = Build(styled, w, h, 1000, roundness);
        const Masks held = Build(styled, w, h, std::min(w, h) / 2, roundness);
        EXPECT_EQ(wide.coverage, held.coverage) << w << "x" << h << " roundness " << roundness;
        EXPECT_EQ(wide.heights, held.heights);
        EXPECT_EQ(wide.innerHalf, held.innerHalf);
      }
  // With the band at half the side, the middle row of a 30 x 20 styled frame
  // rises to the ridge and falls back to the outer edge.
  const Masks m = Build(true, 30, 20, 1000, 0);
  EXPECT_EQ(m.Height(15, 0), 75);  // t = 0.95
  EXPECT_EQ(m.Height(15, 5), 255); // t = 0.45 .. 0.55
}

// --- Mask images, failures and cancellation ----------------------------------------

TEST_F(FrameEffectTest, CoverageMayBeAnAlphaChannelView)
{
  const Masks expected = Build(true, 16, 12, 3, 40);
  Image band = Uniform(PF::Bgra32, 16, 12, {10, 20, 30, 40});
  Image heights = Uniform(PF::Grey8, 16, 12, {0});
  Image inner = Uniform(PF::Grey8, 16, 12, {0});
  ASSERT_EQ(band.ViewChannel(kChannelAlpha, kViewReadWrite).GetCode(), 0u);
  ASSERT_EQ(BuildStyledFrameMasks(nullptr, band, heights, inner, 3, 40).GetCode(), 0u);
  ASSERT_EQ(band.ViewChannel(kNoChannelView, kViewReadWrite).GetCode(), 0u);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      ASSERT_EQ(ByteAt(band, x, y, 3), expected.Coverage(x, y)) << x << "," << y;
      ASSERT_EQ(ByteAt(band, x, y, 0), 10);
      ASSERT_EQ(ByteAt(band, x, y, 2), 30);
    }
  EXPECT_EQ(PixelBytes(heights), expected.heights);
}

TEST_F(FrameEffectTest, MasksThatDoNotFitFailWith101)
{
  Image coverage = Uniform(PF::Grey8, 10, 8, {7});
  Image heights = Uniform(PF::Grey8, 10, 8, {7});
  Image inner = Uniform(PF::Grey8, 10, 8, {7});
  Image colour = Uniform(PF::Bgr24, 10, 8, {7, 7, 7});
  Image narrow = Uniform(PF::Grey8, 9, 8, {7});
  Image low = Uniform(PF::Grey8, 10, 7, {7});
  Image empty;
  Image larger = Uniform(PF::Grey8, 12, 9, {7});

  EXPECT_EQ(BuildStyledFrameMasks(nullptr, colour, heights, inner, 2, 0).GetCode(), 101u);
  EXPECT_EQ(BuildStyledFrameMasks(nullptr, coverage, narrow, inner, 2, 0).GetCode(), 101u);
  EXPECT_EQ(BuildBevelFrameMasks(nullptr, coverage, heights, low, 2, 0).GetCode(), 101u);
  EXPECT_EQ(BuildBevelFrameMasks(nullptr, empty, heights, inner, 2, 0).GetCode(), 101u);
  EXPECT_EQ(PixelBytes(coverage), std::vector<std::uint8_t>(80, 7));
  EXPECT_EQ(PixelBytes(heights), std::vector<std::uint8_t>(80, 7));
  // Larger second and third masks are fine; only the first's size is used.
  EXPECT_EQ(BuildBevelFrameMasks(nullptr, coverage, larger, inner, 2, 0).GetCode(), 0u);
  EXPECT_EQ(ByteAt(larger, 11, 8), 7);
  EXPECT_EQ(ByteAt(larger, 5, 4), 255);
}

TEST_F(FrameEffectTest, CancellationKeepsTheRowsWritten)
{
  Image coverage = Uniform(PF::Grey8, 10, 8, {7});
  Image heights = Uniform(PF::Grey8, 10, 8, {7});
  Image inner = Uniform(PF::Grey8, 10, 8, {7});
  int calls[2] = {0, 4};
  ProgressContext root;
  root.SetUserWord1(calls);
  root.SetCancelCallback(CancelAtCall);
  EXPECT_EQ(BuildBevelFrameMasks(&root, coverage, heights, inner, 2, 0).GetCode(), 100u);
  for (int y = 0; y < 8; ++y) {
    EXPECT_EQ(ByteAt(coverage, 5, y), y < 4 ? (y == 0 ? 128 : 255) : 7) << y;
    EXPECT_EQ(ByteAt(inner, 5, y), y < 4 ? (y == 0 ? 128 : 255) : 7) << y;
  }
}

// --- Texture -----------------------------------------------------------------------

TEST_F(FrameEffectTest, KeepingColoursSharesOrCopiesTheTexture)
{
  // Bgr24 and Bgra32 textures are shared, not copied.
  Image colour = Uniform(PF::Bgr24, 4, 3, {1, 2, 3});
  Image shared;
  TintTexture(shared, colour, 0x0000FF, true);
  ASSERT_EQ(shared.GetViewFormat(), PF::Bgr24);
  std::uint8_t* row = nullptr;
  ASSERT_EQ(colour.LockRow(&row, 1, 0, -1).GetCode(), 0u);
  row[3] = 99;
  colour.UnlockRow(1);
  EXPECT_EQ(ByteAt(shared, 1, 1, 0), 99);

  // Grey becomes a Bgr24 copy; grey with alpha a Bgra32 copy. The texture
  // keeps its view.
  Image grey =
      MakeImage(PF::Grey8, 4, 3, [](int x, int, std::uint8_t* p) { p[0] = static_cast<std::uint8_t>(60 * x); });
  Image fromGrey;
  TintTexture(fromGrey, grey, 0x0000FF, true);
  EXPECT_EQ(fromGrey.GetViewFormat(), PF::Bgr24);
  EXPECT_EQ(grey.GetViewFormat(), PF::Grey8);
  EXPECT_EQ(ByteAt(fromGrey, 2, 1, 0), 120);
  EXPECT_EQ(ByteAt(fromGrey, 2, 1, 2), 120);

  Image greyAlpha = Uniform(PF::GreyAlpha16, 4, 3, {80, 33});
  Image fromGreyAlpha;
  TintTexture(fromGreyAlpha, greyAlpha, 0x0000FF, true);
  EXPECT_EQ(fromGreyAlpha.GetViewFormat(), PF::Bgra32);
  EXPECT_EQ(greyAlpha.GetViewFormat(), PF::GreyAlpha16);
  EXPECT_EQ(ByteAt(fromGreyAlpha, 3, 2, 1), 80);
  EXPECT_EQ(ByteAt(fromGreyAlpha, 3, 2, 3), 33);

  // Indexed textures become colour copies through their palette.
  RGBQUAD palette[2] = {{10, 20, 30, 0}, {200, 150, 100, 0}};
  Image indexed = MakeImage(
      PF::Indexed8, 4, 3, [](int x, int, std::uint8_t* p) { p[0] = static_cast<std::uint8_t>(x % 2); }, palette, 2);
  Image fromIndexed;
  TintTexture(fromIndexed, indexed, 0x0000FF, true);
  EXPECT_EQ(indexed.GetViewFormat(), PF::Indexed8);
  EXPECT_EQ(fromIndexed.GetViewFormat(), PF::Bgr24);
  EXPECT_EQ(ByteAt(fromIndexed, 1, 0, 0), 200);
  EXPECT_EQ(ByteAt(fromIndexed, 1, 0, 2), 100);

  // A premultiplied texture leaves the destination as it was.
  Image premultiplied = Uniform(PF::PremultipliedBgra32, 4, 3, {1, 1, 1, 1});
  Image untouched = Uniform(PF::Grey8, 2, 2, {5});
  TintTexture(untouched, premultiplied, 0x0000FF, true);
  EXPECT_EQ(untouched.GetViewFormat(), PF::Grey8);
  EXPECT_EQ(PixelBytes(untouched), std::vector<std::uint8_t>(4, 5));
}

TEST_F(FrameEffectTest, RecolouringKeepsReliefAndTakesTheFrameColour)
{
  const std::uint32_t frame = 0x00204080; // R 128, G 64, B 32
  const YiqColor yiq = RgbToYiq(128, 64, 32);

  // A uniform texture becomes the frame colour itself, as YIQ round-trips it.
  Image uniform = Uniform(PF::Bgr24, 5, 4, {90, 90, 90});
  Image flat;
  TintTexture(flat, uniform, frame, false);
  ASSERT_EQ(flat.GetViewFormat(), PF::Bgr24);
  const RgbColor c = YiqToRgb(yiq.y, yiq.i, yiq.q);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      ASSERT_EQ(ByteAt(flat, x, y, 0), c.b);
      ASSERT_EQ(ByteAt(flat, x, y, 1), c.g);
      ASSERT_EQ(ByteAt(flat, x, y, 2), c.r);
    }

  // Relief: lumas 40 and 100 around a mean of 70 shift the frame's luma.
  Image stripes = MakeImage(PF::Grey8, 4, 2, [](int x, int, std::uint8_t* p) { p[0] = x % 2 ? 100 : 40; });
  Image relief;
  TintTexture(relief, stripes, frame, false);
  const RgbColor dark = YiqToRgb(40 + yiq.y - 70, yiq.i, yiq.q);
  const RgbColor light = YiqToRgb(100 + yiq.y - 70, yiq.i, yiq.q);
  EXPECT_EQ(ByteAt(relief, 0, 1, 2), dark.r);
  EXPECT_EQ(ByteAt(relief, 0, 1, 0), dark.b);
  EXPECT_EQ(ByteAt(relief, 3, 0, 2), light.r);
  EXPECT_EQ(ByteAt(relief, 3, 0, 1), light.g);

  // A texture with alpha gives Bgra32 with its alpha; colour from its luma.
  Image alpha = MakeImage(PF::Bgra32, 2, 1, [](int x, int, std::uint8_t* p) {
    p[0] = p[1] = p[2] = static_cast<std::uint8_t>(x ? 200 : 100);
    p[3] = static_cast<std::uint8_t>(x ? 20 : 250);
  });
  Image withAlpha;
  TintTexture(withAlpha, alpha, frame, false);
  ASSERT_EQ(withAlpha.GetViewFormat(), PF::Bgra32);
  EXPECT_EQ(ByteAt(withAlpha, 0, 0, 3), 250);
  EXPECT_EQ(ByteAt(withAlpha, 1, 0, 3), 20);
  EXPECT_EQ(ByteAt(withAlpha, 1, 0, 2), YiqToRgb(200 + yiq.y - 150, yiq.i, yiq.q).r); // lumas 100 and 200

  // Indexed textures are read through their palette and keep their view.
  RGBQUAD palette[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  Image indexed = MakeImage(
      PF::Indexed8, 2, 1, [](int x, int, std::uint8_t* p) { p[0] = static_cast<std::uint8_t>(x); }, palette, 2);
  Image fromIndexed;
  TintTexture(fromIndexed, indexed, frame, false);
  EXPECT_EQ(indexed.GetViewFormat(), PF::Indexed8);
  EXPECT_EQ(ByteAt(fromIndexed, 1, 0, 2), YiqToRgb(255 + yiq.y - 127, yiq.i, yiq.q).r);
}

// A destination that shares the texture's pixels gets a block of its own;
// recolouring never writes over the texture it reads.
TEST_F(FrameEffectTest, RecolouringNeverWritesIntoTheTexture)
{
  Image texture = MakeImage(PF::Bgr24, 6, 3, [](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(x * 40);
    p[1] = static_cast<std::uint8_t>(y * 80);
    p[2] = 17;
  });
  const std::vector<std::uint8_t> before = PixelBytes(texture);
  Image destination = texture;
  TintTexture(destination, texture, 0x000000FF, false);
  EXPECT_EQ(PixelBytes(texture), before);
  EXPECT_NE(PixelBytes(destination), before);
}

TEST_F(FrameEffectTest, RecolouringFormatsWithoutReadableColourCopiesOnlyAlpha)
{
  Image premultiplied = Uniform(PF::PremultipliedBgra32, 3, 2, {10, 10, 10, 90});
  Image out;
  TintTexture(out, premultiplied, 0x000000FF, false);
  ASSERT_EQ(out.GetViewFormat(), PF::Bgra32);
  EXPECT_EQ(ByteAt(out, 2, 1, 3), 90);

  Image empty;
  Image kept = Uniform(PF::Grey8, 2, 2, {5});
  TintTexture(kept, empty, 0x000000FF, false);
  EXPECT_EQ(PixelBytes(kept), std::vector<std::uint8_t>(4, 5));
}

// --- Luminance -----------------------------------------------------------------------

TEST_F(FrameEffectTest, ModulationFollowsTheLayersBrightness)
{
  // Lumas 40 and 100 (mean 70) under mask bytes 200 and 0.
  Image layer = MakeImage(PF::Bgr24, 4, 1, [](int x, int, std::uint8_t* p) { p[0] = p[1] = p[2] = x % 2 ? 100 : 40; });
  auto modulate = [&](double strength) {
    Image mask = MakeImage(PF::Grey8, 4, 1, [](int x, int, std::uint8_t* p) { p[0] = x < 2 ? 200 : 0; });
    EXPECT_EQ(ModulateByLuminance(mask, layer, strength).GetCode(), 0u);
    return PixelBytes(mask);
  };
  // k = 255: 200 + ((-30 x 200 x 255) >> 16) = 200 - 24 (floor of -23.3),
  // 200 + ((30 x 200 x 255) >> 16) = 223; mask 0 stays 0.
  EXPECT_EQ(modulate(1.0), (std::vector<std::uint8_t>{176, 223, 0, 0}));
  EXPECT_EQ(modulate(2.5), modulate(1.0));
  // k = 127: -30 x 200 x 127 = -762000, >> 16 = -12.
  EXPECT_EQ(modulate(0.5), (std::vector<std::uint8_t>{188, 211, 0, 0}));
  const std::vector<std::uint8_t> unchanged{200, 200, 0, 0};
  EXPECT_EQ(modulate(0), unchanged);
  EXPECT_EQ(modulate(-1), unchanged);
  EXPECT_EQ(modulate(std::numeric_limits<double>::quiet_NaN()), unchanged);
}

// Above 8,421,504 pixels a 32-bit sum of full lumas overflows; the mean must
// still be 255, which leaves every mask byte as it was.
TEST_F(FrameEffectTest, ModulationMeanStaysExactForLargeLayers)
{
  const int w = 3000, h = 2900;
  Image layer;
  const Color white(0x00FFFFFF);
  ASSERT_EQ(layer.Create(w, h, PF::Grey8, &white, nullptr, 0).GetCode(), 0u);
  Image mask;
  const Color grey(0x00646464);
  ASSERT_EQ(mask.Create(w, h, PF::Grey8, &grey, nullptr, 0).GetCode(), 0u);
  ASSERT_EQ(ByteAt(layer, 17, 17), 255);
  ASSERT_EQ(ByteAt(mask, 17, 17), 100);
  ASSERT_EQ(ModulateByLuminance(mask, layer, 1.0).GetCode(), 0u);
  int changed = 0;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = nullptr;
    ASSERT_EQ(mask.LockRow(&row, y, 0, -1).GetCode(), 0u);
    changed += static_cast<int>(std::count_if(row, row + w, [](std::uint8_t v) { return v != 100; }));
    mask.UnlockRow(y);
  }
  EXPECT_EQ(changed, 0);
}

TEST_F(FrameEffectTest, ModulationClampsAndReadsEveryLayerFormat)
{
  // A full mask on a high-contrast layer clamps at both ends.
  Image contrast = MakeImage(PF::Bgra32, 2, 1, [](int x, int, std::uint8_t* p) {
    p[0] = p[1] = p[2] = x ? 255 : 0;
    p[3] = 0; // alpha plays no part
  });
  Image full = Uniform(PF::Grey8, 2, 1, {255});
  ASSERT_EQ(ModulateByLuminance(full, contrast, 1.0).GetCode(), 0u);
  EXPECT_EQ(PixelBytes(full), (std::vector<std::uint8_t>{128, 255})); // 255 - 127, 255 + 127 clamped

  // Grey with alpha reads its grey byte; an indexed layer its palette colours
  // (and keeps its view); premultiplied leaves the mask alone.
  Image greyAlpha = MakeImage(PF::GreyAlpha16, 2, 1, [](int x, int, std::uint8_t* p) {
    p[0] = x ? 255 : 0;
    p[1] = 9;
  });
  Image m1 = Uniform(PF::Grey8, 2, 1, {255});
  ASSERT_EQ(ModulateByLuminance(m1, greyAlpha, 1.0).GetCode(), 0u);
  EXPECT_EQ(PixelBytes(m1), (std::vector<std::uint8_t>{128, 255}));

  RGBQUAD palette[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  Image indexed = MakeImage(
      PF::Indexed8, 2, 1, [](int x, int, std::uint8_t* p) { p[0] = static_cast<std::uint8_t>(x); }, palette, 2);
  Image m2 = Uniform(PF::Grey8, 2, 1, {255});
  ASSERT_EQ(ModulateByLuminance(m2, indexed, 1.0).GetCode(), 0u);
  EXPECT_EQ(PixelBytes(m2), (std::vector<std::uint8_t>{128, 255}));
  EXPECT_EQ(indexed.GetViewFormat(), PF::Indexed8);

  Image premultiplied = Uniform(PF::PremultipliedBgra32, 2, 1, {0, 0, 0, 255});
  Image m3 = Uniform(PF::Grey8, 2, 1, {255});
  ASSERT_EQ(ModulateByLuminance(m3, premultiplied, 1.0).GetCode(), 0u);
  EXPECT_EQ(PixelBytes(m3), (std::vector<std::uint8_t>{255, 255}));

  // A mask that does not cover the layer is refused, not overrun.
  Image small = Uniform(PF::Grey8, 1, 1, {255});
  EXPECT_EQ(ModulateByLuminance(small, contrast, 1.0).GetCode(), 101u);
  Image wide = Uniform(PF::Bgr24, 2, 1, {1, 1, 1});
  EXPECT_EQ(ModulateByLuminance(wide, contrast, 1.0).GetCode(), 101u);
}

} // namespace
