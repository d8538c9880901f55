/*
 * Builds the pull-style stages that turn a path into the outline of its stroke, map it through a
 * matrix, leave out marked figures or bend it along a guide. A reader calls Reset and then
 * NextBatch until it returns false, and each call draws on the stage upstream. Items handed out
 * lie in storage owned by a stage of the chain, so they must be used before the next call. A stage
 * holds one reference to its upstream and gives it back when destroyed. The functions at the end
 * assemble the stages, and null from them means that no chain was made.
 */
#include "imaging/draw/StrokeStages.h"

#include "imaging/draw/BezierCurves.h"
#include "imaging/draw/CurveFlattening.h"
#include "imaging/draw/LineStroker.h"
#include "imaging/draw/PathGeometry.h"
#include "imaging/draw/PathItemBuffer.h"
#include "imaging/draw/PathStages.h"
#include "imaging/draw/RasterParams.h"
#include "imaging/draw/StageSupport.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>

namespace {

// The trailing parentheses zero the elements, which the piece counters rely on before their first
// Reset. A null result is a failed allocation, and callers must test for it because nothing is
// thrown.
template <class T> std::unique_ptr<T[]> TryNewArray(std::size_t count)
{
  if (ShouldFailAllocation())
    return nullptr;
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]());
}

// The pointer reaches into the caller's optional, so it holds only while that optional lives and
// keeps its value.
const Matrix3* OrNull(const std::optional<Matrix3>& matrix)
{
  return matrix ? &*matrix : nullptr;
}

// ---------------------------------------------------------------------------
// Outline

class StrokeOutlineStage final : public PathSource {
public:
  explicit StrokeOutlineStage(PathSource* upstream) : upstream_(upstream) {}
  // The stroker goes first, while the points, pen and matrix it was made from still exist. The
  // cursor member releases the upstream afterwards.
  ~StrokeOutlineStage() override { PathSource::Release(stroker_); }

  // Reads the whole upstream once to count the pieces, then rewinds it. Without the totals, Flush
  // could not tell a figure's last piece from the ones before it. The upstream must therefore give
  // the same items again after a Reset.
  bool Init(const PenState& pen, const Matrix3* matrix, std::int32_t oversampling)
  {
    if (!pen_.CopyFrom(pen))
      return false;
    // The stage's own copy of the pen is widened, not the caller's. Without oversampling a width
    // of 0.25 is stroked as 1.0; with oversampling 4 it stays 0.25.
    if (oversampling <= 1 && pen_.width < 1.0)
      pen_.width = 1.0;
    if (matrix)
      matrix_ = *matrix;
    const FigureInfo* info = upstream_.Source()->GetFigureInfo();
    figures_ = info ? std::max(0, info->GetFigureCount()) : 0;
    // One element more than needed, so that a path with no counted figures still asks for a
    // non-empty array and null keeps meaning failure.
    piecesSeen_ = TryNewArray<int>(static_cast<std::size_t>(figures_) + 1);
    piecesTotal_ = TryNewArray<int>(static_cast<std::size_t>(figures_) + 1);
    if (!piecesSeen_ || !piecesTotal_)
      return false;
    // The counting pass: how many pieces each figure is cut into. The
    // pieces are read and counted, not stroked.
    if (!Reset())
      return false;
    counting_ = true;
    const PathItem* items = nullptr;
    int count = 0;
    // The body is empty because Flush never starts the stroker while counting: the first call runs
    // through the entire upstream and returns false.
    while (NextBatch(&items, &count)) {
    }
    counting_ = false;
    // This copy must come before the Reset below, which zeroes piecesSeen_ for the real pass.
    std::copy(piecesSeen_.get(), piecesSeen_.get() + figures_, piecesTotal_.get());
    return Reset();
  }

  // The stroker and the point buffer are kept for reuse; just the reading state and the piece
  // counters start afresh.
  bool Reset() override
  {
    walking_ = false;
    pointCount_ = 0;
    pending_ = false;
    stopped_ = false;
    figure_ = -1;
    std::fill(piecesSeen_.get(), piecesSeen_.get() + figures_, 0);
    return upstream_.Reset();
  }

