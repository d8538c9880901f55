// The folder browser in both modes and the colour dialog on a real X server:
// what the server shows equals the headless rendering pixel for pixel, read
// back while each dialog runs its own loop and written to
// look/folder-browser-x11.png, look/folder-browser-edit-x11.png and
// look/colour-x11.png. GoogleTest comes before Xlib, whose macros (None,
// Bool) break its declarations.
#include <gtest/gtest.h>

#include "../../win/ColorDialogScene.h"
#include "../../win/FolderBrowserScene.h"
#include "XvfbSupport.h"

using namespace win_test;
using namespace xvfb_test;

namespace {

TEST(FolderAndColourOnXvfb, FolderBrowserShowsAsRendered)
{
  PaintRootAsHeadless();
  ASSERT_TRUE(Xdotool("mousemove 1790 1130"));
  ResetInput();
  for (const auto& [editMode, picture] :
       {std::pair{false, "folder-browser-x11.png"}, std::pair{true, "folder-browser-edit-x11.png"}}) {
    const std::string name = picture;
    bool compared = false;
    ShowLookFolderBrowser(editMode, [&](HWND dialog) {
      Settle();
      ExpectShownAsRendered(WindowArea(dialog), name);
      compared = true;
    });
    EXPECT_TRUE(compared) << name;
    Settle();
  }
}

TEST(FolderAndColourOnXvfb, ColourDialogShowsAsRendered)
{
  PaintRootAsHeadless();
  ASSERT_TRUE(Xdotool("mousemove 1790 1130"));
  ResetInput();
  bool compared = false;
  WithColourDialog(
      [] {
        CHOOSECOLOR choose;
        choose.rgbResult = RGB(16, 160, 255);
        choose.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
        return ChooseColor(&choose);
      },
      [&](HWND dialog, int) {
        if (compared)
          return;
        compared = true;
        Settle();
        ExpectShownAsRendered(WindowArea(dialog), "colour-x11.png");
        SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
      });
  EXPECT_TRUE(compared);
  Settle();
}

} // namespace
