// The style popup with captions and sizes, the mask popup with a tinted
// selection and the texture chooser with its bar of numeric edits, each
// next to its anchor button, side by side in look/thumbnail-popups.png.
#include "../platform/LookPng.h"
#include "../platform/win/WinTestSupport.h"
#include "PopupScenes.h"

#include "resources/ProgramResources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(ThumbnailPopupLook, ThreePopupsNextToTheirAnchors)
{
  RegisterProgramResources();
  win::SetScreenSize(1024, 768);
  win::SetWorkArea(RECT{0, 0, 1024, 740});
  win_test::TestClock clock;
  win_test::ResetInput();
  popup_scene::LookScene scene;
  std::vector<win::Picture> tiles;
  std::vector<popup_scene::LookPopup> shown;
  scene.Play([&](popup_scene::LookPopup which, const RECT& area) {
    shown.push_back(which);
    tiles.push_back(popup_scene::CropScreen(win::RenderScreen(), area));
  });
  ASSERT_EQ(shown.size(), static_cast<std::size_t>(popup_scene::kLookPopupCount));
  EXPECT_EQ(CThumbnailPopup::LiveCount(), 0);
  EXPECT_EQ(popup_scene::LiveBars(), 0);
  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  const win::Picture sheet = popup_scene::LookSheet(tiles);
  EXPECT_TRUE(WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/thumbnail-popups.png", sheet.width, sheet.height,
                           sheet.pixels));
  win::SetWorkArea(RECT{});
  win::SetScreenSize(1280, 1024);
  win_test::ResetInput();
}

} // namespace
