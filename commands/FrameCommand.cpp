#include "commands/FrameCommand.h"

#include "commands/CommandParameters.h"
#include "commands/CommandRandom.h"
#include "commands/FileListUtilities.h"
#include "commands/LibraryFailure.h"
#include "commands/MaskImage.h"
#include "commands/ModelServices.h"
#include "commands/ProcessingContext.h"
#include "imaging/core/Color.h"
#include "imaging/core/Geometry.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "imaging/core/JpegSections.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/pixel/CompositeOperation.h"
#include "imaging/pixel/CompositingUtilities.h"
#include "imaging/pixel/FrameEffect.h"
#include "imaging/pixel/ImageOperation.h"
#include "imaging/pixel/LayerBlend.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <limits>
#include <memory>
#include <string>

namespace {

FrameCommand::TexturePainter DefaultTexturePainter()
{
#ifdef QUILLIX_HAVE_DRAWING_CANVAS
  return &PaintTexture;
#else
  // The drawing canvas that PaintTexture paints through is not part of this
  // build yet.
  return nullptr;
#endif
}

std::atomic<FrameCommand::TexturePainter> gTexturePainter{DefaultTexturePainter()};

constexpr COLORREF kWhite = 0xFFFFFF;

std::string ExpandedPath(const ParameterSet& set, int index)
{
  std::string path = ReadStringParameter(set, index);
  if (const ModelServices* model = GetModelServices())
    return ExpandAppPath(model->GetProgramFolder(), path);
  return path;
}

// Multiplies the `channel` view of `image` by the 8-bit `by` in place.
void MultiplyChannel(Image& image, std::int32_t channel, Image& by)
{
  ThrowOnFailure(image.ViewChannel(channel, kViewReadWrite));
  const std::uint32_t code = MultiplyGrey8Images(by, image).GetCode();
  ThrowOnFailure(image.ViewChannel(kNoChannelView, kViewReadWrite));
  ThrowOnFailure(ErrorResult(code));
}

// Loads the mask of the frame modes: false when the user cancelled. A mask
// that cannot be read is dropped, the run's report is told, and the work
// goes on without it.
bool LoadFrameMask(const ProcessingContext& context, ProgressContext& progress, Image& mask, int width, int height,
                   const std::string& path, bool stretch, bool randomize, bool& maskOn)
{
  try {
    LoadTextureImage(&progress, mask, width, height, path, stretch, randomize);
  } catch (const CBException& e) {
    if (e.GetCode() == kErrCancelled)
      return false;
    maskOn = false;
    mask.Clear();
    progress.NextStep();
    context.NoteLeftOut(JobReport::StylePicture::kMask, path);
  }
  return true;
}

// The picture as a Bgra32 image of its own. Grey pictures are seen as colour;
// a picture without alpha is opaque.
void ToBgra32(Image& picture)
{
  if (picture.GetViewFormat() == PixelFormat::Grey8)
    ThrowOnFailure(picture.ViewAsFormat(PixelFormat::Bgr24, kViewReadOnly));
  else if (picture.GetViewFormat() == PixelFormat::GreyAlpha16)
    ThrowOnFailure(picture.ViewAsFormat(PixelFormat::Bgra32, kViewReadOnly));
  Image converted;
  const Color opaqueBlack(0, 0, 0, 255);
  ThrowOnFailure(converted.CreateBgra32(picture.GetWidth(), picture.GetHeight(), &opaqueBlack));
  if (picture.GetViewFormat() == PixelFormat::Bgr24) {
    ThrowOnFailure(converted.ViewChannel(kColorChannelsView, kViewWriteOnly));
    ThrowOnFailure(CopyImagePixels(converted, picture));
    ThrowOnFailure(converted.ViewChannel(kNoChannelView, kViewReadWrite));
  } else {
    ThrowOnFailure(CopyImagePixels(converted, picture));
  }
  picture.TakeOver(converted);
}

// The formats that ApplyMaskToAlpha moves into a new image with alpha.
bool GainsAlphaForMask(std::int32_t format)
{
  return format == PixelFormat::Grey8 || format == PixelFormat::Bgr24 || format == PixelFormat::Indexed1 ||
         format == PixelFormat::Indexed4 || format == PixelFormat::Indexed8;
}

Color OpaqueColor(COLORREF color)
{
  return Color(GetRValue(color), GetGValue(color), GetBValue(color), 255);
}

} // namespace

