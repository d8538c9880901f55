// The watermark step: where the marker lands on the 3 x 3 grid with offsets
// and the keep-inside rule (also for offsets far outside their range and
// markers larger than the picture), its scaling, the opacity, the formats the
// picture leaves in, and the failures: bad paths, unreadable files,
// cancellation and running out of memory. Marker files are PNG files written
// to a scratch folder that stands for the program folder.
#include "commands/MarkerCommand.h"

#include "commands/ProcessingContext.h"
#include "imaging/core/ErrorResult.h"
#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/PngFile.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/pixel/LibraryTables.h"
#include "platform/base/Allocation.h"
#include "tests/TempFolder.h"
#include "tests/commands/CommandsTestSupport.h"
#include "tests/commands/FakeModelServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace {

using commands_test::FakeModelServices;
using commands_test::RunFailingAllocation;
using commands_test::SettingsStore;

// Gives each test its own scratch folder. The fixture hands the folder's path to the fake services
// as the folder behind the {APP_PATH} token, so the marker files written here are the ones the
// command finds.
class ScratchFolder : public test_support::TempFolder {
public:
  ScratchFolder() : test_support::TempFolder("marker") {}
  std::string PathText() const { return Path().string(); }
};

// Writes one pixel of the given colour in the format the image is seen in.
void Put(Image& image, int x, int y, int b, int g, int r, int a)
{
  // PixelAddress takes the row before the column, the reverse of this helper's x, y order.
  // Swapping the two would go unnoticed on a square picture and address the wrong pixel on the
  // others.
  std::uint8_t* p = image.PixelAddress(y, x, 1);
  switch (image.GetViewFormat()) {
  case PixelFormat::Grey8:
    // Grey formats keep just one value, and it is taken from `r`; `b` and `g` are ignored. A grey
    // 77 picture is therefore asked for with red 77.
    p[0] = static_cast<std::uint8_t>(r);
    break;
  case PixelFormat::GreyAlpha16:
    p[0] = static_cast<std::uint8_t>(r);
    p[1] = static_cast<std::uint8_t>(a);
    break;
  case PixelFormat::Bgra32:
    // Alpha is the fourth byte, and the colour bytes lie in the same places as in Bgr24, so this
    // case writes the alpha and falls through for the rest.
    p[3] = static_cast<std::uint8_t>(a);
    [[fallthrough]];
  case PixelFormat::Bgr24:
    p[0] = static_cast<std::uint8_t>(b);
    p[1] = static_cast<std::uint8_t>(g);
    p[2] = static_cast<std::uint8_t>(r);
    break;
  // For an Indexed8 picture the byte written is the palette index. The palette pictures in these
  // tests are made with all-zero values, so Solid never comes here for them.
  default:
    *p = static_cast<std::uint8_t>(r);
    break;
  }
}

// A picture in one colour (black, transparent where there is alpha, index 0).
Image Solid(int width, int height, std::int32_t format, int b = 0, int g = 0, int r = 0, int a = 0)
{
  Image image;
  EXPECT_EQ(image.Create(width, height, format, nullptr, nullptr, 0).GetCode(), 0u);
  // With all four values at zero no pixel is written and the picture stays as Create left it. That
  // is also what lets packed formats such as Indexed1 be made here, where a byte holds several
  // pixels.
  if (b || g || r || a)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        Put(image, x, y, b, g, r, a);
  return image;
}

// Takes the snapshot that ChangedRect later compares with. It has to be made before the command
// runs, because the command works on the picture in place.
Image CopyOf(Image& image)
{
  Image copy;
  EXPECT_EQ(copy.CopyFrom(image).GetCode(), 0u);
  return copy;
}

