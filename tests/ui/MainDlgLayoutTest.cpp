// The main window as it comes up: its controls where template 102 puts them,
// the views and the options sheet over their placeholders, the caption, the
// system menu, the icons and the zoom box.
#include "MainDlgTestSupport.h"

#include "platform/gdi/Icons.h"
#include "platform/win/Menus.h"
#include "ui/toolkit/XpMenu.h"

#include <gtest/gtest.h>

namespace {

using namespace main_dlg_test;

struct Placed {
  int id;
  RECT units;
};

// Template 102's controls that keep their template rectangle (the picture
// buttons take their pictures' size, the views and the sheet their
// placeholders').
constexpr Placed kTemplateControls[] = {
    {IDC_THUMBNAILS, {4, 3, 274, 254}},         {IDC_MAIN_PREVIEW, {283, 3, 423, 110}},
    {IDC_OPTIONS_SHEET, {283, 155, 488, 299}},  {IDC_MIN_SIZE_MARKER, {467, 286, 491, 302}},
    {IDC_STATUS_LINE, {4, 254, 274, 263}},      {IDC_RESULT_SIZE, {283, 110, 423, 119}},
    {IDC_ADD_FOLDER, {4, 268, 74, 282}},        {IDC_ADD_FILES, {24, 285, 94, 299}},
    {IDC_REMOVE_FOLDER, {204, 268, 274, 282}},  {IDC_REMOVE_FILES, {184, 285, 254, 299}},
    {IDC_STYLE_GROUP, {283, 125, 488, 152}},    {IDC_STYLE_BUTTON, {288, 134, 409, 146}},
    {IDC_HELP_GROUP, {429, 5, 488, 35}},        {IDC_ZOOM_GROUP, {429, 42, 488, 86}},
    {IDC_ACTIONS_GROUP, {429, 90, 488, 120}},
};

// The picture buttons: the top-left corner of the template, whatever size
// their picture gives them.
constexpr Placed kPictureButtons[] = {
    {IDC_MOVE_UP, {108, 268, 122, 282}},     {IDC_MOVE_DOWN, {124, 268, 138, 282}},
    {IDC_ROTATE_CCW, {140, 268, 154, 282}},  {IDC_ROTATE_CW, {156, 268, 170, 282}},
    {IDC_SAVE_STYLE, {413, 134, 427, 148}},  {IDC_DELETE_STYLE, {431, 134, 445, 148}},
    {IDC_HELP_BUTTON, {444, 17, 458, 31}},   {IDC_WEB_BUTTON, {462, 17, 476, 31}},
    {IDC_MAIN_ZOOM_OUT, {444, 51, 458, 65}}, {IDC_MAIN_ZOOM_IN, {462, 51, 476, 65}},
    {IDC_SAVE_AS, {434, 102, 448, 116}},     {IDC_MAIL, {451, 102, 466, 117}},
    {IDC_GO, {469, 102, 484, 117}},          {IDC_GALLERY_GO, {469, 102, 484, 117}},
};

class MainDlgLayoutTest : public MainDlgTest {};

TEST_F(MainDlgLayoutTest, ControlsWhereTheTemplatePutsThem)
{
  // A tiny saved rectangle gives the dialog its template size.
  StorePlacement({10, 10, 11, 11, false});
  MainDialog dialog;
  ASSERT_TRUE(dialog.Created());
  for (const Placed& c : kTemplateControls) {
    SCOPED_TRACE(c.id);
    ASSERT_NE(dialog.Control(c.id), nullptr);
    const RECT expected = TemplateRect(*dialog, c.units);
    const RECT actual = ControlRect(*dialog, c.id);
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.top, expected.top);
    // A combo box or a view may keep its own height; the width is the
    // template's for all.
    EXPECT_EQ(actual.right, expected.right);
    EXPECT_EQ(actual.bottom, expected.bottom);
  }
  for (const Placed& c : kPictureButtons) {
    SCOPED_TRACE(c.id);
    ASSERT_NE(dialog.Control(c.id), nullptr);
    const RECT expected = TemplateRect(*dialog, c.units);
    const RECT actual = ControlRect(*dialog, c.id);
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.top, expected.top);
  }
  // The views took their placeholders' places and ids.
  ASSERT_NE(dialog->GetThumbnailView(), nullptr);
  ASSERT_NE(dialog->GetPreview(), nullptr);
  EXPECT_EQ(dialog.Control(IDC_THUMBNAILS), dialog->GetThumbnailView()->GetSafeHwnd());
  EXPECT_EQ(dialog.Control(IDC_MAIN_PREVIEW), dialog->GetPreview()->GetSafeHwnd());
  EXPECT_EQ(dialog.Control(IDC_OPTIONS_SHEET), dialog->GetOptionsSheet().GetSafeHwnd());
}

