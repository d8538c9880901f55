// A button drawn like a drop-down list box: a sunken white field with the
// window text (the main dialog's current style name) and an arrow button at
// its right end. Clicking it is the owner's business.
#pragma once

#include "ui/toolkit/ThemedButton.h"

class CDropListButton : public CThemedButton {
public:
  CDropListButton() = default;

  void DrawItem(LPDRAWITEMSTRUCT item) override;
};
