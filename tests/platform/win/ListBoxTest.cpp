// The list box: its items and selection through messages, the user's
// choices by mouse and keys with LBN_SELCHANGE for those alone, and the
// extended selection.
#include "WinTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace win_test;
using win::MouseButton;

namespace {

// Fixture shared by the list box tests. Each test makes its own list under parent_, drives it with
// messages or injected input, and then checks both the list's state and the WM_COMMAND messages
// logged in log_. SelChanges reads that log as a running total, so a test either raises its
// expected figure step by step or clears the log first.
class ListBox : public ControlTest {
protected:
  // ClickItem aims at fixed coordinates, so a list meant for it has to keep the y of 10 used here
  // and cover x = 20. A child window has no menu, and CreateWindowEx takes its control id in the
  // menu argument, hence the cast.
  HWND Make(DWORD style, int id = kId, int x = 10, int width = 150, int height = 100)
  {
    HWND list = CreateWindowEx(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | style, x, 10, width, height, parent_,
                               reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
    EXPECT_NE(list, nullptr);
    return list;
  }
  // Counts over the whole log, filtered by kId, so notifications from an edit or a second list
  // with another id do not disturb the figure.
  int SelChanges() const
  {
    int count = 0;
    for (const Received& m : log_.log)
      count += m.message == WM_COMMAND && LOWORD(m.wParam) == kId && HIWORD(m.wParam) == LBN_SELCHANGE;
    return count;
  }
  static void Add(HWND list, std::initializer_list<const char*> items)
  {
    for (const char* item : items)
      SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  }
  // Returns the item's text, or the marker "<LB_ERR>" for an index the list refuses, so a bad
  // index shows up as a plain string mismatch.
  static std::string Text(HWND list, int index)
  {
    const LRESULT length = SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0)
      return "<LB_ERR>";
    // LB_GETTEXTLEN leaves out the terminating null but LB_GETTEXT writes it, so the buffer is one
    // byte longer and is cut back afterwards.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
  }
  // A click on item `index` of a list at (10, 10).
  static void ClickItem(HWND list, int index, std::initializer_list<WORD> held = {})
  {
    // The index counts from the top visible row, since scrolling is not taken into account. With
    // items 16 high, index 2 gives y = 10 + 32 + 8 = 50, the middle of the third row. An index
    // past the last item clicks the empty space below.
    const int height = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
    // The held keys go down before the button and come up after it, so both button events are
    // injected with the modifiers down.
    for (WORD h : held)
      win::InjectKey(h, true);
    win::InjectMouseMove({20, 10 + height * index + height / 2});
    win::InjectMouseButton(MouseButton::Left, true);
    win::InjectMouseButton(MouseButton::Left, false);
    for (WORD h : held)
      win::InjectKey(h, false);
    // A second on the test clock keeps this click apart in time from the next one.
    AdvanceTestClock(1000);
    PumpAll();
  }

  static constexpr int kId = 1240;
};

} // namespace

TEST_F(ListBox, ItemsAndIndexErrors)
{
  HWND list = Make(LBS_NOTIFY);
  EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 0, 0), LB_ERR); // an empty list
  Add(list, {"one", "two", "three"});
  // The list is now one, between, two, three. Index -1 then appends at 4, while 9 lies beyond the
  // end and is refused without adding anything.
  EXPECT_EQ(SendMessage(list, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("between")), 1);
  EXPECT_EQ(SendMessage(list, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("last")), 4);
  EXPECT_EQ(SendMessage(list, LB_INSERTSTRING, 9, reinterpret_cast<LPARAM>("far")), LB_ERR);
  EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 5);
  EXPECT_EQ(Text(list, 1), "between");
  EXPECT_EQ(Text(list, 5), "<LB_ERR>");
  EXPECT_EQ(Text(list, -1), "<LB_ERR>");

  EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 3, 0), 3);
  EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 7, 0), LB_ERR);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 3); // unchanged
  // The selection follows insertions and deletions before it.
  SendMessage(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("first"));
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 4);
  // LB_DELETESTRING returns the number of items left. Deleting item 0 moves the selection from 4
  // back to 3; deleting item 3, the selected one, leaves no selection. Four items then remain, so
  // index 4 is just past the end.
  EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 0, 0), 5);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 3, 0), 4);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 4, 0), LB_ERR);
  SendMessage(list, LB_SETCURSEL, 1, 0);
  SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SelChanges(), 0); // none of this was the user's
  EXPECT_EQ(SendMessage(list, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_WANTCHARS);
  char name[16];
  // The window was created as "LISTBOX"; class names match without regard to case, and the name
  // reported is the registered spelling.
  GetClassName(list, name, sizeof name);
  EXPECT_STREQ(name, "ListBox");
}

