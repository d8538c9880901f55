#include "commands/ShadowCommand.h"

#include "commands/CommandParameters.h"
#include "commands/LibraryFailure.h"
#include "commands/ProcessingContext.h"
#include "imaging/core/Color.h"
#include "imaging/core/ErrorResult.h"
#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/pixel/GaussianBlur.h"
#include "imaging/pixel/ImageOperation.h"
#include "imaging/pixel/LayerBlend.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>

namespace {

// One axis of the shadow's mask with the middle of its rectangle left out.
// Inside the rectangle the mask holds one value, so every position farther
// than the blur's reach from the rectangle's edges sees the same
// neighbourhood and blurs to the same value: the blur runs on the shortened
// mask and the full one is read back through Map, which sends every position
// of the left-out span to the last position before it.
struct MaskAxis {
  int keep = 0; // positions before the left-out span, the same in both
  int cut = 0;  // positions left out
  int Map(int i) const { return i < keep ? i : i < keep + cut ? keep - 1 : i - cut; }
};

MaskAxis ShortenAxis(int start, int end, int reach)
{
  // Kept on each side of the span: the reach itself, and as much again for
  // the positions that read into it.
  const std::int64_t keep = static_cast<std::int64_t>(start) + 2 * static_cast<std::int64_t>(reach) + 1;
  const std::int64_t rest = static_cast<std::int64_t>(end) - 2 * static_cast<std::int64_t>(reach) - 1;
  if (rest <= keep)
    return MaskAxis{};
  return MaskAxis{static_cast<int>(keep), static_cast<int>(rest - keep)};
}

// How far from a pixel the blur of this deviation reads, in either
// direction, with one to spare.
int BlurReach(double sigma)
{
  const GaussianBlurPlan plan = PlanGaussianBlur(sigma, sigma);
  if (plan.box)
    return 2 * plan.radiusX + plan.lastRadiusX + 1;
  return plan.copy ? 1 : plan.kernelWidth / 2 + 1;
}

// One row of the opaque picture's result: black at the mask's alpha, the
// mask's row read through the left-out span, and over it the picture row
// (null where the picture does not reach) from `left` on, opaque. Each pixel
// is written once.
template <int kBytes>
void ComposeOpaqueShadowRow(std::uint8_t* out, const std::uint8_t* shade, const MaskAxis& across, int width,
                            const std::uint8_t* picture, int left, int pictureWidth)
{
  constexpr int kColours = kBytes - 1;
  // Whole pixels stored at once where the byte order allows.
  constexpr bool kWords = kBytes == 4 && std::endian::native == std::endian::little;
  const auto put = [](std::uint8_t* o, std::uint32_t colour, std::uint8_t alpha) {
    if constexpr (kWords) {
      const std::uint32_t pixel = colour | static_cast<std::uint32_t>(alpha) << 24;
      std::memcpy(o, &pixel, 4);
    } else {
      for (int c = 0; c < kColours; ++c)
        o[c] = static_cast<std::uint8_t>(colour >> (8 * c));
      o[kColours] = alpha;
    }
  };
  const int rightStart = across.keep + across.cut;
  const auto shadow = [&](int from, int to) {
    int x = from;
    for (; x < std::min(to, across.keep); ++x)
      put(out + x * kBytes, 0, shade[x]);
    if (across.cut) {
      const std::uint8_t middle = shade[across.keep - 1];
      for (; x < std::min(to, rightStart); ++x)
        put(out + x * kBytes, 0, middle);
    }
    for (; x < to; ++x)
      put(out + x * kBytes, 0, shade[x - across.cut]);
  };
  if (!picture) {
    shadow(0, width);
    return;
  }
  shadow(0, left);
  std::uint8_t* o = out + static_cast<std::ptrdiff_t>(left) * kBytes;
  for (int i = 0; i < pictureWidth; ++i, o += kBytes, picture += kColours) {
    std::uint32_t colour = 0;
    for (int c = 0; c < kColours; ++c)
      colour |= static_cast<std::uint32_t>(picture[c]) << (8 * c);
    put(o, colour, 255);
  }
  shadow(left + pictureWidth, width);
}

// The shadow of a picture without alpha, which is opaque everywhere: that
// decides most of what the picture and shadow layers would compute (its
// shape is the whole shadow rectangle at one level, and over the shadow it
// comes out as it is), so only the one-byte mask is made and blurred, and
// the result is written in one pass, with the same bytes as the layers give.
// The picture takes the result over on success; the results are Execute's.
int CastOpaqueShadow(Image& picture, int canvasWidth, int canvasHeight, std::int32_t canvasFormat,
                     const RECT& pictureRect, const RECT& shadowRect, int focus, int level, ProgressContext& progress)
{
  const int bytes = canvasFormat == PixelFormat::Bgra32 ? 4 : 2;
  if (progress.SetPosition(100))
    return GenericCommand::kCancelled;
  progress.SetStep(1);
  const int reach = focus != 0 ? BlurReach(focus / 3.0) : 0;
  const MaskAxis across = ShortenAxis(shadowRect.left, shadowRect.right, reach);
  const MaskAxis down = ShortenAxis(shadowRect.top, shadowRect.bottom, reach);
  Image mask;
  ThrowOnFailure(mask.CreateGrey8(canvasWidth - across.cut, canvasHeight - down.cut, nullptr));
  for (int y = shadowRect.top; y < shadowRect.bottom - down.cut; ++y) {
    std::uint8_t* row = nullptr;
    ThrowOnFailure(mask.GetRow(&row, y));
    std::memset(row + shadowRect.left, level,
                static_cast<std::size_t>(shadowRect.right - across.cut - shadowRect.left));
    mask.ReleaseRow(y);
  }
  if (progress.SetPosition(100))
    return GenericCommand::kCancelled;

  progress.SetStep(2);
  if (focus != 0) {
    GaussianBlurOperation blur(focus / 3.0, 0.0, 0.01);
    blur.SetProgress(&progress);
    Image blurred;
    ThrowOnFailure(blurred.CreateGrey8(mask.GetWidth(), mask.GetHeight(), nullptr));
    const std::uint32_t code = blur.Run(blurred, mask).GetCode();
    if (code == kErrCancelled)
      return GenericCommand::kCancelled;
    if (code != 0)
      return GenericCommand::kBadInput;
    mask.TakeOver(blurred);
  }

  progress.SetStep(3);
  Image result;
  ThrowOnFailure(result.CreateForOverwrite(canvasWidth, canvasHeight, canvasFormat));
  for (int y = 0; y < canvasHeight; ++y) {
    std::uint8_t* out = nullptr;
    std::uint8_t* shade = nullptr;
    ThrowOnFailure(result.GetRow(&out, y));
    ThrowOnFailure(mask.GetRow(&shade, down.Map(y)));
    std::uint8_t* in = nullptr;
    const int py = y - pictureRect.top;
    const bool covered = py >= 0 && py < picture.GetHeight();
    if (covered)
      ThrowOnFailure(picture.GetRow(&in, py));
    if (bytes == 4)
      ComposeOpaqueShadowRow<4>(out, shade, across, canvasWidth, in, pictureRect.left, picture.GetWidth());
    else
      ComposeOpaqueShadowRow<2>(out, shade, across, canvasWidth, in, pictureRect.left, picture.GetWidth());
    if (covered)
      picture.ReleaseRow(py);
    mask.ReleaseRow(down.Map(y));
    result.ReleaseRow(y);
  }
  if (progress.SetPosition(100))
    return GenericCommand::kCancelled;
  picture.TakeOver(result);
  return GenericCommand::kSucceeded;
}

} // namespace

