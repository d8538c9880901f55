// The main window under a user who may do anything: clicks (single, double,
// right, dragged) on its controls and on whatever window it opens, keys with
// and without modifiers, typed characters, wheel turns, resizes and moves,
// the system menu's commands, the buttons' commands and the clock moved on,
// over twenty small photos whose thumbnails load and whose previews render on
// the job runner's workers. The settings it starts from hold stored
// placements and modes of any value.
//
// The input is played from a thread timer, so it reaches whichever loop the
// thread sits in: a wizard's, a message box's, a popup menu's. A window other
// than the main one that stays active for a few ticks is answered with Esc,
// then more firmly while it stays. Once the input is used up, what is open is
// closed and then the main window. The clock is the test clock, moved by the
// ticks (and on its own while the thread waits), so the preview's and the
// start-up's timers fire without real waiting. Nothing may crash or hang;
// after the close no job runs, the preset previews' loader has stopped, no
// style popup is left and the model no longer reaches the dialog.
#include "FuzzFolder.h"
#include "commands/JobRunner.h"
#include "imaging/core/Image.h"
#include "imaging/core/JpegFile.h"
#include "imaging/pixel/LibraryTables.h"
#include "model/ApplicationModel.h"
#include "model/CurrentPreset.h"
#include "model/MainWindowLink.h"
#include "model/PresetCollection.h"
#include "model/SettingsSets.h"
#include "platform/afx/FileDialog.h"
#include "platform/base/Clock.h"
#include "platform/base/ModuleFile.h"
#include "platform/base/Registry.h"
#include "platform/base/Shell.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "resources/ProgramResources.h"
#include "resources/ResourceIds.h"
#include "ui/MainDlg.h"
#include "ui/QuillixApp.h"
#include "ui/ThumbnailPopup.h"

#include "WindowFuzzSupport.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

// Loader and worker threads hand their exit records back only once they have
// fully gone, which may be just after an input's leak check; fontconfig keeps
// the patterns of a lookup by offsets the leak checker cannot follow.
extern "C" const char* __lsan_default_suppressions()
{
  return "leak:__cxa_thread_atexit_impl\nleak:CreateThread\nleak:libfontconfig\n";
}

