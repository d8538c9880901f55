// The main dialog's machinery without commands of its own, headless: the
// preview refresh on the test clock with real preview jobs, the state of the
// commands and the status line, the start-up sequence with the startup
// wizard played by a script, and the routing of keys and the wheel.
#include "MainDlgTestSupport.h"
#include "ReadGate.h"

#include "../TempFolder.h"
#include "../model/ModelTestSupport.h"
#include "../platform/LookPng.h"

#include "commands/FlattenCommand.h"
#include "commands/FrameCommand.h"
#include "commands/LoadCommand.h"
#include "commands/ProcessingMessages.h"
#include "commands/ResizeCommand.h"
#include "commands/ShadowCommand.h"
#include "platform/afx/AfxMessageBox.h"
#include "platform/afx/CmdUI.h"
#include "platform/base/Allocation.h"
#include "platform/base/FileUtil.h"
#include "platform/base/Threads.h"
#include "platform/base/Waits.h"
#include "platform/win/Dialogs.h"
#include "platform/win/FolderBrowser.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Surfaces.h"
#include "tests/FifoReader.h"
#include "tests/HangCeiling.h"
#include "tests/imaging/DamagedPictureFiles.h"
#include "tests/platform/LookPng.h"
#include "tests/platform/win/PictureCrop.h"
#include "ui/StartupWizard.h"
#include "ui/toolkit/HoverHelp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

using namespace main_dlg_test;
using loop_script::LoopScript;
using Step = LoopScript::Step;
namespace fs = std::filesystem;

const UINT kSelChange = RegisterWindowMessage("TVM_SELCHANGE");

// A main dialog that notes the commands the start-up sequence and the
// accelerators give, in place of running them.
class RecordingMainDlg : public CMainDlg {
public:
  std::vector<UINT> commands;

  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{
        CMainDlg::ClassMessageMap(),
        {
            CommandEntry(IDC_ADD_FOLDER, &RecordingMainDlg::OnAddFolderSeen),
            CommandEntry(IDC_ADD_FILES, &RecordingMainDlg::OnAddFilesSeen),
        },
    };
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  using CMainDlg::ContinueModal;
  using CMainDlg::OnTimer;

protected:
  // Esc ends the dialog through here; noted, the test's dialog stays.
  void OnCancel() override { commands.push_back(IDCANCEL); }

private:
  void OnAddFolderSeen() { commands.push_back(IDC_ADD_FOLDER); }
  void OnAddFilesSeen() { commands.push_back(IDC_ADD_FILES); }
};

class Dialog {
public:
  Dialog()
  {
    EXPECT_TRUE(dialog.Create(IDD_MAIN, nullptr));
    // The start-up sequence runs only where a test asks for it.
    ::KillTimer(dialog.m_hWnd, CMainDlg::kStartupTimer);
  }
  ~Dialog()
  {
    if (dialog.GetSafeHwnd())
      dialog.DestroyWindow();
    Pump();
  }
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  HWND Window() const { return dialog.GetSafeHwnd(); }
  HWND Control(int id) const { return ::GetDlgItem(Window(), id); }
  bool Enabled(int id) const { return ::IsWindowEnabled(Control(id)) != FALSE; }
  std::string Text(int id) const { return loop_script::ItemText(Window(), id); }
  CThumbnailView& View() const { return *dialog.GetThumbnailView(); }
  CPreviewWnd& Preview() const { return *dialog.GetPreview(); }
  ProcessingContext& Context() const { return *dialog.GetPreviewContext(); }
  std::string LoadedPath() const
  {
    const ParameterSet* set = Context().jobs.front().style.Find("LoadCommand");
    std::string path;
    if (set && set->At(LoadCommand::kLoadFileName))
      set->At(LoadCommand::kLoadFileName)->GetString(path);
    return path;
  }

  RecordingMainDlg dialog;
};

// Ends every preview job and handles what the workers posted. A worker no
// longer counts as running before it posts its end; the wait for its thread
// makes sure that the posts are there.
void FinishJobs()
{
  JobRunner& runner = JobRunner::GetInstance();
  do
    runner.WaitAll();
  while (runner.IsRunning());
  Pump();
}

void Wait(DWORD milliseconds)
{
  AdvanceTestClock(milliseconds);
  Pump();
}

// A wheel message's cursor position.
LPARAM ScreenPoint(int x, int y)
{
  return static_cast<LPARAM>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) | static_cast<std::uint32_t>(x & 0xFFFF));
}

// A resize to exactly this size in the style, announced as a page does.
void ResizeTo(int width, int height)
{
  ParameterSet& resize = option_pages_test::SetOf("ResizeCommand");
  resize.At(ResizeCommand::kEnableResize)->SetBool(true, true);
  resize.At(ResizeCommand::kResizeMode)->SetInt(ResizeCommand::kExactSize);
  resize.At(ResizeCommand::kThumbnailWidth)->SetInt(width);
  resize.At(ResizeCommand::kThumbnailHeight)->SetInt(height);
  option_pages_test::Announce();
}

// Holds a lock on a thread of its own, as a preview job's worker holds the
// context's for its whole run, until the test lets it go. Whoever waited
// for the lock would wait for ever: a watchdog, far beyond any normal run,
// lets it go and the test fails.
class HeldLock {
public:
  explicit HeldLock(CRITICAL_SECTION* lock)
      : thread_([this, lock] {
          EnterCriticalSection(lock);
          held_ = true;
          const auto deadline = std::chrono::steady_clock::now() + test_support::kHangCeiling;
          while (!release_ && !(gaveUp_ = std::chrono::steady_clock::now() > deadline))
            std::this_thread::yield();
          LeaveCriticalSection(lock);
        })
  {
    while (!held_)
      std::this_thread::yield();
  }
  ~HeldLock() { Release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  void Release()
  {
    release_ = true;
    if (thread_.joinable())
      thread_.join();
  }
  // The watchdog let the lock go.
  bool GaveUp() const { return gaveUp_; }

private:
  std::atomic<bool> held_{false};
  std::atomic<bool> release_{false};
  std::atomic<bool> gaveUp_{false};
  std::thread thread_;
};

// Moves the test clock on by `step` whenever a thread waits on it, so that
// a wait the test means to run out (a stop whose worker does not end, the
// status line's wait for an image's size) does at once; counts the waits.
class ClockMover {
public:
  explicit ClockMover(DWORD step)
      : thread_([this, step] {
          while (!done_) {
            if (WaitForClockWaiters(1, 20)) {
              ++moves_;
              AdvanceTestClock(step);
            }
          }
        })
  {
  }
  ~ClockMover() { Stop(); }
  ClockMover(const ClockMover&) = delete;
  ClockMover& operator=(const ClockMover&) = delete;

  void Stop()
  {
    done_ = true;
    if (thread_.joinable())
      thread_.join();
  }
  int Moves() const { return moves_; }

private:
  std::atomic<bool> done_{false};
  std::atomic<int> moves_{0};
  std::thread thread_;
};

class MainDlgState : public MainDlgTest {
protected:
  void SetUp() override
  {
    MainDlgTest::SetUp();
    RegisterProgramResources();
    // The photos' own sizes in the preview, unless a test resizes them.
    option_pages_test::SetOf("ResizeCommand").At(ResizeCommand::kEnableResize)->SetBool(false, true);
  }
  void TearDown() override
  {
    Model().GetImageList().StopLoader();
    Model().GetImageList().RemoveAll();
    MainDlgTest::TearDown();
  }

  // `count` photos of 640 x 480 in the list, not loaded.
  std::vector<std::string> AddPhotos(int count, int width = 640, int height = 480)
  {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      const std::string path = photos_.File("photo" + std::to_string(i) + ".jpg");
      model_test::WriteJpeg(path, width, height);
      Model().GetImageList().AddFile(path, "", 0);
      paths.push_back(path);
    }
    return paths;
  }
  // Lets the list's loader read every file, so sizes are known.
  static void LoadAll(Dialog& d)
  {
    ImageCollection& list = Model().GetImageList();
    list.StartLoader();
    const auto deadline = std::chrono::steady_clock::now() + test_support::kHangCeiling;
    while (list.IsLoaderRunning() && std::chrono::steady_clock::now() < deadline) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(list.IsLoaderRunning());
    Pump();
    d.View().RecalcLayout();
  }
  // Moves the grid's current item as the arrow keys do, which tells the
  // dialog.
  static void KeyInGrid(Dialog& d, WORD key)
  {
    d.View().SendMessage(WM_KEYDOWN, key, 0);
    d.View().SendMessage(WM_KEYUP, key, 0);
  }
  // The first image selected and shown in the preview.
  static void ShowFirst(Dialog& d)
  {
    d.View().SelectItem(0);
    ::SendMessage(d.Window(), kSelChange, reinterpret_cast<WPARAM>(&d.View()), 0);
    Wait(50);
    FinishJobs();
  }
  // Item i alone selected, as a click selects it, and its preview made.
  static void ShowItem(Dialog& d, int i)
  {
    d.View().ClearSelection();
    d.View().SelectItem(i);
    ::SendMessage(d.Window(), kSelChange, reinterpret_cast<WPARAM>(&d.View()), 0);
    Wait(50);
    FinishJobs();
  }

