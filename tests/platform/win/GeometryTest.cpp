// Frames, hit testing, the non-client mouse, showing, maximising and
// minimising, placements and size limits.
#include "WinTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace win_test;

namespace {

using win::MouseButton;

// Drives windows through window calls and injected input, then checks the rectangles, hit codes,
// show states and messages that come back. Make ties each window to a Recorder, whose log holds
// what the window received and whose handler can answer a message first. Input is injected in
// screen coordinates and PumpAll then works through it, so a whole drag or click is injected
// before the pump. The test clock is moved on between clicks that must not join into a double
// click.
constexpr DWORD kMainStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// The Recorder goes in as the creation parameter and is used for the window's whole life, so it
// must outlive the window. A handler that has to answer messages sent during creation must be set
// before this call.
HWND Make(Recorder& r, DWORD style, DWORD exStyle, int x, int y, int cx, int cy, HWND parent = nullptr)
{
  return CreateWindowEx(exStyle, RecorderClass(), "", style, x, y, cx, cy, parent, nullptr, nullptr, &r);
}

// Takes screen coordinates. The casts to WORD keep the low 16 bits, so a negative coordinate still
// packs into its half of lParam and can be read back as a SHORT.
LRESULT HitAt(HWND window, int x, int y)
{
  return SendMessage(window, WM_NCHITTEST, 0,
                     static_cast<LPARAM>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y))));
}

// Counts over the whole log since the Recorder was made or the log last cleared. The cast lets the
// result be compared with unsigned literals.
std::size_t Count(const Recorder& r, UINT message)
{
  return static_cast<std::size_t>(
      std::count_if(r.log.begin(), r.log.end(), [message](const Received& m) { return m.message == message; }));
}

RECT WindowRect(HWND window)
{
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

// Each test gets its own fixture: clock_ is built before SetUp resets the input, and goes only
// after the test body has ended.
class Geometry : public ::testing::Test {
protected:
  void SetUp() override { ResetInput(); }
  TestClock clock_;
};

} // namespace

TEST_F(Geometry, FramesByStyleMatchAdjustWindowRectEx)
{
  // The expected client area is the window less its frame. For the main window the sizing border
  // takes 4 on each side and the caption 19 more at the top, which gives 4, 23, 196, 96. Edges add
  // up: a border of 1 and a client edge of 2 make 3.
  struct Case {
    const char* what;
    DWORD style;
    DWORD exStyle;
    RECT client; // in window coordinates, for a 200 x 100 window
  } cases[] = {
      {"no frame", WS_POPUP, 0, {0, 0, 200, 100}},
      {"border", WS_POPUP | WS_BORDER, 0, {1, 1, 199, 99}},
      {"dialog frame", WS_POPUP | WS_DLGFRAME, 0, {3, 3, 197, 97}},
      {"modal dialog", WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME, {3, 22, 197, 97}},
      {"captioned, one line", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, {1, 20, 199, 99}},
      {"main window", kMainStyle, 0, {4, 23, 196, 96}},
      {"tool window", WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW, {1, 16, 199, 99}},
      {"client edge", WS_POPUP, WS_EX_CLIENTEDGE, {2, 2, 198, 98}},
      {"static edge", WS_POPUP, WS_EX_STATICEDGE, {1, 1, 199, 99}},
      {"border and client edge", WS_POPUP | WS_BORDER, WS_EX_CLIENTEDGE, {3, 3, 197, 97}},
      {"sizable with window edge", WS_POPUP | WS_THICKFRAME, WS_EX_WINDOWEDGE, {4, 4, 196, 96}},
  };
  for (const Case& c : cases) {
    Recorder r;
    // An origin away from zero, and different in x and y, shows up a mix of client, window and
    // screen coordinates.
    HWND window = Make(r, c.style, c.exStyle, 50, 60, 200, 100);
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    // The client origin on the screen, less the window's position, is the thickness of the left
    // and top frame.
    ClientToScreen(window, &origin);
    EXPECT_EQ(origin.x - 50, c.client.left) << c.what;
    EXPECT_EQ(origin.y - 60, c.client.top) << c.what;
    EXPECT_EQ(client.right, c.client.right - c.client.left) << c.what;
    EXPECT_EQ(client.bottom, c.client.bottom - c.client.top) << c.what;
    // The framework sizes frames around client sizes this way.
    RECT adjusted{0, 0, client.right, client.bottom};
    // The inverse of the check above. The main window's client is 192 x 73, which grows to -4,
    // -23, 196, 77 and so back to 200 x 100.
    AdjustWindowRectEx(&adjusted, c.style, FALSE, c.exStyle);
    EXPECT_EQ(adjusted.right - adjusted.left, 200) << c.what;
    EXPECT_EQ(adjusted.bottom - adjusted.top, 100) << c.what;
    EXPECT_EQ(adjusted.left, -c.client.left) << c.what;
    DestroyWindow(window);
  }
}