  // Drains the stroker before reading further, so points_ is not overwritten while a piece is
  // being walked. A held-back move point is added next, and then ReadPiece gathers the following
  // piece.
  bool NextBatch(const PathItem** items, int* count) override
  {
    *items = nullptr;
    *count = 0;
    for (;;) {
      if (walking_) {
        if (stroker_->NextBatch(items, count))
          return true;
        walking_ = false;
      }
      if (stopped_)
        return false;
      if (pending_) {
        pending_ = false;
        if (!AddPoint(pendingPoint_, pendingFigure_))
          return Stop();
      }
      if (!ReadPiece())
        return false;
    }
  }

  bool IsEmpty() const override { return true; }
  const FigureInfo* GetFigureInfo() const override { return upstream_.Source()->GetFigureInfo(); }

private:
  // Makes the end lasting: until the next Reset, NextBatch returns false without touching the
  // upstream. Failures end the stage the same way, so a reader cannot tell them from a normal end.
  bool Stop()
  {
    stopped_ = true;
    return false;
  }

  // Reads until a piece is flushed (true, a stroker made) or the upstream
  // ends (false once nothing is left).
  bool ReadPiece()
  {
    for (;;) {
      const PathItem* item = upstream_.Peek();
      if (!item) {
        // The last piece has no move or close after it to flush it. Flush empties the count, so
        // the next call arrives here with nothing left and stops.
        if (pointCount_ > 0)
          return Flush(false);
        return Stop();
      }
      upstream_.Advance();
      if (item->figure != figure_) {
        figure_ = item->figure;
        const FigureInfo* info = upstream_.Source()->GetFigureInfo();
        figureClosed_ = info && info->IsFigureClosed(figure_);
      }
      switch (item->kind) {
      case kPathMove:
        // A move straight after a move leaves a single point with no segment, which is dropped
        // without counting as a piece.
        if (pointCount_ == 1)
          pointCount_ = 0;
        // The move ends an open piece whose points the stroker is about to walk. Its own point
        // waits in pendingPoint_ until that walk is over, since adding it now would overwrite
        // points_[0].
        if (pointCount_ > 0) {
          pendingPoint_ = item->end;
          pendingFigure_ = item->figure;
          pending_ = true;
          return Flush(false);
        }
        if (!AddPoint(item->end, item->figure))
          return Stop();
        break;
      case kPathLine:
        if (!AddPoint(item->end, item->figure))
          return Stop();
        break;
      case kPathClose:
        // Cleaning comes before the size tests, so they see distinct corners. Fewer than two
        // points are dropped, two are stroked as an open piece, and three or more as a closed one.
        RemoveRedundantPoints(points_.get(), &pointCount_);
        if (pointCount_ < 2) {
          pointCount_ = 0;
          break;
        }
        return Flush(pointCount_ > 2);
      case kPathQuadratic:
      case kPathCubic:
      case kPathArc:
        // Only flattened paths are stroked.
        return Stop();
      default:
        break;
      }
    }
  }

  // Adds a corner unless it repeats the last one. Where IsStraightThrough holds, the last point is
  // moved instead: (0,0), (5,0), (10,0) is kept as (0,0), (10,0). False means that the buffer
  // could not grow.
  bool AddPoint(const DPoint& p, std::int32_t figure)
  {
    if (pointCount_ > 0 && PointsEqual(points_[pointCount_ - 1], p))
      return true;
    if (pointCount_ >= 2 && IsStraightThrough(points_[pointCount_ - 2], points_[pointCount_ - 1], p)) {
      points_[pointCount_ - 1] = p;
      return true;
    }
    // The figure's data is taken with the first point. By the time a move flushes this piece,
    // figureClosed_ may already describe the next figure.
    if (pointCount_ == 0) {
      pieceFigure_ = figure;
      pieceClosed_ = figureClosed_;
    }
    if (pointCount_ >= capacity_) {
      // Grows by at least 100 and otherwise doubles: 0, 100, 200, 400. The sum is made in 64 bits
      // so that the limit test sees the true value rather than an overflowed int.
      const std::int64_t capacity = std::int64_t{capacity_} + std::max(100, capacity_);
      if (capacity > INT32_MAX)
        return false;
      std::unique_ptr<DPoint[]> grown = TryNewArray<DPoint>(static_cast<std::size_t>(capacity));
      if (!grown)
        return false;
      std::copy(points_.get(), points_.get() + pointCount_, grown.get());
      points_ = std::move(grown);
      capacity_ = static_cast<int>(capacity);
    }
    points_[pointCount_++] = p;
    return true;
  }

