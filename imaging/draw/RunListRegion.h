// A rendered shape kept as runs of constant coverage per row, so that it can
// be painted again, moved and hit-tested without rasterising; and the
// builder that collects a renderer's spans into one.
#pragma once

#include "imaging/draw/CoverageRegion.h"
#include "imaging/draw/SpanSink.h"

#include <cstdint>
#include <memory>

struct CoverageRun {
  std::int32_t x;     // from the region's left
  std::int32_t count; // 0 ends a row
  std::uint8_t value;
};

class RunListRegion final : public CoverageRegion {
public:
  RunListRegion() = default;

  bool IsRectangle() const override { return false; }
  // Every run as a solid span; the filter is not needed.
  bool Render(SpanSink& sink, std::int32_t filterType) const override;
  bool IsResolved() const override { return true; }
  CoverageRegion* Resolve(std::int32_t filterType, RegionStatus* status) const override;
  RECT GetBounds() const override;
  void Offset(int dx, int dy) override;
  bool IntersectsRect(const RECT& rect) const override;

  // Frees any rows and takes the rectangle, all rows empty; false when the
  // row array cannot be allocated.
  bool Initialise(const RECT& rect);
  // The row's runs, ended by a run of count 0; null for an empty row or a
  // row outside the region.
  const CoverageRun* GetRow(int row) const;
  void SetRow(int row, std::unique_ptr<CoverageRun[]> runs);

private:
  std::int32_t left_ = 0;
  std::int32_t top_ = 0;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::unique_ptr<std::unique_ptr<CoverageRun[]>[]> rows_;
};

// Collects spans, row by row in increasing order, into a new run-list
// region. Spans of one value that overlap merge; merely touching ones stay
// apart. Spans outside the region are cut off.
class RunListBuilder final : public SpanSink {
public:
  RunListBuilder() = default;

  // False when the run buffer or the region cannot be allocated (nothing is
  // kept).
  bool Begin(const RECT& rect);
  void PaintSolidSpan(int x, int y, int coverage, int count) override;
  void PaintCoverageSpan(int x, int y, const std::uint8_t* coverage, int count) override;
  // The region, handed over; null when a row could not be stored.
  CoverageRegion* End();

private:
  void StoreRow();

  int row_ = -1;
  int count_ = 0;
  int capacity_ = 0;
  std::unique_ptr<CoverageRun[]> runs_;
  std::unique_ptr<RunListRegion, CoverageRegionReleaser> region_;
};

// The table rendered with the filter into a run-list region. The region
// reaches one pixel beyond the table's bounds to the right and below, where
// renderers may paint. Null with kRegionEmpty for a null table, with
// kRegionFailed when memory is short.
CoverageRegion* EdgeTableToRunList(const EdgeTable* table, std::int32_t filterType, RegionStatus* status);

// Each maximal stretch of equal non-zero bytes as one solid span.
void EmitCoverageRuns(SpanSink& sink, int x, int y, const std::uint8_t* coverage, int count);

// a = (w x b + (255 - w) x a + 128) >> 8, byte by byte.
void BlendCoverageRows(std::uint8_t* a, const std::uint8_t* b, int count, int weight);
