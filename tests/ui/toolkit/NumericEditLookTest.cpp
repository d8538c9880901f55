// The numeric edit's looks against their goldens, cut from the scene that
// look/numeric-edit.png shows: normal, out of range (light red), disabled,
// the in-place bar at 0, 50 and 100 %, and the drop button pressed with the
// popup open at a value. After a deliberate change of the look, look at
// look/numeric-edit.png and rewrite the goldens with
//   QUILLIX_REWRITE_GOLDENS=1 build/tests/toolkit_tests --gtest_filter='NumericEditLook*'
#include "../../platform/LookPng.h"
#include "../../platform/win/PictureCrop.h"
#include "../../platform/win/WinTestSupport.h"
#include "Goldens.h"
#include "NumericEditScene.h"

#include "platform/win/Surfaces.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using numeric_edit_scene::NumericEditScene;

RECT ScreenRect(HWND window)
{
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

void ExpectGoldenArea(const win::Picture& screen, const std::string& name, const RECT& area)
{
  const win::Picture cut = win_test::Crop(screen, area);
  toolkit_test::ExpectNearGolden(name, cut.width, cut.height, cut.pixels);
}

TEST(NumericEditLook, EachLookAgainstItsGolden)
{
  win_test::ResetInput();
  win_test::TestClock clock;
  NumericEditScene scene;
  CNeTrackPopup* popup = scene.OpenPopup(NumericEditScene::kDrag);
  ASSERT_NE(popup, nullptr);
  // The pointer moved 30 pixels right of where the value 60 lay.
  EXPECT_EQ(scene.edits[NumericEditScene::WithPopup].GetPos(), 76);

  const win::Picture screen = win::RenderScreen();
  const win::Picture look = win_test::Crop(screen, scene.LookArea());
  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  ASSERT_TRUE(WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/numeric-edit.png", look.width, look.height, look.pixels));

  const struct {
    const char* name;
    NumericEditScene::Edit edit;
  } goldens[] = {
      {"numeric-edit-normal", NumericEditScene::Normal},
      {"numeric-edit-out-of-range", NumericEditScene::OutOfRange},
      {"numeric-edit-disabled", NumericEditScene::Disabled},
      {"numeric-edit-bar-0", NumericEditScene::BarEmpty},
      {"numeric-edit-bar-50", NumericEditScene::BarHalf},
      {"numeric-edit-bar-100", NumericEditScene::BarFull},
  };
  for (const auto& golden : goldens)
    ExpectGoldenArea(screen, golden.name, ScreenRect(scene.edits[golden.edit].m_hWnd));

  RECT open = ScreenRect(scene.edits[NumericEditScene::WithPopup].m_hWnd);
  const RECT slider = ScreenRect(popup->m_hWnd);
  open = RECT{std::min(open.left, slider.left), open.top, std::max(open.right, slider.right), slider.bottom};
  ExpectGoldenArea(screen, "numeric-edit-popup", open);
}

} // namespace
