// The common controls driven as a user drives them: what each tells its
// parent for what the user does, and nothing for what the program sets.
#include "ControlsSampleScene.h"
#include "Goldens.h"
#include "WinTestSupport.h"

#include "platform/base/ResourceModule.h"
#include "platform/base/ResourceTable.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Dialogs.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace win_test;
using win::MouseButton;

namespace {

// One thing a control told its parent: a scroll code with the position of
// the high word, or a WM_NOTIFY code.
struct Note {
  UINT message;
  int code;
  int pos;
  bool operator==(const Note&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Note& n)
{
  return out << "{" << n.message << ", " << n.code << ", " << n.pos << "}";
}

Note HScroll(WORD code, int pos)
{
  return {WM_HSCROLL, code, pos};
}
Note VScroll(WORD code, int pos)
{
  return {WM_VSCROLL, code, pos};
}
Note Notify(UINT code)
{
  return {WM_NOTIFY, static_cast<int>(code), 0};
}

HWND Child(const char* className, DWORD style, int x, int y, int cx, int cy, HWND parent, int id)
{
  return CreateWindowEx(0, className, "", WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent,
                        reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
}

COLORREF At(const win::Picture& picture, int x, int y)
{
  const std::uint32_t p = picture.pixels.at(static_cast<std::size_t>(y) * picture.width + x);
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

class CommonControls : public ControlTest {
protected:
  void SetUp() override
  {
    ControlTest::SetUp();
    log_.handler = [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
      if (message == WM_HSCROLL || message == WM_VSCROLL)
        notes_.push_back({message, LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam))});
      if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        EXPECT_EQ(header->idFrom, wParam);
        notes_.push_back(Notify(header->code));
        if (header->code == TCN_SELCHANGING)
          return keepTab_ ? 1 : 0;
      }
      return std::nullopt;
    };
  }
  std::vector<Note> Take()
  {
    std::vector<Note> taken;
    taken.swap(notes_);
    return taken;
  }
  static void Click(POINT at)
  {
    win::InjectMouseMove(at);
    win::InjectMouseButton(MouseButton::Left, true);
    PumpAll();
    win::InjectMouseButton(MouseButton::Left, false);
    PumpAll();
  }
  static void Drag(POINT from, POINT to)
  {
    win::InjectMouseMove(from);
    win::InjectMouseButton(MouseButton::Left, true);
    PumpAll();
    win::InjectMouseMove(to);
    PumpAll();
    win::InjectMouseButton(MouseButton::Left, false);
    PumpAll();
  }

  TestClock clock_;
  std::vector<Note> notes_;
  bool keepTab_ = false;
};

struct Action {
  const char* what;
  std::function<void()> act;
  std::vector<Note> notes;
};

} // namespace

