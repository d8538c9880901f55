// The style page "Resize": whether the resize command runs, its target box
// or percentage, its mode and sharpening ("ResizeCommand" of the current
// style). The first tab of the main dialog's options sheet.
#pragma once

#include "platform/afx/ControlWrappers.h"
#include "ui/OptionsPage.h"
#include "ui/toolkit/NumericEdit.h"

class CResizePage : public COptionsPage {
public:
  DECLARE_DYNAMIC(CResizePage)

  CResizePage();

  // Shows the stored values; a stored mode outside the list leaves the
  // list's selection and the edits' states as they are.
  int OnStyleChanged() override;

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  BOOL OnInitDialog() override;

  void OnWidthChange();
  void OnHeightChange();
  void OnPercentsChange();
  void OnModeChange();
  void OnEnableResize();
  void OnSharpen();

  // The "ResizeCommand" set of the current style.
  ParameterSet* m_parameters = nullptr;
  CNumericEdit m_width;
  CNumericEdit m_height;
  CNumericEdit m_percents;
  // Controls 1034, 1082 and 1116, subclassed so that they stay this page's
  // for as long as their windows exist.
  CComboBox m_mode;
  CButton m_enable;
  CButton m_sharpen;
  // What the edits and the list last showed or wrote: a notification that
  // carries the same value changes nothing.
  int m_lastWidth = 0;
  int m_lastHeight = 0;
  int m_lastPercents = 0;
  int m_lastMode = 0;

private:
  void WriteSize(CNumericEdit& edit, int& last, int index);
};
