// Point and segment functions of the drawing engine that the imaging core
// shares: copying point arrays, their bounds, and the intersection of two
// segments. Geometric tolerance is 1e-6 throughout.
#pragma once

#include "imaging/core/Geometry.h"

// Copies n points and returns the position after the last copied one; null
// when nothing was copied (n <= 0).
DPoint* CopyPoints(DPoint* destination, const DPoint* source, int n);

// The bounds of n points; all zero and false when there are none.
bool GetPointsBounds(DRect* out, const DPoint* points, int n);

// Results of IntersectSegments.
constexpr int kSegmentsApart = 0;
constexpr int kSegmentsCross = 1;
constexpr int kSegmentsParallel = 2;

// Intersects segment a0-a1 with segment b0-b1. An end lying within 1e-6 of
// the other segment's line counts as meeting it. On kSegmentsCross the point
// is written to out when out is given.
int IntersectSegments(const DPoint* a0, const DPoint* a1, const DPoint* b0, const DPoint* b1, DPoint* out);
