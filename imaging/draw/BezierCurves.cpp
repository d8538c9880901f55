/*
 * Computes with Bezier curves in double precision, from single points and halves to whole runs of
 * fitted cubics. The evaluation, halving, conversion and arc functions hold no state and write
 * only to the caller's storage. Fitting cleans the input points into a scratch array, estimates
 * end tangents and hands both to a recursive fitter. That fitter gives each point a curve
 * parameter, solves for one cubic, measures it, and either sends it to the sink or splits the run,
 * left part first, so cubics arrive in curve order.
 */
#include "imaging/draw/BezierCurves.h"

#include "imaging/draw/PathGeometry.h"
#include "platform/base/Allocation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

DPoint Mid(const DPoint& a, const DPoint& b)
{
  return DPoint{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5};
}

DPoint Add(const DPoint& a, const DPoint& b)
{
  return DPoint{a.x + b.x, a.y + b.y};
}

DPoint Sub(const DPoint& a, const DPoint& b)
{
  return DPoint{a.x - b.x, a.y - b.y};
}

DPoint Mul(const DPoint& a, double s)
{
  return DPoint{a.x * s, a.y * s};
}

double Dot(const DPoint& a, const DPoint& b)
{
  return a.x * b.x + a.y * b.y;
}

double SquaredLength(const DPoint& a)
{
  return Dot(a, a);
}

// When the scaling reports failure, the vector comes back as it was, so callers can't count on
// length 1.
DPoint UnitOrSelf(const DPoint& v)
{
  DPoint out;
  return ScaleVectorToLength(&out, 1.0, v) ? out : v;
}

} // namespace

// The weights sum to 1 for any t; at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125.
void BernsteinCubic(double t, double weights[4])
{
  const double s = 1.0 - t;
  weights[0] = s * s * s;
  weights[1] = 3.0 * t * s * s;
  weights[2] = 3.0 * t * t * s;
  weights[3] = t * t * t;
}

DPoint EvaluateCubicAt(const CubicBezier& cubic, double t)
{
  double w[4];
  BernsteinCubic(t, w);
  return DPoint{w[0] * cubic.p0.x + w[1] * cubic.p1.x + w[2] * cubic.p2.x + w[3] * cubic.p3.x,
                w[0] * cubic.p0.y + w[1] * cubic.p1.y + w[2] * cubic.p2.y + w[3] * cubic.p3.y};
}

// out[0..2] is the first half and out[2..4] the second. Controls at x = 0, 4, 4 give 0, 2, 3, 4,
// 4. out must not overlap q, whose points are still read after the first writes.
void SplitQuadratic(const QuadraticBezier& q, DPoint out[5])
{
  out[0] = q.p0;
  out[1] = Mid(q.p0, q.p1);
  out[3] = Mid(q.p1, q.p2);
  // Needs out[1] and out[3] in place, since the curve's middle is the midpoint of those two.
  out[2] = Mid(out[1], out[3]);
  out[4] = q.p2;
}

void SplitCubic(const CubicBezier& c, DPoint out[7])
{
  const DPoint ab = Mid(c.p0, c.p1);
  const DPoint bc = Mid(c.p1, c.p2);
  const DPoint cd = Mid(c.p2, c.p3);
  const DPoint abc = Mid(ab, bc);
  const DPoint bcd = Mid(bc, cd);
  out[0] = c.p0;
  out[1] = ab;
  out[2] = abc;
  out[3] = Mid(abc, bcd);
  out[4] = bcd;
  out[5] = cd;
  out[6] = c.p3;
}

// Controls at the thirds make the point at t exactly a + t(b - a), so the parameter moves evenly
// along the line.
CubicBezier LineAsCubic(const DPoint& a, const DPoint& b)
{
  const DPoint d = Sub(b, a);
  return CubicBezier{a, Add(a, Mul(d, 1.0 / 3.0)), Add(a, Mul(d, 2.0 / 3.0)), b};
}

