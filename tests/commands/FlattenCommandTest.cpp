// The flatten command: its two settings stay out of style presets, the
// transparent-background switch turns it off, and alpha images are laid over
// the background colour with the normal layer blend.
#include "commands/FlattenCommand.h"

#include "commands/ProcessingContext.h"
#include "imaging/core/Color.h"
#include "imaging/core/Image.h"
#include "imaging/pixel/LibraryTables.h"
#include "platform/base/Allocation.h"
#include "tests/commands/CommandsTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <vector>

namespace {

using commands_test::SettingsStore;

// B, G, R, A as stored.
using Bgra = std::array<std::uint8_t, 4>;

std::unique_ptr<Image> MakeImage(std::int32_t format, int width, int height)
{
  auto image = std::make_unique<Image>();
  // EXPECT and not ASSERT, since an ASSERT returns without a value and so works only in void
  // functions. A failure here is recorded and the test goes on.
  EXPECT_EQ(image->Create(width, height, format, nullptr, nullptr, 0).GetCode(), 0u);
  return image;
}

// One row, a pixel per entry.
std::unique_ptr<Image> BgraRow(const std::vector<Bgra>& pixels)
{
  auto image = MakeImage(PixelFormat::Bgra32, static_cast<int>(pixels.size()), 1);
  // The address is asked for the whole row, so that the pixels can be filled as one run of bytes,
  // entry i starting at byte 4 * i.
  std::uint8_t* row = image->PixelAddress(0, 0, static_cast<int>(pixels.size()));
  for (std::size_t i = 0; i < pixels.size(); ++i)
    std::copy(pixels[i].begin(), pixels[i].end(), row + 4 * i);
  return image;
}

// The length comes from the image's present format and not from the one it was made with: a row of
// two Bgra32 pixels gives 8 bytes before flattening and 6 after it, as Bgr24. Any padding after
// the last pixel is left out.
std::vector<std::uint8_t> RowBytes(Image& image, int y = 0)
{
  const int bytes = image.GetWidth() * image.GetBitsPerPixel() / 8;
  const std::uint8_t* row = image.PixelAddress(y, 0, image.GetWidth());
  return {row, row + bytes};
}

class FlattenCommandTest : public ::testing::Test {
protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a library that did
  // not start.
  void SetUp() override { ASSERT_EQ(InitImagingLibrary(), 0); }

  // Runs the command on the image with the command's own settings, changed
  // as asked.
  int Run(Image* image, COLORREF background = 0xFFFFFF, bool transparent = false)
  {
    // Both settings are written on each call, so in the loops below no case inherits the colour or
    // switch of the one before. The image may be null, which one test uses to reach Execute
    // without a picture.
    set_ = command_.GetParameters();
    set_.GetParameter(FlattenCommand::kBackgroundColor)->SetColor(background, true);
    set_.GetParameter(FlattenCommand::kTransparent)->SetBool(transparent, true);
    ProcessingContext context;
    context.image = image;
    context.parameters = &set_;
    return command_.Execute(&context);
  }

