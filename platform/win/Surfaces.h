// Surfaces and the paint cycle. Each top-level window has one backing
// surface over its window rectangle; it and its children draw into it
// through DCs limited to what of them shows (WS_CLIPCHILDREN leaves the
// children out of a window's DCs, WS_CLIPSIBLINGS the siblings above it).
// The screen is the visible top-level surfaces in z-order over
// COLOR_BACKGROUND.
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "platform/win/UserTypes.h"

#include <cstdint>
#include <vector>

struct PAINTSTRUCT {
  HDC hdc;
  // TRUE when an erase was asked for and WM_ERASEBKGND did not do it.
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// Sends WM_NCPAINT when the frame wants it and WM_ERASEBKGND when an erase
// is pending, then hands out a client DC clipped to the update region, which
// is validated; rcPaint is its bounding box.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// A DC over the whole window, frame included; released with ReleaseDC.
HDC GetWindowDC(HWND window);
// Moves the pixels of the client area (or of `rect`) by (dx, dy), drawing
// only inside `clip` when given; the uncovered strip is invalidated with
// erasing and an invalid area inside the moved part moves with it. Without a
// rectangle the children move too.
BOOL ScrollWindow(HWND window, int dx, int dy, const RECT* rect, const RECT* clip);

namespace win {

// A 32-bit picture, BGRX words, top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// The window as it shows on its surface: frame, client area and children
// (windows of ours above it left out). Empty for a handle that is no window.
Picture RenderWindow(HWND window);
// The composed screen.
Picture RenderScreen();

} // namespace win
