// The driver of bench/startup: it prepares the program's folders and times
// starts of the program (and of the floor client, bench/startup_floor) on an
// X server, on an X connection of its own.
//
//   startup_driver prepare PROGRAM_DIR PHOTO_DIR COUNT LEFT TOP RIGHT BOTTOM
//     writes COUNT photos (hard links to a few dozen generated ones) into
//     PHOTO_DIR, "LastOpened.qxlst" listing them into PROGRAM_DIR and the
//     settings (the window's rectangle, batch mode, the last image set
//     opened at start) into the store that QUILLIX_CONFIG_DIR names; and
//     renders the previews of the presets in PROGRAM_DIR/Styles into their
//     cache, as the program's style popup does for a sample photo.
//
//   startup_driver first-frame TITLE -- COMMAND...
//     spawns COMMAND and prints the milliseconds until a window captioned
//     TITLE is mapped and a few pixels of its caption and of its grid area
//     show the painted frame: neither the root's colour (the window has no
//     background of its own, so before its first frame it shows the root)
//     nor black (a surface not yet painted), and after the first number the
//     milliseconds until the map. The process is then ended with SIGTERM.
//     With STARTUP_DRIVER_SNAPSHOT naming a file, what the window showed
//     then is written there as a PPM picture, for a look at what was taken
//     for the first frame.
//
//   startup_driver places PROGRAM_DIR
//     prints where the driver clicks and looks, from the scripted test's
//     ControlMap (the program's own templates laid out headless, with a model
//     over PROGRAM_DIR and the settings that QUILLIX_CONFIG_DIR names: both
//     the driver's own, never the program's): Next on the startup wizard's
//     first page and Finish on its second, relative to the wizard's window,
//     and the grid's rectangle at the template's size, relative to the main
//     window (the grid only grows from there, so its first cells are in it).
//
//   startup_driver wizard-to-grid PLACES REFERENCE -- COMMAND...
//     spawns COMMAND; as soon as the startup wizard is mapped and painted,
//     clicks Next, waits for the second page, clicks Finish (each again
//     after a second in which nothing came of it, as a button still disabled
//     ignores a click) and parks the pointer at the screen's far corner after
//     each click; then prints the milliseconds from
//     the last click until the grid's area first changes and until it shows
//     what the REFERENCE file holds, the grid's first screen of cells with
//     their thumbnails. When REFERENCE does not exist yet, the grid's area
//     once it stayed unchanged for two seconds is written there instead.
//     PLACES is what `places` printed.
//
// Prints "failed: ..." and exits 1 when a step does not come within its
// deadline.
#include "SyntheticPhoto.h"
#include "commands/ParameterSet.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "imaging/core/JpegFile.h"
#include "imaging/pixel/LibraryTables.h"
#include "model/ApplicationModel.h"
#include "model/PresetCollection.h"
#include "model/SettingsSets.h"
#include "platform/afx/PropertySheet.h"
#include "platform/base/ModuleFile.h"
#include "platform/base/Registry.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/win/MessageBox.h"
#include "platform/win/User.h"
#include "resources/ProgramResources.h"
#include "resources/ResourceIds.h"
#include "tests/ui/x11/ControlMap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDistinctPhotos = 24;
// What the root shows where no window has painted yet.
constexpr unsigned long kRootColour = 0xff00ff;
constexpr auto kDeadline = std::chrono::seconds(60);

[[noreturn]] void Fail(const std::string& why)
{
  std::printf("failed: %s\n", why.c_str());
  std::fflush(stdout);
  std::exit(1);
}

