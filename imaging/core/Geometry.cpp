/*
 * Supplies rectangle, segment and 3 x 3 matrix arithmetic, plus a power-of-two logarithm and a
 * processor clock measurement. Matrices are stored by rows and applied to column vectors, so in a
 * product the right-hand factor acts first. In most functions that take pointers, a null matrix
 * means identity and a null rectangle means no limit. AffineMatrix adds a cached kind to the plain
 * matrix functions, which lets it skip or shorten multiplications. Comparisons use one absolute
 * tolerance, so values are expected to be of ordinary coordinate size.
 */
#include "imaging/core/Geometry.h"

#include "imaging/draw/PathGeometry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <time.h>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace {

// Absolute, not relative: 0.0000005 counts as 0, and two large values must agree just as closely
// as two small ones.
constexpr double kTolerance = 1e-6;

// Stands in for null arguments, so that functions need no separate path for them.
constexpr Matrix3 kIdentity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};

// Rectangle coordinates are 32-bit; scaled or rounded values beyond that range
// stop at its ends instead of wrapping.
LONG SaturateToLong(double value)
{
  // NaN fails both range comparisons and would reach the cast, where the conversion is undefined.
  if (std::isnan(value))
    return 0;
  if (value >= static_cast<double>(std::numeric_limits<LONG>::max()))
    return std::numeric_limits<LONG>::max();
  if (value <= static_cast<double>(std::numeric_limits<LONG>::min()))
    return std::numeric_limits<LONG>::min();
  return static_cast<LONG>(value);
}

// Independent of the floating-point environment's rounding mode.
double RoundHalfEven(double value)
{
  const double below = std::floor(value);
  const double fraction = value - below;
  if (fraction < 0.5)
    return below;
  if (fraction > 0.5)
    return below + 1;
  // A tie goes to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5, whose floor is -3, gives
  // -2.
  return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

bool Near(double a, double b)
{
  return std::fabs(a - b) < kTolerance;
}

bool PointsNear(const DPoint& a, const DPoint& b)
{
  return Near(a.x, b.x) && Near(a.y, b.y);
}

// Signs agree, or one side does not move along that axis.
bool SameDirection(double a, double b)
{
  return a == 0 || b == 0 || (a > 0) == (b > 0);
}

// Ignores the bottom row, so callers must have found it to be 0 0 1 first.
void TransformAffine(const Matrix3& m, DPoint* p)
{
  // Both inputs are saved, because p->x is overwritten before y is computed from it.
  const double x = p->x;
  const double y = p->y;
  p->x = m.m[0] * x + m.m[1] * y + m.m[2];
  p->y = m.m[3] * x + m.m[4] * y + m.m[5];
}

void TransformProjective(const Matrix3& m, DPoint* p)
{
  const double x = p->x;
  const double y = p->y;
  // For an affine matrix this is 1, and the result equals that of TransformAffine.
  const double w = m.m[6] * x + m.m[7] * y + m.m[8];
  p->x = (m.m[0] * x + m.m[1] * y + m.m[2]) / w;
  p->y = (m.m[3] * x + m.m[4] * y + m.m[5]) / w;
}

} // namespace

// Integer rectangles ---------------------------------------------------------

bool IntersectRects(RECT* out, const RECT* a, const RECT* b)
{
  if (a && b) {
    // Computed in a local, so `out` may be the same rectangle as `a` or `b`.
    RECT result;
    const bool overlap = IntersectRect(&result, a, b) != FALSE;
    if (out)
      *out = result;
    return overlap;
  }
  // A missing rectangle sets no limit: the other one is copied and the answer is true even if that
  // one is empty. With both missing, `out` is left untouched.
  const RECT* given = a ? a : b;
  if (given && out)
    *out = *given;
  return true;
}

