/*
 * Two pull stages that sit on an upstream source and make items on demand. The flattening stage
 * passes moves, lines and closes through and replaces a curve or arc with a batch of lines
 * collected in its buffer. The dashing stage hands out one item per call and walks straight to the
 * end of each upstream item, so curves must be flattened before they reach it. Both track the
 * current point themselves, because an item does not hold its start, and Reset rewinds their state
 * together with the upstream.
 */
#include "imaging/draw/PathStages.h"

#include "imaging/draw/CurveFlattening.h"
#include "imaging/draw/DrawAllocation.h"
#include "imaging/draw/PathGeometry.h"
#include "imaging/draw/PathItemBuffer.h"
#include "imaging/draw/RasterParams.h"
#include "imaging/draw/StageSupport.h"

#include <cmath>
#include <memory>
#include <optional>
#include <utility>

namespace {

class FlattenStage final : public PathSource {
public:
  explicit FlattenStage(PathSource* upstream) : upstream_(upstream) {}

  bool Init(double tolerance, const Matrix3* matrix)
  {
    tolerance_ = tolerance;
    if (matrix)
      matrix_ = *matrix;
    return collector_.SetCapacity(2048);
  }

  bool Reset() override
  {
    collector_.Reset();
    current_ = DPoint{0, 0};
    return upstream_.Reset();
  }

  bool NextBatch(const PathItem** items, int* count) override
  {
    if (collector_.NextBatch(items, count))
      return true;
    for (;;) {
      const PathItem* item = upstream_.Peek();
      if (!item) {
        *items = nullptr;
        *count = 0;
        return false;
      }
      upstream_.Advance();
      switch (item->kind) {
      case kPathMove:
      case kPathLine:
        // Remembered as the start of a curve that may follow. A close carries no usable end and
        // leaves it alone.
        current_ = item->end;
        [[fallthrough]];
      case kPathClose:
        *items = item;
        *count = 1;
        return true;
      case kPathQuadratic:
      case kPathCubic:
      case kPathArc:
        Flatten(*item);
        if (collector_.NextBatch(items, count))
          return true;
        break;
      default:
        break;
      }
    }
  }

  bool IsEmpty() const override { return true; }
  const FigureInfo* GetFigureInfo() const override { return upstream_.Source()->GetFigureInfo(); }

private:
  void Flatten(const PathItem& item)
  {
    const Matrix3* matrix = matrix_ ? &*matrix_ : nullptr;
    // The default tolerance is replaced only while the curve is flattened; a return added before
    // the restoring call would leave this stage's value in force for others.
    const double previous = SetDefaultTolerance(tolerance_);
    collector_.SetFigure(item.figure);
    if (item.kind == kPathQuadratic) {
      FlattenQuadratic(collector_, current_, item.first, item.end, matrix, tolerance_, 0);
    } else if (item.kind == kPathCubic) {
      FlattenCubic(collector_, current_, item.first, item.second, item.end, matrix, tolerance_, 0);
    } else {
      double start = 0;
      double sweep = 0;
      Matrix3 arcMatrix;
      // An arc whose radii have too small a product, or for which no centre is found, becomes a
      // single line to its end.
      if (std::fabs(item.first.x * item.first.y) >= kFlatArcArea &&
          ArcCenterFromEndpoints(current_, item.end, item.first, item.GetArcRotation(), item.GetArcLargeArc(),
                                 item.GetArcSweep(), &start, &sweep, &arcMatrix))
        FlattenArc(collector_, start, sweep, arcMatrix, matrix, tolerance_ * 0.5, 0);
      else
        collector_.LineTo(item.end, matrix);
    }
    SetDefaultTolerance(previous);
    current_ = item.end;
    // The collector stamps the ordinal; the flags come from the item.
    PathItem* collected = const_cast<PathItem*>(collector_.GetItems());
    // This has to run before the collector's NextBatch, which sets the count to 0.
    for (int i = 0; i < collector_.GetCount(); ++i)
      collected[i].figureFlags = item.figureFlags;
  }

  UpstreamCursor upstream_;
  double tolerance_ = 0.05;
  std::optional<Matrix3> matrix_;
  PathItemBuffer collector_;
  DPoint current_{0, 0};
};

// A figure cut finer than this passes the rest of its length undashed, so no
// pattern can stall a stroke.
constexpr long kMaxDashPieces = 1000000;

// The place in the pattern is index_, on_ and remaining_. It carries over from line to line, so a
// dash can bend around a corner. An upstream item stays current until its end is reached, so one
// long line can give many dashes.
class DashStage final : public PathSource {
public:
  explicit DashStage(PathSource* upstream) : upstream_(upstream) {}

  bool Init(const PenState& pen) { return pen_.CopyFrom(pen); }

  bool Reset() override
  {
    lastFigure_ = -1;
    pendingMove_ = false;
    return upstream_.Reset();
  }