double Milliseconds(Clock::time_point from, Clock::time_point to)
{
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// ---------------------------------------------------------------------------
// prepare

int Prepare(int argc, char** argv)
{
  if (argc != 9)
    Fail("prepare PROGRAM_DIR PHOTO_DIR COUNT LEFT TOP RIGHT BOTTOM");
  const fs::path program = argv[2];
  const fs::path photos = argv[3];
  const int count = std::atoi(argv[4]);
  const int left = std::atoi(argv[5]), top = std::atoi(argv[6]);
  const int right = std::atoi(argv[7]), bottom = std::atoi(argv[8]);
  if (count <= 0)
    Fail("the count must be positive");
  InitImagingLibrary();
  fs::create_directories(photos);
  fs::create_directories(photos / "made");
  JpegOptions options;
  options.quality = 88;
  for (int i = 0; i < kDistinctPhotos && i < count; ++i) {
    const std::string name = (photos / "made" / ("photo" + std::to_string(i) + ".jpg")).string();
    if (!Succeeded(SaveJpegFile(nullptr, name.c_str(), MakeLandscapePhoto(i, 1600, 1200, true), &options)))
      Fail("cannot write " + name);
  }
  std::string listing = "Quillix listing file.\n";
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
    const fs::path link = photos / name;
    std::error_code error;
    fs::remove(link, error);
    fs::create_hard_link(photos / "made" / ("photo" + std::to_string(i % kDistinctPhotos) + ".jpg"), link);
    listing += link.string() + "\n";
  }
  std::ofstream(program / "LastOpened.qxlst", std::ios::binary) << listing;

  // The whole set, since its reading stops at its first missing value.
  ReloadSettingsStore();
  ParameterSet settings;
  DefineApplicationSettingsSet(settings);
  settings.At(AppSetting::WindowTop)->SetInt(top);
  settings.At(AppSetting::WindowLeft)->SetInt(left);
  settings.At(AppSetting::WindowBottom)->SetInt(bottom);
  settings.At(AppSetting::WindowRight)->SetInt(right);
  settings.At(AppSetting::WindowMaximized)->SetBool(false, true);
  settings.At(AppSetting::ExecutionMode)->SetInt(1);
  settings.At(AppSetting::StartImageMode)->SetInt(0);
  settings.At(AppSetting::LastOpenedDirectory)->SetString(photos.string());
  if (settings.SaveToRegistry() != 0)
    Fail("the settings cannot be written");

  // The model over the program folder, made after the settings are written
  // (it reads them, and writes them back unchanged at its end).
  SetModuleFilePathForTesting((program / "quillix").string());
  SetMessageBoxHandler([](const MessageBoxRequest&) { return IDOK; });
  {
    ApplicationModel model;
    PresetCollection& presets = model.GetPresetCollection();
    presets.Synchronize((photos / "IMG_0000.jpg").string(), 0, true);
    const auto until = Clock::now() + kDeadline;
    while (presets.IsLoaderRunning()) {
      // The job runner's progress reports come to this thread.
      MSG msg;
      while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessage(&msg);
      if (Clock::now() > until)
        Fail("the presets' previews were not rendered");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    presets.StopLoader();
  }
  std::error_code error;
  if (fs::is_empty(program / "Styles" / "Cache", error) || error)
    Fail("no preset preview was cached");
  return 0;
}

// ---------------------------------------------------------------------------
// The program under X

// A window unmapped or gone between a check and a read is no failure of the
// driver's: the read answers nothing and is tried again.
int IgnoreErrors(Display*, XErrorEvent*)
{
  return 0;
}

class Server {
public:
  Server()
  {
    XSetErrorHandler(IgnoreErrors);
    display_ = XOpenDisplay(nullptr);
    if (!display_)
      Fail("no X display");
    root_ = DefaultRootWindow(display_);
    netWmName_ = XInternAtom(display_, "_NET_WM_NAME", False);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    // Unpainted windows show the root through them: a colour no frame of
    // ours has.
    XSetWindowBackground(display_, root_, kRootColour);
    XClearWindow(display_, root_);
    XSelectInput(display_, root_, SubstructureNotifyMask);
    XSync(display_, False);
  }
  ~Server() { XCloseDisplay(display_); }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  Display* Get() const { return display_; }

  std::string NameOf(Window window)
  {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(display_, window, netWmName_, 0, 256, False, utf8_, &type, &format, &items, &after, &data) ==
            Success &&
        data) {
      name.assign(reinterpret_cast<char*>(data), items);
      XFree(data);
    }
    return name;
  }

  // The first window captioned `title` to be mapped (or named while mapped).
  Window WaitForMap(const std::string& title, Clock::time_point deadline)
  {
    for (;;) {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        Window window = None;
        if (event.type == MapNotify && event.xmap.event == root_) {
          window = event.xmap.window;
          // Its name may come after the map.
          XSelectInput(display_, window, PropertyChangeMask);
          mapped_.insert(window);
        } else if (event.type == PropertyNotify && mapped_.count(event.xproperty.window)) {
          window = event.xproperty.window;
        } else if (event.type == UnmapNotify) {
          mapped_.erase(event.xunmap.window);
        }
        if (window != None && NameOf(window) == title)
          return window;
      }
      if (Clock::now() > deadline)
        Fail("no window \"" + title + "\" was mapped");
      pollfd connection{ConnectionNumber(display_), POLLIN, 0};
      ::poll(&connection, 1, 5);
    }
  }

  void Forget() { mapped_.clear(); }

