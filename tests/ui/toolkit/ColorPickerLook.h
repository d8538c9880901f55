// The colour picker's look, played the same headless and on an X server:
// fresh with red selected, a hot box with its tooltip, the more-colours box
// selected, the eyedropper armed over a window of one colour, and the form
// for palette displays. Each state hands the picker and the screen area it
// shows in to a callback; the pointer and the button go through hooks, so
// that the X server's own pointer can play them.
#pragma once

#include "ColorPickerScene.h"

#include "platform/base/Clock.h"
#include "platform/gdi/DeviceContext.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace picker_scene {

enum LookState { kFresh, kHotWithTip, kMoreSelected, kEyedropper, kLowColour, kLookStateCount };
inline const char* const kLookNames[kLookStateCount] = {"colour-picker-fresh", "colour-picker-hot",
                                                        "colour-picker-more", "colour-picker-eyedropper",
                                                        "colour-picker-low-colour"};

// Takes every queued message as the framework's loops do, pre-translation
// first; returns how many there were.
inline int PumpFramework()
{
  int count = 0;
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ++count;
    if (CWnd::WalkPreTranslateTree(&msg))
      continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return count;
}

struct LookScene {
  std::function<void(POINT)> movePointer = [](POINT at) { win::InjectMouseMove(at); };
  std::function<void(bool)> pressLeft = [](bool down) { win::InjectMouseButton(win::MouseButton::Left, down); };
  std::function<void()> settle = [] { PumpFramework(); };

  // `shot` sees each state with the picker and the screen area to show.
  void Play(const std::function<void(LookState, HWND picker, const RECT& area)>& shot)
  {
    for (int s = 0; s < kLookStateCount; ++s) {
      const auto state = static_cast<LookState>(s);
      PickerOwner owner;
      owner.CreateIndirect(&kOwnerTemplate);
      owner.ShowWindow(SW_SHOW);
      if (state == kLowColour)
        gdi::SetLowColourDisplay(true);
      std::unique_ptr<SolidWindow> solid;
      if (state == kEyedropper)
        solid = std::make_unique<SolidWindow>(RGB(10, 200, 30), RECT{600, 100, 700, 200});
      const COLORREF initial = state == kMoreSelected ? kOffTable : RGB(255, 0, 0);
      const HWND picker = OpenPicker(&owner, initial);
      settle();
      RECT area{};
      GetWindowRect(picker, &area);
      if (state == kHotWithTip) {
        movePointer(ScreenPoint(picker, 9));
        settle();
        for (int i = 0; i < 8; ++i) {
          AdvanceTestClock(100);
          settle();
        }
        // Room for the tip under the pointer.
        area.bottom += 40;
        area.right += 40;
      } else if (state == kEyedropper) {
        movePointer(ScreenPoint(picker, kPickerPickBox));
        settle();
        pressLeft(true);
        settle();
        pressLeft(false);
        settle();
        movePointer(POINT{650, 150});
        settle();
      } else {
        movePointer(FramePoint(picker));
        settle();
      }
      shot(state, picker, area);
      if (IsWindow(picker))
        SendMessage(picker, WM_KEYDOWN, VK_ESCAPE, 0);
      gdi::SetLowColourDisplay(false);
      owner.DestroyWindow();
      solid.reset();
      settle();
    }
  }
};

// The states side by side on a grey sheet, in the order played.
struct LookSheet {
  std::vector<win::Picture> tiles;

  win::Picture Sheet() const
  {
    constexpr int kGap = 8;
    win::Picture sheet;
    for (const win::Picture& t : tiles) {
      sheet.width += t.width + kGap;
      sheet.height = std::max(sheet.height, t.height + 2 * kGap);
    }
    sheet.width += kGap;
    sheet.pixels.assign(static_cast<std::size_t>(sheet.width) * sheet.height, 0x808080);
    int x = kGap;
    for (const win::Picture& t : tiles) {
      for (int row = 0; row < t.height; ++row)
        for (int column = 0; column < t.width; ++column)
          sheet.pixels[static_cast<std::size_t>(kGap + row) * sheet.width + x + column] =
              t.pixels[static_cast<std::size_t>(row) * t.width + column] & 0xFFFFFF;
      x += t.width + kGap;
    }
    return sheet;
  }
};

inline win::Picture CropScreen(const win::Picture& screen, const RECT& r)
{
  win::Picture out{static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top), {}};
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      out.pixels.push_back(screen.pixels.at(static_cast<std::size_t>(y) * screen.width + x) & 0xFFFFFF);
  return out;
}

} // namespace picker_scene
