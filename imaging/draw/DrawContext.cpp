/*
 * Keeps the drawing state and turns paths into painting requests that a derived class carries out.
 * SetViewport fixes the origin and scale, from which the device clip and the device matrices are
 * derived, so those are rebuilt whenever it runs. A fill or stroke is counted against the draw
 * window, wrapped in path stages, given a region mode and passed to PaintSourceThrough; an
 * exported region takes the same stages but comes back to the caller, to be painted later through
 * PaintRegion. Save and Restore move the state through a linked stack whose nodes hold their own
 * brush references and blend clones.
 */
#include "imaging/draw/DrawContext.h"

#include "imaging/draw/CoverageRegion.h"
#include "imaging/draw/PathSource.h"
#include "imaging/draw/StrokeStages.h"
#include "imaging/pixel/RowOperation.h"

#include <cmath>
#include <cstdint>
#include <new>

namespace {

// The slot takes its own reference to the painter, which gets the slot's
// opacity; the painter it held is let go.
void ReplaceBrush(SpanPainter*& slot, SpanPainter* painter, std::uint8_t opacity)
{
  // The new painter is referenced before the old one is released, so setting the painter the slot
  // already holds cannot drop its last reference in between.
  if (painter) {
    painter->AddRef();
    painter->SetOpacity(opacity);
  }
  if (slot)
    slot->Release();
  slot = painter;
}

// The slot is nulled after the release, so a second call on it does nothing.
void ReleaseBrush(SpanPainter*& slot)
{
  if (slot)
    slot->Release();
  slot = nullptr;
}

// A null operation clears the slot; false when the clone cannot be made (the
// slot is then empty too).
bool ReplaceBlend(std::unique_ptr<RowOperation>& slot, const RowOperation* blend)
{
  slot.reset();
  if (!blend)
    return true;
  try {
    slot = blend->Clone();
  } catch (const std::bad_alloc&) {
    return false;
  }
  // A clone that comes back null counts as a failure just like a thrown bad_alloc.
  return slot != nullptr;
}

// Null comes back both for an empty slot and for a failed clone; a caller has to look at the
// original to tell the two apart, as Save does.
std::unique_ptr<RowOperation> CloneBlend(const std::unique_ptr<RowOperation>& blend)
{
  std::unique_ptr<RowOperation> clone;
  ReplaceBlend(clone, blend.get());
  return clone;
}

// Rounds to the nearest integer and holds the result to the 32-bit range. The tests are written
// negated so that NaN, which fails every comparison, leaves at the first one as INT32_MIN and
// never reaches the cast, where it would be undefined.
LONG ToLong(double v)
{
  if (!(v > INT32_MIN))
    return INT32_MIN;
  if (!(v < INT32_MAX))
    return INT32_MAX;
  return static_cast<LONG>(std::nearbyint(v));
}

// Coordinates are worked out in doubles and held to 32 bits, so a rectangle
// far from the viewport never wraps around.
RECT OffsetAndScale(const RECT& rect, double dx, double dy, double scale, bool scaleFirst)
{
  // A scale within a millionth of 1 is taken as 1, which skips the multiplication or division.
  const bool scaled = std::fabs(scale - 1.0) >= 1e-6;
  const auto map = [&](LONG v, double d) {
    double r = static_cast<double>(v);
    // The quotient is rounded before the offset is added, so the rounding does not depend on where
    // the viewport lies. With the default rounding to even, 9 at scale 2 gives 4.5, then 4, and an
    // offset of 11 makes 15; rounding last would turn 15.5 into 16.
    if (scaleFirst && scaled)
      r = std::nearbyint(r / scale);
    r += d;
    if (!scaleFirst && scaled)
      r *= scale;
    return ToLong(r);
  };
  return RECT{map(rect.left, dx), map(rect.top, dy), map(rect.right, dx), map(rect.bottom, dy)};
}

} // namespace

// One entry of the state stack. A new piece of saved state needs a field here and a line in both
// Save and Restore; without the latter two it is silently left out.
struct DrawContext::SavedState {
  // Releases whatever brush references the node still holds. After a Restore both are null, since
  // the context has taken them over; after a Save that gave up early they were never set.
  ~SavedState()
  {
    ReleaseBrush(fillBrush);
    ReleaseBrush(penBrush);
  }

