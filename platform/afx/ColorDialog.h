// The framework's colour dialog over ChooseColor. Without a parent it is
// owned by the window the user is in: the main window's last active popup.
#pragma once

#include "platform/win/ColorDialog.h"
#include "platform/win/Dialogs.h"

class CWnd;

class CColorDialog {
public:
  // The dialog starts at `initial`.
  explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
  virtual ~CColorDialog() = default;
  CColorDialog(const CColorDialog&) = delete;
  CColorDialog& operator=(const CColorDialog&) = delete;

  // IDOK with the chosen colour in m_cc.rgbResult, or IDCANCEL.
  virtual INT_PTR DoModal();
  COLORREF GetColor() const { return m_cc.rgbResult; }

  CHOOSECOLOR m_cc;

private:
  CWnd* parent_;
};