// Raises the degree without changing the curve: each control lies two thirds of the way from its
// end to p1. For x = 0, 3, 6 the controls are 2 and 4.
CubicBezier QuadraticAsCubic(const DPoint& p0, const DPoint& p1, const DPoint& p2)
{
  return CubicBezier{p0, Add(p0, Mul(Sub(p1, p0), 2.0 / 3.0)), Add(p1, Mul(Sub(p2, p1), 1.0 / 3.0)), p2};
}

// The comparison is strict, so a tolerance of 0 calls no curve flat, not even a straight one.
bool IsQuadraticFlat(const QuadraticBezier& q, const Matrix3* matrix, double tolerance)
{
  return QuadraticChordDistance(q, matrix).Within(tolerance);
}

bool IsCubicFlat(const CubicBezier& c, const Matrix3* matrix, double tolerance)
{
  return CubicChordDistance(c, matrix).Within(tolerance);
}

int ArcToCubics(DPoint* out, double start, double sweep, const Matrix3* matrix)
{
  constexpr double kPi = std::numbers::pi;
  const double direction = sweep >= 0 ? 1.0 : -1.0;
  double remaining = std::fabs(sweep);
  // The slack keeps a full turn with rounding error whole, where the modulo would leave almost
  // nothing. A sweep of 450 degrees becomes 90.
  if (remaining > 2 * kPi + kGeometryTolerance)
    remaining = std::fmod(remaining, 2 * kPi);
  // Negated so that NaN is caught as well; an infinite sweep has become NaN in fmod.
  if (!(remaining >= kGeometryTolerance))
    return 0;

  int cubics = 0;
  int n = 0;
  // The first cubic writes four points and the others three, so n runs 4, 7, 10, 13 and the room
  // check ends the loop after four cubics.
  while (remaining > kGeometryTolerance && n + 4 <= kArcToCubicsMaxPoints) {
    const double piece = std::min(remaining, kPi / 2);
    const double h = piece / 2;
    // Length of the control handles along the end tangents of a unit arc with half angle h; a
    // quarter turn gives about 0.5523.
    const double k = 4.0 / 3.0 * (1 - std::cos(h)) / std::sin(h);
    const double s = std::sin(h);
    const double c = std::cos(h);
    // The piece is built symmetric about the +y axis, from angle pi/2 - h to pi/2 + h, then turned
    // into place. A negative sweep mirrors x first, which reverses its direction.
    DPoint local[4] = {{s, c}, {s - k * c, c + k * s}, {k * c - s, c + k * s}, {-s, c}};
    const double turn = start + direction * h - kPi / 2;
    const double ct = std::cos(turn);
    const double st = std::sin(turn);
    // Later pieces skip their first point, which is the end of the piece before.
    for (int i = cubics == 0 ? 0 : 1; i < 4; ++i) {
      const double x = local[i].x * direction;
      out[n++] = DPoint{x * ct - local[i].y * st, x * st + local[i].y * ct};
    }
    start += direction * piece;
    remaining -= piece;
    ++cubics;
  }
  if (matrix)
    MatrixTransformPoints(matrix, out, n);
  return cubics;
}

bool EvaluateBezier(const DPoint* controls, int degree, double t, DPoint* out)
{
  if (degree < 0 || degree > 19)
    return false;
  // Twenty points is degree 19 plus one, hence the range check above. Working on a copy leaves the
  // controls untouched.
  DPoint work[20];
  std::copy(controls, controls + degree + 1, work);
  for (int level = 1; level <= degree; ++level)
    for (int i = 0; i <= degree - level; ++i)
      work[i] = DPoint{(1 - t) * work[i].x + t * work[i + 1].x, (1 - t) * work[i].y + t * work[i + 1].y};
  *out = work[0];
  return true;
}

namespace {

// Least-squares fitting of digitised curves: chord-length parameters refined
// by Newton steps, and a split at the worst point when one cubic is not close
// enough.
class CurveFitter {
public:
  CurveFitter(BezierFitSink& sink, const DPoint* points, double* parameters, double errorBound)
      : sink_(sink), p_(points), u_(parameters), error_(errorBound)
  {
  }

