// The drawing engine reads no file, but every shape, dash pattern and matrix
// it is handed comes from its callers: here they come from the input. A path
// of moves, lines, curves, arcs and closes (coordinates that include 0, NaN,
// infinities and 1e300), a pen with dashes and a matrix go through the
// iterator, the flatten and dash stages, the pixel walks and the polygon
// scan converter into aliased and hairline rendering on a 64 x 64 image; then
// into coverage regions with every filter and oversampling (0, negative and
// 100 among them), run lists resolved from them, rectangle regions, and
// strokes with every join, cap kinds inside and outside 0..13, miter limits,
// widths (0, negative, 1e300) and device-unit pens. Last, a drawing context
// over the image takes the path and small images of every pixel format under
// world matrices from the input (singular, huge, NaN), viewports and scales,
// a clip, pens in both units, fills, strokes, rectangles, masks, blits and
// images drawn one to one, resampled and through the brush.
// Inputs of odd length run on the plain rows, the others on the SIMD rows.
// Whatever the input: no crash, no hang, no leak, no write outside the image,
// and no pixel outside the context's clip changed by it.
#include "imaging/core/Image.h"
#include "imaging/draw/AntiAliasedRaster.h"
#include "imaging/draw/BezierCurves.h"
#include "imaging/draw/CoverageRegion.h"
#include "imaging/draw/EdgeTable.h"
#include "imaging/draw/ImageDrawContext.h"
#include "imaging/draw/Path.h"
#include "imaging/draw/PathSource.h"
#include "imaging/draw/PathStages.h"
#include "imaging/draw/RasterParams.h"
#include "imaging/draw/SpanPainter.h"
#include "imaging/draw/StrokeStages.h"
#include "imaging/pixel/FormatConversion.h"
#include "imaging/pixel/ProcessorVariant.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr int kSize = 64;
constexpr int kMaxOps = 48;
constexpr int kMaxPolygon = 4096;

using PathPtr = std::unique_ptr<Path, PathReleaser>;
using SourcePtr = std::unique_ptr<PathSource, PathSourceReleaser>;
using PainterPtr = std::unique_ptr<SpanPainter, SpanPainterReleaser>;

class Input {
public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool Empty() const { return at_ >= size_; }

