// Geometry travels through the engine as a pull pipeline of reference-counted
// path sources, each handing out path items in batches: a PathIterator over a
// Path at the head, stages that flatten, dash, stroke or transform on the
// fly, and WalkPathSource at the tail pushing the items into a visitor.
#pragma once

#include "imaging/core/Geometry.h"

#include <atomic>
#include <cstdint>

class Path;
class PathVisitor;

enum PathItemKind : std::int32_t {
  kPathMove = 0,
  kPathLine = 1,
  kPathQuadratic = 2,
  kPathCubic = 3,
  kPathArc = 4,
  kPathClose = 5,
};

struct PathItem {
  DPoint first{};  // quadratic control, first cubic control, arc radii
  DPoint second{}; // second cubic control; for an arc see the accessors
  DPoint end{};    // ignored for close items
  std::int32_t kind = kPathMove;
  std::int32_t figure = 0;      // ordinal of the figure in its path
  std::int32_t figureFlags = 0; // 0 from a PathIterator, copied through
  std::int32_t reserved[3] = {0, 0, 0};

  // An arc keeps its rotation in degrees and its two flags where a cubic
  // keeps its second control.
  double GetArcRotation() const { return second.x; }
  bool GetArcSweep() const { return ArcFlag(0); }
  bool GetArcLargeArc() const { return ArcFlag(1); }
  void SetArc(const DPoint& radii, double rotation, bool largeArc, bool sweep);

private:
  bool ArcFlag(int index) const;
};

// What the head of a pipeline knows about its path's figures.
class FigureInfo {
public:
  virtual ~FigureInfo() = default;
  virtual int GetFigureCount() const = 0;
  // False for an ordinal out of range.
  virtual bool IsFigureClosed(int ordinal) const = 0;
  // Asks for the figure filter of the stroke pipeline.
  virtual bool SkipFigure(int ordinal) const = 0;
};

class PathSource {
public:
  PathSource() = default;
  virtual ~PathSource() = default;
  PathSource(const PathSource&) = delete;
  PathSource& operator=(const PathSource&) = delete;

  // Rewinds to the first item; stages rewind their upstream first.
  virtual bool Reset() = 0;
  // The next batch, valid until the next call on this source; false (null,
  // 0) at the end.
  virtual bool NextBatch(const PathItem** items, int* count) = 0;
  // Whether the source yields nothing; no caller in the engine decides by it.
  virtual bool IsEmpty() const = 0;
  // The figure facts of the path at the head of the pipeline.
  virtual const FigureInfo* GetFigureInfo() const = 0;

  static PathSource* AddRef(PathSource* source)
  {
    if (source)
      source->references_.fetch_add(1, std::memory_order_relaxed);
    return source;
  }
  // The last release destroys the source; a stage releases its upstream.
  static void Release(PathSource* source)
  {
    if (source && source->references_.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete source;
  }

private:
  std::atomic<int> references_{1};
};

// Drops a pipeline's reference on every way out.
struct PathSourceReleaser {
  void operator()(PathSource* source) const { PathSource::Release(source); }
};

// One item per batch: a move to each figure's start, its segments, and a
// close after the last segment of a closed figure. A figure without segments
// ends the iteration. The iterator holds no reference to the path: the caller
// keeps it alive. Null when memory is short.
PathSource* NewPathIterator(const Path* path);

// Pushes every item of the source into the visitor, each call with the
// matrix. Every figure reaching the visitor is closed: a move or the end
// after an open figure first draws a line back to its start. False when the
// source cannot be reset or the visitor stops the walk.
bool WalkPathSource(PathSource* source, PathVisitor& visitor, const Matrix3* matrix);

// The bounds of the source's flattened items after the matrix; the walk's
// result. All zero when there are no points.
bool GetPathSourceBounds(PathSource* source, const Matrix3* matrix, DRect* out);
