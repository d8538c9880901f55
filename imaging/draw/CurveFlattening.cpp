#include "imaging/draw/CurveFlattening.h"

#include "imaging/draw/BezierCurves.h"
#include "imaging/draw/PathVisitor.h"

#include <cmath>

namespace {

thread_local double gDefaultTolerance = 0.05;

constexpr int kMaxDepth = 9;

DPoint UnitCirclePoint(const Matrix3& arcMatrix, double angle)
{
  DPoint p{std::cos(angle), std::sin(angle)};
  MatrixTransformPoint(&arcMatrix, &p);
  return p;
}

// The centre of the unit circle through the origin and q, on the side the
// flags choose; false when there is none.
bool CircleCenterThroughPoints(const DPoint& q, bool largeArc, bool sweep, DPoint* centre)
{
  const double g = q.x / 2;
  const double h = -q.y / 2;
  double l = std::sqrt(g * g + h * h);
  if (!(l > 0))
    return false;
  if (l > 1) {
    if (l > 1.000001)
      return false;
    l = 1;
  }
  double m = std::sqrt(1 - l * l) / l;
  if (largeArc == sweep)
    m = -m;
  *centre = DPoint{q.x / 2 + h * m, q.y / 2 + g * m};
  return true;
}

} // namespace

double GetDefaultTolerance()
{
  return gDefaultTolerance;
}

double SetDefaultTolerance(double tolerance)
{
  const double previous = gDefaultTolerance;
  gDefaultTolerance = tolerance;
  return previous;
}

bool FlattenQuadratic(PathVisitor& visitor, const DPoint& p0, const DPoint& control, const DPoint& p1,
                      const Matrix3* matrix, double tolerance, int depth)
{
  const QuadraticBezier curve{p0, control, p1};
  if (depth > kMaxDepth || IsQuadraticFlat(curve, matrix, tolerance))
    return visitor.LineTo(p1, matrix);
  DPoint halves[5];
  SplitQuadratic(curve, halves);
  return FlattenQuadratic(visitor, halves[0], halves[1], halves[2], matrix, tolerance, depth + 1) &&
         FlattenQuadratic(visitor, halves[2], halves[3], halves[4], matrix, tolerance, depth + 1);
}

bool FlattenCubic(PathVisitor& visitor, const DPoint& p0, const DPoint& control1, const DPoint& control2,
                  const DPoint& p1, const Matrix3* matrix, double tolerance, int depth)
{
  const CubicBezier curve{p0, control1, control2, p1};
  if (depth > kMaxDepth || IsCubicFlat(curve, matrix, tolerance))
    return visitor.LineTo(p1, matrix);
  DPoint halves[7];
  SplitCubic(curve, halves);
  return FlattenCubic(visitor, halves[0], halves[1], halves[2], halves[3], matrix, tolerance, depth + 1) &&
         FlattenCubic(visitor, halves[3], halves[4], halves[5], halves[6], matrix, tolerance, depth + 1);
}

bool FlattenArc(PathVisitor& visitor, double startAngle, double sweep, const Matrix3& arcMatrix, const Matrix3* matrix,
                double tolerance, int depth)
{
  const QuadraticBezier chord{UnitCirclePoint(arcMatrix, startAngle),
                              UnitCirclePoint(arcMatrix, startAngle + sweep / 2),
                              UnitCirclePoint(arcMatrix, startAngle + sweep)};
  if (depth > kMaxDepth || IsQuadraticFlat(chord, matrix, tolerance))
    return visitor.LineTo(chord.p2, matrix);
  return FlattenArc(visitor, startAngle, sweep / 2, arcMatrix, matrix, tolerance, depth + 1) &&
         FlattenArc(visitor, startAngle + sweep / 2, sweep / 2, arcMatrix, matrix, tolerance, depth + 1);
}

bool ArcCenterFromEndpoints(const DPoint& start, const DPoint& end, const DPoint& radii, double rotationDegrees,
                            bool largeArc, bool sweep, double* startAngle, double* sweepAngle, Matrix3* arcMatrix)
{
  constexpr double kPi = 3.14159265358979;
  double rx = std::fabs(radii.x);
  double ry = std::fabs(radii.y);
  const double psi = -(rotationDegrees * kPi * 0.005555555555555556);

  const double dx = end.x - start.x;
  const double dy = end.y - start.y;
  DPoint q{(dx * std::cos(psi) - dy * std::sin(psi)) / rx, (dy * std::cos(psi) + dx * std::sin(psi)) / ry};

  const double v = std::sqrt(q.x * q.x + q.y * q.y);
  if (v > 2) {
    q.x *= 2 / v;
    q.y *= 2 / v;
    rx *= v / 2;
    ry *= v / 2;
  }

  DPoint centre;
  if (!CircleCenterThroughPoints(q, largeArc, sweep, &centre))
    return false;

  const double theta = std::atan2(-centre.y, -centre.x);
  double delta = std::atan2(q.y - centre.y, q.x - centre.x) - theta;
  if (largeArc) {
    if (delta > -kPi && delta < 0)
      delta += 2 * kPi;
    else if (delta > 0 && delta < kPi)
      delta -= 2 * kPi;
  } else {
    if (delta < -kPi)
      delta += 2 * kPi;
    else if (delta > kPi)
      delta -= 2 * kPi;
  }
  if (std::fabs(std::fabs(delta) - kPi) < 1e-6)
    delta = sweep ? kPi : -kPi;

  Matrix3 m;
  MatrixSetIdentity(&m);
  MatrixTranslate(&m, -start.x, -start.y);
  MatrixRotate(&m, psi);
  MatrixScale(&m, 1 / rx, 1 / ry);
  MatrixTranslate(&m, -centre.x, -centre.y);
  if (!MatrixInvert(&m, arcMatrix))
    return false;
  *startAngle = theta;
  *sweepAngle = delta;
  return true;
}
