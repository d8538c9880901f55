// Buttons of every kind the dialogs use: pushing with the mouse (captured,
// the pushed look following the pointer) or with Space, the check states of
// check boxes and radio buttons, and the default look that BM_SETSTYLE sets.
#include "platform/gdi/DcState.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Edges.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Shapes.h"
#include "platform/gdi/Text.h"
#include "platform/win/ControlPaint.h"
#include "platform/win/ControlState.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Input.h"
#include "platform/win/Surfaces.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/WindowTree.h"

#include <algorithm>

namespace win {

namespace {

// What a button keeps between messages. `pushed` is only the look; `mouseDown` and `spaceDown` say
// which input holds the press, so a mouse press can go on while the pointer is outside and the
// look is up.
struct ButtonState {
  WPARAM check = BST_UNCHECKED;
  bool pushed = false;
  bool focused = false;
  // A press in progress, by the mouse or by Space.
  bool mouseDown = false;
  bool spaceDown = false;
  HFONT font = nullptr;
};
using ButtonStates = ControlStates<ButtonState>;

// Read from the window style on each call and not kept in ButtonState, because BM_SETSTYLE can
// change the kind while the button lives.
DWORD Kind(HWND window)
{
  return static_cast<DWORD>(GetWindowLong(window, GWL_STYLE)) & BS_TYPEMASK;
}

bool PointInClient(HWND window, LPARAM lParam)
{
  RECT client{};
  GetClientRect(window, &client);
  // The coordinates are signed 16-bit values: with the mouse captured, a pointer one pixel left of
  // the button arrives as 0xFFFF and must read as -1, not 65535.
  const int x = static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam)));
  const int y = static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam)));
  return x >= client.left && x < client.right && y >= client.top && y < client.bottom;
}

// ButtonProc also uses this answer to pick the kinds whose focus changes go to
// PushButtonFocusChanged: those with one of the two push button flags, owner-drawn buttons
// included.
LRESULT DialogCode(DWORD kind)
{
  switch (kind) {
  case BS_PUSHBUTTON:
  case BS_OWNERDRAW:
    return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
  case BS_DEFPUSHBUTTON:
    return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
  case BS_RADIOBUTTON:
  case BS_AUTORADIOBUTTON:
    return DLGC_BUTTON | DLGC_RADIOBUTTON;
  case BS_GROUPBOX:
    return DLGC_STATIC;
  default:
    return DLGC_BUTTON;
  }
}

// The box of a check box or radio button, and the gap before its text.
constexpr int kBoxSize = 13;
constexpr int kBoxGap = 4;

UINT OwnerDrawState(HWND window, const ButtonState& state)
{
  return (state.pushed ? ODS_SELECTED : 0) | (state.focused ? ODS_FOCUS : 0) |
         (IsWindowEnabled(window) ? 0 : ODS_DISABLED);
}

