// The main window in look/main-window.png (batch mode: 50 photos, one
// selected, its preview with a frame and a shadow, the Resize page), in
// look/main-window-gallery.png (gallery mode: "GG", no Background page), and
// with its system menu open in look/system-menu.png: look at them.
#include "MainWindowScenes.h"

#include "platform/win/Menus.h"
#include "platform/win/Surfaces.h"
#include "tests/platform/LookPng.h"
#include "tests/platform/win/PictureCrop.h"
#include "tests/platform/win/WinTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

using main_window_scene::Scene;

void WriteLook(const char* name, const win::Picture& picture)
{
  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  EXPECT_TRUE(WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/" + name, picture.width, picture.height,
                           picture.pixels));
}

class MainWindowLook : public main_dlg_test::MainDlgTest {};

TEST_F(MainWindowLook, BatchMode)
{
  Scene scene(false);
  ASSERT_TRUE(scene.Loaded());
  ASSERT_TRUE(scene.Previewed());
  HWND window = scene.Window();
  EXPECT_TRUE(::IsWindowVisible(scene.Dialog().Control(IDC_GO)));
  EXPECT_FALSE(::IsWindowVisible(scene.Dialog().Control(IDC_GALLERY_GO)));
  EXPECT_EQ(scene.Dialog()->GetOptionsSheet().GetPageCount(), 6);
  EXPECT_EQ(scene.Dialog()->GetOptionsSheet().GetActiveIndex(), 0);
  const win::Picture picture = win::RenderWindow(window);
  ASSERT_GT(picture.width, 0);
  WriteLook("main-window.png", picture);
}

TEST_F(MainWindowLook, GalleryMode)
{
  Scene scene(true);
  ASSERT_TRUE(scene.Previewed());
  EXPECT_FALSE(::IsWindowVisible(scene.Dialog().Control(IDC_GO)));
  EXPECT_TRUE(::IsWindowVisible(scene.Dialog().Control(IDC_GALLERY_GO)));
  EXPECT_EQ(scene.Dialog()->GetOptionsSheet().GetPageCount(), 5);
  const win::Picture picture = win::RenderWindow(scene.Window());
  ASSERT_GT(picture.width, 0);
  WriteLook("main-window-gallery.png", picture);
}

TEST_F(MainWindowLook, SystemMenuOpen)
{
  Scene scene(false);
  HWND window = scene.Window();
  ::SetActiveWindow(window);
  RECT area{};
  ::GetWindowRect(window, &area);
  // The menu opens under the caption's left end: the window's upper left
  // quarter holds it.
  area.right = area.left + (area.right - area.left) / 2;
  area.bottom = area.top + (area.bottom - area.top) / 2;
  win::Picture picture;
  bool open = false;
  loop_script::LoopScript script({[&] {
    // Inside the menu's own loop, once the menu shows.
    HMENU menu = ::GetSystemMenu(window, FALSE);
    const int last = ::GetMenuItemCount(menu) - 1;
    RECT item{};
    if (last < 0 || !::GetMenuItemRect(window, menu, static_cast<UINT>(last), &item))
      return false;
    open = true;
    // The whole menu, however long its items made it.
    area.right = std::max(area.right, item.right + 8);
    area.bottom = std::max(area.bottom, item.bottom + 8);
    picture = win_test::Crop(win::RenderScreen(), area);
    loop_script::Key(VK_ESCAPE);
    return true;
  }});
  // What Alt+Space sends: the menu's own loop runs inside.
  ::SendMessage(window, WM_SYSCOMMAND, SC_KEYMENU, ' ');
  EXPECT_TRUE(script.Finished());
  ASSERT_TRUE(open);
  ASSERT_GT(picture.width, 0);
  WriteLook("system-menu.png", picture);
}

} // namespace
