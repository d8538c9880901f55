// The colour dialog: a modal dialog of the calling thread with a grid of
// basic colours, a hue and saturation field with a lightness bar beside it,
// the new colour next to the one the dialog started with, Red, Green and
// Blue edits (0 to 255) and an HTML edit (#RRGGBB) kept in step with the
// field, and OK and Cancel. Any colour can be chosen: the field and the
// edits give every RGB value, nothing is dithered.
//
// It runs the platform's own modal loop and no framework pre-translation,
// so a window that takes the capture back whenever its messages are
// pre-translated cannot take the mouse away from it. Tests answer instead
// of a user through SetColorDialogHandler.
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "platform/win/UserTypes.h"

#include <functional>
#include <optional>

// The dialog starts at rgbResult (otherwise at black).
constexpr DWORD CC_RGBINIT = 0x00000001;
// The dialog is always fully open and takes any colour; both flags are
// accepted as the callers pass them.
constexpr DWORD CC_FULLOPEN = 0x00000002;
constexpr DWORD CC_ANYCOLOR = 0x00000100;

struct CHOOSECOLOR {
  HWND hwndOwner = nullptr;
  COLORREF rgbResult = 0;
  DWORD Flags = 0;
};
using CHOOSECOLORA = CHOOSECOLOR;
using LPCHOOSECOLOR = CHOOSECOLOR*;

// Runs the dialog over `choose->hwndOwner` (its top-level window and the
// top of its owner chain disabled meanwhile). TRUE with the colour in
// rgbResult on OK; FALSE, rgbResult untouched, on Cancel, Esc, the close box
// or a WM_QUIT (posted again).
BOOL ChooseColor(LPCHOOSECOLOR choose);
inline BOOL ChooseColorA(LPCHOOSECOLOR choose)
{
  return ChooseColor(choose);
}

struct ColorDialogRequest {
  HWND owner;
  // Where the dialog would start.
  COLORREF initial;
  DWORD flags;
};
// The chosen colour, or nothing for Cancel.
using ColorDialogHandler = std::function<std::optional<COLORREF>(const ColorDialogRequest&)>;
// Every colour dialog goes to `handler` until another is set; an empty one
// brings the real dialog back. Returns the previous handler.
ColorDialogHandler SetColorDialogHandler(ColorDialogHandler handler);

namespace win {

// The colour arithmetic of the field: hue 0..359, saturation and lightness
// 0..kHslTop, whose middle is exact, so that the field's top row holds the
// pure colours.
constexpr int kHslTop = 240;
struct Hsl {
  int hue;
  int saturation;
  int lightness;
};
COLORREF HslToRgb(const Hsl& hsl);
// Greys keep `hueIfGrey`, having no hue of their own.
Hsl RgbToHsl(COLORREF colour, int hueIfGrey);

// "#RRGGBB" or "RRGGBB", hexadecimal digits of either case.
std::optional<COLORREF> ParseHtmlColour(const char* text);

} // namespace win