TEST_F(ListBox, UserChoicesNotifyOnce)
{
  HWND list = Make(LBS_NOTIFY);
  Add(list, {"Alpha", "Beta", "Gamma", "Bravo", "Delta", "Echo", "Foxtrot", "Golf", "Hotel", "India", "Juliet"});
  ClickItem(list, 2);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(GetFocus(), list);
  EXPECT_EQ(SelChanges(), 1);
  ClickItem(list, 2); // the same item again: no change
  EXPECT_EQ(SelChanges(), 1);
  // Each step starts from the selection the previous one left and must change it, because the loop
  // expects one more notification every time. From 0, repeated b goes to Beta at 1, Bravo at 3,
  // then wraps round to Beta. A selection of -1 means the result depends on the item height and is
  // checked after the loop.
  struct Step {
    WORD key;
    const char* text;
    LRESULT selection;
  } steps[] = {
      {VK_DOWN, "", 3}, {VK_UP, "", 2}, {VK_END, "", 10}, {VK_HOME, "", 0},
      {'B', "b", 1},    {'B', "b", 3},  {'b', "b", 1},    {VK_NEXT, "", -1},
  };
  int expected = 1;
  for (const Step& step : steps) {
    Press(step.key, {}, step.text);
    if (step.selection >= 0) {
      EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), step.selection) << step.key;
    }
    EXPECT_EQ(SelChanges(), ++expected) << step.key;
  }
  // A page is the visible items less one; the view follows the selection.
  const LRESULT visible = 100 / SendMessage(list, LB_GETITEMHEIGHT, 0, 0);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1 + visible - 1);
  Press(VK_END);
  EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 11 - visible);
  // A click below the last item chooses nothing.
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  Add(list, {"only"});
  // The End key above is a user's choice too, so the total is read afresh here.
  const int before = SelChanges();
  ClickItem(list, 3);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SelChanges(), before);
}

// Letters typed without a pause find an item by its start, case aside and
// beyond ASCII; the list shares this search with the folder tree.
TEST_F(ListBox, TypedLettersFindAnItemByItsStart)
{
  TestClock clock;
  HWND list = Make(LBS_NOTIFY);
  Add(list, {"Beta", "Bravo", "Brown", "\xC3\x84rger", "\xC3\xA4pfel"});
  SetFocus(list);
  // A typed letter extends the prefix: b, br, bro reach items 0, 1 and 2. After 1001 ms the prefix
  // starts anew and the search goes on past the current item, so B wraps from 2 to 0. The same
  // letter again, in either case, steps to the next match, which is how the two forms of the
  // umlaut reach 3 and then 4.
  struct Step {
    DWORD pause;
    const char* typed;
    LRESULT selection;
  } steps[] = {
      {0, "b", 0}, {0, "r", 1}, {0, "o", 2}, {1001, "B", 0}, {0, "b", 1}, {1001, "\xC3\xA4", 3}, {0, "\xC3\x84", 4},
  };
  for (const Step& step : steps) {
    AdvanceTestClock(step.pause);
    // The key code is the same for every step, so only the typed text can account for the
    // different selections.
    Press(0xBD, {}, step.typed);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), step.selection) << step.typed;
  }
}

// An edit and a list that mirror each other: the list's handler writes the
// edit, whose EN_CHANGE handler replaces and reselects the list's entry.
// Each user action gives one notification and no loop.
TEST_F(ListBox, EditAndListMirrorWithoutLooping)
{
  HWND list = Make(LBS_NOTIFY);
  HWND edit = CreateWindowEx(0, "Edit", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 200, 10, 150, 24, parent_,
                             reinterpret_cast<HMENU>(static_cast<std::intptr_t>(1241)), nullptr, nullptr);
  Add(list, {"Title one", "Title two", "Title three"});
  SendMessage(list, LB_SETCURSEL, 1, 0);
  int editChanges = 0;
  // Runs nested: a click on the list sends LBN_SELCHANGE, SetWindowText then raises EN_CHANGE, and
  // that branch rewrites the list entry. The chain ends there because LB_SETCURSEL, being the
  // program's call, sends no LBN_SELCHANGE.
  log_.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message != WM_COMMAND)
      return std::nullopt;
    if (LOWORD(wParam) == kId && HIWORD(wParam) == LBN_SELCHANGE) {
      const LRESULT index = SendMessage(list, LB_GETCURSEL, 0, 0);
      SetWindowText(edit, Text(list, static_cast<int>(index)).c_str());
    } else if (LOWORD(wParam) == 1241 && HIWORD(wParam) == EN_CHANGE) {
      ++editChanges;
      const LRESULT index = SendMessage(list, LB_GETCURSEL, 0, 0);
      // With nothing selected there is no entry to mirror, and -1 passed to LB_INSERTSTRING would
      // append a new one.
      if (index >= 0) {
        char text[64];
        GetWindowText(edit, text, sizeof text);
        SendMessage(list, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
        SendMessage(list, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
        // Deleting the selected entry clears the selection, so it has to be set again; otherwise
        // the next keystroke in the edit would find no entry to update.
        SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
      }
    }
    return std::nullopt;
  };
  ClickItem(list, 2);
  EXPECT_EQ(SelChanges(), 1);
  EXPECT_EQ(editChanges, 1);
  char text[64];
  GetWindowText(edit, text, sizeof text);
  EXPECT_STREQ(text, "Title three");

  SetFocus(edit);
  // Moves the caret to the end so that the x is appended to the title.
  Press(VK_END);
  Press('X', {}, "x");
  EXPECT_EQ(Text(list, 2), "Title threex");
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(SelChanges(), 1);
  EXPECT_EQ(editChanges, 2);
  // The handler holds references to this function's locals, while log_ belongs to the fixture and
  // outlives them, so it must be removed before returning.
  log_.handler = nullptr;
}