void ScaleRect(RECT* rect, double s)
{
  // Each edge is rounded on its own, so rectangles that share an edge still share it afterwards.
  // The size may therefore round differently from the edges: 1 to 3 scaled by 0.5 becomes 0 to 2,
  // a width of 2.
  rect->left = SaturateToLong(RoundHalfEven(rect->left * s));
  rect->top = SaturateToLong(RoundHalfEven(rect->top * s));
  rect->right = SaturateToLong(RoundHalfEven(rect->right * s));
  rect->bottom = SaturateToLong(RoundHalfEven(rect->bottom * s));
}

void MultiplyRect(RECT* rect, int k)
{
  // Products past 32 bits saturate; below that a double holds them exactly.
  rect->left = SaturateToLong(static_cast<double>(rect->left) * k);
  rect->top = SaturateToLong(static_cast<double>(rect->top) * k);
  rect->right = SaturateToLong(static_cast<double>(rect->right) * k);
  rect->bottom = SaturateToLong(static_cast<double>(rect->bottom) * k);
}

void MulDivRect(RECT* rect, int numerator, int denominator)
{
  rect->left = MulDiv(rect->left, numerator, denominator);
  rect->top = MulDiv(rect->top, numerator, denominator);
  rect->right = MulDiv(rect->right, numerator, denominator);
  rect->bottom = MulDiv(rect->bottom, numerator, denominator);
}

bool EqualRectSize(const RECT* a, const RECT* b)
{
  // Widened to 64 bits, since an edge pair such as -2000000000 and 2000000000 differs by more than
  // 32 bits can hold.
  return static_cast<std::int64_t>(a->right) - a->left == static_cast<std::int64_t>(b->right) - b->left &&
         static_cast<std::int64_t>(a->bottom) - a->top == static_cast<std::int64_t>(b->bottom) - b->top;
}

void MapFractionalRect(RECT* out, const RECT* rect, const DRect* fractions)
{
  // Size and origin are read before `out` is written, so `out` may be `rect` itself. The offset is
  // rounded and then added to the origin: edges 10 and 110 with a left fraction of 0.25 give 10 +
  // 25 = 35.
  const double width = static_cast<double>(rect->right) - rect->left;
  const double height = static_cast<double>(rect->bottom) - rect->top;
  const double left = rect->left;
  const double top = rect->top;
  out->left = SaturateToLong(left + RoundHalfEven(width * fractions->left));
  out->right = SaturateToLong(left + RoundHalfEven(width * fractions->right));
  out->top = SaturateToLong(top + RoundHalfEven(height * fractions->top));
  out->bottom = SaturateToLong(top + RoundHalfEven(height * fractions->bottom));
}

void RectToDRect(DRect* out, const RECT* rect)
{
  *out = DRect{static_cast<double>(rect->left), static_cast<double>(rect->top), static_cast<double>(rect->right),
               static_cast<double>(rect->bottom)};
}

void RoundDRectOut(RECT* out, const DRect* drect)
{
  // Rounds outwards, but an edge within the tolerance of a whole number stays on it: a right edge
  // of 10.0000001 gives 10, not 11, and a left edge of 2.9999999 gives 3, not 2.
  out->left = SaturateToLong(std::floor(drect->left + kTolerance));
  out->top = SaturateToLong(std::floor(drect->top + kTolerance));
  out->right = SaturateToLong(std::ceil(drect->right - kTolerance));
  out->bottom = SaturateToLong(std::ceil(drect->bottom - kTolerance));
}

// Rectangles of doubles ------------------------------------------------------

void SetDRect(DRect* out, double left, double top, double right, double bottom)
{
  *out = DRect{left, top, right, bottom};
}

bool IntersectDRects(DRect* out, const DRect* a, const DRect* b)
{
  if (a && b) {
    // The comparisons are strict, so touching rectangles count as overlapping: 0 to 5 and 5 to 9
    // give true and a result of zero width at 5.
    if (b->left > a->right || b->right < a->left || b->top > a->bottom || b->bottom < a->top) {
      if (out)
        *out = DRect{0, 0, 0, 0};
      return false;
    }
    if (out)
      *out = DRect{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                   std::min(a->bottom, b->bottom)};
    return true;
  }
  const DRect* given = a ? a : b;
  if (given && out)
    *out = *given;
  return true;
}

