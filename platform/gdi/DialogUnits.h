// Dialog units: the font-relative coordinates of dialog templates. The base
// units of a template's font are x = (width of "A".."Z" "a".."z" / 26 + 1) / 2
// and y = tmHeight; a template rectangle becomes pixels by
// MulDiv(x, base x, 4) and MulDiv(y, base y, 8).
#pragma once

#include "platform/gdi/GdiTypes.h"

namespace gdi {

struct DialogBaseUnits {
  int x = 0;
  int y = 0;
};

// The LOGFONT of a template's FONT statement: the point size at 96 pixels
// per inch (8 points is -11 pixels).
LOGFONT TemplateFont(int points, const char* face, int weight = FW_NORMAL, bool italic = false);

// False when the font handle is not valid.
bool FontBaseUnits(HFONT font, DialogBaseUnits* units);

// Converts each edge of a template rectangle (left, top, right, bottom in
// dialog units) to pixels.
RECT DialogRectToPixels(const RECT& dialogUnits, const DialogBaseUnits& units);

} // namespace gdi
