// The style page "Background Color": the colour processed images are
// flattened onto, or whether they are left transparent ("FlattenCommand" of
// the current style, looked up by name in the style). In gallery mode the
// main dialog takes this page out of its sheet.
#pragma once

#include "platform/afx/ControlWrappers.h"
#include "ui/OptionsPage.h"
#include "ui/toolkit/ColorButton.h"

class CBackgroundPage : public COptionsPage {
public:
  DECLARE_DYNAMIC(CBackgroundPage)

  CBackgroundPage();

  int OnStyleChanged() override;

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  BOOL OnInitDialog() override;

  // Opens the colour picker under the button.
  void OnColorClicked();
  // The picker's final choice (wParam the colour).
  LRESULT OnPickColor(WPARAM colour, LPARAM);
  void OnTransparent();

  // "FlattenCommand" of the current style; null when the style has none.
  ParameterSet* FlattenParameters();

  CColorButton m_color;
  CButton m_transparent;
};
