// The file-open dialog on a real X server: what the server shows equals the
// headless rendering pixel for pixel, read back to look/file-open-x11.png.
// GoogleTest comes before Xlib, whose macros (None, Bool) break its
// declarations.
#include <gtest/gtest.h>

#include "XvfbSupport.h"
#include "../../win/FileDialogDriver.h"
#include "../../win/FileOpenScene.h"

#include "platform/win/FileDialogs.h"
#include "platform/win/Surfaces.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace win_test;
using namespace xvfb_test;

namespace {

TEST(FileDialogsOnXvfb, TheOpenDialogShowsAsRendered)
{
  PaintRootAsHeadless();
  ASSERT_TRUE(Xdotool("mousemove 1790 1130"));
  ResetInput();
  char pattern[] = "/tmp/qx-filedialog-x11-XXXXXX";
  const std::string root = ::mkdtemp(pattern);
  FileOpenScene::Fill(root);
  std::vector<char> buffer(32768, '\0');
  OPENFILENAMEA ofn;
  ofn.lpstrFilter = FileOpenScene::kFilter;
  ofn.Flags = 0x881206;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrInitialDir = root.c_str();
  bool compared = false;
  DriveFileDialog([&] { return GetOpenFileName(&ofn); },
                  [&](HWND dialog, int step) {
                    if (step == 0) {
                      FileOpenScene::Choose(dialog);
                    } else if (step == 1) {
                      FileOpenScene::Settle(dialog);
                      Settle();
                      const RECT area = WindowArea(dialog);
                      ExpectShownAsRendered(area, "file-open-x11.png");
                      // The window as the headless look test renders it.
                      const win::Picture headless = win::RenderWindow(dialog);
                      EXPECT_EQ(Differences(ReadBack(area), headless, "file-open"), 0);
                      EXPECT_EQ(SendMessage(FileList(dialog), LB_GETSELCOUNT, 0, 0), 2);
                      compared = true;
                      EndDialog(dialog, IDCANCEL);
                    }
                  });
  EXPECT_TRUE(compared);
  Settle();
  std::filesystem::remove_all(root);
}

} // namespace
