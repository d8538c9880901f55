// The toolkit's goldens in tests/ui/toolkit/golden. Pictures with text are
// compared within a tolerance (each channel within 2 levels, at most 0.5 % of
// the pixels further off) and were made with the FreeType and DejaVu
// versions their .versions file names; on other versions the comparison
// fails naming both. Pictures without text compare exactly. After a
// deliberate change of the look, look at the pictures and rewrite the
// goldens with
//   QUILLIX_REWRITE_GOLDENS=1 build/tests/toolkit_tests --gtest_filter='<the look tests>'
#pragma once

#include "../../platform/LookPng.h"

#include "platform/gdi/Fonts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace toolkit_test {

inline bool RewritingGoldens()
{
  return std::getenv("QUILLIX_REWRITE_GOLDENS") != nullptr;
}

inline std::string GoldenPath(const std::string& name, const char* extension)
{
  return std::string(QUILLIX_GOLDEN_DIR) + "/" + name + extension;
}

inline bool ReadGolden(const std::string& name, int width, int height, std::vector<std::uint32_t>* expected)
{
  int goldenWidth = 0;
  int goldenHeight = 0;
  const std::string golden = GoldenPath(name, ".png");
  EXPECT_TRUE(ReadLookPng(golden, &goldenWidth, &goldenHeight, expected)) << golden;
  EXPECT_EQ(goldenWidth, width) << name;
  EXPECT_EQ(goldenHeight, height) << name;
  return goldenWidth == width && goldenHeight == height && expected->size() == static_cast<std::size_t>(width) * height;
}

inline void ExpectNearGolden(const std::string& name, int width, int height, const std::vector<std::uint32_t>& pixels)
{
  const std::string versions = gdi::FreeTypeVersion() + ", fonts-dejavu-core " + gdi::DejaVuVersion();
  if (RewritingGoldens()) {
    std::filesystem::create_directories(QUILLIX_GOLDEN_DIR);
    ASSERT_TRUE(WriteLookPng(GoldenPath(name, ".png"), width, height, pixels));
    std::ofstream(GoldenPath(name, ".versions")) << versions << "\n";
    return;
  }
  std::ifstream versionsIn(GoldenPath(name, ".versions"));
  std::string goldenVersions;
  std::getline(versionsIn, goldenVersions);
  ASSERT_EQ(goldenVersions, versions) << "the golden " << name << " was made with " << goldenVersions;
  std::vector<std::uint32_t> expected;
  if (!ReadGolden(name, width, height, &expected))
    return;
  std::size_t far = 0;
  for (std::size_t i = 0; i < pixels.size(); ++i)
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((pixels[i] >> shift) & 0xFF) - static_cast<int>((expected[i] >> shift) & 0xFF)) >
          2) {
        ++far;
        break;
      }
  EXPECT_LE(far * 200, pixels.size()) << name << ": " << far << " pixels differ";
}

inline void ExpectExactGolden(const std::string& name, int width, int height, const std::vector<std::uint32_t>& pixels)
{
  if (RewritingGoldens()) {
    std::filesystem::create_directories(QUILLIX_GOLDEN_DIR);
    ASSERT_TRUE(WriteLookPng(GoldenPath(name, ".png"), width, height, pixels));
    return;
  }
  std::vector<std::uint32_t> expected;
  if (!ReadGolden(name, width, height, &expected))
    return;
  std::size_t differ = 0;
  for (std::size_t i = 0; i < pixels.size(); ++i)
    differ += (pixels[i] & 0xFFFFFF) != expected[i];
  EXPECT_EQ(differ, 0u) << name << ": " << differ << " pixels differ";
}

} // namespace toolkit_test
