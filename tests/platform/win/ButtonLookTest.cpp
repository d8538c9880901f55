// What buttons and statics draw: owner-drawn buttons through WM_DRAWITEM with
// the states and actions of each change, the pushed and default looks, check
// marks, the control colours and greyed text.
#include "WinTestSupport.h"

#include "platform/gdi/Gdi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

using namespace win_test;
using win::MouseButton;

namespace {

// Creates real buttons and statics under a parent window, changes them by messages, style bits or
// injected pointer input, and checks what they draw. Owner-drawn buttons are judged by the
// WM_DRAWITEM calls that reach the parent through log_.handler, the others by their rendered
// pixels. A handler answers the messages a test cares about and returns std::nullopt for the rest.
// Changes that only mark a window for painting need PumpAll or UpdateWindow before the result can
// be read.
class ButtonLook : public ControlTest {
protected:
  HWND Make(const char* className, const char* text, DWORD style, int id, int row = 0)
  {
    // Rows are 30 pixels apart and controls 24 high, so row 0 ends at y = 34 and row 1 begins at
    // 40. For a child window the menu argument carries the control id.
    HWND control = CreateWindowEx(0, className, text, WS_CHILD | WS_VISIBLE | style, 10, 10 + 30 * row, 90, 24, parent_,
                                  reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed creation is
    // recorded here and the test runs on.
    EXPECT_NE(control, nullptr);
    SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    PumpAll();
    return control;
  }
  static win::Picture Pixels(HWND control)
  {
    // Pending painting is carried out first, so the picture shows the control's current state.
    UpdateWindow(control);
    return win::RenderWindow(control);
  }
  static COLORREF At(const win::Picture& p, int x, int y)
  {
    // The picture packs red in the high byte of its 24 colour bits, while a COLORREF has it in the
    // low byte, so the channels are taken apart and put together again before comparing.
    const std::uint32_t v = p.pixels.at(static_cast<std::size_t>(y) * p.width + x);
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
  static int Darkest(const win::Picture& p)
  {
    // The result is the lowest value of any single channel, not a brightness: pure blue counts as
    // 0. An empty picture gives 255.
    int darkest = 255;
    for (std::uint32_t v : p.pixels)
      darkest = std::min(
          {darkest, static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)});
    return darkest;
  }

  // The WM_DRAWITEM calls the parent took, as (action, state).
  std::vector<std::pair<UINT, UINT>> draws_;
  void RecordDrawing()
  {
    log_.handler = [this](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
      if (message != WM_DRAWITEM)
        return std::nullopt;
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      EXPECT_EQ(item->CtlType, ODT_BUTTON);
      EXPECT_NE(item->hDC, nullptr);
      // The structure belongs to the sender of the message, so the two values are copied out and
      // the pointer is not kept.
      draws_.emplace_back(item->itemAction, item->itemState);
      return TRUE;
    };
  }
};

} // namespace

TEST_F(ButtonLook, OwnerDrawnStatesForFocusPushAndDisable)
{
  // Recording starts before the button exists, so that its very first drawing is caught.
  RecordDrawing();
  HWND button = Make("Button", "Drop", BS_OWNERDRAW | BS_CENTER | BS_VCENTER, 5);
  ASSERT_FALSE(draws_.empty());
  EXPECT_EQ(draws_.back(), (std::pair<UINT, UINT>{ODA_DRAWENTIRE, 0u}));
  struct Step {
    const char* what;
    std::function<void()> act;
    std::pair<UINT, UINT> drawn;
  } steps[] = {
      {"focus", [&] { SetFocus(button); }, {ODA_FOCUS, ODS_FOCUS}},
      {"pushed", [&] { SendMessage(button, BM_SETSTATE, TRUE, 0); }, {ODA_SELECT, ODS_SELECTED | ODS_FOCUS}},
      {"released", [&] { SendMessage(button, BM_SETSTATE, FALSE, 0); }, {ODA_SELECT, ODS_FOCUS}},
      {"focus gone", [&] { SetFocus(parent_); }, {ODA_FOCUS, 0}},
      {"disabled", [&] { EnableWindow(button, FALSE); }, {ODA_DRAWENTIRE, ODS_DISABLED}},
  };
  // The steps build on each other: the pushed and released states still carry ODS_FOCUS because
  // the first step gave the button the focus. A step may draw more than once, and only the last
  // drawing is compared.
  for (const Step& step : steps) {
    draws_.clear();
    step.act();
    PumpAll();
    ASSERT_FALSE(draws_.empty()) << step.what;
    EXPECT_EQ(draws_.back(), step.drawn) << step.what;
  }
  // BM_SETSTYLE keeps it owner-drawn, and with the redraw flag it is drawn.
  draws_.clear();
  SendMessage(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_EQ(GetWindowLong(button, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
  // BS_CENTER must survive although the style sent with the message does not contain it.
  EXPECT_EQ(GetWindowLong(button, GWL_STYLE) & BS_CENTER, BS_CENTER);
  // There is no PumpAll before this check, so the redraw has to happen within the BM_SETSTYLE call
  // itself.
  EXPECT_FALSE(draws_.empty());
}

TEST_F(ButtonLook, PushButtonMadeOwnerDrawnByItsStyle)
{
  // A program that ORs 0xB into a push button's style, as a subclassing
  // drop button does, gets WM_DRAWITEM from then on.
  HWND button = Make("Button", "Drop", BS_PUSHBUTTON, 6);
  RecordDrawing();
  const DWORD style = static_cast<DWORD>(GetWindowLong(button, GWL_STYLE));
  // BS_PUSHBUTTON is 0, so adding the bits by OR gives exactly BS_OWNERDRAW; another button type
  // could combine into a different one.
  SetWindowLong(button, GWL_STYLE, static_cast<LONG>(style | BS_OWNERDRAW));
  // Writing the style does not ask for a repaint, so the button is invalidated to be drawn in its
  // new type.
  InvalidateRect(button, nullptr, TRUE);
  PumpAll();
  ASSERT_FALSE(draws_.empty());
  EXPECT_EQ(draws_.back().first, ODA_DRAWENTIRE);
}

TEST_F(ButtonLook, PushedDefaultCheckedAndDisabledLooks)
{
  HWND push = Make("Button", "OK", BS_PUSHBUTTON, 1, 0);
  // A click also brings the focus and its mark. With the focus set beforehand, the pictures differ
  // by the pushed look alone.
  SetFocus(push);
  const win::Picture plain = Pixels(push);
  // The pushed look follows the pointer out of the button and back in.
  win::InjectMouseMove({40, 20});
  // The button covers x from 10 to 100 and y from 10 to 34, so (40, 20) is on it and (300, 200) is
  // well outside.
  win::InjectMouseButton(MouseButton::Left, true);
  PumpAll();
  const win::Picture pushed = Pixels(push);
  EXPECT_NE(pushed.pixels, plain.pixels);
  win::InjectMouseMove({300, 200});
  PumpAll();
  EXPECT_EQ(Pixels(push).pixels, plain.pixels) << "dragged out";
  win::InjectMouseMove({40, 20});
  PumpAll();
  EXPECT_EQ(Pixels(push).pixels, pushed.pixels) << "dragged back in";
  win::InjectMouseMove({300, 200});
  win::InjectMouseButton(MouseButton::Left, false);
  PumpAll();

  // The default button wears a dark outer frame.
  SendMessage(push, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  const win::Picture framed = Pixels(push);
  // The probe is the leftmost column, halfway down the 24-pixel height, where only the outer frame
  // can be.
  EXPECT_EQ(At(framed, 0, 12), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_NE(At(plain, 0, 12), GetSysColor(COLOR_3DDKSHADOW));

  // Disabled text is embossed: no pixel as dark as the button text.
  EnableWindow(push, FALSE);
  EXPECT_GT(Darkest(Pixels(push)), Darkest(plain));

  HWND check = Make("Button", "Check", BS_AUTOCHECKBOX, 2, 1);
  const win::Picture off = Pixels(check);
  SendMessage(check, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_NE(Pixels(check).pixels, off.pixels);
  SendMessage(check, BM_SETCHECK, BST_UNCHECKED, 0);
  EXPECT_EQ(Pixels(check).pixels, off.pixels);
}

TEST_F(ButtonLook, ControlColoursAndGreyedStatics)
{
  const COLORREF tint = RGB(220, 235, 250);
  HBRUSH brush = CreateSolidBrush(tint);
  std::vector<std::pair<UINT, LPARAM>> asked;
  log_.handler = [&](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    if (message != WM_CTLCOLORSTATIC && message != WM_CTLCOLORBTN)
      return std::nullopt;
    asked.emplace_back(message, lParam);
    return reinterpret_cast<LRESULT>(brush);
  };
  struct Case {
    const char* className;
    DWORD style;
    UINT message;
  } cases[] = {
      {"Static", SS_LEFT, WM_CTLCOLORSTATIC},
      {"Button", BS_AUTOCHECKBOX, WM_CTLCOLORSTATIC},
      {"Button", BS_AUTORADIOBUTTON, WM_CTLCOLORSTATIC},
      {"Button", BS_PUSHBUTTON, WM_CTLCOLORBTN},
  };
  int row = 0;
  for (const Case& c : cases) {
    // Creating the control already paints it, so the list is emptied before Make and not after it.
    asked.clear();
    HWND control = Make(c.className, "Tinted", c.style, 10 + row, row);
    ++row;
    const win::Picture p = Pixels(control);
    ASSERT_FALSE(asked.empty()) << c.className << " " << c.style;
    EXPECT_EQ(asked.back(), (std::pair<UINT, LPARAM>{c.message, reinterpret_cast<LPARAM>(control)}));
    // A push button's face covers its background.
    if (c.message == WM_CTLCOLORSTATIC) {
      // The top right corner is far from the mark and the text, so it shows the bare background
      // filled with the brush that the parent returned.
      EXPECT_EQ(At(p, p.width - 1, 0), tint) << c.className << " " << c.style;
    }
  }
  // The handler refers to local variables and tints statics, so it is removed before the label is
  // drawn in its standard colours.
  log_.handler = nullptr;

  // A disabled static greys its text.
  HWND label = Make("Static", "Label", SS_LEFT, 20, 5);
  const int enabledDarkest = Darkest(Pixels(label));
  EnableWindow(label, FALSE);
  PumpAll();
  const int disabledDarkest = Darkest(Pixels(label));
  EXPECT_LT(enabledDarkest, disabledDarkest);
  // The margin of 40 allows for pixels slightly darker than the grey text colour, while black text
  // would still fail.
  EXPECT_GE(disabledDarkest, GetRValue(GetSysColor(COLOR_GRAYTEXT)) - 40);
  DeleteObject(brush);
}

TEST_F(ButtonLook, GroupBoxFillsItsInsideButNotTheControlsItHolds)
{
  // The parent clips its children: only the box can paint its inside.
  SetWindowLong(parent_, GWL_STYLE, static_cast<LONG>(GetWindowLong(parent_, GWL_STYLE) | WS_CLIPCHILDREN));
  const COLORREF tint = RGB(220, 235, 250);
  HBRUSH brush = CreateSolidBrush(tint);
  log_.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message != WM_CTLCOLORSTATIC)
      return std::nullopt;
    return reinterpret_cast<LRESULT>(brush);
  };
  HWND group = CreateWindowEx(0, "Button", "Group", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 10, 10, 200, 120, parent_,
                              reinterpret_cast<HMENU>(static_cast<std::intptr_t>(30)), nullptr, nullptr);
  ASSERT_NE(group, nullptr);
  // The button is a sibling of the group box, not its child, and lies within the box's area.
  // Nothing but the box's own painting can keep its fill off the button.
  HWND button = CreateWindowEx(0, "Button", "Held", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 40, 50, 80, 24, parent_,
                               reinterpret_cast<HMENU>(static_cast<std::intptr_t>(31)), nullptr, nullptr);
  ASSERT_NE(button, nullptr);
  SendMessage(button, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  PumpAll();
  const win::Picture before = Pixels(button);

  // The box alone paints again, after the button.
  InvalidateRect(group, nullptr, TRUE);
  UpdateWindow(group);
  const win::Picture all = win::RenderWindow(parent_);
  // The points lie inside the box, which spans 10 to 210 by 10 to 130, and around the button,
  // which spans 40 to 120 by 50 to 74: left of it, right of it and below it.
  for (POINT inside : {POINT{20, 40}, POINT{200, 120}, POINT{130, 60}, POINT{60, 100}})
    EXPECT_EQ(At(all, inside.x, inside.y), tint) << inside.x << "," << inside.y;
  const win::Picture after = win::RenderWindow(button);
  EXPECT_EQ(after.pixels, before.pixels);
  // Equal pictures would also result if the button had been blank both times, so its dark text is
  // checked as well.
  EXPECT_LT(Darkest(after), 0x60) << "the button's text";
  log_.handler = nullptr;
  DestroyWindow(group);
  DeleteObject(brush);
}
