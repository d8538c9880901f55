// The gallery wizard's third page, "Set Thumbnails Options": the layout of
// the gallery's index pages, bound to the template's Integer parameters
// "NumRows", "NumColumns" and "ImagesPerPage", and the thumbnails' JPEG
// quality and encoding, kept in the web gallery settings and chosen in the
// JPEG options dialog over the preview picture.
#pragma once

#include "ui/GeneratePage.h"
#include "ui/toolkit/NumericEdit.h"

class ParameterSet;

class CGeneratePageThumbnails : public CGeneratePage {
public:
  CGeneratePageThumbnails();

  UINT GetSideImageId() const override;
  void LoadParameters() override;
  void SaveParameters() override;

  // "JPEG Options...": the dialog over the preview picture with the stored
  // quality and format; OK stores what it ends with, Cancel nothing.
  void OnJpegOptions();

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  void OnPaint();

  CNumericEdit m_rows;
  CNumericEdit m_columns;
  CNumericEdit m_perPage;
  // The model's web gallery settings; not owned.
  ParameterSet& m_settings;
};