TEST_F(ListBox, ExtendedSelection)
{
  HWND list = Make(LBS_NOTIFY | LBS_EXTENDEDSEL, kId, 10, 150, 200); // every item in view
  Add(list, {"a0", "a1", "a2", "a3", "a4", "a5"});
  // Returns the selected indices in the order the list reports them and checks that their number
  // agrees with LB_GETSELCOUNT. Eight slots are enough for the six items, and the max turns a
  // negative error result into an empty vector instead of a reversed range.
  const auto selected = [&] {
    int items[8] = {};
    const LRESULT n = SendMessage(list, LB_GETSELITEMS, 8, reinterpret_cast<LPARAM>(items));
    EXPECT_EQ(n, SendMessage(list, LB_GETSELCOUNT, 0, 0));
    return std::vector<int>(items, items + std::max<LRESULT>(0, n));
  };
  ClickItem(list, 1);
  // Shift selects from the anchor set by the plain click, 1 to 3. Control then toggles single
  // items and leaves the rest: 5 is added and 2 removed.
  ClickItem(list, 3, {VK_SHIFT});
  EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3}));
  ClickItem(list, 5, {VK_CONTROL});
  EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3, 5}));
  ClickItem(list, 2, {VK_CONTROL});
  EXPECT_EQ(selected(), (std::vector<int>{1, 3, 5}));
  ClickItem(list, 0);
  EXPECT_EQ(selected(), std::vector<int>{0});
  // The plain click on 0 dropped the rest and set a new anchor, so two Shift+Down presses extend
  // the range to 2. Control+Down then walks the focus to 4, where Control+Space selects that item
  // alone.
  Press(VK_DOWN, {VK_SHIFT});
  Press(VK_DOWN, {VK_SHIFT});
  EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2}));
  Press(VK_DOWN, {VK_CONTROL}); // the focus alone moves
  Press(VK_DOWN, {VK_CONTROL});
  Press(VK_SPACE, {VK_CONTROL}, " ");
  EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2, 4}));
  // Five clicks, two Shift+Down presses and one Control+Space make eight; the two Control+Down
  // presses change no selection and send nothing.
  EXPECT_EQ(SelChanges(), 8);

  // The program's own calls: LB_SETSEL for one item and all, and a short
  // buffer.
  SendMessage(list, LB_SETSEL, FALSE, -1);
  // For LB_SETSEL the state travels in wParam and the index in lParam, where -1 means every item.
  EXPECT_TRUE(selected().empty());
  SendMessage(list, LB_SETSEL, TRUE, 3);
  SendMessage(list, LB_SETSEL, TRUE, 4);
  EXPECT_EQ(SendMessage(list, LB_SETSEL, TRUE, 6), LB_ERR);
  // Items 3 and 4 are selected but there is room for one, so the list writes the lower index and
  // returns the number written, not the number selected. The -7 shows that the slot was really
  // filled.
  int one[1] = {-7};
  EXPECT_EQ(SendMessage(list, LB_GETSELITEMS, 1, reinterpret_cast<LPARAM>(one)), 1);
  EXPECT_EQ(one[0], 3);
  EXPECT_EQ(SelChanges(), 8);
  HWND single = Make(0, kId + 1, 200);
  EXPECT_EQ(SendMessage(single, LB_GETSELCOUNT, 0, 0), LB_ERR);
}

