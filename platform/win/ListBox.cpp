// The list box: unsorted text items, one selection or an extended one,
// chosen with the mouse and the keys, scrolled by its bar and the wheel.
// LBN_SELCHANGE reports only what the user changes: a program that selects
// from inside its own handlers must not hear back from itself.
#include "platform/base/Clock.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Text.h"
#include "platform/win/ControlState.h"
#include "platform/win/Input.h"
#include "platform/win/ListBoxes.h"
#include "platform/win/Paint.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/Surfaces.h"
#include "platform/win/TypeAhead.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/WindowTree.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace win {

namespace {

// One row of the list. The flag travels with its item, so inserting or deleting rows needs no
// separate selection bookkeeping.
struct ListItem {
  std::string text;
  bool selected = false; // extended selection only
};

// What one list box window keeps between messages. Positions are long long so that sums such as
// top plus a page can run past either end and be clamped afterwards.
struct ListState {
  std::vector<ListItem> items;
  // The single selection; in an extended list, the item with the focus
  // rectangle. -1 for none.
  long long current = -1;
  // The fixed end of a Shift range or an extended drag, -1 when there is none. Choosing without
  // Shift moves it; extending a range leaves it, so the range can grow and shrink around the same
  // item.
  long long anchor = -1;
  // Index of the first row shown. Refresh holds it between 0 and HighestTop.
  long long top = 0;
  // Null means the system font. The list only selects this font and never deletes it.
  HFONT font = nullptr;
  // Zero only until WM_NCCREATE sets it; from then on at least 1, which the divisions by it rely
  // on.
  int itemHeight = 0;
  // Made with WS_VSCROLL: the bar shows whenever the items do not fit.
  bool bar = false;
  // Wheel turns short of a whole step, kept for the next turn.
  int wheel = 0;
  // The button went down on the list and has not come up.
  bool dragging = false;
  TypeAhead search;
};
using ListStates = ControlStates<ListState>;

bool Extended(HWND window)
{
  return (GetWindowLong(window, GWL_STYLE) & LBS_EXTENDEDSEL) != 0;
}

long long Count(const ListState& state)
{
  return static_cast<long long>(state.items.size());
}

} // namespace

// Measures with a memory DC, so no window is needed. The old font goes back in before the DC is
// deleted, and the result is at least 1 because callers divide by it.
int FontLineHeight(HFONT font)
{
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
  TEXTMETRIC metrics{};
  GetTextMetrics(dc, &metrics);
  SelectObject(dc, old);
  DeleteDC(dc);
  return std::max(1, static_cast<int>(metrics.tmHeight));
}

