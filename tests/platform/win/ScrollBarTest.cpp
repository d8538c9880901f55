// The scroll bar control: its information held to its range, and what its
// arrows, track and thumb send while the position stays the owner's to set.
#include "WinTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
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
