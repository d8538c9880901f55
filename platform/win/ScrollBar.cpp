// The scroll bar control: its information, its painting, and the arrows,
// track and thumb pressed with the mouse, repeating on the clock while held.
// The parts of a bar are shared with the window bars of the frames.
#include "platform/win/ScrollBars.h"

#include "platform/gdi/Gdi.h"
#include "platform/win/ControlState.h"
#include "platform/win/Geometry.h"
#include "platform/win/Input.h"
#include "platform/win/Paint.h"
#include "platform/win/ScrollBarParts.h"
#include "platform/win/Surfaces.h"
#include "platform/win/Timers.h"
#include "platform/win/WindowTree.h"

#include <algorithm>
#include <cstdint>

namespace win {

namespace {

// The thumb is never shorter than this, so it stays easy to grab.
constexpr int kMinThumb = 8;

} // namespace

// Counts in 64 bits, as maximum and page may each be near the end of their type. A page of 0
// counts as 1: with 0 to 99, a page of 10 gives 90 and a page of 0 gives 99.
int HighestScrollPosition(const ScrollData& s)
{
  const std::int64_t top = static_cast<std::int64_t>(s.max) - std::max<std::int64_t>(s.page, 1) + 1;
  return static_cast<int>(std::max<std::int64_t>(s.min, top));
}

void ApplyScrollInfo(ScrollData& s, const SCROLLINFO& info)
{
  if (info.fMask & SIF_RANGE) {
    s.min = info.nMin;
    // A maximum below the minimum becomes the minimum, so the range is never reversed for the
    // clamps below and the span in LayoutScrollBar stays at least 1.
    s.max = std::max(info.nMin, info.nMax);
  }
  if (info.fMask & SIF_PAGE)
    s.page = info.nPage;
  if (info.fMask & SIF_POS)
    s.pos = info.nPos;
  // Clamped last and whatever the mask says, because a new range or page alone can push the old
  // position out. With 0 to 99 and position 95, setting a page of 10 brings it down to 90.
  s.pos = std::clamp(s.pos, s.min, HighestScrollPosition(s));
  s.trackPos = std::clamp(s.trackPos, s.min, HighestScrollPosition(s));
}

void ReadScrollInfo(const ScrollData& s, SCROLLINFO& info)
{
  if (info.fMask & SIF_RANGE) {
    info.nMin = s.min;
    info.nMax = s.max;
  }
  if (info.fMask & SIF_PAGE)
    info.nPage = s.page;
  if (info.fMask & SIF_POS)
    info.nPos = s.pos;
  if (info.fMask & SIF_TRACKPOS)
    info.nTrackPos = s.tracking ? s.trackPos : s.pos;
}

bool ScrollRangeExceedsPage(const ScrollData& s)
{
  return HighestScrollPosition(s) > s.min;
}

// Divides the bar into arrow, track and arrow, then places the thumb in the track. Length 132 and
// width 16 give arrows of 16 and a track of 100; with 0 to 99, page 10 and position 45 the thumb
// is 100 * 10 / 100 = 10 long and starts at 16 + 45 * 90 / 90 = 61.
ScrollLayout LayoutScrollBar(int length, int across, const ScrollData& s)
{
  ScrollLayout l;
  l.length = std::max(length, 0);
  // On a bar too short for two square arrows they share its length: 20 long and 16 across gives
  // two arrows of 10 and no track.
  l.arrow = std::max(0, std::min(across, l.length / 2));
  const int track = std::max(0, l.length - 2 * l.arrow);
  const std::int64_t span = static_cast<std::int64_t>(s.max) - s.min + 1;
  // Without a page there is no proportion to show, so the thumb is as long as an arrow.
  l.thumbLength = s.page ? static_cast<int>(std::min<std::int64_t>(track, track * std::int64_t{s.page} / span))
                         : std::min(track, l.arrow);
  // The smallest length gives way to the track, so the thumb never runs over the arrows.
  l.thumbLength = std::min(track, std::max(l.thumbLength, kMinThumb));
  const std::int64_t range = static_cast<std::int64_t>(HighestScrollPosition(s)) - s.min;
  const int travel = track - l.thumbLength;
  // During a drag the thumb is drawn where the pointer holds it, while the real position waits for
  // the owner.
  const int at = s.tracking ? s.trackPos : s.pos;
  l.thumbStart = l.arrow + (range > 0 ? static_cast<int>((static_cast<std::int64_t>(at) - s.min) * travel / range) : 0);
  return l;
}

// The tests run from the ends inwards and depend on their order: once the arrows are ruled out,
// what lies before the thumb is PageUp and what is left after it is PageDown.
ScrollPart ScrollPartAt(const ScrollLayout& l, int along)
{
  if (along < 0 || along >= l.length)
    return ScrollPart::None;
  if (along < l.arrow)
    return ScrollPart::LineUp;
  if (along >= l.length - l.arrow)
    return ScrollPart::LineDown;
  if (along < l.thumbStart)
    return ScrollPart::PageUp;
  if (along < l.thumbStart + l.thumbLength)
    return ScrollPart::Thumb;
  return ScrollPart::PageDown;
}

// The reverse of the thumb placement in LayoutScrollBar. In a bar with arrows of 16, a thumb of
// 10, travel 90 and positions 0 to 90, a pointer at 70 that grabbed the thumb 9 pixels in gives 70
// - 9 - 16 = 45, so position 45. A pointer beyond either end gives the lowest or highest position.
int ScrollTrackPosition(const ScrollLayout& l, const ScrollData& s, int along, int grab)
{
  const int travel = l.length - 2 * l.arrow - l.thumbLength;
  const std::int64_t range = static_cast<std::int64_t>(HighestScrollPosition(s)) - s.min;
  const int offset = std::clamp(along - grab - l.arrow, 0, std::max(0, travel));
  return travel > 0 ? static_cast<int>(s.min + offset * range / travel) : s.min;
}

WORD ScrollCodeOf(ScrollPart part)
{
  switch (part) {
  case ScrollPart::LineUp:
    return SB_LINEUP;
  case ScrollPart::LineDown:
    return SB_LINEDOWN;
  case ScrollPart::PageUp:
    return SB_PAGEUP;
  // Thumb and None would land here too; the callers in this file rule them out first.
  default:
    return SB_PAGEDOWN;
  }
}

void PaintScrollBar(HDC dc, const RECT& rect, bool vertical, const ScrollData& s, ScrollPart pressed, bool enabled)
{
  const int length = vertical ? rect.bottom - rect.top : rect.right - rect.left;
  const int across = vertical ? rect.right - rect.left : rect.bottom - rect.top;
  if (length <= 0 || across <= 0)
    return;
  const ScrollLayout l = LayoutScrollBar(length, across, s);
  const bool active = enabled && HighestScrollPosition(s) > s.min;
  // A piece of the bar from `from` to `to` along it.
  auto piece = [&](int from, int to) {
    return vertical ? RECT{rect.left, rect.top + from, rect.right, rect.top + to}
                    : RECT{rect.left + from, rect.top, rect.left + to, rect.bottom};
  };
  const UINT inactive = active ? 0u : DFCS_INACTIVE;
  RECT first = piece(0, l.arrow);
  RECT last = piece(l.length - l.arrow, l.length);
  DrawFrameControl(dc, &first, DFC_SCROLL,
                   (vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | inactive |
                       (pressed == ScrollPart::LineUp ? DFCS_PUSHED : 0u));
  DrawFrameControl(dc, &last, DFC_SCROLL,
                   (vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | inactive |
                       (pressed == ScrollPart::LineDown ? DFCS_PUSHED : 0u));
  const RECT track = piece(l.arrow, l.length - l.arrow);
  FillRect(dc, &track, GetSysColorBrush(COLOR_SCROLLBAR));
  // The track has been filled by now, so an inactive bar is complete without a thumb.
  if (!active)
    return;
  // A held page part shows darker between the thumb and the arrow.
  if (pressed == ScrollPart::PageUp) {
    const RECT page = piece(l.arrow, l.thumbStart);
    FillRect(dc, &page, GetSysColorBrush(COLOR_BTNSHADOW));
  } else if (pressed == ScrollPart::PageDown) {
    const RECT page = piece(l.thumbStart + l.thumbLength, l.length - l.arrow);
    FillRect(dc, &page, GetSysColorBrush(COLOR_BTNSHADOW));
  }
  // Drawn last, over the track and a darkened page part.
  RECT thumb = piece(l.thumbStart, l.thumbStart + l.thumbLength);
  DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
}

namespace {

constexpr UINT_PTR kRepeatTimer = 1;

// What one control remembers between messages: its scroll information and the press in progress.
// `grab` and `pointer` have meaning only while something is pressed.
struct ScrollState {
  ScrollData data;
  ScrollPart pressed = ScrollPart::None;
  int grab = 0;    // where in the thumb it was grabbed
  int pointer = 0; // along the bar, in client pixels
};
using ScrollStates = ControlStates<ScrollState>;

bool Vertical(HWND window)
{
  return (GetWindowLong(window, GWL_STYLE) & SBS_VERT) != 0;
}

ScrollLayout LayoutOf(HWND window, const ScrollState& s)
{
  RECT client{};
  GetClientRect(window, &client);
  return Vertical(window) ? LayoutScrollBar(client.bottom, client.right, s.data)
                          : LayoutScrollBar(client.right, client.bottom, s.data);
}

int Along(HWND window, LPARAM lParam)
{
  // The halves are read as signed numbers: with the mouse captured, the pointer may be left of or
  // above the bar, and -5 must not turn into 65531.
  const auto packed = static_cast<std::uintptr_t>(lParam);
  return Vertical(window) ? static_cast<short>(HIWORD(packed)) : static_cast<short>(LOWORD(packed));
}

// WM_VSCROLL or WM_HSCROLL to the parent, with the control's handle. False
// when the bar did not survive it.
bool Send(HWND window, WORD code, int position = 0)
{
  HWND parent = GetParent(window);
  if (parent) {
    // The message has room for 16 bits of the position. During a drag the full value can still be
    // read as nTrackPos, which ReadScrollInfo fills from trackPos.
    const WPARAM wParam = MAKEWPARAM(code, static_cast<WORD>(position));
    SendMessage(parent, Vertical(window) ? WM_VSCROLL : WM_HSCROLL, wParam, reinterpret_cast<LPARAM>(window));
  }
  // The parent's handler may destroy the control, so callers check this before they go on with the
  // window.
  return IsWindow(window) != FALSE;
}

// A held part repeats while the pointer stays on it; a page stops once the
// thumb has come to the pointer.
void Repeat(HWND window, ScrollState& s)
{
  // Laid out afresh, since the parent may have moved the thumb after the last step. When the
  // pointer is off the part the step is skipped but the timer runs on, so repeating resumes when
  // the pointer comes back.
  const ScrollPart now = ScrollPartAt(LayoutOf(window, s), s.pointer);
  if (s.pressed == ScrollPart::Thumb || s.pressed == ScrollPart::None || now != s.pressed)
    return;
  Send(window, ScrollCodeOf(s.pressed));
}

// Ends a press, whether the button was released or the capture was lost. The state is settled
// before anything is sent, because both ReleaseCapture and the parent's handler can bring messages
// back into this window.
void EndPress(HWND window, ScrollState& s)
{
  KillTimer(window, kRepeatTimer);
  const ScrollPart was = s.pressed;
  // Cleared before ReleaseCapture: that sends WM_CAPTURECHANGED, and the handler would otherwise
  // end the same press a second time.
  s.pressed = ScrollPart::None;
  const int final = s.data.trackPos;
  // From here the thumb is drawn at the real position again, so it springs back unless the parent
  // takes the final position from SB_THUMBPOSITION.
  s.data.tracking = false;
  InvalidateRect(window, nullptr, FALSE);
  if (GetCapture() == window)
    ReleaseCapture();
  if (was == ScrollPart::Thumb) {
    if (!Send(window, SB_THUMBPOSITION, final))
      return;
  }
  if (was != ScrollPart::None)
    Send(window, SB_ENDSCROLL);
}

void Paint(HWND window, const ScrollState& s)
{
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc)
    return;
  RECT client{};
  GetClientRect(window, &client);
  PaintScrollBar(dc, client, Vertical(window), s.data, s.pressed, IsWindowEnabled(window) != FALSE);
  EndPaint(window, &paint);
}

LRESULT ScrollBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  // This shared pointer keeps the state alive to the end of the call, even if the parent destroys
  // the control while it handles a scroll message.
  const std::shared_ptr<ScrollState> state = ScrollStates::ForMessage(window, message);
  if (!state || message == WM_NCCREATE || message == WM_NCDESTROY)
    return DefWindowProc(window, message, wParam, lParam);
  ScrollState& s = *state;
  switch (message) {
  case WM_PAINT:
    Paint(window, s);
    return 0;
  case WM_ERASEBKGND:
    return 1; // the bar covers its whole window
  case WM_ENABLE:
    InvalidateRect(window, nullptr, FALSE);
    return 0;
  case WM_LBUTTONDOWN:
  // With CS_DBLCLKS the second of two quick clicks arrives as a double click; it has to count as a
  // press or fast clicking would lose steps.
  case WM_LBUTTONDBLCLK: {
    const ScrollLayout l = LayoutOf(window, s);
    s.pointer = Along(window, lParam);
    const ScrollPart part = ScrollPartAt(l, s.pointer);
    if (part == ScrollPart::None || HighestScrollPosition(s.data) == s.data.min)
      return 0;
    // Captured so that moves and the release arrive even when the pointer has left the bar.
    SetCapture(window);
    s.pressed = part;
    InvalidateRect(window, nullptr, FALSE);
    if (part == ScrollPart::Thumb) {
      // Keeping the distance from the thumb's start stops the thumb from jumping to the pointer at
      // the first move.
      s.grab = s.pointer - l.thumbStart;
      s.data.trackPos = s.data.pos;
      s.data.tracking = true;
      return 0;
    }
    // The first step goes out at once and the timer brings the rest. If the parent destroyed the
    // bar meanwhile, there is no window left to time.
    if (!Send(window, ScrollCodeOf(part)))
      return 0;
    SetTimer(window, kRepeatTimer, kScrollFirstRepeat, nullptr);
    return 0;
  }
  case WM_MOUSEMOVE:
    if (s.pressed == ScrollPart::None)
      return 0;
    s.pointer = Along(window, lParam);
    if (s.pressed == ScrollPart::Thumb) {
      const int track = ScrollTrackPosition(LayoutOf(window, s), s.data, s.pointer, s.grab);
      // Pointer moves too small to change the position send nothing.
      if (track != s.data.trackPos) {
        s.data.trackPos = track;
        InvalidateRect(window, nullptr, FALSE);
        Send(window, SB_THUMBTRACK, track);
      }
    }
    return 0;
  case WM_TIMER:
    if (wParam == kRepeatTimer) {
      // Setting the same timer again replaces the long first delay with the short one. It is done
      // before Repeat, whose message may destroy the window.
      SetTimer(window, kRepeatTimer, kScrollRepeat, nullptr);
      Repeat(window, s);
      return 0;
    }
    break;
  case WM_LBUTTONUP:
    if (s.pressed != ScrollPart::None)
      EndPress(window, s);
    return 0;
  case WM_CAPTURECHANGED:
  case WM_CANCELMODE:
    // For WM_CAPTURECHANGED lParam is the window that gains the capture; when that is this bar,
    // the press goes on.
    if (s.pressed != ScrollPart::None && reinterpret_cast<HWND>(lParam) != window)
      EndPress(window, s);
    return 0;
  default:
    break;
  }
  return DefWindowProc(window, message, wParam, lParam);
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

// The control's own information; null for another window.
ScrollData* ControlScrollData(HWND window)
{
  // The caller gets a plain pointer into the control's state, which does not keep that state
  // alive, so it must not be held beyond the life of the control.
  const std::shared_ptr<ScrollState> s = ScrollStates::Find(window);
  return s ? &s->data : nullptr;
}

} // namespace win
