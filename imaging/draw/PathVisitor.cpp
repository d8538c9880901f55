/*
 * Gives visitors their default behaviour: curves and arcs are flattened into LineTo calls, so a
 * visitor that implements just moves and lines still receives them. MoveTo records the figure
 * start and the current point; Close and the curve methods rely on these, so an override of MoveTo
 * or LineTo has to keep them up to date.
 */
#include "imaging/draw/PathVisitor.h"

#include "imaging/draw/CurveFlattening.h"

#include <cmath>

bool PathVisitor::MoveTo(const DPoint& point, const Matrix3*)
{
  figureStart_ = point;
  current_ = point;
  return true;
}

bool PathVisitor::Begin()
{
  return true;
}

bool PathVisitor::End()
{
  return true;
}

bool PathVisitor::Close(const Matrix3* matrix)
{
  return LineTo(figureStart_, matrix);
}

double PathVisitor::GetTolerance() const
{
  return GetDefaultTolerance();
}

// The repeated LineTo to the end after each flattening is what the producers
// of the whole engine expect: the end point arrives exactly, whatever the
// halving made of it.
bool PathVisitor::QuadTo(const DPoint& control, const DPoint& end, const Matrix3* matrix)
{
  // Copied first because the lines sent during flattening may move current_.
  const DPoint start = current_;
  if (!FlattenQuadratic(*this, start, control, end, matrix, GetTolerance(), 0))
    return false;
  return LineTo(end, matrix);
}

bool PathVisitor::CubicTo(const DPoint& control1, const DPoint& control2, const DPoint& end, const Matrix3* matrix)
{
  const DPoint start = current_;
  if (!FlattenCubic(*this, start, control1, control2, end, matrix, GetTolerance(), 0))
    return false;
  return LineTo(end, matrix);
}

bool PathVisitor::ArcTo(const DPoint& radii, double rotationDegrees, bool largeArc, bool sweep, const DPoint& end,
                        const Matrix3* matrix)
{
  // The negated comparison also sends a NaN radius down the straight line.
  if (!(std::fabs(radii.x * radii.y) >= kFlatArcArea))
    return LineTo(end, matrix);
  double startAngle = 0;
  double sweepAngle = 0;
  Matrix3 arcMatrix;
  // When no centre is found, the flattening is skipped and the line below stands in for the arc;
  // false is returned here only when the flattening itself fails.
  if (ArcCenterFromEndpoints(current_, end, radii, rotationDegrees, largeArc, sweep, &startAngle, &sweepAngle,
                             &arcMatrix) &&
      !FlattenArc(*this, startAngle, sweepAngle, arcMatrix, matrix, GetTolerance() * 0.5, 0))
    return false;
  return LineTo(end, matrix);
}
