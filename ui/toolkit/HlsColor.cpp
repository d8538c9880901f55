// The model's fractions are worked as integer ratios, so that a value that
// comes out whole (a grey's lightness, a channel at its extreme) is never cut
// one short by a rounding of its parts.
#include "ui/toolkit/HlsColor.h"

#include <algorithm>

namespace {

using i64 = std::int64_t;

// Hue positions are degrees times 255, lightness and the two bounds m1 and m2
// fractions times 255 * 255.
constexpr i64 kDegree = 255;
constexpr i64 kTurn = 360 * kDegree;
constexpr i64 kUnit = i64{255} * 255;

int HlsHueToChannel(i64 m1, i64 m2, i64 hue)
{
  if (hue > kTurn)
    hue -= kTurn;
  else if (hue < 0)
    hue += kTurn;
  const i64 sixth = 60 * kDegree;
  i64 value = 0; // times kUnit * sixth
  if (hue < sixth)
    value = m1 * sixth + (m2 - m1) * hue;
  else if (hue < 180 * kDegree)
    value = m2 * sixth;
  else if (hue < 240 * kDegree)
    value = m1 * sixth + (m2 - m1) * (240 * kDegree - hue);
  else
    value = m1 * sixth;
  return static_cast<int>(std::clamp<i64>(value * 255 / (kUnit * sixth), 0, 255));
}

int Adjust(int byte, int percent)
{
  if (percent > 0)
    byte += (255 - byte) * percent / 100;
  else if (percent < 0)
    byte = byte * (100 + percent) / 100;
  return std::clamp(byte, 0, 255);
}

} // namespace

std::uint32_t ColorToHls(COLORREF color)
{
  const i64 r = GetRValue(color);
  const i64 g = GetGValue(color);
  const i64 b = GetBValue(color);
  const i64 most = std::max({r, g, b});
  const i64 least = std::min({r, g, b});
  const i64 sum = most + least;
  const i64 spread = most - least;
  const i64 lightness = sum * 255 / 510;
  i64 hue = 0;
  i64 saturation = 0;
  if (spread != 0) {
    saturation = spread * 255 / (sum <= 255 ? sum : 510 - sum);
    // Degrees times the spread; blue wins a tie for the maximum over green,
    // green over red.
    i64 degrees = 0;
    if (b == most)
      degrees = 60 * (4 * spread + r - g);
    else if (g == most)
      degrees = 60 * (2 * spread + b - r);
    else
      degrees = 60 * (6 * spread + g - b);
    if (degrees > 360 * spread)
      degrees -= 360 * spread;
    hue = degrees * 255 / (360 * spread);
  }
  return static_cast<std::uint32_t>(hue) | static_cast<std::uint32_t>(lightness) << 8 |
         static_cast<std::uint32_t>(saturation) << 16;
}

COLORREF HlsToColor(std::uint32_t hls)
{
  const i64 hue = hls & 0xFF;
  const i64 lightness = (hls >> 8) & 0xFF;
  const i64 saturation = (hls >> 16) & 0xFF;
  if (saturation == 0) {
    const auto grey = static_cast<BYTE>(lightness);
    return RGB(grey, grey, grey);
  }
  const i64 m2 =
      lightness > 127 ? lightness * 255 + saturation * 255 - lightness * saturation : lightness * (255 + saturation);
  const i64 m1 = 2 * lightness * 255 - m2;
  const i64 h = hue * 360;
  return RGB(HlsHueToChannel(m1, m2, h + 120 * kDegree), HlsHueToChannel(m1, m2, h),
             HlsHueToChannel(m1, m2, h - 120 * kDegree));
}

COLORREF AdjustColor(COLORREF color, int lightnessPercent, int saturationPercent)
{
  const std::uint32_t hls = ColorToHls(color);
  const auto lightness = static_cast<std::uint32_t>(Adjust(static_cast<int>((hls >> 8) & 0xFF), lightnessPercent));
  const auto saturation = static_cast<std::uint32_t>(Adjust(static_cast<int>((hls >> 16) & 0xFF), saturationPercent));
  return HlsToColor((hls & 0xFF) | lightness << 8 | saturation << 16);
}
