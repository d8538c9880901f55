#include "commands/MaskImage.h"

#include "commands/CommandRandom.h"
#include "commands/LibraryFailure.h"
#include "imaging/core/Color.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "imaging/core/ImageOperations.h"
#include "imaging/core/JpegSections.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/pixel/CompositingUtilities.h"
#include "imaging/pixel/QuarterTurn.h"
#include "imaging/pixel/Resize.h"

#include <utility>

namespace {

constexpr int kAutomaticResize = 91;

bool IsIndexed(std::int32_t format)
{
  return format == PixelFormat::Indexed1 || format == PixelFormat::Indexed4 || format == PixelFormat::Indexed8;
}

} // namespace

ErrorResult LoadTextureImage(ProgressContext* parent, Image& target, int width, int height, std::string path,
                             bool /*stretch*/, bool randomize)
{
  ProgressContext progress(parent);
  progress.SetStepCount(2);

  // Whatever fails below leaves no mask behind, neither the previous one nor
  // a part of this one, that a caller could take for this file's.
  target.Clear();
  Image loaded;
  ImageFileInfo info;
  int code = 0;
  try {
    // Alpha flattened onto black: what was transparent masks the picture out.
    code = LoadImageFile(&progress, std::move(path), loaded, &info, true, RGB(0, 0, 0));
  } catch (const CBException& e) {
    // A file too short to be a picture, or whose first read fails, arrives
    // thrown; a path that cannot be opened keeps its own code.
    const std::uint32_t thrown = e.GetCode();
    code = static_cast<int>(thrown == kErrCancelled || thrown == kErrFileOpen ? thrown : kErrInvalidArgument);
  }
  // A cancelled load must not pass for an unreadable file, which the frame
  // command would skip and go on.
  if (code == kErrCancelled || code == kErrFileOpen)
    throw CBException(static_cast<std::uint32_t>(code));
  // A reader that fails part way (a read error, damage in the data) or
  // reads a file cut short hands back the rows it had, blank below: such a
  // mask would cut the picture where the file never said so.
  if (code != 0 || info.damage != kDamageNone)
    throw CBException(kErrInvalidArgument);

  if (loaded.GetViewFormat() != PixelFormat::Grey8) {
    if (IsIndexed(loaded.GetViewFormat()))
      ThrowOnFailure(loaded.ViewAsFormat(PixelFormat::Bgr24, kViewReadOnly));
    Image grey;
    ThrowOnFailure(ConvertToGrey(nullptr, &loaded, grey));
    loaded.Clear();
    loaded.TakeOver(grey);
  }

  if (randomize) {
    const bool mirror = CommandRandom() % 2 == 1;
    const int turn = CommandRandom() % 4;
    QuarterTurnOperation operation(0, 0, 1, 0, 0, 1);
    // Each setter replaces the whole orientation: a turn wins over the mirror.
    if (mirror)
      operation.SetFlipHorizontal();
    if (turn == 1)
      operation.SetAngleReversed(90);
    else if (turn == 2)
      operation.SetAngle(90);
    else if (turn == 3)
      operation.SetFlipVertical();
    if (mirror || turn != 0) {
      Image turned;
      ThrowOnFailure(operation.Run(turned, loaded));
      loaded.TakeOver(turned);
    }
  }

  Image sized;
  ThrowOnFailure(sized.CreateGrey8(width, height, nullptr));
  progress.SetStep(1);
  ResizeOperation resize(kAutomaticResize, nullptr, nullptr, 0);
  resize.SetProgress(&progress);
  ThrowOnFailure(resize.Run(sized, loaded));
  target.TakeOver(sized);
  return ErrorResult();
}

ErrorResult ApplyMaskToAlpha(ProgressContext* parent, Image& picture, Image& mask)
{
  ProgressContext progress(parent);
  progress.SetStepCount(2);

  std::int32_t newFormat = PixelFormat::None;
  std::int32_t channel = kNoChannelView;
  const std::int32_t format = picture.GetViewFormat();
  if (format == PixelFormat::Grey8) {
    newFormat = PixelFormat::GreyAlpha16;
    channel = kChannelGrey;
  } else if (format == PixelFormat::Bgr24) {
    newFormat = PixelFormat::Bgra32;
    channel = kColorChannelsView;
  } else if (IsIndexed(format)) {
    ThrowOnFailure(picture.ViewAsFormat(PixelFormat::Bgr24, kViewReadOnly));
    newFormat = PixelFormat::Bgra32;
    channel = kColorChannelsView;
  }

  if (newFormat != PixelFormat::None) {
    Image withAlpha;
    const Color white(255, 255, 255, 255);
    ThrowOnFailure(withAlpha.Create(picture.GetWidth(), picture.GetHeight(), newFormat, &white, nullptr, 0));
    ThrowOnFailure(withAlpha.ViewChannel(channel, kViewWriteOnly));
    ThrowOnFailure(CopyImagePixels(withAlpha, picture));
    ThrowOnFailure(withAlpha.ViewChannel(kNoChannelView, kViewReadWrite));
    picture.TakeOver(withAlpha);
  }

  ThrowOnFailure(picture.ViewChannel(kChannelAlpha, kViewReadWrite));
  const std::uint32_t code = MultiplyGrey8Images(mask, picture).GetCode();
  ThrowOnFailure(picture.ViewChannel(kNoChannelView, kViewReadWrite));
  ThrowOnFailure(ErrorResult(code));
  return ErrorResult();
}
