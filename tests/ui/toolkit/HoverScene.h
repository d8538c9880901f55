// A stand-in main window with a row of the program's buttons, and the
// hover-help tip of the one the pointer rests on. Rendered headless into
// look/html-hover.png and read back from an X server into
// look/html-hover-x11.png. The test that makes it runs the test clock.
#pragma once

#include "platform/afx/WinApp.h"
#include "platform/base/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "resources/ProgramResources.h"
#include "ui/toolkit/HoverHelp.h"

#include <cstdint>

namespace hover_scene {

struct HoverScene {
  // The part of the screen the look shows: the window and the tip.
  static constexpr RECT kLookArea{20, 20, 680, 230};

  CWinApp app;
  CWnd main;
  HWND rest = nullptr;
  HHOOK hook = nullptr;

  HoverScene()
  {
    RegisterProgramResources();
    LPCSTR windowClass = AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(std::intptr_t{COLOR_BTNFACE + 1}));
    main.CreateEx(WS_EX_DLGMODALFRAME, windowClass, "Quillix", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 40, 40,
                  616, 160, nullptr, nullptr);
    app.m_pMainWnd = &main;
    struct Button {
      int id;
      const char* text;
    };
    const Button buttons[] = {{1002, "Add Files"}, {1010, "Add Folder"}, {1014, "Remove"}, {1016, "Rotate Left"},
                              {1018, "Rotate Right"}};
    int x = 12;
    for (const Button& b : buttons) {
      HWND control = CreateWindowEx(0, "BUTTON", b.text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, x, 12, 104, 24,
                                    main.m_hWnd, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(b.id)), nullptr,
                                    nullptr);
      if (b.id == 1010)
        rest = control;
      x += 116;
    }
    SetActiveWindow(main.m_hWnd);
    hook = CHoverHelp::Install();
    Pump();
  }
  ~HoverScene()
  {
    UnhookWindowsHookEx(hook);
    CHoverHelp::Instance().Reset(false);
    main.DestroyWindow();
    Pump();
    app.m_pMainWnd = nullptr;
  }
  HoverScene(const HoverScene&) = delete;
  HoverScene& operator=(const HoverScene&) = delete;

  // Where the pointer rests, in screen coordinates: on "Add Folder".
  POINT RestPoint() const
  {
    POINT at{30, 14};
    ClientToScreen(rest, &at);
    return at;
  }
  // The pointer comes to rest and stays until the tip shows.
  void ShowTip() const
  {
    win::InjectMouseMove(RestPoint());
    Pump();
    AdvanceTestClock(CHoverHelp::kShowDelay);
    Pump();
  }

  static void Pump()
  {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
};

} // namespace hover_scene
