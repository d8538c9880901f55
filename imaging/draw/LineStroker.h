// The outline of a wide line around one piece of a flattened figure: the
// first side walked forwards with its joins, the end cap, the second side
// walked back, the start cap; for a closed piece two rings. The outline is
// filled with the non-zero winding rule. One join or cap goes out per batch.
//
// Geometry: h is half the pen width; P(d) is the left perpendicular
// (-d.y, d.x) of a direction, normalised. The first side of a stroke is the
// side of -P(direction of travel).
#pragma once

#include "imaging/draw/PathItemBuffer.h"
#include "imaging/draw/PathSource.h"
#include "imaging/draw/RasterParams.h"

#include <cstdint>
#include <optional>

// A join or cap as the items it becomes: a first point, then lines, cubic
// curves and arcs, in the stroker's local coordinates already mapped.
struct StrokeShape {
  enum StepKind : std::int32_t { kLine, kCubic, kArc };
  struct Step {
    StepKind kind;
    DPoint control1; // arc: the radii
    DPoint control2;
    DPoint end;
    bool largeArc;
  };
  static constexpr int kMaxSteps = 16;

  DPoint first{};
  Step steps[kMaxSteps];
  int count = 0;    // steps after the first point
  bool any = false; // false: the join or cap made no points
};

// Joins and caps of the given point arrays (wrapping around at both ends).
// side +1 puts the join on the first side, -1 on the second.
StrokeShape MakeJoin(int side, double h, const PenState& pen, const DPoint* points, int vertex, int count);
// The cap at point 0 or at the last point with a cap entry 0..3; a kind
// outside 0..13 makes nothing.
StrokeShape MakeCap(double h, const PenState& pen, int entry, const DPoint* points, int end, int count);
// The shape into the visitor: its first point by LineTo when lineFirst, by
// MoveTo otherwise. A shape without points emits nothing.
bool EmitShape(PathVisitor& output, const StrokeShape& shape, bool lineFirst, const Matrix3* matrix);

class LineStroker final : public PathSource {
public:
  // The points stay the caller's and must not change while the stroker lives.
  LineStroker(const DPoint* points, int count, std::int32_t figure, bool closed, const PenState& pen, int startEntry,
              int endEntry, const Matrix3* matrix);

  // Walks another piece with the same pen and matrix, keeping the output
  // buffer; Reset starts the walk.
  void SetPiece(const DPoint* points, int count, std::int32_t figure, bool closed, int startEntry, int endEntry);

  bool Reset() override;
  bool NextBatch(const PathItem** items, int* count) override;
  bool IsEmpty() const override { return false; }
  const FigureInfo* GetFigureInfo() const override { return nullptr; }

private:
  // Makes the next join or cap into the output; false when the walk is over.
  bool Step();
  bool StepOpen();
  bool StepClosed();

  std::int32_t figure_;
  bool closed_;
  const PenState& pen_;
  std::optional<Matrix3> matrix_;
  const DPoint* points_;
  int count_;
  int index_ = 0;
  int direction_ = 1;
  bool ringStarted_ = false;
  StrokeShape firstJoin_;
  int startEntry_;
  int endEntry_;
  PathItemBuffer output_;
};

// Null when memory is short.
LineStroker* CreateLineStroker(const DPoint* points, int count, std::int32_t figure, bool closed, const PenState& pen,
                               int startEntry, int endEntry, const Matrix3* matrix);
