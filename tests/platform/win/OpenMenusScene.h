// Menus held open by a script: the steps a user takes run one by one inside
// the menu's own modal loop, on a timer of its owner and the test clock. The
// look of open menus is one such scene: menu 238's context menu with a
// submenu, both open and an item of the submenu highlighted, drawn by the
// layer or by a drawing owner. Rendered headless into look/menu-classic.png
// and look/menu-owner-drawn.png, and read back from an X server into their
// -x11 twins.
#pragma once

#include "WinTestSupport.h"

#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace win_test {

inline void Key(WORD key)
{
  win::InjectKey(key, true);
  win::InjectKey(key, false);
}

// One step of a script: what the user does, then how long the clock moves
// on before the next step (timers wait at least USER_TIMER_MINIMUM; 0 stops
// the script with the clock where it is). A step injects only; the menu's
// own loop takes what it injected before the next step's timer is due.
struct Step {
  std::function<void()> act;
  DWORD wait = USER_TIMER_MINIMUM;
};

// Runs the steps on the owner's timer; the owner's window procedure hands
// its WM_TIMER to OnTimer.
class MenuScript {
public:
  static constexpr UINT_PTR kTimer = 77;

  // The script runs in the loop of the next menu to open; F10 closes
  // whatever it left open.
  void Start(HWND owner, std::vector<Step> steps)
  {
    steps.push_back({[] { Key(VK_F10); }});
    owner_ = owner;
    steps_ = std::move(steps);
    next_ = 0;
    SetTimer(owner_, kTimer, USER_TIMER_MINIMUM, nullptr);
    AdvanceTestClock(USER_TIMER_MINIMUM);
  }
  void Stop() const { KillTimer(owner_, kTimer); }

  // True when the timer was the script's.
  bool OnTimer(WPARAM timer)
  {
    if (timer != kTimer)
      return false;
    if (next_ >= steps_.size())
      return true;
    const Step step = steps_[next_++];
    step.act();
    if (step.wait == 0) {
      Stop();
      return true;
    }
    SetTimer(owner_, kTimer, step.wait, nullptr);
    AdvanceTestClock(step.wait);
    return true;
  }

private:
  HWND owner_ = nullptr;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
};

