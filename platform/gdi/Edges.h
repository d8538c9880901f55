// 3-D edges, frame controls, focus rectangles and DrawState, in the colour
// scheme's 3-D colours.
#pragma once

#include "platform/gdi/GdiTypes.h"

// Raised outer line: 3-D light top-left, dark shadow bottom-right; raised
// inner line: highlight and shadow; sunken outer: shadow and highlight;
// sunken inner: dark shadow and 3-D light. Each line is one pixel on each side
// asked for; the bottom and right lines own the corners they share with the
// top and left ones. BF_MIDDLE fills what is inside with the button face,
// BF_ADJUST leaves that inside in *rect.
BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags);

// DFC_SCROLL (arrows, the combo box arrow, the size grip), DFC_CAPTION (close,
// minimise, maximise, restore) and DFC_BUTTON (check box, radio button, push
// button face), each normal, DFCS_PUSHED, DFCS_INACTIVE, DFCS_CHECKED where it
// applies, and DFCS_FLAT (a flat face in a one-pixel shadow frame).
BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state);

// Inverts every other pixel of the rectangle's outline; the same call again
// puts them back.
BOOL DrawFocusRect(HDC dc, const RECT* rect);

// DST_BITMAP only: the bitmap in lData blitted at (x, y), cx by cy (0 for its
// own size), with the DC's text and background colours for a monochrome one.
BOOL DrawState(HDC dc, HBRUSH brush, DRAWSTATEPROC proc, LPARAM lData, WPARAM wData, int x, int y, int cx, int cy,
               UINT flags);
inline BOOL DrawStateA(HDC dc, HBRUSH brush, DRAWSTATEPROC proc, LPARAM lData, WPARAM wData, int x, int y, int cx,
                       int cy, UINT flags)
{
  return DrawState(dc, brush, proc, lData, wData, x, y, cx, cy, flags);
}
