// One very large photograph through the whole program, headless, for
// bench/compare-large: the main window as a user drives it, not the chain
// alone.
//
//   main_window_large_cli --synth WIDTH HEIGHT ORIENTATION OUTPUT.jpg
//       writes the benchmarks' synthetic photograph as a camera stores it:
//       stored WIDTH x HEIGHT, with an EXIF block holding ORIENTATION (0: no
//       EXIF block). Shown upright, an orientation of 6 or 8 exchanges the
//       sides.
//   main_window_large_cli [--natural] PRESET.qxst OUTPUT_FOLDER INPUT.jpg
//       OUTPUT_FOLDER must be new or empty: it is made when missing, and a
//       folder that holds anything (or a path that is no folder) is refused
//       and left as it is. The batch's output stays in it.
//       Applies the style preset with resizing off, opens the main window,
//       adds the photo to its list as the Add Files command does (the loader
//       started, the photo selected), lets the preview show its result, then
//       runs a batch of it at full size into OUTPUT_FOLDER as the batch
//       wizard starts one, and waits until the window is idle again.
//       With --natural the road is a user's: the photo added first and
//       previewed with the default style; the styles popup opened over it,
//       left until every preset's picture is made and closed, and the
//       preset chosen and previewed; resizing switched off on its page and
//       previewed; the JPEG options dialog opened over the preview's result
//       as the batch wizard's output page opens it, its quality changed
//       once after the first picture and OK pressed once the second is
//       shown; then the batch.
//
// The run prints, one "name value" pair a line:
//   status       the status line once the photo's thumbnail was loaded
//   result       the preview's result line
//   preview_mb   resident megabytes once the preview is shown
//   popup_mb     with --natural, resident megabytes once the styles popup
//                has closed
//   dialog_mb    with --natural, resident megabytes once the JPEG options
//                dialog has ended
//   after_mb     resident megabytes once the batch has ended
//   peak_mb      the process's peak resident megabytes (getrusage)
//   preview_peak_mb  the same once the preview is shown, before the batch
//   longest_ms   the longest step on the window's thread: one message
//                handled, with the command-state pass the modal loop runs
//                after it
//   longest_at   what that step handled, and how its time divides between
//                the message and the pass
//   result_ms    the longest step that handed the preview's result to the
//                window
//   paint_ms     the longest paint: one WM_PAINT handled, without the pass
//                after it (which does not depend on what was painted)
//   pass_ms      the longest command-state pass
//   answer_ms    the longest a message posted from another thread every
//                20 ms (a stand-in for a click) waited before it was handled
//   seconds      the wall clock of the whole road
// Peak and resident sizes do not depend on the machine's load; the two
// milliseconds do, so the load average goes with them.
//
// The exit code is 2 for a wrong call or a refused output folder, and 1 when
// a message box came up, the preview or the batch did not finish, or the
// output is missing. Settings are read and written only in a private folder,
// removed again.
#include "bench/HeadlessProgram.h"
#include "bench/SyntheticPhoto.h"
#include "commands/JobRunner.h"
#include "commands/ProcessingMessages.h"
#include "commands/ProgressWorker.h"
#include "imaging/core/Image.h"
#include "imaging/core/JpegFile.h"
#include "imaging/pixel/LibraryTables.h"
#include "model/ApplicationModel.h"
#include "model/CurrentPreset.h"
#include "model/SettingsSets.h"
#include "platform/afx/Wnd.h"
#include "platform/base/ModuleFile.h"
#include "platform/base/Registry.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Input.h"
#include "platform/win/MessageBox.h"
#include "platform/win/User.h"
#include "platform/win/WindowManager.h"
#include "resources/ProgramResources.h"
#include "resources/ResourceIds.h"
#include "tests/MessageBoxAnswers.h"
#include "ui/JpegOptionsDlg.h"
#include "ui/MainDlg.h"
#include "ui/PreviewWnd.h"
#include "ui/ThumbnailView.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration)
{
  return std::chrono::duration<double, std::milli>(duration).count();
}

