// Measuring and drawing text in the DC's font. Text is UTF-8: measuring,
// wrapping, prefixes and ellipses work on whole characters, and a byte that
// is not well-formed UTF-8 draws as U+FFFD.
#pragma once

#include "platform/gdi/GdiTypes.h"

// tmHeight = tmAscent + tmDescent; tmInternalLeading the cell less the
// character height.
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics);
// cx the sum of the characters' advances, cy tmHeight. A count of -1 is not
// accepted here (as with GDI): pass the byte count.
BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int count, SIZE* size);
// The reference point is the top-left of the text cell; OPAQUE fills the cell
// with the background colour. The current position is neither used nor
// moved. No prefix processing.
BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int count);

// Draws formatted text in a rectangle and returns its height. A count of -1
// means a NUL-terminated text. `&` underlines the next character and `&&` is
// one ampersand (DT_NOPREFIX shows `&` as it is, DT_HIDEPREFIX removes the
// prefixes and draws no underline). Without DT_SINGLELINE, "\n" and "\r\n"
// break lines and DT_WORDBREAK wraps at spaces; DT_VCENTER (and DT_BOTTOM)
// act only with DT_SINGLELINE. DT_END_ELLIPSIS ends a line that does not fit
// with "..." so that it fits (the caller's text is not changed). Drawing is
// clipped to the rectangle unless DT_NOCLIP. DT_CALCRECT draws nothing and
// leaves the left and top edges: one line, or lines broken only at line
// breaks, set the right edge to the widest line and the bottom to the text's
// height; wrapped lines set the bottom and keep the width unless one word is
// wider.
int DrawText(HDC dc, LPCSTR text, int count, RECT* rect, UINT format);

inline BOOL GetTextMetricsA(HDC dc, TEXTMETRIC* metrics)
{
  return GetTextMetrics(dc, metrics);
}
inline BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size)
{
  return GetTextExtentPoint32(dc, text, count, size);
}
inline BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count)
{
  return TextOut(dc, x, y, text, count);
}
inline int DrawTextA(HDC dc, LPCSTR text, int count, RECT* rect, UINT format)
{
  return DrawText(dc, text, count, rect, format);
}
