// Opening an owner-drawn popup of 20 items to its first complete paint: the
// owner's WM_INITMENUPOPUP (which turns the items owner-drawn, as a drawing
// owner does), measuring every item, the popup window and every item drawn
// by the owner. Timed by hand from the call to the last item's drawing; the
// menu then closes on an Escape injected at the opening.
#include "TrivialMenuOwner.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using bench_support::TrivialMenuOwner;

void OwnerDrawnPopupToFirstPaint(benchmark::State& state)
{
  TrivialMenuOwner owner;
  for (auto _ : state) {
    owner.Build();
    const auto start = std::chrono::steady_clock::now();
    TrackPopupMenu(owner.menu, TPM_LEFTALIGN | TPM_LEFTBUTTON, 20, 20, 0, owner.window, nullptr);
    if (owner.drawn < TrivialMenuOwner::kItems) {
      state.SkipWithError("the popup was not painted whole");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(owner.painted - start).count());
    DestroyMenu(owner.menu);
  }
}
BENCHMARK(OwnerDrawnPopupToFirstPaint)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