bool IntersectRectDRect(DRect* out, const RECT* rect, const DRect* drect)
{
  // Null is handed on as null, because converting it would turn "no limit" into an actual
  // rectangle.
  if (!rect)
    return IntersectDRects(out, nullptr, drect);
  DRect converted;
  RectToDRect(&converted, rect);
  return IntersectDRects(out, &converted, drect);
}

bool PtInDRect(const DRect* drect, const DPoint* point)
{
  // Left and top edges belong to the rectangle, right and bottom do not, so a point on the seam of
  // two adjoining rectangles lies in just one of them.
  return drect->left <= point->x && point->x < drect->right && drect->top <= point->y && point->y < drect->bottom;
}

void OffsetDRect(DRect* drect, double dx, double dy)
{
  drect->left += dx;
  drect->right += dx;
  drect->top += dy;
  drect->bottom += dy;
}

void InflateDRect(DRect* drect, double dx, double dy)
{
  // Negative amounts shrink; nothing stops the edges from passing each other, so shrinking a width
  // of 4 by 3 on each side leaves left beyond right.
  drect->left -= dx;
  drect->top -= dy;
  drect->right += dx;
  drect->bottom += dy;
}

void AddDRects(DRect* out, const DRect* a, const DRect* b)
{
  *out = DRect{a->left + b->left, a->top + b->top, a->right + b->right, a->bottom + b->bottom};
}

void ScaleDRect(DRect* drect, const double* factors)
{
  // The first factor applies to x and the second to y, both about the origin, so the position
  // scales along with the size.
  if (!factors)
    return;
  drect->left *= factors[0];
  drect->right *= factors[0];
  drect->top *= factors[1];
  drect->bottom *= factors[1];
}

void DRectToPoints(DPoint* out, int n, const DRect* drect)
{
  // With room for fewer than four points nothing is written. The corners run round the outline
  // from the top left, so consecutive points form its sides.
  if (n < 4)
    return;
  out[0] = DPoint{drect->left, drect->top};
  out[1] = DPoint{drect->right, drect->top};
  out[2] = DPoint{drect->right, drect->bottom};
  out[3] = DPoint{drect->left, drect->bottom};
}

int DRectDimensionCount(const DRect* drect)
{
  // Gives 0 for a point, 1 for a line and 2 for an area. An inverted side has a negative length
  // and counts as no dimension.
  return (drect->right - drect->left >= kTolerance ? 1 : 0) + (drect->bottom - drect->top >= kTolerance ? 1 : 0);
}

// Segments -------------------------------------------------------------------

