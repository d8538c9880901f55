// The presenter on a real X server, started by run-on-xvfb: what the server
// shows must equal the headless rendering pixel for pixel, and input made
// with xdotool must arrive as the layer's messages. Writes the looks of the
// frames, the GDI sampler, the open menus and the controls' sample dialog as
// read back from the server to look/frames-x11.png, look/gdi-sampler-x11.png,
// look/menu-classic-x11.png, look/menu-owner-drawn-x11.png,
// look/controls-sample-x11.png, look/dialog-sample-x11.png,
// look/dialog-sample-dropped-x11.png and look/messagebox-x11.png.
// GoogleTest comes before Xlib, whose macros (None, Bool) break its
// declarations.
#include <gtest/gtest.h>

#include "WindowManagerRequests.h"
#include "XvfbSupport.h"
#include "../../LookPng.h"
#include "../../win/ControlsSampleScene.h"
#include "../../win/FramesScene.h"
#include "../../win/MessageBoxScene.h"
#include "../../win/OpenMenusScene.h"
#include "../../win/SampleDialog.h"
#include "../../win/WinTestSupport.h"

#include "platform/base/ResourceModule.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Surfaces.h"
#include "platform/x11/Presenter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

const ResourceModule& MenuTestResources();

using namespace win_test;
using namespace xvfb_test;

namespace {

TEST(PresenterOnXvfb, ScreenPixelsAndPointerComeFromTheServer)
{
  Display* display = Viewer();
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), DisplayWidth(display, DefaultScreen(display)));
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), DisplayHeight(display, DefaultScreen(display)));
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 1);
  RECT work{};
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.right, GetSystemMetrics(SM_CXSCREEN)) << "no _NET_WORKAREA without a window manager";

  // Where no window of ours is, only the server knows the pixels and the
  // pointer.
  XSetWindowBackground(display, DefaultRootWindow(display), 0x123456);
  XClearWindow(display, DefaultRootWindow(display));
  XSync(display, False);
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetPixel(screen, 1700, 1100), RGB(0x12, 0x34, 0x56));
  ReleaseDC(nullptr, screen);
  ASSERT_TRUE(Xdotool("mousemove 1234 567"));
  POINT cursor{};
  ASSERT_TRUE(GetCursorPos(&cursor));
  EXPECT_EQ(cursor.x, 1234);
  EXPECT_EQ(cursor.y, 567);
}

