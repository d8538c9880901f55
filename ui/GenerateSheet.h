// The web gallery wizard: a Wizard97 sheet leading from the choice of a
// template through the gallery's texts, the thumbnails' layout and the
// images' settings to the output folder page, where the gallery is made.
//
// User-interface thread only.
#pragma once

#include "ui/ContentPage.h"
#include "ui/GalleryTemplatePage.h"
#include "ui/GeneratePageDirectories.h"
#include "ui/GeneratePageImages.h"
#include "ui/GeneratePageThumbnails.h"

class CGenerateSheet : public CPropertySheetEx {
public:
  DECLARE_DYNAMIC(CGenerateSheet)

  explicit CGenerateSheet(UINT titleId, CWnd* parent = nullptr, UINT startPage = 0, HBITMAP watermark = nullptr,
                          HPALETTE palette = nullptr, HBITMAP header = nullptr);
  explicit CGenerateSheet(LPCSTR title, CWnd* parent = nullptr, UINT startPage = 0, HBITMAP watermark = nullptr,
                          HPALETTE palette = nullptr, HBITMAP header = nullptr);

  CGeneratePageTemplate& GetTemplatePage() { return m_templatePage; }
  CContentPage& GetContentPage() { return m_contentPage; }
  CGeneratePageThumbnails& GetThumbnailsPage() { return m_thumbnailsPage; }
  CGeneratePageImages& GetImagesPage() { return m_imagesPage; }
  CGeneratePageDirectories& GetDirectoriesPage() { return m_directoriesPage; }

private:
  void AddWizardPages();

  // Made in this order and gone in the reverse; shown in AddWizardPages'.
  CGeneratePageTemplate m_templatePage;
  CGeneratePageThumbnails m_thumbnailsPage;
  CGeneratePageImages m_imagesPage;
  CGeneratePageDirectories m_directoriesPage;
  CContentPage m_contentPage;
};

// The main window's gallery command: the templates loaded when the model
// has none, the wizard opened on the last output folder with "Process
// Selected Images" chosen when more than one thumbnail is selected, and,
// unless it was cancelled, the output page's folder kept as the last one.
// Answers the sheet's DoModal.
INT_PTR RunGalleryWizard();
