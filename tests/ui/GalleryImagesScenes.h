// The image names dialog and the gallery wizard's thumbnails and images pages
// as their look pictures show them, with the image lists they work on.
// Shared by the headless tests and the ones on an X server.
#pragma once

#include "GalleryTestSupport.h"
#include "OptionPagesTestSupport.h"

#include "tests/TempFolder.h"
#include "tests/platform/afx/LoopScript.h"

#include "model/ImageCollection.h"
#include "model/SettingsSets.h"
#include "resources/ResourceIds.h"
#include "ui/ContentPage.h"
#include "ui/GalleryTemplatePage.h"
#include "ui/GeneratePageImages.h"
#include "ui/GeneratePageThumbnails.h"
#include "ui/ImageNamesDlg.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gallery_images_scene {

using namespace option_pages_test;

constexpr const char* kNamesCaption = "Change the name of any image";

// Photos for the main image list: JPEG files whose widths differ and all fit
// the thumbnail box, so each item's picture has a width of its own; a name given as "!name" is a file
// no reader takes.
class Photos {
public:
  explicit Photos(const std::vector<std::string>& names, int firstWidth = 20, int widthStep = 12, int height = 40)
      : folder_("gallery-photos")
  {
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string& name = names[i];
      if (!name.empty() && name[0] == '!') {
        const std::string path = folder_.File(name.substr(1));
        model_test::WriteText(path, "not a picture at all");
        paths.push_back(path);
      } else {
        const std::string path = folder_.File(name);
        model_test::WriteJpeg(path, firstWidth + widthStep * static_cast<int>(i), height);
        paths.push_back(path);
      }
    }
  }
  std::vector<std::string> paths;

private:
  test_support::TempFolder folder_;
};

// The main image list emptied, its loader stopped.
inline void ClearImageList()
{
  ImageCollection& images = Model().GetImageList();
  images.StopLoader();
  images.RemoveAll();
}

// The photos in the main image list, in order, with the given titles (an
// empty one: the file name). With `load`, every readable photo's thumbnail is
// made here, on this thread, and an unreadable one stays in the list.
inline void FillImageList(const Photos& photos, const std::vector<std::string>& titles, bool load)
{
  ClearImageList();
  ImageCollection& images = Model().GetImageList();
  for (std::size_t i = 0; i < photos.paths.size(); ++i)
    images.AddFile(photos.paths[i], i < titles.size() ? titles[i] : std::string(), 0);
  if (load)
    for (int i = 0; i < images.Count(); ++i)
      images.LoadItem(i);
}

inline std::vector<std::string> ImageTitles()
{
  ImageCollection& images = Model().GetImageList();
  std::vector<std::string> titles;
  for (int i = 0; i < images.Count(); ++i)
    titles.push_back(images.GetTitle(i));
  return titles;
}

// The dialog with what the tests look at.
class NamesDialog : public CImageNamesDlg {
public:
  using CImageNamesDlg::m_name;
  using CImageNamesDlg::m_picture;
  using CImageNamesDlg::m_titles;

  std::vector<std::string> Entries() const
  {
    std::vector<std::string> entries;
    for (int i = 0; i < m_titles.GetCount(); ++i) {
      CString text;
      m_titles.GetText(i, text);
      entries.push_back(text.str());
    }
    return entries;
  }
  std::string EditText() const { return TextOf(m_name.m_hWnd); }
};

// The look's list: five titled photos, the second selected with its picture.
inline std::unique_ptr<Photos> NamesScenePhotos()
{
  auto photos = std::make_unique<Photos>(
      std::vector<std::string>{"harbour.jpg", "market.jpg", "bridge.jpg", "garden.jpg", "station.jpg"}, 120, 10, 90);
  FillImageList(*photos, {"Harbour at dawn", "Market day", "The old bridge", "Garden in May", "Night train"}, true);
  return photos;
}

// Runs the names dialog modally over the current list, the second entry
// selected; `look` runs once it is up and settled, then it is cancelled.
inline INT_PTR RunNamesScene(const std::function<void(NamesDialog&)>& look)
{
  NamesDialog dialog;
  dialog.SetStartIndex(1);
  loop_script::LoopScript script({
      [&] { return loop_script::ActiveDialog(kNamesCaption) != nullptr; },
      [&] {
        win::InjectMouseMove({5000, 5000});
        return true;
      },
      [&] {
        look(dialog);
        ::PostMessage(dialog.m_hWnd, WM_COMMAND, IDCANCEL, 0);
        return true;
      },
  });
  return dialog.DoModal();
}

// --- The thumbnails and images pages ---

// The pages with what the tests look at.
class ThumbnailsPage : public CGeneratePageThumbnails {
public:
  using CGeneratePageThumbnails::m_columns;
  using CGeneratePageThumbnails::m_perPage;
  using CGeneratePageThumbnails::m_rows;
};

class ImagesPage : public CGeneratePageImages {
public:
  using CGeneratePageImages::m_height;
  using CGeneratePageImages::m_quality;
  using CGeneratePageImages::m_width;
};

// A template without "NumColumns": its box stays disabled, no numeric edit
// there.
inline gallery_test::TestTemplate WithoutColumns()
{
  using gallery_test::Number;
  using gallery_test::Text;
  return {"NoColumns",
          {Text("Title", "title$", "Rows and pages"), Number("NumRows", "rows", 2, 1, 6),
           Number("ImagesPerPage", "perpage", 8, 1, 40)},
          {},
          120,
          90,
          "Rows and pages, no columns."};
}

// The web settings of the images page's look: resizing off, sizes and
// quality of their own.
inline void SetImagesLookSettings()
{
  ParameterSet& web = Model().GetWebGallerySettings();
  web.At(WebSetting::WebResizeImages)->SetBool(false, true);
  web.At(WebSetting::WebLargeImageWidth)->SetInt(1024);
  web.At(WebSetting::WebLargeImageHeight)->SetInt(768);
  web.At(WebSetting::WebLargeJPEGQuality)->SetInt(72);
}

// The four gallery pages in their order (the template page makes the first
// template current when none is), and a last content page standing in for
// the output page, so that the images page has one after it.
constexpr int kThumbnailsIndex = 2;
constexpr int kImagesIndex = 3;
struct GalleryPages {
  CGeneratePageTemplate choice;
  CContentPage content;
  ThumbnailsPage thumbnails;
  ImagesPage images;
  CContentPage after;
  std::vector<CPropertyPage*> All() { return {&choice, &content, &thumbnails, &images, &after}; }
};

// Runs the pages in the test wizard, goes forward to the page of index
// `page`, runs `look` there once its buttons have arrived and the pointer
// is away, then cancels.
inline INT_PTR RunGalleryPageScene(GalleryPages& pages, int page, const std::function<void(CPropertySheet&)>& look)
{
  gallery_test::CGalleryTestWizard wizard(pages.All());
  std::vector<loop_script::LoopScript::Step> steps;
  for (int i = 0; i < page; ++i) {
    steps.push_back(gallery_test::WaitForPage(wizard, i));
    steps.push_back([&wizard] { return gallery_test::PressButton(wizard, ID_WIZNEXT); });
  }
  steps.push_back(gallery_test::WaitForPage(wizard, page));
  steps.push_back([] {
    win::InjectMouseMove({5000, 5000});
    return true;
  });
  steps.push_back([&wizard, &look] {
    Pump();
    look(wizard);
    ::PostMessage(wizard.m_hWnd, WM_COMMAND, IDCANCEL, 0);
    return true;
  });
  return gallery_test::RunWizard(wizard, std::move(steps));
}

} // namespace gallery_images_scene
