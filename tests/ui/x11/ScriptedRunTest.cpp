// The program as a user meets it: the built binary on an X server of its
// own, driven only through xdotool, from the first start through a batch run
// to the close, a second start with the last image set, and the ending
// signals. Every place clicked is read from the program's own templates
// (ControlMap); every wait looks at something the user would see or the
// files the program writes, polling to a deadline far beyond a normal run.
//
// GoogleTest and the project's headers come before Xlib, whose macros
// (None, Bool, Status) break their declarations.
#include "ControlMap.h"

#include "tests/HangCeiling.h"
#include "tests/TempFolder.h"
#include "tests/platform/LookPng.h"

#include "commands/GenericParameter.h"
#include "commands/JobRunner.h"
#include "commands/ParameterSet.h"
#include "commands/ResizeCommand.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "imaging/core/JpegFile.h"
#include "imaging/core/JpegSections.h"
#include "imaging/pixel/LibraryTables.h"
#include "model/ApplicationModel.h"
#include "model/CurrentPreset.h"
#include "model/SettingsSets.h"
#include "platform/afx/PropertySheet.h"
#include "platform/base/ModuleFile.h"
#include "platform/base/Registry.h"
#include "resources/ProgramResources.h"
#include "resources/ResourceIds.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/platform/x11/xvfb/WindowManagerRequests.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using scripted_run::ControlMap;
using scripted_run::Surface;
using Clock = std::chrono::steady_clock;

constexpr auto kPoll = std::chrono::milliseconds(20);
// Far beyond what the program needs on a machine loaded with other work: the
// bounds only end a wait for what will not come.
constexpr auto kDeadline = test_support::kHangCeiling;
constexpr auto kBatchDeadline = test_support::kHangCeiling;

constexpr const char* kMainCaption = "Quillix 1.8T";
constexpr const char* kStartupCaption = "Quillix Startup Wizard";
// A wizard shows its pages' caption over the sheet's own.
constexpr const char* kBatchCaption = "Batch Processing Wizard";
constexpr const char* kFolderCaption = "Select Folder";
constexpr const char* kStyleCaption = "Pick Up a Style";
// Message boxes carry the program's title.
constexpr const char* kQuestionCaption = "Quillix";
constexpr const char* kChosenPreset = "Framed Album.qxst";

constexpr int kPhotoWidth = 640;
constexpr int kPhotoHeight = 480;

struct Rgb {
  int r, g, b;
};

// Flat colours far from each other and from the greys, white and the
// selection blue of the window frames.
constexpr std::array<Rgb, 12> kPhotoColours = {{{220, 40, 40},
                                                {40, 180, 40},
                                                {40, 60, 220},
                                                {230, 210, 40},
                                                {200, 40, 200},
                                                {40, 200, 200},
                                                {240, 130, 20},
                                                {120, 40, 160},
                                                {120, 80, 30},
                                                {20, 100, 60},
                                                {250, 160, 190},
                                                {150, 200, 90}}};

bool Near(std::uint32_t pixel, const Rgb& c, int tolerance = 14)
{
  const int r = static_cast<int>((pixel >> 16) & 0xFF), g = static_cast<int>((pixel >> 8) & 0xFF),
            b = static_cast<int>(pixel & 0xFF);
  return std::abs(r - c.r) <= tolerance && std::abs(g - c.g) <= tolerance && std::abs(b - c.b) <= tolerance;
}

std::string PhotoName(std::size_t i)
{
  char name[32];
  std::snprintf(name, sizeof name, "photo%02zu.jpg", i + 1);
  return name;
}

std::string ReadFile(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// --- The X server, seen from our own connection ---

struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> data; // 0xRRGGBB
  std::uint32_t At(int x, int y) const { return data[static_cast<std::size_t>(y) * width + x]; }
  bool operator==(const Pixels&) const = default;
};

struct Shown {
  Window id = 0;
  RECT rect{}; // on the screen
};

// Windows of the program come and go between a query and the next look at
// them: a request about one that has gone fails, and is taken as its absence.
int IgnoreXErrors(Display*, XErrorEvent*)
{
  return 0;
}

class Screen {
public:
  Screen() : display_(XOpenDisplay(nullptr))
  {
    XSetErrorHandler(IgnoreXErrors);
    if (display_) {
      netWmName_ = XInternAtom(display_, "_NET_WM_NAME", False);
      utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    }
  }
  ~Screen()
  {
    if (display_)
      XCloseDisplay(display_);
  }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  bool Open() const { return display_ != nullptr; }
  int Width() const { return DisplayWidth(display_, DefaultScreen(display_)); }
  int Height() const { return DisplayHeight(display_, DefaultScreen(display_)); }