namespace {

// Counts whole rows only: a client height of 100 with rows of 16 gives 6, and the partly shown
// seventh is left to Paint. A window too small for one row still counts as 1, so paging and
// scrolling keep moving.
long long VisibleCount(HWND window, const ListState& state)
{
  RECT client{};
  GetClientRect(window, &client);
  return std::max<long long>(1, (client.bottom - client.top) / state.itemHeight);
}

// The top at which the last item sits on the last whole row: 20 items with 6 visible give 14. Zero
// when everything fits.
long long HighestTop(HWND window, const ListState& state)
{
  return std::max<long long>(0, Count(state) - VisibleCount(window, state));
}

// Moves the top by the least that shows the current item. With 6 rows visible and top 0, current 9
// gives top 4, so rows 4 to 9 show. It does not repaint; that is left to the Refresh that follows.
void ScrollIntoView(HWND window, ListState& state)
{
  if (state.current < 0)
    return;
  const long long visible = VisibleCount(window, state);
  if (state.current < state.top)
    state.top = state.current;
  else if (state.current >= state.top + visible)
    state.top = state.current - visible + 1;
  state.top = std::clamp<long long>(state.top, 0, HighestTop(window, state));
}

// After a change: the top held to the items, the bar following them, and
// the whole list painted again at the next paint.
void Refresh(HWND window, ListState& state)
{
  state.top = std::clamp<long long>(state.top, 0, HighestTop(window, state));
  if (state.bar) {
    // The bar's maximum is the last index, inclusive. With 10 items and a page of 4 the range is 0
    // to 9 and the highest position is 9 - 4 + 1 = 6, the same as HighestTop. An empty list gives
    // -1 here, which is raised to 0 below.
    const long long last = std::min<long long>(Count(state), INT32_MAX) - 1;
    SCROLLINFO info{sizeof(SCROLLINFO),
                    SIF_RANGE | SIF_PAGE | SIF_POS,
                    0,
                    static_cast<int>(std::max(0LL, last)),
                    static_cast<UINT>(std::min<long long>(VisibleCount(window, state), INT32_MAX)),
                    static_cast<int>(std::min<long long>(state.top, INT32_MAX)),
                    0};
    SetScrollInfo(window, SB_VERT, &info, TRUE);
  }
  // No erase is asked for, since Paint fills the whole client area itself.
  InvalidateRect(window, nullptr, FALSE);
}

// Accepts any top, even negative or past the end, so callers can add and subtract steps without
// checking.
void ScrollTo(HWND window, ListState& state, long long top)
{
  state.top = std::clamp<long long>(top, 0, HighestTop(window, state));
  Refresh(window, state);
}

void OnScroll(HWND window, ListState& state, WPARAM wParam)
{
  // A page is one row less than the view, so one row stays in sight as a reference across the
  // jump.
  const long long page = std::max<long long>(1, VisibleCount(window, state) - 1);
  switch (LOWORD(wParam)) {
  case SB_LINEUP:
    ScrollTo(window, state, state.top - 1);
    break;
  case SB_LINEDOWN:
    ScrollTo(window, state, state.top + 1);
    break;
  case SB_PAGEUP:
    ScrollTo(window, state, state.top - page);
    break;
  case SB_PAGEDOWN:
    ScrollTo(window, state, state.top + page);
    break;
  case SB_THUMBTRACK:
  case SB_THUMBPOSITION: {
    // The message's position has 16 bits; the bar's drag has all 32 and
    // stands for the message when their low bits agree.
    const WORD sent = HIWORD(wParam);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
    // With the thumb at 70000 the message carries only 4464 (70000 - 65536). The low word of the
    // tracked position is also 4464, so the full 70000 is used. When they differ, the position did
    // not come from this drag and the message's own value counts.
    const bool whole = GetScrollInfo(window, SB_VERT, &info) && static_cast<WORD>(info.nTrackPos) == sent;
    ScrollTo(window, state, whole ? info.nTrackPos : sent);
    break;
  }
  default:
    break;
  }
}

// Three items for each notch; a turn of part of a notch waits for the rest.
void OnWheel(HWND window, ListState& state, WPARAM wParam)
{
  // The turn is signed, so it must pass through short. Division rounds toward zero and the
  // remainder keeps its sign: -150 gives -1 notch, leaves -30 waiting and scrolls 3 rows down,
  // while two turns of 60 make one notch up.
  state.wheel += static_cast<short>(HIWORD(static_cast<std::uintptr_t>(wParam)));
  const int notches = state.wheel / WHEEL_DELTA;
  state.wheel -= notches * WHEEL_DELTA;
  if (notches)
    ScrollTo(window, state, state.top - 3LL * notches);
}

// Tabs move the text on to the next stop, every eight average characters.
void DrawItemText(HDC dc, const std::string& item, RECT rect)
{
  // Text beyond ShownLength is neither drawn nor searched for tabs.
  const int length = ShownLength(item);
  const UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  const char* text = item.c_str();
  const void* tab = std::memchr(text, '\t', static_cast<std::size_t>(length));
  if (!tab) {
    DrawText(dc, text, length, &rect, format);
    return;
  }
  TEXTMETRIC metrics{};
  GetTextMetrics(dc, &metrics);
  // Held to at least 1 because the stop arithmetic below divides by it.
  const int stop = std::max(1, 8 * static_cast<int>(metrics.tmAveCharWidth));
  int x = rect.left;
  int start = 0;
  // Each pass draws the text up to the next tab or the end. The last pass sets start to length +
  // 1, which ends the loop; passing the right edge ends it sooner.
  while (start <= length && x < rect.right) {
    int end = start;
    while (end < length && text[end] != '\t')
      ++end;
    RECT piece{x, rect.top, rect.right, rect.bottom};
    DrawText(dc, text + start, end - start, &piece, format);
    SIZE size{};
    GetTextExtentPoint32(dc, text + start, end - start, &size);
    x += size.cx;
    // Always goes to a stop strictly further right, so every tab leaves a gap. With stops every 56
    // pixels, text ending 30 in continues at 56, and text ending exactly at 56 continues at 112.
    x = rect.left + ((x - rect.left) / stop + 1) * stop;
    start = end + 1;
  }
}

// The index must be valid: an extended list reads the item's flag, a single one only compares with
// the current item.
bool Selected(HWND window, const ListState& state, long long index)
{
  return Extended(window) ? state.items[static_cast<std::size_t>(index)].selected : index == state.current;
}

void Paint(HWND window, ListState& state)
{
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc)
    return;
  RECT client{};
  GetClientRect(window, &client);
  // The font is selected before the parent is asked for colours, so the DC it receives already has
  // the list's font.
  HGDIOBJ oldFont = SelectObject(dc, state.font ? state.font : GetStockObject(SYSTEM_FONT));
  const bool enabled = IsWindowEnabled(window) != FALSE;
  HBRUSH background = AskListColours(window, dc);
  // Read after AskListColours, so a colour set by the parent's handler is used, except when the
  // list is disabled and the grey text colour wins.
  const COLORREF text = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
  FillRect(dc, &client, background);
  // One row more than the whole ones, to draw a row cut off at the bottom. This is worked out
  // after the parent was asked for colours, so it holds for the items as they are now.
  const long long last = std::min(Count(state), state.top + VisibleCount(window, state) + 1);
  for (long long i = state.top; i < last; ++i) {
    RECT row{client.left, client.top + static_cast<LONG>((i - state.top) * state.itemHeight), client.right, 0};
    row.bottom = row.top + state.itemHeight;
    const bool selected = Selected(window, state, i);
    if (selected)
      FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
    const int bkMode = SetBkMode(dc, TRANSPARENT);
    RECT inner{row.left + 2, row.top, row.right - 2, row.bottom};
    DrawItemText(dc, state.items[static_cast<std::size_t>(i)].text, inner);
    SetBkMode(dc, bkMode);
    if (i == state.current && GetFocus() == window)
      DrawFocusRect(dc, &row);
  }
  SelectObject(dc, oldFont);
  EndPaint(window, &paint);
}

