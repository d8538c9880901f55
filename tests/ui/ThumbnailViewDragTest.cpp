// Dragging items across the grid, played from inside the drag loop: the
// threshold, the pointers, scrolling past the edges, drops and their order,
// a drop on itself, Esc, a lost capture and a WM_QUIT.
#include "GridScenes.h"

#include "platform/gdi/Icons.h"
#include "resources/ProgramResources.h"
#include "resources/ResourceIds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using grid_scene::GridWindow;
using loop_script::LoopScript;
using ui_test::TestThumbnailList;
using win_test::PumpAll;

// The tests share one grid window over a list of 40 items. Mouse and key input is injected in
// screen coordinates, and the steps given to Drag run while the view is inside its own drag loop,
// so a test can look at the view in the middle of a drag.
class ThumbnailViewDrag : public ::testing::Test {
protected:
  void SetUp() override
  {
    RegisterProgramResources();
    win_test::ResetInput();
    grid_ = std::make_unique<GridWindow>(list_, POINT{100, 100}, SIZE{400, 300});
    ASSERT_NE(grid_->view, nullptr);
    SetFocus(grid_->View());
    PumpAll();
  }
  void TearDown() override
  {
    grid_.reset();
    win_test::ResetInput();
  }

  // The held keys go down before the click and come up after it, so the view meets the click with
  // Ctrl or Shift pressed.
  void Click(int i, std::initializer_list<WORD> held = {})
  {
    for (WORD key : held)
      win::InjectKey(key, true);
    win_test::ClickApart(grid_->CellCentre(i));
    for (WORD key : held)
      win::InjectKey(key, false);
    PumpAll();
  }

  // Presses on `from` and plays `steps` inside the drag loop; the button is
  // released by a step or afterwards.
  void Drag(int from, std::vector<LoopScript::Step> steps)
  {
    // A second on the test clock keeps this press apart from an earlier click.
    AdvanceTestClock(1000);
    press_ = grid_->CellCentre(from);
    win::InjectMouseMove(press_);
    win::InjectMouseButton(win::MouseButton::Left, true);
    {
      LoopScript script(std::move(steps));
      grid_scene::RunScript(script);
    }
    // After Esc or a lost capture the button is still down, so it is let go here. When a step has
    // already released it, this is only a second release.
    win::InjectMouseButton(win::MouseButton::Left, false);
    PumpAll();
  }

  static LoopScript::Step MoveTo(POINT at)
  {
    return [at] {
      win::InjectMouseMove(at);
      return true;
    };
  }
  // From the press point of the drag the step runs in.
  LoopScript::Step MoveBy(int dx, int dy) const
  {
    // The step captures this and reads press_ when it runs. Steps are built as arguments, before
    // Drag sets press_, so a copy taken here would hold the press point of the previous drag.
    return [this, dx, dy] {
      win::InjectMouseMove(POINT{press_.x + dx, press_.y + dy});
      return true;
    };
  }
  static LoopScript::Step Release()
  {
    return [] {
      win::InjectMouseButton(win::MouseButton::Left, false);
      return true;
    };
  }
  static LoopScript::Step Escape()
  {
    return [] {
      loop_script::Key(VK_ESCAPE);
      return true;
    };
  }

  // Members are destroyed in reverse order, so the list declared before the grid outlives the
  // window that shows it.
  win_test::TestClock clock_;
  TestThumbnailList list_{40};
  std::unique_ptr<GridWindow> grid_;
  POINT press_{};
};

TEST_F(ThumbnailViewDrag, TenPixelsDoNotStartADragElevenDo)
{
  // The diagonal case is about 14 pixels from the press and still starts nothing, so the threshold
  // counts for each axis on its own.
  for (POINT by : {POINT{10, 0}, POINT{0, 10}, POINT{-10, 10}}) {
    std::vector<bool> dragging;
    // The second move goes one pixel further from the press on each axis that moved: (-10, 10)
    // becomes (-11, 11), and (10, 0) becomes (11, 0).
    Drag(5, {MoveBy(by.x, by.y),
             [&] {
               dragging.push_back(grid_->view->IsDragging());
               return true;
             },
             MoveBy(by.x + (by.x > 0) - (by.x < 0), by.y + (by.y > 0) - (by.y < 0)),
             [&] {
               dragging.push_back(grid_->view->IsDragging());
               return true;
             },
             Escape()});
    EXPECT_EQ(dragging, (std::vector<bool>{false, true})) << by.x << ", " << by.y;
    EXPECT_FALSE(grid_->view->IsDragging());
  }
}

