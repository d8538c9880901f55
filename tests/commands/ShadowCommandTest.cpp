// The drop shadow: where the picture and its shadow land for several angles
// and distances, the formats the result comes in, the intensity, the soft
// edge the focus gives, cancellation, and pictures the command refuses. Cases
// without focus are checked pixel by pixel against the picture.
#include "commands/ShadowCommand.h"

#include "commands/ProcessingContext.h"
#include "imaging/core/Color.h"
#include "imaging/core/ErrorResult.h"
#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/pixel/LibraryTables.h"
#include "tests/commands/CommandsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <vector>

namespace {

using commands_test::SettingsStore;

// One pixel in the canvas's terms: grey or B, G, R, and alpha (255 for
// formats without it).
struct Sample {
  int channels = 0;
  std::array<int, 3> colour = {0, 0, 0};
  int alpha = 0;
};

Sample Read(Image& image, int x, int y)
{
  const std::uint8_t* p = image.PixelAddress(y, x, 1);
  switch (image.GetViewFormat()) {
  case PixelFormat::Grey8:
    return {1, {p[0], 0, 0}, 255};
  case PixelFormat::GreyAlpha16:
    return {1, {p[0], 0, 0}, p[1]};
  case PixelFormat::Bgr24:
    return {3, {p[0], p[1], p[2]}, 255};
  case PixelFormat::Bgra32:
    return {3, {p[0], p[1], p[2]}, p[3]};
  default:
    ADD_FAILURE() << "unexpected format " << image.GetViewFormat();
    return {};
  }
}

// Every pixel differs from its neighbours, so a copy one pixel off shows.
// With holes, an irregular pattern of pixels is fully transparent.
Image Picture(std::int32_t format, int width, int height, bool holes = false)
{
  Image image;
  EXPECT_EQ(image.Create(width, height, format, nullptr, nullptr, 0).GetCode(), 0u);
  const int bytes = image.GetBitsPerPixel() / 8;
  const bool hasAlpha = PixelFormat::HasAlpha(format);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image.PixelAddress(y, 0, width);
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = row + x * bytes;
      for (int c = 0; c < bytes; ++c)
        p[c] = static_cast<std::uint8_t>(x * 29 + y * 13 + c * 71 + 1);
      if (hasAlpha)
        p[bytes - 1] = holes && (x / 4 + y / 3) % 3 == 0 ? 0 : 255;
    }
  }
  return image;
}

Image CopyOf(Image& image)
{
  Image copy;
  EXPECT_EQ(copy.CopyFrom(image).GetCode(), 0u);
  return copy;
}

void ExpectSameImage(Image& actual, Image& expected)
{
  ASSERT_EQ(actual.GetViewFormat(), expected.GetViewFormat());
  ASSERT_EQ(actual.GetWidth(), expected.GetWidth());
  ASSERT_EQ(actual.GetHeight(), expected.GetHeight());
  const int rowBytes = (expected.GetBitsPerPixel() * expected.GetWidth() + 7) / 8;
  for (int y = 0; y < expected.GetHeight(); ++y) {
    const std::vector<std::uint8_t> want(expected.PixelAddress(y, 0, -1), expected.PixelAddress(y, 0, -1) + rowBytes);
    const std::vector<std::uint8_t> got(actual.PixelAddress(y, 0, -1), actual.PixelAddress(y, 0, -1) + rowBytes);
    ASSERT_EQ(got, want) << "row " << y;
  }
}

struct Placement {
  int dx;
  int dy;
  int mx;
  int my;
};

