/*
 * Paints into the pixels of one target image, which either shares a caller's image or is created
 * to fit the viewport. Most calls take a logical rectangle to target pixels, cut it to the device
 * clip, and then either run a brush between Begin and End or pair target rows with source rows
 * through a row operation. Those roads share the target, the clip and the device matrix, so
 * AttachImage or SetViewport has to supply pixels before drawing shows. Until then the drawing
 * calls mostly report success and do nothing. In the bool calls, true therefore also means that
 * there was nothing to paint.
 */
#include "imaging/draw/ImageDrawContext.h"

#include "imaging/draw/CoverageRegion.h"
#include "imaging/draw/DrawAllocation.h"
#include "imaging/pixel/CompositeOperation.h"
#include "imaging/pixel/FormatConversion.h"
#include "imaging/pixel/ImageOperation.h"
#include "imaging/pixel/ImageSampler.h"
#include "imaging/pixel/LayerBlend.h"
#include "imaging/pixel/Resize.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Reversed edges count as empty too, so a width or height taken after this test is at least 1.
bool IsEmpty(const RECT& r)
{
  return r.right <= r.left || r.bottom <= r.top;
}

// In 64 bits: a caller's rectangle may span more than an int can count.
bool SameSize(const RECT& a, const RECT& b)
{
  // Edges at -2000000000 and 2000000000 are 4000000000 apart, which overflows a 32-bit
  // subtraction.
  return std::int64_t{a.right} - a.left == std::int64_t{b.right} - b.left &&
         std::int64_t{a.bottom} - a.top == std::int64_t{b.bottom} - b.top;
}

// A position to the nearest whole pixel, held to what a pixel index can be.
int NearestPixel(double v)
{
  // The negated comparison is also true for NaN, which thus ends at the lower bound instead of
  // reaching the cast, where it would be undefined. Half the int range leaves room to add an
  // image's size to the result.
  if (!(v > INT_MIN / 2))
    return INT_MIN / 2;
  if (!(v < INT_MAX / 2))
    return INT_MAX / 2;
  // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  return static_cast<int>(std::nearbyint(v));
}

bool IsFinite(const DRect& r)
{
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

// Where a packed row's first pixel lies is taken from the lock, which knows
// how the row starts within its byte.
void PlaceRow(RowSide& side, std::uint8_t* row, int bitOffset, int column)
{
  side.row = row;
  side.x = column;
  const int bits = PixelFormat::GetBitsPerPixel(side.format);
  // Formats of a byte or more per pixel keep the plain column.
  if (bits > 0 && bits < 8) {
    const int perByte = 8 / bits;
    // The column is taken back to a multiple of perByte and the lock's offset added, so the
    // position within the byte is the lock's and not the column's. With 1 bit a pixel, column 13
    // and offset 2 give 13 - 5 + 2 = 10, which is pixel 2 of its byte.
    side.x = column - column % perByte + bitOffset;
  }
}

} // namespace

ImageDrawContext::ImageDrawContext(int format) : DrawContext(format) {}

ImageDrawContext::~ImageDrawContext()
{
  target_.ReleasePixels();
}

// Either pointer may be null. Without a target the answer is still true, with count 0 and null
// entries; otherwise entries points at the target's own palette, not at a copy.
bool ImageDrawContext::GetTargetPalette(int* count, const RGBQUAD** entries)
{
  const RGBQUAD* palette = target_.HasPixels() ? target_.GetPalette() : nullptr;
  if (count)
    *count = palette ? target_.GetPaletteCount() : 0;
  if (entries)
    *entries = palette;
  return true;
}

int ImageDrawContext::SetViewport(int left, int top, int right, int bottom, double scale)
{
  // When the base class refuses the viewport, the target and its pixels stay as they were.
  const int code = DrawContext::SetViewport(left, top, right, bottom, scale);
  if (code != 0)
    return code;
  SetWorldMatrix(nullptr);
  const std::int64_t width = std::int64_t{deviceRect_.right} - deviceRect_.left;
  const std::int64_t height = std::int64_t{deviceRect_.bottom} - deviceRect_.top;
  // A target of the right size is kept with its contents, and an attached image of that size stays
  // attached.
  if (target_.HasPixels() && width == target_.GetWidth() && height == target_.GetHeight())
    return 0;
  // The old pixels go before the new size is checked, so an empty or oversized rectangle returns
  // 101 and leaves the context with no target.
  target_.ReleasePixels();
  if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX)
    return 101;
  return static_cast<int>(
      target_.Create(static_cast<int>(width), static_cast<int>(height), format_, nullptr, nullptr, 0).GetCode());
}

