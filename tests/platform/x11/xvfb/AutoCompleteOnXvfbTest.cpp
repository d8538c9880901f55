// The auto-complete list on the X server: a child of the desktop window with
// no caption, shown as an override-redirect window over the dialog, equal to
// the headless rendering pixel for pixel; the read-back goes to
// look/autocomplete-list-x11.png. GoogleTest and the scene come before Xlib.
#include <gtest/gtest.h>

#include "../../../FtpUploader/dialogs/AutoCompleteScene.h"

#include "XvfbSupport.h"

using namespace xvfb_test;

namespace {

TEST(AutoCompleteOnXvfb, TheOpenListShowsAsRendered)
{
  PaintRootAsHeadless();
  ASSERT_TRUE(Xdotool("mousemove 1790 1130"));
  ResetInput();
  TestClock clock;
  autocomplete_scene::OpenListScene scene;
  ASSERT_TRUE(scene.Play({100, 100}));
  Settle();
  ExpectShownAsRendered(scene.Area(), "autocomplete-list-x11.png");
}

} // namespace
