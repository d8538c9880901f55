#include "imaging/pixel/Rotation.h"

#include "imaging/core/ErrorResult.h"
#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/pixel/ChannelRows.h"
#include "imaging/pixel/ImageSampler.h"

#include <climits>
#include <cmath>
#include <new>

namespace {

constexpr double kPi = 3.14159265358979323846;

DRect CornerBounds(const Matrix3& m, double right, double bottom)
{
  DRect rect{0, 0, right, bottom};
  DPoint corners[4];
  DRectToPoints(corners, 4, &rect);
  DRect bounds{};
  MatrixTransformBounds(&bounds, corners, 4, &m);
  return bounds;
}

} // namespace

// ---------------------------------------------------------------------------
// Transforms

bool ImageTransform::Prepare(int sourceWidth, int sourceHeight)
{
  SetWidth(sourceWidth);
  SetHeight(sourceHeight);
  return true;
}

void ImageTransform::MapRect(const RECT* in, RECT* out) const
{
  const int inWidth = in->right - in->left;
  const int inHeight = in->bottom - in->top;
  const int width = GetWidth();
  const int height = GetHeight();
  if (width == inWidth && height == inHeight) {
    *out = *in;
    return;
  }
  out->left = in->left + (inWidth - width) / 2;
  out->top = in->top + (inHeight - height) / 2;
  out->right = out->left + width;
  out->bottom = out->top + height;
}

MatrixTransform::MatrixTransform()
{
  MatrixSetIdentity(&matrix_);
}

bool MatrixTransform::Prepare(int sourceWidth, int sourceHeight)
{
  Matrix3 forward;
  if (!MatrixInvert(&matrix_, &forward))
    return false;
  DRect bounds = CornerBounds(forward, sourceWidth - 1.0, sourceHeight - 1.0);
  InflateDRect(&bounds, -1e-6, -1e-6);
  bounds.right += 1;
  bounds.bottom += 1;
  RECT whole;
  RoundDRectOut(&whole, &bounds);
  SetWidth(whole.right - whole.left);
  SetHeight(whole.bottom - whole.top);
  return true;
}

void MatrixTransform::MapRow(SamplePoint* points, int y, int x, int count) const
{
  MapSpan(points, count, x, y, &matrix_);
}

bool RotationTransform::Prepare(int sourceWidth, int sourceHeight)
{
  SetWidth(sourceWidth);
  SetHeight(sourceHeight);

  Matrix3 m;
  MatrixSetIdentity(&m);
  MatrixRotate(&m, angle_ * kPi / 180.0);
  const DRect outline = CornerBounds(m, sourceWidth, sourceHeight);
  const double outWidth = std::ceil(outline.right - outline.left);
  const double outHeight = std::ceil(outline.bottom - outline.top);
  if (!(outWidth >= 1 && outHeight >= 1 && outWidth <= INT_MAX && outHeight <= INT_MAX))
    return false;

  // A source one pixel wide or high (or both) has its corner centres on a
  // line or a point; there is nothing to stretch along such an extent, and
  // dividing by it would make the matrix meaningless.
  const DRect centres = CornerBounds(m, sourceWidth - 1.0, sourceHeight - 1.0);
  const double spanX = centres.right - centres.left;
  const double spanY = centres.bottom - centres.top;
  const double scaleX = spanX > 1e-6 && outWidth > 1 ? (outWidth - 1) / spanX : 1.0;
  const double scaleY = spanY > 1e-6 && outHeight > 1 ? (outHeight - 1) / spanY : 1.0;
  MatrixScale(&m, scaleX, scaleY);
  const DRect placed = CornerBounds(m, sourceWidth - 1.0, sourceHeight - 1.0);
  MatrixTranslate(&m, -placed.left, -placed.top);

  Matrix3 inverse;
  if (!MatrixInvert(&m, &inverse))
    return false;
  SetWidth(static_cast<int>(outWidth));
  SetHeight(static_cast<int>(outHeight));
  SetMatrix(inverse);
  return true;
}

std::unique_ptr<RotationTransform> CreateRotationTransform(double degrees)
{
  auto transform = std::unique_ptr<RotationTransform>(new (std::nothrow) RotationTransform(degrees));
  if (transform) {
    transform->SetWidth(0);
    transform->SetHeight(0);
  }
  return transform;
}

// ---------------------------------------------------------------------------
// The operation

RotateOperation::RotateOperation() : ImageOperation(kRotateOperationId)
{
  SetCostPerPixel(120.0);
}

RotateOperation::~RotateOperation() = default;

bool RotateOperation::SetTransform(std::unique_ptr<ImageTransform> transform)
{
  quarterTurn_.reset();
  transform_ = std::move(transform);
  return transform_ != nullptr;
}

bool RotateOperation::SetAngle(double degrees)
{
  SetTransform(nullptr);
  if (std::fabs(std::fmod(degrees, 90.0)) < 1e-6) {
    const double turns = std::nearbyint(degrees / 90.0);
    // Only the turn's place in the circle matters, so huge angles cannot
    // overflow the integer.
    const int quarter = static_cast<int>(std::fmod(turns, 4.0));
    quarterTurn_ = std::make_unique<QuarterTurnOperation>(0, 0, 1, 0, 0, 1);
    quarterTurn_->SetAngleReversed(90 * quarter);
    return true;
  }
  // A multiple of 90 that fmod sees from just below (359.9999999) falls here
  // too; it is close enough to turn through the transform.
  return SetTransform(CreateRotationTransform(degrees));
}

