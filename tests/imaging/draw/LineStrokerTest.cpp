/*
 * Checks the outline pieces made for a stroked polyline, first one by one and then as a whole
 * walk. The pen is 2 wide, so plain offsets lie 1 unit either side of the line. MakeCap and
 * MakeJoin hand back a StrokeShape, a first point followed by steps, which Points reduces to bare
 * positions. CreateLineStroker is drained as a PathSource, and the text made from it shows the
 * order of caps, sides and joins.
 */
#include "imaging/draw/LineStroker.h"

#include "DrawTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using draw_test::Describe;

// Keeps only the end of each step, so a curve and a line with the same end compare equal here; the
// curve checks read kind and the control points themselves. A shape without any gives an empty
// list.
std::vector<DPoint> Points(const StrokeShape& shape)
{
  std::vector<DPoint> points;
  if (!shape.any)
    return points;
  points.push_back(shape.first);
  for (int i = 0; i < shape.count; ++i)
    points.push_back(shape.steps[i].end);
  return points;
}

void ExpectPoints(const std::vector<DPoint>& actual, const std::vector<DPoint>& expected, const std::string& what)
{
  // A size mismatch leaves only this helper, before the loop could index past the shorter list;
  // the caller carries on with its next case.
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].x, expected[i].x, 1e-9) << what << " point " << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, 1e-9) << what << " point " << i;
  }
}

PenState Pen(int cap, double a = 1, double b = 1, int join = 0, double limit = 8)
{
  PenState pen;
  pen.width = 2;
  pen.joinKind = join;
  pen.miterLimit = limit;
  for (CapEntry& e : pen.caps)
    e = CapEntry{cap, a, b};
  return pen;
}

TEST(LineStrokerTest, EndCaps)
{
  const DPoint piece[2] = {{0, 0}, {10, 0}};
  struct Case {
    int kind;
    double a;
    double b;
    std::vector<DPoint> points;
  };
  // The piece ends at (10, 0) along +x, so a cap goes from (10, -1) to (10, 1). Kind 1 reaches x =
  // 11 when a is 1 and x = 12 when a is 2, where it also repeats both edge points.
  const Case cases[] = {
      {0, 1, 1, {{10, -1}, {10, 1}}},
      {1, 1, 1, {{10, -1}, {11, -1}, {11, 1}, {10, 1}}},
      {1, 2, 1, {{10, -1}, {10, -1}, {12, -1}, {12, 1}, {10, 1}, {10, 1}}},
      {3, 1, 1, {{10, -1}, {10, -2}, {12, 0}, {10, 2}, {10, 1}}},
      {9, 1, 2, {{10, -1}, {10, -1.5}, {12, 0}, {10, 1.5}, {10, 1}}},
      {12, 1, 1, {{10, -1}, {10, 1}}},
  };
  for (const Case& c : cases)
    ExpectPoints(Points(MakeCap(1, Pen(c.kind, c.a, c.b), 1, piece, 1, 2)), c.points, "kind " + std::to_string(c.kind));
  // The start cap looks back along the piece.
  ExpectPoints(Points(MakeCap(1, Pen(0), 0, piece, 0, 2)), {{0, 1}, {0, -1}}, "start");

  // Every kind ends on the other side; kinds outside 0..13 make nothing.
  for (int kind = 0; kind <= 13; ++kind)
    for (double a : {1.0, 2.0}) {
      const StrokeShape cap = MakeCap(1, Pen(kind, a, 1), 1, piece, 1, 2);
      ASSERT_TRUE(cap.any) << kind;
      EXPECT_NEAR(cap.steps[cap.count - 1].end.x, 10, 1e-9) << kind;
      EXPECT_NEAR(cap.steps[cap.count - 1].end.y, 1, 1e-9) << kind;
      EXPECT_LE(cap.count + 1, 20) << "fits the stroker's buffer";
    }
  for (int kind : {-1, 14, 1000})
    EXPECT_FALSE(MakeCap(1, Pen(kind), 1, piece, 1, 2).any) << kind;
}

TEST(LineStrokerTest, CurvedBarbHandles)
{
  const DPoint piece[2] = {{0, 0}, {10, 0}};
  const StrokeShape cap = MakeCap(1, Pen(13), 1, piece, 1, 2);
  // After the line to q1, the first cubic ends at the barb q2 = (1.5, -1.5)
  // local, (11.5, -1.5) here; its second control is the handle toward q1,
  // the next cubic's first control the handle toward q3.
  ASSERT_GE(cap.count, 3);
  ASSERT_EQ(cap.steps[1].kind, StrokeShape::kCubic);
  EXPECT_NEAR(cap.steps[1].end.x, 11.5, 1e-9);
  EXPECT_NEAR(cap.steps[1].control2.x, 11.1349, 1e-4);
  EXPECT_NEAR(cap.steps[1].control2.y, -1.5, 1e-4);
  // The handles lie 0.3651 either side of the barb, at 11.5 - 0.3651 and 11.5 + 0.3651, and share
  // its y, so the outline passes through it without a corner.
  EXPECT_NEAR(cap.steps[2].control1.x, 11.8651, 1e-4);
  EXPECT_NEAR(cap.steps[2].control1.y, -1.5, 1e-4);
}

