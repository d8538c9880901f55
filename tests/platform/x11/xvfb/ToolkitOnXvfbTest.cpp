// The toolkit's controls on a real X server: each look scene shown through
// the presenter, read back and compared with the headless rendering pixel
// for pixel, and written as the -x11 twin of its look picture. GoogleTest
// and the scenes, which see the imaging library, come before Xlib, whose
// macros (None, Bool) break their declarations.
#include <gtest/gtest.h>

#include "../../../ui/toolkit/DrawnMenusLook.h"
#include "../../../ui/toolkit/HostScene.h"
#include "imaging/pixel/LibraryTables.h"

#include "XvfbSupport.h"

#include <string>
#include <vector>

using namespace xvfb_test;

namespace {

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

} // namespace
