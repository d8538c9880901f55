#include "imaging/draw/Path.h"
#include "imaging/draw/PathGeometry.h"
#include "imaging/draw/PathSource.h"
#include "platform/base/Allocation.h"

#include "DrawTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using draw_test::Describe;
using draw_test::Drain;

using PathPtr = std::unique_ptr<Path, PathReleaser>;
using SourcePtr = std::unique_ptr<PathSource, PathSourceReleaser>;

std::vector<PathSegment> Segments(const PathFigure* figure)
{
  std::vector<PathSegment> out;
  for (const PathSegment* s = figure->firstSegment; s; s = s->next)
    out.push_back(*s);
  return out;
}

TEST(PathTest, RoundedRectangles)
{
  struct Case {
    double l, t, r, b, rx, ry;
    const char* kinds; // segment kinds in order: L line, A arc
    const char* ends;  // end points as "x,y" separated by spaces
  };
  const Case cases[] = {
      // Radii clipped to half the size: four arcs, a circle.
      {0, 0, 10, 10, 20, 20, "AAAA", "10,5 5,10 0,5 5,0"},
      // No radii: the rectangle with zero-length lines at the bottom corners
      // and no closing segment (the last line ends at the start).
      {0, 0, 10, 10, 0, 0, "LLLLLL", "10,0 10,10 10,10 0,10 0,10 0,0"},
      // rx 0, ry 3: no arcs; the vertical sides split at y 3 and 7.
      {0, 0, 10, 10, 0, 3, "LLLLLLL", "10,0 10,7 10,10 0,10 0,7 0,3 0,0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kinds + std::string(" ") + c.ends);
    PathPtr path(NewRoundedRectPath(c.l, c.t, c.r, c.b, c.rx, c.ry));
    ASSERT_TRUE(path);
    ASSERT_EQ(path->GetFigureCount(), 1);
    const PathFigure* figure = FindFigure(path.get(), 0);
    EXPECT_TRUE(figure->closed);
    std::string kinds;
    std::string ends;
    for (const PathSegment& s : Segments(figure)) {
      kinds += s.kind == PathSegment::kArc ? 'A' : 'L';
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%s%g,%g", ends.empty() ? "" : " ", s.end.x, s.end.y);
      ends += buffer;
      if (s.kind == PathSegment::kArc) {
        EXPECT_EQ(s.first.x, 5);
        EXPECT_EQ(s.first.y, 5);
        EXPECT_EQ(s.sweep, 1) << "clockwise on screen";
        EXPECT_EQ(s.largeArc, 0);
      }
    }
    EXPECT_EQ(kinds, c.kinds);
    EXPECT_EQ(ends, c.ends);
  }

  PathPtr empty(NewRoundedRectPath(0, 0, 0, 10, 1, 1));
  ASSERT_TRUE(empty) << "a zero-width rectangle is an empty path, not null";
  EXPECT_EQ(empty->GetFigureCount(), 0);

  EXPECT_EQ(NewRoundedRectPath(0, 0, 10, 10, -1, 2), nullptr);
  EXPECT_EQ(NewRoundedRectPath(0, 0, 10, 10, 2, -1), nullptr);
  EXPECT_EQ(NewRoundedRectPath(10, 0, 0, 10, 1, 1), nullptr);
  EXPECT_EQ(NewRoundedRectPath(0, 10, 10, 0, 1, 1), nullptr);
}

TEST(PathTest, FiguresMovesAndClose)
{
  PathPtr path(NewPath());
  ASSERT_TRUE(path);
  Path& p = *path;
  EXPECT_FALSE(p.Close(nullptr)) << "no current figure";

  // A line before any move opens a figure from the current point.
  EXPECT_TRUE(p.LineTo({5, 0}, nullptr));
  EXPECT_EQ(p.GetFigureCount(), 1);
  EXPECT_EQ(FindFigure(path.get(), 0)->firstSegment->start.x, 0);

  // A second move on an empty figure only moves its start.
  EXPECT_TRUE(p.MoveTo({1, 1}, nullptr));
  EXPECT_TRUE(p.MoveTo({2, 2}, nullptr));
  EXPECT_EQ(p.GetFigureCount(), 2);
  EXPECT_TRUE(p.LineTo({6, 2}, nullptr));
  EXPECT_TRUE(p.LineTo({2, 2.0000001}, nullptr));
  // Already back at the start: closed, nothing appended.
  EXPECT_TRUE(p.Close(nullptr));
  const PathFigure* second = FindFigure(path.get(), 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->ordinal, 1);
  EXPECT_EQ(second->segmentCount, 2);
  EXPECT_TRUE(second->closed);
  EXPECT_EQ(second->firstSegment->start.x, 2);

  // Away from the start: a closing line.
  EXPECT_TRUE(p.MoveTo({0, 10}, nullptr));
  EXPECT_TRUE(p.LineTo({5, 10}, nullptr));
  EXPECT_FALSE(IsFigureClosed(FindFigure(path.get(), 2)));
  EXPECT_TRUE(p.Close(nullptr));
  EXPECT_EQ(FindFigure(path.get(), 2)->segmentCount, 2);
  EXPECT_EQ(p.GetCurrentPoint().x, 0);

  EXPECT_EQ(FindFigure(path.get(), 3), nullptr);
  EXPECT_EQ(FindFigure(path.get(), -1), nullptr);
  EXPECT_EQ(FindFigure(nullptr, 0), nullptr);
  EXPECT_EQ(Path::GetSink(nullptr), nullptr);
}

TEST(PathTest, FailedAllocationLeavesThePathAsItWas)
{
  PathPtr path(NewPath());
  ASSERT_TRUE(path);
  ASSERT_TRUE(path->MoveTo({0, 0}, nullptr));
  ASSERT_TRUE(path->LineTo({1, 0}, nullptr));

  testing_hooks::FailNextAllocation();
  EXPECT_FALSE(path->CubicTo({1, 1}, {2, 1}, {2, 0}, nullptr));
  EXPECT_TRUE(testing_hooks::ResetAllocationFailure());
  EXPECT_EQ(FindFigure(path.get(), 0)->segmentCount, 1);
  EXPECT_EQ(path->GetCurrentPoint().x, 1);

  // A new figure needs two allocations; either failing leaves no figure.
  ASSERT_TRUE(path->MoveTo({5, 5}, nullptr));
  ASSERT_EQ(path->GetFigureCount(), 2);
  PathPtr fresh(NewPath());
  for (int after = 0; after < 2; ++after) {
    testing_hooks::FailAllocationAfter(after);
    EXPECT_FALSE(fresh->LineTo({3, 3}, nullptr));
    EXPECT_TRUE(testing_hooks::ResetAllocationFailure());
    EXPECT_EQ(fresh->GetFigureCount(), 0);
    EXPECT_EQ(fresh->GetCurrentPoint().x, 0);
  }

  testing_hooks::FailNextAllocation();
  EXPECT_EQ(NewRoundedRectPath(0, 0, 10, 10, 2, 2), nullptr);
  testing_hooks::ResetAllocationFailure();
  testing_hooks::FailAllocationAfter(3);
  EXPECT_EQ(NewRectanglePath(0, 0, 10, 10), nullptr);
  testing_hooks::ResetAllocationFailure();
}

TEST(PathTest, HandlesShareOneReference)
{
  Path* path = NewRectanglePath(0, 0, 4, 4);
  ASSERT_TRUE(path);
  {
    PathHandle a(path);
    PathHandle b = a; // NOLINT(performance-unnecessary-copy-initialization): the copy is under test
    path->Release();  // the factory's reference
    EXPECT_EQ(b.Get()->GetFigureCount(), 1);
  } // the last handle destroys it (the sanitizer build checks the leak)
}

TEST(PathGeometryTest, VectorsAndSeams)
{
  DPoint v{9, 9};
  EXPECT_TRUE(ScaleVectorToLength(&v, 10, DPoint{3, 4}));
  EXPECT_DOUBLE_EQ(v.x, 6);
  EXPECT_DOUBLE_EQ(v.y, 8);
  EXPECT_FALSE(ScaleVectorToLength(&v, 10, DPoint{1e-7, 0}));
  EXPECT_DOUBLE_EQ(v.x, 6) << "untouched";
  EXPECT_TRUE(PerpendicularOfLength(&v, 2, DPoint{1, 1}, DPoint{4, 1}));
  EXPECT_DOUBLE_EQ(v.x, 0);
  EXPECT_DOUBLE_EQ(v.y, 2);
  double angle = 0;
  EXPECT_FALSE(VectorAngle(&angle, DPoint{1e-7, -1e-7}));
  EXPECT_TRUE(VectorAngle(&angle, DPoint{0, 2}));
  EXPECT_DOUBLE_EQ(angle, M_PI / 2);

  EXPECT_TRUE(IsStraightThrough({0, 0}, {1, 0}, {5, 0}));
  EXPECT_FALSE(IsStraightThrough({0, 0}, {5, 0}, {1, 0})) << "m must lie between";
  EXPECT_TRUE(IsStraightThrough({1, 1}, {1, 1}, {7, 3}));

  DPoint p{0, -10};
  DPoint q{10, 10};
  EXPECT_TRUE(ClipSegmentToBand(&p, &q, 0, 5));
  EXPECT_DOUBLE_EQ(p.x, 5);
  EXPECT_DOUBLE_EQ(p.y, 0);
  EXPECT_DOUBLE_EQ(q.x, 7.5);
  EXPECT_DOUBLE_EQ(q.y, 5);
  DPoint a{0, -3};
  DPoint b{9, -1};
  EXPECT_FALSE(ClipSegmentToBand(&a, &b, 0, 5));

  // A square with its closing point repeated and one point in the middle of
  // its closing edge.
  DPoint square[6] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}, {0, 0}};
  int n = 6;
  RemoveRedundantPoints(square, &n);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(square[3].x, 0);
  EXPECT_EQ(square[3].y, 10);
  // The first point straight through at the seam: replaced by the last.
  DPoint seam[5] = {{5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  n = 5;
  RemoveRedundantPoints(seam, &n);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(seam[0].x, 0);
  EXPECT_EQ(seam[0].y, 0);
}

} // namespace
