// Writes look/frame-command.png: one picture through each mode of the frame
// command, each over a checkerboard so that transparency shows. Row by row:
// the mask alone, a styled frame in plain colour, with a texture (plain; turned,
// scaled and at half opacity), with roundness and relief; a mask inside and
// outside the frame; a bevel frame with and without roundness and with a mask.
#include "commands/FrameCommand.h"

#include "imaging/core/Color.h"
#include "imaging/core/Image.h"
#include "imaging/core/PngFile.h"
#include "imaging/pixel/ImageOperation.h"
#include "imaging/pixel/LayerBlend.h"
#include "imaging/pixel/LibraryTables.h"
#include "tests/commands/CommandsTestSupport.h"
#include "tests/commands/FakeModelServices.h"
#include "tests/commands/FileCommandsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using commands_test::FakeModelServices;
using commands_test::RunCommandOn;
using commands_test::SettingsStore;

// A photograph-like gradient (sky over a green slope) whose top-left corner
// is transparent.
Image TestPicture()
{
  Image picture;
  // EXPECT is used because the ASSERT macros of GoogleTest need a function returning void, and
  // this one returns the image.
  EXPECT_EQ(picture.CreateBgra32(160, 120, nullptr).GetCode(), 0u);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) {
      std::uint8_t* p = picture.PixelAddress(y, x, 1);
      // The horizon is a sine wave about row 70, between rows 58 and 82, so both colour formulas
      // stay within a byte: sky blue never drops below 148 and ground green never passes 179.
      const bool ground = y > 70 + 12 * std::sin(x / 25.0);
      p[0] = static_cast<std::uint8_t>(ground ? 50 : 230 - y);
      p[1] = static_cast<std::uint8_t>(ground ? 120 + y / 2 : 170 + y / 3);
      p[2] = static_cast<std::uint8_t>(ground ? 60 : 100 + x / 3);
      // Only alpha is cleared in the corner triangle where x + y is below 40; the colour bytes
      // beneath keep their sky values.
      p[3] = x + y < 40 ? 0 : 255;
    }
  return picture;
}

// Calls value(x, y) for each pixel, column first, and keeps the low byte, so the callback has to
// stay within 0 to 255. A failed ASSERT leaves this helper only, not the calling test.
void WriteGrey(const std::string& path, int width, int height, const std::function<int(int, int)>& value)
{
  Image image;
  ASSERT_EQ(image.CreateGrey8(width, height, nullptr).GetCode(), 0u);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      *image.PixelAddress(y, x, 1) = static_cast<std::uint8_t>(value(x, y));
  ASSERT_EQ(SavePngFile(nullptr, path.c_str(), image, false).GetCode(), 0u);
}

void WriteTexture(const std::string& path)
{
  Image image;
  ASSERT_EQ(image.CreateBgr24(32, 32, nullptr).GetCode(), 0u);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      std::uint8_t* p = image.PixelAddress(y, x, 1);
      // grain runs from -30 to 30, which keeps the channels at 25 to 55, 60 to 120 and 120 to 180.
      // The inner sine bends the upright stripes by up to 3 pixels, so a turned or scaled texture
      // is easy to tell from a plain one.
      const int grain = static_cast<int>(30 * std::sin((x + 3 * std::sin(y / 4.0)) / 2.0));
      p[0] = static_cast<std::uint8_t>(40 + grain / 2);
      p[1] = static_cast<std::uint8_t>(90 + grain);
      p[2] = static_cast<std::uint8_t>(150 + grain);
    }
  ASSERT_EQ(SavePngFile(nullptr, path.c_str(), image, false).GetCode(), 0u);
}

