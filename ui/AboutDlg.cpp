#include "ui/AboutDlg.h"

#include "resources/ResourceIds.h"

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(IDD_ABOUT, parent) {}

BOOL CAboutDlg::OnInitDialog()
{
  CDialog::OnInitDialog();
  // Without the picture or the text the box is still worth showing: each
  // host then paints nothing.
  m_picture.LoadBitmapResource(IDB_ABOUT);
  m_picture.CreateOverPlaceholder(IDC_ABOUT_PICTURE, this, WS_CHILD | WS_VISIBLE, 0);
  m_text.LoadHtmlResource(IDH_ABOUT);
  m_text.CreateOverPlaceholder(IDC_ABOUT_TEXT, this, WS_CHILD | WS_VISIBLE, 0);
  return TRUE;
}
