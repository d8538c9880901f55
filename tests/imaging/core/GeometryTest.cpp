/*
 * Checks the rectangle, segment, matrix and small utility functions of the geometry header against
 * hand-worked values, with doubles compared within a tolerance. The helpers at the top return
 * assertion results, so a failed check prints both sets of coordinates. Matrices are nine elements
 * row by row acting on column points: elements 2 and 5 translate, 6 and 7 give perspective, and
 * the tests take y to run downwards. Two conventions recur: a null rectangle is unbounded and a
 * null matrix is the identity. Outputs are often filled with odd values beforehand, so that a call
 * that writes nothing can be told from one that writes zeroes.
 */
#include "imaging/core/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// MatrixRotate takes radians, so its angles are written as fractions of this; AffineMatrix::Rotate
// takes degrees.
constexpr double kPi = 3.141592653589793;

::testing::AssertionResult SameRect(const RECT& a, const RECT& b)
{
  if (EqualRect(&a, &b))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.left << ", " << a.top << ", " << a.right << ", " << a.bottom
                                       << ") vs (" << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom
                                       << ")";
}

::testing::AssertionResult NearDRect(const DRect& a, const DRect& b)
{
  // The tolerance is absolute, which suits the small coordinates used here. A NaN on either side
  // makes its comparison false and so fails the check.
  const double e = 1e-9;
  if (std::fabs(a.left - b.left) < e && std::fabs(a.top - b.top) < e && std::fabs(a.right - b.right) < e &&
      std::fabs(a.bottom - b.bottom) < e)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.left << ", " << a.top << ", " << a.right << ", " << a.bottom
                                       << ") vs (" << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom
                                       << ")";
}

