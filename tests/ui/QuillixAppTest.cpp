// The application object's closing: every way out of the main dialog ends
// InitInstance with FALSE, and ExitInstance shuts the model, the job runner
// and the imaging library down in that order. Afterwards no worker or loader
// runs, the list and the settings are written, and a late caller finds no
// model; an exception that leaves the dialog is reported and the exit status
// is 1. The shut-down is final, so each way out runs in a process of its own.
#include "MainDlgTestSupport.h"

#include "ReadGate.h"
#include "commands/JobRunner.h"
#include "model/ApplicationModel.h"
#include "platform/afx/FileDialog.h"
#include "platform/base/ModuleFile.h"
#include "platform/base/Registry.h"
#include "tests/TempFolder.h"
#include "ui/EndingSignals.h"
#include "ui/QuillixApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

namespace {

using namespace main_dlg_test;
using namespace loop_script;

enum class WayOut { Escape, Enter, Quit, CloseCommand, AltF4, Exception };

// What went wrong, on standard error for the parent to show; the child's
// assertions are not reported.
bool Check(bool good, const char* what)
{
  if (!good)
    std::fprintf(stderr, "failed: %s\n", what);
  return good;
}

// The buttons' commands that reached the main dialog's window procedure,
// watched from in front of it.
WNDPROC gDialogProcedure = nullptr;
std::vector<UINT> gCommandsSeen;

LRESULT WatchCommands(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
    gCommandsSeen.push_back(LOWORD(wParam));
  return CallWindowProc(gDialogProcedure, window, message, wParam, lParam);
}

// Far beyond any run: a child whose end does not come fails its case with
// `failure` instead of hanging the test.
void FailUnlessEndedSoon(const char* failure)
{
  std::thread([failure] {
    std::this_thread::sleep_for(std::chrono::minutes(2));
    std::fputs(failure, stderr);
    std::_Exit(3);
  }).detach();
}

// A folder a death test's child shares with its parent: the child runs the
// test's body again and finds the parent's folder named in `variable`. The
// parent's own goes with the object.
class SharedWithTheChild {
public:
  SharedWithTheChild(const char* variable, const std::string& tag) : variable_(variable)
  {
    if (!std::getenv(variable)) {
      own_ = std::make_unique<test_support::TempFolder>(tag);
      ::setenv(variable, own_->Path().c_str(), 1);
    }
    path_ = std::getenv(variable);
  }
  ~SharedWithTheChild()
  {
    if (own_)
      ::unsetenv(variable_);
  }
  SharedWithTheChild(const SharedWithTheChild&) = delete;
  SharedWithTheChild& operator=(const SharedWithTheChild&) = delete;

  const std::string& Path() const { return path_; }

private:
  const char* variable_;
  std::unique_ptr<test_support::TempFolder> own_;
  std::string path_;
};

// Runs a CQuillixApp until it ends by `way` while a batch job and the image
// list's loader run; ends the process with 0 when everything held, 1 when
// not.
[[noreturn]] void RunAndEnd(WayOut way, int expectedExit)
{
  FailUnlessEndedSoon("failed: the dialog did not end\n");
  const test_support::TempFolder photos("app-close-photos");
  model_test::WriteJpeg(photos.File("p000.jpg"), 1600, 1200);
  for (int i = 1; i < 150; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "p%03d.jpg", i);
    std::filesystem::copy_file(photos.File("p000.jpg"), photos.File(name));
  }
  ApplicationModel& model = Model();
  model.GetImageList().RemoveRange(0, model.GetImageList().Count());
  model.GetCommandParameters("ResizeCommand").GetParameter(0)->SetInt(321);
  std::filesystem::remove(ApplicationModel::GetLastOpenedListPath());
  UseTestClock(false);