int ImageDrawContext::AttachImage(Image& image)
{
  // The previous target is given up first; a failed attach therefore leaves none rather than the
  // old one.
  target_.ReleasePixels();
  if (!image.HasPixels() || target_.ShareFrom(image).GetCode() != 0) {
    target_.ReleasePixels();
    return 101;
  }
  // Taking over the view's format means that a target made by a later SetViewport has the same
  // format.
  format_ = target_.GetViewFormat();
  scale_ = 1.0;
  // A 640 by 480 image gives {0, 0, 640, 480} for all four rectangles, so at scale 1 logical and
  // device coordinates coincide.
  deviceRect_ = RECT{0, 0, target_.GetWidth(), target_.GetHeight()};
  viewport_ = deviceRect_;
  logicalClip_ = deviceRect_;
  deviceClip_ = deviceRect_;
  SetWorldMatrix(nullptr);
  return 0;
}

// Only the pixels go. The format, rectangles and matrix stay, and later drawing calls find no
// pixels and do nothing.
int ImageDrawContext::DetachImage()
{
  if (!target_.HasPixels())
    return 101;
  target_.ReleasePixels();
  return 0;
}

RECT ImageDrawContext::DeviceArea(const RECT& rect) const
{
  // With deviceRect_.left at 100, a mapped left edge of 130 becomes target column 30. The
  // difference is taken in 64 bits and clamped, so extreme edges stop at the int limits instead of
  // wrapping. The result is not cut to the clip or the target; each caller does that.
  RECT device = MapToDevice(rect);
  // The device rectangle starts at the target's origin; its offset is kept
  // for targets that might not.
  device.left =
      static_cast<LONG>(std::clamp<std::int64_t>(std::int64_t{device.left} - deviceRect_.left, INT_MIN, INT_MAX));
  device.right =
      static_cast<LONG>(std::clamp<std::int64_t>(std::int64_t{device.right} - deviceRect_.left, INT_MIN, INT_MAX));
  device.top =
      static_cast<LONG>(std::clamp<std::int64_t>(std::int64_t{device.top} - deviceRect_.top, INT_MIN, INT_MAX));
  device.bottom =
      static_cast<LONG>(std::clamp<std::int64_t>(std::int64_t{device.bottom} - deviceRect_.top, INT_MIN, INT_MAX));
  return device;
}

bool ImageDrawContext::PaintRegionWith(SpanPainter& painter, const CoverageRegion& region, std::int32_t fillRule,
                                       const PainterParams& params)
{
  // A painter that fails to begin gets no End call, and the default fill rule has not been touched
  // yet.
  if (!painter.Begin(params))
    return false;
  // Render takes no rule of its own, so the default rule is switched for the length of the call
  // and put back afterwards. A fillRule of -1 leaves the current default in force.
  const std::int32_t previousRule = fillRule != -1 ? SetDefaultFillRule(fillRule) : 0;
  const bool rendered = region.Render(painter, raster_.filterType);
  if (fillRule != -1)
    SetDefaultFillRule(previousRule);
  // End is called on its own line, before the results are joined, so that it also runs when
  // rendering failed.
  const bool ended = painter.End();
  return rendered && ended;
}

bool ImageDrawContext::PaintRegion(SpanPainter* painter, const CoverageRegion* region, std::int32_t fillRule)
{
  if (!painter || !region || !target_.HasPixels())
    return true;
  return PaintRegionWith(*painter, *region, fillRule, MakePainterParams(painter, &target_));
}

