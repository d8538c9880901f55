// Whichever way the main window goes, its window's end stops what could
// still write into the preview's pictures before they go, and leaves nothing
// pointing back at the dialog.
#include "MainDlgTestSupport.h"
#include "ReadGate.h"

#include "../RecordedBoxes.h"
#include "../TempFolder.h"
#include "../platform/afx/LoopScript.h"

#include "commands/GenericCommand.h"
#include "commands/LoadCommand.h"
#include "commands/ShadowCommand.h"
#include "platform/afx/FileDialog.h"
#include "platform/base/Clock.h"
#include "platform/win/DisplayBackEnd.h"
#include "platform/win/Input.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace main_dlg_test;

// Counts what reaches the dialog as an observer.
class CountingMainDlg : public CMainDlg {
public:
  void FolderScanning(ImageCollection* collection, const std::string& folder) override
  {
    ++scans;
    CMainDlg::FolderScanning(collection, folder);
  }
  int OnStyleChanged() override
  {
    ++styleChanges;
    return 0;
  }
  int scans = 0;
  int styleChanges = 0;
};

class MainDlgClosingTest : public MainDlgTest {
protected:
  // The list holds `photo` alone, its size read, so the status line has
  // nothing to wait for.
  static void LoadOnly(const std::string& photo)
  {
    ImageCollection& list = Model().GetImageList();
    list.RemoveAll();
    list.AddFile(photo, "", 0);
    list.StartLoader();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(win_test::kBound);
    while (list.IsLoaderRunning() && std::chrono::steady_clock::now() < until) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(list.IsLoaderRunning());
    Pump();
  }
};

TEST_F(MainDlgClosingTest, NothingPointsBackAtTheDialogOnceItsWindowIsGone)
{
  test_support::TempFolder photos("main-closing-photos");
  model_test::WriteJpeg(photos.File("a.jpg"), 64, 48);

  auto owned = std::make_unique<CountingMainDlg>();
  CountingMainDlg* counting = owned.get();
  MainDialog dialog(std::move(owned));
  ASSERT_TRUE(dialog.Created());

  // The model finds the main window through its link.
  ASSERT_NE(GetMainWindowLink(), nullptr);
  EXPECT_EQ(GetMainWindowLink()->GetWindow(), dialog.Window());
  EXPECT_EQ(GetMainWindow(), dialog.Window());

  ImageCollection& list = Model().GetImageList();
  list.AddFolder(photos.Path().string(), false, false);
  EXPECT_GT(counting->scans, 0);
  GetMainWindowLink()->EnsureSelection();
  EXPECT_TRUE(GetMainWindowLink()->IsThumbnailSelected(0));
  option_pages_test::Announce();
  EXPECT_EQ(counting->styleChanges, 1);
  ::SetWindowText(dialog->GetDlgItem(IDC_STYLE_BUTTON)->GetSafeHwnd(), "Preset");
  option_pages_test::Announce();
  // The style's name goes with an edit.
  EXPECT_EQ(option_pages_test::TextOf(dialog.Control(IDC_STYLE_BUTTON)), "");

  dialog.Destroy();
  EXPECT_EQ(GetMainWindowLink(), nullptr);
  const int scans = counting->scans;
  list.AddFolder(photos.Path().string(), false, false);
  option_pages_test::Announce();
  EXPECT_EQ(counting->scans, scans);
  EXPECT_EQ(counting->styleChanges, 2);
  list.RemoveAll();
}