TEST(LineStrokerTest, Joins)
{
  struct Case {
    DPoint next;
    int join;
    double limit;
    std::vector<DPoint> points;
  };
  // At a right angle the miter reaches sqrt(2), about 1.414, half widths from the vertex: a limit
  // of 1.4 cuts it to two bevel points and 1.42 keeps the corner (11, -1). When the line turns the
  // other way these points are on the inner side, and even a limit of 1000 gives no corner.
  const Case cases[] = {
      {{10, 10}, 0, 8, {{11, -1}}},
      {{10, 10}, 0, 1.4, {{10, -1}, {11, 0}}},
      {{10, 10}, 0, 1.42, {{11, -1}}},
      {{10, -10}, 0, 8, {{10, -1}, {9, 0}}},
      {{10, -10}, 0, 1000, {{10, -1}, {9, 0}}},
      {{0, 0}, 0, 8, {{10, -1}, {10, 1}}},
      {{10, 10}, 2, 8, {{10, -1}, {11, 0}}},
      {{10, 10}, 7, 8, {}},
  };
  for (const Case& c : cases) {
    const DPoint points[3] = {{0, 0}, {10, 0}, c.next};
    ExpectPoints(Points(MakeJoin(1, 1, Pen(0, 1, 1, c.join, c.limit), points, 1, 3)), c.points,
                 "join " + std::to_string(c.join) + " limit " + std::to_string(c.limit));
  }
  const DPoint points[3] = {{0, 0}, {10, 0}, {10, 10}};
  const StrokeShape round = MakeJoin(1, 1, Pen(0, 1, 1, 1), points, 1, 3);
  ASSERT_TRUE(round.any);
  EXPECT_NEAR(round.first.x, 10, 1e-9);
  EXPECT_NEAR(round.first.y, -1, 1e-9);
  ASSERT_EQ(round.count, 1);
  EXPECT_EQ(round.steps[0].kind, StrokeShape::kArc);
  EXPECT_NEAR(round.steps[0].control1.x, 1, 1e-9);
  EXPECT_NEAR(round.steps[0].control1.y, 1, 1e-9);
  EXPECT_NEAR(round.steps[0].end.x, 11, 1e-9);
  EXPECT_NEAR(round.steps[0].end.y, 0, 1e-9);
  const DPoint doubled[3] = {{0, 0}, {10, 0}, {10, 0}};
  EXPECT_FALSE(MakeJoin(1, 1, Pen(0), doubled, 1, 3).any) << "a neighbour on the vertex";
}

std::string Stroke(const std::vector<DPoint>& points, bool closed, const PenState& pen)
{
  std::unique_ptr<PathSource, PathSourceReleaser> stroker(
      CreateLineStroker(points.data(), static_cast<int>(points.size()), 4, closed, pen, 0, 1, nullptr));
  std::vector<int> batches;
  const std::vector<PathItem> items = draw_test::Drain(stroker.get(), &batches);
  for (const PathItem& item : items)
    EXPECT_EQ(item.figure, 4);
  return Describe(items);
}

TEST(LineStrokerTest, Walks)
{
  const PenState butt = Pen(0, 1, 1, 2);
  // The start cap goes from (0, 1) to (0, -1), the first side ends in the bevel (10, -1), (11, 0),
  // and the end cap crosses from (11, 10) to (9, 10). The way back passes the inner side of the
  // corner as (9, 0), (10, 1).
  EXPECT_EQ(Stroke({{0, 0}, {10, 0}, {10, 10}}, false, butt), "M0,1 L0,-1 L10,-1 L11,0 L11,10 L9,10 L9,0 L10,1 Z");
  // A closed triangle: the outer ring, its first join again, then the inner.
  const std::string ring = Stroke({{0, 0}, {10, 0}, {10, 10}}, true, butt);
  EXPECT_EQ(std::count(ring.begin(), ring.end(), 'M'), 2) << ring;
  EXPECT_EQ(std::count(ring.begin(), ring.end(), 'Z'), 1) << ring;
  EXPECT_EQ(Stroke({{0, 0}}, false, butt), "");
  EXPECT_EQ(Stroke({{0, 0}, {4, 0}}, true, butt), "");
  // Caps outside 0..13 emit nothing: a piece without joins keeps only its
  // close.
  EXPECT_EQ(Stroke({{0, 0}, {10, 0}}, false, Pen(20)), "Z");
}

} // namespace