// The smallest rectangle holding every pixel that differs between two images
// of one format and size; empty when none does.
RECT ChangedRect(Image& after, Image& before)
{
  // The rectangle starts inside out, so the first differing pixel sets all four edges through min
  // and max. A left edge still at INT_MAX at the end means that no pixel differed.
  RECT changed{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  EXPECT_EQ(after.GetViewFormat(), before.GetViewFormat());
  EXPECT_EQ(after.GetWidth(), before.GetWidth());
  EXPECT_EQ(after.GetHeight(), before.GetHeight());
  // Formats below 8 bits a pixel would give 0 bytes here, and memcmp over 0 bytes reports equality
  // for whatever it is given. The lower limit of 1 keeps the comparison real.
  const int bytes = std::max(after.GetBitsPerPixel() / 8, 1);
  for (int y = 0; y < after.GetHeight(); ++y)
    for (int x = 0; x < after.GetWidth(); ++x)
      if (std::memcmp(after.PixelAddress(y, x, 1), before.PixelAddress(y, x, 1), static_cast<std::size_t>(bytes)) !=
          0) {
        // LONG is spelled out because x is an int and the edge a LONG, two types std::min cannot
        // deduce one template argument from.
        changed.left = std::min<LONG>(changed.left, x);
        changed.top = std::min<LONG>(changed.top, y);
        // Right and bottom are exclusive, as usual for a RECT: a single changed pixel at 639, 479
        // gives 639, 479, 640, 480.
        changed.right = std::max<LONG>(changed.right, x + 1);
        changed.bottom = std::max<LONG>(changed.bottom, y + 1);
      }
  return changed.left == INT_MAX ? RECT{0, 0, 0, 0} : changed;
}

// Returns an AssertionResult instead of a bool, so that a failed EXPECT_TRUE prints both
// rectangles and not merely "false".
testing::AssertionResult IsRect(const RECT& actual, int left, int top, int right, int bottom)
{
  if (actual.left == left && actual.top == top && actual.right == right && actual.bottom == bottom)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "(" << actual.left << ", " << actual.top << ", " << actual.right << ", "
                                     << actual.bottom << ") instead of (" << left << ", " << top << ", " << right
                                     << ", " << bottom << ")";
}

// Serves as both the progress and the cancel callback. Its non-zero answer asks for the run to
// stop, which the command reports as -6.
int Cancel(ProgressContext&)
{
  return 1;
}

class MarkerCommandTest : public ::testing::Test {
protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs on a library whose
  // initialisation failed.
  void SetUp() override { ASSERT_EQ(InitImagingLibrary(), 0); }

  // Writes the marker into the program folder and returns its path as the
  // option page stores it.
  std::string WriteMarker(Image& marker, const std::string& name = "marker.png")
  {
    // EXPECT is used because ASSERT macros can only stand in functions returning void. Cases in a
    // loop reuse the default name, so each one replaces the marker file of the case before and
    // must run the command before the next is written.
    EXPECT_EQ(SavePngFile(nullptr, folder_.File(name).c_str(), marker, false).GetCode(), 0u);
    return "{APP_PATH}\\" + name;
  }

  // Starts from the command's defaults and sets just the switch and the path. Unless a test
  // changes more, the marker goes bottom right (placement 8) with no offsets, at 75 % opacity and
  // 100 % size.
  ParameterSet Settings(const std::string& path) const
  {
    ParameterSet set = command_.GetParameters();
    set.GetParameter(MarkerCommand::kEnableMarker)->SetBool(true, true);
    set.GetParameter(MarkerCommand::kMarkerFilePath)->SetString(path);
    return set;
  }

  // Runs the command directly on `picture`, changing it in place. The tests tell three results
  // apart: 0 for done, -1 for a failure and -6 for a cancellation.
  int Run(Image& picture, const ParameterSet& set, ProgressContext* progress = nullptr) const
  {
    return commands_test::RunCommandOn(command_, picture, set, progress);
  }

  SettingsStore store_;
  // Must be declared before services_, whose initialiser reads the folder's path. Members are
  // destroyed in reverse order, so the folder also outlives the services that refer to it.
  ScratchFolder folder_;
  FakeModelServices services_{folder_.PathText()};
  MarkerCommand command_;
};

TEST_F(MarkerCommandTest, DefinesItsParametersAndWhenItActs)
{
  ParameterSet set = command_.GetParameters();
  EXPECT_EQ(set.GetName(), "MarkerCommand");
  // Index 5 is missing from the table because it holds text and not a number, so it is checked on
  // its own below. Index 6 is a gap in the numbering: asking for it gives null, and EnableMarker
  // follows at 7.
  const struct {
    int index;
    const char* name;
    int value;
  } expected[] = {{0, "MarkerPlacement", 8}, {1, "MarkerVerticalOffset", 0}, {2, "MarkerHorizontalOffset", 0},
                  {3, "MarkerOpacity", 75},  {4, "MarkerSize", 100},         {7, "EnableMarker", 0}};
  for (const auto& e : expected) {
    ASSERT_NE(set.GetParameter(e.index), nullptr) << e.name;
    EXPECT_EQ(set.GetParameter(e.index)->GetName(), e.name);
    EXPECT_EQ(commands_test::IntOf(set, e.index), e.value) << e.name;
  }
  ASSERT_NE(set.GetParameter(5), nullptr);
  EXPECT_EQ(set.GetParameter(5)->GetName(), "MarkerFilePath");
  EXPECT_EQ(set.GetParameter(6), nullptr);

  // The step acts only when the switch is on and a path is set, so the checks go through neither,
  // switch alone, both, and path alone.
  EXPECT_FALSE(command_.IsActive(&set));
  set.GetParameter(MarkerCommand::kEnableMarker)->SetBool(true, true);
  EXPECT_FALSE(command_.IsActive(&set)) << "no marker file";
  // Nothing in this test writes m.png. IsActive looks at the setting and not at the disk; a
  // missing file shows up only when the command is executed.
  set.GetParameter(MarkerCommand::kMarkerFilePath)->SetString("{APP_PATH}\\m.png");
  EXPECT_TRUE(command_.IsActive(&set));
  set.GetParameter(MarkerCommand::kEnableMarker)->SetBool(false, true);
  EXPECT_FALSE(command_.IsActive(&set));
}

TEST(MarkerPlacement, GridOffsetsAndKeepingInside)
{
  // Placement counts the grid row by row: placement / 3 is the row and placement % 3 the column,
  // so 5 is row 1, column 2. Values outside 0 to 8 act as 0. On 640 x 480 a 100 x 50 marker is
  // centred at (640 - 100) / 2 = 270 and (480 - 50) / 2 = 215. Offsets count inward from the right
  // and bottom edges: 540 - 10 = 530.
  const struct {
    const char* what;
    int placement, horizontal, vertical;
    int width, height, markerWidth, markerHeight;
    RECT expected;
  } cases[] = {
      {"top left", 0, 0, 0, 640, 480, 100, 50, {0, 0, 100, 50}},
      {"top centre", 1, 0, 0, 640, 480, 100, 50, {270, 0, 370, 50}},
      {"top right", 2, 0, 0, 640, 480, 100, 50, {540, 0, 640, 50}},
      {"middle left", 3, 0, 0, 640, 480, 100, 50, {0, 215, 100, 265}},
      {"centre", 4, 0, 0, 640, 480, 100, 50, {270, 215, 370, 265}},
      {"middle right", 5, 0, 0, 640, 480, 100, 50, {540, 215, 640, 265}},
      {"bottom left", 6, 0, 0, 640, 480, 100, 50, {0, 430, 100, 480}},
      {"bottom centre", 7, 0, 0, 640, 480, 100, 50, {270, 430, 370, 480}},
      {"bottom right", 8, 0, 0, 640, 480, 100, 50, {540, 430, 640, 480}},
      {"outside the grid: top left", 9, 0, 0, 640, 480, 100, 50, {0, 0, 100, 50}},
      {"negative: top left", -1, 5, 5, 640, 480, 100, 50, {5, 5, 105, 55}},
      {"centre halves truncate", 4, 0, 0, 641, 481, 100, 50, {270, 215, 370, 265}},
      {"offsets move right and down from the top left", 0, 10, 10, 640, 480, 100, 50, {10, 10, 110, 60}},
      {"and inward from the bottom right", 8, 10, 10, 640, 480, 100, 50, {530, 420, 630, 470}},
      {"inward from the right only", 2, 10, 10, 640, 480, 100, 50, {530, 10, 630, 60}},
      {"inward from the bottom only", 6, 10, 10, 640, 480, 100, 50, {10, 420, 110, 470}},
      {"right and middle", 5, 10, 10, 640, 480, 100, 50, {530, 225, 630, 275}},
      {"bottom and centre", 7, 10, 10, 640, 480, 100, 50, {280, 420, 380, 470}},
      {"pushed out to the left comes back to 0", 0, -50, 0, 640, 480, 100, 50, {0, 0, 100, 50}},
      {"pushed out to the right and down comes back", 8, -50, -30, 640, 480, 100, 50, {540, 430, 640, 480}},
      {"pushed up comes back to 0", 4, 0, -1000, 640, 480, 100, 50, {270, 0, 370, 50}},
      {"a marker larger than the picture covers it", 8, 0, 0, 640, 480, 800, 600, {0, 0, 640, 480}},
      {"and stays at the origin whatever the offsets", 4, 300, -300, 640, 480, 800, 600, {0, 0, 640, 480}},
      {"offsets far outside their range", 0, INT_MAX, INT_MAX, 640, 480, 100, 50, {540, 430, 640, 480}},
      {"negated offsets at the ends of int", 8, INT_MIN, INT_MIN, 640, 480, 100, 50, {540, 430, 640, 480}},
      {"and the other way", 8, INT_MAX, INT_MAX, 640, 480, 100, 50, {0, 0, 100, 50}},
  };
  // The rows with offsets at the ends of int demand arithmetic that doesn't overflow: for
  // placement 8 and INT_MIN, 540 - INT_MIN doesn't fit an int, yet the marker has to stop at 540.
  for (const auto& c : cases) {
    EXPECT_TRUE(
        IsRect(PlaceMarker(c.placement, c.horizontal, c.vertical, c.width, c.height, c.markerWidth, c.markerHeight),
               c.expected.left, c.expected.top, c.expected.right, c.expected.bottom))
        << c.what;
  }
}

TEST(MarkerPlacement, AlwaysInsideThePicture)
{
  const int offsets[] = {INT_MIN, -8193, -641, -1, 0, 1, 7, 639, 8192, INT_MAX};
  // No marker here is larger than its picture, which is why the full marker size can be demanded
  // below. The second pair leaves one column of play and no row, the third no play at all.
  const struct {
    int width, height, markerWidth, markerHeight;
  } sizes[] = {{640, 480, 100, 50}, {641, 481, 640, 481}, {1, 1, 1, 1}, {10, 10, 3, 7}};
  // Goes one step beyond the grid at either end, so that invalid placements are held to the same
  // rule. With 11 placements, 100 offset pairs and 4 sizes this makes 4400 rectangles, and ASSERT
  // stops at the first bad one.
  for (int placement = -1; placement <= 9; ++placement)
    for (const int h : offsets)
      for (const int v : offsets)
        for (const auto& s : sizes) {
          const RECT r = PlaceMarker(placement, h, v, s.width, s.height, s.markerWidth, s.markerHeight);
          ASSERT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= s.width && r.bottom <= s.height)
              << placement << " " << h << " " << v;
          // Keeping inside must move the marker and not shrink it. A rectangle merely clipped to
          // the picture would pass the check above and fail here.
          ASSERT_EQ(r.right - r.left, s.markerWidth);
          ASSERT_EQ(r.bottom - r.top, s.markerHeight);
        }
}

