#include "imaging/draw/CoverageRegion.h"

#include "imaging/draw/AntiAliasedRaster.h"
#include "imaging/draw/CurveFlattening.h"
#include "imaging/draw/DrawAllocation.h"
#include "imaging/draw/EdgeTable.h"
#include "imaging/draw/Path.h"
#include "imaging/draw/PathGeometry.h"
#include "imaging/draw/PathSource.h"
#include "imaging/draw/RasterParams.h"
#include "imaging/draw/RunListRegion.h"
#include "imaging/draw/SpanSink.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

namespace {

void Report(RegionStatus* status, RegionStatus value)
{
  if (status)
    *status = value;
}

bool IsNoClip(const RECT* clip)
{
  return !clip || (clip->left == 0 && clip->top == 0 && clip->right == 0 && clip->bottom == 0);
}

double ClampCoordinate(double v)
{
  return std::clamp(v, -kMaxDeviceCoordinate, kMaxDeviceCoordinate);
}

DRect ClampDRect(const DRect& r)
{
  return DRect{ClampCoordinate(r.left), ClampCoordinate(r.top), ClampCoordinate(r.right), ClampCoordinate(r.bottom)};
}

std::uint8_t CoverageOf(double fraction)
{
  return static_cast<std::uint8_t>(std::clamp(std::rint(fraction * 255), 0.0, 255.0));
}

} // namespace

bool CoverageRegion::HitTest(int x, int y) const
{
  return IntersectsRect(RECT{x, y, x + 1, y + 1});
}

// ---------------------------------------------------------------------------
// EdgeListRegion

EdgeListRegion::~EdgeListRegion()
{
  FreeEdgeTable(table_);
}

bool EdgeListRegion::Render(SpanSink& sink, std::int32_t filterType) const
{
  return RenderEdgeTable(table_, sink, filterType);
}

CoverageRegion* EdgeListRegion::Resolve(std::int32_t filterType, RegionStatus* status) const
{
  return EdgeTableToRunList(table_, filterType, status);
}

RECT EdgeListRegion::GetBounds() const
{
  return table_ ? EdgeTableBounds(*table_) : RECT{0, 0, 0, 0};
}

void EdgeListRegion::Offset(int dx, int dy)
{
  if (table_)
    OffsetEdgeTable(*table_, dx, dy);
}

// ---------------------------------------------------------------------------
// RectangleRegion

RectangleRegion::RectangleRegion(const DRect& rect, std::int32_t oversampling, const RECT* clip)
    : rect_(rect), oversampling_(oversampling)
{
  const DRect held = ClampDRect(rect_);
  RoundDRectOut(&bounds_, &held);
  if (!IsNoClip(clip)) {
    clipped_ = true;
    clip_ = RECT{clip->left, clip->top, clip->right + 1, clip->bottom + 1};
  }
}

CoverageRegion* RectangleRegion::Resolve(std::int32_t, RegionStatus* status) const
{
  Report(status, kRegionEmpty);
  return nullptr;
}

void RectangleRegion::Offset(int dx, int dy)
{
  rect_.left += dx;
  rect_.right += dx;
  rect_.top += dy;
  rect_.bottom += dy;
  const DRect held = ClampDRect(rect_);
  RoundDRectOut(&bounds_, &held);
}

bool RectangleRegion::IntersectsRect(const RECT& rect) const
{
  RECT overlap;
  return IntersectRect(&overlap, &bounds_, &rect) != FALSE;
}

