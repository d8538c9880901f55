// The numeric edit in a modeless dialog on the test clock, worked by injected
// keys and mouse input pumped through the dialog's keyboard handling: its
// layout, typing, the spin, the keys, the popup slider and the in-place bar,
// the registered messages, and ranges the Part leaves unsafe (empty,
// inverted, the whole int range, numbers past it). The parent hears changes
// as WM_COMMAND with MAKEWPARAM(id, EN_CHANGE) and the composite's handle.
#include "../../platform/win/WinTestSupport.h"

#include "ThemeDouble.h"
#include "platform/base/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/Surfaces.h"
#include "platform/win/User.h"
#include "platform/win/WindowTree.h"
#include "ui/toolkit/NeTrackPopup.h"
#include "ui/toolkit/NumericEdit.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using win_test::QueueKeyStroke;

constexpr int kFirst = 101;
constexpr int kSecond = 102;
constexpr int kThird = 103;

const DialogItemTemplate kItems[] = {
    {"Static", "", kFirst, 0, 0, 10, 10, 50, 14},
    {"Static", "", kSecond, 0, 0, 10, 30, 50, 14},
    {"Static", "", kThird, 0, 0, 10, 50, 50, 14},
    {"Button", "OK", IDOK, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 10, 70, 50, 14},
};
const DialogTemplate kDialog{0,
                             WS_POPUP | WS_CAPTION | DS_SETFONT,
                             0,
                             0,
                             0,
                             160,
                             100,
                             "Numbers",
                             8,
                             FW_NORMAL,
                             0,
                             0,
                             "MS Shell Dlg",
                             kItems,
                             std::size(kItems)};

struct Heard {
  WPARAM wParam;
  HWND from;
};

// What the dialog hears, and a handler a test may give it.
struct DialogEars {
  std::vector<Heard> commands;
  std::function<void(WPARAM, HWND)> onCommand;
};
DialogEars* gEars = nullptr;

INT_PTR ListeningProc(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_COMMAND && gEars) {
    gEars->commands.push_back({wParam, reinterpret_cast<HWND>(lParam)});
    if (gEars->onCommand)
      gEars->onCommand(wParam, reinterpret_cast<HWND>(lParam));
  }
  return FALSE;
}

HWND EditOf(const CNumericEdit& edit)
{
  return GetDlgItem(edit.m_hWnd, GetDlgCtrlID(edit.m_hWnd));
}
HWND DropOf(const CNumericEdit& edit)
{
  return GetDlgItem(edit.m_hWnd, 1);
}
HWND SpinOf(const CNumericEdit& edit)
{
  return GetDlgItem(edit.m_hWnd, 3);
}

