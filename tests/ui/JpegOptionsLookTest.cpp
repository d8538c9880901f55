// Dialog 113 over a photograph at quality 10 in look/jpeg-options.png. The
// picture is the decoder's, so there is no golden: look at it.
#include "platform/win/Surfaces.h"
#include "tests/platform/LookPng.h"
#include "tests/platform/win/WinTestSupport.h"
#include "tests/ui/JpegOptionsScenes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(JpegOptionsLook, DialogOverAPhotoAtQualityTen)
{
  win_test::TestClock clock;
  win_test::ResetInput();
  win::Picture picture;
  std::string sizeLine;
  const INT_PTR result = jpeg_options_scene::Show([&](HWND window) {
    sizeLine = loop_script::ItemText(window, IDC_JPEG_FILE_SIZE);
    picture = win::RenderWindow(window);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(sizeLine.rfind("File Size: ", 0), 0u) << sizeLine;
  ASSERT_GT(picture.width, 0);
  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  EXPECT_TRUE(
      WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/jpeg-options.png", picture.width, picture.height, picture.pixels));
  win_test::ResetInput();
}

} // namespace
