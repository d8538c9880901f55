// Mouse and keyboard input, the capture, the cursor, the mouse hook, focus,
// activation and enabling.
//
// Input enters through the injection calls at the end (tests and the display
// back end use the same ones) and waits in the queue of the thread whose
// window gets it. Mouse input goes to the capture window when there is one,
// else to the window under the point; keys go to the focus window of the
// active window's thread (the active window itself when nothing has the
// focus), and so does the wheel.
#pragma once

#include "platform/win/Messages.h"
#include "platform/win/UserTypes.h"
#include "platform/win/VirtualKeys.h"

#include <string_view>

constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCLBUTTONUP = 0x00A2;
constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_SYSDEADCHAR = 0x0107;
constexpr UINT WM_KEYLAST = 0x0108;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSELAST = 0x020A;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_QUERYNEWPALETTE = 0x030F;
constexpr UINT WM_PALETTECHANGED = 0x0311;

// What MsgWaitForMultipleObjects also wakes for.
constexpr DWORD QS_KEY = 0x0001;
constexpr DWORD QS_MOUSEMOVE = 0x0002;
constexpr DWORD QS_MOUSEBUTTON = 0x0004;
constexpr DWORD QS_PAINT = 0x0020;

// Hit-test codes.
constexpr LRESULT HTTRANSPARENT = -1;
constexpr LRESULT HTNOWHERE = 0;
constexpr LRESULT HTCLIENT = 1;
constexpr LRESULT HTCAPTION = 2;
constexpr LRESULT HTSYSMENU = 3;
constexpr LRESULT HTHSCROLL = 6;
constexpr LRESULT HTVSCROLL = 7;
constexpr LRESULT HTMINBUTTON = 8;
constexpr LRESULT HTMAXBUTTON = 9;
constexpr LRESULT HTLEFT = 10;
constexpr LRESULT HTRIGHT = 11;
constexpr LRESULT HTTOP = 12;
constexpr LRESULT HTTOPLEFT = 13;
constexpr LRESULT HTTOPRIGHT = 14;
constexpr LRESULT HTBOTTOM = 15;
constexpr LRESULT HTBOTTOMLEFT = 16;
constexpr LRESULT HTBOTTOMRIGHT = 17;
constexpr LRESULT HTBORDER = 18;
constexpr LRESULT HTCLOSE = 20;

// Mouse message wParam.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr int WHEEL_DELTA = 120;

// WM_ACTIVATE and WM_MOUSEACTIVATE.
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM WA_CLICKACTIVE = 2;
constexpr LRESULT MA_ACTIVATE = 1;
constexpr LRESULT MA_NOACTIVATE = 3;

// WM_SYSCOMMAND; compare wParam & 0xFFF0.
constexpr WPARAM SC_SIZE = 0xF000;
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_RESTORE = 0xF120;

// The cursor point and time of the message this thread retrieved last.
DWORD GetMessagePos();
LONG GetMessageTime();

// Key state as of this thread's last retrieved input message (high bit:
// down; low bit: toggled), and as it is now.
SHORT GetKeyState(int virtualKey);
SHORT GetAsyncKeyState(int virtualKey);

// WM_KEYDOWN gives WM_CHAR, WM_SYSKEYDOWN gives WM_SYSCHAR, retrieved next:
// one per byte of the key's UTF-8 text. The text is what the display's
// keyboard mapping gave with the key, else the US layout's (Shift, Ctrl with
// a letter as control codes 1 to 26, Space, Enter 13, Backspace 8, Tab 9,
// Escape 27). TRUE when characters were queued.
BOOL TranslateMessage(const MSG* msg);

// The window that gets all mouse input (as client messages), for windows of
// the calling thread. Returns the previous capture window of this thread.
// The window losing the capture gets WM_CAPTURECHANGED with the new one in
// lParam; hiding or destroying the capture window releases it.
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
// Null unless the capture window belongs to the calling thread.
HWND GetCapture();

