/*
 * Pins down three small geometry helpers: copying points, measuring their bounds and crossing two
 * segments. Beside plain results, the tests fix the edge behaviour, such as what comes back for no
 * points and which outputs are left alone. Segment results are checked in both orders, since the
 * answer must be symmetric.
 */
#include "imaging/draw/PathGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PathGeometryTest, CopyPointsReturnsEndOfDestination)
{
  const DPoint source[3] = {{1, 2}, {3, 4}, {-5, 6.5}};
  DPoint destination[4] = {{9, 9}, {9, 9}, {9, 9}, {9, 9}};
  EXPECT_EQ(CopyPoints(destination, source, 3), destination + 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(destination[i].x, source[i].x);
    EXPECT_EQ(destination[i].y, source[i].y);
  }
  EXPECT_EQ(destination[3].x, 9) << "nothing past n";

  DPoint untouched{7, 7};
  // With n at 0 or below the result is null, not the unmoved destination, so a caller that chains
  // copies has to check for it.
  EXPECT_EQ(CopyPoints(&untouched, source, 0), nullptr);
  EXPECT_EQ(untouched.x, 7);
  EXPECT_EQ(CopyPoints(&untouched, source, -1), nullptr);
  EXPECT_EQ(untouched.x, 7);
}

TEST(PathGeometryTest, GetPointsBounds)
{
  DRect bounds{1, 2, 3, 4};
  EXPECT_FALSE(GetPointsBounds(&bounds, nullptr, 0));
  EXPECT_EQ(bounds.left, 0);
  EXPECT_EQ(bounds.top, 0);
  EXPECT_EQ(bounds.right, 0);
  EXPECT_EQ(bounds.bottom, 0);

  const DPoint one{-3, 5};
  // The bounds still hold zeros from the call before. The point (-3, 5) must replace them: growing
  // from 0 would leave right at 0.
  EXPECT_TRUE(GetPointsBounds(&bounds, &one, 1));
  EXPECT_EQ(bounds.left, -3);
  EXPECT_EQ(bounds.right, -3);
  EXPECT_EQ(bounds.top, 5);
  EXPECT_EQ(bounds.bottom, 5);

  const DPoint points[4] = {{2, -1}, {-4, 3}, {0.5, 7}, {1, -2}};
  EXPECT_TRUE(GetPointsBounds(&bounds, points, 4));
  EXPECT_EQ(bounds.left, -4);
  EXPECT_EQ(bounds.top, -2);
  EXPECT_EQ(bounds.right, 2);
  EXPECT_EQ(bounds.bottom, 7);
}

struct IntersectCase {
  const char* what;
  DPoint a0, a1, b0, b1;
  // kSegmentsParallel covers segments on one line even when they do not touch; parallels on
  // different lines count as apart.
  int result;
  DPoint at; // when they cross
};

TEST(PathGeometryTest, IntersectSegments)
{
  // The tolerance lies between 5e-8 and 1e-5. In the row within it, the end is 5e-8 off the line,
  // yet the answer must match (5, 0) to 1e-9, so the point is where the lines cross and not the
  // end itself. The lines that cross beyond the segments meet at (1.5, 1.5).
  const IntersectCase cases[] = {
      {"crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, kSegmentsCross, {5, 5}},
      {"crossing off centre", {0, 0}, {4, 0}, {1, -1}, {1, 3}, kSegmentsCross, {1, 0}},
      {"meeting at an end", {0, 0}, {1, 0}, {1, 0}, {1, 1}, kSegmentsCross, {1, 0}},
      {"end on the other's middle", {0, 0}, {10, 0}, {5, 0}, {5, 7}, kSegmentsCross, {5, 0}},
      {"end within tolerance", {0, 0}, {10, 0}, {5, 5e-8}, {5, 7}, kSegmentsCross, {5, 0}},
      {"end just beyond tolerance", {0, 0}, {10, 0}, {5, 1e-5}, {5, 7}, kSegmentsApart, {}},
      {"lines cross beyond the segments", {0, 0}, {1, 1}, {3, 0}, {2, 1}, kSegmentsApart, {}},
      {"collinear overlapping", {0, 0}, {4, 0}, {2, 0}, {6, 0}, kSegmentsParallel, {}},
      {"collinear apart", {0, 0}, {1, 0}, {2, 0}, {3, 0}, kSegmentsParallel, {}},
      {"parallel on different lines", {0, 0}, {4, 0}, {0, 1}, {4, 1}, kSegmentsApart, {}},
      {"degenerate on the other", {2, 0}, {2, 0}, {0, 0}, {4, 0}, kSegmentsParallel, {}},
      {"degenerate off the other", {2, 1}, {2, 1}, {0, 0}, {4, 0}, kSegmentsApart, {}},
  };
  for (const IntersectCase& c : cases) {
    SCOPED_TRACE(c.what);
    DPoint at{-99, -99};
    const int result = IntersectSegments(&c.a0, &c.a1, &c.b0, &c.b1, &at);
    ASSERT_EQ(result, c.result);
    if (result == kSegmentsCross) {
      EXPECT_NEAR(at.x, c.at.x, 1e-9);
      EXPECT_NEAR(at.y, c.at.y, 1e-9);
    } else {
      EXPECT_EQ(at.x, -99) << "nothing written";
    }
    // The answer does not depend on which segment comes first, and the out
    // point is optional.
    EXPECT_EQ(IntersectSegments(&c.b0, &c.b1, &c.a0, &c.a1, nullptr), c.result);
  }
}

} // namespace