bool ImageDrawContext::PaintSourceThrough(PathSource* source, std::int32_t mode, SpanPainter* painter,
                                          std::int32_t fillRule, const Matrix3* M)
{
  // An empty clip covers nothing; to the region builders four zeros would
  // mean no clip at all.
  if (!painter || !source || !target_.HasPixels() || ClipIsEmpty())
    return true;
  // The rule is set in a copy, so raster_ keeps its settings for later calls. The same fillRule is
  // used again when the finished region is rendered.
  RasterParams params = raster_;
  params.fillRule = fillRule;
  RegionStatus status = kRegionMade;
  CoverageRegionPtr region(BuildCoverageRegion(source, mode, &params, &deviceClip_, M, nullptr, true, &status));
  // A null region alone is no error: the status tells a failed build from a source that covers
  // nothing, which counts as success.
  if (!region)
    return status != kRegionFailed;
  return PaintRegion(painter, region.get(), fillRule);
}

bool ImageDrawContext::FillRect(const RECT* rect)
{
  // A false answer from CountDrawCall skips the drawing but is still reported as success.
  if (!CountDrawCall() || !fillBrush_ || !target_.HasPixels())
    return true;
  RECT area = deviceClip_;
  if (rect) {
    const RECT device = DeviceArea(*rect);
    if (!IntersectRects(&area, &device, &deviceClip_))
      return true;
  }
  // Needed for a null rect, where the clip is used as it stands and no intersection has ruled out
  // an empty area.
  if (IsEmpty(area))
    return true;
  if (!fillBrush_->Begin(MakePainterParams(fillBrush_, &target_)))
    return false;
  // The brush gets one span a row: an area of {10, 5, 30, 8} makes three spans of 20 pixels
  // starting at x 10. Only Begin and End decide the result.
  const int width = area.right - area.left;
  for (int y = area.top; y < area.bottom; ++y)
    fillBrush_->PaintSolidSpan(area.left, y, 255, width);
  return fillBrush_->End();
}

// The image supplies the coverage and the painter the colour. The position is already in device
// pixels, so callers apply the matrix first; here it is only rounded, and the clip is left to the
// feeding call.
bool ImageDrawContext::PaintImageAsCoverage(SpanPainter* painter, Image& image, const DPoint& position)
{
  if (!painter || !target_.HasPixels() || !image.HasPixels() || ClipIsEmpty())
    return true;
  if (!painter->Begin(MakePainterParams(painter, &target_)))
    return false;
  FeedImageAsCoverage(*painter, image, NearestPixel(position.x), NearestPixel(position.y), &deviceClip_);
  return painter->End();
}

bool ImageDrawContext::FillImageMask(Image& image, const DPoint& position)
{
  // A mask is painted pixel for pixel and cannot be scaled or turned, so any other matrix is
  // refused with false.
  if (!MatrixIsTranslation(&device_))
    return false;
  // The offset and the position are added before rounding: 10.3 and 5.4 give 15.7 and so pixel 16,
  // where rounding each alone would give 15.
  return PaintImageAsCoverage(fillBrush_, image, DPoint{device_.m[2] + position.x, device_.m[5] + position.y});
}

// Works as FillImageMask does, but with the pen's brush; without a pen brush it succeeds and
// paints nothing.
bool ImageDrawContext::StrokeImageMask(Image& image, const DPoint& position)
{
  if (!MatrixIsTranslation(&device_))
    return false;
  return PaintImageAsCoverage(penBrush_, image, DPoint{device_.m[2] + position.x, device_.m[5] + position.y});
}

bool ImageDrawContext::DrawGlyphBitmap(Image& image, const RECT& position)
{
  // The position is in device pixels, so no matrix is applied. Only its left top corner counts;
  // the extent comes from the image.
  return PaintImageAsCoverage(fillBrush_, image, DPoint{double(position.left), double(position.top)});
}

bool ImageDrawContext::CanDrawGlyphBitmaps() const
{
  // A bitmap has no outline to stroke, so a pen brush with a width of 1e-6 or more rules bitmaps
  // out.
  return MatrixIsAffine(&device_) && raster_.glyphBitmaps && (!penBrush_ || std::fabs(pen_.width) < 1e-6);
}

