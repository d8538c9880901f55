// Colour arithmetic in the hue, lightness and saturation model, with which
// the menus derive their shades from the system colours. A packed value holds
// hue | lightness << 8 | saturation << 16, each a byte (hue 255 is a full
// turn).
#pragma once

#include "platform/gdi/GdiTypes.h"

#include <cstdint>

std::uint32_t ColorToHls(COLORREF color);
COLORREF HlsToColor(std::uint32_t hls);
// Moves lightness and saturation by percents: a positive one that share of
// the way towards 255, a negative one down to (100 + percent) % of the value.
// The hue stays.
COLORREF AdjustColor(COLORREF color, int lightnessPercent, int saturationPercent);
