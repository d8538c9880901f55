// Small helpers for the web gallery: colours in the HTML notation ("#"
// followed by six hexadecimal digits, red first), used by the template
// descriptions, the model and the toolkit alike.
#pragma once

#include "platform/base/WinTypes.h"

#include <string_view>

// Parses "#RRGGBB" (either letter case) into 0x00BBGGRR and sets `success`.
// Anything else, a sign, a blank or a "0x" inside a pair included, gives 0
// and false.
COLORREF HtmlToColor(std::string_view text, bool& success);
