// The style page "Shadow": whether a drop shadow is drawn, its angle,
// distance, focus and intensity ("ShadowCommand" of the current style). The
// shadow's angle and the frame's light angle move together: editing the
// angle here writes both, and showing the page copies the frame's light
// angle into the shadow's.
#pragma once

#include "platform/afx/ControlWrappers.h"
#include "ui/OptionsPage.h"
#include "ui/toolkit/NumericEdit.h"

class CShadowPage : public COptionsPage {
public:
  DECLARE_DYNAMIC(CShadowPage)

  CShadowPage();

  int OnStyleChanged() override;

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  BOOL OnInitDialog() override;

  // Any of the four edits: all four values, and the angle into the frame's
  // light angle.
  void OnEditChange();
  void OnEnableShadow();
  void OnShowWindow(BOOL show, UINT status);

  void EnableEdits(bool enable);

  CNumericEdit m_angle;
  CNumericEdit m_distance;
  CNumericEdit m_focus;
  CNumericEdit m_intensity;
  CButton m_enable;

private:
  // Counts the edit changes handled, so that showing the page can tell
  // whether its angle edit announced the copied angle.
  unsigned m_editChanges = 0;
};