TEST_F(MarkerCommandTest, DefaultsLayTheMarkerBottomRightAtThreeQuarters)
{
  Image marker = Solid(100, 50, PixelFormat::Bgra32, 0, 0, 255, 255);
  const ParameterSet set = Settings(WriteMarker(marker));
  Image picture = Solid(640, 480, PixelFormat::Bgr24);
  Image before = CopyOf(picture);

  ASSERT_EQ(Run(picture, set), 0);
  EXPECT_EQ(picture.GetStorageFormat(), PixelFormat::Bgr24);
  EXPECT_EQ(picture.GetViewFormat(), PixelFormat::Bgr24);
  EXPECT_TRUE(IsRect(ChangedRect(picture, before), 540, 430, 640, 480));
  // Row 455, column 600 lies well inside the marker's rectangle of 540 to 640 by 430 to 480.
  const std::uint8_t* p = picture.PixelAddress(455, 600, 1);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 191) << "75 % of 255 is 191";
}

TEST_F(MarkerCommandTest, PlacementsOnThePicture)
{
  Image marker = Solid(100, 50, PixelFormat::Bgra32, 0, 0, 255, 255);
  const std::string path = WriteMarker(marker);
  // Repeats some PlaceMarker cases through the whole command, to show that the settings reach the
  // right arguments. In the fifth row the right column gives 540 + 8192, brought back to 540, and
  // the top row gives 8192, brought back to 430.
  const struct {
    int placement, horizontal, vertical, width, height;
    RECT expected;
  } cases[] = {
      {8, 10, 10, 640, 480, {530, 420, 630, 470}},
      {0, 10, 10, 640, 480, {10, 10, 110, 60}},
      {4, 0, 0, 641, 481, {270, 215, 370, 265}},
      {0, -50, 0, 640, 480, {0, 0, 100, 50}},
      {2, -8192, 8192, 640, 480, {540, 430, 640, 480}},
      {8, 0, 0, 60, 40, {0, 0, 60, 40}}, // a marker larger than the picture
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "placement " << c.placement << " offsets " << c.horizontal << ", " << c.vertical
                                    << " on " << c.width << " x " << c.height);
    ParameterSet set = Settings(path);
    set.GetParameter(MarkerCommand::kMarkerPlacement)->SetInt(c.placement);
    set.GetParameter(MarkerCommand::kMarkerHorizontalOffset)->SetInt(c.horizontal);
    set.GetParameter(MarkerCommand::kMarkerVerticalOffset)->SetInt(c.vertical);
    Image picture = Solid(c.width, c.height, PixelFormat::Bgr24);
    // Opaque red over black changes each pixel it covers, so the changed rectangle is exactly the
    // marker's rectangle.
    Image before = CopyOf(picture);
    ASSERT_EQ(Run(picture, set), 0);
    EXPECT_TRUE(
        IsRect(ChangedRect(picture, before), c.expected.left, c.expected.top, c.expected.right, c.expected.bottom));
  }
}

