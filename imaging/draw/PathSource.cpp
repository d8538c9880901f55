/*
 * Turns a path's linked figures and segments into items, one per call, and drives the items of a
 * source into a visitor. The iterator's batch points at its own single item, which the next call
 * overwrites. The walk rewinds the source, then pulls batches until none is left or the visitor
 * refuses; the bounds function is that walk with a visitor that widens a box.
 */
#include "imaging/draw/PathSource.h"

#include "imaging/draw/DrawAllocation.h"
#include "imaging/draw/Path.h"

#include <algorithm>
#include <cstring>

void PathItem::SetArc(const DPoint& radii, double rotation, bool largeArc, bool sweep)
{
  first = radii;
  second.x = rotation;
  // The flags share the bytes of second.y, sweep at index 0 and large arc at index 1, as the
  // accessors read them. For an arc second.y is therefore no usable number and must not be scaled
  // or transformed.
  const std::int32_t flags[2] = {sweep ? 1 : 0, largeArc ? 1 : 0};
  std::memcpy(&second.y, flags, sizeof flags);
}

bool PathItem::ArcFlag(int index) const
{
  std::int32_t flags[2];
  std::memcpy(flags, &second.y, sizeof flags);
  return flags[index] != 0;
}

namespace {

// segment_ is the next segment to hand out; the two booleans stand for the first move and the
// close, which have no segment of their own. A closed figure of two segments gives four batches:
// move, segment, segment, close.
class PathIterator final : public PathSource, public FigureInfo {
public:
  explicit PathIterator(const Path* path) : path_(path)
  {
    // Only figures up to the first one without segments are walked.
    empty_ = !path || !path->GetFirstFigure() || !path->GetFirstFigure()->firstSegment;
    Reset();
  }

  bool Reset() override
  {
    figure_ = path_ ? path_->GetFirstFigure() : nullptr;
    segment_ = figure_ ? figure_->firstSegment : nullptr;
    ordinal_ = 0;
    atFigureStart_ = segment_ != nullptr;
    closePending_ = false;
    return true;
  }

  bool NextBatch(const PathItem** items, int* count) override
  {
    *items = nullptr;
    *count = 0;
    item_ = PathItem{};
    item_.figure = ordinal_;
    // The close is checked first because segment_ is already null by now, and the next figure's
    // move would otherwise overtake it.
    if (closePending_) {
      closePending_ = false;
      item_.kind = kPathClose;
      return Hand(items, count);
    }
    if (atFigureStart_) {
      atFigureStart_ = false;
      item_.kind = kPathMove;
      item_.end = segment_->start;
      return Hand(items, count);
    }
    if (!figure_)
      return false;
    // The figure's last segment is done, so step to the next figure. Its move is made here, and
    // item_.figure is stamped again because it was filled with the old ordinal above.
    if (!segment_) {
      figure_ = figure_->next;
      ordinal_ = figure_ ? ordinal_ + 1 : -1;
      if (!figure_ || !figure_->firstSegment) {
        figure_ = nullptr;
        return false;
      }
      segment_ = figure_->firstSegment;
      item_.figure = ordinal_;
      item_.kind = kPathMove;
      item_.end = segment_->start;
      return Hand(items, count);
    }

    const PathSegment& s = *segment_;
    switch (s.kind) {
    case PathSegment::kQuadratic:
      item_.kind = kPathQuadratic;
      item_.first = s.first;
      break;
    case PathSegment::kCubic:
      item_.kind = kPathCubic;
      item_.first = s.first;
      item_.second = s.second;
      break;
    case PathSegment::kArc:
      item_.kind = kPathArc;
      item_.SetArc(s.first, s.rotation, s.largeArc != 0, s.sweep != 0);
      break;
    default:
      item_.kind = kPathLine;
      break;
    }
    item_.end = s.end;
    if (!s.next && figure_->closed)
      closePending_ = true;
    segment_ = s.next;
    return Hand(items, count);
  }

  bool IsEmpty() const override { return empty_; }
  const FigureInfo* GetFigureInfo() const override { return this; }