TEST_F(Geometry, HitCodesAroundACaptionedSizableWindow)
{
  Recorder r;
  HWND window = Make(r, kMainStyle, 0, 100, 100, 300, 200);
  // The window covers 100 to 399 across and 100 to 299 down; its right and bottom edges are
  // exclusive, so 399 is still border and 400 is outside. Corners reach along the sides: 100, 110
  // is ten down the left border and still sizes from the top left.
  struct Case {
    int x;
    int y;
    LRESULT hit;
  } cases[] = {
      {100, 100, HTTOPLEFT}, {250, 100, HTTOP},         {399, 100, HTTOPRIGHT},  {100, 200, HTLEFT},
      {399, 200, HTRIGHT},   {100, 299, HTBOTTOMLEFT},  {250, 299, HTBOTTOM},    {399, 299, HTBOTTOMRIGHT},
      {100, 110, HTTOPLEFT}, {399, 290, HTBOTTOMRIGHT}, {250, 110, HTCAPTION},   {110, 110, HTSYSMENU},
      {386, 112, HTCLOSE},   {368, 112, HTMAXBUTTON},   {352, 112, HTMINBUTTON}, {250, 200, HTCLIENT},
      {400, 200, HTNOWHERE}, {250, 99, HTNOWHERE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HitAt(window, c.x, c.y), c.hit) << c.x << ", " << c.y;
  DestroyWindow(window);

  HWND bordered = Make(r, WS_POPUP | WS_BORDER, 0, 0, 0, 50, 50);
  EXPECT_EQ(HitAt(bordered, 0, 20), HTBORDER);
  EXPECT_EQ(HitAt(bordered, 1, 20), HTCLIENT);
  DestroyWindow(bordered);
}

TEST_F(Geometry, WindowWithItsOwnFrame)
{
  // A list that draws one border of its own and answers the bottom-right
  // square as a sizing corner.
  Recorder r;
  // Set before the window is made, because WM_NCCALCSIZE already arrives during creation. An empty
  // result leaves the message to the usual processing.
  r.handler = [](HWND window, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    if (message == WM_NCCALCSIZE) {
      // The cast holds for both forms of the message: lParam points to a RECT, or to a structure
      // that begins with one. It comes in as the window rectangle and goes out as the client area,
      // here 120 x 80 to 118 x 78.
      auto* rect = reinterpret_cast<RECT*>(lParam);
      rect->left += 1;
      rect->top += 1;
      rect->right -= 1;
      rect->bottom -= 1;
      return 0;
    }
    if (message == WM_NCHITTEST) {
      RECT rect{};
      GetWindowRect(window, &rect);
      // Through SHORT, so that coordinates left of or above the screen's origin stay negative.
      POINT p{static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lParam))),
              static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lParam)))};
      return (p.x >= rect.right - 16 && p.y >= rect.bottom - 16) ? HTBOTTOMRIGHT : HTCLIENT;
    }
    return std::nullopt;
  };
  // A child of the desktop, so its position is in screen coordinates. It covers 300 to 419 across
  // and 300 to 379 down, which puts the grip at 404, 364 and beyond.
  HWND list = CreateWindowEx(WS_EX_TOOLWINDOW, RecorderClass(), "", WS_CHILD | WS_VISIBLE, 300, 300, 120, 80,
                             GetDesktopWindow(), nullptr, nullptr, &r);
  RECT client{};
  GetClientRect(list, &client);
  EXPECT_EQ(client.right, 118);
  EXPECT_EQ(client.bottom, 78);
  // Sized by its grip like any sizing border.
  win::InjectMouseMove({415, 375});
  win::InjectMouseButton(MouseButton::Left, true);
  // 40 right and 20 down from the press, so 120 x 80 becomes 160 x 100.
  win::InjectMouseMove({455, 395});
  win::InjectMouseButton(MouseButton::Left, false);
  PumpAll();
  RECT rect = WindowRect(list);
  EXPECT_EQ(rect.right - rect.left, 160);
  EXPECT_EQ(rect.bottom - rect.top, 100);
  GetClientRect(list, &client);
  // The handler's frame is worked out again after sizing: 160 less one pixel on each side.
  EXPECT_EQ(client.right, 158);
  DestroyWindow(list);
}

