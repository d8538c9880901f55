// The trackbar: a horizontal channel with a thumb and a tick at each end of
// the range. The thumb is dragged, the channel clicked to page towards the
// pointer (repeating while held), and the keys move it while it has the
// focus. Every WM_HSCROLL carries the new position in its high word, and
// every move ends with TB_ENDTRACK, so a parent that keeps the value at the
// end of a move sees keyboard moves too.
#include "platform/win/CommonControlHelpers.h"
#include "platform/win/ControlState.h"
#include "platform/win/Input.h"
#include "platform/win/Paint.h"
#include "platform/win/Surfaces.h"
#include "platform/win/Timers.h"

#include <algorithm>
#include <cstdint>

namespace win {

namespace {

constexpr UINT_PTR kPageTimer = 1;
constexpr int kThumbWidth = 11;
constexpr int kLine = 1;
constexpr int kPage = 20;

enum class Press { None, Thumb, Page };

struct TrackState {
  int min = 0;
  int max = 100;
  int pos = 0;
  Press press = Press::None;
  int grab = 0;    // the pointer's distance from the thumb's centre
  int pointer = 0; // along the channel while paging
  WORD pageCode = TB_PAGEDOWN;
  bool keyMove = false; // a key moved it and TB_ENDTRACK waits for its release
};
using TrackStates = ControlStates<TrackState>;

struct TrackLayout {
  int first; // the thumb's centre at the minimum
  int last;  // and at the maximum
  RECT channel;
  RECT thumb;
  int tickTop;
};

TrackLayout LayoutOf(HWND window, const TrackState& s)
{
  RECT client{};
  GetClientRect(window, &client);
  TrackLayout l{};
  const int half = kThumbWidth / 2;
  l.first = half + 4;
  l.last = std::max<int>(l.first, client.right - half - 5);
  const int thumbHeight = std::clamp<int>(client.bottom - 10, 8, 20);
  const std::int64_t span = std::int64_t{s.max} - s.min;
  const int centre =
      l.first + (span > 0 ? static_cast<int>((std::int64_t{s.pos} - s.min) * (l.last - l.first) / span) : 0);
  l.thumb = {centre - half, 2, centre + half + 1, 2 + thumbHeight};
  const int mid = 2 + thumbHeight / 2;
  l.channel = {l.first - half, mid - 2, l.last + half + 1, mid + 2};
  l.tickTop = l.thumb.bottom + 2;
  return l;
}

int PositionAt(const TrackLayout& l, const TrackState& s, int x)
{
  const int travel = l.last - l.first;
  if (travel <= 0)
    return s.min;
  const std::int64_t span = std::int64_t{s.max} - s.min;
  const std::int64_t offset = std::clamp(x - l.first, 0, travel);
  // Rounded to the nearest position.
  return static_cast<int>(s.min + (offset * span + travel / 2) / travel);
}

bool Scroll(HWND window, WORD code, int pos)
{
  HWND parent = GetParent(window);
  if (parent)
    SendMessage(parent, WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(window));
  return IsWindow(window) != FALSE;
}

void MoveTo(HWND window, TrackState& s, int pos)
{
  pos = std::clamp(pos, s.min, s.max);
  if (pos != s.pos) {
    s.pos = pos;
    InvalidateRect(window, nullptr, TRUE);
  }
}

// One page towards the pointer, while the thumb has not reached it.
bool PageTowardsPointer(HWND window, TrackState& s)
{
  const TrackLayout l = LayoutOf(window, s);
  const bool before = s.pointer < l.thumb.left;
  const bool after = s.pointer >= l.thumb.right;
  if ((s.pageCode == TB_PAGEUP && !before) || (s.pageCode == TB_PAGEDOWN && !after))
    return true;
  MoveTo(window, s, s.pos + (s.pageCode == TB_PAGEUP ? -kPage : kPage));
  return Scroll(window, s.pageCode, s.pos);
}

void EndPress(HWND window, TrackState& s)
{
  const Press was = s.press;
  s.press = Press::None;
  KillTimer(window, kPageTimer);
  if (was == Press::Thumb && !Scroll(window, TB_THUMBPOSITION, s.pos))
    return;
  if (!Scroll(window, TB_ENDTRACK, s.pos))
    return;
  if (GetCapture() == window)
    ReleaseCapture();
  NotifyCode(window, NM_RELEASEDCAPTURE);
}

bool KeyMove(HWND window, TrackState& s, WPARAM key)
{
  WORD code;
  int to;
  switch (key) {
  case VK_LEFT:
  case VK_UP:
    code = TB_LINEUP;
    to = s.pos - kLine;
    break;
  case VK_RIGHT:
  case VK_DOWN:
    code = TB_LINEDOWN;
    to = s.pos + kLine;
    break;
  case VK_PRIOR:
    code = TB_PAGEUP;
    to = s.pos - kPage;
    break;
  case VK_NEXT:
    code = TB_PAGEDOWN;
    to = s.pos + kPage;
    break;
  case VK_HOME:
    code = TB_TOP;
    to = s.min;
    break;
  case VK_END:
    code = TB_BOTTOM;
    to = s.max;
    break;
  default:
    return false;
  }
  MoveTo(window, s, to);
  s.keyMove = true;
  Scroll(window, code, s.pos);
  return true;
}

void PaintTrack(HWND window, const TrackState& s)
{
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc)
    return;
  RECT client{};
  GetClientRect(window, &client);
  FillWith(dc, client, COLOR_BTNFACE);
  const TrackLayout l = LayoutOf(window, s);
  // Channel.
  RECT channel = l.channel;
  DrawEdge(dc, &channel, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  FillWith(dc, channel, COLOR_WINDOW);
  // Ticks at both ends of the range.
  for (int x : {l.first, l.last}) {
    RECT tick{x, l.tickTop, x + 1, l.tickTop + 4};
    FillWith(dc, tick, COLOR_BTNTEXT);
  }
  // Thumb.
  RECT thumb = l.thumb;
  DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
  if (GetFocus() == window) {
    RECT focus = Inset(client, 1, 1);
    DrawFocusRect(dc, &focus);
  }
  EndPaint(window, &paint);
}

LRESULT TrackbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  const std::shared_ptr<TrackState> state = TrackStates::ForMessage(window, message);
  if (!state || message == WM_NCCREATE || message == WM_NCDESTROY)
    return DefWindowProc(window, message, wParam, lParam);
  TrackState& s = *state;
  switch (message) {
  case TBM_GETPOS:
    return s.pos;
  case TBM_SETPOS:
    // Painted with the next paint, redraw asked or not, so the thumb never
    // shows a stale place.
    s.pos = std::clamp(static_cast<int>(lParam), s.min, s.max);
    InvalidateRect(window, nullptr, TRUE);
    return 0;
  case WM_GETDLGCODE:
    return DLGC_WANTARROWS;
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK: {
    if (s.press != Press::None)
      return 0;
    SetFocus(window);
    const POINT at = PointOf(lParam);
    const TrackLayout l = LayoutOf(window, s);
    SetCapture(window);
    if (at.x >= l.thumb.left && at.x < l.thumb.right && at.y >= l.thumb.top && at.y < l.thumb.bottom) {
      s.press = Press::Thumb;
      s.grab = at.x - (l.thumb.left + kThumbWidth / 2);
      return 0;
    }
    s.press = Press::Page;
    s.pointer = at.x;
    s.pageCode = at.x < l.thumb.left ? TB_PAGEUP : TB_PAGEDOWN;
    if (PageTowardsPointer(window, s) && s.press == Press::Page)
      SetTimer(window, kPageTimer, kScrollFirstRepeat, nullptr);
    return 0;
  }
  case WM_MOUSEMOVE:
    if (s.press == Press::Thumb) {
      const int to = PositionAt(LayoutOf(window, s), s, PointOf(lParam).x - s.grab);
      if (to != s.pos) {
        MoveTo(window, s, to);
        Scroll(window, TB_THUMBTRACK, s.pos);
      }
    } else if (s.press == Press::Page) {
      s.pointer = PointOf(lParam).x;
    }
    return 0;
  case WM_TIMER:
    if (wParam == kPageTimer) {
      if (s.press == Press::Page) {
        SetTimer(window, kPageTimer, kScrollRepeat, nullptr);
        PageTowardsPointer(window, s);
      } else {
        KillTimer(window, kPageTimer);
      }
      return 0;
    }
    break;
  case WM_LBUTTONUP:
    if (s.press != Press::None)
      EndPress(window, s);
    return 0;
  case WM_CAPTURECHANGED:
  case WM_CANCELMODE:
    if (s.press != Press::None && reinterpret_cast<HWND>(lParam) != window)
      EndPress(window, s);
    return 0;
  case WM_KEYDOWN:
    if (s.press == Press::None)
      KeyMove(window, s, wParam);
    return 0;
  case WM_KEYUP:
    if (s.keyMove && wParam != VK_SHIFT && wParam != VK_CONTROL) {
      s.keyMove = false;
      Scroll(window, TB_ENDTRACK, s.pos);
    }
    return 0;
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
    InvalidateRect(window, nullptr, TRUE);
    return 0;
  case WM_ERASEBKGND:
    return 1;
  case WM_PAINT:
    PaintTrack(window, s);
    return 0;
  default:
    break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

} // namespace

void RegisterTrackbarClass()
{
  WNDCLASS wc{};
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = TrackbarProc;
  wc.lpszClassName = "msctls_trackbar32";
  RegisterClass(&wc);
}

} // namespace win
