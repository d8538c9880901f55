// Selection by injected mouse and keys, as one table against the selection,
// the current item, the anchor and the TVM_SELCHANGE messages; then the
// roads that reach further: Tab in a dialog, Esc, a double click, Delete,
// the context menu.
#include "GridScenes.h"

#include "platform/afx/Menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using grid_scene::GridWindow;
using ui_test::TestThumbnailList;
using win_test::Press;
using win_test::PumpAll;

// Each test gets a fresh grid over a list of 40 items and drives it through injected input. A
// click or key therefore takes the road a user's would, and the tests then read the view's state
// and the messages logged at the host.
class ThumbnailViewInput : public ::testing::Test {
public:
  void SetUp() override
  {
    win_test::ResetInput();
    // Four columns, three rows a page.
    grid_ = std::make_unique<GridWindow>(list_, POINT{0, 0}, SIZE{400, 300});
    ASSERT_NE(grid_->view, nullptr);
    SetFocus(grid_->View());
    PumpAll();
  }
  void TearDown() override
  {
    // The grid goes before the input is reset. Dropping it here also lets SelectionTable call
    // TearDown and SetUp in turn for each of its cases.
    grid_.reset();
    win_test::ResetInput();
  }

  // A click on item i with keys held, then time enough that the next is no
  // double click.
  void Click(int i, std::initializer_list<WORD> held = {})
  {
    // The keys go down before the click and come up after it, so the view finds them held when the
    // button arrives. Releasing them here keeps them out of the next step.
    for (WORD key : held)
      win::InjectKey(key, true);
    win_test::ClickApart(grid_->CellCentre(i));
    for (WORD key : held)
      win::InjectKey(key, false);
    PumpAll();
  }

  // The item numbers the parent was told, oldest first. The log belongs to the GridWindow, so a
  // new grid starts with an empty one.
  std::vector<int> SelChanges() const { return grid_->Sent(TVM_SELCHANGE); }

protected:
  win_test::TestClock clock_;
  TestThumbnailList list_{40};
  // Declared after list_, which it is built on, so that it is destroyed first.
  std::unique_ptr<GridWindow> grid_;
};

// Both ends belong to the range: Range(2, 5) is {2, 3, 4, 5}. With from above to the set is empty.
std::set<int> Range(int from, int to)
{
  std::set<int> range;
  for (int i = from; i <= to; ++i)
    range.insert(i);
  return range;
}

