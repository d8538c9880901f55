#include "platform/afx/CmdUI.h"

#include "platform/afx/Menu.h"
#include "platform/afx/Wnd.h"

#include <string>

void CCmdUI::Enable(BOOL on)
{
  m_bEnableChanged = TRUE;
  m_bEnabled = on;
  if (m_pMenu) {
    // Both bits, as the menu's own drawing and its owner-drawing test them.
    m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED | MF_DISABLED));
    return;
  }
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
  if (m_pMenu) {
    m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
    return;
  }
  if (m_pOther)
    ::SendMessage(m_pOther->m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0);
}

void CCmdUI::SetText(LPCSTR text)
{
  if (m_pMenu) {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE;
    if (!::GetMenuItemInfo(m_pMenu->m_hMenu, m_nIndex, TRUE, &info))
      return;
    // An owner-drawn item carries no text; its owner draws what it keeps.
    if (info.fType & (MFT_OWNERDRAW | MFT_SEPARATOR))
      return;
    std::string copy = text ? text : "";
    info.dwTypeData = copy.data();
    info.cch = static_cast<UINT>(copy.size());
    ::SetMenuItemInfo(m_pMenu->m_hMenu, m_nIndex, TRUE, &info);
    return;
  }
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
  // A submenu's own items decide when it opens; its entry stays usable.
  if (disableIfNoHandler && !m_bEnableChanged && !m_pSubMenu)
    Enable(target->HasCommandHandler(m_nID));
  return FALSE;
}