  // Both tangents point into the run: the left one forward from first, the right one back from
  // last. Needs first < last. Returns false as soon as the sink refuses a cubic; those already
  // sent stay sent.
  bool FitCubicSegment(int first, int last, DPoint leftTangent, DPoint rightTangent)
  {
    // Two points end the recursion, with handles a third of their distance and no error to
    // measure.
    if (last - first == 1) {
      const double third = std::sqrt(SquaredLength(Sub(p_[last], p_[first]))) / 3.0;
      const DPoint cubic[4] = {p_[first], Add(p_[first], Mul(leftTangent, third)),
                               Add(p_[last], Mul(rightTangent, third)), p_[last]};
      return sink_.AddCubic(cubic);
    }

    ChordLengthParameterize(first, last);
    CubicBezier cubic = GenerateBezier(first, last, leftTangent, rightTangent);
    int split = 0;
    double maxError = ComputeMaxError(first, last, cubic, &split);
    if (maxError < error_)
      return Emit(cubic);

    // Errors are squared distances. With a bound of 4, an error from 4 up to 16 is worth refining
    // the parameters before splitting; with a bound of 1 or less this range is empty.
    if (maxError < error_ * error_) {
      for (int i = 0; i < 4; ++i) {
        Reparameterize(first, last, cubic);
        cubic = GenerateBezier(first, last, leftTangent, rightTangent);
        maxError = ComputeMaxError(first, last, cubic, &split);
        if (maxError < error_)
          return Emit(cubic);
      }
    }

    // The sum reduces to half of p[split - 1] - p[split + 1], a direction pointing back along the
    // run. It serves the left part as its right tangent and, negated, the right part as its left
    // one, so the two cubics meet in a common direction.
    const DPoint centre = UnitOrSelf(Mul(Add(Sub(p_[split - 1], p_[split]), Sub(p_[split], p_[split + 1])), 0.5));
    if (!FitCubicSegment(first, split, leftTangent, centre))
      return false;
    return FitCubicSegment(split, last, Mul(centre, -1.0), rightTangent);
  }

private:
  bool Emit(const CubicBezier& cubic)
  {
    const DPoint points[4] = {cubic.p0, cubic.p1, cubic.p2, cubic.p3};
    return sink_.AddCubic(points);
  }

  // Spreads the parameters over 0..1 by distance travelled: gaps of 3 and 1 give 0, 0.75, 1. The
  // total isn't zero because FitBezierCurve drops equal neighbours.
  void ChordLengthParameterize(int first, int last)
  {
    u_[first] = 0;
    for (int i = first + 1; i <= last; ++i)
      u_[i] = u_[i - 1] + std::sqrt(SquaredLength(Sub(p_[i], p_[i - 1])));
    const double total = u_[last];
    for (int i = first + 1; i <= last; ++i)
      u_[i] /= total;
  }

  // The ends and tangent directions are fixed, so only the two handle lengths are unknown. The
  // sums form the 2 x 2 normal equations of the least-squares problem, solved by Cramer's rule.
  CubicBezier GenerateBezier(int first, int last, const DPoint& leftTangent, const DPoint& rightTangent) const
  {
    double c00 = 0, c01 = 0, c11 = 0, x0 = 0, x1 = 0;
    const DPoint& a = p_[first];
    const DPoint& b = p_[last];
    for (int i = first; i <= last; ++i) {
      double w[4];
      BernsteinCubic(u_[i], w);
      const DPoint a0 = Mul(leftTangent, w[1]);
      const DPoint a1 = Mul(rightTangent, w[2]);
      c00 += Dot(a0, a0);
      c01 += Dot(a0, a1);
      c11 += Dot(a1, a1);
      // What remains of the point once the share of the fixed ends is taken away; the handles have
      // to supply it.
      const DPoint tmp = Sub(p_[i], Add(Mul(a, w[0] + w[1]), Mul(b, w[2] + w[3])));
      x0 += Dot(a0, tmp);
      x1 += Dot(a1, tmp);
    }
    double det = c00 * c11 - c01 * c01;
    if (det == 0)
      det = c00 * c11 * 1e-11;
    double alphaLeft = (x0 * c11 - x1 * c01) / det;
    double alphaRight = (c00 * x1 - c01 * x0) / det;
    // Tiny or negative lengths would collapse or reverse a handle, so both fall back to a third of
    // the chord. A zero tangent makes both quotients 0/0, and NaN fails this test too.
    if (alphaLeft >= kGeometryTolerance && alphaRight >= kGeometryTolerance) {
      alphaLeft = std::min(alphaLeft, 30.0);
      alphaRight = std::min(alphaRight, 30.0);
    } else {
      alphaLeft = alphaRight = std::sqrt(SquaredLength(Sub(b, a))) / 3.0;
    }
    return CubicBezier{a, Add(a, Mul(leftTangent, alphaLeft)), Add(b, Mul(rightTangent, alphaRight)), b};
  }

