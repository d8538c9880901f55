/*
 * Drives the button from a few flags: the mouse, focus and enable handlers change them, a repaint
 * leads to DrawItem, and FaceState turns them into one face. The capture is taken when the pointer
 * moves or presses over the button, so that moves outside still arrive and can end the hot state.
 * Repaints and default processing can run other code that destroys the button, so handlers keep
 * the window handle in a local and ask StillAttached before they go on.
 */
#include "ui/toolkit/ThemedButton.h"

#include "platform/gdi/Gdi.h"
#include "ui/toolkit/ThemeAccess.h"

ParentFontScope::ParentFontScope(HDC dc, HWND control) : dc_(dc)
{
  auto font = reinterpret_cast<HFONT>(::SendMessage(::GetParent(control), WM_GETFONT, 0, 0));
  // A parent that answers no font leaves the DC's own in place, and the destructor then has
  // nothing to restore.
  if (font)
    old_ = SelectObject(dc_, font);
}

ParentFontScope::~ParentFontScope()
{
  if (old_)
    SelectObject(dc_, old_);
}

void CThemedButton::PreSubclassWindow()
{
  const DWORD style = GetStyle();
  // Must come from the style before BS_OWNERDRAW is added: that value has both low bits set, so
  // every button would then count as checkable.
  m_checkable = (style & 3) != 0;
  ::SetWindowLong(m_hWnd, GWL_STYLE, static_cast<LONG>(style | BS_OWNERDRAW));
  CButton::PreSubclassWindow();
}

// The first match wins: a checked button that is disabled looks disabled, and a checked one stays
// pressed while hot.
int CThemedButton::FaceState(const DRAWITEMSTRUCT& item, bool defaulted) const
{
  if (item.itemState & ODS_DISABLED)
    return PBS_DISABLED;
  if ((m_checkable && m_checked) || m_pressed)
    return PBS_PRESSED;
  if (m_hot)
    return PBS_HOT;
  if (defaulted && (item.itemState & ODS_FOCUS))
    return PBS_DEFAULTED;
  return PBS_NORMAL;
}