namespace {

namespace fs = std::filesystem;
using fuzz_support::Reader;

constexpr int kPhotos = 20;
// Steps one input may play, and ticks it may take in all before every loop
// is told to quit; far beyond that, the run is stuck.
constexpr int kMaxSteps = 120;
constexpr int kQuitAfterTicks = kMaxSteps + 600;
constexpr int kStuckAfterTicks = kMaxSteps + 1200;

[[noreturn]] void Fail(const char* what)
{
  std::fprintf(stderr, "main_window: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

void WritePhoto(const std::string& path, int index)
{
  // Sizes differ, so the previews' and the grid's layouts differ too.
  const int width = 36 + index * 5;
  const int height = 28 + (index % 7) * 6;
  Image image;
  if (image.CreateBgr24(width, height, nullptr).GetCode() != 0)
    Fail("no photo could be made");
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image.PixelAddress(y, 0, width);
    for (int x = 0; x < width; ++x) {
      row[3 * x] = static_cast<std::uint8_t>(index * 12);
      row[3 * x + 1] = static_cast<std::uint8_t>(x * 255 / width);
      row[3 * x + 2] = static_cast<std::uint8_t>(y * 255 / height);
    }
  }
  JpegOptions options;
  options.quality = 85;
  if (SaveJpegFile(nullptr, path.c_str(), image, &options).GetCode() != 0)
    Fail("no photo could be written");
}

// A settings store, program folder and trash of the run's own, with the
// shipped presets, masks, textures and templates, and the photos; nothing
// the program starts is run, and file dialogs are cancelled.
struct Bench {
  std::string folder;
  std::string photos;
  CQuillixApp app;
};

Bench& TheBench()
{
  static Bench* bench = [] {
    auto* b = new Bench;
    UseTestClock(true);
    if (InitImagingLibrary() != 0)
      Fail("the imaging library did not start");
    RegisterProgramResources();
    b->folder = MakeFuzzFolder("main_window");
    ::setenv("QUILLIX_CONFIG_DIR", b->folder.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (b->folder + "/data").c_str(), 1);
    ReloadSettingsStore();
    SetModuleFilePathForTesting(b->folder + "/quillix");
    std::error_code ignored;
    for (const char* shipped : {"Styles", "Masks", "Textures", "Templates"})
      fs::copy(std::string(QUILLIX_APP_RESOURCES) + "/" + shipped, b->folder + "/" + shipped,
               fs::copy_options::recursive, ignored);
    b->photos = b->folder + "/photos";
    fs::create_directories(b->photos);
    for (int i = 0; i < kPhotos; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "/p%02d.jpg", i);
      WritePhoto(b->photos + name, i);
    }
    SetShellActionRecorder([](ShellAction& action) { action.exitStatus = kRunNotStarted; });
    SetFileDialogHandler([](const FileDialogRequest&) { return FileDialogAnswer(); });
    JobRunner::GetInstance();
    ApplicationModel::Instance();
    return b;
  }();
  return *bench;
}

// Every set of the style and the settings back at their defaults, then the
// stored values the input asks for, and the photos listed afresh.
void ResetModel(Reader& in, const Bench& bench)
{
  ApplicationModel& model = ApplicationModel::Instance();
  model.GetImageList().StopLoader();
  model.GetPresetCollection().StopLoader();
  for (auto& entry : model.GetStyle().GetSets())
    entry.second.ResetToDefaults(false);
  ParameterSet& settings = model.GetApplicationSettings();
  settings.ResetToDefaults(false);
  model.GetWebGallerySettings().ResetToDefaults(false);
  CurrentPreset::Instance().SetPath({});
  CurrentPreset::Instance().SetName({});

  static const int kPlaces[] = {INT_MIN, -1, 0, 1, 100, 600, 2000, INT_MAX};
  static const int kModes[] = {-1, 0, 1, 2, 3, INT_MAX};
  const std::uint8_t stored = in.Byte();
  if (stored & 1) {
    for (int id : {AppSetting::WindowTop, AppSetting::WindowLeft, AppSetting::WindowBottom, AppSetting::WindowRight})
      settings.At(id)->SetInt(in.AnyInt(kPlaces));
    settings.At(AppSetting::WindowMaximized)->SetBool((stored & 2) != 0, true);
  }
  if (stored & 4) {
    for (int id :
         {AppSetting::StylesWndTop, AppSetting::StylesWndLeft, AppSetting::StylesWndBottom, AppSetting::StylesWndRight})
      settings.At(id)->SetInt(in.AnyInt(kPlaces));
  }
  settings.At(AppSetting::ExecutionMode)->SetInt(in.AnyInt(kModes));
  settings.At(AppSetting::StartImageMode)->SetInt(in.AnyInt(kModes));
  settings.At(AppSetting::LastOpenedDirectory)->SetString(bench.photos);
  settings.At(AppSetting::LastOutputDirectory)->SetString(bench.folder + "/out/");

  ImageCollection& list = model.GetImageList();
  list.RemoveAll();
  if (!(stored & 8))
    list.AddFolder(bench.photos, false, true);
}

// The windows of `top` and below it, `top` first.
void Collect(HWND top, std::vector<HWND>& windows)
{
  windows.push_back(top);
  for (HWND child = GetWindow(top, GW_CHILD); child && windows.size() < 500; child = GetWindow(child, GW_HWNDNEXT))
    Collect(child, windows);
}

POINT Inside(HWND window, Reader& in)
{
  RECT r{};
  GetWindowRect(window, &r);
  const long width = r.right - r.left;
  const long height = r.bottom - r.top;
  return POINT{static_cast<LONG>(r.left + width * in.Byte() / 255),
               static_cast<LONG>(r.top + height * in.Byte() / 255)};
}

const WORD kKeys[] = {VK_TAB,  VK_RETURN, VK_ESCAPE, VK_SPACE, VK_LEFT,   VK_RIGHT, VK_UP, VK_DOWN,
                      VK_HOME, VK_END,    VK_PRIOR,  VK_NEXT,  VK_DELETE, VK_BACK,  VK_F1, VK_F4,
                      VK_F10,  'A',       'F',       'N',      'Z',       '0',      '5',   VK_INSERT};
// What may be typed: digits and signs for the numeric fields and the zoom
// box, letters, separators, and bytes of broken UTF-8.
const char kTyped[] = "0123456789-+.%eE abcnifxyz/\\";

const UINT kButtons[] = {IDC_ADD_FOLDER, IDC_ADD_FILES,     IDC_ROTATE_CCW,   IDC_ROTATE_CW,     IDC_MOVE_UP,
                         IDC_MOVE_DOWN,  IDC_REMOVE_FOLDER, IDC_REMOVE_FILES, IDC_MAIN_ZOOM_OUT, IDC_MAIN_ZOOM_IN,
                         IDC_SAVE_STYLE, IDC_STYLE_BUTTON,  IDC_DELETE_STYLE, IDC_HELP_BUTTON,   IDC_WEB_BUTTON,
                         IDC_SAVE_AS,    IDC_MAIL,          IDC_GO,           IDC_GALLERY_GO};
const UINT kSystemCommands[] = {CMainDlg::kSysAbout,
                                CMainDlg::kSysGalleryMode,
                                CMainDlg::kSysBatchMode,
                                CMainDlg::kSysLoadGalleryProject,
                                SC_MAXIMIZE,
                                SC_RESTORE,
                                SC_MINIMIZE};
const int kSizes[] = {INT_MIN, -5, 0, 1, 200, 640, 900, 1280, 3000};

// Plays the input from the thread timer's ticks.
class Player {
public:
  Player(Reader& in, CMainDlg& dialog) : in_(in), dialog_(dialog) {}

