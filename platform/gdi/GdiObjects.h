// Pens, brushes, fonts and the calls that select, delete and describe GDI
// objects.
#pragma once

#include "platform/gdi/GdiTypes.h"

// Selects a bitmap (memory DCs only), pen, brush or font into a DC and
// returns the object of that kind it held. Null when either handle is
// invalid, a bitmap goes into a DC that did not come from CreateCompatibleDC
// or is held by another DC, or the object is of another kind (palettes go
// through SelectPalette).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);

// FALSE for invalid handles, DCs (DeleteDC), icons (DestroyIcon) and objects
// that a DC still holds. Stock and system-colour objects stay and answer TRUE.
BOOL DeleteObject(HGDIOBJ object);

// WHITE_BRUSH, NULL_BRUSH, BLACK_PEN, SYSTEM_FONT (DejaVu Sans Bold at -13),
// DEFAULT_PALETTE (the 20 static colours), DEFAULT_GUI_FONT (DejaVu Sans at
// -11). Other indices give null.
HGDIOBJ GetStockObject(int index);

// The pen (OBJ_PEN), brush, palette, bitmap or font (OBJ_FONT) a DC holds.
HGDIOBJ GetCurrentObject(HDC dc, UINT kind);

// Bitmaps fill a BITMAP (bmHeight positive whatever the row order,
// bmWidthBytes the padded row, bmBits the pixels of a DIB section); fonts a
// LOGFONT as created; pens a LOGPEN; brushes a LOGBRUSH. Returns the size
// written, or that size alone when `out` is null; 0 for other handles or when
// `size` is too small.
int GetObject(HGDIOBJ object, int size, LPVOID out);

// PS_SOLID to PS_DASHDOTDOT; a width below 1 is 1. Dashes apply to one-pixel
// pens, a wider pen is solid. Null for other styles.
HPEN CreatePen(int style, int width, COLORREF colour);
HBRUSH CreateSolidBrush(COLORREF colour);

// The colour scheme, indices COLOR_SCROLLBAR to COLOR_INFOBK; 0 otherwise.
DWORD GetSysColor(int index);
// A shared brush of that colour, which DeleteObject leaves alone; null for
// other indices. FillRect also takes COLOR_x + 1 in the place of a brush.
HBRUSH GetSysColorBrush(int index);

// Null when the face the LOGFONT maps to cannot be loaded.
HFONT CreateFontIndirect(const LOGFONT* logFont);
inline HFONT CreateFontIndirectA(const LOGFONT* logFont)
{
  return CreateFontIndirect(logFont);
}
