// The combo box, both kinds: a drop-down with an edit (its first child, of
// class Edit) and a drop-down list that shows the selection in its field.
// CBN_SELCHANGE and CBN_EDITCHANGE report only what the user does: the
// program's own CB_SETCURSEL, CB_SELECTSTRING and WM_SETTEXT stay silent.
#include "platform/base/AsciiCase.h"
#include "platform/win/ControlState.h"
#include "platform/win/Input.h"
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
  return true;
}

bool Close(HWND window, ComboState& s)
{
  if (!s.dropped)
    return true;
  s.dropped = false;
  return NotifyParent(window, CBN_CLOSEUP);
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
    Close(window, s);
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

LRESULT ComboProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  const std::shared_ptr<ComboState> state = ComboStates::ForMessage(window, message);
  if (!state || message == WM_NCDESTROY)
    return DefWindowProc(window, message, wParam, lParam);
  ComboState& s = *state;
  const DWORD kind = static_cast<DWORD>(GetWindowLong(window, GWL_STYLE)) & 3;
  switch (message) {
  case WM_NCCREATE:
    return DefWindowProc(window, message, wParam, lParam);
  case WM_CREATE:
    if (kind == CBS_DROPDOWN) {
      RECT client{};
      GetClientRect(window, &client);
      s.edit = CreateWindowEx(0, kEditClass, "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, client.right,
                              client.bottom, window, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kEditId)),
                              nullptr, nullptr);
      if (!s.edit)
        return -1;
      SetWindowLongPtr(s.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditSubclass));
    }
    return 0;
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
      NotifyParent(window, CBN_SETFOCUS);
    }
    return 0;
  case WM_KILLFOCUS:
    if (!s.edit && Close(window, s))
      NotifyParent(window, CBN_KILLFOCUS);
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
    return static_cast<LRESULT>(Count(s));
  }
  case CB_RESETCONTENT:
    s.items.clear();
    s.current = -1;
    if (!s.edit)
      DefWindowProc(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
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
}

} // namespace win
