// The image names dialog and the gallery wizard's thumbnails and images pages
// as their look pictures show them, with the image lists they work on.
// Shared by the headless tests and the ones on an X server.
#pragma once

#include "OptionPagesTestSupport.h"

#include "tests/TempFolder.h"
#include "tests/platform/afx/LoopScript.h"

#include "model/ImageCollection.h"
#include "resources/ResourceIds.h"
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

} // namespace gallery_images_scene
