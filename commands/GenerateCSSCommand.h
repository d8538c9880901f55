// The style sheet of a web gallery: the page font from the style, fixed
// colours for the page and its links. The command works on no image.
//
// Also the overlay-mask command: no parameters, nothing to do, and nothing
// builds it.
#pragma once

#include "commands/GenericCommand.h"

class GenerateCSSCommand : public GenericCommand {
public:
  // Parameter indexes.
  static constexpr int kOutputFileName = 0;
  static constexpr int kFontFamily = 1;
  static constexpr int kFontSize = 2;

  GenerateCSSCommand();

  void DefineParameters() override;
  // Writes the sheet to "OutputFileName", replacing a file of that name only
  // once the whole sheet is on disk. 0, or -1 without a context or a set, or
  // when the file cannot be written (empty name, missing folder, read-only
  // file, a failed write or rename); the file it was to replace then keeps
  // what it had.
  int Execute(ProcessingContext* context) const override;
};

class OverlayMaskCommand : public GenericCommand {
public:
  OverlayMaskCommand();

  // 0, touching nothing.
  int Execute(ProcessingContext* context) const override;
};