private:
  Display* display_ = nullptr;
  Window root_ = None;
  Atom netWmName_ = None;
  Atom utf8_ = None;
  std::set<Window> mapped_;
};

pid_t Spawn(char** command)
{
  pid_t child = 0;
  if (posix_spawnp(&child, command[0], nullptr, nullptr, command, environ) != 0)
    Fail(std::string("cannot start ") + command[0]);
  return child;
}

// SIGTERM, and the process's end waited for (SIGKILL when it does not end).
void End(pid_t child)
{
  ::kill(child, SIGTERM);
  const auto until = Clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (Clock::now() > until) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

struct Block {
  int x, y, width, height;
  // A window's surface starts filled with the window colour: where the
  // frame shows something else (the caption, the dialog's face), that colour
  // is not yet the frame.
  bool blankUnpainted;
};

// The colour a window's surface holds before anything is painted on it.
unsigned long BlankColour()
{
  const COLORREF window = static_cast<COLORREF>(GetSysColor(COLOR_WINDOW));
  return (static_cast<unsigned long>(GetRValue(window)) << 16) | (static_cast<unsigned long>(GetGValue(window)) << 8) |
         GetBValue(window);
}

// Whether every pixel of the block shows something painted.
bool Painted(Display* display, Window window, const Block& block)
{
  static const unsigned long blank = BlankColour();
  XImage* image = XGetImage(display, window, block.x, block.y, static_cast<unsigned>(block.width),
                            static_cast<unsigned>(block.height), AllPlanes, ZPixmap);
  if (!image)
    return false;
  bool painted = true;
  for (int y = 0; y < block.height && painted; ++y) {
    for (int x = 0; x < block.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y) & 0xffffff;
      if (pixel == kRootColour || pixel == 0 || (block.blankUnpainted && pixel == blank)) {
        painted = false;
        break;
      }
    }
  }
  XDestroyImage(image);
  return painted;
}

// What the window shows, as a binary PPM, for a look at what was taken for
// its first frame.
void WriteSnapshot(Display* display, Window window, int width, int height, const char* path)
{
  XImage* image =
      XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image)
    return;
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const char rgb[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8), static_cast<char>(pixel)};
      out.write(rgb, 3);
    }
  }
  XDestroyImage(image);
}

int FirstFrame(int argc, char** argv)
{
  if (argc < 5 || std::strcmp(argv[3], "--") != 0)
    Fail("first-frame TITLE -- COMMAND...");
  const std::string title = argv[2];
  Server server;
  Display* display = server.Get();

  const auto start = Clock::now();
  const pid_t child = Spawn(argv + 4);
  const auto deadline = start + kDeadline;
  const Window window = server.WaitForMap(title, deadline);
  const auto mapped = Clock::now();
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  const int width = attributes.width, height = attributes.height;
  // Caption blocks left and right of its middle, grid blocks at the left
  // edge, top and middle, and blocks in the last rows, which a frame sent in
  // pieces from the top down shows last: places no later window covers.
  const Block blocks[] = {{width / 3, 10, 6, 4, true},          {width * 5 / 8, 10, 6, 4, true},
                          {16, height / 6, 8, 8, false},        {16, height / 2, 8, 8, false},
                          {16, height - 10, 8, 6, true},        {width / 2, height - 10, 8, 6, true},
                          {width - 24, height - 10, 8, 6, true}};
  for (;;) {
    bool all = true;
    for (const Block& block : blocks) {
      if (!Painted(display, window, block)) {
        all = false;
        break;
      }
    }
    if (all)
      break;
    if (Clock::now() > deadline) {
      End(child);
      Fail("the window \"" + title + "\" never showed its frame");
    }
    std::this_thread::sleep_for(std::chrono::microseconds(250));
  }
  const auto painted = Clock::now();
  if (const char* snapshot = std::getenv("STARTUP_DRIVER_SNAPSHOT")) {
    WriteSnapshot(display, window, width, height, snapshot);
    std::fprintf(stderr, "snapshot written %.1f ms after the spawn\n", Milliseconds(start, Clock::now()));
  }
  std::printf("%.1f %.1f\n", Milliseconds(start, painted), Milliseconds(start, mapped));
  std::fflush(stdout);
  End(child);
  return 0;
}

// ---------------------------------------------------------------------------
// From Finish on the startup wizard to the grid's first screen

struct Places {
  POINT next{};
  POINT finish{};
  RECT grid{};
};