::testing::AssertionResult NearPoint(const DPoint& a, const DPoint& b)
{
  if (std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ") vs (" << b.x << ", " << b.y << ")";
}

// The point is taken by value because MatrixTransformPoint works in place; the caller's point
// stays usable as the expected value. A null matrix gives the point back unchanged.
DPoint Mapped(const Matrix3* m, DPoint p)
{
  MatrixTransformPoint(m, &p);
  return p;
}

Matrix3 Identity()
{
  Matrix3 m;
  MatrixSetIdentity(&m);
  return m;
}

// Integer rectangles ---------------------------------------------------------

TEST(GeometryTest, IntersectRectsTreatsNullAsUnbounded)
{
  const RECT a{0, 0, 10, 10};
  const RECT touching{10, 0, 20, 10};
  const RECT overlapping{5, -5, 15, 5};
  RECT out{1, 2, 3, 4};

  // The left edge would be max(0, 10) = 10 and the right edge min(10, 20) = 10. Integer rectangles
  // that merely share an edge have no common area, so the result is false and the output is
  // zeroed.
  EXPECT_FALSE(IntersectRects(&out, &a, &touching));
  EXPECT_TRUE(SameRect(out, RECT{0, 0, 0, 0}));
  // Each side is the tighter of the two: left max(0, 5) = 5, top max(0, -5) = 0, right min(10, 15)
  // = 10, bottom min(10, 5) = 5.
  EXPECT_TRUE(IntersectRects(&out, &a, &overlapping));
  EXPECT_TRUE(SameRect(out, RECT{5, 0, 10, 5}));
  // The output may be null when only the yes or no answer is wanted.
  EXPECT_TRUE(IntersectRects(nullptr, &a, &overlapping));
  EXPECT_FALSE(IntersectRects(nullptr, &a, &touching));

  EXPECT_TRUE(IntersectRects(&out, nullptr, &touching));
  EXPECT_TRUE(SameRect(out, touching));
  EXPECT_TRUE(IntersectRects(&out, &a, nullptr));
  EXPECT_TRUE(SameRect(out, a));
  // With both inputs null there is no finite rectangle to report, so the call succeeds and must
  // leave these values as they are.
  out = RECT{1, 2, 3, 4};
  EXPECT_TRUE(IntersectRects(&out, nullptr, nullptr));
  EXPECT_TRUE(SameRect(out, RECT{1, 2, 3, 4}));
}

TEST(GeometryTest, ScaleRectRoundsTiesToEven)
{
  // Halved, the sides are 2.5, 3.5, -2.5 and -3.5. The first and third tell the rounding modes
  // apart: ties to even give 2 and -2, where halves away from zero would give 3 and -3.
  RECT r{5, 7, -5, -7};
  ScaleRect(&r, 0.5);
  EXPECT_TRUE(SameRect(r, RECT{2, 4, -2, -4}));
  r = RECT{3, 1, 100, 0};
  ScaleRect(&r, 1.25); // 3.75, 1.25, 125
  EXPECT_TRUE(SameRect(r, RECT{4, 1, 125, 0}));
  // Values past 32 bits stop at the ends of the range.
  r = RECT{-2000000000, 0, 2000000000, 1};
  // The scaled sides are -8000000000 and 8000000000, so the limit has to be applied before the
  // conversion to LONG.
  ScaleRect(&r, 4.0);
  EXPECT_EQ(r.left, std::numeric_limits<LONG>::min());
  EXPECT_EQ(r.right, std::numeric_limits<LONG>::max());
}

TEST(GeometryTest, IntegerRectArithmetic)
{
  RECT r{1, -2, 3, 4};
  MultiplyRect(&r, 3);
  EXPECT_TRUE(SameRect(r, RECT{3, -6, 9, 12}));
  r = RECT{1, 2, 1500000000, 4};
  // The right side would be 3000000000, past the LONG maximum of 2147483647. It must saturate, not
  // wrap to a negative number.
  MultiplyRect(&r, 2);
  EXPECT_EQ(r.right, std::numeric_limits<LONG>::max());

  r = RECT{10, 15, -10, 3};
  MulDivRect(&r, 1, 2); // MulDiv rounds halves away from zero
  EXPECT_TRUE(SameRect(r, RECT{5, 8, -5, 2}));
  r = RECT{10, 15, -10, 3};
  // MulDiv reports a zero divisor by returning -1, and that value ends up in every side.
  MulDivRect(&r, 1, 0);
  EXPECT_TRUE(SameRect(r, RECT{-1, -1, -1, -1}));

  const RECT a{0, 0, 10, 20};
  const RECT b{5, 5, 15, 25};
  const RECT c{0, 0, 10, 21};
  // Only width and height count, not position: a and b are both 10 by 20, while c is 10 by 21.
  EXPECT_TRUE(EqualRectSize(&a, &b));
  EXPECT_FALSE(EqualRectSize(&a, &c));
}

TEST(GeometryTest, MapFractionalRectMeasuresFromTopLeft)
{
  const RECT rect{10, 20, 20, 40};
  const DRect fractions{0.25, 0.5, 0.75, 1.0};
  RECT out;
  // Both fractions of an axis are measured from the left or top side. Here x runs from 10 + 0.25 *
  // 10 to 10 + 0.75 * 10, and y from 20 + 0.5 * 20 = 30 to 20 + 1.0 * 20 = 40.
  MapFractionalRect(&out, &rect, &fractions);
  // 2.5 and 7.5 round to even: 2 and 8.
  EXPECT_TRUE(SameRect(out, RECT{12, 30, 18, 40}));
}

TEST(GeometryTest, RoundDRectOutForgivesNearIntegers)
{
  // Left and top round down, right and bottom round up, unless a side is almost an integer, in
  // which case it snaps to it. So 0.9999999 gives 1 and not 0, and 3.0000001 gives 3 and not 4.
  // The forgiveness is narrow: 4.9999995 is off by 5e-7 and snaps to 5, but -0.9999 is off by 1e-4
  // and as a bottom side rounds up to 0.
  const struct {
    DRect in;
    RECT out;
  } cases[] = {
      {{0.9999999, 1.5, 3.0000001, 4.2}, {1, 1, 3, 5}},
      {{-0.5, -1.1, 0.5, -0.9999}, {-1, -2, 1, 0}},
      {{-1.0000001, 2.0000004, 4.9999995, 7.0000001}, {-1, 2, 5, 7}},
      {{2, 2, 2, 2}, {2, 2, 2, 2}},
  };
  for (const auto& c : cases) {
    RECT out;
    RoundDRectOut(&out, &c.in);
    EXPECT_TRUE(SameRect(out, c.out));
  }
  RECT back;
  DRect d;
  const RECT original{-3, 4, 7, 9};
  // Whole numbers must survive the trip through doubles and back without growing by a pixel,
  // negative ones included.
  RectToDRect(&d, &original);
  RoundDRectOut(&back, &d);
  EXPECT_TRUE(SameRect(back, original));
}

// Rectangles of doubles ------------------------------------------------------

TEST(GeometryTest, IntersectDRectsKeepsTouchingEdges)
{
  DRect a, b, out;
  SetDRect(&a, 0, 0, 10, 10);
  SetDRect(&b, 10, 0, 20, 10);
  // Unlike IntersectRects, this keeps a result of zero width: left and right are both 10, and only
  // left beyond right counts as no intersection. A gap, as in the next case with left at 10.5,
  // gives false and a zeroed output.
  EXPECT_TRUE(IntersectDRects(&out, &a, &b));
  EXPECT_TRUE(NearDRect(out, DRect{10, 0, 10, 10}));

  SetDRect(&b, 10.5, 0, 20, 10);
  EXPECT_FALSE(IntersectDRects(&out, &a, &b));
  EXPECT_TRUE(NearDRect(out, DRect{0, 0, 0, 0}));

  SetDRect(&b, 2.5, -1, 4, 3.5);
  EXPECT_TRUE(IntersectDRects(&out, &a, &b));
  EXPECT_TRUE(NearDRect(out, DRect{2.5, 0, 4, 3.5}));

  EXPECT_TRUE(IntersectDRects(&out, nullptr, &b));
  EXPECT_TRUE(NearDRect(out, b));
  out = DRect{1, 2, 3, 4};
  EXPECT_TRUE(IntersectDRects(&out, nullptr, nullptr));
  EXPECT_TRUE(NearDRect(out, DRect{1, 2, 3, 4}));

  // The mixed form takes an integer rectangle first and follows the same rules, a null one again
  // setting no bounds.
  const RECT rect{0, 0, 10, 10};
  EXPECT_TRUE(IntersectRectDRect(&out, &rect, &b));
  EXPECT_TRUE(NearDRect(out, DRect{2.5, 0, 4, 3.5}));
  EXPECT_TRUE(IntersectRectDRect(&out, nullptr, &b));
  EXPECT_TRUE(NearDRect(out, b));
}

TEST(GeometryTest, PtInDRectIsHalfOpen)
{
  // The left and top edges belong to the rectangle and the right and bottom ones do not, so
  // rectangles laid side by side never both claim a point. There is no tolerance: -1e-9 is already
  // outside.
  const DRect r{0, 0, 10, 10};
  const struct {
    DPoint p;
    bool inside;
  } cases[] = {
      {{0, 0}, true}, {{9.999, 9.999}, true}, {{10, 5}, false}, {{5, 10}, false}, {{-1e-9, 5}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PtInDRect(&r, &c.p), c.inside) << c.p.x << ", " << c.p.y;
}

TEST(GeometryTest, DRectMarginsAndCorners)
{
  // Bounds plus scaled margins, the way filters grow their source area.
  DRect bounds{0, 0, 100, 50};
  DRect margins{-2, -3, 2, 3};
  // The first factor applies to left and right, the second to top and bottom: -2 * 2 = -4 and -3 *
  // 0.5 = -1.5. A null scale leaves the rectangle alone.
  const double scale[2] = {2, 0.5};
  ScaleDRect(&margins, scale);
  EXPECT_TRUE(NearDRect(margins, DRect{-4, -1.5, 4, 1.5}));
  ScaleDRect(&margins, nullptr);
  EXPECT_TRUE(NearDRect(margins, DRect{-4, -1.5, 4, 1.5}));
  DRect grown;
  // The sides are added one by one, so margins carry their own sign: the negative left and top
  // move outwards, giving 0 - 4 = -4, and the right becomes 100 + 4 = 104.
  AddDRects(&grown, &bounds, &margins);
  EXPECT_TRUE(NearDRect(grown, DRect{-4, -1.5, 104, 51.5}));
  // Positive amounts push both sides of an axis outwards and negative ones pull them in: x goes
  // from -4..104 to -3..103, y from -1.5..51.5 to -2..52.
  InflateDRect(&grown, -1, 0.5);
  EXPECT_TRUE(NearDRect(grown, DRect{-3, -2, 103, 52}));
  OffsetDRect(&grown, 3, -1);
  EXPECT_TRUE(NearDRect(grown, DRect{0, -3, 106, 51}));

  DPoint corners[4] = {{9, 9}, {9, 9}, {9, 9}, {9, 9}};
  DRectToPoints(corners, 3, &bounds);
  EXPECT_TRUE(NearPoint(corners[0], DPoint{9, 9})) << "fewer than four writes nothing";
  // The order is top-left, top-right, bottom-right, bottom-left, so consecutive points always
  // share a side of the rectangle.
  DRectToPoints(corners, 4, &bounds);
  EXPECT_TRUE(NearPoint(corners[0], DPoint{0, 0}));
  EXPECT_TRUE(NearPoint(corners[1], DPoint{100, 0}));
  EXPECT_TRUE(NearPoint(corners[2], DPoint{100, 50}));
  EXPECT_TRUE(NearPoint(corners[3], DPoint{0, 50}));
}

TEST(GeometryTest, DRectDimensionCount)
{
  // Counts the sides that have a real positive length. A width of 5e-7 is within tolerance of
  // zero, and the reversed rectangle with left 5 and right 0 has a negative width, so each
  // contributes only its height.
  const struct {
    DRect r;
    int count;
  } cases[] = {
      {{0, 5, 10, 5}, 1}, {{3, 3, 3, 3}, 0}, {{0, 0, 1, 1}, 2}, {{0, 0, 5e-7, 4}, 1}, {{5, 0, 0, 4}, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DRectDimensionCount(&c.r), c.count);
}

// Segments -------------------------------------------------------------------

struct ClipCase {
  const char* what;
  DPoint p1, p2;
  // When this is false, q1 and q2 are left empty and are not compared.
  bool kept;
  DPoint q1, q2; // the clipped segment when kept
};

TEST(GeometryTest, ClipSegmentToDRect)
{
  // The cases pin the half-open rule for segments: one running along the left or top edge is kept,
  // one along the right or bottom edge is dropped. Touching the top-left corner, or leaving at
  // once from the left edge, keeps a segment of zero length. The ends must also stay in their
  // given order, hence the reversed variants.
  const DRect r{0, 0, 10, 10};
  const ClipCase cases[] = {
      {"inside", {2, 3}, {8, 7}, true, {2, 3}, {8, 7}},
      {"wholly left", {-5, 1}, {-1, 9}, false, {}, {}},
      {"wholly below", {1, 10}, {9, 30}, false, {}, {}},
      {"misses the top-left corner", {-5, 2}, {2, -5}, false, {}, {}},
      {"first end inside", {5, 5}, {15, 5}, true, {5, 5}, {10, 5}},
      {"second end inside", {5, -5}, {5, 5}, true, {5, 0}, {5, 5}},
      {"both outside, crossing", {-5, 5}, {15, 5}, true, {0, 5}, {10, 5}},
      {"both outside, reversed", {15, 5}, {-5, 5}, true, {10, 5}, {0, 5}},
      {"both outside, upwards", {5, 15}, {5, -5}, true, {5, 10}, {5, 0}},
      {"diagonal through two corners", {-5, -5}, {15, 15}, true, {0, 0}, {10, 10}},
      {"diagonal through two corners, reversed", {15, 15}, {-5, -5}, true, {10, 10}, {0, 0}},
      {"other diagonal", {-5, 15}, {15, -5}, true, {0, 10}, {10, 0}},
      {"touching a corner", {-5, 5}, {5, -5}, true, {0, 0}, {0, 0}},
      {"starting on the left edge", {0, 5}, {15, 5}, true, {0, 5}, {10, 5}},
      {"starting on a corner", {0, 0}, {20, 20}, true, {0, 0}, {10, 10}},
      {"leaving through the left edge at once", {0, 5}, {-5, 5}, true, {0, 5}, {0, 5}},
      {"on the top edge", {-5, 0}, {15, 0}, true, {0, 0}, {10, 0}},
      {"on the left edge, beyond both ends", {0, 15}, {0, -5}, true, {0, 10}, {0, 0}},
      {"on the bottom edge", {-5, 10}, {15, 10}, false, {}, {}},
      {"on the right edge", {10, -5}, {10, 15}, false, {}, {}},
      {"parallel to an edge, inside", {-5, 3}, {15, 3}, true, {0, 3}, {10, 3}},
      {"parallel to an edge, above", {-5, -1}, {15, -1}, false, {}, {}},
      {"degenerate inside", {3, 3}, {3, 3}, true, {3, 3}, {3, 3}},
      {"degenerate outside", {12, 3}, {12, 3}, false, {}, {}},
      {"degenerate on the left edge", {0, 4}, {0, 4}, true, {0, 4}, {0, 4}},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Clipping moves the ends in place, so it works on copies and the table stays constant.
    DPoint p1 = c.p1;
    DPoint p2 = c.p2;
    // A wrong verdict stops the test here, since comparing the ends would then mean nothing.
    ASSERT_EQ(ClipSegmentToDRect(&p1, &p2, &r), c.kept);
    if (c.kept) {
      EXPECT_TRUE(NearPoint(p1, c.q1));
      EXPECT_TRUE(NearPoint(p2, c.q2));
    }
  }
}

TEST(GeometryTest, ClipSegmentCrossingCornerAndSideKeepsChord)
{
  // Enters through the top-left corner, leaves through the right side.
  const DRect r{0, 0, 10, 10};
  // The line is y = x / 2, so it meets the left and top edges together at (0, 0) and the right
  // edge at (10, 5). Meeting two edges in one point must not be taken for the whole crossing,
  // which would shrink the chord to the corner.
  DPoint p1{-2, -1};
  DPoint p2{18, 9};
  ASSERT_TRUE(ClipSegmentToDRect(&p1, &p2, &r));
  EXPECT_TRUE(NearPoint(p1, DPoint{0, 0}));
  EXPECT_TRUE(NearPoint(p2, DPoint{10, 5}));
}

TEST(GeometryTest, ClassifySegment)
{
  // The result is 2 when both ends are inside, 1 when only part of the segment is, even if both
  // ends lie outside, and 0 when it misses the rectangle.
  const DRect r{0, 0, 10, 10};
  const struct {
    DPoint p1, p2;
    int kind;
  } cases[] = {
      {{1, 1}, {9, 9}, 2}, {{1, 1}, {19, 9}, 1}, {{-5, 5}, {15, 5}, 1}, {{-5, 2}, {2, -5}, 0}, {{20, 0}, {30, 0}, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClassifySegment(&c.p1, &c.p2, &r), c.kind) << c.p1.x << "," << c.p1.y << " " << c.p2.x << "," << c.p2.y;

  // Points outside, moved into the rectangle by the matrix.
  Matrix3 m = Identity();
  // The matrix carries the points to (1, 2) and (8, 8), both inside. Without it, or with a null
  // one, they stay at x = -99 and -92 and the answer is 0.
  MatrixTranslate(&m, 100, 0);
  const DPoint a{-99, 2};
  const DPoint b{-92, 8};
  EXPECT_EQ(ClassifySegment(&a, &b, &r), 0);
  EXPECT_EQ(ClassifyTransformedSegment(&a, &b, &r, &m), 2);
  EXPECT_EQ(ClassifyTransformedSegment(&a, &b, &r, nullptr), 0);
}

// Matrices -------------------------------------------------------------------

TEST(GeometryTest, MatrixKindBits)
{
  const struct {
    int element;
    double value;
    std::uint32_t bit;
  } cases[] = {
      {2, 3, kMatrixTranslateX},      {5, -1, kMatrixTranslateY},     {0, 2, kMatrixScaleX},
      {4, 0.5, kMatrixScaleY},        {1, 0.1, kMatrixShearX},        {3, 0.1, kMatrixShearY},
      {6, 0.01, kMatrixPerspectiveX}, {7, 0.01, kMatrixPerspectiveY}, {8, 2, kMatrixHomogeneous},
  };
  for (const auto& c : cases) {
    Matrix3 m = Identity();
    // One element is changed at a time and the kind is compared as a whole, so a stray extra bit
    // fails as much as a missing one.
    m.m[c.element] = c.value;
    EXPECT_EQ(MatrixKind(&m), c.bit) << "element " << c.element;
    // The neutral value is 1 on the diagonal and 0 elsewhere. An offset of 5e-7 from it must not
    // set a bit, or rounding noise would make an identity look like a real transform.
    m.m[c.element] = (c.element == 0 || c.element == 4 || c.element == 8 ? 1 : 0) + 5e-7;
    EXPECT_EQ(MatrixKind(&m), 0u) << "element " << c.element << " within tolerance";
  }
  EXPECT_EQ(MatrixKind(nullptr), 0u);

  // The kind must have at least one bit and none outside the mask. The identity, with kind 0, is
  // therefore not "only" a translation, and an added scale bit spoils the match.
  EXPECT_TRUE(MatrixKindIsOnly(kMatrixTranslateX, 3));
  EXPECT_TRUE(MatrixKindIsOnly(3, 3));
  EXPECT_FALSE(MatrixKindIsOnly(0, 3));
  EXPECT_FALSE(MatrixKindIsOnly(kMatrixTranslateX | kMatrixScaleX, 3));
  EXPECT_TRUE(MatrixKindHasAny(kMatrixShearX | kMatrixScaleX, kMatrixShearX | kMatrixShearY));
  EXPECT_FALSE(MatrixKindHasAny(kMatrixScaleX, kMatrixShearX | kMatrixShearY));
}

TEST(GeometryTest, MatrixPredicatesTreatNullAsIdentity)
{
  Matrix3 m = Identity();
  m.m[3] = 1e-7;
  EXPECT_TRUE(MatrixIsIdentity(&m));
  EXPECT_TRUE(MatrixIsIdentity(nullptr));
  EXPECT_TRUE(MatrixEqual(&m, nullptr));
  EXPECT_TRUE(MatrixEqual(nullptr, nullptr));
  // An identity within tolerance becomes null, the other spelling of the same transform. Any other
  // matrix comes back as the very pointer passed in, not as a copy.
  EXPECT_EQ(MatrixOrNull(&m), nullptr);

  Matrix3 t = Identity();
  MatrixTranslate(&t, 3, 4);
  EXPECT_FALSE(MatrixEqual(&t, nullptr));
  EXPECT_EQ(MatrixOrNull(&t), &t);
  EXPECT_TRUE(MatrixIsTranslation(&t));
  EXPECT_TRUE(MatrixIsAffine(&t));
  MatrixScale(&t, 2, 1);
  EXPECT_FALSE(MatrixIsTranslation(&t));
  EXPECT_TRUE(MatrixIsAffine(&t));
  t.m[7] = 0.001;
  EXPECT_FALSE(MatrixIsAffine(&t));

  Matrix3 copy;
  MatrixCopy(&copy, &t);
  EXPECT_TRUE(MatrixEqual(&copy, &t));
  // Copying from null writes an identity, so the destination is filled in either case.
  MatrixCopy(&copy, nullptr);
  EXPECT_TRUE(MatrixIsIdentity(&copy));
}

// The free functions put a new step after the matrix, AffineMatrix before it.
TEST(GeometryTest, FreeFunctionsComposeAfterAffineMatrixBefore)
{
  // The point is scaled first and moved second: (1, 1) to (2, 2) to (7, 2). The same calls on
  // AffineMatrix below move first and scale second: (1, 1) to (6, 1) to (12, 2).
  Matrix3 m = Identity();
  MatrixScale(&m, 2, 2);
  MatrixTranslate(&m, 5, 0);
  EXPECT_TRUE(NearPoint(Mapped(&m, {1, 1}), DPoint{7, 2}));

  AffineMatrix a;
  a.Scale(2, 2);
  a.Translate(5, 0);
  EXPECT_TRUE(NearPoint(Mapped(a.GetMatrix(), {1, 1}), DPoint{12, 2}));

  // Rotation by a quarter turn and a translation do not commute either.
  Matrix3 r = Identity();
  // The turn takes (1, 0) to (0, 1) and the move then gives (10, 1). In the AffineMatrix order the
  // move gives (11, 0) first, which turns into (0, 11).
  MatrixRotate(&r, kPi / 2);
  MatrixTranslate(&r, 10, 0);
  EXPECT_TRUE(NearPoint(Mapped(&r, {1, 0}), DPoint{10, 1}));

  AffineMatrix ar;
  ar.Rotate(90);
  ar.Translate(10, 0);
  EXPECT_TRUE(NearPoint(Mapped(ar.GetMatrix(), {1, 0}), DPoint{0, 11}));

  // Concat on both sides multiplies on the right.
  Matrix3 c = Identity();
  MatrixRotate(&c, kPi / 2);
  Matrix3 t = Identity();
  MatrixTranslate(&t, 10, 0);
  // This forms c * t, in which t acts on the point first. MatrixConcat thus differs from
  // MatrixRotate and MatrixTranslate, and the result equals the AffineMatrix built above.
  MatrixConcat(&c, &t);
  EXPECT_TRUE(MatrixEqual(&c, ar.GetMatrix()));
}

TEST(GeometryTest, MatrixMultiplyOrderAndAliasing)
{
  Matrix3 a{{1, 2, 3, 4, 5, 6, 7, 8, 10}};
  Matrix3 b{{0, 1, 0, -1, 0, 2, 0, 0, 1}};
  Matrix3 ab;
  // The product is a times b, rows by columns. The first row is 1*0 + 2*-1 + 3*0 = -2, then 1*1 =
  // 1, then 2*2 + 3*1 = 7; the other order would begin with 4, 5, 6.
  MatrixMultiply(&ab, &a, &b);
  const Matrix3 expected{{-2, 1, 7, -5, 4, 16, -8, 7, 26}};
  EXPECT_TRUE(MatrixEqual(&ab, &expected));

  Matrix3 intoA = a;
  // The output may be either input. Writing elements straight into it would corrupt values still
  // needed for later ones.
  MatrixMultiply(&intoA, &intoA, &b);
  EXPECT_TRUE(MatrixEqual(&intoA, &expected));
  Matrix3 intoB = b;
  MatrixMultiply(&intoB, &a, &intoB);
  EXPECT_TRUE(MatrixEqual(&intoB, &expected));

  Matrix3 withNull;
  MatrixMultiply(&withNull, nullptr, &b);
  EXPECT_TRUE(MatrixEqual(&withNull, &b));
  MatrixMultiply(&withNull, &a, nullptr);
  EXPECT_TRUE(MatrixEqual(&withNull, &a));
}

TEST(GeometryTest, MatrixInvert)
{
  // The nines show that a failed inversion leaves the output untouched.
  Matrix3 out{{9, 9, 9, 9, 9, 9, 9, 9, 9}};
  const Matrix3 tiny{{1e-11, 0, 0, 0, 1e-11, 0, 0, 0, 1e-11}}; // determinant 1e-33
  EXPECT_FALSE(MatrixInvert(&tiny, &out));
  EXPECT_EQ(out.m[0], 9);
  EXPECT_EQ(out.m[8], 9);

  const Matrix3 id = Identity();
  ASSERT_TRUE(MatrixInvert(&id, &out));
  EXPECT_TRUE(MatrixIsIdentity(&out));
  ASSERT_TRUE(MatrixInvert(nullptr, &out));
  EXPECT_TRUE(MatrixIsIdentity(&out));

  // The determinant is 2 * (-1 - 0.08) - 1 * (0.5 - 0.04) + 3 * (0.01 + 0.01) = -2.16 - 0.46 +
  // 0.06 = -2.56. The nonzero bottom row makes this a test of the full 3 by 3 inverse, not just
  // the affine case.
  Matrix3 m{{2, 1, 3, 0.5, -1, 4, 0.01, 0.02, 1}};
  EXPECT_NEAR(MatrixDeterminant(&m), -2.56, 1e-12);
  EXPECT_EQ(MatrixDeterminant(nullptr), 1.0);
  Matrix3 inverse;
  ASSERT_TRUE(MatrixInvert(&m, &inverse));
  Matrix3 product;
  MatrixMultiply(&product, &m, &inverse);
  EXPECT_TRUE(MatrixIsIdentity(&product));
  MatrixMultiply(&product, &inverse, &m);
  EXPECT_TRUE(MatrixIsIdentity(&product));

  Matrix3 inPlace = m;
  ASSERT_TRUE(MatrixInvert(&inPlace, &inPlace));
  EXPECT_TRUE(MatrixEqual(&inPlace, &inverse));

  // A perspective point maps back.
  const DPoint p{3, -2};
  // Here w is 0.03 - 0.04 + 1 = 0.99. Dividing by it does not spoil the way back, because the
  // inverse mapping ends with its own division, which cancels the common factor.
  const DPoint there = Mapped(&m, p);
  EXPECT_TRUE(NearPoint(Mapped(&inverse, there), p));
}

TEST(GeometryTest, TransformPointsWithAndWithoutPerspective)
{
  Matrix3 perspective = Identity();
  perspective.m[6] = 0.5; // w = 0.5 x + 1
  // At x = 2, w is 2, so (2, 4) becomes (1, 2). In the array below, x = 0 gives w = 1 and no
  // change, and x = -1 gives w = 0.5, which doubles (-1, 3) to (-2, 6).
  EXPECT_TRUE(NearPoint(Mapped(&perspective, {2, 4}), DPoint{1, 2}));
  EXPECT_TRUE(NearPoint(Mapped(nullptr, {2, 4}), DPoint{2, 4}));

  DPoint points[3] = {{2, 4}, {0, 1}, {-1, 3}};
  MatrixTransformPoints(&perspective, points, 3);
  EXPECT_TRUE(NearPoint(points[0], DPoint{1, 2}));
  EXPECT_TRUE(NearPoint(points[1], DPoint{0, 1}));
  EXPECT_TRUE(NearPoint(points[2], DPoint{-2, 6}));

  Matrix3 affine = Identity();
  MatrixScale(&affine, 2, 3);
  MatrixTranslate(&affine, 1, 1);
  const DPoint in[2] = {{1, 1}, {-2, 0.5}};
  DPoint out[2];
  MatrixTransformPointsTo(&affine, out, in, 2);
  EXPECT_TRUE(NearPoint(out[0], DPoint{3, 4}));
  EXPECT_TRUE(NearPoint(out[1], DPoint{-3, 2.5}));
  EXPECT_TRUE(NearPoint(in[0], DPoint{1, 1})) << "the source stays";
  // A null matrix still has to copy the points, since the output is a separate array.
  MatrixTransformPointsTo(nullptr, out, in, 2);
  EXPECT_TRUE(NearPoint(out[1], in[1]));

  DPoint same[2] = {{1, 1}, {-2, 0.5}};
  MatrixTransformPoints(&affine, same, 2);
  EXPECT_TRUE(NearPoint(same[1], DPoint{-3, 2.5}));
}

TEST(GeometryTest, TransformRectanglesToBounds)
{
  Matrix3 quarter = Identity();
  MatrixRotate(&quarter, kPi / 2);
  DRect r{0, 0, 2, 1};
  // A quarter turn sends (x, y) to (-y, x), so the corners become (0, 0), (0, 2), (-1, 2) and (-1,
  // 0). The rectangle is replaced by the bounds of all four; mapping two opposite corners alone
  // would leave left and right swapped.
  MatrixTransformDRect(&quarter, &r);
  EXPECT_TRUE(NearDRect(r, DRect{-1, 0, 0, 2}));

  Matrix3 eighth = Identity();
  MatrixRotate(&eighth, kPi / 4);
  DRect square{-1, -1, 1, 1};
  // The corners lie sqrt(2) from the centre and land on the axes, so the bounds are larger than
  // the square itself.
  MatrixTransformDRect(&eighth, &square);
  const double h = std::sqrt(2.0);
  EXPECT_TRUE(NearDRect(square, DRect{-h, -h, h, h}));

  DRect untouched{1, 2, 3, 4};
  MatrixTransformDRect(nullptr, &untouched);
  EXPECT_TRUE(NearDRect(untouched, DRect{1, 2, 3, 4}));

  const DPoint points[3] = {{1, 5}, {-2, 0}, {4, 1}};
  DRect bounds;
  EXPECT_TRUE(MatrixTransformBounds(&bounds, points, 3, nullptr));
  EXPECT_TRUE(NearDRect(bounds, DRect{-2, 0, 4, 5}));
  // The points turn into (-5, 1), (0, -2) and (-1, 4) before the extremes are taken.
  EXPECT_TRUE(MatrixTransformBounds(&bounds, points, 3, &quarter));
  EXPECT_TRUE(NearDRect(bounds, DRect{-5, -2, 0, 4}));
  // Without points there are no bounds: the result is false and the rectangle is zeroed.
  EXPECT_FALSE(MatrixTransformBounds(&bounds, points, 0, &quarter));
  EXPECT_TRUE(NearDRect(bounds, DRect{0, 0, 0, 0}));
}

// AffineMatrix ---------------------------------------------------------------

TEST(GeometryTest, AffineRotationWrapsWholeTurns)
{
  AffineMatrix a;
  a.Rotate(90);
  // Each of these is 90 plus or minus whole turns, so the reduced angle must give the same matrix.
  for (double degrees : {450.0, -270.0, 90.0 + 360.0 * 1000, 90.0 - 360.0 * 7}) {
    AffineMatrix b;
    b.Rotate(degrees);
    EXPECT_TRUE(MatrixEqual(a.GetMatrix(), b.GetMatrix())) << degrees;
  }
  EXPECT_TRUE(NearPoint(Mapped(a.GetMatrix(), {1, 0}), DPoint{0, 1})) << "clockwise on screen, y down";

  // Enormous and non-finite angles end; the latter leave the matrix alone.
  AffineMatrix huge;
  // Near 1e300, taking away 360 does not change a double, so a loop that subtracts turns would
  // never end. Only a finite result is asked for.
  huge.Rotate(1e300);
  EXPECT_TRUE(std::isfinite(huge.GetMatrix()->m[0]));
  AffineMatrix bad;
  bad.Translate(1, 2);
  bad.Rotate(std::numeric_limits<double>::infinity());
  bad.Rotate(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(bad.GetKind(), kMatrixTranslateX | kMatrixTranslateY);
}

TEST(GeometryTest, AffineKindFollowsEveryChange)
{
  AffineMatrix a;
  EXPECT_TRUE(a.IsIdentity());
  EXPECT_EQ(a.GetKind(), 0u);

  a.Translate(5, 0);
  EXPECT_EQ(a.GetKind(), kMatrixTranslateX);
  // Two translations add up; the cached kind must learn about the new axis...
  a.Translate(0, 3);
  EXPECT_EQ(a.GetKind(), kMatrixTranslateX | kMatrixTranslateY);
  EXPECT_TRUE(NearPoint(Mapped(a.GetMatrix(), {0, 0}), DPoint{5, 3}));
  // ...and about their cancelling out.
  a.Translate(-5, -3);
  EXPECT_TRUE(a.IsIdentity());

  a.Scale(2, 1);
  // A factor of 1 leaves its axis neutral, so only the X bit is set.
  EXPECT_EQ(a.GetKind(), kMatrixScaleX);
  a.Rotate(30);
  EXPECT_TRUE(MatrixKindHasAny(a.GetKind(), kMatrixShearX | kMatrixShearY));

  // Scaling by 1 is the identity and changes nothing.
  AffineMatrix before;
  before.Assign(a);
  AffineMatrix one;
  one.Scale(1, 1);
  EXPECT_TRUE(one.IsIdentity());
  a.Concat(one);
  EXPECT_TRUE(MatrixEqual(a.GetMatrix(), before.GetMatrix()));
  EXPECT_EQ(before.GetKind(), a.GetKind());

  // The matrix is changed behind the object's back through this pointer, so the next GetKind must
  // not answer with the kind from before the edit.
  a.EditMatrix()->m[7] = 0.5;
  EXPECT_TRUE(MatrixKindHasAny(a.GetKind(), kMatrixPerspectiveY));
  a.SetIdentity();
  EXPECT_TRUE(a.IsIdentity());
}

TEST(GeometryTest, AffineConcatStartsFromKnownIdentityAndMayAliasItself)
{
  AffineMatrix t;
  t.Translate(2, 0);
  AffineMatrix a;
  // Concatenating onto a fresh matrix must yield both the elements and the kind of the argument.
  a.Concat(t);
  EXPECT_TRUE(MatrixEqual(a.GetMatrix(), t.GetMatrix()));
  EXPECT_EQ(a.GetKind(), kMatrixTranslateX);

  a.Concat(a); // translations add
  EXPECT_TRUE(NearPoint(Mapped(a.GetMatrix(), {0, 0}), DPoint{4, 0}));

  AffineMatrix s;
  s.Scale(2, 3);
  s.Translate(1, 1);
  s.Concat(s); // full product through a temporary
  // This is s written out: the translation acts first and is scaled, giving 2 * 1 = 2 and 3 * 1 =
  // 3. Squared, it has scales 4 and 9 and offsets 2*2 + 2 = 6 and 3*3 + 3 = 12.
  Matrix3 expected{{2, 0, 2, 0, 3, 3, 0, 0, 1}};
  MatrixConcat(&expected, &expected);
  EXPECT_TRUE(MatrixEqual(s.GetMatrix(), &expected));
}

// Utilities ------------------------------------------------------------------

TEST(GeometryTest, Log2OfPowerOfTwo)
{
  // Exactly one bit must be set. Zero has none and 12 has two, so both give -1, while the top bit
  // counts as an unsigned value and gives 31.
  const struct {
    std::uint32_t v;
    int log;
  } cases[] = {{1, 0}, {2, 1}, {1024, 10}, {0x80000000u, 31}, {0, -1}, {12, -1}, {3, -1}, {0xFFFFFFFFu, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(Log2OfPowerOfTwo(c.v), c.log) << c.v;
}

TEST(GeometryTest, CpuClockIsPlausibleAndMeasuredOnce)
{
  const double first = GetCpuMhz();
  // Exact equality is intended: a second call must return the stored figure, as two separate
  // timings would hardly agree to the last bit.
  EXPECT_EQ(GetCpuMhz(), first);
#if defined(__x86_64__)
  // Any processor this runs on ticks between some MHz and some hundred GHz.
  EXPECT_GT(first, 10.0);
  EXPECT_LT(first, 100000.0);
  EXPECT_GT(MeasureCpuMhz(), 10.0);
#else
  // On other processors the expected clock is exactly zero.
  EXPECT_EQ(first, 0.0);
#endif
}

} // namespace
