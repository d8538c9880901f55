// The program-drawn menus as they show: the open popup against goldens in
// each form (true colour, palette display, the band's width from the profile
// at 0 and at its largest value), with the pixels that say what each form
// is; and look/drawn-menus.png.
#include "../../TempFolder.h"
#include "DrawnMenusLook.h"
#include "Goldens.h"

#include "imaging/pixel/LibraryTables.h"
#include "platform/base/Registry.h"
#include "platform/gdi/Gdi.h"
#include "ui/toolkit/HlsColor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using drawn_menus::DrawnMenusLook;
using drawn_menus::DrawnMenusScene;

COLORREF At(const win::Picture& p, int x, int y)
{
  const std::uint32_t w = p.pixels.at(static_cast<std::size_t>(y) * p.width + x);
  return RGB((w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF);
}

// A settings store of the test's own, holding "XpMenu"/"GradientWidth" when
// a value is given; the menus read it again at their next drawing.
class Profile {
public:
  explicit Profile(std::optional<DWORD> gradientWidth) : folder_("xpmenu-config")
  {
    ::setenv("QUILLIX_CONFIG_DIR", folder_.Path().c_str(), 1);
    ReloadSettingsStore();
    if (gradientWidth) {
      HKEY key = nullptr;
      EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Quillix\\Profile\\XpMenu", 0, nullptr, 0, KEY_WRITE,
                                nullptr, &key, nullptr),
                ERROR_SUCCESS);
      const DWORD value = *gradientWidth;
      EXPECT_EQ(RegSetValueExA(key, "GradientWidth", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
                ERROR_SUCCESS);
      RegCloseKey(key);
    }
    CXpMenu::ReloadGradientWidth();
  }
  ~Profile()
  {
    ::unsetenv("QUILLIX_CONFIG_DIR");
    ReloadSettingsStore();
    CXpMenu::ReloadGradientWidth();
  }
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;

private:
  test_support::TempFolder folder_;
};

class XpMenuLook : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_EQ(InitImagingLibrary(), 0);
    win_test::ResetInput();
  }
  void TearDown() override
  {
    gdi::SetLowColourDisplay(false);
    win_test::PumpAll();
  }

  // The open popup's window with the item at `position` selected, and that
  // item's rectangle in the picture.
  win::Picture Popup(DrawnMenusScene& scene, UINT position, RECT* item = nullptr)
  {
    DrawnMenusLook look(scene);
    win::Picture picture;
    look.Select(position, [&] {
      const std::vector<HWND> open = win::OpenMenuWindows();
      ASSERT_EQ(open.size(), 1u);
      picture = win::RenderWindow(open[0]);
      if (item) {
        RECT frame{};
        GetWindowRect(open[0], &frame);
        ASSERT_TRUE(GetMenuItemRect(nullptr, scene.popup, position, item));
        OffsetRect(item, -frame.left, -frame.top);
      }
    });
    EXPECT_GT(picture.width, 0);
    return picture;
  }

  win_test::TestClock clock_;
};

