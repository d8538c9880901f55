#include "imaging/draw/CurveFlattening.h"

#include "imaging/draw/BezierCurves.h"
#include "imaging/draw/PathVisitor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

thread_local double gDefaultTolerance = 0.05;

constexpr int kMaxDepth = 9;

// Points of the unit circle mapped by an arc's matrix. An affine matrix (the
// usual case) skips the divide by w = 1, which changes no bit of the result.
class ArcPoints {
public:
  explicit ArcPoints(const Matrix3& m) : m_(m), affine_(m.m[6] == 0 && m.m[7] == 0 && m.m[8] == 1) {}
  DPoint At(double angle) const
  {
    DPoint p{std::cos(angle), std::sin(angle)};
    if (affine_ && std::isfinite(p.x) && std::isfinite(p.y))
      return DPoint{m_.m[0] * p.x + m_.m[1] * p.y + m_.m[2], m_.m[3] * p.x + m_.m[4] * p.y + m_.m[5]};
    MatrixTransformPoint(&m_, &p);
    return p;
  }

private:
  const Matrix3& m_;
  bool affine_;
};

// An arc's end point when its angle is already known: halving the sweep
// meets most end angles again, so only the middle points need the sine and
// cosine. Angles are compared bit for bit, so every point is exactly the one
// computed from its own angle.
struct KnownPoint {
  double angle;
  DPoint point;
};

