#include "commands/ResizeCommand.h"

#include "commands/CommandParameters.h"
#include "commands/LibraryFailure.h"
#include "commands/ProcessingContext.h"
#include "imaging/core/ErrorResult.h"
#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/pixel/Convolution.h"
#include "imaging/pixel/Resize.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>

namespace {

// The predefined sharpening kernel and the settings the command runs it with.
constexpr int kSharpenKernel = 12;
constexpr int kSharpenEdgeMode = 1;
constexpr int kSharpenChannels = 6;
constexpr double kSharpenTolerance = 0.05;

int ReadInt(const ParameterSet& set, int index)
{
  return ReadIntParameter(set, index, 0);
}

// Sizes from real numbers round half away from zero. Values beyond an int are
// held at its ends, where creating the image fails, instead of wrapping.
int RoundSize(double value)
{
  const std::int64_t rounded = RoundHalfAwayFromZero(value);
  if (rounded >= INT_MAX)
    return INT_MAX;
  if (rounded <= INT_MIN)
    return INT_MIN;
  return static_cast<int>(rounded);
}

// a x b / c as an exact quotient, rounded.
int ScaleRounded(int a, int b, int c)
{
  return RoundSize(static_cast<double>(a) * b / c);
}

struct TargetSize {
  int width;
  int height;
};

// The size the picture (w x h) is scaled to for a box of W x H. The branch
// tests compare truncated quotients, so a picture whose exact fitted width is
// a fraction above the box width still counts as fitting by its height.
TargetSize ComputeTargetSize(int mode, int w, int h, int boxWidth, int boxHeight, int percents)
{
  // 64-bit: a wide picture times a tall box leaves 32 bits.
  const std::int64_t widthAtBoxHeight = static_cast<std::int64_t>(w) * boxHeight / h;
  const TargetSize byHeight{ScaleRounded(w, boxHeight, h), boxHeight};
  const TargetSize byWidth{boxWidth, ScaleRounded(h, boxWidth, w)};
  TargetSize size{boxWidth, boxHeight};
  switch (mode) {
  case ResizeCommand::kFit:
    size = widthAtBoxHeight <= boxWidth ? byHeight : byWidth;
    break;
  case ResizeCommand::kFitHeight:
  case ResizeCommand::kCropWidth:
    size = byHeight;
    break;
  case ResizeCommand::kFitWidth:
  case ResizeCommand::kCropHeight:
    size = byWidth;
    break;
  case ResizeCommand::kPercentsMode:
    size = {RoundSize(static_cast<double>(w) * percents / 100.0), RoundSize(static_cast<double>(h) * percents / 100.0)};
    break;
  case ResizeCommand::kAutoCrop:
    size = widthAtBoxHeight <= boxWidth ? byWidth : byHeight;
    break;
  case ResizeCommand::kFitOrStretch:
    if (w > boxWidth || h > boxHeight)
      size = widthAtBoxHeight <= boxWidth ? byHeight : byWidth;
    break;
  default: // "Exact Size" and any unknown mode
    break;
  }
  if (size.width == 0)
    size.width = 1;
  if (size.height == 0)
    size.height = 1;
  return size;
}

// A library result as the command's result: cancellation stays
// cancellation, any other failure is a failure of this image alone.
int CommandResult(std::uint32_t code)
{
  if (code == kErrSuccess)
    return GenericCommand::kSucceeded;
  return code == kErrCancelled ? GenericCommand::kCancelled : GenericCommand::kBadInput;
}

} // namespace

ResizeCommand::ResizeCommand()
{
  name_ = "ResizeCommand";
  parameters_.SetName(name_);
  ResizeCommand::DefineParameters();
  LoadStoredValues();
}

void ResizeCommand::DefineParameters()
{
  AddIntegerParameter(parameters_, kThumbnailWidth, "ThumbnailWidth", 1, 4096, 800);
  AddIntegerParameter(parameters_, kThumbnailHeight, "ThumbnailHeight", 1, 4096, 800);
  AddIntegerParameter(parameters_, kPercents, "Percents", 1, 1000, 100);
  AddIntegerParameter(parameters_, kResizeMode, "ResizeMode", 0, 7, kFit);
  AddBooleanParameter(parameters_, kEnableResize, "EnableResize", true);
  AddBooleanParameter(parameters_, kSharpen, "Sharpen", false);
}

