/*
 * Keeps the coverage a renderer paints as runs per row and plays them back later as solid spans.
 * The builder gathers one row at a time in a scratch buffer; when a span for another row arrives,
 * or at the end, it copies the row into the region at its exact size. Runs count from the region's
 * left and rows from its top, so moving a shape changes two numbers. A failed row allocation drops
 * the region, and the builder then ignores further spans.
 */
#include "imaging/draw/RunListRegion.h"

#include "imaging/draw/AntiAliasedRaster.h"
#include "imaging/draw/DrawAllocation.h"
#include "imaging/draw/EdgeTable.h"

#include <algorithm>
#include <new>

namespace {

template <class T> std::unique_ptr<T[]> TryNewArray(std::size_t count)
{
  if (ShouldFailAllocation())
    return nullptr;
  // The trailing parentheses zero the array, so row pointers start null. A count of 0 still gives
  // a non-null pointer, which tells an empty region from a failure.
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]());
}

} // namespace

// ---------------------------------------------------------------------------
// RunListRegion

bool RunListRegion::Render(SpanSink& sink, std::int32_t) const
{
  for (int r = 0; r < height_; ++r)
    for (const CoverageRun* run = rows_[r].get(); run && run->count != 0; ++run)
      if (run->count > 0)
        sink.PaintSolidSpan(left_ + run->x, top_ + r, run->value, run->count);
  return true;
}

CoverageRegion* RunListRegion::Resolve(std::int32_t, RegionStatus* status) const
{
  // A run list is already resolved, so there is no new region to make.
  if (status)
    *status = kRegionEmpty;
  return nullptr;
}

RECT RunListRegion::GetBounds() const
{
  return RECT{left_, top_, left_ + width_, top_ + height_};
}

void RunListRegion::Offset(int dx, int dy)
{
  left_ += dx;
  top_ += dy;
}

bool RunListRegion::IntersectsRect(const RECT& rect) const
{
  const RECT bounds = GetBounds();
  RECT overlap;
  if (!IntersectRect(&overlap, &bounds, &rect))
    return false;
  const int left = overlap.left - left_;
  const int right = overlap.right - left_;
  // The ranges are half-open: asked for columns 2 up to but not including 5, a run at 5 misses,
  // while one at 1 with count 2 hits through column 2.
  for (int r = overlap.top - top_; r < overlap.bottom - top_; ++r)
    for (const CoverageRun* run = rows_[r].get(); run && run->count != 0; ++run)
      if (run->x < right && run->x + run->count > left)
        return true;
  return false;
}

bool RunListRegion::Initialise(const RECT& rect)
{
  rows_.reset();
  left_ = rect.left;
  top_ = rect.top;
  width_ = std::max<std::int32_t>(0, rect.right - rect.left);
  height_ = std::max<std::int32_t>(0, rect.bottom - rect.top);
  rows_ = TryNewArray<std::unique_ptr<CoverageRun[]>>(static_cast<std::size_t>(height_));
  if (!rows_) {
    // A height of 0 keeps the row loops and range checks away from the missing array.
    width_ = height_ = 0;
    return false;
  }
  return true;
}

const CoverageRun* RunListRegion::GetRow(int row) const
{
  return row >= 0 && row < height_ ? rows_[row].get() : nullptr;
}

void RunListRegion::SetRow(int row, std::unique_ptr<CoverageRun[]> runs)
{
  if (row >= 0 && row < height_)
    rows_[row] = std::move(runs);
}

// ---------------------------------------------------------------------------
// RunListBuilder

bool RunListBuilder::Begin(const RECT& rect)
{
  region_.reset();
  row_ = -1;
  count_ = 0;
  const std::int64_t width = std::max<std::int64_t>(0, std::int64_t{rect.right} - rect.left);
  runs_ = TryNewArray<CoverageRun>(static_cast<std::size_t>(2 * width + 1));
  if (!runs_)
    return false;
  capacity_ = static_cast<int>(2 * width);
  std::unique_ptr<RunListRegion, CoverageRegionReleaser> region(TryNew<RunListRegion>());
  if (!region || !region->Initialise(rect)) {
    runs_.reset();
    return false;
  }
  region_ = std::move(region);
  return true;
}