  // A job's reader has reached the gate (a worker thread gets there in its
  // own time).
  static bool UntilReaderWaits(test_support::ReadGate& gate)
  {
    const auto deadline = std::chrono::steady_clock::now() + test_support::kHangCeiling;
    while (!gate.Waiting() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return gate.Waiting();
  }

  test_support::TempFolder photos_{"main-state"};
};

// ---------------------------------------------------------------------------
// The preview

TEST_F(MainDlgState, SelectionChangesInABurstStartOneJobFiftyMillisecondsAfterTheLast)
{
  Dialog d;
  const std::vector<std::string> paths = AddPhotos(6);
  d.View().RecalcLayout();
  d.View().SelectItem(0);
  ::SetFocus(d.View().GetSafeHwnd());
  const std::string before = d.LoadedPath();

  // Save As is disabled by every refresh; enabled by hand, it shows when one
  // ran.
  for (int step = 1; step < 6; ++step) {
    ::EnableWindow(d.Control(IDC_SAVE_AS), TRUE);
    KeyInGrid(d, VK_RIGHT);
    ASSERT_EQ(d.View().GetCurrent(), step);
    Wait(10);
    EXPECT_TRUE(d.Enabled(IDC_SAVE_AS)) << "no refresh 10 ms after change " << step;
    EXPECT_EQ(d.LoadedPath(), before);
  }
  Wait(39);
  EXPECT_TRUE(d.Enabled(IDC_SAVE_AS)) << "49 ms after the last change";
  Wait(1);
  EXPECT_FALSE(d.Enabled(IDC_SAVE_AS)) << "50 ms after the last change";
  EXPECT_EQ(d.LoadedPath(), paths[5]);
  FinishJobs();

  // One shot: nothing more comes.
  ::EnableWindow(d.Control(IDC_SAVE_AS), FALSE);
  ::EnableWindow(d.Control(IDC_SAVE_AS), TRUE);
  Wait(1000);
  EXPECT_TRUE(d.Enabled(IDC_SAVE_AS));

  // A popup's view telling its change is no change of the grid.
  CWnd other;
  ::SendMessage(d.Window(), kSelChange, reinterpret_cast<WPARAM>(&other), 0);
  Wait(1000);
  EXPECT_TRUE(d.Enabled(IDC_SAVE_AS));
}

TEST_F(MainDlgState, AJobShowsItsSizeAStyleEditRefreshesAtOnceAndTheCurrentImageGoneClearsThePreview)
{
  Dialog d;
  AddPhotos(2);
  d.View().RecalcLayout();
  EXPECT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size:");
  ASSERT_FALSE(d.Enabled(IDC_SAVE_AS));
  ASSERT_FALSE(d.Enabled(IDC_MAIL));
  ASSERT_FALSE(d.Enabled(IDC_STYLE_BUTTON));

  ShowFirst(d);
  ASSERT_NE(d.Preview().GetImage(), nullptr);
  EXPECT_EQ(d.Preview().GetImage()->GetWidth(), 640);
  EXPECT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size: 640x480");
  EXPECT_TRUE(d.Enabled(IDC_SAVE_AS));
  EXPECT_TRUE(d.Enabled(IDC_MAIL));
  EXPECT_TRUE(d.Enabled(IDC_STYLE_BUTTON));

  // A resize by width, announced by a page: the context takes it at once,
  // without the timer.
  ResizeTo(320, 240);
  ParameterSet* taken = d.Context().style.Find("ResizeCommand");
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(option_pages_test::IntOf(*taken, ResizeCommand::kThumbnailWidth), 320);
  FinishJobs();
  EXPECT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size: 320x240");
  EXPECT_EQ(d.Preview().GetImage()->GetWidth(), 320);

  // The current image removed: the preview is emptied at the next refresh.
  Model().GetImageList().RemoveAll();
  d.View().RecalcLayout();
  ASSERT_EQ(d.dialog.RequestPreviewUpdate(false), -1);
  EXPECT_EQ(d.Preview().GetImage(), nullptr);
  EXPECT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size:");
  EXPECT_FALSE(d.Enabled(IDC_SAVE_AS));
}

// A photo its reader could read only in part is shown with what it holds,
// and the line under the preview says how it falls short; the next, whole
// photo's line says only its size (look/main-window-photo-cut-short.png).
TEST_F(MainDlgState, APhotoReadInPartIsShownAndTheResultLineSaysSo)
{
  Dialog d;
  Image grain = imaging_test::GrainyGrey8(600, 300, 40, 120);
  imaging_test::WritePictureFiles(photos_.Path().string(), grain);
  Model().GetImageList().AddFile(photos_.File("jpeg-half.jpg"), "", 0);
  Model().GetImageList().AddFile(photos_.File("gif-flipped.gif"), "", 0);
  AddPhotos(1);
  d.View().RecalcLayout();

  ShowItem(d, 0);
  ASSERT_TRUE(Image::HasPixels(d.Preview().GetImage()));
  EXPECT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size: 600x300 (file cut short)");
  EXPECT_TRUE(d.Enabled(IDC_SAVE_AS));
  ::RedrawWindow(d.Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  const win::Picture look = win::RenderWindow(d.Window());
  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  EXPECT_TRUE(WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/main-window-photo-cut-short.png", look.width, look.height,
                           look.pixels));

  ShowItem(d, 1);
  EXPECT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size: 600x300 (file damaged)");
  ShowItem(d, 2);
  EXPECT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size: 640x480");
}

TEST_F(MainDlgState, AResultForAnImageGoneMeanwhileIsNotShown)
{
  Dialog d;
  AddPhotos(1, 1600, 1200);
  d.View().RecalcLayout();
  d.View().SelectItem(0);
  ASSERT_EQ(d.dialog.RequestPreviewUpdate(false), 0);
  // Whether or not the job has ended yet, its message comes after this.
  Model().GetImageList().RemoveAll();
  d.View().RecalcLayout();
  EXPECT_EQ(d.dialog.RequestPreviewUpdate(false), -1);
  FinishJobs();
  ::PostMessage(d.Window(), JRM_JOBDONE, 0, 0);
  Pump();
  EXPECT_EQ(d.Preview().GetImage(), nullptr);
  EXPECT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size:");
}

// A photo whose preview cannot be made, because its file was deleted after
// it was added, or replaced by a FIFO (which no reader may wait on), or
// because its picture is too large for the memory (a modest one here, over a
// ceiling the test sets): the preview shows no picture,
// least of all the photo shown before, but the photo's name and why; the
// result line shows its label alone, Save As stays off and the wizards'
// JPEG options get no sample. The photo before, chosen again, is shown as
// it was.
TEST_F(MainDlgState, APhotoWhosePreviewCannotBeMadeShowsItsNameAndWhyAndNoOtherPicture)
{
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> spoil;
    const char* why;
  };
  const Case cases[] = {
      {"deleted after it was added", [](const std::string& path) { fs::remove(path); },
       "The picture cannot be read: No such file or directory"},
      {"too large for the memory",
       [](const std::string&) { testing_hooks::SetAllocationCeiling(std::size_t{1} << 20); },
       "The picture cannot be read: There is not enough memory to read it"},
      {"replaced by a FIFO",
       [](const std::string& path) {
         fs::remove(path);
         ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
       },
       "The picture cannot be read: not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A reader held on the FIFO is let go only after the verdict.
    test_support::FifoWatch watch(photos_.File("b.jpg"));
    struct LiftCeiling {
      ~LiftCeiling() { testing_hooks::SetAllocationCeiling(0); }
    } lift;
    Dialog d;
    Model().GetImageList().RemoveAll();
    const std::string a = photos_.File("a.jpg");
    const std::string b = photos_.File("b.jpg");
    model_test::WriteJpeg(a, 80, 60);
    model_test::WriteJpeg(b, 1600, 1200);
    Model().GetImageList().AddFile(a, "", 0);
    Model().GetImageList().AddFile(b, "", 0);
    d.View().RecalcLayout();
    LoadAll(d);
    ShowItem(d, 0);
    ASSERT_TRUE(Image::HasPixels(d.Preview().GetImage()));
    ASSERT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size: 80x60");

    c.spoil(b);
    ShowItem(d, 1);
    EXPECT_FALSE(watch.Released()) << "the preview waited for a writer";
    EXPECT_FALSE(Image::HasPixels(d.Preview().GetImage())) << "a picture is shown";
    EXPECT_EQ(d.Preview().GetNoticeName(), "b.jpg");
    EXPECT_EQ(d.Preview().GetNoticeText(), c.why);
    EXPECT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size:");
    EXPECT_FALSE(d.Enabled(IDC_SAVE_AS));
    EXPECT_EQ(Model().GetPreviewImage(), nullptr);
    if (&c == &cases[0]) {
      std::filesystem::create_directories(QUILLIX_LOOK_DIR);
      const win::Picture look = win::RenderWindow(d.Window());
      EXPECT_TRUE(WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/main-window-unreadable-photo.png", look.width,
                               look.height, look.pixels));
    }

    testing_hooks::SetAllocationCeiling(0);
    ShowItem(d, 0);
    ASSERT_TRUE(Image::HasPixels(d.Preview().GetImage()));
    EXPECT_EQ(d.Preview().GetImage()->GetWidth(), 80);
    EXPECT_EQ(d.Preview().GetNoticeName(), "");
    EXPECT_EQ(d.Preview().GetNoticeText(), "");
    EXPECT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size: 80x60");
    EXPECT_TRUE(d.Enabled(IDC_SAVE_AS));
    EXPECT_EQ(Model().GetPreviewImage(), d.Preview().GetImage());
  }
}

// Another run (a batch started at once) stops the preview of the photo just
// chosen, whose read does not return, and lets it go: the photo shown
// before does not stay in sight as if it were this one, its picture is not
// handed out for it, and nothing of the worker shows when it goes on.
TEST_F(MainDlgState, APreviewLetGoByAnotherRunLeavesNoOtherPhotosPictureInSight)
{
  Dialog d;
  AddPhotos(1, 1600, 1200);
  test_support::ReadGate gate(photos_.Path() / "held.jpg");
  Model().GetImageList().AddFile(gate.Path().string(), "", 0);
  d.View().RecalcLayout();
  ShowItem(d, 0);
  ASSERT_TRUE(Image::HasPixels(d.Preview().GetImage()));
  d.View().ClearSelection();
  d.View().SelectItem(1);
  ::SendMessage(d.Window(), kSelChange, reinterpret_cast<WPARAM>(&d.View()), 0);
  Wait(50);
  ASSERT_TRUE(UntilReaderWaits(gate));
  {
    ClockMover stops(JobRunner::kStopPatience);
    EXPECT_EQ(JobRunner::GetInstance().Stop(), -1);
  }
  Pump();
  EXPECT_FALSE(JobRunner::GetInstance().IsRunning());
  EXPECT_FALSE(Image::HasPixels(d.Preview().GetImage())) << "the first photo's picture is shown";
  EXPECT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size:");
  EXPECT_EQ(d.Preview().GetNoticeText(), "");
  EXPECT_EQ(Model().GetPreviewImage(), nullptr);
  EXPECT_FALSE(d.Enabled(IDC_SAVE_AS));

  ASSERT_TRUE(gate.Open());
  JobRunner::GetInstance().WaitUntilIdle();
  Pump();
  EXPECT_FALSE(Image::HasPixels(d.Preview().GetImage())) << "the worker let go showed its picture";
  EXPECT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size:");

  // The run that took its place has ended: the photo still chosen gets its
  // own preview, made anew, without another click.
  Wait(50);
  FinishJobs();
  ASSERT_TRUE(Image::HasPixels(d.Preview().GetImage())) << "the preview did not come back";
  EXPECT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size: 48x32");
  EXPECT_TRUE(d.Enabled(IDC_SAVE_AS));
  EXPECT_EQ(Model().GetPreviewImage(), d.Preview().GetImage());
}

// Reads held for a test on the workers' threads: the first read of
// `cancelled` waits until the runner cancels its run (a slow photo whose
// preview another run stops), every read of `held` until the test lets it
// go on (a run the test keeps under way), or until a cancel. The test's own
// reads go through.
class HeldReads : public FileFaults {
public:
  HeldReads(std::string cancelled, std::string held) : cancelled_(std::move(cancelled)), held_(std::move(held))
  {
    SetFileFaultsForTesting(this);
  }
  ~HeldReads() override
  {
    Release();
    SetFileFaultsForTesting(nullptr);
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return waiting_ == 0; });
  }
  HeldReads(const HeldReads&) = delete;
  HeldReads& operator=(const HeldReads&) = delete;

  int BeforeCreate(const std::string&) override { return 0; }
  int BeforeWrite(const std::string&, std::size_t) override { return 0; }
  int BeforeReplace(const std::string&) override { return 0; }
  int BeforeStat(const std::string& path) override
  {
    if (std::this_thread::get_id() == testThread_)
      return 0;
    std::unique_lock<std::mutex> hold(lock_);
    const CProgressCollectorWnd& collector = JobRunner::GetInstance().GetCollector();
    std::function<bool()> goOn;
    if (path == cancelled_ && !cancelledSeen_)
      goOn = [&] { return collector.IsCancelled() || released_; };
    else if (path == held_)
      goOn = [&] { return collector.IsCancelled() || released_; };
    else
      return 0;
    ++waiting_;
    changed_.notify_all();
    // The cancel flag is polled: nothing signals it.
    while (!goOn())
      changed_.wait_for(hold, std::chrono::milliseconds(2));
    if (path == cancelled_)
      cancelledSeen_ = true;
    --waiting_;
    changed_.notify_all();
    return 0;
  }
  // Until a reader waits.
  bool UntilWaiting()
  {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, test_support::kHangCeiling, [this] { return waiting_ > 0; });
  }
  void Release()
  {
    const std::lock_guard<std::mutex> hold(lock_);
    released_ = true;
    changed_.notify_all();
  }

