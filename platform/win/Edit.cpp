// The edit control: typing, keys, selection and messages over EditText. The
// window's own text is kept equal to the edit's, so GetWindowText from any
// thread reads what the user typed.
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Text.h"
#include "platform/win/ControlState.h"
#include "platform/win/EditText.h"
#include "platform/win/Input.h"
#include "platform/win/VirtualKeys.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

namespace win {

namespace {

// Blank pixels between the client edge and the text, on either side.
constexpr int kTextMargin = 1;

struct EditState {
  EditText text;
  CharacterJoiner joiner;
  HFONT font = nullptr;
  bool modified = false;
};
using EditStates = ControlStates<EditState>;

DWORD StyleOf(HWND window)
{
  return static_cast<DWORD>(GetWindowLong(window, GWL_STYLE));
}

// What the edit shows: a password edit one star per character.
std::string ShownText(const EditState& state, DWORD style)
{
  if (style & ES_PASSWORD)
    return std::string(state.text.CountCharacters(0, state.text.Size()), '*');
  return state.text.Text();
}

HFONT FontOf(const EditState& state)
{
  return state.font ? state.font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

// Whether a single line of text stays inside the client area.
bool FitsWidth(HWND window, const EditState& state, DWORD style)
{
  RECT client{};
  GetClientRect(window, &client);
  const std::string shown = ShownText(state, style);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, FontOf(state));
  SIZE size{};
  GetTextExtentPoint32(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
  SelectObject(dc, old);
  DeleteDC(dc);
  return size.cx <= client.right - client.left - 2 * kTextMargin;
}

// The text changed: the window's copy follows, then the parent hears of it
// once the edit is whole again, so its handler may change the text itself.
void Changed(HWND window, EditState& state, bool byUser)
{
  if (byUser)
    state.modified = true;
  DefWindowProc(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(state.text.Text().c_str()));
  NotifyParent(window, EN_CHANGE);
}

// Typed text in place of the selection; a single-line edit that does not
// scroll refuses what would run past its right edge.
void Type(HWND window, EditState& state, const std::string& characters)
{
  const DWORD style = StyleOf(window);
  if (style & ES_READONLY) {
    MessageBeep(0);
    return;
  }
  const bool clipped = !(style & (ES_MULTILINE | ES_AUTOHSCROLL));
  EditText before;
  if (clipped)
    before = state.text;
  state.text.ReplaceSelection(characters);
  if (clipped && !FitsWidth(window, state, style)) {
    state.text = std::move(before);
    MessageBeep(0);
    return;
  }
  Changed(window, state, true);
}

void OnChar(HWND window, EditState& state, unsigned char byte)
{
  const DWORD style = StyleOf(window);
  if (byte == '\b') {
    state.joiner.Reset();
    if (style & ES_READONLY)
      MessageBeep(0);
    else if (state.text.EraseBackward())
      Changed(window, state, true);
    return;
  }
  if (byte == '\r' || byte == '\n') {
    state.joiner.Reset();
    if (style & ES_MULTILINE)
      Type(window, state, "\r\n");
    return;
  }
  if (byte < 0x20 || byte == 0x7F) {
    state.joiner.Reset();
    return;
  }
  const std::string characters = state.joiner.Add(byte);
  if (!characters.empty())
    Type(window, state, characters);
}

void OnKey(HWND window, EditState& state, WPARAM key)
{
  const DWORD style = StyleOf(window);
  const bool multiline = (style & ES_MULTILINE) != 0;
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool control = GetKeyState(VK_CONTROL) < 0;
  EditText& text = state.text;
  const std::size_t caret = text.Caret();
  switch (key) {
  case VK_LEFT:
    if (text.HasSelection() && !shift)
      text.MoveCaret(text.SelectionStart(), false);
    else
      text.MoveCaret(control ? text.PreviousWordStart(caret) : text.PreviousBoundary(caret), shift);
    break;
  case VK_RIGHT:
    if (text.HasSelection() && !shift)
      text.MoveCaret(text.SelectionEnd(), false);
    else
      text.MoveCaret(control ? text.NextWordStart(caret) : text.NextBoundary(caret), shift);
    break;
  case VK_HOME:
    text.MoveCaret(multiline && !control ? text.LineStart(caret) : 0, shift);
    break;
  case VK_END:
    text.MoveCaret(multiline && !control ? text.LineEnd(caret) : text.Size(), shift);
    break;
  case VK_DELETE:
    if (style & ES_READONLY)
      MessageBeep(0);
    else if (text.EraseForward())
      Changed(window, state, true);
    break;
  default:
    break;
  }
}

// EM_SETSEL's arguments arrive as 32-bit values from callers of either width.
long long SelectionArgument(std::uintptr_t value)
{
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

LRESULT DialogCode(DWORD style, const MSG* msg)
{
  LRESULT code = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
  if (msg && (style & ES_MULTILINE) && (style & ES_WANTRETURN) &&
      (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) && msg->wParam == VK_RETURN)
    code |= DLGC_WANTALLKEYS;
  return code;
}

LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  // Held for the whole message: a notification may destroy the window.
  const std::shared_ptr<EditState> state = EditStates::ForMessage(window, message);
  if (state && message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
    state->text.SetText(create->lpszName ? create->lpszName : "");
  }
  if (!state || message == WM_NCCREATE || message == WM_NCDESTROY)
    return DefWindowProc(window, message, wParam, lParam);
  switch (message) {
  case WM_SETTEXT:
    state->text.SetText(lParam ? reinterpret_cast<LPCSTR>(lParam) : "");
    state->joiner.Reset();
    state->modified = false;
    DefWindowProc(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(state->text.Text().c_str()));
    // Programs rely on hearing of their own text in a single-line edit.
    if (!(StyleOf(window) & ES_MULTILINE))
      NotifyParent(window, EN_CHANGE);
    return TRUE;
  case WM_SETFONT:
    state->font = reinterpret_cast<HFONT>(wParam);
    return 0;
  case WM_GETFONT:
    return reinterpret_cast<LRESULT>(state->font);
  case WM_GETDLGCODE:
    return DialogCode(StyleOf(window), reinterpret_cast<const MSG*>(lParam));
  case WM_SETFOCUS:
    NotifyParent(window, EN_SETFOCUS);
    return 0;
  case WM_KILLFOCUS:
    NotifyParent(window, EN_KILLFOCUS);
    return 0;
  case WM_CHAR:
    OnChar(window, *state, static_cast<unsigned char>(wParam));
    return 0;
  case WM_KEYDOWN:
    OnKey(window, *state, wParam);
    return 0;
  case EM_GETSEL: {
    const std::size_t start = state->text.SelectionStart();
    const std::size_t end = state->text.SelectionEnd();
    if (wParam)
      *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(std::min<std::size_t>(start, UINT32_MAX));
    if (lParam)
      *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(std::min<std::size_t>(end, UINT32_MAX));
    // Past 16 bits the packed answer cannot hold the positions.
    if (end > 0xFFFF)
      return -1;
    return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(start), static_cast<WORD>(end)));
  }
  case EM_SETSEL: {
    const long long start = SelectionArgument(wParam);
    const long long end = SelectionArgument(static_cast<std::uintptr_t>(lParam));
    EditText& text = state->text;
    if (start < 0)
      text.MoveCaret(text.Caret(), false);
    else
      text.Select(static_cast<std::size_t>(start), end < 0 ? text.Size() : static_cast<std::size_t>(end));
    return 0;
  }
  case EM_REPLACESEL:
    state->joiner.Reset();
    state->text.ReplaceSelection(lParam ? reinterpret_cast<LPCSTR>(lParam) : "");
    Changed(window, *state, true);
    return 0;
  case EM_SETREADONLY: {
    const DWORD style = StyleOf(window);
    SetWindowLong(window, GWL_STYLE, static_cast<LONG>(wParam ? style | ES_READONLY : style & ~ES_READONLY));
    return TRUE;
  }
  case EM_GETMODIFY:
    return state->modified ? TRUE : FALSE;
  case EM_SETMODIFY:
    state->modified = wParam != 0;
    return 0;
  default:
    break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

} // namespace

void RegisterEditClass()
{
  WNDCLASS wc{};
  wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
  wc.lpfnWndProc = EditProc;
  wc.lpszClassName = kEditClass;
  RegisterClass(&wc);
}

} // namespace win
