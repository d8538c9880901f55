// Scroll information for the control and the window bars, the window bars'
// showing and hiding with WS_VSCROLL and WS_HSCROLL, their painting in the
// frame, and the modal loop that tracks the mouse on them.
#include "platform/gdi/Gdi.h"
#include "platform/win/Controls.h"
#include "platform/win/Input.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Paint.h"
#include "platform/win/ScrollBarParts.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/Surfaces.h"
#include "platform/win/Timers.h"
#include "platform/win/WindowManager.h"
#include "platform/win/WindowObjects.h"

#include <cstdint>
#include <mutex>

namespace win {

namespace {

// These two values are the valid indexes into Window::bars. SB_CTL and SB_BOTH fail the test, so
// callers that accept them handle them separately.
bool IsWindowBar(int bar)
{
  return bar == SB_HORZ || bar == SB_VERT;
}

// Any value but SB_VERT yields WS_HSCROLL, so the bar has to be checked before it gets here.
DWORD StyleBit(int bar)
{
  return bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
}

// Works the layout out afresh from the window's present size and styles, so it is right after a
// handler has resized the window or changed its bars. Call it without the table lock: the style
// and rectangle it asks for are guarded by that lock, which is not recursive.
FrameLayout FrameOf(HWND window)
{
  RECT rect{};
  GetWindowRect(window, &rect);
  return LayoutFrame(static_cast<DWORD>(GetWindowLong(window, GWL_STYLE)),
                     static_cast<DWORD>(GetWindowLong(window, GWL_EXSTYLE)), rect.right - rect.left,
                     rect.bottom - rect.top);
}

// Sets or clears the bars' style bits; the client area follows, and the
// window hears WM_SIZE when its size changed.
void SetBarStyle(HWND window, DWORD bits, bool on)
{
  const DWORD style = static_cast<DWORD>(GetWindowLong(window, GWL_STYLE));
  const DWORD wanted = on ? (style | bits) : (style & ~bits);
  // Without this test each call would recalculate and repaint the frame, even for a bar already in
  // the wanted state.
  if (wanted == style)
    return;
  // This changes the bits alone; the SetWindowPos below, with SWP_FRAMECHANGED, makes the frame
  // and client area take them up.
  SetWindowLong(window, GWL_STYLE, static_cast<LONG>(wanted));
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

// What a bar looks like on the screen: a position that moves the thumb by
// less than a pixel changes nothing of it.
struct BarLook {
  bool shown = false;
  bool scrolls = false;
  bool enabled = false;
  ScrollPart pressed = ScrollPart::None;
  int thumbStart = 0;
  int thumbLength = 0;

  bool operator==(const BarLook&) const = default;
};

// A bar without a rectangle gets the default look, so two looks at a hidden bar compare equal and
// ask for no repaint. The length along the bar comes first in LayoutScrollBar: the height for a
// vertical bar, the width for a horizontal one.
BarLook LookOf(const Window::Bar& bar, const RECT& r, bool vertical)
{
  BarLook look;
  if (IsRectEmpty(&r))
    return look;
  const ScrollLayout layout = vertical ? LayoutScrollBar(r.bottom - r.top, r.right - r.left, bar.data)
                                       : LayoutScrollBar(r.right - r.left, r.bottom - r.top, bar.data);
  look.shown = true;
  look.scrolls = ScrollRangeExceedsPage(bar.data);
  look.enabled = bar.enabled;
  look.pressed = bar.pressed;
  look.thumbStart = layout.thumbStart;
  look.thumbLength = layout.thumbLength;
  return look;
}

// One press of the mouse on a bar, from button down to release. `part` stays the part first hit,
// wherever the pointer goes; `grab` is the distance from the thumb's start to the pointer at the
// press, so the thumb does not jump to the pointer when dragged.
struct Press {
  HWND window;
  int bar;
  bool vertical;
  ScrollPart part = ScrollPart::None;
  int grab = 0;
};

// The bar's information and its layout along its rectangle, and where the
// screen point `at` lies along it.
struct BarView {
  ScrollData data;
  bool enabled = false;
  ScrollLayout layout;
  int along = 0;
};

// Taken again for each event of the tracking loop, because a scroll handler may move the window,
// change the range or hide the bar. False when the window is gone or the bar has no rectangle,
// which ends the tracking.
bool ViewBar(const Press& press, POINT at, BarView* view)
{
  RECT outer{};
  if (!GetWindowRect(press.window, &outer))
    return false;
  const FrameLayout frame = FrameOf(press.window);
  const RECT& r = press.vertical ? frame.vscroll : frame.hscroll;
  if (IsRectEmpty(&r))
    return false;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    std::shared_ptr<Window> window = FindWindowLocked(press.window);
    if (!window)
      return false;
    // Copied, so that the layout below is worked out without the lock.
    view->data = window->bars[static_cast<std::size_t>(press.bar)].data;
    view->enabled = window->bars[static_cast<std::size_t>(press.bar)].enabled;
  }
  view->layout = press.vertical ? LayoutScrollBar(r.bottom - r.top, r.right - r.left, view->data)
                                : LayoutScrollBar(r.right - r.left, r.bottom - r.top, view->data);
  // Screen point to window point to distance along the bar: with the window's top at 100, the
  // bar's top at 30 within it and the pointer at y 150, `along` is 20.
  view->along = press.vertical ? at.y - outer.top - r.top : at.x - outer.left - r.left;
  return true;
}

// Changes the bar's state under the table lock; false when the window has
// gone.
template <typename Change> bool ChangeBar(const Press& press, Change change)
{
  std::lock_guard<std::mutex> guard(TableLock());
  std::shared_ptr<Window> window = FindWindowLocked(press.window);
  if (!window)
    return false;
  change(window->bars[static_cast<std::size_t>(press.bar)]);
  return true;
}

// WM_VSCROLL or WM_HSCROLL to the window itself, lParam null. False when the
// window did not survive it.
bool Send(const Press& press, WORD code, int position = 0)
{
  // The position has 16 bits in wParam: 70000 arrives as 4464. The full value stays in the bar's
  // trackPos during a drag.
  SendMessage(press.window, press.vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(position)), 0);
  return IsWindow(press.window) != FALSE;
}

void ShowPressed(const Press& press, ScrollPart shown)
{
  // The lock is released again before the repaint, which takes it itself.
  if (ChangeBar(press, [&](Window::Bar& bar) { bar.pressed = shown; }))
    RepaintWindowBars(press.window, 1u << press.bar);
}

} // namespace

