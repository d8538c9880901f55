// The gallery wizard's template and content pages rendered into
// look/gallery-template.png and look/gallery-content.png on every run. Not
// compared pixel by pixel: the test checks the pixels of their structure.
// A page shown again, after Next and Back, is compared with its first
// showing pixel by pixel (look/gallery-template-again.png,
// look/gallery-content-again.png).
#include "GalleryPagesScenes.h"

#include "../platform/LookPng.h"
#include "../platform/win/PictureCrop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace gallery_pages_scene;

void WriteLook(const std::string& name, const win::Picture& picture)
{
  const std::string dir = QUILLIX_LOOK_DIR;
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(WriteLookPng(dir + "/" + name, picture.width, picture.height, picture.pixels)) << name;
}

// The page sits under the sheet's white header band with its side picture
// from (5, 5), and every control of the page lies right of the picture and
// inside the page.
void ExpectPageLayout(const CPropertySheet& sheet, const PictureReader& read)
{
  auto* side = dynamic_cast<CPropertyPagePlus*>(sheet.GetActivePage());
  ASSERT_NE(side, nullptr);
  EXPECT_EQ(side->GetSideImage().GetWidth(), kPictureWidth);
  EXPECT_EQ(side->GetSideImage().GetHeight(), kPictureHeight);
  HWND page = side->GetSafeHwnd();
  // Transparent corners show the face, the panel inside is the picture's;
  // nothing of it left of x = 5 or above y = 5.
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(read.At(page, 5, 5), face);
  EXPECT_NE(read.At(page, 5 + 86, 5 + 2), face);
  EXPECT_NE(read.At(page, 5 + 3, 5 + 150), face);
  EXPECT_EQ(read.At(page, 4, 150), face);
  EXPECT_EQ(read.At(page, 86, 4), face);
  const RECT pageRect = RectIn(sheet.GetSafeHwnd(), page);
  EXPECT_GT(pageRect.top, 20);
  // The band above the page is white across the sheet, left of its title.
  EXPECT_EQ(read.At(sheet.GetSafeHwnd(), 3, pageRect.top / 2), RGB(255, 255, 255));
  EXPECT_EQ(read.At(sheet.GetSafeHwnd(), pageRect.right - 3, 3), RGB(255, 255, 255));
  RECT client{};
  ::GetClientRect(page, &client);
  for (HWND child = ::GetWindow(page, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (::GetDlgCtrlID(child) == kSidePictureControl)
      continue;
    const RECT r = RectIn(page, child);
    SCOPED_TRACE(::GetDlgCtrlID(child));
    EXPECT_GT(r.left, 5 + kPictureWidth);
    EXPECT_LE(r.right, client.right - 7);
    EXPECT_LE(r.bottom, client.bottom - 7);
  }
}

// Every box of the content page is enabled and holds text: white inside,
// its text drawn on it.
void ExpectContentBoxesFilled(HWND page, const PictureReader& read)
{
  for (const int id : {IDC_GALLERY_TITLE, IDC_GALLERY_COPYRIGHT, IDC_GALLERY_DESCRIPTION, IDC_GALLERY_HOME_URL}) {
    HWND box = ::GetDlgItem(page, id);
    EXPECT_TRUE(::IsWindowEnabled(box)) << id;
    EXPECT_FALSE(TextOf(box).empty()) << id;
    RECT r{};
    ::GetClientRect(box, &r);
    EXPECT_EQ(read.At(box, r.right - 3, r.bottom / 2), RGB(255, 255, 255)) << id;
    EXPECT_TRUE(read.Marked(box, RECT{0, 0, r.right / 2, r.bottom}, RGB(255, 255, 255))) << id;
  }
}

using GalleryPagesLook = GalleryPagesTest;

TEST_F(GalleryPagesLook, TemplatePage)
{
  bool ran = false;
  RunTemplateScene([&](CGalleryTestWizard& wizard) {
    ran = true;
    const win::Picture picture = win::RenderWindow(wizard.m_hWnd);
    WriteLook("gallery-template.png", picture);
    const PictureReader read(picture, wizard.m_hWnd);
    ExpectPageLayout(wizard, read);
    auto* page = dynamic_cast<CGeneratePageTemplate*>(wizard.GetActivePage());
    ASSERT_NE(page, nullptr);
    HWND styles = ::GetDlgItem(page->m_hWnd, IDC_STYLE_LIST);
    EXPECT_EQ(TextOf(styles), "Dark");
    EXPECT_EQ(TextOf(::GetDlgItem(page->m_hWnd, IDC_TEMPLATE_LIST)), "Classic");
    // The fitted screenshot fills the frame's height or width and is
    // centred in it: its middle is painted, the frame's corner is not.
    HWND shot = page->Screenshot().GetSafeHwnd();
    RECT frame{};
    ::GetClientRect(shot, &frame);
    const SIZE size = page->Screenshot().GetImage().GetSize();
    EXPECT_TRUE(size.cx == frame.right || size.cy == frame.bottom) << size.cx << " x " << size.cy;
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    EXPECT_NE(read.At(shot, frame.right / 2, frame.bottom / 2), face);
    if (size.cx < frame.right - 4) {
      EXPECT_EQ(read.At(shot, 1, frame.bottom / 2), face);
    }
    if (size.cy < frame.bottom - 4) {
      EXPECT_EQ(read.At(shot, frame.right / 2, 1), face);
    }
    // The description is longer than its box: it scrolls, and at its end
    // its last line shows whole.
    HWND description = ::GetDlgItem(page->m_hWnd, IDC_GALLERY_DESCRIPTION);
    EXPECT_NE(::GetWindowLong(description, GWL_STYLE) & WS_VSCROLL, 0);
    ::SendMessage(description, WM_VSCROLL, SB_BOTTOM, 0);
    ::UpdateWindow(description);
    WriteLook("gallery-template-description-end.png", win::RenderWindow(wizard.m_hWnd));
  });
  EXPECT_TRUE(ran);
}

TEST_F(GalleryPagesLook, ContentPage)
{
  bool ran = false;
  RunContentScene([&](CGalleryTestWizard& wizard) {
    ran = true;
    const win::Picture picture = win::RenderWindow(wizard.m_hWnd);
    WriteLook("gallery-content.png", picture);
    const PictureReader read(picture, wizard.m_hWnd);
    ExpectPageLayout(wizard, read);
    HWND page = wizard.GetActivePage()->GetSafeHwnd();
    ExpectContentBoxesFilled(page, read);
    EXPECT_TRUE(Offered(wizard, ID_WIZBACK));
    EXPECT_TRUE(Offered(wizard, ID_WIZNEXT));
  });
  EXPECT_TRUE(ran);
}

// The bundled template binds every box of the page: each is enabled and
// shows the template's text.
TEST_F(GalleryPagesLook, BundledContentPage)
{
  bool ran = false;
  RunBundledContentScene([&](CGalleryTestWizard& wizard) {
    ran = true;
    const win::Picture picture = win::RenderWindow(wizard.m_hWnd);
    WriteLook("gallery-content-bundled.png", picture);
    const PictureReader read(picture, wizard.m_hWnd);
    ExpectPageLayout(wizard, read);
    HWND page = wizard.GetActivePage()->GetSafeHwnd();
    ExpectContentBoxesFilled(page, read);
    EXPECT_EQ(TextOf(::GetDlgItem(page, IDC_GALLERY_TITLE)), "Summer by the sea");
  });
  EXPECT_TRUE(ran);
}

// The pixels of the page's own window in a picture of the sheet.
win::Picture PageOf(const win::Picture& sheet, const CPropertySheet& wizard)
{
  return win_test::Crop(sheet, RectIn(wizard.GetSafeHwnd(), wizard.GetActivePage()->GetSafeHwnd()));
}

int CountDifferences(const win::Picture& a, const win::Picture& b)
{
  if (a.width != b.width || a.height != b.height)
    return -1;
  int count = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    count += a.pixels[i] != b.pixels[i] ? 1 : 0;
  return count;
}

// Every box of the page is framed, whether enabled, disabled or read-only:
// its outer ring is not the page's face.
void ExpectBoxesFramed(const CPropertySheet& wizard, const PictureReader& read, std::initializer_list<int> ids)
{
  HWND page = wizard.GetActivePage()->GetSafeHwnd();
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  for (const int id : ids) {
    HWND box = ::GetDlgItem(page, id);
    ASSERT_NE(box, nullptr) << id;
    const RECT r = RectIn(page, box);
    const POINT corners[] = {{r.left, r.top + 3}, {r.right - 1, r.bottom - 3}, {r.left + 3, r.bottom - 1}};
    for (const POINT& at : corners)
      EXPECT_NE(read.At(page, at.x, at.y), face) << id << " at " << at.x << "," << at.y;
  }
}

TEST_F(GalleryPagesLook, PagesShownAgainLookAsOnTheirFirstShowing)
{
  win::Picture first[2];
  int looks = 0;
  RunShownAgainScene([&](CGalleryTestWizard& wizard, Showing showing) {
    ++looks;
    SCOPED_TRACE(std::to_string(showing.page) + (showing.again ? " again" : " first"));
    const win::Picture picture = win::RenderWindow(wizard.m_hWnd);
    const PictureReader read(picture, wizard.m_hWnd);
    HWND page = wizard.GetActivePage()->GetSafeHwnd();
    if (showing.page == 0) {
      EXPECT_TRUE(::GetWindowLong(::GetDlgItem(page, IDC_GALLERY_DESCRIPTION), GWL_STYLE) & ES_READONLY);
      ExpectBoxesFramed(wizard, read, {IDC_GALLERY_DESCRIPTION});
    } else {
      for (const int id : {IDC_GALLERY_TITLE, IDC_GALLERY_COPYRIGHT, IDC_GALLERY_DESCRIPTION, IDC_GALLERY_HOME_URL})
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page, id))) << id;
      ExpectBoxesFramed(wizard, read,
                        {IDC_GALLERY_TITLE, IDC_GALLERY_COPYRIGHT, IDC_GALLERY_DESCRIPTION, IDC_GALLERY_HOME_URL});
    }
    const win::Picture shown = PageOf(picture, wizard);
    if (!showing.again) {
      first[showing.page] = shown;
      return;
    }
    WriteLook(showing.page == 0 ? "gallery-template-again.png" : "gallery-content-again.png", picture);
    EXPECT_EQ(CountDifferences(shown, first[showing.page]), 0);
  });
  EXPECT_EQ(looks, 4);
}

} // namespace
