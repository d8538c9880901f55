// One web-sized picture of a gallery from one source file. A JPEG that needs
// no resizing is turned losslessly or copied byte for byte; anything else is
// loaded, fitted into the box, turned, flattened onto the gallery template's
// background when it has alpha, and written as JPEG, by the registered load,
// resize, rotate, flatten and save commands. Each run reports the written
// picture's size and file length to the model.
#pragma once

#include "commands/GenericCommand.h"

class WebImageCommand : public GenericCommand {
public:
  // Parameter indexes.
  static constexpr int kSrcPath = 0;
  static constexpr int kTargetPath = 1;
  static constexpr int kRotationAngle = 2;
  static constexpr int kTargetWidth = 3;
  static constexpr int kTargetHeight = 4;
  static constexpr int kJpegFormat = 5;
  static constexpr int kJpegQuality = 6;
  static constexpr int kResizeImages = 7;
  // The handle of the source's record in the image-info table.
  static constexpr int kImageInfoData = 8;

  WebImageCommand();

  void DefineParameters() override;
  // 0; -1 without a set, a model or a registered source record; a driven
  // command's non-zero result unchanged; or the lossless turn's library
  // code. A failing copy or header read leaves as CBException.
  int Execute(ProcessingContext* context) const override;
};
