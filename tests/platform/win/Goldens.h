// Look pictures of the window layer: written under the build folder on every
// run and compared with a golden in tests/platform/win/golden. Pictures with
// text are compared within a tolerance; the goldens were made with the
// FreeType and DejaVu versions their .versions file names, and on other
// versions the comparison fails naming both. Small pictures without text are
// compared pixel for pixel. After a deliberate change of the look, rewrite
// them with
//   QUILLIX_REWRITE_GOLDENS=1 build/tests/win_tests --gtest_filter='*Look*'
#pragma once

#include "../LookPng.h"
#include "PictureCrop.h"

#include "platform/gdi/Fonts.h"
#include "platform/win/Surfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace win_test {

inline std::string LookPath(const std::string& name)
{
  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  return std::string(QUILLIX_LOOK_DIR) + "/" + name + ".png";
}

inline void WriteLook(const std::string& name, const win::Picture& picture)
{
  ASSERT_TRUE(WriteLookPng(LookPath(name), picture.width, picture.height, picture.pixels)) << name;
}

// Compares with the golden `name`.png, leaving out the rectangles in
// `ignored`; a pixel may differ by `tolerance` levels in each channel (text
// is anti-aliased).
inline void ExpectMatchesGolden(const std::string& name, const win::Picture& picture, int tolerance,
                                const std::vector<RECT>& ignored = {})
{
  const std::string dir = QUILLIX_GOLDEN_DIR;
  const std::string golden = dir + "/" + name + ".png";
  const std::string versionsFile = dir + "/" + name + ".versions";
  const std::string versions = gdi::FreeTypeVersion() + ", fonts-dejavu-core " + gdi::DejaVuVersion();
  std::vector<std::uint32_t> pixels = picture.pixels;
  for (auto& p : pixels)
    p &= 0x00FFFFFF;
  if (std::getenv("QUILLIX_REWRITE_GOLDENS")) {
    ASSERT_TRUE(WriteLookPng(golden, picture.width, picture.height, pixels));
    std::ofstream(versionsFile) << versions << "\n";
    return;
  }
  const std::string rewrite = "QUILLIX_REWRITE_GOLDENS=1 build/tests/win_tests --gtest_filter='*Look*'";
  std::ifstream versionsIn(versionsFile);
  std::string goldenVersions;
  std::getline(versionsIn, goldenVersions);
  ASSERT_EQ(goldenVersions, versions) << "the golden " << name << " was made with " << goldenVersions
                                      << "; after a deliberate change, rewrite it with " << rewrite;
  int width = 0, height = 0;
  std::vector<std::uint32_t> expected;
  ASSERT_TRUE(ReadLookPng(golden, &width, &height, &expected)) << golden << "; make it with " << rewrite;
  ASSERT_EQ(width, picture.width);
  ASSERT_EQ(height, picture.height);
  int misses = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * width + x;
      if (pixels[at] == expected[at])
        continue;
      bool skip = false;
      for (const RECT& r : ignored)
        skip = skip || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
      for (int shift = 0; !skip && shift < 24; shift += 8) {
        const int d = static_cast<int>((pixels[at] >> shift) & 0xFF) - static_cast<int>((expected[at] >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) {
          ++misses;
          break;
        }
      }
    }
  }
  EXPECT_EQ(misses, 0) << name << " differs from its golden by more than " << tolerance << " levels; see "
                       << LookPath(name);
}

inline COLORREF PixelAt(const win::Picture& picture, int x, int y)
{
  const std::uint32_t p = picture.pixels.at(static_cast<std::size_t>(y) * picture.width + x);
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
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
  int width = 0, height = 0;
  std::vector<std::uint32_t> expected;
  ASSERT_TRUE(ReadLookPng(golden, &width, &height, &expected)) << golden;
  ASSERT_EQ(width, picture.width) << name;
  ASSERT_EQ(height, picture.height) << name;
  int misses = 0;
  for (std::size_t i = 0; i < expected.size(); ++i)
    misses += (expected[i] & 0xFFFFFF) != (picture.pixels[i] & 0xFFFFFF);
  EXPECT_EQ(misses, 0) << name << " differs from its golden; see " << look;
}

} // namespace win_test