// The canvas without blur: the picture at (mx, my) wherever it is opaque; a
// black shadow of its alpha times level / 255 at (mx + dx, my + dy) wherever
// the picture is transparent or absent. The test pictures are opaque or fully
// transparent, so no pixel mixes the two; transparent pixels' colours are
// not looked at.
void ExpectUnblurredShadow(Image& result, Image& picture, Placement at, int level)
{
  const int w = picture.GetWidth();
  const int h = picture.GetHeight();
  ASSERT_EQ(result.GetWidth(), w + 2 * at.mx);
  ASSERT_EQ(result.GetHeight(), h + 2 * at.my);
  const auto inside = [w, h](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h; };
  for (int y = 0; y < result.GetHeight(); ++y) {
    for (int x = 0; x < result.GetWidth(); ++x) {
      Sample want;
      want.channels = result.GetViewFormat() == PixelFormat::Bgra32 ? 3 : 1;
      const int px = x - at.mx, py = y - at.my;
      const int sx = px - at.dx, sy = py - at.dy;
      const Sample front = inside(px, py) ? Read(picture, px, py) : Sample{};
      if (front.alpha == 255) {
        want = front;
      } else {
        ASSERT_EQ(front.alpha, 0) << "test pictures are opaque or transparent";
        want.alpha = inside(sx, sy) ? Read(picture, sx, sy).alpha * level / 255 : 0;
      }
      const Sample got = Read(result, x, y);
      ASSERT_EQ(got.alpha, want.alpha) << "at (" << x << ", " << y << ")";
      if (want.alpha != 0) {
        ASSERT_EQ(got.colour, want.colour) << "at (" << x << ", " << y << ")";
      }
    }
  }
}

// Counts its calls; cancels from call `cancelAt` on (0: never) or, with
// `cancelAbove`, once the overall position passes it.
struct ProgressLog {
  int calls = 0;
  int cancelAt = 0;
  int cancelAbove = std::numeric_limits<int>::max();
  std::vector<int> positions;
};

int RecordProgress(ProgressContext& context)
{
  auto* log = static_cast<ProgressLog*>(context.GetUserWord1());
  const int position = context.GetPosition();
  log->positions.push_back(position);
  ++log->calls;
  return (log->cancelAt != 0 && log->calls >= log->cancelAt) || position > log->cancelAbove ? 1 : 0;
}

class ShadowCommandTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(InitImagingLibrary(), 0); }

  ParameterSet Settings(int angle, int distance, int focus, int intensity, bool enabled = true)
  {
    ParameterSet set = command_.GetParameters();
    set.GetParameter(ShadowCommand::kEnableShadow)->SetBool(enabled, true);
    set.GetParameter(ShadowCommand::kScreenAngle)->SetInt(angle);
    set.GetParameter(ShadowCommand::kDistance)->SetInt(distance);
    set.GetParameter(ShadowCommand::kFocus)->SetInt(focus);
    set.GetParameter(ShadowCommand::kIntensity)->SetInt(intensity);
    return set;
  }

  int Run(Image& image, const ParameterSet& set, ProgressContext* progress = nullptr)
  {
    return commands_test::RunCommandOn(command_, image, set, progress);
  }

  SettingsStore store_; // before the command, which loads its settings
  ShadowCommand command_;
};

