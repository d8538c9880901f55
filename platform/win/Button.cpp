// Buttons of every kind the dialogs use: pushing with the mouse (captured,
// the pushed look following the pointer) or with Space, the check states of
// check boxes and radio buttons, and the default look that BM_SETSTYLE sets.
#include "platform/win/ControlState.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Input.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/WindowTree.h"

namespace win {

namespace {

struct ButtonState {
  WPARAM check = BST_UNCHECKED;
  bool pushed = false;
  bool focused = false;
  // A press in progress, by the mouse or by Space.
  bool mouseDown = false;
  bool spaceDown = false;
  HFONT font = nullptr;
};
using ButtonStates = ControlStates<ButtonState>;

DWORD Kind(HWND window)
{
  return static_cast<DWORD>(GetWindowLong(window, GWL_STYLE)) & BS_TYPEMASK;
}

bool PointInClient(HWND window, LPARAM lParam)
{
  RECT client{};
  GetClientRect(window, &client);
  const int x = static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam)));
  const int y = static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam)));
  return x >= client.left && x < client.right && y >= client.top && y < client.bottom;
}

LRESULT DialogCode(DWORD kind)
{
  switch (kind) {
  case BS_PUSHBUTTON:
  case BS_OWNERDRAW:
    return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
  case BS_DEFPUSHBUTTON:
    return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
  case BS_RADIOBUTTON:
  case BS_AUTORADIOBUTTON:
    return DLGC_BUTTON | DLGC_RADIOBUTTON;
  case BS_GROUPBOX:
    return DLGC_STATIC;
  default:
    return DLGC_BUTTON;
  }
}

void SetPushed(ButtonState& state, bool pushed)
{
  state.pushed = pushed;
}

