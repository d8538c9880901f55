/*
 * Checks the curve helpers against values worked out by hand: arcs turned into cubics, degree
 * elevation, halving, evaluation, flatness and least-error fitting of point runs. The fitting
 * tests pass their points to FitBezierCurve, which hands each finished cubic to a CollectingSink;
 * the sink's answer decides whether fitting goes on. Comparisons go through ExpectPoint with a
 * tolerance of 1e-9 unless a test gives another.
 */
#include "imaging/draw/BezierCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

class CollectingSink : public BezierFitSink {
public:
  // Stores the cubic before answering, so a refused one is counted too; the refusal test relies on
  // this when it expects exactly one.
  bool AddCubic(const DPoint points[4]) override
  {
    cubics.push_back(CubicBezier{points[0], points[1], points[2], points[3]});
    return accept;
  }
  std::vector<CubicBezier> cubics;
  bool accept = true;
};

void ExpectPoint(const DPoint& p, double x, double y, double tolerance = 1e-9)
{
  EXPECT_NEAR(p.x, x, tolerance);
  EXPECT_NEAR(p.y, y, tolerance);
}

TEST(BezierCurvesTest, ArcToCubics)
{
  // Neighbouring cubics share their joint, so n cubics fill 3n + 1 points. The half turn gives two
  // cubics in seven points, with the on-curve ones at 0, 3 and 6.
  DPoint out[kArcToCubicsMaxPoints];
  ASSERT_EQ(ArcToCubics(out, 0, kPi, nullptr), 2);
  ExpectPoint(out[0], 1, 0);
  ExpectPoint(out[3], 0, 1);
  ExpectPoint(out[6], -1, 0);
  // The standard quarter-circle handle length.
  ExpectPoint(out[1], 1, 0.5522847498, 1e-9);

  ASSERT_EQ(ArcToCubics(out, 0, -kPi / 2, nullptr), 1);
  ExpectPoint(out[0], 1, 0);
  ExpectPoint(out[3], 0, -1);
  EXPECT_LT(out[1].y, 0) << "clockwise: the first handle leaves downwards";

  ASSERT_EQ(ArcToCubics(out, 0, 3 * kPi, nullptr), 2) << "reduced to a half turn";
  ExpectPoint(out[6], -1, 0);
  EXPECT_EQ(ArcToCubics(out, 0, 2 * kPi, nullptr), 4);
  EXPECT_EQ(ArcToCubics(out, 0, 1e-7, nullptr), 0);
  EXPECT_EQ(ArcToCubics(out, 0, std::numeric_limits<double>::quiet_NaN(), nullptr), 0);

  Matrix3 m;
  MatrixSetIdentity(&m);
  MatrixScale(&m, 2, 3);
  MatrixTranslate(&m, 10, 0);
  // The unit quarter runs from (0, 1) to (-1, 0). Scaling by 2 and 3 gives (0, 3) and (-2, 0), and
  // the later shift by 10 gives (10, 3) and (8, 0). Shifting first would scale the 10 as well.
  ASSERT_EQ(ArcToCubics(out, kPi / 2, kPi / 2, &m), 1);
  ExpectPoint(out[0], 10, 3);
  ExpectPoint(out[3], 8, 0);
}

TEST(BezierCurvesTest, DegreeElevationAndHalving)
{
  // Each inner control lies two thirds of the way from an end to the quadratic's control: 2/3 of
  // (3, 3) is (2, 2), and from (6, 0) the same step reaches (4, 2).
  const CubicBezier c = QuadraticAsCubic({0, 0}, {3, 3}, {6, 0});
  ExpectPoint(c.p0, 0, 0);
  ExpectPoint(c.p1, 2, 2);
  ExpectPoint(c.p2, 4, 2);
  ExpectPoint(c.p3, 6, 0);
  const CubicBezier line = LineAsCubic({0, 0}, {3, 6});
  ExpectPoint(line.p1, 1, 2);
  ExpectPoint(line.p2, 2, 4);

  DPoint halves[7];
  // The two halves share halves[3], which must be the curve's point at 0.5. The quadratic's joint
  // is q[2]: y is 0.5 * 3 = 1.5.
  SplitCubic(c, halves);
  ExpectPoint(halves[3], EvaluateCubicAt(c, 0.5).x, EvaluateCubicAt(c, 0.5).y);
  DPoint q[5];
  SplitQuadratic(QuadraticBezier{{0, 0}, {3, 3}, {6, 0}}, q);
  ExpectPoint(q[2], 3, 1.5);

  const DPoint controls[4] = {c.p0, c.p1, c.p2, c.p3};
  DPoint at;
  ASSERT_TRUE(EvaluateBezier(controls, 3, 0.3, &at));
  ExpectPoint(at, EvaluateCubicAt(c, 0.3).x, EvaluateCubicAt(c, 0.3).y);
  // Degree n needs n + 1 controls, so degree 19 fills the 20 places exactly. The vector holds 21
  // so that the refused degree 20 still describes memory that exists.
  std::vector<DPoint> many(21, DPoint{1, 1});
  EXPECT_TRUE(EvaluateBezier(many.data(), 19, 0.5, &at));
  EXPECT_FALSE(EvaluateBezier(many.data(), 20, 0.5, &at)) << "the work array holds 20 points";
}

