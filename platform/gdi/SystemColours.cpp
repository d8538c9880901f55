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

COLORREF SchemeColour(int index)
{
  static constexpr COLORREF scheme[25] = {
      RGB(235, 235, 235), // scroll bar
      RGB(53, 52, 59),    // desktop
      RGB(235, 235, 235), // active caption
      RGB(246, 245, 244), // inactive caption
      RGB(255, 255, 255), // menu
      RGB(255, 255, 255), // window
      RGB(154, 153, 150), // window frame
      RGB(46, 52, 54),    // menu text
      RGB(46, 52, 54),    // window text
      RGB(46, 52, 54),    // caption text
      RGB(205, 199, 194), // active border
      RGB(222, 221, 218), // inactive border
      RGB(246, 245, 244), // application workspace
      RGB(53, 132, 228),  // highlight
      RGB(255, 255, 255), // highlight text
      RGB(246, 245, 244), // button face
      RGB(205, 199, 194), // button shadow
      RGB(146, 149, 149), // grey text
      RGB(46, 52, 54),    // button text
      RGB(146, 149, 149), // inactive caption text
      RGB(255, 255, 255), // button highlight
      RGB(154, 153, 150), // 3-D dark shadow
      RGB(250, 250, 249), // 3-D light
      RGB(46, 52, 54),    // info text
      RGB(252, 252, 252), // info background
  };
  return index >= 0 && index < 25 ? scheme[index] : RGB(0, 0, 0);
}

} // namespace gdi
