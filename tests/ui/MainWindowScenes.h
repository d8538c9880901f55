// The main window as its look pictures show it: 50 generated photos in the
// grid, one selected, its preview made with a frame and a shadow, the Resize
// page shown; in batch or gallery mode; with its system menu open; and with
// the style popup showing the presets that ship beside the program.
// Shared by the headless look test and the one on an X server.
#pragma once

#include "MainDlgTestSupport.h"

#include "../TempFolder.h"

#include "commands/FrameCommand.h"
#include "commands/ShadowCommand.h"
#include "imaging/core/ImageFile.h"
#include "imaging/core/JpegFile.h"
#include "model/PresetCollection.h"
#include "platform/base/ModuleFile.h"
#include "platform/win/Menus.h"
#include "ui/ThumbnailPopup.h"
#include "tests/HangCeiling.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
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
  const auto until = std::chrono::steady_clock::now() + test_support::kHangCeiling;
  while (std::chrono::steady_clock::now() < until) {
    main_dlg_test::Pump();
    if (done())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// How many rows of pixels lie between the top line of the options sheet's
// pane and its active page, looked for in `picture` of the window `top`
// down the page's right end, where no tab joins the pane. The page sits
// right under the last row of tabs when only the pane's frame is there: a
// page left under a row of tabs that is gone shows a band of face.
inline int BandOverTheActivePage(const win::Picture& picture, HWND top, CPropertySheet& sheet)
{
  const option_pages_test::PictureReader read(picture, top);
  CPropertyPage* page = sheet.GetActivePage();
  if (!page || !page->GetSafeHwnd())
    return -1;
  const RECT r = option_pages_test::RectIn(sheet.GetSafeHwnd(), page->GetSafeHwnd());
  const int x = r.right - 2;
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  int y = r.top - 1;
  while (y >= 0 && read.At(sheet.GetSafeHwnd(), x, y) == face)
    --y;
  return y < 0 ? -1 : static_cast<int>(r.top) - 1 - y;
}

// The options sheet's active page fills the tabs' display area and sits
// right under the last row of tabs, in the picture too.
inline void ExpectPageUnderTheTabs(const win::Picture& picture, HWND top, CPropertySheet& sheet)
{
  CTabCtrl* tabs = sheet.GetTabControl();
  CPropertyPage* page = sheet.GetActivePage();
  ASSERT_TRUE(tabs && page && page->GetSafeHwnd());
  RECT display{};
  tabs->GetWindowRect(&display);
  tabs->AdjustRect(FALSE, &display);
  RECT shown{};
  page->GetWindowRect(&shown);
  EXPECT_TRUE(::EqualRect(&shown, &display)) << "page top " << shown.top << ", display area top " << display.top;
  const int band = BandOverTheActivePage(picture, top, sheet);
  EXPECT_GE(band, 0);
  EXPECT_LE(band, 2) << "rows of face between the pane's top line and the page";
  // Nothing stale: the sheet painted whole once more shows the same pixels.
  ::RedrawWindow(sheet.GetSafeHwnd(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  const win::Picture fresh = win::RenderWindow(top);
  const option_pages_test::PictureReader before(picture, top);
  const option_pages_test::PictureReader repainted(fresh, top);
  RECT area{};
  sheet.GetClientRect(&area);
  int stale = 0;
  for (int y = 0; y < area.bottom; ++y)
    for (int x = 0; x < area.right; ++x)
      stale += before.At(sheet.GetSafeHwnd(), x, y) != repainted.At(sheet.GetSafeHwnd(), x, y) ? 1 : 0;
  EXPECT_EQ(stale, 0) << "pixels of the sheet that a repaint changes";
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

    // The folder as Add Folder adds a chosen one; the grid loads it.
    CMainDlg& dialog = **dialog_;
    ImageCollection& list = Model().GetImageList();
    dialog.AddFolderToList(photos_.Path().string(), false);
    loaded_ = WaitFor([&] { return !list.IsLoaderRunning(); });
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
  // A photo picked in the grid: the view tells the dialog, whose timer starts
  // the refresh; its job runs on the job runner and its end is posted back.
  // Then the modal loop's pass after a message (the command state and the
  // status line), and "Fit" picked in the zoom box.
  void MakePreview()
  {
    using namespace main_dlg_test;
    CMainDlg& dialog = **dialog_;
    CThumbnailView* view = dialog.GetThumbnailView();
    view->SelectItem(kSelected);
    view->RedrawItem(kSelected);
    dialog.SendMessage(TVM_SELCHANGE, reinterpret_cast<WPARAM>(view), kSelected);
    AdvanceTestClock(50);
    JobRunner& runner = JobRunner::GetInstance();
    CPreviewWnd* preview = dialog.GetPreview();
    const bool shown =
        WaitFor([&] { return !runner.IsRunning() && preview->GetImage() && preview->GetImage()->GetWidth() > 0; });
    if (!shown)
      return;
    dialog.ContinueModal();
    HWND box = dialog_->Control(IDC_ZOOM_BOX);
    ::SendMessage(box, CB_SETCURSEL, 0, 0);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ZOOM_BOX, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
    previewed_ = true;
  }

  test_support::TempFolder photos_;
  std::unique_ptr<MainDialog> dialog_;
  bool loaded_ = false;
  bool previewed_ = false;
};

// The presets that ship beside the program, in a program folder of their own
// for the object's life (the tests' folder holds textures of their own).
class ShippedPresets {
public:
  ShippedPresets() : program_("shipped-presets")
  {
    namespace fs = std::filesystem;
    const fs::path shipped(QUILLIX_APP_RESOURCES);
    fs::create_directories(program_.Path() / "Styles");
    for (const auto& entry : fs::directory_iterator(shipped / "Styles"))
      if (entry.path().extension() == ".qxst")
        fs::copy_file(entry.path(), program_.Path() / "Styles" / entry.path().filename());
    fs::copy(shipped / "Textures", program_.Path() / "Textures", fs::copy_options::recursive);
    SetModuleFilePathForTesting(program_.File("quillix"));
  }
  ~ShippedPresets() { option_pages_test::Environment().Reclaim(); }
  ShippedPresets(const ShippedPresets&) = delete;
  ShippedPresets& operator=(const ShippedPresets&) = delete;

  static int Count()
  {
    int count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(QUILLIX_APP_RESOURCES) / "Styles"))
      count += entry.path().extension() == ".qxst" ? 1 : 0;
    return count;
  }

private:
  test_support::TempFolder program_;
};

// The batch-mode window with its style button pressed: "Pick Up a Style"
// renders every shipped preset from the selected photo.
class StylePopupScene {
public:
  StylePopupScene() : scene_(false)
  {
    if (!scene_.Previewed())
      return;
    using namespace main_dlg_test;
    PresetCollection& presets = Model().GetPresetCollection();
    HWND button = scene_.Dialog().Control(IDC_STYLE_BUTTON);
    ::SendMessage(scene_.Window(), WM_COMMAND, MAKEWPARAM(IDC_STYLE_BUTTON, BN_CLICKED),
                  reinterpret_cast<LPARAM>(button));
    if (CThumbnailPopup::LiveCount() != 1)
      return;
    popup_ = ::GetActiveWindow();
    rendered_ = WaitFor([&] { return !presets.IsLoaderRunning(); });
    int loaded = 0;
    {
      ThumbnailListLock hold(presets);
      for (int i = 0; i < presets.Count(); ++i)
        loaded += presets.GetItem(i) && presets.GetItem(i)->loaded ? 1 : 0;
    }
    loadedCount_ = loaded;
    main_dlg_test::Pump();
  }
  ~StylePopupScene()
  {
    if (popup_ && ::IsWindow(popup_))
      ::SendMessage(popup_, WM_CLOSE, 0, 0);
    main_dlg_test::Pump();
    main_dlg_test::Model().GetPresetCollection().StopLoader();
  }
  StylePopupScene(const StylePopupScene&) = delete;
  StylePopupScene& operator=(const StylePopupScene&) = delete;

  // The popup's frame, null when it did not open.
  HWND Popup() const { return popup_; }
  bool Rendered() const { return rendered_; }
  // Presets whose preview is made.
  int LoadedCount() const { return loadedCount_; }

private:
  Scene scene_;
  // After the scene, which points the program at the tests' folder.
  ShippedPresets presets_;
  HWND popup_ = nullptr;
  bool rendered_ = false;
  int loadedCount_ = 0;
};

// Opens the window's system menu as Alt+Space does and, from a timer inside
// the menu's own loop once it shows, calls `look` with the screen area that
// holds the window's upper left quarter and the whole menu; then ends the
// menu from there too. Nothing waits for the menu from outside its loop,
// which returns only when something inside ends it. False when the menu
// never showed.
inline bool WithSystemMenuOpen(HWND window, const std::function<void(const RECT&)>& look)
{
  ::SetActiveWindow(window);
  RECT area{};
  ::GetWindowRect(window, &area);
  area.right = area.left + (area.right - area.left) / 2;
  area.bottom = area.top + (area.bottom - area.top) / 2;
  bool shown = false;
  loop_script::LoopScript script({[&] {
    HMENU menu = ::GetSystemMenu(window, FALSE);
    const int last = ::GetMenuItemCount(menu) - 1;
    RECT item{};
    if (last < 0 || !::GetMenuItemRect(window, menu, static_cast<UINT>(last), &item))
      return false;
    shown = true;
    area.right = std::max(area.right, item.right + 8);
    area.bottom = std::max(area.bottom, item.bottom + 8);
    look(area);
    // The menu's loop ends once it loses the capture, whichever window the
    // keyboard would reach; a key left unread would leave it open.
    ::ReleaseCapture();
    return true;
  }});
  ::SendMessage(window, WM_SYSCOMMAND, SC_KEYMENU, ' ');
  return shown && script.Finished();
}

} // namespace main_window_scene