  // Picks the entries for both ends of the piece and starts the stroker on it, or just counts it
  // during the counting pass. True means that the piece was taken, not that output is ready.
  bool Flush(bool closed)
  {
    int startEntry = 0;
    int endEntry = 1;
    // An ordinal the head did not count (a stage's own, or out of range)
    // makes the piece its figure's first and last.
    if (pieceFigure_ >= 0 && pieceFigure_ < figures_) {
      // Entries 0 and 1 belong to the two ends of an open figure, 2 and 3 to ends where it was
      // cut. An open figure in three pieces gets (0,3), (2,3), (2,1); one in a single piece gets
      // (0,1). A closed figure has no ends of its own, so its pieces all get (2,3). While
      // counting, the totals are still zero, but the entries go unused.
      const int seen = ++piecesSeen_[pieceFigure_];
      if (pieceClosed_) {
        startEntry = 2;
        endEntry = 3;
      } else {
        startEntry = seen == 1 ? 0 : 2;
        endEntry = seen == piecesTotal_[pieceFigure_] ? 1 : 3;
      }
    } else if (pieceClosed_) {
      startEntry = 2;
      endEntry = 3;
    }
    // For a closed piece, repeats of the first point at the tail are left out: (0,0), (4,0),
    // (4,4), (0,0) goes on as three points.
    int count = pointCount_;
    if (closed)
      while (count > 1 && PointsEqual(points_[count - 1], points_[0]))
        --count;
    // Only the count is cleared. The points stay in place for the stroker, and the next piece
    // overwrites them after the walk.
    pointCount_ = 0;
    if (counting_)
      return true;
    // One stroker walks every piece in turn: its output buffer is made once.
    if (stroker_)
      stroker_->SetPiece(points_.get(), count, pieceFigure_, closed, startEntry, endEntry);
    else
      stroker_ =
          CreateLineStroker(points_.get(), count, pieceFigure_, closed, pen_, startEntry, endEntry, OrNull(matrix_));
    if (!stroker_ || !stroker_->Reset())
      return Stop();
    walking_ = true;
    return true;
  }

  UpstreamCursor upstream_;
  // An owned reference, made with the first piece and pointed at later ones through SetPiece.
  LineStroker* stroker_ = nullptr;
  bool walking_ = false;
  bool counting_ = false;
  std::optional<Matrix3> matrix_;
  PenState pen_;
  std::unique_ptr<DPoint[]> points_;
  int pointCount_ = 0;
  int capacity_ = 0;
  std::int32_t pieceFigure_ = 0;
  bool pieceClosed_ = false;
  DPoint pendingPoint_{};
  std::int32_t pendingFigure_ = 0;
  bool pending_ = false;
  bool stopped_ = false;
  std::int32_t figure_ = -1;
  bool figureClosed_ = false;
  int figures_ = 0;
  std::unique_ptr<int[]> piecesSeen_;
  std::unique_ptr<int[]> piecesTotal_;
};

// ---------------------------------------------------------------------------
// Transform

// An arc from the current point as cubic curves through the matrix; the
// number made, 0 when the arc is degenerate.
int ArcAsCubics(const DPoint& from, const PathItem& arc, DPoint* out)
{
  // Negated so that a NaN radius also counts as degenerate; a plain less-than test would let it
  // through.
  if (!(std::fabs(arc.first.x * arc.first.y) >= kFlatArcArea))
    return 0;
  double start = 0;
  double sweep = 0;
  Matrix3 arcMatrix;
  if (!ArcCenterFromEndpoints(from, arc.end, arc.first, arc.GetArcRotation(), arc.GetArcLargeArc(), arc.GetArcSweep(),
                              &start, &sweep, &arcMatrix))
    return 0;
  return ArcToCubics(out, start, sweep, &arcMatrix);
}

// Maps points through the matrix one item at a time. Arcs leave as cubics, because mapping an
// arc's end point alone would not carry its radii and rotation through a general matrix.
class TransformStage final : public PathSource {
public:
  explicit TransformStage(PathSource* upstream) : upstream_(upstream) {}

  bool Init(const Matrix3* matrix)
  {
    if (matrix)
      MatrixCopy(&matrix_, matrix);
    else
      MatrixSetIdentity(&matrix_);
    return true;
  }

