// Coverage regions: a shape in device pixels that paints itself into a span
// sink as coverage 0..255. A region is built per drawing call from a path
// source (an edge table behind it) or from an axis-aligned rectangle (exact
// area coverage), painted and released; it can also be resolved into runs
// and kept (RunListRegion).
#pragma once

#include "imaging/core/Geometry.h"
#include "imaging/draw/PathVisitor.h"

#include <atomic>
#include <cstdint>
#include <memory>

struct EdgeTable;
struct RasterParams;
class PathSource;
class SpanSink;

// What a builder made of its request. Nothing covered is success with
// nothing to draw; a failure is exhausted memory (or a source that could not
// be walked), which drawing calls report as such.
enum RegionStatus : std::int32_t {
  kRegionMade = 0,
  kRegionEmpty = 1,
  kRegionFailed = 2,
};

// Region modes: how the table is built and rendered.
constexpr std::int32_t kRegionFill = 0;
constexpr std::int32_t kRegionStroke = 1;
constexpr std::int32_t kRegionThin = 2;     // aliased, walked pixel by pixel
constexpr std::int32_t kRegionHairline = 3; // one-pixel lines

class CoverageRegion {
public:
  CoverageRegion() = default;
  virtual ~CoverageRegion() = default;
  CoverageRegion(const CoverageRegion&) = delete;
  CoverageRegion& operator=(const CoverageRegion&) = delete;

  virtual bool IsRectangle() const = 0;
  // Paints every span; false only when the renderer's buffers cannot be had.
  virtual bool Render(SpanSink& sink, std::int32_t filterType) const = 0;
  // Already in its final run form.
  virtual bool IsResolved() const = 0;
  // A new run-list region rendered from this one with the filter; null with
  // kRegionEmpty when there is nothing to convert (rectangles and run lists
  // always), with kRegionFailed when memory is short.
  virtual CoverageRegion* Resolve(std::int32_t filterType, RegionStatus* status) const = 0;
  // The device pixels touched.
  virtual RECT GetBounds() const = 0;
  bool HitTest(int x, int y) const;
  // Moves by whole device pixels.
  virtual void Offset(int dx, int dy) = 0;
  virtual bool IntersectsRect(const RECT& rect) const = 0;

  static CoverageRegion* AddRef(CoverageRegion* region)
  {
    if (region)
      region->references_.fetch_add(1, std::memory_order_relaxed);
    return region;
  }
  // The last release destroys the region; null is ignored.
  static void Release(CoverageRegion* region)
  {
    if (region && region->references_.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete region;
  }

private:
  std::atomic<int> references_{1};
};

struct CoverageRegionReleaser {
  void operator()(CoverageRegion* region) const { CoverageRegion::Release(region); }
};
using CoverageRegionPtr = std::unique_ptr<CoverageRegion, CoverageRegionReleaser>;

// A region over an edge table it owns.
class EdgeListRegion final : public CoverageRegion {
public:
  explicit EdgeListRegion(EdgeTable* table) : table_(table) {}
  ~EdgeListRegion() override;

  bool IsRectangle() const override { return false; }
  bool Render(SpanSink& sink, std::int32_t filterType) const override;
  bool IsResolved() const override { return false; }
  CoverageRegion* Resolve(std::int32_t filterType, RegionStatus* status) const override;
  RECT GetBounds() const override;
  void Offset(int dx, int dy) override;
  // Always false: the table does not know which pixels it covers until it
  // is rendered.
  bool IntersectsRect(const RECT&) const override { return false; }

  const EdgeTable* GetTable() const { return table_; }

private:
  EdgeTable* table_;
};

// An axis-aligned rectangle in device coordinates with exact area coverage,
// whatever the filter.
class RectangleRegion final : public CoverageRegion {
public:
  // clip: the inclusive device clip the rectangle is painted within (null:
  // none); it bounds the rows and columns walked, not the bounds reported.
  RectangleRegion(const DRect& rect, std::int32_t oversampling, const RECT* clip);

  bool IsRectangle() const override { return true; }
  bool Render(SpanSink& sink, std::int32_t filterType) const override;
  bool IsResolved() const override { return true; }
  CoverageRegion* Resolve(std::int32_t filterType, RegionStatus* status) const override;
  RECT GetBounds() const override { return bounds_; }
  void Offset(int dx, int dy) override;
  bool IntersectsRect(const RECT& rect) const override;

  const DRect& GetRect() const { return rect_; }
  std::int32_t GetOversampling() const { return oversampling_; }

private:
  DRect rect_;
  RECT bounds_{};
  std::int32_t oversampling_;
  bool clipped_ = false;
  RECT clip_{}; // exclusive
};

// The shape of a path source: every figure closed, scaled to the table's
// sub-samples and added as polygon edges. The crossings are appended to
// their rows: SortEdgeRows puts them in order once every edge is in.
class EdgeBuilder final : public PathVisitor {
public:
  explicit EdgeBuilder(EdgeTable& table);

  bool MoveTo(const DPoint& point, const Matrix3* matrix) override;
  bool LineTo(const DPoint& point, const Matrix3* matrix) override;
  // The thread's default tolerance over the requested oversampling, so
  // curves are flattened finer the finer the sub-sampling.
  double GetTolerance() const override;
  void SetRenderMode(std::int32_t mode);
  // False once a crossing was dropped for want of memory.
  bool IsComplete() const { return complete_; }

private:
  EdgeTable& table_;
  double scale_;
  bool complete_ = true;
};

// The region of a path source in the mode, through the matrix (null:
// identity), with the parameters (null: the thread's defaults), within the
// device clip (null, or four zeros: none). outBounds (optional) receives the
// clipped device bounds. Null when nothing is covered or on failure, told
// apart by status (optional).
CoverageRegion* BuildCoverageRegion(PathSource* source, std::int32_t mode, const RasterParams* params, const RECT* clip,
                                    const Matrix3* matrix, RECT* outBounds, bool poolAllowed,
                                    RegionStatus* status = nullptr);
// A rectangle region when the matrix keeps the rectangle axis-aligned and
// oriented, the path builder otherwise.
CoverageRegion* BuildRectRegion(const DRect& rect, const RasterParams* params, const RECT* clip, const Matrix3* matrix,
                                bool poolAllowed, RegionStatus* status = nullptr);

// Shapes thinner than twice this cover nothing.
constexpr double GetMinimumShapeExtent()
{
  return 0.05;
}

// Writes the fill rule of the calling thread's default raster parameters;
// returns the previous rule.
std::int32_t SetDefaultFillRule(std::int32_t rule);