  void Tick()
  {
    ++ticks_;
    if (ticks_ > kStuckAfterTicks)
      Fail("the windows did not end, even after a quit");
    AdvanceTestClock(USER_TIMER_MINIMUM);
    if (ticks_ > kQuitAfterTicks && !quitPosted_) {
      // A loop that neither Esc nor a close ends: every loop ends on a quit.
      quitPosted_ = true;
      PostQuitMessage(0);
      return;
    }
    HWND main = dialog_.GetSafeHwnd();
    if (!main)
      return;
    HWND active = GetActiveWindow();
    const bool foreign = (active && active != main) || !IsWindowEnabled(main);
    if (foreign)
      Answer(active ? active : GetLastActivePopup(main));
    else
      answered_ = nullptr;
    // A step that entered a loop of its own has not returned: the ticks in
    // that loop only answer what opens.
    if (playing_)
      return;
    playing_ = true;
    if (steps_ < kMaxSteps && in_.More()) {
      ++steps_;
      Play(main, foreign ? active : main);
    } else if (!foreign) {
      Close(main);
    }
    playing_ = false;
  }

private:
  // Esc once the window has had a few ticks, then the dialog's Cancel, then
  // a close, again and again while it stays.
  void Answer(HWND window)
  {
    if (window != answered_) {
      answered_ = window;
      answeredTicks_ = 0;
      patience_ = closing_ ? 0 : 1 + in_.Byte() % 4;
    }
    const int n = ++answeredTicks_ - patience_;
    if (n <= 0 || !window)
      return;
    switch (n % 12) {
    case 1:
      fuzz_support::PressKey(VK_ESCAPE);
      break;
    case 5:
      PostMessage(window, WM_COMMAND, IDCANCEL, 0);
      break;
    case 9:
      PostMessage(window, WM_CLOSE, 0, 0);
      break;
    default:
      break;
    }
  }

