// Handles, structures and constants of our GDI. Values equal the Windows ones
// wherever the program stores, compares or combines them.
#pragma once

#include "platform/base/DibHeaders.h"
#include "platform/base/WinTypes.h"

// Handles are opaque pointers; nothing outside platform/gdi looks behind them.
// Any object handle converts to HGDIOBJ, which is what SelectObject,
// DeleteObject and GetObject take.
struct HDC__;
struct HBITMAP__;
struct HPALETTE__;
using HDC = HDC__*;
using HBITMAP = HBITMAP__*;
using HPALETTE = HPALETTE__*;
using HGDIOBJ = void*;

// Windows are the window layer's; GDI only needs the type for GetDC/ReleaseDC.
struct HWND__;
using HWND = HWND__*;

// What GetObject fills for a bitmap. bmBits is the pixel pointer of a DIB
// section and null for other bitmaps.
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};

struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};

// palNumEntries entries follow the two words; callers allocate room for them.
struct LOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];
};

constexpr WORD kLogPaletteVersion = 0x300;

// Raster operation.
constexpr DWORD SRCCOPY = 0x00CC0020;

// Stock objects.
constexpr int DEFAULT_PALETTE = 15;

// GetDeviceCaps indices and the RASTERCAPS bits.
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int RC_DI_BITMAP = 0x0080;
constexpr int RC_PALETTE = 0x0100;
constexpr int RC_STRETCHDIB = 0x2000;

constexpr UINT GDI_ERROR = 0xFFFFFFFF;

// A colour that a palette device would match against the selected palette.
// A true-colour device draws it as the plain RGB value.
constexpr COLORREF PALETTERGB(BYTE r, BYTE g, BYTE b)
{
  return 0x02000000 | RGB(r, g, b);
}