bool SameAngle(double a, double b)
{
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Recursive halving at one or two tolerances at once. A piece ends a line
// of a flattening when it is flat within that flattening's tolerance (or ten
// levels deep); halving goes on while either flattening still needs it, so
// each sees exactly the lines it would see alone.
template <class Emit> class Halving {
public:
  Halving(Emit& emit, const Matrix3* matrix, double fine, double coarse, bool twice)
      : emit_(emit), matrix_(matrix), fine_(fine), coarse_(coarse), twice_(twice)
  {
  }

  bool Quadratic(const QuadraticBezier& curve, int depth) { return Quadratic(curve, depth, true, twice_); }
  bool Cubic(const CubicBezier& curve, int depth) { return Cubic(curve, depth, true, twice_); }
  bool Arc(double startAngle, double sweep, const Matrix3& arcMatrix, int depth)
  {
    const ArcPoints points(arcMatrix);
    BoundBends(arcMatrix);
    return Arc(points, startAngle, sweep, points.At(startAngle), nullptr, depth, true, twice_);
  }

private:
  // Which flattenings end a line at a piece: fine and coarse say which are
  // still halving; flat(tolerance) says whether the piece is flat within it.
  template <class Flat> bool Ends(const DPoint& end, int depth, bool* fine, bool* coarse, Flat&& flat)
  {
    const bool fineEnds = *fine && (depth > kMaxDepth || flat(fine_));
    const bool coarseEnds = *coarse && (depth > kMaxDepth || flat(coarse_));
    if (coarseEnds && !emit_.CoarseTo(end))
      return false;
    if (fineEnds && !emit_.FineTo(end))
      return false;
    *fine &= !fineEnds;
    *coarse &= !coarseEnds;
    return true;
  }

  bool Quadratic(const QuadraticBezier& curve, int depth, bool fine, bool coarse)
  {
    const ChordDistance distance = QuadraticChordDistance(curve, matrix_);
    if (!Ends(curve.p2, depth, &fine, &coarse, [&](double tolerance) { return distance.Within(tolerance); }))
      return false;
    if (!fine && !coarse)
      return true;
    DPoint halves[5];
    SplitQuadratic(curve, halves);
    return Quadratic(QuadraticBezier{halves[0], halves[1], halves[2]}, depth + 1, fine, coarse) &&
           Quadratic(QuadraticBezier{halves[2], halves[3], halves[4]}, depth + 1, fine, coarse);
  }

  bool Cubic(const CubicBezier& curve, int depth, bool fine, bool coarse)
  {
    const ChordDistance distance = CubicChordDistance(curve, matrix_);
    if (!Ends(curve.p3, depth, &fine, &coarse, [&](double tolerance) { return distance.Within(tolerance); }))
      return false;
    if (!fine && !coarse)
      return true;
    DPoint halves[7];
    SplitCubic(curve, halves);
    return Cubic(CubicBezier{halves[0], halves[1], halves[2], halves[3]}, depth + 1, fine, coarse) &&
           Cubic(CubicBezier{halves[3], halves[4], halves[5], halves[6]}, depth + 1, fine, coarse);
  }

  // start is the point at startAngle; end, when given, a point whose angle
  // may be this piece's end angle.
  bool Arc(const ArcPoints& points, double startAngle, double sweep, const DPoint& start, const KnownPoint* end,
           int depth, bool fine, bool coarse)
  {
    const double middleAngle = startAngle + sweep / 2;
    const double endAngle = startAngle + sweep;
    const KnownPoint last{endAngle, end && SameAngle(end->angle, endAngle) ? end->point : points.At(endAngle)};
    // A piece that ends every line still being halved whatever its middle
    // point is needs no sine and cosine for it.
    if (depth > kMaxDepth || SurelyFlat(startAngle, endAngle, fine, coarse))
      return Ends(last.point, depth, &fine, &coarse, [](double) { return true; });
    const KnownPoint middle{middleAngle, points.At(middleAngle)};
    const ChordDistance distance = QuadraticChordDistance(QuadraticBezier{start, middle.point, last.point}, matrix_);
    if (!Ends(last.point, depth, &fine, &coarse, [&](double tolerance) { return distance.Within(tolerance); }))
      return false;
    if (!fine && !coarse)
      return true;
    return Arc(points, startAngle, sweep / 2, start, &middle, depth + 1, fine, coarse) &&
           Arc(points, middleAngle, sweep / 2, middle.point, &last, depth + 1, fine, coarse);
  }

  // The bound SurelyFlat uses, from the arc's map and the flatness test's
  // matrix when both are affine: a piece of angle w on the unit circle
  // stands at most 1 - cos(w / 2) <= w^2 / 8 from its chord, stretched by at
  // most the maps' largest singular value. The slack covers the rounding of
  // the points and of the test (far beyond it, relative to the coordinates)
  // and the test's other form, the distance from the start, for ends closer
  // than 1e-6. Maps that stretch past 1e100 get no bound: the test's squares
  // could overflow there.
  void BoundBends(const Matrix3& arc)
  {
    const auto affine = [](const Matrix3& m) { return m.m[6] == 0 && m.m[7] == 0 && m.m[8] == 1; };
    if (!affine(arc) || (matrix_ && !affine(*matrix_)))
      return;
    const auto frobenius = [](double a, double b, double c, double d) {
      return std::sqrt(a * a + b * b + c * c + d * d);
    };
    const double* a = arc.m;
    double l[4] = {a[0], a[1], a[3], a[4]};
    double magnitude = frobenius(a[0], a[1], a[3], a[4]) + std::fabs(a[2]) + std::fabs(a[5]);
    if (matrix_) {
      const double* m = matrix_->m;
      l[0] = m[0] * a[0] + m[1] * a[3];
      l[1] = m[0] * a[1] + m[1] * a[4];
      l[2] = m[3] * a[0] + m[4] * a[3];
      l[3] = m[3] * a[1] + m[4] * a[4];
      magnitude = frobenius(m[0], m[1], m[3], m[4]) * magnitude + std::fabs(m[2]) + std::fabs(m[5]);
    }
    const double squares = l[0] * l[0] + l[1] * l[1] + l[2] * l[2] + l[3] * l[3];
    const double determinant = l[0] * l[3] - l[1] * l[2];
    const double largest =
        std::sqrt((squares + std::sqrt(std::max(0.0, squares * squares - 4 * determinant * determinant))) / 2);
    if (!(magnitude <= 1e100) || !std::isfinite(largest))
      return;
    bendScale_ = largest * (1 + 1e-9) / 8;
    bendSlack_ = 1e-12 * (magnitude + 1) + 1e-6;
  }

  // True only when the piece from startAngle to endAngle is flat within the
  // tolerance of every flattening still halving, as the chord test would
  // find with its middle point.
  bool SurelyFlat(double startAngle, double endAngle, bool fine, bool coarse) const
  {
    const double w = std::fabs(endAngle - startAngle) * (1 + 1e-9);
    const double bend = bendScale_ * w * w + bendSlack_;
    const double squared = bend * bend;
    const auto within = [squared](double tolerance) { return std::isfinite(tolerance) && squared <= 0.9 * tolerance; };
    return (!fine || within(fine_)) && (!coarse || within(coarse_));
  }

  Emit& emit_;
  const Matrix3* matrix_;
  double fine_;
  double coarse_;
  bool twice_;
  double bendScale_ = std::numeric_limits<double>::quiet_NaN();
  double bendSlack_ = 0;
};

// One flattening into a visitor.
class VisitorLines {
public:
  VisitorLines(PathVisitor& visitor, const Matrix3* matrix) : visitor_(visitor), matrix_(matrix) {}
  bool FineTo(const DPoint& point) { return visitor_.LineTo(point, matrix_); }
  bool CoarseTo(const DPoint&) { return true; }

private:
  PathVisitor& visitor_;
  const Matrix3* matrix_;
};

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
  VisitorLines lines(visitor, matrix);
  return Halving(lines, matrix, tolerance, tolerance, false).Quadratic(QuadraticBezier{p0, control, p1}, depth);
}