  // The root's mapped children with their names, in stacking order.
  std::vector<std::pair<std::string, Shown>> Windows() const
  {
    std::vector<std::pair<std::string, Shown>> found;
    XSync(display_, False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
      return found;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable)
        continue;
      found.push_back(
          {Name(children[i]),
           {children[i],
            {attributes.x, attributes.y, attributes.x + attributes.width, attributes.y + attributes.height}}});
    }
    if (children)
      XFree(children);
    return found;
  }

  // The mapped windows of that name, topmost last.
  std::vector<Shown> Named(const std::string& name) const
  {
    std::vector<Shown> shown;
    for (const auto& [title, window] : Windows())
      if (title == name)
        shown.push_back(window);
    return shown;
  }

  std::optional<Shown> Find(const std::string& name) const
  {
    const std::vector<Shown> shown = Named(name);
    if (shown.empty())
      return std::nullopt;
    return shown.back();
  }

  std::optional<RECT> GeometryOf(Window window) const
  {
    XSync(display_, False);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes) || attributes.map_state != IsViewable)
      return std::nullopt;
    return RECT{attributes.x, attributes.y, attributes.x + attributes.width, attributes.y + attributes.height};
  }

  // The screen's pixels over `area`, clipped to the screen.
  Pixels Read(RECT area) const
  {
    area.left = std::max<LONG>(area.left, 0);
    area.top = std::max<LONG>(area.top, 0);
    area.right = std::min<LONG>(area.right, Width());
    area.bottom = std::min<LONG>(area.bottom, Height());
    Pixels pixels;
    if (area.right <= area.left || area.bottom <= area.top)
      return pixels;
    XSync(display_, False);
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), static_cast<int>(area.left),
                              static_cast<int>(area.top), static_cast<unsigned>(area.right - area.left),
                              static_cast<unsigned>(area.bottom - area.top), AllPlanes, ZPixmap);
    if (!image)
      return pixels;
    pixels.width = static_cast<int>(area.right - area.left);
    pixels.height = static_cast<int>(area.bottom - area.top);
    pixels.data.reserve(static_cast<std::size_t>(pixels.width) * pixels.height);
    for (int y = 0; y < pixels.height; ++y)
      for (int x = 0; x < pixels.width; ++x)
        pixels.data.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
  }

  // Every named window of the program at once, as the user sees them.
  void WriteLook(const std::string& name) const
  {
    RECT all{0, 0, 0, 0};
    bool any = false;
    for (const auto& [title, window] : Windows()) {
      if (title.empty())
        continue;
      if (!any)
        all = window.rect;
      all.left = std::min(all.left, window.rect.left);
      all.top = std::min(all.top, window.rect.top);
      all.right = std::max(all.right, window.rect.right);
      all.bottom = std::max(all.bottom, window.rect.bottom);
      any = true;
    }
    if (!any)
      all = {0, 0, Width(), Height()};
    const Pixels pixels = Read(all);
    fs::create_directories(QUILLIX_LOOK_DIR);
    if (pixels.width > 0)
      WriteLookPng(std::string(QUILLIX_LOOK_DIR) + "/" + name, pixels.width, pixels.height, pixels.data);
  }

  // Asks the window to close as a window manager does.
  void SendDeleteWindow(Window window) const { xvfb_test::SendDeleteWindow(display_, window); }

  // The window that has the keyboard focus.
  Window Focus() const
  {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus;
  }

private:
  std::string Name(Window window) const
  {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(display_, window, netWmName_, 0, 1024, False, utf8_, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
      name.assign(reinterpret_cast<const char*>(data), count);
      XFree(data);
    }
    return name;
  }

  Display* display_;
  Atom netWmName_ = 0;
  Atom utf8_ = 0;
};

// --- The program, started as the user starts it ---

