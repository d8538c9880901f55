// Painted frames: borders, captions in their active and inactive colours,
// caption buttons lit while the mouse is over them, client edges, and the
// sizing cursors. Every run renders them to look/frames.png.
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

// A recording class per background colour.
const char* BrushClass(int colourIndex)
{
  static std::string names[32];
  std::string& name = names[colourIndex];
  if (name.empty()) {
    name = "FramedWindow" + std::to_string(colourIndex);
    WNDCLASS wc{};
    wc.lpfnWndProc = RecorderProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(colourIndex + 1));
    wc.lpszClassName = name.c_str();
    RegisterClass(&wc);
  }
  return name.c_str();
}

// A 16 x 16 icon: a blue square with a white centre.
HICON SmallIcon()
{
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP colour = CreateCompatibleBitmap(screen, 16, 16);
  HGDIOBJ old = SelectObject(dc, colour);
  RECT all{0, 0, 16, 16};
  HBRUSH blue = CreateSolidBrush(RGB(40, 90, 200));
  FillRect(dc, &all, blue);
  RECT centre{5, 5, 11, 11};
  FillRect(dc, &centre, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  SelectObject(dc, old);
  DeleteObject(blue);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  const std::vector<BYTE> zeros(16 * 4, 0);
  HBITMAP mask = CreateBitmap(16, 16, 1, 1, zeros.data());
  ICONINFO info{TRUE, 0, 0, mask, colour};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(mask);
  DeleteObject(colour);
  return icon;
}

HWND Make(Recorder& r, const char* className, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx,
          int cy, HWND parent = nullptr)
{
  return CreateWindowEx(exStyle, className, title, style, x, y, cx, cy, parent, nullptr, nullptr, &r);
}

class Frames : public ::testing::Test {
protected:
  void SetUp() override { ResetInput(); }
  TestClock clock_;
};

} // namespace

TEST_F(Frames, CaptionsButtonsEdgesAndTheLook)
{
  constexpr DWORD kSizable = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_VISIBLE;
  Recorder r;
  HICON icon = SmallIcon();
  HWND inactive = Make(r, BrushClass(COLOR_BTNFACE), "Inactive window with a rather long title that will not fit",
                       kSizable, 0, 20, 230, 300, 160);
  HWND active = Make(r, BrushClass(COLOR_BTNFACE), "Active window", kSizable, 0, 20, 20, 300, 200);
  for (HWND w : {active, inactive})
    SendMessage(w, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  HWND tool = Make(r, BrushClass(COLOR_BTNFACE), "Tool window", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                   WS_EX_TOOLWINDOW, 340, 20, 200, 120);
  HWND dialog = Make(r, BrushClass(COLOR_BTNFACE), "Dialog frame", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                     WS_EX_DLGMODALFRAME, 340, 160, 200, 120);
  HWND children = Make(r, BrushClass(COLOR_BTNFACE), "Children",
                       WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | WS_CLIPCHILDREN, 0, 340, 300, 240, 190);
  HWND bordered = Make(r, BrushClass(COLOR_WINDOW), "", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 10, 10, 60, 40, children);
  HWND clientEdge =
      Make(r, BrushClass(COLOR_WINDOW), "", WS_CHILD | WS_VISIBLE, WS_EX_CLIENTEDGE, 80, 10, 60, 40, children);
  HWND staticEdge =
      Make(r, BrushClass(COLOR_WINDOW), "", WS_CHILD | WS_VISIBLE, WS_EX_STATICEDGE, 150, 10, 60, 40, children);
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
  const win::Picture look = Crop(screen, {0, 0, 660, 560});
  EXPECT_TRUE(WriteLookPng(lookDir + "/frames.png", look.width, look.height, look.pixels));

  for (HWND w : {active, inactive, tool, dialog, children})
    DestroyWindow(w);
  DestroyIcon(icon);
}
