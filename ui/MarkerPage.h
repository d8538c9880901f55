// The style page "Marker": a watermark picture laid over each image in one
// cell of a 3 x 3 grid, moved by two offsets, with an opacity and a scale.
// The cell is chosen with nine image buttons laid out like the grid; the
// marker file is typed or picked with a file dialog.
#pragma once

#include "ui/OptionsPage.h"
#include "ui/StyleFileNotice.h"
#include "ui/toolkit/ImageButton.h"
#include "ui/toolkit/NumericEdit.h"

#include <array>

class CMarkerPage : public COptionsPage {
public:
  CMarkerPage();

  int OnStyleChanged() override;

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  // The grid buttons' control ids, by the placement each stands for.
  static const std::array<UINT, 9> kPlacementButtons;

protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
  void UncheckPlacementButtons();
  void OnEnableMarker();
  void OnPlacement(int placement);
  void OnVerticalOffset();
  void OnHorizontalOffset();
  void OnOpacity();
  void OnSize();
  void OnMarkerFileChange();
  void OnPickMarkerFile();
  // Writes a numeric edit's value into its parameter and tells the others.
  void StoreEditValue(CNumericEdit& edit, int index);

  CNumericEdit m_opacity;
  CNumericEdit m_verticalOffset;
  CNumericEdit m_horizontalOffset;
  CNumericEdit m_size;
  std::array<CImageButton, 9> m_placement;
  bool m_refreshingFile = false;
  StyleFileNote m_fileNote{StyleFile::kMarker};
};