ShadowCommand::ShadowCommand()
{
  name_ = "ShadowCommand";
  parameters_.SetName(name_);
  ShadowCommand::DefineParameters();
  LoadStoredValues();
}

void ShadowCommand::DefineParameters()
{
  AddBooleanParameter(parameters_, kEnableShadow, "EnableShadow", false);
  AddIntegerParameter(parameters_, kScreenAngle, "ScreenAngle", 0, 359, 45);
  AddIntegerParameter(parameters_, kDistance, "Distance", 0, 500, 8);
  AddIntegerParameter(parameters_, kFocus, "Focus", 0, 50, 8);
  AddIntegerParameter(parameters_, kIntensity, "Intensity", 0, 100, 75);
}

bool ShadowCommand::IsActive(const ParameterSet* parameters) const
{
  return parameters && ReadIntParameter(*parameters, kEnableShadow, 0) != 0;
}

int ShadowCommand::ScaleMaskLevels(Image& mask, int level)
{
  // Above 255 the table entries would wrap around in their bytes.
  if (level < 0)
    level = 0;
  else if (level > 255)
    level = 255;
  std::uint8_t table[256];
  for (int i = 0; i < 256; ++i)
    table[i] = static_cast<std::uint8_t>(i * level / 255);

  // One byte a pixel: anything else would be walked past its rows' ends.
  if (mask.GetBitsPerPixel() != 8)
    return kErrInvalidArgument;
  const int width = mask.GetWidth();
  for (int y = 0; y < mask.GetHeight(); ++y) {
    std::uint8_t* row = nullptr;
    ThrowOnFailure(mask.GetRow(&row, y));
    for (int x = 0; x < width; ++x)
      row[x] = table[row[x]];
    mask.ReleaseRow(y);
  }
  return 0;
}