TEST_F(ThumbnailViewDrag, ThePointerTellsWhereADropWouldLand)
{
  const HCURSOR allowed = LoadCursor(nullptr, IDC_DROP_ALLOWED);
  const HCURSOR refused = LoadCursor(nullptr, IDC_NO_DROP);
  ASSERT_NE(allowed, nullptr);
  ASSERT_NE(refused, nullptr);
  // With equal handles the comparison at the end could not tell one pointer from the other.
  ASSERT_NE(allowed, refused);
  std::vector<HCURSOR> seen;
  const auto look = [&] {
    seen.push_back(GetCursor());
    return true;
  };
  // The window starts at x = 100, so x = 80 is outside it on the left. The last move shows that
  // the pointer changes back over a cell.
  Drag(5, {MoveTo(grid_->CellPoint(9, 20, 20)), look, MoveTo(POINT{80, grid_->CellCentre(5).y}), look,
           MoveTo(grid_->CellPoint(2, 80, 20)), look, Escape()});
  EXPECT_EQ(seen, (std::vector<HCURSOR>{allowed, refused, allowed}));
}

TEST_F(ThumbnailViewDrag, AboveAndBelowTheViewItScrollsByAThirdOfTheDistance)
{
  // Starting at 300 leaves room for both scrolls up, which end at 280.
  grid_->view->ScrollToPosition(CPoint(0, 300));
  PumpAll();
  std::vector<int> positions;
  const auto note = [&] {
    positions.push_back(grid_->view->GetScrollPosition().y);
    return true;
  };
  RECT client{};
  GetClientRect(grid_->View(), &client);
  POINT top{100, 0};
  ClientToScreen(grid_->View(), &top);
  Drag(17, {MoveBy(30, 0), note, MoveTo(POINT{top.x, top.y - 30}), note, MoveTo(POINT{top.x, top.y - 31}), note,
           MoveTo(POINT{top.x, top.y + client.bottom + 60}), note, Escape()});
  // The drag itself scrolls nothing; 30 above gives 10 up, 31 more gives
  // 10 (31 / 3) more; 60 below the bottom gives 20 down.
  EXPECT_EQ(positions, (std::vector<int>{300, 290, 280, 300}));
}

TEST_F(ThumbnailViewDrag, ADropMovesTheSelectionInItsOrderBeforeTheDropCell)
{
  // Clicked in the order 2, 6, 5, the items must still land as 2, 5, 6: list order counts, not
  // click order.
  Click(2);
  Click(6, {VK_CONTROL});
  Click(5, {VK_CONTROL});
  const std::vector<std::string> before = list_.Captions();
  Drag(5, {MoveBy(20, 0), MoveTo(grid_->CellPoint(9, 10, 40)), Release()});
  ASSERT_EQ(list_.moves.size(), 1u);
  // The drop index counts cells as they were before the move, with the dragged items still in
  // place.
  EXPECT_EQ(list_.moves[0].second, 9);
  std::vector<std::string> expected;
  for (int i : {0, 1, 3, 4, 7, 8, 2, 5, 6, 9})
    expected.push_back(before[static_cast<std::size_t>(i)]);
  const std::vector<std::string> after = list_.Captions();
  EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 10), expected);
  // Six unselected items (0, 1, 3, 4, 7, 8) stay ahead of cell 9, so the three moved ones land at
  // 6, 7 and 8.
  EXPECT_EQ(grid_->view->GetSelection(), (std::set<int>{6, 7, 8}));
  // The first moved item becomes current, not the pressed one, which now lies at 7.
  EXPECT_EQ(grid_->view->GetCurrent(), 6);
  EXPECT_EQ(grid_->view->GetAnchor(), 6);
  EXPECT_EQ(grid_->Sent(TVM_SELCHANGE).back(), 6);

  // After a cell (its right half) is before the next one; at the end of a
  // row, after its last cell.
  Drag(6, {MoveBy(20, 0), MoveTo(grid_->CellPoint(0, 80, 40)), Release()});
  ASSERT_EQ(list_.moves.size(), 2u);
  EXPECT_EQ(list_.moves[1].second, 1);
  EXPECT_EQ(grid_->view->GetSelection(), (std::set<int>{1, 2, 3}));
  RECT client{};
  GetClientRect(grid_->View(), &client);
  POINT rowEnd{client.right - 1, 10};
  ClientToScreen(grid_->View(), &rowEnd);
  // Only x comes from the client edge; y is replaced by a height within the row of cell 4.
  rowEnd.y = grid_->CellPoint(4, 0, 40).y;
  Drag(1, {MoveBy(20, 0), MoveTo(rowEnd), Release()});
  ASSERT_EQ(list_.moves.size(), 3u);
  // That row holds 4 to 7, so its end means "before 8". Three of the eight items ahead are the
  // dragged ones, which leaves five and puts the selection at 5 to 7.
  EXPECT_EQ(list_.moves[2].second, 8);
  EXPECT_EQ(grid_->view->GetSelection(), (std::set<int>{5, 6, 7}));
}