// A preview job of a large photo with a shadow is still running when the
// window goes: the workers are stopped before the preview's picture is
// deleted (the sanitizer build sees any write after that).
TEST_F(MainDlgClosingTest, PreviewJobStoppedBeforeItsPicturesGo)
{
  test_support::TempFolder photos("main-closing-large");
  const std::string photo = photos.File("large.jpg");
  model_test::WriteJpeg(photo, 3000, 2000);
  Model().GetCommandParameters("ShadowCommand").At(ShadowCommand::kEnableShadow)->SetBool(true, true);

  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    MainDialog dialog;
    ASSERT_TRUE(dialog.Created());
    // What the preview shows, the dialog's to delete.
    auto* shown = new Image();
    ASSERT_EQ(shown->CreateBgr24(30, 20, nullptr).GetCode(), 0u);
    dialog->GetPreview()->SetImage(shown);

    const ProcessingContextRef& context = dialog->GetPreviewContext();
    ASSERT_EQ(context->jobs.size(), 1u);
    ASSERT_NE(context->image, nullptr);
    EXPECT_EQ(context->jobs[0].image, context->image);
    context->style = Model().GetStyle();
    ProcessingStyle perImage;
    perImage["LoadCommand"] = Model().FindCommand("LoadCommand")->GetParameters();
    perImage["LoadCommand"].At(LoadCommand::kLoadFileName)->SetString(photo);
    context->jobs[0].style = perImage;
    JobRunner::GetInstance().Run(context, Model().GetPreviewChain(), false);

    dialog.Destroy();
    EXPECT_FALSE(JobRunner::GetInstance().IsRunning());
    // The views went with their windows.
    EXPECT_EQ(dialog->GetPreview(), nullptr);
    EXPECT_EQ(dialog->GetThumbnailView(), nullptr);
  }
}

// What a file holds, by its first bytes: a PNG, something else, or nothing.
std::string KindOf(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  char head[4] = {};
  in.read(head, sizeof head);
  if (in.gcount() == 0)
    return "none";
  return std::string(head, 4) == "\x89PNG" ? "png" : "other";
}

// The opening of a script that saves the preview: the window's first photo
// previewed, then Save As pressed once the preview shows its result.
std::vector<loop_script::LoopScript::Step> PreviewThenSaveAs(CMainDlg& dialog)
{
  return {
      [&dialog] {
        if (!dialog.GetSafeHwnd() || !::IsWindowVisible(dialog.GetSafeHwnd()))
          return false;
        ::KillTimer(dialog.GetSafeHwnd(), CMainDlg::kStartupTimer);
        ::SetActiveWindow(dialog.GetSafeHwnd());
        dialog.GetThumbnailView()->SelectItem(0);
        dialog.RequestPreviewUpdate(false);
        return true;
      },
      [&dialog] {
        // Save As is enabled once the preview shows the photo's result.
        if (!::IsWindowEnabled(dialog.GetDlgItem(IDC_SAVE_AS)->GetSafeHwnd()))
          return false;
        ::SendMessage(dialog.GetSafeHwnd(), WM_COMMAND, IDC_SAVE_AS, 0);
        return true;
      },
  };
}

// The ways out as the user and the desktop take them: keys through the
// input layer, and the window manager's close through the display's own
// path (from another thread, as the display's requests arrive).
namespace way_out {
void Esc(CMainDlg&)
{
  loop_script::Key(VK_ESCAPE);
}
void Enter(CMainDlg&)
{
  loop_script::Key(VK_RETURN);
}
void AltF4(CMainDlg&)
{
  win::InjectKey(VK_MENU, true);
  win::InjectKey(VK_F4, true);
  win::InjectKey(VK_F4, false);
  win::InjectKey(VK_MENU, false);
}
void CloseBox(CMainDlg& d)
{
  HWND window = d.GetSafeHwnd();
  std::thread([window] { win::CloseFromDisplay(window); }).join();
}
void Quit(CMainDlg&)
{
  ::PostQuitMessage(0);
}
} // namespace way_out

// What the list file holds now.
std::string KeptList()
{
  std::ifstream list(ApplicationModel::GetLastOpenedListPath());
  return std::string(std::istreambuf_iterator<char>(list), std::istreambuf_iterator<char>());
}

// Whether a quit was queued for the loops outside, and a second one; both
// taken from the queue.
std::pair<bool, bool> TakeQueuedQuits()
{
  MSG quit{};
  const bool first = ::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
  const bool second = ::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
  return {first, second};
}

// The last step of a script whose window is to end before it: only a window
// that does not end comes here, and the script gives up on it, failing the
// test.
const loop_script::LoopScript::Step kOnlyAWindowThatDoesNotEnd = [] { return false; };

