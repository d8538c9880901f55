// The scroll bar control: its information, and the arrows, track and thumb
// pressed with the mouse, repeating on the clock while held.
#include "platform/win/ScrollBars.h"

#include "platform/win/ControlState.h"
#include "platform/win/Geometry.h"
#include "platform/win/Input.h"
#include "platform/win/Timers.h"

#include <algorithm>
#include <cstdint>

namespace win {

namespace {

constexpr UINT_PTR kRepeatTimer = 1;
// The thumb is never shorter than this, so it stays easy to grab.
constexpr int kMinThumb = 8;

enum class Part { None, LineUp, PageUp, Thumb, PageDown, LineDown };

struct ScrollState {
  int min = 0;
  int max = 0;
  UINT page = 0;
  int pos = 0;
  int trackPos = 0;
  Part pressed = Part::None;
  bool inside = false; // the pointer is over the pressed part
  int grab = 0;        // where in the thumb it was grabbed
  int pointer = 0;     // along the bar, in client pixels
};
using ScrollStates = ControlStates<ScrollState>;

int HighestPosition(const ScrollState& s)
{
  const std::int64_t top = static_cast<std::int64_t>(s.max) - std::max<std::int64_t>(s.page, 1) + 1;
  return static_cast<int>(std::max<std::int64_t>(s.min, top));
}

int Clamp(const ScrollState& s, int pos)
{
  return std::clamp(pos, s.min, HighestPosition(s));
}

bool Vertical(HWND window)
{
  return (GetWindowLong(window, GWL_STYLE) & SBS_VERT) != 0;
}

// Along the bar: the arrows are squares at both ends, the thumb's length
// follows the page.
struct Layout {
  int length;
  int arrow;
  int thumbStart;
  int thumbLength;
};

Layout LayoutOf(HWND window, const ScrollState& s)
{
  RECT client{};
  GetClientRect(window, &client);
  const bool vertical = Vertical(window);
  Layout l{};
  l.length = vertical ? client.bottom : client.right;
  const int across = vertical ? client.right : client.bottom;
  l.arrow = std::min(across, l.length / 2);
  const int track = std::max(0, l.length - 2 * l.arrow);
  const std::int64_t span = static_cast<std::int64_t>(s.max) - s.min + 1;
  l.thumbLength = s.page ? static_cast<int>(std::min<std::int64_t>(track, track * std::int64_t{s.page} / span))
                         : std::min(track, l.arrow);
  l.thumbLength = std::min(track, std::max(l.thumbLength, kMinThumb));
  const std::int64_t range = static_cast<std::int64_t>(HighestPosition(s)) - s.min;
  const int travel = track - l.thumbLength;
  const int at = s.pressed == Part::Thumb ? s.trackPos : s.pos;
  l.thumbStart = l.arrow + (range > 0 ? static_cast<int>((at - s.min) * std::int64_t{travel} / range) : 0);
  return l;
}

Part PartAt(const Layout& l, int along)
{
  if (along < 0 || along >= l.length)
    return Part::None;
  if (along < l.arrow)
    return Part::LineUp;
  if (along >= l.length - l.arrow)
    return Part::LineDown;
  if (along < l.thumbStart)
    return Part::PageUp;
  if (along < l.thumbStart + l.thumbLength)
    return Part::Thumb;
  return Part::PageDown;
}

int Along(HWND window, LPARAM lParam)
{
  const auto packed = static_cast<std::uintptr_t>(lParam);
  return Vertical(window) ? static_cast<short>(HIWORD(packed)) : static_cast<short>(LOWORD(packed));
}

// WM_VSCROLL or WM_HSCROLL to the parent, with the control's handle. False
// when the bar did not survive it.
bool Send(HWND window, WORD code, int position = 0)
{
  HWND parent = GetParent(window);
  if (parent) {
    const WPARAM wParam = MAKEWPARAM(code, static_cast<WORD>(position));
    SendMessage(parent, Vertical(window) ? WM_VSCROLL : WM_HSCROLL, wParam, reinterpret_cast<LPARAM>(window));
  }
  return IsWindow(window) != FALSE;
}

WORD CodeOf(Part part)
{
  switch (part) {
  case Part::LineUp:
    return SB_LINEUP;
  case Part::LineDown:
    return SB_LINEDOWN;
  case Part::PageUp:
    return SB_PAGEUP;
  default:
    return SB_PAGEDOWN;
  }
}

// A held part repeats while the pointer stays on it; a page stops once the
// thumb has come to the pointer.
void Repeat(HWND window, ScrollState& s)
{
  const Part now = PartAt(LayoutOf(window, s), s.pointer);
  if (s.pressed == Part::Thumb || s.pressed == Part::None || now != s.pressed)
    return;
  Send(window, CodeOf(s.pressed));
}

void EndPress(HWND window, ScrollState& s)
{
  KillTimer(window, kRepeatTimer);
  const Part was = s.pressed;
  s.pressed = Part::None;
  if (GetCapture() == window)
    ReleaseCapture();
  if (was == Part::Thumb) {
    const int final = s.trackPos;
    if (!Send(window, SB_THUMBPOSITION, final))
      return;
  }
  if (was != Part::None)
    Send(window, SB_ENDSCROLL);
}

LRESULT ScrollBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  const std::shared_ptr<ScrollState> state = ScrollStates::ForMessage(window, message);
  if (!state || message == WM_NCCREATE || message == WM_NCDESTROY)
    return DefWindowProc(window, message, wParam, lParam);
  ScrollState& s = *state;
  switch (message) {
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK: {
    const Layout l = LayoutOf(window, s);
    s.pointer = Along(window, lParam);
    const Part part = PartAt(l, s.pointer);
    if (part == Part::None || HighestPosition(s) == s.min)
      return 0;
    SetCapture(window);
    s.pressed = part;
    if (part == Part::Thumb) {
      s.grab = s.pointer - l.thumbStart;
      s.trackPos = s.pos;
      return 0;
    }
    if (!Send(window, CodeOf(part)))
      return 0;
    SetTimer(window, kRepeatTimer, kScrollFirstRepeat, nullptr);
    return 0;
  }
  case WM_MOUSEMOVE:
    if (s.pressed == Part::None)
      return 0;
    s.pointer = Along(window, lParam);
    if (s.pressed == Part::Thumb) {
      const Layout l = LayoutOf(window, s);
      const int travel = l.length - 2 * l.arrow - l.thumbLength;
      const std::int64_t range = static_cast<std::int64_t>(HighestPosition(s)) - s.min;
      const int offset = std::clamp(s.pointer - s.grab - l.arrow, 0, std::max(0, travel));
      const int track = travel > 0 ? static_cast<int>(s.min + offset * range / travel) : s.min;
      if (track != s.trackPos) {
        s.trackPos = track;
        Send(window, SB_THUMBTRACK, track);
      }
    }
    return 0;
  case WM_TIMER:
    if (wParam == kRepeatTimer) {
      SetTimer(window, kRepeatTimer, kScrollRepeat, nullptr);
      Repeat(window, s);
      return 0;
    }
    break;
  case WM_LBUTTONUP:
    if (s.pressed != Part::None)
      EndPress(window, s);
    return 0;
  case WM_CAPTURECHANGED:
  case WM_CANCELMODE:
    if (s.pressed != Part::None && reinterpret_cast<HWND>(lParam) != window)
      EndPress(window, s);
    return 0;
  default:
    break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

std::shared_ptr<ScrollState> BarOf(HWND window, int bar)
{
  // The window bars join the frames; until then only the control has one.
  return bar == SB_CTL ? ScrollStates::Find(window) : nullptr;
}

} // namespace

void RegisterScrollBarClass()
{
  WNDCLASS wc{};
  wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
  wc.lpfnWndProc = ScrollBarProc;
  wc.lpszClassName = "ScrollBar";
  RegisterClass(&wc);
}

} // namespace win

int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL)
{
  const std::shared_ptr<win::ScrollState> s = win::BarOf(window, bar);
  if (!s || !info)
    return 0;
  if (info->fMask & SIF_RANGE) {
    s->min = info->nMin;
    s->max = std::max(info->nMin, info->nMax);
  }
  if (info->fMask & SIF_PAGE)
    s->page = info->nPage;
  if (info->fMask & SIF_POS)
    s->pos = info->nPos;
  s->pos = win::Clamp(*s, s->pos);
  return s->pos;
}

BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info)
{
  const std::shared_ptr<win::ScrollState> s = win::BarOf(window, bar);
  if (!s || !info)
    return FALSE;
  if (info->fMask & SIF_RANGE) {
    info->nMin = s->min;
    info->nMax = s->max;
  }
  if (info->fMask & SIF_PAGE)
    info->nPage = s->page;
  if (info->fMask & SIF_POS)
    info->nPos = s->pos;
  if (info->fMask & SIF_TRACKPOS)
    info->nTrackPos = s->pressed == win::Part::Thumb ? s->trackPos : s->pos;
  return TRUE;
}

int SetScrollPos(HWND window, int bar, int position, BOOL redraw)
{
  const int old = GetScrollPos(window, bar);
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, position, 0};
  SetScrollInfo(window, bar, &info, redraw);
  return old;
}

int GetScrollPos(HWND window, int bar)
{
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(window, bar, &info) ? info.nPos : 0;
}

BOOL SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL redraw)
{
  if (!win::BarOf(window, bar))
    return FALSE;
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, minimum, maximum, 0, 0, 0};
  SetScrollInfo(window, bar, &info, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND window, int bar, int* minimum, int* maximum)
{
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(window, bar, &info))
    return FALSE;
  if (minimum)
    *minimum = info.nMin;
  if (maximum)
    *maximum = info.nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND window, int bar, BOOL show)
{
  if (bar != SB_CTL)
    return FALSE;
  return ShowWindow(window, show ? SW_SHOW : SW_HIDE) >= 0 ? TRUE : FALSE;
}