class Program {
public:
  Program(const fs::path& binary, const fs::path& config, const fs::path& errors) : errors_(errors)
  {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
      const std::string text = *variable;
      if (text.rfind("QUILLIX_CONFIG_DIR=", 0) != 0)
        variables.push_back(text);
    }
    variables.push_back("QUILLIX_CONFIG_DIR=" + config.string());
    std::vector<char*> environment;
    for (std::string& text : variables)
      environment.push_back(text.data());
    environment.push_back(nullptr);
    std::string word = binary.string();
    char* argv[] = {word.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (posix_spawn(&pid_, word.c_str(), &actions, nullptr, argv, environment.data()) != 0)
      pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program()
  {
    if (Running()) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool Started() const { return pid_ > 0; }
  bool Running()
  {
    if (pid_ <= 0 || status_)
      return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      return false;
    }
    return true;
  }
  // The exit status, or -1 when it was ended by a signal.
  std::optional<int> ExitStatus()
  {
    if (Running() || !status_)
      return std::nullopt;
    return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
  }
  void Signal(int signal) const
  {
    if (pid_ > 0)
      ::kill(pid_, signal);
  }
  std::string Errors() const { return ReadFile(errors_); }

private:
  fs::path errors_;
  pid_t pid_ = 0;
  std::optional<int> status_;
};

// --- The test's own view of the expected results ---

struct Expected {
  int width = 0;
  int height = 0;
};

// --- The run ---

class ScriptedRunTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    RegisterProgramResources();
    ControlMap::Get();
    // A failure picture left by an earlier run would speak of that run.
    std::error_code ignored;
    fs::remove(fs::path(QUILLIX_LOOK_DIR) / "scripted-failed.png", ignored);
    root_ = new test_support::TempFolder("scripted-run");
    MakeProgramFolder();
    MakePhotos();
    ComputeExpectedSizes();
  }
  static void TearDownTestSuite()
  {
    delete root_;
    root_ = nullptr;
  }

  void SetUp() override
  {
    ASSERT_TRUE(screen_.Open()) << "no X display to drive";
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing; scripts/setup installs it";
  }

  static fs::path Root() { return root_->Path(); }
  static fs::path ProgramFolder() { return Root() / "program"; }
  static fs::path Config() { return Root() / "config"; }
  static fs::path Photos() { return Root() / "photos"; }
  static fs::path Output() { return Root() / "processed" / "batch"; }
  static fs::path ErrorsFile() { return Root() / "stderr.txt"; }

  // The binary hard-linked (or copied) beside a copy of the shipped
  // folders: a symbolic link would lead the program back to the build's
  // folder, where earlier runs may have left a list.
  static void MakeProgramFolder()
  {
    const fs::path folder = ProgramFolder();
    fs::create_directories(folder);
    const fs::path built = fs::path(QUILLIX_PROGRAM_DIR) / "quillix";
    std::error_code error;
    fs::create_hard_link(built, folder / "quillix", error);
    if (error)
      fs::copy_file(built, folder / "quillix");
    fs::copy(QUILLIX_APP_RESOURCES, folder, fs::copy_options::recursive);
    fs::remove(folder / "LastOpened.qxlst", error);
  }

  static void MakePhotos()
  {
    fs::create_directories(Photos());
    for (std::size_t i = 0; i < kPhotoColours.size(); ++i) {
      Image photo;
      ASSERT_EQ(photo.CreateBgr24(kPhotoWidth, kPhotoHeight, nullptr).GetCode(), 0u);
      const Rgb c = kPhotoColours[i];
      for (int y = 0; y < kPhotoHeight; ++y) {
        std::uint8_t* row = photo.PixelAddress(y, 0, kPhotoWidth);
        for (int x = 0; x < kPhotoWidth; ++x) {
          row[3 * x] = static_cast<std::uint8_t>(c.b);
          row[3 * x + 1] = static_cast<std::uint8_t>(c.g);
          row[3 * x + 2] = static_cast<std::uint8_t>(c.r);
        }
        photo.UnlockRow(y);
      }
      JpegOptions options;
      options.quality = 95;
      const std::string path = (Photos() / PhotoName(i)).string();
      ASSERT_EQ(SaveJpegFile(nullptr, path.c_str(), photo, &options).GetCode(), 0u) << path;
    }
  }

  // The size the chosen preset with the typed width makes of photo 1,
  // through the same chain in a model of the test's own folders.
  static void ComputeExpectedSizes()
  {
    const fs::path config = Root() / "model-config";
    const fs::path program = Root() / "model-program";
    fs::create_directories(config);
    fs::create_directories(program);
    ::setenv("QUILLIX_CONFIG_DIR", config.c_str(), 1);
    ReloadSettingsStore();
    SetModuleFilePathForTesting((program / "quillix").string());
    ASSERT_EQ(InitImagingLibrary(), 0);
    ApplicationModel& model = ApplicationModel::Instance();
    ProcessingStyle& style = model.GetStyle();
    ASSERT_EQ(CurrentPreset::ReadFile((ProgramFolder() / "Styles" / kChosenPreset).string(), style), 0);

    // A width whose result, frame and shadow included, fits the preview's
    // area at 100 %.
    const RECT preview = ControlMap::Get().Place(Surface::Main, IDC_MAIN_PREVIEW);
    typedWidth_ = static_cast<int>(std::min(preview.right - preview.left, preview.bottom - preview.top)) / 2;
    style["ResizeCommand"].At(ResizeCommand::kThumbnailWidth)->SetInt(typedWidth_);

    Image photo;
    ASSERT_EQ(LoadJpegFile(nullptr, (Photos() / PhotoName(0)).c_str(), photo).GetCode(), 0u);
    ImageRunRequest request;
    request.image = &photo;
    request.chain = model.GetDefaultChain();
    request.first = &style;
    ASSERT_NO_THROW(model.GetJobRunner().RunOnImage(&request));
    expected_ = {photo.GetWidth(), photo.GetHeight()};
    ApplicationModel::Shutdown();
    SetModuleFilePathForTesting("");
    ::unsetenv("QUILLIX_CONFIG_DIR");
    ReloadSettingsStore();
  }

  // The settings a user left: the folder opened last (the photo folder
  // unless given), an output folder that does not exist. The whole set is
  // written, since reading stops at the first missing value.
  static void WriteStartSettings(const std::string& lastOpened = Photos().string() + "/")
  {
    std::error_code ignored;
    fs::remove_all(Config(), ignored);
    fs::create_directories(Config());
    WithProgramSettings([&](ParameterSet& set) {
      set.At(AppSetting::LastOpenedDirectory)->SetString(lastOpened);
      set.At(AppSetting::LastOutputDirectory)->SetString(Output().string());
      ASSERT_EQ(set.SaveToRegistry(), 0);
    });
  }

  // The program's settings as its store holds them, read or written by
  // `use` in this process.
  static void WithProgramSettings(const std::function<void(ParameterSet&)>& use)
  {
    ::setenv("QUILLIX_CONFIG_DIR", Config().c_str(), 1);
    ReloadSettingsStore();
    {
      ParameterSet set;
      DefineApplicationSettingsSet(set);
      use(set);
    }
    ::unsetenv("QUILLIX_CONFIG_DIR");
    ReloadSettingsStore();
  }

  static int IntSetting(int id)
  {
    int value = 0;
    WithProgramSettings([&](ParameterSet& set) { set.At(id)->GetInt(&value); });
    return value;
  }
  static std::string StringSetting(int id)
  {
    std::string value;
    WithProgramSettings([&](ParameterSet& set) { set.At(id)->GetString(value); });
    return value;
  }

  // --- Acting ---

  void Start()
  {
    program_ = std::make_unique<Program>(ProgramFolder() / "quillix", Config(), ErrorsFile());
    ASSERT_TRUE(program_->Started());
  }

  // Waits, polling, until `done` holds; a failure leaves the screen in
  // look/scripted-failed.png and the program's standard error in the
  // report.
  bool WaitUntil(const std::string& what, const std::function<bool()>& done, Clock::duration deadline = kDeadline)
  {
    const auto until = Clock::now() + deadline;
    while (true) {
      if (done())
        return true;
      if (Clock::now() > until)
        break;
      std::this_thread::sleep_for(kPoll);
    }
    screen_.WriteLook("scripted-failed.png");
    ADD_FAILURE() << "waited in vain for " << what << "\nthe program's standard error:\n"
                  << (program_ ? program_->Errors() : std::string());
    return false;
  }

  std::optional<Shown> WaitForWindow(const std::string& name)
  {
    std::optional<Shown> found;
    WaitUntil("\"" + name + "\" to map", [&] { return (found = screen_.Find(name)).has_value(); });
    return found;
  }

  bool WaitGone(Window window, const std::string& name)
  {
    return WaitUntil("\"" + name + "\" to go", [&] { return !screen_.GeometryOf(window); });
  }

  bool WaitForExit(int expected)
  {
    if (!WaitUntil("the program to end", [&] { return !program_->Running(); }))
      return false;
    const std::optional<int> status = program_->ExitStatus();
    EXPECT_EQ(status, expected) << program_->Errors();
    return status == expected;
  }

  void Xdotool(const std::string& arguments)
  {
    const int result = std::system(("xdotool " + arguments).c_str());
    EXPECT_EQ(result, 0) << "xdotool " << arguments;
  }

  // A click at `at` inside `window`, after which the pointer rests at the
  // screen's far corner so no hover tip covers what is read next.
  void ClickAt(const Shown& window, POINT at)
  {
    Xdotool("mousemove " + std::to_string(window.rect.left + at.x) + " " + std::to_string(window.rect.top + at.y) +
            " click 1 mousemove " + std::to_string(screen_.Width() - 1) + " " + std::to_string(screen_.Height() - 1));
  }

  // Keys go where the server has its focus: to `window` once it has it
  // (a window that has just become active may not have it yet).
  bool FocusedOn(const Shown& window)
  {
    return WaitUntil("the keyboard focus on the window at " + std::to_string(window.rect.left) + "," +
                         std::to_string(window.rect.top),
                     [&] { return screen_.Focus() == window.id; });
  }
  void Key(const Shown& window, const std::string& keys)
  {
    if (FocusedOn(window))
      Xdotool("key --delay 30 " + keys);
  }
  void Type(const Shown& window, const std::string& text)
  {
    if (FocusedOn(window))
      Xdotool("type --delay 30 '" + text + "'");
  }

  // A control's area on the screen.
  static RECT OnScreen(const Shown& window, const RECT& place)
  {
    return {window.rect.left + place.left, window.rect.top + place.top, window.rect.left + place.right,
            window.rect.top + place.bottom};
  }

  Pixels ReadControl(const Shown& window, Surface surface, int id) const
  {
    return screen_.Read(OnScreen(window, ControlMap::Get().Place(surface, id)));
  }

  // The photos' colours that show in `pixels`, each by the position of its
  // first pixel read row by row; -1 for a colour that does not show.
  static std::vector<long> FirstAppearances(const Pixels& pixels)
  {
    std::vector<long> first(kPhotoColours.size(), -1);
    std::size_t found = 0;
    for (std::size_t i = 0; i < pixels.data.size() && found < first.size(); ++i) {
      for (std::size_t c = 0; c < kPhotoColours.size(); ++c) {
        if (first[c] < 0 && Near(pixels.data[i], kPhotoColours[c])) {
          first[c] = static_cast<long>(i);
          ++found;
        }
      }
    }
    return first;
  }

  // Waits until the wizard shows the page of `surface`, drawn: its caption
  // and header band as the same templates render them.
  bool WaitForPage(const Shown& wizard, Surface surface, const std::string& what)
  {
    const scripted_run::Look& look = ControlMap::Get().HeaderLook(surface);
    return WaitUntil(what + " drawn", [&] {
      const Pixels shown = screen_.Read(OnScreen(wizard, look.place));
      return shown.width == look.width && shown.height == look.height && shown.data == look.pixels;
    });
  }

  // Runs of true in `marks`, gaps narrower than `gap` closed.
  static std::vector<std::pair<int, int>> Runs(const std::vector<bool>& marks, int gap)
  {
    std::vector<std::pair<int, int>> runs;
    for (int i = 0; i < static_cast<int>(marks.size()); ++i) {
      if (!marks[i])
        continue;
      if (!runs.empty() && i - runs.back().second <= gap)
        runs.back().second = i + 1;
      else
        runs.push_back({i, i + 1});
    }
    return runs;
  }

  // How many separate pictures show `colour`: the bands of rows that show
  // it, and in each band the runs of columns that show it there.
  static int PicturesOf(const Pixels& pixels, const Rgb& colour)
  {
    constexpr int kGap = 4;
    std::vector<bool> rows(static_cast<std::size_t>(pixels.height), false);
    for (int y = 0; y < pixels.height; ++y)
      for (int x = 0; x < pixels.width && !rows[y]; ++x)
        rows[y] = Near(pixels.At(x, y), colour);
    int count = 0;
    for (const auto& [top, bottom] : Runs(rows, kGap)) {
      std::vector<bool> columns(static_cast<std::size_t>(pixels.width), false);
      for (int x = 0; x < pixels.width; ++x)
        for (int y = top; y < bottom && !columns[x]; ++y)
          columns[x] = Near(pixels.At(x, y), colour);
      count += static_cast<int>(Runs(columns, kGap).size());
    }
    return count;
  }

  static bool ShowsEveryColour(const Pixels& pixels)
  {
    const std::vector<long> first = FirstAppearances(pixels);
    return std::none_of(first.begin(), first.end(), [](long p) { return p < 0; });
  }

  static double ShareOf(const Pixels& pixels, const Rgb& colour)
  {
    if (pixels.data.empty())
      return 0;
    const auto count =
        std::count_if(pixels.data.begin(), pixels.data.end(), [&](std::uint32_t p) { return Near(p, colour); });
    return static_cast<double>(count) / static_cast<double>(pixels.data.size());
  }

  // The extent of what differs from the area's own background, read a few
  // pixels inside its top-left corner (inside any border the area draws).
  static SIZE PictureExtent(const Pixels& pixels, int inset)
  {
    if (pixels.width <= 2 * inset || pixels.height <= 2 * inset)
      return {};
    const std::uint32_t background = pixels.At(inset, inset);
    int left = pixels.width, top = pixels.height, right = -1, bottom = -1;
    for (int y = inset; y < pixels.height - inset; ++y) {
      for (int x = inset; x < pixels.width - inset; ++x) {
        if (pixels.At(x, y) == background)
          continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    if (right < 0)
      return {};
    return {right - left + 1, bottom - top + 1};
  }

  // Moves and sizes the main window as a window manager would, and waits
  // until the program has drawn it there: its close box, looked at before,
  // shows at the new place (the server's geometry changes before the
  // program has taken it).
  bool PlaceMainWindow(Shown& main, const RECT& to)
  {
    const ControlMap& map = ControlMap::Get();
    const auto closeBoxArea = [&](const RECT& window) {
      const POINT box = map.CloseBox({window.right - window.left, window.bottom - window.top});
      const POINT at{window.left + box.x, window.top + box.y};
      return RECT{at.x - 6, at.y - 6, at.x + 6, at.y + 6};
    };
    const Pixels closeBox = screen_.Read(closeBoxArea(main.rect));
    Xdotool("windowmove " + std::to_string(main.id) + " " + std::to_string(to.left) + " " + std::to_string(to.top));
    Xdotool("windowsize " + std::to_string(main.id) + " " + std::to_string(to.right - to.left) + " " +
            std::to_string(to.bottom - to.top));
    if (!WaitUntil("the main window at its new place and size", [&] {
          const std::optional<RECT> now = screen_.GeometryOf(main.id);
          return now && now->left == to.left && now->top == to.top && now->right == to.right &&
                 now->bottom == to.bottom;
        }))
      return false;
    main.rect = to;
    return WaitUntil("the main window drawn at its new size",
                     [&] { return screen_.Read(closeBoxArea(to)) == closeBox; });
  }

  // --- Shared steps ---

  // The startup wizard's first page: batch mode, Next.
  std::optional<Shown> PassModePage()
  {
    const std::optional<Shown> wizard = WaitForWindow(kStartupCaption);
    if (!wizard)
      return std::nullopt;
    if (!WaitForPage(*wizard, Surface::StartupMode, "the startup wizard's first page"))
      return std::nullopt;
    ClickAt(*wizard, scripted_run::NearLeftEdge(ControlMap::Get().Place(Surface::StartupMode, IDC_STARTUP_BATCH_MODE)));
    ClickAt(*wizard, scripted_run::Middle(ControlMap::Get().Place(Surface::StartupMode, ID_WIZNEXT)));
    if (!WaitForPage(*wizard, Surface::StartupImages, "the startup wizard's image-set page"))
      return std::nullopt;
    return wizard;
  }

  // The grid showing all twelve photos; its pixels when it does.
  std::optional<Pixels> WaitForGrid(const Shown& main)
  {
    Pixels grid;
    if (!WaitUntil("the grid to show the twelve photos", [&] {
          grid = ReadControl(main, Surface::Main, IDC_THUMBNAILS);
          return ShowsEveryColour(grid);
        }))
      return std::nullopt;
    return grid;
  }

  static void ExpectPhotoOrder(const Pixels& grid)
  {
    const std::vector<long> first = FirstAppearances(grid);
    for (std::size_t i = 1; i < first.size(); ++i)
      EXPECT_LT(first[i - 1], first[i]) << "photo " << i << " shows before photo " << i - 1 << " reading row by row";
  }

  static test_support::TempFolder* root_;
  static int typedWidth_;
  static Expected expected_;
  // The test's one connection, for the whole run.
  static Screen& TheScreen()
  {
    static Screen screen;
    return screen;
  }
  Screen& screen_ = TheScreen();
  std::unique_ptr<Program> program_;
};

test_support::TempFolder* ScriptedRunTest::root_ = nullptr;
int ScriptedRunTest::typedWidth_ = 0;
Expected ScriptedRunTest::expected_;

TEST_F(ScriptedRunTest, FromFirstStartThroughABatchRunToTheEndingSignals)
{
  WriteStartSettings();
  const ControlMap& map = ControlMap::Get();

  // 1. The main window, and the startup wizard over it; a close asked of
  // the disabled main window closes nothing and leaves the wizard active.
  Start();
  std::optional<Shown> main = WaitForWindow(kMainCaption);
  ASSERT_TRUE(main);
  std::optional<Shown> wizard = WaitForWindow(kStartupCaption);
  ASSERT_TRUE(wizard);
  ASSERT_TRUE(WaitForPage(*wizard, Surface::StartupMode, "the startup wizard's first page"));
  screen_.WriteLook("scripted-01.png");
  screen_.SendDeleteWindow(main->id);
  ASSERT_TRUE(WaitUntil("the wizard to keep the focus after a close asked of the main window",
                        [&] { return screen_.Focus() == wizard->id; }));
  EXPECT_TRUE(screen_.GeometryOf(main->id));
  EXPECT_TRUE(program_->Running());
  ASSERT_TRUE(PassModePage());
  ClickAt(*wizard, scripted_run::NearLeftEdge(map.Place(Surface::StartupImages, IDC_START_NO_IMAGES)));
  ClickAt(*wizard, scripted_run::Middle(map.Place(Surface::StartupImages, ID_WIZFINISH)));
  ASSERT_TRUE(WaitGone(wizard->id, kStartupCaption));
  // The close asked before was long handled by now.
  EXPECT_TRUE(screen_.GeometryOf(main->id));
  EXPECT_TRUE(program_->Running());

  // 2. Ctrl+F opens the folder browser on the photo folder; Enter takes it.
  Key(*main, "ctrl+f");
  std::optional<Shown> browser = WaitForWindow(kFolderCaption);
  ASSERT_TRUE(browser);
  screen_.WriteLook("scripted-02a.png");
  Key(*browser, "Return");
  ASSERT_TRUE(WaitGone(browser->id, kFolderCaption));
  ASSERT_TRUE(WaitForGrid(*main));
  ASSERT_TRUE(WaitUntil("the preview to show photo 1", [&] {
    return ShareOf(ReadControl(*main, Surface::Main, IDC_MAIN_PREVIEW), kPhotoColours[0]) > 0.5;
  }));
  screen_.WriteLook("scripted-02.png");

  // 3. The style popup shows photo 1 in its previews; the chosen preset
  // changes the preview and the style button.
  const Pixels previewBefore = ReadControl(*main, Surface::Main, IDC_MAIN_PREVIEW);
  const Pixels styleBefore = ReadControl(*main, Surface::Main, IDC_STYLE_BUTTON);
  ClickAt(*main, scripted_run::InsideTopLeft(map.Place(Surface::Main, IDC_STYLE_BUTTON)));
  std::optional<Shown> popup = WaitForWindow(kStyleCaption);
  ASSERT_TRUE(popup);
  // The popup lists the presets in name order, each rendered from photo 1.
  std::set<std::string> presets;
  for (const auto& entry : fs::directory_iterator(ProgramFolder() / "Styles"))
    if (entry.path().extension() == ".qxst")
      presets.insert(entry.path().filename().string());
  ASSERT_TRUE(WaitUntil("the style popup's previews of photo 1", [&] {
    return PicturesOf(screen_.Read(popup->rect), kPhotoColours[0]) == static_cast<int>(presets.size());
  }));
  screen_.WriteLook("scripted-03a.png");
  const auto chosen = std::distance(presets.begin(), presets.find(kChosenPreset));
  ASSERT_LT(chosen, static_cast<long>(presets.size()));
  std::string keys = "Home";
  for (long i = 0; i < chosen; ++i)
    keys += " Right";
  Key(*popup, keys + " Return");
  ASSERT_TRUE(WaitGone(popup->id, kStyleCaption));
  ASSERT_TRUE(WaitUntil("the preview and the style button to change", [&] {
    return ReadControl(*main, Surface::Main, IDC_MAIN_PREVIEW) != previewBefore &&
           ReadControl(*main, Surface::Main, IDC_STYLE_BUTTON) != styleBefore;
  }));
  screen_.WriteLook("scripted-03.png");

  // 4. A width typed on the Resize page and 100 % in the zoom box: the
  // preview shows the picture at the size the chain makes.
  ClickAt(*main, scripted_run::NearLeftEdge(map.Place(Surface::Main, IDC_RESIZE_WIDTH)));
  Key(*main, "Home shift+End");
  Type(*main, std::to_string(typedWidth_));
  Key(*main, "Tab");
  ClickAt(*main, scripted_run::NearLeftEdge(map.Place(Surface::Main, IDC_ZOOM_BOX)));
  Key(*main, "Home shift+End");
  Type(*main, "100");
  Key(*main, "Tab");
  SIZE shownSize{};
  ASSERT_TRUE(WaitUntil("the preview at 100 % to take the expected size " + std::to_string(expected_.width) + "x" +
                            std::to_string(expected_.height),
                        [&] {
                          shownSize = PictureExtent(ReadControl(*main, Surface::Main, IDC_MAIN_PREVIEW), 3);
                          return shownSize.cx == expected_.width && shownSize.cy == expected_.height;
                        }))
      << "shown " << shownSize.cx << "x" << shownSize.cy;
  screen_.WriteLook("scripted-04.png");

  // 5. The batch run into the missing folder, created on the question.
  ClickAt(*main, scripted_run::InsideTopLeft(map.Place(Surface::Main, IDC_GO)));
  std::optional<Shown> batch = WaitForWindow(kBatchCaption);
  ASSERT_TRUE(batch);
  ASSERT_TRUE(WaitForPage(*batch, Surface::BatchNaming, "the batch wizard's naming page"));
  screen_.WriteLook("scripted-05a.png");
  const std::pair<Surface, const char*> nextPages[] = {{Surface::BatchOutput, "scripted-05b.png"},
                                                       {Surface::BatchProcess, "scripted-05c.png"}};
  for (const auto& [surface, look] : nextPages) {
    ClickAt(*batch, scripted_run::Middle(map.Place(Surface::BatchNaming, ID_WIZNEXT)));
    ASSERT_TRUE(WaitForPage(*batch, surface, std::string("the batch wizard's page of ") + look));
    screen_.WriteLook(look);
  }
  // The process page shows the folder from the settings: its field is not
  // empty.
  {
    const Pixels field = ReadControl(*batch, Surface::BatchProcess, IDC_OUTPUT_FOLDER);
    const std::uint32_t face = field.At(field.width - 4, field.height / 2);
    const auto marks = std::count_if(field.data.begin(), field.data.end(), [&](std::uint32_t p) {
      return (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF) < 200 && p != face;
    });
    EXPECT_GT(marks, 20) << "the output folder's field shows no text";
  }
  ClickAt(*batch, scripted_run::NearLeftEdge(map.Place(Surface::BatchProcess, IDC_PROCESS)));
  std::optional<Shown> question = WaitForWindow(kQuestionCaption);
  ASSERT_TRUE(question);
  screen_.WriteLook("scripted-05d.png");
  Key(*question, "Return");
  std::vector<fs::path> written;
  ASSERT_TRUE(WaitUntil(
      "twelve processed photos of the expected size",
      [&] {
        written.clear();
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(Output(), error))
          if (entry.path().extension() == ".jpg" || entry.path().extension() == ".JPG")
            written.push_back(entry.path());
        if (written.size() != kPhotoColours.size())
          return false;
        for (const fs::path& path : written) {
          ImageFileInfo info;
          if (ReadJpegInfo(path.string(), info).GetCode() != 0 || info.width != expected_.width ||
              info.height != expected_.height)
            return false;
        }
        return true;
      },
      kBatchDeadline));
  screen_.WriteLook("scripted-05e.png");
  ASSERT_TRUE(WaitUntil(
      "Finish to close the batch wizard",
      [&] {
        ClickAt(*batch, scripted_run::Middle(map.Place(Surface::BatchProcess, ID_WIZFINISH)));
        for (int i = 0; i < 25; ++i) {
          if (!screen_.GeometryOf(batch->id))
            return true;
          std::this_thread::sleep_for(kPoll);
        }
        return false;
      },
      kBatchDeadline));
  screen_.WriteLook("scripted-05.png");

  // 6. Moved and resized as a window manager would, then closed with the
  // close box: the list and the settings are kept.
  const RECT moved{main->rect.left + 37, main->rect.top + 23, main->rect.right + 37 + 101, main->rect.bottom + 23 + 61};
  ASSERT_TRUE(PlaceMainWindow(*main, moved));
  screen_.WriteLook("scripted-06.png");
  ClickAt(*main, map.CloseBox({moved.right - moved.left, moved.bottom - moved.top}));
  ASSERT_TRUE(WaitForExit(0));
  {
    std::istringstream list(ReadFile(ProgramFolder() / "LastOpened.qxlst"));
    std::vector<std::string> names;
    for (std::string line; std::getline(list, line);) {
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      if (line.find(".jpg") != std::string::npos)
        names.push_back(fs::path(line).filename().string());
    }
    std::vector<std::string> photos;
    for (std::size_t i = 0; i < kPhotoColours.size(); ++i)
      photos.push_back(PhotoName(i));
    EXPECT_EQ(names, photos);
  }
  EXPECT_EQ(IntSetting(AppSetting::WindowLeft), moved.left);
  EXPECT_EQ(IntSetting(AppSetting::WindowTop), moved.top);
  EXPECT_EQ(IntSetting(AppSetting::WindowRight), moved.right);
  EXPECT_EQ(IntSetting(AppSetting::WindowBottom), moved.bottom);
  EXPECT_EQ(IntSetting(AppSetting::ExecutionMode), 1);
  EXPECT_EQ(IntSetting(AppSetting::StartImageMode), 3);
  EXPECT_EQ(StringSetting(AppSetting::LastOutputDirectory), Output().string() + "/");

  // 7. The second start: the window where it was left, the last image set
  // opened from the wizard, in the photos' order; Alt+F4 ends it.
  Start();
  main = WaitForWindow(kMainCaption);
  ASSERT_TRUE(main);
  EXPECT_EQ(main->rect.left, moved.left);
  EXPECT_EQ(main->rect.top, moved.top);
  EXPECT_EQ(main->rect.right, moved.right);
  EXPECT_EQ(main->rect.bottom, moved.bottom);
  wizard = PassModePage();
  ASSERT_TRUE(wizard);
  screen_.WriteLook("scripted-07a.png");
  ClickAt(*wizard, scripted_run::NearLeftEdge(map.Place(Surface::StartupImages, IDC_START_LAST_SET)));
  ClickAt(*wizard, scripted_run::Middle(map.Place(Surface::StartupImages, ID_WIZFINISH)));
  ASSERT_TRUE(WaitGone(wizard->id, kStartupCaption));
  const std::optional<Pixels> grid = WaitForGrid(*main);
  ASSERT_TRUE(grid);
  ExpectPhotoOrder(*grid);
  // The first photo selected again, its preview made in the style kept.
  ASSERT_TRUE(WaitUntil("the preview of photo 1 after the second start", [&] {
    return PicturesOf(ReadControl(*main, Surface::Main, IDC_MAIN_PREVIEW), kPhotoColours[0]) == 1;
  }));
  screen_.WriteLook("scripted-07.png");
  Key(*main, "alt+F4");
  ASSERT_TRUE(WaitForExit(0));

  // 8. SIGTERM while the startup wizard is up, and SIGINT with the style
  // popup open: each ends the program as a close does, the settings
  // written again.
  const fs::path settings = Config() / "settings.txt";
  Start();
  wizard = WaitForWindow(kStartupCaption);
  ASSERT_TRUE(wizard);
  screen_.WriteLook("scripted-08a.png");
  fs::remove(settings);
  program_->Signal(SIGTERM);
  ASSERT_TRUE(WaitForExit(0));
  EXPECT_TRUE(fs::exists(settings));

  Start();
  main = WaitForWindow(kMainCaption);
  ASSERT_TRUE(main);
  wizard = PassModePage();
  ASSERT_TRUE(wizard);
  ClickAt(*wizard, scripted_run::NearLeftEdge(map.Place(Surface::StartupImages, IDC_START_LAST_SET)));
  ClickAt(*wizard, scripted_run::Middle(map.Place(Surface::StartupImages, ID_WIZFINISH)));
  ASSERT_TRUE(WaitGone(wizard->id, kStartupCaption));
  ASSERT_TRUE(WaitForGrid(*main));
  // The map has the window at the template's size.
  const SIZE templateSize = map.WindowSize(Surface::Main);
  ASSERT_TRUE(PlaceMainWindow(
      *main, {main->rect.left, main->rect.top, main->rect.left + templateSize.cx, main->rect.top + templateSize.cy}));
  ClickAt(*main, scripted_run::InsideTopLeft(map.Place(Surface::Main, IDC_STYLE_BUTTON)));
  popup = WaitForWindow(kStyleCaption);
  ASSERT_TRUE(popup);
  screen_.WriteLook("scripted-08.png");
  fs::remove(settings);
  program_->Signal(SIGINT);
  ASSERT_TRUE(WaitForExit(0));
  EXPECT_TRUE(fs::exists(settings));
}

