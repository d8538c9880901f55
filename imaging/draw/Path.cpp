/*
 * Builds, searches and frees a linked list of figures, each with its own linked list of segments.
 * The drawing calls that add a segment go through Append, which hangs it on currentFigure_ and
 * moves current_ to its end; MoveTo only sets positions and opens a figure when needed. The
 * rectangle builders use these same calls between Begin and End and drop the half-built path if
 * one of them fails.
 */
#include "imaging/draw/Path.h"

#include "imaging/draw/DrawAllocation.h"
#include "imaging/draw/PathGeometry.h"

#include <algorithm>
#include <cmath>
#include <memory>

Path::~Path()
{
  PathFigure* figure = firstFigure_;
  while (figure) {
    PathSegment* segment = figure->firstSegment;
    while (segment) {
      PathSegment* next = segment->next;
      delete segment;
      segment = next;
    }
    PathFigure* next = figure->next;
    delete figure;
    figure = next;
  }
}

void Path::Release()
{
  // fetch_sub returns the count before the decrement, so 1 means this was the last reference. The
  // acquire-release order lets the deleting thread see what other threads wrote before they
  // released theirs.
  if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete this;
}

PathFigure* Path::NewFigure()
{
  PathFigure* figure = TryNew<PathFigure>();
  if (!figure)
    return nullptr;
  // Figures are only added at the tail, so the ordinal equals the position in the list, which
  // FindFigure relies on.
  figure->ordinal = figureCount_;
  if (lastFigure_)
    lastFigure_->next = figure;
  else
    firstFigure_ = figure;
  lastFigure_ = figure;
  currentFigure_ = figure;
  ++figureCount_;
  return figure;
}

bool Path::MoveTo(const DPoint& point, const Matrix3*)
{
  if ((!currentFigure_ || currentFigure_->segmentCount > 0) && !NewFigure())
    return false;
  figureStart_ = point;
  current_ = point;
  return true;
}

bool Path::Append(const PathSegment& segment)
{
  PathSegment* added = TryNew<PathSegment>(segment);
  if (!added)
    return false;
  // A segment without a figure opens one; it is made only once the segment
  // exists, so a failure leaves no empty figure behind.
  if (!currentFigure_ && !NewFigure()) {
    delete added;
    return false;
  }
  // The copy's own start and next are overwritten, so each segment begins where the previous
  // drawing call left off.
  added->start = current_;
  added->next = nullptr;
  if (currentFigure_->lastSegment)
    currentFigure_->lastSegment->next = added;
  else
    currentFigure_->firstSegment = added;
  currentFigure_->lastSegment = added;
  ++currentFigure_->segmentCount;
  current_ = added->end;
  return true;
}

bool Path::LineTo(const DPoint& point, const Matrix3*)
{
  PathSegment segment;
  segment.kind = PathSegment::kLine;
  segment.end = point;
  return Append(segment);
}

bool Path::QuadTo(const DPoint& control, const DPoint& end, const Matrix3*)
{
  PathSegment segment;
  segment.kind = PathSegment::kQuadratic;
  segment.first = control;
  segment.end = end;
  return Append(segment);
}

bool Path::CubicTo(const DPoint& control1, const DPoint& control2, const DPoint& end, const Matrix3*)
{
  PathSegment segment;
  segment.kind = PathSegment::kCubic;
  segment.first = control1;
  segment.second = control2;
  segment.end = end;
  return Append(segment);
}

bool Path::ArcTo(const DPoint& radii, double rotationDegrees, bool largeArc, bool sweep, const DPoint& end,
                 const Matrix3*)
{
  PathSegment segment;
  segment.kind = PathSegment::kArc;
  segment.first = radii;
  segment.rotation = rotationDegrees;
  segment.largeArc = largeArc ? 1 : 0;
  segment.sweep = sweep ? 1 : 0;
  segment.end = end;
  return Append(segment);
}