TEST_F(MarkerCommandTest, ALargerMarkerIsCutToItsTopLeftPart)
{
  // Red where it meets the picture, green beyond.
  Image marker = Solid(800, 600, PixelFormat::Bgra32, 0, 255, 0, 255);
  // The red part is just as large as the picture. Had the marker been shrunk to fit or cut from
  // another corner, green would show up in the result.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      Put(marker, x, y, 0, 0, 255, 255);
  const ParameterSet set = Settings(WriteMarker(marker));
  Image picture = Solid(640, 480, PixelFormat::Bgr24);

  ASSERT_EQ(Run(picture, set), 0);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const std::uint8_t* p = picture.PixelAddress(y, x, 1);
      ASSERT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 191) << x << ", " << y;
    }
}

TEST_F(MarkerCommandTest, MarkerSizeScalesTheMarker)
{
  // Sizes are side * percent / 100 in integers, but at least 1. At 33 %, 100 x 50 becomes 33 x 16,
  // and the bottom right corner then starts at 640 - 33 = 607 and 480 - 16 = 464.
  const struct {
    int markerWidth, markerHeight, size;
    RECT expected; // on 640 x 480, bottom right
  } cases[] = {
      {10, 10, 5, {639, 479, 640, 480}}, // 0.5 truncates to 0, then 1
      {100, 50, 50, {590, 455, 640, 480}},
      {100, 50, 200, {440, 380, 640, 480}},
      {100, 50, 33, {607, 464, 640, 480}}, // 33 and 16.5: integer division
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.markerWidth << " x " << c.markerHeight << " at " << c.size << " %");
    Image marker = Solid(c.markerWidth, c.markerHeight, PixelFormat::Bgra32, 0, 0, 255, 255);
    ParameterSet set = Settings(WriteMarker(marker));
    set.GetParameter(MarkerCommand::kMarkerSize)->SetInt(c.size);
    Image picture = Solid(640, 480, PixelFormat::Bgr24);
    Image before = CopyOf(picture);
    ASSERT_EQ(Run(picture, set), 0);
    EXPECT_TRUE(
        IsRect(ChangedRect(picture, before), c.expected.left, c.expected.top, c.expected.right, c.expected.bottom));
  }
}

