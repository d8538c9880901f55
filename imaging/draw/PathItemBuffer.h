// A fixed-capacity array of path items that is both a visitor, collecting
// what a producer emits, and the source from which a stage hands those items
// out as one batch.
#pragma once

#include "imaging/draw/PathSource.h"
#include "imaging/draw/PathVisitor.h"

#include <cstdint>
#include <memory>

class PathItemBuffer final : public PathVisitor, public PathSource {
public:
  PathItemBuffer() = default;

  // Frees the old items and empties the buffer; false when n items cannot be
  // allocated.
  bool SetCapacity(int n);
  int GetCapacity() const { return capacity_; }
  int GetCount() const { return count_; }
  const PathItem* GetItems() const { return items_; }

  // The ordinal stamped on the items appended from now on; the largest seen
  // is kept.
  void SetFigure(std::int32_t ordinal);
  std::int32_t GetLargestFigure() const { return largestFigure_; }
  bool closed = false; // for the line stroker

  // Each appends one item; false when the buffer is full (the item is
  // dropped). Matrices are ignored.
  bool LineTo(const DPoint& point, const Matrix3* matrix) override;
  bool MoveTo(const DPoint& point, const Matrix3* matrix) override;
  bool Close(const Matrix3* matrix) override;
  bool QuadTo(const DPoint& control, const DPoint& end, const Matrix3* matrix) override;
  bool CubicTo(const DPoint& control1, const DPoint& control2, const DPoint& end, const Matrix3* matrix) override;
  bool ArcTo(const DPoint& radii, double rotationDegrees, bool largeArc, bool sweep, const DPoint& end,
             const Matrix3* matrix) override;
  // A copy of a ready-made item.
  bool Append(const PathItem& item);

  // As a source: Reset empties the buffer; NextBatch hands out everything
  // appended since the last batch, once.
  bool Reset() override;
  bool NextBatch(const PathItem** items, int* count) override;
  bool IsEmpty() const override { return false; }
  const FigureInfo* GetFigureInfo() const override { return nullptr; }

private:
  PathItem* Add(std::int32_t kind, const DPoint& end);

  // Raw room for capacity_ items; only the first count_ are ever made, so a
  // large buffer costs nothing until it fills.
  std::unique_ptr<unsigned char[]> storage_;
  PathItem* items_ = nullptr;
  int capacity_ = 0;
  int count_ = 0;
  std::int32_t figure_ = 0;
  std::int32_t largestFigure_ = 0;
};
