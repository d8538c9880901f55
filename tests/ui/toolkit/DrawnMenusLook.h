// The look of the program-drawn menus, as look/drawn-menus.png shows it: the
// scene's popup with its submenu open and an item of it selected, the
// window's system menu drawn the same way, and the popup on a palette
// display. Each is taken while the menus stay open, by a script that runs
// in the menu's own loop on the owner's timer and the test clock. Rendered
// headless by the toolkit's tests and read back from an X server by the
// presenter's.
#pragma once

#include "../../platform/win/OpenMenusScene.h"
#include "DrawnMenusScene.h"

#include "platform/gdi/DeviceContext.h"
#include "platform/win/Surfaces.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace drawn_menus {

using win_test::Key;
using win_test::MenuScript;
using win_test::Step;

// The screen's pixels over a rectangle.
inline win::Picture CropScreen(const win::Picture& screen, const RECT& r)
{
  win::Picture out{static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top), {}};
  out.pixels.reserve(static_cast<std::size_t>(out.width) * out.height);
  for (LONG y = r.top; y < r.bottom; ++y)
    for (LONG x = r.left; x < r.right; ++x)
      out.pixels.push_back(screen.pixels.at(static_cast<std::size_t>(y) * screen.width + x) & 0xFFFFFF);
  return out;
}

// Runs the scene's menus under a script: the owner's timer drives it.
class DrawnMenusLook {
public:
  explicit DrawnMenusLook(DrawnMenusScene& scene) : scene_(scene)
  {
    scene_.owner.timer = [this](UINT_PTR id) { return script_.OnTimer(id); };
    // The system menu as the main dialog has it, with its own item added.
    HMENU system = GetSystemMenu(scene_.owner.m_hWnd, FALSE);
    AppendMenu(system, MF_SEPARATOR, 0, nullptr);
    AppendMenu(system, MF_STRING, 0x10, "&About Quillix...");
  }
  ~DrawnMenusLook()
  {
    scene_.owner.timer = nullptr;
    script_.Stop();
  }
  DrawnMenusLook(const DrawnMenusLook&) = delete;
  DrawnMenusLook& operator=(const DrawnMenusLook&) = delete;

  // The popup with "&Turn" opened by its mnemonic and its second item
  // selected; `look` runs while both show.
  void OpenSubmenu(std::function<void()> look)
  {
    script_.Start(scene_.owner.m_hWnd, {{[] { Key('T'); }}, {[] { Key(VK_DOWN); }}, {std::move(look)}});
    scene_.Track();
    script_.Stop();
  }
  // The popup with the item at `position` under the mouse.
  void Select(UINT position, std::function<void()> look)
  {
    HMENU popup = scene_.popup;
    script_.Start(scene_.owner.m_hWnd, {{[popup, position] {
                                          RECT r{};
                                          GetMenuItemRect(nullptr, popup, position, &r);
                                          win::InjectMouseMove({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
                                        }},
                                        {std::move(look)}});
    scene_.Track();
    script_.Stop();
    win::InjectMouseMove({5000, 5000});
  }
  // The window's system menu opened with Alt+Space, its second item selected.
  void OpenSystemMenu(std::function<void()> look)
  {
    script_.Start(scene_.owner.m_hWnd, {{[] { Key(VK_DOWN); }}, {[] { Key(VK_DOWN); }}, {std::move(look)}});
    win::InjectKey(VK_MENU, true);
    win::InjectKey(VK_SPACE, true);
    win::InjectKey(VK_SPACE, false);
    win::InjectKey(VK_MENU, false);
    win_test::PumpAll();
    script_.Stop();
  }

  // The three pictures of the look side by side on the desktop's colour.
  static win::Picture Sheet(const std::vector<win::Picture>& pictures)
  {
    int width = 10;
    int height = 0;
    for (const win::Picture& p : pictures) {
      width += p.width + 10;
      height = std::max(height, p.height + 20);
    }
    const COLORREF ground = GetSysColor(COLOR_BACKGROUND);
    const std::uint32_t word = static_cast<std::uint32_t>(GetRValue(ground)) << 16 |
                               static_cast<std::uint32_t>(GetGValue(ground)) << 8 | GetBValue(ground);
    win::Picture sheet{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, word)};
    int x = 10;
    for (const win::Picture& p : pictures) {
      for (int row = 0; row < p.height; ++row)
        std::copy_n(p.pixels.begin() + static_cast<std::ptrdiff_t>(row) * p.width, p.width,
                    sheet.pixels.begin() + static_cast<std::ptrdiff_t>(row + 10) * width + x);
      x += p.width + 10;
    }
    return sheet;
  }

  // The three states of the look, each handed to `take` with its name while
  // it shows: "popup", "system menu", "low colour".
  void Play(const std::function<void(const char* what)>& take)
  {
    OpenSubmenu([&] { take("popup"); });
    OpenSystemMenu([&] { take("system menu"); });
    gdi::SetLowColourDisplay(true);
    OpenSubmenu([&] { take("low colour"); });
    gdi::SetLowColourDisplay(false);
  }

private:
  DrawnMenusScene& scene_;
  MenuScript script_;
};

} // namespace drawn_menus
