// Moving pixels between device-independent bitmaps in the caller's memory and
// the bitmaps behind DCs.
#pragma once

#include "platform/gdi/GdiTypes.h"

// Draws a DIB (40-byte header, one plane, BI_RGB, 1, 4, 8, 16, 24 or 32 bits)
// into the bitmap selected into `dc`, scaled by nearest pixel (each
// destination pixel takes the source pixel under its centre).
//
// The source rectangle is in the DIB's own row numbering: ySrc counts rows
// from the first row in memory, which is the bottom row of a bottom-up DIB
// and the top row of a top-down one. Either way the rectangle is drawn
// upright: its top row (the highest-numbered one of a bottom-up DIB) lands on
// the destination's top row.
//
// A negative width or height runs from its origin backwards, the origin
// included (width -3 at x 10 covers x 10, 9, 8); where a source and its
// destination extent differ in sign the picture is mirrored on that axis.
//
// Destination pixels outside the bitmap are clipped; destination pixels whose
// source would lie outside the DIB are left as they were. Colour-table indices
// past the table read as black. 16-bit pixels are 5-5-5 (bit 15 unused); a
// colour table after a 16-bit header only helps palette displays, so it is
// ignored. The fourth byte of 32-bit source pixels is copied into 32-bit
// bitmaps; every other source gives 0 there.
//
// `bits` must hold the whole DIB (|biHeight| padded rows). Only SRCCOPY and
// DIB_RGB_COLORS are supported. Returns |srcHeight|, or 0 when nothing can be
// drawn: invalid DC, a DC without a bitmap to draw into (the screen DC, a
// memory DC holding its stock bitmap), a header it cannot read, zero sizes.
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);

// Reads scan lines start .. start + lines - 1 of a bitmap, numbered in the
// order of the caller's header (from the bottom for a positive biHeight, from
// the top for a negative one), into `bits` as a DIB of 1, 4, 8, 24 or 32 bits
// (BI_RGB, DIB_RGB_COLORS), rows padded to 4 bytes with zeros. biWidth and
// |biHeight| must equal the bitmap's size. Returns the number of lines copied.
//
// Colour table for 1, 4 and 8 bits (biClrUsed entries when that is below
// 2^bits, otherwise 2^bits): a bitmap with a table of the same depth gives its
// own table and indices unchanged; otherwise 1 bit gives black and white,
// 4 bits the 16 standard colours, 8 bits the palette selected into `dc`
// (black past its end), and each pixel takes the nearest entry.
//
// With null `bits` nothing is copied: a biBitCount of 0 asks for the bitmap's
// own format, and the header is filled (biWidth, positive biHeight, one
// plane, biBitCount, BI_RGB, biSizeImage; no colour table); any other valid
// biBitCount gets biSizeImage and the colour table for the caller's size. Both
// return the bitmap's height.
//
// 0 on failure: invalid DC or bitmap, null info, an unsupported header or
// usage, a size mismatch. The bitmap may be selected into a DC while it is
// read, as long as no other thread draws into it meanwhile.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT usage);
