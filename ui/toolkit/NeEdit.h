// The numeric edit's typing field: it takes digits, '-' and backspace only,
// hands the up and down keys to its composite, and shows an entry outside
// the composite's range on light red. Past the range the composite holds the
// nearest bound at once; short of it, where more digits may still lead in,
// the value waits. Once the field is left (or Enter confirms it) the entry
// takes its nearest bound and the field shows the value held.
#pragma once

#include "platform/afx/ControlWrappers.h"

class CNeEdit : public CEdit {
public:
  CNeEdit();
  ~CNeEdit() override;
  CNeEdit(const CNeEdit&) = delete;
  CNeEdit& operator=(const CNeEdit&) = delete;

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  void OnChar(UINT character, UINT repeat, UINT flags);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnChange();
  // On leaving the field, and on Enter where the window confirms a field by
  // telling it so: ShowHeldValue runs once the messages before it are done.
  void OnKillFocus();
  LRESULT OnShowHeldValue(WPARAM wParam, LPARAM lParam);
  void ShowHeldValue();
  HBRUSH CtlColor(CDC* dc, UINT kind);

  int m_outOfRange = 0;
  HBRUSH m_outOfRangeBrush = nullptr;
};