TEST_F(XpMenuLook, PopupInTrueColour)
{
  const Profile profile(std::nullopt);
  DrawnMenusScene scene;
  RECT selected{};
  const win::Picture popup = Popup(scene, DrawnMenusScene::kPlain, &selected);
  toolkit_test::ExpectNearGolden("xp-menu", popup.width, popup.height, popup.pixels);

  // The selected item: a frame in the highlight colour around a gradient
  // from the band's colour.
  const int middle = (selected.top + selected.bottom) / 2;
  EXPECT_EQ(At(popup, selected.left, middle), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(At(popup, selected.left + 1, middle), kXpMenuBandColor);
  // An item at rest: the band of 30 pixels, then white.
  RECT rest{};
  DrawnMenusLook look(scene);
  look.Select(DrawnMenusScene::kPlain, [&] {
    RECT frame{};
    GetWindowRect(win::OpenMenuWindows().at(0), &frame);
    GetMenuItemRect(nullptr, scene.popup, DrawnMenusScene::kPlain + 1, &rest);
    OffsetRect(&rest, -frame.left, -frame.top);
  });
  const int restMiddle = (rest.top + rest.bottom) / 2;
  // 75 steps over 30 pixels: the first two strips are empty, so the band
  // starts with the third step's colour.
  EXPECT_EQ(At(popup, rest.left, restMiddle), RGB(182, 197, 228));
  EXPECT_NE(At(popup, rest.left + 29, restMiddle), kXpMenuBodyColor);
  EXPECT_EQ(At(popup, rest.left + 30, restMiddle), kXpMenuBodyColor);

  // The disabled item selected keeps its grey text over a greyish gradient.
  RECT disabled{};
  const win::Picture greyed = Popup(scene, DrawnMenusScene::kDisabled, &disabled);
  EXPECT_EQ(At(greyed, disabled.left + 1, (disabled.top + disabled.bottom) / 2),
            AdjustColor(GetSysColor(COLOR_BTNFACE), 73, 0));
  const win::Picture item = drawn_menus::CropScreen(greyed, disabled);
  toolkit_test::ExpectNearGolden("xp-menu-disabled-selected", item.width, item.height, item.pixels);
}

// A palette display gets a flat band of 22 pixels, whatever the profile says.
TEST_F(XpMenuLook, PopupOnAPaletteDisplay)
{
  const Profile profile(DWORD{60});
  DrawnMenusScene scene;
  gdi::SetLowColourDisplay(true);
  RECT selected{};
  const win::Picture popup = Popup(scene, DrawnMenusScene::kPlain, &selected);
  gdi::SetLowColourDisplay(false);
  toolkit_test::ExpectNearGolden("xp-menu-low-colour", popup.width, popup.height, popup.pixels);
  const int below = selected.bottom + 4;
  EXPECT_EQ(At(popup, selected.left, below), AdjustColor(GetSysColor(COLOR_BTNFACE), 20, 0));
  EXPECT_EQ(At(popup, selected.left + 21, below), AdjustColor(GetSysColor(COLOR_BTNFACE), 20, 0));
  EXPECT_EQ(At(popup, selected.left + 22, below), AdjustColor(GetSysColor(COLOR_BTNFACE), 75, 0));
  EXPECT_EQ(At(popup, selected.left + 1, (selected.top + selected.bottom) / 2),
            AdjustColor(GetSysColor(COLOR_HIGHLIGHT), 70, -57));
}

// The profile's band width: 0 takes the band away and leaves the labels
// where they were; the largest unsigned value (-1 stored as a DWORD) fills
// the item and not a pixel more.
TEST_F(XpMenuLook, BandWidthFromTheProfile)
{
  struct Case {
    DWORD width;
    const char* golden;
  } cases[] = {{0, "xp-menu-band-0"}, {0xFFFFFFFF, "xp-menu-band-all"}};
  std::vector<win::Picture> pictures;
  RECT selected{};
  for (const Case& c : cases) {
    const Profile profile(c.width);
    DrawnMenusScene scene;
    pictures.push_back(Popup(scene, DrawnMenusScene::kPlain, &selected));
    EXPECT_EQ(CXpMenu::GetGradientWidth(), c.width);
    toolkit_test::ExpectNearGolden(c.golden, pictures.back().width, pictures.back().height, pictures.back().pixels);
  }
  const win::Picture& none = pictures[0];
  const win::Picture& all = pictures[1];
  ASSERT_EQ(none.width, all.width);
  const int below = selected.bottom + 4;
  const int width = selected.right - selected.left;
  EXPECT_EQ(At(none, selected.left, below), kXpMenuBodyColor);
  EXPECT_EQ(At(all, selected.left, below), kXpMenuBandColor);
  EXPECT_NE(At(all, selected.left + width / 2, below), kXpMenuBodyColor);
  // Past the item, the popup's frame is as it is without a band.
  for (int x = selected.right; x < none.width; ++x)
    EXPECT_EQ(At(all, x, below), At(none, x, below)) << x;
  // The labels start 30 pixels in either way: the same ink in both.
  for (int x = selected.left + 30; x < selected.left + 60; ++x) {
    const bool inkNone = At(none, x, below) != kXpMenuBodyColor;
    EXPECT_TRUE(inkNone || At(all, x, below) != kXpMenuBodyColor) << x;
  }
  for (int x = selected.left; x < selected.left + 30; ++x)
    EXPECT_EQ(At(none, x, below), kXpMenuBodyColor) << x;
}

TEST_F(XpMenuLook, LookPicture)
{
  const Profile profile(std::nullopt);
  DrawnMenusScene scene;
  DrawnMenusLook look(scene);
  std::vector<win::Picture> shots;
  look.Play([&](const char* what) {
    const std::vector<HWND> open = win::OpenMenuWindows();
    EXPECT_EQ(open.size(), std::string(what) == "system menu" ? 1u : 2u) << what;
    shots.push_back(drawn_menus::CropScreen(win::RenderScreen(), win_test::AroundMenus()));
  });
  ASSERT_EQ(shots.size(), 3u);
  const win::Picture sheet = DrawnMenusLook::Sheet(shots);
  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  EXPECT_TRUE(
      WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/drawn-menus.png", sheet.width, sheet.height, sheet.pixels));
}

} // namespace