// Nothing is clipped here: `to` must already lie inside the target and the clip. Rows written
// before a failure stay written.
bool ImageDrawContext::CombineRows(RowOperation& operation, const RECT& to, Image& image, int sourceX, int sourceY,
                                   const SamplingOptions* options, const Matrix3* inverse)
{
  // With neither options nor a matrix, source and target pixels pair one to one and no sampler is
  // needed.
  if (!options && !inverse) {
    const RECT from{sourceX, sourceY, sourceX + (to.right - to.left), sourceY + (to.bottom - to.top)};
    return ApplyRowOperation(operation, target_, image, &to, &from, nullptr);
  }
  // The sampler reads stored rows; an image seen in another format is
  // sampled from a copy in that format.
  Image copy;
  Image* sampled = &image;
  PixelDescriptor descriptor;
  if (!DescribeStorage(image, &descriptor)) {
    if (copy.CopyFrom(image).GetCode() != 0 || !DescribeStorage(copy, &descriptor))
      return false;
    // The descriptor now describes the copy's storage, so the copy has to outlive the sampler;
    // that is why it is declared at function level.
    sampled = &copy;
  }
  ImageSampler sampler(descriptor, options);
  if (PixelFormat::IsIndexed(descriptor.format) &&
      !sampler.SetPalette(sampled->GetPalette(), sampled->GetPaletteCount()))
    return false;

  const int count = to.right - to.left;
  // Room for a row of the widest pixels, whatever the sampler writes.
  const std::size_t rowBytes = static_cast<std::size_t>(count) * 8 + 8;
  // A row of 100 pixels takes 808 bytes. The nothrow form turns a lack of memory into a false
  // result instead of an exception.
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[rowBytes]);
  if (!buffer)
    return false;
  // Clearing gives a defined value to any byte the sampler leaves unwritten.
  std::memset(buffer.get(), 0, rowBytes);

  RowRecord record;
  record.destination.Init(target_, to.left, to.top);
  record.destination.width = target_.GetWidth();
  record.destination.height = target_.GetHeight();
  // To the row operation the buffer is an image one row high, in the storage format of the sampled
  // image and with its palette.
  record.source.format = descriptor.format;
  record.source.paletteCount = sampled->GetPaletteCount();
  record.source.palette = sampled->GetPalette();
  record.source.row = buffer.get();
  record.source.width = count;
  record.source.height = 1;
  record.count = count;
  RowProcessor processor(&operation, record, kRowVariantPreferMmx, 0);
  // An operation that would change nothing ends the call before any row is sampled or locked.
  if (processor.IsNoOpBound())
    return true;
  // Classified once here, since the matrix is the same for every row.
  const std::uint32_t kind = inverse ? MatrixKind(inverse) : 0;
  for (int y = to.top; y < to.bottom; ++y) {
    // With a matrix the sampler gets target coordinates and finds the source position itself.
    // Without one it gets source coordinates: with to.top 10 and sourceY 3, target row 12 reads
    // source row 5.
    const int code = inverse ? sampler.SampleSpan(buffer.get(), to.left, y, count, inverse, kind)
                             : sampler.SampleSpan(buffer.get(), sourceX, sourceY + (y - to.top), count, nullptr, 0);
    // Code 102 ends the whole call, while any other nonzero code leaves just this target row as it
    // is.
    if (code == 102)
      return false;
    if (code != 0)
      continue;
    std::uint8_t* row = nullptr;
    int bitOffset = 0;
    if (target_.LockRow(&row, y, to.left, count, &bitOffset).GetCode() != 0)
      return false;
    // The row pointer and bit offset belong to this lock, so they are set again for each row.
    PlaceRow(record.destination, row, bitOffset, to.left);
    record.destination.y = y;
    // Every row is read from the start of the same one-row buffer, whatever y is in the target.
    record.source.x = 0;
    record.source.y = 0;
    processor.Run(record);
    target_.ReleaseRow(y);
  }
  return true;
}