// What changes how the list looks.
bool ChangesTheLook(UINT message)
{
  // Scrolling, the wheel and dragging are absent because their handlers call Refresh themselves.
  switch (message) {
  case WM_SETFONT:
  case WM_SIZE:
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
  case WM_ENABLE:
  case LB_ADDSTRING:
  case LB_INSERTSTRING:
  case LB_DELETESTRING:
  case LB_RESETCONTENT:
  case LB_SETCURSEL:
  case LB_SETSEL:
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
  case WM_KEYDOWN:
  case WM_CHAR:
    return true;
  default:
    return false;
  }
}

// The extended selection as a list of flags, to tell whether a user action
// changed anything.
std::vector<bool> Selection(const ListState& state)
{
  // A copy, so that Choose can compare the flags from before and after its change.
  std::vector<bool> flags;
  flags.reserve(state.items.size() + 1);
  for (const ListItem& item : state.items)
    flags.push_back(item.selected);
  return flags;
}

// Selects both ends and everything between, in either order. With `only` the rest is cleared,
// otherwise it keeps its flags. The range -1 to -1 with `only` therefore clears the whole list.
void SelectRange(ListState& state, long long from, long long to, bool only)
{
  if (from > to)
    std::swap(from, to);
  for (long long i = 0; i < Count(state); ++i) {
    if (i >= from && i <= to)
      state.items[static_cast<std::size_t>(i)].selected = true;
    else if (only)
      state.items[static_cast<std::size_t>(i)].selected = false;
  }
}

