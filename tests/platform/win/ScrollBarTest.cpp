// The scroll bar control: its information held to its range, and what its
// arrows, track and thumb send while the position stays the owner's to set.
#include "WinTestSupport.h"

#include "platform/gdi/Gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

using namespace win_test;
using win::MouseButton;

namespace {

class ScrollBar : public ControlTest {
protected:
  void SetUp() override
  {
    ControlTest::SetUp();
    // 17 x 200 at (10, 10): arrows of 17 pixels at both ends.
    bar_ = CreateWindowEx(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_VERT | SBS_LEFTALIGN, 10, 10, 17, 200,
                          parent_, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(1270)), nullptr, nullptr);
    ASSERT_NE(bar_, nullptr);
  }
  struct Scroll {
    WORD code;
    WORD position;
    bool operator==(const Scroll&) const = default;
  };
  std::vector<Scroll> Scrolls()
  {
    std::vector<Scroll> scrolls;
    for (const Received& m : log_.log) {
      if (m.message == WM_VSCROLL) {
        EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(bar_));
        scrolls.push_back({LOWORD(m.wParam), HIWORD(m.wParam)});
      }
    }
    log_.log.clear();
    return scrolls;
  }
  static void Down(POINT at)
  {
    win::InjectMouseMove(at);
    win::InjectMouseButton(MouseButton::Left, true);
    PumpAll();
  }
  static void Up()
  {
    win::InjectMouseButton(MouseButton::Left, false);
    AdvanceTestClock(1000);
    PumpAll();
  }

  TestClock clock_;
  HWND bar_ = nullptr;
};

} // namespace

TEST_F(ScrollBar, InformationHeldToTheRange)
{
  char name[16];
  GetClassName(bar_, name, sizeof name);
  EXPECT_STREQ(name, "ScrollBar");
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 95, 0};
  EXPECT_EQ(SetScrollInfo(bar_, SB_CTL, &info, TRUE), 91); // maximum - page + 1
  SCROLLINFO read{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(bar_, SB_CTL, &read));
  EXPECT_EQ(read.nMin, 0);
  EXPECT_EQ(read.nMax, 100);
  EXPECT_EQ(read.nPage, 10u);
  EXPECT_EQ(read.nPos, 91);
  EXPECT_EQ(read.nTrackPos, 91);
  EXPECT_EQ(SetScrollPos(bar_, SB_CTL, -5, TRUE), 91);
  EXPECT_EQ(GetScrollPos(bar_, SB_CTL), 0);
  // A page of 0 holds the position to the maximum itself.
  info = {sizeof(SCROLLINFO), SIF_PAGE | SIF_POS, 0, 0, 0, 1000, 0};
  EXPECT_EQ(SetScrollInfo(bar_, SB_CTL, &info, TRUE), 100);
  EXPECT_TRUE(SetScrollRange(bar_, SB_CTL, 10, 20, TRUE));
  int low = 0, high = 0;
  EXPECT_TRUE(GetScrollRange(bar_, SB_CTL, &low, &high));
  EXPECT_EQ(low, 10);
  EXPECT_EQ(high, 20);
  EXPECT_EQ(GetScrollPos(bar_, SB_CTL), 20);
  EXPECT_TRUE(ShowScrollBar(bar_, SB_CTL, FALSE));
  EXPECT_FALSE(IsWindowVisible(bar_));
}

