// An owner that draws its menus' items as simply as it can: every item
// owner-drawn at WM_INITMENUPOPUP, a fixed size, a fill, a band and a label.
// Opening a 20-item popup with it costs what the window layer itself costs
// for owner-drawn menus; bench/menus times that, and bench/toolkit sets the
// program's own drawing against it.
#pragma once

#include "platform/gdi/Gdi.h"
#include "platform/win/User.h"

#include <chrono>
#include <string>

namespace bench_support {

struct TrivialMenuOwner {
  static constexpr int kItems = 20;

  HWND window = nullptr;
  HMENU menu = nullptr;
  int drawn = 0;
  std::chrono::steady_clock::time_point painted;

  TrivialMenuOwner()
  {
    WNDCLASS wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "TrivialMenuOwner";
    RegisterClass(&wc);
    current = this;
    window = CreateWindowEx(0, "TrivialMenuOwner", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                            nullptr);
    SetActiveWindow(window);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessage(&msg);
  }
  ~TrivialMenuOwner()
  {
    DestroyWindow(window);
    current = nullptr;
  }
  TrivialMenuOwner(const TrivialMenuOwner&) = delete;
  TrivialMenuOwner& operator=(const TrivialMenuOwner&) = delete;

  // A new menu of plain items; the owner makes them owner-drawn when it
  // opens.
  void Build()
  {
    menu = CreatePopupMenu();
    for (int i = 0; i < kItems; ++i)
      AppendMenu(menu, MF_STRING, 100 + i, "Item");
    drawn = 0;
  }

  static inline thread_local TrivialMenuOwner* current = nullptr;

  static LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
  {
    TrivialMenuOwner* o = current;
    if (!o)
      return DefWindowProc(window, message, wParam, lParam);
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
        SetMenuItemInfo(o->menu, i, TRUE, &info);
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
      if (++o->drawn == kItems)
        o->painted = std::chrono::steady_clock::now();
      return TRUE;
    }
    default:
      return DefWindowProc(window, message, wParam, lParam);
    }
  }
};

} // namespace bench_support