int ShadowCommand::Execute(ProcessingContext* context) const
{
  if (!context || !context->parameters)
    return kBadInput;
  const ParameterSet& set = *context->parameters;
  if (ReadIntParameter(set, kEnableShadow, 0) == 0)
    return kSucceeded;
  const int angle = ReadIntParameter(set, kScreenAngle, 45);
  const int distance = ReadIntParameter(set, kDistance, 8);
  const int focus = ReadIntParameter(set, kFocus, 8);
  const int intensity = ReadIntParameter(set, kIntensity, 75);

  Image* picture = context->image;
  if (!Image::HasPixels(picture))
    return kBadInput;
  // The ranges are not enforced on stored values; a negative focus would put
  // the shadow partly outside its canvas and blur with a negative deviation.
  if (focus < 0)
    return kBadInput;

  // Offset of the shadow, and margins wide enough for it and its blur.
  const double radians = angle * std::numbers::pi / 180.0;
  const std::int64_t dy = RoundHalfAwayFromZero(std::sin(radians) * distance);
  const std::int64_t dx = RoundHalfAwayFromZero(std::cos(radians) * distance);
  const std::int64_t mx = std::llabs(dx) + focus / 2;
  const std::int64_t my = std::llabs(dy) + focus / 2;
  const std::int64_t w = picture->GetWidth();
  const std::int64_t h = picture->GetHeight();
  const std::int64_t canvasWidth64 = w + 2 * mx;
  const std::int64_t canvasHeight64 = h + 2 * my;
  if (canvasWidth64 > std::numeric_limits<int>::max() || canvasHeight64 > std::numeric_limits<int>::max())
    return kBadInput;
  const int canvasWidth = static_cast<int>(canvasWidth64);
  const int canvasHeight = static_cast<int>(canvasHeight64);
  const RECT pictureRect = {static_cast<LONG>(mx), static_cast<LONG>(my), static_cast<LONG>(mx + w),
                            static_cast<LONG>(my + h)};
  const RECT shadowRect = {static_cast<LONG>(mx + dx), static_cast<LONG>(my + dy), static_cast<LONG>(mx + dx + w),
                           static_cast<LONG>(my + dy + h)};

  // Pictures without alpha gain it: the canvas needs room for transparency.
  std::int32_t canvasFormat;
  std::int32_t pictureChannel;
  switch (picture->GetViewFormat()) {
  case PixelFormat::Grey8:
    canvasFormat = PixelFormat::GreyAlpha16;
    pictureChannel = kChannelGrey;
    break;
  case PixelFormat::GreyAlpha16:
    canvasFormat = PixelFormat::GreyAlpha16;
    pictureChannel = kNoChannelView;
    break;
  case PixelFormat::Bgr24:
    canvasFormat = PixelFormat::Bgra32;
    pictureChannel = kColorChannelsView;
    break;
  case PixelFormat::Bgra32:
    canvasFormat = PixelFormat::Bgra32;
    pictureChannel = kNoChannelView;
    break;
  default:
    throw CBException(kErrInvalidArgument);
  }

  ProgressContext progress(context->progress);
  progress.SetStepCount(4);

  // Level of the shadow's alpha; wide, so that a stored intensity far out of
  // range cannot overflow.
  const int level =
      static_cast<int>(std::clamp<std::int64_t>(static_cast<std::int64_t>(intensity) * 255 / 100, 0, 255));

  if (pictureChannel != kNoChannelView)
    return CastOpaqueShadow(*picture, canvasWidth, canvasHeight, canvasFormat, pictureRect, shadowRect, focus, level,
                            progress);

  // The picture keeps its alpha here, and where it does not reach its layer
  // would be transparent, which leaves a normal blend's base as it is: so the
  // picture is read where it is instead of from a canvas-sized copy, its
  // shape for the shadow and its pixels for the blend over it.
  if (progress.SetPosition(100))
    return kCancelled;

  // The shadow layer: the picture's alpha, moved and weakened, on black.
  progress.SetStep(1);
  Image shadowLayer;
  ThrowOnFailure(shadowLayer.Create(canvasWidth, canvasHeight, canvasFormat, nullptr, nullptr, 0));
  {
    Image shape(*picture);
    ThrowOnFailure(shape.ViewChannel(kChannelAlpha, kViewReadOnly));
    Image cast;
    ThrowOnFailure(
        cast.ShareRect(shadowLayer, shadowRect.left, shadowRect.top, shadowRect.right, shadowRect.bottom, true));
    ThrowOnFailure(cast.ViewChannel(kChannelAlpha, kViewWriteOnly));
    ThrowOnFailure(CopyImagePixels(cast, shape));
    ThrowOnFailure(cast.ViewChannel(kChannelAlpha, kViewReadWrite));
    ScaleMaskLevels(cast, level);
    ThrowOnFailure(cast.ViewChannel(kNoChannelView, kViewReadWrite));
  }
  if (progress.SetPosition(100))
    return kCancelled;

  progress.SetStep(2);
  if (focus != 0) {
    GaussianBlurOperation blur(focus / 3.0, 0.0, 0.01);
    blur.SetProgress(&progress);
    Image blurred;
    ThrowOnFailure(blurred.CreateGrey8(canvasWidth, canvasHeight, nullptr));
    ThrowOnFailure(shadowLayer.ViewChannel(kChannelAlpha, kViewReadOnly));
    const std::uint32_t code = blur.Run(blurred, shadowLayer).GetCode();
    ThrowOnFailure(shadowLayer.ViewChannel(kNoChannelView, kViewReadWrite));
    if (code == kErrCancelled)
      return kCancelled;
    if (code != 0)
      return kBadInput;
    ThrowOnFailure(shadowLayer.ViewChannel(kChannelAlpha, kViewWriteOnly));
    ThrowOnFailure(CopyImagePixels(shadowLayer, blurred));
    ThrowOnFailure(shadowLayer.ViewChannel(kNoChannelView, kViewReadWrite));
  }

  // The picture over its shadow.
  progress.SetStep(3);
  LayerBlend blend(kBlendNormal);
  blend.opacity = 255;
  {
    Image layer(*picture);
    if (!ApplyRowOperation(blend, shadowLayer, layer, &pictureRect, nullptr, nullptr))
      return kBadInput;
  }
  if (progress.SetPosition(100))
    return kCancelled;

  context->image->TakeOver(shadowLayer);
  return kSucceeded;
}
