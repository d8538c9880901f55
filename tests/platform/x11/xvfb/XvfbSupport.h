// What the tests on a real X server share: our own connection to read the
// screen back, comparisons with the headless rendering, settling the
// presenter, xdotool, and the look folder. GoogleTest comes before Xlib,
// whose macros (None, Bool) break its declarations.
#pragma once

#include <gtest/gtest.h>

#include "../../LookPng.h"
#include "../../win/WinTestSupport.h"

#include "platform/gdi/Gdi.h"
#include "platform/win/Surfaces.h"
#include "platform/x11/Presenter.h"
#include "tests/HangCeiling.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace xvfb_test {

using namespace win_test;

// Our own connection, as another program would look at the screen.
inline Display* Viewer()
{
  static Display* display = XOpenDisplay(nullptr);
  return display;
}

// The screen's pixels over `area` as BGRX words.
inline win::Picture ReadBack(const RECT& area)
{
  win::Picture picture{static_cast<int>(area.right - area.left), static_cast<int>(area.bottom - area.top), {}};
  Display* display = Viewer();
  XSync(display, False);
  XImage* image =
      XGetImage(display, DefaultRootWindow(display), area.left, area.top, static_cast<unsigned>(picture.width),
                static_cast<unsigned>(picture.height), AllPlanes, ZPixmap);
  if (!image)
    return {};
  picture.pixels.reserve(static_cast<std::size_t>(picture.width) * picture.height);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      picture.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
  XDestroyImage(image);
  return picture;
}

inline win::Picture Crop(const win::Picture& from, const RECT& r)
{
  win::Picture out{static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top), {}};
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      out.pixels.push_back(from.pixels.at(static_cast<std::size_t>(y) * from.width + x) & 0xFFFFFF);
  return out;
}

// How many pixels differ; the first difference is reported when `what`
// names the comparison.
inline int Differences(const win::Picture& shown, const win::Picture& expected, const char* what)
{
  if (shown.width != expected.width || shown.height != expected.height) {
    ADD_FAILURE() << (what ? what : "picture") << ": " << shown.width << "x" << shown.height << " against "
                  << expected.width << "x" << expected.height;
    return -1;
  }
  int differences = 0;
  for (std::size_t i = 0; i < shown.pixels.size(); ++i) {
    if ((shown.pixels[i] & 0xFFFFFF) == (expected.pixels[i] & 0xFFFFFF))
      continue;
    if (differences++ == 0 && what)
      ADD_FAILURE() << what << ": first difference at " << i % shown.width << "," << i / shown.width << ": 0x"
                    << std::hex << shown.pixels[i] << " shown, 0x" << expected.pixels[i] << " rendered";
  }
  return differences;
}

// Pumps and lets the presenter catch up until nothing more happens.
inline void Settle()
{
  for (int round = 0; round < 50; ++round) {
    const int handled = PumpAll();
    x11::WaitPresented();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    if (handled == 0 && PumpAll() == 0) {
      x11::WaitPresented();
      return;
    }
  }
}

// Pumps until `done`; the bound, far beyond what the server and the
// presenter need on a loaded machine, only keeps a lost event from hanging
// the run.
inline bool WaitFor(const std::function<bool()>& done)
{
  const auto until = std::chrono::steady_clock::now() + test_support::kHangCeiling;
  while (std::chrono::steady_clock::now() < until) {
    PumpAll();
    if (done())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

inline bool Xdotool(const std::string& arguments)
{
  return std::system(("xdotool " + arguments).c_str()) == 0;
}

// The root shows the background colour our headless screen has, so the
// read-back of any part of the screen compares whole.
inline void PaintRootAsHeadless()
{
  Display* display = Viewer();
  const COLORREF c = GetSysColor(COLOR_BACKGROUND);
  XSetWindowBackground(display, DefaultRootWindow(display),
                       (static_cast<unsigned long>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c));
  XClearWindow(display, DefaultRootWindow(display));
  XSync(display, False);
}

inline RECT WindowArea(HWND window)
{
  RECT r;
  GetWindowRect(window, &r);
  return r;
}

inline std::string LookDir()
{
  const std::string dir = QUILLIX_LOOK_DIR;
  std::filesystem::create_directories(dir);
  return dir;
}

// The server shows what the layer renders over `area`; the read-back is
// written to look/`name`.
inline void ExpectShownAsRendered(const RECT& area, const std::string& name)
{
  x11::WaitPresented();
  const win::Picture shown = ReadBack(area);
  EXPECT_EQ(Differences(shown, Crop(win::RenderScreen(), area), name.c_str()), 0);
  EXPECT_TRUE(WriteLookPng(LookDir() + "/" + name, shown.width, shown.height, shown.pixels));
}

// A window of the layer on the server: equal to the screen's rendering
// and, since the headless look pictures are the window's own rendering,
// to that too; the read-back is written to look/`name`-x11.png.
inline void ExpectWindowShownAsRendered(HWND window, const std::string& name)
{
  Settle();
  ExpectShownAsRendered(WindowArea(window), name + "-x11.png");
  EXPECT_EQ(Differences(ReadBack(WindowArea(window)), win::RenderWindow(window), name.c_str()), 0);
}

} // namespace xvfb_test