void PaintWindowBars(HDC dc, HWND handle, const FrameLayout& frame)
{
  // Both bars are copied under one lock and painted from the copies, so that no lock is held while
  // drawing.
  Window::Bar bars[2];
  {
    std::lock_guard<std::mutex> guard(TableLock());
    std::shared_ptr<Window> window = FindWindowLocked(handle);
    if (!window)
      return;
    bars[0] = window->bars[SB_HORZ];
    bars[1] = window->bars[SB_VERT];
  }
  // A bar is drawn enabled when both the window and the bar itself are.
  const bool enabled = IsWindowEnabled(handle) != FALSE;
  if (!IsRectEmpty(&frame.hscroll))
    PaintScrollBar(dc, frame.hscroll, false, bars[0].data, bars[0].pressed, enabled && bars[0].enabled);
  if (!IsRectEmpty(&frame.vscroll))
    PaintScrollBar(dc, frame.vscroll, true, bars[1].data, bars[1].pressed, enabled && bars[1].enabled);
  if (!IsRectEmpty(&frame.sizeBox))
    FillRect(dc, &frame.sizeBox, GetSysColorBrush(COLOR_BTNFACE));
}

void RepaintWindowBars(HWND window, unsigned bars)
{
  if (!IsWindowVisible(window))
    return;
  // Bars not asked for are left out by emptying their rectangles, which PaintWindowBars skips: for
  // `bars` 2, SB_VERT alone, hscroll is emptied. The size box never changes with a bar's state and
  // is left out too.
  FrameLayout frame = FrameOf(window);
  if (!(bars & (1u << SB_HORZ)))
    frame.hscroll = {};
  if (!(bars & (1u << SB_VERT)))
    frame.vscroll = {};
  frame.sizeBox = {};
  if (IsRectEmpty(&frame.vscroll) && IsRectEmpty(&frame.hscroll))
    return;
  HDC dc = GetWindowDC(window);
  if (!dc)
    return;
  PaintWindowBars(dc, window, frame);
  ReleaseDC(window, dc);
}