TEST_F(ThumbnailViewDrag, ADropOnItselfChangesNothing)
{
  Click(4);
  Click(5, {VK_SHIFT});
  const std::vector<std::string> before = list_.Captions();
  // The left half of 5, and the right half of 4: both are "before 5".
  Drag(5, {MoveBy(0, 30), MoveTo(grid_->CellPoint(5, 10, 40)), Release()});
  Drag(5, {MoveBy(0, 30), MoveTo(grid_->CellPoint(4, 80, 40)), Release()});
  // The list is not even asked to move anything.
  EXPECT_TRUE(list_.moves.empty());
  EXPECT_EQ(list_.Captions(), before);
  EXPECT_EQ(grid_->view->GetSelection(), (std::set<int>{4, 5}));
}

TEST_F(ThumbnailViewDrag, EscOrALostCaptureCancelsAndTheSelectionStays)
{
  Click(4);
  Click(6, {VK_SHIFT});
  Drag(5, {MoveBy(30, 0), MoveTo(grid_->CellPoint(12, 10, 40)), Escape()});
  Drag(5, {MoveBy(30, 0), MoveTo(grid_->CellPoint(12, 10, 40)),
           [] {
             ReleaseCapture();
             return true;
           }});
  EXPECT_TRUE(list_.moves.empty());
  EXPECT_EQ(grid_->view->GetSelection(), (std::set<int>{4, 5, 6}));
  // A press on an unselected item selected it at the press.
  Drag(9, {MoveBy(30, 0), Escape()});
  EXPECT_EQ(grid_->view->GetSelection(), (std::set<int>{9}));
  EXPECT_TRUE(list_.moves.empty());
  // A plain click in the selection selects the item alone.
  Click(10, {VK_SHIFT});
  // The press leaves the selection alone, since it could begin a drag of all its items; the
  // release without a move narrows it to 10.
  Drag(10, {Release()});
  EXPECT_EQ(grid_->view->GetSelection(), (std::set<int>{10}));
}

TEST_F(ThumbnailViewDrag, AQuitDuringTheDragEndsItAndReachesTheLoopOutside)
{
  Click(5);
  AdvanceTestClock(1000);
  press_ = grid_->CellCentre(5);
  win::InjectMouseMove(press_);
  win::InjectMouseButton(win::MouseButton::Left, true);
  MSG msg{};
  BOOL got = 1;
  {
    LoopScript script({MoveBy(30, 0), MoveTo(grid_->CellPoint(12, 10, 40)),
                       [] {
                         PostQuitMessage(7);
                         return true;
                       },
                       // Once the quit has gone, a release must not drop.
                       Release()});
    // Dispatching the press runs the drag loop inside DispatchMessage. This loop ends only when
    // the quit met in there is handed on to it.
    while ((got = GetMessage(&msg, nullptr, 0, 0)) > 0) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  // GetMessage returns 0 for WM_QUIT but -1 for an error, and both would end the loop above.
  EXPECT_EQ(got, 0);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(grid_->view->IsDragging());
  EXPECT_NE(GetCapture(), grid_->View());
  PumpAll();
  EXPECT_TRUE(list_.moves.empty());
}

} // namespace
