// The interface through which geometry is built and consumed: a path is
// filled through it, and every consumer (bounds, edge builders, flattening
// collectors) receives paths through it. The base flattens curves and arcs
// into LineTo calls, so a visitor that implements only LineTo and MoveTo sees
// every path as polylines.
#pragma once

#include "imaging/core/Geometry.h"

class PathVisitor {
public:
  PathVisitor() = default;
  virtual ~PathVisitor() = default;
  PathVisitor(const PathVisitor&) = delete;
  PathVisitor& operator=(const PathVisitor&) = delete;

  // Every operation answers false to stop the producer. The matrix (null for
  // the identity) is for the visitor to apply to the points it receives.
  // Implementations keep the current point up to date: the base flattens
  // curves from it.
  virtual bool LineTo(const DPoint& point, const Matrix3* matrix) = 0;
  // The base makes the point the current point and the figure start.
  virtual bool MoveTo(const DPoint& point, const Matrix3* matrix);
  virtual bool Begin();
  virtual bool End();
  // The base draws a line back to the figure start.
  virtual bool Close(const Matrix3* matrix);
  // The flattening tolerance in squared device units; the base answers the
  // thread's default.
  virtual double GetTolerance() const;
  virtual bool QuadTo(const DPoint& control, const DPoint& end, const Matrix3* matrix);
  virtual bool CubicTo(const DPoint& control1, const DPoint& control2, const DPoint& end, const Matrix3* matrix);
  virtual bool ArcTo(const DPoint& radii, double rotationDegrees, bool largeArc, bool sweep, const DPoint& end,
                     const Matrix3* matrix);

  const DPoint& GetCurrentPoint() const { return current_; }
  const DPoint& GetFigureStart() const { return figureStart_; }

protected:
  DPoint figureStart_{0, 0};
  DPoint current_{0, 0};
};
