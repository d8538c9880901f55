// The tab control: a row of tabs over a raised pane. Tabs that do not fit
// the width wrap into more rows; the rows turn round so that the chosen
// tab's row touches the pane and the chosen tab joins it, as in a single
// row. A click or an arrow key asks the parent with TCN_SELCHANGING (a
// non-zero answer keeps the current tab) and then tells it TCN_SELCHANGE.
#include "platform/win/CommonControlHelpers.h"
#include "platform/win/ControlState.h"
#include "platform/win/Input.h"
#include "platform/win/Paint.h"
#include "platform/win/Surfaces.h"

#include <algorithm>
#include <string>
#include <vector>

namespace win {

namespace {

// Room above the first row, the padding beside a tab's text, the pane's
// frame and the gap inside it.
constexpr int kTop = 2;
constexpr int kTextPadding = 6;
constexpr int kPaneInset = 4;
constexpr int kMinTabWidth = 40;

struct TabState {
  std::vector<std::string> texts;
  int current = -1;
  HFONT font = nullptr;
};
using TabStates = ControlStates<TabState>;

HFONT FontOf(const TabState& s)
{
  return s.font ? s.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

struct TabLayout {
  int tabHeight = 0;
  int rows = 0;
  std::vector<RECT> tabs; // in the order of the items, where each is drawn
};

// Painting, hit-testing and the display area all come from here, so a click
// lands on the tab drawn under it whichever row is shown where.
TabLayout LayoutOf(HWND window, const TabState& s)
{
  TabLayout l;
  RECT client{};
  GetClientRect(window, &client);
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, FontOf(s));
  TEXTMETRIC tm{};
  GetTextMetrics(screen, &tm);
  l.tabHeight = tm.tmHeight + 7;
  const int usable = std::max<int>(kMinTabWidth, client.right - 4);
  int x = 2;
  int row = 0;
  // First the wrapping, with each tab's row in its top for now.
  l.tabs.reserve(s.texts.size());
  for (const std::string& text : s.texts) {
    RECT size{0, 0, 0, 0};
    DrawText(screen, text.c_str(), static_cast<int>(text.size()), &size, DT_CALCRECT | DT_SINGLELINE);
    const int width = std::clamp<int>(size.right + 2 * kTextPadding, kMinTabWidth, usable);
    if (x > 2 && x + width > usable + 2) {
      ++row;
      x = 2;
    }
    l.tabs.push_back({x, row, x + width, row});
    x += width;
  }
  l.rows = s.texts.empty() ? 1 : row + 1;
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);

  // Then the rows turned round, keeping their cycle, until the chosen tab's
  // row is the last one over the pane. Without a chosen tab they stay in
  // the order of the items.
  const bool chosen = s.current >= 0 && s.current < static_cast<int>(l.tabs.size());
  const int chosenRow = chosen ? static_cast<int>(l.tabs[static_cast<std::size_t>(s.current)].top) : l.rows - 1;
  for (RECT& tab : l.tabs) {
    const int shown = (static_cast<int>(tab.top) - chosenRow - 1 + 2 * l.rows) % l.rows;
    tab.top = kTop + shown * l.tabHeight;
    tab.bottom = tab.top + l.tabHeight;
  }
  return l;
}

// The chosen tab stands out over its neighbours and down over the pane's
// top line.
RECT DrawnRect(const RECT& tab, bool chosen)
{
  return chosen ? RECT{tab.left - 2, tab.top - 2, tab.right + 2, tab.bottom + 1} : tab;
}

// The item drawn at `at`, or -1: the chosen tab first, as it is drawn last.
int TabAt(const TabLayout& l, int current, POINT at)
{
  if (current >= 0 && current < static_cast<int>(l.tabs.size())) {
    const RECT r = DrawnRect(l.tabs[static_cast<std::size_t>(current)], true);
    if (PtInRect(&r, at))
      return current;
  }
  for (std::size_t i = 0; i < l.tabs.size(); ++i) {
    if (PtInRect(&l.tabs[i], at))
      return static_cast<int>(i);
  }
  return -1;
}

int HeaderHeight(const TabLayout& l)
{
  return kTop + l.rows * l.tabHeight;
}

// TCN_SELCHANGING, the change, TCN_SELCHANGE; false when the parent kept
// the tab or the control is gone.
bool Choose(HWND window, TabState& s, int index)
{
  if (index == s.current || index < 0 || index >= static_cast<int>(s.texts.size()))
    return false;
  if (NotifyCode(window, TCN_SELCHANGING) != 0 || !IsWindow(window))
    return false;
  if (index >= static_cast<int>(s.texts.size()))
    return false;
  s.current = index;
  InvalidateRect(window, nullptr, TRUE);
  NotifyCode(window, TCN_SELCHANGE);
  return true;
}

void DrawTab(HDC dc, const RECT& tab, const std::string& text, bool chosen, bool focused)
{
  const RECT r = DrawnRect(tab, chosen);
  FillWith(dc, {r.left + 1, r.top + 1, r.right - 1, r.bottom}, COLOR_BTNFACE);
  // Left and top: highlight, with a cut corner.
  FillWith(dc, {r.left, r.top + 2, r.left + 1, r.bottom}, COLOR_BTNHIGHLIGHT);
  FillWith(dc, {r.left + 1, r.top + 1, r.left + 2, r.top + 2}, COLOR_BTNHIGHLIGHT);
  FillWith(dc, {r.left + 2, r.top, r.right - 2, r.top + 1}, COLOR_BTNHIGHLIGHT);
  // Right: shadow inside a dark shadow.
  FillWith(dc, {r.right - 2, r.top + 1, r.right - 1, r.top + 2}, COLOR_3DDKSHADOW);
  FillWith(dc, {r.right - 1, r.top + 2, r.right, r.bottom}, COLOR_3DDKSHADOW);
  FillWith(dc, {r.right - 2, r.top + 2, r.right - 1, r.bottom}, COLOR_BTNSHADOW);
  RECT label{r.left + kTextPadding, r.top + 1, r.right - kTextPadding, r.bottom - 1};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  DrawText(dc, text.c_str(), static_cast<int>(text.size()), &label,
           DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS);
  if (focused) {
    RECT focus = Inset(r, 3, 3);
    DrawFocusRect(dc, &focus);
  }
}

void PaintTabs(HWND window, const TabState& s)
{
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc)
    return;
  RECT client{};
  GetClientRect(window, &client);
  FillWith(dc, client, COLOR_BTNFACE);
  const TabLayout l = LayoutOf(window, s);
  RECT pane{0, HeaderHeight(l), client.right, client.bottom};
  DrawEdge(dc, &pane, EDGE_RAISED, BF_RECT);
  HGDIOBJ old = SelectObject(dc, FontOf(s));
  const bool focused = GetFocus() == window;
  for (std::size_t i = 0; i < l.tabs.size(); ++i) {
    if (static_cast<int>(i) != s.current)
      DrawTab(dc, l.tabs[i], s.texts[i], false, false);
  }
  // The chosen tab last, over its neighbours and the pane's top line.
  if (s.current >= 0 && s.current < static_cast<int>(l.tabs.size()))
    DrawTab(dc, l.tabs[static_cast<std::size_t>(s.current)], s.texts[static_cast<std::size_t>(s.current)], true,
            focused);
  SelectObject(dc, old);
  EndPaint(window, &paint);
}

