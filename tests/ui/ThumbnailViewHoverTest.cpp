// Hover texts and the wheel on the test clock: when the tip shows, how long,
// when it comes back; the wheel's steps, where it stops, how it speeds up,
// and the scroll view's own handling when there is nothing to scroll.
#include "GridScenes.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <numeric>
#include <set>
#include <vector>

namespace {

using grid_scene::GridWindow;
using ui_test::TestThumbnailList;
using win_test::PumpAll;

class ThumbnailViewHover : public ::testing::Test {
protected:
  void SetUp() override
  {
    win_test::ResetInput();
    list_.items[5].info = "<b>Five</b>\nsecond line\nthird line";
    list_.items[6].info = "<b>Six</b>";
    grid_ = std::make_unique<GridWindow>(list_, POINT{0, 0}, SIZE{400, 300});
    ASSERT_NE(grid_->view, nullptr);
    PumpAll();
  }
  void TearDown() override
  {
    grid_.reset();
    win_test::ResetInput();
  }

  bool TipShown() { return grid_->view->GetTooltip().IsWindowVisible() != FALSE; }
  void RestOn(int i, int dx = 0)
  {
    POINT at = grid_->CellCentre(i);
    at.x += dx;
    win::InjectMouseMove(at);
    PumpAll();
  }
  void Wait(DWORD milliseconds)
  {
    AdvanceTestClock(milliseconds);
    PumpAll();
  }
  int TipHeight()
  {
    const RECT r = grid_->view->GetTooltip().GetWindowRectangle();
    return r.bottom - r.top;
  }