  std::uint8_t fillOpacity = 255;
  std::uint8_t penOpacity = 255;
  std::unique_ptr<RowOperation> fillBlend;
  std::unique_ptr<RowOperation> penBlend;
  RECT deviceClip{};
  RECT logicalClip{};
  double scale = 1.0;
  DRect maskRect{};
  SamplingOptions maskOptions{};
  PenState pen;
  RasterParams raster;
  TextLayout text;
  bool brushMatrixInUse = false;
  Matrix3 world{};
  Matrix3 device{};
  Matrix3 deviceToViewport{};
  Matrix3 brush{};
  SpanPainter* fillBrush = nullptr;
  SpanPainter* penBrush = nullptr;
  // Owns the rest of the stack, so destroying a node that still has its link would destroy every
  // older node with it.
  std::unique_ptr<SavedState> next;
};

DrawContext::DrawContext(int format)
{
  // A negative format leaves the member at its initial -1.
  if (format >= 0)
    format_ = format;
  maskOptions_.interpolation = 1;
  maskOptions_.edgeMode = 1;
  MatrixSetIdentity(&world_);
  MatrixSetIdentity(&device_);
  MatrixSetIdentity(&deviceToViewport_);
  MatrixSetIdentity(&brush_);
  fillBrush_ = NewSolidPainter(0xFFFFFFFFu);
  penBrush_ = NewSolidPainter(0xFFFFFFFFu);
  raster_.CopyFrom(GetDefaultRasterParams());
}

// The move takes the next node out of the old head before that head is deleted, so each node dies
// with an empty link.
DrawContext::~DrawContext()
{
  // One node at a time: a deep stack must not recurse through its links.
  while (saved_)
    saved_ = std::move(saved_->next);
  ReleaseBrush(fillBrush_);
  ReleaseBrush(penBrush_);
  mask_.ReleasePixels();
}

int DrawContext::SetPixelFormat(int format)
{
  const int previous = format_;
  format_ = format;
  return previous;
}

RECT DrawContext::MapToDevice(const RECT& rect) const
{
  // The origin is widened to double before it is negated, because negating the smallest 32-bit
  // value as an integer would overflow. With left 10 and scale 2, logical 15 becomes (15 - 10) * 2
  // = 10.
  return OffsetAndScale(rect, -static_cast<double>(viewport_.left), -static_cast<double>(viewport_.top), scale_, false);
}

// The inverse of MapToDevice up to rounding: with left 10 and scale 2, device 10 becomes 10 / 2 +
// 10 = 15.
RECT DrawContext::MapToLogical(const RECT& rect) const
{
  return OffsetAndScale(rect, viewport_.left, viewport_.top, scale_, true);
}

// A refused scale, NaN included, returns before any member changes. A viewport of 100, 50, 300,
// 150 at scale 2 gives the device rectangle 0, 0, 400, 200. Any narrower clip set before is
// replaced by the whole viewport.
int DrawContext::SetViewport(int left, int top, int right, int bottom, double scale)
{
  // A scale that is not a positive number would put every pixel nowhere.
  if (!(scale > 0) || !std::isfinite(scale))
    return 101;
  scale_ = scale;
  viewport_ = RECT{left, top, right, bottom};
  logicalClip_ = viewport_;
  // MapToDevice reads viewport_ and scale_, so both must be stored by now.
  deviceRect_ = MapToDevice(viewport_);
  deviceClip_ = deviceRect_;
  // Passing the world matrix to its own setter leaves it as it is but rebuilds the two matrices
  // that depend on the viewport and scale. The brush matrix is not rebuilt; it keeps the origin
  // and scale in force when it was set.
  SetWorldMatrix(&world_);
  return 0;
}

// Each call starts again from the viewport, not from the current clip, so successive clips replace
// one another and do not intersect.
void DrawContext::SetClipRect(const RECT* rect)
{
  logicalClip_ = viewport_;
  // With no overlap the logical clip becomes four zeros. Mapping them moves all edges alike, so
  // the device clip has no width or height either and ClipIsEmpty still recognises it.
  if (rect && !IntersectRects(&logicalClip_, &viewport_, rect))
    logicalClip_ = RECT{};
  deviceClip_ = MapToDevice(logicalClip_);
}

