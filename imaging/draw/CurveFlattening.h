// Curves become lines by recursive halving until each piece is flat within
// the tolerance, ten levels deep at most (1024 lines a curve). The tolerance
// is in squared device units: 0.05 lets a line stray about 0.22 pixels.
#pragma once

#include "imaging/core/Geometry.h"

class PathVisitor;

// The calling thread's default tolerance (0.05 at start). A flatten stage
// sets it while it works; another thread's value is never touched.
double GetDefaultTolerance();
// Returns the previous value.
double SetDefaultTolerance(double tolerance);

// Each sends LineTo calls to the visitor, ending at the curve's end point;
// false as soon as the visitor refuses one. The flatness test sees the points
// through the matrix; the visitor receives them untransformed, with it.
bool FlattenQuadratic(PathVisitor& visitor, const DPoint& p0, const DPoint& control, const DPoint& p1,
                      const Matrix3* matrix, double tolerance, int depth);
bool FlattenCubic(PathVisitor& visitor, const DPoint& p0, const DPoint& control1, const DPoint& control2,
                  const DPoint& p1, const Matrix3* matrix, double tolerance, int depth);
// The unit-circle arc from startAngle over sweep, mapped by arcMatrix.
bool FlattenArc(PathVisitor& visitor, double startAngle, double sweep, const Matrix3& arcMatrix, const Matrix3* matrix,
                double tolerance, int depth);

// Receives two flattenings of one curve made in a single halving: the lines
// of the fine tolerance and those of the coarse one, each exactly as the
// single flattening at that tolerance would hand them out, in its order.
// Either answers false to stop.
class TwoFlatteningsSink {
public:
  virtual ~TwoFlatteningsSink() = default;
  virtual bool FineTo(const DPoint& point) = 0;
  virtual bool CoarseTo(const DPoint& point) = 0;
};

bool FlattenQuadraticTwice(TwoFlatteningsSink& sink, const DPoint& p0, const DPoint& control, const DPoint& p1,
                           const Matrix3* matrix, double fine, double coarse);
bool FlattenCubicTwice(TwoFlatteningsSink& sink, const DPoint& p0, const DPoint& control1, const DPoint& control2,
                       const DPoint& p1, const Matrix3* matrix, double fine, double coarse);
bool FlattenArcTwice(TwoFlatteningsSink& sink, double startAngle, double sweep, const Matrix3& arcMatrix,
                     const Matrix3* matrix, double fine, double coarse);

// The centre form of an endpoint arc: the start angle and sweep on the unit
// circle and the matrix that maps that circle onto the ellipse. Radii too
// small for the chord grow until it fits. False for coincident end points or
// radii that map the chord to nothing (the arc is then not drawn).
bool ArcCenterFromEndpoints(const DPoint& start, const DPoint& end, const DPoint& radii, double rotationDegrees,
                            bool largeArc, bool sweep, double* startAngle, double* sweepAngle, Matrix3* arcMatrix);

// Arcs whose radii multiply to less than this are straight lines.
constexpr double kFlatArcArea = 1e-6;