namespace {

// The pixels one axis of a rectangle covers: an optional partial first
// pixel, whole ones, an optional partial last pixel, each with its fraction.
struct AxisCover {
  double firstFraction = 0; // 0: none
  std::int64_t first = 0;
  std::int64_t wholeStart = 0;
  std::int64_t wholeEnd = 0; // exclusive
  double lastFraction = 0;   // 0: none
  std::int64_t last = 0;
};

AxisCover CoverAxis(double low, double high)
{
  AxisCover c;
  const double lowPixel = std::floor(low + 1e-6);
  const double innerStart = std::ceil(low);
  const double innerEnd = std::floor(high);
  if (innerStart > innerEnd) {
    // Both edges inside one pixel: its fraction is the extent itself, not
    // one fraction from each edge painted twice.
    c.first = static_cast<std::int64_t>(lowPixel);
    c.firstFraction = high - low;
    c.wholeStart = c.wholeEnd = c.first + 1;
    return c;
  }
  const double firstFraction = 1 - (low - lowPixel);
  if (std::fabs(firstFraction - 1) >= 1e-6) {
    c.first = static_cast<std::int64_t>(lowPixel);
    c.firstFraction = firstFraction;
  }
  c.wholeStart = static_cast<std::int64_t>(innerStart);
  c.wholeEnd = static_cast<std::int64_t>(innerEnd);
  const double lastFraction = high - innerEnd;
  if (std::fabs(lastFraction) >= 1e-6) {
    c.last = c.wholeEnd;
    c.lastFraction = lastFraction;
  }
  return c;
}

} // namespace

bool RectangleRegion::Render(SpanSink& sink, std::int32_t) const
{
  const DRect r = ClampDRect(rect_);
  if (!(r.right > r.left) || !(r.bottom > r.top))
    return true;
  const AxisCover columns = CoverAxis(r.left, r.right);
  const AxisCover rows = CoverAxis(r.top, r.bottom);
  // Only what lies inside the clip is walked: a huge rectangle costs its
  // visible part.
  const std::int64_t minX = clipped_ ? clip_.left : INT32_MIN;
  const std::int64_t maxX = clipped_ ? clip_.right : INT32_MAX;
  const std::int64_t minY = clipped_ ? clip_.top : INT32_MIN;
  const std::int64_t maxY = clipped_ ? clip_.bottom : INT32_MAX;

  auto paintRow = [&](std::int64_t y, double fraction) {
    if (y < minY || y >= maxY)
      return;
    const int row = static_cast<int>(y);
    if (columns.firstFraction > 0 && columns.first >= minX && columns.first < maxX)
      sink.PaintSolidSpan(static_cast<int>(columns.first), row, CoverageOf(columns.firstFraction * fraction), 1);
    const std::int64_t start = std::max(columns.wholeStart, minX);
    const std::int64_t end = std::min(columns.wholeEnd, maxX);
    if (end > start)
      sink.PaintSolidSpan(static_cast<int>(start), row, CoverageOf(fraction), static_cast<int>(end - start));
    if (columns.lastFraction > 0 && columns.last >= minX && columns.last < maxX)
      sink.PaintSolidSpan(static_cast<int>(columns.last), row, CoverageOf(columns.lastFraction * fraction), 1);
  };
  if (rows.firstFraction > 0)
    paintRow(rows.first, rows.firstFraction);
  const std::int64_t start = std::max(rows.wholeStart, minY);
  const std::int64_t end = std::min(rows.wholeEnd, maxY);
  for (std::int64_t y = start; y < end; ++y)
    paintRow(y, 1.0);
  if (rows.lastFraction > 0)
    paintRow(rows.last, rows.lastFraction);
  return true;
}

// ---------------------------------------------------------------------------
// EdgeBuilder

EdgeBuilder::EdgeBuilder(EdgeTable& table) : table_(table), scale_(table.oversampling) {}

bool EdgeBuilder::MoveTo(const DPoint& point, const Matrix3* matrix)
{
  return PathVisitor::MoveTo(point, matrix);
}

bool EdgeBuilder::LineTo(const DPoint& point, const Matrix3* matrix)
{
  DPoint a = current_;
  DPoint b = point;
  current_ = point;
  if (matrix) {
    MatrixTransformPoint(matrix, &a);
    MatrixTransformPoint(matrix, &b);
  }
  a = DPoint{a.x * scale_, a.y * scale_};
  b = DPoint{b.x * scale_, b.y * scale_};
  complete_ &= AppendPolygonEdge(table_, a, b, table_.top, table_.bottom);
  return true;
}

double EdgeBuilder::GetTolerance() const
{
  return GetDefaultTolerance() / std::max(1, table_.requestedOversampling);
}

void EdgeBuilder::SetRenderMode(std::int32_t mode)
{
  table_.renderMode = mode;
}

// ---------------------------------------------------------------------------
// Builders

