// The gallery wizard's second page: four free texts that the template's
// script puts on the gallery's pages, each bound to a String parameter of
// the template by its name. A template without one gets that box disabled.
#pragma once

#include "ui/GeneratePage.h"

class CContentPage : public CGeneratePage {
public:
  CContentPage();

  UINT GetSideImageId() const override;
  void LoadParameters() override;
  void SaveParameters() override;
  BOOL OnSetActive() override;

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

private:
  void OnPaint();
};
