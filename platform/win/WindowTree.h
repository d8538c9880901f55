// The window tree: siblings in z-order, the desktop that holds the top-level
// windows, coordinates between windows, and SetWindowPos.
//
// A new child goes below its siblings; a new top-level window goes above the
// others of its band. Top-level windows with WS_EX_TOPMOST form a band above
// all others, and a window stays above the windows that own it.
#pragma once

#include "platform/win/UserTypes.h"

// GetWindow.
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;

// SetWindowPos.
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<std::intptr_t>(1));
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-2));

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
// Set in the flags WM_WINDOWPOSCHANGED carries when the client area kept its
// size or its place.
constexpr UINT SWP_NOCLIENTSIZE = 0x0800;
constexpr UINT SWP_NOCLIENTMOVE = 0x1000;

// WM_SIZE.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// What WM_WINDOWPOSCHANGING (whose handler may change it) and
// WM_WINDOWPOSCHANGED carry in lParam.
struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
};

// The screen as a window: GetWindowRect gives the screen, GW_CHILD the top
// window. A WS_CHILD window of the desktop is a top-level window.
HWND GetDesktopWindow();
// Null where there is no such window.
HWND GetWindow(HWND window, UINT command);
// The first child (in z-order) with the id.
HWND GetDlgItem(HWND dialog, int id);
// Whether `window` is a descendant of `parent` through child windows.
BOOL IsChild(HWND parent, HWND window);
// WS_VISIBLE on the window and on every parent.
BOOL IsWindowVisible(HWND window);
// WS_DISABLED is not set on the window itself.
BOOL IsWindowEnabled(HWND window);
// The class name as registered; returns the bytes copied.
int GetClassName(HWND window, LPSTR buffer, int capacity);

BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
// From the client coordinates of one window to another's (null: the screen).
// The low word of the result is the horizontal shift, the high word the
// vertical one.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);

// Sends WM_WINDOWPOSCHANGING, applies the position, size, z-order and
// visibility it leaves, then sends WM_WINDOWPOSCHANGED. HWND_TOPMOST and
// HWND_NOTOPMOST move a top-level window into or out of the topmost band;
// an insert-after window of another band or container places it at the
// edge of its own band. Negative sizes count as 0.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