bool ClipSegmentToDRect(DPoint* p1, DPoint* p2, const DRect* drect)
{
  if (!drect)
    return true;
  const DRect& r = *drect;
  // Rejects a segment that lies wholly beyond one side. Right and bottom use >= to agree with
  // PtInDRect, which excludes those edges.
  if ((p1->x < r.left && p2->x < r.left) || (p1->x >= r.right && p2->x >= r.right) ||
      (p1->y < r.top && p2->y < r.top) || (p1->y >= r.bottom && p2->y >= r.bottom))
    return false;

  const bool inside1 = PtInDRect(drect, p1);
  const bool inside2 = PtInDRect(drect, p2);
  if (inside1 && inside2)
    return true;
  const DPoint* insideEnd = inside1 ? p1 : inside2 ? p2 : nullptr;

  const DPoint bottomLeft{r.left, r.bottom};
  const DPoint topLeft{r.left, r.top};
  const DPoint topRight{r.right, r.top};
  const DPoint bottomRight{r.right, r.bottom};
  const DPoint* edges[4][2] = {
      {&bottomLeft, &topLeft}, {&topLeft, &topRight}, {&topRight, &bottomRight}, {&bottomRight, &bottomLeft}};

  // With one end inside there is one point to find, where the segment leaves; with both outside it
  // must enter and leave.
  const int wanted = insideEnd ? 1 : 2;
  DPoint found[2];
  int count = 0;
  for (const auto& edge : edges) {
    if (count == wanted)
      break;
    DPoint hit;
    if (IntersectSegments(p1, p2, edge[0], edge[1], &hit) != kSegmentsCross)
      continue;
    // An inside end lying on the left or top edge meets that edge where the
    // segment starts, not where it leaves; and a segment through a corner
    // meets both edges there. Neither is a new boundary crossing.
    if (insideEnd && PointsNear(hit, *insideEnd))
      continue;
    if (count == 1 && PointsNear(hit, found[0]))
      continue;
    found[count++] = hit;
  }

  if (insideEnd) {
    // Only the inside end itself is on the boundary: the segment leaves the
    // rectangle at once, so what lies inside is that end alone.
    const DPoint exit = count ? found[0] : *insideEnd;
    // Only the outer end moves. For a rectangle from 0 to 10, the segment (5,5) to (15,5) ends at
    // (10,5), on the right edge, which PtInDRect itself counts as outside.
    if (inside1)
      *p2 = exit;
    else
      *p1 = exit;
    return true;
  }
  if (count == 0)
    return false;
  if (count == 1) {
    // The segment only grazes the rectangle, at one point.
    *p1 = found[0];
    *p2 = found[0];
    return true;
  }
  // Hits come in the order of the edge table, not along the segment. From (15,5) to (-5,5) across
  // 0 to 10, the left edge gives (0,5) first and the right edge (10,5) second; the direction
  // disagrees, so they are swapped and p1 stays the end nearer its old position.
  const bool keepOrder =
      SameDirection(p2->x - p1->x, found[1].x - found[0].x) && SameDirection(p2->y - p1->y, found[1].y - found[0].y);
  *p1 = keepOrder ? found[0] : found[1];
  *p2 = keepOrder ? found[1] : found[0];
  return true;
}

int ClassifySegment(const DPoint* p1, const DPoint* p2, const DRect* drect)
{
  // Returns 2 with both ends inside, 1 when the segment is partly inside or only passes through,
  // and 0 when it misses. Unlike ClipSegmentToDRect, this needs a rectangle, because the end
  // points are tested first.
  const int inside = (PtInDRect(drect, p1) ? 1 : 0) + (PtInDRect(drect, p2) ? 1 : 0);
  if (inside > 0)
    return inside;
  // Clipping moves the end points, so it works on copies and the caller's segment is kept.
  DPoint a = *p1;
  DPoint b = *p2;
  return ClipSegmentToDRect(&a, &b, drect) ? 1 : 0;
}

int ClassifyTransformedSegment(const DPoint* p1, const DPoint* p2, const DRect* drect, const Matrix3* m)
{
  DPoint a = *p1;
  DPoint b = *p2;
  MatrixTransformPoint(m, &a);
  MatrixTransformPoint(m, &b);
  return ClassifySegment(&a, &b, drect);
}

// Matrices -------------------------------------------------------------------

std::uint32_t MatrixKind(const Matrix3* m)
{
  if (!m)
    return 0;
  // Each bit marks one element that departs from the identity, so 0 means identity within the
  // tolerance. The bits describe elements, not operations: a rotation by 90 degrees sets both
  // scale bits and both shear bits.
  const double* e = m->m;
  std::uint32_t kind = 0;
  if (!Near(e[2], 0))
    kind |= kMatrixTranslateX;
  if (!Near(e[5], 0))
    kind |= kMatrixTranslateY;
  if (!Near(e[0], 1))
    kind |= kMatrixScaleX;
  if (!Near(e[4], 1))
    kind |= kMatrixScaleY;
  if (!Near(e[1], 0))
    kind |= kMatrixShearX;
  if (!Near(e[3], 0))
    kind |= kMatrixShearY;
  if (!Near(e[6], 0))
    kind |= kMatrixPerspectiveX;
  if (!Near(e[7], 0))
    kind |= kMatrixPerspectiveY;
  if (!Near(e[8], 1))
    kind |= kMatrixHomogeneous;
  return kind;
}