// The wizard's "Browse for folder of images" opens the folder browser as
// the active window, on File System when the root was opened last; the
// photo folder is reached by typing the name of each folder on the way and
// opening it with Right, and Enter takes it as Ctrl+F's browser does.
TEST_F(ScriptedRunTest, BrowseFromTheStartupWizardReachesTheFolderByTyping)
{
  WriteStartSettings("/");
  const ControlMap& map = ControlMap::Get();
  std::vector<std::string> names;
  for (const fs::path& part : Photos().relative_path())
    names.push_back(part.string());
  for (const std::string& name : names)
    ASSERT_FALSE(name.empty() || name[0] == '.' || name.find('\'') != std::string::npos)
        << Photos() << ": the tree lists no dot folders, and the name is typed in quotes";
  Start();
  std::optional<Shown> main = WaitForWindow(kMainCaption);
  ASSERT_TRUE(main);
  std::optional<Shown> wizard = PassModePage();
  ASSERT_TRUE(wizard);
  ClickAt(*wizard, scripted_run::NearLeftEdge(map.Place(Surface::StartupImages, IDC_START_BROWSE_FOLDER)));
  ClickAt(*wizard, scripted_run::Middle(map.Place(Surface::StartupImages, ID_WIZFINISH)));
  ASSERT_TRUE(WaitGone(wizard->id, kStartupCaption));
  std::optional<Shown> browser = WaitForWindow(kFolderCaption);
  ASSERT_TRUE(browser);
  ASSERT_TRUE(FocusedOn(*browser));
  for (const std::string& name : names) {
    Key(*browser, "Right");
    Type(*browser, name);
  }
  screen_.WriteLook("scripted-browse.png");
  Key(*browser, "Return");
  ASSERT_TRUE(WaitGone(browser->id, kFolderCaption));
  // Only the photo folder holds the twelve photos.
  ASSERT_TRUE(WaitForGrid(*main));
  Key(*main, "alt+F4");
  ASSERT_TRUE(WaitForExit(0));
}

