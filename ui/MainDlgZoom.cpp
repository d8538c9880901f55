#include "ui/MainDlg.h"

#include "ui/PreviewWnd.h"

#include <cstdlib>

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
  const int item = m_zoomBox.GetCurSel();
  if (!m_preview || item < 0 || static_cast<std::size_t>(item) >= ZoomPresets.size())
    return;
  double zoom = ZoomPresets[static_cast<std::size_t>(item)];
  if (item == 0) {
    // Before the first preview there is no picture to fit.
    zoom = m_preview->GetFitZoom();
    if (zoom <= 0)
      return;
    m_zoomBox.DeleteString(0);
    m_zoomBox.InsertString(0, CImageZoomView::FormatZoom(zoom));
    m_zoomBox.SetCurSel(0);
  }
  m_preview->SetZoom(zoom, CImageZoomView::kAnchorCenter);
}

void CMainDlg::OnZoomDropDown()
{
  const int selected = m_zoomBox.GetCurSel();
  m_zoomBox.DeleteString(0);
  m_zoomBox.InsertString(0, kZoomFitText);
  // Without a selection the box holds a typed zoom, which stays.
  if (selected >= 0)
    m_zoomBox.SetCurSel(selected);
}

void CMainDlg::OnZoomKillFocus()
{
  if (m_preview)
    m_preview->SetZoom(m_preview->GetZoom(), CImageZoomView::kAnchorCenter);
}

void CMainDlg::OnZoomEditChange()
{
  if (!m_preview)
    return;
  CString text;
  m_zoomBox.GetWindowText(text);
  const double typed = std::atof(text) / 100;
  const double zoom = CImageZoomView::ClampZoom(typed);
  // Below 10% is a zoom still being typed (and what is not a number is
  // none at all).
  if (!(typed >= zoom))
    return;
  m_zoomTyping = true;
  m_preview->SetZoom(zoom, CImageZoomView::kAnchorCenter);
  m_zoomTyping = false;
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
