// The up-down control: two arrow buttons, stacked, that step a position
// through its range without wrapping and repeat while held. The parent hears
// WM_VSCROLL with the new position in the high word for every change and at
// the end of every press; the focus stays where it was on a click.
#include "platform/win/CommonControlHelpers.h"
#include "platform/win/ControlState.h"
#include "platform/win/Input.h"
#include "platform/win/Paint.h"
#include "platform/win/Surfaces.h"
#include "platform/win/Timers.h"

#include <algorithm>

namespace win {

namespace {

constexpr UINT_PTR kRepeatTimer = 1;

enum class Arrow { None, Up, Down };

// The range may run backwards: max may be below min. Code that uses the two therefore sorts them
// first, and pos lies between the smaller and the larger.
struct UpDownState {
  int min = 0;
  int max = 100;
  int pos = 0;
  Arrow pressed = Arrow::None;
  bool inside = false; // the pointer is over the pressed arrow
  bool keyHeld = false;
};
using UpDownStates = ControlStates<UpDownState>;

// An odd height gives its spare row to the lower arrow: a client area 21 high splits into rows 0
// to 9 and 10 to 20.
RECT ArrowRect(HWND window, Arrow arrow)
{
  RECT client{};
  GetClientRect(window, &client);
  const LONG half = client.bottom / 2;
  return arrow == Arrow::Up ? RECT{0, 0, client.right, half} : RECT{0, half, client.right, client.bottom};
}

// PtInRect leaves out the right and bottom edges, so the row where the halves meet belongs to Down
// alone.
Arrow ArrowAt(HWND window, POINT at)
{
  for (Arrow a : {Arrow::Up, Arrow::Down}) {
    const RECT r = ArrowRect(window, a);
    if (PtInRect(&r, at))
      return a;
  }
  return Arrow::None;
}

// The parent may destroy the control while it handles the message, so the result tells whether the
// window still exists. A negative position travels as its 16-bit pattern: -1 arrives as 0xFFFF in
// the high word.
bool Scroll(HWND window, WORD code, int pos)
{
  HWND parent = GetParent(window);
  if (parent)
    SendMessage(parent, WM_VSCROLL, MAKEWPARAM(code, static_cast<WORD>(static_cast<SHORT>(pos))),
                reinterpret_cast<LPARAM>(window));
  return IsWindow(window) != FALSE;
}

// One step; the parent hears of it only when the position moved.
bool Step(HWND window, UpDownState& s, Arrow arrow)
{
  const int low = std::min(s.min, s.max);
  const int high = std::max(s.min, s.max);
  // Up adds 1 even when the range is reversed. At pos 100 in the range 0 to 100, 101 clamps back
  // to 100 and no message goes out.
  const int to = std::clamp(s.pos + (arrow == Arrow::Up ? 1 : -1), low, high);
  if (to == s.pos)
    return true;
  // Stored before the message is sent, so that a parent asking for UDM_GETPOS in its handler gets
  // the new position.
  s.pos = to;
  return Scroll(window, SB_THUMBPOSITION, s.pos);
}

void EndPress(HWND window, UpDownState& s)
{
  KillTimer(window, kRepeatTimer);
  // Cleared before the capture is released: the WM_CAPTURECHANGED that follows then finds no press
  // and does not end it a second time.
  s.pressed = Arrow::None;
  InvalidateRect(window, nullptr, FALSE);
  if (GetCapture() == window)
    ReleaseCapture();
  Scroll(window, SB_ENDSCROLL, s.pos);
}

void PaintUpDown(HWND window, const UpDownState& s)
{
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc)
    return;
  for (Arrow a : {Arrow::Up, Arrow::Down}) {
    RECT r = ArrowRect(window, a);
    const UINT pushed = s.pressed == a && s.inside ? DFCS_PUSHED : 0u;
    DrawFrameControl(dc, &r, DFC_SCROLL, (a == Arrow::Up ? DFCS_SCROLLUP : DFCS_SCROLLDOWN) | pushed);
  }
  EndPaint(window, &paint);
}

// The shared pointer keeps the state alive until this call returns, even if a parent destroys the
// control in the middle of a step.
LRESULT UpDownProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  const std::shared_ptr<UpDownState> state = UpDownStates::ForMessage(window, message);
  if (!state || message == WM_NCCREATE || message == WM_NCDESTROY)
    return DefWindowProc(window, message, wParam, lParam);
  UpDownState& s = *state;
  switch (message) {
  case UDM_SETRANGE:
    // The low word is max and the high word min, both signed: 0xFFFB0032 sets the range from -5 to
    // 50. Neither this nor UDM_SETPOS notifies the parent.
    s.max = static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lParam)));
    s.min = static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lParam)));
    s.pos = std::clamp(s.pos, std::min(s.min, s.max), std::max(s.min, s.max));
    return 0;
  case UDM_SETPOS: {
    const int old = s.pos;
    s.pos = std::clamp<int>(static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lParam))), std::min(s.min, s.max),
                            std::max(s.min, s.max));
    return static_cast<WORD>(static_cast<SHORT>(old));
  }
  case UDM_GETPOS:
    return static_cast<WORD>(static_cast<SHORT>(s.pos));
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK: {
    const Arrow arrow = ArrowAt(window, PointOf(lParam));
    if (arrow == Arrow::None || s.pressed != Arrow::None)
      return 0;
    SetCapture(window);
    s.pressed = arrow;
    s.inside = true;
    InvalidateRect(window, nullptr, FALSE);
    // The step runs the parent's handler, which may destroy the control or end the press. The
    // timer starts only if neither happened.
    if (Step(window, s, arrow) && s.pressed == arrow)
      SetTimer(window, kRepeatTimer, kScrollFirstRepeat, nullptr);
    return 0;
  }
  case WM_MOUSEMOVE:
    if (s.pressed != Arrow::None) {
      // The capture keeps moves coming from outside the window. Leaving the arrow pauses the steps
      // but not the timer, so coming back resumes them.
      const bool inside = ArrowAt(window, PointOf(lParam)) == s.pressed;
      if (inside != s.inside) {
        s.inside = inside;
        InvalidateRect(window, nullptr, FALSE);
      }
    }
    return 0;
  case WM_TIMER:
    if (wParam == kRepeatTimer) {
      if (s.pressed == Arrow::None) {
        KillTimer(window, kRepeatTimer);
        return 0;
      }
      // Setting the same timer id again replaces the longer first delay with the repeat interval.
      // It comes before the step, after which the window may be gone.
      SetTimer(window, kRepeatTimer, kScrollRepeat, nullptr);
      if (s.inside)
        Step(window, s, s.pressed);
      return 0;
    }
    break;
  case WM_LBUTTONUP:
    if (s.pressed != Arrow::None)
      EndPress(window, s);
    return 0;
  case WM_CAPTURECHANGED:
  case WM_CANCELMODE:
    // For WM_CAPTURECHANGED lParam is the window that gains the capture, so the control taking it
    // again does not end the press.
    if (s.pressed != Arrow::None && reinterpret_cast<HWND>(lParam) != window)
      EndPress(window, s);
    return 0;
  case WM_GETDLGCODE:
    return (GetWindowLong(window, GWL_STYLE) & UDS_ARROWKEYS) ? DLGC_WANTARROWS : 0;
  case WM_KEYDOWN:
    if ((GetWindowLong(window, GWL_STYLE) & UDS_ARROWKEYS) && (wParam == VK_UP || wParam == VK_DOWN) &&
        s.pressed == Arrow::None) {
      // Set even when the position is at its limit, so the key's release still reports
      // SB_ENDSCROLL.
      s.keyHeld = true;
      Step(window, s, wParam == VK_UP ? Arrow::Up : Arrow::Down);
    }
    return 0;
  case WM_KEYUP:
    if (s.keyHeld && (wParam == VK_UP || wParam == VK_DOWN)) {
      s.keyHeld = false;
      Scroll(window, SB_ENDSCROLL, s.pos);
    }
    return 0;
  case WM_ERASEBKGND:
    // The two arrows cover the whole client area, so erasing first would only flicker.
    return 1;
  case WM_PAINT:
    PaintUpDown(window, s);
    return 0;
  default:
    break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

} // namespace

void RegisterUpDownClass()
{
  WNDCLASS wc{};
  // With CS_DBLCLKS the second of two quick clicks arrives as WM_LBUTTONDBLCLK, which the
  // procedure treats as another press. The redraw styles repaint both arrows on a resize, since
  // their rectangles depend on the client size.
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = UpDownProc;
  wc.lpszClassName = "msctls_updown32";
  RegisterClass(&wc);
}

} // namespace win