bool ImageDrawContext::BlitImageRows(RowOperation& operation, const RECT* destination, Image& image, const RECT* source)
{
  if (!CountDrawCall())
    return true;
  // Sizes are compared in logical units, and only when both rectangles are given.
  if (destination && source && !SameSize(*destination, *source))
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
  const std::int64_t originX = std::int64_t{source ? source->left : 0} + to.left - device.left;
  const std::int64_t originY = std::int64_t{source ? source->top : 0} + to.top - device.top;
  // Say the destination spans device columns 10 to 60, the clip starts at 20 and the source at 0
  // in an image 40 wide. Then originX is 10 and fromRight 50; insideRight stops at 40, so `to`
  // shrinks from 20..60 to 20..50 and reads columns 10 to 40.
  const std::int64_t fromRight = originX + (to.right - to.left);
  const std::int64_t fromBottom = originY + (to.bottom - to.top);
  const std::int64_t insideLeft = std::max<std::int64_t>(originX, 0);
  const std::int64_t insideTop = std::max<std::int64_t>(originY, 0);
  const std::int64_t insideRight = std::min<std::int64_t>(fromRight, image.GetWidth());
  const std::int64_t insideBottom = std::min<std::int64_t>(fromBottom, image.GetHeight());
  if (insideRight <= insideLeft || insideBottom <= insideTop)
    return true;
  to.left += static_cast<LONG>(insideLeft - originX);
  to.top += static_cast<LONG>(insideTop - originY);
  to.right -= static_cast<LONG>(fromRight - insideRight);
  to.bottom -= static_cast<LONG>(fromBottom - insideBottom);
  // The casts are in range because the inside edges now lie between 0 and the image's size.
  return CombineRows(operation, to, image, static_cast<int>(insideLeft), static_cast<int>(insideTop), nullptr, nullptr);
}

bool ImageDrawContext::BlitImage(RowOperation& operation, const RECT* destination, Image& image, const RECT* source,
                                 const SamplingOptions* options, int reserved)
{
  if (reserved != 0)
    return false;
  if (!CountDrawCall())
    return true;
  if (destination && source && !SameSize(*destination, *source))
    return false;
  if (!target_.HasPixels() || !image.HasPixels())
    return true;
  const RECT device = DeviceArea(destination ? *destination : viewport_);
  RECT to;
  if (!IntersectRects(&to, &device, &deviceClip_))
    return true;
  // Where the source leaves the image the edge mode says what is read.
  const std::int64_t originX = std::int64_t{source ? source->left : 0} + to.left - device.left;
  const std::int64_t originY = std::int64_t{source ? source->top : 0} + to.top - device.top;
  // Origins this far out are dropped as nothing to draw; the limit leaves room for the row and
  // column offsets that CombineRows adds in int.
  if (originX < INT_MIN / 2 || originX > INT_MAX / 2 || originY < INT_MIN / 2 || originY > INT_MAX / 2)
    return true;
  return CombineRows(operation, to, image, static_cast<int>(originX), static_cast<int>(originY),
                     GetSamplingOptions(options), nullptr);
}

bool ImageDrawContext::DrawImageTransformed(RowOperation& operation, const RECT* destination, Image& image,
                                            const Matrix3& m, const SamplingOptions* options)
{
  if (!CountDrawCall())
    return true;
  Matrix3 placed;
  // The product takes image pixels through user space to device pixels; its inverse then finds the
  // image position for each target pixel.
  MatrixMultiply(&placed, &device_, &m);
  Matrix3 inverse;
  if (!MatrixInvert(&placed, &inverse))
    return true; // a singular placement shows nothing
  if (MatrixIsIdentity(&inverse))
    return options ? BlitImage(operation, destination, image, nullptr, options, 0)
                   : BlitImageRows(operation, destination, image, nullptr);
  if (!target_.HasPixels() || !image.HasPixels())
    return true;
  const RECT device = DeviceArea(destination ? *destination : viewport_);
  RECT to;
  if (!IntersectRects(&to, &device, &deviceClip_))
    return true;
  SamplingOptions defaults;
  // Indexed images default to nearest because a mean of two palette indices names an unrelated
  // colour.
  defaults.interpolation = PixelFormat::IsIndexed(image.GetViewFormat()) ? 0 : 2;
  defaults.edgeMode = 2;
  // The source origin of 0, 0 is not used on this road, as the position comes from the inverse.
  return CombineRows(operation, to, image, 0, 0, options ? options : &defaults, &inverse);
}