// Returns the previous cursor. Headless the shown cursor is only recorded.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
BOOL GetCursorPos(POINT* point);

// The deepest visible window under a screen point in z-order, skipping
// disabled children and windows that answer WM_NCHITTEST with HTTRANSPARENT;
// the desktop window outside every window.
HWND WindowFromPoint(POINT point);

// Only for windows of the calling thread: sends WM_KILLFOCUS to the old
// focus window (the new one in wParam) and WM_SETFOCUS to the new one (the
// old one in wParam), activating its top-level window first. Returns the old
// focus window. Null takes the focus away.
HWND SetFocus(HWND window);
HWND GetFocus();

// Top-level windows of the calling thread. The window losing the activation
// gets WM_NCACTIVATE(FALSE) and WM_ACTIVATE(WA_INACTIVE), the new one
// WM_NCACTIVATE(TRUE) and WM_ACTIVATE(WA_ACTIVE), each naming the other in
// lParam; when the application was not active, every top-level window hears
// WM_ACTIVATEAPP(TRUE) first.
HWND SetActiveWindow(HWND window);
HWND GetActiveWindow();
// The owned popup of `window` that was active last, or `window` itself.
HWND GetLastActivePopup(HWND window);

// From any thread: disabling sends WM_CANCELMODE first; the style changes at
// once and WM_ENABLE goes to the window on its own thread. Returns whether
// the window was disabled before.
BOOL EnableWindow(HWND window, BOOL enable);

// Headless the beeps are counted (win::BeepCount).
BOOL MessageBeep(UINT type);

// The thread hooks.
constexpr int WH_KEYBOARD = 2;
constexpr int WH_CALLWNDPROC = 4;
constexpr int WH_MOUSE = 7;
constexpr int HC_ACTION = 0;
constexpr int HC_NOREMOVE = 3;
struct HHOOK__;
using HHOOK = HHOOK__*;
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);
struct MOUSEHOOKSTRUCT {
  POINT pt;
  HWND hwnd;
  UINT wHitTestCode;
  std::uintptr_t dwExtraInfo;
};
struct CWPSTRUCT {
  LPARAM lParam;
  WPARAM wParam;
  UINT message;
  HWND hwnd;
};
// On the calling thread only (`threadId` 0 or its own id):
// - WH_MOUSE sees each mouse message (in wParam, with a MOUSEHOOKSTRUCT in
//   lParam) before GetMessage or PeekMessage returns it, with HC_NOREMOVE for
//   a peek that leaves it queued; a non-zero answer discards the message.
// - WH_KEYBOARD sees each key message the same way, with the virtual key in
//   wParam and the message's key data in lParam (bit 31 set on a release).
// - WH_CALLWNDPROC sees each sent message (a CWPSTRUCT in lParam; wParam
//   non-zero when the sender is this thread) before the window procedure
//   does; its answer is ignored.
// The newest hook of a kind is called first and reaches the older ones
// through CallNextHookEx. A thread's hooks go when it ends.
HHOOK SetWindowsHookEx(int kind, HOOKPROC procedure, HINSTANCE module, DWORD threadId);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
BOOL UnhookWindowsHookEx(HHOOK hook);

namespace win {

enum class MouseButton { Left, Right, Middle };

// The pointer moved to a screen point.
void InjectMouseMove(POINT screen);
// The display says the pointer came over one of our windows at a screen
// point. Where the pointer has not moved and the window under it has had its
// move already (windows appearing under a still pointer get one from the
// layer itself), nothing; otherwise a move.
void InjectPointerEntered(POINT screen);
void InjectMouseButton(MouseButton button, bool down);
// `delta` in multiples of WHEEL_DELTA per notch, positive away from the user.
void InjectMouseWheel(int delta);
// `text` is what the display's keyboard mapping gives for the key (UTF-8);
// empty: the US layout decides.
void InjectKey(WORD virtualKey, bool down, std::string_view text = {});
// Another program took the activation (false), or one of ours was chosen.
void InjectAppActivation(bool active);

int BeepCount();

} // namespace win
