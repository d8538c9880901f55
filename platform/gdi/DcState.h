// A DC's drawing state: colours, background mode, current position, viewport
// origin and clip. Every setter returns the previous value.
#pragma once

#include "platform/gdi/GdiTypes.h"

#include <vector>

// CLR_INVALID for an invalid DC.
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
// TRANSPARENT or OPAQUE; 0 for an invalid DC or another mode.
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL GetCurrentPositionEx(HDC dc, POINT* position);

// Logical (0, 0) lands on device pixel (x, y).
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL GetViewportOrgEx(HDC dc, POINT* origin);

// The smallest rectangle around what may be drawn, in logical coordinates
// (clamped to the 32-bit range), and NULLREGION, SIMPLEREGION or
// COMPLEXREGION; REGION_ERROR for an invalid DC.
int GetClipBox(HDC dc, RECT* rect);
// Takes a logical rectangle out of the clip; the region kind left.
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
// Keeps the clip to what lies inside a logical rectangle; the region kind
// left.
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);

// Pushes the DC's selected objects, colours, modes, position, origin and clip
// onto its own stack; the depth of the stack (1 for the first save), 0 on
// failure.
int SaveDC(HDC dc);
// Pops back to the state saved at `level` (as SaveDC answered it), or with a
// negative level that many saves back (-1: the newest); that state and the
// later ones leave the stack. FALSE when there is no such saved state.
BOOL RestoreDC(HDC dc, int level);

namespace gdi {

// For the window layer: a DC drawing into `surface` (a bitmap it keeps
// alive), with logical (0, 0) at `deviceOrigin` and drawing limited to the
// visible rectangles (device pixels). Released with ReleaseSurfaceDc; its
// bitmap cannot be changed by SelectObject.
HDC CreateSurfaceDc(HBITMAP surface, POINT deviceOrigin, const std::vector<RECT>& visible);
BOOL ReleaseSurfaceDc(HDC dc);

} // namespace gdi