private:
  const std::string cancelled_;
  const std::string held_;
  const std::thread::id testThread_ = std::this_thread::get_id();
  std::mutex lock_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool cancelledSeen_ = false;
  bool released_ = false;
};

// A batch started (its wizard open over the window) while the preview of a
// slow photo was still being made stops that preview. The preview waits for
// the batch rather than cancel it, and is made again for the photo still
// chosen as soon as the batch has ended: shown once the wizard has gone,
// with Save As.
TEST_F(MainDlgState, ThePreviewStoppedByABatchComesBackWhenTheBatchEnds)
{
  Dialog d;
  const std::vector<std::string> paths = AddPhotos(3, 64, 48);
  d.View().RecalcLayout();
  ShowItem(d, 0);
  ASSERT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size: 64x48");
  HeldReads reads(paths[1], paths[2]);
  d.View().ClearSelection();
  d.View().SelectItem(1);
  ::SendMessage(d.Window(), kSelChange, reinterpret_cast<WPARAM>(&d.View()), 0);
  Wait(50);
  ASSERT_TRUE(reads.UntilWaiting());

  // The wizard opens over the window and its batch starts.
  ::EnableWindow(d.Window(), FALSE);
  test_support::TempFolder output{"main-state-batch-over"};
  model_test::QuietSink sink;
  sink.BeginRun();
  ASSERT_EQ(Model().StartBatchJob(&sink, output.Path().string() + "/", false, true, false).GetCode(), 0u);
  Pump();
  const CProgressCollectorWnd& collector = JobRunner::GetInstance().GetCollector();
  for (int tick = 0; tick < 4; ++tick)
    Wait(50);
  EXPECT_TRUE(JobRunner::GetInstance().IsRunning()) << "the batch did not run on";
  EXPECT_FALSE(collector.IsCancelled()) << "the preview cancelled the batch";

  reads.Release();
  FinishJobs();
  sink.EndRun();
  EXPECT_EQ(std::distance(fs::directory_iterator(output.Path()), fs::directory_iterator()), 3) << "all written";
  Wait(50);
  FinishJobs();
  EXPECT_EQ(d.LoadedPath(), paths[1]);
  ::EnableWindow(d.Window(), TRUE);
  Pump();
  ASSERT_TRUE(Image::HasPixels(d.Preview().GetImage())) << "the preview did not come back";
  EXPECT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size: 64x48");
  EXPECT_TRUE(d.Enabled(IDC_SAVE_AS));
}

// A preview that ends unfinished with no other run about (here a cancel of
// nobody's run) is made once more, and no more: a preview that fails on its
// own is not made again and again.
TEST_F(MainDlgState, APreviewThatEndsUnfinishedOnItsOwnIsMadeOnceMoreOnly)
{
  Dialog d;
  const std::vector<std::string> paths = AddPhotos(1, 64, 48);
  d.View().RecalcLayout();
  HeldReads reads("", paths[0]);
  d.View().SelectItem(0);
  ::SendMessage(d.Window(), kSelChange, reinterpret_cast<WPARAM>(&d.View()), 0);
  Wait(50);
  for (int made = 0; made < 2; ++made) {
    SCOPED_TRACE(made);
    ASSERT_TRUE(reads.UntilWaiting());
    JobRunner::GetInstance().RequestCancel();
    FinishJobs();
    Wait(50);
  }
  Wait(50);
  EXPECT_FALSE(JobRunner::GetInstance().IsRunning()) << "made a third time";
  EXPECT_FALSE(Image::HasPixels(d.Preview().GetImage()));
  EXPECT_FALSE(d.Enabled(IDC_SAVE_AS));
}

// Click the first photo, Shift+click the last, click the first again: the
// preview shows the first photo's result, and Save As and the mail of one
// photo follow it.
TEST_F(MainDlgState, AClickBackOnTheFirstOfARangeShowsItsResult)
{
  Dialog d;
  Model().GetImageList().RemoveAll();
  const int widths[] = {64, 48, 32};
  for (int i = 0; i < 3; ++i) {
    const std::string path = photos_.File("range" + std::to_string(i) + ".jpg");
    model_test::WriteJpeg(path, widths[i], 24);
    Model().GetImageList().AddFile(path, "", 0);
  }
  d.View().RecalcLayout();
  LoadAll(d);
  const auto click = [&](int i, bool shift) {
    CRect cell = d.View().GetCellRect(i);
    const CPoint scroll = d.View().GetScrollPosition();
    POINT at{(cell.left + cell.right) / 2 - scroll.x, (cell.top + cell.bottom) / 2 - scroll.y};
    ::ClientToScreen(d.View().m_hWnd, &at);
    if (shift)
      win::InjectKey(VK_SHIFT, true);
    win_test::ClickApart(at);
    if (shift)
      win::InjectKey(VK_SHIFT, false);
    // The click moved the clock past the preview's timer.
    Pump();
    FinishJobs();
    d.dialog.ContinueModal();
  };
  click(0, false);
  EXPECT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size: 64x24");
  click(2, true);
  EXPECT_EQ(d.View().GetSelection().size(), 3u);
  EXPECT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size: 32x24");
  click(0, false);
  EXPECT_EQ(d.View().GetCurrent(), 0);
  EXPECT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size: 64x24");
  ASSERT_NE(d.Preview().GetImage(), nullptr);
  EXPECT_EQ(d.Preview().GetImage()->GetWidth(), 64);
  EXPECT_EQ(d.LoadedPath(), photos_.File("range0.jpg"));
  EXPECT_TRUE(d.Enabled(IDC_SAVE_AS));
  EXPECT_TRUE(d.Enabled(IDC_MAIL));
}

TEST_F(MainDlgState, WhileTheDialogIsDisabledThePreviewPictureStaysUntilItIsEnabledAgain)
{
  Dialog d;
  AddPhotos(2);
  d.View().RecalcLayout();
  ShowFirst(d);
  Image* shown = d.Preview().GetImage();
  ASSERT_NE(shown, nullptr);
  const std::string sizeBefore = d.Text(IDC_RESULT_SIZE);

  struct Case {
    const char* name;
    bool removeTheImage;
  };
  for (const Case& c : {Case{"a new result", false}, Case{"the image gone", true}}) {
    SCOPED_TRACE(c.name);
    const int widthBefore = shown->GetWidth();
    // As while a wizard reads the picture through the model.
    ::EnableWindow(d.Window(), FALSE);
    if (c.removeTheImage) {
      Model().GetImageList().RemoveAll();
      d.View().RecalcLayout();
      EXPECT_EQ(d.dialog.RequestPreviewUpdate(false), -1);
    } else {
      ResizeTo(200, 150);
      FinishJobs();
    }
    EXPECT_EQ(d.Preview().GetImage(), shown) << "the same picture";
    EXPECT_EQ(shown->GetWidth(), widthBefore) << "unchanged";

    ::EnableWindow(d.Window(), TRUE);
    Pump();
    if (c.removeTheImage) {
      EXPECT_EQ(d.Preview().GetImage(), nullptr);
    } else {
      ASSERT_NE(d.Preview().GetImage(), nullptr);
      EXPECT_EQ(d.Preview().GetImage()->GetWidth(), 200);
      EXPECT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size: 200x150");
    }
  }
  EXPECT_NE(sizeBefore, d.Text(IDC_RESULT_SIZE));
}

// The pixels of a picture, row by row, for comparing results.
std::vector<std::uint8_t> PixelsOf(Image& image)
{
  std::vector<std::uint8_t> pixels;
  const int bytes = image.GetBitsPerPixel() / 8;
  for (int y = 0; y < image.GetHeight(); ++y) {
    const std::uint8_t* row = image.PixelAddress(y, 0, image.GetWidth());
    pixels.insert(pixels.end(), row, row + static_cast<std::ptrdiff_t>(image.GetWidth()) * bytes);
    image.UnlockRow(y);
  }
  return pixels;
}

// A full-size result is hundreds of megabytes: the view is handed the
// result's own pixels, not a copy of them, and a later job that writes into
// a picture in place (here the frame's mask over a picture with alpha of its
// own) takes pixels of its own first, leaving the view's as they were.
TEST_F(MainDlgState, TheViewSharesTheResultsPixelsWhichLaterJobsLeaveAsTheyWere)
{
  Dialog d;
  const std::string photo = photos_.File("alpha.png");
  model_test::WritePng(photo, 64, 48, true);
  const std::string mask = photos_.File("mask.png");
  model_test::WritePng(mask, 64, 48, false);
  Model().GetImageList().AddFile(photo, "", 0);
  ParameterSet& frame = option_pages_test::SetOf("FrameCommand");
  frame.At(FrameCommand::kMode)->SetInt(FrameCommand::kModeNone);
  frame.At(FrameCommand::kEnableMask)->SetBool(false, true);
  frame.At(FrameCommand::kMaskPathName)->SetString(mask);
  option_pages_test::SetOf("ShadowCommand").At(ShadowCommand::kEnableShadow)->SetBool(false, true);
  option_pages_test::SetOf("FlattenCommand").At(FlattenCommand::kTransparent)->SetBool(true, true);
  option_pages_test::Announce();
  d.View().RecalcLayout();
  ShowFirst(d);

  Image* shown = d.Preview().GetImage();
  ASSERT_TRUE(Image::HasPixels(shown));
  ASSERT_EQ(shown->GetViewFormat(), PixelFormat::Bgra32);
  std::ptrdiff_t stride = 0;
  EXPECT_TRUE(shown->SharesPixels());
  EXPECT_NE(shown->GetDirectOrigin(&stride), nullptr);
  EXPECT_EQ(shown->GetDirectOrigin(&stride), d.Context().image->GetDirectOrigin(&stride)) << "the same pixels";
  const std::vector<std::uint8_t> before = PixelsOf(*shown);

  // The result waits while the dialog is disabled: the view keeps showing
  // the picture it shares while the job works on the same result.
  ::EnableWindow(d.Window(), FALSE);
  frame.At(FrameCommand::kEnableMask)->SetBool(true, true);
  option_pages_test::Announce();
  FinishJobs();
  ASSERT_EQ(d.Preview().GetImage(), shown);
  EXPECT_EQ(PixelsOf(*shown), before) << "the job wrote into the view's pixels";
  ::EnableWindow(d.Window(), TRUE);
  Pump();
  ASSERT_TRUE(Image::HasPixels(d.Preview().GetImage()));
  EXPECT_NE(PixelsOf(*d.Preview().GetImage()), before) << "the mask reached the new result";
}

