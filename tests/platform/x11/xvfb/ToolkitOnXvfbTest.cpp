// The toolkit's controls on the X server: each picture of the toolkit's look
// is played again with the presenter showing it, read back from the server
// and compared with the headless rendering pixel for pixel; the read-backs
// go to look/<name>-x11.png. GoogleTest and the scenes, which see the imaging
// library, come before Xlib, whose macros (None, Bool) break their
// declarations.
#include <gtest/gtest.h>

#include "../../../ui/toolkit/ButtonsLook.h"
#include "../../../ui/toolkit/ColorPickerLook.h"
#include "../../../ui/toolkit/DrawnMenusLook.h"
#include "../../../ui/toolkit/HostScene.h"
#include "../../../ui/toolkit/NumericEditScene.h"
#include "../../../ui/toolkit/WebPageScene.h"
#include "imaging/pixel/LibraryTables.h"
#include "resources/ProgramResources.h"

#include "XvfbSupport.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace xvfb_test;

namespace {

TEST(ToolkitOnXvfb, ButtonsShowAsRendered)
{
  ASSERT_EQ(InitImagingLibrary(), 0);
  ResetThemeAccessForTesting();
  PaintRootAsHeadless();
  ASSERT_TRUE(Xdotool("mousemove 1790 1130"));
  ResetInput();
  TestClock clock;
  buttons_scene::ButtonsSheet shownSheet;
  buttons_scene::ButtonsSheet renderedSheet;
  {
    buttons_scene::ButtonsLookScene scene;
    // The server's own pointer, so that what the presenter reports of it
    // agrees with the states played.
    scene.movePointer = [](POINT at) {
      EXPECT_TRUE(Xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y)));
      Settle();
    };
    scene.pressLeft = [](bool down) {
      EXPECT_TRUE(Xdotool(down ? "mousedown 1" : "mouseup 1"));
      Settle();
    };
    Settle();
    scene.Play([&](int kind, int state, const RECT& area) {
      Settle();
      x11::WaitPresented();
      const win::Picture shown = ReadBack(area);
      const win::Picture rendered = buttons_scene::CropScreen(win::RenderScreen(), area);
      const std::string what =
          std::string(kind < buttons_scene::kKindCount ? buttons_scene::kKindNames[kind] : "painters") + " " +
          buttons_scene::kStateNames[state];
      EXPECT_EQ(Differences(shown, rendered, what.c_str()), 0);
      shownSheet.Put(kind, state, shown);
      renderedSheet.Put(kind, state, rendered);
    });
  }
  ASSERT_TRUE(Xdotool("mousemove 1790 1130"));
  Settle();
  const win::Picture shown = shownSheet.Picture();
  EXPECT_EQ(Differences(shown, renderedSheet.Picture(), "toolkit-buttons"), 0);
  EXPECT_TRUE(WriteLookPng(LookDir() + "/toolkit-buttons-x11.png", shown.width, shown.height, shown.pixels));
}

TEST(ToolkitOnXvfb, HostWindowsShowAsRendered)
{
  PaintRootAsHeadless();
  ASSERT_TRUE(Xdotool("mousemove 1790 1130"));
  ResetInput();
  TestClock clock;
  {
    ASSERT_EQ(InitImagingLibrary(), 0);
    host_scene::HostWindowsScene scene;
    Settle();
    ExpectShownAsRendered(WindowArea(scene.parent.m_hWnd), "host-windows-x11.png");
  }
  Settle();
}

// The menus stay open in their own loop, so the script that opens them
// reads the server back while they show.
TEST(ToolkitOnXvfb, DrawnMenusShowAsRendered)
{
  PaintRootAsHeadless();
  ASSERT_TRUE(Xdotool("mousemove 1790 1130"));
  ResetInput();
  TestClock clock;
  ASSERT_EQ(InitImagingLibrary(), 0);
  {
    drawn_menus::DrawnMenusScene scene;
    drawn_menus::DrawnMenusLook look(scene);
    Settle();
    std::vector<win::Picture> shots;
    look.Play([&](const char* what) {
      x11::WaitPresented();
      const RECT area = AroundMenus();
      const win::Picture shown = ReadBack(area);
      EXPECT_EQ(Differences(shown, Crop(win::RenderScreen(), area), what), 0);
      shots.push_back(shown);
    });
    ASSERT_EQ(shots.size(), 3u);
    const win::Picture sheet = drawn_menus::DrawnMenusLook::Sheet(shots);
    EXPECT_TRUE(WriteLookPng(LookDir() + "/drawn-menus-x11.png", sheet.width, sheet.height, sheet.pixels));
  }
  Settle();
}

// The server's pointer presses the slider's drop button, as a user's would,
// and drags the popup it opens.
TEST(ToolkitOnXvfb, NumericEditsShowAsRendered)
{
  PaintRootAsHeadless();
  ResetInput();
  TestClock clock;
  {
    numeric_edit_scene::NumericEditScene scene;
    const POINT at = scene.DropPoint();
    ASSERT_TRUE(Xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y)));
    Settle();
    ASSERT_NE(scene.PressDropButton(), nullptr);
    ASSERT_TRUE(Xdotool("mousemove " + std::to_string(at.x + scene.kDrag) + " " + std::to_string(at.y)));
    ASSERT_TRUE(WaitFor([&] { return scene.edits[scene.WithPopup].GetPos() != 60; }));
    Settle();
    ASSERT_NE(scene.Popup(), nullptr);
    ExpectShownAsRendered(scene.LookArea(), "numeric-edit-x11.png");
  }
  ASSERT_TRUE(Xdotool("mousemove 1790 1130"));
  Settle();
}

