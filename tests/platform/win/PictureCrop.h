// The part of a rendered picture inside a rectangle, held to the picture.
#pragma once

#include "platform/win/Surfaces.h"

#include <algorithm>
#include <cstddef>

namespace win_test {

inline win::Picture Crop(const win::Picture& from, RECT r)
{
  r.left = std::max<LONG>(0, r.left);
  r.top = std::max<LONG>(0, r.top);
  r.right = std::min<LONG>(from.width, r.right);
  r.bottom = std::min<LONG>(from.height, r.bottom);
  win::Picture out{
      static_cast<int>(std::max<LONG>(0, r.right - r.left)), static_cast<int>(std::max<LONG>(0, r.bottom - r.top)), {}};
  for (LONG y = r.top; y < r.bottom; ++y)
    for (LONG x = r.left; x < r.right; ++x)
      out.pixels.push_back(from.pixels[static_cast<std::size_t>(y) * from.width + x] & 0x00FFFFFF);
  return out;
}

} // namespace win_test