TEST_F(ShadowCommandTest, DefinesItsParametersAndIsActiveOnlyWhenEnabled)
{
  EXPECT_EQ(command_.GetName(), "ShadowCommand");
  const ParameterSet set = command_.GetParameters();
  EXPECT_EQ(set.GetName(), "ShadowCommand");
  struct Expected {
    const char* name;
    int value;
    int minimum;
    int maximum;
  };
  const Expected integers[] = {
      {"ScreenAngle", 45, 0, 359}, {"Distance", 8, 0, 500}, {"Focus", 8, 0, 50}, {"Intensity", 75, 0, 100}};
  for (int i = 0; i < 4; ++i) {
    const auto* parameter = dynamic_cast<const CIntegerParameter*>(set.GetParameter(i + 1));
    ASSERT_NE(parameter, nullptr) << integers[i].name;
    EXPECT_EQ(parameter->GetName(), integers[i].name);
    EXPECT_EQ(commands_test::IntOf(set, i + 1), integers[i].value);
    EXPECT_EQ(parameter->GetDefault(), integers[i].value);
    EXPECT_EQ(parameter->GetMinimum(), integers[i].minimum);
    EXPECT_EQ(parameter->GetMaximum(), integers[i].maximum);
    EXPECT_NE(parameter->GetFlags(), 0) << "a style-preset member";
  }
  const auto* enable = dynamic_cast<const CBooleanParameter*>(set.GetParameter(0));
  ASSERT_NE(enable, nullptr);
  EXPECT_EQ(enable->GetName(), "EnableShadow");
  EXPECT_NE(enable->GetFlags(), 0);

  EXPECT_FALSE(command_.IsActive(&set));
  const ParameterSet enabled = Settings(45, 8, 8, 75);
  EXPECT_TRUE(command_.IsActive(&enabled));

  // A command built later starts from the settings saved under its name.
  ASSERT_EQ(Settings(200, 30, 4, 60).SaveToRegistry(), 0);
  const ShadowCommand stored;
  const ParameterSet loaded = stored.GetParameters();
  EXPECT_TRUE(stored.IsActive(&loaded));
  EXPECT_EQ(commands_test::IntOf(loaded, ShadowCommand::kScreenAngle), 200);
  EXPECT_EQ(commands_test::IntOf(loaded, ShadowCommand::kDistance), 30);
  EXPECT_EQ(commands_test::IntOf(loaded, ShadowCommand::kFocus), 4);
  EXPECT_EQ(commands_test::IntOf(loaded, ShadowCommand::kIntensity), 60);

  // Switched off, the picture is left as it is.
  Image picture = Picture(PixelFormat::Bgr24, 5, 4);
  Image before = CopyOf(picture);
  EXPECT_EQ(Run(picture, Settings(45, 8, 8, 75, false)), 0);
  ExpectSameImage(picture, before);
}

// Numbers stored out of their ranges (a settings file edited by hand) are
// read held in range, the values the option page shows: a distance of
// 7fffffff casts the shadow 500 pixels away instead of being refused.
TEST_F(ShadowCommandTest, NumbersStoredOutOfRangeAreReadHeldInRange)
{
  ASSERT_EQ(Settings(-90, 0x7fffffff, 1000, -5).SaveToRegistry(), 0);
  const ShadowCommand stored;
  const ParameterSet loaded = stored.GetParameters();
  EXPECT_EQ(commands_test::IntOf(loaded, ShadowCommand::kScreenAngle), 0);
  EXPECT_EQ(commands_test::IntOf(loaded, ShadowCommand::kDistance), 500);
  EXPECT_EQ(commands_test::IntOf(loaded, ShadowCommand::kFocus), 50);
  EXPECT_EQ(commands_test::IntOf(loaded, ShadowCommand::kIntensity), 0);

  Image picture = Picture(PixelFormat::Bgr24, 5, 4);
  ASSERT_EQ(Run(picture, loaded), 0);
  // Straight right by 500, with the blur's margins of 25 all round.
  EXPECT_EQ(picture.GetWidth(), 5 + 2 * 525);
  EXPECT_EQ(picture.GetHeight(), 4 + 2 * 25);
}

TEST_F(ShadowCommandTest, PlacesPictureAndShadowByAngleAndDistance)
{
  struct Case {
    int angle;
    int distance;
    int intensity;
    int dx; // expected offsets, rounded half away from zero
    int dy;
  };
  const Case cases[] = {
      {45, 8, 75, 6, 6},    // the defaults without focus: alpha 191 under an opaque picture
      {90, 8, 75, 0, 8},    // straight below: the canvas grows by 16 rows only
      {180, 8, 75, -8, 0},  // to the left
      {135, 10, 75, -7, 7}, // lower left
      {270, 8, 100, 0, -8}, // above, at full strength
      {300, 9, 50, 5, -8},  // half strength: alpha 127
      {45, 0, 75, 0, 0},    // under the picture: the canvas is the picture
      {30, 12, 0, 10, 6},   // no intensity: still the margins, but no shadow
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "angle " << c.angle << ", distance " << c.distance);
    // Not square, so that swapped axes show.
    Image picture = Picture(PixelFormat::Bgr24, 20, 10);
    Image original = CopyOf(picture);
    ASSERT_EQ(Run(picture, Settings(c.angle, c.distance, 0, c.intensity)), 0);
    EXPECT_EQ(picture.GetViewFormat(), PixelFormat::Bgra32);
    ExpectUnblurredShadow(picture, original, {c.dx, c.dy, std::abs(c.dx), std::abs(c.dy)}, c.intensity * 255 / 100);
  }
}

