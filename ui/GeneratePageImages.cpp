/*
 * Fills a check box, three numeric edits and a trackbar from the shared web gallery settings and
 * writes changes straight back. When the page opens, UpdateControls carries the settings to the
 * controls; from then on each notification leads to a handler that stores into m_settings. The
 * quality has two controls: a change in the edit moves the trackbar and is stored, while a
 * trackbar move fills the edit silently and is stored when the move ends. The silent direction
 * keeps the two from answering each other.
 */
#include "ui/GeneratePageImages.h"

#include "model/ApplicationModel.h"
#include "model/SettingsSets.h"
#include "platform/win/CommonControls.h"
#include "resources/ResourceIds.h"
#include "ui/ImageNamesDlg.h"

#include <utility>

namespace {

bool BoolSetting(const ParameterSet& set, int id)
{
  // This false is the answer for a setting the set lacks, so a missing resize setting shows as
  // unchecked.
  bool value = false;
  if (const CGenericParameter* parameter = set.GetParameter(id))
    parameter->GetBool(&value);
  return value;
}

// The range of an integer setting; 0 to 100, the edits' first range, for one
// that is not an integer.
std::pair<int, int> RangeOf(const ParameterSet& set, int id)
{
  // A missing setting takes the fallback below as well, since a dynamic_cast of a null pointer
  // gives null.
  if (const auto* parameter = dynamic_cast<const CIntegerParameter*>(set.GetParameter(id)))
    return {parameter->GetMinimum(), parameter->GetMaximum()};
  return {0, 100};
}

} // namespace

// The reference is bound once, here: the model must exist before the page is made, and its
// settings must outlive the page.
CGeneratePageImages::CGeneratePageImages()
    : CGeneratePage(IDD_GALLERY_IMAGES, IDS_GALLERY_WIZARD, IDS_GALLERY_STEP_4, IDS_GALLERY_IMAGES_SUBTITLE),
      m_settings(GetApplicationModel()->GetWebGallerySettings())
{
}

UINT CGeneratePageImages::GetSideImageId() const
{
  return IDP_GALLERY_IMAGES_SIDE;
}

const MessageMap& CGeneratePageImages::ClassMessageMap()
{
  static const MessageMap map{
      CGeneratePage::ClassMessageMap(),
      {
          BnClickedEntry(IDC_RESIZE_WEB_IMAGES, &CGeneratePageImages::OnResizeClicked),
          EnChangeEntry(IDC_WEB_IMAGE_WIDTH, &CGeneratePageImages::OnWidthChange),
          EnChangeEntry(IDC_WEB_IMAGE_HEIGHT, &CGeneratePageImages::OnHeightChange),
          EnChangeEntry(IDC_WEB_JPEG_QUALITY, &CGeneratePageImages::OnQualityChange),
          HScrollEntry(&CGeneratePageImages::OnHScroll),
          NotifyEntry(NM_RELEASEDCAPTURE, IDC_WEB_QUALITY_TRACKBAR, &CGeneratePageImages::OnTrackbarReleased),
          BnClickedEntry(IDC_EDIT_IMAGE_NAMES, &CGeneratePageImages::OnEditNames),
          PaintEntry(&CGeneratePageImages::OnPaint),
      },
  };
  return map;
}

BOOL CGeneratePageImages::OnInitDialog()
{
  CGeneratePage::OnInitDialog();
  CString note;
  note.LoadString(IDS_GALLERY_IMAGES_NOTE);
  SetDlgItemText(IDC_WEB_IMAGES_NOTE, note);

  // The 0 to 100 given here only serves until SetRange below. The real ranges must be in place
  // before UpdateControls sets the positions: a stored width of 800 would not fit 0 to 100.
  m_width.CreateOverPlaceholder(IDC_WEB_IMAGE_WIDTH, this, 0, 100, 0);
  m_height.CreateOverPlaceholder(IDC_WEB_IMAGE_HEIGHT, this, 0, 100, 0);
  const auto [widthMinimum, widthMaximum] = RangeOf(m_settings, WebSetting::WebLargeImageWidth);
  const auto [heightMinimum, heightMaximum] = RangeOf(m_settings, WebSetting::WebLargeImageHeight);
  m_width.SetRange(widthMinimum, widthMaximum);
  m_height.SetRange(heightMinimum, heightMaximum);
  const auto [qualityMinimum, qualityMaximum] = RangeOf(m_settings, WebSetting::WebLargeJPEGQuality);
  m_quality.CreateOverPlaceholder(IDC_WEB_JPEG_QUALITY, this, qualityMinimum, qualityMaximum, 0);

  UpdateControls();
  return TRUE;
}

