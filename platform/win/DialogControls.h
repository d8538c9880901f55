// What the common dialogs that build their controls in code share: the
// font their controls use, making a control in that font, and reading a
// control's text.
#pragma once

#include "platform/win/UserTypes.h"

#include <string>

namespace win {

// The dialogs' font (DEFAULT_GUI_FONT).
HFONT DialogFont();

// A visible child control of `dialog` with identifier `id` at `at` (empty:
// placed later), in the dialog font.
HWND MakeDialogControl(HWND dialog, const char* className, const char* text, DWORD style, DWORD exStyle, int id,
                       const RECT& at = RECT{0, 0, 0, 0});

// The whole text of a window, however long.
std::string WindowTextOf(HWND window);

} // namespace win
