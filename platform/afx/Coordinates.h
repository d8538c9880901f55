// CPoint, CSize and CRect: the window layer's POINT, SIZE and RECT with the
// arithmetic the framework's users write. Widths and heights are computed in
// 64 bits and held to int, so a rectangle from outside data cannot overflow.
#pragma once

#include "platform/base/WinTypes.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace afx_detail {
inline LONG HoldToLong(std::int64_t value)
{
  return static_cast<LONG>(
      std::clamp<std::int64_t>(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}
} // namespace afx_detail

class CSize : public SIZE {
public:
  CSize() : SIZE{0, 0} {}
  CSize(int cx, int cy) : SIZE{cx, cy} {}
  CSize(SIZE size) : SIZE(size) {}
  bool operator==(const SIZE& other) const { return cx == other.cx && cy == other.cy; }
  CSize operator+(SIZE other) const { return {cx + other.cx, cy + other.cy}; }
  CSize operator-(SIZE other) const { return {cx - other.cx, cy - other.cy}; }
};

class CPoint : public POINT {
public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x, int y) : POINT{x, y} {}
  CPoint(POINT point) : POINT(point) {}
  // A point packed as a message's lParam: signed 16-bit x and y.
  explicit CPoint(LPARAM packed)
      : POINT{static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(packed))),
              static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(packed)))}
  {
  }
  void Offset(int dx, int dy)
  {
    x += dx;
    y += dy;
  }
  bool operator==(const POINT& other) const { return x == other.x && y == other.y; }
  CPoint operator+(SIZE size) const { return {x + size.cx, y + size.cy}; }
  CPoint operator-(SIZE size) const { return {x - size.cx, y - size.cy}; }
  CSize operator-(POINT other) const { return {x - other.x, y - other.y}; }
  CPoint& operator+=(SIZE size)
  {
    Offset(size.cx, size.cy);
    return *this;
  }
};

class CRect : public RECT {
public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& rect) : RECT(rect) {}
  CRect(POINT topLeft, SIZE size) : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}

  int Width() const { return afx_detail::HoldToLong(std::int64_t{right} - left); }
  int Height() const { return afx_detail::HoldToLong(std::int64_t{bottom} - top); }
  CSize Size() const { return {Width(), Height()}; }
  CPoint TopLeft() const { return {left, top}; }
  CPoint BottomRight() const { return {right, bottom}; }
  CPoint CenterPoint() const
  {
    return {static_cast<int>((std::int64_t{left} + right) / 2), static_cast<int>((std::int64_t{top} + bottom) / 2)};
  }
  bool IsRectEmpty() const { return right <= left || bottom <= top; }
  bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  bool PtInRect(POINT point) const { return point.x >= left && point.x < right && point.y >= top && point.y < bottom; }
  void SetRect(int l, int t, int r, int b) { *this = CRect(l, t, r, b); }
  void SetRectEmpty() { *this = CRect(); }
  void OffsetRect(int dx, int dy)
  {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  void OffsetRect(POINT point) { OffsetRect(point.x, point.y); }
  void OffsetRect(SIZE size) { OffsetRect(size.cx, size.cy); }
  void InflateRect(int dx, int dy)
  {
    left -= dx;
    right += dx;
    top -= dy;
    bottom += dy;
  }
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  void NormalizeRect()
  {
    if (left > right)
      std::swap(left, right);
    if (top > bottom)
      std::swap(top, bottom);
  }
  // The overlap, or an empty (0, 0, 0, 0) rectangle with FALSE.
  BOOL IntersectRect(const RECT& a, const RECT& b) { return ::IntersectRect(this, &a, &b); }
  bool operator==(const RECT& other) const
  {
    return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
  }
  operator RECT*() { return this; }
  operator const RECT*() const { return this; }
};