TEST_F(ThumbnailViewInput, SelectionTable)
{
  struct Case {
    const char* name;
    std::function<void(ThumbnailViewInput&)> play;
    std::set<int> selection;
    int current;
    int anchor;
    // Every TVM_SELCHANGE of the case in order, so an extra message fails as surely as a missing
    // one.
    std::vector<int> sent;
  };
  // In all these cases a message stands for a change of the current item, not of the selection:
  // Ctrl+A selects 40 items and sends nothing. A row holds four items, so Page Down moves by 3 * 4
  // = 12: from 1 to 13, then 25. From 39 Page Up gives 27, Page Down gives 39 again, and one more
  // stays there without a message. Shift keeps the anchor, while Ctrl+click, Ctrl+arrows and plain
  // moves take it along.
  const Case cases[] = {
      {"click", [](auto& t) { t.Click(5); }, {5}, 5, 5, {5}},
      {"click the same again", [](auto& t) { t.Click(5); t.Click(5); }, {5}, 5, 5, {5}},
      {"Ctrl+click adds", [](auto& t) { t.Click(5); t.Click(7, {VK_CONTROL}); }, {5, 7}, 7, 7, {5, 7}},
      {"Ctrl+click toggles off", [](auto& t) { t.Click(5); t.Click(5, {VK_CONTROL}); }, {}, 5, 5, {5}},
      {"Shift+click extends from the anchor", [](auto& t) { t.Click(5); t.Click(10, {VK_SHIFT}); }, Range(5, 10), 10,
       5, {5, 10}},
      {"Shift+click back", [](auto& t) { t.Click(5); t.Click(10, {VK_SHIFT}); t.Click(2, {VK_SHIFT}); },
       Range(2, 5), 2, 5, {5, 10, 2}},
      {"Shift+arrows", [](auto& t) { t.Click(5); Press(VK_RIGHT, {VK_SHIFT}); Press(VK_DOWN, {VK_SHIFT}); },
       Range(5, 10), 10, 5, {5, 6, 10}},
      {"Ctrl+arrows move only the focus",
       [](auto& t) { t.Click(5); Press(VK_RIGHT, {VK_CONTROL}); Press(VK_RIGHT, {VK_CONTROL}); }, {5}, 7, 7,
       {5, 6, 7}},
      {"Space toggles, silently",
       [](auto& t) { t.Click(5); Press(VK_RIGHT, {VK_CONTROL}); Press(VK_SPACE); }, {5, 6}, 6, 6, {5, 6}},
      {"arrows select one", [](auto& t) { t.Click(5); Press(VK_RIGHT); Press(VK_DOWN); Press(VK_LEFT); Press(VK_UP); },
       {5}, 5, 5, {5, 6, 10, 9, 5}},
      {"Home and End", [](auto& t) { t.Click(5); Press(VK_END); Press(VK_HOME); }, {0}, 0, 0, {5, 39, 0}},
      {"pages of three rows", [](auto& t) { t.Click(1); Press(VK_NEXT); Press(VK_NEXT); Press(VK_PRIOR); }, {13}, 13,
       13, {1, 13, 25, 13}},
      {"held at the ends", [](auto& t) { t.Click(0); Press(VK_LEFT); Press(VK_UP); Press(VK_PRIOR); }, {0}, 0, 0, {0}},
      {"Page Down past the end",
       [](auto& t) { t.Click(5); Press(VK_END); Press(VK_PRIOR); Press(VK_NEXT); Press(VK_NEXT); }, {39}, 39, 39,
       {5, 39, 27, 39}},
      {"Ctrl+A, silently", [](auto& t) { t.Click(5); Press('A', {VK_CONTROL}); }, Range(0, 39), 5, 5, {5}},
      {"a click in a multiple selection selects it alone",
       [](auto& t) { t.Click(5); t.Click(8, {VK_SHIFT}); t.Click(6); }, {6}, 6, 6, {5, 8, 6}},
      {"a click back on the first of a range", [](auto& t) { t.Click(5); t.Click(8, {VK_SHIFT}); t.Click(5); },
       {5}, 5, 5, {5, 8, 5}},
      {"Ctrl+click on the first of a range",
       [](auto& t) { t.Click(5); t.Click(8, {VK_SHIFT}); t.Click(5, {VK_CONTROL}); }, Range(6, 8), 5, 5, {5, 8, 5}},
      {"a click on nothing", [](auto& t) { t.Click(5); win_test::ClickApart({382, 10}); }, {5}, 5, 5, {5}},
  };
  for (const Case& c : cases) {
    // The framework has already run SetUp once, so each case first closes the grid it finds. The
    // list is shared by the cases, which holds as long as none of them changes its items.
    TearDown();
    SetUp();
    c.play(*this);
    EXPECT_EQ(grid_->view->GetSelection(), c.selection) << c.name;
    EXPECT_EQ(grid_->view->GetCurrent(), c.current) << c.name;
    EXPECT_EQ(grid_->view->GetAnchor(), c.anchor) << c.name;
    EXPECT_EQ(SelChanges(), c.sent) << c.name;
  }
}

TEST_F(ThumbnailViewInput, WithoutMultipleSelectionCtrlAndShiftSelectOne)
{
  grid_->view->MultiSelect = false;
  Click(5);
  Click(7, {VK_CONTROL});
  Click(9, {VK_SHIFT});
  // From 9 the arrow moves on to 10 and selects it alone, although Shift is held.
  Press(VK_RIGHT, {VK_SHIFT});
  EXPECT_EQ(grid_->view->GetSelection(), std::set<int>{10});
  // Space would toggle the item off in a multiple selection; here 10 stays selected.
  Press(VK_SPACE);
  EXPECT_EQ(grid_->view->GetSelection(), std::set<int>{10});
}