TEST_F(MarkerCommandTest, OpacityAppliesToOpaqueAndTransparentMarkers)
{
  // The marker's own alpha and the opacity multiply: alpha 128 at 50 % gives about 64 over black.
  // A marker without alpha counts as fully opaque, so only the opacity weakens it, to about 127.
  const struct {
    const char* what;
    std::int32_t markerFormat;
    int markerAlpha;
    int opacity;
    int expectedRed; // over black, inside the marker
  } cases[] = {
      {"opacity 100 blends at 255", PixelFormat::Bgra32, 255, 100, 255},
      {"an opaque marker file is not laid at full strength", PixelFormat::Bgr24, 255, 50, 127},
      {"half transparent at full opacity", PixelFormat::Bgra32, 128, 100, 128},
      {"half transparent at half opacity", PixelFormat::Bgra32, 128, 50, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Image marker = Solid(100, 50, c.markerFormat, 0, 0, 255, c.markerAlpha);
    ParameterSet set = Settings(WriteMarker(marker));
    set.GetParameter(MarkerCommand::kMarkerOpacity)->SetInt(c.opacity);
    Image picture = Solid(640, 480, PixelFormat::Bgr24);
    ASSERT_EQ(Run(picture, set), 0);
    const std::uint8_t* p = picture.PixelAddress(455, 600, 1);
    EXPECT_EQ(p[1], 0);
    // One step of tolerance leaves room for rounding when alpha and opacity are multiplied as
    // bytes.
    EXPECT_NEAR(p[2], c.expectedRed, 1);
    EXPECT_EQ(picture.GetStorageFormat(), PixelFormat::Bgr24);
  }
}

TEST_F(MarkerCommandTest, OpacityZeroLeavesThePixels)
{
  Image marker = Solid(100, 50, PixelFormat::Bgra32, 0, 0, 255, 255);
  ParameterSet set = Settings(WriteMarker(marker));
  set.GetParameter(MarkerCommand::kMarkerOpacity)->SetInt(0);
  // A background other than black in all three channels, so that a blend which darkened or tinted
  // it would be noticed.
  Image picture = Solid(640, 480, PixelFormat::Bgr24, 30, 60, 90);
  Image before = CopyOf(picture);
  ASSERT_EQ(Run(picture, set), 0);
  EXPECT_TRUE(IsRect(ChangedRect(picture, before), 0, 0, 0, 0));
}

TEST_F(MarkerCommandTest, TransparentPartsOfTheMarkerLeaveThePicture)
{
  // Transparent on the left half, opaque on the right.
  Image marker = Solid(100, 50, PixelFormat::Bgra32, 0, 0, 255, 255);
  // The left half keeps its red and loses only its alpha, so a blend that ignored the alpha would
  // paint it red.
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x)
      Put(marker, x, y, 0, 0, 255, 0);
  const ParameterSet set = Settings(WriteMarker(marker));
  Image picture = Solid(640, 480, PixelFormat::Bgr24, 30, 60, 90);
  Image before = CopyOf(picture);
  ASSERT_EQ(Run(picture, set), 0);
  EXPECT_EQ(picture.GetStorageFormat(), PixelFormat::Bgr24);
  EXPECT_EQ(picture.GetViewFormat(), PixelFormat::Bgr24);
  // The marker covers 540 to 640, but its transparent left 50 columns leave no trace, so the
  // change starts at 590.
  EXPECT_TRUE(IsRect(ChangedRect(picture, before), 590, 430, 640, 480));
}