bool Path::Close(const Matrix3* matrix)
{
  if (!currentFigure_)
    return false;
  // A failed closing line leaves the figure open, since the flag is set only afterwards.
  if (!PointsEqual(current_, figureStart_) && !LineTo(figureStart_, matrix))
    return false;
  currentFigure_->closed = true;
  current_ = figureStart_;
  return true;
}

Path* NewPath()
{
  return TryNew<Path>();
}

const PathFigure* FindFigure(const Path* path, int ordinal)
{
  if (!path || ordinal < 0 || ordinal >= path->GetFigureCount())
    return nullptr;
  const PathFigure* figure = path->GetFirstFigure();
  while (figure && figure->ordinal != ordinal)
    figure = figure->next;
  return figure;
}

bool IsFigureClosed(const PathFigure* figure)
{
  if (!figure)
    return false;
  if (figure->closed)
    return true;
  // Append sets firstSegment and lastSegment together, so checking the first is enough. A figure
  // drawn back to its start counts as closed even without a Close call.
  return figure->firstSegment && PointsEqual(figure->firstSegment->start, figure->lastSegment->end);
}

Path* NewRectanglePath(double left, double top, double right, double bottom)
{
  std::unique_ptr<Path, PathReleaser> path(NewPath());
  if (!path)
    return nullptr;
  Path& p = *path;
  // The three LineTo calls draw the top, right and bottom sides; Close adds the left one.
  const bool built = p.Begin() && p.MoveTo({left, top}, nullptr) && p.LineTo({right, top}, nullptr) &&
                     p.LineTo({right, bottom}, nullptr) && p.LineTo({left, bottom}, nullptr) && p.Close(nullptr) &&
                     p.End();
  return built ? path.release() : nullptr;
}

Path* NewRoundedRectPath(double left, double top, double right, double bottom, double rx, double ry)
{
  if (rx < 0 || ry < 0 || left > right || top > bottom)
    return nullptr;
  std::unique_ptr<Path, PathReleaser> path(NewPath());
  if (!path)
    return nullptr;
  const double width = right - left;
  const double height = bottom - top;
  if (std::fabs(width) < kGeometryTolerance || std::fabs(height) < kGeometryTolerance)
    return path.release();

  // Radii are held to half the side so that opposite corners cannot overlap. A 100 by 40 rectangle
  // with radii of 30 keeps rx = 30 but gets ry = 20, so the corners meet halfway down and the
  // vertical edges are left out by the strict comparisons below.
  rx = std::min(rx, width * 0.5);
  ry = std::min(ry, height * 0.5);
  const bool corners = rx > 0 && ry > 0;
  const DPoint radii{rx, ry};
  Path& p = *path;
  auto corner = [&](const DPoint& end) { return p.ArcTo(radii, 0, false, true, end, nullptr); };

  // Starts just right of the top left corner. With corners drawn, the last arc ends on this same
  // point and Close adds no line.
  bool built = p.Begin() && p.MoveTo({left + rx, top}, nullptr);
  if (built && rx < width * 0.5)
    built = p.LineTo({right - rx, top}, nullptr);
  if (built && corners)
    built = corner({right, top + ry});
  if (built && ry < height * 0.5)
    built = p.LineTo({right, bottom - ry}, nullptr);
  if (built)
    built = corners ? corner({right - rx, bottom}) : p.LineTo({right - rx, bottom}, nullptr);
  if (built && rx < width * 0.5)
    built = p.LineTo({left + rx, bottom}, nullptr);
  if (built)
    built = corners ? corner({left, bottom - ry}) : p.LineTo({left, bottom - ry}, nullptr);
  if (built && ry < height * 0.5)
    built = p.LineTo({left, top + ry}, nullptr);
  if (built && corners)
    built = corner({left + rx, top});
  built = built && p.Close(nullptr) && p.End();
  return built ? path.release() : nullptr;
}
