// Frame layout, WM_NCCALCSIZE, hit testing and the non-client mouse: moving
// and sizing loops and the caption buttons.
#include "platform/win/Geometry.h"

#include "platform/base/Threads.h"
#include "platform/gdi/Icons.h"
#include "platform/win/Input.h"
#include "platform/win/Menus.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/WindowManager.h"
#include "platform/win/WindowObjects.h"
#include "platform/win/WindowTree.h"

#include <algorithm>
#include <climits>

namespace win {

namespace {

// Works out where the parts of a window's frame lie and turns mouse presses on them into moving,
// sizing and commands. LayoutFrame computes the layout from styles and a size, and the
// WM_NCCALCSIZE answer, HitTest and AdjustWindowRectEx read its result. A press on the caption,
// its buttons or a sizing border becomes a WM_SYSCOMMAND, which DefaultFrames then carries out.
// Both mouse loops run on ButtonLoop, which holds the capture while messages go on being
// dispatched, so the window can vanish during either. RecalculateClient stores the client
// rectangle under the table lock, but lets go of the lock while it asks the window.
int BorderOf(DWORD style, DWORD exStyle)
{
  if (style & WS_THICKFRAME)
    return GetSystemMetrics(SM_CXFRAME);
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so this comparison holds only for
  // WS_DLGFRAME without WS_BORDER. A captioned window without the other frame styles falls through
  // to the thin border.
  if ((exStyle & WS_EX_DLGMODALFRAME) || (style & WS_CAPTION) == WS_DLGFRAME)
    return GetSystemMetrics(SM_CXDLGFRAME);
  return (style & WS_BORDER) ? GetSystemMetrics(SM_CXBORDER) : 0;
}

int EdgeOf(DWORD exStyle)
{
  // The two edges add up: with both styles the client area is set in by SM_CXEDGE plus SM_CXBORDER
  // on each side.
  return ((exStyle & WS_EX_CLIENTEDGE) ? GetSystemMetrics(SM_CXEDGE) : 0) +
         ((exStyle & WS_EX_STATICEDGE) ? GetSystemMetrics(SM_CXBORDER) : 0);
}

int CaptionOf(DWORD style, DWORD exStyle)
{
  // Both bits must be set. A plain non-zero test would give a caption to a window that has only
  // WS_BORDER.
  if ((style & WS_CAPTION) != WS_CAPTION)
    return 0;
  return GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
}

POINT Unpack(LPARAM lParam)
{
  // The SHORT casts keep the sign, because points left of or above the primary screen are
  // negative: a low word of 0xFFF6 means -10, not 65526.
  return {static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lParam))),
          static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lParam)))};
}

struct Styles {
  DWORD style = 0;
  DWORD exStyle = 0;
};

Styles StylesOf(HWND window)
{
  return {static_cast<DWORD>(GetWindowLong(window, GWL_STYLE)), static_cast<DWORD>(GetWindowLong(window, GWL_EXSTYLE))};
}

// The window's frame and the point in window coordinates.
FrameLayout FrameAt(HWND window, POINT screen, POINT* local)
{
  RECT rect{};
  GetWindowRect(window, &rect);
  const Styles styles = StylesOf(window);
  *local = {screen.x - rect.left, screen.y - rect.top};
  // Only the size is passed on, so the layout starts at 0,0 and can be compared with *local
  // directly.
  return LayoutFrame(styles.style, styles.exStyle, rect.right - rect.left, rect.bottom - rect.top);
}

