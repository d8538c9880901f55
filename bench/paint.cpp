// The window layer's hot paths: mouse input routed through a window with 40
// child windows and retrieved, one message at a time, and the same window's
// children painted whole, frame by frame, and an owner-drawn list scrolled
// a row at a time or repainted whole.
#include "PaintFrames.h"

#include "platform/base/Clock.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/User.h"

#include <benchmark/benchmark.h>

namespace {

LRESULT BenchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  return DefWindowProc(window, message, wParam, lParam);
}

const char* BenchClass()
{
  static const char* name = [] {
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = BenchProc;
    wc.lpszClassName = "BenchWindow";
    RegisterClass(&wc);
    return "BenchWindow";
  }();
  return name;
}

// 10,000 moves over a captioned window with 40 children in a grid of 8 by 5,
// each routed (hit tests, WM_SETCURSOR) and retrieved before the next.
void MouseMovesRoutedAndRetrieved(benchmark::State& state)
{
  HWND top = CreateWindowEx(0, BenchClass(), "Bench", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0, 0, 820, 560,
                            nullptr, nullptr, nullptr, nullptr);
  for (int i = 0; i < 40; ++i)
    CreateWindowEx(0, BenchClass(), "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10 + (i % 8) * 100, 10 + (i / 8) * 100, 90,
                   90, top, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(100 + i)), nullptr, nullptr);
  constexpr int kMoves = 10000;
  MSG msg;
  for (auto _ : state) {
    for (int i = 0; i < kMoves; ++i) {
      win::InjectMouseMove({5 + (i * 7) % 810, 25 + (i * 13) % 530});
      while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    }
  }
  state.SetItemsProcessed(state.iterations() * kMoves);
  DestroyWindow(top);
}
BENCHMARK(MouseMovesRoutedAndRetrieved)->Unit(benchmark::kMillisecond);

} // namespace

using bench_support::FramePaintedWithFortyChildren;
using bench_support::OwnerDrawnListRepaintedWhole;
using bench_support::OwnerDrawnListScrolledByARow;

BENCHMARK_CAPTURE(FramePaintedWithFortyChildren, headless, nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OwnerDrawnListScrolledByARow, headless, nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OwnerDrawnListRepaintedWhole, headless, nullptr)->Unit(benchmark::kMillisecond);