// Runs its own message loop and returns after the release, or earlier when the capture or the
// window is lost. Each Send may run a handler that destroys the window, so its result is checked
// before the window is used again.
void TrackWindowBar(HWND window, int bar)
{
  Press press{window, bar, bar == SB_VERT};
  const DWORD pos = GetMessagePos();
  // The words are signed: on a screen left of or above the main one, 0xFFF6 means -10, not 65526.
  const POINT start{static_cast<SHORT>(LOWORD(pos)), static_cast<SHORT>(HIWORD(pos))};
  BarView view;
  if (!ViewBar(press, start, &view) || !view.enabled || !ScrollRangeExceedsPage(view.data))
    return;
  press.part = ScrollPartAt(view.layout, view.along);
  if (press.part == ScrollPart::None)
    return;
  // With the capture, moves and the release reach this loop even when the pointer is off the bar.
  SetCapture(window);
  UINT_PTR timer = 0;
  if (press.part == ScrollPart::Thumb) {
    press.grab = view.along - view.layout.thumbStart;
    // The drag starts from the current position, so a move that leaves the thumb there sends
    // nothing.
    ChangeBar(press, [](Window::Bar& b) {
      b.data.trackPos = b.data.pos;
      b.data.tracking = true;
    });
    ShowPressed(press, ScrollPart::Thumb);
  } else {
    // An arrow or page scrolls once at the press; the timer then repeats it after a first delay.
    ShowPressed(press, press.part);
    if (!Send(press, ScrollCodeOf(press.part)))
      return;
    timer = SetTimer(nullptr, 0, kScrollFirstRepeat, nullptr);
  }
  POINT pointer = start;
  MSG msg;
  for (;;) {
    // A handler or another window may have taken the capture; the press then ends as if released.
    if (GetCapture() != window)
      break;
    if (!GetModalMessage(&msg))
      break;
    // The test of `timer` itself matters in a thumb drag, where it is 0 and would otherwise match
    // a thread timer message with id 0.
    if (msg.message == WM_TIMER && !msg.hwnd && msg.wParam == timer && timer) {
      // Setting the same id again replaces the first delay with the repeat interval.
      SetTimer(nullptr, timer, kScrollRepeat, nullptr);
      // A held part repeats while the pointer stays on it; a page stops once
      // the thumb has come to the pointer.
      if (!ViewBar(press, pointer, &view))
        break;
      // With the pointer off the part nothing is sent, but the timer keeps running, so scrolling
      // resumes when the pointer comes back.
      if (ScrollPartAt(view.layout, view.along) == press.part && !Send(press, ScrollCodeOf(press.part)))
        break;
      continue;
    }
    // The release is handled as a last move first, so the final position is that of the point
    // where the button came up.
    if (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP) {
      pointer = msg.pt;
      if (!ViewBar(press, pointer, &view))
        break;
      if (press.part == ScrollPart::Thumb) {
        const int track = ScrollTrackPosition(view.layout, view.data, view.along, press.grab);
        // Moves within the same position send no SB_THUMBTRACK.
        if (track != view.data.trackPos) {
          ChangeBar(press, [track](Window::Bar& b) { b.data.trackPos = track; });
          RepaintWindowBars(window, 1u << bar);
          if (!Send(press, SB_THUMBTRACK, track))
            break;
        }
      } else {
        ShowPressed(press, ScrollPartAt(view.layout, view.along) == press.part ? press.part : ScrollPart::None);
      }
      if (msg.message == WM_LBUTTONUP)
        break;
      continue;
    }
    // Everything else goes on to its window, so painting and other timers continue during the
    // press.
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  if (timer)
    KillTimer(nullptr, timer);
  // A capture that has meanwhile gone to another window is not taken from it.
  if (GetCapture() == window)
    ReleaseCapture();
  int final = 0;
  // Reads the last tracked position and ends the press under one lock, before the closing
  // messages, so their handlers find the bar no longer tracking.
  if (!ChangeBar(press, [&final](Window::Bar& b) {
        final = b.data.trackPos;
        b.data.tracking = false;
        b.pressed = ScrollPart::None;
      }))
    return;
  RepaintWindowBars(window, 1u << bar);
  if (press.part == ScrollPart::Thumb && !Send(press, SB_THUMBPOSITION, final))
    return;
  // SB_ENDSCROLL closes arrow, page and thumb presses alike, after SB_THUMBPOSITION in a drag.
  Send(press, SB_ENDSCROLL);
}

} // namespace win