  win_test::TestClock clock_;
  TestThumbnailList list_{40};
  std::unique_ptr<GridWindow> grid_;
};

TEST_F(ThumbnailViewHover, TheTipShowsTheItemsTextWithItsLineBreaksAfterTheMouseRests)
{
  RestOn(6);
  Wait(799);
  EXPECT_FALSE(TipShown());
  Wait(1);
  ASSERT_TRUE(TipShown());
  EXPECT_EQ(std::string(grid_->view->GetTooltip().GetText()), list_.items[6].info);
  const int oneLine = TipHeight();

  RestOn(5);
  EXPECT_FALSE(TipShown());
  Wait(800);
  ASSERT_TRUE(TipShown());
  EXPECT_EQ(grid_->view->GetShownIndex(), 5);
  // Three lines, not one.
  EXPECT_GT(TipHeight(), 2 * oneLine);
}

TEST_F(ThumbnailViewHover, ATipGoesAfterAHundredTicksAndComesBackOnlyForAnotherItem)
{
  RestOn(5);
  Wait(800);
  ASSERT_TRUE(TipShown());
  for (int tick = 1; tick < 100; ++tick) {
    Wait(700);
    ASSERT_TRUE(TipShown()) << tick;
  }
  Wait(700);
  EXPECT_FALSE(TipShown());
  // Resting on, or moving within the item, brings nothing back.
  Wait(5000);
  RestOn(5, 10);
  Wait(5000);
  EXPECT_FALSE(TipShown());
  // Another item shows its own; back on the first, it shows again.
  RestOn(6);
  Wait(800);
  EXPECT_TRUE(TipShown());
  EXPECT_EQ(grid_->view->GetShownIndex(), 6);
  RestOn(5);
  Wait(800);
  EXPECT_TRUE(TipShown());
  EXPECT_EQ(grid_->view->GetShownIndex(), 5);
}

// Items that move away from under the resting pointer, deleted or moved by
// the owner's commands, take the tip with them: it would name an item that
// is no longer there. The item now under the pointer shows nothing until the
// mouse moves.
TEST_F(ThumbnailViewHover, AnItemRemovedOrMovedFromUnderTheTipTakesTheTipWithIt)
{
  struct Case {
    const char* name;
    std::function<void(CThumbnailView&)> change;
  } cases[] = {
      {"deleted", [](CThumbnailView& view) { view.RemoveSelected(); }},
      {"moved to the front",
       [](CThumbnailView& view) { view.MoveSelectedWith([](const std::set<int>&, int) { return 0; }); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CThumbnailView& view = *grid_->view;
    RestOn(6);
    view.ClearSelection();
    view.SelectItem(5);
    RestOn(5);
    Wait(800);
    ASSERT_TRUE(TipShown());
    c.change(view);
    PumpAll();
    EXPECT_FALSE(TipShown());
    Wait(800 + 700);
    EXPECT_FALSE(TipShown());
    EXPECT_EQ(view.GetShownIndex(), -1);
  }
}

TEST_F(ThumbnailViewHover, TheTipGoesWhenTheMouseLeavesAndNoneShowsDuringADrag)
{
  RestOn(5);
  Wait(800);
  ASSERT_TRUE(TipShown());
  // Away from every window: no move reaches the view, the next tick sees
  // it.
  win::InjectMouseMove({1000, 700});
  PumpAll();
  Wait(700);
  EXPECT_FALSE(TipShown());

  bool shownDuringDrag = false;
  AdvanceTestClock(1000);
  const POINT press = grid_->CellCentre(6);
  win::InjectMouseMove(press);
  win::InjectMouseButton(win::MouseButton::Left, true);
  {
    loop_script::LoopScript script({
        [&] {
          win::InjectMouseMove(POINT{press.x + 30, press.y});
          return true;
        },
        [&] {
          AdvanceTestClock(2000);
          return true;
        },
        [&] {
          shownDuringDrag = TipShown();
          loop_script::Key(VK_ESCAPE);
          return true;
        },
    });
    grid_scene::RunScript(script);
  }
  win::InjectMouseButton(win::MouseButton::Left, false);
  PumpAll();
  EXPECT_FALSE(shownDuringDrag);
}

TEST_F(ThumbnailViewHover, AListWithoutTooltipsShowsNone)
{
  list_.showsTooltips = false;
  RestOn(6);
  Wait(5000);
  EXPECT_FALSE(TipShown());
}

// Records each wheel step, and lets the test clock run by a fixed time per
// step, as a slow or a fast machine would.
class SteppingView : public CThumbnailView {
public:
  BOOL OnScrollBy(CSize size, BOOL doScroll) override
  {
    if (doScroll) {
      steps.push_back(size.cy);
      if (millisecondsPerStep)
        AdvanceTestClock(millisecondsPerStep);
    }
    return CThumbnailView::OnScrollBy(size, doScroll);
  }

  std::vector<int> steps;
  DWORD millisecondsPerStep = 0;
};

class ThumbnailViewWheel : public ::testing::Test {
protected:
  void SetUp() override { win_test::ResetInput(); }
  void TearDown() override
  {
    if (host_)
      DestroyWindow(host_);
    PumpAll();
    win_test::ResetInput();
  }

  SteppingView* Make(TestThumbnailList& list)
  {
    host_ = CreateWindowEx(0, win_test::RecorderClass(), "", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                           nullptr, &log_);
    auto* view = new SteppingView;
    CCreateContext context;
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 0, 800, 600}, CWnd::FromHandle(host_), 1,
                      &context)) {
      delete view;
      return nullptr;
    }
    view->SetModel(&list);
    view->OnInitialUpdate();
    UpdateWindow(view->m_hWnd);
    SetFocus(view->m_hWnd);
    win::InjectMouseMove({400, 300});
    PumpAll();
    return view;
  }

  // Outlive the windows, which tell their list when they go.
  TestThumbnailList& NewList(int count, SIZE box = {85, 85}) { return lists_.emplace_back(count, box); }

  win_test::TestClock clock_;
  win_test::Recorder log_;
  HWND host_ = nullptr;
  std::deque<TestThumbnailList> lists_;
};