TEST_F(ScrollBar, ArrowsTrackAndThumb)
{
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 200000, 1000, 0, 0};
  SetScrollInfo(bar_, SB_CTL, &info, TRUE);
  log_.log.clear();

  // The top arrow once; the bottom arrow held: repeats after 350 ms, then
  // every 50 ms.
  Down({18, 15});
  Up();
  EXPECT_EQ(Scrolls(), (std::vector<Scroll>{{SB_LINEUP, 0}, {SB_ENDSCROLL, 0}}));
  Down({18, 205});
  AdvanceTestClock(349);
  PumpAll();
  EXPECT_EQ(Scrolls().size(), 1u);
  AdvanceTestClock(1);
  PumpAll();
  AdvanceTestClock(50);
  PumpAll();
  AdvanceTestClock(50);
  PumpAll();
  Up();
  EXPECT_EQ(Scrolls(), (std::vector<Scroll>{{SB_LINEDOWN, 0}, {SB_LINEDOWN, 0}, {SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}}));
  // The track below the thumb pages down.
  Down({18, 150});
  Up();
  EXPECT_EQ(Scrolls(), (std::vector<Scroll>{{SB_PAGEDOWN, 0}, {SB_ENDSCROLL, 0}}));
  EXPECT_EQ(GetScrollPos(bar_, SB_CTL), 0); // the owner never moved it

  // The thumb dragged halfway: the track position passes 65,535 while the
  // message's 16-bit position wraps; SIF_TRACKPOS has it whole.
  Down({18, 10 + 17 + 4});
  win::InjectMouseMove({18, 110});
  PumpAll();
  SCROLLINFO track{sizeof(SCROLLINFO), SIF_TRACKPOS | SIF_POS, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(bar_, SB_CTL, &track));
  EXPECT_GT(track.nTrackPos, 65535);
  EXPECT_EQ(track.nPos, 0);
  std::vector<Scroll> drag = Scrolls();
  ASSERT_EQ(drag.size(), 1u);
  EXPECT_EQ(drag[0], (Scroll{SB_THUMBTRACK, static_cast<WORD>(track.nTrackPos)}));
  // Dragged past the end, the thumb stops at the highest position.
  win::InjectMouseMove({18, 400});
  PumpAll();
  Up();
  EXPECT_EQ(Scrolls(), (std::vector<Scroll>{{SB_THUMBTRACK, static_cast<WORD>(199001)},
                                            {SB_THUMBPOSITION, static_cast<WORD>(199001)},
                                            {SB_ENDSCROLL, 0}}));
  EXPECT_EQ(GetScrollPos(bar_, SB_CTL), 0);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ScrollBar, DestroyedByItsOwnerWhileHeld)
{
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 100, 10, 0, 0};
  SetScrollInfo(bar_, SB_CTL, &info, TRUE);
  int seen = 0;
  WORD last = 0;
  log_.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_VSCROLL) {
      last = LOWORD(wParam);
      if (++seen == 2)
        DestroyWindow(bar_);
    }
    return std::nullopt;
  };
  Down({18, 205});
  AdvanceTestClock(400);
  PumpAll();
  AdvanceTestClock(400);
  PumpAll();
  Up();
  log_.handler = nullptr;
  // The press ends as the capture goes: one SB_ENDSCROLL, then nothing.
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(last, SB_ENDSCROLL);
  EXPECT_FALSE(IsWindow(bar_));
  EXPECT_EQ(GetCapture(), nullptr);
}

namespace {

// The window bars of a recorded 400 x 300 popup at the screen origin: the
// vertical bar along x 384 .. 399, its arrows 16 pixels long.
class WindowBars : public ControlTest {
protected:
  struct Scroll {
    WORD code;
    WORD position;
    bool operator==(const Scroll&) const = default;
  };
  std::vector<Scroll> Scrolls(UINT message = WM_VSCROLL)
  {
    std::vector<Scroll> scrolls;
    for (const Received& m : log_.log) {
      if (m.message == message) {
        EXPECT_EQ(m.lParam, 0); // a window bar names no control
        scrolls.push_back({LOWORD(m.wParam), HIWORD(m.wParam)});
      }
    }
    log_.log.clear();
    return scrolls;
  }
  SIZE LastSize()
  {
    SIZE size{-1, -1};
    for (const Received& m : log_.log) {
      if (m.message == WM_SIZE)
        size = {static_cast<short>(LOWORD(m.lParam)), static_cast<short>(HIWORD(m.lParam))};
    }
    return size;
  }
  SIZE Client()
  {
    RECT client{};
    GetClientRect(parent_, &client);
    return {client.right, client.bottom};
  }
  LRESULT Hit(int x, int y) { return SendMessage(parent_, WM_NCHITTEST, 0, MAKELONG(x, y)); }
  static void Click(POINT at) { ClickApart(at); }
  void SetUp() override
  {
    ControlTest::SetUp();
    PumpAll();
    log_.log.clear();
  }