TEST_F(ShadowCommandTest, DefaultGeometryWithoutFocusGivesAlpha191)
{
  Image picture = Picture(PixelFormat::Bgr24, 100, 100);
  ASSERT_EQ(Run(picture, Settings(45, 8, 0, 75)), 0);
  ASSERT_EQ(picture.GetWidth(), 112);
  ASSERT_EQ(picture.GetHeight(), 112);
  EXPECT_EQ(Read(picture, 110, 110).alpha, 191); // shadow beyond the picture's corner
  EXPECT_EQ(Read(picture, 108, 12).alpha, 191);  // the shadow's top row, right of the picture
  EXPECT_EQ(Read(picture, 108, 11).alpha, 0);    // just above it
  EXPECT_EQ(Read(picture, 5, 5).alpha, 0);
  EXPECT_EQ(Read(picture, 6, 6).alpha, 255);
}

TEST_F(ShadowCommandTest, ResultFormatsAndShadowsFromTheOpaqueParts)
{
  struct Case {
    std::int32_t format;
    std::int32_t resultFormat;
    bool holes;
  };
  const Case cases[] = {
      {PixelFormat::Grey8, PixelFormat::GreyAlpha16, false},
      {PixelFormat::GreyAlpha16, PixelFormat::GreyAlpha16, true},
      {PixelFormat::Bgr24, PixelFormat::Bgra32, false},
      {PixelFormat::Bgra32, PixelFormat::Bgra32, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format);
    Image picture = Picture(c.format, 17, 12, c.holes);
    Image original = CopyOf(picture);
    ASSERT_EQ(Run(picture, Settings(45, 5, 0, 75)), 0);
    EXPECT_EQ(picture.GetViewFormat(), c.resultFormat);
    ExpectUnblurredShadow(picture, original, {4, 4, 4, 4}, 191);
  }
}

TEST_F(ShadowCommandTest, ShadowUnderThePictureShowsOnlyThroughTranslucentParts)
{
  // Distance 0: one opaque, one transparent and one half-transparent pixel.
  Image picture;
  ASSERT_EQ(picture.CreateBgra32(3, 1, nullptr).GetCode(), 0u);
  std::uint8_t* p = picture.PixelAddress(0, 0, 3);
  const std::uint8_t pixels[12] = {200, 100, 50, 255, 200, 100, 50, 0, 200, 100, 50, 128};
  std::copy(std::begin(pixels), std::end(pixels), p);
  ASSERT_EQ(Run(picture, Settings(45, 0, 0, 75)), 0);
  ASSERT_EQ(picture.GetWidth(), 3);
  ASSERT_EQ(picture.GetHeight(), 1);
  const Sample opaque = Read(picture, 0, 0);
  EXPECT_EQ(opaque.colour, (std::array<int, 3>{200, 100, 50}));
  EXPECT_EQ(opaque.alpha, 255);
  EXPECT_EQ(Read(picture, 1, 0).alpha, 0);
  // 128 over a shadow of 128 x 191 / 255 = 95: 128 + 95 x 127 / 255, and
  // colours darkened towards the shadow's black.
  const Sample half = Read(picture, 2, 0);
  EXPECT_NEAR(half.alpha, 175, 1);
  EXPECT_LT(half.colour[0], 200);
  EXPECT_GT(half.colour[0], 100);
}

