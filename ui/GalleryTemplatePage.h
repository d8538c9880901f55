// The gallery wizard's first page: the template and, when it offers CSS
// variants, one of its styles, with the screenshot fitted into the page and
// the description under it. The choice is made current in the model at
// once, so that every later page binds to it.
#pragma once

#include "imaging/core/Image.h"
#include "platform/afx/ControlWrappers.h"
#include "ui/GeneratePage.h"
#include "ui/toolkit/PictureHostWnd.h"

class CGeneratePageTemplate : public CGeneratePage {
public:
  CGeneratePageTemplate();

  UINT GetSideImageId() const override;
  BOOL OnSetActive() override;

  // Makes the listed choice current and shows its styles, screenshot and
  // description.
  void OnTemplateChanged();
  // Selects the listed style on the current template and shows its
  // screenshot.
  void OnStyleChanged();
  // Shows the picture fitted into the screenshot window, aspect kept, at
  // least 1 x 1; none when the fitted copy cannot be made.
  void ShowScreenshot(Image& image);

  // The fitted size of a picture in a window of the given client size.
  static SIZE FitInto(int pictureWidth, int pictureHeight, int clientWidth, int clientHeight);

  const CPictureHostWnd& Screenshot() const { return m_screenshot; }

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

protected:
  BOOL OnInitDialog() override;

private:
  void OnPaint();
  LRESULT OnMouseWheel(WPARAM wParam, LPARAM lParam);

  CComboBox m_templates;
  CComboBox m_styles;
  CPictureHostWnd m_screenshot;
};
