/*
 * Builds dialogs from templates and runs them, modal or modeless, with the keyboard handling of a
 * dialog manager. CreateFromTemplate makes a DialogState, which DefDlgProc attaches to the window
 * at WM_NCCREATE, finds again by handle for later messages and drops at WM_NCDESTROY. DefDlgProc
 * offers a message to the caller's procedure first and falls back to DialogDefault. A modal run
 * loops in RunModal until EndDialog marks the state as ended, and RunDialogBox then destroys the
 * window. Tab, arrows, Enter, Escape and mnemonics are reached only through IsDialogMessage, so
 * the message loop of a modeless dialog has to call it.
 */
#include "platform/win/Dialogs.h"

#include "platform/base/AsciiCase.h"
#include "platform/base/ResourceTable.h"
#include "platform/base/Threads.h"
#include "platform/gdi/DialogUnits.h"
#include "platform/gdi/Fonts.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Shapes.h"
#include "platform/win/ControlState.h"
#include "platform/win/Geometry.h"
#include "platform/win/Input.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Paint.h"
#include "platform/win/SystemMetrics.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/WindowObjects.h"
#include "platform/win/WindowTree.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace win {

namespace {

constexpr char kDialogClass[] = "#32770";

// Held by shared_ptr because the caller's procedure may destroy the dialog in the middle of a
// message: DefDlgProc and RunDialogBox keep their own reference, and RunModal can still read
// `ended` and `result` once the window is gone.
struct DialogState {
  DLGPROC procedure = nullptr;
  HFONT font = nullptr;
  // Set only for a font made from the template, which has to be deleted with the dialog; the stock
  // fallback is left alone.
  bool ownsFont = false;
  gdi::DialogBaseUnits units;
  // 0 means there is no default button.
  int defaultId = 0;
  bool ended = false;
  INT_PTR result = 0;
  // The control that had the focus when the dialog was deactivated.
  HWND savedFocus = nullptr;
};
using DialogStates = ControlStates<DialogState>;

// Handed from the creation to the dialog's first message.
thread_local std::shared_ptr<DialogState> tCreating;

std::shared_ptr<DialogState> DialogOf(HWND window)
{
  return window ? DialogStates::Find(window) : nullptr;
}

DWORD StyleOf(HWND window)
{
  return static_cast<DWORD>(GetWindowLong(window, GWL_STYLE));
}

// With a message, the control sees the key or character in wParam and the MSG in lParam, so it can
// claim that one key; without one, it answers in general.
LRESULT CodeOf(HWND control, const MSG* msg = nullptr)
{
  return SendMessage(control, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg));
}

