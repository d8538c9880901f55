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

// look/preview-notice.png: what the preview says of a photo it could not
// make, a short name and a long one cut in the middle, in the tile of the
// sheet above and in a narrow preview.
TEST(PreviewLook, TheNoticeOfAPhotoThatCannotBeShown)
{
  win_test::TestClock clock;
  struct Tile {
    int width;
    const char* name;
    const char* text;
  };
  const Tile tiles[] = {
      {242, "b.jpg", "The picture cannot be read: No such file or directory"},
      {242, "IMG_20240612_holiday_in_the_mountains_with_the_whole_family_0042.jpg",
       "The picture cannot be read: There is not enough memory to read it"},
      {150, "IMG_20240612_holiday_in_the_mountains_with_the_whole_family_0042.jpg",
       "The picture cannot be read: No such file or directory"},
  };
  constexpr int kHeight = 182;
  constexpr int kGap = 12;
  int width = kGap;
  for (const Tile& t : tiles)
    width += t.width + kGap;
  win::Picture sheet{width, kHeight + 2 * kGap, {}};
  sheet.pixels.assign(static_cast<std::size_t>(sheet.width) * sheet.height, 0xE8E6E3);
  int left = kGap;
  for (const Tile& t : tiles) {
    preview_scene::PreviewScene scene(40, 40, t.width, kHeight);
    ASSERT_NE(scene.preview, nullptr);
    scene.preview->SetNotice(t.name, t.text);
    scene.preview->UpdateWindow();
    const win::Picture shot = win::RenderWindow(scene.preview->m_hWnd);
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x)
        sheet.pixels[static_cast<std::size_t>(kGap + y) * sheet.width + left + x] =
            shot.pixels[static_cast<std::size_t>(y) * shot.width + x];
    left += t.width + kGap;
  }
  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  ASSERT_TRUE(
      WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/preview-notice.png", sheet.width, sheet.height, sheet.pixels));
}

} // namespace
