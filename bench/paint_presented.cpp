// The paint benchmark's frames shown on an X server: each frame is painted,
// its changed rectangles go out with XPutImage and the presenter waits until
// the server has them (XSync). Run through bench/paint-presented, which
// starts a private Xvfb; never part of the tests.
#include "PaintFrames.h"

#include "platform/x11/Presenter.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using bench_support::FramePaintedWithFortyChildren;
using bench_support::OwnerDrawnListRepaintedWhole;
using bench_support::OwnerDrawnListScrolledByARow;

BENCHMARK_CAPTURE(FramePaintedWithFortyChildren, presented, x11::WaitPresented)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OwnerDrawnListScrolledByARow, presented, x11::WaitPresented)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OwnerDrawnListRepaintedWhole, presented, x11::WaitPresented)->Unit(benchmark::kMillisecond);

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
