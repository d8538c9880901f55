#include "commands/RotateCommand.h"

#include "commands/CommandParameters.h"
#include "commands/ProcessingContext.h"
#include "imaging/core/Image.h"
#include "imaging/pixel/QuarterTurn.h"

#include <memory>

namespace {

int AngleOf(const ParameterSet* parameters)
{
  return parameters ? ReadIntParameter(*parameters, RotateCommand::kRotationAngle, 0) : 0;
}

} // namespace

RotateCommand::RotateCommand()
{
  name_ = "RotateCommand";
  parameters_.SetName(name_);
  // Reads the settings store itself, at the end of its definition.
  RotateCommand::DefineParameters();
}

void RotateCommand::DefineParameters()
{
  // Each image has its own turn, so a style preset never carries one.
  AddIntegerParameter(parameters_, kRotationAngle, "RotationAngle", 0, 0, 0)->SetPresetMember(false);
  LoadStoredValues();
}

bool RotateCommand::IsActive(const ParameterSet* parameters) const
{
  return NormalizeAngle(AngleOf(parameters)) != 0;
}

int RotateCommand::Execute(ProcessingContext* context) const
{
  if (!context || !context->parameters)
    return kBadInput;
  const int angle = NormalizeAngle(AngleOf(context->parameters));
  if (angle % 90 != 0)
    return kBadInput;
  if (angle == 0)
    return kSucceeded;
  if (!Image::HasPixels(context->image))
    return kBadInput;

  // Left empty, the destination is made by the turn in the source's format
  // and with its palette, at the turned size.
  Image turned;
  QuarterTurnOperation turn(0, 0, 1, 0, 0, 1);
  turn.SetAngleReversed(angle);
  turn.SetProgress(context->progress);
  const std::uint32_t code = turn.Run(turned, *context->image).GetCode();
  // A cancelled or failed turn leaves a partly written image, which must not
  // become the result (the preview would cache it).
  if (code == kErrCancelled)
    return kCancelled;
  if (code != 0)
    return kBadInput;
  context->image->TakeOver(turned);
  return kSucceeded;
}