TEST_F(ShadowCommandTest, WorksAtEveryAngle)
{
  // A one-pixel picture: the shadow is the one pixel of alpha 191, and it
  // must lie in the direction asked, at the distance asked (give or take
  // the rounding of each offset).
  for (int angle = 0; angle < 360; ++angle) {
    SCOPED_TRACE(testing::Message() << "angle " << angle);
    Image picture = Picture(PixelFormat::Bgr24, 1, 1);
    ASSERT_EQ(Run(picture, Settings(angle, 20, 0, 75)), 0);
    const int mx = (picture.GetWidth() - 1) / 2;
    const int my = (picture.GetHeight() - 1) / 2;
    ASSERT_EQ(picture.GetWidth(), 2 * mx + 1);
    ASSERT_EQ(picture.GetHeight(), 2 * my + 1);
    ASSERT_EQ(Read(picture, mx, my).alpha, 255);
    int found = 0, sx = 0, sy = 0;
    for (int y = 0; y < picture.GetHeight(); ++y)
      for (int x = 0; x < picture.GetWidth(); ++x)
        if (Read(picture, x, y).alpha == 191) {
          ++found;
          sx = x - mx;
          sy = y - my;
        }
    ASSERT_EQ(found, 1);
    EXPECT_TRUE(std::abs(sx) == mx && std::abs(sy) == my) << "the canvas is as small as the shadow allows";
    EXPECT_NEAR(std::hypot(sx, sy), 20.0, 0.71);
    const double direction = std::atan2(sy, sx) * 180.0 / std::numbers::pi;
    const double off = std::remainder(direction - angle, 360.0);
    EXPECT_LE(std::abs(off), 2.1);
  }
}

TEST_F(ShadowCommandTest, IntensityBeyondItsRangeIsFullStrength)
{
  Image picture = Picture(PixelFormat::Bgr24, 4, 3);
  Image original = CopyOf(picture);
  ASSERT_EQ(Run(picture, Settings(0, 2, 0, 150)), 0);
  ExpectUnblurredShadow(picture, original, {2, 0, 2, 0}, 255);
}

TEST_F(ShadowCommandTest, RefusesWhatItCannotShadowAndLeavesThePicture)
{
  // Formats without a canvas format.
  for (std::int32_t format :
       {PixelFormat::Indexed1, PixelFormat::Indexed8, PixelFormat::PremultipliedBgra32, PixelFormat::IndexedAlpha16}) {
    SCOPED_TRACE(testing::Message() << "format " << format);
    Image picture = Picture(format, 8, 8);
    Image before = CopyOf(picture);
    try {
      Run(picture, Settings(45, 8, 8, 75));
      ADD_FAILURE() << "no exception";
    } catch (const CBException& e) {
      EXPECT_EQ(e.GetCode(), static_cast<std::uint32_t>(kErrInvalidArgument));
    }
    ExpectSameImage(picture, before);
  }

  // No picture, a negative focus, a canvas that cannot exist.
  Image empty;
  EXPECT_EQ(Run(empty, Settings(45, 8, 8, 75)), -1);
  EXPECT_FALSE(empty.HasPixels());
  ProcessingContext noImage;
  const ParameterSet set = Settings(45, 8, 8, 75);
  noImage.parameters = &set;
  EXPECT_EQ(command_.Execute(&noImage), -1);

  Image picture = Picture(PixelFormat::Bgr24, 6, 5);
  Image before = CopyOf(picture);
  EXPECT_EQ(Run(picture, Settings(45, 8, -4, 75)), -1);
  EXPECT_EQ(Run(picture, Settings(0, std::numeric_limits<int>::max(), 0, 75)), -1);
  EXPECT_EQ(Run(picture, Settings(90, std::numeric_limits<int>::min(), 50, 75)), -1);
  ExpectSameImage(picture, before);
}