LRESULT HitTest(HWND window, POINT screen)
{
  POINT p{};
  const FrameLayout frame = FrameAt(window, screen, &p);
  RECT outer{};
  GetWindowRect(window, &outer);
  // Moved to the origin, the rectangle has its width and height as right and bottom, in the same
  // coordinates as p.
  OffsetRect(&outer, -outer.left, -outer.top);
  if (!PtInRect(&outer, p))
    return HTNOWHERE;
  if (PtInRect(&frame.client, p))
    return HTCLIENT;
  const int b = frame.border;
  // The far sides use >= because a rectangle's right and bottom lie just outside it. With a border
  // of 4 and a width of 100, the side strips are x 0 to 3 and x 96 to 99.
  const bool inBorder = p.x < b || p.y < b || p.x >= outer.right - b || p.y >= outer.bottom - b;
  if (inBorder) {
    if (!frame.sizing)
      return HTBORDER;
    // Corners reach a little way along each side.
    const int corner = GetSystemMetrics(SM_CXSMICON);
    const bool left = p.x < corner;
    const bool right = p.x >= outer.right - corner;
    const bool top = p.y < corner;
    const bool bottom = p.y >= outer.bottom - corner;
    // On the top and bottom strips a corner is measured along x, on the side strips along y. With
    // a border of 4 and a corner of 16, (10, 2) and (2, 10) both give HTTOPLEFT, while (20, 2)
    // gives HTTOP. In a window narrower than two corners the left one wins, being tested first.
    if (p.y < b || p.y >= outer.bottom - b) {
      const bool atTop = p.y < b;
      if (left)
        return atTop ? HTTOPLEFT : HTBOTTOMLEFT;
      if (right)
        return atTop ? HTTOPRIGHT : HTBOTTOMRIGHT;
      return atTop ? HTTOP : HTBOTTOM;
    }
    // The top and bottom strips have returned by now, so a point that is not in the left strip
    // must be in the right one.
    const bool atLeft = p.x < b;
    if (top)
      return atLeft ? HTTOPLEFT : HTTOPRIGHT;
    if (bottom)
      return atLeft ? HTBOTTOMLEFT : HTBOTTOMRIGHT;
    return atLeft ? HTLEFT : HTRIGHT;
  }
  if (PtInRect(&frame.vscroll, p))
    return HTVSCROLL;
  if (PtInRect(&frame.hscroll, p))
    return HTHSCROLL;
  if (PtInRect(&frame.sizeBox, p))
    return frame.sizing ? HTBOTTOMRIGHT : HTBORDER; // sizes the window from its corner
  // The buttons and the icon lie inside the caption, so they are tried before the answer falls
  // back to HTCAPTION.
  if (PtInRect(&frame.caption, p)) {
    if (PtInRect(&frame.close, p))
      return HTCLOSE;
    if (PtInRect(&frame.maximize, p))
      return HTMAXBUTTON;
    if (PtInRect(&frame.minimize, p))
      return HTMINBUTTON;
    if (PtInRect(&frame.icon, p))
      return HTSYSMENU;
    return HTCAPTION;
  }
  // What remains is mainly the strip of the client edges, which neither sizes nor scrolls.
  return HTBORDER;
}

