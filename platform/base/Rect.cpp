/*
 * Rectangle helpers and a rounding multiply-divide, working on the caller's values with no shared
 * state. Rectangles are half-open: the left and top edges belong to them, the right and bottom
 * edges do not.
 */
#include "platform/base/WinTypes.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom)
{
  if (!rect)
    return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(RECT* rect)
{
  return SetRect(rect, 0, 0, 0, 0);
}

BOOL CopyRect(RECT* dst, const RECT* src)
{
  if (!dst || !src)
    return FALSE;
  *dst = *src;
  return TRUE;
}

BOOL EqualRect(const RECT* a, const RECT* b)
{
  if (!a || !b)
    return FALSE;
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL IsRectEmpty(const RECT* rect)
{
  return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b)
{
  if (!dst || !a || !b)
    return FALSE;
  // Worked out in a local first, so dst may be one of the inputs. Edges that only touch do not
  // overlap: 0..10 and 10..20 meet as 10..10, which counts as empty.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *dst = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *dst = r;
  return TRUE;
}

BOOL OffsetRect(RECT* rect, int dx, int dy)
{
  if (!rect)
    return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

BOOL PtInRect(const RECT* rect, POINT pt)
{
  return rect && pt.x >= rect->left && pt.x < rect->right && pt.y >= rect->top && pt.y < rect->bottom;
}

int MulDiv(int number, int numerator, int denominator)
{
  if (denominator == 0)
    return -1;
  // Widened before multiplying, since the product of two ints can exceed the int range even when
  // the quotient fits.
  long long product = static_cast<long long>(number) * numerator;
  long long den = denominator;
  bool negative = (product < 0) != (den < 0);
  unsigned long long p = static_cast<unsigned long long>(std::llabs(product));
  unsigned long long d = static_cast<unsigned long long>(std::llabs(den));
  // Adding half the divisor to the magnitudes rounds halves away from zero: 7 * 1 / 2 gives (7 +
  // 1) / 2 = 4, and -7 gives -4.
  unsigned long long q = (p + d / 2) / d;
  if (q > static_cast<unsigned long long>(std::numeric_limits<int>::max()))
    return -1;
  return negative ? -static_cast<int>(q) : static_cast<int>(q);
}
