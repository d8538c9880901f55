/*
 * Replaces an image that has alpha by an opaque one of the matching format without alpha. Execute
 * reads the settings from the context's set, not from the command's own parameters_, fills a new
 * image with the background, blends the picture over it and hands the result back. The caller's
 * image is replaced only in that last step, so an earlier exception leaves it as it was.
 */
#include "commands/FlattenCommand.h"

#include "commands/CommandParameters.h"
#include "commands/ProcessingContext.h"
#include "imaging/core/Color.h"
#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/pixel/ImageOperation.h"
#include "imaging/pixel/LayerBlend.h"

#include <memory>

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;

bool IsTransparent(const ParameterSet& set)
{
  return ReadBoolParameter(set, FlattenCommand::kTransparent, false);
}

} // namespace

FlattenCommand::FlattenCommand()
{
  name_ = "FlattenCommand";
  parameters_.SetName(name_);
  FlattenCommand::DefineParameters();
  LoadStoredValues();
}

void FlattenCommand::DefineParameters()
{
  // Built by hand because the shared definers cover only integers, booleans and strings.
  auto background = std::make_unique<CColorParameter>();
  background->SetName("BackgroundColor");
  background->SetRange(0, 0xFFFFFF).SetDefault(kWhite);
  background->SetColor(kWhite, true);
  parameters_.Add(kBackgroundColor, "BackgroundColor", std::move(background))->SetPresetMember(false);

  AddBooleanParameter(parameters_, kTransparent, "Transparent", false)->SetPresetMember(false);
}

bool FlattenCommand::IsActive(const ParameterSet* parameters) const
{
  // Without a set the step counts as active, though Execute refuses to run without one.
  return !parameters || !IsTransparent(*parameters);
}

int FlattenCommand::Execute(ProcessingContext* context) const
{
  if (!context || !context->parameters)
    return kBadInput;
  const ParameterSet& set = *context->parameters;
  if (IsTransparent(set))
    return kSucceeded;
  // White stays in force when the set has no background parameter.
  COLORREF background = kWhite;
  if (const CGenericParameter* parameter = set.GetParameter(kBackgroundColor))
    parameter->GetColor(&background);

  Image* image = context->image;
  // Nothing to flatten counts as success, so a chain is not stopped by an empty image.
  if (!Image::HasPixels(image))
    return kSucceeded;
  std::int32_t target;
  switch (image->GetViewFormat()) {
  case PixelFormat::Bgra32:
    target = PixelFormat::Bgr24;
    break;
  case PixelFormat::GreyAlpha16:
    target = PixelFormat::Grey8;
    break;
  default:
    // Premultiplied and indexed alpha included: left as they come.
    return kSucceeded;
  }

  // A COLORREF keeps red in its low byte: 0x0000FF gives Color(255, 0, 0, 255), and 0xFF0000 gives
  // pure blue.
  const Color fill(static_cast<int>(background & 0xFF), static_cast<int>((background >> 8) & 0xFF),
                   static_cast<int>((background >> 16) & 0xFF), 255);
  Image flat;
  // The fill has to be there before the blend, because it is what shows through wherever the
  // picture is transparent.
  const std::uint32_t code = flat.Create(image->GetWidth(), image->GetHeight(), target, &fill, nullptr, 0).GetCode();
  if (code != 0)
    throw CBException(code);
  LayerBlend blend(kBlendNormal);
  blend.opacity = 255;
  // Without a progress context nothing can stop the blend: its answer tells
  // nothing.
  ApplyRowOperation(blend, flat, *image, nullptr, nullptr, nullptr);
  image->TakeOver(flat);
  return kSucceeded;
}