// At (10, 10), 200 x 30: the thumb's centre runs from x 9 to x 190 of the
// control, so position 50 sits at 99.
TEST_F(CommonControls, TrackbarTellsTheUserMovesWithTheirPositions)
{
  HWND track = Child("msctls_trackbar32", WS_TABSTOP, 10, 10, 200, 30, parent_, 1205);
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(SendMessage(track, TBM_GETPOS, 0, 0), 0);
  const Action actions[] = {
      {"TBM_SETPOS", [&] { SendMessage(track, TBM_SETPOS, TRUE, 70); }, {}},
      {"Right", [] { Press(VK_RIGHT); }, {HScroll(TB_LINEDOWN, 51), HScroll(TB_ENDTRACK, 51)}},
      {"Left", [] { Press(VK_LEFT); }, {HScroll(TB_LINEUP, 49), HScroll(TB_ENDTRACK, 49)}},
      {"PageDown", [] { Press(VK_NEXT); }, {HScroll(TB_PAGEDOWN, 70), HScroll(TB_ENDTRACK, 70)}},
      {"PageUp", [] { Press(VK_PRIOR); }, {HScroll(TB_PAGEUP, 30), HScroll(TB_ENDTRACK, 30)}},
      {"End", [] { Press(VK_END); }, {HScroll(TB_BOTTOM, 100), HScroll(TB_ENDTRACK, 100)}},
      {"Home", [] { Press(VK_HOME); }, {HScroll(TB_TOP, 0), HScroll(TB_ENDTRACK, 0)}},
      {"channel click",
       [] {
         Click({10 + 180, 10 + 12});
       },
       {HScroll(TB_PAGEDOWN, 70), HScroll(TB_ENDTRACK, 70), Notify(NM_RELEASEDCAPTURE)}},
      {"thumb drag",
       [] {
         Drag({10 + 99, 10 + 12}, {10 + 118, 10 + 12});
       },
       {HScroll(TB_THUMBTRACK, 60), HScroll(TB_THUMBPOSITION, 60), HScroll(TB_ENDTRACK, 60),
        Notify(NM_RELEASEDCAPTURE)}},
  };
  for (const Action& a : actions) {
    SendMessage(track, TBM_SETPOS, TRUE, 50);
    SetFocus(track);
    PumpAll();
    Take();
    a.act();
    EXPECT_EQ(Take(), a.notes) << a.what;
    const int expected = a.notes.empty()                       ? 70
                         : a.notes.back().message == WM_NOTIFY ? a.notes[a.notes.size() - 2].pos
                                                               : a.notes.back().pos;
    EXPECT_EQ(SendMessage(track, TBM_GETPOS, 0, 0), expected) << a.what;
  }
  EXPECT_EQ(GetCapture(), nullptr);

  // A held channel click pages on the clock until the thumb reaches the
  // pointer: from 0 to the thumb under x 115 at position 60, three pages.
  SendMessage(track, TBM_SETPOS, TRUE, 0);
  Take();
  win::InjectMouseMove({10 + 115, 10 + 12});
  win::InjectMouseButton(MouseButton::Left, true);
  PumpAll();
  for (DWORD step : {350u, 50u, 50u, 50u}) {
    AdvanceTestClock(step);
    PumpAll();
  }
  win::InjectMouseButton(MouseButton::Left, false);
  PumpAll();
  EXPECT_EQ(Take(), (std::vector<Note>{HScroll(TB_PAGEDOWN, 20), HScroll(TB_PAGEDOWN, 40), HScroll(TB_PAGEDOWN, 60),
                                       HScroll(TB_ENDTRACK, 60), Notify(NM_RELEASEDCAPTURE)}));
  // Positions outside the range are held to it.
  SendMessage(track, TBM_SETPOS, FALSE, 1000);
  EXPECT_EQ(SendMessage(track, TBM_GETPOS, 0, 0), 100);
  SendMessage(track, TBM_SETPOS, FALSE, -5);
  EXPECT_EQ(SendMessage(track, TBM_GETPOS, 0, 0), 0);
  EXPECT_TRUE(Take().empty());
}

