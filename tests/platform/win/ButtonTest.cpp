// Buttons and statics driven by the mouse and the keyboard: clicks, presses
// dragged out and back, Space, the automatic check kinds, BM_SETSTYLE and
// the dialog codes.
#include "WinTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

using namespace win_test;
using win::MouseButton;

namespace {

// Each test makes its controls in the inherited parent_ window, drives them with injected input or
// direct messages, and judges them by what the parent logged in log_ and by the state the controls
// report. Injected input is followed by PumpAll before anything is checked. The log keeps growing
// until a test clears it, so a test that looks for one notification clears it first.
class Button : public ControlTest {
protected:

  // Buttons at (10, 10 + 30 * n) in the parent, 80 x 24.
  HWND Make(DWORD style, int id, int row = 0, const char* className = "Button")
  {
    // For a child window the menu argument carries the control id, which comes back in the low
    // word of WM_COMMAND. Row 3, for example, covers y from 100 up to 124, and the click points in
    // the tests are worked out from this.
    HWND button = CreateWindowEx(0, className, "Button", WS_CHILD | WS_VISIBLE | style, 10, 10 + 30 * row, 80, 24,
                                 parent_, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
    EXPECT_NE(button, nullptr);
    return button;
  }
  // (id, code) of each WM_COMMAND the parent heard.
  std::vector<std::pair<int, WORD>> Commands() const
  {
    // Reads the log without clearing it, so the result covers everything since the last
    // log_.log.clear().
    std::vector<std::pair<int, WORD>> commands;
    for (const Received& m : log_.log) {
      if (m.message == WM_COMMAND)
        commands.emplace_back(LOWORD(m.wParam), HIWORD(m.wParam));
    }
    return commands;
  }
  static void Click(POINT at)
  {
    // The press carries no position of its own, so the pointer has to be moved there first.
    win::InjectMouseMove(at);
    win::InjectMouseButton(MouseButton::Left, true);
    win::InjectMouseButton(MouseButton::Left, false);
    AdvanceTestClock(1000); // no double click with the next one
    PumpAll();
  }

};

bool Pushed(HWND button)
{
  // BM_GETSTATE also reports the check and focus bits, so the pushed bit is masked out.
  return (SendMessage(button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
}

} // namespace

TEST_F(Button, ClickPressDragOutAndBack)
{
  HWND button = Make(BS_PUSHBUTTON, 7);
  // Drops whatever the parent heard while the button was made.
  log_.log.clear();
  Click({20, 20});
  EXPECT_EQ(Commands(), (std::vector<std::pair<int, WORD>>{{7, BN_CLICKED}}));
  EXPECT_EQ(GetFocus(), button);
  EXPECT_EQ(GetCapture(), nullptr);

  // Pressed, dragged out: the pushed look goes, and a release outside
  // clicks nothing; dragged back in, the look returns.
  log_.log.clear();
  win::InjectMouseMove({20, 20});
  win::InjectMouseButton(MouseButton::Left, true);
  PumpAll();
  EXPECT_TRUE(Pushed(button));
  // The capture is what lets the button hear the pointer once it has left its 80 x 24 box.
  EXPECT_EQ(GetCapture(), button);
  win::InjectMouseMove({200, 200});
  PumpAll();
  EXPECT_FALSE(Pushed(button));
  win::InjectMouseMove({30, 25});
  PumpAll();
  EXPECT_TRUE(Pushed(button));
  // Out again before the release, since a release inside would count as a click.
  win::InjectMouseMove({200, 200});
  win::InjectMouseButton(MouseButton::Left, false);
  PumpAll();
  EXPECT_FALSE(Pushed(button));
  EXPECT_EQ(GetCapture(), nullptr);
  // The log was cleared before the press, so this covers both trips out and the one back in.
  EXPECT_TRUE(Commands().empty());

  // Space presses and releases.
  win::InjectKey(VK_SPACE, true, " ");
  // The key goes to the button because the earlier click left the focus there.
  PumpAll();
  EXPECT_TRUE(Pushed(button));
  win::InjectKey(VK_SPACE, false);
  PumpAll();
  EXPECT_FALSE(Pushed(button));
  // Nothing cleared the log since the drag, so this one click comes from Space, and a press
  // notifies no more than once.
  EXPECT_EQ(Commands(), (std::vector<std::pair<int, WORD>>{{7, BN_CLICKED}}));

  // BM_SETSTATE gives the pushed look alone.
  SendMessage(button, BM_SETSTATE, TRUE, 0);
  // The whole state is compared: the focus bit stays from before, and no check bit may appear.
  EXPECT_EQ(SendMessage(button, BM_GETSTATE, 0, 0), static_cast<LRESULT>(BST_PUSHED | BST_FOCUS));
  SendMessage(button, BM_SETSTATE, FALSE, 0);
  EXPECT_FALSE(Pushed(button));
}

TEST_F(Button, AutomaticKindsChangeBeforeTheyNotify)
{
  Make(BS_AUTOCHECKBOX | WS_GROUP, 10, 0);
  // A group runs from a control with WS_GROUP up to the next one that has it, so radio1 to radio3
  // form one group and outside starts another.
  HWND radio1 = Make(BS_AUTORADIOBUTTON | WS_GROUP, 11, 1);
  HWND radio2 = Make(BS_AUTORADIOBUTTON, 12, 2);
  HWND radio3 = Make(BS_AUTORADIOBUTTON, 13, 3);
  HWND outside = Make(BS_AUTORADIOBUTTON | WS_GROUP, 14, 4);
  HWND plain = Make(BS_CHECKBOX, 15, 5);
  SendMessage(outside, BM_SETCHECK, BST_CHECKED, 0);
  SendMessage(radio1, BM_SETCHECK, BST_CHECKED, 0);

  std::vector<LRESULT> seen;
  // Asks the button for its check while its notification is still being handled; lParam of
  // WM_COMMAND is the button's handle.
  log_.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
      seen.push_back(SendMessage(reinterpret_cast<HWND>(lParam), BM_GETCHECK, 0, 0));
    return std::nullopt;
  };
  Click({20, 20});
  Click({20, 20});
  // A box that notified before it changed would give unchecked, then checked.
  EXPECT_EQ(seen, (std::vector<LRESULT>{BST_CHECKED, BST_UNCHECKED}));

  // y is 10 + 90 + 5 = 105, inside row 3, which is radio3.
  Click({20, 10 + 30 * 3 + 5});
  EXPECT_EQ(SendMessage(radio3, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
  EXPECT_EQ(SendMessage(radio1, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
  EXPECT_EQ(SendMessage(radio2, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
  EXPECT_EQ(SendMessage(outside, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED)); // another group
  // Asked from the middle of the group, so the search has to go back to radio1 as well as forward,
  // and stop before outside.
  EXPECT_EQ(win::GroupOf(radio2), (std::vector<HWND>{radio1, radio2, radio3}));

  // A plain check box leaves its check to the program.
  Click({20, 10 + 30 * 5 + 5});
  EXPECT_EQ(SendMessage(plain, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
  // The handler refers to the local seen, so it must go before the test returns.
  log_.handler = nullptr;
}

TEST_F(Button, StylesAndDialogCodes)
{
  struct Case {
    DWORD style;
    LRESULT code;
  } cases[] = {
      {BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
      {BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
      {BS_OWNERDRAW, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
      {BS_AUTORADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
      {BS_RADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
      {BS_AUTOCHECKBOX, DLGC_BUTTON},
      {BS_GROUPBOX, DLGC_STATIC},
  };
  for (const Case& c : cases) {
    HWND button = Make(c.style, 1);
    // The style is printed on failure, as all the cases share this line.
    EXPECT_EQ(SendMessage(button, WM_GETDLGCODE, 0, 0), c.code) << c.style;
    DestroyWindow(button);
  }

  // BM_SETSTYLE switches between the plain and the default look, and never
  // turns an owner-drawn button into another kind.
  HWND push = Make(BS_PUSHBUTTON | BS_CENTER, 1);
  // The new style has no BS_CENTER, so the low word must end up as BS_DEFPUSHBUTTON alone.
  SendMessage(push, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_EQ(GetWindowLong(push, GWL_STYLE) & 0xFFFF, static_cast<LONG>(BS_DEFPUSHBUTTON));
  // The window styles in the high word have to survive the change.
  EXPECT_NE(GetWindowLong(push, GWL_STYLE) & WS_VISIBLE, 0);
  HWND owner = Make(BS_OWNERDRAW | BS_CENTER | BS_VCENTER, 2, 1);
  SendMessage(owner, BM_SETSTYLE, BS_DEFPUSHBUTTON | BS_CENTER | BS_VCENTER, TRUE);
  EXPECT_EQ(GetWindowLong(owner, GWL_STYLE) & 0xFFFF, static_cast<LONG>(BS_OWNERDRAW | BS_CENTER | BS_VCENTER));
  // A subclassed push button is made owner-drawn by ORing 0xB into its style.
  SetWindowLong(push, GWL_STYLE, GetWindowLong(push, GWL_STYLE) | 0xB);
  // The style was BS_DEFPUSHBUTTON, 1, and 1 | 0xB is 0xB, BS_OWNERDRAW. The answer must follow
  // the style as it is now, not the kind the button was made with.
  EXPECT_EQ(SendMessage(push, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
}

TEST_F(Button, GroupBoxesAndStaticsLetClicksThrough)
{
  Make(BS_GROUPBOX, 20);
  HWND label = Make(SS_LEFT, 21, 1, "Static");
  // Spelled in capitals because window class names ignore case.
  HWND notify = Make(SS_NOTIFY, 22, 2, "STATIC");
  char name[16];
  GetClassName(label, name, sizeof name);
  EXPECT_STREQ(name, "Static");
  // The three points fall in rows 0, 1 and 2. The group box and the plain static are passed over
  // for the parent behind them, while SS_NOTIFY makes a static take the mouse.
  EXPECT_EQ(WindowFromPoint({20, 20}), parent_);
  EXPECT_EQ(WindowFromPoint({20, 45}), parent_);
  EXPECT_EQ(WindowFromPoint({20, 75}), notify);
  EXPECT_EQ(SendMessage(label, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

TEST_F(Button, DestroyedInsideItsClick)
{
  HWND button = Make(BS_AUTOCHECKBOX, 30);
  // The button dies inside its own SendMessage to the parent, so its click code returns to a
  // window that no longer exists.
  log_.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
      DestroyWindow(button);
    return std::nullopt;
  };
  Click({20, 20});
  // Keys sent after the button is gone must not bring trouble either.
  win::InjectKey(VK_SPACE, true, " ");
  win::InjectKey(VK_SPACE, false);
  PumpAll();
  log_.handler = nullptr;
  EXPECT_FALSE(IsWindow(button));
  // A capture left on the dead window would swallow later mouse input.
  EXPECT_EQ(GetCapture(), nullptr);
}