TEST(BezierCurvesTest, FlatnessTests)
{
  const CubicBezier straight{{0, 0}, {3, 3}, {7, 7}, {10, 10}};
  for (double tolerance : {1e-12, 1e-6, 0.05, 100.0})
    EXPECT_TRUE(IsCubicFlat(straight, nullptr, tolerance)) << tolerance;
  // Both handles lie exactly 1 from the chord, so 0.99 and 1.01 bracket the limit. Scaling y by 10
  // makes that distance 10, and the tolerance that passed before now fails.
  const CubicBezier bent{{0, 0}, {0, 1}, {10, 1}, {10, 0}};
  EXPECT_FALSE(IsCubicFlat(bent, nullptr, 0.99));
  EXPECT_TRUE(IsCubicFlat(bent, nullptr, 1.01));
  Matrix3 scale;
  MatrixSetIdentity(&scale);
  MatrixScale(&scale, 1, 10);
  EXPECT_FALSE(IsCubicFlat(bent, &scale, 1.01)) << "measured after the matrix";

  // Coinciding ends: the distance from p0.
  EXPECT_TRUE(IsQuadraticFlat(QuadraticBezier{{1, 1}, {1.1, 1.1}, {1, 1}}, nullptr, 0.05));
  EXPECT_FALSE(IsQuadraticFlat(QuadraticBezier{{1, 1}, {2, 1}, {1, 1}}, nullptr, 0.05));
}

TEST(BezierCurvesTest, FitBezierCurveRecoversOneCubic)
{
  // Small and even enough for chord-length parameters: the tangent lengths
  // of a fit are held to at most 30, which the engine's bent glyph pieces
  // never reach.
  const CubicBezier source{{0, 0}, {10, 2}, {20, 2}, {30, 0}};
  // The source's x controls are evenly spaced, so x is 30t and y is 6t(1 - t). Equal steps in t
  // therefore give nearly equal chords.
  std::vector<DPoint> samples;
  samples.reserve(20);
  for (int i = 0; i < 20; ++i)
    samples.push_back(EvaluateCubicAt(source, i / 19.0));
  CollectingSink sink;
  ASSERT_TRUE(FitBezierCurve(sink, samples.data(), 20, 0.01));
  ASSERT_EQ(sink.cubics.size(), 1u);
  const CubicBezier& fit = sink.cubics[0];
  ExpectPoint(fit.p0, 0, 0);
  ExpectPoint(fit.p3, 30, 0);
  // Comparing at equal t is stricter than comparing shapes: the fit must also run along the curve
  // at nearly the source's pace.
  for (double t = 0; t <= 1; t += 0.05) {
    const DPoint a = EvaluateCubicAt(fit, t);
    const DPoint b = EvaluateCubicAt(source, t);
    EXPECT_LT(std::hypot(a.x - b.x, a.y - b.y), 0.1) << t;
  }
}

TEST(BezierCurvesTest, FitBezierCurveSplitsRefusesAndRejects)
{
  // A zig-zag cannot be one cubic: several, joined end to start.
  std::vector<DPoint> zigzag;
  zigzag.reserve(30);
  // Five points at height 0, then five at 10, each 3 apart in x.
  for (int i = 0; i < 30; ++i)
    zigzag.push_back(DPoint{i * 3.0, (i / 5) % 2 ? 10.0 : 0.0});
  CollectingSink sink;
  ASSERT_TRUE(FitBezierCurve(sink, zigzag.data(), 30, 0.01));
  ASSERT_GT(sink.cubics.size(), 1u);
  for (std::size_t i = 1; i < sink.cubics.size(); ++i)
    ExpectPoint(sink.cubics[i].p0, sink.cubics[i - 1].p3.x, sink.cubics[i - 1].p3.y);

  CollectingSink refusing;
  refusing.accept = false;
  EXPECT_FALSE(FitBezierCurve(refusing, zigzag.data(), 30, 0.01));
  EXPECT_EQ(refusing.cubics.size(), 1u) << "stops at the first refusal";

  // A point that is not finite: nothing is fitted.
  std::vector<DPoint> broken = zigzag;
  // The bad point sits in the middle of the run, yet the sink must stay empty, so it has to be
  // noticed before the first cubic is handed out.
  broken[14 + 10 - 10].x = std::numeric_limits<double>::quiet_NaN();
  CollectingSink none;
  EXPECT_FALSE(FitBezierCurve(none, broken.data(), 30, 0.01));
  EXPECT_TRUE(none.cubics.empty());

  // A run whose split would start outside it (first 10, last 14) still
  // fits inside the run.
  CollectingSink tail;
  // Points 10 to 14 share height 0, since i / 5 is 2 for each, so this run is a straight piece.
  EXPECT_TRUE(FitBezierCurve(tail, zigzag.data() + 10, 5, 0.01));
  EXPECT_FALSE(tail.cubics.empty());

  // Fewer than two distinct points: nothing, and the caller goes on.
  const DPoint same[3] = {{2, 2}, {2, 2}, {2, 2.0000001}};
  CollectingSink single;
  EXPECT_TRUE(FitBezierCurve(single, same, 3, 0.01));
  EXPECT_TRUE(single.cubics.empty());
}

} // namespace
