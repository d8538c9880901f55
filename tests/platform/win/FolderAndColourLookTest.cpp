// The looks of the folder browser (look/folder-browser.png with a
// "Recursive" box added by a subclass, look/folder-browser-edit.png in the
// edit mode, look/folder-browser-typed.png after "ho" was typed in its tree)
// and of the colour dialog (look/colour.png). They are not
// compared pixel for pixel; their structure is: the selection's colour on
// the selected folder's row only, the check box inside the room left of OK,
// the swatches and the field showing the colours they stand for.
#include "ColorDialogScene.h"
#include "FolderBrowserScene.h"
#include "Goldens.h"
#include "WinTestSupport.h"

#include "platform/gdi/Gdi.h"
#include "platform/win/Surfaces.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace win_test;
using namespace win_test::colour_layout;

namespace {

struct Shot {
  win::Picture picture;
  RECT tree{};
  RECT ok{};
  RECT check{};
  RECT edit{};
  // The client area's origin in the picture.
  POINT client{};
};

// `typed` is typed into the tree before the picture is taken.
Shot TakeFolderBrowser(bool editMode, std::string_view typed = {})
{
  Shot shot;
  ShowLookFolderBrowser(editMode, [&](HWND dialog) {
    if (!typed.empty()) {
      SetFocus(GetDlgItem(dialog, kFolderTreeId));
      for (char c : typed)
        Press(0xBD, {}, std::string_view(&c, 1));
    }
    UpdateWindow(dialog);
    shot.picture = win::RenderWindow(dialog);
    RECT frame{};
    GetWindowRect(dialog, &frame);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    shot.client = {origin.x - frame.left, origin.y - frame.top};
    shot.tree = folder_scene::ChildRect(dialog, kFolderTreeId);
    shot.ok = folder_scene::ChildRect(dialog, IDOK);
    shot.check = folder_scene::ChildRect(dialog, folder_scene::kRecursiveId);
    shot.edit = folder_scene::ChildRect(dialog, 14148);
  });
  return shot;
}

std::uint32_t At(const Shot& shot, LONG x, LONG y)
{
  return shot.picture.pixels.at(static_cast<std::size_t>(y + shot.client.y) * shot.picture.width +
                                static_cast<std::size_t>(x + shot.client.x)) &
         0xFFFFFF;
}

std::uint32_t Word(COLORREF c)
{
  return (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// The rows of `area` holding at least one pixel of `colour`.
std::vector<LONG> RowsWith(const Shot& shot, const RECT& area, std::uint32_t colour)
{
  std::vector<LONG> rows;
  for (LONG y = area.top; y < area.bottom; ++y) {
    for (LONG x = area.left; x < area.right; ++x) {
      if (At(shot, x, y) == colour) {
        rows.push_back(y);
        break;
      }
    }
  }
  return rows;
}

class FolderAndColourLook : public ::testing::Test {
protected:
  void SetUp() override { ResetInput(); }
};

TEST_F(FolderAndColourLook, FolderBrowserWithARecursiveBox)
{
  const Shot shot = TakeFolderBrowser(false);
  ASSERT_GT(shot.picture.width, 0);
  WriteLook("folder-browser", shot.picture);
  // One band of selection colour in the tree: the row of "2024", one row
  // high, starting right of the indent of the fourth level.
  const std::vector<LONG> selected = RowsWith(shot, shot.tree, Word(GetSysColor(COLOR_HIGHLIGHT)));
  ASSERT_FALSE(selected.empty());
  EXPECT_EQ(selected.back() - selected.front() + 1, static_cast<LONG>(selected.size())) << "one band";
  EXPECT_GE(selected.size(), 14u);
  EXPECT_LE(selected.size(), 24u);
  // The check box fills the room left of OK and shows its mark: text-coloured
  // pixels in its box, none of them over the tree or OK.
  EXPECT_EQ(shot.check.left, shot.tree.left);
  EXPECT_EQ(shot.check.right, shot.ok.left);
  EXPECT_EQ(shot.check.top, shot.ok.top);
  EXPECT_GE(shot.check.top, shot.tree.bottom);
  const RECT mark{shot.check.left, shot.check.top, shot.check.left + 16, shot.check.bottom};
  EXPECT_FALSE(RowsWith(shot, mark, Word(GetSysColor(COLOR_WINDOWTEXT))).empty()) << "the check mark";
  EXPECT_FALSE(RowsWith(shot, mark, Word(GetSysColor(COLOR_WINDOW))).empty()) << "the box";
}

// "2024" was selected; "ho" moves the selection band one row down, to
// "Holidays".
TEST_F(FolderAndColourLook, FolderBrowserAfterATypedSearch)
{
  TestClock clock;
  const Shot before = TakeFolderBrowser(false);
  const Shot shot = TakeFolderBrowser(false, "ho");
  ASSERT_GT(shot.picture.width, 0);
  WriteLook("folder-browser-typed", shot.picture);
  const std::uint32_t highlight = Word(GetSysColor(COLOR_HIGHLIGHT));
  const std::vector<LONG> was = RowsWith(before, before.tree, highlight);
  const std::vector<LONG> is = RowsWith(shot, shot.tree, highlight);
  ASSERT_FALSE(was.empty());
  ASSERT_EQ(is.size(), was.size());
  // The band leaves a pixel free above and below it in its row.
  EXPECT_EQ(is.front() - was.front(), static_cast<LONG>(was.size()) + 2) << "one row down";
}

TEST_F(FolderAndColourLook, FolderBrowserWithItsEditBox)
{
  const Shot shot = TakeFolderBrowser(true);
  ASSERT_GT(shot.picture.width, 0);
  WriteLook("folder-browser-edit", shot.picture);
  EXPECT_FALSE(RowsWith(shot, shot.tree, Word(GetSysColor(COLOR_HIGHLIGHT))).empty());
  // The edit box lies between the tree and the buttons, as wide as the tree
  // less its label.
  EXPECT_GT(shot.edit.top, shot.tree.bottom);
  EXPECT_LT(shot.edit.bottom, shot.ok.top);
  EXPECT_EQ(shot.edit.right, shot.tree.right);
  // No check box was added in this mode.
  EXPECT_EQ(shot.check.right - shot.check.left, 0);
}

TEST_F(FolderAndColourLook, ColourDialog)
{
  const COLORREF start = RGB(16, 160, 255);
  win::Picture picture;
  POINT client{};
  WithColourDialog(
      [&] {
        CHOOSECOLOR choose;
        choose.rgbResult = start;
        choose.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
        return ChooseColor(&choose);
      },
      [&](HWND dialog, int tick) {
        if (tick != 0)
          return;
        UpdateWindow(dialog);
        picture = win::RenderWindow(dialog);
        RECT frame{};
        GetWindowRect(dialog, &frame);
        POINT origin{0, 0};
        ClientToScreen(dialog, &origin);
        client = {origin.x - frame.left, origin.y - frame.top};
        SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
      });
  ASSERT_GT(picture.width, 0);
  WriteLook("colour", picture);
  auto at = [&](LONG x, LONG y) {
    return picture.pixels.at(static_cast<std::size_t>(y + client.y) * picture.width +
                             static_cast<std::size_t>(x + client.x)) &
           0xFFFFFF;
  };
  EXPECT_EQ(at(kNewSwatch.x, kNewSwatch.y), Word(start));
  EXPECT_EQ(at(kOldSwatch.x, kOldSwatch.y), Word(start));
  // The field: pure red at its top left, grey along its bottom.
  EXPECT_EQ(at(kField.left, kField.top), Word(RGB(255, 0, 0)));
  EXPECT_EQ(at(kField.left + 64, kField.top), Word(RGB(0, 255, 0)));
  EXPECT_EQ(at(kField.right - 20, kField.bottom - 1), Word(RGB(128, 128, 128)));
  // The bar runs from white to black.
  EXPECT_EQ(at(kBar.left + 2, kBar.top), Word(RGB(255, 255, 255)));
  EXPECT_EQ(at(kBar.left + 2, kBar.bottom - 1), Word(RGB(0, 0, 0)));
  // The first basic colour and the last (white).
  EXPECT_EQ(at(kFirstSwatch.x, kFirstSwatch.y), Word(win::HslToRgb({0, 240, 196})));
  EXPECT_EQ(at(kFirstSwatch.x + 7 * kSwatchPitchX, kFirstSwatch.y + 5 * kSwatchPitchY), Word(RGB(255, 255, 255)));
}

} // namespace
