// The gallery wizard's fourth page, "Select Images Options": whether large
// images are reduced to a maximum width and height, the JPEG quality of the
// re-encoded images (an edit and a trackbar kept in step), and the dialog
// that edits the images' gallery titles. Bound to the web gallery settings,
// not to the template; every change is stored at once, so it outlives a
// cancelled wizard.
#pragma once

#include "ui/GeneratePage.h"
#include "ui/toolkit/NumericEdit.h"

class CScrollBar;
class ParameterSet;

class CGeneratePageImages : public CGeneratePage {
public:
  CGeneratePageImages();

  UINT GetSideImageId() const override;
  BOOL OnSetActive() override;

  // The controls from the settings: the check box, the width and height
  // edits enabled by it, and the three numbers (through their change
  // handlers, which also move the trackbar).
  virtual void UpdateControls();

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  BOOL OnInitDialog() override;

  void OnResizeClicked();
  void OnWidthChange();
  void OnHeightChange();
  void OnQualityChange();
  void OnHScroll(UINT code, UINT position, CScrollBar* bar);
  void OnTrackbarReleased(NMHDR* header, LRESULT* result);
  void OnEditNames();
  void OnPaint();

  void EnableSizeEdits(bool enable);
  // The trackbar's own position into the edit, without notifying, and with
  // `store` into the setting.
  void TakeTrackbarPosition(bool store);

  CNumericEdit m_width;
  CNumericEdit m_height;
  CNumericEdit m_quality;
  // The model's web gallery settings; not owned.
  ParameterSet& m_settings;
};
