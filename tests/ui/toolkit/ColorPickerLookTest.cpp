// The colour picker's states against their goldens, and all of them in
// look/colour-picker.png. After a deliberate change of the look, look at
// the picture and rewrite the goldens with
//   QUILLIX_REWRITE_GOLDENS=1 build/tests/toolkit_tests --gtest_filter='ColorPickerLook*'
#include "../../platform/win/WinTestSupport.h"
#include "ColorPickerLook.h"
#include "Goldens.h"
#include "TooltipSupport.h"

#include "platform/win/Surfaces.h"
#include "resources/ProgramResources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(ColorPickerLook, StatesMatchTheirGoldens)
{
  RegisterProgramResources();
  tooltip_test::SmallScreen screen;
  win_test::TestClock clock;
  win_test::ResetInput();
  picker_scene::LookScene scene;
  picker_scene::LookSheet sheet;
  win::Picture fresh;
  scene.Play([&](picker_scene::LookState state, HWND picker, const RECT& area) {
    const win::Picture window = win::RenderWindow(picker);
    toolkit_test::ExpectNearGolden(picker_scene::kLookNames[state], window.width, window.height, window.pixels);
    if (state == picker_scene::kFresh)
      fresh = window;
    if (state == picker_scene::kLowColour) {
      EXPECT_EQ(window.pixels, fresh.pixels) << "the palette form draws the same colours";
    }
    sheet.tiles.push_back(picker_scene::CropScreen(win::RenderScreen(), area));
  });
  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  const win::Picture picture = sheet.Sheet();
  EXPECT_TRUE(WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/colour-picker.png", picture.width, picture.height,
                           picture.pixels));
  win_test::ResetInput();
}

} // namespace
