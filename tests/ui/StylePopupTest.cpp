// The style popup over the real preset list, with one preview render held
// by a test step past the job runner's 10 s wait (on the test clock): the
// preset is shown and cached once its job ends and the next one is rendered
// after it; closing the popup during the hold ends the render at once, also
// from inside a stop's wait with the render held where no cancel reaches.
#include "../model/HeldRenderStep.h"
#include "../model/ModelTestSupport.h"
#include "../platform/win/WinTestSupport.h"
#include "PopupScenes.h"

#include "model/ApplicationModel.h"
#include "model/PresetCollection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using model_test::HeldRenderStep;
using popup_scene::Pump;

std::string FitPreset(int width, int height)
{
  return "ResizeCommand\r\n\tThumbnailWidth : " + std::to_string(width) +
         "\r\n\tThumbnailHeight : " + std::to_string(height) + "\r\n\tResizeMode : 0\r\n\tEnableResize : True\r\n";
}

class StylePopupTest : public ::testing::Test {
protected:
  explicit StylePopupTest(HeldRenderStep::Hold hold = HeldRenderStep::Hold::kUntilReleased)
  {
    auto step = std::make_unique<HeldRenderStep>(hold);
    held = step.get();
    model.RegisterCommand(std::move(step), false);
    styles = ApplicationModel::GetStylesFolder();
    fs::create_directories(styles);
    sample = environment.ProgramFolder() + "/sample.jpg";
    model_test::WriteJpeg(sample, 300, 200);
    model_test::WriteText(styles + "A.qxst", FitPreset(150, 100));
    model_test::WriteText(styles + "B.qxst", FitPreset(60, 40));
    win::SetScreenSize(1024, 768);
    win::SetWorkArea(RECT{0, 0, 1024, 740});
    owner.Open(100, 100);
  }
  ~StylePopupTest() override
  {
    held->Release();
    presets.StopLoader();
    Pump();
    if (owner.m_hWnd)
      owner.DestroyWindow();
    Pump();
    EXPECT_EQ(CThumbnailPopup::LiveCount(), 0);
    win::SetWorkArea(RECT{});
    win::SetScreenSize(1280, 1024);
  }

  // Opens the popup as the main window does.
  CThumbnailPopup* OpenPopup()
  {
    presets.Synchronize(sample, 0, true);
    CThumbnailPopup* popup =
        CThumbnailPopup::Create("Pick Up a Style", &owner, &presets, popup_scene::kViewId, owner.Anchor(), RECT{}, false);
    if (!popup)
      return nullptr;
    presets.SetNotifyWindow(popup->m_hWnd);
    popup->MultiSelect = false;
    popup->ShowTexts = true;
    popup->UpdateCellSize();
    popup->Show();
    Pump();
    return popup;
  }

  bool IsLoaded(int i)
  {
    ThumbnailListLock hold(presets);
    return presets.GetItem(i) && presets.GetItem(i)->loaded;
  }

  win_test::Watchdog watchdog{"a style popup over held preset renders"};
  model_test::ModelEnvironment environment;
  ApplicationModel model;
  PresetCollection& presets = model.GetPresetCollection();
  HeldRenderStep* held = nullptr;
  popup_scene::OwnerDialog owner;
  std::string styles;
  std::string sample;
};

