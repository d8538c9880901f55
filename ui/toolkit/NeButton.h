// The numeric edit's drop button: a press opens the popup slider through
// the composite and leaves the button drawn pressed until the popup closes.
// While themes are in use it tracks the pointer to draw itself hot.
#pragma once

#include "platform/afx/ControlWrappers.h"

class CNeButton : public CButton {
public:
  // Puts themes in use when the system has them: they start with the first
  // numeric edit made.
  CNeButton();

  void DrawItem(LPDRAWITEMSTRUCT item) override;

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  void OnLButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnCaptureChanged(CWnd* taker);
  LRESULT OnSetStyle(WPARAM wParam, LPARAM lParam);

  // The button holds the capture to see the pointer leave.
  BYTE m_captured = 0;
  // Set only while a press is being handled.
  BYTE m_pressed = 0;
  BYTE m_hot = 0;
};