// Every way out takes the road: the window ends with its answer, a quit is
// queued again exactly once, and the list is kept though nothing was
// running.
TEST_F(MainDlgClosingTest, EveryWayOutTakesTheRoad)
{
  test_support::TempFolder photos("main-closing-routes");
  const std::string photo = photos.File("a.jpg");
  model_test::WriteJpeg(photo, 64, 48);
  struct Route {
    const char* what;
    std::function<void(CMainDlg&)> take;
    // What DoModal answers: -1 for a quit.
    INT_PTR result;
  };
  const Route routes[] = {
      {"Esc in the grid",
       [](CMainDlg& d) {
         ::SetFocus(d.GetThumbnailView()->GetSafeHwnd());
         way_out::Esc(d);
       },
       IDCANCEL},
      {"Enter in the preview",
       [](CMainDlg& d) {
         ::SetFocus(d.GetPreview()->GetSafeHwnd());
         way_out::Enter(d);
       },
       IDOK},
      {"Alt+F4", way_out::AltF4, IDCANCEL},
      {"the system menu's Close", [](CMainDlg& d) { ::PostMessage(d.GetSafeHwnd(), WM_SYSCOMMAND, SC_CLOSE, 0); },
       IDCANCEL},
      {"the window manager's close", way_out::CloseBox, IDCANCEL},
      {"a quit, as the desktop logging out sends", way_out::Quit, -1},
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.what);
    LoadOnly(photo);
    std::remove(ApplicationModel::GetLastOpenedListPath().c_str());
    CMainDlg dialog;
    loop_script::LoopScript script({[&] {
      if (!dialog.GetSafeHwnd() || !::IsWindowVisible(dialog.GetSafeHwnd()))
        return false;
      ::KillTimer(dialog.GetSafeHwnd(), CMainDlg::kStartupTimer);
      ::SetActiveWindow(dialog.GetSafeHwnd());
      route.take(dialog);
      return true;
    }});
    const INT_PTR result = dialog.DoModal();
    const auto [quitQueued, secondQuit] = TakeQueuedQuits();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(result, route.result);
    EXPECT_EQ(quitQueued, route.result == -1);
    EXPECT_FALSE(secondQuit);
    EXPECT_NE(KeptList().find(photo), std::string::npos) << "the list was not kept";
    Model().GetImageList().StopLoader();
  }
  Model().GetImageList().RemoveAll();
}

// The end of a script that reaches the road's wait for a held save: `look`
// sees the window as the wait shows it, then the second way out is taken,
// or without one the save goes on; the window is to end after.
std::vector<loop_script::LoopScript::Step> InsideTheWaitForTheSave(CMainDlg& dialog, HeldCreate& held,
                                                                   std::function<void(HWND)> look,
                                                                   std::function<void(CMainDlg&)> second)
{
  return {
      [&dialog, &held, look = std::move(look), second = std::move(second)] {
        look(dialog.GetSafeHwnd());
        if (second)
          second(dialog);
        else
          held.Release();
        return true;
      },
      kOnlyAWindowThatDoesNotEnd,
  };
}

// Once the window has gone: the quits it queued, and the save a hurried
// road left held goes on, let go.
std::pair<bool, bool> AfterTheWindow(HeldCreate& held)
{
  const std::pair<bool, bool> quits = TakeQueuedQuits();
  held.Release();
  JobRunner::GetInstance().WaitUntilIdle();
  return quits;
}

