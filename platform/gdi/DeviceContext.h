// Device contexts. Every DC draws into 32-bit BGRX pixels and describes a
// true-colour display at 96 pixels per inch, so the program takes its
// non-palette paths. A memory DC draws into the bitmap selected into it; the
// screen DC from GetDC(NULL) has no pixels of its own yet and draws nothing.
#pragma once

#include "platform/gdi/GdiTypes.h"

// A memory DC (the model DC is only checked when given). It starts with a
// 1 x 1 monochrome stock bitmap, which nothing draws into, and the default
// palette. Null when `like` is not a DC.
HDC CreateCompatibleDC(HDC like);
// For DCs from CreateCompatibleDC only; the bitmap and palette they hold are
// free again afterwards.
BOOL DeleteDC(HDC dc);

// GetDC(NULL) gives a new DC for the screen on each call, so every thread can
// hold its own; windows have no DCs here (null).
HDC GetDC(HWND window);
// 1 when the DC came from GetDC for that window, else 0.
int ReleaseDC(HWND window, HDC dc);

// BITSPIXEL 32, PLANES 1, NUMCOLORS -1, RASTERCAPS without RC_PALETTE,
// LOGPIXELSX/Y 96, SIZEPALETTE 0; other indices and invalid DCs give 0.
// While the low-colour switch below is on, BITSPIXEL is 8 and RASTERCAPS
// has RC_PALETTE.
int GetDeviceCaps(HDC dc, int index);

namespace gdi {

// The window layer gives windows their DCs and the screen its pixels; until
// it has said how, windows have no DCs and the screen reads as nothing.
struct WindowDcHooks {
  HDC (*getDc)(HWND window);
  int (*releaseDc)(HWND window, HDC dc);
  // The composed screen's colour at a screen point; false outside it.
  bool (*readScreen)(int x, int y, COLORREF* colour);
};
void SetWindowDcHooks(const WindowDcHooks& hooks);
// The screen's colour at a point, CLR_INVALID when nothing composes it.
COLORREF ReadScreenPixel(int x, int y);

// Makes every DC describe a 256-colour palette display, so that the drawing
// meant for such displays can be tested; it draws in true colour all the
// same. The program never sets it.
void SetLowColourDisplay(bool on);

} // namespace gdi