// A batch runs its own chain at full size beside the preview: the preview's
// cached results go while it runs, and the preview made after it is whole,
// the same as one made with them.
TEST_F(MainDlgState, ABatchReleasesThePreviewsCacheAndTheNextPreviewIsWhole)
{
  Dialog d;
  AddPhotos(2);
  d.View().RecalcLayout();
  LoadAll(d);
  ShowFirst(d);
  ResizeTo(320, 240);
  FinishJobs();
  ASSERT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size: 320x240");
  const std::vector<std::uint8_t> resized = PixelsOf(*d.Preview().GetImage());
  const std::vector<std::uint8_t> whole = [&] {
    ResizeTo(640, 480);
    FinishJobs();
    return PixelsOf(*d.Preview().GetImage());
  }();
  ASSERT_FALSE(d.Context().cache->empty());

  test_support::TempFolder output{"main-state-batch"};
  model_test::QuietSink sink;
  sink.BeginRun();
  ASSERT_EQ(Model().StartBatchJob(&sink, output.Path().string() + "/", false, true, false).GetCode(), 0u);
  EXPECT_TRUE(d.Context().cache->empty()) << "the preview's results stay beside the batch";
  FinishJobs();
  sink.EndRun();
  EXPECT_EQ(std::distance(fs::directory_iterator(output.Path()), fs::directory_iterator()), 2) << "both written";
  ASSERT_TRUE(Image::HasPixels(d.Preview().GetImage())) << "the picture shown stays";
  EXPECT_EQ(PixelsOf(*d.Preview().GetImage()), whole);

  struct Case {
    const char* name;
    std::function<void()> refresh;
    const char* size;
    const std::vector<std::uint8_t>* pixels;
  };
  const Case cases[] = {
      {"the same style again", [&] { ASSERT_EQ(d.dialog.RequestPreviewUpdate(false), 0); }, "640x480", &whole},
      {"a later step changed", [&] { ResizeTo(320, 240); }, "320x240", &resized},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.refresh();
    FinishJobs();
    ASSERT_TRUE(Image::HasPixels(d.Preview().GetImage()));
    EXPECT_EQ(d.Text(IDC_RESULT_SIZE), std::string("Result Size: ") + c.size);
    EXPECT_EQ(PixelsOf(*d.Preview().GetImage()), *c.pixels);
    EXPECT_FALSE(d.Context().cache->empty());
  }
}

// The loader reads the file after the preview was asked for: the first
// preview is turned by the camera's orientation all the same, as the
// thumbnail and every later preview are.
TEST_F(MainDlgState, TheFirstPreviewOfAPhotoStoredSidewaysIsTurnedUpright)
{
  Dialog d;
  const std::string path = photos_.File("six.jpg");
  // Upright 48 x 64, stored 64 x 48 with orientation 6.
  model_test::WriteCameraJpeg(path, 48, 64, 6);
  Model().GetImageList().AddFile(path, "", 0);
  d.View().RecalcLayout();
  d.View().SelectItem(0);
  for (const char* when : {"first", "after the loader"}) {
    SCOPED_TRACE(when);
    ASSERT_EQ(d.dialog.RequestPreviewUpdate(false), 0);
    FinishJobs();
    Image* shown = d.Preview().GetImage();
    ASSERT_TRUE(Image::HasPixels(shown));
    EXPECT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size: 48x64");
    // Red at the top left of the upright picture, green at its top right
    // (inside the frame's bevel, which only lights and darkens).
    const std::uint8_t* left = shown->PixelAddress(10, 8, 1);
    EXPECT_GT(left[2], left[1] + 60);
    EXPECT_GT(left[2], left[0] + 60);
    shown->UnlockRow(10);
    const std::uint8_t* right = shown->PixelAddress(10, 40, 1);
    EXPECT_GT(right[1], right[2] + 60);
    EXPECT_GT(right[1], right[0] + 60);
    shown->UnlockRow(10);
    LoadAll(d);
  }
  ThumbnailListLock hold(Model().GetImageList());
  const ImageItem* item = Model().GetImageList().GetItem(0);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->rotation, 90);
  EXPECT_LT(item->picture.GetWidth(), item->picture.GetHeight()) << "the thumbnail turned once, not twice";
}

// The colour of the picture at a point: 'r', 'g', 'b', 'w' for the corners of
// the test photo, '?' for anything else.
char ColourAt(Image& image, int y, int x)
{
  const std::uint8_t* p = image.PixelAddress(y, x, 1);
  const int b = p[0], g = p[1], r = p[2];
  image.UnlockRow(y);
  if (r > 180 && g > 180 && b > 180)
    return 'w';
  if (r > g + 60 && r > b + 60)
    return 'r';
  if (g > r + 60 && g > b + 60)
    return 'g';
  if (b > r + 60 && b > g + 60)
    return 'b';
  return '?';
}

// A photo stored sideways costs the preview's cache no more than one taken
// level: once turned, only the turned picture stays cached, not the one read
// from the file beside it. A later step changed starts again from the turned
// picture without reading the file; a new turn reads it again and shows the
// photo turned the new way.
TEST_F(MainDlgState, APhotoStoredSidewaysLeavesOnlyItsTurnedPictureCached)
{
  Dialog d;
  const std::string path = photos_.File("six.jpg");
  // Upright 48 x 64, stored 64 x 48 with orientation 6.
  model_test::WriteCameraJpeg(path, 48, 64, 6);
  Model().GetImageList().AddFile(path, "", 0);
  d.View().RecalcLayout();
  LoadAll(d);
  ShowFirst(d);
  ASSERT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size: 48x64");

  const ResultCache& cache = *d.Context().cache;
  ASSERT_EQ(cache.count("LoadCommand"), 1u) << "the load counts as done";
  EXPECT_FALSE(cache.at("LoadCommand").image.HasPixels()) << "the unturned picture stays cached";
  for (const auto& [name, entry] : cache) {
    SCOPED_TRACE(name);
    if (entry.image.HasPixels()) {
      EXPECT_FALSE(entry.image.GetWidth() == 64 && entry.image.GetHeight() == 48) << "a picture as stored";
    }
  }

  // With the file gone, only a run that reads it again fails.
  const std::string kept = photos_.File("six-kept.jpg");
  fs::rename(path, kept);
  ResizeTo(24, 32);
  FinishJobs();
  ASSERT_TRUE(Image::HasPixels(d.Preview().GetImage())) << "the file was read again";
  EXPECT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size: 24x32");
  option_pages_test::SetOf("ResizeCommand").At(ResizeCommand::kEnableResize)->SetBool(false, true);
  option_pages_test::Announce();
  FinishJobs();
  ASSERT_TRUE(Image::HasPixels(d.Preview().GetImage()));
  EXPECT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size: 48x64");

  // The item's rotation counts from the photo as stored: 90 shows it upright.
  struct Case {
    int turn;
    int rotation;
    const char* size;
    // Top left and top right, inside the frame's bevel.
    char left, right;
  };
  const Case cases[] = {
      {90, 180, "64x48", 'b', 'r'},  {90, 270, "48x64", 'w', 'b'}, {90, 0, "64x48", 'g', 'w'},
      {270, 270, "48x64", 'w', 'b'}, {180, 90, "48x64", 'r', 'g'},
  };
  fs::rename(kept, path);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("a turn of ") + std::to_string(c.turn) + " to " + std::to_string(c.rotation));
    ASSERT_EQ(d.dialog.RotateSelected(c.turn), 0);
    Wait(50);
    FinishJobs();
    Image* shown = d.Preview().GetImage();
    ASSERT_TRUE(Image::HasPixels(shown));
    EXPECT_EQ(d.Text(IDC_RESULT_SIZE), std::string("Result Size: ") + c.size);
    EXPECT_EQ(ColourAt(*shown, 8, 8), c.left);
    EXPECT_EQ(ColourAt(*shown, 8, shown->GetWidth() - 9), c.right);
    {
      ThumbnailListLock hold(Model().GetImageList());
      ASSERT_EQ(Model().GetImageList().GetItem(0)->rotation, c.rotation);
    }
    if (c.rotation == 0) {
      // Nothing turned: the picture read from the file is the restart point.
      EXPECT_TRUE(cache.at("LoadCommand").image.HasPixels());
      EXPECT_EQ(cache.count("RotateCommand"), 0u);
    } else {
      EXPECT_FALSE(cache.at("LoadCommand").image.HasPixels());
      ASSERT_EQ(cache.count("RotateCommand"), 1u);
      EXPECT_EQ(std::to_string(cache.at("RotateCommand").image.GetWidth()) + "x" +
                    std::to_string(cache.at("RotateCommand").image.GetHeight()),
                c.size);
    }
  }
}

// Numbers stored out of their ranges (a settings file edited by hand or left
// by another version) are shown by the option pages held in range; the
// preview works with those same values from the start, not only once one of
// them is touched: its picture is the one the shown values make.
TEST_F(MainDlgState, NumbersStoredOutOfRangeArePreviewedAsThePagesShowThem)
{
  struct Stored {
    const char* command;
    int index;
    int value;
    int shown;
  };
  const Stored stored[] = {
      {"ShadowCommand", ShadowCommand::kDistance, 0x7fffffff, 500},
      {"ResizeCommand", ResizeCommand::kResizeMode, 99, ResizeCommand::kCropWidth},
      {"FrameCommand", FrameCommand::kMode, 99, FrameCommand::kModeBevel},
      {"FrameCommand", FrameCommand::kWidth, 0x7fffffff, 200},
  };
  const auto style = [&](bool inRange) {
    using option_pages_test::SetOf;
    SetOf("ShadowCommand").At(ShadowCommand::kEnableShadow)->SetBool(true, true);
    ParameterSet& resize = SetOf("ResizeCommand");
    resize.At(ResizeCommand::kEnableResize)->SetBool(true, true);
    resize.At(ResizeCommand::kThumbnailWidth)->SetInt(300);
    resize.At(ResizeCommand::kThumbnailHeight)->SetInt(200);
    for (const Stored& s : stored)
      SetOf(s.command).At(s.index)->SetInt(inRange ? s.shown : s.value);
  };
  // The commands read the settings store as the program starts them.
  const auto restart = [] {
    Model().RegisterCommand(std::make_unique<ResizeCommand>(), true);
    Model().RegisterCommand(std::make_unique<FrameCommand>(), true);
    Model().RegisterCommand(std::make_unique<ShadowCommand>(), true);
  };
  const auto save = [] {
    for (const char* command : {"ResizeCommand", "FrameCommand", "ShadowCommand"})
      ASSERT_EQ(option_pages_test::SetOf(command).SaveToRegistry(), 0);
  };
  AddPhotos(1);

  std::vector<std::uint8_t> expected;
  int width = 0;
  int height = 0;
  {
    Dialog d;
    style(true);
    option_pages_test::Announce();
    d.View().RecalcLayout();
    ShowFirst(d);
    Image* shown = d.Preview().GetImage();
    ASSERT_TRUE(Image::HasPixels(shown));
    width = shown->GetWidth();
    height = shown->GetHeight();
    expected = PixelsOf(*shown);
  }
  // The shadow 500 pixels away widens the picture by more than 700.
  EXPECT_GT(width, 2 * 350) << "the shadow is missing";

  style(false);
  save();
  restart();
  for (const Stored& s : stored)
    EXPECT_EQ(option_pages_test::SetOf(s.command).GetIntAt(s.index), s.shown) << s.command << " " << s.index;
  {
    Dialog d;
    d.View().RecalcLayout();
    ShowFirst(d);
    Image* shown = d.Preview().GetImage();
    ASSERT_TRUE(Image::HasPixels(shown));
    EXPECT_EQ(shown->GetWidth(), width);
    EXPECT_EQ(shown->GetHeight(), height);
    EXPECT_TRUE(PixelsOf(*shown) == expected) << "the preview differs from the one of the values shown";
  }

  // The store and the commands as the other tests find them.
  for (auto& entry : Model().GetStyle().GetSets())
    entry.second.ResetToDefaults(false);
  save();
  restart();
}