TEST_F(ThumbnailViewWheel, StepsOfOneThreeOrFivePixelsByCellHeight)
{
  const struct {
    SIZE box;
    int step;
  } cases[] = {{{85, 85}, 1}, {{80, 90}, 1}, {{120, 120}, 3}, {{150, 190}, 3}, {{150, 191}, 5}, {{250, 250}, 5}};
  for (const auto& c : cases) {
    TestThumbnailList& list = NewList(400, c.box);
    SteppingView* view = Make(list);
    ASSERT_NE(view, nullptr);
    win::InjectMouseWheel(-120);
    PumpAll();
    // A notch towards the user scrolls 120 pixels down.
    EXPECT_EQ(view->GetScrollPosition().y, 120) << c.box.cy;
    ASSERT_FALSE(view->steps.empty());
    EXPECT_EQ(view->steps.front(), c.step) << c.box.cy;
    EXPECT_EQ(std::accumulate(view->steps.begin(), view->steps.end(), 0), 120) << c.box.cy;
    view->steps.clear();
    win::InjectMouseWheel(120);
    PumpAll();
    EXPECT_EQ(view->GetScrollPosition().y, 0) << c.box.cy;
    EXPECT_EQ(view->steps.front(), -c.step) << c.box.cy;
    DestroyWindow(host_);
    host_ = nullptr;
    PumpAll();
  }
}

TEST_F(ThumbnailViewWheel, AWaitingClickKeyOrTurnBackStopsTheScrollAtOnce)
{
  TestThumbnailList& list = NewList(400);
  SteppingView* view = Make(list);
  ASSERT_NE(view, nullptr);
  // A key behind the turn.
  win::InjectMouseWheel(-240);
  win::InjectKey(VK_SHIFT, true);
  win::InjectKey(VK_SHIFT, false);
  PumpAll();
  EXPECT_EQ(view->GetScrollPosition().y, 1);
  // A click behind it (on nothing: the view's right edge is the document's).
  view->ScrollToPosition(CPoint(0, 500));
  win::InjectMouseWheel(-240);
  win::InjectMouseMove({770, 10});
  win::InjectMouseButton(win::MouseButton::Right, true);
  win::InjectMouseButton(win::MouseButton::Right, false);
  PumpAll();
  EXPECT_EQ(view->GetScrollPosition().y, 501);
  // A turn back behind it: one step down, then the whole turn up.
  view->ScrollToPosition(CPoint(0, 500));
  view->steps.clear();
  win::InjectMouseWheel(-120);
  win::InjectMouseWheel(60);
  PumpAll();
  EXPECT_EQ(view->steps.front(), 1);
  EXPECT_EQ(view->GetScrollPosition().y, 501 - 60);
  // The same way behind it does not stop it.
  view->steps.clear();
  win::InjectMouseWheel(-120);
  win::InjectMouseWheel(-120);
  PumpAll();
  EXPECT_EQ(view->GetScrollPosition().y, 441 + 240);
}

TEST_F(ThumbnailViewWheel, AScrollThatWouldTakeMoreThanASecondSpeedsUp)
{
  TestThumbnailList& list = NewList(400);
  SteppingView* view = Make(list);
  ASSERT_NE(view, nullptr);
  // 1 ms a pixel: 120 pixels take 120 ms, steps stay at one pixel.
  view->millisecondsPerStep = 1;
  win::InjectMouseWheel(-120);
  PumpAll();
  EXPECT_EQ(view->steps, std::vector<int>(120, 1));

  // 20 ms a pixel would take 2.4 s: once more than 30 ms have passed, each
  // step grows by one while the rest would still take over a second.
  view->steps.clear();
  view->millisecondsPerStep = 20;
  win::InjectMouseWheel(-120);
  PumpAll();
  ASSERT_GE(view->steps.size(), 8u);
  EXPECT_EQ(std::vector<int>(view->steps.begin(), view->steps.begin() + 8),
            (std::vector<int>{1, 1, 2, 3, 4, 5, 5, 5}));
  EXPECT_EQ(std::accumulate(view->steps.begin(), view->steps.end(), 0), 120);
  EXPECT_EQ(view->GetScrollPosition().y, 240);
}

TEST_F(ThumbnailViewWheel, WithoutABarTheWheelGoesToTheParent)
{
  TestThumbnailList& list = NewList(5);
  SteppingView* view = Make(list);
  ASSERT_NE(view, nullptr);
  ASSERT_FALSE(view->GetStyle() & WS_VSCROLL);
  win::InjectMouseWheel(-120);
  PumpAll();
  EXPECT_TRUE(view->steps.empty());
  bool toParent = false;
  for (const win_test::Received& r : log_.log)
    toParent |= r.message == WM_MOUSEWHEEL;
  EXPECT_TRUE(toParent);
}

} // namespace
