// Dialog 113 over a photograph at quality 10 in look/jpeg-options.png, and
// while it makes its first picture in look/jpeg-options-making.png. The
// picture is the decoder's, so there is no golden: look at them.
#include "imaging/core/ProgressContext.h"
#include "platform/win/Surfaces.h"
#include "tests/platform/LookPng.h"
#include "tests/platform/win/WinTestSupport.h"
#include "tests/ui/JpegOptionsScenes.h"
#include "ui/PreviewWnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Everything that needs the live window happens in the callback, which Show runs inside the modal
// loop before it clicks Cancel. The checks wait until the dialog has closed.
TEST(JpegOptionsLook, DialogOverAPhotoAtQualityTen)
{
  win_test::TestClock clock;
  win_test::ResetInput();
  win::Picture picture;
  std::string sizeLine;
  const INT_PTR result = jpeg_options_scene::Show([&](HWND window) {
    sizeLine = loop_script::ItemText(window, IDC_JPEG_FILE_SIZE);
    picture = win::RenderWindow(window);
  });
  EXPECT_EQ(result, IDCANCEL);
  // rfind with position 0 can match only at the start, so this is a prefix test. The size itself
  // may vary.
  EXPECT_EQ(sizeLine.rfind("File Size: ", 0), 0u) << sizeLine;
  ASSERT_GT(picture.width, 0);
  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  EXPECT_TRUE(
      WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/jpeg-options.png", picture.width, picture.height, picture.pixels));
  win_test::ResetInput();
}

// The dialog's run reports 30 % once the test lets it, then waits until the
// dialog ends it.
class ReportingDialog : public CJpegOptionsDlg {
public:
  // The flag changes under the lock, so a run that has just tested go_ and is about to sleep
  // cannot miss the wake-up.
  void LetReport()
  {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      go_ = true;
    }
    changed_.notify_all();
  }
  bool WaitReported()
  {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, test_support::kHangCeiling, [this] { return reported_; });
  }

protected:
  // Runs on a thread other than the test's: it blocks here until the test calls LetReport, and
  // then stays busy so that the test can look at a dialog in mid-run.
  ErrorResult Process(ProgressContext& progress, Image&, Image&) override
  {
    {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait_for(hold, test_support::kHangCeiling, [this] { return go_; });
    }
    // Set before reported_, so once WaitReported returns true the 30 % has already been passed on.
    progress.SetPosition(30);
    {
      const std::lock_guard<std::mutex> hold(lock_);
      reported_ = true;
    }
    changed_.notify_all();
    // Cancelling normally ends this loop; the ceiling keeps a run that is never cancelled from
    // hanging the test.
    const auto until = std::chrono::steady_clock::now() + test_support::kHangCeiling;
    while (!progress.IsCancelled() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ErrorResult(kErrCancelled);
  }

private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool go_ = false;
  bool reported_ = false;
};

void PumpAll()
{
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    ::DispatchMessage(&msg);
}

TEST(JpegOptionsLook, DialogWhileItMakesItsFirstPicture)
{
  win_test::TestClock clock;
  win_test::ResetInput();
  static_cast<void>(InitImagingLibrary());
  RegisterProgramResources();
  // Declared before the dialog, which gets its address, so the photo is destroyed after it.
  Image photo = jpeg_options_scene::MakePhoto();
  ReportingDialog dialog;
  dialog.SetSourceImage(&photo);
  dialog.SetQuality(jpeg_options_scene::kQuality);
  dialog.SetFormat(kJpegStandard);
  ASSERT_TRUE(dialog.Create(IDD_JPEG_OPTIONS));
  dialog.ShowWindow(SW_SHOW);
  PumpAll();
  // 30 % after 300 ms projects a second: the bar shows.
  AdvanceTestClock(300);
  // Only now, with the clock already moved: the run reports as soon as it is let go, and at 0 ms
  // elapsed there would be nothing to project from.
  dialog.LetReport();
  ASSERT_TRUE(dialog.WaitReported());
  PumpAll();
  ASSERT_NE(dialog.GetPreview(), nullptr);
  EXPECT_TRUE(dialog.GetPreview()->IsProgressShown());
  EXPECT_TRUE(dialog.IsProcessing());
  EXPECT_EQ(loop_script::ItemText(dialog.m_hWnd, IDC_JPEG_FILE_SIZE), "Making the preview...");
  // Taken while Process still holds the run open, so no finished picture can replace the progress
  // display.
  const win::Picture picture = win::RenderWindow(dialog.m_hWnd);
  dialog.DestroyWindow();
  EXPECT_FALSE(dialog.IsProcessing());
  ASSERT_GT(picture.width, 0);
  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  EXPECT_TRUE(WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/jpeg-options-making.png", picture.width, picture.height,
                           picture.pixels));
  win_test::ResetInput();
}

} // namespace
