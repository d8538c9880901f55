// The main dialog's test bench: the program's model over the option pages'
// temporary program folder and settings store, the test clock (so that the
// preview and start-up timers fire only when a test advances it), and a
// CMainDlg made headless, either modeless for a test to look at and drive
// (MainDialog) or run modally with a LoopScript playing the user.
//
// The start-up timer opens the startup wizard when it fires: tests that do
// not want it leave the clock alone.
#pragma once

#include "OptionPagesTestSupport.h"

#include "../platform/afx/LoopScript.h"

#include "commands/JobRunner.h"
#include "model/MainWindowLink.h"
#include "model/PresetCollection.h"
#include "model/SettingsSets.h"
#include "platform/base/Clock.h"
#include "platform/base/FileUtil.h"
#include "resources/ResourceIds.h"
#include "ui/MainDlg.h"
#include "ui/PreviewWnd.h"
#include "ui/ThumbnailView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace main_dlg_test {

using option_pages_test::Model;
using option_pages_test::Pump;
using option_pages_test::Settings;

// The placement values as the settings hold them.
struct StoredPlacement {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  bool maximised = false;
};

inline void StorePlacement(const StoredPlacement& p)
{
  ParameterSet& settings = Settings();
  settings.At(AppSetting::WindowTop)->SetInt(p.top);
  settings.At(AppSetting::WindowLeft)->SetInt(p.left);
  settings.At(AppSetting::WindowBottom)->SetInt(p.bottom);
  settings.At(AppSetting::WindowRight)->SetInt(p.right);
  settings.At(AppSetting::WindowMaximized)->SetBool(p.maximised, true);
}

inline StoredPlacement ReadPlacement()
{
  ParameterSet& settings = Settings();
  StoredPlacement p;
  settings.At(AppSetting::WindowTop)->GetInt(&p.top);
  settings.At(AppSetting::WindowLeft)->GetInt(&p.left);
  settings.At(AppSetting::WindowBottom)->GetInt(&p.bottom);
  settings.At(AppSetting::WindowRight)->GetInt(&p.right);
  settings.At(AppSetting::WindowMaximized)->GetBool(&p.maximised);
  return p;
}

// A control's rectangle in its dialog's client coordinates.
inline RECT ControlRect(const CWnd& dialog, int id)
{
  return option_pages_test::RectIn(dialog.GetSafeHwnd(), ::GetDlgItem(dialog.GetSafeHwnd(), id));
}

// Template 102's rectangle of a control, in pixels of the dialog's font.
inline RECT TemplateRect(const CWnd& dialog, RECT units)
{
  ::MapDialogRect(dialog.GetSafeHwnd(), &units);
  return units;
}

// A main dialog made modeless on the model of the tests, destroyed (through
// WM_DESTROY, as every way out) and deleted when the object goes.
class MainDialog {
public:
  explicit MainDialog(std::unique_ptr<CMainDlg> dialog = std::make_unique<CMainDlg>()) : dialog_(std::move(dialog))
  {
    created_ = dialog_->Create(IDD_MAIN, nullptr) != FALSE;
    EXPECT_TRUE(created_) << "the main dialog could not be made";
  }
  ~MainDialog()
  {
    if (dialog_->GetSafeHwnd())
      dialog_->DestroyWindow();
    Pump();
  }
  MainDialog(const MainDialog&) = delete;
  MainDialog& operator=(const MainDialog&) = delete;

  CMainDlg* operator->() const { return dialog_.get(); }
  CMainDlg& operator*() const { return *dialog_; }
  HWND Window() const { return dialog_->GetSafeHwnd(); }
  HWND Control(int id) const { return ::GetDlgItem(Window(), id); }
  bool Created() const { return created_; }

  // The window through WM_DESTROY, the object kept for a look afterwards.
  void Destroy()
  {
    if (dialog_->GetSafeHwnd())
      dialog_->DestroyWindow();
    Pump();
  }

private:
  std::unique_ptr<CMainDlg> dialog_;
  bool created_ = false;
};

// Holds a Save As job at its create until the test lets it go on; creates
// on the test's own thread (Save As's probe of the place, the list kept at
// the window's end) go through. Released, the create fails with `failWith`
// when it is set. A cancelled run lets the job go on too, so that a road
// that cancels the save fails the test instead of waiting for ever for a
// release that only the test's loop would bring.
class HeldCreate : public FileFaults {
public:
  explicit HeldCreate(int failWith = 0) : failWith_(failWith) {}
  int BeforeCreate(const std::string&) override
  {
    if (std::this_thread::get_id() == owner_)
      return 0;
    std::unique_lock<std::mutex> hold(lock_);
    reached_ = true;
    changed_.notify_all();
    const CProgressCollectorWnd& collector = JobRunner::GetInstance().GetCollector();
    while (!released_ && !collector.IsCancelled())
      changed_.wait_for(hold, std::chrono::milliseconds(5));
    return released_ ? failWith_ : 0;
  }
  int BeforeWrite(const std::string&, std::size_t) override { return 0; }
  int BeforeReplace(const std::string&) override { return 0; }
  bool WaitUntilReached()
  {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(win_test::kBound), [this] { return reached_; });
  }
  void Release()
  {
    const std::lock_guard<std::mutex> hold(lock_);
    released_ = true;
    changed_.notify_all();
  }

  // The faults in place for a scope, which releases the job whatever the
  // test's verdict, so no worker is left waiting for ever.
  struct Installed {
    explicit Installed(HeldCreate& held) : held(held) { SetFileFaultsForTesting(&held); }
    ~Installed()
    {
      held.Release();
      JobRunner::GetInstance().WaitAll();
      SetFileFaultsForTesting(nullptr);
    }
    HeldCreate& held;
  };

private:
  const int failWith_;
  const std::thread::id owner_ = std::this_thread::get_id();
  std::mutex lock_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool released_ = false;
};

// Every test starts from default settings and values, on the test clock, and
// ends with no worker running, the list empty and nothing observing the
// style that was not there before.
class MainDlgTest : public option_pages_test::OptionPagesTest {
protected:
  void SetUp() override
  {
    option_pages_test::OptionPagesTest::SetUp();
    UseTestClock(true);
    Model().GetImageList().StopLoader();
  }
  void TearDown() override
  {
    JobRunner::GetInstance().StopAll();
    Model().GetPresetCollection().StopLoader();
    Model().GetImageList().StopLoader();
    Model().GetImageList().SetNotifyWindow(nullptr);
    option_pages_test::OptionPagesTest::TearDown();
    UseTestClock(false);
  }
};

} // namespace main_dlg_test