TEST(PresenterOnXvfb, FramesAndSamplerShowAsRendered)
{
  PaintRootAsHeadless();
  ASSERT_TRUE(Xdotool("mousemove 1790 1130"));
  Recorder r;
  FramesScene scene(r);
  Settle();
  const RECT area = scene.LookArea();
  ASSERT_LE(area.right, GetSystemMetrics(SM_CXSCREEN));
  ASSERT_LE(area.bottom, GetSystemMetrics(SM_CYSCREEN));
  const win::Picture shown = ReadBack(area);
  const win::Picture rendered = Crop(win::RenderScreen(), area);
  EXPECT_EQ(Differences(shown, rendered, "frames"), 0);
  EXPECT_TRUE(WriteLookPng(LookDir() + "/frames-x11.png", shown.width, shown.height, shown.pixels));
  // The screen DC reads the server's pixels: a caption, the sampler, the
  // root.
  HDC eyedropper = GetDC(nullptr);
  for (POINT p : {POINT{150, 26}, POINT{700, 300}, POINT{5, 1000}}) {
    const std::uint32_t pixel = shown.pixels.at(static_cast<std::size_t>(p.y) * shown.width + p.x);
    EXPECT_EQ(GetPixel(eyedropper, p.x, p.y), RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF))
        << p.x << "," << p.y;
  }
  ReleaseDC(nullptr, eyedropper);
  RECT sampler = scene.SamplerArea();
  const win::Picture samplerShown = ReadBack(sampler);
  EXPECT_TRUE(
      WriteLookPng(LookDir() + "/gdi-sampler-x11.png", samplerShown.width, samplerShown.height, samplerShown.pixels));
  // The sampler as a memory DC draws it, the X server's copy included.
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, look::kWidth, look::kHeight);
  HGDIOBJ old = SelectObject(memory, bitmap);
  look::Sampler(memory).Draw();
  SelectObject(memory, old);
  win::Picture drawn{look::kWidth, look::kHeight, std::vector<std::uint32_t>(look::kWidth * look::kHeight)};
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), look::kWidth, -look::kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  ASSERT_EQ(GetDIBits(screen, bitmap, 0, look::kHeight, drawn.pixels.data(), &info, DIB_RGB_COLORS), look::kHeight);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(Differences(samplerShown, drawn, "sampler"), 0);
}
// The menus stay open inside their own loop, so the script that opens them
// reads the server back while both popups show.
TEST(PresenterOnXvfb, OpenMenusShowAsRendered)
{
  PaintRootAsHeadless();
  ASSERT_TRUE(Xdotool("mousemove 1790 1130"));
  RegisterResourceModule(MenuTestResources());
  ResetInput();
  TestClock clock;
  Recorder log;
  MenuScript script;
  std::function<std::optional<LRESULT>(UINT, WPARAM, LPARAM)> answer;
  HWND owner = MakeMenuOwner(log);
  ASSERT_NE(owner, nullptr);
  log.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    if (message == WM_TIMER && script.OnTimer(wParam))
      return 0;
    return answer ? answer(message, wParam, lParam) : std::nullopt;
  };
  Settle();
  for (bool ownerDrawn : {false, true}) {
    OpenMenusScene scene;
    if (ownerDrawn)
      answer = [&scene](UINT message, WPARAM wParam, LPARAM lParam) {
        return scene.OwnerDrawing(message, wParam, lParam);
      };
    bool looked = false;
    script.Start(owner, OpenMenusScene::Steps([&] {
                   looked = true;
                   ASSERT_EQ(win::OpenMenuWindows().size(), 2u);
                   ExpectShownAsRendered(AroundMenus(),
                                         ownerDrawn ? "menu-owner-drawn-x11.png" : "menu-classic-x11.png");
                 }));
    EXPECT_TRUE(TrackPopupMenu(scene.context, TPM_LEFTALIGN | TPM_LEFTBUTTON, OpenMenusScene::kAt.x,
                               OpenMenusScene::kAt.y, 0, owner, nullptr));
    script.Stop();
    answer = nullptr;
    EXPECT_TRUE(looked);
  }
  log.handler = nullptr;
  DestroyWindow(owner);
  Settle();
}

// The tip's place follows the server's pointer, so the pointer rests where
// the headless test injects it.
TEST(PresenterOnXvfb, ControlsSampleShowsAsRendered)
{
  PaintRootAsHeadless();
  ResetInput();
  TestClock clock;
  ControlsSampleScene scene;
  ASSERT_NE(scene.dialog, nullptr);
  const POINT over = scene.TipPoint();
  ASSERT_TRUE(Xdotool("mousemove " + std::to_string(over.x) + " " + std::to_string(over.y)));
  Settle();
  scene.ShowTip();
  ASSERT_TRUE(IsWindowVisible(scene.tip));
  Settle();
  ExpectShownAsRendered(ControlsSampleScene::kLookArea, "controls-sample-x11.png");
  ASSERT_TRUE(Xdotool("mousemove 1790 1130"));
}

