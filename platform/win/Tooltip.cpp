// The tooltip control: tools (a window and a rectangle in it, with a text)
// and a tip window that shows the text of the tool the pointer rests on. The
// tool's window relays its mouse messages; the tip shows after the pointer
// has rested, follows to another tool after a short delay, and hides when
// the pointer leaves, a button goes down, or it has shown long enough. The
// tip never activates and never takes the focus or the capture, so a window
// that holds the capture while it relays keeps it.
#include "platform/base/ResourceTable.h"
#include "platform/base/Resources.h"
#include "platform/win/CommonControlHelpers.h"
#include "platform/win/ControlState.h"
#include "platform/win/Input.h"
#include "platform/win/Paint.h"
#include "platform/win/Surfaces.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/Timers.h"
#include "platform/win/WindowTree.h"

#include <algorithm>
#include <string>
#include <vector>

namespace win {

namespace {

constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;
constexpr UINT_PTR kWatchTimer = 3;
constexpr UINT kWatchInterval = 100;
// Room for the pointer between it and the tip below it.
constexpr int kBelowPointer = 20;
constexpr int kPadding = 3;

struct Tool {
  HWND window;
  UINT_PTR id;
  UINT flags;
  RECT rect;
  std::string text;
};

struct TipState {
  std::vector<Tool> tools;
  int current = -1;    // the tool under the pointer
  int shown = -1;      // the tool whose tip shows
  bool quiet = false;  // a press or the time out: no tip until another tool
  bool recent = false; // a tip showed on the last tool, so the next follows soon
};
using TipStates = ControlStates<TipState>;

bool Hits(const Tool& tool, HWND window, POINT at)
{
  if (tool.window != window && !((tool.flags & TTF_IDISHWND) && reinterpret_cast<HWND>(tool.id) == window))
    return false;
  if (tool.flags & TTF_IDISHWND) {
    RECT client{};
    GetClientRect(window, &client);
    return PtInRect(&client, at) != FALSE;
  }
  return PtInRect(&tool.rect, at) != FALSE;
}

int ToolAt(const TipState& s, HWND window, POINT at)
{
  for (std::size_t i = 0; i < s.tools.size(); ++i) {
    if (Hits(s.tools[i], window, at))
      return static_cast<int>(i);
  }
  return -1;
}

bool RelaysFor(const TipState& s, HWND window)
{
  return std::any_of(s.tools.begin(), s.tools.end(), [window](const Tool& t) {
    return t.window == window || ((t.flags & TTF_IDISHWND) && reinterpret_cast<HWND>(t.id) == window);
  });
}

HFONT TipFont()
{
  return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void Hide(HWND tip, TipState& s)
{
  KillTimer(tip, kPopTimer);
  KillTimer(tip, kWatchTimer);
  if (s.shown >= 0) {
    s.shown = -1;
    SetWindowPos(tip, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// The tool under the pointer now, from the pointer's own position.
int ToolUnderPointer(const TipState& s)
{
  if (s.current < 0)
    return -1;
  POINT at{};
  GetCursorPos(&at);
  HWND window = s.tools[static_cast<std::size_t>(s.current)].window;
  if (!IsWindow(window))
    return -1;
  ScreenToClient(window, &at);
  return Hits(s.tools[static_cast<std::size_t>(s.current)], window, at) ? s.current : -1;
}

void Show(HWND tip, TipState& s)
{
  if (s.current < 0 || ToolUnderPointer(s) != s.current) {
    s.current = -1;
    return;
  }
  const std::string& text = s.tools[static_cast<std::size_t>(s.current)].text;
  RECT area{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, TipFont());
  RECT size{0, 0, 0, 0};
  DrawText(screen, text.c_str(), static_cast<int>(text.size()), &size, DT_CALCRECT | DT_NOPREFIX);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  const int areaWidth = area.right - area.left;
  const int areaHeight = area.bottom - area.top;
  const int width = std::min<int>(size.right + 2 * (kPadding + 1), areaWidth);
  const int height = std::min<int>(size.bottom + 2 * (kPadding + 1) - 2, areaHeight);
  POINT at{};
  GetCursorPos(&at);
  int x = std::clamp<int>(at.x, area.left, area.right - width);
  int y = at.y + kBelowPointer;
  if (y + height > area.bottom)
    y = at.y - height - 2;
  y = std::clamp<int>(y, area.top, area.bottom - height);
  s.shown = s.current;
  s.recent = true;
  // The tip's window text is the text it shows.
  SetWindowText(tip, text.c_str());
  SetWindowPos(tip, HWND_TOPMOST, x, y, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  InvalidateRect(tip, nullptr, TRUE);
  SetTimer(tip, kPopTimer, kTipAutoPop, nullptr);
  SetTimer(tip, kWatchTimer, kWatchInterval, nullptr);
}

void PointerAt(HWND tip, TipState& s, HWND window, POINT at)
{
  const int tool = ToolAt(s, window, at);
  if (tool == s.current) {
    // Resting starts again with every move until the tip shows.
    if (tool >= 0 && s.shown < 0 && !s.quiet)
      SetTimer(tip, kShowTimer, s.recent ? kTipReshow : kTipInitial, nullptr);
    return;
  }
  const bool wasShowing = s.shown >= 0;
  s.current = tool;
  s.quiet = false;
  Hide(tip, s);
  if (tool < 0) {
    KillTimer(tip, kShowTimer);
    s.recent = false;
    return;
  }
  s.recent = wasShowing;
  SetTimer(tip, kShowTimer, s.recent ? kTipReshow : kTipInitial, nullptr);
}

std::string ToolText(const TOOLINFO& info)
{
  if (!info.lpszText)
    return {};
  if (IS_INTRESOURCE(info.lpszText)) {
    char buffer[1024];
    const int n = LoadString(info.hinst, static_cast<UINT>(reinterpret_cast<std::uintptr_t>(info.lpszText)), buffer,
                             sizeof buffer);
    return std::string(buffer, static_cast<std::size_t>(std::max(n, 0)));
  }
  return info.lpszText;
}

void PaintTip(HWND tip, const TipState& s)
{
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(tip, &paint);
  if (!dc)
    return;
  RECT client{};
  GetClientRect(tip, &client);
  FrameWith(dc, client, COLOR_INFOTEXT);
  RECT inside = Inset(client, 1, 1);
  FillWith(dc, inside, COLOR_INFOBK);
  if (s.shown >= 0) {
    const std::string& text = s.tools[static_cast<std::size_t>(s.shown)].text;
    HGDIOBJ old = SelectObject(dc, TipFont());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    RECT r = Inset(inside, kPadding, kPadding - 1);
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, old);
  }
  EndPaint(tip, &paint);
}

LRESULT TooltipProc(HWND tip, UINT message, WPARAM wParam, LPARAM lParam)
{
  const std::shared_ptr<TipState> state = TipStates::ForMessage(tip, message);
  if (message == WM_NCCREATE) {
    // A tip floats above everything and stays off the task bar.
    SetWindowLong(tip, GWL_EXSTYLE,
                  static_cast<LONG>(GetWindowLong(tip, GWL_EXSTYLE) | WS_EX_TOPMOST | WS_EX_TOOLWINDOW));
    SetWindowLong(tip, GWL_STYLE, static_cast<LONG>((GetWindowLong(tip, GWL_STYLE) & ~WS_CHILD) | WS_POPUP));
  }
  if (!state || message == WM_NCCREATE || message == WM_NCDESTROY)
    return DefWindowProc(tip, message, wParam, lParam);
  TipState& s = *state;
  switch (message) {
  case TTM_ADDTOOL: {
    const auto* info = reinterpret_cast<const TOOLINFO*>(lParam);
    if (!info || !info->hwnd)
      return FALSE;
    s.tools.push_back({info->hwnd, info->uId, info->uFlags, info->rect, ToolText(*info)});
    return TRUE;
  }
  case TTM_RELAYEVENT: {
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (!msg || !RelaysFor(s, msg->hwnd))
      return 0;
    switch (msg->message) {
    case WM_MOUSEMOVE:
      PointerAt(tip, s, msg->hwnd, PointOf(msg->lParam));
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
      KillTimer(tip, kShowTimer);
      Hide(tip, s);
      s.quiet = true;
      break;
    default:
      break;
    }
    return 0;
  }
  case WM_TIMER:
    switch (wParam) {
    case kShowTimer:
      KillTimer(tip, kShowTimer);
      if (!s.quiet)
        Show(tip, s);
      return 0;
    case kPopTimer:
      Hide(tip, s);
      s.quiet = true;
      return 0;
    case kWatchTimer:
      // The pointer may leave without a relayed move: its window stops
      // hearing of it once it is outside.
      if (s.shown >= 0 && ToolUnderPointer(s) != s.shown) {
        Hide(tip, s);
        s.current = -1;
        s.recent = false;
      }
      return 0;
    default:
      break;
    }
    break;
  case WM_MOUSEACTIVATE:
    return MA_NOACTIVATE;
  case WM_NCHITTEST:
    return HTTRANSPARENT;
  case WM_ERASEBKGND:
    return 1;
  case WM_PAINT:
    PaintTip(tip, s);
    return 0;
  default:
    break;
  }
  return DefWindowProc(tip, message, wParam, lParam);
}

} // namespace

void RegisterTooltipClass()
{
  WNDCLASS wc{};
  wc.style = CS_GLOBALCLASS | CS_SAVEBITS;
  wc.lpfnWndProc = TooltipProc;
  wc.lpszClassName = "tooltips_class32";
  RegisterClass(&wc);
}

} // namespace win