void CThemedButton::DrawItem(LPDRAWITEMSTRUCT item)
{
  HDC dc = item->hDC;
  const int state = FaceState(*item, true);
  RECT client{};
  GetClientRect(&client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  DrawThemedPushButton(dc, state, item->rcItem, (item->itemState & ODS_FOCUS) != 0);

  CString text;
  GetWindowText(text);
  if (text.IsEmpty())
    return;
  ParentFontScope font(dc, m_hWnd);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  RECT measured = client;
  DrawText(dc, text, text.GetLength(), &measured, DT_CALCRECT | DT_CENTER | DT_VCENTER);
  // Half the spare room on each axis centres the text: 40 pixels in a client of 100 move right by
  // 30. DT_VCENTER alone would not do it, as it works for single-line text only.
  OffsetRect(&measured, ((client.right - client.left) - (measured.right - measured.left)) / 2,
             ((client.bottom - client.top) - (measured.bottom - measured.top)) / 2);
  DrawText(dc, text, text.GetLength(), &measured, DT_CENTER | DT_VCENTER);
  SetBkMode(dc, oldMode);
}

void CThemedButton::Repaint()
{
  Invalidate(TRUE);
  UpdateWindow();
}

void CThemedButton::TakeCapture()
{
  SetCapture();
  m_captured = 1;
}

void CThemedButton::ReleaseHeldCapture()
{
  if (!m_captured)
    return;
  m_captured = 0;
  // A capture that has since passed to another window is left alone; only the flag drops.
  if (::GetCapture() == m_hWnd)
    ::ReleaseCapture();
}

void CThemedButton::OnMouseMove(UINT flags, CPoint point)
{
  HWND self = m_hWnd;
  POINT screen = point;
  ClientToScreen(&screen);
  bool changed = false;
  // Captured moves also come from outside, so the window under the pointer decides. Another window
  // lying over the button counts as outside.
  if (::WindowFromPoint(screen) == m_hWnd) {
    if (!m_hot) {
      m_hot = 1;
      changed = true;
    }
    // Dragging back in presses the face again, but a mouse button pressed elsewhere and dragged
    // over only makes it hot.
    if ((flags & MK_LBUTTON) && !m_pressed && m_mouseDown) {
      m_pressed = 1;
      changed = true;
    }
    // The capture may have been taken from the button without its knowing:
    // what counts is whether it has it now.
    if (!m_captured || ::GetCapture() != m_hWnd) {
      TakeCapture();
      Repaint();
    } else if (changed) {
      Repaint();
    }
  } else {
    if (flags & MK_LBUTTON) {
      if (m_pressed) {
        m_pressed = 0;
        changed = true;
      }
    } else if (m_hot) {
      m_hot = 0;
      changed = true;
    }
    // A mouse button still held keeps the capture, so a press dragged outside still brings its
    // release to OnLButtonUp.
    if (m_captured && flags == 0) {
      ReleaseHeldCapture();
      Repaint();
    } else if (changed) {
      Repaint();
    }
  }
  if (StillAttached(self, this))
    Default();
}

void CThemedButton::OnLButtonDown(UINT, CPoint)
{
  HWND self = m_hWnd;
  m_pressed = 1;
  m_mouseDown = 1;
  m_hot = 1;
  if (!m_captured || ::GetCapture() != m_hWnd)
    TakeCapture();
  Repaint();
  if (StillAttached(self, this))
    Default();
}

void CThemedButton::OnLButtonUp(UINT, CPoint point)
{
  HWND self = m_hWnd;
  // Only a press that began on the button makes a click: a release after a
  // press elsewhere, or after focus loss or a cancel ended the press, does
  // not.
  const bool pressedHere = m_mouseDown != 0;
  m_pressed = 0;
  m_mouseDown = 0;
  // Cleared even with the pointer still inside; the next move over the button makes it hot and
  // takes the capture again.
  m_hot = 0;
  RECT client{};
  GetClientRect(&client);
  const bool inside = pressedHere && PtInRect(&client, point) != FALSE;
  // Flipped before the repaint and the WM_COMMAND, so both the face and a parent that asks
  // IsChecked see the new state.
  if (m_checkable && inside)
    m_checked = !m_checked;
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  if (!StillAttached(self, this))
    return;
  // Let go before the parent is told, so that a dialog opened by its handler does not find the
  // mouse captured here.
  ReleaseHeldCapture();
  if (inside && StillAttached(self, this)) {
    // The parent's handler may destroy the button: nothing of it is
    // touched after this.
    ::SendMessage(::GetParent(self), WM_COMMAND, static_cast<WPARAM>(static_cast<UINT>(::GetDlgCtrlID(self))),
                  reinterpret_cast<LPARAM>(self));
  }
}

void CThemedButton::OnKillFocus(CWnd*)
{
  HWND self = m_hWnd;
  Default();
  if (!StillAttached(self, this))
    return;
  ReleaseHeldCapture();
  m_pressed = 0;
  // Left set, this would let a later release over the button count as a click.
  m_mouseDown = 0;
  m_hot = 0;
  Repaint();
}

void CThemedButton::OnCancelMode()
{
  HWND self = m_hWnd;
  // The default lets go of the capture itself; the flag tells whether the
  // button held it.
  Default();
  if (!StillAttached(self, this) || !m_captured)
    return;
  ReleaseHeldCapture();
  m_pressed = 0;
  m_mouseDown = 0;
  m_hot = 0;
  Repaint();
}

void CThemedButton::OnEnable(BOOL enable)
{
  HWND self = m_hWnd;
  // Disabling ends a press in progress; enabling leaves the flags as they are.
  if (!enable) {
    m_pressed = 0;
    m_mouseDown = 0;
    m_hot = 0;
    ReleaseHeldCapture();
  }
  if (StillAttached(self, this))
    Default();
}

BOOL CThemedButton::OnEraseBkgnd(CDC*)
{
  // Reported as erased without painting, because DrawItem fills the whole client area itself.
  return TRUE;
}

LRESULT CThemedButton::OnSetCheck(WPARAM wParam, LPARAM)
{
  HWND self = m_hWnd;
  // Stored as given: 2 also reads as checked, and the next click turns it to 0. A button that is
  // not checkable keeps the value, but its face ignores it.
  m_checked = static_cast<int>(wParam);
  Repaint();
  return StillAttached(self, this) ? Default() : 0;
}

const MessageMap& CThemedButton::ClassMessageMap()
{
  // The second press of a quick pair arrives as a double-click message, so it goes to
  // OnLButtonDown too; otherwise its release would not count as a click.
  static const MessageMap map{
      CButton::ClassMessageMap(),
      {
          MouseMoveEntry(&CThemedButton::OnMouseMove),
          LButtonDownEntry(&CThemedButton::OnLButtonDown),
          LButtonDblClkEntry(&CThemedButton::OnLButtonDown),
          LButtonUpEntry(&CThemedButton::OnLButtonUp),
          KillFocusEntry(&CThemedButton::OnKillFocus),
          CancelModeEntry(&CThemedButton::OnCancelMode),
          EnableEntry(&CThemedButton::OnEnable),
          EraseBkgndEntry(&CThemedButton::OnEraseBkgnd),
          MessageEntry(BM_SETCHECK, &CThemedButton::OnSetCheck),
      },
  };
  return map;
}