// Returns the position after the change, as ApplyScrollInfo left it, or 0 on failure. For a window
// bar the new data is stored under the lock; showing, hiding and repainting follow once it is
// released, since they can send messages.
int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw)
{
  if (!info)
    return 0;
  if (bar == SB_CTL) {
    win::ScrollData* data = win::ControlScrollData(window);
    if (!data)
      return 0;
    win::ApplyScrollInfo(*data, *info);
    if (redraw)
      InvalidateRect(window, nullptr, FALSE);
    return data->pos;
  }
  if (!win::IsWindowBar(bar))
    return 0;
  int position = 0;
  bool show = false;
  bool enabledChanged = false;
  bool lookChanged = false;
  const bool vertical = bar == SB_VERT;
  const win::FrameLayout frame = win::FrameOf(window);
  const RECT& place = vertical ? frame.vscroll : frame.hscroll;
  {
    std::lock_guard<std::mutex> guard(win::TableLock());
    std::shared_ptr<win::Window> entry = win::FindWindowLocked(window);
    if (!entry)
      return 0;
    win::Window::Bar& b = entry->bars[static_cast<std::size_t>(bar)];
    // Both looks use the same rectangle, so a difference comes from the bar's state and not from
    // the frame.
    const win::BarLook before = win::LookOf(b, place, vertical);
    win::ApplyScrollInfo(b.data, *info);
    b.known = true;
    position = b.data.pos;
    const bool scrolls = win::ScrollRangeExceedsPage(b.data);
    // With SIF_POS alone the bar stays as it is. With a range of 0 to 99 and a page of 100 there
    // is nothing to scroll, so it is hidden, or kept and disabled under SIF_DISABLENOSCROLL.
    show = (entry->style & win::StyleBit(bar)) != 0;
    if (info->fMask & (SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL)) {
      // A bar with nothing to scroll goes, unless SIF_DISABLENOSCROLL keeps
      // it showing, disabled.
      show = scrolls || (info->fMask & SIF_DISABLENOSCROLL);
      enabledChanged = b.enabled != scrolls;
      b.enabled = scrolls;
    }
    lookChanged = !(win::LookOf(b, place, vertical) == before);
  }
  const bool had = (GetWindowLong(window, GWL_STYLE) & win::StyleBit(bar)) != 0;
  // A style change repaints the frame itself. Otherwise a bar that turned enabled or disabled is
  // repainted even without `redraw`, and one that looks the same is not.
  if (show != had)
    win::SetBarStyle(window, win::StyleBit(bar), show);
  else if ((redraw || enabledChanged) && lookChanged)
    win::InvalidateWindowBar(window, bar);
  return position;
}

BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info)
{
  if (!info)
    return FALSE;
  if (bar == SB_CTL) {
    const win::ScrollData* data = win::ControlScrollData(window);
    if (!data)
      return FALSE;
    win::ReadScrollInfo(*data, *info);
    return TRUE;
  }
  if (!win::IsWindowBar(bar))
    return FALSE;
  std::lock_guard<std::mutex> guard(win::TableLock());
  std::shared_ptr<win::Window> entry = win::FindWindowLocked(window);
  if (!entry)
    return FALSE;
  const win::Window::Bar& b = entry->bars[static_cast<std::size_t>(bar)];
  // A window that never had this bar has no information for it.
  if (!b.known && !(entry->style & win::StyleBit(bar)))
    return FALSE;
  win::ReadScrollInfo(b.data, *info);
  return TRUE;
}

int SetScrollPos(HWND window, int bar, int position, BOOL redraw)
{
  // Read before the change, as SetScrollInfo returns the new position.
  const int old = GetScrollPos(window, bar);
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, position, 0};
  SetScrollInfo(window, bar, &info, redraw);
  return old;
}

int GetScrollPos(HWND window, int bar)
{
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  // 0 stands for failure as well as for position 0; GetScrollInfo tells them apart.
  return GetScrollInfo(window, bar, &info) ? info.nPos : 0;
}

BOOL SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL redraw)
{
  // Checked beforehand because SetScrollInfo's 0 may be a failure or a real position.
  if (bar == SB_CTL ? !win::ControlScrollData(window) : (!win::IsWindowBar(bar) || !IsWindow(window)))
    return FALSE;
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, minimum, maximum, 0, 0, 0};
  SetScrollInfo(window, bar, &info, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND window, int bar, int* minimum, int* maximum)
{
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
  // On failure the caller's values are left untouched; either pointer may be null.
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
  if (bar == SB_CTL)
    return ShowWindow(window, show ? SW_SHOW : SW_HIDE) >= 0 ? TRUE : FALSE;
  if (!win::IsWindowBar(bar) && bar != SB_BOTH)
    return FALSE;
  {
    std::lock_guard<std::mutex> guard(win::TableLock());
    std::shared_ptr<win::Window> entry = win::FindWindowLocked(window);
    if (!entry)
      return FALSE;
    // Marked even when hiding, so that GetScrollInfo answers for the bar from now on.
    for (int b : {SB_HORZ, SB_VERT}) {
      if (bar == SB_BOTH || bar == b)
        entry->bars[static_cast<std::size_t>(b)].known = true;
    }
  }
  const DWORD bits = bar == SB_BOTH ? (WS_VSCROLL | WS_HSCROLL) : win::StyleBit(bar);
  win::SetBarStyle(window, bits, show != FALSE);
  return TRUE;
}