FrameCommand::FrameCommand()
{
  name_ = "FrameCommand";
  parameters_.SetName(name_);
  FrameCommand::DefineParameters();
  LoadStoredValues();
  SeedCommandRandom(static_cast<unsigned>(std::time(nullptr)));
}

void FrameCommand::DefineParameters()
{
  AddIntegerParameter(parameters_, kWidth, "Width", 1, 200, 10);
  AddIntegerParameter(parameters_, kRoundness, "Roundness", 0, 100, 0);
  auto color = std::make_unique<CColorParameter>();
  color->SetName("FrameColor");
  color->SetRange(0, 0xFFFFFF).SetDefault(kWhite);
  color->SetColor(kWhite, true);
  parameters_.Add(kFrameColor, "FrameColor", std::move(color));
  AddIntegerParameter(parameters_, kFrameThickness, "FrameThickness", 1, 100, 20);
  AddIntegerParameter(parameters_, kLightAngle, "LightAngle", 0, 359, 45);
  AddIntegerParameter(parameters_, kLightAltitude, "LightAltitude", 1, 75, 45);
  AddStringParameter(parameters_, kTextureName, "TextureName");
  AddBooleanParameter(parameters_, kKeepTextureColour, "KeepTextureColour", true);
  AddIntegerParameter(parameters_, kTextureAngle, "TextureAngle", 0, 359, 0);
  AddIntegerParameter(parameters_, kTextureScale, "TextureScale", 10, 500, 100);
  AddIntegerParameter(parameters_, kTextureOffsetX, "TextureOffsetX", -200, 200, 0);
  AddIntegerParameter(parameters_, kTextureOffsetY, "TextureOffsetY", -200, 200, 0);
  AddIntegerParameter(parameters_, kTextureOpacity, "TextureOpacity", 0, 100, 100);
  AddIntegerParameter(parameters_, k3DStrength, "3DStrength", 0, 100, 0);
  AddIntegerParameter(parameters_, kMode, "Mode", 0, 2, kModeBevel);
  AddBooleanParameter(parameters_, kEnableMask, "EnableMask", false);
  AddStringParameter(parameters_, kMaskPathName, "MaskPathName");
  AddBooleanParameter(parameters_, kStretch, "Stretch", true);
  AddIntegerParameter(parameters_, kMaskPosition, "MaskPosition", 0, 1, 0);
  AddBooleanParameter(parameters_, kRandomize, "Randomize", false);
}

FrameCommand::TexturePainter FrameCommand::SetTexturePainter(TexturePainter painter)
{
  return gTexturePainter.exchange(painter);
}

bool FrameCommand::IsActive(const ParameterSet* parameters) const
{
  if (!parameters)
    return false;
  if (ReadIntParameter(*parameters, kMode, kModeBevel) != kModeNone)
    return true;
  return ReadBoolParameter(*parameters, kEnableMask, false) && !ReadStringParameter(*parameters, kMaskPathName).empty();
}

BevelParams FrameCommand::MakeBevelParams(const ParameterSet& set, int mode)
{
  BevelParams params;
  params.azimuth = 360 - ReadIntParameter(set, kLightAngle, 45);
  params.elevation = ReadIntParameter(set, kLightAltitude, 45);
  params.intensity = 25;
  params.brightness = 0;
  params.gloss = mode == kModeStyled ? 100 : 60;
  params.reserved = 0;
  params.strength = ReadIntParameter(set, kFrameThickness, 20) / 100.0;
  return params;
}

