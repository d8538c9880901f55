// The main window's two hot paths, headless over the program's own model and
// resources: one pass of its command state, which the modal loop runs after
// every message, with 1,000 images listed and one selected (the status line
// unchanged, as it is for nearly every pass), within a burst of messages and
// as the first pass after the loop went idle (which frees the temporary
// window objects the pass then makes again for the controls the dialog has
// no object of its own for); and one step of a resize drag with 50
// thumbnails and a preview shown: WM_SIZE through the layout table and the
// repaint of the whole window.
#include "MessagePump.h"
#include "SyntheticPhoto.h"
#include "commands/FrameCommand.h"
#include "commands/JobRunner.h"
#include "commands/ShadowCommand.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "imaging/core/JpegFile.h"
#include "imaging/pixel/LibraryTables.h"
#include "model/ApplicationModel.h"
#include "platform/afx/Temporaries.h"
#include "platform/base/ModuleFile.h"
#include "platform/base/Registry.h"
#include "platform/win/MessageBox.h"
#include "platform/win/User.h"
#include "resources/ProgramResources.h"
#include "resources/ResourceIds.h"
#include "ui/MainDlg.h"
#include "ui/PreviewWnd.h"
#include "ui/ThumbnailView.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <stdlib.h>

namespace {

namespace fs = std::filesystem;

constexpr int kListed = 1000;
constexpr int kShown = 50;

void WritePhotos(const fs::path& folder, int count, int width, int height)
{
  fs::create_directories(folder);
  JpegOptions options;
  options.quality = 85;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "photo%04d.jpg", i);
    SaveJpegFile(nullptr, (folder / name).c_str(), MakeLandscapePhoto(i, width, height, false), &options).GetCode();
  }
}

// Pumps until `done`; the bound only keeps a lost thread from hanging the run.
bool WaitFor(const std::function<bool()>& done)
{
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < until) {
    PumpMessages();
    if (done())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// A settings store and program folder of the benchmark's own, with the
// photos of both cases, made before the program's model and so removed after
// it.
struct Environment {
  Environment()
  {
    InitImagingLibrary();
    RegisterProgramResources();
    std::string pattern = (fs::temp_directory_path() / "quillix-bench-main-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    ::setenv("QUILLIX_CONFIG_DIR", (folder / "config").c_str(), 1);
    fs::create_directories(folder / "config");
    ReloadSettingsStore();
    fs::create_directories(folder / "program");
    SetModuleFilePathForTesting((folder / "program" / "quillix").string());
    SetMessageBoxHandler([](const MessageBoxRequest&) { return IDOK; });
    WritePhotos(folder / "listed", kListed, 64, 48);
    WritePhotos(folder / "shown", kShown, 320, 240);
  }
  ~Environment()
  {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  fs::path folder;
};

Environment& Env()
{
  static Environment environment;
  return environment;
}

// The main window over a folder of photos, loaded whole, one selected, the
// start-up sequence (which would open the startup wizard) never run.
class MainWindow {
public:
  MainWindow(const fs::path& photos, int selected)
  {
    ApplicationModel& model = *GetApplicationModel();
    dialog_ = std::make_unique<CMainDlg>();
    if (!dialog_->Create(IDD_MAIN, nullptr))
      return;
    dialog_->KillTimer(CMainDlg::kStartupTimer);
    dialog_->SetBatchMode();
    ImageCollection& list = model.GetImageList();
    list.AddFolder(photos.string(), false, true);
    if (!WaitFor([&] { return !list.IsLoaderRunning(); }))
      return;
    dialog_->GetThumbnailView()->SelectItem(selected);
    PumpMessages();
    ready_ = true;
  }
  ~MainWindow()
  {
    JobRunner::GetInstance().StopAll();
    if (dialog_->GetSafeHwnd())
      dialog_->DestroyWindow();
    PumpMessages();
    ApplicationModel& model = *GetApplicationModel();
    model.GetImageList().StopLoader();
    model.GetImageList().RemoveAll();
    model.GetImageList().SetNotifyWindow(nullptr);
  }
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  CMainDlg& Dialog() { return *dialog_; }
  bool Ready() const { return ready_; }

private:
  std::unique_ptr<CMainDlg> dialog_;
  bool ready_ = false;
};

void MainWindowCommandStatePass(benchmark::State& state, bool afterIdle)
{
  Env();
  MainWindow window(Env().folder / "listed", 6);
  if (!window.Ready()) {
    state.SkipWithError("the main window with its list cannot be made");
    return;
  }
  CMainDlg& dialog = window.Dialog();
  if (GetApplicationModel()->GetImageList().Count() != kListed || dialog.GetThumbnailView()->GetSelection().empty()) {
    state.SkipWithError("the list does not hold the photos, or none is selected");
    return;
  }
  // The first pass writes the status line; the passes measured find it
  // unchanged.
  dialog.ContinueModal();
  for (auto _ : state) {
    if (afterIdle)
      afx::FreeTemporaries();
    benchmark::DoNotOptimize(dialog.ContinueModal());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(MainWindowCommandStatePass, in_a_burst, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MainWindowCommandStatePass, after_idle, true)->Unit(benchmark::kMicrosecond);

void MainWindowResizeStep(benchmark::State& state)
{
  Env();
  ApplicationModel& model = *GetApplicationModel();
  model.GetCommandParameters("FrameCommand").At(FrameCommand::kWidth)->SetInt(12);
  model.GetCommandParameters("ShadowCommand").At(ShadowCommand::kEnableShadow)->SetBool(true, true);
  MainWindow window(Env().folder / "shown", 6);
  CMainDlg& dialog = window.Dialog();
  // The preview as the selection makes it: a job through the style, its
  // result shown when it is done.
  if (!window.Ready() || dialog.RequestPreviewUpdate(false) != 0 ||
      !WaitFor([&] { return dialog.GetPreview()->GetImage() && !JobRunner::GetInstance().IsRunning(); })) {
    state.SkipWithError("the main window with its preview cannot be made");
    return;
  }
  HWND hwnd = dialog.GetSafeHwnd();
  ::SetWindowPos(hwnd, nullptr, 24, 24, 1040, 720, SWP_NOZORDER | SWP_NOACTIVATE);
  ::RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  PumpMessages();
  RECT before{};
  ::GetWindowRect(hwnd, &before);
  if (before.right - before.left != 1040 || before.bottom - before.top != 720) {
    state.SkipWithError("the window does not take the size asked");
    return;
  }
  // A drag a few pixels at a time, out and back.
  int step = 0;
  for (auto _ : state) {
    const int grow = (step++ % 2) ? 0 : 6;
    ::SetWindowPos(hwnd, nullptr, 0, 0, 1040 + grow, 720 + grow, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpMessages();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(MainWindowResizeStep)->Unit(benchmark::kMillisecond);

} // namespace
