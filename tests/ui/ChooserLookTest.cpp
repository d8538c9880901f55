// The frame and mask pages' look, rendered into look/ on every run:
// page-frame.png and page-mask.png (a shipped mask chosen and previewed),
// each the active tab of the options sheet in the test dialog;
// texture-chooser.png (the chooser over the shipped textures, one
// selected, with its properties bar) and mask-popup.png (the popup over the
// shipped masks). Not compared pixel by pixel; the test checks the pixels
// of their structure.
#include "ChooserScenes.h"

#include "../platform/LookPng.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace option_pages_test;
using namespace chooser_scene;

void WriteLook(const std::string& name, const win::Picture& picture)
{
  const std::string dir = QUILLIX_LOOK_DIR;
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(WriteLookPng(dir + "/" + name, picture.width, picture.height, picture.pixels)) << name;
}

// Every control of the page inside it, 7 units' worth of margin at least on
// the right and bottom, and the page inside the tabs' display area.
void ExpectInsideTheSheet(COptionsTestDialog& dialog, CPropertyPage& page)
{
  RECT area{};
  CTabCtrl* tabs = dialog.sheet.GetTabControl();
  tabs->GetWindowRect(&area);
  tabs->AdjustRect(FALSE, &area);
  RECT placed{};
  page.GetWindowRect(&placed);
  EXPECT_GE(placed.left, area.left);
  EXPECT_GE(placed.top, area.top);
  EXPECT_LE(placed.right, area.right);
  EXPECT_LE(placed.bottom, area.bottom);
  for (HWND child = ::GetWindow(page.m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    RECT r{};
    ::GetWindowRect(child, &r);
    SCOPED_TRACE(::GetDlgCtrlID(child));
    EXPECT_GE(r.left, placed.left + 7);
    EXPECT_GE(r.top, placed.top + 7);
    EXPECT_LE(r.right, placed.right - 7);
    EXPECT_LE(r.bottom, placed.bottom - 7);
  }
}

using ChooserLook = OptionPagesTest;

TEST_F(ChooserLook, FramePage)
{
  FilesInProgramFolder files;
  auto dialog = ShowFrameScene(files);
  ASSERT_NE(dialog, nullptr);
  CFramePage& page = FramePageOf(*dialog);
  ASSERT_EQ(dialog->sheet.GetActivePage(), &page);
  win::InjectMouseMove({5000, 5000});
  Pump();
  const win::Picture picture = win::RenderWindow(dialog->m_hWnd);
  WriteLook("page-frame.png", picture);
  ExpectInsideTheSheet(*dialog, page);
  // The colour button shows the frame's colour in its middle.
  const PictureReader read(picture, dialog->m_hWnd);
  HWND button = ::GetDlgItem(page.m_hWnd, IDC_FRAME_COLOR);
  RECT r{};
  ::GetClientRect(button, &r);
  EXPECT_EQ(read.At(button, r.right / 2, r.bottom / 2), RGB(150, 90, 40));
  dialog->DestroyWindow();
  Pump();
}

TEST_F(ChooserLook, MaskPage)
{
  FilesInProgramFolder files;
  auto dialog = ShowMaskScene(files);
  ASSERT_NE(dialog, nullptr);
  CMaskPage& page = MaskPageOf(*dialog);
  ASSERT_EQ(dialog->sheet.GetActivePage(), &page);
  EXPECT_EQ(StringOf(SetOf("FrameCommand"), FrameCommand::kMaskPathName), "{APP_PATH}/Masks/Circle.png");
  win::InjectMouseMove({5000, 5000});
  Pump();
  const win::Picture picture = win::RenderWindow(dialog->m_hWnd);
  WriteLook("page-mask.png", picture);
  ExpectInsideTheSheet(*dialog, page);
  // The circle: white in the preview's middle, dark in its corner.
  ASSERT_NE(page.GetPreview(), nullptr);
  const PictureReader read(picture, dialog->m_hWnd);
  HWND preview = page.GetPreview()->m_hWnd;
  RECT r{};
  ::GetClientRect(preview, &r);
  EXPECT_GT(GetRValue(read.At(preview, r.right / 2, r.bottom / 2)), 200);
  EXPECT_LT(GetRValue(read.At(preview, 2, 2)), 60);
  dialog->DestroyWindow();
  Pump();
}

TEST_F(ChooserLook, TextureChooser)
{
  FilesInProgramFolder files;
  auto dialog = ShowFrameScene(files);
  ASSERT_NE(dialog, nullptr);
  CThumbnailChooserWnd* chooser = OpenTextureChooserScene(*dialog);
  ASSERT_NE(chooser, nullptr);
  win::InjectMouseMove({5000, 5000});
  Pump();
  const win::Picture picture = win::RenderWindow(chooser->m_hWnd);
  WriteLook("texture-chooser.png", picture);
  // The bar above the grid, both inside the chooser.
  RECT client{};
  chooser->GetClientRect(&client);
  const RECT bar = RectIn(chooser->m_hWnd, chooser->GetBar()->m_hWnd);
  const RECT view = RectIn(chooser->m_hWnd, chooser->GetView()->m_hWnd);
  EXPECT_GE(bar.top, 5);
  EXPECT_LE(bar.bottom, view.top);
  EXPECT_GE(bar.left, 0);
  EXPECT_LE(bar.right, client.right);
  EXPECT_LE(view.bottom, client.bottom - 5);
  // The shipped texture is selected.
  EXPECT_EQ(chooser->GetView()->GetSelection().size(), 1U);
  EXPECT_GE(chooser->GetView()->GetCurrent(), 1);
  dialog->DestroyWindow();
  Pump();
}

TEST_F(ChooserLook, MaskPopup)
{
  FilesInProgramFolder files;
  std::unique_ptr<COptionsTestDialog> dialog;
  CThumbnailPopup* popup = OpenMaskPopupScene(files, dialog);
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(popup, nullptr);
  win::InjectMouseMove({5000, 5000});
  Pump();
  const win::Picture picture = win::RenderWindow(popup->GetFrame().m_hWnd);
  WriteLook("mask-popup.png", picture);
  EXPECT_EQ(GetApplicationModel()->GetMaskList().Count(), 6);
  EXPECT_EQ(popup->GetSelection().size(), 1U);
  Key(VK_ESCAPE);
  dialog->DestroyWindow();
  Pump();
}

} // namespace