TEST_F(ThumbnailViewInput, EscReachesTheParentAndTabMovesOnInADialog)
{
  Click(5);
  Press(VK_ESCAPE);
  bool escape = false;
  // The log is the host's, so a WM_KEYDOWN found in it has reached the parent.
  for (const win_test::Received& r : grid_->log.log)
    escape |= r.message == WM_KEYDOWN && r.wParam == VK_ESCAPE;
  EXPECT_TRUE(escape);
  EXPECT_EQ(grid_->view->GetSelection(), std::set<int>{5});

  // A grid in a dialog between two buttons.
  HWND dialog = CreateWindowEx(0, "#32770", "Grid", WS_POPUP | WS_VISIBLE, 500, 0, 400, 400, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(dialog, nullptr);
  // Tab follows the order in which the children are created: this button, the grid, then the
  // second button.
  HWND before = CreateWindowEx(0, "BUTTON", "Before", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 80, 20, dialog,
                               reinterpret_cast<HMENU>(1), nullptr, nullptr);
  CThumbnailView* view = grid_scene::CreateGrid(dialog, RECT{0, 30, 380, 330}, list_);
  ASSERT_NE(view, nullptr);
  HWND after = CreateWindowEx(0, "BUTTON", "After", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 340, 80, 20, dialog,
                              reinterpret_cast<HMENU>(2), nullptr, nullptr);
  view->SelectItem(3);
  SetFocus(view->m_hWnd);
  Press(VK_TAB);
  EXPECT_EQ(GetFocus(), after);
  // Focus has moved to the second button, from which Shift+Tab would only lead back to the grid.
  SetFocus(view->m_hWnd);
  Press(VK_TAB, {VK_SHIFT});
  EXPECT_EQ(GetFocus(), before);
  // Tab left the focus to the dialog and did not move the current item.
  EXPECT_EQ(view->GetCurrent(), 3);
  DestroyWindow(dialog);
  PumpAll();
}

TEST_F(ThumbnailViewInput, ADoubleClickOpensTheItem)
{
  win::InjectMouseMove(grid_->CellCentre(6));
  // Two presses with no clock step between them count as a double click.
  for (bool down : {true, false, true, false})
    win::InjectMouseButton(win::MouseButton::Left, down);
  PumpAll();
  EXPECT_EQ(list_.opened, std::vector<int>{6});
  EXPECT_EQ(grid_->Sent(TVM_SELDBLCLK), std::vector<int>{6});
  // On nothing: nothing opens.
  AdvanceTestClock(1000);
  // Right of the four columns, which end at 4 * 95 = 380. The clock step before keeps these
  // presses apart from the earlier pair.
  win::InjectMouseMove({382, 295});
  for (bool down : {true, false, true, false})
    win::InjectMouseButton(win::MouseButton::Left, down);
  PumpAll();
  EXPECT_EQ(list_.opened, std::vector<int>{6});
}

TEST_F(ThumbnailViewInput, DeleteRemovesTheSelectionAndTellsTheParent)
{
  const std::vector<std::string> before = list_.Captions();
  Click(5);
  Click(9, {VK_CONTROL});
  Press(VK_DELETE);
  std::vector<std::string> expected = before;
  // The higher index goes first, so that 5 still names the same item afterwards.
  expected.erase(expected.begin() + 9);
  expected.erase(expected.begin() + 5);
  EXPECT_EQ(list_.Captions(), expected);
  // The item that moved up into place 5 takes over as current and selected.
  EXPECT_EQ(grid_->view->GetSelection(), std::set<int>{5});
  EXPECT_EQ(grid_->view->GetCurrent(), 5);
  EXPECT_EQ(SelChanges(), (std::vector<int>{5, 9, 5}));
  ASSERT_EQ(list_.moves.size(), 1u);
  // Both items leave in one call, with -1 as the target of the move.
  EXPECT_EQ(list_.moves[0].first, (std::vector<int>{5, 9}));
  EXPECT_EQ(list_.moves[0].second, -1);

  // The last items: the new last one becomes current and selected.
  Press(VK_END);
  // 38 items are left, so End goes to 37 and Shift+Left extends to 36. Deleting both leaves 36
  // items, the last of them 35.
  Press(VK_LEFT, {VK_SHIFT});
  ASSERT_EQ(grid_->view->GetSelection(), (std::set<int>{36, 37}));
  Press(VK_DELETE);
  EXPECT_EQ(list_.Count(), 36);
  EXPECT_EQ(grid_->view->GetCurrent(), 35);
  EXPECT_EQ(grid_->view->GetSelection(), std::set<int>{35});
  EXPECT_EQ(SelChanges().back(), 35);

  // Everything.
  grid_->view->RemoveAll();
  EXPECT_EQ(list_.Count(), 0);
  EXPECT_EQ(grid_->view->GetCurrent(), -1);
  EXPECT_TRUE(grid_->view->GetSelection().empty());
  // An emptied list is told to the parent as item -1.
  EXPECT_EQ(SelChanges().back(), -1);
}

TEST_F(ThumbnailViewInput, DeleteOnAListThatCannotBeReorderedRemovesNothingButStillTells)
{
  list_.canReorder = false;
  Click(5);
  Press(VK_DELETE);
  EXPECT_EQ(list_.Count(), 40);
  EXPECT_TRUE(list_.moves.empty());
  EXPECT_EQ(grid_->view->GetSelection(), std::set<int>{5});
  // The second 5 comes from Delete: the parent is told even though the current item is the same.
  EXPECT_EQ(SelChanges(), (std::vector<int>{5, 5}));
}

TEST_F(ThumbnailViewInput, TheContextMenuSelectsTheItemAndSendsItsCommandToTheParent)
{
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  CMenu sub;
  ASSERT_TRUE(sub.CreatePopupMenu());
  sub.AppendMenu(MF_STRING, 4711, "Rotate");
  // A menu destroys its submenus along with itself, so sub gives up its handle here.
  menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.Detach()), "Items");
  grid_->view->SetContextMenu(&menu);
  Click(5);
  Click(6, {VK_CONTROL});
  // On an unselected item: it alone, told; then the menu's command.
  {
    // The menu runs a message loop of its own, so its keys come from steps played while it is
    // open. One Down and one Return must be enough to choose Rotate, which they are when the popup
    // under "Items" is shown, not the outer menu.
    loop_script::LoopScript script({
        [] {
          loop_script::Key(VK_DOWN);
          return true;
        },
        [] {
          loop_script::Key(VK_RETURN);
          return true;
        },
    });
    const POINT at = grid_->CellCentre(10);
    win::InjectMouseMove(at);
    win::InjectMouseButton(win::MouseButton::Right, true);
    win::InjectMouseButton(win::MouseButton::Right, false);
    grid_scene::RunScript(script);
  }
  PumpAll();
  EXPECT_EQ(grid_->view->GetSelection(), std::set<int>{10});
  EXPECT_EQ(SelChanges(), (std::vector<int>{5, 6, 10}));
  bool command = false;
  for (const win_test::Received& r : grid_->log.log)
    command |= r.message == WM_COMMAND && LOWORD(r.wParam) == 4711;
  EXPECT_TRUE(command);

  // On a selected item the selection stays and nothing is told.
  Click(11, {VK_SHIFT});
  // Shift+click has just extended the selection from 10 to 11, which shows that the right click
  // left the anchor on 10.
  const std::size_t told = SelChanges().size();
  {
    loop_script::LoopScript script({[] {
      loop_script::Key(VK_ESCAPE);
      return true;
    }});
    // Item 10 is selected but 11 is current, so a right click that moved the current item would
    // show up as a further message.
    win::InjectMouseMove(grid_->CellCentre(10));
    win::InjectMouseButton(win::MouseButton::Right, true);
    win::InjectMouseButton(win::MouseButton::Right, false);
    grid_scene::RunScript(script);
  }
  PumpAll();
  EXPECT_EQ(grid_->view->GetSelection(), (std::set<int>{10, 11}));
  EXPECT_EQ(SelChanges().size(), told);
}

TEST_F(ThumbnailViewInput, FocusInAndOutRepaintsTheFocusRectangle)
{
  Click(5);
  const CRect cell = grid_->view->GetCellRect(5);
  // Reads one row of pixels four below the cell's top edge, leaving out four at either side. For
  // item 5, whose cell runs from 95 to 190 both ways, that is y 99 and x 99 to 185.
  const auto edge = [&] {
    const win::Picture picture = win::RenderWindow(grid_->View());
    std::vector<std::uint32_t> row;
    for (int x = cell.left + 4; x < cell.right - 4; ++x)
      row.push_back(picture.pixels[static_cast<std::size_t>(cell.top + 4) * picture.width + x]);
    return row;
  };
  const std::vector<std::uint32_t> focused = edge();
  SetFocus(nullptr);
  PumpAll();
  const std::vector<std::uint32_t> unfocused = edge();
  EXPECT_NE(focused, unfocused);
  SetFocus(grid_->View());
  PumpAll();
  // The row must match pixel for pixel, so nothing of the unfocused look may remain.
  EXPECT_EQ(edge(), focused);
}

} // namespace
