// Command UI: before a menu shows, and whenever a dialog asks (from its
// ContinueModal), each item or control is offered to the command UI entry of
// its id, which enables, checks or names it.
#pragma once

#include "platform/afx/CmdTarget.h"

class CMenu;
class CWnd;

class CCmdUI {
public:
  virtual ~CCmdUI() = default;

  // Disabling the control that has the focus first moves the focus on to the
  // next control of its dialog.
  virtual void Enable(BOOL on = TRUE);
  // 0 clear, 1 checked, 2 indeterminate; buttons only.
  virtual void SetCheck(int check = 1);
  virtual void SetText(LPCSTR text);

  // Offers the item to `target`'s command UI entry for m_nID. Without one,
  // the item is disabled when `disableIfNoHandler` is set and no command
  // entry for it exists; otherwise it is left as it is. TRUE when an update
  // entry ran.
  BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);

  UINT m_nID = 0;
  UINT m_nIndex = 0;
  UINT m_nIndexMax = 0;
  CMenu* m_pMenu = nullptr;
  CMenu* m_pSubMenu = nullptr;
  // The control, for a child control's command UI.
  CWnd* m_pOther = nullptr;
  // Set by Enable; what the last call said.
  BOOL m_bEnableChanged = FALSE;
  BOOL m_bEnabled = TRUE;
};