// A result of -1 means that nothing was drawn and DrawImage should go on to its brush; 0 or more
// is final.
int ImageDrawContext::ResampleImage(Image& image, const DRect& destination, int mode, RowOperation* blend)
{
  // Only scaling and moving keep the destination an upright rectangle.
  if ((MatrixKind(&device_) & 0x1F0u) != 0 || !(device_.m[0] > 0) || !(device_.m[4] > 0))
    return -1;
  const int width = image.GetWidth();
  const int height = image.GetHeight();
  // A single column or row would get no step and an empty destination: the
  // brush stretches it instead.
  if (width < 2 || height < 2)
    return -1;
  const double sx = (destination.right - destination.left) / width;
  const double sy = (destination.bottom - destination.top) / height;
  // The negated tests also turn away NaN and a destination of zero width or height.
  if (!(sx > 0) || !(sy > 0))
    return -1; // flipped: the brush path
  const double dsx = device_.m[0] * sx;
  const double dsy = device_.m[4] * sy;
  const double dtx = device_.m[0] * destination.left + device_.m[2];
  const double dty = device_.m[4] * destination.top + device_.m[5];
  // For an image 100 wide drawn to 10..210 under a device scale of 1.5 and an offset of 5, sx is
  // 2, dsx 3 and dtx 20, so the area runs from 20 to 320.
  const DRect area{dtx, dty, dsx * width + dtx, dsy * height + dty};
  // Finite inputs can still overflow when multiplied, so the area is tested again. The bound keeps
  // its edges well inside int for the rounding below, and the least scale of 1e-6 keeps the
  // divisions by dsx and dsy within reason.
  constexpr double kReach = 1e9;
  if (!IsFinite(area) || std::fabs(area.left) > kReach || std::fabs(area.top) > kReach ||
      std::fabs(area.right) > kReach || std::fabs(area.bottom) > kReach || dsx < 1e-6 || dsy < 1e-6)
    return -1;
  RECT enclosing;
  RoundDRectOut(&enclosing, &area);
  RECT to;
  // Wholly clipped away counts as done, so the brush road is not tried.
  if (!IntersectRects(&to, &enclosing, &deviceClip_))
    return 0;
  // The clipped pixels are mapped back to the image. In the example above a clip of 50..110 gives
  // (50 - 20) / 3 = 10 and (110 - 20) / 3 = 30.
  DRect from{(to.left - dtx) / dsx, (to.top - dty) / dsy, (to.right - dtx) / dsx, (to.bottom - dty) / dsy};
  // Rounding leaves whole-pixel edges a hair outside the image.
  constexpr double kSlack = 1e-7;
  // An area starting at 20.5 is rounded out to pixel 20, which lies before the image's first
  // column. Such partly covered edges are left to the brush, unless the clip has cut them away.
  if (from.left < -kSlack || from.top < -kSlack || from.right > width + kSlack || from.bottom > height + kSlack)
    return -1;
  from.left = std::max(from.left, 0.0);
  from.top = std::max(from.top, 0.0);
  from.right = std::min(from.right, static_cast<double>(width));
  from.bottom = std::min(from.bottom, static_cast<double>(height));

  // A mode the resize does not know would draw nothing at all; the brush
  // path takes such modes as nearest, and so does this one.
  if (ChooseResizeKernel(mode, to.right - to.left, to.bottom - to.top, from, false, 0) == ResizeKernel::None)
    mode = kResizeNearest;
  // Opaque pixels simply replace what is there, so the resize may write into the target directly.
  if (!blend && !PixelFormat::HasAlpha(image.GetViewFormat())) {
    ResizeOperation resize(mode, &to, &from, 0);
    return static_cast<int>(resize.Run(target_, image).GetCode());
  }
  // With alpha (or a blend) the resampled pixels are combined with what the
  // target holds, so they are made apart first.
  Image resampled;
  // The temporary is only as large as the visible part, and `from` is the matching part of the
  // image.
  const int code = static_cast<int>(
      resampled.CreateCompatible(to.right - to.left, to.bottom - to.top, image, kViewReadWrite, nullptr).GetCode());
  if (code != 0)
    return code;
  ResizeOperation resize(mode, nullptr, &from, 0);
  const int resized = static_cast<int>(resize.Run(resampled, image).GetCode());
  if (resized != 0)
    return resized;
  CompositeOperation over(kCompositeOver);
  CombineRows(blend ? *blend : over, to, resampled, 0, 0, nullptr, nullptr);
  return 0;
}

