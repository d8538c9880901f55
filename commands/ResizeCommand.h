// Scales the current image of a job to a box by one of eight resize modes,
// optionally sharpens the result, and for the crop modes cuts the scaled
// image down to the box around its centre. The second step of the default
// chain; the web image command also runs it, in "Fit" mode, on a private
// context.
#pragma once

#include "commands/GenericCommand.h"

class ResizeCommand : public GenericCommand {
public:
  // Parameter indexes.
  static constexpr int kThumbnailWidth = 0;
  static constexpr int kThumbnailHeight = 1;
  static constexpr int kPercents = 2;
  static constexpr int kResizeMode = 3;
  static constexpr int kEnableResize = 4;
  static constexpr int kSharpen = 5;

  // Values of "ResizeMode", in the order the option page lists them. Mode 8
  // lies outside the parameter's range and is reached only through stored
  // values: it fits a larger picture and stretches a smaller one to the box.
  enum Mode {
    kFit = 0,
    kFitHeight = 1,
    kFitWidth = 2,
    kExactSize = 3,
    kPercentsMode = 4,
    kAutoCrop = 5,
    kCropHeight = 6,
    kCropWidth = 7,
    kFitOrStretch = 8,
  };

  ResizeCommand();

  void DefineParameters() override;
  // 0, -1 (no image or parameters; the resize or the sharpening failed) or
  // -6 (cancelled). The current image changes only when the whole step
  // succeeded.
  int Execute(ProcessingContext* context) const override;
  bool IsActive(const ParameterSet* parameters) const override;
};
