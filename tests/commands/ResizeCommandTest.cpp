// The resize step: the sizes of the eight modes (and the stored-only mode 8)
// on boxes that show their rounding and branch rules, the centre the crop
// modes keep, indexed pictures, the switch, sharpening, and what a cancel or
// a failure anywhere does to the current image: nothing.
#include "commands/ResizeCommand.h"

#include "commands/ProcessingContext.h"
#include "imaging/core/ErrorResult.h"
#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/pixel/LibraryTables.h"
#include "platform/base/Allocation.h"
#include "tests/commands/CommandsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

using commands_test::RunFailingAllocation;
using commands_test::SettingsStore;

// A Grey8 picture whose every pixel differs from its neighbours.
Image Pattern(int width, int height, std::int32_t format = PixelFormat::Grey8)
{
  // The checks here are EXPECT, not ASSERT, because ASSERT returns without a value and so can't be
  // used in a function that returns an Image.
  Image image;
  EXPECT_EQ(image.Create(width, height, format, nullptr, nullptr, 0).GetCode(), 0u);
  // Whole bytes per pixel: a format below 8 bits would give 0 here and the fill loop would write
  // nothing.
  const int bytes = image.GetBitsPerPixel() / 8;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image.PixelAddress(y, 0, width);
    // Neighbouring bytes in a row differ by 37 plus a change of at most 6 in the remainder term,
    // so by 31 to 43. Rows differ by 95 to 107 at the same byte. Neither is a multiple of 256, so
    // a crop or copy that is off by one pixel can't compare equal.
    for (int i = 0; i < width * bytes; ++i)
      row[i] = static_cast<std::uint8_t>((i * 37 + y * 101 + (i * y) % 7) & 0xFF);
  }
  return image;
}

// Takes the picture before a run, so that a test can compare afterwards what the command left
// behind.
Image CopyOf(Image& image)
{
  Image copy;
  EXPECT_EQ(copy.CopyFrom(image).GetCode(), 0u);
  return copy;
}

// Equal formats, sizes and bytes over the rectangle of `a` at (ax, ay) and
// the whole of `b`.
bool SameRegion(Image& a, int ax, int ay, Image& b)
{
  // The formats must agree first, because the byte count below comes from b alone and is applied
  // to both pictures.
  if (a.GetViewFormat() != b.GetViewFormat())
    return false;
  const std::size_t bytes = static_cast<std::size_t>(b.GetWidth()) * b.GetBitsPerPixel() / 8;
  // Row by row through PixelAddress, so any padding between rows stays out of the comparison. The
  // caller must choose ax and ay so that the rectangle lies inside a; nothing here checks it.
  for (int y = 0; y < b.GetHeight(); ++y)
    if (std::memcmp(a.PixelAddress(ay + y, ax, b.GetWidth()), b.PixelAddress(y, 0, b.GetWidth()), bytes) != 0)
      return false;
  return true;
}

bool SameImage(Image& a, Image& b)
{
  // The sizes are compared first, which keeps SameRegion from reading past a when b is larger.
  return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() && SameRegion(a, 0, 0, b);
}

int Cancel(ProgressContext&)
{
  // Non-zero asks the step to stop. The tests install the function as both the progress and the
  // cancel callback, so the first call of either kind stops the run.
  return 1;
}

// Lets the first of the two halves of a run through and stops the second,
// remembering the furthest position it saw.
int CancelSecondHalf(ProgressContext& context)
{
  // User word 1 must point to an int of the test that lives as long as the run; both callbacks
  // share it.
  int& furthest = *static_cast<int*>(context.GetUserWord1());
  // Keeping the maximum means that once the run has been told to stop, a later call at a lower
  // position can't let it go on.
  furthest = std::max(furthest, context.GetPosition());
  // Position 50 still passes, since it may be the end of the first half; 51 is the first that
  // stops.
  return furthest > 50 ? 1 : 0;
}

// The order of the members matters: store_ is built before command_, whose constructor reads
// stored settings, and is destroyed after it.
class ResizeCommandTest : public ::testing::Test {
protected:
  // A fatal failure here makes the framework skip the test body, so no test runs on a library that
  // failed to start.
  void SetUp() override { ASSERT_EQ(InitImagingLibrary(), 0); }

