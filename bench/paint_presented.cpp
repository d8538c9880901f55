// The paint benchmark's frames shown on an X server: each frame is painted,
// its changed rectangles go out with XPutImage and the presenter waits until
// the server has them (XSync). Run through bench/paint-presented, which
// starts a private Xvfb; never part of the tests.
#include "PaintFrames.h"

#include "platform/win/DisplayBackEnd.h"
#include "platform/x11/Presenter.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using bench_support::FramePaintedWithFortyChildren;
using bench_support::OwnerDrawnListRepaintedWhole;
using bench_support::OwnerDrawnListScrolledByARow;

BENCHMARK_CAPTURE(FramePaintedWithFortyChildren, presented, x11::WaitPresented)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OwnerDrawnListScrolledByARow, presented, x11::WaitPresented)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OwnerDrawnListRepaintedWhole, presented, x11::WaitPresented)->Unit(benchmark::kMillisecond);

namespace {

// Where a presented frame's time goes beyond the paint: the same captioned
// window put whole with XPutImage and synced, without painting, and the
// round trip alone with nothing to put.
void WindowPutWholeWithoutPainting(benchmark::State& state)
{
  HWND top = CreateWindowEx(0, bench_support::FaceClass(), "Bench", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 820, 560,
                            nullptr, nullptr, nullptr, nullptr);
  UpdateWindow(top);
  x11::WaitPresented();
  for (auto _ : state) {
    win::NoteSurfaceChanged(top, {0, 0, 820, 560});
    x11::WaitPresented();
  }
  DestroyWindow(top);
}
BENCHMARK(WindowPutWholeWithoutPainting)->Unit(benchmark::kMillisecond);

void RoundTripOnly(benchmark::State& state)
{
  for (auto _ : state)
    x11::WaitPresented();
}
BENCHMARK(RoundTripOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (!x11::StartPresenter()) {
    std::fputs("paint_presented: run it through bench/paint-presented, which starts an X server\n", stderr);
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  x11::StopPresenter();
  return 0;
}
