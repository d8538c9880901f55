#include "ui/MainDlg.h"

#include "commands/FlattenCommand.h"
#include "model/ApplicationModel.h"
#include "resources/ResourceIds.h"
#include "ui/AboutDlg.h"
#include "ui/PreviewWnd.h"
#include "ui/ZoomBox.h"

void CMainDlg::OnZoomChanged(double, double)
{
  if (m_zoomTyping || !m_preview || !m_zoomBox.GetSafeHwnd())
    return;
  m_zoomBox.SetWindowText(m_preview->GetZoomText());
}

void CMainDlg::OnZoomIn()
{
  if (m_preview)
    m_preview->ZoomStep(false, CImageZoomView::kAnchorCenter);
}

void CMainDlg::OnZoomOut()
{
  if (m_preview)
    m_preview->ZoomStep(true, CImageZoomView::kAnchorCenter);
}

void CMainDlg::OnZoomSelChange()
{
  zoom_box::ApplySelection(m_zoomBox, m_preview);
}

void CMainDlg::OnZoomDropDown()
{
  zoom_box::RestoreFitEntry(m_zoomBox);
}

void CMainDlg::OnZoomKillFocus()
{
  if (m_preview)
    m_preview->SetZoom(m_preview->GetZoom(), CImageZoomView::kAnchorCenter);
}

void CMainDlg::OnZoomEditChange()
{
  zoom_box::ApplyTyped(m_zoomBox, m_preview, m_zoomTyping);
}

void CMainDlg::UpdateSystemMenu(CMenu* menu)
{
  if (!menu)
    return;
  for (UINT id : {kSysGalleryMode, kSysBatchMode, kSysLoadGalleryProject})
    ::DeleteMenu(menu->m_hMenu, id, MF_BYCOMMAND);
  if (m_galleryMode) {
    menu->AppendMenu(MF_STRING, kSysLoadGalleryProject, "Load Gallery Project...");
    menu->AppendMenu(MF_STRING, kSysBatchMode, "Switch to Batch Mode");
  } else {
    menu->AppendMenu(MF_STRING, kSysGalleryMode, "Switch to Gallery Mode");
  }
}

namespace {

ParameterSet* FlattenSet()
{
  return ApplicationModel::Instance().GetStyle().Find("FlattenCommand");
}

} // namespace

void CMainDlg::SetGalleryMode()
{
  if (CWnd* go = GetDlgItem(IDC_GO))
    go->ShowWindow(SW_HIDE);
  if (CWnd* gallery = GetDlgItem(IDC_GALLERY_GO))
    gallery->ShowWindow(SW_SHOW);
  // The sheet shows the first page in place of a removed active one.
  if (m_optionsSheet.GetPageIndex(&m_backgroundPage) >= 0)
    m_optionsSheet.RemovePage(&m_backgroundPage);

  if (ParameterSet* flatten = FlattenSet()) {
    // A gallery is always made on opaque white; the user's values stay in
    // the settings, since the forced ones are never written. Already in
    // gallery mode, the values now are the forced ones: the user's stay
    // kept.
    if (CGenericParameter* colour = flatten->At(FlattenCommand::kBackgroundColor)) {
      if (!m_galleryMode)
        colour->GetColor(&m_savedBackgroundColor);
      colour->SetColor(0xFFFFFF, false);
    }
    if (CGenericParameter* transparent = flatten->At(FlattenCommand::kTransparent)) {
      if (!m_galleryMode)
        transparent->GetBool(&m_savedTransparent);
      transparent->SetBool(false, false);
    }
  }
  // The preview is rebuilt at once, as after an edit of the style.
  static_cast<StyleObserver*>(this)->OnStyleChanged();
  m_galleryMode = true;
}

void CMainDlg::SetBatchMode()
{
  if (CWnd* go = GetDlgItem(IDC_GO))
    go->ShowWindow(SW_SHOW);
  if (CWnd* gallery = GetDlgItem(IDC_GALLERY_GO))
    gallery->ShowWindow(SW_HIDE);
  if (m_optionsSheet.GetPageIndex(&m_backgroundPage) < 0) {
    CPropertyPage* active = m_optionsSheet.GetActivePage();
    m_optionsSheet.AddPage(&m_backgroundPage);
    if (active)
      m_optionsSheet.SetActivePage(active);
  }
  if (ParameterSet* flatten = FlattenSet()) {
    if (CGenericParameter* colour = flatten->At(FlattenCommand::kBackgroundColor))
      colour->SetColor(m_savedBackgroundColor, true);
    if (CGenericParameter* transparent = flatten->At(FlattenCommand::kTransparent))
      transparent->SetBool(m_savedTransparent, true);
  }
  // The preview is rebuilt at once, as after an edit of the style.
  static_cast<StyleObserver*>(this)->OnStyleChanged();
  m_galleryMode = false;
}

void CMainDlg::OnSysCommand(UINT id, LPARAM lParam)
{
  switch (id & 0xFFF0) {
  case kSysAbout: {
    CAboutDlg about(this);
    about.DoModal();
    return;
  }
  case kSysGalleryMode:
    SetGalleryMode();
    return;
  case kSysBatchMode:
    SetBatchMode();
    return;
  case kSysLoadGalleryProject:
    static_cast<void>(ApplicationModel::Instance().OpenGalleryProject());
    return;
  default:
    break;
  }
  static_cast<void>(lParam);
  Default();
}
