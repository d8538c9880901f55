// Dialog 113 as the batch wizard opens it over a photograph: quality 10,
// where the encoder's blocks show, Standard encoding, the size line filled.
// The look test and the X server's test show the same scene.
#pragma once

#include "bench/SyntheticPhoto.h"
#include "imaging/core/Image.h"
#include "imaging/pixel/LibraryTables.h"
#include "platform/win/Dialogs.h"
#include "resources/ProgramResources.h"
#include "resources/ResourceIds.h"
#include "tests/HangCeiling.h"
#include "tests/platform/afx/LoopScript.h"
#include "ui/JpegOptionsDlg.h"

#include <chrono>
#include <functional>
#include <thread>

namespace jpeg_options_scene {

inline constexpr const char* kCaption = "JPEG Options";
inline constexpr int kQuality = 10;
// Larger than the preview, so that the picture fills it at 100%.
inline constexpr int kPhotoWidth = 480;
inline constexpr int kPhotoHeight = 360;

inline Image MakePhoto(int width = kPhotoWidth, int height = kPhotoHeight)
{
  Image photo;
  static_cast<void>(MakeSyntheticPhoto(photo, width, height).GetCode());
  return photo;
}

// Handles what comes, as a modal loop would, until the dialog's run (and
// any it started again) has ended; false when it has not within the
// ceiling.
inline bool Settle(const CPreviewDlg& dialog)
{
  const auto until = std::chrono::steady_clock::now() + test_support::kHangCeiling;
  for (;;) {
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!CWnd::WalkPreTranslateTree(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
      }
    }
    if (!dialog.IsProcessing())
      return true;
    if (std::chrono::steady_clock::now() > until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Runs the dialog; `look` gets its window from inside its loop once the
// first run has shown its picture, then Cancel is clicked.
inline INT_PTR Show(const std::function<void(HWND)>& look)
{
  using namespace loop_script;
  // The zoom buttons blend their pictures through the library's tables.
  static_cast<void>(InitImagingLibrary());
  RegisterProgramResources();
  Image photo = MakePhoto();
  CJpegOptionsDlg dialog;
  dialog.SetSourceImage(&photo);
  dialog.SetQuality(kQuality);
  dialog.SetFormat(kJpegStandard);
  HWND window = nullptr;
  LoopScript script({
      [&] { return (window = ActiveDialog(kCaption)) != nullptr; },
      [&] { return !dialog.IsProcessing(); },
      [&] {
        ::UpdateWindow(window);
        look(window);
        Click(GetDlgItem(window, IDCANCEL));
        return true;
      },
  });
  return dialog.DoModal();
}

} // namespace jpeg_options_scene
