// The look of the image names dialog and of the gallery wizard's thumbnails
// and images pages, rendered into look/image-names.png,
// look/gallery-thumbnails.png and look/gallery-images.png on every run. Not
// compared pixel by pixel; the tests check the pixels of their structure:
// the side picture from (5, 5), the page under the wizard's white header
// band, the selected image's picture beside the list.
#include "GalleryImagesScenes.h"

#include "../platform/LookPng.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace gallery_images_scene;

void WriteLook(const std::string& name, const win::Picture& picture)
{
  const std::string dir = QUILLIX_LOOK_DIR;
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(WriteLookPng(dir + "/" + name, picture.width, picture.height, picture.pixels)) << name;
}

// The structure every wizard page shares: the white header band above the
// page, the side picture from (5, 5) on the page's face, and every control
// right of the picture and inside the page.
void ExpectWizardPageStructure(CPropertySheet& sheet, CPropertyPage& page, const PictureReader& read)
{
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  const RECT pageRect = RectIn(sheet.m_hWnd, page.m_hWnd);
  ASSERT_GT(pageRect.top, 20);
  EXPECT_EQ(read.At(sheet.m_hWnd, pageRect.right - 4, 4), RGB(255, 255, 255));
  EXPECT_EQ(read.At(page.m_hWnd, 5, 5), face);
  EXPECT_NE(read.At(page.m_hWnd, 5 + 86, 5 + 2), face);
  EXPECT_NE(read.At(page.m_hWnd, 5 + 3, 5 + 150), face);
  EXPECT_EQ(read.At(page.m_hWnd, 4, 150), face);
  EXPECT_EQ(read.At(page.m_hWnd, 86, 4), face);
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
}

using GalleryImagesLook = gallery_test::GalleryPagesTest;

TEST_F(GalleryImagesLook, ThumbnailsPageWithoutColumns)
{
  templates.Use({WithoutColumns()});
  GalleryPages pages;
  bool ran = false;
  RunGalleryPageScene(pages, kThumbnailsIndex, [&](CPropertySheet& sheet) {
    ran = true;
    const win::Picture picture = win::RenderWindow(sheet.m_hWnd);
    WriteLook("gallery-thumbnails.png", picture);
    const PictureReader read(picture, sheet.m_hWnd);
    ExpectWizardPageStructure(sheet, pages.thumbnails, read);
    HWND columns = ::GetDlgItem(pages.thumbnails.m_hWnd, IDC_THUMB_COLUMNS);
    EXPECT_FALSE(::IsWindowEnabled(columns));
    EXPECT_EQ(CWnd::FromHandlePermanent(columns), nullptr);
    EXPECT_TRUE(pages.thumbnails.m_rows.IsWindowEnabled());
    EXPECT_EQ(TextOf(InnerEdit(pages.thumbnails.m_rows)), "2");
    EXPECT_EQ(TextOf(InnerEdit(pages.thumbnails.m_perPage)), "8");
  });
  EXPECT_TRUE(ran);
}

// The bundled template binds all three boxes: each a numeric edit with the
// template's default.
TEST_F(GalleryImagesLook, ThumbnailsPageOfTheBundledTemplate)
{
  templates.UseBundled();
  Model().SetCurrentTemplateIndex(gallery_test::TemplateBench::IndexOf("Classic"));
  GalleryPages pages;
  bool ran = false;
  RunGalleryPageScene(pages, kThumbnailsIndex, [&](CPropertySheet& sheet) {
    ran = true;
    const win::Picture picture = win::RenderWindow(sheet.m_hWnd);
    WriteLook("gallery-thumbnails-bundled.png", picture);
    const PictureReader read(picture, sheet.m_hWnd);
    ExpectWizardPageStructure(sheet, pages.thumbnails, read);
    const std::pair<CNumericEdit*, const char*> boxes[] = {
        {&pages.thumbnails.m_rows, "5"}, {&pages.thumbnails.m_columns, "4"}, {&pages.thumbnails.m_perPage, "20"}};
    for (const auto& [edit, value] : boxes) {
      EXPECT_TRUE(edit->GetSafeHwnd() && edit->IsWindowEnabled()) << value;
      EXPECT_EQ(TextOf(InnerEdit(*edit)), value);
    }
  });
  EXPECT_TRUE(ran);
}

TEST_F(GalleryImagesLook, ImagesPageWithResizingOff)
{
  SetImagesLookSettings();
  templates.Use({gallery_test::EveryParameter()});
  GalleryPages pages;
  bool ran = false;
  RunGalleryPageScene(pages, kImagesIndex, [&](CPropertySheet& sheet) {
    ran = true;
    const win::Picture picture = win::RenderWindow(sheet.m_hWnd);
    WriteLook("gallery-images.png", picture);
    const PictureReader read(picture, sheet.m_hWnd);
    ExpectWizardPageStructure(sheet, pages.images, read);
    EXPECT_FALSE(pages.images.m_width.IsWindowEnabled());
    EXPECT_EQ(TextOf(InnerEdit(pages.images.m_width)), "1024");
    // The check box's long text wraps onto a second line, whose letters
    // reach the bottom rows where one centred line would leave the face.
    HWND resize = ::GetDlgItem(pages.images.m_hWnd, IDC_RESIZE_WEB_IMAGES);
    RECT box{};
    ::GetClientRect(resize, &box);
    EXPECT_TRUE(
        read.Marked(resize, RECT{20, box.bottom - 6, box.right / 2, box.bottom - 2}, ::GetSysColor(COLOR_BTNFACE)));
  });
  EXPECT_TRUE(ran);
}

TEST_F(GalleryImagesLook, ImageNamesWithTheSecondSelected)
{
  const std::unique_ptr<Photos> photos = NamesScenePhotos();
  bool ran = false;
  RunNamesScene([&](NamesDialog& dialog) {
    ran = true;
    const win::Picture picture = win::RenderWindow(dialog.m_hWnd);
    WriteLook("image-names.png", picture);
    const PictureReader read(picture, dialog.m_hWnd);
    EXPECT_EQ(dialog.Entries().size(), 5u);
    EXPECT_EQ(dialog.m_titles.GetCurSel(), 1);
    EXPECT_EQ(dialog.EditText(), "Market day");
    // The picture in the middle of its frame: the photo's grey, not the face.
    RECT host{};
    dialog.m_picture.GetClientRect(&host);
    const COLORREF middle = read.At(dialog.m_picture.m_hWnd, host.right / 2, host.bottom / 2);
    EXPECT_NE(middle, ::GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(dialog.m_picture.GetImage().GetWidth(), 85);
    // Every control inside the dialog, none over another's place.
    RECT client{};
    dialog.GetClientRect(&client);
    for (HWND child = ::GetWindow(dialog.m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      const RECT r = RectIn(dialog.m_hWnd, child);
      SCOPED_TRACE(::GetDlgCtrlID(child));
      EXPECT_GE(r.left, 7);
      EXPECT_LE(r.right, client.right - 7);
      EXPECT_LE(r.bottom, client.bottom - 7);
    }
  });
  EXPECT_TRUE(ran);
  ClearImageList();
}

} // namespace
