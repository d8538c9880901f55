// Opening an owner-drawn popup of 20 items to its first complete paint: the
// owner's WM_INITMENUPOPUP (which turns the items owner-drawn, as a drawing
// owner does), measuring every item, the popup window and every item drawn
// by the owner. Timed by hand from the call to the last item's drawing; the
// menu then closes on an Escape injected at the opening.
#include "platform/base/Clock.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/User.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

constexpr int kItems = 20;

struct Owner {
  HMENU menu = nullptr;
  int drawn = 0;
  std::chrono::steady_clock::time_point painted;
};
Owner* tOwner = nullptr;

LRESULT OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  Owner& o = *tOwner;
  switch (message) {
  case WM_INITMENUPOPUP: {
    for (UINT i = 0; i < kItems; ++i) {
      MENUITEMINFO info{sizeof(MENUITEMINFO),
                        MIIM_TYPE | MIIM_DATA,
                        MFT_OWNERDRAW,
                        0,
                        0,
                        nullptr,
                        nullptr,
                        nullptr,
                        i,
                        nullptr,
                        0,
                        nullptr};
      SetMenuItemInfo(o.menu, i, TRUE, &info);
    }
    win::InjectKey(VK_ESCAPE, true);
    win::InjectKey(VK_ESCAPE, false);
    return 0;
  }
  case WM_MEASUREITEM: {
    auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    m->itemWidth = 180;
    m->itemHeight = 22;
    return TRUE;
  }
  case WM_DRAWITEM: {
    const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    RECT band{d->rcItem.left, d->rcItem.top, d->rcItem.left + 24, d->rcItem.bottom};
    FillRect(d->hDC, &d->rcItem, GetSysColorBrush(COLOR_WINDOW));
    FillRect(d->hDC, &band, GetSysColorBrush(COLOR_BTNFACE));
    RECT label{d->rcItem.left + 30, d->rcItem.top, d->rcItem.right, d->rcItem.bottom};
    const std::string text = "Menu item " + std::to_string(d->itemData);
    SetBkMode(d->hDC, TRANSPARENT);
    DrawText(d->hDC, text.c_str(), static_cast<int>(text.size()), &label, DT_SINGLELINE | DT_VCENTER);
    if (++o.drawn == kItems)
      o.painted = std::chrono::steady_clock::now();
    return TRUE;
  }
  default:
    return DefWindowProc(window, message, wParam, lParam);
  }
}

void OwnerDrawnPopupToFirstPaint(benchmark::State& state)
{
  WNDCLASS wc{};
  wc.lpfnWndProc = OwnerProc;
  wc.lpszClassName = "MenuBenchOwner";
  RegisterClass(&wc);
  Owner owner;
  tOwner = &owner;
  HWND window = CreateWindowEx(0, "MenuBenchOwner", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                               nullptr, nullptr);
  SetActiveWindow(window);
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    DispatchMessage(&msg);
  for (auto _ : state) {
    owner.menu = CreatePopupMenu();
    for (int i = 0; i < kItems; ++i)
      AppendMenu(owner.menu, MF_STRING, 100 + i, "Item");
    owner.drawn = 0;
    const auto start = std::chrono::steady_clock::now();
    TrackPopupMenu(owner.menu, TPM_LEFTALIGN | TPM_LEFTBUTTON, 20, 20, 0, window, nullptr);
    if (owner.drawn < kItems) {
      state.SkipWithError("the popup was not painted whole");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(owner.painted - start).count());
    DestroyMenu(owner.menu);
  }
  DestroyWindow(window);
  tOwner = nullptr;
}
BENCHMARK(OwnerDrawnPopupToFirstPaint)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