// Every road out while a Save As is still writing, in one table. Whichever
// way the user or the desktop ends the window, the list is kept first, then
// the window stays, its controls greyed, saying what it saves and taking no
// command, until the save has ended; the file is written, or the failure is
// told, before the window goes. The way out stays live meanwhile: a second
// way out taken inside that wait (the user's second close, Esc, Alt+F4, the
// window manager's close, the desktop's second signal) hurries the road:
// the held save is let go, told to nobody but the program's status, and
// never writes its file when it goes on. The save is held at its create
// until the test, from inside the wait, lets it go on (or, for a hurried
// road, once the window has gone); a road that cancelled the save instead
// would let it go on at once, unwritten.
TEST_F(MainDlgClosingTest, EveryRoadOutWithASaveAsStillWriting)
{
  test_support::TempFolder photos("main-closing-save");
  const std::string photo = photos.File("a.jpg");
  model_test::WriteJpeg(photo, 64, 48);
  using Take = std::function<void(CMainDlg&)>;
  struct Road {
    const char* what;
    Take take;
    // What DoModal answers: -1 for a quit.
    INT_PTR result;
    // The save's failure, 0 when it writes its file.
    int error;
    // The second way out, taken inside the wait; none lets the save go on.
    Take inside = nullptr;
    // A quit is queued for the loops outside when the window has gone.
    bool quitAfter = false;
  };
  const Road roads[] = {
      {"Esc in the grid",
       [](CMainDlg& d) {
         ::SetFocus(d.GetThumbnailView()->GetSafeHwnd());
         way_out::Esc(d);
       },
       IDCANCEL, 0},
      {"a quit, the save failing", way_out::Quit, -1, EROFS, nullptr, true},
      {"the close box, the save failing", way_out::CloseBox, IDCANCEL, ENOSPC},
      {"the close box, then the close box again", way_out::CloseBox, IDCANCEL, 0, way_out::CloseBox},
      {"the close box, then Esc", way_out::CloseBox, IDCANCEL, 0, way_out::Esc},
      {"Esc, then Alt+F4", way_out::Esc, IDCANCEL, 0, way_out::AltF4},
      {"the close box, then a quit", way_out::CloseBox, IDCANCEL, 0, way_out::Quit, true},
      {"a quit, then a second signal", way_out::Quit, -1, 0, way_out::Quit, true},
      {"a quit, then the close box", way_out::Quit, -1, 0, way_out::CloseBox, true},
  };
  int n = 0;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    const bool hurried = road.inside != nullptr;
    const std::string path = photos.File("saved" + std::to_string(n++) + ".png");
    LoadOnly(photo);
    std::remove(ApplicationModel::GetLastOpenedListPath().c_str());
    SetFileDialogHandler([&](const FileDialogRequest&) { return FileDialogAnswer(IDOK, path, {}, 3); });
    RecordedBoxes boxes;
    HeldCreate held(road.error);
    HeldCreate::Installed installed{held};

    CMainDlg dialog;
    bool waited = false;
    bool enabled = false;
    bool saveAsGreyed = false;
    std::string line;
    std::string kept;
    std::vector<loop_script::LoopScript::Step> steps = PreviewThenSaveAs(dialog);
    steps.insert(steps.end(), {
                                  [&] {
                                    EXPECT_TRUE(held.WaitUntilReached());
                                    road.take(dialog);
                                    return true;
                                  },
                              });
    const auto look = [&](HWND window) {
      waited = window && ::IsWindowVisible(window);
      if (!waited)
        return;
      enabled = ::IsWindowEnabled(window) != FALSE;
      saveAsGreyed = !::IsWindowEnabled(::GetDlgItem(window, IDC_SAVE_AS));
      line = option_pages_test::TextOf(::GetDlgItem(window, IDC_STATUS_LINE));
      kept = KeptList();
    };
    for (auto& step : InsideTheWaitForTheSave(dialog, held, look, road.inside))
      steps.push_back(std::move(step));
    loop_script::LoopScript script(std::move(steps));
    const INT_PTR result = dialog.DoModal();
    const auto [quitQueued, secondQuit] = AfterTheWindow(held);
    EXPECT_TRUE(waited) << "the window went without waiting for the save";
    EXPECT_TRUE(enabled) << "the way out was shut";
    EXPECT_TRUE(saveAsGreyed);
    EXPECT_EQ(line, "Saving " + path.substr(path.rfind('/') + 1) + "...");
    EXPECT_NE(kept.find(photo), std::string::npos) << "the list was not kept before the wait";
    EXPECT_EQ(result, road.result);
    EXPECT_EQ(quitQueued, road.quitAfter);
    EXPECT_FALSE(secondQuit) << "more than one quit queued";
    EXPECT_EQ(dialog.SaveWasThrownAway(), hurried);
    std::vector<std::string> told;
    for (const MessageBoxRequest& request : boxes.Requests())
      told.push_back(request.text);
    if (road.error == 0 && !hurried) {
      EXPECT_EQ(KindOf(path), "png");
      EXPECT_TRUE(told.empty());
    } else if (hurried) {
      EXPECT_EQ(KindOf(path), "none") << "a save let go wrote its file";
      EXPECT_TRUE(told.empty()) << "a save let go was told as a failure";
    } else {
      EXPECT_EQ(KindOf(path), "none");
      EXPECT_EQ(told, std::vector<std::string>{"Could not save " + path + "\n" + std::strerror(road.error)});
    }
    // Nothing but the photo and the files written: no temporary left.
    for (const auto& entry : std::filesystem::directory_iterator(photos.Path()))
      EXPECT_EQ(entry.path().filename().string().rfind('.', 0), std::string::npos) << entry.path();
    EXPECT_FALSE(JobRunner::GetInstance().IsRunning());
    Model().GetImageList().StopLoader();
  }
  SetFileDialogHandler(nullptr);
  Model().GetImageList().RemoveAll();
}