void RunListBuilder::StoreRow()
{
  if (!region_ || count_ == 0 || row_ < 0)
    return;
  std::unique_ptr<CoverageRun[]> runs = TryNewArray<CoverageRun>(static_cast<std::size_t>(count_) + 1);
  if (!runs) {
    // A shape without one of its rows would paint with a gap, so the whole region goes.
    region_.reset();
    count_ = 0;
    return;
  }
  std::copy(runs_.get(), runs_.get() + count_, runs.get());
  // The array is one entry longer than its runs for this end mark; readers are given no other
  // length.
  runs[count_] = CoverageRun{0, 0, 0};
  // Storing a row again replaces its earlier runs, so a renderer must finish one row before it
  // starts the next.
  region_->SetRow(row_ - region_->GetBounds().top, std::move(runs));
  count_ = 0;
}

void RunListBuilder::PaintSolidSpan(int x, int y, int coverage, int count)
{
  if (!region_)
    return;
  const RECT bounds = region_->GetBounds();
  if (y < bounds.top || y >= bounds.bottom)
    return;
  if (y != row_) {
    StoreRow();
    if (!region_)
      return;
    row_ = y;
  }
  // Cut to the region, which renderers may overshoot by a column.
  std::int64_t start = std::max<std::int64_t>(x, bounds.left);
  const std::int64_t end = std::min<std::int64_t>(std::int64_t{x} + count, bounds.right);
  if (end <= start || coverage <= 0)
    return;
  // With bounds from 10 to 20, a span at 8 of count 5 is cut to 10..13 and kept as column 0,
  // length 3.
  start -= bounds.left;
  const int relative = static_cast<int>(start);
  const int length = static_cast<int>(end - bounds.left - start);
  const std::uint8_t value = static_cast<std::uint8_t>(std::min(coverage, 255));
  // Only the newest run is compared. A run at 2 of count 4 and a span at 5 of length 3 with the
  // same value become one run at 2 of count 6; a span starting at 6 would only touch and stay
  // separate.
  if (count_ > 0) {
    CoverageRun& last = runs_[count_ - 1];
    const bool overlap =
        (relative >= last.x && relative < last.x + last.count) || (last.x >= relative && last.x < relative + length);
    if (last.value == value && overlap) {
      const int unionEnd = std::max(last.x + last.count, relative + length);
      last.x = std::min(last.x, relative);
      last.count = unionEnd - last.x;
      return;
    }
  }
  if (count_ < capacity_)
    runs_[count_++] = CoverageRun{relative, length, value};
}

void RunListBuilder::PaintCoverageSpan(int x, int y, const std::uint8_t* coverage, int count)
{
  EmitCoverageRuns(*this, x, y, coverage, count);
}

CoverageRegion* RunListBuilder::End()
{
  // No later span arrives to push out the last row, so it is stored here.
  StoreRow();
  runs_.reset();
  return region_.release();
}

CoverageRegion* EdgeTableToRunList(const EdgeTable* table, std::int32_t filterType, RegionStatus* status)
{
  if (status)
    *status = kRegionEmpty;
  if (!table)
    return nullptr;
  RECT bounds = EdgeTableBounds(*table);
  // Renderers paint a column and a row past the table where an outline lies
  // on its right or bottom edge, or where a filter spreads.
  bounds.right += 1;
  bounds.bottom += 1;
  RunListBuilder builder;
  CoverageRegion* region = nullptr;
  if (builder.Begin(bounds) && RenderEdgeTable(table, builder, filterType))
    region = builder.End();
  else
    CoverageRegion::Release(builder.End());
  // A row lost while rendering makes End answer null, so it counts as a failure even when the
  // renderer succeeded.
  if (status)
    *status = region ? kRegionMade : kRegionFailed;
  return region;
}

void EmitCoverageRuns(SpanSink& sink, int x, int y, const std::uint8_t* coverage, int count)
{
  int i = 0;
  while (i < count) {
    const std::uint8_t value = coverage[i];
    int j = i + 1;
    while (j < count && coverage[j] == value)
      ++j;
    // Bytes 0 7 7 0 9 at x 10 give a span at 11 of value 7 and count 2, then one at 14 of value 9
    // and count 1.
    if (value != 0)
      sink.PaintSolidSpan(x + i, y, value, j - i);
    i = j;
  }
}

void BlendCoverageRows(std::uint8_t* a, const std::uint8_t* b, int count, int weight)
{
  // The clamp keeps both weights non-negative with a sum of 255, so the result fits a byte: the
  // largest sum, 65153, shifts down to 254.
  const int w = std::clamp(weight, 0, 255);
  for (int i = 0; i < count; ++i)
    a[i] = static_cast<std::uint8_t>((w * b[i] + (255 - w) * a[i] + 128) >> 8);
}