// A modal loop that ends with the left button's release; WM_QUIT ends it
// too and is posted again for the loop around it. `track` sees each mouse
// point on the screen and whether the button was released there.
template <typename Track> void ButtonLoop(HWND window, Track track)
{
  SetCapture(window);
  MSG msg;
  for (;;) {
    // Checked before each wait: a handler dispatched below may have given the capture to another
    // window, and then the loop ends without a further call to track.
    if (GetCapture() != window)
      break;
    if (!GetModalMessage(&msg))
      break;
    // These two messages are used up here and not dispatched, so the window's own procedure does
    // not see them during the loop.
    if (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP) {
      const bool released = msg.message == WM_LBUTTONUP;
      // The release point goes to track as well, so the last position counts before the loop ends.
      // A false answer ends the loop early.
      if (!track(msg.pt, released) || released)
        break;
      continue;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
      // The INT_MIN pair marks a cancel. MoveSizeLoop answers it by putting the starting rectangle
      // back, and TrackCaptionButton by counting the button as not pressed.
      track(POINT{INT_MIN, INT_MIN}, false);
      break;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  // Released only if still held here; otherwise this would take the capture from whichever window
  // has it now.
  if (GetCapture() == window)
    ReleaseCapture();
}

// Moving (edge 0) or sizing from an edge, the hit code's side.
void MoveSizeLoop(HWND window, LRESULT edge)
{
  RECT start{};
  GetWindowRect(window, &start);
  // SetWindowPos places a child in its parent's client coordinates, so the starting rectangle is
  // mapped from the screen, both corners at once. A top-level window stays in screen coordinates.
  HWND parent = (GetWindowLong(window, GWL_STYLE) & WS_CHILD) ? GetParent(window) : nullptr;
  if (parent)
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&start), 2);
  // Movement is measured from where the last message taken from the queue was, so the window keeps
  // its offset to the pointer and does not jump to it.
  const DWORD pos = GetMessagePos();
  const POINT origin{static_cast<SHORT>(LOWORD(pos)), static_cast<SHORT>(HIWORD(pos))};
  // Asked once before the loop, so WM_GETMINMAXINFO is not sent again for each mouse move.
  const MINMAXINFO limits = QueryMinMax(window);
  const bool left = edge == HTLEFT || edge == HTTOPLEFT || edge == HTBOTTOMLEFT;
  const bool right = edge == HTRIGHT || edge == HTTOPRIGHT || edge == HTBOTTOMRIGHT;
  const bool top = edge == HTTOP || edge == HTTOPLEFT || edge == HTTOPRIGHT;
  const bool bottom = edge == HTBOTTOM || edge == HTBOTTOMLEFT || edge == HTBOTTOMRIGHT;
  ButtonLoop(window, [&](POINT at, bool) {
    // Each point is applied to the starting rectangle, not to the last one. Otherwise a drag past
    // a size limit would leave the edge out of step with the pointer on the way back.
    RECT r = start;
    if (at.x != INT_MIN) {
      const long long dx = static_cast<long long>(at.x) - origin.x;
      const long long dy = static_cast<long long>(at.y) - origin.y;
      // Sums are made in 64 bits and held to the signed 16-bit range, so far points cannot
      // overflow a LONG. When moving, it is the distance that is held, not the final position.
      auto shift = [](LONG v, long long d) { return static_cast<LONG>(std::clamp<long long>(v + d, -32768, 32767)); };
      if (edge == HTCAPTION) {
        OffsetRect(&r, shift(0, dx), shift(0, dy));
      } else {
        if (left)
          r.left = shift(r.left, dx);
        if (right)
          r.right = shift(r.right, dx);
        if (top)
          r.top = shift(r.top, dy);
        if (bottom)
          r.bottom = shift(r.bottom, dy);
        // Held to the track sizes with the opposite side fixed.
        const LONG width = std::clamp<LONG>(r.right - r.left, limits.ptMinTrackSize.x, limits.ptMaxTrackSize.x);
        const LONG height = std::clamp<LONG>(r.bottom - r.top, limits.ptMinTrackSize.y, limits.ptMaxTrackSize.y);
        if (left)
          r.left = r.right - width;
        else
          r.right = r.left + width;
        if (top)
          r.top = r.bottom - height;
        else
          r.bottom = r.top + height;
      }
    }
    SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // The move sends messages whose handlers may destroy the window, and the loop must not go on
    // with a dead handle.
    return IsWindow(window) != FALSE;
  });
}

// A caption button works as a push button: the command goes when the button
// is released over it.
void TrackCaptionButton(HWND window, LRESULT hit, WPARAM command)
{
  bool pressed = false;
  ButtonLoop(window, [&](POINT at, bool released) {
    // Each call overwrites the last, so sliding off the button and back still counts. If the loop
    // ends without a release, pressed stays false.
    pressed = released && at.x != INT_MIN && HitTest(window, at) == hit;
    return true;
  });
  // Sent after the loop, once the capture is given back, because the command may close the window
  // or change its size.
  if (pressed && IsWindow(window))
    SendMessage(window, WM_SYSCOMMAND, command, 0);
}

} // namespace