// Moves the test clock whenever a thread waits on it, as time would, until
// stopped: a wait that was not to happen shows as the time it took, and a
// wait that pumps lets the timers due meanwhile fire.
class ClockWalker {
public:
  ClockWalker()
      : thread_([this] {
          while (!over_.load())
            if (WaitForClockWaiters(1, 5))
              AdvanceTestClock(USER_TIMER_MINIMUM);
        })
  {
  }
  ~ClockWalker() { Stop(); }
  ClockWalker(const ClockWalker&) = delete;
  ClockWalker& operator=(const ClockWalker&) = delete;

  void Stop()
  {
    over_.store(true);
    if (thread_.joinable())
      thread_.join();
  }

private:
  std::atomic<bool> over_{false};
  std::thread thread_;
};

// A worker let go earlier (an Abort while its read did not return) is no
// longer waited for by anything: the window's end takes no time for it, and
// the preview's pictures it cannot reach go as the window does.
TEST_F(MainDlgClosingTest, TheWayOutWaitsForNoWorkerLetGoEarlier)
{
  test_support::TempFolder photos("main-closing-let-go");
  test_support::ReadGate gate(photos.Path() / "held.jpg");
  CommandChain chain = Model().GetPreviewChain();
  auto context = std::make_shared<ProcessingContext>();
  context->style = Model().GetStyle();
  ProcessingStyle own;
  own["LoadCommand"] = Model().FindCommand("LoadCommand")->GetParameters();
  own["LoadCommand"].At(LoadCommand::kLoadFileName)->SetString(gate.Path().string());
  context->jobs.emplace_back(nullptr, std::move(own));
  JobRunner& runner = JobRunner::GetInstance();
  runner.Run(context, chain, false);
  const auto until = std::chrono::steady_clock::now() + test_support::kHangCeiling;
  while (!gate.Waiting() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(gate.Waiting());
  runner.LetGo();

  // A wait of the road's for the worker would show as the time it took.
  ClockWalker walker;
  CMainDlg dialog;
  std::uint64_t closedAt = 0;
  loop_script::LoopScript script({[&] {
    if (!dialog.GetSafeHwnd() || !::IsWindowVisible(dialog.GetSafeHwnd()))
      return false;
    ::KillTimer(dialog.GetSafeHwnd(), CMainDlg::kStartupTimer);
    closedAt = ClockMilliseconds();
    way_out::CloseBox(dialog);
    return true;
  }});
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  const std::uint64_t endedAt = ClockMilliseconds();
  walker.Stop();
  EXPECT_TRUE(script.Finished());
  EXPECT_LT(endedAt - closedAt, JobRunner::kGlance) << "on the test clock";
  EXPECT_TRUE(runner.HasLiveWorkers()) << "the held worker ended before the window did";
  ASSERT_TRUE(gate.Open());
  runner.WaitUntilIdle();
}

// The start-up sequence never opens on the road out: a way out taken before
// its timer has fired, while the road waits for a preview held in its read
// (the window answering meanwhile, its timers due), ends the window without
// the start-up wizard.
TEST_F(MainDlgClosingTest, TheStartUpSequenceDoesNotOpenOnTheRoadOut)
{
  test_support::TempFolder photos("main-closing-startup");
  test_support::ReadGate gate(photos.Path() / "held.jpg");
  ImageCollection& list = Model().GetImageList();
  list.RemoveAll();
  list.AddFile(gate.Path().string(), "", 0);
  list.StartLoader();
  const auto until = std::chrono::steady_clock::now() + test_support::kHangCeiling;
  while (!gate.Waiting() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(gate.Open());
  while (list.IsLoaderRunning() && std::chrono::steady_clock::now() < until)
    Pump();
  gate.Hold();

  ClockWalker walker;
  CMainDlg dialog;
  std::string opened;
  loop_script::LoopScript script({
      [&] {
        if (!dialog.GetSafeHwnd() || !::IsWindowVisible(dialog.GetSafeHwnd()))
          return false;
        ::KillTimer(dialog.GetSafeHwnd(), CMainDlg::kStartupTimer);
        dialog.GetThumbnailView()->SelectItem(0);
        dialog.RequestPreviewUpdate(false);
        return true;
      },
      [&] {
        if (!gate.Waiting())
          return false;
        // Due only once the road is under way.
        ::SetTimer(dialog.GetSafeHwnd(), CMainDlg::kStartupTimer, CMainDlg::kStartupDelay, nullptr);
        way_out::CloseBox(dialog);
        return true;
      },
      // Only a window that opened on the road comes here.
      [&] {
        HWND active = ::GetActiveWindow();
        if (!active || active == dialog.GetSafeHwnd())
          return false;
        char caption[128] = "";
        ::GetWindowText(active, caption, sizeof caption);
        opened = caption;
        ::PostMessage(active, WM_COMMAND, IDCANCEL, 0);
        return true;
      },
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  walker.Stop();
  EXPECT_EQ(opened, "") << "a window opened on the road out";
  ASSERT_TRUE(gate.Open());
  JobRunner::GetInstance().WaitUntilIdle();
  list.RemoveAll();
}

// A second Save As while the first still writes never cancels it: it waits,
// the window answering, greyed, and saying what it waits for, then saves; both
// files end whole and nothing is told as a failure. Enter on the Save As
// button the click left focused opens no second Save As meanwhile.
TEST_F(MainDlgClosingTest, ASecondSaveAsWaitsForTheFirstAndBothFilesEndWhole)
{
  test_support::TempFolder photos("main-closing-second-save");
  const std::string photo = photos.File("a.jpg");
  model_test::WriteJpeg(photo, 64, 48);
  const std::string first = photos.File("s1.png");
  const std::string second = photos.File("s2.png");
  LoadOnly(photo);
  int asked = 0;
  SetFileDialogHandler(
      [&](const FileDialogRequest&) { return FileDialogAnswer(IDOK, ++asked == 1 ? first : second, {}, 3); });
  RecordedBoxes boxes;
  HeldCreate held;
  HeldCreate::Installed installed{held};

  CMainDlg dialog;
  int askedAfterEnter = -1;
  bool enabled = true;
  std::string line;
  std::vector<loop_script::LoopScript::Step> steps = PreviewThenSaveAs(dialog);
  steps.insert(steps.end(), {
                                [&] {
                                  EXPECT_TRUE(held.WaitUntilReached());
                                  ::SetFocus(dialog.GetDlgItem(IDC_SAVE_AS)->GetSafeHwnd());
                                  loop_script::Key(VK_RETURN);
                                  return true;
                                },
                                [&] {
                                  askedAfterEnter = asked;
                                  ::PostMessage(dialog.GetSafeHwnd(), WM_COMMAND, IDC_SAVE_AS, 0);
                                  return true;
                                },
                                // Reached from inside the second Save As's wait for the first.
                                [&] {
                                  if (asked < 2)
                                    return false;
                                  enabled = ::IsWindowEnabled(dialog.GetDlgItem(IDC_SAVE_AS)->GetSafeHwnd()) != FALSE;
                                  line = option_pages_test::TextOf(dialog.GetDlgItem(IDC_STATUS_LINE)->GetSafeHwnd());
                                  held.Release();
                                  return true;
                                },
                                [&] {
                                  if (!KindOf(second).compare("none") || JobRunner::GetInstance().IsRunning())
                                    return false;
                                  ::PostMessage(dialog.GetSafeHwnd(), WM_CLOSE, 0, 0);
                                  return true;
                                },
                            });
  loop_script::LoopScript script(std::move(steps));
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(askedAfterEnter, 1) << "Enter on the focused button opened a second Save As";
  EXPECT_FALSE(enabled);
  EXPECT_EQ(line, "Saving s1.png...");
  EXPECT_EQ(KindOf(first), "png");
  EXPECT_EQ(KindOf(second), "png");
  EXPECT_TRUE(boxes.Requests().empty()) << boxes.Requests().front().text;
  SetFileDialogHandler(nullptr);
  Model().GetImageList().RemoveAll();
}

// A way out taken while a second Save As waits for the first (FinishSaveAs)
// ends that wait, runs no second save and takes the road, which waits for
// the first save in turn: a quit there is queued again once, and a second
// close hurries the road.
TEST_F(MainDlgClosingTest, AWayOutDuringASecondSaveAsWaitTakesTheRoad)
{
  test_support::TempFolder photos("main-closing-finish-save");
  const std::string photo = photos.File("a.jpg");
  model_test::WriteJpeg(photo, 64, 48);
  struct Road {
    const char* what;
    std::function<void(CMainDlg&)> take;
    INT_PTR result;
    // A second way out inside the road's own wait; none lets the save go on.
    std::function<void(CMainDlg&)> inside;
  };
  const Road roads[] = {
      {"a quit", way_out::Quit, -1, nullptr},
      {"the close box, then the close box again", way_out::CloseBox, IDCANCEL, way_out::CloseBox},
  };
  int n = 0;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    const std::string first = photos.File("f" + std::to_string(n) + ".png");
    const std::string second = photos.File("g" + std::to_string(n++) + ".png");
    LoadOnly(photo);
    int asked = 0;
    SetFileDialogHandler(
        [&](const FileDialogRequest&) { return FileDialogAnswer(IDOK, ++asked == 1 ? first : second, {}, 3); });
    RecordedBoxes boxes;
    HeldCreate held;
    HeldCreate::Installed installed{held};

    CMainDlg dialog;
    bool roadWaited = false;
    std::vector<loop_script::LoopScript::Step> steps = PreviewThenSaveAs(dialog);
    steps.insert(steps.end(), {
                                  [&] {
                                    EXPECT_TRUE(held.WaitUntilReached());
                                    ::PostMessage(dialog.GetSafeHwnd(), WM_COMMAND, IDC_SAVE_AS, 0);
                                    return true;
                                  },
                                  // Inside the second Save As's wait for the first.
                                  [&] {
                                    if (asked < 2)
                                      return false;
                                    road.take(dialog);
                                    return true;
                                  },
                              });
    const auto look = [&](HWND window) {
      roadWaited = window && ::IsWindowVisible(window) &&
                   option_pages_test::TextOf(::GetDlgItem(window, IDC_STATUS_LINE)) ==
                       "Saving " + first.substr(first.rfind('/') + 1) + "...";
    };
    for (auto& step : InsideTheWaitForTheSave(dialog, held, look, road.inside))
      steps.push_back(std::move(step));
    loop_script::LoopScript script(std::move(steps));
    const INT_PTR result = dialog.DoModal();
    const auto [quitQueued, secondQuit] = AfterTheWindow(held);
    EXPECT_TRUE(roadWaited);
    EXPECT_EQ(result, road.result);
    EXPECT_EQ(quitQueued, road.result == -1);
    EXPECT_FALSE(secondQuit);
    EXPECT_EQ(KindOf(first), road.inside ? "none" : "png");
    EXPECT_EQ(KindOf(second), "none") << "the second save ran after the way out";
    EXPECT_EQ(dialog.SaveWasThrownAway(), road.inside != nullptr);
    EXPECT_TRUE(boxes.Requests().empty()) << boxes.Requests().front().text;
    Model().GetImageList().StopLoader();
  }
  SetFileDialogHandler(nullptr);
  Model().GetImageList().RemoveAll();
}

// Save As stops the job under way before it starts its own; the window
// answers while a held job keeps it waiting. A way out taken meanwhile takes
// the road, and no save starts after it: none is let go unwritten when the
// window goes.
TEST_F(MainDlgClosingTest, NoSaveAsStartsOnceTheRoadOutWasTakenInItsStop)
{
  test_support::TempFolder photos("main-closing-save-stop");
  const std::string photo = photos.File("a.jpg");
  model_test::WriteJpeg(photo, 64, 48);
  const std::string path = photos.File("late.png");
  LoadOnly(photo);
  bool asked = false;
  SetFileDialogHandler([&](const FileDialogRequest&) {
    asked = true;
    return FileDialogAnswer(IDOK, path, {}, 3);
  });
  RecordedBoxes boxes;
  test_support::ReadGate gate(photos.Path() / "held.jpg");
  ClockWalker walker;

  CMainDlg dialog;
  std::vector<loop_script::LoopScript::Step> steps = PreviewThenSaveAs(dialog);
  steps.pop_back();
  steps.insert(steps.end(), {
                                [&] {
                                  if (!::IsWindowEnabled(dialog.GetDlgItem(IDC_SAVE_AS)->GetSafeHwnd()))
                                    return false;
                                  // A job held in its read, which no stop ends.
                                  auto context = std::make_shared<ProcessingContext>();
                                  context->style = Model().GetStyle();
                                  ProcessingStyle own;
                                  own["LoadCommand"] = Model().FindCommand("LoadCommand")->GetParameters();
                                  own["LoadCommand"].At(LoadCommand::kLoadFileName)->SetString(gate.Path().string());
                                  context->jobs.emplace_back(nullptr, std::move(own));
                                  JobRunner::GetInstance().Run(context, Model().GetPreviewChain(), false);
                                  return true;
                                },
                                [&] {
                                  if (!gate.Waiting())
                                    return false;
                                  ::PostMessage(dialog.GetSafeHwnd(), WM_COMMAND, IDC_SAVE_AS, 0);
                                  return true;
                                },
                                // Inside Save As's stop of the held job.
                                [&] {
                                  if (!asked)
                                    return false;
                                  way_out::CloseBox(dialog);
                                  return true;
                                },
                                kOnlyAWindowThatDoesNotEnd,
                            });
  loop_script::LoopScript script(std::move(steps));
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  walker.Stop();
  EXPECT_TRUE(asked);
  ASSERT_TRUE(gate.Open());
  JobRunner::GetInstance().WaitUntilIdle();
  EXPECT_FALSE(dialog.SaveWasThrownAway()) << "a save started after the way out and was let go";
  EXPECT_EQ(KindOf(path), "none");
  EXPECT_TRUE(boxes.Requests().empty());
  SetFileDialogHandler(nullptr);
  Model().GetImageList().StopLoader();
  Model().GetImageList().RemoveAll();
}

// A Save As whose end no worker is left to post (its thread could not
// start, or the runner took no more runs) holds neither the wizards nor the
// way out: each goes on at once and tells that the file was not written.
class UnstartedSaveDlg : public CMainDlg {
public:
  void AddUnstartedSave(const std::string& path)
  {
    m_saveAsReports.push_back(std::make_shared<JobReport>(std::vector<std::string>{path}));
  }
};

TEST_F(MainDlgClosingTest, ASaveAsNoWorkerCanEndHoldsNothing)
{
  test_support::TempFolder photos("main-closing-unstarted");
  const std::string photo = photos.File("a.jpg");
  model_test::WriteJpeg(photo, 64, 48);
  Model().GetImageList().RemoveAll();
  Model().GetImageList().AddFile(photo, "", 0);
  const std::string path = photos.File("never.png");
  const std::vector<std::string> told{"Could not save " + path + "\nThe file could not be written"};
  RecordedBoxes boxes;
  const auto texts = [&boxes] {
    std::vector<std::string> texts;
    for (const MessageBoxRequest& request : boxes.Requests())
      texts.push_back(request.text);
    return texts;
  };

  auto owned = std::make_unique<UnstartedSaveDlg>();
  UnstartedSaveDlg* dialog = owned.get();
  MainDialog window(std::move(owned));
  ASSERT_TRUE(window.Created());
  ::KillTimer(window.Window(), CMainDlg::kStartupTimer);

  // Go!: the batch wizard opens after the box.
  dialog->AddUnstartedSave(path);
  bool opened = false;
  {
    loop_script::LoopScript script({[&] {
      HWND active = ::GetActiveWindow();
      if (!active || active == window.Window())
        return false;
      opened = true;
      ::PostMessage(active, WM_COMMAND, IDCANCEL, 0);
      return true;
    }});
    ::SendMessage(window.Window(), WM_COMMAND, IDC_GO, 0);
  }
  EXPECT_TRUE(opened);
  EXPECT_EQ(texts(), told);
  EXPECT_TRUE(::IsWindowEnabled(window.Window()));

  // Esc: the window ends after the box.
  dialog->AddUnstartedSave(path);
  ::SendMessage(window.Window(), WM_COMMAND, IDCANCEL, 0);
  EXPECT_FALSE(dialog->ContinueModal());
  EXPECT_EQ(texts(), std::vector<std::string>(2, told.front()));
  Model().GetImageList().RemoveAll();
}

} // namespace