TEST_F(MarkerCommandTest, FormatsThePictureLeavesIn)
{
  // Grey stays grey only under a marker that is grey too, with or without alpha. Palette pictures
  // turn into Bgr24 even under a grey marker, and a picture that has alpha leaves as Bgra32.
  const struct {
    const char* what;
    std::int32_t pictureFormat;
    std::int32_t markerFormat;
    std::int32_t expectedFormat;
  } cases[] = {
      {"grey under a grey marker", PixelFormat::Grey8, PixelFormat::Grey8, PixelFormat::Grey8},
      {"grey under a grey marker with alpha", PixelFormat::Grey8, PixelFormat::GreyAlpha16, PixelFormat::Grey8},
      {"grey under a colour marker", PixelFormat::Grey8, PixelFormat::Bgra32, PixelFormat::Bgr24},
      {"palette picture", PixelFormat::Indexed8, PixelFormat::Bgra32, PixelFormat::Bgr24},
      {"1-bit palette picture", PixelFormat::Indexed1, PixelFormat::Grey8, PixelFormat::Bgr24},
      {"grey with alpha", PixelFormat::GreyAlpha16, PixelFormat::Bgra32, PixelFormat::Bgra32},
      {"colour", PixelFormat::Bgr24, PixelFormat::Grey8, PixelFormat::Bgr24},
      {"colour with alpha", PixelFormat::Bgra32, PixelFormat::Bgr24, PixelFormat::Bgra32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Image marker = Solid(10, 5, c.markerFormat, 255, 255, 255, 255);
    const ParameterSet set = Settings(WriteMarker(marker));
    Image picture = Solid(64, 48, c.pictureFormat);
    Image before;
    // ChangedRect needs both images in one format, so the reference is made in the format the
    // picture should leave in, and not copied as it stands.
    ASSERT_EQ(before.Create(64, 48, c.expectedFormat, nullptr, nullptr, 0).GetCode(), 0u);
    // Reading the picture through a view converts its pixels for the copy into `before`. The view
    // has to be set back to the storage format afterwards, so that the command meets the picture
    // as it was made.
    ASSERT_EQ(picture.ViewAsFormat(c.expectedFormat, kViewReadOnly).GetCode(), 0u);
    ASSERT_TRUE(CopyImagePixels(before, picture).Is(0));
    ASSERT_EQ(picture.ViewAsFormat(picture.GetStorageFormat(), kViewReadWrite).GetCode(), 0u);

    ASSERT_EQ(Run(picture, set), 0);
    EXPECT_EQ(picture.GetStorageFormat(), c.expectedFormat);
    EXPECT_EQ(picture.GetViewFormat(), c.expectedFormat);
    EXPECT_TRUE(IsRect(ChangedRect(picture, before), 54, 43, 64, 48));
  }
}

TEST_F(MarkerCommandTest, SwitchPathAndFileFailures)
{
  Image marker = Solid(10, 5, PixelFormat::Bgra32, 0, 0, 255, 255);
  const std::string stored = WriteMarker(marker);
  {
    // The inner scope closes the stream, which flushes the text to disk before the command opens
    // the file.
    std::ofstream junk(folder_.File("junk.png"), std::ios::binary);
    junk << "this is not a picture file at all";
  }
  Image picture = Solid(64, 48, PixelFormat::Bgr24, 30, 60, 90);
  Image before = CopyOf(picture);

  ParameterSet off = Settings("{APP_PATH}\\missing.png");
  off.GetParameter(MarkerCommand::kEnableMarker)->SetBool(false, true);
  EXPECT_EQ(Run(picture, off), 0) << "switched off, the file is not looked at";
  EXPECT_EQ(Run(picture, Settings("")), -1);
  EXPECT_EQ(Run(picture, Settings("{APP_PATH}\\missing.png")), -1);
  EXPECT_EQ(Run(picture, Settings("{APP_PATH}\\junk.png")), -1);
  EXPECT_EQ(Run(picture, Settings(folder_.PathText())), -1) << "a folder";
  // One comparison covers all the runs above: neither the switched-off step nor the four failures
  // may have touched a pixel.
  EXPECT_TRUE(IsRect(ChangedRect(picture, before), 0, 0, 0, 0));

  EXPECT_EQ(command_.Execute(nullptr), -1);
  const ParameterSet set = Settings(stored);
  // The context has settings but no image, unlike the next case, where there is an Image object
  // that holds no pixels.
  ProcessingContext context;
  context.parameters = &set;
  EXPECT_EQ(command_.Execute(&context), -1) << "no picture";
  Image empty;
  EXPECT_EQ(Run(empty, set), -1) << "a picture without pixels";

  // A plain path needs no token.
  EXPECT_EQ(Run(picture, Settings(folder_.File("marker.png"))), 0);
  // `before` can still serve as the reference, because the earlier runs were shown to leave the
  // picture unchanged.
  EXPECT_TRUE(IsRect(ChangedRect(picture, before), 54, 43, 64, 48));
}

TEST_F(MarkerCommandTest, CancellingTheBlendDropsTheAlphaView)
{
  Image marker = Solid(100, 50, PixelFormat::Bgra32, 0, 0, 255, 255);
  const ParameterSet set = Settings(WriteMarker(marker));
  Image picture = Solid(640, 480, PixelFormat::Bgr24);
  ProgressContext progress;
  // Both callbacks ask to stop, so the blend is cancelled whichever of them it consults.
  progress.SetProgressCallback(Cancel);
  progress.SetCancelCallback(Cancel);
  EXPECT_EQ(Run(picture, set, &progress), -6);
  EXPECT_TRUE(picture.HasPixels());
  EXPECT_EQ(picture.GetStorageFormat(), PixelFormat::Bgr24);
  // The view must be back at the storage format after the cancellation; otherwise later users of
  // the picture would go on seeing it through the view made for blending.
  EXPECT_EQ(picture.GetViewFormat(), PixelFormat::Bgr24);
}

// Every allocation of the step fails in turn: the failure is reported or
// thrown, never as a cancellation, and the picture keeps its pixels and size
// and is never left seen through the alpha view.
TEST_F(MarkerCommandTest, RunningOutOfMemoryAnywhereLeavesAWholePicture)
{
  Image marker = Solid(20, 10, PixelFormat::Bgra32, 0, 0, 255, 255);
  ParameterSet set = Settings(WriteMarker(marker));
  // Half size makes the step scale the marker, and the grey picture under a colour marker makes it
  // convert the picture, so the allocations of both are among those that fail.
  set.GetParameter(MarkerCommand::kMarkerSize)->SetInt(50);
  Image original = Solid(64, 48, PixelFormat::Grey8, 0, 0, 77);
  bool finished = false;
  // Each round lets the failure come one allocation later. The first round in which none failed
  // shows that the run needs no more allocations, and ends the loop.
  for (int after = 0; after < 500 && !finished; ++after) {
    SCOPED_TRACE(testing::Message() << "allocation " << after << " fails");
    // The fresh copy is made outside RunFailingAllocation, so its allocations are neither counted
    // nor made to fail, and no round inherits what the last one left.
    Image picture = CopyOf(original);
    const auto [result, threw, failed] = RunFailingAllocation(after, [&] { return Run(picture, set); });
    finished = !failed;
    // Result 0 is allowed even when an allocation failed, since the step may get by without it; -6
    // is not, as nobody cancelled.
    EXPECT_TRUE(threw || result == 0 || result == -1) << result;
    EXPECT_TRUE(picture.HasPixels());
    EXPECT_EQ(picture.GetWidth(), 64);
    EXPECT_EQ(picture.GetHeight(), 48);
    EXPECT_EQ(picture.GetViewFormat(), picture.GetStorageFormat());
    if (threw || result != 0) {
      // The failure may strike before or after the picture is converted for the colour marker, so
      // either format is acceptable, as long as view and storage agree.
      EXPECT_TRUE(picture.GetStorageFormat() == PixelFormat::Grey8 || picture.GetStorageFormat() == PixelFormat::Bgr24);
    } else {
      EXPECT_EQ(picture.GetStorageFormat(), PixelFormat::Bgr24);
    }
  }
  // Tells a loop that got through all the allocations from one that merely ran into the limit of
  // 500 rounds.
  EXPECT_TRUE(finished);
}

} // namespace