FrameLayout LayoutFrame(DWORD style, DWORD exStyle, int width, int height)
{
  FrameLayout frame;
  frame.border = BorderOf(style, exStyle);
  frame.sizing = (style & WS_THICKFRAME) != 0;
  // The rectangle shrinks from the outside in: border, caption, client edges, then bars. Negative
  // sizes count as zero.
  RECT inner{0, 0, std::max(width, 0), std::max(height, 0)};
  auto deflate = [&inner](int by) {
    inner.left += by;
    inner.top += by;
    inner.right -= by;
    inner.bottom -= by;
  };
  deflate(frame.border);
  if (const int caption = CaptionOf(style, exStyle)) {
    frame.caption = {inner.left, inner.top, inner.right, inner.top + caption};
    inner.top += caption;
    if (style & WS_SYSMENU) {
      // With a caption 19 high that ends at x 200, w is 16: close spans 182 to 198, maximize 164
      // to 180 and minimize 148 to 164, each 15 high.
      const int w = caption - 3;
      const int top = frame.caption.top + 2;
      const int bottom = frame.caption.bottom - 2;
      frame.close = {frame.caption.right - 2 - w, top, frame.caption.right - 2, bottom};
      LONG next = frame.close.left - 2;
      if (!(exStyle & WS_EX_TOOLWINDOW)) {
        if (style & WS_MAXIMIZEBOX) {
          frame.maximize = {next - w, top, next, bottom};
          // Moves on only when there is a maximize button, so without one the minimize button
          // takes its place.
          next = frame.maximize.left;
        }
        if (style & WS_MINIMIZEBOX)
          frame.minimize = {next - w, top, next, bottom};
        frame.icon = {frame.caption.left, frame.caption.top, frame.caption.left + caption, frame.caption.bottom};
      }
    }
  }
  deflate(EdgeOf(exStyle));
  // A window smaller than its frame would leave right below left here; it gets an empty client
  // area instead of a negative one.
  inner.right = std::max(inner.right, inner.left);
  inner.bottom = std::max(inner.bottom, inner.top);
  frame.content = inner;
  // The window bars sit inside the client edges along the right and the
  // bottom, each only where it fits whole across.
  const int barWidth = GetSystemMetrics(SM_CXVSCROLL);
  const int barHeight = GetSystemMetrics(SM_CYHSCROLL);
  // Both bars are judged before either takes its space, so one cannot stop the other from fitting.
  const bool vertical = (style & WS_VSCROLL) && inner.right - inner.left >= barWidth;
  const bool horizontal = (style & WS_HSCROLL) && inner.bottom - inner.top >= barHeight;
  if (vertical)
    inner.right -= barWidth;
  if (horizontal)
    inner.bottom -= barHeight;
  // Placed after both cuts, so the bars stop short of the shared corner. An inner area of 200 by
  // 100 with bars of 17 leaves a client of 183 by 83 and a box of 17 by 17.
  if (vertical)
    frame.vscroll = {inner.right, inner.top, inner.right + barWidth, inner.bottom};
  if (horizontal)
    frame.hscroll = {inner.left, inner.bottom, inner.right, inner.bottom + barHeight};
  if (vertical && horizontal)
    frame.sizeBox = {inner.right, inner.bottom, inner.right + barWidth, inner.bottom + barHeight};
  frame.client = inner;
  return frame;
}

void RecalculateClient(HWND handle)
{
  RECT rect{};
  {
    // The lock covers only the copy. It is a plain std::mutex, and code run by the message below
    // may need it, so holding it across SendMessage could deadlock.
    std::lock_guard<std::mutex> guard(TableLock());
    std::shared_ptr<Window> window = FindWindowLocked(handle);
    if (!window)
      return;
    rect = window->rect;
  }
  RECT proposed = rect;
  SendMessage(handle, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&proposed));
  std::lock_guard<std::mutex> guard(TableLock());
  std::shared_ptr<Window> window = FindWindowLocked(handle);
  // The window may have gone or changed its rectangle while it answered. An answer for an old
  // rectangle is dropped.
  if (!window || !EqualRect(&window->rect, &rect))
    return;
  // Held inside the window, whatever the handler answered.
  const LONG width = rect.right - rect.left;
  const LONG height = rect.bottom - rect.top;
  RECT client{proposed.left - rect.left, proposed.top - rect.top, proposed.right - rect.left,
              proposed.bottom - rect.top};
  // Left and top come first because they are the lower bounds for right and bottom. In a window
  // 200 wide, an answer of -10 to 250 is stored as 0 to 200.
  client.left = std::clamp<LONG>(client.left, 0, width);
  client.top = std::clamp<LONG>(client.top, 0, height);
  client.right = std::clamp<LONG>(client.right, client.left, width);
  client.bottom = std::clamp<LONG>(client.bottom, client.top, height);
  window->client = client;
  ClipUpdateLocked(*window);
}

