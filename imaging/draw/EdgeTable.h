// Scan conversion: for each sub-sample row of a shape's bounds, the sorted x
// positions where its outline crosses that row, each with a direction. Tables
// are filled from polygon edges sampled at row centres, or by walking
// segments pixel by pixel (aliased fills and hairlines), and rendered here
// one sample per pixel; the anti-aliased renderers read the same tables.
//
// Row storage comes from one process-wide pool of 3000 rows when it is free
// (an atomic test-and-set), for a taller table from a second store kept for
// such tables, or is allocated for the table.
#pragma once

#include "imaging/core/Geometry.h"
#include "imaging/draw/EdgeTablePool.h"
#include "imaging/draw/PathVisitor.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct RasterParams;
class SpanSink;

// Direction codes of a crossing.
constexpr std::int32_t kCrossingUp = 0;    // the outline goes up through the row
constexpr std::int32_t kCrossingDown = 1;  // it goes down
constexpr std::int32_t kCrossingPixel = 2; // a single marked pixel (hairline)
constexpr std::int32_t kCrossingLevel = 3; // no vertical movement

// Render modes a region builder sets.
constexpr std::int32_t kRenderPolygon = -1;
constexpr std::int32_t kRenderAliased = 2;
constexpr std::int32_t kRenderHairline = 3;

// Device coordinates are held to this range before anything is rounded, so
// that no conversion to an integer can overflow, whatever the oversampling.
constexpr double kMaxDeviceCoordinate = 1 << 24;

// The rows the pool holds.
constexpr int kEdgePoolRows = 3000;

// A table's oversampling is held to 1..kMaxOversampling.
constexpr int kMaxOversampling = 16;

// What a crossing adds to the winding count of the non-zero rule.
inline int WindingStep(std::int32_t direction)
{
  return direction == kCrossingDown ? 1 : direction == kCrossingUp ? -1 : 0;
}

struct EdgeCrossing {
  double x; // sub-samples from the table's left edge
  std::int32_t direction;
  std::int32_t order = 0; // SortEdgeRows's tie-break among equal x
};

struct EdgeRow {
  std::int32_t count;
  std::int32_t capacity; // a multiple of four
  EdgeCrossing* crossings;
};

struct EdgeTable {
  // Bounds in sub-samples (device bounds times the oversampling).
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  std::int32_t rowCount = 0;      // rows the renderers visit: height + oversampling
  std::int32_t widestRow = 0;     // the most crossings of any row so far
  EdgeRow* rows = nullptr;        // allocatedRows of them
  std::int32_t allocatedRows = 0; // height + 2 x oversampling
  std::int32_t oversampling = 1;  // the request held to 1..16
  std::int32_t requestedOversampling = 1;
  std::int32_t fillRule = 0; // 0 non-zero winding, others even-odd
  std::int32_t renderMode = kRenderPolygon;
  EdgeRowStore* store = nullptr; // the pool or the table's own rows

  std::int32_t GetWidth() const { return right - left; }
  std::int32_t GetHeight() const { return bottom - top; }
};

// A table over the sub-sample rectangle; null for an empty height, a
// rectangle too large to hold, or when memory is short. The oversampling is
// held to 1..16.
EdgeTable* CreateEdgeTable(const RECT& rect, std::int32_t fillRule, std::int32_t requestedOversampling,
                           bool poolAllowed);
// Gives the rows back (the pool stays, emptied) and frees the table; null is
// ignored.
void FreeEdgeTable(EdgeTable* table);

struct EdgeTableDeleter {
  void operator()(EdgeTable* table) const { FreeEdgeTable(table); }
};
using EdgeTablePtr = std::unique_ptr<EdgeTable, EdgeTableDeleter>;

// Adds a crossing keeping the row sorted by x: a new crossing equal to one
// present goes second when there is one, before the equal one when there are
// more. False when the row cannot grow (the crossing is dropped).
bool AddCrossing(EdgeRow& row, std::int32_t direction, double x);
// As AddCrossing; a pixel mark is dropped when the row already holds two or
// more crossings and one of them is at the same x.
bool AddDirectedCrossing(EdgeRow& row, int x, std::int32_t direction);

// A polygon edge in sub-sample units, clipped to the rows bandTop..bandBottom
// and sampled at row centres. A coordinate that is not finite adds nothing.
// False when a row could not grow and a crossing was dropped.
bool AddPolygonEdge(EdgeTable& table, DPoint p0, DPoint p1, double bandTop, double bandBottom);

