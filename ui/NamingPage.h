// The batch wizard's first page, "Image Naming Rules": the output naming
// settings (prefix or suffix text, a running number with its start and
// width, dropping the source name) and an example name built from them, with
// "image" standing for the source name. It edits the application settings,
// not the style, and tells no observer.
#pragma once

#include "ui/OptionsPage.h"
#include "ui/toolkit/NumericEdit.h"

#include <string>

class CNamingPage : public COptionsPage {
public:
  CNamingPage();

  UINT GetSideImageId() const override;
  int OnStyleChanged() override;
  BOOL OnSetActive() override;

  // Reads the seven settings into the page's copies and its controls.
  void LoadSettings();
  // Shows the example name of the copies in 1122.
  void UpdateExample();

  // The example name of these rules: "image" for the source name, ".jpg".
  static std::string MakeExampleName(bool affixUsed, int affixMode, const std::string& affix, bool numberUsed,
                                     int start, int width, bool ignoreName);

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  BOOL OnInitDialog() override;

private:
  void OnUseAffix();
  void OnAffixMode();
  void OnAffixText();
  void OnUseNumber();
  void OnNumberStart();
  void OnNumberWidth();
  void OnIgnoreName();
  void OnPaint();
  void EnableAffixControls();
  void EnableNumberControls();

  CNumericEdit m_start;
  CNumericEdit m_width;

  bool m_affixUsed = false;
  int m_mode = 0;
  CString m_affix;
  bool m_numberUsed = false;
  int m_startValue = 0;
  int m_widthValue = 0;
  bool m_ignore = false;
};