bool ResizeCommand::IsActive(const ParameterSet* parameters) const
{
  return parameters && ReadInt(*parameters, kEnableResize) != 0;
}

int ResizeCommand::Execute(ProcessingContext* context) const
{
  if (!context || !context->parameters || !context->image)
    return kBadInput;
  const ParameterSet& set = *context->parameters;
  Image& image = *context->image;
  if (ReadInt(set, kEnableResize) == 0)
    return kSucceeded;
  // Without pixels there is no aspect ratio to scale by.
  if (!image.HasPixels() || image.GetWidth() <= 0 || image.GetHeight() <= 0)
    return kBadInput;

  const int boxWidth = ReadInt(set, kThumbnailWidth);
  const int boxHeight = ReadInt(set, kThumbnailHeight);
  const int mode = ReadInt(set, kResizeMode);
  const bool sharpen = ReadInt(set, kSharpen) != 0;
  const bool crop = mode == kAutoCrop || mode == kCropHeight || mode == kCropWidth;
  const TargetSize size =
      ComputeTargetSize(mode, image.GetWidth(), image.GetHeight(), boxWidth, boxHeight, ReadInt(set, kPercents));

  // An indexed picture stays indexed; its indices only mean something with
  // its own palette.
  const std::int32_t format = image.GetViewFormat();
  const bool indexed = PixelFormat::IsIndexed(format);
  Image destination;
  ThrowOnFailure(destination.Create(size.width, size.height, format, nullptr, indexed ? image.GetPalette() : nullptr,
                                    indexed ? image.GetPaletteCount() : 0));

  ProgressContext progress(context->progress);
  if (sharpen)
    progress.SetStepCount(2);
  {
    ResizeOperation resize(kResizeAutoBilinear, nullptr, nullptr, 0);
    resize.SetProgress(&progress);
    const int result = CommandResult(resize.Run(destination, image).GetCode());
    if (result != kSucceeded)
      return result;
  }

  if (sharpen) {
    double values[25] = {};
    int width = 0;
    int height = 0;
    int anchorX = 0;
    int anchorY = 0;
    int flag = 0;
    double offset = 0.0;
    double divisor = 1.0;
    GetPredefinedKernel(kSharpenKernel, values, &width, &height, &anchorX, &anchorY, &offset, &divisor, &flag);
    ConvolutionOperation convolution(values, width, height, divisor, anchorX, anchorY, kSharpenEdgeMode,
                                     kSharpenChannels, offset, kSharpenTolerance);
    progress.SetStep(1);
    convolution.SetProgress(&progress);
    Image sharpened;
    ThrowOnFailure(sharpened.CreateLike(destination, kViewReadWrite, nullptr));
    const int result = CommandResult(convolution.Run(sharpened, destination).GetCode());
    if (result != kSucceeded)
      return result;
    destination.TakeOver(sharpened);
  }

  if (crop) {
    // A box side the scaled picture does not reach is not cut, so the
    // rectangle always lies inside the scaled picture.
    const int cropWidth = std::clamp(boxWidth, 1, size.width);
    const int cropHeight = std::clamp(boxHeight, 1, size.height);
    if (cropWidth < size.width || cropHeight < size.height) {
      const int x0 = (size.width - cropWidth) / 2;
      const int y0 = (size.height - cropHeight) / 2;
      Image view;
      ThrowOnFailure(view.ShareRect(destination, x0, y0, x0 + cropWidth, y0 + cropHeight, false));
      // A copy of its own, so that the kept part does not hold the whole
      // scaled picture's memory; the current image is released only once
      // the copy exists.
      Image cropped;
      ThrowOnFailure(cropped.CopyFrom(view));
      cropped.OffsetBounds(-x0, -y0);
      image.TakeOver(cropped);
      return kSucceeded;
    }
  }

  image.TakeOver(destination);
  return kSucceeded;
}
