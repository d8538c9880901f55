// Blends a watermark picture (the marker) from an image file onto the current
// image: scaled by a percentage of its own size, anchored to one of the nine
// cells of a 3 x 3 grid, moved by two offsets, kept inside the picture and
// laid over it with an opacity. Unlike most commands it writes into the
// current image in place.
#pragma once

#include "commands/GenericCommand.h"

#include "platform/base/WinTypes.h"

class MarkerCommand : public GenericCommand {
public:
  // Parameter indexes; index 6 is unused.
  static constexpr int kMarkerPlacement = 0;
  static constexpr int kMarkerVerticalOffset = 1;
  static constexpr int kMarkerHorizontalOffset = 2;
  static constexpr int kMarkerOpacity = 3;
  static constexpr int kMarkerSize = 4;
  static constexpr int kMarkerFilePath = 5;
  static constexpr int kEnableMarker = 7;

  MarkerCommand();

  void DefineParameters() override;
  // 0, -1 (no image or parameters, no marker path, the marker cannot be
  // loaded) or -6 (cancelled; the rows blended so far stay blended).
  int Execute(ProcessingContext* context) const override;
  bool IsActive(const ParameterSet* parameters) const override;
};

// Where a marker of markerWidth x markerHeight (already cut to the picture's
// size) lands on a picture of width x height: anchored to the grid cell of
// `placement` (row by row from the top left; other values the top left),
// moved by the offsets (inward from a right or bottom anchor), then pushed
// back inside the picture.
RECT PlaceMarker(int placement, int horizontalOffset, int verticalOffset, int width, int height, int markerWidth,
                 int markerHeight);
