// The auto-complete edit on an Edit and on a ComboBox of a modeless dialog,
// worked by injected keys and mouse input pumped as the framework's loops
// pump them (the control's pre-translation first, then the dialog's keys),
// with the list's timers on the test clock.
#include "../../TempFolder.h"
#include "../../platform/LookPng.h"
#include "../../platform/win/PictureCrop.h"
#include "../../platform/win/WinTestSupport.h"

#include "AutoCompleteScene.h"
#include "FtpUploader/dialogs/AutoCompleteEdit.h"
#include "platform/base/Clock.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Input.h"
#include "platform/win/Surfaces.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/User.h"
#include "platform/win/WindowTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

constexpr int kEditId = 101;
constexpr int kComboId = 102;

// OK and Cancel are there so a test can tell whether Enter or Esc got past the control: the dialog
// manager turns those keys into WM_COMMAND with IDOK or IDCANCEL. OK also serves as the place to
// send the focus when a test takes it away. The 80 units of the ComboBox include its drop-down
// part.
const DialogItemTemplate kItems[] = {
    {"Edit", "", kEditId, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 10, 10, 120, 12},
    {"ComboBox", "", kComboId, WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL, 0, 10,
     30, 120, 80},
    {"Button", "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 10, 60, 50, 14},
    {"Button", "Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 70, 60, 50, 14},
};
// WS_VISIBLE is left out, so the dialog stays hidden until SetUp has moved it into place.
// DS_SETFONT is what makes the dialog manager use the font fields further down.
const DialogTemplate kDialog{0,
                             WS_POPUP | WS_CAPTION | DS_SETFONT,
                             0,
                             0,
                             0,
                             180,
                             90,
                             "Completion",
                             8,
                             FW_NORMAL,
                             0,
                             0,
                             "MS Shell Dlg",
                             kItems,
                             std::size(kItems)};

// One message as the dialog procedure got it, kept raw. For WM_COMMAND the low word of wParam is
// the control id and the high word the notification code; for ACM_NOTIFY wParam is the note and
// lParam the control id.
struct Heard {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
// The dialog procedure is a plain function and knows no fixture, so it reaches the running test's
// record through this pointer. It is null outside a test and while the dialog is being created,
// and messages are then dropped.
std::vector<Heard>* gHeard = nullptr;

// Returning FALSE for every message leaves the default handling to the dialog manager. Nothing
// here ends the dialog on IDOK or IDCANCEL, so it survives Enter and Esc and a test can go on
// using it.
INT_PTR ListeningProc(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (gHeard && (message == WM_COMMAND || message == ACM_NOTIFY))
    gHeard->push_back({message, wParam, lParam});
  return FALSE;
}

std::string TextOf(HWND window)
{
  // One char more than the length, because GetWindowText also writes a terminating null. For "ab1"
  // the buffer has 4 chars, 3 are reported as copied, and the second resize cuts the null off. An
  // empty window gives an empty string.
  std::string text(static_cast<std::size_t>(GetWindowTextLength(window)) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowText(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// A hidden list counts as showing nothing, whatever entries it may still hold. An empty
// expectation in a table therefore passes for a hidden list as well as for one without rows.
std::vector<std::string> Shown(const AutoCompleteList& list)
{
  std::vector<std::string> shown;
  if (!list.IsWindowVisible())
    return shown;
  for (int i = 0; i < list.ShownCount(); ++i)
    shown.push_back(list.ShownEntry(i));
  return shown;
}

RECT WindowRectOf(HWND window)
{
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

enum class Kind { Edit, Combo };

// Gives each test a live dialog, a record of what its parent heard, and helpers that inject input
// and pump it at once, so the effects can be checked on the next line. Controls are attached by
// the tests themselves, since their mode and kind differ.
class AutoCompleteTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    win_test::ResetInput();
    // gHeard is still null here, so whatever the controls send while they are created is not
    // recorded.
    dialog_ = CreateDialogIndirectParam(nullptr, &kDialog, nullptr, ListeningProc, 0);
    ASSERT_NE(dialog_, nullptr);
    // SWP_NOSIZE makes the two zeros meaningless; only the position changes.
    SetWindowPos(dialog_, nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(dialog_, SW_SHOW);
    // The framework's window object, as a CDialog has, hands the controls'
    // notifications back to them first.
    ASSERT_TRUE(parent_.SubclassWindow(dialog_));
    gHeard = &heard_;
    Pump();
  }
  // Also runs after an ASSERT has cut a test short, so it must cope with any state: a button still
  // down, or a dialog already gone. gHeard is cleared last because destroying the dialog can still
  // send messages to ListeningProc, and heard_ is alive to take them.
  void TearDown() override
  {
    win::InjectMouseButton(win::MouseButton::Left, false);
    win::InjectMouseButton(win::MouseButton::Right, false);
    Pump();
    if (IsWindow(dialog_))
      parent_.DestroyWindow();
    Pump();
    gHeard = nullptr;
  }

  // Attaches `control` to the test's kind of control, focused.
  void Attach(AutoCompleteEdit& control, int mode, Kind kind)
  {
    // The order matters: the control must be subclassed before Init and SetMode can look at its
    // window, and the focus comes last so that typed keys land in its edit. For a ComboBox that is
    // EditWindow(), not the box itself. A failed ASSERT here leaves this helper alone; the calling
    // test carries on.
    const int id = kind == Kind::Edit ? kEditId : kComboId;
    ASSERT_TRUE(control.SubclassDlgItem(static_cast<UINT>(id), CWnd::FromHandle(dialog_)));
    control.Init();
    control.SetMode(mode);
    ASSERT_EQ(control.Kind(), kind == Kind::Edit ? 1 : 2);
    ::SetFocus(control.EditWindow());
    Pump();
    // Drops the notes that attaching and focusing caused, so a test's counts start at zero.
    heard_.clear();
  }
  // Lets go of the control and its list, for the next case of a table.
  void Detach(AutoCompleteEdit& control)
  {
    // Unsubclassing comes first so that clearing the text below is no longer seen by the control
    // and starts no filtering. The dialog's window itself lives on, empty, for the next Attach;
    // the list is a window of its own and has to be destroyed separately.
    HWND window = control.UnsubclassWindow();
    SetWindowText(window, "");
    control.List().DestroyWindow();
    Pump();
  }

  void Pump()
  {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // Were IsDialogMessage asked first, it would turn Enter and Esc into button commands and the
      // control would never get to close its list with them. A message that pre-translation takes
      // must go no further.
      if (CWnd::WalkPreTranslateTree(&msg))
        continue;
      // IsDialogMessage translates and dispatches what it accepts, so the plain pair below is for
      // the messages it declines, and for those left over once the dialog is destroyed.
      if (!IsWindow(dialog_) || !IsDialogMessage(dialog_, &msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    }
  }
  void Key(WORD key, std::initializer_list<WORD> held = {})
  {
    win_test::QueueKeyStroke(key, held);
    Pump();
  }
  void Type(std::string_view text)
  {
    for (char c : text) {
      // The fallback key code for characters without a case below, such as ';' and ','. The
      // character itself is passed along as the stroke's text, so the same key code can serve for
      // several of them.
      WORD key = 0xBD;
      if (c >= 'a' && c <= 'z')
        key = static_cast<WORD>(c - 'a' + 'A');
      else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        key = static_cast<WORD>(c);
      else if (c == '/')
        key = 0xBF;
      // Letters of either case share the capital's key code: 'a' becomes 'a' - 'a' + 'A' = 'A'.
      // Shift and the text are what tell a capital from a small letter.
      if (c >= 'A' && c <= 'Z')
        win_test::QueueKeyStroke(key, {VK_SHIFT}, std::string_view(&c, 1));
      else
        win_test::QueueKeyStroke(key, {}, std::string_view(&c, 1));
      // Pumped per character, so the control filters after each one as it would for a person
      // typing, not once for the whole text.
      Pump();
    }
  }
  // `at` is in screen coordinates. The move comes first because a button event carries no position
  // and acts where the pointer stands. Press and release are both queued before the pump, so they
  // are handled in one go.
  void Click(POINT at, win::MouseButton button = win::MouseButton::Left)
  {
    win::InjectMouseMove(at);
    win::InjectMouseButton(button, true);
    win::InjectMouseButton(button, false);
    Pump();
  }
  // The notes the parent heard since the last call.
  std::vector<Heard> Take()
  {
    // Swapping leaves heard_ empty, which makes the next call, or the next HeardCommand, start
    // from this moment.
    std::vector<Heard> taken;
    taken.swap(heard_);
    return taken;
  }
  // Looks without consuming, unlike Take, and accepts any notification code from that id.
  bool HeardCommand(WORD id) const
  {
    for (const Heard& h : heard_) {
      if (h.message == WM_COMMAND && LOWORD(h.wParam) == id)
        return true;
    }
    return false;
  }

  static void Fill(AutoCompleteEdit& control, std::initializer_list<const char*> entries)
  {
    for (const char* entry : entries)
      control.AddSearchString(entry);
  }

  // Declared first so that it is constructed before the other members and destroyed after them;
  // the control's timers depend on it.
  win_test::TestClock clock_;
  HWND dialog_ = nullptr;
  // Wraps dialog_ from SetUp on; TearDown destroys the dialog through it.
  CWnd parent_;
  std::vector<Heard> heard_;
};

// The cases that hold for an Edit and a ComboBox alike.
class AutoCompleteEditTest : public AutoCompleteTest, public ::testing::WithParamInterface<Kind> {
protected:
  using AutoCompleteTest::Attach;
  // Declaring this overload hides the base's three-argument one, which it calls itself; the using
  // declaration brings that one back into scope.
  void Attach(AutoCompleteEdit& control, int mode) { Attach(control, mode, GetParam()); }
};

// The naming function makes test names end in "/Edit" or "/ComboBox" instead of an index.
INSTANTIATE_TEST_SUITE_P(Kinds, AutoCompleteEditTest, ::testing::Values(Kind::Edit, Kind::Combo),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return info.param == Kind::Edit ? std::string("Edit") : std::string("ComboBox");
                         });

// `typed` goes into an empty control, key by key; `shown` is the full list expected afterwards, in
// order.
struct FilterCase {
  const char* name;
  int mode;
  const char* typed;
  std::vector<std::string> shown;
};

TEST_P(AutoCompleteEditTest, FilteringTable)
{
  // The entries are added unsorted, so the order of `shown` is checked too. "ALbatross" comes
  // before "alpha" because 'b' sorts before 'p', and "alpha" before "Alps" because 'h' sorts
  // before 's', case aside. "A" anywhere matches all five, as each entry holds an 'a' in some
  // case.
  const FilterCase cases[] = {
      // Same two first letters in either case, sorted without regard to it.
      {"two letters", kAcListMode, "al", {"ALbatross", "alpha", "Alps"}},
      {"capitals typed", kAcListMode, "AL", {"ALbatross", "alpha", "Alps"}},
      {"narrower", kAcListMode, "alp", {"alpha", "Alps"}},
      {"no match hides", kAcListMode, "x", {}},
      {"middle is no start", kAcListMode, "ta", {}},
      {"anywhere", kAcListMode | kAcMatchAnywhere, "ta", {"beta"}},
      {"anywhere, all sorted", kAcListMode | kAcMatchAnywhere, "A", {"ALbatross", "alpha", "Alps", "beta", "gamma"}},
      {"anywhere, case", kAcListMode | kAcMatchAnywhere, "LP", {"alpha", "Alps"}},
      {"whole entry", kAcListMode, "beta", {"beta"}},
      {"longer than any", kAcListMode, "betamax", {}},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    AutoCompleteEdit control;
    Attach(control, c.mode);
    Fill(control, {"beta", "alpha", "Alps", "ALbatross", "gamma"});
    Type(c.typed);
    EXPECT_EQ(Shown(control.List()), c.shown);
    // Filtering alone selects no row; -1 means none.
    EXPECT_EQ(control.List().Selection(), -1);
    Detach(control);
  }
}

TEST_P(AutoCompleteEditTest, ErasingTheTextHidesTheList)
{
  AutoCompleteEdit control;
  Attach(control, kAcListMode);
  Fill(control, {"alpha", "beta"});
  Type("a");
  ASSERT_TRUE(control.List().IsWindowVisible());
  // In this mode an empty text does not count as a start that every entry matches: it closes the
  // list.
  Key(VK_BACK);
  EXPECT_FALSE(control.List().IsWindowVisible());
}

// `keys` are pressed in order once "ab" has opened the list; `selection` and `text` are the state
// after the last one.
struct KeyCase {
  const char* name;
  std::vector<WORD> keys;
  int selection;
  const char* text;
};

TEST_P(AutoCompleteEditTest, NavigationKeysTable)
{
  // Twelve matches, more than a page of eight rows.
  const KeyCase cases[] = {
      {"down from none reaches the first", {VK_DOWN}, 0, "ab00"},
      {"up from none reaches the last", {VK_UP}, 11, "ab11"},
      {"down twice", {VK_DOWN, VK_DOWN}, 1, "ab01"},
      {"up from the first wraps to the last", {VK_DOWN, VK_UP}, 11, "ab11"},
      {"up", {VK_END, VK_UP}, 10, "ab10"},
      {"down at the last wraps", {VK_END, VK_DOWN}, 0, "ab00"},
      {"home", {VK_DOWN, VK_DOWN, VK_HOME}, 0, "ab00"},
      {"end", {VK_END}, 11, "ab11"},
      {"page down from none", {VK_NEXT}, 7, "ab07"},
      {"page down stops at the last", {VK_NEXT, VK_NEXT, VK_NEXT}, 11, "ab11"},
      {"page up stops at the first", {VK_END, VK_PRIOR, VK_PRIOR}, 0, "ab00"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    AutoCompleteEdit control;
    Attach(control, kAcListMode);
    // Added from 11 down to 0, so the list has to sort them itself. The leading zero makes
    // alphabetical order equal numeric order, which lets a row number be read off the text: row 7
    // is "ab07".
    for (int i = 11; i >= 0; --i)
      control.AddSearchString((i < 10 ? "ab0" : "ab") + std::to_string(i));
    Type("ab");
    ASSERT_EQ(control.List().ShownCount(), 12);
    // Discards the notes for the two typed letters; the count further down would otherwise be two
    // too high.
    Take();
    for (WORD key : c.keys)
      Key(key);
    EXPECT_EQ(control.List().Selection(), c.selection);
    EXPECT_EQ(TextOf(control.m_hWnd), c.text);
    // The list stays open on the same matches: the control's own writes do
    // not filter.
    EXPECT_TRUE(control.List().IsWindowVisible());
    EXPECT_EQ(control.List().ShownCount(), 12);
    const int selection = control.List().Selection();
    // The selected row must lie within the visible page, from TopIndex() up to but not including
    // TopIndex() + RowsPerPage(). Row 11 with eight rows needs a top of at least 4.
    EXPECT_GE(selection, control.List().TopIndex());
    EXPECT_LT(selection, control.List().TopIndex() + control.List().RowsPerPage());
    // Each key told the parent of a chosen entry, and nothing else.
    const std::vector<Heard> heard = Take();
    ASSERT_EQ(heard.size(), c.keys.size());
    for (const Heard& h : heard) {
      EXPECT_EQ(h.message, ACM_NOTIFY);
      EXPECT_EQ(h.wParam, kAcmEntryChosen);
      EXPECT_EQ(h.lParam, control.GetDlgCtrlID());
    }
    Detach(control);
  }
}

TEST_P(AutoCompleteEditTest, TypingAfterAChoiceFiltersAgain)
{
  // The sorted matches are "ab1", "ab10", "ab2". Choosing the first writes "ab1" without narrowing
  // the list, so all three remain. The typed '0' then lands after the written text, gives "ab10",
  // and narrows the list to one row with no selection.
  AutoCompleteEdit control;
  Attach(control, kAcListMode);
  Fill(control, {"ab2", "ab10", "ab1"});
  Type("ab");
  Key(VK_DOWN);
  ASSERT_EQ(TextOf(control.m_hWnd), "ab1");
  EXPECT_EQ(control.List().ShownCount(), 3);
  Type("0");
  EXPECT_EQ(TextOf(control.m_hWnd), "ab10");
  EXPECT_EQ(Shown(control.List()), (std::vector<std::string>{"ab10"}));
  EXPECT_EQ(control.List().Selection(), -1);
}

TEST_P(AutoCompleteEditTest, EnterAndEscOnlyCloseAnOpenList)
{
  for (WORD key : {WORD{VK_RETURN}, WORD{VK_ESCAPE}}) {
    SCOPED_TRACE(key == VK_RETURN ? "Enter" : "Esc");
    // The command the dialog manager makes of the key, if it gets to see it.
    const WORD button = key == VK_RETURN ? IDOK : IDCANCEL;
    AutoCompleteEdit control;
    Attach(control, kAcListMode);
    Fill(control, {"alpha"});
    Type("a");
    ASSERT_TRUE(control.List().IsWindowVisible());
    Take();
    // The first press is used up by closing the list, so no command is heard. The text stays as
    // typed: Enter without a selected row chooses nothing, and Esc erases nothing.
    Key(key);
    EXPECT_FALSE(control.List().IsWindowVisible());
    EXPECT_FALSE(HeardCommand(button));
    EXPECT_EQ(TextOf(control.m_hWnd), "a");
    // With the list closed the key reaches the dialog, and stays a multi-line
    // edit's own.
    Key(key);
    EXPECT_TRUE(HeardCommand(button));
    // HandleKey answers whether the control used the key; with the list closed it must decline.
    EXPECT_FALSE(control.HandleKey(key, false));
    Detach(control);
  }
}

TEST_P(AutoCompleteEditTest, ParentHearsOnlyTheControlsOwnNotes)
{
  AutoCompleteEdit control;
  Attach(control, kAcListMode);
  Fill(control, {"alpha"});
  Type("al");
  // "alq" matches nothing and hides the list, yet the parent is still told of the typing.
  // Backspace counts as typing too.
  Type("q");
  Key(VK_BACK);
  Key(VK_DOWN);
  // The focus leaves and returns, and a ComboBox also opens and closes its own list. None of this
  // may add a note to those of the keys.
  SetFocus(GetDlgItem(dialog_, IDOK));
  Pump();
  SetFocus(control.EditWindow());
  Pump();
  if (GetParam() == Kind::Combo) {
    control.ShowDropDown(TRUE);
    Pump();
    control.ShowDropDown(FALSE);
    Pump();
  }
  std::vector<WPARAM> notes;
  for (const Heard& h : Take()) {
    if (h.message == ACM_NOTIFY) {
      EXPECT_EQ(h.lParam, control.GetDlgCtrlID());
      notes.push_back(h.wParam);
      continue;
    }
    // No change, focus-loss or drop-down notification of the control.
    const WORD code = HIWORD(h.wParam);
    if (LOWORD(h.wParam) == control.GetDlgCtrlID()) {
      EXPECT_TRUE(code != EN_CHANGE && code != EN_KILLFOCUS && code != CBN_EDITCHANGE && code != CBN_KILLFOCUS &&
                  code != CBN_DROPDOWN)
          << "WM_COMMAND code " << code;
    }
  }
  // Four typed notes, for 'a', 'l', 'q' and Backspace, then one for the entry chosen with Down.
  EXPECT_EQ(notes, (std::vector<WPARAM>{kAcmTextTyped, kAcmTextTyped, kAcmTextTyped, kAcmTextTyped, kAcmEntryChosen}));
}

TEST_P(AutoCompleteEditTest, RowsAndScrollBar)
{
  // Up to eight matches each get a row and there is no bar. From the ninth on the list keeps eight
  // rows and gains the bar, so 8 and 9 test both sides of that limit.
  struct RowsCase {
    int entries;
    int rows;
    bool bar;
  };
  for (const RowsCase c : {RowsCase{1, 1, false}, RowsCase{8, 8, false}, RowsCase{9, 8, true}, RowsCase{30, 8, true}}) {
    SCOPED_TRACE(c.entries);
    AutoCompleteEdit control;
    Attach(control, kAcListMode);
    for (int i = 0; i < c.entries; ++i)
      control.AddSearchString("m" + std::to_string(i));
    Type("m");
    AutoCompleteList& list = control.List();
    ASSERT_TRUE(list.IsWindowVisible());
    const RECT r = WindowRectOf(list.m_hWnd);
    const RECT box = WindowRectOf(control.m_hWnd);
    // The rows plus one border line at the top and one at the bottom. The list hangs directly
    // below the control with the same left edge and width.
    EXPECT_EQ(r.bottom - r.top, c.rows * list.ItemHeight() + 2 * GetSystemMetrics(SM_CYBORDER));
    EXPECT_EQ(r.left, box.left);
    EXPECT_EQ(r.top, box.bottom);
    EXPECT_EQ(r.right - r.left, box.right - box.left);
    EXPECT_EQ(list.RowsPerPage(), c.rows);
    EXPECT_EQ(static_cast<bool>(list.ScrollBar().IsWindowVisible()), c.bar);
    // A child of the desktop window, over everything.
    EXPECT_EQ(GetParent(list.m_hWnd), GetDesktopWindow());
    // GetParent also returns the owner of a popup window, so the style has to be checked as well
    // to prove that the list is a child.
    EXPECT_NE(GetWindowLong(list.m_hWnd, GWL_STYLE) & WS_CHILD, 0);
    Detach(control);
  }
}

TEST_P(AutoCompleteEditTest, ScrollBarMovesTheRows)
{
  AutoCompleteEdit control;
  Attach(control, kAcListMode);
  for (int i = 0; i < 30; ++i)
    control.AddSearchString("m" + std::to_string(100 + i));
  Type("m");
  AutoCompleteList& list = control.List();
  // The page size the expected tops below are computed from.
  ASSERT_EQ(list.RowsPerPage(), 8);
  struct Case {
    WPARAM request;
    int top;
  };
  // 30 rows, 8 shown: the top runs from 0 to 22.
  for (const Case c : {Case{SB_LINEUP, 0}, Case{SB_LINEDOWN, 1}, Case{SB_PAGEDOWN, 9}, Case{SB_PAGEDOWN, 17},
                       Case{SB_PAGEDOWN, 22}, Case{SB_LINEDOWN, 22}, Case{SB_PAGEUP, 14},
                       Case{MAKEWPARAM(SB_THUMBTRACK, 5), 5}, Case{MAKEWPARAM(SB_THUMBTRACK, 500), 22}}) {
    // The cases build on one another, so their order matters. Page steps move by 8: 1, 9, 17, then
    // 25, which is held at 22. One page up from there is 22 - 8 = 14. The thumb requests set the
    // top outright, and 500 is again held at 22.
    SCOPED_TRACE(c.request);
    // Sent the way a scroll bar control reports to its parent, with the bar's handle in lParam.
    // MAKEWPARAM puts the thumb position in the high word.
    SendMessage(list.m_hWnd, WM_VSCROLL, c.request, reinterpret_cast<LPARAM>(list.ScrollBar().m_hWnd));
    EXPECT_EQ(list.TopIndex(), c.top);
  }
  // A key brings the selection back into view from wherever the rows stand.
  Key(VK_DOWN);
  EXPECT_EQ(list.Selection(), 0);
  EXPECT_EQ(list.TopIndex(), 0);
  // Up from row 0 wraps to row 29. The rows scroll just far enough to make it the last visible
  // one: 29 - 8 + 1 = 22.
  Key(VK_UP);
  EXPECT_EQ(list.Selection(), 29);
  EXPECT_EQ(list.TopIndex(), 22);
}

TEST_P(AutoCompleteEditTest, MovingOrResizingTheDialogHidesTheListWithinItsWatch)
{
  for (bool resize : {false, true}) {
    SCOPED_TRACE(resize ? "resized" : "moved");
    AutoCompleteEdit control;
    Attach(control, kAcListMode);
    Fill(control, {"alpha"});
    Type("a");
    ASSERT_TRUE(control.List().IsWindowVisible());
    // Untouched, the list stays.
    AdvanceTestClock(1000);
    // The pump is what delivers the timers that have come due; advancing the clock does not run
    // them by itself.
    Pump();
    ASSERT_TRUE(control.List().IsWindowVisible());
    const RECT r = WindowRectOf(dialog_);
    if (resize)
      SetWindowPos(dialog_, nullptr, 0, 0, r.right - r.left + 10, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
    else
      SetWindowPos(dialog_, nullptr, r.left + 30, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Pump();
    // The list has one watch interval to notice the change. Nothing is asserted between the move
    // and this step, so hiding at once would pass too.
    AdvanceTestClock(AutoCompleteList::kWatchMilliseconds);
    Pump();
    EXPECT_FALSE(control.List().IsWindowVisible());
    Detach(control);
  }
}

TEST_P(AutoCompleteEditTest, WhatElseHidesTheList)
{
  // The trace below prints the position in this enum: 0 is the right button, 3 the drop-down.
  enum class How { RightButton, FocusLoss, AppSwitch, DropDown };
  for (How how : {How::RightButton, How::FocusLoss, How::AppSwitch, How::DropDown}) {
    // An Edit has no drop-down to open.
    if (how == How::DropDown && GetParam() != Kind::Combo)
      continue;
    SCOPED_TRACE(static_cast<int>(how));
    AutoCompleteEdit control;
    Attach(control, kAcListMode);
    Fill(control, {"alpha", "alps"});
    Type("al");
    AutoCompleteList& list = control.List();
    ASSERT_TRUE(list.IsWindowVisible());
    switch (how) {
    case How::RightButton: {
      const RECT r = WindowRectOf(list.m_hWnd);
      // The middle of the first row: half a row down, plus one for the list's top border, as the
      // rectangle includes the border.
      Click({r.left + 10, r.top + list.ItemHeight() / 2 + 1}, win::MouseButton::Right);
      break;
    }
    case How::FocusLoss:
      SetFocus(GetDlgItem(dialog_, IDOK));
      Pump();
      break;
    case How::AppSwitch:
      // Sent straight to the list, which stands in for a switch to another application without
      // needing one.
      SendMessage(list.m_hWnd, WM_ACTIVATEAPP, FALSE, 0);
      Pump();
      break;
    case How::DropDown:
      control.ShowDropDown(TRUE);
      Pump();
      break;
    }
    EXPECT_FALSE(list.IsWindowVisible());
    // Hiding also forgets the selection and the scroll position, so the next opening starts from
    // the top.
    EXPECT_EQ(list.Selection(), -1);
    EXPECT_EQ(list.TopIndex(), 0);
    if (how == How::DropDown) {
      // The box's own list must be closed again before the window is handed to a next control.
      control.ShowDropDown(FALSE);
      Pump();
    }
    Detach(control);
  }
}

TEST_P(AutoCompleteEditTest, HoverSelectsAndAClickChoosesThenTheListGoes)
{
  AutoCompleteEdit control;
  Attach(control, kAcListMode);
  Fill(control, {"alpha", "alps", "altar"});
  Type("al");
  AutoCompleteList& list = control.List();
  ASSERT_EQ(list.ShownCount(), 3);
  // In client coordinates, so no border is added: one and a half rows down is the middle of row 1,
  // "alps" in sorted order.
  POINT second{10, list.ItemHeight() + list.ItemHeight() / 2};
  ClientToScreen(list.m_hWnd, &second);
  win::InjectMouseMove(second);
  Pump();
  EXPECT_EQ(list.Selection(), 1);
  // Hovering highlights the row but writes nothing into the control; that takes a click.
  EXPECT_EQ(TextOf(control.m_hWnd), "al");
  // Drops the typing notes, so the click must account for exactly one note.
  Take();
  Click(second);
  EXPECT_EQ(TextOf(control.m_hWnd), "alps");
  const std::vector<Heard> heard = Take();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].message, ACM_NOTIFY);
  EXPECT_EQ(heard[0].wParam, kAcmEntryChosen);
  EXPECT_EQ(heard[0].lParam, control.GetDlgCtrlID());
  // The focus stayed in the control.
  EXPECT_EQ(GetFocus(), control.EditWindow());
  // The chosen row shows a moment, then the list goes.
  EXPECT_TRUE(list.IsWindowVisible());
  // The list hides on a timer after a click, which is why it is still visible just above.
  AdvanceTestClock(AutoCompleteList::kClickFeedbackMilliseconds);
  Pump();
  EXPECT_FALSE(list.IsWindowVisible());
  // Typing within that moment keeps the new matches open.
  Key(VK_BACK);
  // Two Backspaces take "alps" back to "al", which reopens the list with all three rows, so the
  // same screen point hits "alps" again.
  Key(VK_BACK);
  ASSERT_EQ(list.ShownCount(), 3);
  Click(second);
  ASSERT_EQ(TextOf(control.m_hWnd), "alps");
  // "alp" keeps "alpha" and "alps". The close timer of the click is still pending at this point;
  // typing has to call it off, or the list would vanish once the clock is advanced.
  Key(VK_BACK);
  ASSERT_EQ(list.ShownCount(), 2);
  AdvanceTestClock(AutoCompleteList::kClickFeedbackMilliseconds);
  Pump();
  EXPECT_TRUE(list.IsWindowVisible());
}

TEST_P(AutoCompleteEditTest, TheGripSizeIsKeptForTheNextOpening)
{
  AutoCompleteEdit control;
  Attach(control, kAcListMode);
  Fill(control, {"alpha", "alps", "altar"});
  Type("al");
  AutoCompleteList& list = control.List();
  ASSERT_TRUE(list.IsWindowVisible());
  const RECT before = WindowRectOf(list.m_hWnd);
  // A few pixels inside the bottom right corner, where the list is taken hold of for resizing.
  const POINT grip{before.right - 3, before.bottom - 3};
  win::InjectMouseMove(grip);
  win::InjectMouseButton(win::MouseButton::Left, true);
  // The drag is queued whole before the pump. The list's size must grow by exactly the pointer's
  // travel, 60 across and 80 down.
  win::InjectMouseMove({grip.x + 60, grip.y + 80});
  win::InjectMouseButton(win::MouseButton::Left, false);
  Pump();
  const RECT resized = WindowRectOf(list.m_hWnd);
  ASSERT_EQ(resized.right - resized.left, before.right - before.left + 60);
  ASSERT_EQ(resized.bottom - resized.top, before.bottom - before.top + 80);
  EXPECT_EQ(list.UserSize().right - list.UserSize().left, resized.right - resized.left);
  Key(VK_ESCAPE);
  ASSERT_FALSE(list.IsWindowVisible());
  // The text becomes "alt", which matches "altar" alone. One row would need far less height, so
  // the equal sizes below show that the user's size wins over the fitted one.
  Type("t");
  ASSERT_TRUE(list.IsWindowVisible());
  const RECT again = WindowRectOf(list.m_hWnd);
  EXPECT_EQ(again.right - again.left, resized.right - resized.left);
  EXPECT_EQ(again.bottom - again.top, resized.bottom - resized.top);
}

TEST_P(AutoCompleteEditTest, ShowAllBitOnAnEmptyControl)
{
  AutoCompleteEdit control;
  Attach(control, kAcShowAllOnKey);
  // Given the bit without a base mode, SetMode fills in the list mode.
  EXPECT_EQ(control.Mode(), kAcShowAllOnKey | kAcListMode);
  Fill(control, {"b", "A", "c"});
  // The first Down opens the list with every entry but selects nothing, so the text stays empty.
  // The second one chooses the first entry.
  Key(VK_DOWN);
  EXPECT_EQ(Shown(control.List()), (std::vector<std::string>{"A", "b", "c"}));
  EXPECT_EQ(TextOf(control.m_hWnd), "");
  Key(VK_DOWN);
  EXPECT_EQ(TextOf(control.m_hWnd), "A");
  // Not in a control that holds text, nor without the bit.
  Key(VK_ESCAPE);
  // Esc closed the list but left "A" in the control, so it is no longer empty and Down does not
  // open the list again.
  Key(VK_DOWN);
  EXPECT_FALSE(control.List().IsWindowVisible());
}

TEST_F(AutoCompleteTest, WithoutTheShowAllBitNavigationKeysAreTheEdits)
{
  AutoCompleteEdit control;
  Attach(control, kAcListMode, Kind::Edit);
  Fill(control, {"a"});
  // The control is empty and "a" is on offer, so the missing bit is what keeps the list closed.
  Key(VK_DOWN);
  EXPECT_FALSE(control.List().IsWindowVisible());
}

TEST_F(AutoCompleteTest, ControlsOfOtherClassesStayUnattached)
{
  AutoCompleteEdit control;
  // Done by hand rather than with Attach, which insists on an Edit or a ComboBox. OK is a Button,
  // so the control reports kind -1, creates no list window, ignores added strings, and answers -1
  // from the ComboBox calls.
  ASSERT_TRUE(control.SubclassDlgItem(IDOK, CWnd::FromHandle(dialog_)));
  control.SetMode(kAcListMode);
  EXPECT_EQ(control.Kind(), -1);
  EXPECT_EQ(control.List().m_hWnd, nullptr);
  control.AddSearchString("x");
  EXPECT_EQ(control.List().SearchCount(), 0u);
  EXPECT_FALSE(control.HandleKey(VK_DOWN, false));
  EXPECT_EQ(control.AddString("x"), -1);
  EXPECT_EQ(control.GetCount(), -1);
  // The button outlives `control`, which goes out of scope here while the dialog is destroyed in
  // TearDown.
  control.UnsubclassWindow();
}

TEST_F(AutoCompleteTest, ComboPassThroughsReachTheBox)
{
  AutoCompleteEdit control;
  Attach(control, kAcListMode, Kind::Combo);
  EXPECT_EQ(control.AddString("one"), 0);
  EXPECT_EQ(control.AddString("two"), 1);
  EXPECT_EQ(control.GetCount(), 2);
  EXPECT_EQ(control.SetCurSel(1), 1);
  EXPECT_EQ(control.GetCurSel(), 1);
  CString text;
  control.GetLBText(0, text);
  EXPECT_STREQ(static_cast<LPCSTR>(text), "one");
  // An index past the end empties the string; it held "one" before, so a call that left it alone
  // would be noticed.
  control.GetLBText(7, text);
  EXPECT_STREQ(static_cast<LPCSTR>(text), "");
  control.ResetContent();
  EXPECT_EQ(control.GetCount(), 0);
  // The combo box's own list is not the completion list.
  EXPECT_EQ(control.List().SearchCount(), 0u);
}

TEST_F(AutoCompleteTest, SeparatedListCompletesTheTokenAtTheCaret)
{
  AutoCompleteEdit control;
  Attach(control, kAcSeparatedListMode, Kind::Edit);
  control.SetSeparators(";");
  Fill(control, {"alpha", "beta"});
  // Only "b", the part after the separator, is matched. The choice replaces that part and leaves
  // "x;" in front of it untouched.
  Type("x;b");
  EXPECT_EQ(Shown(control.List()), (std::vector<std::string>{"beta"}));
  Key(VK_DOWN);
  EXPECT_EQ(TextOf(control.m_hWnd), "x;beta");
  DWORD start = 0;
  DWORD end = 0;
  SendMessage(control.m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  // The completed token is left selected: "beta" covers positions 2 up to 6 in "x;beta".
  EXPECT_EQ(start, 2u);
  EXPECT_EQ(end, 6u);
  // The token before the caret is the one matched: "x" is no entry's start.
  Key(VK_ESCAPE);
  // Drops the selection and puts the caret at the end, as typing over selected text would replace
  // "beta". The list must be closed first, since an open one would take End as a move to its last
  // row. The text then becomes "x;beta;a".
  Key(VK_END);
  Type(";a");
  EXPECT_EQ(Shown(control.List()), (std::vector<std::string>{"alpha"}));
}

TEST_F(AutoCompleteTest, TokenBoundsTable)
{
  AutoCompleteEdit control;
  Attach(control, kAcSeparatedListMode, Kind::Edit);
  control.SetSeparators(";,");
  Type("ab;cd,ef");
  // "ab;cd,ef": a start walks back past no separator, an end forward to one.
  struct Case {
    int index;
    int start;
    // One past the token's last character, so a token's length is end - start.
    int end;
  };
  // The separators stand at 2 and 5 and the length is 8. Index 4 is 'd': back to 3, forward to 5,
  // giving "cd". On a separator the start is the position after it and the end is the separator
  // itself, so index 2 gives 3 and 2, with the end before the start. Index -1 acts like 0, and 100
  // like 8.
  for (const Case c : {Case{-1, 0, 2}, Case{0, 0, 2}, Case{1, 0, 2}, Case{2, 3, 2}, Case{3, 3, 5}, Case{4, 3, 5},
                       Case{5, 6, 5}, Case{6, 6, 8}, Case{7, 6, 8}, Case{8, 6, 8}, Case{100, 6, 8}}) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(control.FindTokenStart(c.index), c.start);
    EXPECT_EQ(control.FindTokenEnd(c.index), c.end);
  }
}

// Works on a real folder whose names mix letter case, share first letters, and include two that
// begin with a dot. Those two are not listed, which leaves four entries: "Data.txt", "Docs/",
// "docs2/" and "dump".
class PathModeTest : public AutoCompleteTest {
protected:
  void SetUp() override
  {
    // The base comes first: it builds the dialog that the tests attach to.
    AutoCompleteTest::SetUp();
    std::filesystem::create_directory(folder_.Path() / "Docs");
    std::filesystem::create_directory(folder_.Path() / "docs2");
    std::filesystem::create_directory(folder_.Path() / ".cache");
    folder_.Put("Data.txt", {1});
    folder_.Put("dump", {2});
    folder_.Put(".hidden", {3});
  }
  // Ends in '/', so that text put into the control names the inside of the folder and what follows
  // is matched against its contents.
  std::string Root() const { return folder_.Path().string() + "/"; }

  test_support::TempFolder folder_{"autocomplete"};
};

TEST_F(PathModeTest, ListsTheTypedFolderWithFoldersMarked)
{
  struct Case {
    const char* name;
    int bits;
    const char* typed;
    std::vector<std::string> shown;
  };
  // Folders are told from files by their final '/'. That slash takes part in the sorting: "Docs/"
  // precedes "docs2/" because '/' sorts before '2'.
  const Case cases[] = {
      {"everything", 0, "", {"Data.txt", "Docs/", "docs2/", "dump"}},
      {"by a start", 0, "do", {"Docs/", "docs2/"}},
      {"letter case of the start is no matter", 0, "DA", {"Data.txt"}},
      {"no folders", kAcSkipFolders, "d", {"Data.txt", "dump"}},
      {"no files", kAcSkipFiles, "d", {"Docs/", "docs2/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutoCompleteEdit control;
    Attach(control, kAcPathMode | c.bits, Kind::Edit);
    // Path mode brings its own separator; the test sets none.
    EXPECT_EQ(control.Separators(), "/");
    // The folder itself is typed in one go; the rest key by key.
    SendMessage(control.m_hWnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Root().c_str()));
    Pump();
    Type(c.typed);
    // In this mode an entry is the whole path, not the bare name, so the folder is put in front of
    // each expected name.
    std::vector<std::string> expected;
    for (const std::string& name : c.shown)
      expected.push_back(Root() + name);
    EXPECT_EQ(Shown(control.List()), expected);
    Detach(control);
  }
}

TEST_F(PathModeTest, AChosenFolderLosesItsSlashAndKeepsItsCase)
{
  AutoCompleteEdit control;
  Attach(control, kAcPathMode, Kind::Edit);
  SendMessage(control.m_hWnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Root().c_str()));
  Pump();
  Type("Do");
  // "Docs/" is the first match. The slash is left out of the written text, so the user types it to
  // go into the folder.
  Key(VK_DOWN);
  EXPECT_EQ(TextOf(control.m_hWnd), Root() + "Docs");
  // Going into it lists it.
  std::filesystem::create_directory(folder_.Path() / "Docs" / "inner");
  Key(VK_ESCAPE);
  // Typing the slash is what has the folder read. "inner" was made after "Docs" had been chosen
  // and still appears, so the contents are not taken from an earlier reading.
  Type("/");
  EXPECT_EQ(Shown(control.List()), (std::vector<std::string>{Root() + "Docs/inner/"}));
}

TEST_F(PathModeTest, AVeryLongTypedPathIsHarmless)
{
  AutoCompleteEdit control;
  Attach(control, kAcPathMode, Kind::Edit);
  SendMessage(control.m_hWnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Root().c_str()));
  Pump();
  Type("D");
  ASSERT_TRUE(control.List().IsWindowVisible());
  // 2500 + 1 + 2499 = 5000 characters, with a slash in the middle so that the text has a folder
  // part to look up as well as a name part.
  const std::string tail = std::string(2500, 'a') + "/" + std::string(2499, 'b');
  SendMessage(control.m_hWnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(tail.c_str()));
  Pump();
  // No such path: the entries already read are filtered, and none matches.
  EXPECT_FALSE(control.List().IsWindowVisible());
  // The four entries of the last folder that could be read are still held, though none of them is
  // shown.
  EXPECT_EQ(control.List().SearchCount(), 4u);
  // A short text or a caret inside the text reads nothing and hides the list.
  SetWindowText(control.m_hWnd, "/t");
  Pump();
  EXPECT_FALSE(control.List().IsWindowVisible());
}

TEST_F(PathModeTest, FolderListingModeFiltersNamesAlone)
{
  AutoCompleteEdit control;
  Attach(control, kAcFolderListingMode, Kind::Edit);
  // Given with or without its final '/', the folder is the one listed.
  control.SetDirectory(folder_.Path().string());
  // The folder is read as soon as it is set, before any key is typed.
  EXPECT_EQ(control.List().SearchCount(), 4u);
  Type("d");
  // The entries are bare names here, without the folder in front as in path mode.
  EXPECT_EQ(Shown(control.List()), (std::vector<std::string>{"Data.txt", "Docs/", "docs2/", "dump"}));
  Type("u");
  EXPECT_EQ(Shown(control.List()), (std::vector<std::string>{"dump"}));
  Key(VK_DOWN);
  EXPECT_EQ(TextOf(control.m_hWnd), "dump");
  // Four Backspaces erase the four letters of "dump", and the emptied text closes the list.
  Key(VK_BACK);
  Key(VK_BACK);
  Key(VK_BACK);
  Key(VK_BACK);
  EXPECT_FALSE(control.List().IsWindowVisible());
}

TEST_F(AutoCompleteTest, SortedSearchStringsAndRemovingThemAll)
{
  AutoCompleteEdit control;
  Attach(control, kAcListMode, Kind::Edit);
  control.AddSearchStrings({"b", "C", "a"});
  ASSERT_EQ(control.List().SearchCount(), 3u);
  // The strings are in order right after being added, before any filtering, and without regard to
  // case: 'C' comes last although its code is below that of 'a'.
  EXPECT_EQ(control.List().SearchEntry(0), "a");
  EXPECT_EQ(control.List().SearchEntry(1), "b");
  EXPECT_EQ(control.List().SearchEntry(2), "C");
  Type("c");
  EXPECT_TRUE(control.List().IsWindowVisible());
  // Removing the strings also has to take down the list that is open on them and clear its rows.
  control.RemoveSearchAll();
  EXPECT_FALSE(control.List().IsWindowVisible());
  EXPECT_EQ(control.List().ShownCount(), 0);
  Type("c");
  EXPECT_FALSE(control.List().IsWindowVisible());
}

} // namespace

namespace {

// Written as look/autocomplete-list.png; its twin on the X server is
// AutoCompleteOnXvfbTest.cpp.
TEST(AutoCompleteLook, TheOpenList)
{
  // This test uses no fixture, so it resets the input and sets up its own clock before the scene
  // creates any window.
  win_test::ResetInput();
  win_test::TestClock clock;
  autocomplete_scene::OpenListScene scene;
  ASSERT_TRUE(scene.Play({100, 100}));
  AutoCompleteList& list = scene.List();
  EXPECT_EQ(TextOf(scene.Control().m_hWnd), "ftp.server11.example.org");
  // The whole screen is kept next to the cropped picture, because the colour checks below use
  // screen coordinates.
  const win::Picture screen = win::RenderScreen();
  const win::Picture picture = win_test::Crop(screen, scene.Area());
  // The folder must exist before the picture can be written; an existing one is left as it is.
  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  EXPECT_TRUE(WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/autocomplete-list.png", picture.width, picture.height,
                           picture.pixels));

  const RECT shown = WindowRectOf(list.m_hWnd);
  const auto at = [&](int x, int y) {
    // Rows are stored one after another, so a pixel's index is y * width + x. Its value has red in
    // the high byte and COLORREF has it in the low one: 0xFF8040 becomes RGB(0xFF, 0x80, 0x40). An
    // index outside the picture throws instead of reading astray.
    const std::uint32_t p = screen.pixels.at(static_cast<std::size_t>(y) * screen.width + x);
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  };
  // One border in the text colour, then the rows; the third row highlighted
  // from its left edge, the others on the window colour.
  EXPECT_EQ(at(shown.left, shown.top + 5), GetSysColor(COLOR_WINDOWTEXT));
  // One pixel of border, two full rows, then one pixel into the third. The x offset of 1 is the
  // first column inside the left border.
  EXPECT_EQ(at(shown.left + 1, shown.top + 1 + 2 * list.ItemHeight() + 1), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(at(shown.left + 1, shown.top + 1 + 1), GetSysColor(COLOR_WINDOW));
  EXPECT_TRUE(list.ScrollBar().IsWindowVisible());
}

} // namespace