namespace {

// One walk of a source for a filled or stroked region: the bounds are taken
// from the lines a walk at the thread's tolerance sees, and the edges from
// the finer lines the builder's tolerance gives (each curve is halved once
// for both), kept as device points until the table for those bounds exists
// and then handed to the builder. A stroke pipeline so runs once per region
// instead of twice.
class OutlineRecorder final : public PathVisitor, private TwoFlatteningsSink {
public:
  OutlineRecorder(const Matrix3* matrix, int oversampling) : matrix_(matrix), oversampling_(oversampling)
  {
    // A first line without a move starts at the origin, as for any visitor.
    Keep(Device(DPoint{0, 0}), true);
  }
  ~OutlineRecorder() override
  {
    if (points_ != inlinePoints_)
      FreeAllocation(points_);
  }

  bool MoveTo(const DPoint& point, const Matrix3* matrix) override
  {
    PathVisitor::MoveTo(point, matrix);
    const DPoint p = Device(point);
    AddBound(p);
    return Keep(p, true);
  }
  bool LineTo(const DPoint& point, const Matrix3*) override
  {
    current_ = point;
    const DPoint p = Device(point);
    AddBound(p);
    return Keep(p, false);
  }
  // As the base's curves, at both tolerances.
  bool QuadTo(const DPoint& control, const DPoint& end, const Matrix3* matrix) override
  {
    const DPoint start = current_;
    if (!FlattenQuadraticTwice(*this, start, control, end, matrix, GetTolerance(), GetDefaultTolerance()))
      return false;
    return LineTo(end, matrix);
  }
  bool CubicTo(const DPoint& control1, const DPoint& control2, const DPoint& end, const Matrix3* matrix) override
  {
    const DPoint start = current_;
    if (!FlattenCubicTwice(*this, start, control1, control2, end, matrix, GetTolerance(), GetDefaultTolerance()))
      return false;
    return LineTo(end, matrix);
  }
  bool ArcTo(const DPoint& radii, double rotationDegrees, bool largeArc, bool sweep, const DPoint& end,
             const Matrix3* matrix) override
  {
    if (!(std::fabs(radii.x * radii.y) >= kFlatArcArea))
      return LineTo(end, matrix);
    double startAngle = 0;
    double sweepAngle = 0;
    Matrix3 arcMatrix;
    if (ArcCenterFromEndpoints(current_, end, radii, rotationDegrees, largeArc, sweep, &startAngle, &sweepAngle,
                               &arcMatrix) &&
        !FlattenArcTwice(*this, startAngle, sweepAngle, arcMatrix, matrix, GetTolerance() * 0.5,
                         GetDefaultTolerance() * 0.5))
      return false;
    return LineTo(end, matrix);
  }
  // The builder's tolerance.
  double GetTolerance() const override { return GetDefaultTolerance() / oversampling_; }

  // All zero when no point came.
  DRect GetBounds() const { return any_ ? bounds_ : DRect{0, 0, 0, 0}; }
  bool IsShort() const { return short_; }

  // The kept edges into the table, its rows sorted; false when a row could
  // not grow.
  bool AddEdges(EdgeTable& table) const
  {
    // The points are in device units already: the builder takes them
    // without a matrix. A few long edges that each cross most rows (a star,
    // a polygon) go in together, a row at a time, with the same crossings
    // in the same order.
    const double scale = table.oversampling;
    if (const int edges = FewLongEdges(scale)) {
      auto scaled = [scale](const DPoint& p) { return DPoint{p.x * scale, p.y * scale}; };
      DPoint from[kFewEdges];
      DPoint to[kFewEdges];
      int n = 0;
      for (std::size_t i = 1; i < count_; ++i)
        if (!moves_[i]) {
          from[n] = scaled(points_[i - 1]);
          to[n] = scaled(points_[i]);
          ++n;
        }
      const bool complete = AppendPolygonEdges(table, from, to, edges, table.top, table.bottom);
      SortEdgeRows(table);
      return complete;
    }
    // Otherwise each figure's lines in turn, as an EdgeBuilder given the
    // moves and lines would add them.
    bool complete = true;
    for (std::size_t start = 0; start < count_;) {
      std::size_t end = start + 1;
      while (end < count_ && !moves_[end])
        ++end;
      complete &= AppendPolyline(table, points_ + start, end - start, scale, table.top, table.bottom);
      start = end;
    }
    SortEdgeRows(table);
    return complete;
  }

private:
  static constexpr int kFewEdges = 64;

