#include "imaging/draw/PathGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kTolerance = 1e-6;

struct Line {
  double a;
  double b;
  double c;

  // Zero on the line; the sign tells the side.
  double At(const DPoint& p) const { return a * p.x + b * p.y + c; }
};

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
  if (std::fabs(v0) < kTolerance || std::fabs(v1) < kTolerance)
    return false;
  return (v0 > 0) == (v1 > 0);
}

} // namespace

DPoint* CopyPoints(DPoint* destination, const DPoint* source, int n)
{
  if (n <= 0)
    return nullptr;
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

  const double denominator = lineA.a * lineB.b - lineB.a * lineA.b;
  if (std::fabs(denominator) < kTolerance)
    return kSegmentsParallel;

  if (out) {
    out->x = (lineA.b * lineB.c - lineB.b * lineA.c) / denominator;
    out->y = (lineB.a * lineA.c - lineA.a * lineB.c) / denominator;
  }
  return kSegmentsCross;
}