// A user's choice of `index`: with Shift the range from the anchor, with
// Ctrl (extended lists) a toggle, else that item alone.
void Choose(HWND window, ListState& state, long long index, bool shift, bool control, bool toggle)
{
  // A click below the last item arrives as -1 and leaves the selection as it was.
  if (index < 0 || index >= Count(state))
    return;
  const long long before = state.current;
  const std::vector<bool> selectionBefore = Selection(state);
  state.current = index;
  if (Extended(window)) {
    // With the anchor at 2, Shift on 5 selects 2 to 5 and a later Shift on 3 shrinks that to 2 to
    // 3. Ctrl with Shift adds the range to what is already selected. Without an anchor, Shift
    // counts for nothing.
    if (shift && state.anchor >= 0) {
      SelectRange(state, state.anchor, index, !control);
    } else if (control) {
      // Ctrl with an arrow key passes `toggle` false: the focus rectangle and the anchor move, but
      // no item's flag changes.
      if (toggle)
        state.items[static_cast<std::size_t>(index)].selected = !state.items[static_cast<std::size_t>(index)].selected;
      state.anchor = index;
    } else {
      SelectRange(state, index, index, true);
      state.anchor = index;
    }
  }
  ScrollIntoView(window, state);
  // An extended list compares flags, not the current item, so moving only the focus rectangle
  // sends no notification. The notification comes last because the parent's handler may change or
  // destroy the list.
  const bool changed = Extended(window) ? Selection(state) != selectionBefore : before != state.current;
  if (changed && (GetWindowLong(window, GWL_STYLE) & LBS_NOTIFY))
    NotifyParent(window, LBN_SELCHANGE);
}

void OnKey(HWND window, ListState& state, WPARAM key)
{
  const long long n = Count(state);
  // An empty list must stop here: the clamp at the end would otherwise get an upper bound of -1,
  // below its lower one.
  if (n == 0)
    return;
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool control = GetKeyState(VK_CONTROL) < 0 && Extended(window);
  const long long page = std::max<long long>(1, VisibleCount(window, state) - 1);
  const long long at = state.current;
  long long target = at;
  switch (key) {
  case VK_UP:
    // With no current item, the arrow and page keys start at the first item. Otherwise the target
    // may leave the list and is clamped below, so Up on item 0 stays at 0.
    target = at < 0 ? 0 : at - 1;
    break;
  case VK_DOWN:
    target = at < 0 ? 0 : at + 1;
    break;
  case VK_PRIOR:
    target = at < 0 ? 0 : at - page;
    break;
  case VK_NEXT:
    target = at < 0 ? 0 : at + page;
    break;
  case VK_HOME:
    target = 0;
    break;
  case VK_END:
    target = n - 1;
    break;
  case VK_SPACE:
    // Ctrl+Space toggles the focused item. A plain space does nothing here and reaches the list as
    // WM_CHAR for the type-ahead search.
    if (control && at >= 0)
      Choose(window, state, at, false, true, true);
    return;
  default:
    return;
  }
  Choose(window, state, std::clamp<long long>(target, 0, n - 1), shift, control, false);
}

