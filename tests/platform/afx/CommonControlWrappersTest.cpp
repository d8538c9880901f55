// The common controls' wrappers, and the one framework tooltip control of
// each thread.
#include "../win/WinTestSupport.h"

#include "platform/afx/CommonControlWrappers.h"
#include "platform/afx/Dc.h"
#include "platform/afx/Temporaries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace win_test;

namespace {

// The tooltip controls among the top-level windows, of every thread.
std::vector<HWND> Tooltips()
{
  std::vector<HWND> found;
  // The desktop's children are the top-level windows, and GW_HWNDNEXT steps through them in Z
  // order.
  for (HWND w = ::GetWindow(::GetDesktopWindow(), GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
    char name[64] = {};
    ::GetClassName(w, name, sizeof name);
    if (std::strcmp(name, "tooltips_class32") == 0)
      found.push_back(w);
  }
  return found;
}

std::string TextOf(HWND window)
{
  // One extra character makes room for the terminating null; the second resize drops it. "Corner"
  // has length 6, so the buffer is 7 and GetWindowText answers 6.
  std::string text(static_cast<std::size_t>(::GetWindowTextLength(window)) + 1, '\0');
  text.resize(static_cast<std::size_t>(::GetWindowText(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Gives each test a visible, active host window to put its controls on. Controls made by Child are
// its child windows, so they are destroyed with it.
class CommonControlWrappers : public ::testing::Test {
protected:
  void SetUp() override
  {
    ResetInput();
    ASSERT_TRUE(
        host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    ::SetActiveWindow(host.m_hWnd);
    PumpAll();
  }
  void TearDown() override
  {
    // The tooltip test destroys the host itself, so this may run when the window has already gone.
    host.DestroyWindow();
    PumpAll();
    afx::FreeTemporaries();
  }

  // Takes the rectangle as edges and turns it into the width and height that CreateWindowEx wants.
  // For a child window the menu argument carries the control id.
  HWND Child(const char* className, DWORD style, const RECT& r, UINT id)
  {
    return ::CreateWindowEx(0, className, "", WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                            r.bottom - r.top, host.m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr,
                            nullptr);
  }

  CWnd host;
};

TEST(ThreadTooltip, MadeOncePerThreadAndGoneWithTheThread)
{
  // Other threads may already have tooltips, so the counts below are differences from this
  // baseline.
  const std::vector<HWND> existing = Tooltips();
  const std::size_t before = existing.size();
  std::vector<std::string> steps;
  std::thread worker([&] {
    // This object never gets a window: the tooltip belongs to the thread and not to the view.
    CWnd view;
    // With FALSE the call only answers whether the thread has a tooltip; the expected steps show 0
    // before one is made and 1 after.
    steps.push_back("asked " + std::to_string(view.EnableToolTips(FALSE)));
    steps.push_back("enabled " + std::to_string(view.EnableToolTips()));
    // Kept so that the loop below can pick out the new window by leaving out those in the
    // baseline. It must be destroyed on this thread, since DestroyWindow works only for the thread
    // that created the window.
    const std::vector<HWND> made = Tooltips();
    steps.push_back("windows " + std::to_string(made.size() - before));
    steps.push_back("again " + std::to_string(view.EnableToolTips()));
    steps.push_back("windows " + std::to_string(Tooltips().size() - before));
    steps.push_back("asked " + std::to_string(view.EnableToolTips(FALSE)));
    // Someone destroys it: the thread has none until it is enabled again.
    for (HWND tip : made)
      if (std::find(existing.begin(), existing.end(), tip) == existing.end())
        ::DestroyWindow(tip);
    steps.push_back("asked " + std::to_string(view.EnableToolTips(FALSE)));
    steps.push_back("enabled " + std::to_string(view.EnableToolTips()));
    steps.push_back("windows " + std::to_string(Tooltips().size() - before));
  });
  worker.join();
  // Only the worker writes the steps and they are read after the join, so they need no lock.
  EXPECT_EQ(steps, (std::vector<std::string>{"asked 0", "enabled 1", "windows 1", "again 1", "windows 1", "asked 1",
                                             "asked 0", "enabled 1", "windows 1"}));
  EXPECT_EQ(Tooltips().size(), before) << "the thread's tooltip went with it";
}

TEST_F(CommonControlWrappers, RangesAndPositions)
{
  CSpinButtonCtrl spin;
  ASSERT_TRUE(spin.Create(UDS_ARROWKEYS, CRect(10, 10, 26, 34), &host, 1102));
  EXPECT_EQ(::GetDlgCtrlID(spin.m_hWnd), 1102);
  // SetPos answers the position before the call: 0 at the start, then 7, then -3. The 30 lies
  // beyond the upper limit and ends up as 20.
  spin.SetRange(-5, 20);
  EXPECT_EQ(spin.SetPos(7), 0);
  EXPECT_EQ(spin.SetPos(-3), 7);
  EXPECT_EQ(spin.SetPos(30), -3) << "the previous position, signed";
  EXPECT_EQ(static_cast<short>(LOWORD(spin.SendMessage(UDM_GETPOS))), 20) << "held to the range";

  CProgressCtrl progress;
  ASSERT_TRUE(progress.SubclassWindow(Child("msctls_progress32", 0, CRect(10, 40, 110, 50), 1100)));
  // Both limits matter: 70000 cut to 16 bits would come back as 4464, and -500 is held to -100.
  progress.SetRange32(-100, 100000);
  EXPECT_EQ(progress.SetPos(70000), 0);
  EXPECT_EQ(progress.GetPos(), 70000) << "past 16 bits";
  EXPECT_EQ(progress.SetPos(-500), 70000);
  EXPECT_EQ(progress.GetPos(), -100);

  CSliderCtrl slider;
  ASSERT_TRUE(slider.SubclassWindow(Child("msctls_trackbar32", 0, CRect(10, 60, 210, 90), 1101)));
  // No range was set, so the trackbar's default of 0 to 100 applies and 130 is held to 100.
  slider.SetPos(130);
  EXPECT_EQ(slider.GetPos(), 100);

  CTabCtrl tabs;
  ASSERT_TRUE(tabs.SubclassWindow(Child("SysTabControl32", 0, CRect(10, 100, 210, 190), 1009)));
  // A writable array, because the item's text pointer is not const.
  char label[] = "General";
  TCITEM item{TCIF_TEXT, 0, 0, label, 0, -1, 0};
  tabs.SendMessage(TCM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
  const CRect window(0, 0, 200, 90);
  CRect area = window;
  // FALSE turns a window rectangle into the area left for a page; TRUE, further down, turns that
  // area back into the window rectangle.
  tabs.AdjustRect(FALSE, &area);
  EXPECT_GT(area.top, window.top) << "below the tabs";
  EXPECT_LT(area.Width(), window.Width());
  tabs.AdjustRect(TRUE, &area);
  EXPECT_EQ(area, window) << "and back";

  CImageList images;
  EXPECT_EQ(images.GetSafeHandle(), nullptr);
  // An initial count of 0 leaves the list empty, with 4 as the step by which it grows.
  ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 4));
  EXPECT_FALSE(images.Create(16, 16, ILC_COLOR32, 0, 4)) << "it holds one already";
  EXPECT_EQ(images.GetImageCount(), 0);
  CClientDC dc(&host);
  EXPECT_FALSE(images.Draw(&dc, 0, CPoint(0, 0), ILD_NORMAL)) << "there is nothing to draw";
  EXPECT_TRUE(images.DeleteImageList());
  // The first delete let go of the handle, so there is nothing left to delete.
  EXPECT_FALSE(images.DeleteImageList());
}

TEST_F(CommonControlWrappers, ATooltipShowsForRelayedMovesAndGoesWithItsOwner)
{
  TestClock clock;
  CToolTipCtrl tip;
  ASSERT_TRUE(tip.Create(&host, TTS_ALWAYSTIP));
  EXPECT_EQ(::GetWindow(tip.m_hWnd, GW_OWNER), host.m_hWnd);
  const CRect corner(0, 0, 40, 40);
  ASSERT_TRUE(tip.AddTool(&host, "Corner", &corner, 1));
  // Added without a rectangle, so it also answers outside the corner. At (20, 20) the corner
  // tool's text is expected, at (200, 150) this one's.
  ASSERT_TRUE(tip.AddTool(&host, "Anywhere"));
  EXPECT_FALSE(tip.AddTool(nullptr, "Nowhere"));

  struct Case {
    POINT at;
    const char* shows;
  };
  for (const Case& c : {Case{{20, 20}, "Corner"}, Case{{200, 150}, "Anywhere"}}) {
    win::InjectMouseMove(c.at);
    PumpAll();
    // The host is a borderless popup at (0, 0), so the same numbers serve as screen position for
    // the injected move and as client position in the message.
    MSG move{host.m_hWnd, WM_MOUSEMOVE, 0, MAKELONG(c.at.x, c.at.y), 0, {}};
    tip.RelayEvent(&move);
    // The tip appears only after the pointer has rested for the initial delay, which the test
    // clock passes without real waiting.
    AdvanceTestClock(win::kTipInitial);
    PumpAll();
    EXPECT_TRUE(::IsWindowVisible(tip.m_hWnd)) << c.shows;
    EXPECT_EQ(TextOf(tip.m_hWnd), c.shows);
    MSG click{host.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(c.at.x, c.at.y), 0, {}};
    tip.RelayEvent(&click);
    EXPECT_FALSE(::IsWindowVisible(tip.m_hWnd)) << "a click hides it";
    // Away from both, so the next rest starts afresh.
    win::InjectMouseMove({5000, 5000});
    MSG away{host.m_hWnd, WM_MOUSEMOVE, 0, MAKELONG(-1000, -1000), 0, {}};
    tip.RelayEvent(&away);
    AdvanceTestClock(10000);
    PumpAll();
  }

  // Saved first, because the wrapper's own handle is null once the window has gone.
  HWND tipWindow = tip.m_hWnd;
  // The host owns the tooltip window, and destroying an owner destroys what it owns.
  host.DestroyWindow();
  EXPECT_FALSE(::IsWindow(tipWindow));
  EXPECT_EQ(tip.m_hWnd, nullptr) << "the object let go of its window";
}

} // namespace
