// The main window in look/main-window.png (batch mode: 50 photos, one
// selected, its preview with a frame and a shadow, the Resize page), in
// look/main-window-gallery.png (gallery mode: "GG", no Background page),
// with its system menu open in look/system-menu.png, and with the style
// popup over the shipped presets in look/style-popup.png: look at them.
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
#include <vector>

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
  // What the finished job and the loop's pass after it left.
  const Image* shown = scene.Dialog()->GetPreview()->GetImage();
  EXPECT_EQ(option_pages_test::TextOf(scene.Dialog().Control(IDC_RESULT_SIZE)),
            "Result Size: " + std::to_string(shown->GetWidth()) + "x" + std::to_string(shown->GetHeight()));
  const std::string status = option_pages_test::TextOf(scene.Dialog().Control(IDC_STATUS_LINE));
  EXPECT_EQ(status.rfind("Files opened: 50   Selected: 1", 0), 0u) << status;
  for (int id : {IDC_SAVE_AS, IDC_MAIL, IDC_STYLE_BUTTON})
    EXPECT_TRUE(::IsWindowEnabled(scene.Dialog().Control(id))) << id;
  const win::Picture picture = win::RenderWindow(window);
  ASSERT_GT(picture.width, 0);
  WriteLook("main-window.png", picture);
  main_window_scene::ExpectPageUnderTheTabs(picture, window, scene.Dialog()->GetOptionsSheet());
}

// Screen rectangles of the dialog's visible children other than `except`.
std::vector<RECT> ChildRects(HWND dialog, HWND except)
{
  std::vector<RECT> rects;
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    RECT r{};
    if (child != except && ::IsWindowVisible(child) && ::GetWindowRect(child, &r))
      rects.push_back(r);
  }
  return rects;
}

int LineHeight(HWND window)
{
  HDC dc = ::GetDC(window);
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessage(window, WM_GETFONT, 0, 0)));
  TEXTMETRIC metrics{};
  ::GetTextMetrics(dc, &metrics);
  ::SelectObject(dc, old);
  ::ReleaseDC(window, dc);
  return metrics.tmHeight;
}

TEST_F(MainWindowLook, GroupBoxesShowTheFaceAndTheZoomBoxItsField)
{
  Scene scene(false);
  ASSERT_TRUE(scene.Previewed());
  HWND dialog = scene.Window();
  const win::Picture picture = win::RenderWindow(dialog);
  ASSERT_GT(picture.width, 0);
  const option_pages_test::PictureReader read(picture, dialog);
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);

  // Inside each group box's frame, wherever none of the dialog's controls
  // stands, the dialog's face shows as it does around the box.
  for (UINT id : {IDC_HELP_GROUP, IDC_ZOOM_GROUP, IDC_ACTIONS_GROUP, IDC_STYLE_GROUP}) {
    SCOPED_TRACE(id);
    HWND group = scene.Dialog().Control(id);
    ASSERT_TRUE(::IsWindowVisible(group));
    const std::vector<RECT> others = ChildRects(dialog, group);
    RECT client{};
    ::GetClientRect(group, &client);
    int looked = 0, wrong = 0;
    for (int y = LineHeight(group) + 2; y < client.bottom - 3; ++y) {
      for (int x = 3; x < client.right - 3; ++x) {
        POINT at{x, y};
        ::ClientToScreen(group, &at);
        if (std::any_of(others.begin(), others.end(), [&](const RECT& r) { return ::PtInRect(&r, at) != FALSE; }))
          continue;
        ++looked;
        wrong += read.At(group, x, y) != face ? 1 : 0;
      }
    }
    EXPECT_GT(looked, 0);
    EXPECT_EQ(wrong, 0) << "of " << looked;
  }

  // The zoom box: its field stands out from the face, and its edit shows
  // the zoom as text.
  HWND box = scene.Dialog().Control(IDC_ZOOM_BOX);
  HWND edit = ::GetWindow(box, GW_CHILD);
  ASSERT_NE(edit, nullptr);
  EXPECT_FALSE(option_pages_test::TextOf(box).empty());
  EXPECT_EQ(read.At(box, 1, 1), ::GetSysColor(COLOR_WINDOW));
  RECT field{};
  ::GetClientRect(edit, &field);
  // Smoothed text: its dark cores count.
  int inked = 0;
  for (int y = field.top; y < field.bottom; ++y) {
    for (int x = field.left; x < field.right; ++x) {
      const COLORREF c = read.At(edit, x, y);
      inked += GetRValue(c) < 0x60 && GetGValue(c) < 0x60 && GetBValue(c) < 0x60 ? 1 : 0;
    }
  }
  EXPECT_GT(inked, 4);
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
  main_window_scene::ExpectPageUnderTheTabs(picture, scene.Window(), scene.Dialog()->GetOptionsSheet());
}