// The owner the menus of a test belong to: a plain active popup at the
// screen origin.
inline HWND MakeMenuOwner(Recorder& log)
{
  HWND owner =
      CreateWindowEx(0, RecorderClass(), "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr, &log);
  SetActiveWindow(owner);
  return owner;
}

// The popups' screen rectangles together, with a margin.
inline RECT AroundMenus()
{
  RECT all{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (HWND w : win::OpenMenuWindows()) {
    RECT r{};
    GetWindowRect(w, &r);
    all = {std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
           std::max(all.bottom, r.bottom)};
  }
  return {std::max<LONG>(0, all.left - 10), std::max<LONG>(0, all.top - 10), all.right + 10, all.bottom + 10};
}

// A drawing owner in the manner of a flat menu look: it keeps the texts the
// items lose, draws a band behind the check marks, bold default items and a
// boxed mark for checked ones.
struct FlatOwner {
  std::map<UINT, std::string> texts;
  HFONT bold = nullptr;

  FlatOwner()
  {
    LOGFONT lf{};
    GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    bold = CreateFontIndirect(&lf);
  }
  ~FlatOwner() { DeleteObject(bold); }
  FlatOwner(const FlatOwner&) = delete;
  FlatOwner& operator=(const FlatOwner&) = delete;

  void Convert(HMENU menu)
  {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      char text[256] = {};
      MENUITEMINFO info{
          sizeof(MENUITEMINFO), MIIM_TYPE | MIIM_ID, 0, 0, 0, nullptr, nullptr, nullptr, 0, text, sizeof text, nullptr};
      GetMenuItemInfo(menu, static_cast<UINT>(i), TRUE, &info);
      if (info.fType & MFT_OWNERDRAW)
        continue;
      if (!(info.fType & MFT_SEPARATOR))
        texts[info.wID] = text;
      info.fMask = MIIM_TYPE | MIIM_DATA;
      info.fType |= MFT_OWNERDRAW;
      info.dwItemData = (info.fType & MFT_SEPARATOR) ? 1 : 0;
      SetMenuItemInfo(menu, static_cast<UINT>(i), TRUE, &info);
    }
  }
  // The position of the item whose kept text has the letter after '&'.
  LRESULT MenuChar(HMENU menu, char letter)
  {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      MENUITEMINFO info{sizeof(MENUITEMINFO), MIIM_ID, 0, 0, 0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr};
      GetMenuItemInfo(menu, static_cast<UINT>(i), TRUE, &info);
      const std::string& text = texts[info.wID];
      const std::size_t amp = text.find('&');
      if (amp + 1 < text.size() && std::tolower(static_cast<unsigned char>(text[amp + 1])) == letter)
        return MAKELONG(static_cast<WORD>(i), MNC_EXECUTE);
    }
    return 0;
  }
  void Measure(MEASUREITEMSTRUCT* m)
  {
    if (m->itemData == 1) {
      m->itemWidth = 40;
      m->itemHeight = 7;
      return;
    }
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, bold);
    const std::string& text = texts[m->itemID];
    RECT size{0, 0, 0, 0};
    DrawText(screen, text.c_str(), static_cast<int>(text.size()), &size, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    m->itemWidth = static_cast<UINT>(size.right + 60);
    m->itemHeight = 22;
  }
  void Draw(const DRAWITEMSTRUCT* d)
  {
    const RECT r = d->rcItem;
    auto fill = [d](RECT box, COLORREF colour) {
      HBRUSH brush = CreateSolidBrush(colour);
      FillRect(d->hDC, &box, brush);
      DeleteObject(brush);
    };
    fill(r, RGB(255, 255, 255));
    fill({r.left, r.top, r.left + 24, r.bottom}, RGB(180, 196, 228));
    if (d->itemData == 1) {
      fill({r.left + 30, (r.top + r.bottom) / 2, r.right - 2, (r.top + r.bottom) / 2 + 1}, RGB(200, 200, 200));
      return;
    }
    if (d->itemState & ODS_SELECTED) {
      fill(r, GetSysColor(COLOR_HIGHLIGHT));
      fill({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, RGB(214, 226, 246));
    }
    if (d->itemState & ODS_CHECKED) {
      fill({r.left + 3, r.top + 3, r.left + 21, r.bottom - 3}, GetSysColor(COLOR_HIGHLIGHT));
      fill({r.left + 4, r.top + 4, r.left + 20, r.bottom - 4}, RGB(214, 226, 246));
      for (int i = 0; i < 3; ++i)
        fill({r.left + 7 + i, r.top + 10 + i, r.left + 8 + i, r.top + 12 + i}, RGB(0, 0, 0));
      for (int i = 0; i < 5; ++i)
        fill({r.left + 10 + i, r.top + 11 - i, r.left + 11 + i, r.top + 13 - i}, RGB(0, 0, 0));
    }
    HGDIOBJ old = SelectObject(d->hDC, (d->itemState & ODS_DEFAULT) ? bold : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(d->hDC, TRANSPARENT);
    SetTextColor(d->hDC, (d->itemState & ODS_DISABLED) ? RGB(160, 160, 160) : RGB(0, 0, 0));
    const std::string& text = texts[d->itemID];
    const std::size_t tab = text.find('\t');
    RECT label{r.left + 30, r.top, r.right - 8, r.bottom};
    DrawText(d->hDC, text.c_str(), static_cast<int>(std::min(tab, text.size())), &label, DT_SINGLELINE | DT_VCENTER);
    if (tab != std::string::npos)
      DrawText(d->hDC, text.c_str() + tab + 1, static_cast<int>(text.size() - tab - 1), &label,
               DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    SelectObject(d->hDC, old);
  }
};

// Menu 238's context menu with a "&Turn" submenu (a checked radio item, a
// shortcut column, a greyed item) after a separator, a checked item, a
// greyed one and a default one. Needs the resources that hold menu 238.
struct OpenMenusScene {
  // Where the context menu opens, and the position of "&Turn" in it.
  static constexpr POINT kAt{40, 30};
  static constexpr UINT kTurn = 10;

  HMENU bar = nullptr;
  HMENU context = nullptr;
  HMENU sub = nullptr;
  FlatOwner flat;

  OpenMenusScene()
  {
    bar = LoadMenu(nullptr, MAKEINTRESOURCE(238));
    context = GetSubMenu(bar, 0);
    sub = CreatePopupMenu();
    AppendMenu(sub, MF_STRING, 2001, "&Left\tCtrl+L");
    AppendMenu(sub, MF_STRING, 2002, "&Right\tCtrl+R");
    AppendMenu(sub, MF_STRING | MF_GRAYED, 2003, "&Upside Down");
    MENUITEMINFO radio{sizeof(MENUITEMINFO),
                       MIIM_TYPE | MIIM_STATE,
                       MFT_RADIOCHECK,
                       MFS_CHECKED,
                       0,
                       nullptr,
                       nullptr,
                       nullptr,
                       0,
                       const_cast<LPSTR>("&Left\tCtrl+L"),
                       0,
                       nullptr};
    SetMenuItemInfo(sub, 0, TRUE, &radio);
    AppendMenu(context, MF_SEPARATOR, 0, nullptr);
    AppendMenu(context, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "&Turn");
    CheckMenuItem(context, 1018, MF_BYCOMMAND | MF_CHECKED);
    EnableMenuItem(context, 32772, MF_BYCOMMAND | MF_GRAYED);
    MENUITEMINFO byDefault{
        sizeof(MENUITEMINFO), MIIM_STATE, 0, MFS_DEFAULT, 0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr};
    SetMenuItemInfo(context, 0, TRUE, &byDefault);
  }
  ~OpenMenusScene() { DestroyMenu(bar); }
  OpenMenusScene(const OpenMenusScene&) = delete;
  OpenMenusScene& operator=(const OpenMenusScene&) = delete;

  // The owner's answers when it draws the items itself.
  std::optional<LRESULT> OwnerDrawing(UINT message, WPARAM wParam, LPARAM lParam)
  {
    if (message == WM_INITMENUPOPUP)
      flat.Convert(reinterpret_cast<HMENU>(wParam));
    if (message == WM_MENUCHAR)
      return flat.MenuChar(reinterpret_cast<HMENU>(lParam), static_cast<char>(LOWORD(wParam)));
    if (message == WM_MEASUREITEM) {
      flat.Measure(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
      return TRUE;
    }
    if (message == WM_DRAWITEM) {
      flat.Draw(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    }
    return std::nullopt;
  }

  // The user's steps: open "&Turn" and move to its second item, then `look`
  // while both popups show.
  static std::vector<Step> Steps(std::function<void()> look)
  {
    return {{[] { Key('T'); }}, {[] { Key(VK_DOWN); }}, {std::move(look)}};
  }
};

} // namespace win_test