  // Starts from the command's own parameters and sets all but the enable switch, which keeps the
  // command's value. The box and the percentage are both given even though a mode may use just one
  // of them.
  ParameterSet Settings(int mode, int boxWidth, int boxHeight, int percents = 100, bool sharpen = false) const
  {
    ParameterSet set = command_.GetParameters();
    set.GetParameter(ResizeCommand::kResizeMode)->SetInt(mode);
    set.GetParameter(ResizeCommand::kThumbnailWidth)->SetInt(boxWidth);
    set.GetParameter(ResizeCommand::kThumbnailHeight)->SetInt(boxHeight);
    set.GetParameter(ResizeCommand::kPercents)->SetInt(percents);
    set.GetParameter(ResizeCommand::kSharpen)->SetBool(sharpen, true);
    return set;
  }

  int Run(Image& image, const ParameterSet& set, ProgressContext* progress = nullptr) const
  {
    // Hands back the step's own code; the tests below expect 0 for success, -1 for a failure and
    // -6 for a cancel.
    return commands_test::RunCommandOn(command_, image, set, progress);
  }

  SettingsStore store_;
  ResizeCommand command_;
};

TEST_F(ResizeCommandTest, DefinesItsParametersUnderTheirNames)
{
  const ParameterSet set = command_.GetParameters();
  EXPECT_EQ(set.GetName(), "ResizeCommand");
  // Indexes and names are written out rather than taken from the command's constants, so a
  // renumbered or renamed parameter fails here. The two switches are read as integers, 1 for on
  // and 0 for off.
  const struct {
    int index;
    const char* name;
    int value;
  } expected[] = {{0, "ThumbnailWidth", 800}, {1, "ThumbnailHeight", 800}, {2, "Percents", 100},
                  {3, "ResizeMode", 0},       {4, "EnableResize", 1},      {5, "Sharpen", 0}};
  for (const auto& e : expected) {
    ASSERT_NE(set.GetParameter(e.index), nullptr) << e.name;
    EXPECT_EQ(set.GetParameter(e.index)->GetName(), e.name);
    EXPECT_EQ(commands_test::IntOf(set, e.index), e.value) << e.name;
  }
}

TEST_F(ResizeCommandTest, ReadsItsStoredSettingsWhenBuilt)
{
  ParameterSet changed = command_.GetParameters();
  changed.GetParameter(ResizeCommand::kResizeMode)->SetInt(ResizeCommand::kAutoCrop);
  ASSERT_EQ(changed.SaveToRegistry(), 0);
  // Must be built after the save: the settings are read in the constructor, and command_ was built
  // before they changed.
  const ResizeCommand stored;
  EXPECT_EQ(commands_test::IntOf(stored.GetParameters(), ResizeCommand::kResizeMode), ResizeCommand::kAutoCrop);
}