TEST_F(MainDlgLayoutTest, CaptionMenuIconsAndZoomBox)
{
  MainDialog dialog;
  ASSERT_TRUE(dialog.Created());
  EXPECT_EQ(option_pages_test::TextOf(dialog.Window()), "Quillix 1.8T");

  HMENU system = ::GetSystemMenu(dialog.Window(), FALSE);
  ASSERT_NE(system, nullptr);
  const int count = ::GetMenuItemCount(system);
  ASSERT_GE(count, 2);
  char text[64] = {};
  EXPECT_EQ(::GetMenuItemID(system, count - 1), CMainDlg::kSysAbout);
  ::GetMenuString(system, CMainDlg::kSysAbout, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "&About Quillix...");
  MENUITEMINFO separator{};
  separator.cbSize = sizeof separator;
  separator.fMask = MIIM_TYPE;
  ASSERT_TRUE(::GetMenuItemInfo(system, static_cast<UINT>(count - 2), TRUE, &separator));
  EXPECT_NE(separator.fType & MFT_SEPARATOR, 0u);

  // Both icons, the small one at its own size.
  const auto small = reinterpret_cast<HICON>(dialog->SendMessage(WM_GETICON, ICON_SMALL, 0));
  const auto big = reinterpret_cast<HICON>(dialog->SendMessage(WM_GETICON, ICON_BIG, 0));
  ASSERT_NE(small, nullptr);
  ASSERT_NE(big, nullptr);
  EXPECT_NE(small, big);
  ICONINFO info{};
  ASSERT_TRUE(::GetIconInfo(small, &info));
  BITMAP bitmap{};
  ::GetObject(info.hbmColor, sizeof bitmap, &bitmap);
  EXPECT_EQ(bitmap.bmWidth, 16);
  EXPECT_EQ(bitmap.bmHeight, 16);
  if (info.hbmColor)
    ::DeleteObject(info.hbmColor);
  if (info.hbmMask)
    ::DeleteObject(info.hbmMask);

  HWND box = dialog.Control(IDC_ZOOM_BOX);
  const char* entries[] = {"Fit", "10%", "25%", "33%", "50%", "66%", "100%", "200%", "500%", "1000%"};
  ASSERT_EQ(::SendMessage(box, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(std::size(entries)));
  for (std::size_t i = 0; i < std::size(entries); ++i) {
    char entry[32] = {};
    ::SendMessage(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry));
    EXPECT_STREQ(entry, entries[i]);
  }

  // Menu items with pictures of the dialog's own, gone with the dialog.
  const UINT pictured[] = {IDC_ROTATE_CCW, IDC_ROTATE_CW, IDC_REMOVE_FILES, ID_REMOVE_ALL,
                           CMainDlg::kSysBatchMode, CMainDlg::kSysGalleryMode};
  for (UINT id : pictured) {
    SCOPED_TRACE(id);
    const Image* picture = CXpMenu::FindCommandImage(id);
    ASSERT_NE(picture, nullptr);
    EXPECT_GT(picture->GetWidth(), 0);
  }

  // Enabled by the first finished preview, or by a preset.
  for (int id : {IDC_SAVE_AS, IDC_MAIL, IDC_STYLE_BUTTON, IDC_DELETE_STYLE}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(::IsWindowEnabled(dialog.Control(id)));
  }
  // Neither mode is chosen until the start-up sequence runs.
  EXPECT_FALSE(::IsWindowVisible(dialog.Control(IDC_GO)));
  EXPECT_FALSE(::IsWindowVisible(dialog.Control(IDC_GALLERY_GO)));

  dialog.Destroy();
  for (UINT id : pictured)
    EXPECT_EQ(CXpMenu::FindCommandImage(id), nullptr) << id;
}

} // namespace