LRESULT TabProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  const std::shared_ptr<TabState> state = TabStates::ForMessage(window, message);
  if (!state || message == WM_NCCREATE || message == WM_NCDESTROY)
    return DefWindowProc(window, message, wParam, lParam);
  TabState& s = *state;
  const int count = static_cast<int>(s.texts.size());
  switch (message) {
  case TCM_GETITEMCOUNT:
    return count;
  case TCM_INSERTITEM: {
    const auto* item = reinterpret_cast<const TCITEM*>(lParam);
    if (!item)
      return -1;
    const int at = std::clamp(static_cast<int>(wParam), 0, count);
    std::string text = (item->mask & TCIF_TEXT) && item->pszText ? item->pszText : "";
    s.texts.insert(s.texts.begin() + at, std::move(text));
    if (s.current < 0)
      s.current = 0;
    else if (s.current >= at)
      ++s.current;
    InvalidateRect(window, nullptr, TRUE);
    return at;
  }
  case TCM_DELETEITEM: {
    const int at = static_cast<int>(wParam);
    if (at < 0 || at >= count)
      return FALSE;
    s.texts.erase(s.texts.begin() + at);
    if (s.current == at)
      s.current = -1;
    else if (s.current > at)
      --s.current;
    InvalidateRect(window, nullptr, TRUE);
    return TRUE;
  }
  case TCM_DELETEALLITEMS:
    s.texts.clear();
    s.current = -1;
    InvalidateRect(window, nullptr, TRUE);
    return TRUE;
  case TCM_GETCURSEL:
    return s.current;
  case TCM_SETCURSEL: {
    const int at = static_cast<int>(wParam);
    if (at < 0 || at >= count)
      return -1;
    const int old = s.current;
    s.current = at;
    InvalidateRect(window, nullptr, TRUE);
    return old;
  }
  case TCM_ADJUSTRECT: {
    auto* r = reinterpret_cast<RECT*>(lParam);
    if (!r)
      return 0;
    const int header = HeaderHeight(LayoutOf(window, s));
    const int sign = wParam ? -1 : 1;
    r->left += sign * kPaneInset;
    r->right -= sign * kPaneInset;
    r->bottom -= sign * kPaneInset;
    r->top += sign * (header + kPaneInset);
    return 0;
  }
  case WM_SETFONT:
    s.font = reinterpret_cast<HFONT>(wParam);
    if (LOWORD(static_cast<std::uintptr_t>(lParam)))
      InvalidateRect(window, nullptr, TRUE);
    return 0;
  case WM_GETFONT:
    return reinterpret_cast<LRESULT>(s.font);
  case WM_GETDLGCODE:
    return DLGC_WANTARROWS;
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK: {
    const int hit = TabAt(LayoutOf(window, s), s.current, PointOf(lParam));
    if (hit >= 0) {
      SetFocus(window);
      if (IsWindow(window))
        Choose(window, s, hit);
    }
    return 0;
  }
  case WM_KEYDOWN:
    if (s.current >= 0 && (wParam == VK_LEFT || wParam == VK_UP))
      Choose(window, s, s.current - 1);
    else if (wParam == VK_RIGHT || wParam == VK_DOWN)
      Choose(window, s, s.current + 1);
    return 0;
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
    InvalidateRect(window, nullptr, TRUE);
    return 0;
  case WM_ERASEBKGND:
    return 1;
  case WM_PAINT:
    PaintTabs(window, s);
    return 0;
  default:
    break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

} // namespace

void RegisterTabControlClass()
{
  WNDCLASS wc{};
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = TabProc;
  wc.lpszClassName = "SysTabControl32";
  RegisterClass(&wc);
}

} // namespace win