  bool Reset() override
  {
    pending_ = 0;
    position_ = 0;
    // Both points are kept unmapped, because an arc's centre is worked out in the path's own space
    // before the matrix is applied.
    current_ = start_ = DPoint{0, 0};
    return upstream_.Reset();
  }

  bool NextBatch(const PathItem** items, int* count) override
  {
    *items = nullptr;
    *count = 0;
    // The rest of a split arc goes out before the upstream is read again. With three cubics, the
    // first is returned at once and the next two calls return the others.
    if (position_ < pending_)
      return Hand(cubics_[position_++], items, count);
    const PathItem* item = upstream_.Peek();
    if (!item)
      return false;
    upstream_.Advance();
    output_ = *item;
    switch (item->kind) {
    case kPathMove:
      start_ = current_ = item->end;
      Map(&output_.end);
      break;
    case kPathLine:
      current_ = item->end;
      Map(&output_.end);
      break;
    case kPathQuadratic:
      current_ = item->end;
      Map(&output_.first);
      Map(&output_.end);
      break;
    case kPathCubic:
      current_ = item->end;
      Map(&output_.first);
      Map(&output_.second);
      Map(&output_.end);
      break;
    case kPathClose:
      // Closing returns to the figure's start, so an arc that follows without a move begins from
      // there.
      current_ = start_;
      break;
    case kPathArc: {
      DPoint points[kArcToCubicsMaxPoints];
      // The arc needs the point before it, so current_ is updated after this call.
      const int made = std::min(ArcAsCubics(current_, *item, points), kMaxCubics);
      current_ = item->end;
      if (made == 0) {
        // A degenerate arc becomes a straight line to its end. The item is built afresh so that no
        // arc data copied from upstream remains in it.
        output_ = PathItem{};
        output_.kind = kPathLine;
        output_.end = item->end;
        output_.figure = item->figure;
        output_.figureFlags = item->figureFlags;
        Map(&output_.end);
        break;
      }
      for (int i = 0; i < made; ++i) {
        PathItem& cubic = cubics_[i];
        cubic = PathItem{};
        cubic.kind = kPathCubic;
        cubic.figure = item->figure;
        cubic.figureFlags = item->figureFlags;
        // Neighbouring cubics share an end point: curve i runs from points[3i] to points[3i + 3],
        // so curve 1 uses points 4, 5 and 6 here and starts at point 3.
        cubic.first = points[1 + 3 * i];
        cubic.second = points[2 + 3 * i];
        cubic.end = points[3 + 3 * i];
        Map(&cubic.first);
        Map(&cubic.second);
        Map(&cubic.end);
      }
      pending_ = made;
      position_ = 1;
      return Hand(cubics_[0], items, count);
    }
    default:
      break;
    }
    return Hand(output_, items, count);
  }

  bool IsEmpty() const override { return upstream_.Source()->IsEmpty(); }
  const FigureInfo* GetFigureInfo() const override { return upstream_.Source()->GetFigureInfo(); }

private:
  // A chain of n cubics takes 3n + 1 points; 13 points, for instance, hold 4 curves.
  static constexpr int kMaxCubics = (kArcToCubicsMaxPoints - 1) / 3;

  static bool Hand(const PathItem& item, const PathItem** items, int* count)
  {
    *items = &item;
    *count = 1;
    return true;
  }
  void Map(DPoint* p) const { MatrixTransformPoint(&matrix_, p); }

  UpstreamCursor upstream_;
  Matrix3 matrix_{};
  DPoint current_{0, 0};
  DPoint start_{0, 0};
  PathItem output_;
  PathItem cubics_[kMaxCubics];
  int pending_ = 0;
  int position_ = 0;
};

// ---------------------------------------------------------------------------
// Figure filter and hairlines

class FigureFilterStage final : public PathSource {
public:
  explicit FigureFilterStage(PathSource* upstream) : upstream_(upstream) {}
  bool Init() { return true; }

  bool Reset() override
  {
    figure_ = -1;
    skip_ = false;
    return upstream_.Reset();
  }

  bool NextBatch(const PathItem** items, int* count) override
  {
    *items = nullptr;
    *count = 0;
    const FigureInfo* info = upstream_.Source()->GetFigureInfo();
    for (;;) {
      const PathItem* item = upstream_.Peek();
      if (!item)
        return false;
      upstream_.Advance();
      // The figure data is asked once for a run of items with the same ordinal, and skip_ holds
      // the answer until the ordinal changes. With no figure data, nothing is skipped.
      if (item->figure != figure_) {
        figure_ = item->figure;
        skip_ = info && info->SkipFigure(figure_);
      }
      if (skip_)
        continue;
      output_ = *item;
      *items = &output_;
      *count = 1;
      return true;
    }
  }