long long IndexAt(const ListState& state, LPARAM lParam)
{
  // Read as signed, since a captured pointer above the list has a negative y. With top 4 and rows
  // of 16, y 35 gives 4 + 2 = 6.
  const int y = static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam)));
  if (y < 0)
    return -1;
  const long long index = state.top + y / state.itemHeight;
  return index < Count(state) ? index : -1;
}

// Index arguments arrive as 32-bit values from callers of either width.
long long IndexArgument(std::uintptr_t value)
{
  // A 64-bit caller may pass -1 as 0xFFFFFFFF without sign extension; cutting to 32 bits and
  // reading it as signed gives -1 again.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

LRESULT Insert(ListState& state, long long index, LPARAM lParam)
{
  // A negative index appends, which is also how LB_ADDSTRING gets here.
  if (index < 0)
    index = Count(state);
  if (index > Count(state))
    return LB_ERR;
  ListItem item;
  item.text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
  state.items.insert(state.items.begin() + index, std::move(item));
  // The current item and the anchor stay with their items: inserting at 3 while 3 is current makes
  // 4 current. A value of -1 is below any index here and stays -1.
  if (state.current >= index)
    ++state.current;
  if (state.anchor >= index)
    ++state.anchor;
  return static_cast<LRESULT>(index);
}

LRESULT Handle(HWND window, ListState* state, UINT message, WPARAM wParam, LPARAM lParam);

LRESULT ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  // Holding the shared pointer until the return keeps the state alive even when a notification
  // destroys the window while Handle is still using it.
  const std::shared_ptr<ListState> state = ListStates::ForMessage(window, message);
  if (state && message == WM_NCCREATE) {
    // The row height is set before any message reaches Handle, which divides by it.
    state->itemHeight = FontLineHeight(nullptr);
    state->bar = (reinterpret_cast<const CREATESTRUCT*>(lParam)->style & WS_VSCROLL) != 0;
  }
  if (!state || message == WM_NCCREATE || message == WM_NCDESTROY)
    return DefWindowProc(window, message, wParam, lParam);
  const LRESULT result = Handle(window, state.get(), message, wParam, lParam);
  // A notification may have destroyed the list.
  if (ChangesTheLook(message) && IsWindow(window))
    Refresh(window, *state);
  return result;
}

