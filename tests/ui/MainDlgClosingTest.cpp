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
#include "platform/win/Input.h"

#include <gtest/gtest.h>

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

// Every road out while a Save As is still writing, in one table. Whichever
// way the user or the desktop ends the window, the list is kept first, then
// the window stays, greyed, saying what it saves and taking no command,
// until the save has ended; the file is written, or the failure is told,
// before the window goes. A second way out taken inside that wait (the
// user's second close, the window manager's close, the desktop's second
// signal) hurries the road: the held save is let go, told to nobody, and
// never writes its file when it goes on. The save is held at its create
// until the test, from inside the wait, lets it go on (or, for a hurried
// road, once the window has gone); a road that cancelled the save instead
// would let it go on at once, unwritten.
TEST_F(MainDlgClosingTest, EveryRoadOutWithASaveAsStillWriting)
{
  test_support::TempFolder photos("main-closing-save");
  const std::string photo = photos.File("a.jpg");
  model_test::WriteJpeg(photo, 64, 48);
  using loop_script::Key;
  const auto altF4 = [](CMainDlg&) {
    win::InjectKey(VK_MENU, true);
    win::InjectKey(VK_F4, true);
    win::InjectKey(VK_F4, false);
    win::InjectKey(VK_MENU, false);
  };
  const auto closeBox = [](CMainDlg& d) { ::PostMessage(d.GetSafeHwnd(), WM_CLOSE, 0, 0); };
  const auto quit = [](CMainDlg&) { ::PostQuitMessage(0); };
  // What happens inside the wait for the save.
  enum class Inside { LetItGoOn, SecondClose, SecondQuit };
  struct Road {
    const char* what;
    std::function<void(CMainDlg&)> take;
    // What DoModal answers: -1 for a quit, which is queued again after.
    INT_PTR result;
    // The save's failure, 0 when it writes its file.
    int error;
    Inside inside = Inside::LetItGoOn;
  };
  const Road roads[] = {
      {"Esc in the grid",
       [](CMainDlg& d) {
         ::SetFocus(d.GetThumbnailView()->GetSafeHwnd());
         Key(VK_ESCAPE);
       },
       IDCANCEL, 0},
      {"Enter in the preview",
       [](CMainDlg& d) {
         ::SetFocus(d.GetPreview()->GetSafeHwnd());
         Key(VK_RETURN);
       },
       IDOK, 0},
      {"a quit, as the desktop logging out sends", quit, -1, 0},
      {"a quit, the save failing", quit, -1, EROFS},
      {"Alt+F4", altF4, IDCANCEL, EACCES},
      {"the system menu's Close", [](CMainDlg& d) { ::PostMessage(d.GetSafeHwnd(), WM_SYSCOMMAND, SC_CLOSE, 0); },
       IDCANCEL, 0},
      {"the close box", closeBox, IDCANCEL, ENOSPC},
      {"the close box, then a second close", closeBox, IDCANCEL, 0, Inside::SecondClose},
      {"Esc, then the window manager's close inside the wait",
       [](CMainDlg& d) {
         ::SetFocus(d.GetThumbnailView()->GetSafeHwnd());
         Key(VK_ESCAPE);
       },
       IDCANCEL, 0, Inside::SecondClose},
      {"a quit, then a second signal", quit, -1, 0, Inside::SecondQuit},
      {"a quit, then a close inside the wait", quit, -1, 0, Inside::SecondClose},
  };
  int n = 0;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    const bool hurried = road.inside != Inside::LetItGoOn;
    const std::string path = photos.File("saved" + std::to_string(n++) + ".png");
    LoadOnly(photo);
    std::remove(ApplicationModel::GetLastOpenedListPath().c_str());
    SetFileDialogHandler([&](const FileDialogRequest&) { return FileDialogAnswer(IDOK, path, {}, 3); });
    RecordedBoxes boxes;
    HeldCreate held(road.error);
    HeldCreate::Installed installed{held};

    CMainDlg dialog;
    bool waited = false;
    bool stood = false;
    bool enabled = true;
    std::string line;
    std::string kept;
    std::vector<loop_script::LoopScript::Step> steps = PreviewThenSaveAs(dialog);
    steps.insert(steps.end(), {
                                  [&] {
                                    EXPECT_TRUE(held.WaitUntilReached());
                                    road.take(dialog);
                                    return true;
                                  },
                                  // Reached from inside the wait, while the save is held.
                                  [&] {
                                    waited = true;
                                    stood = dialog.GetSafeHwnd() && ::IsWindowVisible(dialog.GetSafeHwnd());
                                    enabled = dialog.GetSafeHwnd() && ::IsWindowEnabled(dialog.GetSafeHwnd());
                                    if (stood)
                                      line =
                                          option_pages_test::TextOf(dialog.GetDlgItem(IDC_STATUS_LINE)->GetSafeHwnd());
                                    std::ifstream list(ApplicationModel::GetLastOpenedListPath());
                                    kept.assign(std::istreambuf_iterator<char>(list), std::istreambuf_iterator<char>());
                                    switch (road.inside) {
                                    case Inside::LetItGoOn:
                                      held.Release();
                                      break;
                                    case Inside::SecondClose:
                                      ::PostMessage(dialog.GetSafeHwnd(), WM_CLOSE, 0, 0);
                                      break;
                                    case Inside::SecondQuit:
                                      ::PostQuitMessage(0);
                                      break;
                                    }
                                    return true;
                                  },
                              });
    loop_script::LoopScript script(std::move(steps));
    const INT_PTR result = dialog.DoModal();
    MSG quit{};
    const bool quitQueued = ::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
    const bool secondQuit = ::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
    // A hurried road left the save held: it goes on now, let go.
    held.Release();
    JobRunner::GetInstance().WaitUntilIdle();
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(waited) << "the window went without waiting for the save";
    EXPECT_TRUE(stood);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(line, "Saving " + path.substr(path.rfind('/') + 1) + "...");
    EXPECT_NE(kept.find(photo), std::string::npos) << "the list was not kept before the wait";
    EXPECT_EQ(result, road.result);
    EXPECT_EQ(quitQueued, road.result == -1);
    EXPECT_FALSE(secondQuit) << "more than one quit queued";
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

  CMainDlg dialog;
  std::uint64_t closedAt = 0;
  loop_script::LoopScript script({[&] {
    if (!dialog.GetSafeHwnd() || !::IsWindowVisible(dialog.GetSafeHwnd()))
      return false;
    ::KillTimer(dialog.GetSafeHwnd(), CMainDlg::kStartupTimer);
    closedAt = ClockMilliseconds();
    ::PostMessage(dialog.GetSafeHwnd(), WM_CLOSE, 0, 0);
    return true;
  }});
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  const std::uint64_t endedAt = ClockMilliseconds();
  EXPECT_TRUE(script.Finished());
  EXPECT_LT(endedAt - closedAt, JobRunner::kStopPatience) << "on the test clock";
  EXPECT_TRUE(runner.HasLiveWorkers()) << "the held worker ended before the window did";
  ASSERT_TRUE(gate.Open());
  runner.WaitUntilIdle();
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
                                  enabled = ::IsWindowEnabled(dialog.GetSafeHwnd()) != FALSE;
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