// The parent draws an owner-drawn button; it is told what changed.
void DrawOwnerDrawn(HWND window, const ButtonState& state, HDC dc, const RECT& client, UINT action)
{
  HWND parent = GetParent(window);
  if (!parent)
    return;
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_BUTTON;
  item.CtlID = static_cast<UINT>(GetDlgCtrlID(window));
  item.itemAction = action;
  item.itemState = OwnerDrawState(window, state);
  item.hwndItem = window;
  item.hDC = dc;
  item.rcItem = client;
  // SendMessage returns only after the parent has handled the message, so `item` can live on the
  // stack. The parent's code runs here and may destroy the button, so callers must not count on
  // the window afterwards.
  SendMessage(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
}

TextLook LookOf(HWND window)
{
  return IsWindowEnabled(window) ? TextLook::Normal : TextLook::Embossed;
}

void PaintPushButton(HWND window, const ButtonState& state, HDC dc, const RECT& client, bool isDefault)
{
  FillRect(dc, &client, ControlColour(window, WM_CTLCOLORBTN, dc));
  RECT face = client;
  if (isDefault) {
    FrameBox(dc, face, COLOR_3DDKSHADOW);
    // The frame takes one pixel on each side, so a 75 by 23 client leaves a face of 73 by 21. The
    // text and the focus rectangle are placed from the face and move in with it.
    face = {face.left + 1, face.top + 1, face.right - 1, face.bottom - 1};
  }
  RECT edge = face;
  DrawFrameControl(dc, &edge, DFC_BUTTON, DFCS_BUTTONPUSH | (state.pushed ? DFCS_PUSHED : 0));
  RECT text = {face.left + 2, face.top + 2, face.right - 2, face.bottom - 2};
  if (state.pushed)
    OffsetRect(&text, 1, 1);
  DrawControlText(dc, ControlText(window), text, DT_CENTER | DT_VCENTER | DT_SINGLELINE, LookOf(window));
  if (state.focused) {
    const RECT focus = {face.left + 3, face.top + 3, face.right - 3, face.bottom - 3};
    DrawFocusRect(dc, &focus);
  }
}

void PaintCheckOrRadio(HWND window, const ButtonState& state, HDC dc, const RECT& client, bool radio)
{
  FillRect(dc, &client, ControlColour(window, WM_CTLCOLORSTATIC, dc));
  // Centres the box by height: a client 20 high gives (20 - 13) / 2 = 3, so the box covers rows 3
  // to 15.
  const int top = (client.bottom - client.top - kBoxSize) / 2;
  RECT box = {client.left, top, client.left + kBoxSize, top + kBoxSize};
  UINT look = radio ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
  if (state.check == BST_CHECKED)
    look |= DFCS_CHECKED;
  if (state.pushed)
    look |= DFCS_PUSHED;
  if (!IsWindowEnabled(window))
    look |= DFCS_INACTIVE;
  DrawFrameControl(dc, &box, DFC_BUTTON, look);
  const std::string text = ControlText(window);
  const RECT area = {client.left + kBoxSize + kBoxGap, client.top, client.right, client.bottom};
  // BS_MULTILINE wraps the text at the button's width, the lines centred
  // as a block beside the box.
  const bool multiline = (GetWindowLong(window, GWL_STYLE) & BS_MULTILINE) != 0;
  const UINT lines = multiline ? DT_LEFT | DT_WORDBREAK : DT_LEFT | DT_SINGLELINE;
  // DT_CALCRECT overwrites the rectangle it is given, so a copy of `area` is measured. With an
  // empty text the copy stays as it is, and the height below is that of the whole area.
  RECT extent = area;
  if (!text.empty())
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &extent, lines | DT_CALCRECT);
  const int height = extent.bottom - extent.top;
  // DT_VCENTER has no effect on wrapped lines, so the block is centred by hand: text 26 high in an
  // area 40 high starts 7 below its top. Text taller than the area gives a start above it.
  const int y = area.top + (area.bottom - area.top - height) / 2;
  if (multiline)
    DrawControlText(dc, text, RECT{area.left, y, area.right, y + height}, lines, LookOf(window));
  else
    DrawControlText(dc, text, area, DT_LEFT | DT_VCENTER | DT_SINGLELINE, LookOf(window));
  if (state.focused && !text.empty()) {
    // The focus rectangle surrounds the measured text, not the box, with one pixel to spare. It is
    // held inside the client because the text may be taller or wider than its room.
    RECT focus = {area.left - 1, std::max<int>(client.top, y - 1), std::min<int>(client.right, extent.right + 1),
                  std::min<int>(client.bottom, y + height + 1)};
    DrawFocusRect(dc, &focus);
  }
}