// A plain click of the server's pointer on the drop button, no drag, in a
// range where a unit is a fraction of a pixel: the popup opens and closes,
// and the value stays.
TEST(ToolkitOnXvfb, AClickOnTheDropButtonLeavesTheValue)
{
  PaintRootAsHeadless();
  ResetInput();
  TestClock clock;
  {
    numeric_edit_scene::NumericEditScene scene;
    CNumericEdit& edit = scene.edits[scene.WithPopup];
    for (const int value : {1024, 800}) {
      SCOPED_TRACE(value);
      edit.SetRange(1, 4000);
      edit.SetPos(value, false);
      const POINT at = scene.DropPoint();
      ASSERT_TRUE(Xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y)));
      Settle();
      ASSERT_TRUE(Xdotool("click 1"));
      Settle();
      EXPECT_EQ(scene.Popup(), nullptr);
      EXPECT_EQ(edit.GetPos(), value);
    }
  }
  ASSERT_TRUE(Xdotool("mousemove 1790 1130"));
  Settle();
}

TEST(ToolkitOnXvfb, WebPageShowsAsRendered)
{
  PaintRootAsHeadless();
  ResetInput();
  TestClock clock;
  {
    web_page_scene::WebPageScene scene;
    scene.Scroll();
    const std::optional<POINT> link = scene.LinkPoint();
    ASSERT_TRUE(link.has_value());
    // The server's pointer rests on the link too, so what it reports agrees.
    ASSERT_TRUE(Xdotool("mousemove " + std::to_string(link->x) + " " + std::to_string(link->y)));
    Settle();
    scene.Hover(*link);
    Settle();
    ASSERT_TRUE(web_page_scene::FindColour(scene.tall.m_hWnd, web_page_scene::kHoverColour).has_value());
    ExpectShownAsRendered(scene.LookArea(), "web-page-x11.png");
  }
  ASSERT_TRUE(Xdotool("mousemove 1790 1130"));
  Settle();
}

// As Settle, but through the framework's pre-translation, which the picker
// needs to relay the pointer to its tooltips.
void SettleFramework()
{
  for (int round = 0; round < 50; ++round) {
    const int handled = picker_scene::PumpFramework();
    x11::WaitPresented();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    if (handled == 0 && picker_scene::PumpFramework() == 0) {
      x11::WaitPresented();
      return;
    }
  }
}

// The server's pointer plays the states; with the eyedropper armed the
// picker reads the pixel under it back from the X screen, over a window of
// ours.
TEST(ToolkitOnXvfb, ColourPickerShowsAsRendered)
{
  RegisterProgramResources();
  PaintRootAsHeadless();
  ASSERT_TRUE(Xdotool("mousemove 1790 1130"));
  ResetInput();
  TestClock clock;
  picker_scene::LookScene scene;
  scene.movePointer = [](POINT at) {
    EXPECT_TRUE(Xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y)));
    SettleFramework();
  };
  scene.pressLeft = [](bool down) {
    EXPECT_TRUE(Xdotool(down ? "mousedown 1" : "mouseup 1"));
    SettleFramework();
  };
  scene.settle = SettleFramework;
  picker_scene::LookSheet shownSheet;
  picker_scene::LookSheet renderedSheet;
  scene.Play([&](picker_scene::LookState state, HWND picker, const RECT& area) {
    x11::WaitPresented();
    const win::Picture shown = ReadBack(area);
    const win::Picture rendered = Crop(win::RenderScreen(), area);
    EXPECT_EQ(Differences(shown, rendered, picker_scene::kLookNames[state]), 0);
    if (state == picker_scene::kEyedropper) {
      HDC screen = GetDC(nullptr);
      EXPECT_EQ(GetPixel(screen, 650, 150), RGB(10, 200, 30));
      ReleaseDC(nullptr, screen);
      // The swatch in the pick box shows the sampled window.
      const POINT swatch = picker_scene::ScreenPoint(picker, kPickerPickBox);
      ASSERT_FALSE(shown.pixels.empty());
      EXPECT_EQ(shown.pixels.at(static_cast<std::size_t>(swatch.y - area.top) * shown.width + swatch.x - area.left),
                0x0AC81Eu);
    }
    shownSheet.tiles.push_back(shown);
    renderedSheet.tiles.push_back(rendered);
  });
  ASSERT_TRUE(Xdotool("mousemove 1790 1130"));
  SettleFramework();
  ASSERT_EQ(shownSheet.tiles.size(), static_cast<std::size_t>(picker_scene::kLookStateCount));
  const win::Picture shown = shownSheet.Sheet();
  EXPECT_EQ(Differences(shown, renderedSheet.Sheet(), "colour-picker"), 0);
  EXPECT_TRUE(WriteLookPng(LookDir() + "/colour-picker-x11.png", shown.width, shown.height, shown.pixels));
}

} // namespace