  // The number of edges when there are at most kFewEdges of them and their
  // rows (at the scale) add up to many times the rows the outline spans, so
  // that each row is crossed by several edges; 0 otherwise.
  int FewLongEdges(double scale) const
  {
    int edges = 0;
    double rows = 0;
    double top = points_[0].y;
    double bottom = top;
    for (std::size_t i = 1; i < count_; ++i) {
      const double y = points_[i].y;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      if (moves_[i])
        continue;
      if (++edges > kFewEdges)
        return 0;
      rows += std::fabs(y - points_[i - 1].y);
    }
    const double span = (bottom - top) * scale;
    return span >= 256 && rows * scale >= 2 * span ? edges : 0;
  }

  bool FineTo(const DPoint& point) override
  {
    current_ = point;
    return Keep(Device(point), false);
  }
  bool CoarseTo(const DPoint& point) override
  {
    AddBound(Device(point));
    return true;
  }

  DPoint Device(DPoint p) const
  {
    if (matrix_)
      MatrixTransformPoint(matrix_, &p);
    return p;
  }
  // The comparisons keep the first value when the other is not a number,
  // as the bounds walk's do.
  void AddBound(const DPoint& p)
  {
    if (!any_) {
      bounds_ = DRect{p.x, p.y, p.x, p.y};
      any_ = true;
      return;
    }
    bounds_.left = std::min(bounds_.left, p.x);
    bounds_.top = std::min(bounds_.top, p.y);
    bounds_.right = std::max(bounds_.right, p.x);
    bounds_.bottom = std::max(bounds_.bottom, p.y);
  }
  bool Keep(const DPoint& p, bool move)
  {
    if (count_ == capacity_ && !Grow()) {
      short_ = true;
      return false;
    }
    points_[count_] = p;
    moves_[count_] = move;
    ++count_;
    return true;
  }
  bool Grow()
  {
    const std::size_t capacity = capacity_ * 2;
    // The points and after them their move flags, in one block.
    auto* grown = static_cast<DPoint*>(TryAllocate(capacity * (sizeof(DPoint) + sizeof(bool))));
    if (!grown)
      return false;
    bool* grownMoves = reinterpret_cast<bool*>(grown + capacity);
    std::copy(points_, points_ + count_, grown);
    std::copy(moves_, moves_ + count_, grownMoves);
    if (points_ != inlinePoints_)
      FreeAllocation(points_);
    points_ = grown;
    moves_ = grownMoves;
    capacity_ = capacity;
    return true;
  }

  const Matrix3* matrix_;
  int oversampling_;
  DRect bounds_{};
  bool any_ = false;
  bool short_ = false;
  // Kept apart from the points, the flags leave each figure's points one
  // array for the table.
  DPoint inlinePoints_[256];
  bool inlineMoves_[256];
  DPoint* points_ = inlinePoints_;
  bool* moves_ = inlineMoves_;
  std::size_t count_ = 0;
  std::size_t capacity_ = std::size(inlinePoints_);
};

} // namespace