  bool wayTaken = false;
  bool ranWhenTaken = false;
  CQuillixApp app;
  LoopScript script({[&] {
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->GetSafeHwnd() || !::IsWindowVisible(main->GetSafeHwnd()))
      return false;
    model.GetImageList().AddFolder(photos.Path().string(), false, true);
    auto context = std::make_shared<ProcessingContext>();
    context->style = model.GetStyle();
    for (int i = 0; i < 40; ++i) {
      ProcessingStyle own;
      own["LoadCommand"] = model.FindCommand("LoadCommand")->GetParameters();
      own["LoadCommand"].FindParameter("LoadFileName")->SetString(photos.File("p000.jpg"));
      own["SaveCommand"] = context->style["SaveCommand"];
      own["SaveCommand"].FindParameter("SaveFileName")->SetString(photos.File("out" + std::to_string(i) + ".jpg"));
      context->jobs.emplace_back(nullptr, std::move(own));
    }
    JobRunner::GetInstance().Run(context, model.GetBatchChain(), false);
    ranWhenTaken = JobRunner::GetInstance().IsRunning() && model.GetImageList().IsLoaderRunning();
    wayTaken = true;
    HWND window = main->GetSafeHwnd();
    gDialogProcedure =
        reinterpret_cast<WNDPROC>(::SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchCommands)));
    ::SetActiveWindow(window);
    ::SetFocus(window);
    switch (way) {
    case WayOut::Escape:
      Key(VK_ESCAPE);
      break;
    case WayOut::Enter:
      // The focus in the preview, as after a click there: no control takes
      // the key.
      ::SetFocus(static_cast<CMainDlg*>(main)->GetPreview()->GetSafeHwnd());
      Key(VK_RETURN);
      break;
    case WayOut::Quit:
      ::PostQuitMessage(0);
      break;
    case WayOut::CloseCommand:
      // The close box and the system menu's Close both arrive so.
      ::PostMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case WayOut::AltF4:
      win::InjectKey(VK_MENU, true);
      win::InjectKey(VK_F4, true);
      win::InjectKey(VK_F4, false);
      win::InjectKey(VK_MENU, false);
      break;
    case WayOut::Exception:
      throw std::runtime_error("a scripted failure");
    }
    return true;
  }});

  const BOOL loop = app.InitInstance();
  const int status = app.ExitInstance();
  bool good = Check(wayTaken, "the way out was taken");
  good &= Check(ranWhenTaken, "a job and the loader ran when the dialog was left");
  // The keys went through the dialog's own loop and keyboard handling, as
  // a user's do: Enter that no control takes is the OK command, Esc the
  // cancel.
  if (way == WayOut::Enter)
    good &= Check(gCommandsSeen == std::vector<UINT>{IDOK}, "Enter reached the dialog as its OK command");
  if (way == WayOut::Escape)
    good &= Check(gCommandsSeen == std::vector<UINT>{IDCANCEL}, "Esc reached the dialog as its cancel command");
  good &= Check(loop == FALSE, "InitInstance answers FALSE");
  good &= Check(status == expectedExit, "ExitInstance answers the expected status");
  good &= Check(AfxGetMainWnd() == nullptr, "no main window is left");
  good &= Check(!JobRunner::GetInstance().IsRunning(), "no worker runs");
  good &= Check(ApplicationModel::IsShutDown() && GetApplicationModel() == nullptr, "no model is to be had");
  std::ifstream list(ApplicationModel::GetLastOpenedListPath());
  std::stringstream listed;
  listed << list.rdbuf();
  good &= Check(listed.str().find(photos.File("p000.jpg")) != std::string::npos, "the list names the photos");
  {
    // The settings as the next start reads them.
    ApplicationModel next;
    int width = 0;
    next.GetCommandParameters("ResizeCommand").GetParameter(0)->GetInt(&width);
    good &= Check(width == 321, "the style's settings were written");
    next.GetImageList().RemoveRange(0, next.GetImageList().Count());
  }
  // _Exit runs no destructors: the photos, and the program and settings
  // folders this process's environment made, go here.
  std::error_code ignored;
  std::filesystem::remove_all(photos.Path(), ignored);
  // Only folders the environment made in the temporary folder: never the
  // build's own.
  const auto madeByTheEnvironment = [](const std::filesystem::path& folder) {
    return folder.filename().string().rfind("quillix-model-", 0) == 0;
  };
  const std::filesystem::path programFolder = ApplicationModel::GetProgramFolder();
  if (madeByTheEnvironment(programFolder))
    std::filesystem::remove_all(programFolder, ignored);
  const char* configFolder = std::getenv("QUILLIX_CONFIG_DIR");
  if (configFolder && madeByTheEnvironment(configFolder))
    std::filesystem::remove_all(configFolder, ignored);
  std::fflush(stderr);
  std::_Exit(good ? 0 : 1);
}