double ResidentMegabytes()
{
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0)
      return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return -1;
}

double PeakMegabytes()
{
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// --- The photograph ------------------------------------------------------------

void Put16(std::vector<std::uint8_t>& bytes, unsigned value)
{
  bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>& bytes, unsigned value)
{
  Put16(bytes, value & 0xFFFF);
  Put16(bytes, value >> 16);
}

int Synthesize(int width, int height, int orientation, const std::string& output)
{
  {
    Image photo;
    if (MakeSyntheticPhoto(photo, width, height).IsNot(0))
      throw std::runtime_error("cannot make the photograph");
    JpegOptions options;
    options.quality = 90;
    if (SaveJpegFile(nullptr, output.c_str(), photo, &options).IsNot(0))
      throw std::runtime_error("cannot write " + output);
  }
  if (orientation == 0)
    return 0;
  // An APP1 block with one directory entry, the orientation, after SOI.
  std::vector<std::uint8_t> tiff = {'I', 'I', 0x2A, 0};
  Put32(tiff, 8);
  Put16(tiff, 1);
  Put16(tiff, 0x0112);
  Put16(tiff, 3);
  Put32(tiff, 1);
  Put16(tiff, static_cast<unsigned>(orientation));
  Put16(tiff, 0);
  Put32(tiff, 0);
  std::vector<std::uint8_t> payload = {'E', 'x', 'i', 'f', 0, 0};
  payload.insert(payload.end(), tiff.begin(), tiff.end());
  const std::size_t length = payload.size() + 2;
  std::vector<std::uint8_t> head = {
      0xFF, 0xD8, 0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)};
  head.insert(head.end(), payload.begin(), payload.end());
  std::ifstream in(output, std::ios::binary);
  std::vector<char> jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const std::string temporary = output + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    out.write(jpeg.data() + 2, static_cast<std::streamsize>(jpeg.size() - 2));
    if (!out)
      throw std::runtime_error("cannot write " + temporary);
  }
  fs::rename(temporary, output);
  return 0;
}

// --- The window's thread ---------------------------------------------------------

// The main dialog with the modal loop's pass after each message reachable.
class MainWindow : public CMainDlg {
public:
  using CMainDlg::ContinueModal;
};

// Posts a message to the window every 20 ms with the time it was posted, as
// a user's clicks would arrive while the program works.
class Clicker {
public:
  static constexpr UINT kMessage = WM_USER + 0x3A1;

