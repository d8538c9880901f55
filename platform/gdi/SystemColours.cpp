#include "platform/gdi/SystemColours.h"

namespace gdi {

const std::array<PALETTEENTRY, 20>& StaticColours()
{
  static const std::array<PALETTEENTRY, 20> colours = {{
      {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
      {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
      {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
      {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
  }};
  return colours;
}

const std::array<RGBQUAD, 16>& SixteenColours()
{
  // RGBQUAD is blue first.
  static const std::array<RGBQUAD, 16> colours = {{
      {0, 0, 0, 0},
      {0, 0, 128, 0},
      {0, 128, 0, 0},
      {0, 128, 128, 0},
      {128, 0, 0, 0},
      {128, 0, 128, 0},
      {128, 128, 0, 0},
      {192, 192, 192, 0},
      {128, 128, 128, 0},
      {0, 0, 255, 0},
      {0, 255, 0, 0},
      {0, 255, 255, 0},
      {255, 0, 0, 0},
      {255, 0, 255, 0},
      {255, 255, 0, 0},
      {255, 255, 255, 0},
  }};
  return colours;
}

} // namespace gdi
