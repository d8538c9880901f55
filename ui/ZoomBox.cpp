#include "ui/ZoomBox.h"

#include "platform/afx/ControlWrappers.h"
#include "ui/PreviewWnd.h"
#include "ui/Zoom.h"

#include <cstdlib>

namespace zoom_box {

void ApplySelection(CComboBox& box, CPreviewWnd* preview)
{
  const int item = box.GetCurSel();
  if (!preview || item < 0 || static_cast<std::size_t>(item) >= ZoomPresets.size())
    return;
  double zoom = ZoomPresets[static_cast<std::size_t>(item)];
  if (item == 0) {
    // Without a picture there is nothing to fit.
    zoom = preview->GetFitZoom();
    if (zoom <= 0)
      return;
    box.DeleteString(0);
    box.InsertString(0, CImageZoomView::FormatZoom(zoom));
    box.SetCurSel(0);
  }
  preview->SetZoom(zoom, CImageZoomView::kAnchorCenter);
}

void RestoreFitEntry(CComboBox& box)
{
  const int selected = box.GetCurSel();
  box.DeleteString(0);
  box.InsertString(0, kZoomFitText);
  // Without a selection the box holds a typed zoom, which stays.
  if (selected >= 0)
    box.SetCurSel(selected);
}

void ApplyTyped(CComboBox& box, CPreviewWnd* preview, bool& typing)
{
  if (!preview)
    return;
  CString text;
  box.GetWindowText(text);
  const double typed = std::atof(text) / 100;
  const double zoom = CImageZoomView::ClampZoom(typed);
  // Below 10% is a zoom still being typed (and what is not a number is
  // none at all).
  if (!(typed >= zoom))
    return;
  typing = true;
  preview->SetZoom(zoom, CImageZoomView::kAnchorCenter);
  typing = false;
}

} // namespace zoom_box
