// A photograph stand-in for the benchmarks: smooth gradients and shading,
// a few hard-edged shapes and fine sensor-like noise, so that neighbouring
// pixels are close but seldom equal. The same pixels on every run.
#pragma once

#include "imaging/core/Image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

inline ErrorResult MakeSyntheticPhoto(Image& image, int width, int height)
{
  ErrorResult result = image.CreateBgr24(width, height, nullptr);
  if (result.IsNot(0))
    return result;
  // Separable pieces, computed once per column and per row.
  std::vector<double> across(static_cast<std::size_t>(width) * 3);
  for (int x = 0; x < width; ++x) {
    const double u = static_cast<double>(x) / width;
    across[x * 3 + 0] = 60 * std::sin(u * 7.0);
    across[x * 3 + 1] = 50 * std::cos(u * 11.0);
    across[x * 3 + 2] = 70 * std::sin(u * 4.0 + 1.0);
  }
  std::uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    const double v = static_cast<double>(y) / height;
    const double down[3] = {40 * std::cos(v * 5.0), 60 * std::sin(v * 9.0 + 0.5), 30 * std::cos(v * 3.0)};
    std::uint8_t* row = nullptr;
    image.GetRow(&row, y);
    for (int x = 0; x < width; ++x) {
      const double u = static_cast<double>(x) / width;
      // Two shapes with hard edges: a disc and a band.
      const double dx = u - 0.35;
      const double dy = v - 0.55;
      const bool disc = dx * dx + dy * dy < 0.04;
      const bool band = std::fabs(u - v * 0.8 - 0.3) < 0.03;
      for (int c = 0; c < 3; ++c) {
        noise = noise * 1664525u + 1013904223u;
        double value = 120 + across[x * 3 + c] + down[c] + static_cast<int>(noise >> 29) - 4;
        if (disc)
          value = 220 - c * 60 + 0.5 * down[c];
        if (band)
          value = 30 + c * 25;
        row[x * 3 + c] = static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
      }
    }
  }
  return result;
}

// A landscape photo of its own colours for photo number `i`: a sky, a field
// and a sun, so that the thumbnails of a list tell photos apart. `grain`
// gives the field a texture, so that it compresses like a photo.
inline Image MakeLandscapePhoto(int i, int width, int height, bool grain)
{
  Image image;
  image.CreateBgr24(width, height, nullptr).GetCode();
  const int r = 60 + (i * 53) % 180, g = 60 + (i * 97) % 180, b = 60 + (i * 31) % 180;
  const int horizon = height * (40 + (i % 5) * 8) / 100;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image.PixelAddress(y, 0, width);
    for (int x = 0; x < width; ++x) {
      const int dx = x - width * 3 / 4, dy = y - height / 4;
      const bool sun = dx * dx + dy * dy < (height / 8) * (height / 8);
      const int texture = grain ? ((x * 7 + y * 13) ^ (x * y)) & 15 : 0;
      std::uint8_t* p = row + static_cast<std::ptrdiff_t>(3) * x;
      if (sun) {
        p[0] = 120, p[1] = 230, p[2] = 250;
      } else if (y < horizon) {
        p[0] = 235, p[1] = static_cast<std::uint8_t>(180 + y * 40 / height);
        p[2] = static_cast<std::uint8_t>(140 + y * 60 / height);
      } else {
        p[0] = static_cast<std::uint8_t>(b + texture), p[1] = static_cast<std::uint8_t>(g + texture);
        p[2] = static_cast<std::uint8_t>(r + texture);
      }
    }
  }
  return image;
}