int FrameCommand::Execute(ProcessingContext* context) const
{
  if (!context || !context->parameters || !Image::HasPixels(context->image))
    return kBadInput;
  const ParameterSet& set = *context->parameters;
  const bool randomize = ReadBoolParameter(set, kRandomize, false);
  const std::string maskPath = ExpandedPath(set, kMaskPathName);
  const bool stretch = ReadBoolParameter(set, kStretch, true);
  const bool maskOn = ReadBoolParameter(set, kEnableMask, false) && !maskPath.empty();
  const int mode = ReadIntParameter(set, kMode, kModeBevel);

  if (mode == kModeNone) {
    if (!maskOn)
      return kSucceeded;
    // A picture with alpha of its own has the mask multiplied into it in
    // place.
    if (!GainsAlphaForMask(context->image->GetViewFormat()))
      MakePixelsPrivate(*context->image);
    Image picture(*context->image);
    Image mask;
    try {
      LoadTextureImage(context->progress, mask, picture.GetWidth(), picture.GetHeight(), maskPath, stretch, randomize);
    } catch (const CBException& e) {
      // A cancel is a cancel in every mode; an unreadable mask stays a
      // failure here, where the mask is all the step does.
      if (e.GetCode() == kErrCancelled)
        return kCancelled;
      context->NoteLeftOut(JobReport::StylePicture::kMask, maskPath);
      throw;
    }
    ApplyMaskToAlpha(context->progress, picture, mask);
    context->image->TakeOver(picture);
    return kSucceeded;
  }

  Image picture(*context->image);
  if (mode == kModeStyled)
    return ExecuteStyledFrame(context, picture, maskOn, maskPath);
  // The bevel lights the picture itself: it needs pixels of its own.
  ToBgra32(picture);
  return ExecuteBevelFrame(context, picture, maskOn, maskPath);
}