// The sample dialog with every control kind, closed and with its drop-down
// list open, as the dialog look tests make it.
TEST(PresenterOnXvfb, SampleDialogShowsAsRendered)
{
  PaintRootAsHeadless();
  ASSERT_TRUE(Xdotool("mousemove 1790 1130"));
  ResetInput();
  TestClock clock;
  HWND dialog = CreateDialogIndirectParam(nullptr, &sample_dialog::kTemplate, nullptr, sample_dialog::Procedure, 0);
  ASSERT_NE(dialog, nullptr);
  SetWindowPos(dialog, nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(dialog, SW_SHOW);
  SetFocus(GetDlgItem(dialog, sample_dialog::kSelectedEdit));
  Settle();
  ExpectShownAsRendered(WindowArea(dialog), "dialog-sample-x11.png");

  HWND combo = GetDlgItem(dialog, sample_dialog::kDropDownList);
  SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
  Settle();
  RECT area = WindowArea(dialog);
  // The open list may reach below the dialog.
  area.bottom += 120;
  ExpectShownAsRendered(area, "dialog-sample-dropped-x11.png");
  SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
  DestroyWindow(dialog);
  Settle();
}

// The box runs its own loop, so a timer inside it reads the server back.
TEST(PresenterOnXvfb, MessageBoxShowsAsRendered)
{
  PaintRootAsHeadless();
  ASSERT_TRUE(Xdotool("mousemove 1790 1130"));
  ResetInput();
  bool compared = false;
  ShowBox(nullptr, kLookBoxText, kLookBoxType, [&](HWND box, int) {
    if (compared)
      return;
    compared = true;
    Settle();
    ExpectShownAsRendered(WindowArea(box), "messagebox-x11.png");
    SendMessage(box, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_TRUE(compared);
  Settle();

  // A text taller than the screen: cut, with the buttons on the screen.
  std::string tall;
  for (int i = 0; i < 300; ++i)
    tall += "Images/b" + std::to_string(i) + ".jpg: the server closed the connection\n";
  compared = false;
  ShowBox(nullptr, tall.c_str(), MB_RETRYCANCEL | MB_ICONERROR, [&](HWND box, int) {
    if (compared)
      return;
    compared = true;
    Settle();
    ExpectShownAsRendered(WindowArea(box), "messagebox-tall-x11.png");
    SendMessage(box, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_TRUE(compared);
  Settle();
}

struct Clicks {
  std::vector<Received> log;
  HCURSOR asked = nullptr;
};

LRESULT TargetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto* clicks = reinterpret_cast<Clicks*>(GetWindowLongPtr(window, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    clicks = static_cast<Clicks*>(reinterpret_cast<CREATESTRUCT*>(lParam)->lpCreateParams);
    SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(clicks));
  }
  if (clicks)
    clicks->log.push_back({window, message, wParam, lParam});
  if (message == WM_SETCURSOR && clicks) {
    clicks->asked = LoadCursor(nullptr, IDC_HAND);
    SetCursor(clicks->asked);
    return TRUE;
  }
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    HBRUSH brush = CreateSolidBrush(RGB(200, 60, 40));
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    DrawEdge(dc, &client, EDGE_RAISED, BF_RECT);
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

const char* TargetClass()
{
  static const char* name = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = TargetProc;
    wc.lpszClassName = "XvfbTarget";
    RegisterClass(&wc);
    return "XvfbTarget";
  }();
  return name;
}

std::vector<WPARAM> Sent(const Clicks& clicks, UINT message)
{
  std::vector<WPARAM> values;
  for (const Received& r : clicks.log)
    if (r.message == message)
      values.push_back(r.wParam);
  return values;
}

TEST(PresenterOnXvfb, InputFromTheServerAndWindowsOverEachOther)
{
  PaintRootAsHeadless();
  Recorder r;
  Clicks clicks;
  HWND window =
      Make(r, BrushClass(COLOR_BTNFACE), "Presented window",
           WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN | WS_VISIBLE, 0, 100, 100, 400, 300);
  HWND target =
      CreateWindowEx(0, TargetClass(), "", WS_CHILD | WS_VISIBLE, 40, 30, 120, 80, window, nullptr, nullptr, &clicks);
  HWND other = CreateWindowEx(WS_EX_CLIENTEDGE, "Static", "a label", WS_CHILD | WS_VISIBLE, 200, 30, 150, 40, window,
                              nullptr, nullptr, nullptr);
  ASSERT_TRUE(target && other);
  SetFocus(target);
  Settle();
  ASSERT_EQ(GetActiveWindow(), window);
  const RECT area = WindowArea(window);
  const win::Picture before = ReadBack(area);
  EXPECT_EQ(Differences(before, win::RenderWindow(window), "window"), 0);

  // A click on the child at client point (15, 10).
  POINT at{15, 10};
  ClientToScreen(target, &at);
  ASSERT_TRUE(Xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1"));
  ASSERT_TRUE(WaitFor([&] { return !Sent(clicks, WM_LBUTTONUP).empty(); }));
  for (const Received& m : clicks.log) {
    if (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONUP) {
      EXPECT_EQ(m.lParam, static_cast<LPARAM>(MAKELONG(15, 10))) << std::hex << m.message;
    }
  }
  EXPECT_EQ(Sent(clicks, WM_LBUTTONDOWN).size(), 1u);
  ASSERT_NE(clicks.asked, nullptr);
  EXPECT_EQ(GetCursor(), clicks.asked);
  POINT cursor{};
  ASSERT_TRUE(GetCursorPos(&cursor));
  EXPECT_EQ(cursor.x, at.x);
  EXPECT_EQ(cursor.y, at.y);

  // Typing reaches the focus window as characters of the server's mapping.
  ASSERT_TRUE(Xdotool("type --delay 20 Ab1"));
  ASSERT_TRUE(WaitFor([&] { return Sent(clicks, WM_CHAR).size() >= 3; }));
  EXPECT_EQ(Sent(clicks, WM_CHAR), (std::vector<WPARAM>{'A', 'b', '1'}));
  ASSERT_TRUE(Xdotool("key Tab Escape"));
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<WPARAM> keys = Sent(clicks, WM_KEYDOWN);
    return std::find(keys.begin(), keys.end(), VK_ESCAPE) != keys.end();
  }));
  std::vector<WPARAM> keys = Sent(clicks, WM_KEYDOWN);
  std::erase_if(keys, [](WPARAM k) { return k == VK_SHIFT; });
  EXPECT_EQ(keys, (std::vector<WPARAM>{'A', 'B', '1', VK_TAB, VK_ESCAPE}));

  // Another client moves the window: WM_MOVE with the new client origin.
  r.log.clear();
  ASSERT_TRUE(Xdotool("search --name '^Presented window$' windowmove 300 200"));
  ASSERT_TRUE(WaitFor([&] {
    for (const Received& m : r.log)
      if (m.window == window && m.message == WM_MOVE)
        return true;
    return false;
  }));
  RECT moved = WindowArea(window);
  EXPECT_EQ(moved.left, 300);
  EXPECT_EQ(moved.top, 200);
  Settle();
  EXPECT_EQ(Differences(ReadBack(moved), win::RenderWindow(window), "moved window"), 0);

  // A second window raised over the first changes what the server shows
  // there, as the headless screen does.
  HWND over = Make(r, BrushClass(COLOR_WINDOW), "Over it", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0,
                   moved.left + 150, moved.top + 100, 300, 200);
  Settle();
  const win::Picture covered = ReadBack(moved);
  EXPECT_GT(Differences(covered, win::RenderWindow(window), nullptr), 0);
  EXPECT_EQ(Differences(covered, Crop(win::RenderScreen(), moved), "covered window"), 0);

  // Activating the first window brings it back over the second, but never
  // over a topmost window: the server stacks as our z-order does.
  HWND topmost = Make(r, BrushClass(COLOR_HIGHLIGHT), "", WS_POPUP | WS_BORDER | WS_VISIBLE, WS_EX_TOPMOST,
                      moved.left + 100, moved.top + 50, 120, 90);
  Settle();
  SetActiveWindow(window);
  Settle();
  ASSERT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), topmost);
  const RECT both{moved.left, moved.top, moved.left + 450, moved.top + 300};
  EXPECT_EQ(Differences(ReadBack(both), Crop(win::RenderScreen(), both), "restacked windows"), 0);

  DestroyWindow(topmost);
  DestroyWindow(over);
  DestroyWindow(window);
  Settle();
}

// A window appearing under the still pointer gets one move, however the
// layer's own notice and the server's crossing events come in turn; hidden
// again, the window beneath gets one.
TEST(PresenterOnXvfb, AWindowAppearingUnderTheStillPointerGetsOneMove)
{
  PaintRootAsHeadless();
  Recorder r;
  auto moves = [&](HWND window) {
    return std::count_if(r.log.begin(), r.log.end(),
                         [&](const Received& m) { return m.window == window && m.message == WM_MOUSEMOVE; });
  };
  auto settleLong = [] {
    Settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Settle();
  };
  HWND beneath = Make(r, BrushClass(COLOR_BTNFACE), "Beneath", WS_POPUP | WS_VISIBLE, 0, 200, 200, 400, 300);
  Settle();
  ASSERT_TRUE(Xdotool("mousemove 350 300"));
  ASSERT_TRUE(WaitFor([&] { return moves(beneath) > 0; }));
  settleLong();
  r.log.clear();

  HWND over = Make(r, BrushClass(COLOR_WINDOW), "Over", WS_POPUP | WS_VISIBLE, 0, 300, 250, 150, 100);
  settleLong();
  EXPECT_EQ(moves(over), 1);
  EXPECT_EQ(moves(beneath), 0);
  r.log.clear();

  ShowWindow(over, SW_HIDE);
  settleLong();
  EXPECT_EQ(moves(beneath), 1);
  EXPECT_EQ(moves(over), 0);

  DestroyWindow(over);
  DestroyWindow(beneath);
  Settle();
}

// The X window another client finds under a window's name, 0 when none.
Window XWindowNamed(const std::string& name)
{
  FILE* found = popen(("xdotool search --name '^" + name + "$'").c_str(), "r");
  if (!found)
    return 0;
  unsigned long id = 0;
  if (std::fscanf(found, "%lu", &id) != 1)
    id = 0;
  pclose(found);
  return static_cast<Window>(id);
}

// What a window manager, taskbar or pager sends to close a window.
void AskToClose(Window target)
{
  xvfb_test::SendDeleteWindow(Viewer(), target);
}

// Any client may ask any of our windows to close: an enabled one hears
// WM_CLOSE through its system command, one disabled under its modal popup
// closes nothing and that popup is activated.
TEST(PresenterOnXvfb, AskedToCloseUnderAModalPopupTheWindowShowsThePopup)
{
  for (const bool disabled : {false, true}) {
    SCOPED_TRACE(disabled ? "disabled" : "enabled");
    Recorder r;
    r.handler = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (message == WM_CLOSE)
        return 0;
      return std::nullopt;
    };
    Recorder others;
    HWND owner = Make(r, BrushClass(COLOR_BTNFACE), "Owner window", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                      0, 20, 20, 300, 200);
    HWND popup = Make(others, BrushClass(COLOR_WINDOW), "Modal popup", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 80, 80,
                      200, 100, owner);
    HWND elsewhere = Make(others, BrushClass(COLOR_WINDOW), "Elsewhere", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 400,
                          20, 200, 100);
    Settle();
    SetActiveWindow(popup);
    SetActiveWindow(elsewhere);
    if (disabled)
      EnableWindow(owner, FALSE);
    Settle();
    ASSERT_EQ(GetActiveWindow(), elsewhere);
    const Window target = XWindowNamed("Owner window");
    ASSERT_NE(target, 0u);
    r.log.clear();
    AskToClose(target);
    const auto closes = [&] {
      return std::count_if(r.log.begin(), r.log.end(), [](const Received& m) { return m.message == WM_CLOSE; });
    };
    if (disabled) {
      EXPECT_TRUE(WaitFor([&] { return GetActiveWindow() == popup; }));
      Settle();
      EXPECT_EQ(closes(), 0);
    } else {
      EXPECT_TRUE(WaitFor([&] { return closes() == 1; }));
    }
    EXPECT_TRUE(IsWindow(owner));
    DestroyWindow(elsewhere);
    DestroyWindow(popup);
    DestroyWindow(owner);
    Settle();
  }
}

// The child of the test below: shows a window and pumps until the server
// drops it. The bound, far beyond the test's search and kill on a loaded
// machine, only keeps a child that outlives its connection from hanging.
int ShowUntilTheServerDropsUs()
{
  if (!x11::StartPresenter())
    return 2;
  Recorder r;
  Make(r, BrushClass(COLOR_BTNFACE), "Doomed window", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 10, 10, 200, 100);
  Settle();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < until) {
    PumpAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

TEST(PresenterOnXvfb, ALostConnectionEndsTheProgramWithAMessage)
{
  const std::string log = std::filesystem::temp_directory_path() / ("quillix-x11-child-" + std::to_string(getpid()));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> environment{"QUILLIX_X11_TEST_CHILD=1"};
  for (char** e = environ; *e; ++e)
    environment.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : environment)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  char self[] = "/proc/self/exe";
  char* argv[] = {self, nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, self, &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);

  // Its window, as another client finds it; then the server drops the
  // client that made it.
  FILE* search = popen("xdotool search --sync --name '^Doomed window$' 2>/dev/null", "r");
  ASSERT_NE(search, nullptr);
  unsigned long window = 0;
  const bool found = std::fscanf(search, "%lu", &window) == 1;
  pclose(search);
  if (found) {
    XKillClient(Viewer(), window);
    XSync(Viewer(), False);
  } else {
    kill(child, SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  std::ifstream in(log);
  const std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(log);
  ASSERT_TRUE(found) << message;
  ASSERT_TRUE(WIFEXITED(status)) << message;
  EXPECT_EQ(WEXITSTATUS(status), EXIT_FAILURE) << message;
  EXPECT_NE(message.find("connection to the X server was lost"), std::string::npos) << message;
}

} // namespace

int main(int argc, char** argv)
{
  if (std::getenv("QUILLIX_X11_TEST_CHILD"))
    return ShowUntilTheServerDropsUs();
  ::testing::InitGoogleTest(&argc, argv);
  // This binary runs only on the server run-on-xvfb starts: no display is
  // a failure, never a skip.
  if (!x11::StartPresenter())
    return 1;
  const int result = RUN_ALL_TESTS();
  x11::StopPresenter();
  return result;
}
