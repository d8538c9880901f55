// Our cursors as the two-colour shapes core X cursors are made of.
#pragma once

#include "platform/gdi/GdiTypes.h"

#include <optional>
#include <vector>

namespace x11 {

// Rows of (width + 7) / 8 bytes, the leftmost pixel in the lowest bit, as
// XCreateBitmapFromData takes them. `source` is 1 where the cursor is dark
// (drawn in the foreground colour, black), `mask` 1 where it shows at all.
struct CursorBits {
  int width = 0;
  int height = 0;
  int hotX = 0;
  int hotY = 0;
  std::vector<unsigned char> source;
  std::vector<unsigned char> mask;
};

// Empty for a handle that is no cursor or icon.
std::optional<CursorBits> CursorBitsOf(HCURSOR cursor);

} // namespace x11
