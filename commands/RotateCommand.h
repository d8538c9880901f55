// Turns the current image by quarter turns: the first step of the default
// style chain, and what the thumbnail view uses to turn its thumbnails.
#pragma once

#include "commands/GenericCommand.h"

class RotateCommand : public GenericCommand {
public:
  // Parameter index: degrees clockwise, a multiple of 90 in either
  // direction, any number of whole turns away.
  static constexpr int kRotationAngle = 0;

  RotateCommand();

  void DefineParameters() override;
  // 0 turned (or nothing to turn); -1 for an angle that is not a multiple of
  // 90, no current image, or a failed turn; -6 when cancelled. The current
  // image changes only when the turn is complete.
  int Execute(ProcessingContext* context) const override;
  // Active unless the angle is a whole number of turns.
  bool IsActive(const ParameterSet* parameters) const override;
  // A turned photo is as large as the unturned one, which only a change of
  // the turn needs again: keeping both would make a preview of a photo taken
  // upright hold a whole picture more than one of a photo taken level. A
  // change of the turn reads the file again instead.
  bool SupersedesEarlierResults() const override { return true; }

  // The angle within one turn, keeping its sign: 450 gives 90, -90 stays -90.
  static int NormalizeAngle(int degrees) { return degrees % 360; }
};
