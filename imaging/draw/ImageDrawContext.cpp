#include "imaging/draw/ImageDrawContext.h"

#include "imaging/draw/CoverageRegion.h"
#include "imaging/draw/PathSource.h"
#include "imaging/draw/StrokeStages.h"
#include "imaging/pixel/FormatConversion.h"
#include "imaging/pixel/ImageOperation.h"
#include "imaging/pixel/LayerBlend.h"

#include <cmath>
#include <new>

ImageDrawContext::ImageDrawContext(int format)
{
  if (format >= 0)
    format_ = format;
  MatrixSetIdentity(&deviceMatrix_);
  fillBrush_ = NewSolidPainter(0xFFFFFFFFu);
  penBrush_ = NewSolidPainter(0xFFFFFFFFu);
  raster_ = GetDefaultRasterParams();
}

ImageDrawContext::~ImageDrawContext()
{
  target_.ReleasePixels();
  if (fillBrush_)
    fillBrush_->Release();
  if (penBrush_)
    penBrush_->Release();
}

int ImageDrawContext::AttachImage(Image& image)
{
  target_.ReleasePixels();
  if (!image.HasPixels() || target_.ShareFrom(image).GetCode() != 0) {
    target_.ReleasePixels();
    return 101;
  }
  format_ = target_.GetViewFormat();
  scale_ = 1.0;
  deviceRect_ = RECT{0, 0, target_.GetWidth(), target_.GetHeight()};
  viewport_ = deviceRect_;
  logicalClip_ = deviceRect_;
  deviceClip_ = deviceRect_;
  MatrixSetIdentity(&deviceMatrix_);
  return 0;
}

int ImageDrawContext::DetachImage()
{
  if (!target_.HasPixels())
    return 101;
  target_.ReleasePixels();
  return 0;
}

void ImageDrawContext::SetClipRect(const RECT* rect)
{
  logicalClip_ = viewport_;
  if (rect && !IntersectRects(&logicalClip_, &viewport_, rect))
    logicalClip_ = RECT{};
  deviceClip_ = MapToDevice(logicalClip_);
}

namespace {

// The slot takes its own reference to the painter, which gets the slot's
// opacity; the painter it held is let go.
void ReplaceBrush(SpanPainter*& slot, SpanPainter* painter, std::uint8_t opacity)
{
  if (painter) {
    painter->AddRef();
    painter->SetOpacity(opacity);
  }
  if (slot)
    slot->Release();
  slot = painter;
}

void StoreOpacity(SpanPainter* brush, std::uint8_t& slot, std::uint8_t opacity)
{
  slot = opacity;
  if (brush)
    brush->SetOpacity(opacity);
}

} // namespace

void ImageDrawContext::SetFillBrush(SpanPainter* painter)
{
  ReplaceBrush(fillBrush_, painter, fillOpacity_);
}

void ImageDrawContext::SetFillOpacity(std::uint8_t opacity)
{
  StoreOpacity(fillBrush_, fillOpacity_, opacity);
}

void ImageDrawContext::SetPenBrush(SpanPainter* painter)
{
  ReplaceBrush(penBrush_, painter, penOpacity_);
}

void ImageDrawContext::SetPenOpacity(std::uint8_t opacity)
{
  StoreOpacity(penBrush_, penOpacity_, opacity);
}

double ImageDrawContext::SetPenWidth(double width, bool deviceUnits)
{
  const double previous = pen_.width;
  pen_.width = width;
  pen_.deviceUnits = deviceUnits;
  return previous;
}

Matrix3 ImageDrawContext::DeviceMatrixAfter(const Matrix3* m) const
{
  Matrix3 M = deviceMatrix_;
  if (m)
    MatrixMultiply(&M, &deviceMatrix_, m);
  return M;
}

bool ImageDrawContext::PaintRegion(SpanPainter* painter, const CoverageRegion* region, std::int32_t fillRule,
                                   RowOperation* blend)
{
  if (!painter || !region)
    return true;
  if (!painter->Begin(MakePainterParams(blend)))
    return false;
  const std::int32_t previousRule = fillRule != -1 ? SetDefaultFillRule(fillRule) : 0;
  const bool rendered = region->Render(*painter, raster_.filterType);
  if (fillRule != -1)
    SetDefaultFillRule(previousRule);
  const bool ended = painter->End();
  return rendered && ended;
}

