#include "commands/MarkerCommand.h"

#include "commands/CommandParameters.h"
#include "commands/FileListUtilities.h"
#include "commands/LibraryFailure.h"
#include "commands/ModelServices.h"
#include "commands/ProcessingContext.h"
#include "imaging/core/ErrorResult.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/pixel/ImageOperation.h"
#include "imaging/pixel/LayerBlend.h"
#include "imaging/pixel/Resize.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>

namespace {

int ReadInt(const ParameterSet& set, int index)
{
  return ReadIntParameter(set, index, 0);
}

int ClampToInt(std::int64_t value)
{
  return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

// Replaces the picture by a copy of it in `format`. The copy is made before
// the picture lets go of its pixels, so a failure leaves the picture whole.
void ReplaceWithCopy(Image& picture, std::int32_t format)
{
  Image copy;
  ThrowOnFailure(copy.Create(picture.GetWidth(), picture.GetHeight(), format, nullptr, nullptr, 0));
  ThrowOnFailure(picture.ViewAsFormat(format, kViewReadOnly));
  ThrowOnFailure(CopyImagePixels(copy, picture));
  picture.Clear();
  picture.TakeOver(copy);
}

// Gives the picture an alpha channel to blend into, by its format and the
// marker's: a grey picture stays grey under a grey marker; palette pictures,
// and grey ones under a colour marker, become Bgr24.
void PreparePicture(Image& picture, std::int32_t markerFormat)
{
  switch (picture.GetViewFormat()) {
  case PixelFormat::Grey8:
    if (PixelFormat::IsGrey(markerFormat)) {
      ThrowOnFailure(picture.ViewAsFormat(PixelFormat::GreyAlpha16, kViewReadWrite));
      break;
    }
    [[fallthrough]];
  case PixelFormat::Indexed1:
  case PixelFormat::Indexed4:
  case PixelFormat::Indexed8:
    ReplaceWithCopy(picture, PixelFormat::Bgr24);
    ThrowOnFailure(picture.ViewAsFormat(PixelFormat::Bgra32, kViewReadWrite));
    break;
  case PixelFormat::GreyAlpha16:
    ReplaceWithCopy(picture, PixelFormat::Bgra32);
    break;
  case PixelFormat::Bgr24:
    ThrowOnFailure(picture.ViewAsFormat(PixelFormat::Bgra32, kViewReadWrite));
    break;
  default:
    break;
  }
}

// The marker is always blended with an alpha channel, so that the opacity
// applies to an opaque marker too.
void PrepareMarker(Image& marker)
{
  const std::int32_t format = marker.GetViewFormat();
  if (PixelFormat::HasAlpha(format))
    return;
  ThrowOnFailure(marker.ViewAsFormat(format == PixelFormat::Grey8 ? PixelFormat::GreyAlpha16 : PixelFormat::Bgra32,
                                     kViewReadOnly));
}

// Puts the picture back to its storage format on the way out of a failure;
// the failure that is already leaving is the one to report.
void DropViewQuietly(Image& picture) noexcept
{
  try {
    const ErrorResult dropped = picture.ViewAsFormat(picture.GetStorageFormat(), kViewReadWrite);
    dropped.GetCode();
  } catch (...) {
  }
}

} // namespace

RECT PlaceMarker(int placement, int horizontalOffset, int verticalOffset, int width, int height, int markerWidth,
                 int markerHeight)
{
  // 64-bit, so that no offset, however far out of its range, wraps around.
  const std::int64_t w = std::max(width, 0);
  const std::int64_t h = std::max(height, 0);
  const std::int64_t mw = std::clamp<std::int64_t>(markerWidth, 0, w);
  const std::int64_t mh = std::clamp<std::int64_t>(markerHeight, 0, h);
  std::int64_t dx = horizontalOffset;
  std::int64_t dy = verticalOffset;
  const std::int64_t centre = (w - mw) / 2;
  const std::int64_t middle = (h - mh) / 2;
  std::int64_t x = 0;
  std::int64_t y = 0;
  switch (placement) {
  case 1:
    x = centre;
    break;
  case 2:
    x = w - mw;
    dx = -dx;
    break;
  case 3:
    y = middle;
    break;
  case 4:
    x = centre;
    y = middle;
    break;
  case 5:
    x = w - mw;
    y = middle;
    dx = -dx;
    break;
  case 6:
    y = h - mh;
    dy = -dy;
    break;
  case 7:
    x = centre;
    y = h - mh;
    dy = -dy;
    break;
  case 8:
    x = w - mw;
    y = h - mh;
    dx = -dx;
    dy = -dy;
    break;
  default:
    break;
  }
  x += dx;
  y += dy;
  // The marker is never larger than the picture, so at most one side of each
  // axis can stick out.
  if (x < 0)
    x = 0;
  else if (x + mw > w)
    x = w - mw;
  if (y < 0)
    y = 0;
  else if (y + mh > h)
    y = h - mh;
  return RECT{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + mw), static_cast<LONG>(y + mh)};
}