// Null gives false, so the answer of GetFocus can be passed in unchecked.
bool IsPushButton(HWND control)
{
  return control && (CodeOf(control) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

bool Usable(HWND control)
{
  return IsWindowVisible(control) && IsWindowEnabled(control);
}

// The dialog's controls in tab order: depth first in z-order, entering the
// children of WS_EX_CONTROLPARENT controls instead of stopping at them.
void CollectControls(HWND parent, std::vector<HWND>* controls)
{
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (GetWindowLong(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) {
      // A hidden or disabled container drops everything inside it, while an ordinary hidden
      // control is still listed. Callers therefore filter the list with Usable themselves.
      if (Usable(child))
        CollectControls(child, controls);
    } else {
      controls->push_back(child);
    }
  }
}

// Sets the focus as the dialog manager does: an edit reached by the keyboard
// has its whole text selected.
void FocusControl(HWND control)
{
  if (!control)
    return;
  if (CodeOf(control) & DLGC_HASSETSEL)
    SendMessage(control, EM_SETSEL, 0, -1);
  SetFocus(control);
}

// The innermost dialog holding a control.
HWND DialogHolding(HWND control)
{
  for (HWND at = GetParent(control); at; at = GetParent(at)) {
    if (DialogOf(at))
      return at;
    // For a window that is not a child, GetParent answers its owner. The climb stops here so that
    // a dialog which merely owns this window is not taken for the one holding the control.
    if (!(StyleOf(at) & WS_CHILD))
      break;
  }
  return nullptr;
}

// Null and controls that report neither push-button bit are left alone, so callers can pass
// whatever GetDlgItem found for the default id.
void SetButtonLook(HWND button, bool asDefault)
{
  if (!button)
    return;
  const LRESULT code = CodeOf(button);
  if (asDefault ? (code & DLGC_UNDEFPUSHBUTTON) : (code & DLGC_DEFPUSHBUTTON))
    SendMessage(button, BM_SETSTYLE, asDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  else if (code & DLGC_UNDEFPUSHBUTTON && (StyleOf(button) & BS_TYPEMASK) == BS_OWNERDRAW)
    SendMessage(button, BM_SETSTYLE, asDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

// Also false when no window object is found for the handle, so RunDialogBox does not try to
// activate an owner that is gone.
bool OnThisThread(HWND window)
{
  const std::shared_ptr<Window> object = FindWindowObject(window);
  return object && object->threadId == GetCurrentThreadId();
}

// A modal dialog has to disable the whole top-level window: disabling only a child passed as owner
// would leave the rest of that window usable. Null stays null.
HWND TopLevelOf(HWND window)
{
  while (window && (StyleOf(window) & WS_CHILD))
    window = GetParent(window);
  return window;
}

// Shown and, at the top level, activated, which gives the focus to the
// control that WM_INITDIALOG chose.
void ShowDialog(HWND dialog)
{
  ShowWindow(dialog, SW_SHOW);
}

// Answers null for a null template, for a window or control that could not be made, and for a
// dialog destroyed while it was being set up. The caller's procedure may already have received
// messages in the last two cases.
HWND CreateFromTemplate(const DialogTemplate* tmpl, HWND owner, DLGPROC procedure, LPARAM param)
{
  if (!tmpl)
    return nullptr;
  auto state = std::make_shared<DialogState>();
  state->procedure = procedure;
  if (tmpl->pointSize > 0 && tmpl->faceName && *tmpl->faceName) {
    const LOGFONT lf = gdi::TemplateFont(tmpl->pointSize, tmpl->faceName, tmpl->weight, tmpl->italic != 0);
    state->font = CreateFontIndirect(&lf);
    state->ownsFont = state->font != nullptr;
  }
  // Covers a template without a point size or face name as well as a failed CreateFontIndirect.
  if (!state->font)
    state->font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  gdi::FontBaseUnits(state->font, &state->units);

  DWORD style = tmpl->style;
  DWORD exStyle = tmpl->exStyle;
  if (style & DS_MODALFRAME)
    exStyle |= WS_EX_DLGMODALFRAME;
  // This lets an outer dialog's tab order walk into the page, since CollectControls enters only
  // WS_EX_CONTROLPARENT windows.
  if (style & DS_CONTROL)
    exStyle |= WS_EX_CONTROLPARENT;
  const bool visible = (style & WS_VISIBLE) != 0;
  // The window stays hidden while its controls are made and WM_INITDIALOG runs, so a half-built
  // dialog is not seen; `visible` keeps the template's wish until the end.
  style &= ~WS_VISIBLE;

  // The template gives the client area; the frame goes around it.
  RECT size = gdi::DialogRectToPixels(RECT{0, 0, tmpl->cx, tmpl->cy}, state->units);
  AdjustWindowRectEx(&size, style, FALSE, exStyle);
  // The adjusted rectangle has grown outwards from 0,0, so it is shifted back to make right and
  // bottom the full window size. With a 3-pixel frame and a 20-pixel caption, a 300 by 200 client
  // area becomes -3,-23,303,203 and then 0,0,306,226.
  OffsetRect(&size, -size.left, -size.top);
  const RECT place = gdi::DialogRectToPixels(RECT{tmpl->x, tmpl->y, tmpl->x, tmpl->y}, state->units);
  POINT origin{place.left, place.top};
  if (!(style & WS_CHILD)) {
    if (style & DS_CENTER) {
      RECT work{};
      SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
      // `size` already includes the frame: in a work area from 0 to 1920, a dialog 400 wide starts
      // at 760.
      origin.x = work.left + (work.right - work.left - size.right) / 2;
      origin.y = work.top + (work.bottom - work.top - size.bottom) / 2;
    } else if (owner && !(style & DS_ABSALIGN)) {
      // The template position counts from the owner's client area unless DS_ABSALIGN makes it a
      // screen position. A child dialog skips this block because its position is already relative
      // to its parent.
      ClientToScreen(owner, &origin);
    }
  }

  // CreateWindowEx sends WM_NCCREATE before it returns, and DefDlgProc takes the state from this
  // slot then. The slot is per thread, so dialogs made at the same time on other threads do not
  // mix.
  tCreating = state;
  HWND dialog = CreateWindowEx(exStyle, kDialogClass, tmpl->caption ? tmpl->caption : "", style, origin.x, origin.y,
                               size.right, size.bottom, owner, nullptr, nullptr, nullptr);
  // If creation failed before WM_NCCREATE the slot is still full, and the next dialog window on
  // this thread would adopt the wrong state.
  tCreating.reset();
  if (!dialog) {
    if (state->ownsFont)
      DeleteObject(state->font);
    return nullptr;
  }
  SendMessage(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);

  for (std::size_t i = 0; i < tmpl->itemCount; ++i) {
    const DialogItemTemplate& item = tmpl->items[i];
    DWORD itemStyle = item.style | WS_CHILD;
    DWORD itemExStyle = item.exStyle;
    // Classic 3-D dialogs draw a bordered edit, list or combo box sunken.
    const bool framed = item.className && (EqualNoCase(item.className, kEditClass) ||
                                           EqualNoCase(item.className, kListBoxClass) ||
                                           EqualNoCase(item.className, kComboBoxClass));
    if (framed && (itemStyle & WS_BORDER)) {
      itemStyle &= ~WS_BORDER;
      itemExStyle |= WS_EX_CLIENTEDGE;
    }
    // Both corners are converted and the size is taken from their difference, so items that meet
    // at one dialog unit also meet at one pixel.
    const RECT r = gdi::DialogRectToPixels(RECT{item.x, item.y, item.x + item.cx, item.y + item.cy}, state->units);
    HWND control = CreateWindowEx(itemExStyle, item.className, item.text ? item.text : "", itemStyle, r.left, r.top,
                                  r.right - r.left, r.bottom - r.top, dialog,
                                  reinterpret_cast<HMENU>(static_cast<std::intptr_t>(item.id)), nullptr, nullptr);
    // One missing control fails the whole dialog. The dialog itself is checked too, because
    // messages sent while a control is made can lead the procedure to destroy it. The font is not
    // deleted here: WM_NCDESTROY does that.
    if (!control || !IsWindow(dialog)) {
      if (IsWindow(dialog))
        DestroyWindow(dialog);
      return nullptr;
    }
    SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);
    // The first control that reports itself as the default push button wins.
    if (!state->defaultId && (CodeOf(control) & DLGC_DEFPUSHBUTTON))
      state->defaultId = item.id;
  }

  // Looked up before WM_INITDIALOG because the message carries it in wParam. A nonzero answer
  // accepts this control; 0 says the procedure has set the focus itself.
  HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
  const LRESULT focus = SendMessage(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  if (!IsWindow(dialog))
    return nullptr;
  if (focus && first && IsWindow(first)) {
    // A hidden dialog cannot take the focus yet: it goes there when the
    // dialog is first activated.
    state->savedFocus = first;
    if (StyleOf(dialog) & WS_VISIBLE)
      FocusControl(first);
  } else if (!focus) {
    // The control the procedure focused is where the dialog starts, whenever
    // it is activated or given the focus.
    HWND chosen = GetFocus();
    // Focus that is still outside, in the owner for instance, is not remembered.
    if (chosen && IsChild(dialog, chosen))
      state->savedFocus = chosen;
  }
  if (visible && !(StyleOf(dialog) & WS_VISIBLE))
    ShowDialog(dialog);
  return dialog;
}

// The Enter key: the focused push button, else the enabled default button,
// else IDOK.
void PressEnter(HWND dialog, HWND focus)
{
  if (IsPushButton(focus) && IsChild(dialog, focus)) {
    // The button's own parent hears it, as it would a click: a push button on
    // a page inside the dialog belongs to the page.
    NotifyParent(focus, BN_CLICKED);
    return;
  }
  HWND button = nullptr;
  int id = 0;
  const LRESULT def = SendMessage(dialog, DM_GETDEFID, 0, 0);
  // The question goes through the dialog's procedure, so a caller can name its own default. An id
  // that matches no control is still sent below, with a null handle in lParam.
  if (HIWORD(static_cast<std::uintptr_t>(def)) == DC_HASDEFID) {
    id = LOWORD(static_cast<std::uintptr_t>(def));
    button = GetDlgItem(dialog, id);
    if (button && !IsWindowEnabled(button)) {
      button = nullptr;
      id = 0;
    }
  }
  if (!id)
    id = IDOK;
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// The control whose text has `letter` as its mnemonic; a label's goes to
// the control after it.
HWND MnemonicTarget(HWND dialog, char letter)
{
  // The search starts at the first control in tab order, whatever has the focus, so of two usable
  // controls with the same letter the earlier one wins.
  std::vector<HWND> controls;
  CollectControls(dialog, &controls);
  const int wanted = std::tolower(static_cast<unsigned char>(letter));
  for (std::size_t i = 0; i < controls.size(); ++i) {
    HWND control = controls[i];
    if (!Usable(control))
      continue;
    const LRESULT code = CodeOf(control);
    // Other controls, such as edits, hold content rather than a caption, so an ampersand in their
    // text means nothing here.
    if (!(code & (DLGC_STATIC | DLGC_BUTTON)))
      continue;
    // A label with SS_NOPREFIX shows its ampersands as they are and has no mnemonic.
    if ((code & DLGC_STATIC) && (StyleOf(control) & SS_NOPREFIX) && !(code & DLGC_BUTTON))
      continue;
    char text[256];
    GetWindowText(control, text, sizeof text);
    bool found = false;
    // Testing p[1] means a trailing ampersand marks nothing. A doubled one is a literal and is
    // stepped over as a pair: in "R&&D &Save" the scan passes the pair and stops at S. Only the
    // first real mnemonic of a text counts.
    for (const char* p = text; *p && p[1]; ++p) {
      if (*p == '&') {
        if (p[1] == '&') {
          ++p;
          continue;
        }
        found = std::tolower(static_cast<unsigned char>(p[1])) == wanted;
        break;
      }
    }
    if (!found)
      continue;
    if (code & DLGC_STATIC) {
      // Further labels and unusable controls are passed over, so a label in front of a disabled
      // edit leads to the next usable control.
      for (std::size_t j = i + 1; j < controls.size(); ++j) {
        if (Usable(controls[j]) && !(CodeOf(controls[j]) & DLGC_STATIC))
          return controls[j];
      }
      return nullptr;
    }
    return control;
  }
  return nullptr;
}

bool HandleMnemonic(HWND dialog, char letter)
{
  HWND target = MnemonicTarget(dialog, letter);
  if (!target)
    return false;
  // Read before the focus moves, because focus handlers may destroy the target; that is also why
  // IsWindow is asked before the click. Controls other than buttons just receive the focus.
  const LRESULT code = CodeOf(target);
  FocusControl(target);
  if ((code & DLGC_BUTTON) && IsWindow(target))
    SendMessage(target, BM_CLICK, 0, 0);
  return true;
}

// True means the key is used up; false lets IsDialogMessage translate and dispatch it as usual.
bool HandleKey(HWND dialog, MSG* msg)
{
  HWND focus = GetFocus();
  const bool inDialog = focus && (focus == dialog || IsChild(dialog, focus));
  // The focused control is asked about this very key. If the focus is on the dialog itself or
  // outside it, the code is 0 and no key is claimed.
  const LRESULT code = inDialog && focus != dialog ? CodeOf(focus, msg) : 0;
  if (code & DLGC_WANTALLKEYS)
    return false;
  switch (msg->wParam) {
  case VK_TAB:
    if (code & DLGC_WANTTAB)
      return false;
    // Ctrl+Tab is not navigation between controls and goes on to the focused window.
    if (GetKeyState(VK_CONTROL) < 0)
      return false;
    // With the focus outside the dialog, the null start gives the first tab stop, or the last one
    // with Shift.
    FocusControl(GetNextDlgTabItem(dialog, inDialog ? focus : nullptr, GetKeyState(VK_SHIFT) < 0));
    return true;
  case VK_LEFT:
  case VK_UP:
  case VK_RIGHT:
  case VK_DOWN: {
    if ((code & DLGC_WANTARROWS) || !inDialog || focus == dialog)
      return false;
    const bool previous = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
    HWND next = GetNextDlgGroupItem(dialog, focus, previous);
    if (!next || next == focus)
      return true;
    FocusControl(next);
    // Arrowing onto an automatic radio button also clicks it, so the check follows the focus.
    // Other group members only get the focus. The window is tested first because the focus change
    // may have destroyed it.
    if (IsWindow(next) && (CodeOf(next) & DLGC_RADIOBUTTON) && (StyleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
      SendMessage(next, BM_CLICK, 0, 0);
    return true;
  }
  case VK_RETURN:
    PressEnter(dialog, inDialog ? focus : nullptr);
    return true;
  case VK_ESCAPE: {
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    // A disabled Cancel button swallows Escape. A dialog with no such button still gets IDCANCEL,
    // with a null handle.
    if (cancel && !IsWindowEnabled(cancel))
      return true;
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
    return true;
  }
  default:
    return false;
  }
}

bool HandleCharacter(HWND dialog, MSG* msg)
{
  const unsigned char byte = static_cast<unsigned char>(msg->wParam);
  // Space, control characters and bytes outside ASCII are refused: 0x20 stops here, while 'A'
  // (0x41) goes on.
  if (byte < 0x21 || byte >= 0x80)
    return false;
  // A bare letter works as a mnemonic only when the focused control does not want characters, so
  // typing into an edit stays typing. WM_SYSCHAR, typed with Alt, skips this test.
  if (msg->message == WM_CHAR) {
    HWND focus = GetFocus();
    if (focus && IsChild(dialog, focus) && (CodeOf(focus, msg) & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)))
      return false;
  }
  return HandleMnemonic(dialog, static_cast<char>(byte));
}

void RestoreFocus(HWND dialog, DialogState& state)
{
  // The remembered control may since have been destroyed, moved out of the dialog, hidden or
  // disabled; the first tab stop then takes its place.
  HWND target = state.savedFocus;
  if (!target || !IsWindow(target) || !IsChild(dialog, target) || !Usable(target))
    target = GetNextDlgTabItem(dialog, nullptr, FALSE);
  if (target) {
    FocusControl(target);
    return;
  }
  // Nothing inside to take it: the dialog does, so that its keys (Escape,
  // Enter) reach it rather than a window it covers.
  HWND focus = GetFocus();
  if (focus != dialog && !IsChild(dialog, focus))
    SetFocus(dialog);
}

LRESULT DialogDefault(HWND dialog, DialogState& state, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_SETFONT:
    state.font = reinterpret_cast<HFONT>(wParam);
    return 0;
  case WM_GETFONT:
    return reinterpret_cast<LRESULT>(state.font);
  case WM_ERASEBKGND: {
    // The dialog's own procedure may colour it through WM_CTLCOLORDLG.
    HDC dc = reinterpret_cast<HDC>(wParam);
    auto brush = reinterpret_cast<HBRUSH>(
        SendMessage(dialog, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dialog)));
    if (!IsWindow(dialog))
      return TRUE;
    RECT client{};
    GetClientRect(dialog, &client);
    FillRect(dc, &client, brush ? brush : DefaultControlColour(WM_CTLCOLORDLG, nullptr));
    return TRUE;
  }
  case WM_CLOSE: {
    // Closing takes the same way as Escape: the procedure hears IDCANCEL and decides, and nothing
    // is destroyed here.
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    if (cancel && !IsWindowEnabled(cancel))
      return 0;
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
    return 0;
  }
  case WM_ACTIVATE:
    // Focus that has already left the dialog does not overwrite the control remembered earlier.
    if (LOWORD(wParam) == WA_INACTIVE) {
      HWND focus = GetFocus();
      if (focus && IsChild(dialog, focus))
        state.savedFocus = focus;
    } else {
      RestoreFocus(dialog, state);
    }
    return 0;
  case WM_SETFOCUS:
    RestoreFocus(dialog, state);
    return 0;
  case DM_GETDEFID:
    // A default id of 5 is answered with 5 in the low word and DC_HASDEFID in the high word, which
    // is what PressEnter takes apart; a plain 0 says there is no default.
    return state.defaultId ? static_cast<LRESULT>(MAKELONG(static_cast<WORD>(state.defaultId), DC_HASDEFID)) : 0;
  case DM_SETDEFID: {
    const int old = state.defaultId;
    state.defaultId = static_cast<int>(wParam);
    HWND focus = GetFocus();
    // While a push button has the focus, it keeps the default look.
    if (!(IsPushButton(focus) && IsChild(dialog, focus))) {
      if (old != state.defaultId)
        SetButtonLook(GetDlgItem(dialog, old), false);
      SetButtonLook(GetDlgItem(dialog, state.defaultId), true);
    }
    return TRUE;
  }
  case WM_NEXTDLGCTL: {
    // lParam decides how wParam is read: nonzero makes it the handle of the control to focus, zero
    // makes it a direction, with nonzero meaning backwards.
    HWND target = lParam ? reinterpret_cast<HWND>(wParam)
                         : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
    FocusControl(target);
    return 0;
  }
  default:
    return DefWindowProc(dialog, message, wParam, lParam);
  }
}

bool RunModal(HWND dialog, const std::shared_ptr<DialogState>& state, INT_PTR* result)
{
  MSG msg;
  while (!state->ended && IsWindow(dialog)) {
    bool quit = false;
    // When no message comes and it is not a quit, the loop just ends: the result is the one
    // EndDialog stored, or -1 if it was not called.
    if (!GetModalMessage(&msg, &quit)) {
      if (!quit)
        break;
      *result = -1;
      return false;
    }
    // IsDialogMessage has already dispatched whatever it answers TRUE for. What remains belongs to
    // windows outside the dialog, which still need their messages while the loop runs.
    if (!IsDialogMessage(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  *result = state->ended ? state->result : -1;
  return true;
}

INT_PTR RunDialogBox(const DialogTemplate* tmpl, HWND owner, DLGPROC procedure, LPARAM param)
{
  owner = TopLevelOf(owner);
  // A window holding the mouse capture is told to let go, or it would go on receiving mouse input
  // meant for the dialog.
  if (HWND capture = GetCapture())
    SendMessage(capture, WM_CANCELMODE, 0, 0);
  // The owner is disabled before the dialog exists, so nothing reaches it
  // while the dialog initialises.
  const bool disabledOwner = owner && IsWindowEnabled(owner);
  if (disabledOwner)
    EnableWindow(owner, FALSE);
  HWND dialog = CreateFromTemplate(tmpl, owner, procedure, param);
  INT_PTR result = -1;
  if (dialog) {
    const std::shared_ptr<DialogState> state = DialogOf(dialog);
    // EndDialog may already have been called from WM_INITDIALOG; this step is then skipped, and
    // the loop returns the stored result without waiting for a message.
    if (!state->ended && !(StyleOf(dialog) & WS_VISIBLE))
      ShowDialog(dialog);
    RunModal(dialog, state, &result);
  }
  // The owner is enabled before the dialog is destroyed, since a disabled window cannot take the
  // activation over and another window could come forward instead. An owner that was disabled from
  // the start stays so.
  if (disabledOwner && IsWindow(owner))
    EnableWindow(owner, TRUE);
  // Activation is the owner's own thread's business.
  if (dialog && owner && OnThisThread(owner))
    SetActiveWindow(owner);
  if (dialog && IsWindow(dialog))
    DestroyWindow(dialog);
  return result;
}

LRESULT DialogWindowProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
  return DefDlgProc(dialog, message, wParam, lParam);
}

} // namespace

const DialogTemplate* TemplateNamed(LPCSTR name)
{
  if (!name)
    return nullptr;
  if (IS_INTRESOURCE(name))
    return FindDialogTemplate(static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name)));
  // "#123" is read as decimal 123 and looked up like an integer resource. Other text names give
  // null, which makes the creation fail.
  if (name[0] == '#')
    return FindDialogTemplate(static_cast<UINT>(std::strtoul(name + 1, nullptr, 10)));
  return nullptr;
}

// `result` is written only when the answer is true.
bool DialogEnded(HWND dialog, INT_PTR* result)
{
  const std::shared_ptr<DialogState> state = DialogOf(dialog);
  if (!state || !state->ended)
    return false;
  if (result)
    *result = state->result;
  return true;
}

void PushButtonFocusChanged(HWND button, bool gained, HWND other)
{
  HWND dialog = DialogHolding(button);
  const std::shared_ptr<DialogState> state = DialogOf(dialog);
  if (!state)
    return;
  if (gained) {
    // The focused push button looks like the default, the others plain.
    std::vector<HWND> controls;
    CollectControls(dialog, &controls);
    for (HWND control : controls) {
      if (control != button && IsPushButton(control))
        SetButtonLook(control, false);
    }
    SetButtonLook(button, true);
    return;
  }
  if (other && IsWindow(other) && IsPushButton(other) && DialogHolding(other) == dialog)
    return; // the next push button takes the look over
  // The focus went to something other than a push button of this dialog, so the look returns to
  // the button with the default id. If that is the button losing the focus, it is not made plain
  // first.
  HWND def = state->defaultId ? GetDlgItem(dialog, state->defaultId) : nullptr;
  if (def != button)
    SetButtonLook(button, false);
  SetButtonLook(def, true);
}

// CreateFromTemplate makes its windows from this class, so this has to run before the first
// dialog.
void RegisterDialogClass()
{
  WNDCLASS wc{};
  wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
  wc.lpfnWndProc = DialogWindowProc;
  wc.lpszClassName = kDialogClass;
  RegisterClass(&wc);
}

} // namespace win

using win::DialogState;
using win::DialogStates;

LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
  // Adopting before the lookup below lets the procedure see WM_NCCREATE too. The slot is emptied
  // at once so that another dialog-class window made from a handler cannot adopt the same state.
  if (message == WM_NCCREATE && win::tCreating) {
    DialogStates::Adopt(dialog, win::tCreating);
    win::tCreating.reset();
  }
  const std::shared_ptr<DialogState> state = DialogStates::Find(dialog);
  if (!state)
    return DefWindowProc(dialog, message, wParam, lParam);
  // The procedure hears this last message while the state can still be found, and its answer is
  // ignored. The font and the state go afterwards.
  if (message == WM_NCDESTROY) {
    if (state->procedure)
      state->procedure(dialog, message, wParam, lParam);
    if (state->ownsFont)
      DeleteObject(state->font);
    DialogStates::Forget(dialog);
    return DefWindowProc(dialog, message, wParam, lParam);
  }
  if (state->procedure) {
    // A nonzero answer is returned as the message's own result, so a brush returned for
    // WM_CTLCOLORDLG goes straight to the sender. 0 asks for the default handling, which the
    // window must still exist for.
    const INT_PTR answer = state->procedure(dialog, message, wParam, lParam);
    // FALSE from WM_INITDIALOG is an answer: the procedure set the focus.
    if (answer || message == WM_INITDIALOG)
      return answer;
    if (!IsWindow(dialog))
      return 0;
  }
  if (message == WM_INITDIALOG)
    return TRUE; // a dialog without its own answer takes the focus
  return win::DialogDefault(dialog, *state, message, wParam, lParam);
}

HWND CreateDialogIndirectParam(HINSTANCE, const DialogTemplate* dialogTemplate, HWND owner, DLGPROC procedure,
                               LPARAM param)
{
  return win::CreateFromTemplate(dialogTemplate, owner, procedure, param);
}

HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure, LPARAM param)
{
  return CreateDialogIndirectParam(instance, win::TemplateNamed(templateName), owner, procedure, param);
}

INT_PTR DialogBoxIndirectParam(HINSTANCE, const DialogTemplate* dialogTemplate, HWND owner, DLGPROC procedure,
                               LPARAM param)
{
  return win::RunDialogBox(dialogTemplate, owner, procedure, param);
}

// A name that TemplateNamed cannot resolve gives -1, the same as a dialog that could not be
// created.
INT_PTR DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure, LPARAM param)
{
  return DialogBoxIndirectParam(instance, win::TemplateNamed(templateName), owner, procedure, param);
}

