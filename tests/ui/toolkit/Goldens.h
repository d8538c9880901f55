// The toolkit's golden pictures, in tests/ui/toolkit/golden. Where glyphs are
// drawn each channel may be 2 levels off and at most 0.5 % of the pixels
// further; the goldens were made with the FreeType and DejaVu versions their
// .versions file names, and on other versions the comparison fails naming
// both. After a deliberate change of the look, rewrite them with
//   QUILLIX_REWRITE_GOLDENS=1 build/tests/toolkit_tests
// and look at them before they are committed.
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

inline void ExpectNearGolden(const std::string& name, int width, int height, const std::vector<std::uint32_t>& pixels)
{
  const std::string golden = std::string(QUILLIX_GOLDEN_DIR) + "/" + name + ".png";
  const std::string versionsFile = std::string(QUILLIX_GOLDEN_DIR) + "/" + name + ".versions";
  const std::string versions = gdi::FreeTypeVersion() + ", fonts-dejavu-core " + gdi::DejaVuVersion();
  if (std::getenv("QUILLIX_REWRITE_GOLDENS")) {
    std::filesystem::create_directories(QUILLIX_GOLDEN_DIR);
    ASSERT_TRUE(WriteLookPng(golden, width, height, pixels));
    std::ofstream(versionsFile) << versions << "\n";
    return;
  }
  std::ifstream versionsIn(versionsFile);
  std::string goldenVersions;
  std::getline(versionsIn, goldenVersions);
  ASSERT_EQ(goldenVersions, versions) << "the golden " << name << " was made with " << goldenVersions
                                      << "; after a deliberate change, rewrite it with QUILLIX_REWRITE_GOLDENS=1";
  int goldenWidth = 0;
  int goldenHeight = 0;
  std::vector<std::uint32_t> expected;
  ASSERT_TRUE(ReadLookPng(golden, &goldenWidth, &goldenHeight, &expected)) << golden;
  ASSERT_EQ(goldenWidth, width) << name;
  ASSERT_EQ(goldenHeight, height) << name;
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

} // namespace toolkit_test
