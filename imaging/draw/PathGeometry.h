// Point and segment functions of the drawing engine, shared with the imaging
// core: copying point arrays, their bounds, vectors of a given length, the
// intersection of two segments, clipping a segment to a band of rows and
// trimming the seam of a closed polygon. Geometric tolerance is 1e-6
// throughout: coordinates closer than that are equal, a shorter length is 0.
#pragma once

#include "imaging/core/Geometry.h"

#include <cmath>

constexpr double kGeometryTolerance = 1e-6;

// Copies n points and returns the position after the last copied one; null
// when nothing was copied (n <= 0).
DPoint* CopyPoints(DPoint* destination, const DPoint* source, int n);

// Multiplies both coordinates of every point by factor.
void ScalePoints(DPoint* points, int n, double factor);

// The bounds of n points; all zero and false when there are none.
bool GetPointsBounds(DRect* out, const DPoint* points, int n);

// The vector scaled to length; false, out untouched, when the vector is
// shorter than the tolerance. The two-point forms take the vector from a to b.
bool ScaleVectorToLength(DPoint* out, double length, const DPoint& vector);
bool ScaleVectorToLength(DPoint* out, double length, const DPoint& a, const DPoint& b);
// The left perpendicular (-y, x) scaled to length; false for a vector shorter
// than the tolerance.
bool PerpendicularOfLength(DPoint* out, double length, const DPoint& vector);
bool PerpendicularOfLength(DPoint* out, double length, const DPoint& a, const DPoint& b);
// atan2(y, x); false when both components are below the tolerance.
bool VectorAngle(double* out, const DPoint& vector);

// Both coordinates differ by less than the tolerance.
inline bool PointsEqual(const DPoint& a, const DPoint& b)
{
  return std::fabs(a.x - b.x) < kGeometryTolerance && std::fabs(a.y - b.y) < kGeometryTolerance;
}
// m lies on the straight way from a to b: a neighbour coincides with m, or the
// unit vectors from m to a and to b cancel.
bool IsStraightThrough(const DPoint& a, const DPoint& m, const DPoint& b);

// Results of IntersectSegments.
constexpr int kSegmentsApart = 0;
constexpr int kSegmentsCross = 1;
constexpr int kSegmentsParallel = 2;

// Intersects segment a0-a1 with segment b0-b1. An end lying within 1e-6 of
// the other segment's line counts as meeting it. On kSegmentsCross the point
// is written to out when out is given.
int IntersectSegments(const DPoint* a0, const DPoint* a1, const DPoint* b0, const DPoint* b1, DPoint* out);

// Cuts p-q to the rows yMin..yMax in place, recomputing x on the segment's
// line; false when it lies wholly above or below. A segment flatter than the
// tolerance is kept as it is.
bool ClipSegmentToBand(DPoint* p, DPoint* q, double yMin, double yMax);

// Trims the seam of a closed polygon (the last point joins the first):
// repeated closing points and points straight through at the seam go; points
// inside the chain are never looked at.
void RemoveRedundantPoints(DPoint* points, int* count);