// The automatic kinds change their check, then the parent hears of the
// click; the button may be gone afterwards.
void Click(HWND window, ButtonState& state)
{
  switch (Kind(window)) {
  case BS_AUTOCHECKBOX:
    state.check = state.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    break;
  case BS_AUTORADIOBUTTON:
    for (HWND other : GroupOf(window)) {
      if (other != window && (static_cast<DWORD>(GetWindowLong(other, GWL_STYLE)) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
        SendMessage(other, BM_SETCHECK, BST_UNCHECKED, 0);
    }
    state.check = BST_CHECKED;
    break;
  default:
    break;
  }
  NotifyParent(window, BN_CLICKED);
}

LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  const std::shared_ptr<ButtonState> state = ButtonStates::ForMessage(window, message);
  if (!state || message == WM_NCCREATE || message == WM_NCDESTROY)
    return DefWindowProc(window, message, wParam, lParam);
  const DWORD kind = Kind(window);
  switch (message) {
  case WM_NCHITTEST:
    if (kind == BS_GROUPBOX)
      return HTTRANSPARENT;
    break;
  case WM_GETDLGCODE:
    return DialogCode(kind);
  case WM_SETFONT:
    state->font = reinterpret_cast<HFONT>(wParam);
    return 0;
  case WM_GETFONT:
    return reinterpret_cast<LRESULT>(state->font);
  case BM_GETCHECK:
    return static_cast<LRESULT>(state->check);
  case BM_SETCHECK:
    if (kind != BS_PUSHBUTTON && kind != BS_DEFPUSHBUTTON && kind != BS_OWNERDRAW && kind != BS_GROUPBOX)
      state->check = wParam & 3;
    return 0;
  case BM_GETSTATE:
    return static_cast<LRESULT>(state->check | (state->pushed ? BST_PUSHED : 0) | (state->focused ? BST_FOCUS : 0));
  case BM_SETSTATE:
    SetPushed(*state, wParam != 0);
    return 0;
  case BM_SETSTYLE: {
    // The kind lives in the low bits; an owner-drawn button stays one.
    DWORD low = static_cast<DWORD>(LOWORD(wParam));
    if (kind == BS_OWNERDRAW)
      low = (low & ~BS_TYPEMASK) | BS_OWNERDRAW;
    const DWORD style = static_cast<DWORD>(GetWindowLong(window, GWL_STYLE));
    SetWindowLong(window, GWL_STYLE, static_cast<LONG>((style & 0xFFFF0000u) | low));
    return 0;
  }
  case WM_SETFOCUS:
    state->focused = true;
    if (DialogCode(kind) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))
      PushButtonFocusChanged(window, true, reinterpret_cast<HWND>(wParam));
    return 0;
  case WM_KILLFOCUS:
    state->focused = false;
    if (DialogCode(kind) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
      PushButtonFocusChanged(window, false, reinterpret_cast<HWND>(wParam));
      if (!IsWindow(window))
        return 0;
    }
    if (state->spaceDown || state->mouseDown) {
      state->spaceDown = false;
      state->mouseDown = false;
      SetPushed(*state, false);
      if (GetCapture() == window)
        ReleaseCapture();
    }
    return 0;
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
    if (kind == BS_GROUPBOX)
      return 0;
    SetCapture(window);
    if (GetFocus() != window)
      SetFocus(window);
    if (!IsWindow(window))
      return 0;
    state->mouseDown = true;
    SetPushed(*state, true);
    return 0;
  case WM_MOUSEMOVE:
    if (state->mouseDown)
      SetPushed(*state, PointInClient(window, lParam));
    return 0;
  case WM_LBUTTONUP:
    if (state->mouseDown) {
      const bool inside = PointInClient(window, lParam);
      state->mouseDown = false;
      SetPushed(*state, false);
      if (GetCapture() == window)
        ReleaseCapture();
      if (inside && IsWindow(window))
        Click(window, *state);
    }
    return 0;
  case WM_CAPTURECHANGED:
    if (state->mouseDown) {
      state->mouseDown = false;
      SetPushed(*state, false);
    }
    return 0;
  case BM_CLICK:
    Click(window, *state);
    return 0;
  case WM_KEYDOWN:
    if (wParam == VK_SPACE && kind != BS_GROUPBOX && !state->mouseDown) {
      state->spaceDown = true;
      SetPushed(*state, true);
    }
    return 0;
  case WM_KEYUP:
    if (wParam == VK_SPACE && state->spaceDown) {
      state->spaceDown = false;
      SetPushed(*state, false);
      Click(window, *state);
    }
    return 0;
  default:
    break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  struct StaticState {
    HFONT font = nullptr;
  };
  using StaticStates = ControlStates<StaticState>;
  const std::shared_ptr<StaticState> state = StaticStates::ForMessage(window, message);
  if (!state || message == WM_NCCREATE || message == WM_NCDESTROY)
    return DefWindowProc(window, message, wParam, lParam);
  switch (message) {
  case WM_NCHITTEST:
    if (!(static_cast<DWORD>(GetWindowLong(window, GWL_STYLE)) & SS_NOTIFY))
      return HTTRANSPARENT;
    break;
  case WM_GETDLGCODE:
    return DLGC_STATIC;
  case WM_SETFONT:
    state->font = reinterpret_cast<HFONT>(wParam);
    return 0;
  case WM_GETFONT:
    return reinterpret_cast<LRESULT>(state->font);
  default:
    break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

} // namespace

std::vector<HWND> GroupOf(HWND button)
{
  HWND first = button;
  while (!(GetWindowLong(first, GWL_STYLE) & WS_GROUP)) {
    HWND previous = GetWindow(first, GW_HWNDPREV);
    if (!previous)
      break;
    first = previous;
  }
  std::vector<HWND> group;
  for (HWND at = first; at; at = GetWindow(at, GW_HWNDNEXT)) {
    if (at != first && (GetWindowLong(at, GWL_STYLE) & WS_GROUP))
      break;
    group.push_back(at);
  }
  return group;
}

void RegisterButtonClasses()
{
  WNDCLASS wc{};
  wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
  wc.lpfnWndProc = ButtonProc;
  wc.lpszClassName = kButtonClass;
  RegisterClass(&wc);
  wc.lpfnWndProc = StaticProc;
  wc.lpszClassName = kStaticClass;
  RegisterClass(&wc);
}

} // namespace win
