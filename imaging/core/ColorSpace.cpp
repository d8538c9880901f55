#include "imaging/core/ColorSpace.h"

void RgbToHls(int r, int g, int b, int& hue, int& saturation, int& lightness)
{
  using colorspace_detail::X16ToByte;
  r *= 16;
  g *= 16;
  b *= 16;
  const int max = std::max({r, g, b});
  const int min = std::min({r, g, b});
  const int d = max - min;
  lightness = X16ToByte((max + min) / 2);
  if (d == 0) {
    hue = 0;
    saturation = 0;
    return;
  }
  // The light half is chosen on the rounded byte, so a lightness of exactly
  // 128 still divides by max + min here, unlike the x16 form.
  const int divisor = lightness > 128 ? 8160 - max - min : max + min;
  saturation = X16ToByte(d * 4080 / divisor);
  hue = X16ToByte(colorspace_detail::HueX16(r, g, b, max, d, true));
}
