// The real colour dialog (no handler answers it), with an action run from a
// timer inside its own loop: the colour dialog tests drive it so, the
// framework's tests open it from a popup, and the X server test reads it
// back while it shows.
#pragma once

#include "WinTestSupport.h"

#include "platform/win/ColorDialog.h"

#include <functional>
#include <string>
#include <utility>

namespace win_test {

// Runs `open` (which opens the dialog) while `act` gets the dialog and how
// many times it ran, each millisecond.
template <typename Open> auto WithColourDialog(Open open, std::function<void(HWND, int)> act)
{
  const ColorDialogHandler previous = SetColorDialogHandler(nullptr);
  auto isDialog = [](HWND window) {
    char caption[32] = "";
    GetWindowText(window, caption, sizeof caption);
    return std::string(caption) == "Choose Color";
  };
  auto result = WithActionInLoop(isDialog, std::move(act), open);
  SetColorDialogHandler(previous);
  return result;
}

// The centre of a control of the dialog, on the screen.
inline POINT ControlCentre(HWND dialog, int id)
{
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, id), &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

inline void ClickScreen(POINT p)
{
  win::InjectMouseMove(p);
  win::InjectMouseButton(win::MouseButton::Left, true);
  win::InjectMouseButton(win::MouseButton::Left, false);
}

// A point of the dialog's client area, on the screen.
inline POINT ClientPoint(HWND dialog, int x, int y)
{
  POINT p{x, y};
  ClientToScreen(dialog, &p);
  return p;
}

// The dialog's parts, in client pixels, as its layout puts them.
namespace colour_layout {
constexpr int kRedId = 701;
constexpr int kGreenId = 702;
constexpr int kBlueId = 703;
constexpr int kHtmlId = 704;
constexpr POINT kFirstSwatch{12 + 11, 32 + 9};
constexpr int kSwatchPitchX = 26;
constexpr int kSwatchPitchY = 22;
constexpr RECT kField{236, 32, 428, 192};
constexpr RECT kBar{440, 32, 454, 192};
constexpr POINT kNewSwatch{12 + 47, 219};
constexpr POINT kOldSwatch{12 + 153, 219};
} // namespace colour_layout

} // namespace win_test
