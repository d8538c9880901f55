/*
 * Follows paths through the code that turns them into items and lines: the path iterator, then the
 * flattening and dash stages, which each read the source handed to them. Drain empties a source
 * into a list and Describe turns that into text with a letter and an end point per item, so many
 * expectations are short strings. The curve tests mostly call the flattening functions directly
 * and compare the points with ones worked out here, often to the last bit. PathItemBuffer is
 * tested by itself at the end.
 */
#include "imaging/draw/PathSource.h"
#include "imaging/draw/BezierCurves.h"
#include "imaging/draw/CurveFlattening.h"
#include "imaging/draw/Path.h"
#include "imaging/draw/PathItemBuffer.h"
#include "imaging/draw/PathStages.h"
#include "imaging/draw/RasterParams.h"

#include "DrawTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <thread>

namespace {

using draw_test::Describe;
using draw_test::Drain;
using draw_test::RecordingVisitor;

using PathPtr = std::unique_ptr<Path, PathReleaser>;
using SourcePtr = std::unique_ptr<PathSource, PathSourceReleaser>;

TEST(PathIteratorTest, ClosedRectangleOneItemPerBatch)
{
  PathPtr path(NewRectanglePath(0, 0, 4, 3));
  SourcePtr iterator(NewPathIterator(path.get()));
  ASSERT_TRUE(iterator);
  std::vector<int> batches;
  const auto items = Drain(iterator.get(), &batches);
  EXPECT_EQ(Describe(items), "M0,0 L4,0 L4,3 L0,3 L0,0 Z");
  EXPECT_EQ(batches, std::vector<int>(6, 1));
  EXPECT_FALSE(iterator->IsEmpty());
  const FigureInfo* info = iterator->GetFigureInfo();
  EXPECT_EQ(info->GetFigureCount(), 1);
  EXPECT_TRUE(info->IsFigureClosed(0));
  // Index 1 is past the only figure and must answer false.
  EXPECT_FALSE(info->IsFigureClosed(1));
  // Drained twice, the same items.
  EXPECT_EQ(Describe(Drain(iterator.get())), Describe(items));
}

TEST(PathIteratorTest, CurvesOrdinalsAndATrailingEmptyFigure)
{
  PathPtr path(NewPath());
  Path& p = *path;
  p.MoveTo({0, 0}, nullptr);
  p.QuadTo({1, 1}, {2, 0}, nullptr);
  p.MoveTo({5, 5}, nullptr);
  p.ArcTo({2, 1}, 30, true, false, {9, 5}, nullptr);
  p.CubicTo({1, 2}, {3, 4}, {5, 6}, nullptr);
  p.MoveTo({7, 7}, nullptr); // no segments: the iteration ends before it
  SourcePtr iterator(NewPathIterator(path.get()));
  const auto items = Drain(iterator.get());
  EXPECT_EQ(Describe(items), "M0,0 Q2,0 M5,5 A9,5 C5,6");
  // What first and second hold depends on the kind: for the quadratic first is the control point,
  // for the arc it is the radii, and for the cubic second is the second control point.
  EXPECT_EQ(items[1].first.x, 1);
  EXPECT_EQ(items[3].figure, 1);
  EXPECT_EQ(items[3].first.x, 2);
  EXPECT_EQ(items[3].GetArcRotation(), 30);
  EXPECT_TRUE(items[3].GetArcLargeArc());
  EXPECT_FALSE(items[3].GetArcSweep());
  EXPECT_EQ(items[4].second.y, 4);

  PathPtr empty(NewPath());
  SourcePtr none(NewPathIterator(empty.get()));
  EXPECT_TRUE(none->IsEmpty());
  EXPECT_TRUE(Drain(none.get()).empty());
}

TEST(WalkPathSourceTest, ClosesOpenFigures)
{
  PathPtr path(NewPath());
  path->MoveTo({0, 0}, nullptr);
  path->LineTo({4, 0}, nullptr);
  path->LineTo({4, 4}, nullptr);
  path->MoveTo({10, 10}, nullptr);
  path->LineTo({12, 10}, nullptr);
  SourcePtr iterator(NewPathIterator(path.get()));
  RecordingVisitor visitor;
  ASSERT_TRUE(WalkPathSource(iterator.get(), visitor, nullptr));
  std::string walk;
  for (const auto& c : visitor.calls)
    walk += c.kind + std::to_string(static_cast<int>(c.x)) + "," + std::to_string(static_cast<int>(c.y)) + " ";
  // Neither figure is closed in the path, so the lines back to (0, 0) and (10, 10) come from the
  // walk itself.
  EXPECT_EQ(walk, "M0,0 L4,0 L4,4 L0,0 M10,10 L12,10 L10,10 ");

  DRect bounds;
  Matrix3 m;
  MatrixSetIdentity(&m);
  MatrixScale(&m, 2, 2);
  ASSERT_TRUE(GetPathSourceBounds(iterator.get(), &m, &bounds));
  EXPECT_EQ(bounds.left, 0);
  // The matrix doubles the points before they are measured: the largest x is 12 and the largest y
  // is 10.
  EXPECT_EQ(bounds.right, 24);
  EXPECT_EQ(bounds.bottom, 20);
}

TEST(FlattenTest, VisitorBaseCurves)
{
  // A control point on the chord: one line, plus the repeated end point.
  RecordingVisitor straight;
  straight.MoveTo({0, 0}, nullptr);
  ASSERT_TRUE(straight.QuadTo({5, 0}, {10, 0}, nullptr));
  EXPECT_EQ(straight.Lines(), 2);
  EXPECT_EQ(straight.calls.back().x, 10);

  // No curve makes more than 1024 lines (and the repeated end point).
  RecordingVisitor wild;
  wild.MoveTo({0, 0}, nullptr);
  ASSERT_TRUE(wild.CubicTo({1e9, -1e9}, {-1e9, 1e9}, {1, 0}, nullptr));
  // Ten levels of halving give at most 2^10 = 1024 pieces, however far out the control points lie.
  // The same limit has to end the NaN curve below, whose flatness cannot be measured.
  EXPECT_LE(wild.Lines(), 1025);
  RecordingVisitor nan;
  nan.MoveTo({0, 0}, nullptr);
  ASSERT_TRUE(nan.QuadTo({NAN, 0}, {1, 0}, nullptr));
  EXPECT_LE(nan.Lines(), 1025);
}

// The largest distance from a point of the curve to the polyline.
double DeviationFromPolyline(const CubicBezier& curve, const std::vector<DPoint>& line)
{
  double worst = 0;
  for (int i = 0; i <= 2000; ++i) {
    const DPoint p = EvaluateCubicAt(curve, i / 2000.0);
    // With fewer than two points in the polyline this value comes back unchanged, so a missing
    // flattening fails the tolerance check.
    double best = 1e300;
    for (std::size_t k = 1; k < line.size(); ++k) {
      const DPoint a = line[k - 1];
      const DPoint b = line[k];
      const double dx = b.x - a.x, dy = b.y - a.y;
      const double len2 = dx * dx + dy * dy;
      // The nearest point of a segment is the projection onto its line, clamped to the two ends.
      // The flattening repeats its last point, which makes a segment of length 0, where the
      // division would be 0 / 0.
      double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
      t = std::clamp(t, 0.0, 1.0);
      best = std::min(best, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
    }
    worst = std::max(worst, best);
  }
  return worst;
}

TEST(FlattenTest, CubicStaysWithinTheDefaultTolerance)
{
  const CubicBezier curve{{0, 0}, {0, 200}, {200, 200}, {200, 0}};
  RecordingVisitor visitor;
  visitor.MoveTo(curve.p0, nullptr);
  ASSERT_TRUE(visitor.CubicTo(curve.p1, curve.p2, curve.p3, nullptr));
  std::vector<DPoint> line;
  for (const auto& c : visitor.calls)
    line.push_back(DPoint{c.x, c.y});
  EXPECT_LT(DeviationFromPolyline(curve, line), 0.22);
  EXPECT_GT(visitor.Lines(), 16);
}

TEST(FlattenTest, ArcWithRadiiTooSmallBecomesAHalfEllipse)
{
  double start = 0, sweep = 0;
  Matrix3 arc;
  // A chord of 10 with radii (1, 1): the radii grow to 5.
  ASSERT_TRUE(ArcCenterFromEndpoints({0, 0}, {10, 0}, {1, 1}, 0, false, true, &start, &sweep, &arc));
  EXPECT_NEAR(std::fabs(sweep), M_PI, 1e-9);
  // The arc matrix carries the unit circle onto the ellipse, so (0, 0) lands on the centre and the
  // cosine and sine of an angle land on the arc's point at that angle.
  DPoint centre{0, 0};
  MatrixTransformPoint(&arc, &centre);
  EXPECT_NEAR(centre.x, 5, 1e-9);
  EXPECT_NEAR(centre.y, 0, 1e-9);
  DPoint at{std::cos(start), std::sin(start)};
  MatrixTransformPoint(&arc, &at);
  EXPECT_NEAR(at.x, 0, 1e-9);
  DPoint end{std::cos(start + sweep), std::sin(start + sweep)};
  MatrixTransformPoint(&arc, &end);
  EXPECT_NEAR(end.x, 10, 1e-9);
  EXPECT_NEAR(end.y, 0, 1e-9);
  DPoint middle{std::cos(start + sweep / 2), std::sin(start + sweep / 2)};
  MatrixTransformPoint(&arc, &middle);
  EXPECT_NEAR(std::fabs(middle.y), 5, 1e-9);

  // Through the visitor base: every point on the circle of radius 5.
  RecordingVisitor visitor;
  visitor.MoveTo({0, 0}, nullptr);
  ASSERT_TRUE(visitor.ArcTo({1, 1}, 0, false, true, {10, 0}, nullptr));
  for (const auto& c : visitor.calls)
    EXPECT_NEAR(std::hypot(c.x - 5, c.y), 5, 1e-9);
  EXPECT_GT(visitor.Lines(), 8);

  // Equal end points fix no ellipse, so no arc is reported.
  EXPECT_FALSE(ArcCenterFromEndpoints({3, 3}, {3, 3}, {1, 1}, 0, false, true, &start, &sweep, &arc));
}

// Both flattenings of one halving, against each flattening made alone: the
// same points, bit for bit, in the same order.
TEST(FlattenTest, TwoFlatteningsAtOnceMatchEachAlone)
{
  // Gathers the two streams of points apart from each other, so that each can be compared in order
  // with a run of its own.
  struct TwoSink : TwoFlatteningsSink {
    bool FineTo(const DPoint& p) override
    {
      fine.push_back(p);
      return true;
    }
    bool CoarseTo(const DPoint& p) override
    {
      coarse.push_back(p);
      return true;
    }
    std::vector<DPoint> fine;
    std::vector<DPoint> coarse;
  };
  auto points = [](const RecordingVisitor& v) {
    std::vector<DPoint> out;
    for (const auto& c : v.calls)
      out.push_back(DPoint{c.x, c.y});
    return out;
  };
  // Compares the bytes, which is stricter than ==: 0.0 and -0.0 count as different here.
  auto same = [](const std::vector<DPoint>& a, const std::vector<DPoint>& b) {
    if (a.size() != b.size())
      return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (std::memcmp(&a[i], &b[i], sizeof(DPoint)) != 0)
        return false;
    return true;
  };

  Matrix3 rotated;
  MatrixSetIdentity(&rotated);
  MatrixRotate(&rotated, 0.7);
  MatrixScale(&rotated, 3, 0.5);
  Matrix3 perspective;
  MatrixSetIdentity(&perspective);
  perspective.m[6] = 0.002;
  perspective.m[7] = -0.001;
  Matrix3 arc;
  double start = 0;
  double sweep = 0;
  ASSERT_TRUE(ArcCenterFromEndpoints({0, 0}, {90, 40}, {70, 30}, 25, true, false, &start, &sweep, &arc));

  // The pairs include a fine tolerance equal to the coarse one, one larger than it, and a negative
  // coarse one, so the shared halving may not rely on the fine side being the finer.
  const struct {
    double fine;
    double coarse;
  } tolerances[] = {{0.05 / 3, 0.05}, {0.05, 0.05}, {0.05, 0.002}, {1e-9, 0.05}, {0.05, -1}};
  const Matrix3* const matrices[] = {nullptr, &rotated, &perspective};
  for (const Matrix3* matrix : matrices)
    for (const auto& t : tolerances)
      for (int kind = 0; kind < 3; ++kind) {
        TwoSink two;
        RecordingVisitor fine;
        RecordingVisitor coarse;
        if (kind == 0) {
          ASSERT_TRUE(FlattenQuadraticTwice(two, {0, 0}, {150, 300}, {300, 0}, matrix, t.fine, t.coarse));
          // No MoveTo comes first, so these visitors hold only the points the flattening sends, as
          // the sink does.
          FlattenQuadratic(fine, {0, 0}, {150, 300}, {300, 0}, matrix, t.fine, 0);
          FlattenQuadratic(coarse, {0, 0}, {150, 300}, {300, 0}, matrix, t.coarse, 0);
        } else if (kind == 1) {
          ASSERT_TRUE(FlattenCubicTwice(two, {0, 0}, {0, 200}, {200, -200}, {200, 0}, matrix, t.fine, t.coarse));
          FlattenCubic(fine, {0, 0}, {0, 200}, {200, -200}, {200, 0}, matrix, t.fine, 0);
          FlattenCubic(coarse, {0, 0}, {0, 200}, {200, -200}, {200, 0}, matrix, t.coarse, 0);
        } else {
          ASSERT_TRUE(FlattenArcTwice(two, start, sweep, arc, matrix, t.fine, t.coarse));
          FlattenArc(fine, start, sweep, arc, matrix, t.fine, 0);
          FlattenArc(coarse, start, sweep, arc, matrix, t.coarse, 0);
        }
        SCOPED_TRACE(testing::Message() << "kind " << kind << ", tolerances " << t.fine << " and " << t.coarse);
        EXPECT_GT(fine.Lines(), 1);
        EXPECT_TRUE(same(two.fine, points(fine)));
        EXPECT_TRUE(same(two.coarse, points(coarse)));
      }

  // A refusal from either side stops the halving.
  struct Refusing : TwoFlatteningsSink {
    bool FineTo(const DPoint&) override { return ++lines < 3; }
    bool CoarseTo(const DPoint&) override { return true; }
    int lines = 0;
  } refusing;
  EXPECT_FALSE(FlattenArcTwice(refusing, start, sweep, arc, nullptr, 0.01, 0.05));
  EXPECT_EQ(refusing.lines, 3);
}

// Halving an arc reuses the end points of its halves; each point is still the
// one its own angle gives.
TEST(FlattenTest, ArcPointsAreThoseOfTheirAngles)
{
  Matrix3 arc;
  MatrixSetIdentity(&arc);
  MatrixScale(&arc, 100, 60);
  MatrixTranslate(&arc, 120, 80);
  RecordingVisitor visitor;
  const double start = 0.1;
  const double sweep = 5.9;
  // Nothing is flat within this tolerance: ten levels of halving.
  FlattenArc(visitor, start, sweep, arc, nullptr, 1e-12, 0);
  // The last pieces span 5.9 / 1024, about 0.00576 radians, and even along the shorter radius
  // bulge by about 60 * 0.00576^2 / 8 = 0.00025. That is far above 1e-12, so the depth limit alone
  // ends the halving.
  ASSERT_EQ(visitor.Lines(), 1024);
  // The end angles of the pieces as the halving computes them.
  std::vector<double> ends;
  // Splits at depths 0 to 9 and records at depth 10, which gives 2^10 ends. The angles must be
  // summed in the same order as the halving sums them: start + sweep * k / 1024 could round
  // differently and break the exact comparison below.
  auto halve = [&ends](auto& self, double from, double piece, int depth) -> void {
    if (depth > 9) {
      ends.push_back(from + piece);
      return;
    }
    self(self, from, piece / 2, depth + 1);
    self(self, from + piece / 2, piece / 2, depth + 1);
  };
  halve(halve, start, sweep, 0);
  for (int k = 0; k < 1024; ++k) {
    DPoint expected{std::cos(ends[k]), std::sin(ends[k])};
    MatrixTransformPoint(&arc, &expected);
    EXPECT_EQ(visitor.calls[k].x, expected.x) << k;
    EXPECT_EQ(visitor.calls[k].y, expected.y) << k;
  }
}

// The halving may end a piece without its middle point only where the chord
// test would have ended it too: the lines of many arcs, at tolerances and
// through matrices that put pieces on both sides of the test and close to
// it, are bit for bit those of a halving that tests every piece.
TEST(FlattenTest, ArcLinesAreThoseOfTheChordTestOnEveryPiece)
{
  // Judges every piece by its start, middle and end, with no shortcut. The matrix enters only into
  // the flatness test; the points put out are those before it is applied.
  auto reference = [](std::vector<DPoint>& out, const Matrix3& arc, const Matrix3* matrix, double tolerance,
                      double start, double sweep) {
    auto at = [&arc](double angle) {
      DPoint p{std::cos(angle), std::sin(angle)};
      MatrixTransformPoint(&arc, &p);
      return p;
    };
    auto halve = [&](auto& self, double from, double piece, int depth) -> void {
      const double middle = from + piece / 2;
      const double end = from + piece;
      if (depth > 9 || IsQuadraticFlat(QuadraticBezier{at(from), at(middle), at(end)}, matrix, tolerance)) {
        out.push_back(at(end));
        return;
      }
      self(self, from, piece / 2, depth + 1);
      self(self, middle, piece / 2, depth + 1);
    };
    halve(halve, start, sweep, 0);
  };

  Matrix3 turned;
  MatrixSetIdentity(&turned);
  MatrixRotate(&turned, 0.3);
  MatrixScale(&turned, 2.5, 0.4);
  Matrix3 far;
  MatrixSetIdentity(&far);
  // Doubles near 3e6 lie about 4.7e-10 apart, so the rounding of the moved points is far larger
  // than the smallest tolerance, 2e-12.
  MatrixTranslate(&far, 3e6, -7e5);
  Matrix3 perspective;
  MatrixSetIdentity(&perspective);
  perspective.m[6] = 0.001;
  const Matrix3* const matrices[] = {nullptr, &turned, &far, &perspective};
  const double tolerances[] = {0.05 / 6, 0.025, 1e-4, 2e-12, 0.7};

  std::mt19937 random(22);
  std::uniform_real_distribution<double> unit(0, 1);
  int lines = 0;
  for (int k = 0; k < 300; ++k) {
    // The exponent runs from -2 to 3, so this radius goes from 0.01 to 1000. The end lies up to
    // 1.5 radii away on each axis, which lets in chords too long for the radii to span.
    const double radius = std::pow(10.0, unit(random) * 5 - 2);
    const DPoint radii{radius, radius * (0.2 + unit(random))};
    const DPoint from{unit(random) * 100, unit(random) * 100};
    const DPoint to{from.x + (unit(random) - 0.5) * radius * 3, from.y + (unit(random) - 0.5) * radius * 3};
    double start = 0;
    double sweep = 0;
    Matrix3 arc;
    if (!ArcCenterFromEndpoints(from, to, radii, unit(random) * 360, k % 2 == 0, k % 3 == 0, &start, &sweep, &arc))
      continue;
    // The cycles of 4 and 5 share no factor, so each matrix meets each tolerance once in 20
    // rounds.
    const Matrix3* matrix = matrices[k % 4];
    const double tolerance = tolerances[k % 5];
    RecordingVisitor visitor;
    ASSERT_TRUE(FlattenArc(visitor, start, sweep, arc, matrix, tolerance, 0));
    std::vector<DPoint> expected;
    reference(expected, arc, matrix, tolerance, start, sweep);
    ASSERT_EQ(visitor.calls.size(), expected.size()) << k;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(visitor.calls[i].x, expected[i].x) << k << " " << i;
      ASSERT_EQ(visitor.calls[i].y, expected[i].y) << k << " " << i;
    }
    lines += static_cast<int>(expected.size());
  }
  // Guards against a run where nearly all arcs were skipped or flat at once, which would prove
  // little.
  EXPECT_GT(lines, 3000);
}

TEST(FlattenStageTest, CurvesBecomeLinesInOneBatch)
{
  PathPtr path(NewPath());
  path->MoveTo({0, 0}, nullptr);
  path->QuadTo({50, 100}, {100, 0}, nullptr);
  path->LineTo({100, 50}, nullptr);
  path->ArcTo({0, 5}, 0, false, true, {0, 50}, nullptr); // flat arc: a line
  path->Close(nullptr);
  SourcePtr iterator(NewPathIterator(path.get()));
  SourcePtr flatten(NewFlattenStage(iterator.get(), 0.05, nullptr, false));
  ASSERT_TRUE(flatten);
  std::vector<int> batches;
  const auto items = Drain(flatten.get(), &batches);
  ASSERT_GE(batches.size(), 5u);
  EXPECT_GT(batches[1], 8) << "the quadratic's lines come as one batch";
  for (const PathItem& item : items) {
    // The bound is raised only for a close, so any other kind ranked above kPathLine fails here.
    EXPECT_LE(item.kind, kPathLine + (item.kind == kPathClose ? 4 : 0));
    EXPECT_EQ(item.figure, 0);
  }
  // The first batch is the move and the second the quadratic, so the two sizes less one give the
  // index of the quadratic's last line.
  EXPECT_EQ(items[batches[0] + batches[1] - 1].end.x, 100) << "the curve ends at its end point";
  EXPECT_EQ(Describe({items.end() - 4, items.end()}), "L100,50 L0,50 L0,0 Z");
  EXPECT_EQ(flatten->GetFigureInfo()->GetFigureCount(), 1);
}

TEST(FlattenStageTest, ToleranceIsTheWorkingThreadsOwn)
{
  PathPtr path(NewPath());
  path->MoveTo({0, 0}, nullptr);
  path->CubicTo({0, 100}, {100, 100}, {100, 0}, nullptr);
  SourcePtr iterator(NewPathIterator(path.get()));
  SourcePtr flatten(NewFlattenStage(iterator.get(), 0.7, nullptr, false));
  std::atomic<bool> stop{false};
  std::atomic<bool> changed{false};
  // Spins while the main thread flattens with 0.7. If the default were shared between threads,
  // this loop could catch a value other than 0.05 in the middle of a curve.
  std::thread watcher([&] {
    while (!stop)
      if (GetDefaultTolerance() != 0.05)
        changed = true;
  });
  for (int i = 0; i < 200; ++i)
    Drain(flatten.get());
  // This must come before the join, which would otherwise wait forever; changed is read only once
  // the watcher has ended.
  stop = true;
  watcher.join();
  EXPECT_FALSE(changed);
  EXPECT_EQ(GetDefaultTolerance(), 0.05) << "set back after each curve";
}

// Builds the whole chain for one pattern and returns the items by value, so they outlive the
// iterator and the stage. SetDashes is expected to answer true even for the invalid patterns that
// a later test passes in.
std::vector<PathItem> Dashed(const Path* path, const std::vector<double>& dashes, double offset)
{
  PenState pen;
  EXPECT_TRUE(pen.SetDashes(dashes.data(), static_cast<int>(dashes.size()), offset));
  SourcePtr iterator(NewPathIterator(path));
  SourcePtr dash(NewDashStage(iterator.get(), pen, false));
  return Drain(dash.get());
}

TEST(DashStageTest, PatternOffsetsAndFigures)
{
  PathPtr line(NewPath());
  line->MoveTo({0, 0}, nullptr);
  line->LineTo({30, 0}, nullptr);
  // Offset 12 lies 2 into the gap from 10 to 15, which leaves 3 before the pen goes on: dashes
  // cover 3 to 13 and 18 to 28, and the next would start at 33, past the end.
  EXPECT_EQ(Describe(Dashed(line.get(), {10, 5}, 12)), "M0,0 M3,0 L13,0 M18,0 L28,0");
  // A negative offset is taken modulo the pattern: -3 is 12.
  EXPECT_EQ(Describe(Dashed(line.get(), {10, 5}, -3)), "M0,0 M3,0 L13,0 M18,0 L28,0");
  EXPECT_EQ(Describe(Dashed(line.get(), {10, 5}, 0)), "M0,0 L10,0 M15,0 L25,0 M30,0");
  // Zero-length dashes between gaps are dots.
  EXPECT_EQ(Describe(Dashed(line.get(), {0, 10}, 0)), "M0,0 L0,0 M10,0 L10,0 M20,0 L20,0 M30,0");

  // Every figure starts the pattern afresh; a close walks back to the start.
  // A pattern that turns the pen on exactly at a figure's end leaves a move
  // there.
  PathPtr two(NewPath());
  two->MoveTo({0, 0}, nullptr);
  two->LineTo({4, 0}, nullptr);
  two->MoveTo({0, 10}, nullptr);
  two->LineTo({6, 10}, nullptr);
  two->Close(nullptr);
  const auto items = Dashed(two.get(), {3, 1}, 0);
  // The second figure runs 6 out and 6 back, three patterns of 4. Its dash from x = 4 goes on
  // through the corner, out to 6 and back to 5, and the last turn of the pen falls exactly on the
  // start, (0, 10).
  EXPECT_EQ(Describe(items), "M0,0 L3,0 M4,0 M0,10 L3,10 M4,10 L6,10 L5,10 M4,10 L1,10 M0,10 L0,10");
  EXPECT_EQ(items.back().figure, 1);
}

TEST(DashStageTest, NoPatternCanStallTheStage)
{
  PathPtr line(NewPath());
  line->MoveTo({0, 0}, nullptr);
  line->LineTo({1e6, 0}, nullptr);
  // Invalid patterns leave the pen undashed: the line passes whole.
  for (const std::vector<double>& pattern : {std::vector<double>{0, 0}, {-1, -1}, {NAN, 1}, {1e-9}})
    EXPECT_EQ(Describe(Dashed(line.get(), pattern, 0.5)), "M0,0 L1e+06,0");

  // A very fine pattern: a million pieces, then the rest of the figure in
  // one line.
  const auto fine = Dashed(line.get(), {1e-3, 1e-3}, 0);
  // Without a limit the pattern would make 1e6 / 1e-3 = 1e9 pieces; this bound allows the million
  // and some slack.
  EXPECT_LT(fine.size(), 1100000u);
  EXPECT_EQ(fine.back().end.x, 1e6);
  EXPECT_EQ(fine.back().kind, kPathLine);
}

TEST(PathItemBufferTest, CollectsAndHandsOutOnce)
{
  PathItemBuffer buffer;
  ASSERT_TRUE(buffer.SetCapacity(3));
  const PathItem* items = nullptr;
  int count = 0;
  buffer.Reset();
  EXPECT_FALSE(buffer.NextBatch(&items, &count));
  buffer.SetFigure(4);
  EXPECT_TRUE(buffer.MoveTo({1, 1}, nullptr));
  EXPECT_TRUE(buffer.LineTo({2, 1}, nullptr));
  EXPECT_TRUE(buffer.LineTo({2, 2}, nullptr));
  EXPECT_FALSE(buffer.LineTo({3, 3}, nullptr)) << "full: dropped";
  ASSERT_TRUE(buffer.NextBatch(&items, &count));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Describe({items, items + count}), "M1,1 L2,1 L2,2");
  EXPECT_EQ(items[2].figure, 4);
  EXPECT_FALSE(buffer.NextBatch(&items, &count));
  // Going back to a lower figure must leave the largest one seen at 4. The buffer, full a moment
  // ago, takes items again now that its batch has been handed out.
  buffer.SetFigure(2);
  EXPECT_EQ(buffer.GetLargestFigure(), 4);
  EXPECT_TRUE(buffer.ArcTo({3, 4}, 10, true, false, {5, 5}, nullptr));
  ASSERT_TRUE(buffer.NextBatch(&items, &count));
  // The new batch begins with the arc, so the three items handed out before do not come again.
  EXPECT_EQ(items[0].kind, kPathArc);
  EXPECT_TRUE(items[0].GetArcLargeArc());
  EXPECT_FALSE(items[0].GetArcSweep());
}

} // namespace