TEST_F(MainDlgState, AResultWhoseLockIsHeldByARunningJobIsLeftToThatJob)
{
  Dialog d;
  AddPhotos(1);
  d.View().RecalcLayout();
  ShowFirst(d);
  Image* shown = d.Preview().GetImage();
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->GetWidth(), 640);

  // Another thread holds the context's lock, as a newer job's worker does
  // for its whole run.
  HeldLock held(d.Context().lock.get());
  d.Context().image->Clear();
  ::PostMessage(d.Window(), JRM_JOBDONE, 0, 0);
  Pump();
  // Not blocked, and nothing copied or cleared.
  EXPECT_EQ(d.Preview().GetImage(), shown);
  EXPECT_EQ(shown->GetWidth(), 640);
  EXPECT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size: 640x480");
  held.Release();
  EXPECT_FALSE(held.GaveUp()) << "the handler waited for the lock";
}

// A refresh stops the running job before it changes what the job reads. A
// worker that does not stop within the stop's patience (its read does not
// return) is let go with the context it holds: the preview goes on at once
// in a context of its own, with the new photo and style, and the worker,
// once its read returns, changes nothing in sight.
TEST_F(MainDlgState, APreviewWorkerThatDoesNotStopIsLetGoAndThePreviewGoesOnWithoutIt)
{
  Dialog d;
  test_support::ReadGate gate(photos_.Path() / "held.jpg");
  Model().GetImageList().AddFile(gate.Path().string(), "", 0);
  const std::vector<std::string> paths = AddPhotos(1);
  d.View().RecalcLayout();
  d.View().SelectItem(0);
  ::SendMessage(d.Window(), kSelChange, reinterpret_cast<WPARAM>(&d.View()), 0);
  Wait(50);
  ASSERT_TRUE(UntilReaderWaits(gate));
  const ProcessingContextRef held = d.dialog.GetPreviewContext();
  const auto contextWidth = [](ProcessingContext& context) {
    ParameterSet* set = context.style.Find("ResizeCommand");
    return set ? option_pages_test::IntOf(*set, ResizeCommand::kThumbnailWidth) : -1;
  };
  const int heldWidth = contextWidth(*held);

  {
    ClockMover stops(JobRunner::kStopPatience);
    // Another image and another style, while the worker is held.
    KeyInGrid(d, VK_RIGHT);
    ASSERT_EQ(d.View().GetCurrent(), 1);
    ResizeTo(200, 150);
    EXPECT_LE(stops.Moves(), 2) << "the stop waited past its glance and its patience";
  }
  EXPECT_NE(&d.Context(), held.get()) << "the preview stayed in the context the worker holds";
  EXPECT_EQ(contextWidth(*held), heldWidth) << "the held worker's style was changed under it";
  FinishJobs();
  EXPECT_EQ(d.LoadedPath(), paths[0]);
  EXPECT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size: 200x150");
  ASSERT_NE(d.Preview().GetImage(), nullptr);
  EXPECT_EQ(d.Preview().GetImage()->GetWidth(), 200);
  EXPECT_TRUE(d.Enabled(IDC_SAVE_AS));

  // The read returns: the worker let go ends, and nothing of it shows.
  ASSERT_TRUE(gate.Open());
  JobRunner::GetInstance().WaitUntilIdle();
  Wait(100);
  EXPECT_FALSE(JobRunner::GetInstance().HasLiveWorkers());
  EXPECT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size: 200x150");
  EXPECT_EQ(d.Preview().GetImage()->GetWidth(), 200);
  EXPECT_TRUE(d.Enabled(IDC_SAVE_AS));
}

TEST_F(MainDlgState, StyleEditsInALoopWhileJobsRunKeepThePreviewWhole)
{
  Dialog d;
  AddPhotos(1, 1200, 900);
  d.View().RecalcLayout();
  ShowFirst(d);
  for (int i = 0; i < 40; ++i) {
    ResizeTo(400 + 10 * i, 300);
    if (i % 3 == 0)
      Pump();
  }
  FinishJobs();
  ASSERT_NE(d.Preview().GetImage(), nullptr);
  EXPECT_EQ(d.Preview().GetImage()->GetWidth(), 400 + 10 * 39);
  EXPECT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size: " + std::to_string(400 + 10 * 39) + "x300");
}

TEST_F(MainDlgState, TheLoadersNewsReachTheGridThroughTheDialog)
{
  Dialog d;
  AddPhotos(3);
  d.View().RecalcLayout();
  d.View().SelectItem(2);
  // The loader removed item 0, whose file failed: the grid's selection
  // follows the items that moved up.
  Model().GetImageList().RemoveAt(0);
  EXPECT_EQ(::SendMessage(d.Window(), TVM_ITEMLOADED, 0, -1), 0);
  EXPECT_TRUE(d.View().IsSelected(1));
  EXPECT_FALSE(d.View().IsSelected(2));
}

// ---------------------------------------------------------------------------
// The state of the commands

TEST_F(MainDlgState, TheCommandsFollowTheListAndTheSelection)
{
  struct Case {
    const char* name;
    int images;
    bool select;
    bool jobRunning;
  };
  const Case cases[] = {
      {"an empty list", 0, false, false},
      {"images, none selected", 3, false, false},
      {"one selected", 3, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dialog d;
    AddPhotos(c.images);
    d.View().RecalcLayout();
    LoadAll(d);
    if (c.select)
      d.View().SelectItem(1);
    // The work modes show one of the two buttons; both are updated alike.
    ::ShowWindow(d.Control(IDC_GO), SW_SHOW);
    ::ShowWindow(d.Control(IDC_GALLERY_GO), SW_SHOW);
    d.dialog.ContinueModal();

    const bool any = c.images > 0;
    for (int id : {IDC_GO, IDC_GALLERY_GO, IDC_REMOVE_FOLDER})
      EXPECT_EQ(d.Enabled(id), any) << id;
    for (int id : {IDC_ROTATE_CCW, IDC_ROTATE_CW, IDC_MOVE_UP, IDC_MOVE_DOWN, IDC_REMOVE_FILES, IDC_MAIN_ZOOM_OUT,
                   IDC_MAIN_ZOOM_IN, IDC_ZOOM_BOX, IDC_MAIL})
      EXPECT_EQ(d.Enabled(id), c.select) << id;
    // Left to the preview.
    EXPECT_FALSE(d.Enabled(IDC_SAVE_AS));
    EXPECT_FALSE(d.Enabled(IDC_STYLE_BUTTON));
    // Never touched here.
    EXPECT_TRUE(d.Enabled(IDC_ADD_FOLDER));
    EXPECT_TRUE(d.Enabled(IDC_ADD_FILES));

    // The context menu's list commands.
    for (UINT id : {UINT{ID_REMOVE_ALL}, UINT{ID_SET_GALLERY_NAMES}}) {
      CCmdUI ui;
      ui.m_nID = id;
      ui.m_bEnabled = !any;
      EXPECT_TRUE(ui.DoUpdate(&d.dialog, FALSE)) << id;
      EXPECT_EQ(ui.m_bEnabled != FALSE, any) << id;
    }
  }
}

// Once a worker has read the photo, holds it at the very end of its thread,
// after everything it posts, until the test lets it go (or a watchdog, far
// beyond any normal run, does, and the test fails).
class WorkerHeldAtItsEnd : public FileFaults {
public:
  explicit WorkerHeldAtItsEnd(std::string photo) : photo_(std::move(photo)) { SetFileFaultsForTesting(this); }
  ~WorkerHeldAtItsEnd() override
  {
    SetFileFaultsForTesting(nullptr);
    Release();
    // The worker reads this object until it goes on.
    while (held_ && !left_)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  WorkerHeldAtItsEnd(const WorkerHeldAtItsEnd&) = delete;
  WorkerHeldAtItsEnd& operator=(const WorkerHeldAtItsEnd&) = delete;

  int BeforeCreate(const std::string&) override { return 0; }
  int BeforeWrite(const std::string&, std::size_t) override { return 0; }
  int BeforeReplace(const std::string&) override { return 0; }
  int BeforeStat(const std::string& path) override
  {
    if (path == photo_ && GetCurrentThreadId() != testThread_ && !registered_.exchange(true))
      AtThreadExit(&WorkerHeldAtItsEnd::Hold, this);
    return 0;
  }

  bool WaitUntilHeld() const
  {
    const auto deadline = std::chrono::steady_clock::now() + test_support::kHangCeiling;
    while (!held_ && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return held_;
  }
  void Release() { release_ = true; }
  bool GaveUp() const { return gaveUp_; }

private:
  static void Hold(void* raw)
  {
    auto* self = static_cast<WorkerHeldAtItsEnd*>(raw);
    self->held_ = true;
    const auto deadline = std::chrono::steady_clock::now() + test_support::kHangCeiling;
    while (!self->release_ && !(self->gaveUp_ = std::chrono::steady_clock::now() > deadline))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    self->left_ = true;
  }

  const std::string photo_;
  const DWORD testThread_ = GetCurrentThreadId();
  std::atomic<bool> registered_{false};
  std::atomic<bool> held_{false};
  std::atomic<bool> release_{false};
  std::atomic<bool> gaveUp_{false};
  std::atomic<bool> left_{false};
};

// The preview's end is the last message its job brings: the pass of the
// loop after it finds the job over and gives Mail back, though the worker's
// thread may not have ended yet. Nothing else comes to look again while the
// user does nothing.
TEST_F(MainDlgState, MailComesBackWithTheEndOfThePreviewBeforeItsWorkerHasEnded)
{
  Dialog d;
  const std::vector<std::string> paths = AddPhotos(1);
  d.View().RecalcLayout();
  LoadAll(d);
  d.View().SelectItem(0);
  WorkerHeldAtItsEnd held(paths[0]);
  ASSERT_EQ(d.dialog.RequestPreviewUpdate(false), 0);
  ASSERT_TRUE(held.WaitUntilHeld()) << "the preview's worker never read the photo";

  // Everything the job posted, each followed by the loop's pass.
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    d.dialog.ContinueModal();
  }
  EXPECT_EQ(d.Text(IDC_RESULT_SIZE), "Result Size: 640x480");
  EXPECT_TRUE(d.Enabled(IDC_MAIL)) << "Mail stays greyed until something else happens";
  held.Release();
  FinishJobs();
  EXPECT_FALSE(held.GaveUp());
}

TEST_F(MainDlgState, MailWaitsForTheRunningJob)
{
  Dialog d;
  AddPhotos(1, 2400, 1800);
  d.View().RecalcLayout();
  LoadAll(d);
  d.View().SelectItem(0);
  // A long job: a large photo with a shadow.
  option_pages_test::SetOf("ShadowCommand");
  ASSERT_EQ(d.dialog.RequestPreviewUpdate(false), 0);
  const bool running = JobRunner::GetInstance().IsRunning();
  d.dialog.ContinueModal();
  EXPECT_EQ(d.Enabled(IDC_MAIL), !running);
  FinishJobs();
  d.dialog.ContinueModal();
  EXPECT_TRUE(d.Enabled(IDC_MAIL));
}

// ---------------------------------------------------------------------------
// The status line

TEST_F(MainDlgState, TheStatusLineTellsTheCountsAndTheCurrentImage)
{
  Dialog d;
  const std::vector<std::string> paths = AddPhotos(3);
  d.View().RecalcLayout();
  LoadAll(d);
  struct Case {
    const char* name;
    std::vector<int> selected;
    const char* text;
  };
  const Case cases[] = {
      {"none selected", {}, "Files opened: 3"},
      {"one", {1}, "Files opened: 3   Selected: 1   photo1.jpg   640 x 480"},
      {"two, the last current", {0, 2}, "Files opened: 3   Selected: 2   photo2.jpg   640 x 480"},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i)
      d.View().Deselect(i);
    for (int i : c.selected)
      d.View().SelectItem(i);
    d.dialog.ContinueModal();
    EXPECT_EQ(d.Text(IDC_STATUS_LINE), c.text) << c.name;
  }

  // Unchanged counts leave the line alone...
  ::SetWindowText(d.Control(IDC_STATUS_LINE), "other");
  d.dialog.ContinueModal();
  EXPECT_EQ(d.Text(IDC_STATUS_LINE), "other");
  // ... but a folder's text is replaced at the next pass, whether or not the
  // folder's removal changed the list.
  d.dialog.FolderRemoving(&Model().GetImageList(), photos_.Path().string() + "/none");
  EXPECT_EQ(d.Text(IDC_STATUS_LINE), "Removing Directory: " + photos_.Path().string() + "/none");
  d.dialog.ContinueModal();
  EXPECT_EQ(d.Text(IDC_STATUS_LINE), "Files opened: 3   Selected: 2   photo2.jpg   640 x 480");
  d.dialog.FolderScanning(&Model().GetImageList(), "/somewhere");
  EXPECT_EQ(d.Text(IDC_STATUS_LINE), "Scanning Directory: /somewhere");
  d.dialog.ContinueModal();
  EXPECT_EQ(d.Text(IDC_STATUS_LINE), "Files opened: 3   Selected: 2   photo2.jpg   640 x 480");
}

// Until the loader has read the file the name stands alone: "0 x 0" would
// be read as the picture's size. The window's thread never waits for the
// loader: the loader's message brings the size.
TEST_F(MainDlgState, AnImageOfUnknownSizeShowsItsNameAloneWithoutAWait)
{
  Dialog d;
  AddPhotos(2);
  d.View().RecalcLayout();
  d.View().SelectItem(0);
  // The loader is not running: the size stays unknown. A helper moves the
  // clock on whenever the user-interface thread waits on it.
  ClockMover clock(200);
  d.dialog.ContinueModal();
  d.View().SelectItem(1);
  d.dialog.ContinueModal();
  const int waits = clock.Moves();
  clock.Stop();
  EXPECT_EQ(d.Text(IDC_STATUS_LINE), "Files opened: 2   Selected: 2   photo1.jpg");
  EXPECT_EQ(waits, 0) << "the status line waited for the loader";
}

// A large photo's loader takes longer than the line waits: the line is
// written again once the current image's file has been read.
TEST_F(MainDlgState, TheStatusLineShowsTheSizeTheLoaderLearnsAfterTheLineWasWritten)
{
  Dialog d;
  AddPhotos(2);
  d.View().RecalcLayout();
  d.View().SelectItem(1);
  {
    ClockMover clock(200);
    d.dialog.ContinueModal();
  }
  ASSERT_EQ(d.Text(IDC_STATUS_LINE), "Files opened: 2   Selected: 1   photo1.jpg");
  LoadAll(d);
  d.dialog.ContinueModal();
  EXPECT_EQ(d.Text(IDC_STATUS_LINE), "Files opened: 2   Selected: 1   photo1.jpg   640 x 480");
}

// A listed photo replaced on disk by another of a different size: once the
// preview has read the new picture, the status line gives its size and the
// grid's thumbnail is made from it, not from the file the list read first.
// The window goes to look/replaced-photo.png.
TEST_F(MainDlgState, APhotoReplacedOnDiskIsFollowedByTheStatusLineAndTheThumbnail)
{
  Dialog d;
  const std::vector<std::string> paths = AddPhotos(2);
  d.View().RecalcLayout();
  LoadAll(d);
  ImageCollection& list = Model().GetImageList();
  ShowItem(d, 1);
  d.dialog.ContinueModal();
  ASSERT_EQ(d.Text(IDC_STATUS_LINE), "Files opened: 2   Selected: 1   photo1.jpg   640 x 480");
  {
    ThumbnailListLock hold(list);
    const Image* thumbnail = list.GetImage(1);
    ASSERT_TRUE(Image::HasPixels(thumbnail));
    ASSERT_GT(thumbnail->GetWidth(), thumbnail->GetHeight());
  }

  model_test::WriteJpeg(paths[1], 300, 400);
  // The user looks at another photo and back.
  ShowItem(d, 0);
  ShowItem(d, 1);
  Image* shown = d.Preview().GetImage();
  ASSERT_TRUE(Image::HasPixels(shown));
  ASSERT_EQ(shown->GetWidth(), 300) << "the preview did not read the new picture";
  ASSERT_EQ(shown->GetHeight(), 400);
  d.dialog.ContinueModal();
  EXPECT_EQ(d.Text(IDC_STATUS_LINE), "Files opened: 2   Selected: 1   photo1.jpg   300 x 400");
  LoadAll(d);
  {
    ThumbnailListLock hold(list);
    const Image* thumbnail = list.GetImage(1);
    ASSERT_TRUE(Image::HasPixels(thumbnail)) << "the thumbnail was not made again";
    EXPECT_LT(thumbnail->GetWidth(), thumbnail->GetHeight()) << "the thumbnail is the old picture's";
    EXPECT_EQ(list.GetImageSize(1).cx, 300);
    EXPECT_EQ(list.GetImageSize(1).cy, 400);
  }
  // A second look at it changes nothing more.
  EXPECT_FALSE(list.FollowFileRead(1, paths[1], 300, 400, nullptr));

  ::RedrawWindow(d.Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  const win::Picture picture = win::RenderWindow(d.Window());
  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  EXPECT_TRUE(WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/replaced-photo.png", picture.width, picture.height,
                           picture.pixels));
}

// Where the ink of a line drawn in a control ends: one past its rightmost
// column that is not the face colour, -1 when nothing is drawn.
int InkEnd(const win::Picture& picture, HWND top, HWND control)
{
  const option_pages_test::PictureReader read(picture, top);
  RECT client{};
  ::GetClientRect(control, &client);
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  for (int x = client.right - 1; x >= 0; --x)
    for (int y = 0; y < client.bottom; ++y)
      if (read.At(control, x, y) != face)
        return x + 1;
  return -1;
}

int TextWidth(HWND control, const std::string& text)
{
  HDC dc = ::GetDC(control);
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessage(control, WM_GETFONT, 0, 0)));
  SIZE size{};
  ::GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  return size.cx;
}

