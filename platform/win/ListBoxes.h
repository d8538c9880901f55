// What the list box shares with the combo box's dropped list. Nothing outside
// platform/win includes this.
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "platform/win/UserTypes.h"

#include <string>

namespace win {

// The property naming the combo box a dropped list belongs to: the list's
// WM_CTLCOLORLISTBOX goes there instead of to a parent.
inline constexpr const char kListOfCombo[] = "ComboOfList";

// How much of an entry is drawn: long entries are cut where no list could
// show more, on a character boundary, so that a huge entry costs no more to
// draw than a wide one.
int ShownLength(const std::string& text);

// The height of a line of text in `font` (the system font for null).
int FontLineHeight(HFONT font);

// Asks for the list's colours with WM_CTLCOLORLISTBOX and answers the brush
// to fill with, the text and background colours set in `dc`; the window
// colours when the answer is 0.
HBRUSH AskListColours(HWND list, HDC dc);

} // namespace win
