// The main window's (both modes, its system menu, its style popup), the
// startup wizard's and the about box's look scenes on a real X server: each
// shows exactly as the layer renders it, and the read-back goes to
// look/<scene>-x11.png beside the headless picture of the same name.
// GoogleTest comes before Xlib, whose macros (None, Bool) break its
// declarations.
#include <gtest/gtest.h>

#include "../../../ui/MainWindowScenes.h"
#include "../../../ui/StartupScenes.h"
#include "XvfbSupport.h"

#include <string>

// --- The main window ---

namespace main_window_xvfb {

class MainWindowOnXvfb : public main_dlg_test::MainDlgTest {
protected:
  void SetUp() override
  {
    MainDlgTest::SetUp();
    xvfb_test::PaintRootAsHeadless();
    ASSERT_TRUE(xvfb_test::Xdotool("mousemove 1790 1130"));
    xvfb_test::Settle();
  }
};

TEST_F(MainWindowOnXvfb, BothModesShowAsRendered)
{
  for (bool gallery : {false, true}) {
    SCOPED_TRACE(gallery ? "gallery" : "batch");
    main_window_scene::Scene scene(gallery);
    ASSERT_TRUE(scene.Previewed());
    xvfb_test::ExpectWindowShownAsRendered(scene.Window(), gallery ? "main-window-gallery" : "main-window");
    // What the server shows has the option page right under the tabs.
    main_window_scene::ExpectPageUnderTheTabs(xvfb_test::ReadBack(xvfb_test::WindowArea(scene.Window())),
                                              scene.Window(), scene.Dialog()->GetOptionsSheet());
  }
  xvfb_test::Settle();
}

// The menu shows on the server while its own loop runs.
TEST_F(MainWindowOnXvfb, SystemMenuShowsAsRendered)
{
  main_window_scene::Scene scene(false);
  xvfb_test::Settle();
  bool looked = false;
  EXPECT_TRUE(main_window_scene::WithSystemMenuOpen(scene.Window(), [&](const RECT& area) {
    looked = true;
    xvfb_test::ExpectShownAsRendered(area, "system-menu-x11.png");
  }));
  EXPECT_TRUE(looked);
  xvfb_test::Settle();
}

TEST_F(MainWindowOnXvfb, StylePopupShowsAsRendered)
{
  main_window_scene::StylePopupScene scene;
  ASSERT_NE(scene.Popup(), nullptr);
  ASSERT_TRUE(scene.Rendered());
  xvfb_test::ExpectWindowShownAsRendered(scene.Popup(), "style-popup");
}

} // namespace main_window_xvfb

// --- The startup wizard and the about box ---

namespace startup_xvfb {

using namespace startup_scene;

class StartupOnXvfb : public OptionPagesTest {
protected:
  void SetUp() override
  {
    OptionPagesTest::SetUp();
    xvfb_test::PaintRootAsHeadless();
    ASSERT_TRUE(xvfb_test::Xdotool("mousemove 1790 1130"));
    xvfb_test::Settle();
  }
};

TEST_F(StartupOnXvfb, WizardPagesShowAsRendered)
{
  for (const Scene& scene : WizardScenes()) {
    SCOPED_TRACE(scene.name);
    bool shown = false;
    RunWizardScene(scene, [&](CStartupWizardSheet& sheet) {
      xvfb_test::ExpectWindowShownAsRendered(sheet.m_hWnd, scene.name);
      shown = true;
    });
    EXPECT_TRUE(shown);
    xvfb_test::Settle();
  }
}

TEST_F(StartupOnXvfb, AboutBoxShowsAsRendered)
{
  bool shown = false;
  RunAboutScene([&](CAboutDlg& dialog) {
    xvfb_test::ExpectWindowShownAsRendered(dialog.m_hWnd, "about");
    shown = true;
  });
  EXPECT_TRUE(shown);
  xvfb_test::Settle();
}

} // namespace startup_xvfb
