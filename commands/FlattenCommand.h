// Removes the transparency of the current image by laying it over a solid
// background colour, unless the style keeps a transparent background. It ends
// the default chain, so that the transparent margins and corners the frame
// and shadow steps leave take the background colour.
//
// Neither parameter is written into style presets or reset when one is read.
#pragma once

#include "commands/GenericCommand.h"

class FlattenCommand : public GenericCommand {
public:
  // Parameter indexes.
  static constexpr int kBackgroundColor = 0;
  static constexpr int kTransparent = 1;

  FlattenCommand();

  void DefineParameters() override;
  // Bgra32 becomes Bgr24 and GreyAlpha16 becomes Grey8, laid over
  // "BackgroundColor" (a grey image over the colour's grey); every other
  // format, and an image without pixels, stays as it is. 0, or -1 without a
  // context or a set. A failure to make the background image leaves as its
  // CBException, the image unchanged.
  int Execute(ProcessingContext* context) const override;
  // True unless "Transparent" is set.
  bool IsActive(const ParameterSet* parameters) const override;
};
