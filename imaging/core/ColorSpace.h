// Integer conversions between RGB bytes and the two cylindrical colour models
// the blend modes and the colour similarity tests work in: hue, lightness and
// saturation (HLS), and hue, chroma and luma.
//
// Everything is fixed point. A channel value v in 0..255 is carried as v * 16
// (0..4080), and the hue circle is 4080 units long, 680 per sixth: red at 0,
// green at 1360, blue at 2720. Inputs outside the documented ranges are not
// checked; the callers only ever pass bytes or values these functions made.
//
// The blend rows call all but `RgbToHls` once per pixel, so those live here as
// inline functions; their divisions by constants compile to multiplications.
#pragma once

#include <algorithm>
#include <cstdint>

namespace colorspace_detail {

// x16 value to a byte, halves rounded up.
constexpr int X16ToByte(int x)
{
  return (x + 8) >> 4;
}

// Hue of a colour with d = max - min > 0, channels on the x16 scale. Ties for
// the largest channel go to red, then green. Between magenta and red (red
// largest, blue above green) the HLS model uses its own scaling, which lands
// at most a unit off the plain formula.
inline int HueX16(int r, int g, int b, int max, int d, bool hlsWrap)
{
  if (r == max && g < b) {
    if (hlsWrap)
      return ((g - b) * 960 / d + 5760) * 51 / 72;
    return (g - b) * 680 / d + 4080;
  }
  const int numerator = r == max ? g - b : g == max ? b - r : r - g;
  const int start = r == max ? 0 : g == max ? 1360 : 2720;
  return numerator * 680 / d + start;
}

// One channel of an HLS colour, t being the channel's position on the hue
// circle relative to the colour's hue: ramps up over the first sixth, holds
// m2 for two sixths, ramps down over one and holds m1 for the rest.
inline int HlsChannelX16(int t, int m1, int m2)
{
  const int range = m2 - m1;
  if (t < 680)
    return m1 + range * t * 72 / 48960;
  if (t < 2040)
    return m2;
  if (t < 2720)
    return m1 + range * (3840 - t * 72 / 51) / 960;
  return m1;
}

} // namespace colorspace_detail

// Byte form for the colour similarity tests: hue, saturation and lightness in
// 0..255, hue 0 and 255 both red. A grey has hue and saturation 0.
void RgbToHls(int r, int g, int b, int& hue, int& saturation, int& lightness);

// Hue 0..4079, saturation and lightness 0..4080. A grey has hue and
// saturation 0.
inline void RgbToHls16(int r, int g, int b, int& hue, int& saturation, int& lightness)
{
  r *= 16;
  g *= 16;
  b *= 16;
  const int max = std::max({r, g, b});
  const int min = std::min({r, g, b});
  const int d = max - min;
  lightness = (max + min) >> 1;
  if (d == 0) {
    hue = 0;
    saturation = 0;
    return;
  }
  const int divisor = lightness > 2040 ? 8160 - max - min : max + min;
  saturation = d * 4080 / divisor;
  hue = colorspace_detail::HueX16(r, g, b, max, d, true);
}

// Hue 0..4080 (4080 is red again), saturation and lightness 0..4080.
inline void HlsToRgb16(int hue, int saturation, int lightness, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b)
{
  using colorspace_detail::X16ToByte;
  if (saturation == 0) {
    r = g = b = static_cast<std::uint8_t>(X16ToByte(lightness));
    return;
  }
  const int m2 = lightness < 2040 ? (saturation + 4080) * lightness / 4080
                                  : saturation + lightness - saturation * lightness / 4080;
  const int m1 = 2 * lightness - m2;

  int tr = hue + 1360;
  if (tr > 4080)
    tr -= 4080;
  int tb = hue - 1360;
  if (tb < 0)
    tb += 4080;
  r = static_cast<std::uint8_t>(X16ToByte(colorspace_detail::HlsChannelX16(tr, m1, m2)));
  g = static_cast<std::uint8_t>(X16ToByte(colorspace_detail::HlsChannelX16(hue, m1, m2)));
  b = static_cast<std::uint8_t>(X16ToByte(colorspace_detail::HlsChannelX16(tb, m1, m2)));
}

// Hue 0..4079, or -1 for a grey, which has no hue; chroma and luma 0..4080.
// Luma weighs R, G, B by 0.30, 0.59 and 0.11.
inline void RgbToHueChromaLuma(int r, int g, int b, int& hue, int& chroma, int& luma)
{
  luma = (4800 * r + 9440 * g + 1760 * b) / 1000;
  r *= 16;
  g *= 16;
  b *= 16;
  const int max = std::max({r, g, b});
  const int d = max - std::min({r, g, b});
  chroma = d;
  hue = d == 0 ? -1 : colorspace_detail::HueX16(r, g, b, max, d, false);
}

// The colour of the given hue and chroma whose luma is `luma`. Where that
// colour would leave the RGB cube it is pulled toward the grey of the same
// luma until it fits, so luma wins over chroma. A hue of -1 (or chroma 0)
// gives that grey.
inline void HueChromaLumaToRgb(int hue, int chroma, int luma, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b)
{
  using colorspace_detail::X16ToByte;
  // Hues past the end of the circle carry no colour either; leaving them out
  // here also keeps the fitting step below from dividing by zero.
  if (chroma <= 0 || hue < 0 || hue >= 4080) {
    r = g = b = static_cast<std::uint8_t>(X16ToByte(luma));
    return;
  }
  const int f = hue % 680;
  const int rising = chroma * f / 680;
  const int falling = (680 - f) * chroma / 680;
  int cr = 0, cg = 0, cb = 0;
  switch (hue / 680) {
  case 0:
    cr = chroma;
    cg = rising;
    break;
  case 1:
    cr = falling;
    cg = chroma;
    break;
  case 2:
    cg = chroma;
    cb = rising;
    break;
  case 3:
    cg = falling;
    cb = chroma;
    break;
  case 4:
    cr = rising;
    cb = chroma;
    break;
  default:
    cr = chroma;
    cb = falling;
    break;
  }

  const int k = (300 * cr + 590 * cg + 110 * cb) / 1000;
  if (k > luma) {
    cr = cr * luma / k;
    cg = cg * luma / k;
    cb = cb * luma / k;
  } else {
    const int lift = luma - k;
    cr += lift;
    cg += lift;
    cb += lift;
    const int largest = std::max({cr, cg, cb});
    if (largest > 4080) {
      // largest - luma equals chroma - k, which is positive: k weighs at most
      // 0.7 of the chroma.
      const int span = largest - luma;
      const int room = 4080 - luma;
      const int base = luma - room * luma / span;
      cr = room * cr / span + base;
      cg = room * cg / span + base;
      cb = room * cb / span + base;
    }
  }
  r = static_cast<std::uint8_t>(X16ToByte(cr));
  g = static_cast<std::uint8_t>(X16ToByte(cg));
  b = static_cast<std::uint8_t>(X16ToByte(cb));
}