MarkerCommand::MarkerCommand()
{
  name_ = "MarkerCommand";
  parameters_.SetName(name_);
  MarkerCommand::DefineParameters();
  LoadStoredValues();
}

void MarkerCommand::DefineParameters()
{
  AddIntegerParameter(parameters_, kMarkerPlacement, "MarkerPlacement", 0, 8, 8);
  AddIntegerParameter(parameters_, kMarkerVerticalOffset, "MarkerVerticalOffset", -8192, 8192, 0);
  AddIntegerParameter(parameters_, kMarkerHorizontalOffset, "MarkerHorizontalOffset", -8192, 8192, 0);
  AddIntegerParameter(parameters_, kMarkerOpacity, "MarkerOpacity", 0, 100, 75);
  AddIntegerParameter(parameters_, kMarkerSize, "MarkerSize", 5, 500, 100);
  AddStringParameter(parameters_, kMarkerFilePath, "MarkerFilePath");
  AddBooleanParameter(parameters_, kEnableMarker, "EnableMarker", false);
}

bool MarkerCommand::IsActive(const ParameterSet* parameters) const
{
  return parameters && ReadInt(*parameters, kEnableMarker) != 0 &&
         !ReadStringParameter(*parameters, kMarkerFilePath).empty();
}

int MarkerCommand::Execute(ProcessingContext* context) const
{
  if (!context || !context->parameters || !context->image)
    return kBadInput;
  const ParameterSet& set = *context->parameters;
  const int verticalOffset = ReadInt(set, kMarkerVerticalOffset);
  const int horizontalOffset = ReadInt(set, kMarkerHorizontalOffset);
  const int placement = ReadInt(set, kMarkerPlacement);
  const int opacity = ReadInt(set, kMarkerOpacity);
  const ModelServices* services = GetModelServices();
  const std::string path =
      ExpandAppPath(services ? services->GetProgramFolder() : std::string(), ReadStringParameter(set, kMarkerFilePath));
  const int size = ReadInt(set, kMarkerSize);

  if (ReadInt(set, kEnableMarker) == 0)
    return kSucceeded;
  if (path.empty())
    return kBadInput;
  Image& picture = *context->image;
  if (!picture.HasPixels())
    return kBadInput;

  // The marker keeps its alpha: it is what makes a watermark's shape.
  Image marker;
  int loaded = 0;
  try {
    loaded = LoadImageFile(nullptr, path, marker, nullptr, false, 0);
  } catch (const CBException& e) {
    loaded = static_cast<int>(e.GetCode());
  }
  if (loaded == static_cast<int>(kErrCancelled))
    return kCancelled;
  if (loaded != 0 || !marker.HasPixels())
    return kBadInput;

  if (size != 100) {
    const auto scaledSide = [size](int side) {
      const int scaled = ClampToInt(static_cast<std::int64_t>(side) * size / 100);
      return scaled == 0 ? 1 : scaled;
    };
    Image scaled;
    ThrowOnFailure(scaled.CreateCompatible(scaledSide(marker.GetWidth()), scaledSide(marker.GetHeight()), marker,
                                           kViewReadWrite, nullptr));
    ResizeOperation resize(kResizeAutoBilinear, nullptr, nullptr, 0);
    ThrowOnFailure(resize.Run(scaled, marker));
    marker.TakeOver(scaled);
  }

  // A marker larger than the picture is cut to its top-left part.
  const int width = picture.GetWidth();
  const int height = picture.GetHeight();
  const RECT sourceRect{0, 0, std::min(marker.GetWidth(), width), std::min(marker.GetHeight(), height)};
  const RECT destinationRect =
      PlaceMarker(placement, horizontalOffset, verticalOffset, width, height, sourceRect.right, sourceRect.bottom);

  // The blend writes into the picture's pixels.
  MakePixelsPrivate(picture);
  int result = kSucceeded;
  try {
    PreparePicture(picture, marker.GetViewFormat());
    PrepareMarker(marker);
    LayerBlend blend(kBlendNormal);
    blend.opacity =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(opacity) * 255 / 100, 0, 255));
    // Both rectangles lie inside their images, so a refusal can only be a
    // cancellation.
    if (!ApplyRowOperation(blend, picture, marker, &destinationRect, &sourceRect, context->progress)) {
      result = kCancelled;
      picture.FreeRowBuffers();
    }
    ThrowOnFailure(picture.ViewAsFormat(picture.GetStorageFormat(), kViewReadWrite));
  } catch (...) {
    DropViewQuietly(picture);
    throw;
  }
  return result;
}
