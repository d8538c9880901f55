// Painted frames: borders, captions in their active and inactive colours,
// caption buttons lit while the mouse is over them, client edges, and the
// sizing cursors. Every run renders them, with the GDI sampler in a
// captioned window, to look/frames.png.
#include "FramesScene.h"
#include "WinTestSupport.h"

#include "../LookPng.h"

#include "platform/gdi/Gdi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace win_test;

namespace {

COLORREF At(const win::Picture& picture, int x, int y)
{
  const std::uint32_t p = picture.pixels.at(static_cast<std::size_t>(y) * picture.width + x);
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

win::Picture Crop(const win::Picture& from, const RECT& r)
{
  win::Picture out{static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top), {}};
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      out.pixels.push_back(from.pixels[static_cast<std::size_t>(y) * from.width + x]);
  return out;
}

class Frames : public ::testing::Test {
protected:
  void SetUp() override { ResetInput(); }
  TestClock clock_;
};

} // namespace

TEST_F(Frames, CaptionsButtonsEdgesAndTheLook)
{
  Recorder r;
  win::SetScreenSize(kFramesScreenWidth, kFramesScreenHeight);
  FramesScene scene(r);
  const HWND active = scene.active, inactive = scene.inactive, bordered = scene.bordered, clientEdge = scene.clientEdge,
             staticEdge = scene.staticEdge;
  SetActiveWindow(active);
  PumpAll();
  ASSERT_EQ(GetActiveWindow(), active);

  // Captions in their colours, a one-line frame around WS_BORDER, sunken
  // edges of two pixels and one.
  const win::Picture shownActive = win::RenderWindow(active);
  const win::Picture shownInactive = win::RenderWindow(inactive);
  EXPECT_EQ(At(shownActive, 150, 6), GetSysColor(COLOR_ACTIVECAPTION));
  EXPECT_EQ(At(shownInactive, 150, 6), GetSysColor(COLOR_INACTIVECAPTION));
  // The title is drawn: caption-text pixels near the caption's start.
  int titlePixels = 0;
  for (int y = 4; y < 4 + GetSystemMetrics(SM_CYCAPTION); ++y)
    for (int x = 30; x < 100; ++x)
      titlePixels += At(shownActive, x, y) == GetSysColor(COLOR_CAPTIONTEXT);
  EXPECT_GT(titlePixels, 20);
  // The icon's blue.
  EXPECT_EQ(At(shownActive, 4 + 3, 4 + 4), RGB(40, 90, 200));
  EXPECT_EQ(At(win::RenderWindow(bordered), 0, 20), GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_EQ(At(win::RenderWindow(clientEdge), 0, 20), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(At(win::RenderWindow(clientEdge), 1, 20), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(At(win::RenderWindow(clientEdge), 2, 20), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(At(win::RenderWindow(staticEdge), 0, 20), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(At(win::RenderWindow(staticEdge), 1, 20), GetSysColor(COLOR_WINDOW));

  // Activation changes the caption colours.
  SetActiveWindow(inactive);
  PumpAll();
  EXPECT_EQ(At(win::RenderWindow(active), 150, 6), GetSysColor(COLOR_INACTIVECAPTION));
  EXPECT_EQ(At(win::RenderWindow(inactive), 150, 6), GetSysColor(COLOR_ACTIVECAPTION));
  SetActiveWindow(active);
  PumpAll();

  // The close button lights while the mouse is over it, and goes dark when
  // the mouse leaves; sizing borders show sizing cursors.
  RECT frame;
  GetWindowRect(active, &frame);
  const POINT closeAt{frame.right - 6 - 4, frame.top + 4 + 3};
  ASSERT_EQ(SendMessage(active, WM_NCHITTEST, 0, MAKELONG(closeAt.x, closeAt.y)), HTCLOSE);
  win::InjectMouseMove(closeAt);
  PumpAll();
  EXPECT_EQ(At(win::RenderWindow(active), closeAt.x - frame.left + 2, closeAt.y - frame.top),
            GetSysColor(COLOR_BTNSHADOW));
  const win::Picture screen = win::RenderScreen();
  win::InjectMouseMove({frame.left + 150, frame.top + 100});
  PumpAll();
  EXPECT_EQ(At(win::RenderWindow(active), closeAt.x - frame.left + 2, closeAt.y - frame.top),
            GetSysColor(COLOR_ACTIVECAPTION));
  struct Border {
    POINT at;
    UINT cursor;
  };
  const Border borders[] = {{{frame.left + 1, frame.top + 100}, IDC_SIZEWE},
                            {{frame.left + 150, frame.bottom - 1}, IDC_SIZENS},
                            {{frame.right - 1, frame.bottom - 1}, IDC_SIZENWSE},
                            {{frame.right - 1, frame.top + 1}, IDC_SIZENESW},
                            {{frame.left + 150, frame.top + 10}, IDC_ARROW}};
  for (const Border& b : borders) {
    win::InjectMouseMove(b.at);
    PumpAll();
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, b.cursor)) << b.cursor;
  }

  // The look, with the mouse over the active window's close button.
  const std::string lookDir = QUILLIX_LOOK_DIR;
  std::filesystem::create_directories(lookDir);
  const win::Picture look = Crop(screen, scene.LookArea());
  EXPECT_TRUE(WriteLookPng(lookDir + "/frames.png", look.width, look.height, look.pixels));
  win::SetScreenSize(1280, 1024);
}