// A tip says what the resting pointer is over, and goes the moment the user
// acts: with the pointer left still, Ctrl+O's dialog opens without the Add
// Files tip over it; Delete takes the photo under the pointer and its tip
// with it; Enter in the zoom box shows no tip of another control.
TEST_F(ScriptedRunTest, TipsGoWhenTheUserActsUnderAStillPointer)
{
  WriteStartSettings();
  const ControlMap& map = ControlMap::Get();
  Start();
  std::optional<Shown> main = WaitForWindow(kMainCaption);
  ASSERT_TRUE(main);
  std::optional<Shown> wizard = PassModePage();
  ASSERT_TRUE(wizard);
  ClickAt(*wizard, scripted_run::NearLeftEdge(map.Place(Surface::StartupImages, IDC_START_NO_IMAGES)));
  ClickAt(*wizard, scripted_run::Middle(map.Place(Surface::StartupImages, ID_WIZFINISH)));
  ASSERT_TRUE(WaitGone(wizard->id, kStartupCaption));
  Key(*main, "ctrl+f");
  std::optional<Shown> browser = WaitForWindow(kFolderCaption);
  ASSERT_TRUE(browser);
  Key(*browser, "Return");
  ASSERT_TRUE(WaitGone(browser->id, kFolderCaption));
  const std::optional<Pixels> grid = WaitForGrid(*main);
  ASSERT_TRUE(grid);

  constexpr const char* kTip = "TToolTipWnd";
  const auto tipShown = [&] { return !screen_.Named(kTip).empty(); };
  const auto rest = [&](POINT at) { Xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y)); };
  // What must not come back is given longer than a tip takes to show.
  const auto noTipAfterAWhile = [&](const std::string& what, const std::string& look) {
    EXPECT_FALSE(tipShown()) << what;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(tipShown()) << what << ", a while later";
    screen_.WriteLook(look);
  };

  // 1. Ctrl+O over the resting Add Files tip.
  const RECT addFiles = OnScreen(*main, map.Place(Surface::Main, IDC_ADD_FILES));
  rest(scripted_run::Middle(addFiles));
  ASSERT_TRUE(WaitUntil("the Add Files tip", tipShown));
  Key(*main, "ctrl+o");
  std::optional<Shown> open = WaitForWindow("Open");
  ASSERT_TRUE(open);
  noTipAfterAWhile("a tip over the Open dialog", "scripted-tips-open.png");
  Key(*open, "Escape");
  ASSERT_TRUE(WaitGone(open->id, "Open"));

  // 2. Delete takes the selected photo the pointer rests on.
  const RECT gridRect = OnScreen(*main, map.Place(Surface::Main, IDC_THUMBNAILS));
  const std::vector<long> first = FirstAppearances(*grid);
  const auto photoAt = [&](std::size_t i) {
    return POINT{gridRect.left + static_cast<LONG>(first[i] % grid->width) + 10,
                 gridRect.top + static_cast<LONG>(first[i] / grid->width) + 10};
  };
  const POINT photo1 = photoAt(0);
  Xdotool("mousemove " + std::to_string(photo1.x) + " " + std::to_string(photo1.y) + " click 1");
  // A pressed item shows its tip again only once the pointer has been over
  // another.
  rest(photoAt(1));
  ASSERT_TRUE(WaitUntil("photo 2's tip", tipShown));
  rest(photo1);
  ASSERT_TRUE(WaitUntil("photo 1's tip", [&] {
    const std::vector<Shown> tips = screen_.Named(kTip);
    return std::any_of(tips.begin(), tips.end(),
                       [&](const Shown& tip) { return tip.rect.left == photo1.x + 8 || tip.rect.top == photo1.y + 8; });
  }));
  Key(*main, "Delete");
  ASSERT_TRUE(WaitUntil("photo 1 to leave the grid",
                        [&] { return FirstAppearances(ReadControl(*main, Surface::Main, IDC_THUMBNAILS))[0] < 0; }));
  noTipAfterAWhile("a tip after the photo under the pointer went", "scripted-tips-delete.png");

  // 3. A zoom typed into the zoom box and taken with Enter.
  const RECT zoom = OnScreen(*main, map.Place(Surface::Main, IDC_ZOOM_BOX));
  const POINT inZoom = scripted_run::NearLeftEdge(zoom);
  Xdotool("mousemove " + std::to_string(inZoom.x) + " " + std::to_string(inZoom.y) + " click 1");
  Key(*main, "Home shift+End");
  Type(*main, "50");
  Key(*main, "Return");
  noTipAfterAWhile("a tip beside the zoom box", "scripted-tips-zoom.png");

  Key(*main, "alt+F4");
  ASSERT_TRUE(WaitForExit(0));
}

} // namespace
