// The drop shadow step of a style: the picture grows by a transparent margin
// and gets a soft black copy of its own alpha shape underneath, cast at an
// angle and a distance, weakened by an intensity and blurred by a focus
// value. Pictures without alpha come back with it (Grey8 as GreyAlpha16,
// Bgr24 as Bgra32), so that a later step can flatten them onto a colour.
#pragma once

#include "commands/GenericCommand.h"

class Image;

class ShadowCommand : public GenericCommand {
public:
  // Parameter indexes.
  static constexpr int kEnableShadow = 0;
  static constexpr int kScreenAngle = 1; // degrees from +x towards +y (down)
  static constexpr int kDistance = 2;    // pixels
  static constexpr int kFocus = 3;       // pixels of blur
  static constexpr int kIntensity = 4;   // percent

  ShadowCommand();

  void DefineParameters() override;
  // 0 (also when off), -1 for a missing picture, settings that give no
  // canvas or a blur that fails, -6 when cancelled. Pictures in other formats than Grey8,
  // GreyAlpha16, Bgr24 and Bgra32 are refused with a thrown CBException 101.
  // The current image changes only on success.
  int Execute(ProcessingContext* context) const override;
  bool IsActive(const ParameterSet* parameters) const override;

  // Scales every byte of a Grey8 image or channel view by level / 255
  // (integer division); levels outside 0..255 count as the nearer end.
  // Returns 0, or 101 with nothing changed for an image that is not 8 bits a
  // pixel; a row that cannot be locked leaves as a CBException.
  static int ScaleMaskLevels(Image& mask, int level);
};