namespace {

using namespace main_dlg_test;

TEST_F(MainDlgLayoutTest, ThumbnailMenu)
{
  MainDialog dialog;
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(IDR_THUMBNAIL_MENU));
  HMENU popup = ::GetSubMenu(menu.m_hMenu, 0);
  ASSERT_NE(popup, nullptr);
  struct Item {
    UINT id;  // 0: a separator
    const char* text;
  } items[] = {
      {IDC_ADD_FOLDER, "Add Folder...\tCtrl+F"},
      {IDC_ADD_FILES, "Add Files...\tCtrl+O"},
      {0, ""},
      {IDC_REMOVE_FILES, "Remove Selected"},
      {ID_REMOVE_ALL, "Remove All"},
      {0, ""},
      {IDC_ROTATE_CW, "Rotate Clockwise"},
      {IDC_ROTATE_CCW, "Rotate Counter-clockwise"},
      {ID_SET_GALLERY_NAMES, "Set Gallery Names..."},
  };
  ASSERT_EQ(::GetMenuItemCount(popup), static_cast<int>(std::size(items)));
  for (std::size_t i = 0; i < std::size(items); ++i) {
    SCOPED_TRACE(i);
    char text[64] = {};
    ::GetMenuString(popup, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, items[i].text);
    if (items[i].id) {
      EXPECT_EQ(::GetMenuItemID(popup, static_cast<int>(i)), items[i].id);
    }
  }
}

// Records the commands that reach it instead of running them.
class CommandRecordingMainDlg : public CMainDlg {
public:
  BOOL OnCommand(WPARAM wParam, LPARAM) override
  {
    commands.push_back(LOWORD(wParam));
    return TRUE;
  }
  std::vector<UINT> commands;
};

// The keys of table 166 turn into the main window's commands.
TEST_F(MainDlgLayoutTest, Accelerators)
{
  auto owned = std::make_unique<CommandRecordingMainDlg>();
  CommandRecordingMainDlg* recording = owned.get();
  MainDialog dialog(std::move(owned));
  HACCEL table = dialog->GetAccelerators();
  ASSERT_NE(table, nullptr);
  struct Case {
    WORD key;
    bool control;
    UINT command;  // 0: none
  } cases[] = {
      {'F', true, IDC_ADD_FOLDER}, {'O', true, IDC_ADD_FILES}, {VK_F1, false, IDC_HELP_BUTTON},
      {'F', false, 0},             {'O', false, 0},            {'X', true, 0},
      {VK_F1, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << (c.control ? " with Ctrl" : ""));
    if (c.control) {
      win::InjectKey(VK_CONTROL, true);
      Pump();
    }
    recording->commands.clear();
    MSG key{};
    key.hwnd = dialog.Window();
    key.message = WM_KEYDOWN;
    key.wParam = c.key;
    const bool translated = ::TranslateAccelerator(dialog.Window(), table, &key) != 0;
    if (c.control) {
      win::InjectKey(VK_CONTROL, false);
      Pump();
    }
    EXPECT_EQ(translated, c.command != 0);
    EXPECT_EQ(recording->commands, c.command ? std::vector<UINT>{c.command} : std::vector<UINT>{});
  }
}

} // namespace
