// Selecting, deleting and describing GDI objects.
#pragma once

#include "platform/gdi/GdiTypes.h"

// Selects a bitmap into a memory DC and returns the bitmap it held. Null when
// either handle is invalid, the DC came from GetDC, the bitmap is held by
// another DC, or the object is not a bitmap (palettes go through
// SelectPalette).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);

// Deletes a bitmap or palette. FALSE for invalid handles, for DCs (DeleteDC)
// and for objects that a DC still holds. Stock objects stay and answer TRUE.
BOOL DeleteObject(HGDIOBJ object);

// DEFAULT_PALETTE: the 20 static colours. Other indices give null.
HGDIOBJ GetStockObject(int index);

// For bitmaps: fills a BITMAP (bmHeight positive whatever the row order,
// bmWidthBytes the padded row, bmBits the pixels of a DIB section) and
// returns its size, or returns that size alone when `out` is null. 0 when the
// handle is not a bitmap or `size` is too small.
int GetObject(HGDIOBJ object, int size, LPVOID out);