void DrawContext::SetWorldMatrix(const Matrix3* matrix)
{
  if (matrix)
    world_ = *matrix;
  else
    MatrixSetIdentity(&world_);
  device_ = world_;
  MatrixTranslate(&device_, -static_cast<double>(viewport_.left), -static_cast<double>(viewport_.top));
  MatrixScale(&device_, scale_, scale_);
  // Undoes the viewport part of the device matrix in the opposite order, scale first and origin
  // second. The division relies on scale_ never being zero, which the initial 1.0 and the check in
  // SetViewport ensure.
  MatrixSetIdentity(&deviceToViewport_);
  MatrixScale(&deviceToViewport_, 1.0 / scale_, 1.0 / scale_);
  MatrixTranslate(&deviceToViewport_, viewport_.left, viewport_.top);
}

// Adds the same origin shift and scale as SetWorldMatrix, but leaves the world matrix out: the
// brush matrix stands in for it.
void DrawContext::SetBrushMatrix(const Matrix3& matrix)
{
  brush_ = matrix;
  MatrixTranslate(&brush_, -static_cast<double>(viewport_.left), -static_cast<double>(viewport_.top));
  MatrixScale(&brush_, scale_, scale_);
  brushMatrixInUse_ = true;
}

// Everything whose failure is checked comes first, while the node is still private, so a false
// return leaves both the context and the stack as they were.
bool DrawContext::Save()
{
  std::unique_ptr<SavedState> node(new (std::nothrow) SavedState);
  if (!node)
    return false;
  node->fillBlend = CloneBlend(fillBlend_);
  node->penBlend = CloneBlend(penBlend_);
  // A null clone is an error only where the context does have a blend.
  if ((fillBlend_ && !node->fillBlend) || (penBlend_ && !node->penBlend) || !node->pen.CopyFrom(pen_))
    return false;
  node->fillOpacity = fillOpacity_;
  node->penOpacity = penOpacity_;
  node->deviceClip = deviceClip_;
  node->logicalClip = logicalClip_;
  node->scale = scale_;
  node->maskRect = maskRect_;
  node->maskOptions = maskOptions_;
  node->raster.CopyFrom(raster_);
  node->text = text_;
  node->brushMatrixInUse = brushMatrixInUse_;
  node->world = world_;
  node->device = device_;
  node->deviceToViewport = deviceToViewport_;
  node->brush = brush_;
  // The pointers are copied plainly and then given a reference each; from here on nothing returns
  // early, so the node's destructor always has matching references to release.
  node->fillBrush = fillBrush_;
  node->penBrush = penBrush_;
  if (fillBrush_)
    fillBrush_->AddRef();
  if (penBrush_)
    penBrush_->AddRef();
  node->next = std::move(saved_);
  saved_ = std::move(node);
  return true;
}

bool DrawContext::Restore()
{
  if (!saved_)
    return false;
  // The node is unlinked first and stays alive until the end of the function, when it frees the
  // pen and blends that were not carried over.
  std::unique_ptr<SavedState> node = std::move(saved_);
  saved_ = std::move(node->next);
  fillBlend_ = std::move(node->fillBlend);
  penBlend_ = std::move(node->penBlend);
  fillOpacity_ = node->fillOpacity;
  penOpacity_ = node->penOpacity;
  deviceClip_ = node->deviceClip;
  logicalClip_ = node->logicalClip;
  // Scale and matrices are stored together and therefore still agree, so nothing is recomputed
  // here.
  scale_ = node->scale;
  maskRect_ = node->maskRect;
  maskOptions_ = node->maskOptions;
  // The saved pen's dash array moves over; only the filter type of the
  // raster parameters stays as last set.
  std::swap(pen_, node->pen);
  raster_.CopyFrom(node->raster);
  text_ = node->text;
  brushMatrixInUse_ = node->brushMatrixInUse;
  world_ = node->world;
  device_ = node->device;
  deviceToViewport_ = node->deviceToViewport;
  brush_ = node->brush;
  // Letting go of the current brushes first is fine even when the node holds the same painters,
  // because the node has references of its own.
  ReleaseBrush(fillBrush_);
  ReleaseBrush(penBrush_);
  // The node's references pass to the context without an AddRef; nulling the node's pointers keeps
  // its destructor from releasing them.
  fillBrush_ = std::exchange(node->fillBrush, nullptr);
  penBrush_ = std::exchange(node->penBrush, nullptr);
  // Painters may be shared between slots and contexts: each gets its
  // slot's opacity back.
  if (fillBrush_)
    fillBrush_->SetOpacity(fillOpacity_);
  if (penBrush_)
    penBrush_->SetOpacity(penOpacity_);
  return true;
}