// File names are outside data: a line break, an ampersand, 255 bytes of one
// word. The status line shows each on its one line whole to its size, the
// break as a visible mark and the long name cut in its middle; the pictures
// go to look/status-line-names.png, one line a name.
TEST_F(MainDlgState, TheStatusLineShowsAnyNameOnItsOneLineWithTheSize)
{
  const std::string longName = "start-" + std::string(241, 'x') + "-end.jpg";
  ASSERT_EQ(longName.size(), 255u);
  struct Case {
    const char* what;
    std::string name;
    std::string expected; // empty: checked by its parts
  };
  const Case cases[] = {
      {"a line break", "first\nsecond.jpg", "Files opened: 1   Selected: 1   first\xEF\xBF\xBDsecond.jpg   640 x 480"},
      {"an ampersand", "Tom & Jerry.jpg", "Files opened: 1   Selected: 1   Tom & Jerry.jpg   640 x 480"},
      {"255 bytes", longName, ""},
  };
  std::vector<win::Picture> lines;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dialog d;
    const std::string path = (photos_.Path() / c.name).string();
    model_test::WriteJpeg(path, 640, 480);
    Model().GetImageList().AddFile(path, "", 0);
    d.View().RecalcLayout();
    LoadAll(d);
    d.View().SelectItem(0);
    d.dialog.ContinueModal();

    const std::string text = d.Text(IDC_STATUS_LINE);
    HWND line = d.Control(IDC_STATUS_LINE);
    RECT client{};
    ::GetClientRect(line, &client);
    if (!c.expected.empty()) {
      EXPECT_EQ(text, c.expected);
    } else {
      EXPECT_EQ(text.rfind("Files opened: 1   Selected: 1   start-x", 0), 0u) << text;
      EXPECT_NE(text.find("x...x"), std::string::npos) << text;
      EXPECT_TRUE(text.ends_with("x-end.jpg   640 x 480")) << text;
    }
    const int width = TextWidth(line, text);
    EXPECT_LE(width, client.right) << "wider than the line";
    // Drawn on one line as it is: the ink reaches the end of the whole
    // text, so nothing went to a second line out of sight, and no
    // ampersand was taken for a mnemonic's mark.
    ::RedrawWindow(d.Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    const win::Picture picture = win::RenderWindow(d.Window());
    const int inkEnd = InkEnd(picture, d.Window(), line);
    EXPECT_GE(inkEnd, width - 2) << text;
    EXPECT_LE(inkEnd, width + 1) << text;

    RECT r = option_pages_test::RectIn(d.Window(), line);
    RECT frame{};
    ::GetWindowRect(d.Window(), &frame);
    POINT origin{0, 0};
    ::ClientToScreen(d.Window(), &origin);
    r = RECT{r.left + origin.x - frame.left - 4, r.top + origin.y - frame.top - 3, r.right + origin.x - frame.left + 4,
             r.bottom + origin.y - frame.top + 3};
    lines.push_back(win_test::Crop(picture, r));
    Model().GetImageList().StopLoader();
    Model().GetImageList().RemoveAll();
  }
  win::Picture look{0, 0, {}};
  for (const win::Picture& l : lines)
    look.width = std::max(look.width, l.width);
  for (const win::Picture& l : lines) {
    for (int y = 0; y < l.height; ++y) {
      for (int x = 0; x < look.width; ++x)
        look.pixels.push_back(x < l.width ? l.pixels[static_cast<std::size_t>(y) * l.width + x] : 0xFFFFFF);
    }
    look.height += l.height;
  }
  std::filesystem::create_directories(QUILLIX_LOOK_DIR);
  EXPECT_TRUE(
      WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/status-line-names.png", look.width, look.height, look.pixels));
}

// ---------------------------------------------------------------------------
// The start-up sequence

class StartupSequence : public MainDlgState {
protected:
  static void RemoveListFile()
  {
    std::error_code ignored;
    fs::remove(ApplicationModel::GetLastOpenedListPath(), ignored);
  }
  void TearDown() override
  {
    RemoveListFile();
    SetMessageBoxHandler(previousBoxes_);
    MainDlgState::TearDown();
  }
  void SetUp() override
  {
    MainDlgState::SetUp();
    RemoveListFile();
    previousBoxes_ = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
      boxes_.push_back(request.text);
      return IDOK;
    });
  }
  static void SetMode(int id, int value) { Settings().At(id)->SetInt(value); }

  // Runs the start-up sequence with the wizard ended by `end` (ID_WIZFINISH
  // after Next, or IDCANCEL on the first page).
  static void RunSequence(Dialog& d, int end, const std::function<void()>& beforeFinish = {})
  {
    auto wizard = [] { return loop_script::ActiveDialog("Quillix Startup Wizard"); };
    std::vector<Step> steps;
    if (end == IDCANCEL) {
      steps.push_back([&] {
        HWND sheet = wizard();
        if (!sheet)
          return false;
        ::PostMessage(sheet, WM_COMMAND, IDCANCEL, 0);
        return true;
      });
    } else {
      steps.push_back([&] {
        HWND sheet = wizard();
        if (!sheet)
          return false;
        ::PostMessage(sheet, WM_COMMAND, ID_WIZNEXT, 0);
        return true;
      });
      steps.push_back([&] {
        HWND sheet = wizard();
        if (!sheet || !::IsWindowVisible(::GetDlgItem(sheet, ID_WIZFINISH)))
          return false;
        if (beforeFinish)
          beforeFinish();
        ::PostMessage(sheet, WM_COMMAND, ID_WIZFINISH, 0);
        return true;
      });
    }
    LoopScript script(std::move(steps));
    d.dialog.OnTimer(CMainDlg::kStartupTimer);
    EXPECT_TRUE(script.Finished());
  }

  std::vector<std::string> boxes_;
  MessageBoxHandler previousBoxes_;
};