// At (300, 10), 16 x 40: the up arrow over y 10 .. 30, the down arrow below.
TEST_F(CommonControls, UpDownStepsThroughItsRangeAndReportsEveryPosition)
{
  HWND spin = Child("msctls_updown32", UDS_ARROWKEYS, 300, 10, 16, 40, parent_, 1300);
  ASSERT_NE(spin, nullptr);
  const POINT up{308, 20};
  const POINT down{308, 40};
  const Action actions[] = {
      {"UDM_SETRANGE", [&] { SendMessage(spin, UDM_SETRANGE, 0, MAKELONG(300, static_cast<WORD>(-300))); }, {}},
      {"UDM_SETPOS", [&] { SendMessage(spin, UDM_SETPOS, 0, 17); }, {}},
      {"down arrow", [&] { Click(down); }, {VScroll(SB_THUMBPOSITION, -1), VScroll(SB_ENDSCROLL, -1)}},
      {"up arrow", [&] { Click(up); }, {VScroll(SB_THUMBPOSITION, 1), VScroll(SB_ENDSCROLL, 1)}},
      {"Down key", [] { Press(VK_DOWN); }, {VScroll(SB_THUMBPOSITION, -1), VScroll(SB_ENDSCROLL, -1)}},
      {"Up key", [] { Press(VK_UP); }, {VScroll(SB_THUMBPOSITION, 1), VScroll(SB_ENDSCROLL, 1)}},
  };
  HWND before = nullptr;
  for (const Action& a : actions) {
    SendMessage(spin, UDM_SETRANGE, 0, MAKELONG(200, static_cast<WORD>(-200)));
    SendMessage(spin, UDM_SETPOS, 0, 0);
    // Keys reach it with the focus; a click leaves the focus alone.
    SetFocus(a.what[0] == 'U' || a.what[0] == 'D' ? spin : parent_);
    before = GetFocus();
    PumpAll();
    Take();
    a.act();
    EXPECT_EQ(Take(), a.notes) << a.what;
    EXPECT_EQ(GetFocus(), before) << a.what;
  }

  // Held, the up arrow repeats on the clock and stops at the maximum.
  SendMessage(spin, UDM_SETRANGE, 0, MAKELONG(3, static_cast<WORD>(-200)));
  SendMessage(spin, UDM_SETPOS, 0, 0);
  win::InjectMouseMove(up);
  win::InjectMouseButton(MouseButton::Left, true);
  PumpAll();
  for (DWORD step : {349u, 1u, 50u, 50u, 50u}) {
    AdvanceTestClock(step);
    PumpAll();
  }
  win::InjectMouseButton(MouseButton::Left, false);
  PumpAll();
  EXPECT_EQ(Take(), (std::vector<Note>{VScroll(SB_THUMBPOSITION, 1), VScroll(SB_THUMBPOSITION, 2),
                                       VScroll(SB_THUMBPOSITION, 3), VScroll(SB_ENDSCROLL, 3)}));
  EXPECT_EQ(static_cast<SHORT>(SendMessage(spin, UDM_GETPOS, 0, 0)), 3);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(CommonControls, TabControlAsksBeforeChangingAndKeepsItsDisplayArea)
{
  HWND tabs = Child("SysTabControl32", WS_TABSTOP, 10, 60, 300, 120, parent_, 1009);
  ASSERT_NE(tabs, nullptr);
  for (const char* text : {"A", "B", "C"}) {
    TCITEM item{TCIF_TEXT, 0, 0, const_cast<LPSTR>(text), 0, -1, 0};
    SendMessage(tabs, TCM_INSERTITEM, SendMessage(tabs, TCM_GETITEMCOUNT, 0, 0), reinterpret_cast<LPARAM>(&item));
  }
  EXPECT_EQ(SendMessage(tabs, TCM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), 0);
  // Short tabs are 40 pixels wide from x 2: the second spans 42 .. 82.
  const POINT second{10 + 60, 60 + 8};
  const std::vector<Note> change{Notify(TCN_SELCHANGING), Notify(TCN_SELCHANGE)};
  struct TabAction {
    const char* what;
    std::function<void()> act;
    std::vector<Note> notes;
    int current;
  };
  const TabAction actions[] = {
      {"TCM_SETCURSEL", [&] { EXPECT_EQ(SendMessage(tabs, TCM_SETCURSEL, 2, 0), 0); }, {}, 2},
      {"click", [&] { Click(second); }, change, 1},
      {"Right", [] { Press(VK_RIGHT); }, change, 1},
      {"Left at the first", [] { Press(VK_LEFT); }, {}, 0},
  };
  for (const TabAction& a : actions) {
    SendMessage(tabs, TCM_SETCURSEL, 0, 0);
    SetFocus(tabs);
    PumpAll();
    Take();
    a.act();
    EXPECT_EQ(Take(), a.notes) << a.what;
    EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), a.current) << a.what;
  }
  // A parent that answers TCN_SELCHANGING with non-zero keeps the tab.
  SendMessage(tabs, TCM_SETCURSEL, 0, 0);
  keepTab_ = true;
  Take();
  Click(second);
  EXPECT_EQ(Take(), std::vector<Note>{Notify(TCN_SELCHANGING)});
  EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(SendMessage(tabs, TCM_SETCURSEL, 7, 0), -1);

  // TCM_ADJUSTRECT there and back gives the window rectangle again, with one
  // row and with the tabs wrapped into more rows, which push the display
  // area down.
  const RECT window{0, 0, 300, 120};
  RECT oneRow = window;
  SendMessage(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&oneRow));
  EXPECT_GT(oneRow.top, window.top);
  EXPECT_LT(oneRow.right, window.right);
  RECT back = oneRow;
  SendMessage(tabs, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&back));
  EXPECT_TRUE(EqualRect(&back, &window));
  for (int i = 0; i < 6; ++i) {
    std::string text = "A rather long tab " + std::to_string(i);
    TCITEM item{TCIF_TEXT, 0, 0, text.data(), 0, -1, 0};
    SendMessage(tabs, TCM_INSERTITEM, 100, reinterpret_cast<LPARAM>(&item));
  }
  RECT wrapped = window;
  SendMessage(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&wrapped));
  EXPECT_GT(wrapped.top, oneRow.top);
  EXPECT_EQ(wrapped.left, oneRow.left);
  back = wrapped;
  SendMessage(tabs, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&back));
  EXPECT_TRUE(EqualRect(&back, &window));
  // The display area stays where it is whichever row the chosen tab is in.
  keepTab_ = false;
  EXPECT_EQ(SendMessage(tabs, TCM_SETCURSEL, 8, 0), 0);
  RECT after = window;
  SendMessage(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&after));
  EXPECT_TRUE(EqualRect(&after, &wrapped));
  SendMessage(tabs, TCM_SETCURSEL, 1, 0);

  // Deleting keeps the selection on the same tab, or drops a deleted one.
  EXPECT_TRUE(SendMessage(tabs, TCM_DELETEITEM, 0, 0));
  EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), 0);
  EXPECT_TRUE(SendMessage(tabs, TCM_DELETEITEM, 0, 0));
  EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), -1);
  EXPECT_FALSE(SendMessage(tabs, TCM_DELETEITEM, 50, 0));
  EXPECT_TRUE(SendMessage(tabs, TCM_DELETEALLITEMS, 0, 0));
  EXPECT_EQ(SendMessage(tabs, TCM_GETITEMCOUNT, 0, 0), 0);
}