// Unwinds to the state of the oldest Save. The loop ends when Restore finds the stack empty, and
// that last false is not reported.
bool DrawContext::RestoreAll()
{
  if (!saved_)
    return false;
  while (Restore()) {
  }
  return true;
}

bool DrawContext::SetFillOpacity(std::uint8_t opacity)
{
  // Remembered in the context as well, so that a brush set later, or one brought back by Restore,
  // can be given it.
  fillOpacity_ = opacity;
  if (fillBrush_)
    fillBrush_->SetOpacity(opacity);
  return true;
}

bool DrawContext::SetPenOpacity(std::uint8_t opacity)
{
  penOpacity_ = opacity;
  if (penBrush_)
    penBrush_->SetOpacity(opacity);
  return true;
}

bool DrawContext::SetFillBlend(const RowOperation* blend)
{
  return ReplaceBlend(fillBlend_, blend);
}

bool DrawContext::SetPenBlend(const RowOperation* blend)
{
  return ReplaceBlend(penBlend_, blend);
}

bool DrawContext::SetFillBrush(SpanPainter* painter)
{
  ReplaceBrush(fillBrush_, painter, fillOpacity_);
  return true;
}

bool DrawContext::SetPenBrush(SpanPainter* painter)
{
  ReplaceBrush(penBrush_, painter, penOpacity_);
  return true;
}

double DrawContext::SetPenWidth(double width, bool deviceUnits)
{
  const double previous = pen_.width;
  pen_.width = width;
  pen_.deviceUnits = deviceUnits;
  return previous;
}

double DrawContext::SetMiterLimit(double limit)
{
  return std::exchange(pen_.miterLimit, limit);
}

std::int32_t DrawContext::SetLineJoin(std::int32_t join)
{
  return std::exchange(pen_.joinKind, join);
}

std::int32_t DrawContext::SetCapKind(std::int32_t kind, int index)
{
  if (index >= 0 && index < PenState::kCapEntries)
    return std::exchange(pen_.caps[index].kind, kind);
  if (index == -2)
    for (CapEntry& cap : pen_.caps)
      cap.kind = kind;
  return -1;
}

std::pair<double, double> DrawContext::SetCapScales(double first, double second, int index)
{
  if (index >= 0 && index < PenState::kCapEntries) {
    CapEntry& cap = pen_.caps[index];
    return {std::exchange(cap.scaleX, first), std::exchange(cap.scaleY, second)};
  }
  if (index == -2)
    for (CapEntry& cap : pen_.caps) {
      cap.scaleX = first;
      cap.scaleY = second;
    }
  return {0.0, 0.0};
}

bool DrawContext::SetDashes(const double* lengths, int count, double offset)
{
  return pen_.SetDashes(lengths, count, offset);
}

void DrawContext::SetTextBox(int left, int top, int right, int bottom)
{
  text_.SetTextBox(left, top, right, bottom);
}

// Returns the font now held, not the previous one as the pen and raster setters do. A null font
// makes DrawText draw nothing.
std::shared_ptr<FontFace> DrawContext::SetFont(std::shared_ptr<FontFace> font)
{
  text_.font = std::move(font);
  return text_.font;
}

void DrawContext::SetTextAlongPath(std::shared_ptr<const PathGuide> guide, std::int32_t mode,
                                   std::shared_ptr<const PathGuide> second)
{
  text_.guide = std::move(guide);
  text_.alongPathMode = mode;
  text_.secondGuide = std::move(second);
}

int DrawContext::GetGlyphMetrics(GlyphMetrics* out, int count, TextCharIterator& text)
{
  return GetLayoutGlyphMetrics(text_, out, count, text);
}

// One brush is enough, since the fill and the stroke each skip a missing brush on their own. The
// context passes itself as the glyph sink, through which outlines can come back to
// DrawGlyphOutline.
bool DrawContext::DrawText(TextCharIterator& text)
{
  if (!text_.font || (!penBrush_ && !fillBrush_))
    return true;
  return DrawLayoutText(raster_, text_, device_, *this, text);
}

