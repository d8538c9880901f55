// The auto-complete edit with 10,000 stored entries: one typed character
// filters them, places the list under the control and paints it; the
// backspace after it hides the list again. In list mode about one entry in
// 26 starts with the letter; matched anywhere, about half hold it.
#include "FtpUploader/dialogs/AutoCompleteEdit.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/User.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

void Pump()
{
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// Server-like names of 8 to 24 letters, the same on every run.
std::string Name(std::uint32_t& seed)
{
  seed = seed * 1664525u + 1013904223u;
  const int length = 8 + static_cast<int>((seed >> 16) % 17);
  std::string name;
  for (int i = 0; i < length; ++i) {
    seed = seed * 1664525u + 1013904223u;
    char c = static_cast<char>('a' + (seed >> 16) % 26);
    if (i % 7 == 3)
      c = static_cast<char>(c - 'a' + 'A');
    name += c;
  }
  return name;
}

void KeystrokeOverTenThousand(benchmark::State& state, int mode)
{
  HWND top =
      CreateWindowEx(0, "Static", "", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr, nullptr, nullptr);
  // The framework's object on the parent hands the edit's notifications back
  // to the control, as a dialog does.
  CWnd parent;
  parent.SubclassWindow(top);
  HWND edit = CreateWindowEx(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 10, 200, 20, top,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(100)), nullptr, nullptr);
  {
    AutoCompleteEdit control;
    control.SubclassWindow(edit);
    control.Init();
    control.SetMode(mode);
    std::uint32_t seed = 48;
    for (int i = 0; i < 10000; ++i)
      control.AddSearchString(Name(seed));
    SetFocus(edit);
    Pump();
    std::int64_t shown = 0;
    for (auto _ : state) {
      SendMessage(edit, WM_CHAR, 'm', 0);
      UpdateWindow(control.List().m_hWnd);
      shown += control.List().ShownCount();
      SendMessage(edit, WM_CHAR, VK_BACK, 0);
      Pump();
    }
    state.counters["shown"] = benchmark::Counter(static_cast<double>(shown) / static_cast<double>(state.iterations()));
  }
  parent.DestroyWindow();
  Pump();
}

void ListMode(benchmark::State& state)
{
  KeystrokeOverTenThousand(state, kAcListMode);
}
BENCHMARK(ListMode)->Unit(benchmark::kMicrosecond);

void MatchedAnywhere(benchmark::State& state)
{
  KeystrokeOverTenThousand(state, kAcListMode | kAcMatchAnywhere);
}
BENCHMARK(MatchedAnywhere)->Unit(benchmark::kMicrosecond);

} // namespace