// Three roads are tried in order of cost: a one to one blit, a resize, and an image brush over the
// rectangle's region.
int ImageDrawContext::DrawImage(Image& image, const DRect& destination, int mode, int edgeMode, RowOperation* blend)
{
  if (!image.HasPixels() || image.GetWidth() <= 0 || image.GetHeight() <= 0 || !target_.HasPixels() || ClipIsEmpty() ||
      !IsFinite(destination))
    return 0;
  const double sx = (destination.right - destination.left) / image.GetWidth();
  const double sy = (destination.bottom - destination.top) / image.GetHeight();
  if (std::fabs(sx - 1) < 1e-6 && std::fabs(sy - 1) < 1e-6) {
    RECT whole;
    RoundDRectOut(&whole, &destination);
    // The size alone is not enough: a 100 pixel image at 10.5..110.5 rounds out to 10..111, which
    // is 101 wide, and so goes on to the resampling roads.
    if (whole.right - whole.left == image.GetWidth() && whole.bottom - whole.top == image.GetHeight()) {
      // Taken as logical coordinates: the world matrix does not apply here.
      LayerBlend layer(kBlendNormal);
      FormatConversion copy;
      // A given blend comes first, then the layer blend for images with alpha, and a plain copy
      // for the rest.
      RowOperation& operation = blend                                          ? *blend
                                : PixelFormat::HasAlpha(image.GetViewFormat()) ? static_cast<RowOperation&>(layer)
                                                                               : copy;
      const RECT from{0, 0, image.GetWidth(), image.GetHeight()};
      BlitImageRows(operation, &whole, image, &from);
      return 0;
    }
  }
  const int resampled = ResampleImage(image, destination, mode, blend);
  if (resampled >= 0)
    return resampled;

  // Image pixels are scaled first and then moved to the destination's corner: 50 pixels drawn to
  // 10..110 give a scale of 2, and pixel 25 lands at 60.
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
  // This brush is made for the one call, so it has to be given the context's fill opacity.
  brush->SetOpacity(fillOpacity_);
  RegionStatus status = kRegionMade;
  // The region is built through the device matrix, so a turned rectangle gets a turned outline,
  // already cut to the clip.
  CoverageRegionPtr region(BuildRectRegion(destination, &raster_, &deviceClip_, &device_, true, &status));
  if (!region)
    return status == kRegionFailed ? 102 : 0;
  PainterParams params = MakePainterParams(fillBrush_, &target_);
  params.blend = blend;
  // A brush that cannot begin (a placement that cannot be inverted) draws
  // nothing; only a missing region or painter is a failure of this call.
  PaintRegionWith(*brush, *region, 1, params);
  return 0;
}

bool ImageDrawContext::PrepareOffscreen(DrawContextInterface& other, const RECT* rect, double scale)
{
  const RECT r = rect ? *rect : viewport_;
  // The format has to be chosen before SetViewport, which creates the target in it. A context that
  // already has a format keeps it.
  if (other.GetPixelFormat() == -1)
    other.SetPixelFormat(PixelFormat::PremultipliedBgra32);
  return other.SetViewport(r.left, r.top, r.right, r.bottom, scale) == 0;
}