bool DefaultFrames(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
  switch (message) {
  case WM_NCCALCSIZE: {
    // wParam need not be looked at: in its TRUE form lParam points to a structure that begins with
    // the same RECT.
    auto* rect = reinterpret_cast<RECT*>(lParam);
    if (rect) {
      const Styles styles = StylesOf(window);
      const FrameLayout frame =
          LayoutFrame(styles.style, styles.exStyle, rect->right - rect->left, rect->bottom - rect->top);
      *rect = {rect->left + frame.client.left, rect->top + frame.client.top, rect->left + frame.client.right,
               rect->top + frame.client.bottom};
    }
    *result = 0;
    return true;
  }
  case WM_NCHITTEST:
    *result = HitTest(window, Unpack(lParam));
    return true;
  case WM_NCLBUTTONDOWN:
    *result = 0;
    switch (wParam) {
    case HTCAPTION:
      SendMessage(window, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
      return true;
    case HTCLOSE:
      TrackCaptionButton(window, HTCLOSE, SC_CLOSE);
      return true;
    case HTMINBUTTON:
      TrackCaptionButton(window, HTMINBUTTON, SC_MINIMIZE);
      return true;
    case HTMAXBUTTON:
      TrackCaptionButton(window, HTMAXBUTTON, IsZoomed(window) ? SC_RESTORE : SC_MAXIMIZE);
      return true;
    case HTVSCROLL:
    case HTHSCROLL:
      TrackWindowBar(window, wParam == HTVSCROLL ? SB_VERT : SB_HORZ);
      return true;
    case HTSYSMENU:
      TrackSystemMenu(window);
      return true;
    default:
      // The hit codes HTLEFT to HTBOTTOMRIGHT become 1 to 8 in the low four bits: HTTOP, 12, is
      // sent as SC_SIZE + 3. The SC_SIZE case below turns it back.
      if (static_cast<LRESULT>(wParam) >= HTLEFT && static_cast<LRESULT>(wParam) <= HTBOTTOMRIGHT)
        SendMessage(window, WM_SYSCOMMAND, SC_SIZE + (wParam - HTLEFT + 1), lParam);
      return true;
    }
  case WM_NCLBUTTONDBLCLK:
    *result = 0;
    // Quick presses on a bar each count as a press.
    if (wParam == HTVSCROLL || wParam == HTHSCROLL) {
      TrackWindowBar(window, wParam == HTVSCROLL ? SB_VERT : SB_HORZ);
      return true;
    }
    if (wParam == HTCAPTION && (GetWindowLong(window, GWL_STYLE) & WS_MAXIMIZEBOX))
      SendMessage(window, WM_SYSCOMMAND, IsZoomed(window) ? SC_RESTORE : SC_MAXIMIZE, lParam);
    return true;
  case WM_SYSCHAR:
    *result = 0;
    if (wParam == ' ') {
      // Alt+Space in a control opens the menu of the window around it.
      HWND top = window;
      while (top && (GetWindowLong(top, GWL_STYLE) & WS_CHILD))
        top = GetParent(top);
      if (top)
        SendMessage(top, WM_SYSCOMMAND, SC_KEYMENU, ' ');
    }
    return true;
  case WM_SYSCOMMAND:
    *result = 0;
    // The low four bits carry details such as the sizing edge, so they are masked off before the
    // command is compared.
    switch (wParam & 0xFFF0) {
    case SC_CLOSE:
      SendMessage(window, WM_CLOSE, 0, 0);
      return true;
    case SC_MINIMIZE:
      ShowWindow(window, SW_MINIMIZE);
      return true;
    case SC_MAXIMIZE:
      ShowWindow(window, SW_SHOWMAXIMIZED);
      return true;
    case SC_RESTORE:
      ShowWindow(window, SW_RESTORE);
      return true;
    case SC_MOVE:
      if (!IsZoomed(window) && !IsIconic(window))
        MoveSizeLoop(window, HTCAPTION);
      return true;
    case SC_SIZE:
      // Only 1 to 8 name an edge; a bare SC_SIZE carries 0 and starts no loop.
      if (!IsZoomed(window) && !IsIconic(window) && (wParam & 0xF) >= 1 && (wParam & 0xF) <= 8)
        MoveSizeLoop(window, HTLEFT + static_cast<LRESULT>(wParam & 0xF) - 1);
      return true;
    case SC_KEYMENU:
      // Alt+Space; there is no menu bar for other keys to open.
      if (lParam == ' ')
        TrackSystemMenu(window);
      return true;
    default:
      return true;
    }
  default:
    return false;
  }
}

} // namespace win

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD exStyle)
{
  if (!rect)
    return FALSE;
  // The frame of a window large enough for any client area.
  constexpr int kLarge = 10000;
  // As on Windows, the window bars are the caller's to allow for.
  const win::FrameLayout frame = win::LayoutFrame(style & ~(WS_VSCROLL | WS_HSCROLL), exStyle, kLarge, kLarge);
  rect->left -= frame.client.left;
  rect->top -= frame.client.top;
  rect->right += kLarge - frame.client.right;
  rect->bottom += kLarge - frame.client.bottom;
  return TRUE;
}
