// The combo box, both kinds: a drop-down with an edit (its first child, of
// class Edit) and a drop-down list that shows the selection in its field.
// CBN_SELCHANGE and CBN_EDITCHANGE report only what the user does: the
// program's own CB_SETCURSEL, CB_SELECTSTRING and WM_SETTEXT stay silent.
// The open list is a popup of class ComboLBox under the box, holding the
// mouse capture while it shows; the keys stay with the box.
#include "platform/base/AsciiCase.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/ControlState.h"
#include "platform/win/Geometry.h"
#include "platform/win/Input.h"
#include "platform/win/ListBoxes.h"
#include "platform/win/Paint.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/Surfaces.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/WindowTree.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace win {

namespace {

constexpr int kEditId = 1001;
// The open list shows this many items before it scrolls.
constexpr long long kMostShown = 30;
constexpr const char kListClass[] = "ComboLBox";

struct ComboState {
  std::vector<std::string> items;
  long long current = -1;
  HWND edit = nullptr;
  HFONT font = nullptr;
  bool dropped = false;
  int droppedWidth = 0;
  // Set while the combo writes its own edit, so that no typing is reported.
  bool settingText = false;
  // The selection when the list opened, for Esc to go back to.
  long long selectionAtOpen = -1;
  // The open list's popup, made when it first opens.
  HWND list = nullptr;
  // A press began on an entry of the open list.
  bool pressedInList = false;
  // The open list's bar is tracking the mouse in its own loop.
  bool listBarTracking = false;
};
using ComboStates = ControlStates<ComboState>;

long long Count(const ComboState& s)
{
  return static_cast<long long>(s.items.size());
}

long long IndexArgument(std::uintptr_t value)
{
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// The field shows `text`: the edit's text, or the drop-down list's own.
void ShowInField(HWND window, ComboState& s, const std::string& text)
{
  if (s.edit) {
    s.settingText = true;
    SetWindowText(s.edit, text.c_str());
    s.settingText = false;
    SendMessage(s.edit, EM_SETSEL, 0, -1);
  } else {
    DefWindowProc(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

void Select(HWND window, ComboState& s, long long index)
{
  s.current = index;
  ShowInField(window, s, index >= 0 ? s.items[static_cast<std::size_t>(index)] : std::string());
  if (s.dropped && s.list)
    SendMessage(s.list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  InvalidateRect(window, nullptr, FALSE);
}

// The button at the right of the field.
RECT ButtonRect(HWND window)
{
  RECT client{};
  GetClientRect(window, &client);
  return {std::max<LONG>(client.left, client.right - GetSystemMetrics(SM_CXVSCROLL)), client.top, client.right,
          client.bottom};
}

// The edit fills the field beside the button.
void PlaceEdit(HWND window, const ComboState& s)
{
  if (!s.edit)
    return;
  const RECT button = ButtonRect(window);
  RECT client{};
  GetClientRect(window, &client);
  MoveWindow(s.edit, 2, 2, std::max<int>(0, button.left - 3), std::max<int>(0, client.bottom - 4), TRUE);
}

// The closed box is as tall as its font needs.
void Fit(HWND window, ComboState& s)
{
  RECT outer{};
  RECT client{};
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  const int frame = (outer.bottom - outer.top) - client.bottom;
  const int height = FontLineHeight(s.font) + 4 + frame;
  if (outer.bottom - outer.top != height)
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  PlaceEdit(window, s);
}

// The open list's entries and highlight, its place under the box (above it
// when the work area has no room below) and its size: up to 30 entries, as
// wide as the box or the dropped width.
void Place(HWND window, ComboState& s)
{
  SendMessage(s.list, LB_RESETCONTENT, 0, 0);
  for (const std::string& item : s.items)
    SendMessage(s.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  RECT box{};
  GetWindowRect(window, &box);
  RECT area{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
  const int itemHeight = static_cast<int>(SendMessage(s.list, LB_GETITEMHEIGHT, 0, 0));
  const long long shown = std::clamp<long long>(Count(s), 1, kMostShown);
  const int border = 2 * GetSystemMetrics(SM_CXBORDER);
  const int height = static_cast<int>(shown) * itemHeight + border;
  const int width = std::max<int>(box.right - box.left, s.droppedWidth);
  int top = box.bottom;
  if (top + height > area.bottom && box.top - height >= area.top)
    top = box.top - height;
  SetWindowPos(s.list, HWND_TOPMOST, box.left, top, width, height, SWP_NOACTIVATE);
  SendMessage(s.list, LB_SETCURSEL, static_cast<WPARAM>(s.current), 0);
}

LRESULT ComboListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);

// The program changed the entries: an open list shows them, the field its
// selection.
void EntriesChanged(HWND window, ComboState& s)
{
  if (s.dropped && s.list)
    Place(window, s);
  InvalidateRect(window, nullptr, FALSE);
}

void ShowList(HWND window, ComboState& s)
{
  if (!s.list) {
    // Owned by the box's top-level window, so it goes with it.
    HWND top = window;
    while ((GetWindowLong(top, GWL_STYLE) & WS_CHILD) && GetParent(top))
      top = GetParent(top);
    s.list = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kListClass, "", WS_POPUP | WS_BORDER | WS_VSCROLL, 0, 0,
                            10, 10, top, nullptr, nullptr, nullptr);
    if (!s.list)
      return;
    SetProp(s.list, kListOfCombo, window);
    if (s.font)
      SendMessage(s.list, WM_SETFONT, reinterpret_cast<WPARAM>(s.font), FALSE);
  }
  Place(window, s);
  ShowWindow(s.list, SW_SHOWNA);
  SetCapture(s.list);
}

void HideList(ComboState& s)
{
  if (!s.list)
    return;
  if (GetCapture() == s.list)
    ReleaseCapture();
  ShowWindow(s.list, SW_HIDE);
}

// The first item after `start`, wrapping, that begins with `prefix`, letter
// case ignored.
long long Find(const ComboState& s, long long start, const char* prefix)
{
  const long long n = Count(s);
  if (n == 0 || !prefix)
    return CB_ERR;
  const std::size_t length = std::strlen(prefix);
  if (start < -1 || start >= n)
    start = -1;
  for (long long step = 1; step <= n; ++step) {
    const long long i = (start + step) % n;
    const std::string& item = s.items[static_cast<std::size_t>(i)];
    if (item.size() >= length && EqualNoCase(std::string_view(item).substr(0, length), prefix))
      return i;
  }
  return CB_ERR;
}

// A user's choice: the field follows and the parent hears of it.
bool Choose(HWND window, ComboState& s, long long index)
{
  if (index < 0 || index >= Count(s))
    return true;
  Select(window, s, index);
  return NotifyParent(window, CBN_SELCHANGE);
}

bool Open(HWND window, ComboState& s)
{
  if (s.dropped)
    return true;
  // The handler may change the entries: the list that opens shows them.
  if (!NotifyParent(window, CBN_DROPDOWN))
    return false;
  s.dropped = true;
  s.selectionAtOpen = s.current;
  ShowList(window, s);
  InvalidateRect(window, nullptr, FALSE);
  return true;
}

bool Close(HWND window, ComboState& s)
{
  if (!s.dropped)
    return true;
  s.dropped = false;
  s.pressedInList = false;
  HideList(s);
  InvalidateRect(window, nullptr, FALSE);
  return NotifyParent(window, CBN_CLOSEUP);
}

// A click on an entry of the open list: it closes, and the entry is the
// user's choice even when it was already selected.
void Pick(HWND window, ComboState& s, long long index)
{
  if (!Close(window, s) || index < 0 || index >= Count(s))
    return;
  Select(window, s, index);
  NotifyParent(window, CBN_SELCHANGE);
}

void OnKey(HWND window, ComboState& s, WPARAM key)
{
  const bool alt = GetKeyState(VK_MENU) < 0;
  if (key == VK_F4 || (alt && (key == VK_DOWN || key == VK_UP))) {
    if (s.dropped)
      Close(window, s);
    else
      Open(window, s);
    return;
  }
  if (s.dropped && (key == VK_RETURN || key == VK_ESCAPE)) {
    if (key == VK_ESCAPE && s.current != s.selectionAtOpen)
      Select(window, s, s.selectionAtOpen);
    // Enter takes the entry the mouse highlighted.
    const long long highlighted =
        key == VK_RETURN && s.list ? static_cast<long long>(SendMessage(s.list, LB_GETCURSEL, 0, 0)) : -1;
    if (!Close(window, s))
      return;
    if (highlighted >= 0 && highlighted != s.current)
      Choose(window, s, highlighted);
    return;
  }
  const long long n = Count(s);
  if (n == 0)
    return;
  long long target = s.current;
  switch (key) {
  case VK_UP:
    target = s.current < 0 ? 0 : s.current - 1;
    break;
  case VK_DOWN:
    target = s.current < 0 ? 0 : s.current + 1;
    break;
  case VK_HOME:
    if (s.edit)
      return; // the edit's own Home
    target = 0;
    break;
  case VK_END:
    if (s.edit)
      return;
    target = n - 1;
    break;
  default:
    return;
  }
  target = std::clamp<long long>(target, 0, n - 1);
  if (target != s.current)
    Choose(window, s, target);
}

WNDPROC EditProcedure()
{
  static const WNDPROC procedure = [] {
    WNDCLASS wc{};
    GetClassInfo(nullptr, kEditClass, &wc);
    return wc.lpfnWndProc;
  }();
  return procedure;
}

// Keys the edit gets that belong to the combo as a whole.
LRESULT EditSubclass(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
  const WNDPROC editProcedure = EditProcedure();
  HWND combo = GetParent(edit);
  const std::shared_ptr<ComboState> state = ComboStates::Find(combo);
  if (state && message == WM_SYSKEYDOWN && (wParam == VK_DOWN || wParam == VK_UP)) {
    OnKey(combo, *state, wParam);
    return 0;
  }
  if (state && message == WM_KEYDOWN &&
      (wParam == VK_UP || wParam == VK_DOWN || wParam == VK_F4 ||
       (state->dropped && (wParam == VK_RETURN || wParam == VK_ESCAPE)))) {
    OnKey(combo, *state, wParam);
    return 0;
  }
  if (state && message == WM_GETDLGCODE) {
    LRESULT code = CallWindowProc(editProcedure, edit, message, wParam, lParam) | DLGC_WANTARROWS;
    if (state->dropped)
      code |= DLGC_WANTALLKEYS;
    return code;
  }
  return CallWindowProc(editProcedure, edit, message, wParam, lParam);
}

bool FocusWithin(HWND window, HWND focus)
{
  return focus && (focus == window || IsChild(window, focus));
}

void Paint(HWND window, ComboState& s)
{
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc)
    return;
  RECT client{};
  GetClientRect(window, &client);
  const RECT button = ButtonRect(window);
  const bool enabled = IsWindowEnabled(window) != FALSE;
  RECT field{client.left, client.top, button.left, client.bottom};
  FillRect(dc, &field, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
  if (!s.edit) {
    // The drop-down list shows its selection, highlighted while it has the
    // focus and its list is closed.
    RECT inner{field.left + 2, field.top + 2, field.right - 2, field.bottom - 2};
    const bool focused = GetFocus() == window && !s.dropped;
    if (focused)
      FillRect(dc, &inner, GetSysColorBrush(COLOR_HIGHLIGHT));
    HGDIOBJ oldFont = SelectObject(dc, s.font ? s.font : GetStockObject(SYSTEM_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(!enabled ? COLOR_GRAYTEXT : focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    if (s.current >= 0) {
      const std::string& text = s.items[static_cast<std::size_t>(s.current)];
      RECT textRect{inner.left + 1, inner.top, inner.right - 1, inner.bottom};
      DrawText(dc, text.c_str(), ShownLength(text), &textRect,
               DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    if (focused)
      DrawFocusRect(dc, &inner);
    SelectObject(dc, oldFont);
  }
  RECT arrow = button;
  DrawFrameControl(dc, &arrow, DFC_SCROLL,
                   DFCS_SCROLLCOMBOBOX | (s.dropped ? DFCS_PUSHED : 0u) | (enabled ? 0u : DFCS_INACTIVE));
  EndPaint(window, &paint);
}

long long ListIndexAt(HWND list, LPARAM lParam)
{
  const int y = static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam)));
  const int x = static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam)));
  RECT client{};
  GetClientRect(list, &client);
  const POINT p{x, y};
  if (!PtInRect(&client, p))
    return -1;
  const long long height = std::max<LRESULT>(1, SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
  const long long index = SendMessage(list, LB_GETTOPINDEX, 0, 0) + y / height;
  return index < SendMessage(list, LB_GETCOUNT, 0, 0) ? index : -1;
}

WNDPROC ListProcedure()
{
  static const WNDPROC procedure = [] {
    WNDCLASS wc{};
    GetClassInfo(nullptr, kListBoxClass, &wc);
    return wc.lpfnWndProc;
  }();
  return procedure;
}

// The open list: a list box whose mouse belongs to the combo. The pointer
// highlights, a press and release on an entry picks it, a press anywhere
// else closes the list and goes nowhere.
LRESULT ComboListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam)
{
  HWND combo = static_cast<HWND>(GetProp(list, kListOfCombo));
  const std::shared_ptr<ComboState> state = combo ? ComboStates::Find(combo) : nullptr;
  if (!state || !state->dropped || state->list != list)
    return CallWindowProc(ListProcedure(), list, message, wParam, lParam);
  ComboState& s = *state;
  switch (message) {
  case WM_MOUSEACTIVATE:
    return MA_NOACTIVATE;
  case WM_MOUSEMOVE: {
    const long long index = ListIndexAt(list, lParam);
    if (index >= 0 && index != SendMessage(list, LB_GETCURSEL, 0, 0))
      SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    return 0;
  }
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK: {
    POINT screen{static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam))),
                 static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam)))};
    ClientToScreen(list, &screen);
    RECT outer{};
    GetWindowRect(list, &outer);
    if (!PtInRect(&outer, screen)) {
      Close(combo, s);
      return 0;
    }
    const long long index = ListIndexAt(list, lParam);
    if (index >= 0) {
      s.pressedInList = true;
      SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
      return 0;
    }
    // The list's own bar tracks the mouse in its loop; the list takes the
    // capture back afterwards.
    const LRESULT hit = SendMessage(list, WM_NCHITTEST, 0, MAKELONG(screen.x, screen.y));
    if (hit == HTVSCROLL) {
      s.listBarTracking = true;
      DefWindowProc(list, WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit), MAKELONG(screen.x, screen.y));
      s.listBarTracking = false;
      if (IsWindow(list) && s.dropped)
        SetCapture(list);
    }
    return 0;
  }
  case WM_LBUTTONUP: {
    if (!s.pressedInList)
      return 0;
    s.pressedInList = false;
    const long long index = ListIndexAt(list, lParam);
    if (index >= 0)
      Pick(combo, s, index);
    return 0;
  }
  case WM_CAPTURECHANGED:
    if (!s.listBarTracking && reinterpret_cast<HWND>(lParam) != list)
      Close(combo, s);
    return 0;
  case WM_ACTIVATEAPP:
    if (!wParam)
      Close(combo, s);
    break;
  default:
    break;
  }
  return CallWindowProc(ListProcedure(), list, message, wParam, lParam);
}