  explicit Clicker(HWND target)
      : thread_([this, target] {
          while (!done_.load()) {
            const auto at = Clock::now().time_since_epoch().count();
            ::PostMessage(target, kMessage, 0, static_cast<LPARAM>(at));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        })
  {
  }
  ~Clicker()
  {
    done_.store(true);
    thread_.join();
  }
  Clicker(const Clicker&) = delete;
  Clicker& operator=(const Clicker&) = delete;

private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

struct Steps {
  double longest = 0;
  std::string longestAt;
  // The longest step that handed the preview's result to the window, the
  // longest paint alone and the longest command-state pass alone.
  double result = 0;
  double paint = 0;
  double pass = 0;
  double answer = 0;
  // Preview results handed to the window so far.
  int results = 0;
};

std::string Describe(const MSG& msg)
{
  char text[64];
  std::snprintf(text, sizeof text, "message 0x%04X", msg.message);
  if (msg.message == JRM_JOBDONE)
    return "the preview's result (JRM_JOBDONE)";
  if (msg.message == WM_TIMER)
    return std::string(text) + " (WM_TIMER " + std::to_string(msg.wParam) + ")";
  if (msg.message == WM_PAINT)
    return std::string(text) + " (WM_PAINT of control " + std::to_string(::GetDlgCtrlID(msg.hwnd)) + ")";
  return text;
}

// The modal loop's part: each message through the windows' translation and
// its window, then the command-state pass; each such step timed. Runs until
// `done`, or fails after ten minutes, which only a lost job reaches.
void PumpUntil(MainWindow& window, Steps& steps, const std::function<bool()>& done)
{
  const auto until = Clock::now() + std::chrono::minutes(10);
  while (!done()) {
    if (Clock::now() > until)
      throw std::runtime_error("the program did not get there within ten minutes");
    MSG msg;
    if (!::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    const auto start = Clock::now();
    if (msg.message == Clicker::kMessage) {
      const Clock::time_point posted{Clock::duration(static_cast<Clock::rep>(msg.lParam))};
      steps.answer = std::max(steps.answer, Milliseconds(start - posted));
      continue;
    }
    if (!CWnd::WalkPreTranslateTree(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
    const auto handled = Clock::now();
    window.ContinueModal();
    const auto end = Clock::now();
    const double took = Milliseconds(end - start);
    const double message = Milliseconds(handled - start);
    const double pass = Milliseconds(end - handled);
    if (msg.message == JRM_JOBDONE) {
      steps.result = std::max(steps.result, took);
      ++steps.results;
    }
    // A paint is charged only with its own time: the pass after it runs
    // whatever was painted, and it may wait on its own.
    if (msg.message == WM_PAINT)
      steps.paint = std::max(steps.paint, message);
    steps.pass = std::max(steps.pass, pass);
    if (took > steps.longest) {
      steps.longest = took;
      char split[96];
      std::snprintf(split, sizeof split, ": the message %.1f ms, the command-state pass after it %.1f ms", message,
                    pass);
      steps.longestAt = Describe(msg) + split;
    }
  }
}

class BatchSink : public ProgressWorker {
public:
  void OnProgress(int) override {}
};

int Usage()
{
  std::fprintf(stderr, "usage: main_window_large_cli --synth WIDTH HEIGHT ORIENTATION OUTPUT.jpg\n"
                       "       main_window_large_cli [--natural] PRESET.qxst OUTPUT_FOLDER INPUT.jpg\n"
                       "OUTPUT_FOLDER must be new or empty; a folder that holds anything is refused and left as\n"
                       "it is. The batch's output stays in it.\n");
  return 2;
}

// The output folder made when missing, or taken when empty; "" then, else
// why not. The batch overwrites files of its output's name and every file
// in the folder is counted as output, so a folder that holds anything is
// not used, and nothing in it is changed.
std::string ClaimOutputFolder(const fs::path& folder)
{
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (status.type() == fs::file_type::not_found) {
    if (!fs::create_directories(folder, error) && error)
      return "cannot make the output folder " + folder.string() + ": " + error.message();
    return {};
  }
  if (error)
    return "cannot read the output folder " + folder.string() + ": " + error.message();
  if (status.type() != fs::file_type::directory)
    return "the output folder " + folder.string() + " is not a folder";
  const bool empty = fs::is_empty(folder, error);
  if (error)
    return "cannot read the output folder " + folder.string() + ": " + error.message();
  if (!empty)
    return "the output folder " + folder.string() + " holds files already: give a new or empty folder";
  return {};
}

int RunRoad(const fs::path& preset, std::string folder, const std::string& input, const fs::path& settings,
            bool natural)
{
  if (folder.back() != '/')
    folder += '/';
  // "{APP_PATH}" in the preset is the program's folder: its textures are the
  // ones beside the preset's folder.
  fs::create_directory_symlink(fs::absolute(preset).parent_path().parent_path() / "Textures", settings / "Textures");
  // The styles popup shows the presets of the program's Styles folder and
  // writes its cache beside them: copies, so that every run renders them
  // all as a first opening does, and the checkout gets no cache.
  if (natural) {
    fs::create_directories(settings / "Styles");
    for (const auto& entry : fs::directory_iterator(fs::absolute(preset).parent_path()))
      if (entry.is_regular_file() && entry.path().extension() == ".qxst")
        fs::copy_file(entry.path(), settings / "Styles" / entry.path().filename());
  }

  const auto begin = Clock::now();
  ApplicationModel& model = *GetApplicationModel();
  ProcessingStyle& style = model.GetStyle();
  const auto choosePreset = [&] {
    if (CurrentPreset::ReadFile(preset.string(), style) != 0)
      throw std::runtime_error("cannot read " + preset.string());
  };
  const auto resizeOff = [&] {
    model.GetCommandParameters("ResizeCommand").FindParameter("EnableResize")->SetBool(false, true);
  };
  if (!natural) {
    choosePreset();
    resizeOff();
  }
  model.GetApplicationSettings().GetParameter(AppSetting::OverwriteExisting)->SetBool(true, true);

  MainWindow window;
  if (!window.Create(IDD_MAIN, nullptr))
    throw std::runtime_error("the main window cannot be made");
  window.KillTimer(CMainDlg::kStartupTimer);
  window.SetBatchMode();
  Steps steps;
  Clicker clicker(window.GetSafeHwnd());
  JobRunner& runner = JobRunner::GetInstance();
  ImageCollection& list = model.GetImageList();

  // Add Files: the file listed, its loader started, the first item selected,
  // which asks for the preview.
  list.AddFile(fs::absolute(input).string(), "", 0);
  list.StartLoader();
  window.EnsureSelection();
  CPreviewWnd& preview = *window.GetPreview();
  PumpUntil(window, steps, [&] {
    return !list.IsLoaderRunning() && preview.GetImage() && preview.GetImage()->HasPixels() && !runner.IsRunning();
  });
  double popupMb = 0;
  double dialogMb = 0;
  if (natural) {
    // The style button opens the popup, whose list renders every preset
    // over the photo; once all are shown the popup is closed, as its close
    // box does, and the preset taken as a click on it would.
    PresetCollection& presets = model.GetPresetCollection();
    ::SendMessage(window.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDC_STYLE_BUTTON, BN_CLICKED), 0);
    HWND popup = nullptr;
    PumpUntil(window, steps, [&] {
      popup = ::GetActiveWindow();
      char caption[64] = "";
      return popup && ::GetWindowText(popup, caption, sizeof caption) > 0 &&
             std::strcmp(caption, "Pick Up a Style") == 0 && !presets.IsLoaderRunning();
    });
    ::SendMessage(popup, WM_CLOSE, 0, 0);
    PumpUntil(window, steps, [&] { return !::IsWindow(popup); });
    popupMb = ResidentMegabytes();
    // Each change as its control makes it: the style's observers hear of
    // it, the window among them, which starts the preview again at once.
    for (const auto& change : {std::function<void()>(choosePreset), std::function<void()>(resizeOff)}) {
      const int before = steps.results;
      change();
      style.NotifyStyleChanged(nullptr);
      PumpUntil(window, steps, [&] { return steps.results > before && !runner.IsRunning(); });
    }
    // The JPEG options dialog over the preview's result; its trackbar moved
    // once the first picture is shown, as the keys move it.
    CJpegOptionsDlg dialog(&window);
    dialog.SetSourceImage(model.GetPreviewImage());
    dialog.SetQuality(85);
    if (!dialog.Create(IDD_JPEG_OPTIONS, &window))
      throw std::runtime_error("the JPEG options dialog cannot be made");
    dialog.ShowWindow(SW_SHOW);
    PumpUntil(window, steps, [&] { return !dialog.IsProcessing(); });
    HWND slider = ::GetDlgItem(dialog.GetSafeHwnd(), IDC_JPEG_QUALITY_SLIDER);
    ::SendMessage(slider, TBM_SETPOS, TRUE, 70);
    ::SendMessage(dialog.GetSafeHwnd(), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(slider));
    if (dialog.GetQuality() != 70)
      throw std::runtime_error("the JPEG options dialog did not take the quality");
    PumpUntil(window, steps, [&] { return !dialog.IsProcessing(); });
    dialog.DestroyWindow();
    dialogMb = ResidentMegabytes();
  }
  // What the last pass left on the status line.
  char status[256] = "";
  ::GetDlgItemText(window.GetSafeHwnd(), IDC_STATUS_LINE, status, sizeof status);
  char result[128] = "";
  ::GetDlgItemText(window.GetSafeHwnd(), IDC_RESULT_SIZE, result, sizeof result);
  const double previewMb = ResidentMegabytes();
  const double previewPeakMb = PeakMegabytes();

  // The batch as the wizard's Process page starts it: every picture, at full
  // size, the window's thread answering meanwhile.
  BatchSink sink;
  sink.BeginRun();
  if (model.StartBatchJob(&sink, folder, false, true, false).IsNot(0))
    throw std::runtime_error("the batch did not start");
  PumpUntil(window, steps, [&] { return !runner.IsRunning(); });
  // Its last reports and the end.
  const auto settle = Clock::now();
  PumpUntil(window, steps, [&] { return Clock::now() - settle > std::chrono::milliseconds(200); });
  sink.EndRun();
  const double afterMb = ResidentMegabytes();
  const double seconds = Milliseconds(Clock::now() - begin) / 1000;

  std::size_t written = 0;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file() && entry.file_size() > 0)
      ++written;

  std::printf("status %s\n", status);
  std::printf("result %s\n", result);
  std::printf("preview_mb %.0f\n", previewMb);
  if (natural) {
    std::printf("popup_mb %.0f\n", popupMb);
    std::printf("dialog_mb %.0f\n", dialogMb);
  }
  std::printf("after_mb %.0f\n", afterMb);
  std::printf("peak_mb %.0f\n", PeakMegabytes());
  std::printf("preview_peak_mb %.0f\n", previewPeakMb);
  std::printf("longest_ms %.1f\n", steps.longest);
  std::printf("longest_at %s\n", steps.longestAt.c_str());
  std::printf("result_ms %.1f\n", steps.result);
  std::printf("paint_ms %.1f\n", steps.paint);
  std::printf("pass_ms %.1f\n", steps.pass);
  std::printf("answer_ms %.1f\n", steps.answer);
  std::printf("seconds %.2f\n", seconds);

  runner.StopAll();
  window.DestroyWindow();
  list.StopLoader();
  list.RemoveAll();
  list.SetNotifyWindow(nullptr);
  if (written != 1) {
    std::fprintf(stderr, "main_window_large_cli: %zu outputs written\n", written);
    return 1;
  }
  return bench_program::gMessageBoxes == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 5 && args[0] == "--synth") {
    InitImagingLibrary();
    try {
      return Synthesize(std::stoi(args[1]), std::stoi(args[2]), std::stoi(args[3]), args[4]);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "main_window_large_cli: %s\n", error.what());
      return 1;
    }
  }
  const bool natural = !args.empty() && args[0] == "--natural";
  if (args.size() != (natural ? 4u : 3u))
    return Usage();
  const std::size_t first = natural ? 1 : 0;
  if (args[first + 1].empty())
    return Usage();
  if (const std::string why = ClaimOutputFolder(args[first + 1]); !why.empty()) {
    std::fprintf(stderr, "main_window_large_cli: %s\n", why.c_str());
    return 2;
  }

  const std::string settings = bench_program::StartHeadlessProgram("quillix-large-cli");
  if (settings.empty())
    return 1;

  int code = 1;
  try {
    code = RunRoad(args[first], args[first + 1], args[first + 2], settings, natural);
  } catch (const CBException& error) {
    std::fprintf(stderr, "main_window_large_cli: failed with code %u\n", static_cast<unsigned>(error.GetCode()));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "main_window_large_cli: %s\n", error.what());
  }
  ApplicationModel::Shutdown();
  ShutdownImagingLibrary();
  std::error_code ignored;
  fs::remove_all(settings, ignored);
  return code;
}
