// The frame step of a style. Three modes: none (only the optional mask cuts
// the picture to its shape), a styled frame (a band of colour or texture,
// lit as a bevel, added around the picture, which grows by twice the width)
// and a bevel frame (the picture's own outer band is lit; the size stays).
// A mask image can shape the picture or, for the styled frame, the whole
// framed image. Framed pictures come back as Bgra32.
#pragma once

#include "commands/GenericCommand.h"
#include "imaging/pixel/BevelLighting.h"

class AffineMatrix;
class Image;

class FrameCommand : public GenericCommand {
public:
  // Parameter indexes.
  static constexpr int kWidth = 0;
  static constexpr int kRoundness = 1;
  static constexpr int kFrameColor = 2;
  static constexpr int kFrameThickness = 3;
  static constexpr int kLightAngle = 4;
  static constexpr int kLightAltitude = 5;
  static constexpr int kTextureName = 6;
  static constexpr int kKeepTextureColour = 7;
  static constexpr int kTextureAngle = 8;
  static constexpr int kTextureScale = 9;
  static constexpr int kTextureOffsetX = 10;
  static constexpr int kTextureOffsetY = 11;
  static constexpr int kTextureOpacity = 12;
  static constexpr int k3DStrength = 13;
  static constexpr int kMode = 14;
  static constexpr int kEnableMask = 15;
  static constexpr int kMaskPathName = 16;
  static constexpr int kStretch = 17;
  static constexpr int kMaskPosition = 18;
  static constexpr int kRandomize = 19;

  static constexpr int kModeNone = 0;
  static constexpr int kModeStyled = 1;
  static constexpr int kModeBevel = 2;

  // Also seeds the constructing thread's random draws with the time.
  FrameCommand();

  void DefineParameters() override;
  // 0, or -6 when cancelled (while a mask or texture loads, or while the
  // bevel is lit). A mask or texture that cannot be read whole is skipped in
  // the frame modes (the band keeps its colour); such a mask leaves Mode 0 as
  // CBException 101. Other library failures leave as CBException. The current
  // image changes only at the end.
  int Execute(ProcessingContext* context) const override;
  // A frame mode, or a mask with a path.
  bool IsActive(const ParameterSet* parameters) const override;

  // The bevel lighting for a mode (1 styled, anything else bevel): the
  // light's azimuth is 360 - "LightAngle", its elevation "LightAltitude", the
  // strength "FrameThickness" / 100.
  static BevelParams MakeBevelParams(const ParameterSet& set, int mode);

  // How the band's texture is painted: the imaging library's PaintTexture,
  // replaceable so that tests can see what it is handed. Returns the one it
  // replaces. With no painter the band keeps its plain colour.
  using TexturePainter = int (*)(Image& target, Image& texture, const AffineMatrix* transform, int opacity);
  static TexturePainter SetTexturePainter(TexturePainter painter);

private:
  int ExecuteStyledFrame(ProcessingContext* context, Image& picture, bool maskOn, const std::string& maskPath) const;
  int ExecuteBevelFrame(ProcessingContext* context, Image& picture, bool maskOn, const std::string& maskPath) const;
};
