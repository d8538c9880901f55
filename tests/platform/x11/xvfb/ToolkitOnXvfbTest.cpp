// The toolkit's controls on a real X server: each scene of the toolkit's look
// pictures shows as rendered headless, read back into look/*-x11.png equal
// pixel for pixel. GoogleTest comes before Xlib, whose macros (None, Bool)
// break its declarations.
#include <gtest/gtest.h>

#include "XvfbSupport.h"
#include "../../../ui/toolkit/WebPageScene.h"

#include <optional>
#include <string>

using namespace xvfb_test;

namespace {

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

} // namespace