bool MatrixKindHasAny(std::uint32_t kind, std::uint32_t bits)
{
  return (kind & bits) != 0;
}

bool MatrixKindIsOnly(std::uint32_t kind, std::uint32_t bits)
{
  // A kind of 0 gives false, so an identity does not pass as a pure translation here, whereas
  // MatrixIsTranslation accepts it.
  return (kind & bits) != 0 && (kind & ~bits) == 0;
}

void MatrixSetIdentity(Matrix3* m)
{
  if (m)
    *m = kIdentity;
}

void MatrixCopy(Matrix3* out, const Matrix3* a)
{
  if (out)
    *out = a ? *a : kIdentity;
}

bool MatrixEqual(const Matrix3* a, const Matrix3* b)
{
  if (!a)
    a = &kIdentity;
  if (!b)
    b = &kIdentity;
  for (int i = 0; i < 9; ++i) {
    if (!Near(a->m[i], b->m[i]))
      return false;
  }
  return true;
}

bool MatrixIsIdentity(const Matrix3* m)
{
  return !m || MatrixEqual(m, &kIdentity);
}

const Matrix3* MatrixOrNull(const Matrix3* m)
{
  // Turns an identity into null, which the transform functions treat as nothing to do. Otherwise
  // the caller's own pointer comes back, not a copy.
  return MatrixIsIdentity(m) ? nullptr : m;
}

bool MatrixIsAffine(const Matrix3* m)
{
  return !m || (Near(m->m[6], 0) && Near(m->m[7], 0) && Near(m->m[8], 1));
}

bool MatrixIsTranslation(const Matrix3* m)
{
  if (!m)
    return true;
  const double* e = m->m;
  return Near(e[0], 1) && Near(e[4], 1) && Near(e[8], 1) && Near(e[1], 0) && Near(e[3], 0) && Near(e[6], 0) &&
         Near(e[7], 0);
}

void MatrixMultiply(Matrix3* out, const Matrix3* a, const Matrix3* b)
{
  if (!out)
    return;
  const Matrix3& x = a ? *a : kIdentity;
  const Matrix3& y = b ? *b : kIdentity;
  // Built in a local so that `out` may also be an input, which MatrixConcat, MatrixTranslate,
  // MatrixScale and MatrixRotate rely on.
  Matrix3 product;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      product.m[row * 3 + col] =
          x.m[row * 3] * y.m[col] + x.m[row * 3 + 1] * y.m[3 + col] + x.m[row * 3 + 2] * y.m[6 + col];
    }
  }
  *out = product;
}

void MatrixConcat(Matrix3* m, const Matrix3* b)
{
  // The new factor goes on the right, so `b` acts on a point before the existing matrix does.
  MatrixMultiply(m, m, b);
}

void MatrixTranslate(Matrix3* m, double dx, double dy)
{
  const Matrix3 t{{1, 0, dx, 0, 1, dy, 0, 0, 1}};
  // The step goes on the left and acts after the existing matrix. Scaling by 2 and then
  // translating by 5 maps x to 2x + 5; AffineMatrix::Translate multiplies from the other side and
  // gives 2(x + 5).
  MatrixMultiply(m, &t, m);
}

void MatrixScale(Matrix3* m, double sx, double sy)
{
  const Matrix3 s{{sx, 0, 0, 0, sy, 0, 0, 0, 1}};
  MatrixMultiply(m, &s, m);
}

void MatrixRotate(Matrix3* m, double radians)
{
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  // A positive angle takes the x axis towards the y axis: a quarter turn moves (1, 0) to (0, 1).
  const Matrix3 r{{c, -s, 0, s, c, 0, 0, 0, 1}};
  MatrixMultiply(m, &r, m);
}