std::string TextOf(HWND window)
{
  std::string text(static_cast<std::size_t>(GetWindowTextLength(window)) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowText(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

RECT RectIn(HWND parent, HWND window)
{
  RECT r{};
  GetWindowRect(window, &r);
  POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  ScreenToClient(parent, &corners[0]);
  ScreenToClient(parent, &corners[1]);
  return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

POINT CentreOf(HWND window)
{
  RECT r{};
  GetWindowRect(window, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

POINT OnScreen(HWND window, int x, int y)
{
  POINT p{x, y};
  ClientToScreen(window, &p);
  return p;
}

// The popup slider holding the capture, recognised by its run-time class.
CNeTrackPopup* OpenPopup()
{
  CWnd* holder = CWnd::FromHandlePermanent(GetCapture());
  return holder && holder->IsKindOf(RUNTIME_CLASS(CNeTrackPopup)) ? static_cast<CNeTrackPopup*>(holder) : nullptr;
}

COLORREF Pixel(const win::Picture& picture, int x, int y)
{
  const std::uint32_t p = picture.pixels.at(static_cast<std::size_t>(y) * picture.width + x);
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

class NumericEditTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    win_test::ResetInput();
    dialog_ = CreateDialogIndirectParam(nullptr, &kDialog, nullptr, ListeningProc, 0);
    ASSERT_NE(dialog_, nullptr);
    SetWindowPos(dialog_, nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(dialog_, SW_SHOW);
    gEars = &ears_;
    Pump();
  }
  void TearDown() override
  {
    win::InjectMouseButton(win::MouseButton::Left, false);
    Pump();
    if (IsWindow(dialog_))
      DestroyWindow(dialog_);
    Pump();
    gEars = nullptr;
  }

  void Pump()
  {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!IsWindow(dialog_) || !IsDialogMessage(dialog_, &msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    }
  }
  void Key(WORD key, std::initializer_list<WORD> held = {}, std::string_view text = {})
  {
    QueueKeyStroke(key, held, text);
    Pump();
  }
  // One key per character; `text` may hold any bytes.
  void Type(std::string_view text)
  {
    for (char c : text)
      Key(c >= '0' && c <= '9' ? static_cast<WORD>(c) : WORD{0xBD}, {}, std::string_view(&c, 1));
  }
  void MoveTo(POINT at)
  {
    win::InjectMouseMove(at);
    Pump();
  }
  void Press()
  {
    win::InjectMouseButton(win::MouseButton::Left, true);
    Pump();
  }
  // Released, and long enough after that the next press is no double click.
  void Release()
  {
    win::InjectMouseButton(win::MouseButton::Left, false);
    Pump();
    AdvanceTestClock(1000);
    Pump();
  }
  CNeTrackPopup* PressDropButton(const CNumericEdit& edit)
  {
    MoveTo(CentreOf(DropOf(edit)));
    Press();
    return OpenPopup();
  }

  bool Make(CNumericEdit& edit, int id, int minimum, int maximum, int value, DWORD style = 0)
  {
    const bool made =
        edit.CreateOverPlaceholder(static_cast<UINT>(id), CWnd::FromHandle(dialog_), minimum, maximum, value, style);
    Pump();
    return made;
  }
  // The notifications the composite sent since the last call; anything else
  // it sent the dialog fails the test.
  int Notes(const CNumericEdit& edit)
  {
    int count = 0;
    for (const Heard& heard : ears_.commands) {
      if (heard.from != edit.m_hWnd)
        continue;
      EXPECT_EQ(heard.wParam, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(edit.m_hWnd)), EN_CHANGE));
      ++count;
    }
    ears_.commands.clear();
    return count;
  }
  // The edit's ground: light red while its text lies outside the range.
  static bool ShownRed(const CNumericEdit& edit)
  {
    const win::Picture picture = win::RenderWindow(EditOf(edit));
    return Pixel(picture, picture.width - 2, picture.height - 2) == RGB(255, 128, 128);
  }
  static int Range(const CNumericEdit& edit, bool maximum)
  {
    int low = 0;
    int high = 0;
    SendMessage(edit.m_hWnd, NEM_GETRANGE, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
    return maximum ? high : low;
  }

  win_test::TestClock clock_;
  HWND dialog_ = nullptr;
  DialogEars ears_;
};

TEST_F(NumericEditTest, LayoutForEachStyle)
{
  CNumericEdit edit;
  ASSERT_TRUE(edit.Create(0, RECT{20, 20, 80, 40}, CWnd::FromHandle(dialog_), 200));
  Pump();
  EXPECT_EQ(static_cast<DWORD>(GetWindowLong(edit.m_hWnd, GWL_STYLE)), kNumericEditDefaultStyle | WS_CHILD);
  const auto expectRect = [&](HWND child, RECT expected, const char* what) {
    const RECT r = RectIn(edit.m_hWnd, child);
    EXPECT_TRUE(EqualRect(&r, &expected))
        << what << ": " << r.left << "," << r.top << " " << r.right - r.left << "x" << r.bottom - r.top;
  };
  // w = 2 x 16 / 3 = 10.
  expectRect(DropOf(edit), RECT{49, 1, 59, 19}, "drop button");
  expectRect(SpinOf(edit), RECT{39, 1, 50, 19}, "spin");
  expectRect(EditOf(edit), RECT{2, 2, 39, 19}, "edit");

  // The bar instead of the drop button, laid out again when the style
  // changes; the range is the bar's width, so each unit is a pixel.
  SetWindowLong(edit.m_hWnd, GWL_STYLE, static_cast<LONG>(WS_CHILD | WS_VISIBLE | NES_SPIN | NES_INPLACEBAR));
  edit.SetRange(0, 58);
  edit.SetPos(29, false);
  Pump();
  expectRect(DropOf(edit), RECT{0, 0, 0, 0}, "drop button without its style");
  expectRect(SpinOf(edit), RECT{49, 1, 60, 15}, "spin over the bar");
  expectRect(EditOf(edit), RECT{2, 2, 49, 15}, "edit over the bar");
  // The bar is (1, 15, 59, 19): filled over its first 29 columns.
  const win::Picture picture = win::RenderWindow(edit.m_hWnd);
  const COLORREF fill = GetSysColor(kNumericEditFillColour);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  for (int y = 15; y < 19; ++y) {
    EXPECT_EQ(Pixel(picture, 1, y), fill) << y;
    EXPECT_EQ(Pixel(picture, 29, y), fill) << y;
    EXPECT_EQ(Pixel(picture, 30, y), face) << y;
    EXPECT_EQ(Pixel(picture, 58, y), face) << y;
    EXPECT_NE(Pixel(picture, 0, y), fill) << "the frame, row " << y;
  }
  EXPECT_NE(Pixel(picture, 1, 14), fill) << "above the bar";
  EXPECT_NE(Pixel(picture, 1, 19), fill) << "below the bar";
}

// The Part's edge cases, one after the other on one edit of 0 ... 100.
TEST_F(NumericEditTest, EdgeCases)
{
  CNumericEdit edit;
  ASSERT_TRUE(Make(edit, kFirst, 0, 100, 0));
  HWND text = EditOf(edit);
  SetFocus(text);
  Pump();
  POINT grabbed{};
  // A popup step ends with the popup open and the button held.
  const auto openAt = [&](int value) {
    edit.SetPos(value, false);
    ASSERT_NE(PressDropButton(edit), nullptr);
    grabbed = CentreOf(DropOf(edit));
  };
  const auto popupX = [&](int x) {
    RECT r{};
    GetWindowRect(OpenPopup()->m_hWnd, &r);
    MoveTo({r.left + x, grabbed.y + 6});
  };

  struct Step {
    const char* what;
    std::function<void()> act;
    int value;
    const char* text;
    int notes;
    bool red;
  };
  const Step steps[] = {
      {"the text emptied", [&] { SetWindowText(text, ""); }, 0, "", 0, false},
      {"typing 1", [&] { Type("1"); }, 1, "1", 1, false},
      {"typing 5", [&] { Type("5"); }, 15, "15", 1, false},
      {"typing 0 runs past the maximum", [&] { Type("0"); }, 100, "150", 1, true},
      {"deleting the last digit", [&] { Key(VK_BACK); }, 15, "15", 1, false},
      {"SetPos without notifying", [&] { edit.SetPos(5, false); }, 5, "5", 0, false},
      {"a leading zero is not rewritten",
       [&] {
         Key(VK_HOME);
         Type("0");
       },
       5, "05", 0, false},
      {"SetPos of the value itself does nothing", [&] { edit.SetPos(5, true); }, 5, "05", 0, false},
      {"SetPos notifying", [&] { edit.SetPos(8, true); }, 8, "8", 1, false},
      {"the up key", [&] { Key(VK_UP); }, 9, "9", 1, false},
      {"the down key", [&] { Key(VK_DOWN); }, 8, "8", 1, false},
      {"the up key at the maximum",
       [&] {
         edit.SetPos(100, false);
         Key(VK_UP);
       },
       100, "100", 0, false},
      {"the down key at the minimum",
       [&] {
         edit.SetPos(0, false);
         Key(VK_DOWN);
       },
       0, "0", 0, false},
      {"a range change moves the value without notifying",
       [&] {
         edit.SetPos(80, false);
         edit.SetRange(0, 50);
       },
       50, "50", 0, false},
      {"a value past the range is held to it, quietly", [&] { edit.SetPos(70, true); }, 50, "50", 0, false},
      {"the popup opens with the value under the pointer",
       [&] {
         edit.SetRange(0, 100);
         openAt(40);
       },
       40, "40", 0, false},
      // The popup is 200 wide: 196 pixels for 100 units.
      {"moving on it sets the value and tells nothing",
       [&] {
         MoveTo({grabbed.x + 20, grabbed.y});
       },
       50, "50", 0, false},
      {"its leftmost column is the minimum", [&] { popupX(0); }, 0, "0", 0, false},
      {"the next column rounds to 1", [&] { popupX(1); }, 1, "1", 0, false},
      {"a column in between, rounded", [&] { popupX(99); }, 51, "51", 0, false},
      {"width - 4 is the maximum", [&] { popupX(196); }, 100, "100", 0, false},
      {"and beyond it too", [&] { popupX(260); }, 100, "100", 0, false},
      {"left of the popup is the minimum", [&] { popupX(-40); }, 0, "0", 0, false},
      {"the release ends it with one notification", [&] { Release(); }, 0, "0", 1, false},
      {"an unchanged value still tells once",
       [&] {
         openAt(30);
         Release();
       },
       30, "30", 1, false},
      // A unit is a fraction of a pixel here: a column maps back to the value
      // only within the rounding. The popup appearing and the release bring
      // moves that keep the pointer where it pressed.
      {"a click on the drop button changes nothing",
       [&] {
         edit.SetRange(1, 4000);
         openAt(1024);
         MoveTo(grabbed);
         Release();
       },
       1024, "1024", 1, false},
      {"nor at another value",
       [&] {
         openAt(800);
         MoveTo(grabbed);
         Release();
       },
       800, "800", 1, false},
      {"a drag off the press and back is a drag",
       [&] {
         openAt(800);
         MoveTo({grabbed.x + 1, grabbed.y});
         MoveTo(grabbed);
         Release();
       },
       797, "797", 1, false},
      {"the spin's down arrow from 0 in -200 ... 200",
       [&] {
         edit.SetRange(-200, 200);
         edit.SetPos(0, false);
         RECT spin{};
         GetWindowRect(SpinOf(edit), &spin);
         MoveTo({(spin.left + spin.right) / 2, spin.bottom - 3});
         Press();
         Release();
       },
       -1, "-1", 1, false},
  };
  for (const Step& step : steps) {
    Notes(edit);
    step.act();
    EXPECT_EQ(edit.GetPos(), step.value) << step.what;
    EXPECT_EQ(TextOf(text), step.text) << step.what;
    EXPECT_EQ(Notes(edit), step.notes) << step.what;
    EXPECT_EQ(ShownRed(edit), step.red) << step.what;
  }
  EXPECT_EQ(OpenPopup(), nullptr);
  EXPECT_EQ(GetFocus(), text) << "the popup's end hands the focus to the edit";

  // The spin carries 16 bits of the value.
  edit.SetRange(0, 70000);
  edit.SetPos(70000, false);
  EXPECT_EQ(static_cast<short>(SendMessage(SpinOf(edit), UDM_GETPOS, 0, 0)), static_cast<short>(70000 - 65536));
}

// Typed texts in 10 ... 4000 from 1024: what the composite holds and tells
// while they stand, and once the focus leaves the field. Past the maximum
// (or below the minimum with a sign) no further digit leads back in: the
// bound holds at once. Short of the minimum more digits may: the value waits
// until the field is left, then takes the bound.
TEST_F(NumericEditTest, TypedTextsHoldWhatTheParentIsTold)
{
  CNumericEdit edit;
  ASSERT_TRUE(Make(edit, kFirst, 10, 4000, 1024));
  HWND text = EditOf(edit);
  struct State {
    int value;
    const char* text;
    int notes;
    bool red;
  };
  const struct {
    const char* typed;
    State typing; // notes: one per keystroke that changed the value
    State left;   // notes: those the leaving sent
  } cases[] = {
      {"4999", {4000, "4999", 3, true}, {4000, "4000", 0, false}},
      {"20000", {4000, "20000", 4, true}, {4000, "4000", 0, false}},
      {"99999", {4000, "99999", 3, true}, {4000, "4000", 0, false}},
      {"640", {640, "640", 2, false}, {640, "640", 0, false}},
      {"4000", {4000, "4000", 3, false}, {4000, "4000", 0, false}},
      {"5", {1024, "5", 0, true}, {10, "10", 1, false}},
      {"0", {1024, "0", 0, true}, {10, "10", 1, false}},
      {"-5", {10, "-5", 1, true}, {10, "10", 0, false}},
      {"-", {1024, "-", 0, false}, {1024, "1024", 0, false}},
      {"", {1024, "", 0, false}, {1024, "1024", 0, false}},
  };
  HWND ok = GetDlgItem(dialog_, IDOK);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    edit.SetPos(1024, false);
    SetFocus(text);
    SendMessage(text, EM_SETSEL, 0, -1);
    Pump();
    Notes(edit);
    if (*c.typed)
      Type(c.typed);
    else
      Key(VK_BACK);
    const auto expect = [&](const State& state, const char* when) {
      EXPECT_EQ(edit.GetPos(), state.value) << when;
      EXPECT_EQ(TextOf(text), state.text) << when;
      EXPECT_EQ(Notes(edit), state.notes) << when;
      EXPECT_EQ(ShownRed(edit), state.red) << when;
    };
    expect(c.typing, "typing");
    SetFocus(ok);
    Pump();
    expect(c.left, "left");
  }
}

TEST_F(NumericEditTest, DisablingTakesItsChildrenAlong)
{
  CNumericEdit edit;
  ASSERT_TRUE(Make(edit, kFirst, 0, 100, 10));
  const HWND children[] = {EditOf(edit), SpinOf(edit), DropOf(edit)};
  edit.EnableWindow(FALSE);
  for (HWND child : children)
    EXPECT_FALSE(IsWindowEnabled(child));
  edit.EnableWindow(TRUE);
  for (HWND child : children)
    EXPECT_TRUE(IsWindowEnabled(child));
}

TEST_F(NumericEditTest, OnlyDigitsMinusAndBackspaceAreTyped)
{
  CNumericEdit edit;
  ASSERT_TRUE(Make(edit, kFirst, -100, 100, 12));
  HWND text = EditOf(edit);
  SetFocus(text);
  Key(VK_END);
  const struct {
    const char* what;
    std::function<void()> act;
    int beeps;
    const char* text;
  } cases[] = {
      {"a letter", [&] { Key('A'); }, 1, "12"},
      {"a blank", [&] { Key(VK_SPACE); }, 1, "12"},
      {"Ctrl+V", [&] { Key('V', {VK_CONTROL}); }, 1, "12"},
      {"each byte of a two-byte letter", [&] { Key(0xBD, {}, "\xC3\xA9"); }, 2, "12"},
      {"a stray continuation byte", [&] { Type("\x80"); }, 1, "12"},
      {"a plus", [&] { Type("+"); }, 1, "12"},
      {"a digit", [&] { Type("3"); }, 0, "123"},
      {"backspace", [&] { Key(VK_BACK); }, 0, "12"},
      {"a minus", [&] { Type("-"); }, 0, "12-"},
  };
  for (const auto& c : cases) {
    const int before = win::BeepCount();
    c.act();
    EXPECT_EQ(win::BeepCount() - before, c.beeps) << c.what;
    EXPECT_EQ(TextOf(text), c.text) << c.what;
  }
}

TEST_F(NumericEditTest, TabMovesThroughTheEditsAndOut)
{
  CNumericEdit edits[3];
  ASSERT_TRUE(Make(edits[0], kFirst, 0, 10, 1));
  ASSERT_TRUE(Make(edits[1], kSecond, 0, 10, 2));
  ASSERT_TRUE(Make(edits[2], kThird, 0, 10, 3));
  HWND ok = GetDlgItem(dialog_, IDOK);
  SetFocus(ok);
  Pump();
  const struct {
    bool back;
    HWND focus;
  } steps[] = {
      {false, EditOf(edits[0])}, {false, EditOf(edits[1])}, {false, EditOf(edits[2])}, {false, ok},
      {true, EditOf(edits[2])},  {true, EditOf(edits[1])},  {true, EditOf(edits[0])},  {true, ok},
  };
  int index = 0;
  for (const auto& step : steps) {
    Key(VK_TAB, step.back ? std::initializer_list<WORD>{VK_SHIFT} : std::initializer_list<WORD>{}, "\t");
    EXPECT_EQ(GetFocus(), step.focus) << "step " << index++;
  }
}

TEST_F(NumericEditTest, CreatedOverAPlaceholder)
{
  HWND placeholder = GetDlgItem(dialog_, kSecond);
  const RECT place = RectIn(dialog_, placeholder);
  HWND before = GetWindow(placeholder, GW_HWNDPREV);
  CNumericEdit edit;
  // Bounds the wrong way round are taken swapped.
  ASSERT_TRUE(Make(edit, kSecond, 90, 10, 50));
  EXPECT_FALSE(IsWindow(placeholder));
  EXPECT_EQ(GetDlgItem(dialog_, kSecond), edit.m_hWnd);
  const RECT r = RectIn(dialog_, edit.m_hWnd);
  EXPECT_TRUE(EqualRect(&r, &place));
  EXPECT_EQ(GetWindow(edit.m_hWnd, GW_HWNDPREV), before);
  EXPECT_EQ(Range(edit, false), 10);
  EXPECT_EQ(Range(edit, true), 90);
  EXPECT_EQ(edit.GetPos(), 50);
  EXPECT_EQ(TextOf(EditOf(edit)), "50");
  EXPECT_EQ(Notes(edit), 0);

  // No such child, a window that cannot be made, or an object that has its
  // window already.
  CNumericEdit other;
  EXPECT_FALSE(Make(other, 999, 0, 10, 1));
  EXPECT_EQ(other.m_hWnd, nullptr);
  EXPECT_FALSE(other.Create(0, RECT{0, 0, 60, 20}, nullptr, 5)) << "a child needs a parent";
  EXPECT_EQ(other.m_hWnd, nullptr);
  EXPECT_FALSE(Make(edit, kThird, 0, 10, 1));
  EXPECT_TRUE(IsWindow(GetDlgItem(dialog_, kThird))) << "the placeholder stays";
}

TEST_F(NumericEditTest, RegisteredMessages)
{
  const struct {
    UINT id;
    const char* name;
  } messages[] = {
      {NEM_GETPOS, "NEM_GETPOS-{17650ECB-123E-4135-A5D2-1E67B6AB0CC7}"},
      {NEM_SETPOS, "NEM_SETPOS-{10CBAAC7-116B-4DF8-82B0-49E50637A77F}"},
      {NEM_GETRANGE, "NEM_GETRANGE-{545A3EE1-66F3-4A7D-990D-222BE529B15A}"},
      {NEM_SETRANGE, "NEM_SETRANGE-{9BB22269-509B-4D87-A7C5-CDC829ED0878}"},
      {NEM_GETREADONLY, "NEM_GETREADONLY-{A297B53E-3AEA-420E-A12D-0D9181185E1C}"},
      {NEM_SETREADONLY, "NEM_SETREADONLY-{B6D0E74C-F674-47C9-9698-11476EAA2F10}"},
      {NEM_SHOWPOPUP, "NEM_SHOWPOPUP-{721358B1-01EA-4099-A1EB-E8F40E5232E7}"},
      {NEM_POPUPSTATECHANGE, "NEM_POPUPSTATECHANGE-{C4B1C909-28BA-4B27-AE0F-A6C288573392}"},
      {NEN_CHANGED, "NEN_CHANGED-{AF464CB5-B372-45DB-829B-632929CF6744}"},
  };
  for (const auto& m : messages) {
    EXPECT_GE(m.id, 0xC000u) << m.name;
    EXPECT_EQ(m.id, RegisterWindowMessage(m.name)) << m.name;
  }

  CNumericEdit edit;
  ASSERT_TRUE(Make(edit, kFirst, 0, 100, 20));
  HWND window = edit.m_hWnd;
  EXPECT_EQ(SendMessage(window, NEM_GETRANGE, 0, 0), 0) << "null pointers are left alone";
  int low = -1;
  SendMessage(window, NEM_GETRANGE, reinterpret_cast<WPARAM>(&low), 0);
  EXPECT_EQ(low, 0);
  SendMessage(window, NEM_SETRANGE, static_cast<WPARAM>(-50), 10);
  EXPECT_EQ(Range(edit, false), -50);
  EXPECT_EQ(Range(edit, true), 10);
  EXPECT_EQ(SendMessage(window, NEM_GETPOS, 0, 0), 10);
  EXPECT_EQ(Notes(edit), 0);
  SendMessage(window, NEM_SETPOS, 0, -7);
  EXPECT_EQ(edit.GetPos(), -7);
  EXPECT_EQ(TextOf(EditOf(edit)), "-7");
  EXPECT_EQ(Notes(edit), 1);

  EXPECT_EQ(SendMessage(window, NEM_GETREADONLY, 0, 0), 0);
  SendMessage(window, NEM_SETREADONLY, TRUE, 0);
  EXPECT_EQ(SendMessage(window, NEM_GETREADONLY, 0, 0), 1);
  EXPECT_NE(GetWindowLong(EditOf(edit), GWL_STYLE) & ES_READONLY, 0);
  SetFocus(EditOf(edit));
  Type("5");
  EXPECT_EQ(TextOf(EditOf(edit)), "-7");
  SendMessage(window, NEM_SETREADONLY, FALSE, 0);
  EXPECT_EQ(SendMessage(window, NEM_GETREADONLY, 0, 0), 0);
}

// One re-entry flag for every numeric edit: a SetPos from inside another
// edit's notification does nothing.
TEST_F(NumericEditTest, SetPosInsideAnotherEditsNotificationDoesNothing)
{
  CNumericEdit first;
  CNumericEdit second;
  ASSERT_TRUE(Make(first, kFirst, 0, 100, 1));
  ASSERT_TRUE(Make(second, kSecond, 0, 100, 2));
  ears_.onCommand = [&](WPARAM, HWND from) {
    if (from == first.m_hWnd)
      second.SetPos(40, true);
  };
  first.SetPos(30, true);
  ears_.onCommand = nullptr;
  EXPECT_EQ(first.GetPos(), 30);
  EXPECT_EQ(Notes(first), 1);
  EXPECT_EQ(second.GetPos(), 2);
  EXPECT_EQ(TextOf(EditOf(second)), "2");
  second.SetPos(40, true);
  EXPECT_EQ(second.GetPos(), 40);
}

// A click maps its distance from the bar's left edge, a drag the point
// itself; the end of the drag notifies once.
TEST_F(NumericEditTest, InPlaceBar)
{
  for (const bool whileTracking : {false, true}) {
    SCOPED_TRACE(whileTracking ? "notifying while tracking" : "notifying at the end");
    CNumericEdit edit;
    const DWORD style = WS_VISIBLE | NES_SPIN | NES_INPLACEBAR | (whileTracking ? NES_NOTIFYWHILETRACKING : 0);
    ASSERT_TRUE(edit.Create(style, RECT{20, 20, 80, 40}, CWnd::FromHandle(dialog_), 200));
    // The bar is 58 pixels wide: a unit each.
    edit.SetRange(0, 58);
    Pump();
    const struct {
      const char* what;
      std::function<void()> act;
      int value;
      int notes;
    } steps[] = {
        {"a click at x 30",
         [&] {
           MoveTo(OnScreen(edit.m_hWnd, 30, 16));
           Press();
         },
         29, whileTracking ? 1 : 0},
        {"a drag to x 40", [&] { MoveTo(OnScreen(edit.m_hWnd, 40, 16)); }, 40, whileTracking ? 1 : 0},
        {"a drag past the right end", [&] { MoveTo(OnScreen(edit.m_hWnd, 200, 30)); }, 58, whileTracking ? 1 : 0},
        {"a drag left of the bar", [&] { MoveTo(OnScreen(edit.m_hWnd, -30, 16)); }, 0, whileTracking ? 1 : 0},
        {"the release", [&] { Release(); }, 0, 1},
        {"a move after it does nothing", [&] { MoveTo(OnScreen(edit.m_hWnd, 40, 16)); }, 0, 0},
        {"a click above the bar does nothing",
         [&] {
           MoveTo(OnScreen(edit.m_hWnd, 30, 14));
           Press();
           Release();
         },
         0, 0},
        {"a drag whose capture is taken",
         [&] {
           MoveTo(OnScreen(edit.m_hWnd, 10, 17));
           Press();
           SetCapture(dialog_);
           ReleaseCapture();
           MoveTo(OnScreen(edit.m_hWnd, 40, 17));
           Release();
         },
         9, 1 + (whileTracking ? 1 : 0)},
    };
    for (const auto& step : steps) {
      Notes(edit);
      step.act();
      EXPECT_EQ(edit.GetPos(), step.value) << step.what;
      EXPECT_EQ(Notes(edit), step.notes) << step.what;
    }
  }
}

// Ranges the Part leaves unsafe: an empty one divides by nothing, an
// inverted one is swapped, numbers past the int range are out of every
// range, and the whole int range maps on the bar and the popup.
TEST_F(NumericEditTest, EmptyInvertedAndWholeRanges)
{
  CNumericEdit edit;
  ASSERT_TRUE(Make(edit, kFirst, 0, 100, 50, WS_VISIBLE | WS_TABSTOP | NES_DROPBUTTON | NES_INPLACEBAR));
  HWND text = EditOf(edit);
  RECT client{};
  GetClientRect(edit.m_hWnd, &client);
  const int barY = client.bottom - 3;

  // An empty range: no fill, and every position is its one value.
  edit.SetRange(5, 5);
  EXPECT_EQ(edit.GetPos(), 5);
  Pump();
  const win::Picture empty = win::RenderWindow(edit.m_hWnd);
  for (int x = 1; x < client.right - 1; ++x)
    ASSERT_EQ(Pixel(empty, x, barY), GetSysColor(COLOR_BTNFACE)) << x;
  MoveTo(OnScreen(edit.m_hWnd, client.right / 2, barY));
  Press();
  MoveTo(OnScreen(edit.m_hWnd, client.right - 2, barY));
  Release();
  EXPECT_EQ(edit.GetPos(), 5);
  ASSERT_NE(PressDropButton(edit), nullptr);
  for (int dx : {-300, -1, 0, 77, 300}) {
    MoveTo({CentreOf(DropOf(edit)).x + dx, CentreOf(DropOf(edit)).y});
    EXPECT_EQ(edit.GetPos(), 5) << dx;
  }
  Release();

  // Inverted, through the message as a template's numbers would come.
  SendMessage(edit.m_hWnd, NEM_SETRANGE, 30, 20);
  EXPECT_EQ(Range(edit, false), 20);
  EXPECT_EQ(Range(edit, true), 30);
  EXPECT_EQ(edit.GetPos(), 20);

  // Digits past the int range: out of range, the nearest bound held and
  // told, the text as it was set.
  edit.SetRange(0, 100);
  Notes(edit);
  const struct {
    const char* typed;
    int minimum;
    int maximum;
    int value;
  } beyond[] = {
      {"99999999999", 0, 100, 100},
      {"-99999999999", 0, 100, 0},
      {"2147483648", INT_MIN, INT_MAX, INT_MAX},
      {"-2147483649", INT_MIN, INT_MAX, INT_MIN},
      {"99999999999999999999999999", INT_MIN, INT_MAX, INT_MAX},
  };
  for (const auto& b : beyond) {
    edit.SetRange(b.minimum, b.maximum);
    edit.SetPos(1, false);
    Notes(edit);
    SetWindowText(text, b.typed);
    Pump();
    EXPECT_EQ(edit.GetPos(), b.value) << b.typed;
    EXPECT_EQ(TextOf(text), b.typed);
    EXPECT_EQ(Notes(edit), 1) << b.typed;
    EXPECT_TRUE(ShownRed(edit)) << b.typed;
  }
  SetWindowText(text, "-2147483648");
  Pump();
  EXPECT_EQ(edit.GetPos(), INT_MIN);
  EXPECT_FALSE(ShownRed(edit));

  // The whole int range on the bar and in the popup.
  edit.SetRange(INT_MIN, INT_MAX);
  edit.SetPos(INT_MAX, false);
  Pump();
  const win::Picture full = win::RenderWindow(edit.m_hWnd);
  EXPECT_EQ(Pixel(full, 1, barY), GetSysColor(kNumericEditFillColour));
  EXPECT_EQ(Pixel(full, client.right - 2, barY), GetSysColor(kNumericEditFillColour));
  MoveTo(OnScreen(edit.m_hWnd, 1, barY));
  Press();
  EXPECT_EQ(edit.GetPos(), INT_MIN);
  MoveTo(OnScreen(edit.m_hWnd, client.right - 2, barY));
  EXPECT_EQ(edit.GetPos(), INT_MAX);
  // The middle of the bar is near 0: within one pixel's worth of units.
  MoveTo(OnScreen(edit.m_hWnd, (client.right - 2) / 2, barY));
  const long long unitsPerPixel = (static_cast<long long>(INT_MAX) - INT_MIN) / (client.right - 2) + 1;
  EXPECT_LE(std::llabs(static_cast<long long>(edit.GetPos())), unitsPerPixel);
  Release();
  ASSERT_NE(PressDropButton(edit), nullptr);
  RECT popup{};
  GetWindowRect(OpenPopup()->m_hWnd, &popup);
  MoveTo({popup.left, popup.top});
  EXPECT_EQ(edit.GetPos(), INT_MIN);
  EXPECT_EQ(TextOf(text), "-2147483648");
  MoveTo({popup.right, popup.top});
  EXPECT_EQ(edit.GetPos(), INT_MAX);
  EXPECT_EQ(TextOf(text), "2147483647");
  Release();
  EXPECT_EQ(OpenPopup(), nullptr);
}

// The popup ends once on every road: its window goes, the composite hears
// the end (when it is still there), and the object goes after its window.
TEST_F(NumericEditTest, PopupEndsOnceOnEveryRoad)
{
  {
    CNumericEdit edit;
    ASSERT_TRUE(Make(edit, kFirst, 0, 100, 25));
    CNeTrackPopup* popup = PressDropButton(edit);
    ASSERT_NE(popup, nullptr);
    HWND window = popup->m_hWnd;
    EXPECT_NE(SendMessage(DropOf(edit), BM_GETSTATE, 0, 0) & BST_PUSHED, 0u);
    Notes(edit);
    // Alt+F4 while the button is still held.
    Key(VK_F4, {VK_MENU});
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(OpenPopup(), nullptr);
    EXPECT_EQ(Notes(edit), 1);
    EXPECT_EQ(SendMessage(DropOf(edit), BM_GETSTATE, 0, 0) & BST_PUSHED, 0u);
    EXPECT_EQ(GetFocus(), EditOf(edit));
    Release();
    EXPECT_EQ(Notes(edit), 0);
    EXPECT_EQ(edit.GetPos(), 25);
  }
  {
    // The dialog goes while the popup is open: the popup goes with its
    // composite, which is no longer there to hear of it.
    auto edit = std::make_unique<CNumericEdit>();
    ASSERT_TRUE(Make(*edit, kSecond, 0, 100, 25));
    CNeTrackPopup* popup = PressDropButton(*edit);
    ASSERT_NE(popup, nullptr);
    HWND window = popup->m_hWnd;
    MoveTo({CentreOf(DropOf(*edit)).x + 10, CentreOf(DropOf(*edit)).y});
    DestroyWindow(dialog_);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(edit->m_hWnd, nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    edit.reset();
    Release();
  }
}

TEST_F(NumericEditTest, DropButtonFollowsThePointerOnlyWithThemes)
{
  for (const bool themed : {false, true}) {
    SCOPED_TRACE(themed ? "with a visual style" : "classic");
    std::unique_ptr<theme_double::RecordingTheme> theme;
    if (themed)
      theme = std::make_unique<theme_double::RecordingTheme>();
    {
      CNumericEdit edit;
      ASSERT_TRUE(Make(edit, themed ? kSecond : kFirst, 0, 100, 25));
      EXPECT_EQ(ThemesInUse(), themed) << "the drop button turns themes on";
      HWND drop = DropOf(edit);
      theme_double::Log().drawn.clear();
      MoveTo(CentreOf(drop));
      EXPECT_EQ(GetCapture(), themed ? drop : nullptr);
      RECT r{};
      GetWindowRect(drop, &r);
      MoveTo({r.right + 40, r.bottom + 40});
      EXPECT_EQ(GetCapture(), nullptr);
      if (themed) {
        std::vector<int> states;
        for (const auto& call : theme_double::Log().drawn) {
          if (call.themeClass == "COMBOBOX" && call.part == CP_DROPDOWNBUTTON)
            states.push_back(call.state);
        }
        EXPECT_EQ(states, (std::vector<int>{PBS_HOT, PBS_NORMAL}));
        // The frame is the visual style's edit.
        theme_double::Log().drawn.clear();
        edit.Invalidate();
        Pump();
        bool framed = false;
        for (const auto& call : theme_double::Log().drawn) {
          RECT client{};
          GetClientRect(edit.m_hWnd, &client);
          framed = framed || (call.themeClass == "EDIT" && call.part == EP_EDITTEXT && call.state == ETS_NORMAL &&
                              EqualRect(&call.rect, &client));
        }
        EXPECT_TRUE(framed);
      }
    }
    Pump();
  }
  EXPECT_FALSE(ThemesInUse());
}

} // namespace