// Nine short tabs, 40 pixels wide from x 2, three to a row of a control 124
// wide: items 0 .. 2, 3 .. 5 and 6 .. 8. The chosen tab's row is drawn next
// to the pane with the other rows above it in their turn, and only the
// chosen tab reaches up over the row above; a click on each drawn tab
// chooses the item drawn there.
TEST_F(CommonControls, TabRowsTurnToBringTheChosenRowToThePane)
{
  HWND tabs = Child("SysTabControl32", WS_TABSTOP, 10, 60, 124, 120, parent_, 1010);
  ASSERT_NE(tabs, nullptr);
  for (const char* text : {"A", "B", "C", "D", "E", "F", "G", "H", "I"}) {
    TCITEM item{TCIF_TEXT, 0, 0, const_cast<LPSTR>(text), 0, -1, 0};
    SendMessage(tabs, TCM_INSERTITEM, 100, reinterpret_cast<LPARAM>(&item));
  }
  // The rows start at y 2 and the display area 4 pixels below them.
  RECT area{0, 0, 124, 120};
  SendMessage(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  const int rowHeight = (area.top - 4 - 2) / 3;
  ASSERT_GT(rowHeight, 8);
  ASSERT_EQ(area.top, 2 + 3 * rowHeight + 4);
  const auto slot = [&](int shownRow, int column) {
    return POINT{2 + 40 * column + 20, 2 + shownRow * rowHeight + rowHeight / 2};
  };
  // The top line of each tab of the row next to the pane: the chosen tab's
  // is 2 pixels higher, over the row above.
  const auto expectDrawn = [&](int chosen, const std::array<int, 3>& rows, const std::string& what) {
    const win::Picture picture = win::RenderWindow(tabs);
    const int top = 2 + 2 * rowHeight;
    for (int column = 0; column < 3; ++column) {
      const int item = rows[2] * 3 + column;
      const int x = 2 + 40 * column + 5;
      const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
      EXPECT_EQ(PixelAt(picture, x, top - 2) == highlight, item == chosen) << what << ", item " << item;
      EXPECT_EQ(PixelAt(picture, x, top) == highlight, item != chosen) << what << ", item " << item;
    }
  };
  struct RowCase {
    int chosen;
    std::array<int, 3> rows; // the rows of items from the top down
  };
  const RowCase cases[] = {
      {1, {1, 2, 0}}, // first row
      {4, {2, 0, 1}}, // middle row
      {8, {0, 1, 2}}, // last row
  };
  for (const RowCase& c : cases) {
    const std::string what = "item " + std::to_string(c.chosen) + " chosen";
    SendMessage(tabs, TCM_SETCURSEL, c.chosen, 0);
    PumpAll();
    expectDrawn(c.chosen, c.rows, what);
    RECT now = {0, 0, 124, 120};
    SendMessage(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&now));
    EXPECT_TRUE(EqualRect(&now, &area)) << what;
    for (int shown = 0; shown < 3; ++shown) {
      for (int column = 0; column < 3; ++column) {
        SendMessage(tabs, TCM_SETCURSEL, c.chosen, 0);
        PumpAll();
        const POINT at = slot(shown, column);
        Click({10 + at.x, 60 + at.y});
        EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), c.rows[static_cast<std::size_t>(shown)] * 3 + column)
            << what << ", click on row " << shown << " column " << column;
      }
    }
  }
  // The arrow keys go through the items in order, across rows, and the next
  // row comes down to the pane with its tab.
  SendMessage(tabs, TCM_SETCURSEL, 2, 0);
  SetFocus(tabs);
  PumpAll();
  Press(VK_RIGHT);
  EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), 3);
  expectDrawn(3, {2, 0, 1}, "Right from item 2");
  Press(VK_LEFT);
  EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), 2);
  expectDrawn(2, {1, 2, 0}, "Left from item 3");
  DestroyWindow(tabs);
}