bool FlattenCubic(PathVisitor& visitor, const DPoint& p0, const DPoint& control1, const DPoint& control2,
                  const DPoint& p1, const Matrix3* matrix, double tolerance, int depth)
{
  VisitorLines lines(visitor, matrix);
  return Halving(lines, matrix, tolerance, tolerance, false).Cubic(CubicBezier{p0, control1, control2, p1}, depth);
}

bool FlattenArc(PathVisitor& visitor, double startAngle, double sweep, const Matrix3& arcMatrix, const Matrix3* matrix,
                double tolerance, int depth)
{
  VisitorLines lines(visitor, matrix);
  return Halving(lines, matrix, tolerance, tolerance, false).Arc(startAngle, sweep, arcMatrix, depth);
}

bool FlattenQuadraticTwice(TwoFlatteningsSink& sink, const DPoint& p0, const DPoint& control, const DPoint& p1,
                           const Matrix3* matrix, double fine, double coarse)
{
  return Halving(sink, matrix, fine, coarse, true).Quadratic(QuadraticBezier{p0, control, p1}, 0);
}

bool FlattenCubicTwice(TwoFlatteningsSink& sink, const DPoint& p0, const DPoint& control1, const DPoint& control2,
                       const DPoint& p1, const Matrix3* matrix, double fine, double coarse)
{
  return Halving(sink, matrix, fine, coarse, true).Cubic(CubicBezier{p0, control1, control2, p1}, 0);
}

bool FlattenArcTwice(TwoFlatteningsSink& sink, double startAngle, double sweep, const Matrix3& arcMatrix,
                     const Matrix3* matrix, double fine, double coarse)
{
  return Halving(sink, matrix, fine, coarse, true).Arc(startAngle, sweep, arcMatrix, 0);
}

bool ArcCenterFromEndpoints(const DPoint& start, const DPoint& end, const DPoint& radii, double rotationDegrees,
                            bool largeArc, bool sweep, double* startAngle, double* sweepAngle, Matrix3* arcMatrix)
{
  constexpr double kPi = 3.14159265358979;
  double rx = std::fabs(radii.x);
  double ry = std::fabs(radii.y);
  const double psi = -(rotationDegrees * kPi * 0.005555555555555556);

  // An unturned arc (the usual one) takes the values cos and sin give a
  // zero of either sign without calling them.
  const double cosPsi = psi == 0 ? 1.0 : std::cos(psi);
  const double sinPsi = psi == 0 ? psi : std::sin(psi);
  const double dx = end.x - start.x;
  const double dy = end.y - start.y;
  DPoint q{(dx * cosPsi - dy * sinPsi) / rx, (dy * cosPsi + dx * sinPsi) / ry};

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

  // The unit circle moved by the centre, scaled by the radii, turned back by
  // psi and moved to the start: the inverse of the map that found the centre,
  // written out. A map too large to invert (its inverse's determinant,
  // 1 / (rx ry), below 1e-32) draws no arc.
  if (std::fabs(1 / rx * (1 / ry)) < 1e-32)
    return false;
  const double ax = cosPsi * rx;
  const double ay = sinPsi * ry;
  const double bx = -sinPsi * rx;
  const double by = cosPsi * ry;
  *arcMatrix = Matrix3{
      {ax, ay, start.x + ax * centre.x + ay * centre.y, bx, by, start.y + bx * centre.x + by * centre.y, 0, 0, 1}};
  *startAngle = theta;
  *sweepAngle = delta;
  return true;
}