// Only marks and hides the dialog, so the procedure that calls this can go on using the window
// until it returns. A modal dialog is destroyed by RunDialogBox; a modeless one is left for its
// creator to destroy. A second call made before the loop looks again replaces the result.
BOOL EndDialog(HWND dialog, INT_PTR result)
{
  const std::shared_ptr<DialogState> state = win::DialogOf(dialog);
  if (!state)
    return FALSE;
  state->ended = true;
  state->result = result;
  if (win::StyleOf(dialog) & WS_VISIBLE)
    ShowWindow(dialog, SW_HIDE);
  // Wakes a modal loop waiting for its next message.
  PostMessage(dialog, WM_NULL, 0, 0);
  return TRUE;
}

// TRUE means the message has been dealt with, dispatched included, so the caller must not dispatch
// it again. Messages for windows outside the dialog are left untouched and answered FALSE.
BOOL IsDialogMessage(HWND dialog, MSG* msg)
{
  if (!dialog || !msg || !msg->hwnd || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)))
    return FALSE;
  bool handled = false;
  switch (msg->message) {
  case WM_KEYDOWN:
    handled = win::HandleKey(dialog, msg);
    break;
  case WM_SYSCHAR:
  case WM_CHAR:
    handled = win::HandleCharacter(dialog, msg);
    break;
  default:
    break;
  }
  if (!handled) {
    // Translation turns an unclaimed key press into the WM_CHAR or WM_SYSCHAR that later comes
    // back here for the mnemonic check. A key handled above is not translated, so no stray
    // character follows it.
    TranslateMessage(msg);
    DispatchMessage(msg);
  }
  return TRUE;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous)
{
  std::vector<HWND> controls;
  win::CollectControls(dialog, &controls);
  // Used for the ends of the order and to see whether there is any stop at all. The step itself
  // walks `controls`, so it can start from a control that is not a tab stop.
  std::vector<HWND> stops;
  for (HWND c : controls) {
    if (win::Usable(c) && (win::StyleOf(c) & WS_TABSTOP))
      stops.push_back(c);
  }
  if (stops.empty())
    return nullptr;
  // A radio group is one stop, entered at its checked button.
  const auto groupOf = [](HWND c) {
    return (win::CodeOf(c) & DLGC_RADIOBUTTON) ? win::GroupOf(c) : std::vector<HWND>{c};
  };
  const auto entry = [](HWND c) {
    if (!(win::CodeOf(c) & DLGC_RADIOBUTTON))
      return c;
    // If no usable button of the group is checked, the one the step landed on is used.
    for (HWND member : win::GroupOf(c)) {
      if (win::Usable(member) && (win::CodeOf(member) & DLGC_RADIOBUTTON) &&
          SendMessage(member, BM_GETCHECK, 0, 0) == static_cast<LRESULT>(BST_CHECKED))
        return member;
    }
    return c;
  };
  // The focus may sit in a window inside a control that is no control
  // parent (the edit of a combo box, of a composite control): the control
  // the dialog lists around it is where the step starts.
  auto at = std::find(controls.begin(), controls.end(), control);
  for (HWND outer = control; at == controls.end() && outer && outer != dialog && (win::StyleOf(outer) & WS_CHILD);) {
    outer = GetParent(outer);
    at = std::find(controls.begin(), controls.end(), outer);
  }
  if (!control || at == controls.end())
    return entry(previous ? stops.back() : stops.front());
  control = *at;
  // The whole group is skipped in the walk, so one Tab leaves a set of radio buttons instead of
  // visiting its members.
  const std::vector<HWND> ownGroup = groupOf(control);
  const std::size_t n = controls.size();
  std::size_t index = static_cast<std::size_t>(at - controls.begin());
  for (std::size_t step = 0; step < n; ++step) {
    // Adding n first keeps the unsigned index from wrapping below zero: with 5 controls, stepping
    // back from 0 gives (0 + 5 - 1) % 5 = 4.
    index = previous ? (index + n - 1) % n : (index + 1) % n;
    HWND candidate = controls[index];
    if (candidate == control)
      break;
    if (!win::Usable(candidate) || !(win::StyleOf(candidate) & WS_TABSTOP))
      continue;
    if (std::find(ownGroup.begin(), ownGroup.end(), candidate) != ownGroup.end())
      continue;
    return entry(candidate);
  }
  return control;
}

