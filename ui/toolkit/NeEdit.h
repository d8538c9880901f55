// The numeric edit's typing field: it takes digits, '-' and backspace only,
// hands the up and down keys to its composite, and shows an entry outside
// the composite's range on light red while the composite keeps the nearest
// bound.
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
  HBRUSH CtlColor(CDC* dc, UINT kind);

  int m_outOfRange = 0;
  HBRUSH m_outOfRangeBrush = nullptr;
};