std::int32_t DrawContext::SetOversampling(std::int32_t oversampling)
{
  // For example 0 is held as 1, 4 stays 4 and 12 becomes 8. The value returned is the one held
  // before, not the adjusted new one.
  const std::int32_t held = oversampling <= 0 ? 1 : oversampling > 8 ? 8 : oversampling;
  return std::exchange(raster_.oversampling, held);
}

std::int32_t DrawContext::SetFilterType(std::int32_t filterType)
{
  return std::exchange(raster_.filterType, filterType);
}

double DrawContext::SetTolerance(double tolerance)
{
  return std::exchange(raster_.tolerance, tolerance);
}

std::int32_t DrawContext::SetFillRule(std::int32_t fillRule)
{
  return std::exchange(raster_.fillRule, fillRule);
}

void DrawContext::GetRasterLimits(bool* glyphBitmaps, std::int32_t* limit) const
{
  if (glyphBitmaps)
    *glyphBitmaps = raster_.glyphBitmaps;
  if (limit)
    *limit = raster_.glyphBitmapLimit;
}

void DrawContext::SetRasterLimits(bool glyphBitmaps, std::int32_t limit)
{
  raster_.glyphBitmaps = glyphBitmaps;
  raster_.glyphBitmapLimit = limit;
}

// The old mask goes first, so a failure leaves the context with no mask rather than the previous
// one.
int DrawContext::SetContextMask(Image* image, const DRect* rect, const SamplingOptions* options)
{
  mask_.ReleasePixels();
  if (!image)
    return 0;
  if (!image->HasPixels() || mask_.ShareFrom(*image).GetCode() != 0) {
    mask_.ReleasePixels();
    return 101;
  }
  // Without a rectangle the mask lies at the origin in its own size, so a 64 by 32 image covers 0,
  // 0, 64, 32.
  maskRect_ =
      rect ? *rect : DRect{0, 0, static_cast<double>(image->GetWidth()), static_cast<double>(image->GetHeight())};
  if (options) {
    maskOptions_ = *options;
  } else {
    maskOptions_ = SamplingOptions{};
    maskOptions_.interpolation = 1;
    maskOptions_.edgeMode = 2;
  }
  return 0;
}

bool DrawContext::SetDrawWindow(DrawWindowRecord& record)
{
  if (record.flags & kDrawWindowSetEnable)
    windowEnabled_ = record.enable;
  // Stored one lower because CountDrawCall increments before it compares: a counter of 5 is kept
  // as 4, and the next counted call becomes number 5. Reading adds the one back.
  if (record.flags & kDrawWindowSetCounter)
    windowCounter_ = record.counter - 1;
  if (record.flags & kDrawWindowSetRange) {
    windowFirst_ = record.first;
    windowLast_ = record.last;
  }
  if (record.flags & kDrawWindowGetEnable)
    record.enable = windowEnabled_;
  if (record.flags & kDrawWindowGetCounter)
    record.counter = windowCounter_ + 1;
  if (record.flags & kDrawWindowGetRange) {
    record.first = windowFirst_;
    record.last = windowLast_;
  }
  return true;
}

// Counts even while the window is disabled, so a call's number does not depend on that switch.
// Both ends of the range belong to it. A path that gets through to painting takes two numbers, one
// in FillPath or StrokePath and one before the paint: from a counter of 0 with the window 2 to 9,
// the first FillPath gets 1 and stops, and the next gets 2 and 3 and paints.
bool DrawContext::CountDrawCall()
{
  ++windowCounter_;
  return !windowEnabled_ || (windowCounter_ >= windowFirst_ && windowCounter_ <= windowLast_);
}

// The mask and blend pointers are borrowed from the context, so the result is good for one pass
// only and must not outlive a change of mask or blend.
PainterParams DrawContext::MakePainterParams(const SpanPainter* painter, Image* target) const
{
  PainterParams params;
  params.brushMatrix = brushMatrixInUse_ ? brush_ : device_;
  params.deviceRect = deviceRect_;
  params.deviceClip = deviceClip_;
  params.viewport = viewport_;
  params.maskRect = maskRect_;
  params.maskOptions = maskOptions_;
  params.target = target;
  // The parameters take a non-const image, so the const that this method puts on the member has to
  // be cast away.
  params.mask = mask_.HasPixels() ? const_cast<Image*>(&mask_) : nullptr;
  params.blend = painter == fillBrush_ ? fillBlend_.get() : penBlend_.get();
  return params;
}