int PrintPlaces(int argc, char** argv)
{
  if (argc != 3)
    Fail("places PROGRAM_DIR");
  InitImagingLibrary();
  RegisterProgramResources();
  ReloadSettingsStore();
  SetModuleFilePathForTesting((fs::path(argv[2]) / "quillix").string());
  SetMessageBoxHandler([](const MessageBoxRequest&) { return IDOK; });
  using scripted_run::ControlMap;
  using scripted_run::Surface;
  const ControlMap& map = ControlMap::Get();
  const POINT next = scripted_run::Middle(map.Place(Surface::StartupMode, ID_WIZNEXT));
  const POINT finish = scripted_run::Middle(map.Place(Surface::StartupImages, ID_WIZFINISH));
  const RECT grid = map.Place(Surface::Main, IDC_THUMBNAILS);
  std::printf("%ld %ld %ld %ld %ld %ld %ld %ld\n", static_cast<long>(next.x), static_cast<long>(next.y),
              static_cast<long>(finish.x), static_cast<long>(finish.y), static_cast<long>(grid.left),
              static_cast<long>(grid.top), static_cast<long>(grid.right), static_cast<long>(grid.bottom));
  return 0;
}

Places ParsePlaces(const char* text)
{
  Places p;
  int v[8] = {};
  if (std::sscanf(text, "%d %d %d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]) != 8)
    Fail("PLACES must be eight numbers");
  p.next = {v[0], v[1]};
  p.finish = {v[2], v[3]};
  p.grid = {v[4], v[5], v[6], v[7]};
  // The grid's border is not what changes; its inside is.
  p.grid = {p.grid.left + 2, p.grid.top + 2, p.grid.right - 2, p.grid.bottom - 2};
  if (p.grid.right <= p.grid.left || p.grid.bottom <= p.grid.top)
    Fail("the grid's rectangle is empty");
  return p;
}

// The pixels of a rectangle of a window, row by row; empty when the window
// cannot be read.
std::vector<std::uint32_t> Grab(Display* display, Window window, const RECT& r)
{
  const int width = r.right - r.left, height = r.bottom - r.top;
  std::vector<std::uint32_t> pixels;
  XImage* image = XGetImage(display, window, r.left, r.top, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (!image)
    return pixels;
  pixels.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    if (image->bits_per_pixel == 32) {
      std::memcpy(&pixels[static_cast<std::size_t>(y) * width],
                  image->data + static_cast<std::size_t>(y) * image->bytes_per_line,
                  static_cast<std::size_t>(width) * 4);
    } else {
      for (int x = 0; x < width; ++x)
        pixels[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint32_t>(XGetPixel(image, x, y));
    }
  }
  XDestroyImage(image);
  for (std::uint32_t& p : pixels)
    p &= 0xffffff;
  return pixels;
}

bool AllPainted(const std::vector<std::uint32_t>& pixels)
{
  if (pixels.empty())
    return false;
  for (std::uint32_t p : pixels)
    if (p == kRootColour || p == 0)
      return false;
  return true;
}

POINT RootPosition(Display* display, Window window)
{
  int x = 0, y = 0;
  Window child = None;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return {x, y};
}

Window FindMapped(Server& server, const std::string& title)
{
  Display* display = server.Get();
  Window root = DefaultRootWindow(display), parent = None, *children = nullptr;
  unsigned count = 0;
  Window found = None;
  if (XQueryTree(display, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && found == None; ++i) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
          server.NameOf(children[i]) == title)
        found = children[i];
    }
    XFree(children);
  }
  return found;
}

bool Viewable(Display* display, Window window)
{
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

void Click(Display* display, POINT at)
{
  XTestFakeMotionEvent(display, -1, at.x, at.y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
}

// Where no window of the program is, so that no hover changes what is read.
void Park(Display* display)
{
  const Screen* screen = DefaultScreenOfDisplay(display);
  XTestFakeMotionEvent(display, -1, WidthOfScreen(screen) - 1, HeightOfScreen(screen) - 1, CurrentTime);
  XFlush(display);
}

void Poll()
{
  std::this_thread::sleep_for(std::chrono::microseconds(500));
}

int WizardToGrid(int argc, char** argv)
{
  if (argc < 6 || std::strcmp(argv[4], "--") != 0)
    Fail("wizard-to-grid PLACES REFERENCE -- COMMAND...");
  const Places places = ParsePlaces(argv[2]);
  const fs::path referencePath = argv[3];
  Server server;
  Display* display = server.Get();
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor))
    Fail("the X server has no XTEST extension");
  Park(display);

  const auto start = Clock::now();
  const auto deadline = start + kDeadline;
  const pid_t child = Spawn(argv + 5);
  auto failed = [&](const std::string& why) {
    End(child);
    Fail(why);
  };
  const Window wizard = server.WaitForMap("Quillix Startup Wizard", deadline);
  const Window main = FindMapped(server, "Quillix 1.8T");
  if (main == None)
    failed("the main window is not mapped under the wizard");
  const POINT wizardAt = RootPosition(display, wizard);
  const POINT next{wizardAt.x + places.next.x, wizardAt.y + places.next.y};
  const POINT finish{wizardAt.x + places.finish.x, wizardAt.y + places.finish.y};
  const RECT nextArea{places.next.x - 4, places.next.y - 3, places.next.x + 4, places.next.y + 3};
  const RECT finishArea{places.finish.x - 12, places.finish.y - 5, places.finish.x + 12, places.finish.y + 5};

  // Next once its button is painted.
  while (!AllPainted(Grab(display, wizard, nextArea))) {
    if (Clock::now() > deadline)
      failed("the wizard never showed its Next button");
    Poll();
  }
  const std::vector<std::uint32_t> firstPage = Grab(display, wizard, finishArea);
  // The second page is up once Finish's place shows something else. Next is
  // clicked again while the first page stays: it may have been painted
  // before its page enabled it, and a disabled button ignores a click.
  Clock::time_point nextClicked{};
  for (;;) {
    if (nextClicked == Clock::time_point{} || Clock::now() - nextClicked > std::chrono::seconds(1)) {
      Click(display, next);
      Park(display);
      nextClicked = Clock::now();
    }
    const std::vector<std::uint32_t> now = Grab(display, wizard, finishArea);
    if (AllPainted(now) && now != firstPage)
      break;
    if (Clock::now() > deadline)
      failed("the wizard's second page never showed");
    Poll();
  }

  const std::vector<std::uint32_t> before = Grab(display, main, places.grid);
  Clock::time_point clicked{};
  Clock::time_point lastTry{};
  if (!Viewable(display, wizard))
    failed("the wizard ended before Finish was clicked");
  while (Viewable(display, wizard)) {
    if (clicked == Clock::time_point{} || Clock::now() - lastTry > std::chrono::seconds(1)) {
      Click(display, finish);
      Park(display);
      clicked = lastTry = Clock::now();
    }
    if (Clock::now() > deadline)
      failed("the wizard never went");
    Poll();
  }

  Clock::time_point changed{};
  std::vector<std::uint32_t> reference;
  const bool calibrating = !fs::exists(referencePath);
  if (!calibrating) {
    std::ifstream in(referencePath, std::ios::binary);
    reference.resize(before.size());
    in.read(reinterpret_cast<char*>(reference.data()), static_cast<std::streamsize>(reference.size() * 4));
    if (!in || in.peek() != std::char_traits<char>::eof())
      failed("the reference is not of the grid's size");
  }
  std::vector<std::uint32_t> last;
  Clock::time_point lastChange = Clock::now();
  for (;;) {
    const std::vector<std::uint32_t> now = Grab(display, main, places.grid);
    const auto at = Clock::now();
    if (changed == Clock::time_point{} && !now.empty() && now != before)
      changed = at;
    if (!calibrating && now == reference) {
      std::printf("%.1f %.1f\n", Milliseconds(clicked, changed), Milliseconds(clicked, at));
      break;
    }
    if (calibrating) {
      if (now != last) {
        last = now;
        lastChange = at;
      } else if (changed != Clock::time_point{} && at - lastChange > std::chrono::seconds(2)) {
        std::ofstream(referencePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(last.data()), static_cast<std::streamsize>(last.size() * 4));
        std::printf("%.1f %.1f\n", Milliseconds(clicked, changed), Milliseconds(clicked, lastChange));
        break;
      }
    }
    if (at > deadline)
      failed("the grid never showed its first screen");
    Poll();
  }
  std::fflush(stdout);
  End(child);
  return 0;
}
} // namespace

int main(int argc, char** argv)
{
  if (argc < 2)
    Fail("startup_driver prepare|first-frame|places|wizard-to-grid ...");
  const std::string what = argv[1];
  if (what == "prepare")
    return Prepare(argc, argv);
  if (what == "first-frame")
    return FirstFrame(argc, argv);
  if (what == "places")
    return PrintPlaces(argc, argv);
  if (what == "wizard-to-grid")
    return WizardToGrid(argc, argv);
  Fail("unknown step " + what);
}
