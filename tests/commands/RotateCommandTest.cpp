// The rotate command: angles by whole turns and either sign, where every
// pixel goes, sizes, palettes, and turns that fail or are cancelled, which
// must leave the current image as it was.
#include "commands/RotateCommand.h"

#include "commands/ProcessingContext.h"
#include "platform/base/Allocation.h"
#include "tests/commands/CommandsTestSupport.h"
#include "tests/commands/FileCommandsTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using file_commands_test::CancellingProgress;
using file_commands_test::ColourAt;
using file_commands_test::MakeColourPicture;
using file_commands_test::MakeIndexedPicture;
using file_commands_test::PixelValue;

// The fixture owns the picture and the context merely points to it. As in the resize tests, store_
// comes before the command so that it exists when the command is built.
class RotateCommandTest : public testing::Test {
protected:
  // By the time the body runs all members are built, so image_ already holds its empty Image.
  RotateCommandTest() { context_.image = image_.get(); }

  int Rotate(int angle)
  {
    // A member rather than a local, because context_.parameters still points to it after the call
    // returns. Each call starts again from the command's own parameters.
    set_ = rotate_.GetParameters();
    set_.GetParameter(RotateCommand::kRotationAngle)->SetInt(angle);
    context_.parameters = &set_;
    return rotate_.Execute(&context_);
  }
  bool IsActive(int angle)
  {
    // A local set is enough here: the question is answered at once, and the context stays as it
    // was.
    ParameterSet set = rotate_.GetParameters();
    set.GetParameter(RotateCommand::kRotationAngle)->SetInt(angle);
    return rotate_.IsActive(&set);
  }

  commands_test::SettingsStore store_;
  RotateCommand rotate_;
  std::unique_ptr<Image> image_ = std::make_unique<Image>();
  ProcessingContext context_;
  ParameterSet set_;
};

// Where source pixel (x, y) of a width x height picture lands after a
// clockwise turn by `quarter` quarter turns (0 to 3).
void Turned(int quarter, int x, int y, int width, int height, int* tx, int* ty)
{
  switch (quarter) {
  // The result is height wide: (0, 0) of a 4 x 3 picture lands at (2, 0), the top right corner.
  case 1:
    *tx = height - 1 - y;
    *ty = x;
    break;
  // The sides stay: (0, 0) of 4 x 3 lands at (3, 2), the bottom right corner.
  case 2:
    *tx = width - 1 - x;
    *ty = height - 1 - y;
    break;
  // The result is width high: (0, 0) of 4 x 3 lands at (0, 3), the bottom left corner.
  case 3:
    *tx = y;
    *ty = width - 1 - x;
    break;
  default:
    *tx = x;
    *ty = y;
  }
}

TEST_F(RotateCommandTest, AnglesTurnByTheirRemainderOfAWholeTurn)
{
  struct Case {
    int angle;
    // Active means that the angle is not a whole number of turns, not that it can be carried out:
    // 45 is active and still fails with -1.
    bool active;
    int result;
    int clockwiseQuarters; // -1: the image is left alone
  };
  // 450 leaves 90, one quarter. -90 is the same as 270, three quarters, and -450 leaves -90, so
  // also three. Whole turns leave 0 and succeed without touching the image.
  const Case cases[] = {
      {90, true, 0, 1},    {180, true, 0, 2},    {270, true, 0, 3},   {450, true, 0, 1},  {-90, true, 0, 3},
      {-180, true, 0, 2},  {-270, true, 0, 1},   {-450, true, 0, 3},  {45, true, -1, -1}, {-100, true, -1, -1},
      {360, false, 0, -1}, {-360, false, 0, -1}, {720, false, 0, -1}, {0, false, 0, -1},
  };
  const int width = 4;
  const int height = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "angle " << c.angle);
    EXPECT_EQ(IsActive(c.angle), c.active);
    // Painted anew for each angle, since the case before may have turned it. Unequal sides make an
    // exchange of width and height visible.
    MakeColourPicture(*image_, width, height);
    Image* const object = context_.image;
    ASSERT_EQ(Rotate(c.angle), c.result);
    ASSERT_EQ(context_.image, object) << "the image object stays the same";
    // An image left alone is checked as a turn by 0 quarters, for which Turned returns the same
    // position, so one loop serves all cases.
    const int quarters = c.clockwiseQuarters < 0 ? 0 : c.clockwiseQuarters;
    const bool swaps = quarters % 2 == 1;
    ASSERT_EQ(image_->GetWidth(), swaps ? height : width);
    ASSERT_EQ(image_->GetHeight(), swaps ? width : height);
    ASSERT_EQ(image_->GetViewFormat(), PixelFormat::Bgr24);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        int tx = 0;
        int ty = 0;
        Turned(quarters, x, y, width, height, &tx, &ty);
        ASSERT_EQ(PixelValue(*image_, tx, ty, 3), ColourAt(x, y)) << x << "," << y;
      }
  }
}