double MatrixDeterminant(const Matrix3* m)
{
  if (!m)
    return 1.0;
  const double* e = m->m;
  // Expanded along the first column.
  return e[0] * (e[4] * e[8] - e[5] * e[7]) - e[3] * (e[1] * e[8] - e[2] * e[7]) + e[6] * (e[1] * e[5] - e[2] * e[4]);
}

bool MatrixInvert(const Matrix3* m, Matrix3* out)
{
  if (!m) {
    MatrixSetIdentity(out);
    return true;
  }
  const double d = MatrixDeterminant(m);
  // The limit is absolute: a uniform scale of 1e-10 has determinant 1e-20 and is inverted, while
  // 1e-17 gives 1e-34 and is refused. On refusal `out` keeps its old contents.
  if (std::fabs(d) < 1e-32)
    return false;
  // A null `out` just asks whether the matrix can be inverted.
  if (!out)
    return true;
  const double* e = m->m;
  const double scale = 1.0 / d;
  Matrix3 inverse;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // The minor without row i and column j, going into the transposed place.
      const int r0 = i == 0 ? 1 : 0;
      const int r1 = i == 2 ? 1 : 2;
      const int c0 = j == 0 ? 1 : 0;
      const int c1 = j == 2 ? 1 : 2;
      // For i = 0 and j = 1 the remaining rows are 1 and 2 and the columns 0 and 2, giving e[3] *
      // e[8] - e[5] * e[6]. The sign is then negative because i + j is odd.
      const double minor = e[r0 * 3 + c0] * e[r1 * 3 + c1] - e[r0 * 3 + c1] * e[r1 * 3 + c0];
      const double sign = (i + j) % 2 == 0 ? 1.0 : -1.0;
      inverse.m[j * 3 + i] = minor * scale * sign;
    }
  }
  *out = inverse;
  return true;
}

void MatrixTransformPoint(const Matrix3* m, DPoint* point)
{
  if (m)
    TransformProjective(*m, point);
}

void MatrixTransformPoints(const Matrix3* m, DPoint* points, int n)
{
  if (!m)
    return;
  // Tested once for the whole array, which saves the division for each point in the common case. A
  // perspective part below the tolerance is ignored here, though MatrixTransformPoint would still
  // apply it.
  if (MatrixIsAffine(m)) {
    for (int i = 0; i < n; ++i)
      TransformAffine(*m, &points[i]);
  } else {
    for (int i = 0; i < n; ++i)
      TransformProjective(*m, &points[i]);
  }
}

void MatrixTransformPointsTo(const Matrix3* m, DPoint* out, const DPoint* in, int n)
{
  if (!m) {
    CopyPoints(out, in, n);
    return;
  }
  const bool affine = MatrixIsAffine(m);
  for (int i = 0; i < n; ++i) {
    // Works on a copy, so with a matrix `out` and `in` may be the same array.
    DPoint p = in[i];
    if (affine)
      TransformAffine(*m, &p);
    else
      TransformProjective(*m, &p);
    out[i] = p;
  }
}

void MatrixTransformDRect(const Matrix3* m, DRect* drect)
{
  if (!m)
    return;
  // The result is the upright box around the four moved corners, so under rotation it grows: a
  // unit square turned by 45 degrees gets sides of about 1.414. Turning it back does not restore
  // the original.
  DPoint corners[4];
  DRectToPoints(corners, 4, drect);
  MatrixTransformPoints(m, corners, 4);
  GetPointsBounds(drect, corners, 4);
}

bool MatrixTransformBounds(DRect* out, const DPoint* points, int n, const Matrix3* m)
{
  if (n <= 0) {
    *out = DRect{0, 0, 0, 0};
    return false;
  }
  DRect bounds{};
  for (int i = 0; i < n; ++i) {
    DPoint p = points[i];
    MatrixTransformPoint(m, &p);
    // The first point starts the bounds. Starting from zeros would pull the origin in: (5,5) and
    // (8,9) would give 0,0,8,9 instead of 5,5,8,9.
    if (i == 0) {
      bounds = DRect{p.x, p.y, p.x, p.y};
      continue;
    }
    bounds.left = std::min(bounds.left, p.x);
    bounds.top = std::min(bounds.top, p.y);
    bounds.right = std::max(bounds.right, p.x);
    bounds.bottom = std::max(bounds.bottom, p.y);
  }
  *out = bounds;
  return true;
}

