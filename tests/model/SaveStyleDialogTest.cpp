// look/save-style.png: the Save Style dialog with a name typed and the
// question whether to replace that preset over it.
#include "tests/model/SaveStyleScene.h"

#include "platform/gdi/GdiObjects.h"
#include "platform/win/Surfaces.h"
#include "tests/platform/LookPng.h"
#include "tests/platform/win/PictureCrop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

TEST(SaveStyleDialog, Look)
{
  win::Picture picture;
  RECT area{}, dialogRect{}, questionRect{}, edit{}, ownerRect{};
  EXPECT_EQ(save_style_scene::Show([&](HWND dialog, HWND question) {
              GetWindowRect(dialog, &dialogRect);
              GetWindowRect(question, &questionRect);
              GetWindowRect(GetWindow(dialog, GW_OWNER), &ownerRect);
              area = {std::min(dialogRect.left, questionRect.left), std::min(dialogRect.top, questionRect.top),
                      std::max(dialogRect.right, questionRect.right), std::max(dialogRect.bottom, questionRect.bottom)};
              GetWindowRect(GetDlgItem(dialog, IDC_STYLE_NAME), &edit);
              picture = win_test::Crop(win::RenderScreen(), area);
            }),
            IDCANCEL);
  ASSERT_GT(picture.width, 0);
  const std::string dir = QUILLIX_LOOK_DIR;
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(WriteLookPng(dir + "/save-style.png", picture.width, picture.height, picture.pixels));

  // The dialog sits over the middle of the main window it was opened from,
  // and the question over the middle of the dialog, which shows the end of
  // the name's edit beside it.
  ASSERT_GT(ownerRect.right, ownerRect.left);
  EXPECT_NEAR((dialogRect.left + dialogRect.right) / 2, (ownerRect.left + ownerRect.right) / 2, 1);
  EXPECT_NEAR((dialogRect.top + dialogRect.bottom) / 2, (ownerRect.top + ownerRect.bottom) / 2, 1);
  EXPECT_NEAR((questionRect.left + questionRect.right) / 2, (dialogRect.left + dialogRect.right) / 2, 1);
  EXPECT_NEAR((questionRect.top + questionRect.bottom) / 2, (dialogRect.top + dialogRect.bottom) / 2, 1);
  ASSERT_GT(edit.right - 3, questionRect.right);
  const std::uint32_t bgrx =
      picture.pixels.at(static_cast<std::size_t>((edit.top + edit.bottom) / 2 - area.top) * picture.width +
                        static_cast<std::size_t>(edit.right - 3 - area.left));
  EXPECT_EQ(RGB((bgrx >> 16) & 0xFF, (bgrx >> 8) & 0xFF, bgrx & 0xFF), GetSysColor(COLOR_WINDOW));
}

} // namespace