int FrameCommand::ExecuteStyledFrame(ProcessingContext* context, Image& picture, bool maskOn,
                                     const std::string& maskPath) const
{
  const ParameterSet& set = *context->parameters;
  const int width = ReadIntParameter(set, kWidth, 10);
  const int roundness = ReadIntParameter(set, kRoundness, 0);
  const std::string texturePath = ExpandedPath(set, kTextureName);
  const bool keepTextureColour = ReadBoolParameter(set, kKeepTextureColour, true);
  const int textureAngle = ReadIntParameter(set, kTextureAngle, 0);
  const int textureScale = ReadIntParameter(set, kTextureScale, 100);
  const int textureOffsetX = ReadIntParameter(set, kTextureOffsetX, 0);
  const int textureOffsetY = ReadIntParameter(set, kTextureOffsetY, 0);
  const int textureOpacity = ReadIntParameter(set, kTextureOpacity, 100);
  const int strength3D = ReadIntParameter(set, k3DStrength, 0);
  COLORREF frameColor = kWhite;
  if (const CGenericParameter* parameter = set.GetParameter(kFrameColor))
    parameter->GetColor(&frameColor);
  const BevelParams bevel = MakeBevelParams(set, kModeStyled);

  // Stored values are not held to their ranges: a width that would not fit
  // the canvas sizes is refused before anything is made.
  const std::int64_t w = picture.GetWidth();
  const std::int64_t h = picture.GetHeight();
  const std::int64_t canvasWidth64 = w + 2 * static_cast<std::int64_t>(width);
  const std::int64_t canvasHeight64 = h + 2 * static_cast<std::int64_t>(width);
  if (width < 0 || canvasWidth64 + 2 > std::numeric_limits<int>::max() ||
      canvasHeight64 + 2 > std::numeric_limits<int>::max())
    return kBadInput;
  const int canvasWidth = static_cast<int>(canvasWidth64);
  const int canvasHeight = static_cast<int>(canvasHeight64);

  ProgressContext progress(context->progress);
  progress.SetStepCount(2 + (texturePath.empty() ? 0 : 1) + (maskOn ? 1 : 0));

  Image canvas;
  ThrowOnFailure(canvas.CreateBgra32(canvasWidth, canvasHeight, nullptr));

  const int maskPosition = ReadIntParameter(set, kMaskPosition, 0);
  Image mask;
  if (maskOn) {
    const bool onPicture = maskPosition == 0;
    if (!LoadFrameMask(*context, progress, mask, onPicture ? static_cast<int>(w) : canvasWidth,
                       onPicture ? static_cast<int>(h) : canvasHeight, maskPath, ReadBoolParameter(set, kStretch, true),
                       ReadBoolParameter(set, kRandomize, false), maskOn))
      return kCancelled;
  }

  // A mask inside the frame cuts the picture to white, so the band stays a
  // band around an opaque picture.
  if (maskOn && maskPosition == 0) {
    ToBgra32(picture);
    MultiplyChannel(picture, kChannelAlpha, mask);
    Image white;
    const Color opaqueWhite(255, 255, 255, 255);
    ThrowOnFailure(white.CreateBgra32(static_cast<int>(w), static_cast<int>(h), &opaqueWhite));
    LayerBlend blend(kBlendNormal);
    blend.opacity = 255;
    if (!ApplyRowOperation(blend, white, picture, nullptr, nullptr, nullptr))
      throw CBException(kErrInvalidArgument);
    picture.TakeOver(white);
  }

  // The band: the frame colour, or the texture over it.
  Image frameLayer;
  const Color bandColor = OpaqueColor(frameColor);
  ThrowOnFailure(frameLayer.CreateBgra32(canvasWidth, canvasHeight, &bandColor));
  if (!texturePath.empty()) {
    Image texture;
    ImageFileInfo info;
    std::uint32_t loaded = 0;
    try {
      loaded = static_cast<std::uint32_t>(LoadImageFile(&progress, texturePath, texture, &info, false, 0));
    } catch (const CBException& e) {
      loaded = e.GetCode() != 0 ? e.GetCode() : static_cast<std::uint32_t>(kErrInvalidArgument);
    }
    if (loaded == kErrCancelled)
      return kCancelled;
    // A reader that fails part way, or reads a file cut short, hands back
    // the rows it had, blank below: a texture that did not load whole is no
    // texture, and the band keeps its colour.
    if (loaded != 0 || info.damage != kDamageNone) {
      texture.Clear();
      progress.NextStep();
      context->NoteLeftOut(JobReport::StylePicture::kTexture, texturePath);
    }
    const TexturePainter painter = gTexturePainter.load();
    if (texture.HasPixels() && painter) {
      Image tinted;
      TintTexture(tinted, texture, frameColor, keepTextureColour);
      AffineMatrix matrix;
      matrix.Rotate(textureAngle);
      matrix.Scale(textureScale / 100.0, textureScale / 100.0);
      matrix.Translate(textureOffsetX, textureOffsetY);
      // Wide, so that a stored opacity far out of range cannot overflow.
      const std::int64_t opacity = static_cast<std::int64_t>(textureOpacity) * 255 / 100;
      painter(frameLayer, tinted, &matrix,
              static_cast<int>(
                  std::clamp<std::int64_t>(opacity, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
    }
  }

  // The height map has a one-pixel border for the lighting's neighbours.
  Image heightMap;
  ThrowOnFailure(heightMap.CreateGrey8(canvasWidth + 2, canvasHeight + 2, nullptr));
  Image height;
  ThrowOnFailure(height.ShareRect(heightMap, 1, 1, canvasWidth + 1, canvasHeight + 1, true));
  {
    Image bandCoverage(frameLayer);
    ThrowOnFailure(bandCoverage.ViewChannel(kChannelAlpha, kViewWriteOnly));
    Image outline(canvas);
    ThrowOnFailure(outline.ViewChannel(kChannelAlpha, kViewWriteOnly));
    ThrowOnFailure(BuildStyledFrameMasks(&progress, bandCoverage, height, outline, width, roundness));
  }
  if (maskOn && maskPosition == 1)
    ThrowOnFailure(MultiplyGrey8Images(mask, height));
  if (strength3D != 0)
    ThrowOnFailure(ModulateByLuminance(height, frameLayer, strength3D / 100.0));

  // Lit in place: the lighting reads each pixel before it writes it, and
  // keeps the alpha that the band's coverage is read from.
  {
    Image bandCoverage(frameLayer);
    ThrowOnFailure(bandCoverage.ViewChannel(kChannelAlpha, kViewReadOnly));
    ThrowOnFailure(ApplyBevel(&progress, bevel, frameLayer, heightMap, &bandCoverage, frameLayer, 0, nullptr));
  }
  height.Clear();
  heightMap.Clear();

  // The picture in the middle, its alpha cut by the outline's. An opaque
  // picture leaves the outline's alpha as it is, so it is copied as it comes
  // instead of through a 32-bit copy of its own.
  {
    Image area;
    ThrowOnFailure(
        area.ShareRect(canvas, width, width, width + static_cast<int>(w), width + static_cast<int>(h), true));
    ThrowOnFailure(area.ViewChannel(kColorChannelsView, kViewWriteOnly));
    const std::int32_t format = picture.GetViewFormat();
    if (format == PixelFormat::Grey8 || format == PixelFormat::Bgr24) {
      if (format == PixelFormat::Grey8)
        ThrowOnFailure(picture.ViewAsFormat(PixelFormat::Bgr24, kViewReadOnly));
      ThrowOnFailure(CopyImagePixels(area, picture));
    } else {
      if (format != PixelFormat::Bgra32)
        ToBgra32(picture);
      ThrowOnFailure(picture.ViewChannel(kColorChannelsView, kViewReadOnly));
      ThrowOnFailure(CopyImagePixels(area, picture));
      ThrowOnFailure(area.ViewChannel(kChannelAlpha, kViewReadWrite));
      ThrowOnFailure(picture.ViewChannel(kChannelAlpha, kViewReadOnly));
      ThrowOnFailure(MultiplyGrey8Images(picture, area));
    }
    ThrowOnFailure(area.ViewChannel(kNoChannelView, kViewReadWrite));
  }
  picture.Clear();

  CompositeOperation over(kCompositeOver);
  if (!ApplyRowOperation(over, canvas, frameLayer, nullptr, nullptr, nullptr))
    throw CBException(kErrInvalidArgument);
  frameLayer.Clear();
  if (maskOn && maskPosition == 1)
    MultiplyChannel(canvas, kChannelAlpha, mask);

  context->image->TakeOver(canvas);
  return kSucceeded;
}

int FrameCommand::ExecuteBevelFrame(ProcessingContext* context, Image& picture, bool maskOn,
                                    const std::string& maskPath) const
{
  const ParameterSet& set = *context->parameters;
  const int width = ReadIntParameter(set, kWidth, 10);
  const int roundness = ReadIntParameter(set, kRoundness, 0);
  const BevelParams bevel = MakeBevelParams(set, kModeBevel);
  const int w = picture.GetWidth();
  const int h = picture.GetHeight();
  if (static_cast<std::int64_t>(w) + 2 > std::numeric_limits<int>::max() ||
      static_cast<std::int64_t>(h) + 2 > std::numeric_limits<int>::max())
    return kBadInput;

  ProgressContext progress(context->progress);
  progress.SetStepCount(maskOn ? 3 : 2);

  Image shape;
  ThrowOnFailure(shape.CreateGrey8(w, h, nullptr));
  Image spare;
  ThrowOnFailure(spare.CreateGrey8(w, h, nullptr));
  Image heightMap;
  ThrowOnFailure(heightMap.CreateGrey8(w + 2, h + 2, nullptr));
  Image height;
  ThrowOnFailure(height.ShareRect(heightMap, 1, 1, w + 1, h + 1, true));

  Image mask;
  if (maskOn && !LoadFrameMask(*context, progress, mask, w, h, maskPath, ReadBoolParameter(set, kStretch, true),
                               ReadBoolParameter(set, kRandomize, false), maskOn))
    return kCancelled;

  ThrowOnFailure(BuildBevelFrameMasks(&progress, shape, height, spare, width, roundness));
  if (mask.HasPixels())
    ThrowOnFailure(MultiplyGrey8Images(mask, height));

  // Lit in place, as the picture is a copy of its own. A cancelled or failed
  // lighting must not pass for a finished frame: the preview would keep the
  // unlit picture as this step's result.
  spare.Clear();
  const std::uint32_t code = ApplyBevel(&progress, bevel, picture, heightMap, &shape, picture, 0, nullptr).GetCode();
  if (code == kErrCancelled)
    return kCancelled;
  ThrowOnFailure(ErrorResult(code));
  height.Clear();
  heightMap.Clear();

  MultiplyChannel(picture, kChannelAlpha, shape);
  if (mask.HasPixels())
    MultiplyChannel(picture, kChannelAlpha, mask);

  context->image->TakeOver(picture);
  return kSucceeded;
}