// An etched frame broken by the text at its top, over the control colour.
// A parent that clips its children never paints inside the box, so the box
// fills its inside itself; the controls it holds are its siblings, and it
// never draws where one of them stands.
void PaintGroupBox(HWND window, HDC dc, const RECT& client)
{
  // One brush serves both the inside and the gap behind the label, so the two match.
  HBRUSH brush = ControlColour(window, WM_CTLCOLORSTATIC, dc);
  if (HWND parent = GetParent(window)) {
    for (HWND other = GetWindow(parent, GW_CHILD); other; other = GetWindow(other, GW_HWNDNEXT)) {
      RECT r{};
      if (other == window || !IsWindowVisible(other) || !GetWindowRect(other, &r))
        continue;
      POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
      // GetWindowRect answers in screen coordinates, while clipping needs those of this window's
      // client area.
      MapWindowPoints(nullptr, window, corners, 2);
      // The exclusion affects whatever is drawn on this DC afterwards, so this loop has to run
      // before the first fill.
      ExcludeClipRect(dc, corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    }
  }
  FillRect(dc, &client, brush);
  TEXTMETRIC metrics{};
  GetTextMetrics(dc, &metrics);
  // The top line of the frame runs through the middle of the label's text: with a tmHeight of 13
  // it starts 6 pixels down.
  RECT frame = {client.left, client.top + metrics.tmHeight / 2, client.right, client.bottom};
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  const std::string text = ControlText(window);
  if (text.empty())
    return;
  RECT label = {client.left + 8, client.top, client.right - 8, client.top + metrics.tmHeight};
  RECT extent = label;
  DrawText(dc, text.c_str(), static_cast<int>(text.size()), &extent, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
  // The gap clears the frame line behind the label with two pixels on either side. In a client 200
  // wide the label spans 8 to 192, and text 50 wide gives a gap from 6 to 60. A label too long for
  // its room stops the gap at 194.
  const RECT gap = {label.left - 2, label.top, std::min<int>(label.right, extent.right) + 2, label.bottom};
  FillRect(dc, &gap, brush);
  DrawControlText(dc, text, label, DT_LEFT | DT_SINGLELINE,
                  IsWindowEnabled(window) ? TextLook::Normal : TextLook::Grey);
}

void PaintButton(HWND window, const ButtonState& state)
{
  ControlPaint paint(window, state.font);
  HDC dc = paint.Dc();
  if (!dc)
    return;
  const RECT& client = paint.Client();
  switch (Kind(window)) {
  case BS_OWNERDRAW:
    DrawOwnerDrawn(window, state, dc, client, ODA_DRAWENTIRE);
    break;
  case BS_DEFPUSHBUTTON:
    PaintPushButton(window, state, dc, client, true);
    break;
  case BS_CHECKBOX:
  case BS_AUTOCHECKBOX:
  case BS_3STATE:
  case BS_AUTO3STATE:
    PaintCheckOrRadio(window, state, dc, client, false);
    break;
  case BS_RADIOBUTTON:
  case BS_AUTORADIOBUTTON:
    PaintCheckOrRadio(window, state, dc, client, true);
    break;
  case BS_GROUPBOX:
    PaintGroupBox(window, dc, client);
    break;
  // BS_PUSHBUTTON comes here, and so does any kind not named above.
  default:
    PaintPushButton(window, state, dc, client, false);
    break;
  }
}

// A change of look: an owner-drawn button's parent draws it at once, told
// what changed; the others paint with the next paint cycle.
void Redraw(HWND window, const ButtonState& state, UINT action)
{
  // A hidden owner-drawn button is neither drawn nor invalidated here.
  if (Kind(window) == BS_OWNERDRAW && IsWindowVisible(window)) {
    if (HDC dc = GetDC(window)) {
      RECT client{};
      GetClientRect(window, &client);
      DrawOwnerDrawn(window, state, dc, client, action);
      ReleaseDC(window, dc);
    }
    return;
  }
  // No erase is requested, since the painters fill the background themselves.
  InvalidateRect(window, nullptr, FALSE);
}

// The early return keeps repeated mouse moves and key repeats from redrawing an unchanged button.
// The new value is stored before Redraw because an owner-drawn button's parent is sent the state
// during that call.
void SetPushed(HWND window, ButtonState& state, bool pushed)
{
  if (state.pushed == pushed)
    return;
  state.pushed = pushed;
  Redraw(window, state, ODA_SELECT);
}

// The automatic kinds change their check, then the parent hears of the
// click; the button may be gone afterwards.
void Click(HWND window, ButtonState& state)
{
  switch (Kind(window)) {
  case BS_AUTOCHECKBOX:
    state.check = state.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    Redraw(window, state, ODA_DRAWENTIRE);
    break;
  case BS_AUTORADIOBUTTON:
    // The others are cleared by message, so each updates its own state and repaints. The group may
    // hold controls of other kinds, which the style test skips.
    for (HWND other : GroupOf(window)) {
      if (other != window && (static_cast<DWORD>(GetWindowLong(other, GWL_STYLE)) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
        SendMessage(other, BM_SETCHECK, BST_UNCHECKED, 0);
    }
    state.check = BST_CHECKED;
    Redraw(window, state, ODA_DRAWENTIRE);
    break;
  default:
    break;
  }
  // Sent last, so that a parent asking for the check state in its handler gets the new one.
  NotifyParent(window, BN_CLICKED);
}

LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  // The shared pointer keeps the state alive until this call returns, even when a handler below
  // leads to the window being destroyed. The window handle has no such protection, hence the
  // IsWindow tests.
  const std::shared_ptr<ButtonState> state = ButtonStates::ForMessage(window, message);
  if (!state || message == WM_NCCREATE || message == WM_NCDESTROY)
    return DefWindowProc(window, message, wParam, lParam);
  const DWORD kind = Kind(window);
  switch (message) {
  case WM_NCHITTEST:
    // Mouse input passes through the box to the windows beneath it, so it does not block the
    // controls standing inside its frame.
    if (kind == BS_GROUPBOX)
      return HTTRANSPARENT;
    break;
  case WM_GETDLGCODE:
    return DialogCode(kind);
  case WM_SETFONT:
    state->font = reinterpret_cast<HFONT>(wParam);
    if (lParam)
      InvalidateRect(window, nullptr, TRUE);
    return 0;
  case WM_GETFONT:
    return reinterpret_cast<LRESULT>(state->font);
  case BM_GETCHECK:
    return static_cast<LRESULT>(state->check);
  case BM_SETCHECK:
    // Kinds without a check mark ignore the message, and setting the value already held causes no
    // redraw. Click relies on this when it clears a whole radio group.
    if (kind != BS_PUSHBUTTON && kind != BS_DEFPUSHBUTTON && kind != BS_OWNERDRAW && kind != BS_GROUPBOX &&
        state->check != (wParam & 3)) {
      state->check = wParam & 3;
      Redraw(window, *state, ODA_DRAWENTIRE);
    }
    return 0;
  case BM_GETSTATE:
    // The check value sits in the low two bits and the flags above them: checked (1) with the
    // focus (8) reads as 9.
    return static_cast<LRESULT>(state->check | (state->pushed ? BST_PUSHED : 0) | (state->focused ? BST_FOCUS : 0));
  case BM_SETSTATE:
    SetPushed(window, *state, wParam != 0);
    return 0;
  case BM_SETSTYLE: {
    // The kind lives in the low bits; an owner-drawn button stays one.
    DWORD low = static_cast<DWORD>(LOWORD(wParam));
    const DWORD style = static_cast<DWORD>(GetWindowLong(window, GWL_STYLE));
    // An owner-drawn button keeps its kind and the alignment its owner
    // draws by.
    if (kind == BS_OWNERDRAW)
      low = (low & ~(BS_TYPEMASK | BS_VCENTER | BS_CENTER)) | (style & (BS_VCENTER | BS_CENTER)) | BS_OWNERDRAW;
    // Only the low word is replaced; the high word holds the general window styles. Setting
    // BS_DEFPUSHBUTTON (1) on 0x50010000 gives 0x50010001.
    SetWindowLong(window, GWL_STYLE, static_cast<LONG>((style & 0xFFFF0000u) | low));
    if (lParam)
      Redraw(window, *state, ODA_DRAWENTIRE);
    return 0;
  }
  case WM_PAINT:
    PaintButton(window, *state);
    return 0;
  case WM_ENABLE:
    Redraw(window, *state, ODA_DRAWENTIRE);
    return 0;
  case WM_SETTEXT: {
    // The default procedure stores the text, so it runs before the repaint is requested.
    const LRESULT result = DefWindowProc(window, message, wParam, lParam);
    InvalidateRect(window, nullptr, TRUE);
    return result;
  }
  case WM_SETFOCUS:
    state->focused = true;
    Redraw(window, *state, ODA_FOCUS);
    if (DialogCode(kind) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))
      PushButtonFocusChanged(window, true, reinterpret_cast<HWND>(wParam));
    return 0;
  case WM_KILLFOCUS:
    state->focused = false;
    Redraw(window, *state, ODA_FOCUS);
    if (DialogCode(kind) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
      // For WM_KILLFOCUS wParam is the window gaining the focus; for WM_SETFOCUS it is the one
      // losing it. The button may be gone after this call, so the handle is tested before going
      // on.
      PushButtonFocusChanged(window, false, reinterpret_cast<HWND>(wParam));
      if (!IsWindow(window))
        return 0;
    }
    // Losing the focus cancels a press without a click. Both flags are cleared before
    // ReleaseCapture, because that call sends WM_CAPTURECHANGED back here, which must find no
    // press in progress.
    if (state->spaceDown || state->mouseDown) {
      state->spaceDown = false;
      state->mouseDown = false;
      SetPushed(window, *state, false);
      if (GetCapture() == window)
        ReleaseCapture();
    }
    return 0;
  case WM_LBUTTONDOWN:
  // The class has CS_DBLCLKS, so the second press of a quick pair arrives as this message.
  // Treating it as an ordinary press makes both clicks count.
  case WM_LBUTTONDBLCLK:
    if (kind == BS_GROUPBOX)
      return 0;
    SetCapture(window);
    // SetFocus runs the focus handlers of both windows before it returns, and these may destroy
    // the button. The press is therefore recorded only after the test below.
    if (GetFocus() != window)
      SetFocus(window);
    if (!IsWindow(window))
      return 0;
    state->mouseDown = true;
    SetPushed(window, *state, true);
    return 0;
  case WM_MOUSEMOVE:
    // `mouseDown` stays set while the pointer is outside, so coming back inside pushes the button
    // in again.
    if (state->mouseDown)
      SetPushed(window, *state, PointInClient(window, lParam));
    return 0;
  case WM_LBUTTONUP:
    if (state->mouseDown) {
      const bool inside = PointInClient(window, lParam);
      // The press is fully undone before Click: look restored, capture released. A parent that
      // opens a dialog or destroys the button on BN_CLICKED thus finds no press left over.
      // Releasing outside the button undoes the press without a click.
      state->mouseDown = false;
      SetPushed(window, *state, false);
      if (GetCapture() == window)
        ReleaseCapture();
      if (inside && IsWindow(window))
        Click(window, *state);
    }
    return 0;
  case WM_CAPTURECHANGED:
    // Another window has taken the capture, so the release may never arrive here; the press ends
    // without a click.
    if (state->mouseDown) {
      state->mouseDown = false;
      SetPushed(window, *state, false);
    }
    return 0;
  // Clicks at once, without the pushed look, the capture or a change of focus.
  case BM_CLICK:
    Click(window, *state);
    return 0;
  case WM_KEYDOWN:
    // Space is ignored during a mouse press, so one press cannot click twice. Key repeat sends
    // this message again, which changes nothing.
    if (wParam == VK_SPACE && kind != BS_GROUPBOX && !state->mouseDown) {
      state->spaceDown = true;
      SetPushed(window, *state, true);
    }
    return 0;
  case WM_KEYUP:
    // The click needs a Space press that began on this button and kept the focus; a key released
    // after the focus moved here does nothing.
    if (wParam == VK_SPACE && state->spaceDown) {
      state->spaceDown = false;
      SetPushed(window, *state, false);
      Click(window, *state);
    }
    return 0;
  default:
    break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

struct StaticState {
  HFONT font = nullptr;
};
using StaticStates = ControlStates<StaticState>;

// SS_LEFTNOWORDWRAP still breaks at line breaks, as it lacks DT_SINGLELINE; SS_SIMPLE stays on one
// line. SS_LEFT takes the default.
UINT StaticTextFormat(DWORD style)
{
  UINT format = (style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
  switch (style & SS_TYPEMASK) {
  case SS_CENTER:
    return format | DT_CENTER | DT_WORDBREAK;
  case SS_RIGHT:
    return format | DT_RIGHT | DT_WORDBREAK;
  case SS_SIMPLE:
    return format | DT_LEFT | DT_SINGLELINE;
  case SS_LEFTNOWORDWRAP:
    return format | DT_LEFT;
  default:
    return format | DT_LEFT | DT_WORDBREAK;
  }
}

void PaintStatic(HWND window, const StaticState& state)
{
  ControlPaint paint(window, state.font);
  HDC dc = paint.Dc();
  if (!dc)
    return;
  RECT client = paint.Client();
  const DWORD style = static_cast<DWORD>(GetWindowLong(window, GWL_STYLE));
  // The frame and etched kinds return before any fill, so what lies inside them is left untouched.
  switch (style & SS_TYPEMASK) {
  case SS_BLACKFRAME:
    FrameBox(dc, client, COLOR_3DDKSHADOW);
    return;
  case SS_GRAYFRAME:
    FrameBox(dc, client, COLOR_3DSHADOW);
    return;
  case SS_WHITEFRAME:
    FrameBox(dc, client, COLOR_3DHIGHLIGHT);
    return;
  case SS_ETCHEDFRAME:
    DrawEdge(dc, &client, EDGE_ETCHED, BF_RECT);
    return;
  case SS_ETCHEDHORZ:
    DrawEdge(dc, &client, EDGE_ETCHED, BF_TOP);
    return;
  case SS_ETCHEDVERT:
    DrawEdge(dc, &client, EDGE_ETCHED, BF_LEFT);
    return;
  case SS_LEFT:
  case SS_CENTER:
  case SS_RIGHT:
  case SS_SIMPLE:
  case SS_LEFTNOWORDWRAP:
    FillRect(dc, &client, ControlColour(window, WM_CTLCOLORSTATIC, dc));
    DrawControlText(dc, ControlText(window), client, StaticTextFormat(style),
                    IsWindowEnabled(window) ? TextLook::Normal : TextLook::Grey);
    return;
  default:
    // Kinds the dialogs do not use draw nothing of their own.
    return;
  }
}

LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  const std::shared_ptr<StaticState> state = StaticStates::ForMessage(window, message);
  if (!state || message == WM_NCCREATE || message == WM_NCDESTROY)
    return DefWindowProc(window, message, wParam, lParam);
  switch (message) {
  case WM_NCHITTEST:
    // Without SS_NOTIFY the control lets mouse input through to what is beneath it.
    if (!(static_cast<DWORD>(GetWindowLong(window, GWL_STYLE)) & SS_NOTIFY))
      return HTTRANSPARENT;
    break;
  case WM_GETDLGCODE:
    return DLGC_STATIC;
  case WM_SETFONT:
    state->font = reinterpret_cast<HFONT>(wParam);
    if (lParam)
      InvalidateRect(window, nullptr, TRUE);
    return 0;
  case WM_GETFONT:
    return reinterpret_cast<LRESULT>(state->font);
  case WM_PAINT:
    PaintStatic(window, *state);
    return 0;
  case WM_ENABLE:
    InvalidateRect(window, nullptr, TRUE);
    return 0;
  case WM_SETTEXT: {
    const LRESULT result = DefWindowProc(window, message, wParam, lParam);
    InvalidateRect(window, nullptr, TRUE);
    return result;
  }
  default:
    break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

} // namespace

// Returns the sibling controls of the button's group in window order, the button included and
// whatever their kind. With siblings A, B, C, D where A and D have WS_GROUP, asking for C gives A,
// B, C.
std::vector<HWND> GroupOf(HWND button)
{
  HWND first = button;
  while (!(GetWindowLong(first, GWL_STYLE) & WS_GROUP)) {
    // Without a WS_GROUP control before the button, the group starts at the first sibling.
    HWND previous = GetWindow(first, GW_HWNDPREV);
    if (!previous)
      break;
    first = previous;
  }
  std::vector<HWND> group;
  for (HWND at = first; at; at = GetWindow(at, GW_HWNDNEXT)) {
    // The first control usually carries WS_GROUP itself, so only a later one ends the group.
    if (at != first && (GetWindowLong(at, GWL_STYLE) & WS_GROUP))
      break;
    group.push_back(at);
  }
  return group;
}

void RegisterButtonClasses()
{
  WNDCLASS wc{};
  wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
  wc.lpfnWndProc = ButtonProc;
  wc.lpszClassName = kButtonClass;
  RegisterClass(&wc);
  // The structure is reused, so the static class gets the same class styles as the button class.
  wc.lpfnWndProc = StaticProc;
  wc.lpszClassName = kStaticClass;
  RegisterClass(&wc);
}

} // namespace win