  // Declared before the command, so it is built first and destroyed last: commands take saved
  // settings from the store, as SettingsComeBackFromTheStore shows.
  SettingsStore store_;
  FlattenCommand command_;
  ParameterSet set_;
};

TEST_F(FlattenCommandTest, DefinitionKeepsBothSettingsOutOfPresets)
{
  ParameterSet set = command_.GetParameters();
  EXPECT_EQ(set.GetName(), "FlattenCommand");
  ASSERT_NE(set.FindParameter("BackgroundColor"), nullptr);
  ASSERT_NE(set.FindParameter("Transparent"), nullptr);
  // The positions are checked against the names because the tests below reach the settings by
  // index alone.
  EXPECT_EQ(set.FindParameter("BackgroundColor"), set.GetParameter(0));
  EXPECT_EQ(set.FindParameter("Transparent"), set.GetParameter(1));

  // Starts as something other than the expected white, as the switch below starts as true, so a
  // getter that writes nothing fails the check.
  COLORREF background = 0;
  set.GetParameter(0)->GetColor(&background);
  EXPECT_EQ(background, 0xFFFFFFu);
  auto* colour = dynamic_cast<CColorParameter*>(set.GetParameter(0));
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(colour->GetMinimum(), 0u);
  EXPECT_EQ(colour->GetMaximum(), 0xFFFFFFu);
  EXPECT_EQ(colour->GetDefault(), 0xFFFFFFu);
  bool transparent = true;
  set.GetParameter(1)->GetBool(&transparent);
  EXPECT_FALSE(transparent);

  // Flags of 0 keep a setting out of presets; the written text and the reset below show the
  // effect.
  for (int index : {0, 1})
    EXPECT_EQ(set.GetParameter(index)->GetFlags(), 0) << index;
  // Both values differ from their defaults, so their absence from the preset text cannot come from
  // skipping unchanged settings, and a reset that touched them would show.
  set.GetParameter(0)->SetColor(0x123456, true);
  set.GetParameter(1)->SetBool(true, true);
  std::ostringstream preset;
  set.Write(preset);
  EXPECT_EQ(preset.str(), "FlattenCommand\n");
  // Reading a preset resets only preset members: the user's choices stay.
  set.ResetToDefaults(true);
  set.GetParameter(0)->GetColor(&background);
  EXPECT_EQ(background, 0x123456u);
  set.GetParameter(1)->GetBool(&transparent);
  EXPECT_TRUE(transparent);
}

TEST_F(FlattenCommandTest, SettingsComeBackFromTheStore)
{
  ParameterSet set = command_.GetParameters();
  set.GetParameter(0)->SetColor(0x00FF00, true);
  set.GetParameter(1)->SetBool(true, true);
  ASSERT_EQ(set.SaveToRegistry(), 0);
  // Made after the save, and read into variables that start with other values, so the green and
  // the true below must have come through the store.
  FlattenCommand loaded;
  ParameterSet read = loaded.GetParameters();
  COLORREF background = 0;
  bool transparent = false;
  read.GetParameter(0)->GetColor(&background);
  read.GetParameter(1)->GetBool(&transparent);
  EXPECT_EQ(background, 0x00FF00u);
  EXPECT_TRUE(transparent);
}

TEST_F(FlattenCommandTest, ActiveUnlessTheBackgroundStaysTransparent)
{
  ParameterSet set = command_.GetParameters();
  EXPECT_TRUE(command_.IsActive(&set));
  set.GetParameter(1)->SetBool(true, true);
  EXPECT_FALSE(command_.IsActive(&set));
  // The colour has no say.
  set.GetParameter(0)->SetColor(0, true);
  EXPECT_FALSE(command_.IsActive(&set));
  // Switched back as well, to show that the answer follows the set as it is now and is not
  // remembered from an earlier call.
  set.GetParameter(1)->SetBool(false, true);
  EXPECT_TRUE(command_.IsActive(&set));
}

TEST_F(FlattenCommandTest, BgraBecomesBgrOverTheBackground)
{
  struct Case {
    const char* what;
    COLORREF background;
    std::vector<Bgra> pixels;
    std::vector<std::uint8_t> expected; // B, G, R per pixel
  };
  const std::vector<Case> cases = {
      {"alpha 0 shows only the background (red: R 255, G 0, B 0)",
       0x0000FF,
       {{10, 20, 30, 0}, {255, 255, 255, 0}, {0, 0, 0, 0}},
       {0, 0, 255, 0, 0, 255, 0, 0, 255}},
      {"alpha 255 keeps the colours", 0x0000FF, {{10, 20, 30, 255}, {1, 2, 3, 255}}, {10, 20, 30, 1, 2, 3}},
      // Half way from 255 to 0 at 128/255: 255 - 128 = 127.
      {"red at alpha 128 over white", 0xFFFFFF, {{0, 0, 255, 128}}, {127, 127, 255}},
      {"background components from 0x00BBGGRR", 0x336699, {{0, 0, 0, 0}}, {0x33, 0x66, 0x99}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto image = BgraRow(c.pixels);
    Image* const object = image.get();
    EXPECT_EQ(Run(object, c.background), 0);
    EXPECT_EQ(image.get(), object);
    EXPECT_EQ(image->GetViewFormat(), PixelFormat::Bgr24);
    EXPECT_EQ(image->GetWidth(), static_cast<int>(c.pixels.size()));
    EXPECT_EQ(image->GetHeight(), 1);
    EXPECT_EQ(RowBytes(*image), c.expected);
  }
}

TEST_F(FlattenCommandTest, GreyAlphaBecomesGreyOverTheBackgroundsGrey)
{
  // The grey of a colour as a Grey8 image made in it holds it.
  const auto greyOf = [](COLORREF colour) {
    // The expected grey is taken from the library's own conversion, so the test does not fix the
    // weights of red, green and blue. The byte is returned by value because the image ends with
    // the call.
    Image grey;
    const Color fill(colour);
    EXPECT_EQ(grey.CreateGrey8(1, 1, &fill).GetCode(), 0u);
    return *grey.PixelAddress(0, 0, 1);
  };
  struct Case {
    COLORREF background;
    std::uint8_t grey, alpha;
    int expected; // -1: the background's grey
  };
  // Alpha 0 gives the background's grey, 255 for white, and alpha 255 keeps the pixel's 90. Grey 0
  // at alpha 128 over white goes 128/255 of the way from 255 to 0, which leaves 127.
  const Case cases[] = {
      {0xFFFFFF, 90, 0, 255},  {0x0000FF, 90, 0, -1},   {0x2080F0, 90, 0, -1},
      {0x0000FF, 90, 255, 90}, {0xFFFFFF, 0, 128, 127},
  };
  for (const Case& c : cases) {
    // The int casts make the bytes print as numbers; a std::uint8_t would be streamed as a
    // character.
    SCOPED_TRACE(testing::Message() << std::hex << c.background << std::dec << " grey " << int(c.grey) << " alpha "
                                    << int(c.alpha));
    // Two rows, so that a blend which handles only the first one, or steps wrongly to the next, is
    // caught.
    auto image = MakeImage(PixelFormat::GreyAlpha16, 3, 2);
    for (int y = 0; y < 2; ++y) {
      std::uint8_t* row = image->PixelAddress(y, 0, 3);
      for (int x = 0; x < 3; ++x) {
        // Two bytes a pixel, grey first and then alpha.
        row[2 * x] = c.grey;
        row[2 * x + 1] = c.alpha;
      }
    }
    ASSERT_EQ(Run(image.get(), c.background), 0);
    ASSERT_EQ(image->GetViewFormat(), PixelFormat::Grey8);
    const int expected = c.expected >= 0 ? c.expected : greyOf(c.background);
    for (int y = 0; y < 2; ++y)
      EXPECT_EQ(RowBytes(*image, y), std::vector<std::uint8_t>(3, static_cast<std::uint8_t>(expected)));
  }
  EXPECT_NE(greyOf(0x0000FF), 0); // the red background is not mistaken for black
}

TEST_F(FlattenCommandTest, OtherFormatsAndTransparentBackgroundsStayAsTheyAre)
{
  struct Case {
    const char* what;
    std::int32_t format;
    bool transparent;
  };
  const Case cases[] = {
      {"Bgr24", PixelFormat::Bgr24, false},
      {"Grey8", PixelFormat::Grey8, false},
      {"premultiplied Bgra32", PixelFormat::PremultipliedBgra32, false},
      {"Indexed8", PixelFormat::Indexed8, false},
      {"IndexedAlpha16", PixelFormat::IndexedAlpha16, false},
      {"Bgra32 with a transparent background", PixelFormat::Bgra32, true},
      {"GreyAlpha16 with a transparent background", PixelFormat::GreyAlpha16, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto image = MakeImage(c.format, 4, 3);
    std::uint8_t* pixels = image->PixelAddress(1, 0, 4);
    // Marked before the copy is taken, so the comparison has at least one known byte that is not
    // zero.
    pixels[0] = 7;
    const std::vector<std::uint8_t> before = RowBytes(*image, 1);
    EXPECT_EQ(Run(image.get(), 0x0000FF, c.transparent), 0);
    EXPECT_EQ(image->GetViewFormat(), c.format);
    // The very same pixels: no new image was made.
    EXPECT_EQ(image->PixelAddress(1, 0, 4), pixels);
    // The address alone would not reveal pixels changed in place, so the bytes are compared too.
    EXPECT_EQ(RowBytes(*image, 1), before);
  }

  // An image without pixels and no image at all both count as nothing to do and give 0, unlike the
  // missing context or set in the next test, which gives -1.
  Image empty;
  EXPECT_EQ(Run(&empty), 0);
  EXPECT_FALSE(empty.HasPixels());
  EXPECT_EQ(Run(nullptr), 0);
}

TEST_F(FlattenCommandTest, WithoutContextOrSetIsBadInput)
{
  EXPECT_EQ(command_.Execute(nullptr), -1);
  auto image = BgraRow({{1, 2, 3, 0}});
  ProcessingContext context;
  context.image = image.get();
  // The context has an image but no parameter set. The command must refuse before touching the
  // picture, whose format would otherwise have become Bgr24.
  EXPECT_EQ(command_.Execute(&context), -1);
  EXPECT_EQ(image->GetViewFormat(), PixelFormat::Bgra32);
}

TEST_F(FlattenCommandTest, FailingToMakeTheBackgroundThrowsAndKeepsTheImage)
{
  auto image = BgraRow({{1, 2, 3, 0}, {4, 5, 6, 255}});
  const std::vector<std::uint8_t> before = RowBytes(*image);
  // Armed only after the picture and its copy exist, so that making them cannot use up the failure
  // meant for the command.
  testing_hooks::FailNextAllocation();
  try {
    Run(image.get());
    // Reached only if Run returns normally; without it a command that swallowed the failure would
    // pass unnoticed.
    ADD_FAILURE() << "no exception";
  } catch (const CBException& e) {
    EXPECT_EQ(e.GetCode(), 102u);
  }
  EXPECT_TRUE(testing_hooks::ResetAllocationFailure());
  // The picture may be replaced only once its successor is complete: after the exception it still
  // has its alpha format and the same bytes, including the transparent first pixel.
  EXPECT_EQ(image->GetViewFormat(), PixelFormat::Bgra32);
  EXPECT_EQ(RowBytes(*image), before);
}

} // namespace