  // Returns the largest squared distance at equal parameters, not the nearest distance to the
  // curve. The ends are skipped because the cubic passes through them. The split stays strictly
  // inside the run, so both parts get shorter and the recursion ends.
  double ComputeMaxError(int first, int last, const CubicBezier& cubic, int* split) const
  {
    double maxError = 0;
    // Inside the run even when no distance beats it.
    *split = first + (last - first + 1) / 2;
    *split = std::clamp(*split, first + 1, last - 1);
    for (int i = first + 1; i < last; ++i) {
      const double error = SquaredLength(Sub(EvaluateCubicAt(cubic, u_[i]), p_[i]));
      if (error >= maxError) {
        maxError = error;
        *split = i;
      }
    }
    return maxError;
  }

  // One Newton step per point towards the parameter where the offset from the point is
  // perpendicular to the curve. d1 and d2 are the control points of the first and second
  // derivative; a zero denominator keeps the old parameter.
  void Reparameterize(int first, int last, const CubicBezier& q)
  {
    const DPoint d1[3] = {Mul(Sub(q.p1, q.p0), 3), Mul(Sub(q.p2, q.p1), 3), Mul(Sub(q.p3, q.p2), 3)};
    const DPoint d2[2] = {Mul(Sub(d1[1], d1[0]), 2), Mul(Sub(d1[2], d1[1]), 2)};
    for (int i = first; i <= last; ++i) {
      const double u = u_[i];
      const DPoint at = EvaluateCubicAt(q, u);
      DPoint first1;
      DPoint second;
      EvaluateBezier(d1, 2, u, &first1);
      EvaluateBezier(d2, 1, u, &second);
      const DPoint diff = Sub(at, p_[i]);
      const double denominator = Dot(first1, first1) + Dot(diff, second);
      if (denominator != 0)
        u_[i] = u - Dot(diff, first1) / denominator;
    }
  }

  BezierFitSink& sink_;
  const DPoint* p_;
  // Scratch with one entry per point, owned by the caller. Each segment overwrites its own range,
  // which its parent no longer needs after splitting.
  double* u_;
  double error_;
};

} // namespace

bool FitBezierCurve(BezierFitSink& sink, const DPoint* points, int count, double errorBound)
{
  if (count <= 0)
    return true;
  // Checked before any fitting, so a bad point late in the run can't leave cubics in the sink.
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y))
      return false;

  const std::size_t n = static_cast<std::size_t>(count);
  auto* kept = static_cast<DPoint*>(TryAllocate(n * sizeof(DPoint)));
  auto* parameters = static_cast<double*>(TryAllocate(n * sizeof(double)));
  if (!kept || !parameters) {
    FreeAllocation(kept);
    FreeAllocation(parameters);
    return false;
  }
  int m = 0;
  // Compares with the last kept point, not the previous input. Only neighbours are dropped, so a
  // closed run may still return to its start.
  for (int i = 0; i < count; ++i)
    if (m == 0 || !PointsEqual(points[i], kept[m - 1]))
      kept[m++] = points[i];

  bool result = true;
  if (m >= 2) {
    const DPoint left = UnitOrSelf(Sub(kept[1], kept[0]));
    const DPoint right = UnitOrSelf(Sub(kept[m - 2], kept[m - 1]));
    CurveFitter fitter(sink, kept, parameters, errorBound);
    result = fitter.FitCubicSegment(0, m - 1, left, right);
  }
  FreeAllocation(kept);
  FreeAllocation(parameters);
  return result;
}
