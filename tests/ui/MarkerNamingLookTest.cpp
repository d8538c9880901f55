// The naming page's look, rendered into look/page-naming.png on every run
// (a Wizard97 page with its side picture and an example name), and what
// tells the marker page's scene apart (OptionPagesLookTest writes it): the
// checked placement button. Not compared pixel by pixel; the test checks the
// pixels of their structure.
#include "MarkerNamingScenes.h"
#include "OptionPageScenes.h"

#include "../platform/LookPng.h"

#include "resources/ResourceIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using namespace option_pages_test;

// A grid button keeps its checked state itself, as owner-drawn buttons do.
bool PlacementChecked(HWND button)
{
  const auto* image = dynamic_cast<const CImageButton*>(CWnd::FromHandlePermanent(button));
  return image && image->IsChecked();
}
using namespace marker_naming_scene;

void WriteLook(const std::string& name, const win::Picture& picture)
{
  const std::string dir = QUILLIX_LOOK_DIR;
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(WriteLookPng(dir + "/" + name, picture.width, picture.height, picture.pixels)) << name;
}

// The colours of a button's face across its middle row, between its
// margins.
std::vector<COLORREF> FaceOf(const PictureReader& read, HWND button)
{
  RECT r{};
  ::GetClientRect(button, &r);
  std::vector<COLORREF> face;
  for (int x = 1; x < r.right - 1; ++x)
    face.push_back(read.At(button, x, 1));
  return face;
}

using MarkerNamingLook = OptionPagesTest;

TEST_F(MarkerNamingLook, MarkerPage)
{
  const std::vector<option_page_scene::Scene> scenes = option_page_scene::Scenes();
  const auto scene = std::find_if(scenes.begin(), scenes.end(),
                                  [](const option_page_scene::Scene& s) { return s.name == "page-marker"; });
  ASSERT_NE(scene, scenes.end());
  auto dialog = option_page_scene::ShowScene(*scene);
  ASSERT_NE(dialog, nullptr);
  CPropertyPage* page = dialog->sheet.GetActivePage();
  ASSERT_TRUE(dynamic_cast<CMarkerPage*>(page));
  const win::Picture picture = win::RenderWindow(dialog->m_hWnd);
  const PictureReader read(picture, dialog->m_hWnd);

  // The checked cell's face (the pressed gradient) is unlike its unchecked
  // neighbours', which show the page behind them.
  HWND checked = ::GetDlgItem(page->m_hWnd, IDC_PLACE_BOTTOM_RIGHT);
  ASSERT_TRUE(PlacementChecked(checked));
  const std::vector<COLORREF> face = FaceOf(read, checked);
  for (const int id : {IDC_PLACE_BOTTOM_CENTRE, IDC_PLACE_MIDDLE_RIGHT}) {
    HWND neighbour = ::GetDlgItem(page->m_hWnd, id);
    EXPECT_FALSE(PlacementChecked(neighbour));
    EXPECT_NE(FaceOf(read, neighbour), face) << id;
  }
  EXPECT_EQ(TextOf(::GetDlgItem(page->m_hWnd, IDC_MARKER_FILE)),
            Environment().ProgramFolder() + "/Textures/watermark.png");
  dialog->DestroyWindow();
  Pump();
}

TEST_F(MarkerNamingLook, NamingPage)
{
  SetNamingRules();
  CNamingPage page;
  bool ran = false;
  RunNamingWizard(page, [&](CPropertySheet& sheet) {
    ran = true;
    win::InjectMouseMove({5000, 5000});
    Pump();
    const win::Picture picture = win::RenderWindow(sheet.m_hWnd);
    WriteLook("page-naming.png", picture);
    const PictureReader read(picture, sheet.m_hWnd);
    EXPECT_EQ(TextOf(::GetDlgItem(page.m_hWnd, IDC_EXAMPLE_NAME)), "web_image007.jpg");

    // The side picture from (5, 5): transparent corners show the face, the
    // panel inside is the picture's own.
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(read.At(page.m_hWnd, 5, 5), face);
    EXPECT_NE(read.At(page.m_hWnd, 5 + 86, 5 + 2), face);
    EXPECT_NE(read.At(page.m_hWnd, 5 + 3, 5 + 150), face);
    // Nothing of it left of x = 5 or above y = 5.
    EXPECT_EQ(read.At(page.m_hWnd, 4, 150), face);
    EXPECT_EQ(read.At(page.m_hWnd, 86, 4), face);
    // Every control right of it and inside the page.
    RECT client{};
    page.GetClientRect(&client);
    for (HWND child = ::GetWindow(page.m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      if (::GetDlgCtrlID(child) == kSidePictureControl)
        continue;
      const RECT r = RectIn(page.m_hWnd, child);
      SCOPED_TRACE(::GetDlgCtrlID(child));
      EXPECT_GT(r.left, 5 + kPictureWidth);
      EXPECT_LE(r.right, client.right - 7);
      EXPECT_LE(r.bottom, client.bottom - 7);
    }
  });
  EXPECT_TRUE(ran);
}

} // namespace