// Handles one message on a state that ListBoxProc keeps alive. Cases listed in ChangesTheLook only
// change the state and leave the scroll bar and repainting to the Refresh after the return.
LRESULT Handle(HWND window, ListState* state, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_CREATE:
    Refresh(window, *state);
    return 0;
  case WM_PAINT:
    Paint(window, *state);
    return 0;
  case WM_ERASEBKGND:
    return 1; // the paint fills every pixel
  case WM_VSCROLL:
    // A zero lParam means the window's own bar; a scroll bar control would send its handle.
    if (lParam == 0)
      OnScroll(window, *state, wParam);
    return 0;
  case WM_MOUSEWHEEL:
    OnWheel(window, *state, wParam);
    return 0;
  case WM_GETDLGCODE:
    // Asks a dialog to leave the arrow keys and characters to the list, for moving and for
    // type-ahead.
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
  case WM_SETFONT:
    state->font = reinterpret_cast<HFONT>(wParam);
    state->itemHeight = FontLineHeight(state->font);
    return 0;
  case WM_GETFONT:
    return reinterpret_cast<LRESULT>(state->font);
  case LB_ADDSTRING:
    return Insert(*state, -1, lParam);
  case LB_INSERTSTRING:
    return Insert(*state, IndexArgument(wParam), lParam);
  case LB_DELETESTRING: {
    const long long index = IndexArgument(wParam);
    if (index < 0 || index >= Count(*state))
      return LB_ERR;
    // The item's own flag goes with it. Later positions move down by one, and a current item or
    // anchor that was the deleted item becomes -1 rather than passing to its neighbour.
    state->items.erase(state->items.begin() + index);
    for (long long* at : {&state->current, &state->anchor}) {
      if (*at == index)
        *at = -1;
      else if (*at > index)
        --*at;
    }
    state->top = std::clamp<long long>(state->top, 0, std::max<long long>(0, Count(*state) - 1));
    return static_cast<LRESULT>(Count(*state));
  }
  case LB_RESETCONTENT:
    state->items.clear();
    state->current = state->anchor = -1;
    state->top = 0;
    return 0;
  case LB_SETCURSEL: {
    const long long index = IndexArgument(wParam);
    // -1 is allowed and clears the selection, yet the answer is still LB_ERR, as programs expect
    // from this message. No notification is sent, since the program made the change.
    if (index < -1 || index >= Count(*state))
      return LB_ERR;
    state->current = index;
    if (Extended(window))
      SelectRange(*state, index, index, true);
    if (index < 0)
      return LB_ERR;
    ScrollIntoView(window, *state);
    return static_cast<LRESULT>(index);
  }
  case LB_GETCURSEL:
    return static_cast<LRESULT>(state->current);
  case LB_GETTEXT:
  case LB_GETTEXTLEN: {
    const long long index = IndexArgument(wParam);
    if (index < 0 || index >= Count(*state))
      return LB_ERR;
    const std::string& text = state->items[static_cast<std::size_t>(index)].text;
    // The terminator is copied too, so the caller's buffer needs one byte more than LB_GETTEXTLEN
    // reports. The returned length leaves it out.
    if (message == LB_GETTEXT && lParam)
      std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
    return static_cast<LRESULT>(text.size());
  }
  case LB_GETCOUNT:
    return static_cast<LRESULT>(Count(*state));
  case LB_GETTOPINDEX:
    return static_cast<LRESULT>(state->top);
  case LB_GETITEMHEIGHT:
    return state->itemHeight;
  case LB_SETSEL: {
    if (!Extended(window))
      return LB_ERR;
    const long long index = IndexArgument(static_cast<std::uintptr_t>(lParam));
    if (index < -1 || index >= Count(*state))
      return LB_ERR;
    // Index -1 sets or clears every item. The current item and the anchor stay where they are, and
    // the parent is not notified.
    for (long long i = 0; i < Count(*state); ++i) {
      if (index == -1 || i == index)
        state->items[static_cast<std::size_t>(i)].selected = wParam != 0;
    }
    return 0;
  }
  case LB_GETSELCOUNT:
    if (!Extended(window))
      return LB_ERR;
    return static_cast<LRESULT>(
        std::count_if(state->items.begin(), state->items.end(), [](const ListItem& item) { return item.selected; }));
  case LB_GETSELITEMS: {
    if (!Extended(window))
      return LB_ERR;
    int* out = reinterpret_cast<int*>(lParam);
    // wParam is the number of ints the caller's array holds. Indices are written in ascending
    // order until it is full; a null array gives 0.
    const long long capacity = out ? static_cast<long long>(std::min<WPARAM>(wParam, INT32_MAX)) : 0;
    long long written = 0;
    for (long long i = 0; i < Count(*state) && written < capacity; ++i) {
      if (state->items[static_cast<std::size_t>(i)].selected)
        out[written++] = static_cast<int>(i);
    }
    return static_cast<LRESULT>(written);
  }
  case WM_LBUTTONDOWN:
  // The class asks for double clicks, so a quick second press arrives as this message and must
  // select like the first.
  case WM_LBUTTONDBLCLK: {
    state->search.Reset();
    if (GetFocus() != window)
      SetFocus(window);
    // Taking the focus runs other windows' handlers, which may have destroyed the list.
    if (!IsWindow(window))
      return 0;
    const long long index = IndexAt(*state, lParam);
    Choose(window, *state, index, (wParam & MK_SHIFT) != 0, (wParam & MK_CONTROL) != 0 && Extended(window), true);
    // Choose may have notified the parent, so the window is checked again before it takes the
    // capture. Without items there is nothing to drag over.
    if (IsWindow(window) && !state->items.empty()) {
      // The selection follows the pointer until the button is released.
      state->dragging = true;
      SetCapture(window);
    }
    return 0;
  }
  case WM_MOUSEMOVE:
    if (state->dragging && GetCapture() == window && !state->items.empty()) {
      // Above or below the list, the item next to the view: the list
      // scrolls a step each time the pointer moves there.
      const int y = static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam)));
      RECT client{};
      GetClientRect(window, &client);
      const long long index = y < 0                ? state->top - 1
                              : y >= client.bottom ? state->top + VisibleCount(window, *state)
                                                   : state->top + y / state->itemHeight;
      // Past either end the drag stops at the first or last item. The check for an empty list
      // above keeps the clamp's bounds in order.
      const long long target = std::clamp<long long>(index, 0, Count(*state) - 1);
      // Moves within the same item are skipped. In an extended list the drag acts as Shift,
      // stretching the range from the anchor set by the press.
      if (target != state->current) {
        Choose(window, *state, target, Extended(window), false, false);
        if (IsWindow(window))
          Refresh(window, *state);
      }
    }
    return 0;
  case WM_LBUTTONUP:
    if (state->dragging) {
      // Cleared before the release, because ReleaseCapture sends WM_CAPTURECHANGED back to this
      // procedure.
      state->dragging = false;
      if (GetCapture() == window)
        ReleaseCapture();
    }
    return 0;
  case WM_CAPTURECHANGED:
    // Losing the capture to another window ends the drag even though no button release will arrive
    // here.
    state->dragging = false;
    return 0;
  case WM_KEYDOWN:
    if (MovesSelection(wParam))
      state->search.Reset();
    OnKey(window, *state, wParam);
    return 0;
  case WM_CHAR:
    // The tick count lets the search judge the time between characters. When it accepts one, the
    // match is chosen like a plain click, so in an extended list the other items are deselected.
    if (state->search.Add(static_cast<unsigned char>(wParam), GetTickCount())) {
      const long long index = state->search.Find(Count(*state), state->current, [&](long long i) {
        return std::string_view(state->items[static_cast<std::size_t>(i)].text);
      });
      if (index >= 0)
        Choose(window, *state, index, false, false, false);
    }
    return 0;
  default:
    break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

} // namespace