// A worker drives the bar through cross-thread SendMessage while the UI
// thread sits in a loop of its own; each position arrives after the one
// before it, and the bar shows the last.
TEST_F(CommonControls, ProgressBarFollowsAWorkerInOrder)
{
  Watchdog watchdog("ProgressBarFollowsAWorkerInOrder");
  HWND bar = Child("msctls_progress32", 0, 10, 200, 200, 20, parent_, 1400);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 0);
  constexpr UINT kDone = WM_USER + 50;
  SendMessage(bar, PBM_SETRANGE32, 0, 1000);
  std::vector<LRESULT> previous;
  std::thread worker([&] {
    for (int pos = 10; pos <= 400; pos += 10)
      previous.push_back(SendMessage(bar, PBM_SETPOS, static_cast<WPARAM>(pos), 0));
    PostMessage(parent_, kDone, 0, 0);
  });
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0) > 0 && msg.message != kDone)
    DispatchMessage(&msg);
  worker.join();
  ASSERT_EQ(previous.size(), 40u);
  for (std::size_t i = 0; i < previous.size(); ++i)
    EXPECT_EQ(previous[i], static_cast<LRESULT>(i * 10)) << i;
  EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 400);
  PumpAll();
  // 40 % of the 198 pixels inside the frame.
  const win::Picture shown = win::RenderWindow(bar);
  EXPECT_EQ(At(shown, 1, 10), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(At(shown, 79, 10), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(At(shown, 80, 10), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(At(shown, 0, 10), GetSysColor(COLOR_BTNSHADOW));

  // Positions are held to the range.
  EXPECT_EQ(SendMessage(bar, PBM_SETPOS, 5000, 0), 400);
  EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 1000);
  SendMessage(bar, PBM_SETRANGE32, 0, 100);
  EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 100);
  EXPECT_EQ(SendMessage(bar, PBM_SETPOS, static_cast<WPARAM>(-3), 0), 100);
  EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 0);
}

TEST(ImageList, HoldsNoImageAtAnyIndex)
{
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 4);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  HDC screen = GetDC(nullptr);
  for (int index : {-1, 0, 3})
    EXPECT_FALSE(ImageList_Draw(list, index, screen, 0, 0, ILD_TRANSPARENT));
  ReleaseDC(nullptr, screen);
  EXPECT_TRUE(ImageList_Destroy(list));
  EXPECT_FALSE(ImageList_Destroy(list));
  EXPECT_EQ(ImageList_GetImageCount(list), -1);
}

namespace {

std::string TipText(HWND tip)
{
  std::string text(static_cast<std::size_t>(GetWindowTextLength(tip)) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowText(tip, text.data(), static_cast<int>(text.size()))));
  return text;
}

} // namespace

