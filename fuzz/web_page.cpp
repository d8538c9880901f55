// The web page control parses markup with others' code (gumbo and litehtml,
// Debian's builds, not instrumented): what this finds are faults of our
// container and view, and the nesting cap keeps the engine's recursion off
// the stack's end. The page, with replacement on or off, goes into a control
// of random size, is painted, hovered, clicked, dragged over and scrolled at
// random points and pumped. Nothing may crash or hang.
//
// Input: a mode byte (bit 0 the replacement), the control's width and
// height, a count of pointer steps and three bytes for each (what, x, y),
// then the markup, at most 64 KB of it.
#include "platform/afx/HtmlDocumentContainer.h"
#include "platform/afx/Wnd.h"
#include "platform/base/Clock.h"
#include "platform/base/Shell.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "ui/toolkit/HtmlCtrl.h"

#include "WindowFuzzSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr std::size_t kMaxMarkup = 64 * 1024;
constexpr int kPlaceholder = 100;

void Settle(HWND window)
{
  fuzz_support::DrainQueue();
  UpdateWindow(window);
}

} // namespace

// fontconfig loses a block while it reads its configuration, on the first
// font; every leak check after that would report it.
extern "C" const char* __lsan_default_suppressions()
{
  return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  UseTestClock(true);
  // Links open nothing.
  SetShellActionRecorder([](const ShellAction&) {});
  // What is made once for every page (the fonts' set-up, the engine's style
  // sheet) is made here, outside the inputs' leak checks.
  HtmlDocumentContainer page;
  page.Load("<p>Warm</p>");
  page.Layout(100, 100);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  fuzz_support::Reader in(data, size);
  const bool replace = (in.Byte() & 1) != 0;
  const int width = 1 + in.Byte() * 3;
  const int height = 1 + in.Byte() * 2;
  struct Step {
    std::uint8_t what, x, y;
  };
  Step steps[16];
  const int count = in.Byte() % 17;
  for (int i = 0; i < count; ++i)
    steps[i] = Step{in.Byte(), in.Byte(), in.Byte()};
  const std::size_t header = 4 + 3 * static_cast<std::size_t>(count);
  std::string markup;
  if (size > header)
    markup.assign(reinterpret_cast<const char*>(data + header), std::min(size - header, kMaxMarkup));

  CWnd dialog;
  dialog.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, width + 20, height + 20, nullptr,
                  nullptr);
  SetActiveWindow(dialog.m_hWnd);
  CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 10, 10, width, height, dialog.m_hWnd,
                 reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kPlaceholder)), nullptr, nullptr);
  {
    CHTMLCtrl control;
    if (control.CreateOverPlaceholder(kPlaceholder, &dialog)) {
      control.SetHtmlText(markup.c_str(), replace);
      Settle(control.m_hWnd);
      for (int i = 0; i < count && control.m_hWnd; ++i) {
        POINT at{10 + steps[i].x * width / 256, 10 + steps[i].y * height / 256};
        ClientToScreen(dialog.m_hWnd, &at);
        win::InjectMouseMove(at);
        switch (steps[i].what % 5) {
        case 1:
          win::InjectMouseButton(win::MouseButton::Left, true);
          win::InjectMouseButton(win::MouseButton::Left, false);
          break;
        case 2:
          win::InjectMouseButton(win::MouseButton::Left, true);
          win::InjectMouseMove(POINT{at.x + steps[i].y % 40 - 20, at.y + steps[i].x % 40 - 20});
          win::InjectMouseButton(win::MouseButton::Left, false);
          break;
        case 3:
          control.SetFocus();
          win::InjectMouseWheel((steps[i].y & 1 ? 1 : -1) * WHEEL_DELTA * (1 + steps[i].x % 3));
          break;
        case 4:
          // Time for the watch on the pointer leaving.
          AdvanceTestClock(200);
          break;
        default:
          break;
        }
        if (control.m_hWnd)
          Settle(control.m_hWnd);
      }
    }
    win::InjectMouseMove(POINT{5000, 5000});
    dialog.DestroyWindow();
    fuzz_support::DrainQueue();
  }
  return 0;
}