TEST_F(ListBox, BarWheelAndScrolling)
{
  HWND list = Make(WS_VSCROLL | WS_BORDER);
  const int height = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
  RECT client{};
  // Measured while the list is empty and shows no bar, so this is the full width against which the
  // narrower one is compared. The border makes the client area smaller than the window, hence no
  // fixed 100 here.
  GetClientRect(list, &client);
  const int visible = client.bottom / height;
  ASSERT_GT(visible, 2);
  // As many items as fit: no bar; one more: the bar, and a narrower list.
  for (int i = 0; i < visible; ++i)
    Add(list, {("item " + std::to_string(i)).c_str()});
  EXPECT_FALSE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL);
  Add(list, {"one more"});
  EXPECT_TRUE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL);
  RECT narrower{};
  GetClientRect(list, &narrower);
  EXPECT_EQ(narrower.right, client.right - GetSystemMetrics(SM_CXVSCROLL));
  for (int i = 0; i < 30; ++i)
    Add(list, {"more"});
  // The visible items, the one more and the 30 added after it. The highest possible top item is
  // therefore count - visible = 31.
  const int count = visible + 31;
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &info));
  EXPECT_EQ(info.nMax, count - 1);
  EXPECT_EQ(info.nPage, static_cast<UINT>(visible));

  // The bar's messages, the wheel (three items a notch, half notches kept)
  // and the keys move the top item; the bar follows.
  struct Step {
    UINT message;
    WPARAM wParam;
    LRESULT top;
  };
  // Each step scrolls on from the top the last one left. With 6 items visible the tops run 1, 6,
  // 5, 8, 8, 5, 0, 0, 31: a page is 5 items, the first half notch moves nothing, and the second
  // completes it and goes back three.
  const Step steps[] = {
      {WM_VSCROLL, SB_LINEDOWN, 1},
      {WM_VSCROLL, SB_PAGEDOWN, visible},
      {WM_VSCROLL, SB_LINEUP, visible - 1},
      {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), visible + 2},
      {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(WHEEL_DELTA / 2)), visible + 2},
      {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(WHEEL_DELTA / 2)), visible - 1},
      {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(100 * WHEEL_DELTA)), 0},
      {WM_VSCROLL, SB_PAGEUP, 0},
      {WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 1000), 31}, // held to the last page
  };
  for (const Step& step : steps) {
    SendMessage(list, step.message, step.wParam, 0);
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), step.top) << step.message << " " << step.wParam;
    EXPECT_EQ(GetScrollPos(list, SB_VERT), step.top);
  }
  // The bar itself: a click on its lower arrow scrolls by one.
  SendMessage(list, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
  RECT rect{};
  GetWindowRect(list, &rect);
  // Window coordinates include the bar, and 5 pixels in from the bottom right corner falls on its
  // lower arrow. The top was set to 0 just before, so one click must give 1.
  win::InjectMouseMove({rect.right - 5, rect.bottom - 5});
  win::InjectMouseButton(MouseButton::Left, true);
  win::InjectMouseButton(MouseButton::Left, false);
  PumpAll();
  EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 1);
  // Emptied, the bar goes.
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  EXPECT_FALSE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(SelChanges(), 0);
}

TEST_F(ListBox, TheSelectionFollowsADrag)
{
  HWND list = Make(LBS_NOTIFY | WS_VSCROLL);
  for (int i = 0; i < 40; ++i)
    Add(list, {("item " + std::to_string(i)).c_str()});
  const int height = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
  // Starts the notification count from zero for the drag.
  log_.log.clear();
  win::InjectMouseMove({20, 10 + height / 2});
  win::InjectMouseButton(MouseButton::Left, true);
  PumpAll();
  // The capture keeps mouse moves coming to the list even when the pointer is outside it, which
  // the moves below its bottom edge at y = 110 rely on.
  EXPECT_EQ(GetCapture(), list);
  win::InjectMouseMove({20, 10 + 3 * height + height / 2});
  PumpAll();
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 3);
  // Below the list it scrolls on by one item a move.
  win::InjectMouseMove({20, 200});
  // Pumping between the two moves lets the list handle each by itself; together they bring the top
  // item from 0 to 2.
  PumpAll();
  win::InjectMouseMove({21, 201});
  PumpAll();
  EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 2);
  EXPECT_GT(SendMessage(list, LB_GETCURSEL, 0, 0), 3);
  win::InjectMouseButton(MouseButton::Left, false);
  PumpAll();
  EXPECT_EQ(GetCapture(), nullptr);
  const LRESULT chosen = SendMessage(list, LB_GETCURSEL, 0, 0);
  win::InjectMouseMove({20, 10 + height / 2});
  PumpAll();
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), chosen); // released: the pointer no longer chooses
  // One for the press on item 0, one for the drag to item 3 and one for each of the two moves
  // below the list. Neither the release nor the move after it adds any.
  EXPECT_EQ(SelChanges(), 4);
}