// At most 1024 bytes, shortened so that no UTF-8 character is split. If a three-byte character
// starts at byte 1023, byte 1024 is a continuation byte, so the length steps back to 1023 and the
// character is left out whole.
int ShownLength(const std::string& text)
{
  constexpr std::size_t kMostShown = 1024;
  std::size_t length = std::min(text.size(), kMostShown);
  while (length < text.size() && length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
    --length;
  return static_cast<int>(length);
}

void RegisterListBoxClass()
{
  WNDCLASS wc{};
  // CS_DBLCLKS makes the second press of a double click arrive as WM_LBUTTONDBLCLK.
  wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
  wc.lpfnWndProc = ListBoxProc;
  wc.lpszClassName = kListBoxClass;
  RegisterClass(&wc);
}

// Returns the brush for the background and leaves the text colours in the DC. The caller must not
// delete the brush: it belongs to the handler or to the system.
HBRUSH AskListColours(HWND list, HDC dc)
{
  // Set before asking, so a handler that returns a brush without touching the colours still gets
  // readable defaults.
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  // A list with this property asks the window stored there instead of its parent.
  HWND to = static_cast<HWND>(GetProp(list, kListOfCombo));
  if (!to)
    to = GetParent(list);
  HBRUSH brush = nullptr;
  if (to)
    brush = reinterpret_cast<HBRUSH>(
        SendMessage(to, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(list)));
  if (!brush) {
    // The default colours, whatever the handler left in the DC.
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    brush = GetSysColorBrush(COLOR_WINDOW);
  }
  return brush;
}

} // namespace win
