/*
 * Connects the thumbnail page to two separate stores. The three layout numbers pass between the
 * edits and the template's parameters through LoadParameters and SaveParameters, using the base
 * page's helpers. The JPEG quality and format bypass those and go directly to the model's settings
 * when the options dialog ends with OK.
 */
#include "ui/GeneratePageThumbnails.h"

#include "model/ApplicationModel.h"
#include "model/SettingsSets.h"
#include "resources/ResourceIds.h"
#include "ui/JpegOptionsDlg.h"

namespace {

} // namespace

CGeneratePageThumbnails::CGeneratePageThumbnails()
    : CGeneratePage(IDD_GALLERY_THUMBNAILS, IDS_GALLERY_WIZARD, IDS_GALLERY_STEP_3, IDS_GALLERY_THUMBNAILS_SUBTITLE),
      m_settings(GetApplicationModel()->GetWebGallerySettings())
{
}

UINT CGeneratePageThumbnails::GetSideImageId() const
{
  return IDP_GALLERY_THUMBNAILS_SIDE;
}

const MessageMap& CGeneratePageThumbnails::ClassMessageMap()
{
  static const MessageMap map{
      CGeneratePage::ClassMessageMap(),
      {
          BnClickedEntry(IDC_THUMB_JPEG_OPTIONS, &CGeneratePageThumbnails::OnJpegOptions),
          PaintEntry(&CGeneratePageThumbnails::OnPaint),
      },
  };
  return map;
}

void CGeneratePageThumbnails::LoadParameters()
{
  // Each name must match the one SaveParameters uses for the same edit, or a number would be read
  // from one parameter and saved to another.
  LoadNumberParameter(m_rows, IDC_THUMB_ROWS, "NumRows");
  LoadNumberParameter(m_columns, IDC_THUMB_COLUMNS, "NumColumns");
  LoadNumberParameter(m_perPage, IDC_THUMB_PER_PAGE, "ImagesPerPage");
}

void CGeneratePageThumbnails::SaveParameters()
{
  SaveNumberParameter(m_rows, "NumRows");
  SaveNumberParameter(m_columns, "NumColumns");
  SaveNumberParameter(m_perPage, "ImagesPerPage");
}

void CGeneratePageThumbnails::OnJpegOptions()
{
  CJpegOptionsDlg dialog(nullptr);
  dialog.SetSourceImage(GetApplicationModel()->GetPreviewImage());
  // Both values are handed over before DoModal because the dialog sets up its controls from them
  // as it opens. It limits the quality to 0 to 100 there, so a stored 120 comes back as 100 on OK.
  dialog.SetQuality(m_settings.GetIntAt(WebSetting::WebThumbJPEGQuality));
  dialog.SetFormat(m_settings.GetIntAt(WebSetting::WebThumbJPEGFormat));
  if (dialog.DoModal() != IDOK)
    return;
  m_settings.At(WebSetting::WebThumbJPEGQuality)->SetInt(dialog.GetQuality());
  m_settings.At(WebSetting::WebThumbJPEGFormat)->SetInt(dialog.GetFormat());
}

void CGeneratePageThumbnails::OnPaint()
{
  PaintSideImage();
}