  TestClock clock_;
};

} // namespace

TEST_F(WindowBars, ShownAndHiddenByTheirRange)
{
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  SCROLLINFO read{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  EXPECT_FALSE(GetScrollInfo(parent_, SB_VERT, &read)); // never had one
  EXPECT_EQ(Hit(390, 100), HTCLIENT);

  // A range past the page: the bar joins the frame and the client area
  // narrows, with WM_SIZE.
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 95, 0};
  EXPECT_EQ(SetScrollInfo(parent_, SB_VERT, &info, TRUE), 90);
  EXPECT_TRUE(GetWindowLong(parent_, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(Client().cx, 400 - bar);
  EXPECT_EQ(LastSize().cx, 400 - bar);
  EXPECT_EQ(Hit(390, 100), HTVSCROLL);
  ASSERT_TRUE(GetScrollInfo(parent_, SB_VERT, &read));
  EXPECT_EQ(read.nMax, 99);
  EXPECT_EQ(read.nPage, 10u);
  EXPECT_EQ(read.nPos, 90);
  EXPECT_EQ(SetScrollPos(parent_, SB_VERT, 40, TRUE), 90);
  EXPECT_EQ(GetScrollPos(parent_, SB_VERT), 40);
  log_.log.clear();

  // The page covers the range: the bar goes and the client area grows back.
  info = {sizeof(SCROLLINFO), SIF_PAGE, 0, 0, 100, 0, 0};
  EXPECT_EQ(SetScrollInfo(parent_, SB_VERT, &info, TRUE), 0);
  EXPECT_FALSE(GetWindowLong(parent_, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(Client().cx, 400);
  EXPECT_EQ(LastSize().cx, 400);
  log_.log.clear();

  // SIF_DISABLENOSCROLL keeps it, with nothing to scroll.
  info = {sizeof(SCROLLINFO), SIF_PAGE | SIF_DISABLENOSCROLL, 0, 0, 200, 0, 0};
  SetScrollInfo(parent_, SB_VERT, &info, TRUE);
  EXPECT_TRUE(GetWindowLong(parent_, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(Client().cx, 400 - bar);
  // A press on a bar with nothing to scroll sends nothing.
  Click({390, 5});
  EXPECT_TRUE(Scrolls().empty());

  // Both bars, and the box where they meet.
  EXPECT_TRUE(ShowScrollBar(parent_, SB_BOTH, TRUE));
  EXPECT_EQ(Client().cx, 400 - bar);
  EXPECT_EQ(Client().cy, 300 - GetSystemMetrics(SM_CYHSCROLL));
  EXPECT_EQ(Hit(100, 295), HTHSCROLL);
  EXPECT_EQ(Hit(390, 295), HTBORDER);
  EXPECT_TRUE(ShowScrollBar(parent_, SB_HORZ, FALSE));
  EXPECT_EQ(Client().cy, 300);
  EXPECT_FALSE(GetWindowLong(parent_, GWL_STYLE) & WS_HSCROLL);
  EXPECT_FALSE(ShowScrollBar(parent_, 7, TRUE));

  // As on Windows, AdjustWindowRectEx leaves room for no bar.
  RECT plain{0, 0, 100, 100};
  RECT barred = plain;
  AdjustWindowRectEx(&plain, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, FALSE, WS_EX_CLIENTEDGE);
  AdjustWindowRectEx(&barred, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VSCROLL | WS_HSCROLL, FALSE,
                     WS_EX_CLIENTEDGE);
  EXPECT_TRUE(EqualRect(&plain, &barred));
}

// A new position repaints the bar alone, not the frame around it; one that
// leaves the bar looking the same (the thumb moving by less than a pixel)
// repaints nothing.
TEST_F(WindowBars, APositionRepaintsTheBarAlone)
{
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99999, 10000, 0, 0};
  SetScrollInfo(parent_, SB_VERT, &info, TRUE);
  PumpAll();
  const auto shown = [this](int y) {
    HDC dc = GetWindowDC(parent_);
    const COLORREF colour = GetPixel(dc, 391, y);
    ReleaseDC(parent_, dc);
    return colour;
  };
  const COLORREF thumb = shown(30);
  const COLORREF track = shown(120);
  ASSERT_NE(thumb, track);
  const struct {
    const char* what;
    int position;
    bool painted;
  } steps[] = {
      {"the thumb moves", 60000, true},
      {"the same position", 60000, false},
      {"less than a pixel", 60001, false},
      {"the thumb moves back", 0, true},
  };
  for (const auto& step : steps) {
    log_.log.clear();
    SetScrollPos(parent_, SB_VERT, step.position, TRUE);
    PumpAll();
    const std::vector<UINT> heard = log_.Messages();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), WM_NCPAINT), 0) << step.what;
    EXPECT_EQ(std::count(heard.begin(), heard.end(), WM_PAINT) > 0, step.painted) << step.what;
    EXPECT_EQ(shown(30), step.position ? track : thumb) << step.what;
    EXPECT_EQ(shown(190), step.position ? thumb : track) << step.what;
  }
}

TEST_F(WindowBars, ArrowsTrackAndThumbSendToTheWindow)
{
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 200000, 1000, 0, 0};
  SetScrollInfo(parent_, SB_VERT, &info, TRUE);
  PumpAll();
  log_.log.clear();

  Click({390, 5});
  EXPECT_EQ(Scrolls(), (std::vector<Scroll>{{SB_LINEUP, 0}, {SB_ENDSCROLL, 0}}));
  Click({390, 295});
  EXPECT_EQ(Scrolls(), (std::vector<Scroll>{{SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}}));
  Click({390, 150}); // the track below the thumb
  EXPECT_EQ(Scrolls(), (std::vector<Scroll>{{SB_PAGEDOWN, 0}, {SB_ENDSCROLL, 0}}));
  EXPECT_EQ(GetScrollPos(parent_, SB_VERT), 0); // the owner never moved it

  // The thumb (16 .. 23) grabbed 4 pixels in and dragged: the track position
  // passes 65,535 while the message's 16-bit position wraps.
  std::vector<int> tracked;
  log_.handler = [&](HWND window, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_VSCROLL && LOWORD(wParam) == SB_THUMBTRACK) {
      SCROLLINFO track{sizeof(SCROLLINFO), SIF_TRACKPOS | SIF_POS, 0, 0, 0, 0, 0};
      GetScrollInfo(window, SB_VERT, &track);
      EXPECT_EQ(track.nPos, 0);
      tracked.push_back(track.nTrackPos);
    }
    return std::nullopt;
  };
  auto drag = [](int from, int to) {
    win::InjectMouseMove({390, from});
    win::InjectMouseButton(MouseButton::Left, true);
    win::InjectMouseMove({390, to});
    win::InjectMouseButton(MouseButton::Left, false);
    PumpAll();
    AdvanceTestClock(1000);
  };
  drag(20, 150);
  ASSERT_EQ(tracked.size(), 1u);
  EXPECT_GT(tracked[0], 65535);
  EXPECT_EQ(Scrolls(), (std::vector<Scroll>{{SB_THUMBTRACK, static_cast<WORD>(tracked[0])},
                                            {SB_THUMBPOSITION, static_cast<WORD>(tracked[0])},
                                            {SB_ENDSCROLL, 0}}));
  // The owner never moved the position, so the thumb is still at the top;
  // dragged past the end it stops at the highest position.
  drag(20, 299);
  log_.handler = nullptr;
  ASSERT_EQ(tracked.size(), 2u);
  EXPECT_EQ(tracked[1], 199001);
  EXPECT_EQ(Scrolls(), (std::vector<Scroll>{{SB_THUMBTRACK, static_cast<WORD>(199001)},
                                            {SB_THUMBPOSITION, static_cast<WORD>(199001)},
                                            {SB_ENDSCROLL, 0}}));
  info.fMask = SIF_TRACKPOS | SIF_POS;
  GetScrollInfo(parent_, SB_VERT, &info);
  EXPECT_EQ(info.nTrackPos, 0); // the drag is over
  EXPECT_EQ(GetCapture(), nullptr);

  // The horizontal bar sends WM_HSCROLL.
  SetScrollInfo(parent_, SB_HORZ, &info, TRUE);
  SetScrollRange(parent_, SB_HORZ, 0, 50, TRUE);
  PumpAll();
  log_.log.clear();
  Click({380, 295});
  EXPECT_EQ(Scrolls(WM_HSCROLL), (std::vector<Scroll>{{SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}}));
}

