// The style page "Frame": the frame's mode (none, styled, bevel), its
// geometry and lighting, its colour and its texture ("FrameCommand" of the
// current style). "Settings..." opens the texture chooser: the program's
// textures in a thumbnail chooser whose bar, the texture properties dialog,
// edits the texture's angle, scale, offsets and opacity. A texture chosen
// there is applied at once. The light angle is the shadow's angle too.
#pragma once

#include "platform/afx/ControlWrappers.h"
#include "platform/afx/Dialog.h"
#include "ui/OptionsPage.h"
#include "ui/StyleFileNotice.h"
#include "ui/toolkit/ColorButton.h"
#include "ui/toolkit/NumericEdit.h"

#include <memory>

class CThumbnailChooserWnd;

// The texture chooser's bar: the texture's five numbers, "Reset" and
// "Done". Made with new by the frame page and owned by the chooser, which
// deletes it once its window has gone. A texture selected in the chooser's
// view is stored here.
class CTexturePropertiesDlg : public CDialog {
public:
  CTexturePropertiesDlg();

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  // All five edits' values into their parameters, then every observer told.
  void WriteValues();

protected:
  BOOL OnInitDialog() override;
  // Enter and Esc in the bar leave it standing: only "Done", a double click
  // or losing the activation end the chooser.
  void OnOK() override {}
  void OnCancel() override {}

  void OnEditChange();
  void OnReset();
  void OnDone();
  LRESULT OnSelChange(WPARAM view, LPARAM index);
  LRESULT OnSelDblClk(WPARAM view, LPARAM index);

  CNumericEdit m_angle;
  CNumericEdit m_scale;
  CNumericEdit m_offsetX;
  CNumericEdit m_offsetY;
  CNumericEdit m_opacity;

private:
  // While Reset sets the edits, their changes write nothing; Reset writes
  // once afterwards.
  bool m_resetting = false;
};

class CFramePage : public COptionsPage {
public:
  DECLARE_DYNAMIC(CFramePage)

  CFramePage();
  ~CFramePage() override;

  int OnStyleChanged() override;

  // The open chooser, or the last one while the page still holds it; null
  // before the first "Settings...".
  CThumbnailChooserWnd* GetChooser() const { return m_chooser.get(); }

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  BOOL OnInitDialog() override;
  void OnDestroy();

  // Enables what the mode uses: the texture group, 3D strength, "Keep
  // Texture Color" and the colour for a styled frame, the geometry and
  // lighting for any frame.
  void EnableForMode(int mode);

  void OnEditChange();
  void OnModeClicked();
  void OnKeepTextureColor();
  void OnColorClicked();
  LRESULT OnPickColor(WPARAM colour, LPARAM);
  void OnShowWindow(BOOL show, UINT status);
  void OnTextureSettings();
  // The chooser tells the page once however it ends; wParam its window.
  LRESULT OnEndPopup(WPARAM chooserWindow, LPARAM);

  CNumericEdit m_width;
  CNumericEdit m_roundness;
  CNumericEdit m_thickness;
  CNumericEdit m_lightAngle;
  CNumericEdit m_lightAltitude;
  CNumericEdit m_strength;
  CColorButton m_color;
  CButton m_keepTextureColor;

private:
  // What ends a chooser at the page, once for each chooser, on the first of
  // its TVM_ENDPOPUP and the page deleting it while its window stands.
  void EndChooser();
  // Ends a chooser whose window still stands, then deletes it with its bar.
  void DeleteChooser();

  std::unique_ptr<CThumbnailChooserWnd> m_chooser;
  bool m_chooserEnded = true;
  // Counts the edit changes handled, so that showing the page can tell
  // whether its light angle edit announced the copied angle.
  unsigned m_editChanges = 0;
  StyleFileNote m_textureNote{StyleFile::kTexture};
};
