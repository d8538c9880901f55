// The system menu: each window's own copy, made on first use from what its
// styles allow, with each item enabled for the window's present state, and
// opened from the frame's system-menu box or with Alt+Space.
#include "platform/win/Geometry.h"
#include "platform/win/MenuObjects.h"
#include "platform/win/WindowManager.h"
#include "platform/win/WindowObjects.h"

#include <mutex>
#include <unordered_map>

namespace win {

namespace {

struct SystemMenus {
  std::mutex lock;
  std::unordered_map<HWND, HMENU> menus;
};

SystemMenus& Menus()
{
  static SystemMenus menus;
  return menus;
}

DWORD StyleOf(HWND window)
{
  return static_cast<DWORD>(GetWindowLong(window, GWL_STYLE));
}

HMENU MakeFor(HWND window)
{
  const DWORD style = StyleOf(window);
  HMENU menu = CreatePopupMenu();
  if (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))
    AppendMenu(menu, MF_STRING, SC_RESTORE, "&Restore");
  AppendMenu(menu, MF_STRING, SC_MOVE, "&Move");
  if (style & WS_THICKFRAME)
    AppendMenu(menu, MF_STRING, SC_SIZE, "&Size");
  if (style & WS_MINIMIZEBOX)
    AppendMenu(menu, MF_STRING, SC_MINIMIZE, "Mi&nimize");
  if (style & WS_MAXIMIZEBOX)
    AppendMenu(menu, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
  AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenu(menu, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
  return menu;
}

// Each of the window's own commands as the window now stands.
void UpdateStates(HWND window, HMENU menu)
{
  const bool zoomed = IsZoomed(window) != FALSE;
  const bool iconic = IsIconic(window) != FALSE;
  // Greyed and disabled both: a menu that draws its own items shows an item
  // grey only when both bits are set.
  auto enable = [menu](WPARAM command, bool on) {
    EnableMenuItem(menu, static_cast<UINT>(command), MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED | MF_DISABLED));
  };
  enable(SC_RESTORE, zoomed || iconic);
  enable(SC_MOVE, !zoomed);
  enable(SC_SIZE, !zoomed && !iconic);
  enable(SC_MINIMIZE, !iconic);
  enable(SC_MAXIMIZE, !zoomed);
}

} // namespace

void TrackSystemMenu(HWND window)
{
  if (!(StyleOf(window) & WS_SYSMENU))
    return;
  HMENU menu = GetSystemMenu(window, FALSE);
  if (!menu)
    return;
  RECT rect{};
  GetWindowRect(window, &rect);
  const FrameLayout frame = LayoutFrame(StyleOf(window), static_cast<DWORD>(GetWindowLong(window, GWL_EXSTYLE)),
                                        rect.right - rect.left, rect.bottom - rect.top);
  // Below the system-menu box, or below the caption's start without one.
  const RECT& box = frame.icon.right > frame.icon.left ? frame.icon : frame.caption;
  const POINT at{rect.left + box.left, rect.top + (box.bottom > box.top ? box.bottom : frame.border)};
  Track(menu, TPM_LEFTALIGN | TPM_LEFTBUTTON, at, window, true);
}

} // namespace win

HMENU GetSystemMenu(HWND window, BOOL revert)
{
  if (!IsWindow(window))
    return nullptr;
  win::SystemMenus& menus = win::Menus();
  std::vector<HMENU> gone;
  HMENU menu = nullptr;
  {
    std::lock_guard<std::mutex> guard(menus.lock);
    // The copies of windows that are no more go now: handles are never
    // reused, so a dead handle is never mistaken for a live one.
    for (auto it = menus.menus.begin(); it != menus.menus.end();) {
      if (!IsWindow(it->first) || (revert && it->first == window)) {
        gone.push_back(it->second);
        it = menus.menus.erase(it);
      } else {
        ++it;
      }
    }
    if (!revert) {
      auto it = menus.menus.find(window);
      menu = it != menus.menus.end() ? it->second : nullptr;
    }
  }
  for (HMENU m : gone)
    DestroyMenu(m);
  if (revert)
    return nullptr;
  if (!menu) {
    menu = win::MakeFor(window);
    std::lock_guard<std::mutex> guard(menus.lock);
    menus.menus[window] = menu;
  }
  win::UpdateStates(window, menu);
  return menu;
}