LRESULT ComboProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  const std::shared_ptr<ComboState> state = ComboStates::ForMessage(window, message);
  if (!state || message == WM_NCDESTROY)
    return DefWindowProc(window, message, wParam, lParam);
  ComboState& s = *state;
  const DWORD kind = static_cast<DWORD>(GetWindowLong(window, GWL_STYLE)) & 3;
  switch (message) {
  case WM_NCCREATE:
    // The bar styles a template gives a combo are its list's: the list
    // always has its bar, shown when the entries do not fit.
    SetWindowLong(window, GWL_STYLE,
                  static_cast<LONG>(static_cast<DWORD>(GetWindowLong(window, GWL_STYLE)) & ~(WS_VSCROLL | WS_HSCROLL)));
    return DefWindowProc(window, message, wParam, lParam);
  case WM_CREATE:
    if (kind == CBS_DROPDOWN) {
      RECT client{};
      GetClientRect(window, &client);
      s.edit =
          CreateWindowEx(0, kEditClass, "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, client.right, client.bottom,
                         window, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kEditId)), nullptr, nullptr);
      if (!s.edit)
        return -1;
      SetWindowLongPtr(s.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditSubclass));
    }
    Fit(window, s);
    return 0;
  case WM_DESTROY:
    if (s.list) {
      HWND list = s.list;
      s.dropped = false;
      s.list = nullptr;
      DestroyWindow(list);
    }
    break;
  case WM_PAINT:
    Paint(window, s);
    return 0;
  case WM_ERASEBKGND:
    return 1; // the paint fills every pixel
  case WM_SIZE:
    // Sized by its owner, the box keeps its height.
    Fit(window, s);
    InvalidateRect(window, nullptr, FALSE);
    return 0;
  case WM_ENABLE:
    InvalidateRect(window, nullptr, FALSE);
    return 0;
  case WM_CTLCOLORLISTBOX:
    // The list's colours are the combo's parent's to choose.
    return GetParent(window) ? SendMessage(GetParent(window), message, wParam, lParam) : 0;
  case WM_MOUSEWHEEL:
    if (s.dropped && s.list)
      return SendMessage(s.list, message, wParam, lParam);
    break;
  case WM_COMMAND:
    if (reinterpret_cast<HWND>(lParam) == s.edit && s.edit) {
      switch (HIWORD(wParam)) {
      case EN_CHANGE:
        if (!s.settingText)
          NotifyParent(window, CBN_EDITCHANGE);
        break;
      case EN_SETFOCUS:
        NotifyParent(window, CBN_SETFOCUS);
        break;
      case EN_KILLFOCUS:
        // Only when the focus leaves the combo as a whole.
        if (!FocusWithin(window, GetFocus()) && IsWindow(window)) {
          if (Close(window, s))
            NotifyParent(window, CBN_KILLFOCUS);
        }
        break;
      default:
        break;
      }
    }
    return 0;
  case WM_SETFOCUS:
    if (s.edit) {
      SetFocus(s.edit);
      SendMessage(s.edit, EM_SETSEL, 0, -1);
    } else {
      InvalidateRect(window, nullptr, FALSE);
      NotifyParent(window, CBN_SETFOCUS);
    }
    return 0;
  case WM_KILLFOCUS:
    if (!s.edit) {
      InvalidateRect(window, nullptr, FALSE);
      if (Close(window, s))
        NotifyParent(window, CBN_KILLFOCUS);
    }
    return 0;
  case WM_GETDLGCODE:
    return DLGC_WANTARROWS | (s.dropped ? DLGC_WANTALLKEYS : 0);
  case WM_KEYDOWN:
    OnKey(window, s, wParam);
    return 0;
  case WM_SYSKEYDOWN:
    // Alt+Down and Alt+Up open and close the list.
    if (wParam == VK_DOWN || wParam == VK_UP) {
      OnKey(window, s, wParam);
      return 0;
    }
    break;
  case WM_CHAR:
    if (!s.edit) {
      const char letter[2] = {static_cast<char>(wParam), '\0'};
      const long long index = Find(s, s.current, letter);
      if (index >= 0 && index != s.current)
        Choose(window, s, index);
    }
    return 0;
  case WM_LBUTTONDOWN:
    if (GetFocus() != window && !FocusWithin(window, GetFocus()))
      SetFocus(window);
    if (!IsWindow(window))
      return 0;
    if (s.dropped)
      Close(window, s);
    else
      Open(window, s);
    return 0;
  case WM_SETFONT:
    s.font = reinterpret_cast<HFONT>(wParam);
    if (s.edit)
      SendMessage(s.edit, WM_SETFONT, wParam, lParam);
    if (s.list)
      SendMessage(s.list, WM_SETFONT, wParam, lParam);
    Fit(window, s);
    return 0;
  case WM_GETFONT:
    return reinterpret_cast<LRESULT>(s.font);
  case WM_SETTEXT:
    if (s.edit) {
      s.settingText = true;
      SetWindowText(s.edit, lParam ? reinterpret_cast<LPCSTR>(lParam) : "");
      s.settingText = false;
      return TRUE;
    }
    break;
  case WM_GETTEXT:
  case WM_GETTEXTLENGTH:
    if (s.edit)
      return SendMessage(s.edit, message, wParam, lParam);
    break;
  case CB_ADDSTRING:
  case CB_INSERTSTRING: {
    long long index = message == CB_ADDSTRING ? -1 : IndexArgument(wParam);
    if (index < 0)
      index = Count(s);
    if (index > Count(s))
      return CB_ERR;
    s.items.insert(s.items.begin() + index, lParam ? reinterpret_cast<LPCSTR>(lParam) : "");
    if (s.current >= index)
      ++s.current;
    EntriesChanged(window, s);
    return static_cast<LRESULT>(index);
  }
  case CB_DELETESTRING: {
    const long long index = IndexArgument(wParam);
    if (index < 0 || index >= Count(s))
      return CB_ERR;
    s.items.erase(s.items.begin() + index);
    if (s.current == index)
      s.current = -1;
    else if (s.current > index)
      --s.current;
    EntriesChanged(window, s);
    return static_cast<LRESULT>(Count(s));
  }
  case CB_RESETCONTENT:
    s.items.clear();
    s.current = -1;
    if (!s.edit)
      DefWindowProc(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    EntriesChanged(window, s);
    return 0;
  case CB_GETCOUNT:
    return static_cast<LRESULT>(Count(s));
  case CB_GETCURSEL:
    return static_cast<LRESULT>(s.current);
  case CB_SETCURSEL: {
    const long long index = IndexArgument(wParam);
    if (index < -1 || index >= Count(s))
      return CB_ERR;
    Select(window, s, index);
    return index < 0 ? CB_ERR : static_cast<LRESULT>(index);
  }
  case CB_GETLBTEXT:
  case CB_GETLBTEXTLEN: {
    const long long index = IndexArgument(wParam);
    if (index < 0 || index >= Count(s))
      return CB_ERR;
    const std::string& text = s.items[static_cast<std::size_t>(index)];
    if (message == CB_GETLBTEXT && lParam)
      std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
    return static_cast<LRESULT>(text.size());
  }
  case CB_FINDSTRING:
    return static_cast<LRESULT>(Find(s, IndexArgument(wParam), reinterpret_cast<LPCSTR>(lParam)));
  case CB_SELECTSTRING: {
    const long long index = Find(s, IndexArgument(wParam), reinterpret_cast<LPCSTR>(lParam));
    if (index >= 0)
      Select(window, s, index);
    return static_cast<LRESULT>(index);
  }
  case CB_SHOWDROPDOWN:
    if (wParam)
      Open(window, s);
    else
      Close(window, s);
    return TRUE;
  case CB_GETDROPPEDSTATE:
    return s.dropped ? TRUE : FALSE;
  case CB_SETDROPPEDWIDTH:
    s.droppedWidth = static_cast<int>(std::min<WPARAM>(wParam, 32767));
    return s.droppedWidth;
  default:
    break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

} // namespace

void RegisterComboBoxClass()
{
  WNDCLASS wc{};
  wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
  wc.lpfnWndProc = ComboProc;
  wc.lpszClassName = kComboBoxClass;
  RegisterClass(&wc);
  WNDCLASS list{};
  list.style = CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS;
  list.lpfnWndProc = ComboListProc;
  list.lpszClassName = kListClass;
  RegisterClass(&list);
}

} // namespace win