BOOL CGeneratePageImages::OnSetActive()
{
  // The buttons belong to the sheet and keep what the previous page set, so they are set at each
  // activation.
  SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  return CGeneratePage::OnSetActive();
}

void CGeneratePageImages::UpdateControls()
{
  const bool resize = BoolSetting(m_settings, WebSetting::WebResizeImages);
  ::CheckDlgButton(m_hWnd, IDC_RESIZE_WEB_IMAGES, resize ? BST_CHECKED : BST_UNCHECKED);
  EnableSizeEdits(resize);
  // The notifying SetPos runs the change handler, which writes the edit's number back into the
  // setting it has just come from.
  m_width.SetPos(m_settings.GetIntAt(WebSetting::WebLargeImageWidth), true);
  m_height.SetPos(m_settings.GetIntAt(WebSetting::WebLargeImageHeight), true);
  m_quality.SetPos(m_settings.GetIntAt(WebSetting::WebLargeJPEGQuality), true);
  // A stored quality outside the range is held without a notification: the
  // trackbar follows the edit all the same.
  SendDlgItemMessage(IDC_WEB_QUALITY_TRACKBAR, TBM_SETPOS, TRUE, m_quality.GetPos());
}

void CGeneratePageImages::EnableSizeEdits(bool enable)
{
  m_width.EnableWindow(enable);
  m_height.EnableWindow(enable);
}

void CGeneratePageImages::OnResizeClicked()
{
  const bool resize = ::IsDlgButtonChecked(m_hWnd, IDC_RESIZE_WEB_IMAGES) == BST_CHECKED;
  EnableSizeEdits(resize);
  m_settings.At(WebSetting::WebResizeImages)->SetBool(resize, true);
}

void CGeneratePageImages::OnWidthChange()
{
  m_settings.At(WebSetting::WebLargeImageWidth)->SetInt(m_width.GetPos());
}

void CGeneratePageImages::OnHeightChange()
{
  m_settings.At(WebSetting::WebLargeImageHeight)->SetInt(m_height.GetPos());
}

void CGeneratePageImages::OnQualityChange()
{
  const int quality = m_quality.GetPos();
  // TBM_SETPOS sends no WM_HSCROLL, so moving the trackbar from here does not come back through
  // OnHScroll.
  SendDlgItemMessage(IDC_WEB_QUALITY_TRACKBAR, TBM_SETPOS, TRUE, quality);
  m_settings.At(WebSetting::WebLargeJPEGQuality)->SetInt(quality);
}

void CGeneratePageImages::TakeTrackbarPosition(bool store)
{
  const int position = static_cast<int>(SendDlgItemMessage(IDC_WEB_QUALITY_TRACKBAR, TBM_GETPOS));
  // Without a notification OnQualityChange does not run, so during a drag the edit follows the
  // thumb while the setting keeps its old value.
  m_quality.SetPos(position, false);
  // What is stored is the edit's number, not the trackbar's, so the setting agrees with what the
  // edit holds.
  if (store)
    m_settings.At(WebSetting::WebLargeJPEGQuality)->SetInt(m_quality.GetPos());
}

void CGeneratePageImages::OnHScroll(UINT code, UINT, CScrollBar* bar)
{
  // The numeric edits scroll too; only the quality trackbar moves the
  // quality. Its own position is the one to take: the one a message carries
  // holds only for the thumb's codes. A move ends with TB_ENDTRACK, the
  // keys' moves too, which bring no NM_RELEASEDCAPTURE.
  if (bar && ::GetDlgCtrlID(bar->m_hWnd) == IDC_WEB_QUALITY_TRACKBAR)
    TakeTrackbarPosition(code == TB_ENDTRACK);
  Default();
}

void CGeneratePageImages::OnTrackbarReleased(NMHDR*, LRESULT* result)
{
  // A mouse move may already have been stored by TB_ENDTRACK; storing again writes the same
  // position.
  TakeTrackbarPosition(true);
  *result = 0;
}

void CGeneratePageImages::OnEditNames()
{
  CImageNamesDlg dialog(nullptr);
  dialog.DoModal();
}

void CGeneratePageImages::OnPaint()
{
  PaintSideImage();
}
