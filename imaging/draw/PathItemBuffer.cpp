/*
 * Keeps path items in one preallocated block and serves both ends of a pipeline stage: drawing
 * calls append items, and NextBatch hands them all out and empties the buffer. SetCapacity must
 * come first, since nothing here grows the block, and an append to a full one returns false. The
 * drawing calls also update the inherited current_ before they append, so it moves even when the
 * item is dropped.
 */
#include "imaging/draw/PathItemBuffer.h"

#include "platform/base/Allocation.h"

#include <algorithm>
#include <new>
#include <type_traits>

// Items are made in place in raw storage and never destroyed.
static_assert(std::is_trivially_destructible_v<PathItem> && alignof(PathItem) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

bool PathItemBuffer::SetCapacity(int n)
{
  // Everything is cleared before the allocation, so a failure leaves an empty buffer of capacity 0
  // rather than counts that describe freed storage.
  storage_.reset();
  items_ = nullptr;
  capacity_ = 0;
  count_ = 0;
  if (n <= 0)
    return true;
  if (ShouldFailAllocation())
    return false;
  storage_.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(n) * sizeof(PathItem)]);
  if (!storage_)
    return false;
  items_ = reinterpret_cast<PathItem*>(storage_.get());
  capacity_ = n;
  return true;
}

void PathItemBuffer::SetFigure(std::int32_t ordinal)
{
  figure_ = ordinal;
  largestFigure_ = std::max(largestFigure_, ordinal);
}

PathItem* PathItemBuffer::Add(std::int32_t kind, const DPoint& end)
{
  if (count_ >= capacity_)
    return nullptr;
  // The slot may still hold an item of an earlier batch; value-initialising a new one clears the
  // control points and flags that not every caller sets.
  PathItem& item = *new (items_ + count_++) PathItem{};
  item.kind = kind;
  item.end = end;
  item.figure = figure_;
  return &item;
}

bool PathItemBuffer::LineTo(const DPoint& point, const Matrix3*)
{
  current_ = point;
  return Add(kPathLine, point) != nullptr;
}

bool PathItemBuffer::MoveTo(const DPoint& point, const Matrix3* matrix)
{
  PathVisitor::MoveTo(point, matrix);
  return Add(kPathMove, point) != nullptr;
}

bool PathItemBuffer::Close(const Matrix3*)
{
  current_ = figureStart_;
  return Add(kPathClose, DPoint{0, 0}) != nullptr;
}

bool PathItemBuffer::QuadTo(const DPoint& control, const DPoint& end, const Matrix3*)
{
  current_ = end;
  PathItem* item = Add(kPathQuadratic, end);
  if (item)
    item->first = control;
  return item != nullptr;
}

bool PathItemBuffer::CubicTo(const DPoint& control1, const DPoint& control2, const DPoint& end, const Matrix3*)
{
  current_ = end;
  PathItem* item = Add(kPathCubic, end);
  if (item) {
    item->first = control1;
    item->second = control2;
  }
  return item != nullptr;
}

bool PathItemBuffer::ArcTo(const DPoint& radii, double rotationDegrees, bool largeArc, bool sweep, const DPoint& end,
                           const Matrix3*)
{
  current_ = end;
  PathItem* item = Add(kPathArc, end);
  if (item)
    item->SetArc(radii, rotationDegrees, largeArc, sweep);
  return item != nullptr;
}

bool PathItemBuffer::Append(const PathItem& item)
{
  if (count_ >= capacity_)
    return false;
  new (items_ + count_++) PathItem(item);
  return true;
}

bool PathItemBuffer::Reset()
{
  count_ = 0;
  return true;
}

bool PathItemBuffer::NextBatch(const PathItem** items, int* count)
{
  if (count_ == 0) {
    *items = nullptr;
    *count = 0;
    return false;
  }
  *items = items_;
  *count = count_;
  // Only the count drops. The items stay in place until the next append overwrites them, so the
  // batch must be read before that.
  count_ = 0;
  return true;
}