// AffineMatrix ---------------------------------------------------------------

void AffineMatrix::SetIdentity()
{
  matrix_ = kIdentity;
  kind_ = 0;
}

std::uint32_t AffineMatrix::GetKind() const
{
  // The kind is worked out only when asked for and then kept, even through a const object. Code
  // that changes matrix_ must therefore reset kind_ to unknown, or later calls would act on the
  // old classification.
  if (kind_ == kMatrixKindUnknown)
    kind_ = MatrixKind(&matrix_);
  return kind_;
}

bool AffineMatrix::IsIdentity() const
{
  return GetKind() == 0;
}

void AffineMatrix::Assign(const AffineMatrix& other)
{
  // Asked for before copying, so that `other` keeps the computed kind too and neither object has
  // to classify the matrix again.
  const std::uint32_t kind = other.GetKind();
  matrix_ = other.matrix_;
  kind_ = kind;
}

void AffineMatrix::Concat(const AffineMatrix& other)
{
  // Only a kind already known to be 0 takes this shortcut; an identity not yet classified goes on
  // and reaches the same result by the longer way.
  if (kind_ == 0) {
    Assign(other);
    return;
  }
  if (other.IsIdentity())
    return;
  // For two pure translations the matrix product comes down to adding the offsets.
  if (MatrixKindIsOnly(GetKind(), kMatrixTranslateX | kMatrixTranslateY) &&
      MatrixKindIsOnly(other.GetKind(), kMatrixTranslateX | kMatrixTranslateY)) {
    matrix_.m[2] += other.matrix_.m[2];
    matrix_.m[5] += other.matrix_.m[5];
    // The sum may have gained or lost a translation axis (or cancelled out),
    // so the kind must be worked out afresh.
    kind_ = kMatrixKindUnknown;
    return;
  }
  // `other` stands on the right, so it acts on points before what was accumulated so far; Rotate,
  // Translate and Scale inherit that order.
  MatrixMultiply(&matrix_, &matrix_, &other.matrix_);
  kind_ = kMatrixKindUnknown;
}

void AffineMatrix::Rotate(double degrees)
{
  // An infinite or undefined angle names no rotation.
  if (!std::isfinite(degrees))
    return;
  constexpr double kFullTurn = 6.283185307179586;
  // Degrees times pi, divided by 180.
  double radians = degrees * 3.141592653589793 * 0.005555555555555556;
  // fmod rather than stepping by whole turns: huge angles would take forever.
  radians = std::fmod(radians, kFullTurn);
  // fmod keeps the sign of its first argument, so -90 degrees arrives here as about -1.571 and
  // becomes 4.712, the same direction as 270 degrees.
  if (radians < 0)
    radians += kFullTurn;
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  AffineMatrix step;
  *step.EditMatrix() = Matrix3{{c, -s, 0, s, c, 0, 0, 0, 1}};
  Concat(step);
}

void AffineMatrix::Translate(double dx, double dy)
{
  AffineMatrix step;
  *step.EditMatrix() = Matrix3{{1, 0, dx, 0, 1, dy, 0, 0, 1}};
  Concat(step);
}

void AffineMatrix::Scale(double sx, double sy)
{
  AffineMatrix step;
  *step.EditMatrix() = Matrix3{{sx, 0, 0, 0, sy, 0, 0, 0, 1}};
  Concat(step);
}

// Utilities ------------------------------------------------------------------

int Log2OfPowerOfTwo(std::uint32_t v)
{
  // Zero has no bit set and gives -1, as does 12 with two bits; 8 gives 3.
  if (!std::has_single_bit(v))
    return -1;
  return std::countr_zero(v);
}

