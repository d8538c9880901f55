#include "platform/afx/CmdUI.h"

#include "platform/afx/Wnd.h"

void CCmdUI::Enable(BOOL on)
{
  m_bEnableChanged = TRUE;
  m_bEnabled = on;
  if (!m_pOther)
    return;
  HWND control = m_pOther->m_hWnd;
  if (!on && ::GetFocus() == control) {
    // Disabling the focus would leave the keyboard nowhere: it moves on first.
    if (HWND parent = ::GetParent(control))
      ::SendMessage(parent, WM_NEXTDLGCTL, 0, FALSE);
  }
  ::EnableWindow(control, on);
}

void CCmdUI::SetCheck(int check)
{
  if (m_pOther)
    ::SendMessage(m_pOther->m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0);
}

void CCmdUI::SetText(LPCSTR text)
{
  if (m_pOther)
    ::SetWindowText(m_pOther->m_hWnd, text);
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler)
{
  m_bEnableChanged = FALSE;
  if (!target)
    return FALSE;
  if (target->OnUpdateCmdUI(this))
    return TRUE;
  if (disableIfNoHandler && !m_bEnableChanged)
    Enable(target->HasCommandHandler(m_nID));
  return FALSE;
}