bool ImageDrawContext::PaintDeviceSource(PathSource* source, std::int32_t mode, SpanPainter* painter,
                                         std::int32_t fillRule, const Matrix3& M)
{
  // An empty clip covers nothing; to the region builders four zeros would
  // mean no clip at all.
  if (!painter || !source || !target_.HasPixels() || ClipIsEmpty())
    return true;
  RasterParams params = raster_;
  params.fillRule = fillRule;
  RegionStatus status = kRegionMade;
  CoverageRegionPtr region(BuildCoverageRegion(source, mode, &params, &deviceClip_, MatrixIsIdentity(&M) ? nullptr : &M,
                                               nullptr, true, &status));
  if (!region)
    return status != kRegionFailed;
  return PaintRegion(painter, region.get(), fillRule);
}

bool ImageDrawContext::PaintPathSource(PathSource* source, std::int32_t mode, SpanPainter* painter,
                                       std::int32_t fillRule, const Matrix3* m)
{
  return PaintDeviceSource(source, mode, painter, fillRule, DeviceMatrixAfter(m));
}

bool ImageDrawContext::FillPath(PathSource* source, const Matrix3* m)
{
  if (!fillBrush_ || !source)
    return true;
  std::unique_ptr<PathSource, PathSourceReleaser> filtered(CreateFigureFilterStage(source, true));
  if (!filtered)
    return false;
  const Matrix3 M = DeviceMatrixAfter(m);
  const std::int32_t mode = IsThinStroke(pen_, &M, raster_.oversampling) ? kRegionThin : kRegionFill;
  return PaintDeviceSource(filtered.get(), mode, fillBrush_, raster_.fillRule, M);
}

bool ImageDrawContext::StrokePath(PathSource* source, const Matrix3* m)
{
  if (!penBrush_ || std::fabs(pen_.width) < 1e-6 || !source)
    return true;
  const Matrix3 M = DeviceMatrixAfter(m);
  const Matrix3* strokeMatrix = MatrixIsIdentity(&M) ? nullptr : &M;
  std::unique_ptr<PathSource, PathSourceReleaser> stroke;
  std::int32_t mode = kRegionStroke;
  if (!pen_.deviceUnits) {
    mode = IsThinStroke(pen_, &M, raster_.oversampling) ? kRegionHairline : kRegionStroke;
    stroke.reset(CreateStrokeSource(source, mode, pen_, strokeMatrix, raster_.tolerance, raster_.oversampling, false));
  } else {
    // A device-unit pen is laid out in device pixels: the source is taken
    // there first, and viewport, scale and world matrix are never touched,
    // so the stroke lands in the caller's image whatever the scale.
    PathSource* device = CreateTransformStage(source, &M, false);
    if (!device)
      return false;
    mode = IsThinStroke(pen_, nullptr, raster_.oversampling) ? kRegionHairline : kRegionStroke;
    stroke.reset(CreateStrokeSource(device, mode, pen_, nullptr, raster_.tolerance, raster_.oversampling, true));
  }
  if (!stroke)
    return false;
  Matrix3 identity;
  MatrixSetIdentity(&identity);
  // The stroke chain has already applied the matrix.
  return PaintDeviceSource(stroke.get(), mode, penBrush_, 0, pen_.deviceUnits ? identity : M);
}

RECT ImageDrawContext::MapToDevice(const RECT& rect) const
{
  RECT device{rect.left - viewport_.left, rect.top - viewport_.top, rect.right - viewport_.left,
              rect.bottom - viewport_.top};
  if (std::fabs(scale_ - 1.0) >= 1e-6)
    ScaleRect(&device, scale_);
  return device;
}

RECT ImageDrawContext::DeviceArea(const RECT& rect) const
{
  RECT device = MapToDevice(rect);
  device.left -= deviceRect_.left;
  device.right -= deviceRect_.left;
  device.top -= deviceRect_.top;
  device.bottom -= deviceRect_.top;
  return device;
}

PainterParams ImageDrawContext::MakePainterParams(RowOperation* blend) const
{
  PainterParams params;
  params.brushMatrix = deviceMatrix_;
  params.deviceRect = deviceRect_;
  params.deviceClip = deviceClip_;
  params.viewport = viewport_;
  params.target = const_cast<Image*>(&target_);
  params.blend = blend;
  return params;
}