CoverageRegion* BuildCoverageRegion(PathSource* source, std::int32_t mode, const RasterParams* params, const RECT* clip,
                                    const Matrix3* matrix, RECT* outBounds, bool poolAllowed, RegionStatus* status)
{
  Report(status, kRegionEmpty);
  if (outBounds)
    *outBounds = RECT{0, 0, 0, 0};
  if (!params)
    params = &GetDefaultRasterParams();
  if (!source)
    return nullptr;

  const int oversampling = std::max(1, params->oversampling);
  const bool pixelWalk = mode == kRegionThin || mode == kRegionHairline;
  std::optional<OutlineRecorder> recorder;
  DRect bounds;
  if (pixelWalk) {
    if (!GetPathSourceBounds(source, matrix, &bounds)) {
      Report(status, kRegionFailed);
      return nullptr;
    }
  } else {
    recorder.emplace(matrix, oversampling);
    const bool walked = WalkPathSource(source, *recorder, matrix);
    if (!walked || recorder->IsShort()) {
      Report(status, kRegionFailed);
      return nullptr;
    }
    bounds = recorder->GetBounds();
  }
  if (std::isnan(bounds.left) || std::isnan(bounds.top) || std::isnan(bounds.right) || std::isnan(bounds.bottom))
    return nullptr;
  if (oversampling == 1) {
    bounds.right = std::rint(bounds.right + 0.5001);
    bounds.bottom = std::rint(bounds.bottom + 0.5001);
  }
  const double width = bounds.right - bounds.left;
  const double height = bounds.bottom - bounds.top;
  const double smaller = std::fabs(width) < std::fabs(height) ? width : height;
  if (std::fabs(smaller) / 2 < GetMinimumShapeExtent())
    return nullptr;

  // Far-away or huge shapes are cut to the range whose sub-sample
  // coordinates fit 32 bits before anything is rounded.
  bounds = ClampDRect(bounds);
  const RECT* cut = IsNoClip(clip) ? nullptr : clip;
  RECT device;
  RoundDRectOut(&device, &bounds);
  if (cut && !IntersectRect(&device, &device, cut))
    return nullptr;
  if (outBounds)
    *outBounds = device;

  RECT working;
  if (!WorkingSubsampleRect(&working, bounds, cut, oversampling))
    return nullptr;

  RasterParams effective = *params;
  effective.oversampling = oversampling;
  EdgeTable* table = nullptr;
  bool complete = true;
  if (pixelWalk) {
    std::unique_ptr<EdgeSink> sink = CreateEdgeSink(&table, mode, &effective, bounds, cut, poolAllowed);
    if (!sink) {
      Report(status, kRegionFailed);
      return nullptr;
    }
    WalkPathSource(source, *sink, matrix);
  } else {
    table = CreateEdgeTable(working, params->fillRule, oversampling, poolAllowed);
    if (!table) {
      Report(status, kRegionFailed);
      return nullptr;
    }
    table->renderMode = mode;
    complete = recorder->AddEdges(*table);
  }
  EdgeListRegion* region = complete ? TryNew<EdgeListRegion>(table) : nullptr;
  if (!region) {
    FreeEdgeTable(table);
    Report(status, kRegionFailed);
    return nullptr;
  }
  Report(status, kRegionMade);
  return region;
}

CoverageRegion* BuildRectRegion(const DRect& rect, const RasterParams* params, const RECT* clip, const Matrix3* matrix,
                                bool poolAllowed, RegionStatus* status)
{
  Report(status, kRegionEmpty);
  if (!params)
    params = &GetDefaultRasterParams();
  DPoint corners[4] = {
      {rect.left, rect.top}, {rect.right, rect.top}, {rect.left, rect.bottom}, {rect.right, rect.bottom}};
  if (matrix)
    for (DPoint& p : corners)
      MatrixTransformPoint(matrix, &p);
  const DPoint &lt = corners[0], &rt = corners[1], &lb = corners[2], &rb = corners[3];
  auto same = [](double a, double b) { return std::fabs(a - b) < kGeometryTolerance; };
  if (same(lt.x, lb.x) && same(rt.x, rb.x) && same(lt.y, rt.y) && same(lb.y, rb.y) && lt.x < rt.x && lt.y < lb.y) {
    RectangleRegion* region = TryNew<RectangleRegion>(DRect{lt.x, lt.y, rt.x, lb.y}, params->oversampling, clip);
    Report(status, region ? kRegionMade : kRegionFailed);
    return region;
  }

  std::unique_ptr<Path, PathReleaser> path(NewRectanglePath(rect.left, rect.top, rect.right, rect.bottom));
  std::unique_ptr<PathSource, PathSourceReleaser> iterator(path ? NewPathIterator(path.get()) : nullptr);
  if (!iterator) {
    Report(status, kRegionFailed);
    return nullptr;
  }
  return BuildCoverageRegion(iterator.get(), kRegionFill, params, clip, matrix, nullptr, poolAllowed, status);
}

std::int32_t SetDefaultFillRule(std::int32_t rule)
{
  RasterParams& defaults = GetDefaultRasterParams();
  const std::int32_t previous = defaults.fillRule;
  defaults.fillRule = rule;
  return previous;
}