bool RotateOperation::SetFlipVertical()
{
  SetTransform(nullptr);
  quarterTurn_ = std::make_unique<QuarterTurnOperation>(0, 0, 1, 0, 0, 1);
  quarterTurn_->SetFlipVertical();
  return true;
}

bool RotateOperation::SetFlipHorizontal()
{
  SetTransform(nullptr);
  quarterTurn_ = std::make_unique<QuarterTurnOperation>(0, 0, 1, 0, 0, 1);
  quarterTurn_->SetFlipHorizontal();
  return true;
}

namespace {

struct RotationSettings {
  ImageTransform* transform;
  int interpolation;
  int edgeMode;
  std::uint32_t background;
};

int RotateImage(const RotationSettings& settings, OperationContext& context, ProgressContext& progress)
{
  Image* source = context.source;
  Image* destination = context.destination;
  if (!Image::HasPixels(source) || !destination)
    return kErrInvalidArgument;

  // Straight alpha is interpolated premultiplied, or transparent pixels would
  // lend their (meaningless) colour to the opaque ones beside them. Images
  // that already store premultiplied colour interpolate as they are.
  const std::int32_t viewFormat = source->GetViewFormat();
  const bool premultiply = viewFormat == PixelFormat::Bgra32 || viewFormat == PixelFormat::GreyAlpha16;
  Image copy;
  Image* working = source;
  PixelDescriptor descriptor{};
  // Sampling an image into itself would read rows already overwritten.
  if (premultiply || destination == source || !DescribeStorage(*source, &descriptor)) {
    if (const std::uint32_t code = copy.CopyFrom(*source).GetCode())
      return static_cast<int>(code);
    if (premultiply) {
      PremultiplyOperation premultiplyRows;
      ApplyRowOperationInPlace(premultiplyRows, copy, nullptr, nullptr);
    }
    if (!DescribeStorage(copy, &descriptor))
      return kErrInvalidArgument;
    working = &copy;
  }

  ImageTransform& transform = *settings.transform;
  if (!transform.Prepare(descriptor.width, descriptor.height))
    return kErrInvalidArgument;
  const RECT sourceBounds = source->GetBounds();
  RECT outer;
  transform.MapRect(&sourceBounds, &outer);
  RECT output = outer;
  const RECT& region = context.region;
  if (region.left != 0 || region.top != 0 || region.right != 0 || region.bottom != 0) {
    if (!IntersectRects(&output, &outer, &region) || output.right <= output.left || output.bottom <= output.top)
      return kErrInvalidArgument;
  }
  const int width = output.right - output.left;
  const int height = output.bottom - output.top;

  if (const std::uint32_t code =
          destination->CreateCompatible(width, height, *working, kViewReadWrite, nullptr).GetCode())
    return static_cast<int>(code);
  destination->OffsetBounds(output.left - sourceBounds.left, output.top - sourceBounds.top);
  // The sampler writes the working image's pixel layout.
  if (destination->GetViewFormat() != descriptor.format)
    return kErrInvalidArgument;

  std::unique_ptr<SamplePoint[]> points(new (std::nothrow) SamplePoint[static_cast<std::size_t>(width)]);
  if (!points)
    return kErrOutOfMemory;
  progress.SetRange(height);

  // The background joins premultiplied pixels, so it must be premultiplied
  // too to come out as itself.
  const std::uint32_t background = premultiply ? PremultiplyColor(settings.background) : settings.background;
  ImageSampler sampler(descriptor, settings.interpolation, settings.edgeMode, background, false);
  if (descriptor.format == PixelFormat::Grey8 || descriptor.format == PixelFormat::GreyAlpha16)
    sampler.SetPalette(GreyRampPalette, 256);
  else if (PixelFormat::IsIndexed(descriptor.format))
    sampler.SetPalette(working->GetPalette(), working->GetPaletteCount());

  int result = 0;
  for (int i = 0; i < height; ++i) {
    if (progress.SetPosition(i) != 0) {
      result = kErrCancelled;
      break;
    }
    transform.MapRow(points.get(), output.top - outer.top + i, output.left - outer.left, width);
    std::uint8_t* row = nullptr;
    int bitOffset = 0;
    if (const std::uint32_t code = destination->LockRow(&row, i, 0, width, &bitOffset).GetCode()) {
      result = static_cast<int>(code);
      break;
    }
    // Packed rows that start mid-byte would need their neighbours kept;
    // CreateCompatible never makes such rows, so only a shared part of
    // another image could show one.
    result = bitOffset == 0 ? sampler.SamplePoints(row, points.get(), width) : static_cast<int>(kErrInvalidArgument);
    destination->UnlockRow(i);
    if (result != 0)
      break;
  }
  points.reset();
  if (premultiply) {
    UnpremultiplyOperation unpremultiplyRows;
    ApplyRowOperationInPlace(unpremultiplyRows, *destination, nullptr, nullptr);
  }
  return result;
}

} // namespace

int RotateOperation::Apply(const OperationContext& context)
{
  if (quarterTurn_) {
    // Handed on so that a quarter turn reports progress and can be cancelled
    // like any other angle.
    quarterTurn_->SetProgress(GetProgress());
    return static_cast<int>(quarterTurn_->Execute(context).GetCode());
  }
  if (!context.source || !context.destination || !transform_)
    return kErrInvalidArgument;

  ProgressContext progress(GetProgress());
  OperationContext local;
  if (const int code = local.Prepare(context, 1, PixelFormat::None, PixelFormat::None, PixelFormat::None, false))
    return code;
  const RotationSettings settings{transform_.get(), interpolation_, edgeMode_, background_};
  return local.Restore(RotateImage(settings, local, progress));
}
