// look/preview.png: the photo with its transparent hole at several zooms, a
// small picture centred and the progress bar at 40 %.
#include "../platform/LookPng.h"
#include "../platform/win/WinTestSupport.h"
#include "PreviewScenes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(PreviewLook, ZoomStepsCentringAndTheProgressBar)
{
  win_test::TestClock clock;
  const win::Picture sheet = preview_scene::PreviewSheet();
  ASSERT_GT(sheet.width, 0);
  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  ASSERT_TRUE(WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/preview.png", sheet.width, sheet.height, sheet.pixels));
}

} // namespace
