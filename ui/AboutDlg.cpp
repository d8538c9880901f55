#include "ui/AboutDlg.h"

#include "imaging/core/ErrorResult.h"
#include "resources/ResourceIds.h"

#include <new>

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(IDD_ABOUT, parent) {}

BOOL CAboutDlg::OnInitDialog()
{
  CDialog::OnInitDialog();
  // Without the picture or the text the box is still worth showing: each
  // host then paints nothing.
  // A failure left unexamined would be thrown when its result goes.
  try {
    if (m_picture.LoadBitmapResource(IDB_ABOUT).GetCode() != 0)
      m_picture.SetImage(Image());
  } catch (const CBException&) {
    m_picture.SetImage(Image());
  } catch (const std::bad_alloc&) {
    m_picture.SetImage(Image());
  }
  m_picture.CreateOverPlaceholder(IDC_ABOUT_PICTURE, this, WS_CHILD | WS_VISIBLE, 0);
  m_text.LoadHtmlResource(IDH_ABOUT);
  m_text.CreateOverPlaceholder(IDC_ABOUT_TEXT, this, WS_CHILD | WS_VISIBLE, 0);
  return TRUE;
}
