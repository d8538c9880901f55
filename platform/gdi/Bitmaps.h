// Making bitmaps to draw into and read from.
#pragma once

#include "platform/gdi/GdiTypes.h"

// A 32-bit bitmap of the given size, all black. Null when `dc` is not a DC
// or a size is not positive.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);

// A bitmap whose pixels the caller reaches through *bits, in the layout the
// header describes: 40-byte header, one plane, BI_RGB, 1, 4, 8, 24 or 32 bits,
// bottom-up for a positive height and top-down for a negative one. 1, 4 and 8
// bits take biClrUsed table entries (all 2^bits when 0); missing entries are
// black. Pixels start at 0. Only DIB_RGB_COLORS and memory of our own (no
// section handle) are supported; *bits is null on failure.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
