// The button that opens the colour picker: a themed face with a swatch of
// the colour, an etched separator and a small drop arrow. It never shows a
// caption, whatever its dialog template gives it.
#pragma once

#include "ui/toolkit/ThemedButton.h"

class CColorButton : public CThemedButton {
public:
  CColorButton() = default;

  // Stores the colour and repaints at once.
  void SetColor(COLORREF colour);
  COLORREF GetColor() const { return m_colour; }

  void DrawItem(LPDRAWITEMSTRUCT item) override;

protected:
  COLORREF m_colour = RGB(0, 0, 0);
};