TEST_F(ShadowCommandTest, ReportsEachStepAndStopsWhenCancelled)
{
  ProgressLog log;
  ProgressContext root;
  root.SetUserWord1(&log);
  root.SetProgressCallback(RecordProgress);
  Image picture = Picture(PixelFormat::Bgra32, 9, 7, true);
  ASSERT_EQ(Run(picture, Settings(45, 8, 0, 75), &root), 0);
  EXPECT_EQ(log.positions, (std::vector<int>{25, 50, 100}));

  // A cancel seen after the picture layer, the shadow layer or the blend.
  for (int cancelAt = 1; cancelAt <= 3; ++cancelAt) {
    SCOPED_TRACE(testing::Message() << "cancel at report " << cancelAt);
    ProgressLog cancelling;
    cancelling.cancelAt = cancelAt;
    ProgressContext context;
    context.SetUserWord1(&cancelling);
    context.SetProgressCallback(RecordProgress);
    Image cancelled = Picture(PixelFormat::Bgr24, 9, 7);
    Image before = CopyOf(cancelled);
    EXPECT_EQ(Run(cancelled, Settings(45, 8, 0, 75), &context), -6);
    EXPECT_EQ(cancelling.calls, cancelAt);
    ExpectSameImage(cancelled, before);
  }
}

TEST_F(ShadowCommandTest, ScaleMaskLevelsScalesEveryByteOfAMaskOrChannel)
{
  Image mask;
  ASSERT_EQ(mask.CreateGrey8(256, 2, nullptr).GetCode(), 0u);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 256; ++x)
      *mask.PixelAddress(y, x, 1) = static_cast<std::uint8_t>(x);
  for (int level : {191, 0, 255, 400, -3}) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    Image copy = CopyOf(mask);
    EXPECT_EQ(ShadowCommand::ScaleMaskLevels(copy, level), 0);
    const int used = std::clamp(level, 0, 255);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 256; ++x)
        ASSERT_EQ(*copy.PixelAddress(y, x, 1), x * used / 255) << "byte " << x;
  }

  // Through an alpha view only the alpha changes; the whole pixels are refused.
  Image colour = Picture(PixelFormat::Bgra32, 5, 3);
  Image before = CopyOf(colour);
  EXPECT_EQ(ShadowCommand::ScaleMaskLevels(colour, 100), 101);
  ASSERT_EQ(colour.ViewChannel(kChannelAlpha, kViewReadWrite).GetCode(), 0u);
  EXPECT_EQ(ShadowCommand::ScaleMaskLevels(colour, 100), 0);
  ASSERT_EQ(colour.ViewChannel(kNoChannelView, kViewReadWrite).GetCode(), 0u);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const Sample got = Read(colour, x, y);
      const Sample was = Read(before, x, y);
      EXPECT_EQ(got.colour, was.colour);
      EXPECT_EQ(got.alpha, 100);
    }
  }
}

// With focus the shadow is blurred by a Gaussian of focus / 3 pixels.

TEST_F(ShadowCommandTest, DefaultsGiveASoftShadowBehindAnIntactPicture)
{
  Image picture = Picture(PixelFormat::Bgr24, 100, 100);
  Image original = CopyOf(picture);
  ASSERT_EQ(Run(picture, Settings(45, 8, 8, 75)), 0);
  ASSERT_EQ(picture.GetViewFormat(), PixelFormat::Bgra32);
  ASSERT_EQ(picture.GetWidth(), 120);
  ASSERT_EQ(picture.GetHeight(), 120);

  // The picture at (10, 10), untouched.
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      const Sample got = Read(picture, x + 10, y + 10);
      ASSERT_EQ(got.colour, Read(original, x, y).colour) << x << ", " << y;
      ASSERT_EQ(got.alpha, 255);
    }
  }
  // The shadow, cast to the lower right from (16, 16): black, no stronger
  // than 191, the same on both sides of the diagonal, falling off outwards
  // and spreading past its sharp edge at 116, but not to the far margins.
  const auto alpha = [&picture](int x, int y) { return Read(picture, x, y).alpha; };
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 120; ++x) {
      if (x >= 10 && x < 110 && y >= 10 && y < 110)
        continue;
      const Sample s = Read(picture, x, y);
      ASSERT_LE(s.alpha, 191);
      if (s.alpha != 0) {
        ASSERT_EQ(s.colour, (std::array<int, 3>{0, 0, 0})) << x << ", " << y;
      }
      ASSERT_NEAR(s.alpha, alpha(y, x), 1) << x << ", " << y;
    }
  }
  for (int x = 110; x < 119; ++x)
    EXPECT_GE(alpha(x, 60), alpha(x + 1, 60)) << x;
  EXPECT_GT(alpha(110, 60), 150);
  EXPECT_GT(alpha(117, 60), 0);
  EXPECT_LT(alpha(117, 60), alpha(113, 60));
  EXPECT_EQ(alpha(113, 40), alpha(113, 80)) << "the same all along the edge, away from the corners";
  EXPECT_EQ(alpha(3, 60), 0);
  EXPECT_EQ(alpha(60, 3), 0);
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_GT(alpha(12, 112), 0) << "the blur reaches round the lower left corner";
}

