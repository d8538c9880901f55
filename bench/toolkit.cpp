// The toolkit's controls on their hot paths, headless, each part in a section
// of its own.
#include "TrivialMenuOwner.h"
#include "tests/ui/toolkit/DrawnMenusScene.h"

#include "imaging/pixel/LibraryTables.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/User.h"
#include "ui/toolkit/XpMenu.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// --- The program-drawn popup menu ----------------------------------------------
//
// The 20-item popup of the menus' look (a default item, two checked ones, a
// radio item, four command pictures, a separator, shortcuts) opened with
// TrackPopupMenu and closed by an Escape injected when it opens. Each run
// times the whole call (opening, first complete paint, closing); the two
// owner-drawn forms also count the time to the last item's first drawing
// ("to_paint"). Against it: the same items drawn by the window layer itself,
// and bench/menus's trivial owner, which is what the layer costs for any
// owner-drawn popup.

using bench_support::TrivialMenuOwner;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to)
{
  return std::chrono::duration<double>(to - from).count();
}

void ProgramDrawnPopup(benchmark::State& state, bool flat)
{
  InitImagingLibrary();
  drawn_menus::DrawnMenusScene scene(flat);
  int drawn = 0;
  Clock::time_point painted;
  scene.owner.initPopupHeard = [](HMENU, BOOL) {
    win::InjectKey(VK_ESCAPE, true);
    win::InjectKey(VK_ESCAPE, false);
  };
  scene.owner.itemDrawn = [&](const DRAWITEMSTRUCT& item) {
    if (item.itemAction == ODA_DRAWENTIRE && ++drawn == static_cast<int>(drawn_menus::DrawnMenusScene::kItemCount))
      painted = Clock::now();
  };
  double toPaint = 0;
  for (auto _ : state) {
    state.PauseTiming();
    scene.Build();
    drawn = 0;
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    scene.Track();
    const Clock::time_point end = Clock::now();
    if (flat && drawn < static_cast<int>(drawn_menus::DrawnMenusScene::kItemCount)) {
      state.SkipWithError("the popup was not painted whole");
      break;
    }
    if (flat)
      toPaint += Seconds(start, painted);
    state.SetIterationTime(Seconds(start, end));
  }
  if (flat)
    state.counters["to_paint_us"] = benchmark::Counter(toPaint * 1e6, benchmark::Counter::kAvgIterations);
}

void DrawnPopupToFirstPaint(benchmark::State& state)
{
  ProgramDrawnPopup(state, true);
}
BENCHMARK(DrawnPopupToFirstPaint)->UseManualTime()->Unit(benchmark::kMicrosecond);

void ClassicPopupToFirstPaint(benchmark::State& state)
{
  ProgramDrawnPopup(state, false);
}
BENCHMARK(ClassicPopupToFirstPaint)->UseManualTime()->Unit(benchmark::kMicrosecond);

void TrivialOwnerPopupToFirstPaint(benchmark::State& state)
{
  TrivialMenuOwner owner;
  double toPaint = 0;
  for (auto _ : state) {
    owner.Build();
    const Clock::time_point start = Clock::now();
    TrackPopupMenu(owner.menu, TPM_LEFTALIGN | TPM_LEFTBUTTON, 20, 20, 0, owner.window, nullptr);
    const Clock::time_point end = Clock::now();
    if (owner.drawn < TrivialMenuOwner::kItems) {
      state.SkipWithError("the popup was not painted whole");
      break;
    }
    toPaint += Seconds(start, owner.painted);
    state.SetIterationTime(Seconds(start, end));
    DestroyMenu(owner.menu);
  }
  state.counters["to_paint_us"] = benchmark::Counter(toPaint * 1e6, benchmark::Counter::kAvgIterations);
}
BENCHMARK(TrivialOwnerPopupToFirstPaint)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Where an item's time goes: one item drawn on a DC the size of the popup,
// at the top (0) or the bottom (19) of it: a plain item (kind 0), the
// default item with its command picture (1), or the plain item selected (2).
// Each draw makes three bitmaps of the item's size (the draw call's buffer,
// the item's own bitmap, the gradient's buffer), fills the gradient's strips
// one brush each, and for a picture reads the item back into an image and
// blends it.
void DrawnItem(benchmark::State& state)
{
  InitImagingLibrary();
  drawn_menus::DrawnMenusScene scene;
  CXpMenu::OnInitMenuPopup(&scene.owner, scene.popup, true, false);
  const UINT position = static_cast<UINT>(state.range(0));
  const int kind = static_cast<int>(state.range(1));
  const UINT item = kind == 1 ? drawn_menus::DrawnMenusScene::kDefault : drawn_menus::DrawnMenusScene::kPlain;
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_ID | MIIM_DATA;
  GetMenuItemInfo(scene.popup, item, TRUE, &info);
  MEASUREITEMSTRUCT measure{ODT_MENU, 0, info.wID, 0, 0, info.dwItemData};
  CXpMenu::OnMeasureItem(&measure);
  const int width = static_cast<int>(measure.itemWidth);
  const int height = static_cast<int>(measure.itemHeight);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height * 20);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const int top = static_cast<int>(position) * height;
  DRAWITEMSTRUCT draw{ODT_MENU,
                      0,
                      info.wID,
                      ODA_DRAWENTIRE,
                      kind == 2 ? static_cast<UINT>(ODS_SELECTED) : 0u,
                      reinterpret_cast<HWND>(scene.popup),
                      dc,
                      {0, top, width, top + height},
                      info.dwItemData};
  for (auto _ : state)
    CXpMenu::OnDrawItem(&draw, scene.owner.m_hWnd);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}
BENCHMARK(DrawnItem)
    ->ArgNames({"position", "kind"})
    ->Args({0, 0})
    ->Args({19, 0})
    ->Args({0, 1})
    ->Args({19, 1})
    ->Args({0, 2})
    ->Args({19, 2})
    ->Unit(benchmark::kMicrosecond);

} // namespace
