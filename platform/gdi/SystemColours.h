// The fixed colour sets of a true-colour display: the 20 static colours that
// make up the default palette and the reserved ends of the system palette,
// and the 16 colours of a 4-bit colour table.
#pragma once

#include "platform/gdi/GdiTypes.h"

#include <array>

namespace gdi {

// In palette order: the 10 that open the system palette, then the 10 that
// close it.
const std::array<PALETTEENTRY, 20>& StaticColours();

// The colour table of 4-bit bits read from a bitmap that has none of its own:
// black, the six dark colours, light grey, dark grey, the six bright colours
// and white.
const std::array<RGBQUAD, 16>& SixteenColours();

} // namespace gdi

namespace gdi {

// The colour scheme behind GetSysColor: a light, calm one in the colours of
// GTK's default light theme. Index 0 .. 24; anything else is black.
COLORREF SchemeColour(int index);

} // namespace gdi
