// The startup wizard, shown once per run over the main window: the work
// mode (web gallery or batch processing, or a gallery project loaded at
// once) and the images to start with.
//
// The pages only write the application settings `ExecutionMode` (left with
// Next) and `StartImageMode` (Finish); the main window acts on them after
// the wizard has ended. A cancelled wizard keeps an `ExecutionMode` written
// by an earlier Next, and its opener treats IDCANCEL as no image set.
//
// User-interface thread only.
#pragma once

#include "imaging/core/Image.h"
#include "ui/GeneratePage.h"
#include "ui/toolkit/HtmlHostWnd.h"

// Page 1: the two modes, each with a picture and a text, and "Load Gallery
// Project", which ends the wizard with IDCANCEL once a project is loaded
// (`ExecutionMode` 2 then) and keeps it open otherwise.
class CStartupWizPageMode : public CPropertyPageEx {
public:
  DECLARE_DYNAMIC(CStartupWizPageMode)

  CStartupWizPageMode();

  BOOL OnSetActive() override;
  // Writes `ExecutionMode` from the radio buttons: 2 gallery, 1 batch, 0
  // neither.
  BOOL OnKillActive() override;

  // Empty when the picture resource did not load.
  const Image& GetGalleryPicture() const { return m_galleryPicture; }
  const Image& GetBatchPicture() const { return m_batchPicture; }
  CHtmlHostWnd& GetGalleryText() { return m_galleryText; }
  CHtmlHostWnd& GetBatchText() { return m_batchText; }

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  BOOL OnInitDialog() override;

private:
  void OnPaint();
  void OnLoadGalleryProject();
  // Loads the picture, puts its frame control at (5, `top`) in the
  // picture's size and makes the page tall enough for it.
  void PlacePicture(Image& picture, UINT pictureId, int frameId, bool atTop);

  Image m_galleryPicture;
  Image m_batchPicture;
  CHtmlHostWnd m_galleryText;
  CHtmlHostWnd m_batchText;
};

// Page 2: which images to start with. The last image set is offered only
// when its list file is beside the program.
class CStartupWizPageImages : public CGeneratePage {
public:
  DECLARE_DYNAMIC(CStartupWizPageImages)

  CStartupWizPageImages();

  BOOL OnSetActive() override;
  // Writes `StartImageMode`: 0 the last set, 1 a folder, 2 files, 3 none.
  BOOL OnWizardFinish() override;
  UINT GetSideImageId() const override;

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  BOOL OnInitDialog() override;

private:
  void OnPaint();
};

class CStartupWizardSheet : public CPropertySheetEx {
public:
  DECLARE_DYNAMIC(CStartupWizardSheet)

  // Without a parent; the mode page first.
  explicit CStartupWizardSheet(UINT captionId);
  explicit CStartupWizardSheet(LPCSTR caption);

  CStartupWizPageMode& GetModePage() { return m_modePage; }
  CStartupWizPageImages& GetImagesPage() { return m_imagesPage; }

private:
  void AddPages();

  CStartupWizPageImages m_imagesPage;
  CStartupWizPageMode m_modePage;
};
