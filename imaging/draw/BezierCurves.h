// The arithmetic of the engine's curves: quadratic and cubic Bezier records,
// their evaluation and halving, the flatness tests that stop recursive
// flattening, arcs as cubics, and the fitting of cubics through a run of
// points within an error bound.
#pragma once

#include "imaging/core/Geometry.h"
#include "imaging/draw/PathGeometry.h"

struct QuadraticBezier {
  DPoint p0;
  DPoint p1; // control
  DPoint p2;
};

struct CubicBezier {
  DPoint p0;
  DPoint p1; // controls
  DPoint p2;
  DPoint p3;
};

// The four Bernstein weights of a cubic at t.
void BernsteinCubic(double t, double weights[4]);
DPoint EvaluateCubicAt(const CubicBezier& cubic, double t);

// The halves at t = 0.5: p0, (p0 + p1) / 2, the middle point, (p1 + p2) / 2, p2.
void SplitQuadratic(const QuadraticBezier& quadratic, DPoint out[5]);
// The seven points of the halves at t = 0.5; out[3] is shared.
void SplitCubic(const CubicBezier& cubic, DPoint out[7]);

CubicBezier LineAsCubic(const DPoint& a, const DPoint& b);
CubicBezier QuadraticAsCubic(const DPoint& p0, const DPoint& p1, const DPoint& p2);

// Flat when the squared distance of the control point(s) from the chord (or
// from p0 when the ends coincide) is below tolerance; the points go through
// the matrix first when one is given. The tolerance is in squared units.
bool IsQuadraticFlat(const QuadraticBezier& quadratic, const Matrix3* matrix, double tolerance);
bool IsCubicFlat(const CubicBezier& cubic, const Matrix3* matrix, double tolerance);

// The same test measured once and asked for any tolerance: a halving that
// ends lines at two tolerances maps and measures each piece once. The
// controls' squared cross products with the chord are compared against the
// tolerance times the chord's squared length (their squared distances from p0
// against the tolerance itself when the ends coincide), as the tests above do.
struct ChordDistance {
  double first;
  double second;
  double chord;
  bool Within(double tolerance) const { return first < tolerance * chord && second < tolerance * chord; }
};

namespace bezier_detail {

inline DPoint Mapped(const DPoint& p, const Matrix3* matrix)
{
  DPoint out = p;
  if (matrix)
    MatrixTransformPoint(matrix, &out);
  return out;
}

// What a control c gives against the chord from a to b (the ends apart).
inline double ChordOffset(const DPoint& a, const DPoint& b, const DPoint& c, bool coincide)
{
  if (coincide) {
    const DPoint d{c.x - a.x, c.y - a.y};
    return d.x * d.x + d.y * d.y;
  }
  const double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  return cross * cross;
}

inline double ChordScale(const DPoint& a, const DPoint& b, bool coincide)
{
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  return coincide ? 1.0 : dx * dx + dy * dy;
}

} // namespace bezier_detail

inline ChordDistance QuadraticChordDistance(const QuadraticBezier& q, const Matrix3* matrix)
{
  using namespace bezier_detail;
  const DPoint a = Mapped(q.p0, matrix);
  const DPoint b = Mapped(q.p2, matrix);
  const bool coincide = PointsEqual(a, b);
  const double offset = ChordOffset(a, b, Mapped(q.p1, matrix), coincide);
  return ChordDistance{offset, offset, ChordScale(a, b, coincide)};
}

inline ChordDistance CubicChordDistance(const CubicBezier& c, const Matrix3* matrix)
{
  using namespace bezier_detail;
  const DPoint a = Mapped(c.p0, matrix);
  const DPoint b = Mapped(c.p3, matrix);
  const bool coincide = PointsEqual(a, b);
  return ChordDistance{ChordOffset(a, b, Mapped(c.p1, matrix), coincide),
                       ChordOffset(a, b, Mapped(c.p2, matrix), coincide), ChordScale(a, b, coincide)};
}

// Room ArcToCubics needs: the start point and three more per cubic.
constexpr int kArcToCubicsMaxPoints = 16;
// The unit-circle arc from start over sweep (radians, positive towards +y)
// as cubics of at most a quarter turn, mapped through the matrix when one is
// given: out[0] is the start, each cubic adds its two controls and its end.
// Returns the number of cubics; a sweep beyond a full turn is taken modulo
// one, a sweep below 1e-6 (or not finite) gives none.
int ArcToCubics(DPoint* out, double start, double sweep, const Matrix3* matrix);

// Receives the cubics FitBezierCurve makes; false stops the fit.
class BezierFitSink {
public:
  virtual ~BezierFitSink() = default;
  virtual bool AddCubic(const DPoint points[4]) = 0;
};

// Fits cubics through the points, each within errorBound (squared distance)
// of the points it covers, and hands them to the sink in order. True when the
// sink accepted every cubic; false when it refused one, when memory ran out,
// or when a point is not finite (nothing is fitted then). A run with fewer
// than two distinct points fits nothing and answers true.
bool FitBezierCurve(BezierFitSink& sink, const DPoint* points, int count, double errorBound);

// de Casteljau evaluation of a curve of up to degree 19 (degree + 1 control
// points); false for a degree outside 0..19.
bool EvaluateBezier(const DPoint* controls, int degree, double t, DPoint* out);