  // Mostly coordinates near the image; now and then the values that break
  // arithmetic.
  double Number()
  {
    static const double kSpecial[] = {0.0,
                                      std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      1e300,
                                      -1e300,
                                      1e-300,
                                      32.5};
    const std::uint8_t selector = Byte();
    if (selector < 8)
      return kSpecial[selector];
    if (selector < 16) {
      double raw = 0;
      std::uint8_t bytes[8];
      for (std::uint8_t& b : bytes)
        b = Byte();
      std::memcpy(&raw, bytes, sizeof raw);
      return raw;
    }
    const auto value = static_cast<std::int16_t>(Byte() | Byte() << 8);
    return value / 256.0;
  }
  DPoint Point() { return DPoint{Number(), Number()}; }

private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Collects the walked points of the source as one polygon.
class PolygonSink final : public PathVisitor {
public:
  bool MoveTo(const DPoint& p, const Matrix3* m) override
  {
    PathVisitor::MoveTo(p, m);
    return Add(p);
  }
  bool LineTo(const DPoint& p, const Matrix3*) override
  {
    current_ = p;
    return Add(p);
  }
  std::vector<DPoint> points;

private:
  bool Add(const DPoint& p)
  {
    if (points.size() >= kMaxPolygon)
      return false;
    points.push_back(p);
    return true;
  }
};

// Forwards to a sink and stops the walk after a bounded number of calls: a
// fine dash pattern may cut a long figure into a million pieces, which the
// engine allows, but each input must stay quick.
class BoundedVisitor final : public PathVisitor {
public:
  explicit BoundedVisitor(PathVisitor& sink) : sink_(sink) {}
  bool Begin() override { return sink_.Begin(); }
  bool End() override { return sink_.End(); }
  bool MoveTo(const DPoint& p, const Matrix3* m) override
  {
    PathVisitor::MoveTo(p, m);
    return ++calls_ < kMaxCalls && sink_.MoveTo(p, m);
  }
  bool LineTo(const DPoint& p, const Matrix3* m) override
  {
    current_ = p;
    return ++calls_ < kMaxCalls && sink_.LineTo(p, m);
  }

private:
  static constexpr int kMaxCalls = 50000;
  PathVisitor& sink_;
  int calls_ = 0;
};

// Hands out the first batches of a source and then ends: a stroke of huge
// coordinates makes round joins of huge radius, each flattened to the full
// depth, which the engine allows but which would only slow the search.
class BoundedSource final : public PathSource {
public:
  explicit BoundedSource(PathSource* source) : source_(source) {}
  bool Reset() override
  {
    batches_ = 0;
    return source_->Reset();
  }
  bool NextBatch(const PathItem** items, int* count) override
  {
    if (++batches_ > kMaxBatches) {
      *items = nullptr;
      *count = 0;
      return false;
    }
    return source_->NextBatch(items, count);
  }
  bool IsEmpty() const override { return source_->IsEmpty(); }
  const FigureInfo* GetFigureInfo() const override { return source_->GetFigureInfo(); }

private:
  static constexpr int kMaxBatches = 400;
  PathSource* source_;
  int batches_ = 0;
};

class CountingFit final : public BezierFitSink {
public:
  bool AddCubic(const DPoint*) override { return ++count < 10000; }
  int count = 0;
};

// A solid painter begun over the whole image, its clip wider than the
// image; null when it cannot be made.
PainterPtr BeginPainter(Image& target, std::uint32_t color)
{
  PainterPtr painter(NewSolidPainter(color));
  if (!painter)
    return nullptr;
  PainterParams params;
  params.target = &target;
  params.deviceRect = RECT{0, 0, kSize, kSize};
  params.deviceClip = RECT{-10, -10, kSize + 10, kSize + 10};
  if (!painter->Begin(params))
    return nullptr;
  return painter;
}

void Render(Image& target, const EdgeTable& table, std::uint32_t color)
{
  PainterPtr painter = BeginPainter(target, color);
  if (!painter)
    return;
  if (table.renderMode == kRenderHairline)
    RenderHairlineTable(table, *painter);
  else
    RenderAliasedTable(table, *painter);
  painter->End();
}

void Paint(Image& target, const CoverageRegion* region, std::int32_t filter, std::uint32_t color)
{
  PainterPtr painter = region ? BeginPainter(target, color) : nullptr;
  if (!painter)
    return;
  region->Render(*painter, filter);
  painter->End();
}

// A region of the source, painted, then resolved into runs and painted again.
void Fill(Image& target, PathSource* source, std::int32_t mode, const RasterParams& params, const RECT* clip,
          const Matrix3* matrix)
{
  RECT bounds;
  RegionStatus status = kRegionFailed;
  CoverageRegionPtr region(BuildCoverageRegion(source, mode, &params, clip, matrix, &bounds, true, &status));
  if ((region != nullptr) != (status == kRegionMade))
    __builtin_trap();
  Paint(target, region.get(), params.filterType, 0xC0208040);
  if (!region)
    return;
  CoverageRegionPtr runs(region->Resolve(params.filterType, &status));
  Paint(target, runs.get(), params.filterType, 0x80402080);
  if (runs)
    runs->HitTest(7, 9);
}

void Walk(Image& target, PathSource* source, const Matrix3* matrix, RasterParams params, std::int32_t mode,
          const RECT* clip)
{
  EdgeTable* raw = nullptr;
  auto sink = CreateEdgeSink(&raw, mode, &params, DRect{-2, -2, kSize + 2, kSize + 2}, clip, true);
  if (!sink)
    return;
  EdgeTablePtr table(raw);
  BoundedVisitor bounded(*sink);
  WalkPathSource(source, bounded, matrix);
  Render(target, *table, mode == kRenderHairline ? 0xFF000000 : 0x80FF8000);
}

// A small image of the format, its bytes from the input.
Image SmallImage(Input& in)
{
  Image image;
  const std::int32_t format = in.Byte() % 9;
  const int width = 1 + in.Byte() % 9;
  const int height = 1 + in.Byte() % 9;
  if (image.Create(width, height, format, nullptr, nullptr, -1).GetCode() != 0)
    return Image();
  const int rowBytes = (width * PixelFormat::GetBitsPerPixel(format) + 7) / 8;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = nullptr;
    if (image.GetRow(&row, y).GetCode() != 0)
      continue;
    for (int i = 0; i < rowBytes; ++i)
      row[i] = in.Byte();
  }
  return image;
}

RECT SmallRect(Input& in)
{
  const auto v = [&] { return static_cast<LONG>(static_cast<std::int8_t>(in.Byte())); };
  return RECT{v(), v(), v(), v()};
}