namespace {

#if defined(__x86_64__)
// The monotonic clock read as a counter of 100 ns ticks, a rate at which the
// measurement window below is long enough for a steady reading yet short.
constexpr std::int64_t kCounterFrequency = 10000000;

std::int64_t ReadCounter()
{
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // One tick is 100 ns, so the nanosecond part is divided by 100 and 1250 ns count as 12 ticks.
  return static_cast<std::int64_t>(now.tv_sec) * kCounterFrequency + now.tv_nsec / (1000000000 / kCounterFrequency);
}

// One reading: time-stamp cycles over a window of at least 1000 counter ticks
// that starts just after a tick, in whole MHz.
std::int64_t MeasureOnePass()
{
  const std::int64_t start = ReadCounter();
  std::int64_t windowStart;
  // Spins for at least 50 ticks, or 5 microseconds, before the window opens.
  do {
    windowStart = ReadCounter();
  } while (windowStart - start < 50);
  // Only the low 32 bits are kept. The unsigned subtraction below still gives the right difference
  // if the counter wraps once; a window of 100 microseconds at 3000 MHz is just 300000 cycles.
  const std::uint32_t cyclesStart = static_cast<std::uint32_t>(__rdtsc());
  std::int64_t windowEnd;
  do {
    windowEnd = ReadCounter();
  } while (windowEnd - windowStart < 1000);
  const std::uint32_t cyclesEnd = static_cast<std::uint32_t>(__rdtsc());

  const std::int64_t counts = windowEnd - windowStart;
  // Works out to ticks divided by 10: 1000 ticks are 100 microseconds. Cycles per microsecond are
  // MHz, so 300000 cycles in that time give 3000.
  const std::int64_t microseconds =
      std::llround(static_cast<double>(counts) * 100000.0 / static_cast<double>(kCounterFrequency / 10));
  if (microseconds <= 0)
    return 0;
  const std::uint32_t cycles = cyclesEnd - cyclesStart;
  return std::llround(static_cast<double>(cycles) / static_cast<double>(microseconds));
}
#endif

} // namespace

double MeasureCpuMhz()
{
#if defined(__x86_64__)
  timespec resolution;
  // A clock coarser than one microsecond could not time the short window, so the answer is 0, for
  // unknown.
  if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0 || resolution.tv_sec != 0 || resolution.tv_nsec > 1000)
    return 0;

  // The measurement runs at the caller's priority: raising it to real time
  // while busy-waiting could starve the whole machine, and twenty short
  // passes bound the time spent here to a few milliseconds.
  std::int64_t readings[3] = {0, 0, 0};
  std::int64_t sum = 0;
  for (int pass = 0; pass < 20; ++pass) {
    // Holds the latest three readings by overwriting the oldest; the first two passes only fill
    // it.
    readings[pass % 3] = MeasureOnePass();
    if (pass < 2)
      continue;
    sum = readings[0] + readings[1] + readings[2];
    // Comparing 3r with the sum tests each reading against the mean without dividing: within 3
    // means within 1 MHz. 3000, 3001 and 3000 are steady; 3000, 3002 and 3000 are not, as 9006 -
    // 9002 = 4. If no three readings agree, the last three are used.
    const bool steady = std::all_of(std::begin(readings), std::end(readings),
                                    [sum](std::int64_t r) { return std::llabs(3 * r - sum) <= 3; });
    if (steady)
      break;
  }
  // Rounds a remainder of 2 up to the next multiple of three, so 9002 becomes 9003 and yields
  // 3001, while 9001 stays.
  if (sum / 3 != (sum + 1) / 3)
    ++sum;
  return static_cast<double>(sum) * static_cast<double>(0.33333334f);
#else
  return 0;
#endif
}

double GetCpuMhz()
{
  // Worker and thumbnail threads may ask first at the same time; the static
  // initialisation measures exactly once.
  static const float mhz = static_cast<float>(MeasureCpuMhz());
  // A result of 0 is kept like any other, so a failed measurement is not repeated.
  return mhz;
}
