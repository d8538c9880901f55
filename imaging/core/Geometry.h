// The imaging library's geometry: integer rectangles (RECT, right and bottom
// exclusive), rectangles and points of doubles, 3x3 matrices with the
// AffineMatrix that remembers what kind of transform it holds, the clipping
// of a segment to a rectangle, and two small helpers that image operations
// use to size their work (the exponent of a power of two, the processor
// clock).
//
// Matrices map a point (x, y) to ((m0 x + m1 y + m2) / w, (m3 x + m4 y + m5) / w)
// with w = m6 x + m7 y + m8. Wherever a matrix pointer may be null it stands
// for the identity; a null rectangle stands for an unbounded one.
//
// Composition order differs on purpose: the free Matrix* functions apply a new
// step after the existing matrix (m = step x m), AffineMatrix applies it
// before (this = this x step).
#pragma once

#include "platform/base/WinTypes.h"

#include <cstdint>

struct DPoint {
  double x;
  double y;
};

struct DRect {
  double left;
  double top;
  double right;
  double bottom;
};

struct Matrix3 {
  double m[9];
};

// Bits of a matrix kind; each is set when its element differs from the
// identity's by 1e-6 or more.
enum MatrixKindBits : std::uint32_t {
  kMatrixTranslateX = 1,     // m2
  kMatrixTranslateY = 2,     // m5
  kMatrixScaleX = 4,         // m0
  kMatrixScaleY = 8,         // m4
  kMatrixShearX = 16,        // m1
  kMatrixShearY = 32,        // m3
  kMatrixPerspectiveX = 64,  // m6
  kMatrixPerspectiveY = 128, // m7
  kMatrixHomogeneous = 256,  // m8
};
// The kind word of an AffineMatrix whose kind has not been worked out yet.
constexpr std::uint32_t kMatrixKindUnknown = 0xFFFF;

// Integer rectangles.

// Both given: their overlap, or (0, 0, 0, 0) and false when they do not
// overlap. One given: that one. None: true, out untouched. out may be null.
bool IntersectRects(RECT* out, const RECT* a, const RECT* b);
// Coordinates times s, rounded to nearest with ties to even.
void ScaleRect(RECT* rect, double s);
void MultiplyRect(RECT* rect, int k);
void MulDivRect(RECT* rect, int numerator, int denominator);
bool EqualRectSize(const RECT* a, const RECT* b);
// fractions holds fractions of rect's width (left, right) and height (top,
// bottom), measured from its top-left corner.
void MapFractionalRect(RECT* out, const RECT* rect, const DRect* fractions);
void RectToDRect(DRect* out, const RECT* rect);
// Encloses drect in whole pixels; a coordinate within 1e-6 of an integer
// counts as that integer.
void RoundDRectOut(RECT* out, const DRect* drect);

// Rectangles of doubles.

void SetDRect(DRect* out, double left, double top, double right, double bottom);
// Unlike IntersectRects, rectangles that only touch meet in a result of zero
// width or height.
bool IntersectDRects(DRect* out, const DRect* a, const DRect* b);
bool IntersectRectDRect(DRect* out, const RECT* rect, const DRect* drect);
bool PtInDRect(const DRect* drect, const DPoint* point);
void OffsetDRect(DRect* drect, double dx, double dy);
void InflateDRect(DRect* drect, double dx, double dy);
void AddDRects(DRect* out, const DRect* a, const DRect* b);
// factors: x then y; null leaves the rectangle as it is.
void ScaleDRect(DRect* drect, const double* factors);
// The corners clockwise from top-left; writes nothing when n < 4.
void DRectToPoints(DPoint* out, int n, const DRect* drect);
// How many of width and height reach 1e-6.
int DRectDimensionCount(const DRect* drect);

// Segments.

// Clips the segment p1-p2 to drect in place, keeping its direction; false when
// nothing of it lies in the rectangle.
bool ClipSegmentToDRect(DPoint* p1, DPoint* p2, const DRect* drect);
// 2 both ends inside, 1 one end inside or the segment crosses, 0 it misses.
int ClassifySegment(const DPoint* p1, const DPoint* p2, const DRect* drect);
int ClassifyTransformedSegment(const DPoint* p1, const DPoint* p2, const DRect* drect, const Matrix3* m);

// Matrices.

std::uint32_t MatrixKind(const Matrix3* m);
bool MatrixKindHasAny(std::uint32_t kind, std::uint32_t bits);
// kind has some of bits and none outside them.
bool MatrixKindIsOnly(std::uint32_t kind, std::uint32_t bits);
void MatrixSetIdentity(Matrix3* m);
void MatrixCopy(Matrix3* out, const Matrix3* a);
bool MatrixEqual(const Matrix3* a, const Matrix3* b);
bool MatrixIsIdentity(const Matrix3* m);
const Matrix3* MatrixOrNull(const Matrix3* m);
bool MatrixIsAffine(const Matrix3* m);
bool MatrixIsTranslation(const Matrix3* m);
// out = a x b; out may be a or b.
void MatrixMultiply(Matrix3* out, const Matrix3* a, const Matrix3* b);
// m = m x b.
void MatrixConcat(Matrix3* m, const Matrix3* b);
// m = step x m, so successive calls apply in the order they are made.
void MatrixTranslate(Matrix3* m, double dx, double dy);
void MatrixScale(Matrix3* m, double sx, double sy);
void MatrixRotate(Matrix3* m, double radians);
double MatrixDeterminant(const Matrix3* m);
// False, out untouched, when the determinant is below 1e-32 in magnitude.
// out may be m.
bool MatrixInvert(const Matrix3* m, Matrix3* out);
void MatrixTransformPoint(const Matrix3* m, DPoint* point);
void MatrixTransformPoints(const Matrix3* m, DPoint* points, int n);
// out and in must not overlap unless they are the same array.
void MatrixTransformPointsTo(const Matrix3* m, DPoint* out, const DPoint* in, int n);
// The bounds of the four transformed corners.
void MatrixTransformDRect(const Matrix3* m, DRect* drect);
// The bounds of the transformed points; n = 0 gives all zero and false.
bool MatrixTransformBounds(DRect* out, const DPoint* points, int n, const Matrix3* m);

// A Matrix3 that caches its kind so that consumers can take the identity,
// translation and affine short cuts without comparing nine values each time.
// Every change goes through this class so that the cached kind stays true.
class AffineMatrix {
public:
  AffineMatrix() { SetIdentity(); }

  void SetIdentity();
  bool IsIdentity() const;
  // The kind bits, worked out now if they are not known.
  std::uint32_t GetKind() const;
  void Assign(const AffineMatrix& other);

  // this = this x step: a step added later acts on points before the earlier
  // ones.
  void Concat(const AffineMatrix& other);
  void Rotate(double degrees);
  void Translate(double dx, double dy);
  void Scale(double sx, double sy);

  const Matrix3* GetMatrix() const { return &matrix_; }
  // Write access for code that fills the nine values itself; the kind is
  // worked out again on the next read.
  Matrix3* EditMatrix()
  {
    kind_ = kMatrixKindUnknown;
    return &matrix_;
  }

private:
  Matrix3 matrix_;
  mutable std::uint32_t kind_;
};

// The exponent when v is a power of two, else -1 (also for 0).
int Log2OfPowerOfTwo(std::uint32_t v);
// The processor clock in MHz from the time-stamp counter against the
// monotonic clock; 0 where there is no time-stamp counter to read.
double MeasureCpuMhz();
// MeasureCpuMhz once per process, then the stored value.
double GetCpuMhz();
