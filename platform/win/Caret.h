// The caret: one per thread, owned by a window of that thread. It is drawn by
// inverting its rectangle on the owner's surface, so drawing it twice takes
// it away again. ShowCaret and HideCaret are counted: a caret is made hidden
// and shows once every HideCaret has been matched. A showing caret blinks
// every GetCaretBlinkTime() milliseconds on the clock, and goes away while
// its window paints.
#pragma once

#include "platform/win/UserTypes.h"

// A width of 0 is the border width. The bitmap is not used: every caret is a
// solid block.
BOOL CreateCaret(HWND window, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
// `window` is the owner or null; FALSE for another window or with no caret.
BOOL ShowCaret(HWND window);
BOOL HideCaret(HWND window);
// In the owner's client coordinates.
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(POINT* point);
UINT GetCaretBlinkTime();

namespace win {

// BeginPaint and EndPaint of the caret's owner take it away and bring it
// back, so what the window paints never holds a half-inverted caret.
void CaretPaintBegins(HWND window);
void CaretPaintEnds(HWND window);

} // namespace win
