// Copying pixels between DCs with a raster operation: SRCCOPY, SRCAND,
// SRCPAINT and PATCOPY (and BLACKNESS, WHITENESS, DSTINVERT for the layer's
// own drawing). Any two DCs may take part, whatever the depths of their
// bitmaps. A monochrome bitmap (CreateBitmap with one plane and one bit)
// converts as GDI does: into colour, 0 bits take the destination's text
// colour and 1 bits its background colour; from colour, pixels equal to the
// source's background colour become 1. Source pixels outside the source's
// bitmap leave the destination as it was.
#pragma once

#include "platform/gdi/GdiTypes.h"

constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
constexpr DWORD DSTINVERT = 0x00550009;

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSrc, int ySrc, DWORD rop);
// Nearest pixel: each destination pixel takes the source pixel under its
// centre. A negative extent mirrors that axis.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSrc, int ySrc, int srcWidth,
                int srcHeight, DWORD rop);
// PATCOPY fills with the DC's brush.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);

// One plane of 1 bit (monochrome, 0 black and 1 white) or 32 bits; `bits`,
// when given, holds rows padded to 2 bytes, top row first. Null for other
// formats or sizes that do not fit.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits);
