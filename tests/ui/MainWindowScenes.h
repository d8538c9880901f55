// The main window as its look pictures show it: 50 generated photos in the
// grid, one selected, its preview made with a frame and a shadow, the Resize
// page shown; in batch or gallery mode; and with its system menu open.
// Shared by the headless look test and the one on an X server.
#pragma once

#include "MainDlgTestSupport.h"

#include "../TempFolder.h"

#include "commands/FrameCommand.h"
#include "commands/GenericCommand.h"
#include "commands/LoadCommand.h"
#include "commands/ShadowCommand.h"
#include "imaging/core/ImageFile.h"
#include "imaging/core/JpegFile.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace main_window_scene {

using main_dlg_test::MainDialog;

inline constexpr const char* kCaption = "Quillix 1.8T";
inline constexpr int kPhotoCount = 50;
inline constexpr int kSelected = 6;
inline constexpr RECT kWindowRect{24, 24, 24 + 1040, 24 + 720};

// Photo i: a sky over a field, each pair of colours its own, and a sun.
inline Image Photo(int i, int width, int height)
{
  Image image;
  image.CreateBgr24(width, height, nullptr).GetCode();
  const int hue = (i * 37) % 360;
  auto channel = [&](int shift) {
    const int h = (hue + shift) % 360;
    return h < 120 ? 80 + h : (h < 240 ? 200 - (h - 120) : 80);
  };
  const int r = channel(0), g = channel(120), b = channel(240);
  const int horizon = height * (40 + (i % 5) * 8) / 100;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image.PixelAddress(y, 0, width);
    for (int x = 0; x < width; ++x) {
      const bool sky = y < horizon;
      const int dx = x - width * 3 / 4, dy = y - height / 4;
      const bool sun = dx * dx + dy * dy < (height / 8) * (height / 8);
      int cr, cg, cb;
      if (sun) {
        cr = 250, cg = 230, cb = 120;
      } else if (sky) {
        cr = 140 + y * 60 / height, cg = 180 + y * 40 / height, cb = 235;
      } else {
        const int shade = (y - horizon) * 60 / std::max(1, height - horizon);
        cr = std::max(0, r - shade), cg = std::max(0, g - shade), cb = std::max(0, b - shade);
      }
      row[3 * x] = static_cast<std::uint8_t>(cb);
      row[3 * x + 1] = static_cast<std::uint8_t>(cg);
      row[3 * x + 2] = static_cast<std::uint8_t>(cr);
    }
  }
  return image;
}

// Pumps until `done`, far beyond what any machine needs: the bound only
// keeps a lost thread from hanging the run.
inline bool WaitFor(const std::function<bool()>& done)
{
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < until) {
    main_dlg_test::Pump();
    if (done())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

class Scene {
public:
  explicit Scene(bool gallery) : photos_("main-window-photos")
  {
    using namespace main_dlg_test;
    Model();
    option_pages_test::Environment().Reclaim();
    option_pages_test::ResetModel();
    for (int i = 0; i < kPhotoCount; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "photo%02d.jpg", i + 1);
      Image photo = Photo(i, 320, 240);
      JpegOptions options;
      options.quality = 90;
      SaveJpegFile(nullptr, photos_.File(name).c_str(), photo, &options).GetCode();
    }
    Model().GetCommandParameters("FrameCommand").At(FrameCommand::kWidth)->SetInt(12);
    Model().GetCommandParameters("ShadowCommand").At(ShadowCommand::kEnableShadow)->SetBool(true, true);
    StorePlacement({kWindowRect.top, kWindowRect.left, kWindowRect.bottom, kWindowRect.right, false});

    dialog_ = std::make_unique<MainDialog>();
    // The start-up sequence would open the startup wizard.
    (*dialog_)->KillTimer(CMainDlg::kStartupTimer);
    if (gallery)
      (*dialog_)->SetGalleryMode();
    else
      (*dialog_)->SetBatchMode();

    ImageCollection& list = Model().GetImageList();
    list.AddFolder(photos_.Path().string(), false, true);
    loaded_ = WaitFor([&] { return !list.IsLoaderRunning(); });
    CThumbnailView* view = (*dialog_)->GetThumbnailView();
    view->SelectItem(kSelected);
    view->Invalidate(TRUE);
    MakePreview();
    main_dlg_test::Pump();
  }
  ~Scene()
  {
    dialog_.reset();
    main_dlg_test::Model().GetImageList().StopLoader();
    main_dlg_test::Model().GetImageList().RemoveAll();
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  HWND Window() const { return dialog_->Window(); }
  MainDialog& Dialog() { return *dialog_; }
  bool Loaded() const { return loaded_; }
  bool Previewed() const { return previewed_; }

private:
  // The selected photo through the style, as the preview refresh runs it.
  void MakePreview()
  {
    using namespace main_dlg_test;
    CMainDlg& dialog = **dialog_;
    const ProcessingContextRef& context = dialog.GetPreviewContext();
    context->style = Model().GetStyle();
    ProcessingStyle perImage;
    perImage["LoadCommand"] = Model().FindCommand("LoadCommand")->GetParameters();
    perImage["LoadCommand"].At(LoadCommand::kLoadFileName)->SetString(Model().GetImageList().GetPath(kSelected));
    context->jobs[0].style = perImage;
    JobRunner::GetInstance().Run(context, Model().GetPreviewChain(), true);
    if (!context->image || context->image->GetWidth() <= 0)
      return;
    auto* shown = new Image(*context->image);
    CPreviewWnd* preview = dialog.GetPreview();
    preview->SetImage(shown);
    preview->SetReady(true);
    preview->SetZoom(preview->GetFitZoom(), CImageZoomView::kAnchorCenter);
    char result[64];
    std::snprintf(result, sizeof result, "Result Size: %dx%d", shown->GetWidth(), shown->GetHeight());
    dialog.SetDlgItemText(IDC_RESULT_SIZE, result);
    for (int id : {IDC_SAVE_AS, IDC_MAIL, IDC_STYLE_BUTTON})
      ::EnableWindow(dialog_->Control(id), TRUE);
    previewed_ = true;
  }

  test_support::TempFolder photos_;
  std::unique_ptr<MainDialog> dialog_;
  bool loaded_ = false;
  bool previewed_ = false;
};

} // namespace main_window_scene
