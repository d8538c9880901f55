// Pixels, lines and shapes in GDI's pixel conventions: a line leaves out its
// end point; Rectangle and Ellipse outline inside right - 1 and bottom - 1
// with the pen and fill with the brush; FillRect covers left .. right - 1 by
// top .. bottom - 1. One-pixel pens follow their dash style (dash 18 on 6
// off, dot 3 on 3 off, dash-dot 9-6-3-6, dash-dot-dot 9-3-3-3-3-3; the gaps
// take the background colour in OPAQUE mode); a wider pen draws a solid band
// of its width centred on the line, the extra pixel of an even width on the
// left or top.
#pragma once

#include "platform/gdi/GdiTypes.h"

// The previous colour; CLR_INVALID outside the clip or surface.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
COLORREF GetPixel(HDC dc, int x, int y);

// From the current position to (x, y), which becomes the current position.
BOOL LineTo(HDC dc, int x, int y);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);

// `brush` may also be a system colour as COLOR_x + 1.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// The rectangle's one-pixel border, inside it, in the brush.
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);

namespace gdi {

// The colour a brush handle fills with, including COLOR_x + 1; false for a
// hollow or invalid brush.
bool BrushColour(HBRUSH brush, COLORREF* colour);

} // namespace gdi
