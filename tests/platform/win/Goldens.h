// Small pictures without text compared pixel for pixel with the goldens in
// tests/platform/win/golden. After a deliberate change of the look, rewrite
// them with
//   QUILLIX_REWRITE_GOLDENS=1 build/tests/win_tests
#pragma once

#include "../LookPng.h"

#include "platform/win/Surfaces.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace win_test {

inline win::Picture Crop(const win::Picture& from, const RECT& r)
{
  win::Picture out{static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top), {}};
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      out.pixels.push_back(from.pixels.at(static_cast<std::size_t>(y) * from.width + x) & 0xFFFFFF);
  return out;
}

inline COLORREF PixelAt(const win::Picture& picture, int x, int y)
{
  const std::uint32_t p = picture.pixels.at(static_cast<std::size_t>(y) * picture.width + x);
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

inline bool ReadGoldenPng(const std::string& path, win::Picture* out)
{
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    return false;
  image.format = PNG_FORMAT_BGRA;
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->pixels.assign(static_cast<std::size_t>(image.width) * image.height, 0);
  if (!png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr))
    return false;
  for (auto& p : out->pixels)
    p &= 0xFFFFFF;
  return true;
}

// The picture equals its golden exactly; it is also written to look/.
inline void ExpectGolden(const std::string& name, const win::Picture& picture)
{
  const std::string golden = std::string(QUILLIX_GOLDEN_DIR) + "/" + name + ".png";
  const std::string look = std::string(QUILLIX_LOOK_DIR) + "/golden-" + name + ".png";
  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  WriteLookPng(look, picture.width, picture.height, picture.pixels);
  if (std::getenv("QUILLIX_REWRITE_GOLDENS")) {
    std::filesystem::create_directories(QUILLIX_GOLDEN_DIR);
    ASSERT_TRUE(WriteLookPng(golden, picture.width, picture.height, picture.pixels));
    return;
  }
  win::Picture expected;
  ASSERT_TRUE(ReadGoldenPng(golden, &expected)) << golden;
  ASSERT_EQ(expected.width, picture.width) << name;
  ASSERT_EQ(expected.height, picture.height) << name;
  int misses = 0;
  for (std::size_t i = 0; i < expected.pixels.size(); ++i)
    misses += (expected.pixels[i] & 0xFFFFFF) != (picture.pixels[i] & 0xFFFFFF);
  EXPECT_EQ(misses, 0) << name << " differs from its golden; see " << look;
}

} // namespace win_test