  bool NextBatch(const PathItem** items, int* count) override
  {
    *items = nullptr;
    *count = 0;
    for (;;) {
      // This comes before the upstream is asked, so the move is made where the gap ended, even if
      // that is the figure's last point.
      if (pendingMove_) {
        pendingMove_ = false;
        Emit(kPathMove, current_);
        break;
      }
      const PathItem* item = upstream_.Peek();
      if (!item)
        return false;
      figure_ = item->figure;
      flags_ = item->figureFlags;
      if (item->figure != lastFigure_) {
        lastFigure_ = item->figure;
        StartPattern();
      }
      if (item->kind == kPathMove) {
        current_ = figureStart_ = item->end;
        upstream_.Advance();
        output_ = *item;
        break;
      }
      // A close is walked like a line back to the figure's start, so no close item leaves this
      // stage.
      if (Step(item->kind == kPathClose ? figureStart_ : item->end))
        break;
    }
    *items = &output_;
    *count = 1;
    return true;
  }

  bool IsEmpty() const override { return true; }
  const FigureInfo* GetFigureInfo() const override { return upstream_.Source()->GetFigureInfo(); }

private:
  void StartPattern()
  {
    const int n = pen_.GetDashCount();
    pieces_ = 0;
    index_ = 0;
    on_ = true;
    undashed_ = n == 0;
    if (undashed_)
      return;
    const double* dash = pen_.GetDashes();
    remaining_ = dash[0];
    double sum = 0;
    for (int i = 0; i < n; ++i)
      sum += dash[i];
    // fmod keeps the sign of the offset, hence the added sum. With dashes 4 and 2, offsets 5 and
    // -1 both give phase 5: the dash of 4 is used up, and the figure starts in the gap with 1
    // left.
    double phase = std::fmod(pen_.GetDashOffset(), sum);
    if (phase < 0)
      phase += sum;
    // The lengths sum to sum, so one lap of the pattern always ends the walk;
    // the bound only guards against rounding.
    for (int steps = 0; phase > 0 && steps <= 2 * n; ++steps) {
      if (phase <= dash[index_]) {
        remaining_ = dash[index_] - phase;
        break;
      }
      phase -= dash[index_];
      index_ = (index_ + 1) % n;
      on_ = !on_;
      remaining_ = dash[index_];
    }
  }

  // Walks towards the target; true when an item was made.
  bool Step(const DPoint& target)
  {
    if (undashed_) {
      current_ = target;
      upstream_.Advance();
      Emit(kPathLine, target);
      return true;
    }
    const double dx = target.x - current_.x;
    const double dy = target.y - current_.y;
    const double g = std::sqrt(dx * dx + dy * dy);
    bool emitted = false;
    // The dash or gap ends inside this line, so stop there and keep the upstream item. With dashes
    // 4 and 2, a line from (0,0) to (10,0) gives a line to (4,0), nothing up to (6,0), a move to
    // (6,0) and a line to (10,0).
    if (g > remaining_) {
      const double t = remaining_ / g;
      current_ = DPoint{current_.x + dx * t, current_.y + dy * t};
      if (on_) {
        Emit(kPathLine, current_);
        emitted = true;
      }
      remaining_ = 0;
    } else {
      if (on_) {
        Emit(kPathLine, target);
        emitted = true;
      }
      current_ = target;
      remaining_ -= g;
      upstream_.Advance();
    }
    // This also catches a line that ended just where the dash or gap did; without the tolerance,
    // rounding could leave a sliver to be walked as a piece of its own.
    if (std::fabs(remaining_) < kGeometryTolerance)
      Toggle();
    return emitted;
  }

  void Toggle()
  {
    const int n = pen_.GetDashCount();
    on_ = !on_;
    index_ = (index_ + 1) % n;
    remaining_ = pen_.GetDashes()[index_];
    if (++pieces_ >= kMaxDashPieces) {
      undashed_ = true;
      if (!on_)
        on_ = true;
      else
        return;
    }
    if (on_)
      pendingMove_ = true;
  }

  void Emit(std::int32_t kind, const DPoint& end)
  {
    output_ = PathItem{};
    output_.kind = kind;
    output_.end = end;
    output_.figure = figure_;
    output_.figureFlags = flags_;
  }

  UpstreamCursor upstream_;
  PenState pen_;
  int index_ = 0;
  bool on_ = true;
  bool pendingMove_ = false;
  bool undashed_ = false;
  long pieces_ = 0;
  double remaining_ = 0;
  DPoint current_{0, 0};
  DPoint figureStart_{0, 0};
  // Stamped, like flags_, on the items made here, since Emit starts from a blank item.
  std::int32_t figure_ = 0;
  std::int32_t flags_ = 0;
  std::int32_t lastFigure_ = -1;
  PathItem output_;
};

} // namespace

PathSource* NewFlattenStage(PathSource* upstream, double tolerance, const Matrix3* matrix, bool adopt)
{
  return MakeStage<FlattenStage>(upstream, adopt, tolerance, matrix);
}

PathSource* NewDashStage(PathSource* upstream, const PenState& pen, bool adopt)
{
  return MakeStage<DashStage>(upstream, adopt, pen);
}
