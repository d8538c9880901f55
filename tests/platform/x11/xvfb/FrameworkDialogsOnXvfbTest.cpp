// The Script Error and Save Style dialogs on the X server, each read back
// from inside its own loop and equal to the headless rendering pixel for
// pixel; written to look/script-error-x11.png and look/save-style-x11.png.
// GoogleTest comes before Xlib, whose macros (None, Bool) break its
// declarations.
#include <gtest/gtest.h>

#include "XvfbSupport.h"
#include "tests/model/SaveStyleScene.h"
#include "tests/template/ScriptErrorScene.h"

#include <algorithm>

using namespace xvfb_test;

namespace {

TEST(FrameworkDialogsOnXvfb, ScriptErrorShowsAsRendered)
{
  PaintRootAsHeadless();
  ASSERT_TRUE(Xdotool("mousemove 1790 1130"));
  ResetInput();
  bool looked = false;
  EXPECT_EQ(script_error_scene::Show([&](HWND dialog) {
              looked = true;
              Settle();
              ExpectShownAsRendered(WindowArea(dialog), "script-error-x11.png");
            }),
            IDOK);
  EXPECT_TRUE(looked);
  Settle();
}

TEST(FrameworkDialogsOnXvfb, SaveStyleWithItsQuestionShowsAsRendered)
{
  PaintRootAsHeadless();
  ASSERT_TRUE(Xdotool("mousemove 1790 1130"));
  ResetInput();
  bool looked = false;
  EXPECT_EQ(save_style_scene::Show([&](HWND dialog, HWND question) {
              looked = true;
              Settle();
              const RECT d = WindowArea(dialog);
              const RECT q = WindowArea(question);
              ExpectShownAsRendered({std::min(d.left, q.left), std::min(d.top, q.top), std::max(d.right, q.right),
                                     std::max(d.bottom, q.bottom)},
                                    "save-style-x11.png");
            }),
            IDCANCEL);
  EXPECT_TRUE(looked);
  Settle();
}

} // namespace