TEST_F(ResizeCommandTest, SizesOfEveryMode)
{
  // Fit of 1001 x 1000 into 800 x 800: by height the width is 800.8, truncated to 800, which fits
  // the box, and then rounded to 801, one more than the box. Auto Crop of 2000 x 1000 into 800 x
  // 600 scales to 1200 x 600 and cuts 400 columns. In the very wide strips 600000 x 4096 is
  // 2457600000, above the signed 32-bit limit of 2147483647.
  const struct {
    const char* what;
    int mode;
    int width, height;       // picture
    int boxWidth, boxHeight; // box
    int percents;
    int expectedWidth, expectedHeight;
  } cases[] = {
      {"Fit, landscape", 0, 1600, 1200, 800, 800, 100, 800, 600},
      {"Fit, portrait", 0, 1200, 1600, 800, 800, 100, 600, 800},
      {"Fit enlarges", 0, 100, 50, 800, 800, 100, 800, 400},
      {"Fit compares the truncated width, then rounds it", 0, 1001, 1000, 800, 800, 100, 801, 800},
      {"Fit Height", 1, 300, 200, 800, 500, 100, 750, 500},
      {"Fit Width rounds 533.3", 2, 300, 200, 800, 500, 100, 800, 533},
      {"Exact Size", 3, 300, 200, 800, 500, 100, 800, 500},
      {"Percents 150", 4, 300, 200, 800, 800, 150, 450, 300},
      {"Percents rounds 1.5 up", 4, 3, 3, 800, 800, 50, 2, 2},
      {"Percents 1 of 40 is 0.4, then at least 1", 4, 40, 40, 800, 800, 1, 1, 1},
      {"Auto Crop covers the box, then crops rows", 5, 1000, 1000, 800, 600, 100, 800, 600},
      {"Auto Crop of a wide picture crops columns", 5, 2000, 1000, 800, 600, 100, 800, 600},
      {"Crop Height without a crop", 6, 2000, 1000, 800, 600, 100, 800, 400},
      {"Crop Height with a crop", 6, 1000, 2000, 800, 600, 100, 800, 600},
      {"Crop Width without a crop", 7, 1000, 2000, 800, 600, 100, 300, 600},
      {"Crop Width with a crop", 7, 2000, 1000, 800, 600, 100, 800, 600},
      {"Mode 8 stretches a smaller picture to the box", 8, 100, 100, 800, 600, 100, 800, 600},
      {"Mode 8 fits a larger picture", 8, 1600, 1200, 800, 800, 100, 800, 600},
      {"An unknown mode is Exact Size", 42, 100, 100, 30, 20, 100, 30, 20},
      {"Fit Width of a wide strip: a height of 0 becomes 1", 2, 1000, 1, 100, 100, 100, 100, 1},
      // 600000 x 4096 leaves 32 bits: a wrapped product would fit by height.
      {"Fit of a very wide strip", 0, 600000, 1, 4096, 4096, 100, 4096, 1},
      {"Mode 8 of a very wide strip", 8, 600000, 1, 4096, 4096, 100, 4096, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Image picture;
    // The pixels are left unset, as nothing but sizes, format and bounds is checked here.
    ASSERT_EQ(picture.CreateGrey8(c.width, c.height, nullptr).GetCode(), 0u);
    ASSERT_EQ(Run(picture, Settings(c.mode, c.boxWidth, c.boxHeight, c.percents)), 0);
    EXPECT_EQ(picture.GetWidth(), c.expectedWidth);
    EXPECT_EQ(picture.GetHeight(), c.expectedHeight);
    EXPECT_EQ(picture.GetStorageFormat(), PixelFormat::Grey8);
    // A crop must not show through as an offset: the bounds start at 0, 0 and span the delivered
    // size, also when rows or columns were cut from the top or left.
    const RECT bounds = picture.GetBounds();
    EXPECT_EQ(bounds.left, 0);
    EXPECT_EQ(bounds.top, 0);
    EXPECT_EQ(bounds.right, c.expectedWidth);
    EXPECT_EQ(bounds.bottom, c.expectedHeight);
  }
}

TEST_F(ResizeCommandTest, CropModesKeepTheCentreOfTheScaledPicture)
{
  const struct {
    int mode;
    int width, height;
    int scaledWidth, scaledHeight; // before the crop to 800 x 600
  } cases[] = {
      {5, 1000, 1000, 800, 800}, // rows 100 to 699
      {5, 2000, 1000, 1200, 600}, {6, 1000, 2000, 800, 1600},
      {7, 2000, 1000, 1200, 600}, {7, 2001, 1000, 1201, 600}, // an odd excess of 401: the left edge rounds down to 200
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.width << " x " << c.height);
    Image picture = Pattern(c.width, c.height);
    Image scaled = CopyOf(picture);
    // Exact Size to the size the crop mode reaches before cutting gives the uncropped reference.
    // This relies on both modes scaling with the same filter.
    ASSERT_EQ(Run(scaled, Settings(ResizeCommand::kExactSize, c.scaledWidth, c.scaledHeight)), 0);
    ASSERT_EQ(Run(picture, Settings(c.mode, 800, 600)), 0);
    const int keptWidth = std::min(800, c.scaledWidth);
    ASSERT_EQ(picture.GetWidth(), keptWidth);
    ASSERT_EQ(picture.GetHeight(), 600);
    // Half the excess is cut in front: 800 rows to 600 start at row 100, 1600 rows at row 500, and
    // 1200 columns to 800 start at column 200. The bytes must match exactly, so a centre one pixel
    // off fails.
    EXPECT_TRUE(SameRegion(scaled, (c.scaledWidth - keptWidth) / 2, (c.scaledHeight - 600) / 2, picture));
  }
}