bool ImageDrawContext::DrawOtherContext(DrawContextInterface& other, const RECT* rect, RowOperation* operation)
{
  Image* picture = other.GetTargetImage();
  // A context laid over itself is skipped as a success, since its picture would be read while it
  // is written.
  if (!picture || picture == &target_ || !target_.HasPixels())
    return true;
  const RECT placed = DeviceArea(rect ? *rect : other.GetRect(true));
  RECT to;
  // Held to the clip, like every other drawing call.
  if (!IntersectRects(&to, &placed, &deviceClip_))
    return true;
  // The size is that of the whole placed rectangle, not of the clipped part; otherwise clipping
  // would change the picture's scale.
  const std::int64_t width = std::int64_t{placed.right} - placed.left;
  const std::int64_t height = std::int64_t{placed.bottom} - placed.top;
  Image resized;
  if (width != picture->GetWidth() || height != picture->GetHeight()) {
    if (width > INT_MAX || height > INT_MAX ||
        resized.CreateCompatible(static_cast<int>(width), static_cast<int>(height), *picture, kViewReadWrite, nullptr)
                .GetCode() != 0)
      return false;
    ResizeOperation bilinear(kResizeBilinear, nullptr, nullptr, 0);
    if (bilinear.Run(resized, *picture).GetCode() != 0)
      return false;
    picture = &resized;
  }
  // The source follows the clip: with placed.left 40 and to.left 60, reading starts at picture
  // column 20.
  const RECT from{to.left - placed.left, to.top - placed.top, to.right - placed.left, to.bottom - placed.top};
  CompositeOperation over(kCompositeOver);
  return ApplyRowOperation(operation ? *operation : over, target_, *picture, &to, &from, nullptr);
}

// The work area is cut to the target only, so pixels outside the drawing clip can change as well.
int ImageDrawContext::ApplyImageOperation(ImageOperation& operation, const RECT* rect, Image* image)
{
  if (!target_.HasPixels())
    return 101;
  const RECT bounds{0, 0, target_.GetWidth(), target_.GetHeight()};
  const RECT device = DeviceArea(rect ? *rect : viewport_);
  RECT work;
  if (!IntersectRects(&work, &device, &bounds))
    return 0;
  // Without an image the operation reads a copy of the target, so that it
  // never reads pixels it has already written.
  Image before;
  if (!image) {
    // The whole target is copied even for a small rectangle, which keeps both images in the same
    // pixel coordinates.
    const int code = static_cast<int>(before.CopyFrom(target_).GetCode());
    if (code != 0)
      return code;
  }
  OperationContext context;
  context.firstRect = bounds;
  context.secondRect = bounds;
  context.region = work;
  context.destination = &target_;
  context.source = image ? image : &before;
  return static_cast<int>(operation.Execute(context).GetCode());
}

int ImageDrawContext::CopyToImage(Image& out, const RECT* rect)
{
  if (!target_.HasPixels())
    return 0;
  const RECT bounds{0, 0, target_.GetWidth(), target_.GetHeight()};
  // Without a rectangle the whole target is meant, not the viewport, and the clip plays no part.
  const RECT wanted = rect ? DeviceArea(*rect) : bounds;
  RECT area;
  if (!IntersectRects(&area, &wanted, &bounds))
    return 0;
  // The new image has the size of the cut area: a rectangle over columns 80..120 of a target 100
  // wide gives an image 20 wide. When nothing overlaps, `out` is left untouched.
  const int code = static_cast<int>(
      out.CreateCompatible(area.right - area.left, area.bottom - area.top, target_, kViewReadWrite, nullptr).GetCode());
  if (code != 0)
    return code;
  return CopyImageRect(out, nullptr, target_, &area) ? 0 : 101;
}

int ImageDrawContext::CopyFromImage(Image& image, const RECT* rect)
{
  (void)rect; // the image keeps its own pixel coordinates
  if (!target_.HasPixels() || !image.HasPixels())
    return 0;
  const RECT bounds{0, 0, target_.GetWidth(), target_.GetHeight()};
  const RECT imageBounds{0, 0, image.GetWidth(), image.GetHeight()};
  RECT overlap;
  // A target of 100 by 100 and an image of 60 by 200 share 60 by 100 pixels. The same rectangle
  // serves both sides, so nothing is moved or scaled, and the clip is not consulted.
  if (!IntersectRects(&overlap, &bounds, &imageBounds))
    return 0;
  return CopyImageRect(target_, &overlap, image, &overlap) ? 0 : 101;
}

ImageDrawContext* NewImageDrawContext(int format)
{
  return TryNew<ImageDrawContext>(format);
}