// Points go through m first and the device matrix second.
Matrix3 DrawContext::DeviceMatrixAfter(const Matrix3* m) const
{
  Matrix3 M = device_;
  if (m)
    MatrixMultiply(&M, &device_, m);
  return M;
}

// In the user-unit case *regionMatrix may point at the caller's M, so M has to live as long as
// that pointer is used. An identity is reported as null.
PathSource* DrawContext::MakeStrokeSource(PathSource* source, const Matrix3& M, std::int32_t* mode,
                                          const Matrix3** regionMatrix) const
{
  if (!pen_.deviceUnits) {
    *mode = IsThinStroke(pen_, &M, raster_.oversampling) ? kRegionHairline : kRegionStroke;
    *regionMatrix = MatrixIsIdentity(&M) ? nullptr : &M;
    return CreateStrokeSource(source, *mode, pen_, *regionMatrix, raster_.tolerance, raster_.oversampling, false);
  }
  // A device-unit pen is laid out in device pixels: the source is taken
  // there first and the region needs no further matrix. Viewport, scale and
  // world matrix are never touched, so the stroke lands in the caller's
  // image whatever the scale.
  PathSource* device = CreateTransformStage(source, &M, false);
  if (!device)
    return nullptr;
  *mode = IsThinStroke(pen_, nullptr, raster_.oversampling) ? kRegionHairline : kRegionStroke;
  *regionMatrix = nullptr;
  // The points are already in device pixels, so the thin test and the stroke get no matrix; giving
  // them M would apply it twice.
  return CreateStrokeSource(device, *mode, pen_, nullptr, raster_.tolerance, raster_.oversampling, true);
}

// The call is counted before the brush and source are tested, so a fill with nothing to draw still
// uses up a number and reports success.
bool DrawContext::FillPath(PathSource* source, const Matrix3* m)
{
  if (!CountDrawCall() || !fillBrush_ || !source)
    return true;
  std::unique_ptr<PathSource, PathSourceReleaser> filtered(CreateFigureFilterStage(source, GetContextKind() != 1));
  if (!filtered)
    return false;
  const Matrix3 M = DeviceMatrixAfter(m);
  // The pen has a say in fills too: when IsThinStroke accepts it under M at the current
  // oversampling, the region is built in the thin mode.
  const std::int32_t mode = IsThinStroke(pen_, &M, raster_.oversampling) ? kRegionThin : kRegionFill;
  // Passes m and not M, because PaintPathSource puts the device matrix on itself.
  return PaintPathSource(filtered.get(), mode, fillBrush_, raster_.fillRule, m);
}

bool DrawContext::StrokePath(PathSource* source, const Matrix3* m)
{
  // A pen width closer to zero than a millionth strokes nothing, and that counts as success.
  if (!CountDrawCall() || !penBrush_ || std::fabs(pen_.width) < 1e-6 || !source)
    return true;
  const Matrix3 M = DeviceMatrixAfter(m);
  std::int32_t mode = kRegionStroke;
  const Matrix3* regionMatrix = nullptr;
  // M is declared ahead of the stroke source, and so outlives it, because regionMatrix may point
  // at M.
  std::unique_ptr<PathSource, PathSourceReleaser> stroke(MakeStrokeSource(source, M, &mode, &regionMatrix));
  if (!stroke)
    return false;
  // A null matrix means a device-unit pen or an M that is the identity; both go on to the paint
  // without a matrix below.
  if (regionMatrix)
    return PaintPathSource(stroke.get(), mode, penBrush_, 0, m);
  // Laid out in device pixels already: counted as the other paths are, and
  // painted without a matrix.
  if (!CountDrawCall())
    return true;
  return PaintSourceThrough(stroke.get(), mode, penBrush_, 0, nullptr);
}

bool DrawContext::PaintPathSource(PathSource* source, std::int32_t mode, SpanPainter* painter, std::int32_t fillRule,
                                  const Matrix3* m)
{
  if (!CountDrawCall())
    return true;
  const Matrix3 M = DeviceMatrixAfter(m);
  return PaintSourceThrough(source, mode, painter, fillRule, MatrixIsIdentity(&M) ? nullptr : &M);
}

