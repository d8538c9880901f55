#include "platform/afx/ColorDialog.h"

#include "platform/afx/WinApp.h"
#include "platform/afx/Wnd.h"

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd* parent) : parent_(parent)
{
  m_cc.rgbResult = initial;
  m_cc.Flags = flags | CC_RGBINIT;
}

INT_PTR CColorDialog::DoModal()
{
  HWND owner = parent_ ? parent_->GetSafeHwnd() : nullptr;
  if (!owner) {
    if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd())
      owner = ::GetLastActivePopup(main->GetSafeHwnd());
  }
  m_cc.hwndOwner = owner;
  return ::ChooseColor(&m_cc) ? IDOK : IDCANCEL;
}