  bool IsEmpty() const override { return upstream_.Source()->IsEmpty(); }
  const FigureInfo* GetFigureInfo() const override { return upstream_.Source()->GetFigureInfo(); }

private:
  UpstreamCursor upstream_;
  PathItem output_;
  std::int32_t figure_ = -1;
  bool skip_ = false;
};

// Passes calls straight through, so batches keep the upstream's size and storage. It holds a plain
// pointer instead of a cursor because it never looks at single items.
class HairlineStage final : public PathSource {
public:
  explicit HairlineStage(PathSource* upstream) : upstream_(upstream) {}
  ~HairlineStage() override { PathSource::Release(upstream_); }
  bool Init() { return true; }

  bool Reset() override { return upstream_->Reset(); }
  bool NextBatch(const PathItem** items, int* count) override { return upstream_->NextBatch(items, count); }
  bool IsEmpty() const override { return upstream_->IsEmpty(); }
  const FigureInfo* GetFigureInfo() const override { return upstream_->GetFigureInfo(); }

private:
  PathSource* upstream_;
};

// ---------------------------------------------------------------------------
// Curve fitting along a guide

constexpr int kFitSamples = 20;
// Passed to the fitter together with the samples, which are already mapped, so it applies to the
// bent curve and not to the source path.
constexpr double kFitErrorBound = 0.01;

// Treats x as the position along the guide and y as the offset from it. Segments are sampled,
// mapped and fitted again with cubics, which come back through AddCubic into output_. Lines take
// this way too, since a straight line bends with the guide.
class CurveFitStage final : public PathSource, private BezierFitSink {
public:
  explicit CurveFitStage(PathSource* upstream) : upstream_(upstream) {}

  bool Init(const PathGuide* guide, const Matrix3* matrix)
  {
    // The guide is not copied, so it must outlive the stage; the matrix is copied.
    guide_ = guide;
    if (matrix)
      matrix_ = *matrix;
    return true;
  }

  bool Reset() override
  {
    current_ = DPoint{0, 0};
    if (output_.GetCapacity() == 0 && !output_.SetCapacity(100))
      return false;
    output_.Reset();
    return upstream_.Reset();
  }

  bool NextBatch(const PathItem** items, int* count) override
  {
    // Converts one item at a time until the buffer has something to give. An item that adds
    // nothing just leads to the next one.
    while (!output_.NextBatch(items, count)) {
      const PathItem* item = upstream_.Peek();
      if (!item)
        return false;
      upstream_.Advance();
      Convert(*item);
    }
    return true;
  }

  bool IsEmpty() const override { return false; }
  const FigureInfo* GetFigureInfo() const override { return upstream_.Source()->GetFigureInfo(); }

private:
  // The matrix comes first, so x and y are in the guide's units when it is asked. If (30,5) meets
  // guide point (100,50) with normal (0,1), the result is (100,55).
  DPoint MapPoint(DPoint p) const
  {
    if (matrix_)
      MatrixTransformPoint(&*matrix_, &p);
    DPoint g{0, 0};
    DPoint n{0, 0};
    guide_->PointAndNormal(p.x, &g, &n);
    return DPoint{g.x + p.y * n.x, g.y + p.y * n.y};
  }

  void FitCubic(const CubicBezier& cubic)
  {
    // Dividing by one less than the sample count puts the first sample at t = 0 and the last at t
    // = 1, so both ends of the segment are among the samples.
    DPoint samples[kFitSamples];
    for (int i = 0; i < kFitSamples; ++i)
      samples[i] = MapPoint(EvaluateCubicAt(cubic, static_cast<double>(i) / (kFitSamples - 1)));
    FitBezierCurve(*this, samples, kFitSamples, kFitErrorBound);
  }

  // Called back by FitBezierCurve. The curve's first point is left out because the buffer
  // continues from where the previous item ended.
  bool AddCubic(const DPoint points[4]) override { return output_.CubicTo(points[1], points[2], points[3], nullptr); }