// As a colour picker holds the capture for its whole life and relays the
// mouse to a tip of 40 tools, all with id 1, on a grid of 18-pixel boxes.
TEST_F(CommonControls, TooltipShowsTheToolUnderTheRestingPointer)
{
  HWND tip = CreateWindowEx(0, "tooltips_class32", "", WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, parent_, nullptr, nullptr,
                            nullptr);
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(GetWindowLong(tip, GWL_EXSTYLE) & WS_EX_TOPMOST);
  std::vector<std::string> texts;
  for (int k = 0; k < 40; ++k) {
    texts.push_back("Colour " + std::to_string(k));
    TOOLINFO info{sizeof(TOOLINFO), 0, parent_, 1, {}, nullptr, texts.back().data(), 0};
    info.rect = {(k % 8) * 18, (k / 8) * 18, (k % 8) * 18 + 18, (k / 8) * 18 + 18};
    ASSERT_TRUE(SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info)));
  }
  log_.handler = [tip](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) {
      MSG msg{window, message, wParam, lParam, 0, {}};
      SendMessage(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
    }
    return std::nullopt;
  };
  SetActiveWindow(parent_);
  SetCapture(parent_);
  PumpAll();
  auto box = [](int k) { return POINT{(k % 8) * 18 + 9, (k / 8) * 18 + 9}; };
  auto rest = [](DWORD ms) {
    AdvanceTestClock(ms);
    PumpAll();
  };
  const auto keeps = [&] {
    EXPECT_EQ(GetCapture(), parent_);
    EXPECT_EQ(GetActiveWindow(), parent_);
  };

  for (int k : {0, 13, 39}) {
    win::InjectMouseMove(box(k));
    PumpAll();
    rest(499);
    EXPECT_FALSE(IsWindowVisible(tip)) << k;
    rest(1);
    ASSERT_TRUE(IsWindowVisible(tip)) << k;
    EXPECT_EQ(TipText(tip), texts[static_cast<std::size_t>(k)]);
    keeps();
    // Below the pointer, inside the work area.
    RECT shown{};
    GetWindowRect(tip, &shown);
    RECT area{};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
    EXPECT_GT(shown.top, box(k).y);
    EXPECT_GE(shown.left, area.left);
    EXPECT_LE(shown.right, area.right);
    // Leaving every box hides it.
    win::InjectMouseMove({300, 250});
    PumpAll();
    EXPECT_FALSE(IsWindowVisible(tip)) << k;
    keeps();
  }

  // From one box to the next while a tip shows: the tip follows soon.
  win::InjectMouseMove(box(5));
  PumpAll();
  rest(500);
  ASSERT_TRUE(IsWindowVisible(tip));
  win::InjectMouseMove(box(6));
  PumpAll();
  rest(win::kTipReshow);
  EXPECT_TRUE(IsWindowVisible(tip));
  EXPECT_EQ(TipText(tip), texts[6]);
  // It goes by itself after 5 s, and at a press.
  rest(win::kTipAutoPop);
  EXPECT_FALSE(IsWindowVisible(tip));
  win::InjectMouseMove(box(7));
  PumpAll();
  rest(500);
  ASSERT_TRUE(IsWindowVisible(tip));
  win::InjectMouseButton(MouseButton::Left, true);
  PumpAll();
  EXPECT_FALSE(IsWindowVisible(tip));
  win::InjectMouseButton(MouseButton::Left, false);
  PumpAll();
  keeps();

  // A relayed message of a window without tools changes nothing.
  win::InjectMouseMove(box(8));
  PumpAll();
  MSG other{tip, WM_LBUTTONDOWN, 0, MAKELONG(1, 1), 0, {}};
  SendMessage(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&other));
  rest(500);
  EXPECT_TRUE(IsWindowVisible(tip));
  ReleaseCapture();
  DestroyWindow(tip);
}

