/*
 * Stateless helpers for points, vectors and segments. Lengths, angles and determinants below
 * kGeometryTolerance are treated as degenerate and reported through the return value instead of
 * being divided by. The perpendicular and straightness helpers rest on ScaleVectorToLength, and
 * RemoveRedundantPoints rests on the straightness test.
 */
#include "imaging/draw/PathGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct Line {
  double a;
  double b;
  double c;

  // Zero on the line; the sign tells the side.
  double At(const DPoint& p) const { return a * p.x + b * p.y + c; }
};

// The coefficients are not normalised: At gives the distance times the length of p0 p1, so a point
// 1 away from a segment of length 2 yields 2 or -2.
Line LineThrough(const DPoint& p0, const DPoint& p1)
{
  return Line{p1.y - p0.y, p0.x - p1.x, p1.x * p0.y - p0.x * p1.y};
}

// Both ends strictly on one side: the segment cannot reach the line. An end
// within tolerance of the line counts as touching it.
bool BothOnOneSide(const Line& line, const DPoint& p0, const DPoint& p1)
{
  const double v0 = line.At(p0);
  const double v1 = line.At(p1);
  if (std::fabs(v0) < kGeometryTolerance || std::fabs(v1) < kGeometryTolerance)
    return false;
  return (v0 > 0) == (v1 > 0);
}

} // namespace

DPoint* CopyPoints(DPoint* destination, const DPoint* source, int n)
{
  if (n <= 0)
    return nullptr;
  // memmove allows the two ranges to overlap; the returned end pointer lets copies be chained.
  std::memmove(destination, source, static_cast<std::size_t>(n) * sizeof(DPoint));
  return destination + n;
}

bool GetPointsBounds(DRect* out, const DPoint* points, int n)
{
  if (n <= 0) {
    *out = DRect{0, 0, 0, 0};
    return false;
  }
  DRect bounds{points[0].x, points[0].y, points[0].x, points[0].y};
  for (int i = 1; i < n; ++i) {
    bounds.left = std::min(bounds.left, points[i].x);
    bounds.top = std::min(bounds.top, points[i].y);
    bounds.right = std::max(bounds.right, points[i].x);
    bounds.bottom = std::max(bounds.bottom, points[i].y);
  }
  *out = bounds;
  return true;
}

int IntersectSegments(const DPoint* a0, const DPoint* a1, const DPoint* b0, const DPoint* b1, DPoint* out)
{
  const Line lineA = LineThrough(*a0, *a1);
  if (BothOnOneSide(lineA, *b0, *b1))
    return kSegmentsApart;
  const Line lineB = LineThrough(*b0, *b1);
  if (BothOnOneSide(lineB, *a0, *a1))
    return kSegmentsApart;

  // Parallel segments clearly apart have already returned above, so this catches those on one
  // line, whether or not they overlap, and segments of no length.
  const double denominator = lineA.a * lineB.b - lineB.a * lineA.b;
  if (std::fabs(denominator) < kGeometryTolerance)
    return kSegmentsParallel;

  // Cramer's rule on the two line equations. For (0, 0)-(2, 2) and (0, 2)-(2, 0) the denominator
  // is -8 and both numerators are -8, giving (1, 1).
  if (out) {
    out->x = (lineA.b * lineB.c - lineB.b * lineA.c) / denominator;
    out->y = (lineB.a * lineA.c - lineA.a * lineB.c) / denominator;
  }
  return kSegmentsCross;
}

void ScalePoints(DPoint* points, int n, double factor)
{
  for (int i = 0; i < n; ++i) {
    points[i].x *= factor;
    points[i].y *= factor;
  }
}

bool ScaleVectorToLength(DPoint* out, double length, const DPoint& vector)
{
  const double norm = std::hypot(vector.x, vector.y);
  // Written as a negation so that a NaN length fails too; out is then left untouched.
  if (!(norm >= kGeometryTolerance))
    return false;
  out->x = vector.x * length / norm;
  out->y = vector.y * length / norm;
  return true;
}

bool ScaleVectorToLength(DPoint* out, double length, const DPoint& a, const DPoint& b)
{
  return ScaleVectorToLength(out, length, DPoint{b.x - a.x, b.y - a.y});
}

bool PerpendicularOfLength(DPoint* out, double length, const DPoint& vector)
{
  return ScaleVectorToLength(out, length, DPoint{-vector.y, vector.x});
}

bool PerpendicularOfLength(DPoint* out, double length, const DPoint& a, const DPoint& b)
{
  return PerpendicularOfLength(out, length, DPoint{b.x - a.x, b.y - a.y});
}

bool VectorAngle(double* out, const DPoint& vector)
{
  if (std::fabs(vector.x) < kGeometryTolerance && std::fabs(vector.y) < kGeometryTolerance)
    return false;
  *out = std::atan2(vector.y, vector.x);
  return true;
}

bool IsStraightThrough(const DPoint& a, const DPoint& m, const DPoint& b)
{
  DPoint toA;
  DPoint toB;
  if (!ScaleVectorToLength(&toA, 1.0, m, a) || !ScaleVectorToLength(&toB, 1.0, m, b))
    return true;
  // Opposite unit vectors cancel. A line that doubles back gives two equal vectors instead, so a
  // spike is not taken for straight.
  return std::fabs(toA.x + toB.x) < kGeometryTolerance && std::fabs(toA.y + toB.y) < kGeometryTolerance;
}

bool ClipSegmentToBand(DPoint* p, DPoint* q, double yMin, double yMax)
{
  if (p->y >= yMin && p->y <= yMax && q->y >= yMin && q->y <= yMax)
    return true;
  if ((p->y < yMin && q->y < yMin) || (p->y > yMax && q->y > yMax))
    return false;
  const double dy = q->y - p->y;
  if (std::fabs(dy) < kGeometryTolerance)
    return true;
  // The start is saved because the loop may move p before it computes q. Clipping (0, 0)-(10, 10)
  // to 2..5 gives (2, 2) and (5, 5).
  const DPoint from = *p;
  const double slope = (q->x - from.x) / dy;
  for (DPoint* end : {p, q}) {
    const double y = std::clamp(end->y, yMin, yMax);
    if (y != end->y) {
      end->x = from.x + (y - from.y) * slope;
      end->y = y;
    }
  }
  return true;
}

// Cleans only the seam of a closed polygon, where the last point meets the first; inner points are
// not examined. Each removal exposes new neighbours, so the test repeats until nothing changes or
// two points remain.
void RemoveRedundantPoints(DPoint* points, int* count)
{
  int n = *count;
  while (n > 1 && PointsEqual(points[n - 1], points[0]))
    --n;
  while (n > 2) {
    if (PointsEqual(points[n - 1], points[0]) || IsStraightThrough(points[n - 2], points[n - 1], points[0])) {
      --n;
    } else if (IsStraightThrough(points[n - 1], points[0], points[1])) {
      points[0] = points[n - 1];
      --n;
    } else {
      break;
    }
  }
  *count = n;
}