  int GetFigureCount() const override { return path_ ? path_->GetFigureCount() : 0; }
  bool IsFigureClosed(int ordinal) const override { return ::IsFigureClosed(FindFigure(path_, ordinal)); }
  bool SkipFigure(int) const override { return false; }

private:
  bool Hand(const PathItem** items, int* count)
  {
    *items = &item_;
    *count = 1;
    return true;
  }

  const Path* path_;
  const PathFigure* figure_ = nullptr;
  const PathSegment* segment_ = nullptr;
  PathItem item_;
  bool empty_ = true;
  bool atFigureStart_ = false;
  bool closePending_ = false;
  int ordinal_ = 0;
};

// Collects the bounds of every point it is handed, after the matrix.
class BoundsSink final : public PathVisitor {
public:
  bool MoveTo(const DPoint& point, const Matrix3* matrix) override
  {
    PathVisitor::MoveTo(point, matrix);
    Add(point, matrix);
    return true;
  }
  bool LineTo(const DPoint& point, const Matrix3* matrix) override
  {
    // Kept untransformed, because the inherited curve methods start from current_ and pass the
    // matrix along separately.
    current_ = point;
    Add(point, matrix);
    return true;
  }

  DRect GetBounds() const { return any_ ? bounds_ : DRect{0, 0, 0, 0}; }

private:
  void Add(DPoint p, const Matrix3* matrix)
  {
    if (matrix)
      MatrixTransformPoint(matrix, &p);
    // The first point seeds the box. Starting from zeros would pull in the origin and give points
    // (5,5) and (9,7) a left edge of 0 instead of 5.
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

  DRect bounds_{};
  bool any_ = false;
};

} // namespace

PathSource* NewPathIterator(const Path* path)
{
  return TryNew<PathIterator>(path);
}

bool WalkPathSource(PathSource* source, PathVisitor& visitor, const Matrix3* matrix)
{
  if (!source || !source->Reset())
    return false;
  const PathItem* items = nullptr;
  int count = 0;
  if (!source->NextBatch(&items, &count))
    return true;

  DPoint figureStart{0, 0};
  bool open = false;
  do {
    for (int i = 0; i < count; ++i) {
      const PathItem& item = items[i];
      bool ok = true;
      switch (item.kind) {
      case kPathMove:
        // A move after an open figure closes that figure first: after a move to (0,0) and lines to
        // (4,0) and (4,3), the visitor gets a line to (0,0) before the new move.
        if (open && !visitor.LineTo(figureStart, matrix))
          return false;
        open = false;
        figureStart = item.end;
        ok = visitor.MoveTo(item.end, matrix);
        break;
      case kPathLine:
        ok = visitor.LineTo(item.end, matrix);
        open = true;
        break;
      case kPathQuadratic:
        ok = visitor.QuadTo(item.first, item.end, matrix);
        open = true;
        break;
      case kPathCubic:
        ok = visitor.CubicTo(item.first, item.second, item.end, matrix);
        open = true;
        break;
      case kPathArc:
        ok = visitor.ArcTo(item.first, item.GetArcRotation(), item.GetArcLargeArc(), item.GetArcSweep(), item.end,
                           matrix);
        open = true;
        break;
      case kPathClose:
        // The close arrives as a plain line, so the visitor's Close is not called. Clearing open
        // keeps the next move from drawing that line twice.
        ok = visitor.LineTo(figureStart, matrix);
        open = false;
        break;
      default:
        break;
      }
      if (!ok)
        return false;
    }
  } while (source->NextBatch(&items, &count));

  if (open)
    return visitor.LineTo(figureStart, matrix);
  return true;
}

bool GetPathSourceBounds(PathSource* source, const Matrix3* matrix, DRect* out)
{
  BoundsSink sink;
  // The box is written even when the walk fails, and then covers only the points seen so far.
  const bool walked = WalkPathSource(source, sink, matrix);
  *out = sink.GetBounds();
  return walked;
}
