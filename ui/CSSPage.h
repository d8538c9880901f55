// The gallery's page font and colour page: the style sheet's font family
// and size, the five colours of a gallery page (background, text, links,
// visited and active links), each on a colour button with the colour as
// "#RRGGBB" text beside it, and a sample page showing how such a page
// reads.
//
// It starts from the first template's values and, when it is left, writes
// the font into the "GenerateCSSCommand" set and the background into the
// gallery settings.
//
// User-interface thread only.
#pragma once

#include "platform/afx/ControlWrappers.h"
#include "platform/afx/PropertySheet.h"
#include "ui/toolkit/ColorButton.h"
#include "ui/toolkit/HtmlCtrl.h"

#include <array>

class CCSSPage : public CPropertyPageEx {
public:
  DECLARE_DYNAMIC(CCSSPage)

  // The five colours, in the order of the page's rows.
  enum Colour : int { kBackground, kText, kLink, kVisitedLink, kActiveLink, kColourCount };

  CCSSPage();

  COLORREF GetColor(int colour) const { return m_colours[static_cast<std::size_t>(colour)]; }
  CColorButton& ColorButton(int colour) { return m_buttons[static_cast<std::size_t>(colour)]; }
  CHTMLCtrl& Sample() { return m_sample; }

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  BOOL OnInitDialog() override;
  BOOL OnKillActive() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  // The picker's final choice: wParam the colour, lParam the button's id.
  LRESULT OnPickColor(WPARAM wParam, LPARAM lParam);

private:
  void LoadInitialValues();
  void OpenPicker(int colour);
  void OnColourTextChanged(int colour);
  void SetColour(int colour, COLORREF value);

  CComboBox m_fontFamily;
  CComboBox m_fontSize;
  std::array<CColorButton, kColourCount> m_buttons;
  // What the buttons show, also while their windows are gone.
  std::array<COLORREF, kColourCount> m_colours{};
  CHTMLCtrl m_sample;
};