  void Close(HWND main)
  {
    closing_ = true;
    // The close box first; Esc after it for a menu that holds the loop.
    if (closeTicks_++ % 6 == 0)
      PostMessage(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    else if (closeTicks_ % 6 == 3)
      fuzz_support::PressKey(VK_ESCAPE);
  }

  void Play(HWND main, HWND top)
  {
    switch (in_.Byte() % 12) {
    case 0:
    case 1: {
      // A click somewhere on a window of the active one.
      std::vector<HWND> windows;
      Collect(top, windows);
      HWND target = windows[in_.Byte() % windows.size()];
      const std::uint8_t how = in_.Byte();
      const win::MouseButton button = how & 1 ? win::MouseButton::Right : win::MouseButton::Left;
      win::InjectMouseMove(Inside(target, in_));
      for (int clicks = how & 2 ? 2 : 1; clicks > 0; --clicks) {
        win::InjectMouseButton(button, true);
        if (how & 4)
          win::InjectMouseMove(Inside(top, in_));
        win::InjectMouseButton(button, false);
      }
      break;
    }
    case 2:
    case 3: {
      const std::uint8_t modifiers = in_.Byte();
      const WORD key = kKeys[in_.Byte() % std::size(kKeys)];
      const WORD held[] = {VK_SHIFT, VK_CONTROL, VK_MENU};
      for (int i = 0; i < 3; ++i)
        if (modifiers & (1 << i))
          win::InjectKey(held[i], true);
      fuzz_support::PressKey(key);
      for (int i = 2; i >= 0; --i)
        if (modifiers & (1 << i))
          win::InjectKey(held[i], false);
      break;
    }
    case 4: {
      const std::uint8_t c = in_.Byte();
      std::string text(1, c & 0x80 ? static_cast<char>(c) : kTyped[c % (sizeof kTyped - 1)]);
      win::InjectKey('X', true, text);
      win::InjectKey('X', false);
      break;
    }
    case 5:
      win::InjectMouseMove(Inside(top, in_));
      win::InjectMouseWheel(in_.Small() * 40);
      break;
    case 6: {
      if (in_.Byte() & 1) {
        SetWindowPos(main, nullptr, in_.AnyInt(kSizes) % 4000, in_.AnyInt(kSizes) % 4000, in_.AnyInt(kSizes) % 4000,
                     in_.AnyInt(kSizes) % 4000, SWP_NOZORDER | SWP_NOACTIVATE);
      } else {
        const int shows[] = {SW_SHOWMAXIMIZED, SW_RESTORE, SW_MINIMIZE, SW_SHOW};
        ShowWindow(main, shows[in_.Byte() % std::size(shows)]);
      }
      break;
    }
    case 7:
      PostMessage(main, WM_SYSCOMMAND, kSystemCommands[in_.Byte() % std::size(kSystemCommands)], 0);
      break;
    case 8:
      PostMessage(main, WM_COMMAND, MAKEWPARAM(kButtons[in_.Byte() % std::size(kButtons)], BN_CLICKED), 0);
      break;
    case 9:
      AdvanceTestClock(in_.Byte() * 4u);
      break;
    case 10: {
      // Time for the workers and the loader to end what they do, bounded.
      ImageCollection& list = ApplicationModel::Instance().GetImageList();
      for (int i = 0; i < 200 && (JobRunner::GetInstance().IsRunning() || list.IsLoaderRunning()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      break;
    }
    default: {
      std::vector<HWND> windows;
      Collect(top, windows);
      SetFocus(windows[in_.Byte() % windows.size()]);
      break;
    }
    }
  }

  Reader& in_;
  CMainDlg& dialog_;
  int ticks_ = 0;
  int steps_ = 0;
  int closeTicks_ = 0;
  bool closing_ = false;
  bool playing_ = false;
  bool quitPosted_ = false;
  HWND answered_ = nullptr;
  int answeredTicks_ = 0;
  int patience_ = 0;
};

Player* gPlayer = nullptr;
std::atomic<int> gTicks{0};

void OnTick(HWND, UINT, UINT_PTR, DWORD)
{
  ++gTicks;
  if (gPlayer)
    gPlayer->Tick();
}

// Far beyond any input's run: one that takes longer hangs.
std::atomic<std::int64_t> gInputStarted{0};

std::int64_t Seconds()
{
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The ticks move the clock. While the thread sits in a wait instead (for a
// loader or a worker to end, which may itself wait out a time on the clock),
// time goes on as it would for a user.
void StartClockKeeper()
{
  static const bool started = [] {
    std::thread([] {
      int seen = -1;
      for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int ticks = gTicks.load();
        const std::int64_t started = gInputStarted.load();
        if (started && ticks == seen)
          AdvanceTestClock(USER_TIMER_MINIMUM);
        seen = ticks;
        if (started && Seconds() - started > 120)
          Fail("an input ran for two minutes");
      }
    }).detach();
    return true;
  }();
  (void)started;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  Bench& bench = TheBench();
  StartClockKeeper();
  gInputStarted = Seconds();
  Reader in(data, size);
  ResetModel(in, bench);
  {
    CMainDlg dialog;
    Player player(in, dialog);
    gPlayer = &player;
    const UINT_PTR timer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, &OnTick);
    // The first tick is due at once; each tick makes the next one due.
    AdvanceTestClock(USER_TIMER_MINIMUM);
    bench.app.m_pMainWnd = &dialog;
    dialog.DoModal();
    bench.app.m_pMainWnd = nullptr;
    KillTimer(nullptr, timer);
    gPlayer = nullptr;
    if (dialog.GetSafeHwnd())
      Fail("the main window is still there after its loop ended");
  }
  // What a quit left for the next input's loops.
  MSG quit;
  while (PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  ApplicationModel& model = ApplicationModel::Instance();
  if (JobRunner::GetInstance().IsRunning())
    Fail("a worker runs after the close");
  if (model.GetPresetCollection().IsLoaderRunning())
    Fail("the preset previews' loader runs after the close");
  if (CThumbnailPopup::LiveCount() != 0)
    Fail("a style popup outlived the main window");
  if (GetMainWindowLink() != nullptr)
    Fail("the model still reaches the closed main window");
  fuzz_support::DrainQueue();
  win::InjectMouseButton(win::MouseButton::Left, false);
  win::InjectMouseButton(win::MouseButton::Right, false);
  for (WORD key : {VK_SHIFT, VK_CONTROL, VK_MENU})
    win::InjectKey(key, false);
  fuzz_support::DrainQueue();
  gInputStarted = 0;
  return 0;
}
