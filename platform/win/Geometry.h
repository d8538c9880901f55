// Window frames, showing, minimising and maximising, placements and the size
// limits of windows.
//
// Frames at 96 DPI: WS_BORDER one line; a dialog frame (WS_DLGFRAME without
// WS_BORDER, or WS_EX_DLGMODALFRAME) of SM_CXDLGFRAME; WS_THICKFRAME a sizing
// border of SM_CXFRAME; WS_CAPTION a caption bar of SM_CYCAPTION
// (SM_CYSMCAPTION for tool windows) inside the border; WS_EX_CLIENTEDGE two
// more pixels and WS_EX_STATICEDGE one more around the client area; inside
// those edges WS_VSCROLL puts a window bar of SM_CXVSCROLL on the right and
// WS_HSCROLL one of SM_CYHSCROLL along the bottom, with a box where they meet.
#pragma once

#include "platform/base/ShowCommands.h"
#include "platform/win/Messages.h"
#include "platform/win/UserTypes.h"

constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_ICONERASEBKGND = 0x0027;
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_GETICON = 0x007F;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_NCCALCSIZE = 0x0083;
constexpr UINT WM_NCPAINT = 0x0085;

constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

struct WINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};
static_assert(sizeof(WINDOWPLACEMENT) == 44);

// Grows a client rectangle to the window rectangle of the style's frame.
// WS_VSCROLL and WS_HSCROLL add nothing: the window bars are the caller's to
// allow for, as on Windows.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);

// Showing a hidden top-level window activates it, except with SW_SHOWNA and
// SW_SHOWNOACTIVATE; SW_SHOW of a visible window changes nothing. Maximising
// fills the work area (the parent's client area for a child), minimising
// puts the window out of sight; both keep the normal rectangle that
// SW_RESTORE and SW_SHOWNORMAL return to. WM_SHOWWINDOW comes when the
// visibility changes. Returns whether the window was visible.
BOOL ShowWindow(HWND window, int command);
BOOL IsIconic(HWND window);
BOOL IsZoomed(HWND window);

// In screen coordinates for top-level windows (in the parent's client
// coordinates for children). The show command is SW_SHOWMINIMIZED,
// SW_SHOWMAXIMIZED or SW_SHOWNORMAL.
BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);
// Keeps the normal rectangle (held to the track sizes for a window with a
// sizing border), then applies the show command as ShowWindow does (0 hides).
BOOL SetWindowPlacement(HWND window, const WINDOWPLACEMENT* placement);
