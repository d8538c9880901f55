// The GDI sampler: every edge and frame control, the system pictures, pens,
// shapes and a text panel, rendered to look/gdi-sampler.png on every run and
// compared with its golden. Shapes, edges and blits must match exactly; text
// may differ by 2 levels per channel. The golden was made with the fonts and
// FreeType named in gdi-sampler.versions; other versions fail with both named.
//
// After a deliberate change, rewrite the golden with
//   QUILLIX_REWRITE_GOLDENS=1 build/tests/gdi_tests --gtest_filter='GdiLook.*'
#include "GdiTestSupport.h"

#include "../GdiSampler.h"
#include "../LookPng.h"

#include "platform/gdi/Fonts.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace gdi_test;

namespace {

using look::kHeight;
using look::kWidth;
using look::Sampler;

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels; // 0xXXRRGGBB
};

bool WritePng(const std::string& path, const Picture& picture)
{
  return WriteLookPng(path, picture.width, picture.height, picture.pixels);
}

bool ReadPng(const std::string& path, Picture* picture)
{
  return ReadLookPng(path, &picture->width, &picture->height, &picture->pixels);
}

std::string CurrentVersions()
{
  return gdi::FreeTypeVersion() + ", fonts-dejavu-core " + gdi::DejaVuVersion();
}

} // namespace

TEST(GdiLook, TheSamplerMatchesItsGolden)
{
  const std::string lookDir = QUILLIX_LOOK_DIR;
  std::filesystem::create_directories(lookDir);
  RegisterProgramResources();
  MemoryCanvas canvas(kWidth, kHeight);
  Sampler sampler(canvas.Dc());
  sampler.Draw();
  Picture picture{kWidth, kHeight, canvas.Pixels()};
  for (auto& p : picture.pixels)
    p &= 0x00FFFFFF;
  ASSERT_TRUE(WritePng(lookDir + "/gdi-sampler.png", picture));

  const std::string golden = std::string(QUILLIX_GOLDEN_DIR) + "/gdi-sampler.png";
  const std::string versionsFile = std::string(QUILLIX_GOLDEN_DIR) + "/gdi-sampler.versions";
  if (std::getenv("QUILLIX_REWRITE_GOLDENS")) {
    ASSERT_TRUE(WritePng(golden, picture));
    std::ofstream(versionsFile) << CurrentVersions() << "\n";
    GTEST_SKIP() << "golden rewritten";
  }
  std::ifstream versionsIn(versionsFile);
  std::string goldenVersions;
  std::getline(versionsIn, goldenVersions);
  const std::string rewrite = "QUILLIX_REWRITE_GOLDENS=1 build/tests/gdi_tests --gtest_filter='GdiLook.*'";
  ASSERT_EQ(goldenVersions, CurrentVersions())
      << "the golden was made with " << goldenVersions << ", this machine has " << CurrentVersions()
      << "; after a deliberate change, rewrite it with " << rewrite;

  Picture expected;
  ASSERT_TRUE(ReadPng(golden, &expected)) << golden << "; make it with " << rewrite;
  ASSERT_EQ(expected.width, picture.width);
  ASSERT_EQ(expected.height, picture.height);
  int exactMisses = 0, textMisses = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::uint32_t a = picture.pixels[static_cast<std::size_t>(y * kWidth + x)];
      const std::uint32_t b = expected.pixels[static_cast<std::size_t>(y * kWidth + x)];
      if (a == b)
        continue;
      const POINT pt{x, y};
      bool inText = false;
      for (const RECT& r : sampler.TextAreas())
        inText = inText || PtInRect(&r, pt);
      if (!inText) {
        ++exactMisses;
        continue;
      }
      for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > 2 || d < -2) {
          ++textMisses;
          break;
        }
      }
    }
  }
  EXPECT_EQ(exactMisses, 0) << "shapes, edges and blits differ from the golden; see " << lookDir << "/gdi-sampler.png";
  EXPECT_EQ(textMisses, 0) << "text differs by more than 2 levels; see " << lookDir << "/gdi-sampler.png";
}