std::vector<std::uint8_t> Bytes(Image& image)
{
  std::vector<std::uint8_t> out;
  for (int y = 0; y < image.GetHeight(); ++y) {
    std::uint8_t* row = nullptr;
    if (image.GetRow(&row, y).GetCode() == 0)
      out.insert(out.end(), row, row + image.GetWidth() * 3);
  }
  return out;
}

// The context's part: its state from the input, then a run of drawing
// calls; whatever it drew stays inside its clip.
void DriveContext(Input& in, PathSource* source)
{
  Image canvas;
  if (canvas.CreateBgr24(kSize, kSize, nullptr).GetCode() != 0)
    return;
  ImageDrawContext context(PixelFormat::Bgr24);
  if (context.AttachImage(canvas) != 0)
    return;
  // Viewports whose device size stays small; scales that are not numbers
  // are refused by the context itself.
  if (in.Byte() & 1) {
    static const double kScale[] = {1, 2, 0.5, 0, -1, std::numeric_limits<double>::quiet_NaN(), 1e300, 1.7};
    const double scale = kScale[in.Byte() % 8];
    const RECT view = SmallRect(in);
    const double width = (view.right - view.left) * scale;
    const double height = (view.bottom - view.top) * scale;
    if (!(std::fabs(width) < 200 && std::fabs(height) < 200) ||
        context.SetViewport(view.left, view.top, view.right, view.bottom, scale) != 0)
      context.SetViewport(0, 0, kSize, kSize, 1.0);
  }
  Image* target = context.GetTargetImage();
  if (!target || target->GetViewFormat() != PixelFormat::Bgr24)
    return;
  if (in.Byte() & 1) {
    Matrix3 world;
    MatrixSetIdentity(&world);
    for (int i = 0; i < 6; ++i)
      world.m[i] = in.Number();
    context.SetWorldMatrix(&world);
  }
  if (in.Byte() & 1) {
    const RECT clip = SmallRect(in);
    context.SetClipRect(&clip);
  }
  static const double kPen[] = {0, -1, 0.3, 0.5, 1, 3, 20, 1e300};
  context.SetPenWidth(kPen[in.Byte() % 8], in.Byte() & 1);
  context.SetFillOpacity(in.Byte());
  context.SetPenOpacity(in.Byte());
  context.SetOversampling(static_cast<std::int8_t>(in.Byte()));
  context.SetLineJoin(in.Byte() % 3);

  const RECT device = context.MapToDevice(context.GetClipRect());
  const std::vector<std::uint8_t> before = Bytes(*target);

  // Strokes only of figures a picture could hold: far ones (and pens of
  // 1e300) are walked by the other parts above, and here would only slow
  // the search.
  DRect extent{};
  const Matrix3& world = context.GetDeviceMatrix();
  const bool modest = source && GetPathSourceBounds(source, &world, &extent) && std::fabs(extent.left) < 4096 &&
                      std::fabs(extent.top) < 4096 && std::fabs(extent.right) < 4096 &&
                      std::fabs(extent.bottom) < 4096 && std::fabs(context.GetPen().width) < 100;
  FormatConversion copy;
  for (int op = 0; op < 8 && !in.Empty(); ++op) {
    switch (in.Byte() % 10) {
    case 0:
      context.FillPath(source, nullptr);
      break;
    case 1:
      if (modest)
        context.StrokePath(source, nullptr);
      break;
    case 2: {
      const RECT rect = SmallRect(in);
      context.FillRect(in.Byte() & 1 ? &rect : nullptr);
      break;
    }
    case 3: {
      Image image = SmallImage(in);
      const DRect destination{in.Number(), in.Number(), in.Number(), in.Number()};
      const int mode = static_cast<int>(in.Byte() % 6) - 1;
      context.DrawImage(image, destination, mode, in.Byte() % 5, nullptr);
      break;
    }
    case 4: {
      Image image = SmallImage(in);
      const RECT to = SmallRect(in);
      const RECT from = SmallRect(in);
      context.BlitImageRows(copy, in.Byte() & 1 ? &to : nullptr, image, in.Byte() & 1 ? &from : nullptr);
      break;
    }
    case 5: {
      Image image = SmallImage(in);
      const RECT to = SmallRect(in);
      const RECT from = SmallRect(in);
      SamplingOptions options;
      options.interpolation = in.Byte() % 4;
      options.edgeMode = in.Byte() % 5;
      context.BlitImage(copy, &to, image, &from, &options, 0);
      break;
    }
    case 6: {
      Image image = SmallImage(in);
      Matrix3 m;
      MatrixSetIdentity(&m);
      for (int i = 0; i < 6; ++i)
        m.m[i] = in.Number();
      context.DrawImageTransformed(copy, nullptr, image, m, nullptr);
      break;
    }
    case 7: {
      Image image = SmallImage(in);
      const DPoint at = in.Point();
      if (in.Byte() & 1)
        context.FillImageMask(image, at);
      else
      {
        // A glyph's device rectangle: whole pixels in a range that cannot overflow.
        const auto whole = [](double v) {
          return std::isfinite(v) ? static_cast<std::int32_t>(std::lround(std::clamp(v, -1e6, 1e6))) : 0;
        };
        const std::int32_t left = whole(at.x), top = whole(at.y);
        context.DrawGlyphBitmap(image, RECT{left, top, left + image.GetWidth(), top + image.GetHeight()});
      }
      break;
    }
    case 8:
      if (in.Byte() & 1)
        context.Save();
      else
        context.Restore();
      break;
    default: {
      CoverageRegionPtr region(context.GetFillRegion(source, in.Byte() & 1, nullptr, in.Byte() & 1));
      context.FillRegion(region.get());
      break;
    }
    }
  }
  const std::vector<std::uint8_t> after = Bytes(*target);
  if (after.size() != before.size())
    __builtin_trap();
  for (int y = 0; y < target->GetHeight(); ++y)
    for (int x = 0; x < target->GetWidth(); ++x) {
      const bool inside = x >= device.left && x < device.right && y >= device.top && y < device.bottom;
      const std::size_t at = (static_cast<std::size_t>(y) * target->GetWidth() + x) * 3;
      if (!inside && std::memcmp(&before[at], &after[at], 3) != 0)
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  // Inputs of odd length take the plain rows, which this machine's SIMD
  // rows would otherwise leave unfuzzed; both must give the same pixels.
  const ScopedProcessorVariantMode variant(size % 2 ? kProcessorVariantNever : kProcessorVariantProbe);
  Input in(data, size);
  const int fillRule = in.Byte() & 1;
  // Oversampling from -128 to 127: the engine must hold it to its range.
  const int oversampling = static_cast<int>(in.Byte()) - 128;
  const double tolerance = in.Number();

  PenState pen;
  const int dashCount = in.Byte() % 6;
  double dashes[6];
  for (int i = 0; i < dashCount; ++i)
    dashes[i] = in.Number();
  pen.SetDashes(dashCount ? dashes : nullptr, dashCount, in.Number());

  Matrix3 matrix;
  MatrixSetIdentity(&matrix);
  const bool withMatrix = in.Byte() & 1;
  if (withMatrix)
    for (int i = 0; i < 6; ++i)
      matrix.m[i] = in.Number();

  // The region and stroke parameters.
  static const int kOversampling[] = {0, -3, 1, 2, 3, 4, 16, 100};
  RasterParams region;
  region.filterType = in.Byte() % 8;
  region.oversampling = kOversampling[in.Byte() % 8];
  region.fillRule = fillRule;
  PenState stroke;
  stroke.joinKind = in.Byte() % 4;
  for (CapEntry& cap : stroke.caps)
    cap = CapEntry{static_cast<std::int8_t>(in.Byte()) % 16, in.Number(), in.Number()};
  stroke.miterLimit = in.Number();
  static const double kWidth[] = {0, -1, 1e300, 0.3, 1, 3};
  const std::uint8_t widthChoice = in.Byte();
  stroke.width = widthChoice < 6 ? kWidth[widthChoice] : in.Number();
  stroke.deviceUnits = in.Byte() & 1;
  // A pattern far finer than a pixel cuts a figure into a million pieces,
  // which the engine allows but which would only slow the search.
  double sum = 0;
  for (int i = 0; i < dashCount; ++i)
    sum += std::fabs(dashes[i]);
  if (dashCount && sum >= 0.5)
    stroke.SetDashes(dashes, dashCount, pen.GetDashOffset());

  PathPtr path(NewPath());
  if (!path)
    return 0;
  for (int op = 0; op < kMaxOps && !in.Empty(); ++op) {
    // 0xFF ends the path early, so that what follows reaches the later parts.
    const std::uint8_t kind = in.Byte();
    if (kind == 0xFF)
      break;
    switch (kind % 6) {
    case 0:
      path->MoveTo(in.Point(), nullptr);
      break;
    case 1:
      path->LineTo(in.Point(), nullptr);
      break;
    case 2: {
      const DPoint c = in.Point();
      path->QuadTo(c, in.Point(), nullptr);
      break;
    }
    case 3: {
      const DPoint c1 = in.Point();
      const DPoint c2 = in.Point();
      path->CubicTo(c1, c2, in.Point(), nullptr);
      break;
    }
    case 4: {
      const DPoint radii = in.Point();
      const double rotation = in.Number();
      const std::uint8_t flags = in.Byte();
      path->ArcTo(radii, rotation, flags & 1, flags & 2, in.Point(), nullptr);
      break;
    }
    default:
      path->Close(nullptr);
      break;
    }
  }

  Image target;
  if (target.CreateBgr24(kSize, kSize, nullptr).GetCode() != 0)
    return 0;
  const Matrix3* m = withMatrix ? &matrix : nullptr;

  SourcePtr iterator(NewPathIterator(path.get()));
  if (!iterator)
    return 0;
  SourcePtr flat(NewFlattenStage(iterator.get(), tolerance, m, false));
  SourcePtr dashed(flat ? NewDashStage(flat.get(), pen, false) : nullptr);
  if (!dashed)
    return 0;

  RasterParams params;
  params.oversampling = oversampling;
  params.fillRule = fillRule;
  const RECT clip{4, 4, 59, 59};
  Walk(target, dashed.get(), m, params, kRenderHairline, &clip);
  params.oversampling = 1;
  Walk(target, flat.get(), m, params, kRenderAliased, nullptr);

  PolygonSink polygon;
  BoundedVisitor boundedPolygon(polygon);
  WalkPathSource(flat.get(), boundedPolygon, nullptr);
  const int count = static_cast<int>(polygon.points.size());
  if (count > 0) {
    // Cut to the image, as every caller cuts to its device: a table of far
    // coordinates is refused or bounded, but would only slow the search.
    const RECT device{0, 0, kSize, kSize};
    EdgeTablePtr table(
        ScanConvertTransformedPolygon(polygon.points.data(), count, m, &device, fillRule, oversampling, true));
    if (table)
      Render(target, *table, 0xFF0000FF);
    CountingFit fit;
    FitBezierCurve(fit, polygon.points.data(), std::min(count, 256), 0.01);
  }

  // Regions: every mode, the filter and oversampling from the input; the
  // clip keeps each table to the image.
  const RECT regionClip{-1, -1, kSize, kSize};
  Fill(target, iterator.get(), in.Byte() % 4, region, &regionClip, m);
  const DRect rect{in.Number(), in.Number(), in.Number(), in.Number()};
  CoverageRegionPtr rectangle(BuildRectRegion(rect, &region, &regionClip, m, true));
  Paint(target, rectangle.get(), region.filterType, 0xFF00FF00);

  // Strokes: thin ones on the hairline path, others outlined; a device-unit
  // pen strokes the transformed source with no matrix.
  RasterParams strokeParams = region;
  strokeParams.fillRule = 0;
  const bool thin = IsThinStroke(stroke, m, region.oversampling);
  PathSource* head = iterator.get();
  SourcePtr transformed;
  const Matrix3* strokeMatrix = m;
  if (stroke.deviceUnits) {
    transformed.reset(CreateTransformStage(iterator.get(), m, false));
    head = transformed.get();
    strokeMatrix = nullptr;
  }
  // Dashes only where the figures are of a size a picture has: a line of
  // 1e300 cut into dashes is a million pieces, each stroked twice.
  DRect extent{};
  const bool modest = head && GetPathSourceBounds(head, strokeMatrix, &extent) && std::fabs(extent.left) < 4096 &&
                      std::fabs(extent.top) < 4096 && std::fabs(extent.right) < 4096 && std::fabs(extent.bottom) < 4096;
  if (!modest)
    stroke.SetDashes(nullptr, 0, 0);
  const double strokeTolerance = std::isfinite(tolerance) ? std::max(std::fabs(tolerance), 0.01) : 0.05;
  if (head) {
    SourcePtr outline(CreateStrokeSource(head, thin ? kRegionHairline : kRegionStroke, stroke, strokeMatrix,
                                         strokeTolerance, region.oversampling, false));
    if (outline) {
      BoundedSource bounded(outline.get());
      Fill(target, &bounded, thin ? kRegionHairline : kRegionStroke, strokeParams, &regionClip, strokeMatrix);
    }
  }

  DPoint arc[kArcToCubicsMaxPoints];
  ArcToCubics(arc, tolerance, in.Number(), m);

  DriveContext(in, iterator.get());
  return 0;
}