TEST_F(WindowBars, AHeldArrowRepeatsOnTheClock)
{
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 100, 10, 0, 0};
  SetScrollInfo(parent_, SB_VERT, &info, TRUE);
  PumpAll();
  log_.log.clear();
  // The press runs a modal loop on this thread; another thread moves the
  // clock each time the loop has sent and waits for its timer again.
  std::atomic<int> sent{0};
  log_.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_VSCROLL)
      ++sent;
    return std::nullopt;
  };
  Watchdog watchdog("the held arrow");
  auto until = [&](int count) {
    while (sent.load() < count)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(WaitForClockWaiters(1));
  };
  std::thread driver([&] {
    until(1);
    AdvanceTestClock(349); // not yet
    AdvanceTestClock(1);
    until(2);
    AdvanceTestClock(50);
    until(3);
    win::InjectMouseButton(MouseButton::Left, false);
  });
  win::InjectMouseMove({390, 295});
  win::InjectMouseButton(MouseButton::Left, true);
  PumpAll();
  driver.join();
  log_.handler = nullptr;
  EXPECT_EQ(Scrolls(), (std::vector<Scroll>{{SB_LINEDOWN, 0}, {SB_LINEDOWN, 0}, {SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}}));

  // WM_QUIT ends the loop and stays for the loop around it.
  AdvanceTestClock(1000);
  win::InjectMouseMove({390, 5});
  win::InjectMouseButton(MouseButton::Left, true);
  PostQuitMessage(6);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_REMOVE));
  DispatchMessage(&msg);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 6u);
  win::InjectMouseButton(MouseButton::Left, false);
  PumpAll();
  EXPECT_EQ(Scrolls(), (std::vector<Scroll>{{SB_LINEUP, 0}, {SB_ENDSCROLL, 0}}));
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowBars, AWindowDestroyedByItsOwnHandlerEndsTheLoop)
{
  Recorder child;
  HWND window = CreateWindowEx(0, RecorderClass(), "", WS_CHILD | WS_VISIBLE, 50, 50, 200, 150, parent_, nullptr,
                               nullptr, &child);
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 100, 10, 0, 0};
  SetScrollInfo(window, SB_VERT, &info, TRUE);
  PumpAll();
  int sent = 0;
  child.handler = [&](HWND self, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_VSCROLL && ++sent == 1)
      DestroyWindow(self);
    return std::nullopt;
  };
  // Pressed on the lower arrow and released after the window has gone.
  win::InjectMouseMove({50 + 200 - 5, 50 + 150 - 5});
  win::InjectMouseButton(MouseButton::Left, true);
  win::InjectMouseButton(MouseButton::Left, false);
  PumpAll();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(GetCapture(), nullptr);
}
