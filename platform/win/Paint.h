// Update regions and WM_PAINT. A window's update region is a set of
// rectangles in its client coordinates. WM_PAINT is never queued: a thread's
// retrieval makes one, after WM_QUIT and before WM_TIMER, for a visible
// window of the thread whose update region is not empty, a parent before its
// children.
#pragma once

#include "platform/win/Messages.h"
#include "platform/win/UserTypes.h"

constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_ERASEBKGND = 0x0014;

// Class styles: a change of width or height repaints the whole client area.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
// Accepted; they change nothing.
constexpr UINT CS_CLASSDC = 0x0040;
constexpr UINT CS_SAVEBITS = 0x0800;

constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_FRAME = 0x0400;

struct HRGN__;
using HRGN = HRGN__*;

// Adds the rectangle (null: the whole client area), clipped to the client
// area, to the update region; `erase` asks for WM_ERASEBKGND and accumulates.
// The overlapping parts of visible children are invalidated too, unless the
// window has WS_CLIPCHILDREN.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
// Takes the rectangle (null: everything) out of the update region.
BOOL ValidateRect(HWND window, const RECT* rect);
// The bounding box of the update region; FALSE when it is empty.
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);
// Sends WM_PAINT at once to the window and to each of its visible
// descendants whose update region is not empty, parents first.
BOOL UpdateWindow(HWND window);
// RDW_INVALIDATE (with RDW_ERASE) invalidates the rectangle (null: the whole
// client area), RDW_ALLCHILDREN the children also under WS_CLIPCHILDREN;
// RDW_UPDATENOW then paints as UpdateWindow does. The region is not looked
// at.
BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags);
