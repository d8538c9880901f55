// The toolkit's controls on a real X server, each read back into look/ and
// equal pixel for pixel to the headless rendering of the same scene.
// GoogleTest comes before Xlib, whose macros (None, Bool) break its
// declarations.
#include <gtest/gtest.h>

#include "XvfbSupport.h"
#include "../../../ui/toolkit/NumericEditScene.h"

#include <string>

using namespace xvfb_test;

namespace {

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

} // namespace