bool ImageDrawContext::FillRect(const RECT* rect)
{
  if (!fillBrush_ || !target_.HasPixels())
    return true;
  RECT area = deviceClip_;
  if (rect) {
    const RECT device = DeviceArea(*rect);
    if (!IntersectRects(&area, &device, &deviceClip_))
      return true;
  }
  if (area.right <= area.left || area.bottom <= area.top)
    return true;
  if (!fillBrush_->Begin(MakePainterParams()))
    return false;
  const int width = area.right - area.left;
  for (int y = area.top; y < area.bottom; ++y)
    fillBrush_->PaintSolidSpan(area.left, y, 255, width);
  return fillBrush_->End();
}

bool ImageDrawContext::BlitImageRows(RowOperation& operation, const RECT* destination, Image& image, const RECT* source)
{
  if (destination && source &&
      (destination->right - destination->left != source->right - source->left ||
       destination->bottom - destination->top != source->bottom - source->top))
    return false;
  if (!target_.HasPixels() || !image.HasPixels())
    return true;
  const RECT device = DeviceArea(destination ? *destination : viewport_);
  RECT to;
  if (!IntersectRects(&to, &device, &deviceClip_))
    return true;
  // The source moves with the destination's clipped corner; a source that
  // reaches outside the image cuts the destination with it, so no row or
  // column outside the image is read.
  const int originX = (source ? source->left : 0) + to.left - device.left;
  const int originY = (source ? source->top : 0) + to.top - device.top;
  RECT from{originX, originY, originX + (to.right - to.left), originY + (to.bottom - to.top)};
  const RECT bounds{0, 0, image.GetWidth(), image.GetHeight()};
  RECT inside;
  if (!IntersectRects(&inside, &from, &bounds))
    return true;
  to.left += inside.left - from.left;
  to.top += inside.top - from.top;
  to.right -= from.right - inside.right;
  to.bottom -= from.bottom - inside.bottom;
  return ApplyRowOperation(operation, target_, image, &to, &inside, nullptr);
}

int ImageDrawContext::DrawImage(Image& image, const DRect& destination, int mode, int edgeMode, RowOperation* blend)
{
  if (!image.HasPixels() || image.GetWidth() <= 0 || image.GetHeight() <= 0 || !target_.HasPixels() || ClipIsEmpty())
    return 0;
  const double sx = (destination.right - destination.left) / image.GetWidth();
  const double sy = (destination.bottom - destination.top) / image.GetHeight();
  if (std::fabs(sx - 1) < 1e-6 && std::fabs(sy - 1) < 1e-6) {
    RECT whole;
    RoundDRectOut(&whole, &destination);
    if (whole.right - whole.left == image.GetWidth() && whole.bottom - whole.top == image.GetHeight()) {
      // Taken as logical coordinates: the world matrix does not apply here.
      LayerBlend layer(kBlendNormal);
      FormatConversion copy;
      RowOperation& operation = blend                                          ? *blend
                                : PixelFormat::HasAlpha(image.GetViewFormat()) ? static_cast<RowOperation&>(layer)
                                                                               : copy;
      const RECT from{0, 0, image.GetWidth(), image.GetHeight()};
      BlitImageRows(operation, &whole, image, &from);
      return 0;
    }
  }
  Matrix3 placement;
  MatrixSetIdentity(&placement);
  MatrixScale(&placement, sx, sy);
  MatrixTranslate(&placement, destination.left, destination.top);
  SamplingOptions options;
  options.interpolation = mode > 2 || mode < 0 ? 0 : mode;
  options.edgeMode = edgeMode;
  options.background = 0;
  options.invert = 0;
  std::unique_ptr<SpanPainter, SpanPainterReleaser> brush(NewImagePainter(image, false, &placement, &options));
  if (!brush)
    return 102;
  brush->SetOpacity(fillOpacity_);
  RegionStatus status = kRegionMade;
  CoverageRegionPtr region(BuildRectRegion(destination, &raster_, &deviceClip_, &deviceMatrix_, true, &status));
  if (!region)
    return status == kRegionFailed ? 102 : 0;
  // A brush that cannot begin draws nothing; only a missing region or
  // painter is a failure of this call.
  PaintRegion(brush.get(), region.get(), 1, blend);
  return 0;
}

ImageDrawContext* NewImageDrawContext(int format)
{
  return new (std::nothrow) ImageDrawContext(format);
}
