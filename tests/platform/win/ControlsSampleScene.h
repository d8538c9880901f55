// The sample dialog of the common controls: a progress bar at 40 %, a
// trackbar at 60, an up-down, a tab control whose tabs wrap into rows, and a
// tooltip over the trackbar. Rendered headless into look/controls-sample.png
// and read back from an X server into look/controls-sample-x11.png.
#pragma once

#include "WinTestSupport.h"

#include <cstdint>

namespace win_test {

inline const char* FaceClass()
{
  static const char* name = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = RecorderProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = "ControlsSampleWindow";
    RegisterClass(&wc);
    return "ControlsSampleWindow";
  }();
  return name;
}

// Made active, with the tip hidden until ShowTip; the test that makes it
// runs the test clock.
struct ControlsSampleScene {
  // The part of the screen the look shows.
  static constexpr RECT kLookArea{0, 0, 460, 360};

  Recorder log;
  HWND dialog = nullptr;
  HWND bar = nullptr;
  HWND track = nullptr;
  HWND spin = nullptr;
  HWND tabs = nullptr;
  HWND tip = nullptr;

  ControlsSampleScene()
  {
    dialog =
        CreateWindowEx(WS_EX_DLGMODALFRAME, FaceClass(), "Controls", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                       20, 20, 420, 300, nullptr, nullptr, nullptr, &log);
    bar = Child("msctls_progress32", 0, 12, 12, 200, 14, 1);
    SendMessage(bar, PBM_SETPOS, 40, 0);
    track = Child("msctls_trackbar32", 0, 12, 36, 200, 30, 2);
    SendMessage(track, TBM_SETPOS, TRUE, 60);
    spin = Child("msctls_updown32", UDS_ARROWKEYS, 230, 12, 16, 28, 3);
    tabs = Child("SysTabControl32", 0, 12, 80, 390, 150, 4);
    for (const char* text :
         {"General", "Images", "Web Gallery", "Upload", "Mail", "Naming Rules", "Advanced Options"}) {
      TCITEM item{TCIF_TEXT, 0, 0, const_cast<LPSTR>(text), 0, -1, 0};
      SendMessage(tabs, TCM_INSERTITEM, 100, reinterpret_cast<LPARAM>(&item));
    }
    SendMessage(tabs, TCM_SETCURSEL, 5, 0);
    tip = CreateWindowEx(0, "tooltips_class32", "", WS_POPUP, 0, 0, 0, 0, dialog, nullptr, nullptr, nullptr);
    TOOLINFO info{sizeof(TOOLINFO), 0, track, 1, {0, 0, 200, 30}, nullptr, const_cast<LPSTR>("Quality: 60"), 0};
    SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info));
    SetActiveWindow(dialog);
    PumpAll();
  }
  ~ControlsSampleScene()
  {
    DestroyWindow(tip);
    DestroyWindow(dialog);
    PumpAll();
  }
  ControlsSampleScene(const ControlsSampleScene&) = delete;
  ControlsSampleScene& operator=(const ControlsSampleScene&) = delete;

  // Where the pointer rests for the tip: on the trackbar, in screen
  // coordinates.
  POINT TipPoint() const
  {
    POINT over{kTipX, kTipY};
    ClientToScreen(track, &over);
    return over;
  }
  // The pointer rests on the trackbar until its tip shows.
  void ShowTip() const
  {
    win::InjectMouseMove(TipPoint());
    PumpAll();
    MSG move{track, WM_MOUSEMOVE, 0, MAKELONG(kTipX, kTipY), 0, {}};
    SendMessage(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
    AdvanceTestClock(win::kTipInitial);
    PumpAll();
  }

private:
  static constexpr int kTipX = 110;
  static constexpr int kTipY = 12;

  HWND Child(const char* className, DWORD style, int x, int y, int cx, int cy, int id) const
  {
    return CreateWindowEx(0, className, "", WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, dialog,
                          reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
  }
};

} // namespace win_test