// Steps through the group in a circle, past hidden and disabled members. With no other usable
// member the control itself comes back, which HandleKey takes as nothing to do.
HWND GetNextDlgGroupItem(HWND, HWND control, BOOL previous)
{
  if (!control)
    return nullptr;
  std::vector<HWND> group = win::GroupOf(control);
  const auto at = std::find(group.begin(), group.end(), control);
  if (at == group.end())
    return control;
  const std::size_t n = group.size();
  std::size_t index = static_cast<std::size_t>(at - group.begin());
  for (std::size_t step = 1; step < n; ++step) {
    index = previous ? (index + n - 1) % n : (index + 1) % n;
    if (win::Usable(group[index]))
      return group[index];
  }
  return control;
}

// A missing control answers 0, which cannot be told from a real 0; IsDlgButtonChecked therefore
// reports it as unchecked.
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
  HWND control = GetDlgItem(dialog, id);
  return control ? SendMessage(control, message, wParam, lParam) : 0;
}

BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text)
{
  HWND control = GetDlgItem(dialog, id);
  return control ? SetWindowText(control, text) : FALSE;
}

UINT GetDlgItemText(HWND dialog, int id, LPSTR buffer, int capacity)
{
  HWND control = GetDlgItem(dialog, id);
  if (!control) {
    // The buffer becomes an empty string, so a caller that ignores the count does not read old
    // contents.
    if (buffer && capacity > 0)
      buffer[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowText(control, buffer, capacity));
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
  HWND control = GetDlgItem(dialog, id);
  if (!control)
    return FALSE;
  // TRUE says that the control exists, not that it took the check.
  SendMessage(control, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
  return static_cast<UINT>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check)
{
  bool found = false;
  // Goes by id among the direct children, not by WS_GROUP. With first 10, last 12 and check 11,
  // button 11 is checked and 10 and 12 are cleared. A `check` outside the range clears them all
  // and gives FALSE.
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(c);
    if (id >= first && id <= last) {
      SendMessage(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
      found = found || id == check;
    }
  }
  return found ? TRUE : FALSE;
}

BOOL MapDialogRect(HWND dialog, RECT* rect)
{
  // The units were measured from the font at creation, so a rectangle mapped here lines up with
  // the template's items. On FALSE the rectangle is unchanged.
  const std::shared_ptr<DialogState> state = win::DialogOf(dialog);
  if (!state || !rect)
    return FALSE;
  *rect = gdi::DialogRectToPixels(*rect, state->units);
  return TRUE;
}
