// The engine's geometry container: a reference-counted list of figures, each
// a chain of line, quadratic, cubic and elliptical-arc segments in user
// coordinates. A path is filled through its PathVisitor operations and then
// only read (PathIterator); it stores points untransformed.
#pragma once

#include "imaging/draw/PathVisitor.h"

#include <atomic>
#include <cstdint>
#include <utility>

struct PathSegment {
  enum Kind : std::int32_t { kLine = 0, kQuadratic = 1, kCubic = 2, kArc = 3 };

  DPoint first{};      // quadratic control, first cubic control, arc radii
  DPoint second{};     // second cubic control
  double rotation = 0; // arc rotation in degrees
  std::int32_t sweep = 0;
  std::int32_t largeArc = 0;
  DPoint start{};
  DPoint end{};
  std::int32_t kind = kLine;
  PathSegment* next = nullptr;
};

struct PathFigure {
  PathSegment* firstSegment = nullptr;
  PathSegment* lastSegment = nullptr;
  PathFigure* next = nullptr;
  std::int32_t ordinal = 0;
  std::int32_t segmentCount = 0;
  bool closed = false;
};

class Path final : public PathVisitor {
public:
  Path() = default;
  ~Path() override;

  void AddRef() { references_.fetch_add(1, std::memory_order_relaxed); }
  // The last release destroys the path.
  void Release();

  // Null for a null path.
  static PathVisitor* GetSink(Path* path) { return path; }

  int GetFigureCount() const { return figureCount_; }
  const PathFigure* GetFirstFigure() const { return firstFigure_; }

  // A second MoveTo on a figure without segments only moves its start.
  bool MoveTo(const DPoint& point, const Matrix3* matrix) override;
  bool LineTo(const DPoint& point, const Matrix3* matrix) override;
  bool QuadTo(const DPoint& control, const DPoint& end, const Matrix3* matrix) override;
  bool CubicTo(const DPoint& control1, const DPoint& control2, const DPoint& end, const Matrix3* matrix) override;
  bool ArcTo(const DPoint& radii, double rotationDegrees, bool largeArc, bool sweep, const DPoint& end,
             const Matrix3* matrix) override;
  // Marks the figure closed, with a line back to its start unless the
  // current point is already there; false without a current figure.
  bool Close(const Matrix3* matrix) override;

private:
  // Appends a segment from the current point; on failure the path is as it
  // was before the call.
  bool Append(const PathSegment& segment);
  PathFigure* NewFigure();

  std::atomic<int> references_{1};
  std::int32_t figureCount_ = 0;
  PathFigure* currentFigure_ = nullptr;
  PathFigure* firstFigure_ = nullptr;
  PathFigure* lastFigure_ = nullptr;
};

// A new empty path with one reference; null when memory is short.
Path* NewPath();
// The figure at that position; null for a null path or an ordinal outside
// 0..figure count - 1.
const PathFigure* FindFigure(const Path* path, int ordinal);
// The closed flag, or a first segment that starts where the last one ends.
bool IsFigureClosed(const PathFigure* figure);

// One closed figure of four lines; null when memory is short.
Path* NewRectanglePath(double left, double top, double right, double bottom);
// A rectangle with elliptical corners, clockwise on screen. Null for negative
// radii or an inverted rectangle (and when memory is short); an empty path
// for a rectangle without width or height.
Path* NewRoundedRectPath(double left, double top, double right, double bottom, double rx, double ry);

// Holds one reference to a path for as long as it lives.
class PathHandle {
public:
  PathHandle() = default;
  explicit PathHandle(Path* path) : path_(path)
  {
    if (path_)
      path_->AddRef();
  }
  PathHandle(const PathHandle& other) : PathHandle(other.path_) {}
  PathHandle& operator=(const PathHandle& other)
  {
    PathHandle copy(other);
    std::swap(path_, copy.path_);
    return *this;
  }
  ~PathHandle()
  {
    if (path_)
      path_->Release();
  }
  Path* Get() const { return path_; }
  explicit operator bool() const { return path_ != nullptr; }

private:
  Path* path_ = nullptr;
};

// Takes over the one reference a factory gave, so that builders can drop it
// on every way out.
struct PathReleaser {
  void operator()(Path* path) const
  {
    if (path)
      path->Release();
  }
};
