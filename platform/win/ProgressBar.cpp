// The progress bar: a position held to its range, drawn as a smooth bar in
// the highlight colour inside a one-pixel sunken frame.
#include "platform/win/CommonControlHelpers.h"
#include "platform/win/ControlState.h"
#include "platform/win/Paint.h"
#include "platform/win/Surfaces.h"

#include <algorithm>
#include <cstdint>

namespace win {

namespace {

struct ProgressState {
  int min = 0;
  int max = 100;
  int pos = 0;
};
using ProgressStates = ControlStates<ProgressState>;

// Draws the whole client area in one pass: edge, empty background, then the bar over it.
void PaintProgress(HWND window, const ProgressState& s)
{
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc)
    return;
  RECT client{};
  GetClientRect(window, &client);
  // Frame: shadow at the top and left, highlight at the bottom and right.
  RECT frame = client;
  // BF_ADJUST shrinks `frame` to the inside of the edge, so the fills below leave the edge alone.
  DrawEdge(dc, &frame, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  FillWith(dc, frame, COLOR_BTNFACE);
  // Worked out in 64 bits, since the range may span the whole of int. With range 0 to 200,
  // position 50 and 80 pixels inside, the bar is 80 * 50 / 200 = 20 pixels long; an empty range
  // draws no bar.
  const std::int64_t span = std::int64_t{s.max} - s.min;
  const std::int64_t width = frame.right - frame.left;
  const std::int64_t done = span > 0 ? width * (std::int64_t{s.pos} - s.min) / span : 0;
  RECT bar{frame.left, frame.top, frame.left + static_cast<LONG>(done), frame.bottom};
  if (bar.right > bar.left)
    FillWith(dc, bar, COLOR_HIGHLIGHT);
  EndPaint(window, &paint);
}

LRESULT ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  const std::shared_ptr<ProgressState> state = ProgressStates::ForMessage(window, message);
  if (!state || message == WM_NCCREATE || message == WM_NCDESTROY)
    return DefWindowProc(window, message, wParam, lParam);
  ProgressState& s = *state;
  switch (message) {
  case PBM_SETPOS: {
    const int old = s.pos;
    s.pos = std::clamp(static_cast<int>(wParam), s.min, s.max);
    // A position that stays the same costs no repaint.
    if (s.pos != old)
      InvalidateRect(window, nullptr, FALSE);
    return old;
  }
  case PBM_SETRANGE32: {
    const int low = static_cast<int>(wParam);
    const int high = static_cast<int>(lParam);
    // The old range is packed into one result, so just the low 16 bits of each limit are answered.
    const LRESULT old = MAKELONG(static_cast<WORD>(s.min), static_cast<WORD>(s.max));
    // Limits given the wrong way round are swapped; std::clamp needs the lower one first.
    s.min = std::min(low, high);
    s.max = std::max(low, high);
    s.pos = std::clamp(s.pos, s.min, s.max);
    InvalidateRect(window, nullptr, FALSE);
    return old;
  }
  case PBM_GETPOS:
    return s.pos;
  case WM_ERASEBKGND:
    // Claims the erase as done: PaintProgress fills the background itself, and erasing first would
    // flicker.
    return 1;
  case WM_PAINT:
    PaintProgress(window, s);
    return 0;
  default:
    break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

} // namespace

void RegisterProgressClass()
{
  WNDCLASS wc{};
  wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = ProgressProc;
  wc.lpszClassName = "msctls_progress32";
  RegisterClass(&wc);
}

} // namespace win