TEST_F(ShadowCommandTest, ShadowToTheLeftWithFocus)
{
  // Angle 180: dx -8, dy 0, margins 12 and 4; the shadow's rectangle at (4, 4).
  Image picture = Picture(PixelFormat::Bgr24, 20, 10);
  Image original = CopyOf(picture);
  ASSERT_EQ(Run(picture, Settings(180, 8, 8, 75)), 0);
  ASSERT_EQ(picture.GetWidth(), 44);
  ASSERT_EQ(picture.GetHeight(), 18);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(Read(picture, x + 12, y + 4).colour, Read(original, x, y).colour);
  int left = 0, right = 0;
  for (int y = 0; y < 18; ++y) {
    for (int x = 0; x < 12; ++x)
      left += Read(picture, x, y).alpha;
    for (int x = 32; x < 44; ++x)
      right += Read(picture, x, y).alpha;
    for (int x = 0; x < 44; ++x)
      ASSERT_NEAR(Read(picture, x, y).alpha, Read(picture, x, 17 - y).alpha, 1) << "mirror rows about the middle";
  }
  EXPECT_GT(left, 0);
  EXPECT_EQ(right, 0);
  EXPECT_GT(Read(picture, 8, 9).alpha, 100);
}

TEST_F(ShadowCommandTest, FarShadowWithTheWidestFocusOnASmallPicture)
{
  // Distance 500 and focus 50: a canvas many times the picture's size.
  for (int angle : {45, 100, 200, 333}) {
    SCOPED_TRACE(testing::Message() << "angle " << angle);
    Image picture = Picture(PixelFormat::Bgra32, 40, 30);
    Image original = CopyOf(picture);
    ASSERT_EQ(Run(picture, Settings(angle, 500, 50, 100)), 0);
    const double radians = angle * std::numbers::pi / 180.0;
    const int dx = static_cast<int>(std::lround(500 * std::cos(radians)));
    const int dy = static_cast<int>(std::lround(500 * std::sin(radians)));
    const int mx = std::abs(dx) + 25, my = std::abs(dy) + 25;
    ASSERT_EQ(picture.GetWidth(), 40 + 2 * mx);
    ASSERT_EQ(picture.GetHeight(), 30 + 2 * my);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x)
        ASSERT_EQ(Read(picture, x + mx, y + my).colour, Read(original, x, y).colour);
    const int centre = Read(picture, mx + dx + 20, my + dy + 15).alpha;
    EXPECT_GT(centre, 60);
    EXPECT_LT(centre, 255);
    EXPECT_EQ(Read(picture, mx - dx + 20, my - dy + 15).alpha, 0) << "nothing on the opposite side";
  }

  Image tiny = Picture(PixelFormat::Grey8, 1, 1);
  ASSERT_EQ(Run(tiny, Settings(45, 500, 50, 75)), 0);
  EXPECT_EQ(tiny.GetViewFormat(), PixelFormat::GreyAlpha16);
  EXPECT_EQ(tiny.GetWidth(), 1 + 2 * (354 + 25));
  EXPECT_EQ(Read(tiny, 379, 379).alpha, 255);
}