TEST_F(StartupSequence, TheStoredModesChooseWhatOpensAndTheWizardCancelledOpensNothing)
{
  struct Case {
    const char* name;
    int executionMode;
    int imageMode;
    bool listFile;
    int end;
    std::vector<UINT> commands;
    bool listLoaded;
    bool go;
    bool gallery;
    bool listGoneBeforeFinish = false;
    // A list file that opens but cannot be read: a link to the process's
    // own memory, whose first bytes are never mapped.
    bool listUnreadable = false;
    std::vector<std::string> boxes = {};
  };
  const Case cases[] = {
      {"the last set", 1, 0, true, ID_WIZFINISH, {}, true, true, false},
      {"no last set: the wizard offers a folder", 1, 0, false, ID_WIZFINISH, {IDC_ADD_FOLDER}, false, true, false},
      {"the last set gone meanwhile: nothing said", 1, 0, true, ID_WIZFINISH, {}, false, true, false, true},
      {"a folder", 2, 1, false, ID_WIZFINISH, {IDC_ADD_FOLDER}, false, false, true},
      {"files", 1, 2, false, ID_WIZFINISH, {IDC_ADD_FILES}, false, true, false},
      {"no images", 1, 3, true, ID_WIZFINISH, {}, false, true, false},
      {"cancelled, the mode applied", 2, 0, true, IDCANCEL, {}, false, false, true},
      {"no mode chosen", 0, 3, false, ID_WIZFINISH, {}, false, false, false},
      // Stored values no wizard wrote: the wizard shows no mode for them and
      // its Next writes none; cancelled, the dialog applies none.
      {"modes -1", -1, -1, true, ID_WIZFINISH, {}, true, false, false},
      {"modes 3", 3, 3, true, ID_WIZFINISH, {}, false, false, false},
      {"modes 2^31 - 1", INT_MAX, INT_MAX, true, ID_WIZFINISH, {}, true, false, false},
      {"modes -1, cancelled", -1, -1, true, IDCANCEL, {}, false, false, false},
      {"modes 3, cancelled", 3, 3, true, IDCANCEL, {}, false, false, false},
      {"modes 2^31 - 1, cancelled", INT_MAX, INT_MAX, true, IDCANCEL, {}, false, false, false},
      {"the last set unreadable: told",
       1,
       0,
       true,
       ID_WIZFINISH,
       {},
       false,
       true,
       false,
       false,
       true,
       {"Error reading the last opened file list"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveListFile();
    Model().GetImageList().RemoveAll();
    boxes_.clear();
    Dialog d;
    const std::vector<std::string> paths = AddPhotos(2);
    if (c.listFile) {
      ASSERT_TRUE(Succeeded(Model().WriteListingFile(ApplicationModel::GetLastOpenedListPath())));
    }
    if (c.listUnreadable) {
      RemoveListFile();
      fs::create_symlink("/proc/self/mem", ApplicationModel::GetLastOpenedListPath());
    }
    Model().GetImageList().RemoveAll();
    d.View().RecalcLayout();
    SetMode(AppSetting::ExecutionMode, c.executionMode);
    SetMode(AppSetting::StartImageMode, c.imageMode);
    RunSequence(d, c.end, c.listGoneBeforeFinish ? std::function<void()>(RemoveListFile) : std::function<void()>());
    EXPECT_EQ(d.dialog.commands, c.commands);
    EXPECT_EQ(Model().GetImageList().Count(), c.listLoaded ? 2 : 0);
    EXPECT_EQ(::IsWindowVisible(d.Control(IDC_GO)) != FALSE, c.go);
    EXPECT_EQ(::IsWindowVisible(d.Control(IDC_GALLERY_GO)) != FALSE, c.gallery);
    EXPECT_EQ(d.dialog.IsGalleryMode(), c.gallery);
    EXPECT_EQ(boxes_, c.boxes);
    Model().GetImageList().StopLoader();
    FinishJobs();
    if (d.dialog.IsGalleryMode())
      d.dialog.SetBatchMode();
  }
}

// Whatever the last list names, opening it ends: what is not a picture file
// that exists is left out, and nothing is said. A list file that is no
// regular file is not read at all (a FIFO would block its reader).
TEST_F(StartupSequence, TheLastListOpensWhateverItNames)
{
  const std::string listPath = ApplicationModel::GetLastOpenedListPath();
  const std::string fifo = photos_.File("a-fifo.jpg");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = photos_.File("a-folder.jpg");
  fs::create_directories(folder);
  struct Case {
    const char* what;
    // Writes the list file; answers the paths expected in the list.
    std::function<std::vector<std::string>()> write;
    std::vector<UINT> commands;
  };
  const Case cases[] = {
      {"a hundred thousand names, three of them photos",
       [&] {
         const std::vector<std::string> photos = AddPhotos(3, 32, 24);
         Model().GetImageList().RemoveAll();
         std::string text = "Quillix listing file.\r\n";
         for (int i = 0; i < 100000; ++i) {
           if (i == 10 || i == 50000 || i == 99999)
             text += photos[static_cast<std::size_t>(i == 10 ? 0 : i == 50000 ? 1 : 2)];
           else if (i % 1000 == 1)
             text += fifo;
           else if (i % 1000 == 2)
             text += folder;
           else if (i % 1000 == 3)
             text += photos_.Path().string();
           else
             text += photos_.File("missing" + std::to_string(i) + ".jpg");
           text += "\r\n";
         }
         model_test::WriteText(listPath, text);
         return photos;
       },
       {}},
      {"the list file a FIFO",
       [&] {
         EXPECT_EQ(::mkfifo(listPath.c_str(), 0600), 0);
         return std::vector<std::string>{};
       },
       {IDC_ADD_FOLDER}},
      {"the list file a folder",
       [&] {
         fs::create_directories(listPath);
         return std::vector<std::string>{};
       },
       {IDC_ADD_FOLDER}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    fs::remove_all(listPath, ignored);
    Model().GetImageList().RemoveAll();
    boxes_.clear();
    Dialog d;
    const std::vector<std::string> expected = c.write();
    SetMode(AppSetting::ExecutionMode, 1);
    SetMode(AppSetting::StartImageMode, 0);
    RunSequence(d, ID_WIZFINISH);
    // A list file that is no regular file is no last set: the wizard
    // offers a folder instead.
    EXPECT_EQ(d.dialog.commands, c.commands);
    ImageCollection& list = Model().GetImageList();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (list.IsLoaderRunning() && std::chrono::steady_clock::now() < deadline) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(list.IsLoaderRunning());
    std::vector<std::string> listed;
    for (int i = 0; i < list.Count(); ++i)
      listed.push_back(list.GetPath(i));
    EXPECT_EQ(listed, expected);
    EXPECT_TRUE(boxes_.empty());
    FinishJobs();
    fs::remove_all(listPath, ignored);
  }
}

// ---------------------------------------------------------------------------
// Keys and the wheel

TEST_F(MainDlgState, TheWheelOverThePreviewZoomsItWhereverTheFocusIs)
{
  Dialog d;
  AddPhotos(1);
  d.View().RecalcLayout();
  ShowFirst(d);
  ::SetWindowPos(d.Window(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // The focus in an option page's control.
  CPropertyPage* page = d.dialog.GetOptionsSheet().GetActivePage();
  ASSERT_NE(page, nullptr);
  HWND field = ::GetWindow(page->GetSafeHwnd(), GW_CHILD);
  ASSERT_NE(field, nullptr);
  ::SetFocus(field);
  const double before = d.Preview().GetZoom();

  RECT r{};
  ::GetWindowRect(d.Preview().GetSafeHwnd(), &r);
  MSG msg{};
  msg.hwnd = field;
  msg.message = WM_MOUSEWHEEL;
  msg.wParam = MAKEWPARAM(0, static_cast<WORD>(WHEEL_DELTA));
  msg.lParam = ScreenPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  EXPECT_TRUE(d.dialog.PreTranslateMessage(&msg));
  EXPECT_NE(d.Preview().GetZoom(), before);

  // Over anything but a view the wheel goes where it was going.
  RECT status{};
  ::GetWindowRect(d.Control(IDC_STATUS_LINE), &status);
  msg.lParam = ScreenPoint(status.left + 2, status.top + 2);
  const double after = d.Preview().GetZoom();
  d.dialog.PreTranslateMessage(&msg);
  EXPECT_EQ(d.Preview().GetZoom(), after);
}

TEST_F(MainDlgState, KeysInTheGridMoveItsItemButEscIsLeftToTheDialog)
{
  Dialog d;
  AddPhotos(4);
  d.View().RecalcLayout();
  d.View().SelectItem(0);
  ::SetActiveWindow(d.Window());
  ::SetFocus(d.View().GetSafeHwnd());

  MSG right{d.View().GetSafeHwnd(), WM_KEYDOWN, VK_RIGHT, 0, 0, {}};
  EXPECT_TRUE(d.dialog.PreTranslateMessage(&right));
  EXPECT_EQ(d.View().GetCurrent(), 1);

  // Esc is left to the dialog, which ends with it.
  MSG escape{d.View().GetSafeHwnd(), WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
  const int before = d.View().GetCurrent();
  d.dialog.commands.clear();
  EXPECT_TRUE(d.dialog.PreTranslateMessage(&escape));
  Pump();
  EXPECT_EQ(d.View().GetCurrent(), before);
  EXPECT_EQ(d.dialog.commands, std::vector<UINT>{IDCANCEL});
}

TEST_F(MainDlgState, TheAcceleratorsWorkOnlyWhileNoPopupOfTheDialogIsActive)
{
  Dialog d;
  AddPhotos(2);
  d.View().RecalcLayout();
  d.View().SelectItem(0);
  ::SetActiveWindow(d.Window());
  ::SetFocus(d.View().GetSafeHwnd());
  auto ctrlF = [&] {
    d.dialog.commands.clear();
    win::InjectKey(VK_CONTROL, true);
    win::InjectKey('F', true, "f");
    win::InjectKey('F', false);
    win::InjectKey(VK_CONTROL, false);
    Pump();
    return d.dialog.commands;
  };
  const std::vector<UINT> addFolder{IDC_ADD_FOLDER};
  EXPECT_EQ(ctrlF(), addFolder) << "focus in the grid";
  ::SetFocus(d.Control(IDC_STATUS_LINE));
  EXPECT_EQ(ctrlF(), addFolder) << "focus elsewhere in the dialog";

  // A popup of the dialog is active: its keys are its own.
  LPCSTR windowClass = AfxRegisterWndClass(0);
  HWND popup = ::CreateWindowEx(0, windowClass, "popup", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100, d.Window(), nullptr,
                                nullptr, nullptr);
  ASSERT_NE(popup, nullptr);
  ::SetActiveWindow(popup);
  ASSERT_EQ(::GetLastActivePopup(d.Window()), popup);
  EXPECT_TRUE(ctrlF().empty());
  ::DestroyWindow(popup);
  Pump();
  ::SetActiveWindow(d.Window());
  ::SetFocus(d.View().GetSafeHwnd());
  EXPECT_EQ(ctrlF(), addFolder) << "the popup gone";
}

// Enter confirms what was typed into a field of the main window and leaves
// the program running; a focused button is pressed; the close box, Alt+F4
// and Esc end the window, and so does Enter where no field or button has
// the focus. Each case runs the dialog modally with the keys injected into
// its own loop, as a user's.
TEST_F(MainDlgState, EnterInAFieldAppliesItAndOnlyTheWaysOutEndTheWindow)
{
  test_support::TempFolder folder("main-enter-folder");
  model_test::WriteJpeg(folder.File("a.jpg"), 64, 48);
  // The status line waits for the loader on the clock: a real one here.
  UseTestClock(false);
  const std::string photo = AddPhotos(1).front();
  using loop_script::Key;
  using loop_script::Type;

  struct Case {
    const char* what;
    // Gives the focus and types, in the running dialog.
    std::function<void(CMainDlg&)> prepare;
    // The way out or the Enter, injected after the typing.
    std::function<void(CMainDlg&)> press;
    // What the field holds afterwards, read in the running dialog; none
    // when the key ends the window, with the dialog's result.
    std::function<std::string(CMainDlg&)> read;
    INT_PTR endsWith;
    std::string value;
  };
  const auto page = [](CMainDlg& d, int index) {
    d.GetOptionsSheet().SetActivePage(index);
    return d.GetOptionsSheet().GetActivePage()->GetSafeHwnd();
  };
  // The edit inside a page's numeric edit.
  const auto numberField = [page](CMainDlg& d, int index, int id) {
    return ::GetDlgItem(::GetDlgItem(page(d, index), id), id);
  };
  // Focused with its text selected, then typed into.
  const auto typeIntoNumber = [numberField](CMainDlg& d, int index, int id, std::string_view text) {
    HWND field = numberField(d, index, id);
    ::SetFocus(field);
    ::SendMessage(field, EM_SETSEL, 0, -1);
    Type(text);
  };
  const auto parameter = [](const char* command, int index) {
    int value = 0;
    option_pages_test::SetOf(command).At(index)->GetInt(&value);
    return std::to_string(value);
  };
  const auto enter = [](CMainDlg&) { Key(VK_RETURN); };
  const auto zoomEdit = [](CMainDlg& d) { return ::GetWindow(d.GetDlgItem(IDC_ZOOM_BOX)->GetSafeHwnd(), GW_CHILD); };
  const auto zoomRead = [zoomEdit](CMainDlg& d) {
    return option_pages_test::TextOf(zoomEdit(d)) + " " + std::to_string(d.GetPreview()->GetZoom());
  };
  const auto widthRead = [numberField, parameter](CMainDlg& d) {
    return option_pages_test::TextOf(numberField(d, 0, IDC_RESIZE_WIDTH)) + " " +
           parameter("ResizeCommand", ResizeCommand::kThumbnailWidth);
  };
  const Case cases[] = {
      {"zoom box",
       [zoomEdit](CMainDlg& d) {
         // A picture to zoom; the dialog deletes what its preview shows.
         auto* shown = new Image();
         EXPECT_EQ(shown->CreateBgr24(30, 20, nullptr).GetCode(), 0u);
         d.GetPreview()->SetImage(shown);
         ::SetFocus(zoomEdit(d));
         ::SendMessage(zoomEdit(d), EM_SETSEL, 0, -1);
         Type("50");
       },
       enter, zoomRead, 0, "50% 0.500000"},
      {"Resize page's width", [&](CMainDlg& d) { typeIntoNumber(d, 0, IDC_RESIZE_WIDTH, "640"); }, enter, widthRead, 0,
       "640 640"},
      {"Resize page's width past its maximum", [&](CMainDlg& d) { typeIntoNumber(d, 0, IDC_RESIZE_WIDTH, "4999"); },
       enter, widthRead, 0, "4096 4096"},
      {"Shadow page's distance", [&](CMainDlg& d) { typeIntoNumber(d, 3, IDC_SHADOW_DISTANCE, "25"); }, enter,
       [&](CMainDlg&) { return parameter("ShadowCommand", ShadowCommand::kDistance); }, 0, "25"},
      {"Resize page's mode list",
       [page](CMainDlg& d) {
         ::SetFocus(::GetDlgItem(page(d, 0), IDC_RESIZE_MODE));
         Key(VK_DOWN);
       },
       enter,
       [&](CMainDlg& d) {
         return std::to_string(::SendDlgItemMessage(page(d, 0), IDC_RESIZE_MODE, CB_GETCURSEL, 0, 0)) + " " +
                parameter("ResizeCommand", ResizeCommand::kResizeMode);
       },
       0, "4 4"},
      {"Resize page's Sharpen box", [page](CMainDlg& d) { ::SetFocus(::GetDlgItem(page(d, 0), IDC_SHARPEN)); }, enter,
       [page](CMainDlg& d) { return std::to_string(::SendDlgItemMessage(page(d, 0), IDC_SHARPEN, BM_GETCHECK, 0, 0)); },
       0, "0"},
      {"Add Folder button",
       [&](CMainDlg& d) {
         win::AnswerNextFolderBrowser(folder.Path().string(), true);
         ::SetFocus(d.GetDlgItem(IDC_ADD_FOLDER)->GetSafeHwnd());
       },
       enter, [](CMainDlg&) { return std::to_string(Model().GetImageList().Count()); }, 0, "2"},
      {"Enter in the preview", [](CMainDlg& d) { ::SetFocus(d.GetPreview()->GetSafeHwnd()); }, enter, nullptr, IDOK,
       ""},
      {"Esc in a typed field", [&](CMainDlg& d) { typeIntoNumber(d, 0, IDC_RESIZE_WIDTH, "640"); },
       [](CMainDlg&) { Key(VK_ESCAPE); }, nullptr, IDCANCEL, ""},
      {"Alt+F4 in the zoom box", [zoomEdit](CMainDlg& d) { ::SetFocus(zoomEdit(d)); },
       [](CMainDlg&) {
         win::InjectKey(VK_MENU, true);
         win::InjectKey(VK_F4, true);
         win::InjectKey(VK_F4, false);
         win::InjectKey(VK_MENU, false);
       },
       nullptr, IDCANCEL, ""},
      {"close box", [zoomEdit](CMainDlg& d) { ::SetFocus(zoomEdit(d)); },
       [](CMainDlg& d) { ::PostMessage(d.GetSafeHwnd(), WM_SYSCOMMAND, SC_CLOSE, 0); }, nullptr, IDCANCEL, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParameterSet& resize = option_pages_test::SetOf("ResizeCommand");
    resize.At(ResizeCommand::kEnableResize)->SetBool(true, true);
    resize.At(ResizeCommand::kResizeMode)->SetInt(ResizeCommand::kExactSize);
    resize.At(ResizeCommand::kThumbnailWidth)->SetInt(800);
    resize.At(ResizeCommand::kSharpen)->SetBool(false, true);
    ParameterSet& shadow = option_pages_test::SetOf("ShadowCommand");
    shadow.At(ShadowCommand::kEnableShadow)->SetBool(true, true);
    shadow.At(ShadowCommand::kDistance)->SetInt(8);
    // A photo selected: the zoom box is enabled only then.
    Model().GetImageList().RemoveAll();
    Model().GetImageList().AddFile(photo, "", 0);

    CMainDlg dialog;
    bool running = false;
    std::string value;
    LoopScript script({[&] {
                         if (!dialog.GetSafeHwnd() || !::IsWindowVisible(dialog.GetSafeHwnd()))
                           return false;
                         ::KillTimer(dialog.GetSafeHwnd(), CMainDlg::kStartupTimer);
                         ::SetActiveWindow(dialog.GetSafeHwnd());
                         dialog.GetThumbnailView()->SelectItem(0);
                         return true;
                       },
                       [&] {
                         if (!::IsWindowEnabled(dialog.GetDlgItem(IDC_ZOOM_BOX)->GetSafeHwnd()))
                           return false;
                         c.prepare(dialog);
                         return true;
                       },
                       [&] {
                         c.press(dialog);
                         return true;
                       },
                       // Reached only while the dialog still runs, once any
                       // window the key opened has gone.
                       [&] {
                         if (::GetActiveWindow() != dialog.GetSafeHwnd())
                           return false;
                         running = true;
                         if (c.read)
                           value = c.read(dialog);
                         ::PostMessage(dialog.GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
                         return true;
                       }});
    const INT_PTR result = dialog.DoModal();
    EXPECT_EQ(running, c.read != nullptr) << "the dialog still ran after the key";
    // The running ones are ended by the script, as cancelled.
    EXPECT_EQ(result, c.read ? IDCANCEL : c.endsWith);
    EXPECT_EQ(value, c.value);
    Model().GetImageList().StopLoader();
  }
  Model().GetImageList().RemoveAll();
}

// ---------------------------------------------------------------------------
// Hover help

TEST_F(MainDlgState, TipsOnlyFromHelpTextsAndOnlyOverTheMainDialogAndTheWizards)
{
  Dialog d;
  const CHoverHelp::TipFilter& filter = CHoverHelp::Instance().GetTipFilter();
  ASSERT_TRUE(filter);
  HWND saveAs = d.Control(IDC_SAVE_AS);
  EXPECT_TRUE(filter(saveAs, IDC_SAVE_AS, true));
  EXPECT_FALSE(filter(saveAs, IDC_SAVE_AS, false)) << "a string of the same id";
  // A control on an option page, a grandchild of the dialog.
  CPropertyPage* page = d.dialog.GetOptionsSheet().GetActivePage();
  ASSERT_NE(page, nullptr);
  HWND field = ::GetWindow(page->GetSafeHwnd(), GW_CHILD);
  EXPECT_TRUE(filter(field, ::GetDlgCtrlID(field), true));

  // Another top-level window: a dialog of its own, as the upload dialog.
  LPCSTR windowClass = AfxRegisterWndClass(0);
  HWND other = ::CreateWindowEx(0, windowClass, "other", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100, d.Window(), nullptr,
                                nullptr, nullptr);
  HWND password = ::CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, other,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_GALLERY_GO)), nullptr, nullptr);
  EXPECT_FALSE(filter(password, IDC_GALLERY_GO, true));
  ::DestroyWindow(other);

  // A wizard: its help texts show, its strings do not.
  CStartupWizardSheet sheet(IDS_STARTUP_WIZARD);
  std::vector<bool> answers;
  LoopScript script({[&] {
    HWND wizard = loop_script::ActiveDialog("Quillix Startup Wizard");
    if (!wizard)
      return false;
    HWND radio = ::GetDlgItem(sheet.GetModePage().GetSafeHwnd(), IDC_STARTUP_BATCH_MODE);
    answers.push_back(filter(radio, IDC_STARTUP_BATCH_MODE, false));
    answers.push_back(filter(radio, IDC_STARTUP_BATCH_MODE, true));
    ::PostMessage(wizard, WM_COMMAND, IDCANCEL, 0);
    return true;
  }});
  sheet.DoModal();
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));
}

} // namespace