// The resulting sheet is meant to be judged by eye: the assertions check that each step succeeds
// and that the pixel format is right, but compare no pixels.
TEST(FrameLookTest, WritesEveryModeOverACheckerboard)
{
  ASSERT_EQ(InitImagingLibrary(), 0);
  SettingsStore store;
  file_commands_test::TempFolder folder;
  FakeModelServices model(folder.Path().string());
  const std::string mask = folder.File("oval.png");
  // An ellipse centred on the 64 by 48 grid with radii 30 and 22. It is white up to d = 0.85,
  // black beyond 1.0 and falls linearly between, so d = 0.925 gives about 127; the soft edge shows
  // how partial mask values are handled.
  WriteGrey(mask, 64, 48, [](int x, int y) {
    const double d = std::hypot((x - 31.5) / 30.0, (y - 23.5) / 22.0);
    return d < 0.85 ? 255 : d > 1.0 ? 0 : static_cast<int>((1.0 - d) / 0.15 * 255);
  });
  WriteTexture(folder.File("grain.png"));

  FrameCommand command;
  struct Cell {
    int mode;
    std::function<void(ParameterSet&)> set;
  };
  // The file name must match the grain.png written above into the folder that was also handed to
  // the model services.
  const auto texture = [](ParameterSet& s) {
    s.GetParameter(FrameCommand::kTextureName)->SetString("{APP_PATH}/grain.png");
  };
  const auto withMask = [&](int position) {
    // position is captured by value because it is a parameter of withMask and is gone once the
    // inner lambda is returned; mask may be held by reference since it lives until the test ends.
    return [&, position](ParameterSet& s) {
      s.GetParameter(FrameCommand::kEnableMask)->SetBool(true, true);
      s.GetParameter(FrameCommand::kMaskPathName)->SetString(mask);
      s.GetParameter(FrameCommand::kMaskPosition)->SetInt(position);
    };
  };
  // The order here is the order on the sheet: cell i lands in column i % 5 and row i / 5, so the
  // first five entries fill the top row.
  const std::vector<Cell> cells = {
      {FrameCommand::kModeNone, withMask(0)},
      {FrameCommand::kModeStyled,
       [](ParameterSet& s) { s.GetParameter(FrameCommand::kFrameColor)->SetColor(RGB(196, 160, 120), true); }},
      {FrameCommand::kModeStyled, texture},
      {FrameCommand::kModeStyled,
       [&](ParameterSet& s) {
         texture(s);
         s.GetParameter(FrameCommand::kTextureAngle)->SetInt(30);
         s.GetParameter(FrameCommand::kTextureScale)->SetInt(150);
         s.GetParameter(FrameCommand::kTextureOpacity)->SetInt(50);
       }},
      {FrameCommand::kModeStyled,
       [&](ParameterSet& s) {
         texture(s);
         s.GetParameter(FrameCommand::kRoundness)->SetInt(40);
         s.GetParameter(FrameCommand::k3DStrength)->SetInt(60);
       }},
      {FrameCommand::kModeStyled, withMask(0)},
      {FrameCommand::kModeStyled, withMask(1)},
      {FrameCommand::kModeBevel, [](ParameterSet&) {}},
      {FrameCommand::kModeBevel, [](ParameterSet& s) { s.GetParameter(FrameCommand::kRoundness)->SetInt(40); }},
      {FrameCommand::kModeBevel, withMask(0)},
  };

  // A 160 by 120 picture leaves 20 pixels free on each side of its cell, enough even if a 14 pixel
  // frame were added outside it.
  constexpr int kCellWidth = 200;
  constexpr int kCellHeight = 160;
  constexpr int kColumns = 5;
  // Rounds up so that a part-filled last row still gets space: 10 cells give 14 / 5 = 2 rows, 11
  // would give 3.
  const int rows = static_cast<int>((cells.size() + kColumns - 1) / kColumns);
  Image sheet;
  ASSERT_EQ(sheet.CreateBgra32(kCellWidth * kColumns, kCellHeight * rows, nullptr).GetCode(), 0u);
  for (int y = 0; y < sheet.GetHeight(); ++y)
    for (int x = 0; x < sheet.GetWidth(); ++x) {
      std::uint8_t* p = sheet.PixelAddress(y, x, 1);
      // Squares of 10 pixels: the one at the origin is 245, its right and lower neighbours 204.
      const std::uint8_t shade = ((x / 10 + y / 10) % 2) ? 204 : 245;
      p[0] = p[1] = p[2] = shade;
      p[3] = 255;
    }

  for (std::size_t i = 0; i < cells.size(); ++i) {
    Image picture = TestPicture();
    ParameterSet set = command.GetParameters();
    set.GetParameter(FrameCommand::kMode)->SetInt(cells[i].mode);
    set.GetParameter(FrameCommand::kWidth)->SetInt(14);
    // Runs after the shared mode and width are set, so a cell may override either of them.
    cells[i].set(set);
    ASSERT_EQ(RunCommandOn(command, picture, set), 0) << i;
    ASSERT_EQ(picture.GetViewFormat(), PixelFormat::Bgra32);
    // Centred by the size the picture has after the command has run. At 160 by 120, cell 7 gets
    // left = 2 * 200 + 20 = 420 and top = 160 + 20 = 180.
    const int left = static_cast<int>(i % kColumns) * kCellWidth + (kCellWidth - picture.GetWidth()) / 2;
    const int top = static_cast<int>(i / kColumns) * kCellHeight + (kCellHeight - picture.GetHeight()) / 2;
    const RECT place = {left, top, left + picture.GetWidth(), top + picture.GetHeight()};
    // With the layer itself at full opacity, the picture's own alpha decides how much of the
    // checkerboard shows through.
    LayerBlend blend(kBlendNormal);
    blend.opacity = 255;
    ASSERT_TRUE(ApplyRowOperation(blend, sheet, picture, &place, nullptr, nullptr));
  }

  const fs::path look = fs::path(QUILLIX_LOOK_DIR);
  fs::create_directories(look);
  // The sheet began fully opaque, so it is saved without alpha: the first three bytes of each
  // four-byte pixel are copied.
  Image flat;
  ASSERT_EQ(flat.CreateBgr24(sheet.GetWidth(), sheet.GetHeight(), nullptr).GetCode(), 0u);
  for (int y = 0; y < sheet.GetHeight(); ++y)
    for (int x = 0; x < sheet.GetWidth(); ++x)
      std::copy_n(sheet.PixelAddress(y, x, 1), 3, flat.PixelAddress(y, x, 1));
  EXPECT_EQ(SavePngFile(nullptr, (look / "frame-command.png").string().c_str(), flat, false).GetCode(), 0u);
}

} // namespace
