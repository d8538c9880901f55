/*
 * Assembles the five wizard pages into one sheet and runs it modally. RunGalleryWizard prepares
 * the model and the output page first, then shows the sheet, then reads the folder back from the
 * page object, which outlives its window as a member of the sheet.
 */
#include "ui/GenerateSheet.h"

#include "commands/GenericParameter.h"
#include "model/ApplicationModel.h"
#include "model/ImageCollection.h"
#include "model/MainWindowLink.h"
#include "model/SettingsSets.h"
#include "resources/ResourceIds.h"

IMPLEMENT_DYNAMIC(CGenerateSheet, CPropertySheetEx)

CGenerateSheet::CGenerateSheet(UINT titleId, CWnd* parent, UINT startPage, HBITMAP watermark, HPALETTE palette,
                               HBITMAP header)
    : CPropertySheetEx(titleId, parent, startPage, watermark, palette, header)
{
  AddWizardPages();
}

CGenerateSheet::CGenerateSheet(LPCSTR title, CWnd* parent, UINT startPage, HBITMAP watermark, HPALETTE palette,
                               HBITMAP header)
    : CPropertySheetEx(title, parent, startPage, watermark, palette, header)
{
  AddWizardPages();
}

void CGenerateSheet::AddWizardPages()
{
  // The order of these calls is the order of the steps, so the content page comes second although
  // it is the last member declared.
  AddPage(&m_templatePage);
  AddPage(&m_contentPage);
  AddPage(&m_thumbnailsPage);
  AddPage(&m_imagesPage);
  AddPage(&m_directoriesPage);
  // The flag has to be in m_psh before DoModal creates the sheet from it.
  m_psh.dwFlags |= PSH_WIZARD97;
}

INT_PTR RunGalleryWizard()
{
  ApplicationModel* model = GetApplicationModel();
  if (!model->HasTemplates()) {
    // Without templates the wizard still opens; its first page offers
    // nothing but Cancel.
    try {
      model->LoadTemplates();
    } catch (const CBException&) {
    }
  }
  CGenerateSheet sheet(IDS_GALLERY_WIZARD);
  CGeneratePageDirectories& output = sheet.GetDirectoriesPage();
  ParameterSet& settings = model->GetWebGallerySettings();
  std::string lastFolder;
  if (const CGenericParameter* parameter = settings.GetParameter(WebSetting::LastOutputWebDir))
    parameter->GetString(lastFolder);
  output.SetOutputFolder(lastFolder);

  int selected = 0;
  if (MainWindowLink* link = GetMainWindowLink()) {
    const int count = model->GetImageList().Count();
    // Only "more than one" matters, so counting stops at two: with 500 images and the first two
    // selected, two are asked about. A single selected thumbnail, or no main window link, leaves
    // the choice at all images.
    for (int i = 0; i < count && selected < 2; ++i)
      selected += link->IsThumbnailSelected(i) ? 1 : 0;
  }
  output.SetSelectedOnly(selected > 1);

  const INT_PTR result = sheet.DoModal();
  if (result != IDCANCEL)
    if (CGenericParameter* parameter = settings.GetParameter(WebSetting::LastOutputWebDir))
      parameter->SetString(output.GetOutputFolder());
  return result;
}