CoverageRegion* DrawContext::ExportRegion(PathSource* source, std::int32_t mode, bool resolve, const Matrix3* M,
                                          bool clip)
{
  // An empty clip covers nothing; to the builders four zeros mean no clip.
  if (!source || (clip && ClipIsEmpty()))
    return nullptr;
  // The region is built in device pixels, where the device clip applies directly.
  CoverageRegionPtr region(
      BuildCoverageRegion(source, mode, &raster_, clip ? &deviceClip_ : nullptr, M, nullptr, false, nullptr));
  if (!region)
    return nullptr;
  // Moves the region by the viewport origin; PaintExportedRegion takes the same amount off again
  // before painting.
  region->Offset(viewport_.left, viewport_.top);
  // The resolved region replaces the built one, which is then released. If Resolve returns null,
  // the unresolved region is handed out.
  if (resolve) {
    CoverageRegion* resolved = region->Resolve(raster_.filterType, nullptr);
    if (resolved)
      region.reset(resolved);
  }
  return region.release();
}

// Follows the same filter, matrix and mode choice as FillPath, so the region matches what that
// would paint, but it needs no brush and is not counted by the draw window.
CoverageRegion* DrawContext::GetFillRegion(PathSource* source, bool resolve, const Matrix3* m, bool clip)
{
  if (!source)
    return nullptr;
  std::unique_ptr<PathSource, PathSourceReleaser> filtered(CreateFigureFilterStage(source, GetContextKind() != 1));
  if (!filtered)
    return nullptr;
  const Matrix3 M = DeviceMatrixAfter(m);
  const std::int32_t mode = IsThinStroke(pen_, &M, raster_.oversampling) ? kRegionThin : kRegionFill;
  return ExportRegion(filtered.get(), mode, resolve, MatrixIsIdentity(&M) ? nullptr : &M, clip);
}

// Shares MakeStrokeSource with StrokePath, so both build the same outline. The returned matrix
// goes straight to ExportRegion while M is still in scope.
CoverageRegion* DrawContext::GetStrokeRegion(PathSource* source, bool resolve, const Matrix3* m, bool clip)
{
  if (!source)
    return nullptr;
  const Matrix3 M = DeviceMatrixAfter(m);
  std::int32_t mode = kRegionStroke;
  const Matrix3* regionMatrix = nullptr;
  std::unique_ptr<PathSource, PathSourceReleaser> stroke(MakeStrokeSource(source, M, &mode, &regionMatrix));
  if (!stroke)
    return nullptr;
  return ExportRegion(stroke.get(), mode, resolve, regionMatrix, clip);
}

// Shifts the caller's region in place for the paint and back afterwards, whether or not the paint
// succeeds: with the viewport at left 100, an edge at 120 is painted at 20 and ends at 120 again.
// The region must not be read elsewhere meanwhile. A region takes one draw number, where a painted
// path takes two.
bool DrawContext::PaintExportedRegion(CoverageRegion* region, SpanPainter* painter)
{
  if (!CountDrawCall() || !region)
    return true;
  region->Offset(-viewport_.left, -viewport_.top);
  const bool painted = PaintRegion(painter, region, -1);
  region->Offset(viewport_.left, viewport_.top);
  return painted;
}

bool DrawContext::FillRegion(CoverageRegion* region)
{
  return PaintExportedRegion(region, fillBrush_);
}

bool DrawContext::StrokeRegion(CoverageRegion* region)
{
  return PaintExportedRegion(region, penBrush_);
}

// Sets the tolerance and fill rule 0 for this glyph only; both are put back even when drawing
// fails.
bool DrawContext::DrawGlyphOutline(PathSource* source, const Matrix3* matrix, double tolerance)
{
  if (!source)
    return true;
  const double previousTolerance = SetTolerance(tolerance);
  const std::int32_t previousRule = SetFillRule(0);
  // The source is read twice, by the fill and then by the stroke, so it must be able to start
  // over. The stroke comes second to lie on top, and is skipped if the fill fails; a missing fill
  // brush is no failure, so the stroke still follows.
  bool drawn = FillPath(source, matrix);
  if (drawn)
    drawn = StrokePath(source, matrix);
  SetFillRule(previousRule);
  SetTolerance(previousTolerance);
  return drawn;
}