// Texts of any length and any bytes, with tabs and ampersands: drawn
// without a crash or a read past their end.
TEST_F(CommonControls, ControlTextsOfAnyBytes)
{
  const std::string texts[] = {"", std::string(100000, 'x'), "\xff\xfe\xc3", "a\tb&&c&", std::string("nul\0in", 6)};
  HWND tabs = Child("SysTabControl32", 0, 10, 10, 300, 120, parent_, 1);
  HWND tip = CreateWindowEx(0, "tooltips_class32", "", WS_POPUP, 0, 0, 0, 0, parent_, nullptr, nullptr, nullptr);
  for (const std::string& text : texts) {
    std::string copy = text;
    TCITEM item{TCIF_TEXT, 0, 0, copy.data(), 0, -1, 0};
    SendMessage(tabs, TCM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
    TOOLINFO info{sizeof(TOOLINFO), 0, parent_, 1, {0, 0, 400, 300}, nullptr, copy.data(), 0};
    SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info));
  }
  TCITEM none{TCIF_TEXT, 0, 0, nullptr, 0, -1, 0};
  SendMessage(tabs, TCM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&none));
  EXPECT_EQ(SendMessage(tabs, TCM_INSERTITEM, 0, 0), -1);
  EXPECT_EQ(SendMessage(tabs, TCM_GETITEMCOUNT, 0, 0), 6);
  UpdateWindow(tabs);
  RECT adjusted{0, 0, 300, 120};
  SendMessage(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&adjusted));
  // Each text of the tip in turn: the first tool wins, then the long one.
  MSG move{parent_, WM_MOUSEMOVE, 0, MAKELONG(50, 50), 0, {}};
  win::InjectMouseMove({50, 50});
  PumpAll();
  SendMessage(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
  AdvanceTestClock(500);
  PumpAll();
  EXPECT_TRUE(IsWindowVisible(tip));
  RECT shown{};
  GetWindowRect(tip, &shown);
  RECT area{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
  EXPECT_LE(shown.right - shown.left, area.right - area.left);
  EXPECT_EQ(SendMessage(tip, TTM_RELAYEVENT, 0, 0), 0);
  EXPECT_FALSE(SendMessage(tip, TTM_ADDTOOL, 0, 0));
  DestroyWindow(tip);
  DestroyWindow(tabs);
}

// The up-down's arrows and a progress bar at 40 %, exactly as their goldens;
// and a sample dialog of every control with a tip showing, for the eye.
TEST(CommonControlsLook, GoldensAndTheSampleDialog)
{
  ResetInput();
  TestClock clock;
  ControlsSampleScene scene;
  ASSERT_NE(scene.dialog, nullptr);

  // Goldens: the arrows and the bar, which hold no text.
  ExpectGolden("updown", win::RenderWindow(scene.spin));
  const win::Picture progress = win::RenderWindow(scene.bar);
  ExpectGolden("progress-40", progress);
  // The fill ends at 40 % of the 198 pixels inside the frame.
  EXPECT_EQ(PixelAt(progress, 1 + 79 - 1, 7), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(PixelAt(progress, 1 + 79, 7), GetSysColor(COLOR_BTNFACE));

  // The tip over the trackbar.
  scene.ShowTip();
  ASSERT_TRUE(IsWindowVisible(scene.tip));
  const win::Picture screen = win::RenderScreen();
  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  const win::Picture look = Crop(screen, ControlsSampleScene::kLookArea);
  EXPECT_TRUE(
      WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/controls-sample.png", look.width, look.height, look.pixels));
}

const ResourceModule& MenuTestResources();

// Templates make the controls by their class names.
TEST_F(CommonControls, DialogTemplatesMakeTheControls)
{
  RegisterResourceModule(MenuTestResources());
  HWND page = CreateDialogParam(nullptr, MAKEINTRESOURCE(300), parent_, nullptr, 0);
  ASSERT_NE(page, nullptr);
  const std::pair<int, const char*> controls[] = {
      {1009, "SysTabControl32"}, {1100, "msctls_progress32"}, {1101, "msctls_trackbar32"}, {1102, "msctls_updown32"}};
  for (const auto& [id, className] : controls) {
    HWND control = GetDlgItem(page, id);
    ASSERT_NE(control, nullptr) << className;
    char name[64];
    GetClassName(control, name, sizeof name);
    EXPECT_STREQ(name, className);
  }
  EXPECT_EQ(SendMessage(GetDlgItem(page, 1100), PBM_GETPOS, 0, 0), 0);
  EXPECT_EQ(SendMessage(GetDlgItem(page, 1009), TCM_GETITEMCOUNT, 0, 0), 0);
  DestroyWindow(page);
}