using QuillixAppTest = MainDlgTest;

TEST_F(QuillixAppTest, EveryWayOutShutsDownInOrder)
{
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  struct Case {
    const char* what;
    WayOut way;
    int status;
    const char* errors;
  };
  const Case cases[] = {
      {"Esc", WayOut::Escape, 0, ""},
      {"Enter", WayOut::Enter, 0, ""},
      {"WM_QUIT", WayOut::Quit, 0, ""},
      {"close box and system menu", WayOut::CloseCommand, 0, ""},
      {"Alt+F4", WayOut::AltF4, 0, ""},
      {"an exception", WayOut::Exception, 1, "Quillix: the main window ended with an error: a scripted failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(RunAndEnd(c.way, c.status), ::testing::ExitedWithCode(0), c.errors);
  }
}

// Three quick signals while the list's loader is held in a read: the first
// takes the road out, which keeps the list and the settings before it waits
// for anything; the third ends the process at once and loses nothing the
// user made. The second and third come once the window has gone, while the
// program's end waits for the held loader (for ever, on the test clock that
// stands). Everything is kept in `keptIn`, which the parent reads.
[[noreturn]] void SignalThriceWhileALoaderIsHeld(const std::string& keptIn)
{
  FailUnlessEndedSoon("failed: the third signal did not end the process\n");
  SetModuleFilePathForTesting(keptIn + "/quillix");
  ::setenv("QUILLIX_CONFIG_DIR", keptIn.c_str(), 1);
  ReloadSettingsStore();
  const std::filesystem::path photos = std::filesystem::path(keptIn) / "photos";
  std::filesystem::create_directory(photos);
  for (int i = 0; i < 19; ++i)
    model_test::WriteJpeg((photos / ("p" + std::to_string(100 + i) + ".jpg")).string(), 64, 48);
  // The loader reaches it last, after the preview has read the first.
  test_support::ReadGate gate(photos / "z-held.jpg");
  ApplicationModel& model = Model();
  model.GetImageList().RemoveRange(0, model.GetImageList().Count());

  EndingSignals taker(GetCurrentThreadId());
  CQuillixApp app;
  LoopScript script({[&] {
                       CWnd* main = AfxGetMainWnd();
                       if (!main || !main->GetSafeHwnd() || !::IsWindowVisible(main->GetSafeHwnd()))
                         return false;
                       ::KillTimer(main->GetSafeHwnd(), CMainDlg::kStartupTimer);
                       model.GetImageList().AddFolder(photos.string(), false, true);
                       model.GetCommandParameters("ResizeCommand").GetParameter(0)->SetInt(321);
                       return true;
                     },
                     [&] {
                       if (!gate.Waiting())
                         return false;
                       HWND window = AfxGetMainWnd()->GetSafeHwnd();
                       const auto thread = taker.Thread();
                       // Different signals, so that none merges with one still pending;
                       // of two pending, the lower number is taken first.
                       std::thread([window, thread] {
                         while (::IsWindow(window))
                           std::this_thread::sleep_for(std::chrono::milliseconds(1));
                         pthread_kill(thread, SIGHUP);
                         pthread_kill(thread, SIGINT);
                       }).detach();
                       pthread_kill(thread, SIGTERM);
                       return true;
                     }});
  app.InitInstance();
  app.ExitInstance();
  std::fputs("failed: the program ended before the third signal\n", stderr);
  std::_Exit(4);
}

TEST_F(QuillixAppTest, ThreeQuickSignalsWithALoaderHeldLoseNothing)
{
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  const SharedWithTheChild folder("QUILLIX_TEST_SIGNALS_KEPT_IN", "app-signals");
  const std::string& keptIn = folder.Path();
  EXPECT_EXIT(SignalThriceWhileALoaderIsHeld(keptIn), ::testing::ExitedWithCode(128 + SIGINT), "");

  std::ifstream list(keptIn + "/LastOpened.qxlst");
  std::stringstream listed;
  listed << list.rdbuf();
  for (int i = 0; i < 19; ++i)
    EXPECT_NE(listed.str().find("p" + std::to_string(100 + i) + ".jpg"), std::string::npos) << i;
  EXPECT_NE(listed.str().find("z-held.jpg"), std::string::npos);
  std::ifstream settings(keptIn + "/settings.txt");
  std::stringstream stored;
  stored << settings.rdbuf();
  EXPECT_NE(stored.str().find("=dword:00000141"), std::string::npos) << "the style's width of 321 was not kept";
}

// Two signals while a Save As is held in its write: the first takes the road
// out, which waits for the save; the second hurries it, and the save is
// thrown away. The program then ends with a failing status, not 0.
[[noreturn]] void SignalTwiceWhileASaveIsHeld(const std::string& keptIn)
{
  FailUnlessEndedSoon("failed: the program did not end\n");
  const std::string photo = keptIn + "/a.jpg";
  model_test::WriteJpeg(photo, 64, 48);
  ApplicationModel& model = Model();
  model.GetImageList().RemoveRange(0, model.GetImageList().Count());
  model.GetImageList().AddFile(photo, "", 0);
  SetFileDialogHandler([&](const FileDialogRequest&) { return FileDialogAnswer(IDOK, keptIn + "/s.png", {}, 3); });
  HeldCreate held;
  HeldCreate::Installed installed{held};
  // The end's patience for the held save is the real one.
  UseTestClock(false);

  EndingSignals taker(GetCurrentThreadId());
  CQuillixApp app;
  const auto dialog = [] { return static_cast<CMainDlg*>(AfxGetMainWnd()); };
  LoopScript script({[&] {
                       if (!dialog() || !dialog()->GetSafeHwnd() || !::IsWindowVisible(dialog()->GetSafeHwnd()))
                         return false;
                       ::KillTimer(dialog()->GetSafeHwnd(), CMainDlg::kStartupTimer);
                       dialog()->GetThumbnailView()->SelectItem(0);
                       dialog()->RequestPreviewUpdate(false);
                       return true;
                     },
                     [&] {
                       if (!::IsWindowEnabled(dialog()->GetDlgItem(IDC_SAVE_AS)->GetSafeHwnd()))
                         return false;
                       ::PostMessage(dialog()->GetSafeHwnd(), WM_COMMAND, IDC_SAVE_AS, 0);
                       return true;
                     },
                     [&] {
                       if (!held.WaitUntilReached())
                         return false;
                       pthread_kill(taker.Thread(), SIGTERM);
                       return true;
                     },
                     // Inside the road's wait for the save.
                     [&] {
                       if (ItemText(dialog()->GetSafeHwnd(), IDC_STATUS_LINE) != "Saving s.png...")
                         return false;
                       pthread_kill(taker.Thread(), SIGINT);
                       return true;
                     }});
  app.InitInstance();
  const int status = app.ExitInstance();
  std::fflush(stderr);
  std::_Exit(status);
}

TEST_F(QuillixAppTest, ASaveThrownAwayAtTheEndingSignalsFailsTheExit)
{
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  const SharedWithTheChild folder("QUILLIX_TEST_SIGNALS_SAVE_IN", "app-signals-save");
  const std::string& keptIn = folder.Path();
  EXPECT_EXIT(SignalTwiceWhileASaveIsHeld(keptIn), ::testing::ExitedWithCode(1), "");
  EXPECT_FALSE(std::filesystem::exists(keptIn + "/s.png"));
}

// F1 or the help command reaching the application object opens the same help
// as the main window's "?" button: the main window's help command; without a
// main window, nothing.
TEST(QuillixAppHelp, HelpGoesToTheMainWindow)
{
  win_test::Recorder recorder;
  HWND main =
      CreateWindowEx(0, win_test::RecorderClass(), "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, &recorder);
  CWnd wrapper;
  wrapper.Attach(main);
  CQuillixApp app;
  EXPECT_TRUE(app.OnCmdMsg(ID_HELP, 0));
  app.m_pMainWnd = &wrapper;
  recorder.log.clear();
  EXPECT_TRUE(app.OnCmdMsg(ID_HELP, 0));
  const std::vector<UINT> messages = recorder.Messages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), static_cast<UINT>(WM_COMMANDHELP)), 1);
  app.m_pMainWnd = nullptr;
  wrapper.Detach();
  DestroyWindow(main);
}

} // namespace
