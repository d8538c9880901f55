// The batch wizard's run, for bench/compare to time against chain_cli doing
// the same work without the program around it:
//
//   batch_wizard_cli [--model] OUTPUT_FOLDER MARKER.png INPUT.jpg...
//       makes OUTPUT_FOLDER, which must be new or empty (one that holds
//       anything is refused with exit code 2), puts the inputs into the program's image list and lets its loader
//       finish, sets the current style to chain_cli's work (fit into
//       1600 x 1600, the marker, the shadow, flattened onto white, JPEG
//       quality 85; no rotation, frame mode "None" without a mask), opens the
//       batch wizard headless as the main dialog does and plays its user:
//       Next, Next, "Process", and Finish once the run has ended. Prints the
//       seconds from the "Process" click until the page was idle again, then
//       the processor seconds the process used meanwhile (every thread).
//       With --model the wizard is left out: the same figures from the
//       model's StartBatchJob until the end of ProgressWorker::WaitForEnd,
//       with a sink that shows nothing; the set-up part, the wait and the
//       number of progress reports go to standard error.
//
// To profile the run alone, start the program under
//   perf record -D -1 --control fifo:CTL,ACK ...
// with QUILLIX_PERF_CONTROL=CTL and QUILLIX_PERF_ACK=ACK in its environment:
// the events are enabled for the run and disabled after it. Under
//   valgrind --tool=callgrind --instr-atstart=no ...
// the run alone is instrumented, every thread of it.
//
// Both modes run the job on the program's job runner, which has as many
// workers as chain_cli's own. The exit code is non-zero when a message box
// came up, the wizard did not end with Finish, or an output is missing. The
// text of every message box goes to standard error on a line of its own that
// starts with "message box: ", its line breaks written as "\n".
// Settings, and the image list the model keeps at exit, are read and written
// only in a private folder, removed again.
#include "bench/HeadlessProgram.h"
#include "commands/FrameCommand.h"
#include "commands/ProgressWorker.h"
#include "imaging/pixel/LibraryTables.h"
#include "model/ApplicationModel.h"
#include "model/SettingsSets.h"
#include "model/ThumbnailListModel.h"
#include "platform/afx/PropertySheet.h"
#include "platform/base/ModuleFile.h"
#include "platform/base/Registry.h"
#include "platform/win/MessageBox.h"
#include "platform/win/User.h"
#include "resources/ProgramResources.h"
#include "resources/ResourceIds.h"
#include "tests/MessageBoxAnswers.h"
#include "ui/BatchWizard.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start)
{
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor seconds of every thread of the process so far.
double ProcessorSeconds()
{
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// perf's control and acknowledgement pipes, when the environment names them.
class PerfControl {
public:
  PerfControl()
  {
    const char* control = std::getenv("QUILLIX_PERF_CONTROL");
    const char* ack = std::getenv("QUILLIX_PERF_ACK");
    if (control && *control && ack && *ack) {
      control_ = ::open(control, O_WRONLY | O_CLOEXEC);
      ack_ = ::open(ack, O_RDONLY | O_CLOEXEC);
    }
  }
  ~PerfControl()
  {
    for (int fd : {control_, ack_})
      if (fd >= 0)
        ::close(fd);
  }
  PerfControl(const PerfControl&) = delete;
  PerfControl& operator=(const PerfControl&) = delete;

  void Enable(bool on) const
  {
    if (control_ < 0 || ack_ < 0)
      return;
    const std::string_view command = on ? "enable\n" : "disable\n";
    if (::write(control_, command.data(), command.size()) != static_cast<ssize_t>(command.size()))
      return;
    char answer[16];
    // perf answers "ack\n" once the events are switched.
    (void)!::read(ack_, answer, sizeof answer);
  }

private:
  int control_ = -1;
  int ack_ = -1;
};

const PerfControl& Perf()
{
  static const PerfControl control;
  return control;
}

// The wall clock, comparable with files' modification times.
double RealSeconds()
{
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A run's wall-clock and processor seconds, and the wall clock at its end.
struct Figures {
  double seconds = -1;
  double processor = 0;
  double end = 0;
};


// Sets a parameter of the current style by name, as chain_cli does; a name
// the command does not define is a fault of this program.
CGenericParameter& Parameter(ApplicationModel& model, const std::string& command, const std::string& name)
{
  CGenericParameter* parameter = model.GetCommandParameters(command).FindParameter(name);
  if (!parameter)
    throw std::runtime_error(command + " has no parameter \"" + name + "\"");
  return *parameter;
}

void SetChainStyle(ApplicationModel& model, const std::string& markerPath)
{
  Parameter(model, "ResizeCommand", "EnableResize").SetBool(true, true);
  Parameter(model, "ResizeCommand", "ResizeMode").SetInt(0);
  Parameter(model, "ResizeCommand", "ThumbnailWidth").SetInt(1600);
  Parameter(model, "ResizeCommand", "ThumbnailHeight").SetInt(1600);
  Parameter(model, "ResizeCommand", "Sharpen").SetBool(false, true);
  Parameter(model, "MarkerCommand", "EnableMarker").SetBool(true, true);
  Parameter(model, "MarkerCommand", "MarkerFilePath").SetString(fs::absolute(markerPath).string());
  Parameter(model, "ShadowCommand", "EnableShadow").SetBool(true, true);
  Parameter(model, "FrameCommand", "Mode").SetInt(FrameCommand::kModeNone);
  Parameter(model, "FrameCommand", "EnableMask").SetBool(false, true);
  Parameter(model, "FlattenCommand", "Transparent").SetBool(false, true);
  Parameter(model, "FlattenCommand", "BackgroundColor").SetColor(0xFFFFFF, true);
  Parameter(model, "SaveCommand", "OutputFormat").SetInt(1);
  Parameter(model, "SaveCommand", "OutputJPEGQuality").SetInt(85);
  Parameter(model, "SaveCommand", "JPEGFormat").SetInt(0);
  Parameter(model, "SaveCommand", "DeleteIterator").SetBool(true, true);
}

HWND MakeNotifyWindow()
{
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "BatchWizardBenchNotify";
  RegisterClass(&wc);
  return CreateWindowEx(0, wc.lpszClassName, "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// The list as the grid leaves it: every item loaded, the loader ended.
bool LoadList(ImageCollection& list, const std::vector<std::string>& inputs)
{
  HWND window = MakeNotifyWindow();
  list.SetNotifyWindow(window);
  for (const std::string& input : inputs)
    list.AddFile(fs::absolute(input).string(), "", 0);
  list.StartLoader();
  int reported = 0;
  MSG msg;
  while (reported < list.Count() && GetMessage(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == TVM_ITEMLOADED && msg.hwnd == window)
      ++reported;
    else
      DispatchMessage(&msg);
  }
  list.StopLoader();
  list.SetNotifyWindow(nullptr);
  DestroyWindow(window);
  return reported == static_cast<int>(inputs.size()) && list.Count() == static_cast<int>(inputs.size());
}

class QuietSink : public ProgressWorker {
public:
  void OnProgress(int) override { ++reports; }
  int reports = 0;
};

// The model's part of the run alone.
Figures RunModel(ApplicationModel& model, const std::string& folder)
{
  QuietSink sink;
  sink.BeginRun();
  Perf().Enable(true);
  CALLGRIND_START_INSTRUMENTATION;
  const double processor = ProcessorSeconds();
  const auto start = Clock::now();
  const std::uint32_t code = model.StartBatchJob(&sink, folder, false, true, false).GetCode();
  const double setUp = Since(start);
  if (code != 0)
    throw std::runtime_error("the batch job did not start: " + std::to_string(code));
  if (sink.WaitForEnd())
    throw std::runtime_error("the wait ended with a quit");
  const double took = Since(start);
  const double processorTook = ProcessorSeconds() - processor;
  const double end = RealSeconds();
  CALLGRIND_STOP_INSTRUMENTATION;
  Perf().Enable(false);
  sink.EndRun();
  std::fprintf(stderr, "set-up %.4f s, wait %.4f s, %d progress reports\n", setUp, took - setUp, sink.reports);
  return {took, processorTook, end};
}

// Plays the wizard's user from a thread timer, which fires inside the
// sheet's modal loop. The click on "Process" is sent from the tick and
// returns when the page's handler has run the job and made the page idle
// again; the timer is off meanwhile, so the run's own loop sees none of it.
class WizardDriver {
public:
  explicit WizardDriver(CBatchWizardSheet& sheet) : sheet_(sheet)
  {
    tCurrent = this;
    Start();
  }
  ~WizardDriver()
  {
    Stop();
    tCurrent = nullptr;
  }
  WizardDriver(const WizardDriver&) = delete;
  WizardDriver& operator=(const WizardDriver&) = delete;

  Figures figures;
  bool finished = false;

private:
  void Start() { timer_ = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, &WizardDriver::OnTick); }
  void Stop()
  {
    if (timer_)
      KillTimer(nullptr, timer_);
    timer_ = 0;
  }

  static void OnTick(HWND, UINT, UINT_PTR, DWORD)
  {
    if (tCurrent)
      tCurrent->Step();
  }

  // The sheet's button, when it is there, visible and enabled.
  HWND Button(int id) const
  {
    HWND button = sheet_.m_hWnd ? ::GetDlgItem(sheet_.m_hWnd, id) : nullptr;
    return button && ::IsWindowVisible(button) && ::IsWindowEnabled(button) ? button : nullptr;
  }

  void Step()
  {
    if (!sheet_.m_hWnd || ++ticks_ > kPatience) {
      if (ticks_ > kPatience && sheet_.m_hWnd) {
        std::fprintf(stderr, "batch_wizard_cli: the wizard stopped at page %d\n", sheet_.GetActiveIndex());
        Stop();
        ::PostMessage(sheet_.m_hWnd, WM_COMMAND, IDCANCEL, 0);
      }
      return;
    }
    const int page = sheet_.GetActiveIndex();
    if (page < 2 && page == pressedNextOn_ + 1) {
      if (HWND next = Button(ID_WIZNEXT)) {
        pressedNextOn_ = page;
        ::SendMessage(next, BM_CLICK, 0, 0);
      }
      return;
    }
    CBatchPageProcess& process = sheet_.GetProcessPage();
    if (page != 2 || !process.m_hWnd)
      return;
    if (figures.seconds < 0) {
      HWND button = ::GetDlgItem(process.m_hWnd, IDC_PROCESS);
      if (!button || !::IsWindowEnabled(button))
        return;
      Stop();
      Perf().Enable(true);
      CALLGRIND_START_INSTRUMENTATION;
      const double processor = ProcessorSeconds();
      const auto start = Clock::now();
      ::SendMessage(button, BM_CLICK, 0, 0);
      figures.seconds = Since(start);
      figures.processor = ProcessorSeconds() - processor;
      figures.end = RealSeconds();
      CALLGRIND_STOP_INSTRUMENTATION;
      Perf().Enable(false);
      Start();
      return;
    }
    if (HWND finish = Button(ID_WIZFINISH)) {
      finished = true;
      Stop();
      ::SendMessage(finish, BM_CLICK, 0, 0);
    }
  }

  // Ten-millisecond ticks: a minute for the wizard to reach its next step.
  static constexpr int kPatience = 6000;
  static inline WizardDriver* tCurrent = nullptr;

  CBatchWizardSheet& sheet_;
  UINT_PTR timer_ = 0;
  int pressedNextOn_ = -1;
  int ticks_ = 0;
};

// The wizard as the main dialog opens it, with no thumbnail selected.
Figures RunWizard(const std::string& folder)
{
  CBatchWizardSheet sheet;
  CBatchPageProcess& process = sheet.GetProcessPage();
  process.SetOutputFolder(folder);
  process.SetSelectedOnly(false);
  process.SetSelectionLocked(true);
  WizardDriver driver(sheet);
  const INT_PTR result = sheet.DoModal();
  if (result != ID_WIZFINISH || !driver.finished || driver.figures.seconds < 0)
    throw std::runtime_error("the wizard ended with " + std::to_string(result) + " before its run was done");
  if (!process.IsFinished())
    throw std::runtime_error("the run did not finish");
  return driver.figures;
}

int Usage()
{
  std::fprintf(stderr, "usage: batch_wizard_cli [--model] OUTPUT_FOLDER MARKER.png INPUT.jpg...\n");
  return 2;
}

int Run(const std::vector<std::string>& args)
{
  const bool modelOnly = !args.empty() && args[0] == "--model";
  const std::size_t first = modelOnly ? 1 : 0;
  if (args.size() < first + 3)
    return Usage();
  const std::vector<std::string> inputs(args.begin() + static_cast<std::ptrdiff_t>(first) + 2, args.end());
  // The folder exists and is empty, so that preparing it asks nothing and
  // every output is new. One that holds anything may be the user's: it is
  // refused, never emptied.
  std::string folder = fs::absolute(args[first]).string();
  std::error_code looked;
  if (fs::exists(folder, looked) && !(fs::is_directory(folder, looked) && fs::is_empty(folder, looked))) {
    std::fprintf(stderr, "batch_wizard_cli: %s is not an empty folder; name a new or empty one\n", folder.c_str());
    return 2;
  }
  fs::create_directories(folder);
  if (folder.back() != '/')
    folder += '/';

  Perf();
  ApplicationModel& model = *GetApplicationModel();
  if (!LoadList(model.GetImageList(), inputs)) {
    std::fprintf(stderr, "batch_wizard_cli: the list did not load every input\n");
    return 1;
  }
  SetChainStyle(model, args[first + 1]);
  model.GetApplicationSettings().GetParameter(AppSetting::OverwriteExisting)->SetBool(true, true);

  const Figures figures = modelOnly ? RunModel(model, folder) : RunWizard(folder);

  int missing = 0;
  std::size_t written = 0;
  double lastWrite = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".jpg")
      continue;
    ++written;
    if (entry.file_size() == 0)
      ++missing;
    struct stat status {};
    if (::stat(entry.path().c_str(), &status) == 0)
      lastWrite = std::max(lastWrite, static_cast<double>(status.st_mtim.tv_sec) +
                                          static_cast<double>(status.st_mtim.tv_nsec) / 1e9);
  }
  // The end of the wait: from the last file's last write to the end of the
  // run (idle page, or the model's wait returned).
  std::fprintf(stderr, "end %.2f ms after the last write\n", (figures.end - lastWrite) * 1000);
  if (written != inputs.size() || missing != 0) {
    std::fprintf(stderr, "batch_wizard_cli: %zu of %zu outputs written, %d empty\n", written, inputs.size(), missing);
    return 1;
  }
  std::printf("%.4f %.4f\n", figures.seconds, figures.processor);
  return bench_program::gMessageBoxes == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
  const std::string settings = bench_program::StartHeadlessProgram("quillix-wizard-cli");
  if (settings.empty())
    return 1;

  int code = 1;
  try {
    code = Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const CBException& error) {
    std::fprintf(stderr, "batch_wizard_cli: failed with code %u\n", static_cast<unsigned>(error.GetCode()));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "batch_wizard_cli: %s\n", error.what());
  }
  ApplicationModel::Shutdown();
  ShutdownImagingLibrary();
  std::error_code ignored;
  fs::remove_all(settings, ignored);
  return code;
}