TEST_F(Geometry, CaptionDragMovesAndBorderDragSizesWithinTrackSizes)
{
  Recorder r;
  HWND window = Make(r, kMainStyle | WS_VISIBLE, 0, 100, 100, 300, 200);
  PumpAll();
  win::InjectMouseMove({250, 110});
  win::InjectMouseButton(MouseButton::Left, true);
  win::InjectMouseMove({260, 130});
  win::InjectMouseMove({290, 150});
  // The release is injected before the pump because the press starts a loop of its own, which
  // takes the moves and ends when the button comes up.
  win::InjectMouseButton(MouseButton::Left, false);
  PumpAll();
  RECT rect = WindowRect(window);
  // The distance counts from the press to the last move, 250 to 290, so the left side goes from
  // 100 to 140. The move in between adds nothing.
  EXPECT_EQ(rect.left, 140);
  EXPECT_EQ(rect.top, 140);
  EXPECT_EQ(rect.right - rect.left, 300);

  // The left border dragged far to the right: held at the minimum width with
  // the right side fixed.
  win::InjectMouseMove({140, 240});
  win::InjectMouseButton(MouseButton::Left, true);
  // The window now spans 140 to 440, so following the mouse would carry the left side past the
  // right one.
  win::InjectMouseMove({1000, 240});
  win::InjectMouseButton(MouseButton::Left, false);
  PumpAll();
  rect = WindowRect(window);
  EXPECT_EQ(rect.right, 440);
  EXPECT_EQ(rect.right - rect.left, GetSystemMetrics(SM_CXMINTRACK));

  // Escape puts the window back; WM_QUIT ends the loop and stays for the
  // loop around it.
  const RECT before = WindowRect(window);
  win::InjectMouseMove({before.left + 50, before.top + 10});
  win::InjectMouseButton(MouseButton::Left, true);
  win::InjectMouseMove({before.left + 90, before.top + 30});
  win::InjectKey(VK_ESCAPE, true);
  PumpAll();
  win::InjectKey(VK_ESCAPE, false);
  win::InjectMouseButton(MouseButton::Left, false);
  PumpAll();
  EXPECT_EQ(WindowRect(window).left, before.left);
  // The same spot as the last press. Unless the clock moves on before the next one, that press
  // would be a double click and no WM_NCLBUTTONDOWN would be found below.
  win::InjectMouseMove({before.left + 50, before.top + 10});
  PumpAll();
  AdvanceTestClock(1000);
  win::InjectMouseButton(MouseButton::Left, true);
  PostQuitMessage(4);
  MSG msg;
  // The filter picks out the press. Dispatching it enters the move loop with the button still
  // down, so WM_QUIT, already posted, is what ends it. The next peek must find the quit again with
  // its exit code 4.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_REMOVE));
  DispatchMessage(&msg);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 4u);
  win::InjectMouseButton(MouseButton::Left, false);
  PumpAll();
  DestroyWindow(window);
}