TEST_F(ResizeCommandTest, AnIndexedPictureStaysIndexedWithItsPalette)
{
  // RGBQUAD lists blue, green, red, so entries 1 to 3 are pure blue, green and red. Blending two
  // indexes would name an unrelated colour, so indexes have to be copied whole.
  const RGBQUAD palette[4] = {{10, 20, 30, 0}, {200, 0, 0, 0}, {0, 200, 0, 0}, {0, 0, 200, 0}};
  Image picture;
  ASSERT_EQ(picture.Create(4, 2, PixelFormat::Indexed8, nullptr, palette, 4).GetCode(), 0u);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      *picture.PixelAddress(y, x, 1) = static_cast<std::uint8_t>((x + y) % 4);

  ASSERT_EQ(Run(picture, Settings(ResizeCommand::kFit, 8, 8)), 0);
  ASSERT_EQ(picture.GetWidth(), 8);
  ASSERT_EQ(picture.GetHeight(), 4);
  EXPECT_EQ(picture.GetStorageFormat(), PixelFormat::Indexed8);
  EXPECT_EQ(picture.GetViewFormat(), PixelFormat::Indexed8);
  // The result may carry a longer palette; its first four entries are what the pixels use and what
  // is compared.
  ASSERT_GE(picture.GetPaletteCount(), 4);
  EXPECT_EQ(std::memcmp(picture.GetPalette(), palette, sizeof palette), 0);
  // Doubled by nearest neighbour: every index comes from the cell it covers.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(*picture.PixelAddress(y, x, 1), (x / 2 + y / 2) % 4) << x << ", " << y;
}

TEST_F(ResizeCommandTest, SwitchedOffItLeavesThePictureAndIsInactive)
{
  // A 30 x 20 picture would become 10 x 10 with these settings, so an unchanged picture shows that
  // the switch was obeyed.
  ParameterSet set = Settings(ResizeCommand::kExactSize, 10, 10);
  EXPECT_TRUE(command_.IsActive(&set));
  set.GetParameter(ResizeCommand::kEnableResize)->SetBool(false, true);
  EXPECT_FALSE(command_.IsActive(&set));

  Image picture = Pattern(30, 20);
  Image original = CopyOf(picture);
  // Being switched off counts as success, so a chain can go on to its next step.
  EXPECT_EQ(Run(picture, set), 0);
  EXPECT_TRUE(SameImage(picture, original));
}

TEST_F(ResizeCommandTest, MissingInputIsBadInput)
{
  const ParameterSet set = Settings(ResizeCommand::kFit, 10, 10);
  Image picture = Pattern(30, 20);
  // Each call lacks one thing: the context, then the image, then the parameters, then the pixels.
  // All give the same -1 and none may crash.
  EXPECT_EQ(command_.Execute(nullptr), -1);
  ProcessingContext context;
  context.parameters = &set;
  EXPECT_EQ(command_.Execute(&context), -1) << "no image";
  context.image = &picture;
  context.parameters = nullptr;
  EXPECT_EQ(command_.Execute(&context), -1) << "no parameters";
  Image empty;
  EXPECT_EQ(Run(empty, set), -1) << "no pixels";
  EXPECT_FALSE(empty.HasPixels());
}

TEST_F(ResizeCommandTest, ACancelledResizeLeavesThePicture)
{
  for (const bool sharpen : {false, true}) {
    SCOPED_TRACE(sharpen ? "with sharpening" : "without sharpening");
    Image picture = Pattern(300, 200);
    Image original = CopyOf(picture);
    ProgressContext progress;
    progress.SetProgressCallback(Cancel);
    progress.SetCancelCallback(Cancel);
    // Auto Crop takes the longest way through the step: 300 x 200 is scaled to 150 x 100,
    // sharpened if asked, then cut to 100 x 100. The code is -6, so a caller can tell a cancel
    // from a failure.
    EXPECT_EQ(Run(picture, Settings(ResizeCommand::kAutoCrop, 100, 100, 100, sharpen), &progress), -6);
    EXPECT_TRUE(SameImage(picture, original));
  }
}