  // current_ stays in source space; FitCubic maps the samples itself, so storing a mapped point
  // here would bend the next segment twice.
  void Convert(const PathItem& item)
  {
    output_.SetFigure(item.figure);
    switch (item.kind) {
    case kPathMove:
      output_.MoveTo(MapPoint(item.end), nullptr);
      break;
    case kPathLine:
      FitCubic(LineAsCubic(current_, item.end));
      break;
    case kPathQuadratic:
      FitCubic(QuadraticAsCubic(current_, item.first, item.end));
      break;
    case kPathCubic:
      FitCubic(CubicBezier{current_, item.first, item.second, item.end});
      break;
    case kPathArc: {
      DPoint points[kArcToCubicsMaxPoints];
      const int made = ArcAsCubics(current_, item, points);
      if (made == 0)
        FitCubic(LineAsCubic(current_, item.end));
      for (int i = 0; i < made; ++i)
        FitCubic(CubicBezier{points[3 * i], points[3 * i + 1], points[3 * i + 2], points[3 * i + 3]});
      break;
    }
    case kPathClose:
      output_.Close(nullptr);
      return;
    default:
      return;
    }
    current_ = item.end;
  }

  UpstreamCursor upstream_;
  const PathGuide* guide_ = nullptr;
  std::optional<Matrix3> matrix_;
  PathItemBuffer output_;
  DPoint current_{0, 0};
};

} // namespace

// True for an undashed pen no wider than one unit, without oversampling, whose width no matrix
// changes: the matrix is null or identity, or the pen is in device units. The outline stage raises
// narrower pens to 1.0 under the same oversampling limit, so widths 0.3 and 1.0 both qualify.
bool IsThinStroke(const PenState& pen, const Matrix3* matrix, std::int32_t oversampling)
{
  return !pen.GetDashes() && pen.GetDashCount() == 0 && pen.width <= 1.0 &&
         (!matrix || MatrixIsIdentity(matrix) || pen.deviceUnits) && oversampling <= 1;
}

PathSource* CreateStrokeSource(PathSource* source, std::int32_t renderMode, const PenState& pen, const Matrix3* matrix,
                               double tolerance, std::int32_t oversampling, bool adopt)
{
  // Flattening comes first because the outline stage stops at a curve or arc. The caller's adopt
  // applies to this step alone; later steps take over the chain's single reference, hence their
  // true.
  PathSource* chain = NewFlattenStage(source, tolerance, matrix, adopt);
  if (!chain)
    return nullptr;
  // These modes keep the flattened path itself: neither dashes nor the pen's width are applied.
  if (renderMode == 2 || renderMode == 3)
    return CreateHairlineStage(chain, true);
  if (pen.GetDashCount() != 0) {
    chain = NewDashStage(chain, pen, true);
    if (!chain)
      return nullptr;
  }
  return CreateStrokeOutlineStage(chain, pen, matrix, oversampling, true);
}

// The source must already be flattened. It is read through once while the stage is being made, so
// creation costs a full pass over the path.
PathSource* CreateStrokeOutlineStage(PathSource* source, const PenState& pen, const Matrix3* matrix,
                                     std::int32_t oversampling, bool adopt)
{
  return MakeStage<StrokeOutlineStage>(source, adopt, pen, matrix, oversampling);
}

PathSource* CreateTransformStage(PathSource* source, const Matrix3* matrix, bool adopt)
{
  return MakeStage<TransformStage>(source, adopt, matrix);
}

// Never adopts: the caller keeps its own reference and gets another to release. If checking is
// off, or no figure is marked, that second reference is to the source itself, which saves a stage
// copying every item.
PathSource* CreateFigureFilterStage(PathSource* source, bool check)
{
  if (!source)
    return nullptr;
  const FigureInfo* info = source->GetFigureInfo();
  bool marked = false;
  if (check && info)
    for (int i = 0; i < info->GetFigureCount() && !marked; ++i)
      marked = info->SkipFigure(i);
  if (!marked)
    return PathSource::AddRef(source);
  return MakeStage<FigureFilterStage>(source, false);
}

PathSource* CreateHairlineStage(PathSource* source, bool adopt)
{
  return MakeStage<HairlineStage>(source, adopt);
}

// The stage keeps the guide's address, so the guide must live as long as the stage does.
PathSource* CreateCurveFitStage(PathSource* source, const PathGuide& guide, const Matrix3* matrix, bool adopt)
{
  return MakeStage<CurveFitStage>(source, adopt, &guide, matrix);
}