TEST_F(StylePopupTest, RenderHeldPastTheRunnersWaitIsShownThenTheNext)
{
  CThumbnailPopup* popup = nullptr;
  {
    win_test::TestClock clock;
    popup = OpenPopup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(held->WaitUntilHeld(std::chrono::milliseconds(win_test::kBound)));
    // Twice, so that a wait begun just after the first move has run out too.
    AdvanceTestClock(JobRunner::kStopTimeout + 1000);
    AdvanceTestClock(JobRunner::kStopTimeout + 1000);
    held->Release();
    // The popup's view hears of each preview as the loader ends it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(win_test::kBound);
    while (presets.IsLoaderRunning() && std::chrono::steady_clock::now() < until) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(presets.IsLoaderRunning());
    Pump();
  }
  EXPECT_TRUE(IsLoaded(0));
  EXPECT_TRUE(IsLoaded(1));
  EXPECT_EQ(presets.GetInfoText(0), "<b>A.qxst</b>\nResult Size: 150x100");
  EXPECT_TRUE(fs::exists(PresetCollection::GetCacheImagePath(styles + "A.qxst")));
  EXPECT_EQ(held->Runs(), 2);
  EXPECT_EQ(held->MostAtOnce(), 1) << "the next preset rendered beside the held one";
  ASSERT_TRUE(IsWindow(popup->GetFrame().m_hWnd));
  SendMessage(popup->m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
  Pump();
  ASSERT_EQ(owner.Of(TVM_ENDPOPUP).size(), 1u);
}

class StylePopupClosedTest : public StylePopupTest {
protected:
  StylePopupClosedTest() : StylePopupTest(HeldRenderStep::Hold::kUntilCancelled) {}
};

TEST_F(StylePopupClosedTest, ClosingDuringAHeldRenderEndsItAtOnce)
{
  win_test::TestClock clock;
  CThumbnailPopup* popup = OpenPopup();
  ASSERT_NE(popup, nullptr);
  const HWND frame = popup->GetFrame().m_hWnd;
  ASSERT_TRUE(held->WaitUntilHeld(std::chrono::milliseconds(win_test::kBound)));
  AdvanceTestClock(JobRunner::kStopTimeout + 1000);
  // Escape closes the popup, which stops the loader in the middle of the
  // render; the watchdog ends the test should that wait for the hold.
  SendMessage(popup->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
  Pump();
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_TRUE(held->SawCancel());
  EXPECT_FALSE(presets.IsLoaderRunning());
  EXPECT_FALSE(model.GetJobRunner().IsRunning());
  EXPECT_FALSE(IsLoaded(0));
  EXPECT_FALSE(fs::exists(PresetCollection::GetCacheImagePath(styles + "A.qxst")));
  EXPECT_EQ(owner.Of(TVM_POPUPDESTROYING).size(), 1u);
  EXPECT_TRUE(owner.Of(TVM_ENDPOPUP).empty());
}

class StylePopupHeldTest : public StylePopupTest {
protected:
  StylePopupHeldTest() : StylePopupTest(HeldRenderStep::Hold::kIgnoringCancel) {}
};

// The window's thread stops the runner (the main preview's next run) while
// the popup's render is held where no cancel reaches; the stop keeps the
// window answering, and the Escape the user presses meanwhile closes the
// popup: its stop of the loader waits neither for the runner's lock nor for
// the held worker, and the window's stop then ends as ever.
TEST_F(StylePopupHeldTest, EscapeDuringAStopsWaitClosesThePopup)
{
  JobRunner& runner = model.GetJobRunner();
  int stopped = 0;
  HWND frame = nullptr;
  {
    win_test::TestClock clock;
    CThumbnailPopup* popup = OpenPopup();
    ASSERT_NE(popup, nullptr);
    frame = popup->GetFrame().m_hWnd;
    ASSERT_TRUE(held->WaitUntilHeld(std::chrono::milliseconds(win_test::kBound)));
    // The key is pressed once the wait shows itself, and reaches the popup
    // through the wait's own dispatching.
    runner.SetWindowWait([] {
      win::InjectKey(VK_ESCAPE, true);
      win::InjectKey(VK_ESCAPE, false);
      return std::shared_ptr<void>();
    });
    std::thread clockHand([] {
      // The stop's quiet glance, then the popup's stop of the loader and
      // the render's patience with its held worker.
      ASSERT_TRUE(WaitForClockWaiters(1));
      AdvanceTestClock(JobRunner::kGlance);
      ASSERT_TRUE(WaitForClockWaiters(2));
      AdvanceTestClock(JobRunner::kStopPatience);
    });
    stopped = runner.Stop();
    clockHand.join();
    runner.SetWindowWait(nullptr);
    Pump();
  }
  EXPECT_EQ(stopped, -1);
  EXPECT_FALSE(IsWindow(frame)) << "the popup stayed";
  EXPECT_EQ(owner.Of(TVM_POPUPDESTROYING).size(), 1u);
  EXPECT_FALSE(presets.IsLoaderRunning());
  EXPECT_FALSE(runner.IsRunning());
  EXPECT_FALSE(IsLoaded(0));
  held->Release();
  runner.WaitUntilIdle();
}

} // namespace
