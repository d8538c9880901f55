// The hover-help tip on a real X server: shown over the stand-in main window
// where the server's pointer rests, and read back into
// look/html-hover-x11.png, equal pixel for pixel to the headless rendering.
// GoogleTest comes before Xlib, whose macros (None, Bool) break its
// declarations.
#include <gtest/gtest.h>

#include "XvfbSupport.h"
#include "../../../ui/toolkit/HoverScene.h"

#include <string>

using namespace xvfb_test;

namespace {

TEST(HoverHelpOnXvfb, TipShowsAsRendered)
{
  PaintRootAsHeadless();
  ResetInput();
  TestClock clock;
  {
    hover_scene::HoverScene scene;
    const POINT rest = scene.RestPoint();
    ASSERT_TRUE(Xdotool("mousemove " + std::to_string(rest.x) + " " + std::to_string(rest.y)));
    Settle();
    scene.ShowTip();
    CHoverHelp& help = CHoverHelp::Instance();
    ASSERT_TRUE(IsWindowVisible(help.m_hWnd));
    RECT tip{};
    GetWindowRect(help.m_hWnd, &tip);
    EXPECT_EQ(tip.left, rest.x + 8);
    EXPECT_EQ(tip.top, rest.y + 8);
    Settle();
    ExpectShownAsRendered(hover_scene::HoverScene::kLookArea, "html-hover-x11.png");
  }
  ASSERT_TRUE(Xdotool("mousemove 1790 1130"));
  Settle();
}

} // namespace