// Switching modes takes the Background tab away and gives it back: the rows
// of tabs change, and the page follows them each time
// (look/options-sheet-batch.png, look/options-sheet-gallery.png).
TEST_F(MainWindowLook, OptionsSheetPageFollowsTheTabRowsInBothModes)
{
  main_dlg_test::MainDialog dialog;
  ASSERT_TRUE(dialog.Created());
  COptionsSheet& sheet = dialog->GetOptionsSheet();
  auto displayTop = [&sheet] {
    RECT display{};
    sheet.GetTabControl()->GetWindowRect(&display);
    sheet.GetTabControl()->AdjustRect(FALSE, &display);
    return display.top;
  };
  const struct {
    bool gallery;
    const char* picture;
  } steps[] = {{false, "options-sheet-batch.png"}, {true, "options-sheet-gallery.png"}, {false, nullptr}};
  LONG tops[2] = {};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.gallery ? "gallery" : "batch");
    if (step.gallery)
      dialog->SetGalleryMode();
    else
      dialog->SetBatchMode();
    main_dlg_test::Pump();
    ASSERT_EQ(sheet.GetPageCount(), step.gallery ? 5 : 6);
    tops[step.gallery ? 1 : 0] = displayTop();
    const win::Picture picture = win::RenderWindow(dialog.Window());
    ASSERT_GT(picture.width, 0);
    main_window_scene::ExpectPageUnderTheTabs(picture, dialog.Window(), sheet);
    if (step.picture) {
      RECT window{};
      RECT area{};
      ::GetWindowRect(dialog.Window(), &window);
      sheet.GetWindowRect(&area);
      ::OffsetRect(&area, -window.left, -window.top);
      WriteLook(step.picture, win_test::Crop(picture, area));
    }
  }
  // Six tabs take two rows, five one: the page area moved each time.
  EXPECT_LT(tops[1], tops[0]);
}

TEST_F(MainWindowLook, SystemMenuOpen)
{
  Scene scene(false);
  win::Picture picture;
  ASSERT_TRUE(main_window_scene::WithSystemMenuOpen(
      scene.Window(), [&](const RECT& area) { picture = win_test::Crop(win::RenderScreen(), area); }));
  ASSERT_GT(picture.width, 0);
  WriteLook("system-menu.png", picture);
}

// Every preset that ships beside the program makes its preview from the
// selected photo in the popup of the style button.
TEST_F(MainWindowLook, StylePopupShowsTheShippedPresets)
{
  main_window_scene::StylePopupScene scene;
  ASSERT_NE(scene.Popup(), nullptr);
  EXPECT_EQ(option_pages_test::TextOf(scene.Popup()), "Pick Up a Style");
  ASSERT_TRUE(scene.Rendered());
  ASSERT_GT(main_window_scene::ShippedPresets::Count(), 0);
  EXPECT_EQ(main_dlg_test::Model().GetPresetCollection().Count(), main_window_scene::ShippedPresets::Count());
  EXPECT_EQ(scene.LoadedCount(), main_window_scene::ShippedPresets::Count());
  const win::Picture picture = win::RenderWindow(scene.Popup());
  ASSERT_GT(picture.width, 0);
  WriteLook("style-popup.png", picture);
}

} // namespace