// As AddPolygonEdge, but each crossing goes to the end of its row: a builder
// adding many edges appends them all and then sorts every row once
// (SortEdgeRows), where inserting each in place costs a wide row its square.
bool AppendPolygonEdge(EdgeTable& table, DPoint p0, DPoint p1, double bandTop, double bandBottom);
// As AppendPolygonEdge for the edges from[i] to to[i] one after another,
// with the same rows, crossings and order; long edges that cross the same
// rows are added a row at a time, each row taking the crossings of all of
// them at once.
bool AppendPolygonEdges(EdgeTable& table, const DPoint* from, const DPoint* to, int count, double bandTop,
                        double bandBottom);
// As AppendPolygonEdge for the edges joining points[0], points[1], ...,
// points[count - 1] in turn, each point first multiplied by scale (device
// units to sub-samples), with the same rows, crossings and order.
bool AppendPolyline(EdgeTable& table, const DPoint* points, std::size_t count, double scale, double bandTop,
                    double bandBottom);
// Puts appended rows into exactly the order AddCrossing would have given the
// same crossings added one by one, ties included.
void SortEdgeRows(EdgeTable& table);

// The table of a closed polygon in device units, clipped to clip (null: no
// clip); null when nothing of it is left or memory is short.
EdgeTable* ScanConvertPolygon(const DPoint* points, int count, const RECT* clip, std::int32_t fillRule,
                              std::int32_t requestedOversampling, bool poolAllowed);
// The same after mapping the points through the matrix (null: identity).
EdgeTable* ScanConvertTransformedPolygon(const DPoint* points, int count, const Matrix3* matrix, const RECT* clip,
                                         std::int32_t fillRule, std::int32_t requestedOversampling, bool poolAllowed);

// The device rectangle of a table.
RECT EdgeTableBounds(const EdgeTable& table);
// Moves a table by whole device pixels.
void OffsetEdgeTable(EdgeTable& table, int dx, int dy);

// Fills the table one sample per pixel by its fill rule, every span solid
// at coverage 255.
void RenderAliasedTable(const EdgeTable& table, SpanSink& sink);
// Paints marked pixels, and runs between crossings that balance.
void RenderHairlineTable(const EdgeTable& table, SpanSink& sink);

// A visitor that walks path segments pixel by pixel into a table of render
// mode 2 (aliased fill outlines) or 3 (hairlines).
class EdgeSink final : public PathVisitor {
public:
  // Made by CreateEdgeSink.
  EdgeSink() = default;
  ~EdgeSink() override = default;

  bool LineTo(const DPoint& point, const Matrix3* matrix) override;
  bool MoveTo(const DPoint& point, const Matrix3* matrix) override;
  bool Begin() override;
  bool End() override { return true; }
  // The thread's default tolerance over the table's oversampling.
  double GetTolerance() const override;
  void SetRenderMode(std::int32_t mode);

  EdgeTable* GetTable() const { return table_; }

private:
  friend std::unique_ptr<EdgeSink> CreateEdgeSink(EdgeTable**, std::int32_t, const RasterParams*, const DRect&,
                                                  const RECT*, bool);
  struct Pixel {
    int x;
    int y;
  };
  DPoint ToDevice(DPoint p, const Matrix3* matrix) const;
  void Walk(DPoint a, DPoint b);
  void Visit(int x, int y);
  void TrackOutlineStep(int x, int y);
  void CloseOutlineWalk(const DPoint& end);
  bool InTable(int x, int y) const;
  void Cross(int x, int y, std::int32_t direction);

  EdgeTable* table_ = nullptr;
  DRect rect_{};     // the walkable rectangle in sub-samples
  double scale_ = 1; // the oversampling
  std::int32_t firstDirection_ = -1;
  Pixel pixel_{};
  Pixel previousPixel_{};
  Pixel earlierPixel_{};
  Pixel leavePixel_{}; // where the figure's walk first left its start row
};

// The sub-sample rectangle a region's table covers: the device rectangle cut
// to the inclusive clip (null: none), rounded outwards and multiplied by the
// oversampling (held to 1..16); false when nothing is left.
bool WorkingSubsampleRect(RECT* out, const DRect& deviceRect, const RECT* clip, std::int32_t oversampling);

// A sink over a new table: the device rectangle cut to the inclusive clip
// (null: none), rounded outwards and multiplied by the parameters'
// oversampling (null parameters: the thread's defaults); the table, with the
// parameters' fill rule and the render mode, is stored at *table. Null when
// the rectangle is empty or memory is short. The caller frees the table.
std::unique_ptr<EdgeSink> CreateEdgeSink(EdgeTable** table, std::int32_t renderMode, const RasterParams* params,
                                         const DRect& deviceRect, const RECT* clip, bool poolAllowed);