TEST_F(ShadowCommandTest, CancelledWhileBlurringLeavesThePicture)
{
  ProgressLog log;
  log.cancelAbove = 50; // from the blur's step on
  ProgressContext root;
  root.SetUserWord1(&log);
  root.SetProgressCallback(RecordProgress);
  Image picture = Picture(PixelFormat::Bgr24, 60, 40);
  Image before = CopyOf(picture);
  EXPECT_EQ(Run(picture, Settings(45, 8, 30, 75), &root), -6);
  ExpectSameImage(picture, before);
}

} // namespace

// A picture without alpha takes a shorter road than one with alpha. Seen with
// an alpha channel that is 255 everywhere, the same picture takes the road
// through the picture and shadow layers, and both must give the same bytes,
// for small pictures and for pictures wide and tall enough that most of the
// shadow lies farther from its edges than the blur reaches.
TEST_F(ShadowCommandTest, OpaquePicturesGiveTheBytesOfTheLayeredRoad)
{
  struct Size {
    int width;
    int height;
  };
  const Size sizes[] = {{1, 1}, {9, 7}, {40, 3}, {97, 61}, {230, 140}};
  struct Case {
    int angle;
    int distance;
    int focus;
    int intensity;
  };
  const Case cases[] = {
      {45, 8, 8, 75},    {0, 0, 0, 100},   {90, 8, 0, 75},   {180, 8, 8, 75},   {135, 10, 1, 40},
      {300, 30, 2, 100}, {200, 3, 29, 60}, {10, 12, 30, 90}, {270, 40, 50, 75}, {60, 500, 5, 0},
  };
  for (const auto& [opaque, layered] :
       {std::pair{PixelFormat::Bgr24, PixelFormat::Bgra32}, std::pair{PixelFormat::Grey8, PixelFormat::GreyAlpha16}}) {
    for (const Size size : sizes) {
      for (const Case c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << opaque << ", " << size.width << " x " << size.height
                                        << ", angle " << c.angle << ", distance " << c.distance << ", focus " << c.focus
                                        << ", intensity " << c.intensity);
        Image picture = Picture(opaque, size.width, size.height);
        Image withAlpha;
        ASSERT_EQ(withAlpha.Create(size.width, size.height, layered, nullptr, nullptr, 0).GetCode(), 0u);
        ASSERT_EQ(
            withAlpha.ViewChannel(opaque == PixelFormat::Bgr24 ? kColorChannelsView : kChannelGrey, kViewWriteOnly)
                .GetCode(),
            0u);
        ASSERT_EQ(CopyImagePixels(withAlpha, picture).GetCode(), 0u);
        ASSERT_EQ(withAlpha.ViewChannel(kChannelAlpha, kViewReadWrite).GetCode(), 0u);
        const Color opaqueWhite(RGB(255, 255, 255));
        withAlpha.Fill(&opaqueWhite);
        ASSERT_EQ(withAlpha.ViewChannel(kNoChannelView, kViewReadWrite).GetCode(), 0u);

        const ParameterSet set = Settings(c.angle, c.distance, c.focus, c.intensity);
        ASSERT_EQ(Run(picture, set), 0);
        ASSERT_EQ(Run(withAlpha, set), 0);
        ExpectSameImage(picture, withAlpha);
      }
    }
  }
}

// The opaque picture's road makes the same allocations whatever the
// picture's height: none for a row.
TEST_F(ShadowCommandTest, OpaquePicturesCostNoAllocationPerRow)
{
  const ParameterSet set = Settings(45, 8, 8, 75);
  const auto count = [&](int height) {
    for (int after = 0; after < 200; ++after) {
      Image picture = Picture(PixelFormat::Bgr24, 50, height);
      if (!commands_test::RunFailingAllocation(after, [&] { return Run(picture, set); }).failed)
        return after;
    }
    return -1;
  };
  EXPECT_GE(count(20), 1);
  EXPECT_EQ(count(200), count(20));
}