TEST_F(Geometry, CaptionButtonsAndCaptionDoubleClick)
{
  Recorder r;
  HWND window = Make(r, kMainStyle | WS_VISIBLE, 0, 100, 100, 300, 200);
  PumpAll();
  // Pressed on maximise, released elsewhere: nothing.
  win::InjectMouseMove({368, 112});
  win::InjectMouseButton(MouseButton::Left, true);
  win::InjectMouseMove({250, 200});
  win::InjectMouseButton(MouseButton::Left, false);
  PumpAll();
  EXPECT_FALSE(IsZoomed(window));
  // Pressed and released on it: maximised to the work area.
  AdvanceTestClock(1000);
  // The clock has moved on because this press lands where the abandoned one did.
  win::InjectMouseMove({368, 112});
  win::InjectMouseButton(MouseButton::Left, true);
  win::InjectMouseButton(MouseButton::Left, false);
  PumpAll();
  EXPECT_TRUE(IsZoomed(window));
  RECT area{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
  RECT rect = WindowRect(window);
  // The maximised window fits the work area exactly, with its frame inside and not pushed out over
  // the edges.
  EXPECT_TRUE(EqualRect(&rect, &area));
  // A double click on the caption restores it.
  AdvanceTestClock(1000);
  win::InjectMouseMove({250, 10});
  // The clock stands still between the two clicks, so the second press counts as a double click.
  for (int i = 0; i < 2; ++i) {
    win::InjectMouseButton(MouseButton::Left, true);
    win::InjectMouseButton(MouseButton::Left, false);
  }
  PumpAll();
  EXPECT_FALSE(IsZoomed(window));
  rect = WindowRect(window);
  EXPECT_EQ(rect.left, 100);
  EXPECT_EQ(rect.right, 400);
  // Minimise, then close.
  AdvanceTestClock(1000);
  // The button positions hold again because the window is back at 100, 100.
  win::InjectMouseMove({352, 112});
  win::InjectMouseButton(MouseButton::Left, true);
  win::InjectMouseButton(MouseButton::Left, false);
  PumpAll();
  EXPECT_TRUE(IsIconic(window));
  ShowWindow(window, SW_RESTORE);
  AdvanceTestClock(1000);
  win::InjectMouseMove({386, 112});
  win::InjectMouseButton(MouseButton::Left, true);
  win::InjectMouseButton(MouseButton::Left, false);
  PumpAll();
  EXPECT_FALSE(IsWindow(window));
  // Default handling of WM_CLOSE has destroyed the window, so the test does not do it itself.
  EXPECT_EQ(Count(r, WM_CLOSE), 1u);
}

TEST_F(Geometry, ShowingAndActivation)
{
  Recorder r;
  HWND dialog = Make(r, WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 0, 200, 200);
  EXPECT_EQ(GetActiveWindow(), dialog);
  // A tip shown without activation, then shown again, takes nothing.
  Recorder tipLog;
  HWND tip = Make(tipLog, WS_POPUP, WS_EX_TOPMOST, 10, 10, 50, 20, dialog);
  SetWindowPos(tip, HWND_TOPMOST, 10, 10, 50, 20, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  // ShowWindow returns whether the window was visible before, not whether the call worked. The tip
  // is already up, so this is true and nothing more is sent.
  EXPECT_TRUE(ShowWindow(tip, SW_SHOW));
  EXPECT_EQ(GetActiveWindow(), dialog);
  // Showing through SetWindowPos sends no WM_SHOWWINDOW; the hide below sends the first.
  EXPECT_EQ(Count(tipLog, WM_SHOWWINDOW), 0u);
  EXPECT_TRUE(ShowWindow(tip, SW_HIDE));
  EXPECT_EQ(Count(tipLog, WM_SHOWWINDOW), 1u);
  EXPECT_FALSE(ShowWindow(tip, SW_SHOWNA));
  EXPECT_EQ(GetActiveWindow(), dialog);
  ShowWindow(tip, SW_HIDE);

  // Showing activates; hiding the active popup gives the activation back
  // to its owner.
  Recorder popupLog;
  HWND popup = Make(popupLog, WS_POPUP, 0, 20, 20, 50, 50, dialog);
  EXPECT_FALSE(ShowWindow(popup, SW_SHOW));
  EXPECT_EQ(GetActiveWindow(), popup);
  ShowWindow(popup, SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), dialog);
  ShowWindow(popup, SW_SHOWNOACTIVATE);
  EXPECT_EQ(GetActiveWindow(), dialog);
  // The tip and the popup are owned by the dialog and go with it.
  DestroyWindow(dialog);
}

TEST_F(Geometry, MaximiseMinimiseRestoreAndPlacements)
{
  win::SetWorkArea({0, 30, 1280, 1000});
  Recorder r;
  const LONG minimumWidth = 467;
  const LONG minimumHeight = 300;
  // Captures the minimum sizes by reference, so they must live as long as the window.
  r.handler = [&](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    if (message == WM_GETMINMAXINFO) {
      // A minimum from a marker control, then default processing.
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      info->ptMinTrackSize = {minimumWidth, minimumHeight};
      return DefWindowProc(window, message, wParam, lParam);
    }
    return std::nullopt;
  };
  HWND window = Make(r, kMainStyle | WS_VISIBLE, 0, 100, 100, 600, 400);
  PumpAll();
  // From here the log holds only what maximising sends. The loop below looks at wParam too, which
  // Count does not.
  r.log.clear();
  ShowWindow(window, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsZoomed(window));
  RECT rect = WindowRect(window);
  EXPECT_EQ(rect.top, 30);
  EXPECT_EQ(rect.bottom, 1000);
  bool maximizedSize = false;
  for (const Received& m : r.log)
    maximizedSize = maximizedSize || (m.message == WM_SIZE && m.wParam == SIZE_MAXIMIZED);
  EXPECT_TRUE(maximizedSize);

  WINDOWPLACEMENT placement{};
  ASSERT_TRUE(GetWindowPlacement(window, &placement));
  // The length went in as 0 and comes back filled in: three values of 4 bytes, two points of 8 and
  // a rectangle of 16.
  EXPECT_EQ(placement.length, 44u);
  EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
  EXPECT_EQ(placement.rcNormalPosition.left, 100);
  EXPECT_EQ(placement.rcNormalPosition.right, 700);

  // A maximised window given a new normal rectangle restores to it.
  placement.rcNormalPosition = {200, 150, 900, 650};
  // The placement still carries the maximised show command, so only the rectangle to restore to
  // changes.
  SetWindowPlacement(window, &placement);
  EXPECT_TRUE(IsZoomed(window));
  ShowWindow(window, SW_RESTORE);
  rect = WindowRect(window);
  EXPECT_EQ(rect.left, 200);
  // The bottom comes back as given, not shifted by the 30 at which the work area starts.
  EXPECT_EQ(rect.bottom, 650);
  ASSERT_TRUE(GetWindowPlacement(window, &placement));
  EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
  EXPECT_EQ(placement.rcNormalPosition.top, 150);

  // The first run: an all-zero placement, held to the minimum track size.
  WINDOWPLACEMENT empty{};
  empty.length = sizeof empty;
  SetWindowPlacement(window, &empty);
  rect = WindowRect(window);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.right - rect.left, minimumWidth);
  EXPECT_EQ(rect.bottom - rect.top, minimumHeight);
  EXPECT_FALSE(IsWindowVisible(window)) << "show command 0 hides";

  // Sizes set by program are held to the track sizes too.
  MoveWindow(window, 0, 0, 10, 10, TRUE);
  rect = WindowRect(window);
  EXPECT_EQ(rect.right - rect.left, minimumWidth);

  // The all-zero placement left the window hidden, so it is shown first and the log then cleared
  // to hold only the minimising.
  ShowWindow(window, SW_SHOWNORMAL);
  r.log.clear();
  ShowWindow(window, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(window));
  bool minimizedSize = false;
  for (const Received& m : r.log)
    minimizedSize = minimizedSize || (m.message == WM_SIZE && m.wParam == SIZE_MINIMIZED);
  EXPECT_TRUE(minimizedSize);
  ASSERT_TRUE(GetWindowPlacement(window, &placement));
  EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
  ShowWindow(window, SW_RESTORE);
  EXPECT_FALSE(IsIconic(window));
  EXPECT_EQ(WindowRect(window).right - WindowRect(window).left, minimumWidth);
  DestroyWindow(window);
  win::SetWorkArea({});
}

TEST_F(Geometry, IconsPerWindow)
{
  Recorder r;
  HWND window = Make(r, WS_POPUP, 0, 0, 0, 10, 10);
  // Made-up handles will do, since the test only stores them and reads them back and nothing is
  // drawn.
  HICON small = reinterpret_cast<HICON>(static_cast<std::uintptr_t>(0x1234));
  HICON big = reinterpret_cast<HICON>(static_cast<std::uintptr_t>(0x5678));
  EXPECT_EQ(SendMessage(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small)), 0);
  EXPECT_EQ(SendMessage(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big)), 0);
  EXPECT_EQ(SendMessage(window, WM_GETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(small));
  // WM_SETICON returns the icon it replaces: nothing on the first calls, the big one now that it
  // is cleared.
  EXPECT_EQ(SendMessage(window, WM_SETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(big));
  EXPECT_EQ(SendMessage(window, WM_GETICON, ICON_BIG, 0), 0);
  // Still nothing, although the small icon remains set.
  EXPECT_EQ(SendMessage(window, WM_QUERYDRAGICON, 0, 0), 0);
  DestroyWindow(window);
}