TEST_F(RotateCommandTest, QuarterTurnsExchangeTheSides)
{
  for (int angle : {90, 180, 270}) {
    // Made again each time, because a turn by 90 leaves the picture 50 x 100.
    ASSERT_EQ(image_->CreateGrey8(100, 50, nullptr).GetCode(), 0u);
    ASSERT_EQ(Rotate(angle), 0);
    const bool swaps = angle != 180;
    EXPECT_EQ(image_->GetWidth(), swaps ? 50 : 100) << angle;
    EXPECT_EQ(image_->GetHeight(), swaps ? 100 : 50) << angle;
    EXPECT_EQ(image_->GetViewFormat(), PixelFormat::Grey8) << angle;
  }
}

// The turned image keeps the picture's own palette, not a default one.
TEST_F(RotateCommandTest, IndexedPicturesKeepTheirPalette)
{
  for (std::int32_t format : {PixelFormat::Indexed8, PixelFormat::Indexed4, PixelFormat::Indexed1}) {
    SCOPED_TRACE(format);
    // Five pixels, and three after the turn, don't fill a byte in the 1-bit format or end on a
    // byte boundary in the 4-bit one, so rows with unused bits are covered.
    MakeIndexedPicture(*image_, 5, 3, format);
    const int count = image_->GetPaletteCount();
    // Copied out before the turn, so that the comparison doesn't read the image's own palette on
    // both sides.
    const std::vector<RGBQUAD> palette(image_->GetPalette(), image_->GetPalette() + count);
    ASSERT_EQ(Rotate(90), 0);
    ASSERT_EQ(image_->GetViewFormat(), format);
    ASSERT_EQ(image_->GetPaletteCount(), count);
    for (int i = 0; i < count; ++i) {
      const RGBQUAD& entry = image_->GetPalette()[i];
      const RGBQUAD& expected = palette[static_cast<std::size_t>(i)];
      ASSERT_EQ(entry.rgbBlue, expected.rgbBlue) << i;
      ASSERT_EQ(entry.rgbGreen, expected.rgbGreen) << i;
      ASSERT_EQ(entry.rgbRed, expected.rgbRed) << i;
    }
    // Viewing the result as Bgr24 sends the packed index through its palette, so pixel and palette
    // are checked together.
    ASSERT_EQ(image_->ViewAsFormat(PixelFormat::Bgr24, kViewReadOnly).GetCode(), 0u);
    // Source (0, 0), index 0, lands top right.
    const RGBQUAD& first = palette[0];
    // Column 2 is height - 1 for the height of 3. The value is built with blue in the lowest byte,
    // the byte order of Bgr24.
    EXPECT_EQ(PixelValue(*image_, 2, 0, 3),
              static_cast<std::uint32_t>(first.rgbBlue | first.rgbGreen << 8 | first.rgbRed << 16));
    image_->FreeRowBuffers();
  }
}

// A turn stopped half-way must not become the image: the preview would keep
// the half-written picture as this step's result.
TEST_F(RotateCommandTest, CancelledOrFailedTurnLeavesTheImage)
{
  MakeColourPicture(*image_, 6, 4);
  CancellingProgress cancel;
  context_.progress = &cancel.root;
  EXPECT_EQ(Rotate(90), -6);
  // Cleared before the next turn, which would otherwise stop with -6 instead of reaching the
  // failing allocation. It also keeps the context from pointing to a local that is about to go.
  context_.progress = nullptr;

  testing_hooks::FailNextAllocation();
  EXPECT_EQ(Rotate(270), -1);
  // Disarms the failure in case the turn made no allocation, so it can't strike in a later test.
  testing_hooks::ResetAllocationFailure();

  // One check covers both attempts, as neither may change anything; a quarter turn that got
  // through would show as 4 x 6.
  ASSERT_EQ(image_->GetWidth(), 6);
  ASSERT_EQ(image_->GetHeight(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      ASSERT_EQ(PixelValue(*image_, x, y, 3), ColourAt(x, y)) << x << "," << y;
}

TEST_F(RotateCommandTest, NothingToTurnIsBadInput)
{
  // The fixture's image has not been given any pixels yet.
  EXPECT_EQ(Rotate(90), -1) << "an image without pixels";
  context_.image = nullptr;
  EXPECT_EQ(Rotate(90), -1) << "no image";
  // The image is still null here, so the angle has to be judged before the image is looked at.
  EXPECT_EQ(Rotate(360), 0) << "no turn needs no image";
}

} // namespace