TEST_F(ResizeCommandTest, SharpeningSteepensEdgesAndLeavesFlatAreas)
{
  // A vertical step from 50 to 200 at column 10; the exact size copies the
  // picture unchanged, so only the sharpening acts.
  Image picture;
  ASSERT_EQ(picture.CreateGrey8(20, 10, nullptr).GetCode(), 0u);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x)
      *picture.PixelAddress(y, x, 1) = x < 10 ? 50 : 200;

  ASSERT_EQ(Run(picture, Settings(ResizeCommand::kExactSize, 20, 10, 100, true)), 0);
  ASSERT_EQ(picture.GetWidth(), 20);
  EXPECT_EQ(picture.GetStorageFormat(), PixelFormat::Grey8);
  // The top and bottom rows are left out, as they lack a neighbour on one side.
  for (int y = 1; y < 9; ++y) {
    // In a flat area the weights of the formula below cancel out: (10 x 50 - 4 x 50) / 6 is 50
    // again. Columns 3 and 16 are well away from the step.
    EXPECT_EQ(*picture.PixelAddress(y, 3, 1), 50);
    EXPECT_EQ(*picture.PixelAddress(y, 16, 1), 200);
    // (10 x 50 - 3 x 50 - 200) / 6 and (10 x 200 - 3 x 200 - 50) / 6.
    EXPECT_EQ(*picture.PixelAddress(y, 9, 1), 25);
    // Both edge values, 25 and 225, stay inside 0 to 255, so no clamping hides a wrong weight.
    EXPECT_EQ(*picture.PixelAddress(y, 10, 1), 225);
  }
}

TEST_F(ResizeCommandTest, ACancelledSharpeningLeavesThePicture)
{
  Image picture = Pattern(300, 200);
  Image original = CopyOf(picture);
  int furthest = 0;
  ProgressContext progress;
  progress.SetUserWord1(&furthest);
  progress.SetProgressCallback(CancelSecondHalf);
  progress.SetCancelCallback(CancelSecondHalf);
  // With sharpening on, the resize must already be finished when the stop comes, which is the case
  // this test needs.
  EXPECT_EQ(Run(picture, Settings(ResizeCommand::kExactSize, 150, 100, 100, true), &progress), -6);
  // The resize reports in the first half only, so the sharpening was stopped.
  EXPECT_GT(furthest, 50);
  // A complete 150 x 100 picture existed by then, but the step may not deliver it without its
  // sharpening.
  EXPECT_TRUE(SameImage(picture, original));
}

// Every allocation of the step fails in turn. A failure is reported for this
// picture alone (-1) or leaves as the library's exception, never as a
// cancellation, and the picture is always left as it was, also when the
// crop's copy is what fails; a step that reports success delivers the whole
// result, never a half-made one.
TEST_F(ResizeCommandTest, RunningOutOfMemoryAnywhereLeavesThePicture)
{
  for (const bool sharpen : {false, true}) {
    SCOPED_TRACE(sharpen ? "with sharpening" : "without sharpening");
    Image original = Pattern(300, 200);
    const ParameterSet set = Settings(ResizeCommand::kAutoCrop, 100, 100, 100, sharpen);
    Image expected = CopyOf(original);
    // One run without a failure gives the picture that a later success is compared with.
    ASSERT_EQ(Run(expected, set), 0);
    // These record which outcomes the loop met, separately for each sharpening setting, so the
    // test can't pass without having met them.
    bool reported = false;
    bool thrown = false;
    bool finished = false;
    // The run is repeated with the failure one allocation later each time, 0 being the first. The
    // limit of 500 ends the loop if the step never gets through.
    for (int after = 0; after < 500 && !finished; ++after) {
      SCOPED_TRACE(testing::Message() << "allocation " << after << " fails");
      // Copied before the failure is armed, so the copy's own allocations neither fail nor count.
      Image picture = CopyOf(original);
      const auto [result, threw, failed] = RunFailingAllocation(after, [&] { return Run(picture, set); });
      // No failure was met, so the step needs no more than the allocations already tried and the
      // loop can end.
      if (!failed) {
        finished = true;
        EXPECT_EQ(result, 0);
      }
      // After an exception the result means nothing, so threw is tested first.
      if (threw || result != 0) {
        EXPECT_TRUE(threw || result == -1) << result;
        EXPECT_TRUE(SameImage(picture, original));
        reported = reported || !threw;
        thrown = thrown || threw;
      } else {
        // Also reached when an allocation failed but the step coped with it and still returned 0.
        EXPECT_TRUE(SameImage(picture, expected)) << "a success must be the whole result";
      }
    }
    EXPECT_TRUE(finished);
    EXPECT_TRUE(reported) << "no failure of the resize or the sharpening was met";
    EXPECT_TRUE(thrown) << "no failure to create an image was met";
  }
}

} // namespace
