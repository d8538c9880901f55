#include "imaging/draw/EdgeTable.h"
#include "imaging/draw/EdgeTablePool.h"
#include "imaging/draw/RasterParams.h"
#include "imaging/pixel/ProcessorVariant.h"

#include "DrawTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using draw_test::Span;
using draw_test::SpanRecorder;

std::vector<Span> Aliased(const std::vector<DPoint>& polygon, int fillRule)
{
  EdgeTablePtr table(ScanConvertPolygon(polygon.data(), static_cast<int>(polygon.size()), nullptr, fillRule, 1, true));
  EXPECT_TRUE(table);
  SpanRecorder recorder;
  if (table)
    RenderAliasedTable(*table, recorder);
  return recorder.spans;
}

TEST(EdgeTableTest, RowsRenderedAndAllocated)
{
  const DPoint square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EdgeTablePtr table(ScanConvertPolygon(square, 4, nullptr, 0, 3, false));
  ASSERT_TRUE(table);
  EXPECT_EQ(table->bottom - table->top, 30);
  EXPECT_EQ(table->rowCount, 33);
  EXPECT_EQ(table->allocatedRows, 36);
  EXPECT_EQ(table->oversampling, 3);
  const RECT bounds = EdgeTableBounds(*table);
  EXPECT_EQ(bounds.right, 10);
  EXPECT_EQ(bounds.bottom, 10);
  OffsetEdgeTable(*table, 2, -1);
  EXPECT_EQ(table->left, 6);
  EXPECT_EQ(table->top, -3);

  EXPECT_EQ(CreateEdgeTable(RECT{0, 5, 10, 5}, 0, 1, true), nullptr) << "no height";
  // Oversampling is held to 1..16; the request is kept as given.
  EdgeTablePtr high(CreateEdgeTable(RECT{0, 0, 4, 4}, 0, 100, false));
  ASSERT_TRUE(high);
  EXPECT_EQ(high->oversampling, 16);
  EXPECT_EQ(high->requestedOversampling, 100);
  EXPECT_EQ(high->allocatedRows, 4 + 32);
  EdgeTablePtr low(CreateEdgeTable(RECT{0, 0, 4, 4}, 0, -5, false));
  EXPECT_EQ(low->oversampling, 1);
  EXPECT_EQ(CreateEdgeTable(RECT{0, 0, 4, 1 << 30}, 0, 1, false), nullptr) << "refused, not allocated";
}

TEST(EdgeTableTest, PolygonEdges)
{
  EdgeTablePtr table(CreateEdgeTable(RECT{0, 0, 8, 6}, 0, 1, false));
  AddPolygonEdge(*table, {1, 2}, {7, 2}, 0, 6);
  for (int r = 0; r < table->allocatedRows; ++r)
    EXPECT_EQ(table->rows[r].count, 0) << "a horizontal edge crosses no row centre";

  AddPolygonEdge(*table, {3, 3.6}, {3, 0.4}, 0, 6);
  for (int r = 0; r < 6; ++r)
    EXPECT_EQ(table->rows[r].count, r <= 3 ? 1 : 0) << r;
  EXPECT_EQ(table->rows[0].crossings[0].direction, kCrossingUp);
  EXPECT_EQ(table->widestRow, 1);

  // A slanted edge advances by a constant step per row.
  AddPolygonEdge(*table, {0, 0}, {4, 4}, 0, 6);
  EXPECT_EQ(table->rows[2].crossings[0].x, 2);
  EXPECT_EQ(table->rows[2].crossings[0].direction, kCrossingDown);
  EXPECT_EQ(table->widestRow, 2);

  // Nothing that is not finite goes in.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  AddPolygonEdge(*table, {nan, 0}, {1, 5}, 0, 6);
  AddPolygonEdge(*table, {1, 0}, {1, std::numeric_limits<double>::infinity()}, 0, 6);
  EXPECT_EQ(table->rows[0].count, 2);
  EXPECT_EQ(table->rows[4].count, 0);
}

TEST(EdgeTableTest, EqualCrossingsOrder)
{
  EdgeTablePtr table(CreateEdgeTable(RECT{0, 0, 8, 2}, 0, 1, false));
  EdgeRow& row = table->rows[0];
  AddCrossing(row, 0, 5);
  AddCrossing(row, 1, 5); // one present: the new one goes second
  EXPECT_EQ(row.crossings[0].direction, 0);
  EXPECT_EQ(row.crossings[1].direction, 1);
  AddCrossing(row, 3, 5); // two present: before the equal ones
  EXPECT_EQ(row.crossings[0].direction, 3);
  AddCrossing(row, 2, 1);
  AddCrossing(row, 2, 9);
  AddCrossing(row, 2, 4); // past the first block of four
  ASSERT_EQ(row.count, 6);
  EXPECT_GE(row.capacity, 8);
  const double expected[6] = {1, 4, 5, 5, 5, 9};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(row.crossings[i].x, expected[i]);
  // A pixel mark at an x already present is dropped once two are there.
  EXPECT_TRUE(AddDirectedCrossing(row, 9, kCrossingPixel));
  EXPECT_EQ(row.count, 6);
}

// Edges appended and each row sorted once come out exactly as edges inserted
// crossing by crossing: the same positions and, among equal ones, the same
// directions in the same order.
TEST(EdgeTableTest, AppendedRowsSortLikeInsertedOnes)
{
  constexpr double kHuge = 1e308;
  struct {
    const char* name;
    std::vector<std::pair<DPoint, DPoint>> edges;
  } cases[] = {
      {"vertical edges on one column, both directions",
       {{{4, 0}, {4, 12}}, {{4, 12}, {4, 0}}, {{4, 2}, {4, 9}}, {{4, 9}, {4, 1}}, {{4, 0}, {4, 6}}}},
      {"a fan through one point at a row centre",
       {{{0, 0.5}, {6, 6.5}}, {{12, 0.5}, {6, 6.5}}, {{6, 6.5}, {0, 12.5}}, {{6, 6.5}, {12, 12.5}}, {{6, 12}, {6, 0}}}},
      {"many crossings in one row",
       {{{1, 0}, {1, 3}},   {{3, 3}, {3, 0}}, {{1, 0}, {1, 3}}, {{7, 0}, {2, 3}},   {{2, 3}, {7, 0}},
        {{5, 0}, {5, 3}},   {{3, 0}, {3, 3}}, {{9, 3}, {0, 0}}, {{1, 3}, {1, 0}},   {{5, 3}, {5, 0}},
        {{11, 0}, {11, 3}}, {{3, 0}, {3, 3}}, {{0, 0}, {9, 3}}, {{6, 0}, {6, 3}},   {{6, 3}, {6, 0}},
        {{3, 3}, {3, 0}},   {{8, 0}, {8, 3}}, {{1, 0}, {1, 3}}, {{10, 3}, {10, 0}}, {{2, 0}, {2, 3}},
        {{3, 0}, {3, 3}},   {{1, 3}, {1, 0}}, {{3, 3}, {3, 0}}, {{6, 0}, {6, 3}}}},
      {"a position that is not a number", {}},
  };
  // Rows of twenty vertical crossings on one column, alternating, with an
  // edge whose first crossing is not a number among them.
  auto& withNan = cases[3].edges;
  for (int i = 0; i < 20; ++i) {
    if (i == 17)
      withNan.push_back({{-kHuge, 0}, {kHuge, 12}});
    withNan.push_back(i % 2 ? std::pair<DPoint, DPoint>{{2, 12}, {2, 0}} : std::pair<DPoint, DPoint>{{2, 0}, {2, 12}});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EdgeTablePtr inserted(CreateEdgeTable(RECT{0, 0, 12, 12}, 0, 1, false));
    EdgeTablePtr appended(CreateEdgeTable(RECT{0, 0, 12, 12}, 0, 1, false));
    ASSERT_TRUE(inserted && appended);
    for (const auto& [from, to] : c.edges) {
      AddPolygonEdge(*inserted, from, to, 0, 12);
      AppendPolygonEdge(*appended, from, to, 0, 12);
    }
    SortEdgeRows(*appended);
    EXPECT_EQ(appended->widestRow, inserted->widestRow);
    bool ties = false;
    for (int r = 0; r < inserted->allocatedRows; ++r) {
      const EdgeRow& a = inserted->rows[r];
      const EdgeRow& b = appended->rows[r];
      ASSERT_EQ(a.count, b.count) << "row " << r;
      for (int i = 0; i < a.count; ++i) {
        const double ax = a.crossings[i].x;
        const double bx = b.crossings[i].x;
        EXPECT_TRUE(ax == bx || (std::isnan(ax) && std::isnan(bx))) << "row " << r << " at " << i;
        EXPECT_EQ(a.crossings[i].direction, b.crossings[i].direction) << "row " << r << " at " << i;
        ties |= i > 0 && ax == a.crossings[i - 1].x && a.crossings[i].direction != a.crossings[i - 1].direction;
      }
    }
    EXPECT_TRUE(ties) << "the case shows no tie that the order could get wrong";
  }
}

// Edges handed over together, which a tall table takes a row at a
// time, give every row exactly the crossings, in exactly the order, of the
// same edges appended one after another.
TEST(EdgeTableTest, EdgesTakenTogetherFillRowsAsOneByOne)
{
  constexpr double kHuge = 1e308;
  constexpr double kTall = 1000;
  std::vector<std::pair<DPoint, DPoint>> star;
  for (int i = 0; i < 5; ++i) {
    const double a = -M_PI / 2 + i * 4 * M_PI / 5;
    const double b = -M_PI / 2 + (i + 1) * 4 * M_PI / 5;
    star.push_back(
        {{20 + 19 * std::cos(a), 500 + 499 * std::sin(a)}, {20 + 19 * std::cos(b), 500 + 499 * std::sin(b)}});
  }
  // Twenty long vertical edges on one column, alternating: rows of more
  // crossings than are placed in order, ties among them, and an edge whose
  // positions are not numbers in the middle.
  std::vector<std::pair<DPoint, DPoint>> column;
  for (int i = 0; i < 20; ++i) {
    if (i == 11)
      column.push_back({{-kHuge, 0}, {kHuge, kTall}});
    column.push_back(i % 2 ? std::pair<DPoint, DPoint>{{7, kTall}, {7, 3}}
                           : std::pair<DPoint, DPoint>{{7, 2}, {7, kTall}});
  }
  // A fan through one point at a row centre, with the star's edges.
  std::vector<std::pair<DPoint, DPoint>> fan = star;
  for (double x : {0.0, 13.0, 40.0})
    fan.push_back({{x, 0.5}, {20, 600.5}});
  // Few edges over the same rows, which a row takes all at once: four on
  // one column in both directions (every crossing a tie), one of them at
  // minus zero; three through one point at a row centre; an edge whose
  // first position is not a number beside two others.
  const std::vector<std::pair<DPoint, DPoint>> fourOnOneColumn = {
      {{5, 2}, {5, kTall}}, {{5, kTall}, {5, 3}}, {{5, 1}, {5, 990}}, {{5, 995}, {5, 4}}};
  const std::vector<std::pair<DPoint, DPoint>> minusZero = {
      {{-0.0, 0}, {-0.0, kTall}}, {{0.0, kTall}, {0.0, 0}}, {{0.0, 5}, {30, 900}}, {{-0.0, 900}, {-0.0, 2}}};
  const std::vector<std::pair<DPoint, DPoint>> threeThroughAPoint = {
      {{0, 0.5}, {20, 500.5}}, {{20, 500.5}, {0, 999.5}}, {{40, 0.5}, {0, 1000.5}}, {{20, 0}, {20, kTall}}};
  const std::vector<std::pair<DPoint, DPoint>> notANumber = {
      {{-kHuge, 10}, {kHuge, kTall}}, {{7, 2}, {7, kTall}}, {{30, kTall}, {1, 3}}};
  struct {
    const char* name;
    std::vector<std::pair<DPoint, DPoint>> edges;
    // Added one by one to both tables first, so that some rows already
    // hold crossings.
    std::vector<std::pair<DPoint, DPoint>> before = {};
  } cases[] = {{"a star", star},
               {"one column", column},
               {"a fan", fan},
               {"four on one column", fourOnOneColumn},
               {"minus zero", minusZero},
               {"three through a point", threeThroughAPoint},
               {"a position that is not a number", notANumber},
               {"a star over rows already crossed", star, {{{3, 100}, {3, 140}}, {{12, 990}, {30, 960}}}}};
  // The plain rows and, where the processor has them, the SIMD ones.
  for (int variant : {kProcessorVariantNever, kProcessorVariantProbe})
    for (const auto& c : cases) {
      ScopedProcessorVariantMode mode(variant);
      SCOPED_TRACE(std::string(c.name) + (variant == kProcessorVariantNever ? ", plain" : ""));
      EdgeTablePtr single(CreateEdgeTable(RECT{0, 0, 40, 1000}, 0, 1, false));
      EdgeTablePtr together(CreateEdgeTable(RECT{0, 0, 40, 1000}, 0, 1, false));
      ASSERT_TRUE(single && together);
      for (const auto& [a, b] : c.before) {
        AppendPolygonEdge(*single, a, b, 0, kTall);
        AppendPolygonEdge(*together, a, b, 0, kTall);
      }
      std::vector<DPoint> from;
      std::vector<DPoint> to;
      bool singleComplete = true;
      for (const auto& [a, b] : c.edges) {
        singleComplete &= AppendPolygonEdge(*single, a, b, 0, kTall);
        from.push_back(a);
        to.push_back(b);
      }
      EXPECT_EQ(AppendPolygonEdges(*together, from.data(), to.data(), static_cast<int>(from.size()), 0, kTall),
                singleComplete);
      SortEdgeRows(*single);
      SortEdgeRows(*together);
      EXPECT_EQ(together->widestRow, single->widestRow);
      int crossings = 0;
      for (int r = 0; r < single->allocatedRows; ++r) {
        const EdgeRow& a = single->rows[r];
        const EdgeRow& b = together->rows[r];
        ASSERT_EQ(a.count, b.count) << "row " << r;
        crossings += a.count;
        for (int i = 0; i < a.count; ++i) {
          const double ax = a.crossings[i].x;
          const double bx = b.crossings[i].x;
          ASSERT_TRUE(std::bit_cast<std::uint64_t>(ax) == std::bit_cast<std::uint64_t>(bx) ||
                      (std::isnan(ax) && std::isnan(bx)))
              << "row " << r << " at " << i;
          ASSERT_EQ(a.crossings[i].direction, b.crossings[i].direction) << "row " << r << " at " << i;
        }
      }
      EXPECT_GT(crossings, 1000);
    }
}

TEST(EdgeTableTest, PoolIsLentToOneTableAtATime)
{
  ReleaseEdgeTablePool();
  ASSERT_FALSE(IsEdgeTablePoolAllocated());
  EdgeTablePtr first(CreateEdgeTable(RECT{0, 0, 10, 100}, 0, 3, true));
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->store->IsPooled());
  EXPECT_TRUE(IsEdgeTablePoolInUse());
  EXPECT_TRUE(IsEdgeTablePoolAllocated());
  EdgeTablePtr second(CreateEdgeTable(RECT{0, 0, 10, 100}, 0, 3, true));
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->store->IsPooled()) << "rows of its own";
  // Rows that grew in the pool are trimmed back when it is given back.
  for (int i = 0; i < 9; ++i)
    AddCrossing(first->rows[5], 1, i);
  first.reset();
  EXPECT_FALSE(IsEdgeTablePoolInUse());
  second.reset();
  EXPECT_FALSE(IsEdgeTablePoolInUse());
  EdgeTablePtr again(CreateEdgeTable(RECT{0, 0, 10, 100}, 0, 3, true));
  EXPECT_TRUE(again->store->IsPooled());
  EXPECT_EQ(again->rows[5].count, 0);
  EXPECT_EQ(again->rows[5].capacity, 4);

  // Released while lent: freed when the table gives it back, never under it.
  ReleaseEdgeTablePool();
  EXPECT_TRUE(IsEdgeTablePoolAllocated());
  AddCrossing(again->rows[0], 1, 2.5);
  again.reset();
  EXPECT_FALSE(IsEdgeTablePoolAllocated());
  EdgeTablePtr fresh(CreateEdgeTable(RECT{0, 0, 10, 10}, 0, 1, true));
  EXPECT_TRUE(fresh->store->IsPooled());
  EXPECT_TRUE(IsEdgeTablePoolAllocated()) << "the next table makes a new pool";
  fresh.reset();
  ReleaseEdgeTablePool();
  EXPECT_FALSE(IsEdgeTablePoolAllocated());

  // Too tall for the pool.
  EdgeTablePtr tall(CreateEdgeTable(RECT{0, 0, 10, 3000}, 0, 1, true));
  EXPECT_FALSE(tall->store->IsPooled());
}

TEST(EdgeTableTest, TallTablesBorrowOneStoreAtATimeAndGetItBackEmpty)
{
  ReleaseEdgeTablePool();
  {
    EdgeTablePtr first(CreateEdgeTable(RECT{0, 0, 10, 6000}, 0, 3, true));
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->store->IsPooled());
    // A row grown past its first block, and rows at both ends.
    for (int i = 0; i < 9; ++i)
      ASSERT_TRUE(AddCrossing(first->rows[3000], 0, i));
    AddCrossing(first->rows[0], 1, 1.5);
    AddCrossing(first->rows[first->allocatedRows - 1], 1, 2.5);

    // Held: a second tall table has rows of its own.
    EdgeTablePtr second(CreateEdgeTable(RECT{0, 0, 10, 5000}, 0, 3, true));
    ASSERT_TRUE(second);
    EXPECT_NE(second->store, first->store);
    EXPECT_EQ(second->rows[3000].count, 0);
  }
  // Given back and borrowed again: every row empty in its first block,
  // taller or shorter than before.
  for (const LONG height : {5000, 7000, 4000}) {
    EdgeTablePtr again(CreateEdgeTable(RECT{0, 0, 10, height}, 0, 3, true));
    ASSERT_TRUE(again);
    for (int i = 0; i < again->allocatedRows; ++i) {
      ASSERT_EQ(again->rows[i].count, 0) << "row " << i;
      ASSERT_EQ(again->rows[i].capacity, 4) << "row " << i;
    }
    AddCrossing(again->rows[again->allocatedRows - 1], 0, 1.0);
  }
  // Without the pool allowed, rows of its own.
  EdgeTablePtr own(CreateEdgeTable(RECT{0, 0, 10, 6000}, 0, 3, false));
  ASSERT_TRUE(own);
  AddCrossing(own->rows[0], 0, 1.0);
  EdgeTablePtr borrowed(CreateEdgeTable(RECT{0, 0, 10, 6000}, 0, 3, true));
  EXPECT_EQ(borrowed->rows[0].count, 0);
  EXPECT_NE(borrowed->store, own->store);
  ReleaseEdgeTablePool();
}

TEST(EdgeTableTest, HairlineMarksEachPixelOnce)
{
  RasterParams params;
  params.oversampling = 1;
  EdgeTable* raw = nullptr;
  auto sink = CreateEdgeSink(&raw, kRenderHairline, &params, DRect{0, 0, 8, 4}, nullptr, true);
  ASSERT_TRUE(sink);
  EdgeTablePtr table(raw);
  sink->MoveTo({0.2, 0.2}, nullptr);
  sink->LineTo({3.7, 0.2}, nullptr);
  SpanRecorder recorder;
  RenderHairlineTable(*table, recorder);
  const std::vector<Span> expected = {{0, 0, 255, 1}, {1, 0, 255, 1}, {2, 0, 255, 1}, {3, 0, 255, 1}};
  EXPECT_EQ(recorder.spans, expected);
}

TEST(EdgeTableTest, HairlineSlopesAndClips)
{
  RasterParams params;
  params.oversampling = 1;
  EdgeTable* raw = nullptr;
  // The inclusive clip (2, 0, 5, 9) cuts the rectangle to columns 2..5.
  const RECT clip{2, 0, 5, 9};
  auto sink = CreateEdgeSink(&raw, kRenderHairline, &params, DRect{0, 0, 10, 10}, &clip, true);
  ASSERT_TRUE(sink);
  EdgeTablePtr table(raw);
  EXPECT_EQ(table->left, 2);
  EXPECT_EQ(table->right, 6);
  sink->MoveTo({0.5, 0.5}, nullptr);
  sink->LineTo({8.5, 8.5}, nullptr); // a diagonal: one pixel per row
  sink->MoveTo({std::numeric_limits<double>::quiet_NaN(), 0}, nullptr);
  sink->LineTo({3, 1e300}, nullptr); // adds nothing, and ends
  SpanRecorder recorder;
  RenderHairlineTable(*table, recorder);
  const std::vector<Span> expected = {{2, 2, 255, 1}, {3, 3, 255, 1}, {4, 4, 255, 1}, {5, 5, 255, 1}};
  EXPECT_EQ(recorder.spans, expected);
}

TEST(EdgeTableTest, FarSegmentsStayInTheTable)
{
  // Clipping segments of huge coordinates overflows inside the clip's own
  // arithmetic; nothing of it may reach a pixel index.
  for (std::int32_t mode : {kRenderHairline, kRenderAliased}) {
    RasterParams params;
    params.oversampling = 3;
    EdgeTable* raw = nullptr;
    auto sink = CreateEdgeSink(&raw, mode, &params, DRect{0, 0, 16, 16}, nullptr, true);
    ASSERT_TRUE(sink);
    EdgeTablePtr table(raw);
    sink->MoveTo({-1e300, -1e300}, nullptr);
    sink->LineTo({1e300, 1e300}, nullptr);
    sink->LineTo({-1e300, 1e300}, nullptr);
    sink->LineTo({8, 1e-300}, nullptr);
    sink->Close(nullptr);
    for (int r = 0; r < table->allocatedRows; ++r)
      for (int i = 0; i < table->rows[r].count; ++i) {
        EXPECT_GE(table->rows[r].crossings[i].x, 0);
        EXPECT_LE(table->rows[r].crossings[i].x, table->GetWidth());
      }
    SpanRecorder recorder;
    RenderAliasedTable(*table, recorder);
    RenderHairlineTable(*table, recorder);
  }
}

TEST(EdgeTableTest, AliasedTriangle)
{
  // Rows are sampled at rint(y): row j takes the edges where they cross y = j
  // (rint(0.5) = 0, rint(6.5) = 6), and a two-crossing row runs through the
  // pixel of its right crossing.
  const std::vector<DPoint> triangle = {{1, 0.5}, {7, 6.5}, {1, 6.5}};
  const std::vector<Span> expected = {{1, 0, 255, 1}, {1, 1, 255, 2}, {1, 2, 255, 3},
                                      {1, 3, 255, 4}, {1, 4, 255, 5}, {1, 5, 255, 6}};
  for (int rule : {0, 1})
    EXPECT_EQ(Aliased(triangle, rule), expected) << rule;
}

TEST(EdgeTableTest, AliasedStarByFillRule)
{
  // A five-pointed star drawn in one stroke: its centre pentagon is wound
  // twice, a hole under even-odd.
  std::vector<DPoint> star;
  for (int i = 0; i < 5; ++i) {
    const double a = -M_PI / 2 + i * 4 * M_PI / 5;
    star.push_back(DPoint{10 + 9.5 * std::cos(a), 10 + 9.5 * std::sin(a)});
  }
  const auto nonZero = Aliased(star, 0);
  const auto evenOdd = Aliased(star, 1);
  auto row = [](const std::vector<Span>& spans, int y) {
    std::vector<Span> out;
    for (const Span& s : spans)
      if (s.y == y)
        out.push_back(s);
    return out;
  };
  // Row 10 crosses the centre at x 4.95 (up), 6.90 (up), 13.10 (down) and
  // 15.05 (down): one span through pixel 15 under non-zero winding; under
  // even-odd the two arms, each up to the pixel before its second crossing.
  EXPECT_EQ(row(nonZero, 10), (std::vector<Span>{{4, 10, 255, 12}}));
  EXPECT_EQ(row(evenOdd, 10), (std::vector<Span>{{4, 10, 255, 2}, {13, 10, 255, 2}}));
  // Row 3 meets only the top point's two edges (x 9.07 and 10.93): both
  // rules give the same span.
  EXPECT_EQ(row(nonZero, 3), row(evenOdd, 3));
  EXPECT_EQ(row(nonZero, 3), (std::vector<Span>{{9, 3, 255, 2}}));
  // Every span, as row:x+count.
  auto text = [](const std::vector<Span>& spans) {
    std::string out;
    for (const Span& sp : spans) {
      EXPECT_EQ(sp.coverage, 255);
      out += std::to_string(sp.y) + ":" + std::to_string(sp.x) + "+" + std::to_string(sp.count) + " ";
    }
    return out;
  };
  EXPECT_EQ(text(nonZero), "0:10+1 1:9+2 2:9+2 3:9+2 4:8+4 5:8+4 6:8+4 7:0+20 8:2+16 9:3+14 10:4+12 11:6+8 12:6+8 "
                           "13:5+10 14:5+5 14:10+5 15:5+4 15:11+4 16:5+3 16:12+3 17:4+2 17:14+2 ");
  EXPECT_EQ(text(evenOdd), "0:10+1 1:9+2 2:9+2 3:9+2 4:8+4 5:8+4 6:8+4 7:0+7 7:12+7 8:2+5 8:12+5 9:3+4 9:12+4 "
                           "10:4+2 10:13+2 12:6+1 12:12+1 13:5+3 13:11+3 14:5+4 14:10+4 15:5+3 15:11+3 16:5+2 "
                           "16:12+2 17:4+1 17:14+1 ");
  // Row 7 holds the arms' horizontal edge, which adds no crossing.
  EXPECT_EQ(row(nonZero, 7).size(), 1u);
}

} // namespace

namespace {

std::string WalkedFill(const std::vector<DPoint>& polygon, int fillRule)
{
  RasterParams params;
  params.oversampling = 1;
  params.fillRule = fillRule;
  EdgeTable* raw = nullptr;
  auto sink = CreateEdgeSink(&raw, kRenderAliased, &params, DRect{0, 0, 12, 12}, nullptr, true);
  EXPECT_TRUE(sink);
  EdgeTablePtr table(raw);
  sink->Begin();
  sink->MoveTo(polygon[0], nullptr);
  for (std::size_t i = 1; i < polygon.size(); ++i)
    sink->LineTo(polygon[i], nullptr);
  sink->Close(nullptr);
  sink->End();
  SpanRecorder recorder;
  RenderAliasedTable(*table, recorder);
  std::string out;
  for (const Span& sp : recorder.spans)
    out += std::to_string(sp.y) + ":" + std::to_string(sp.x) + "+" + std::to_string(sp.count) + " ";
  return out;
}

TEST(EdgeSinkTest, WalkedOutlinesFill)
{
  // Both windings of a rectangle, the first edge level or vertical: the top
  // row counts its turn where the outline leaves it.
  EXPECT_EQ(WalkedFill({{1.5, 1.5}, {6.5, 1.5}, {6.5, 4.5}, {1.5, 4.5}}, 0), "1:1+6 2:1+6 3:1+6 4:1+6 ");
  EXPECT_EQ(WalkedFill({{1.5, 1.5}, {1.5, 4.5}, {6.5, 4.5}, {6.5, 1.5}}, 1), "1:1+6 2:1+6 3:1+6 4:1+6 ");
  EXPECT_EQ(WalkedFill({{1.5, 0.5}, {7.5, 6.5}, {1.5, 6.5}}, 0), "0:1+1 1:1+2 2:1+3 3:1+4 4:1+5 5:1+6 6:1+7 ");
  // An outline on the table's own bounds keeps its right and bottom edges
  // (the pixels just beyond are the painter's to clip).
  std::string full;
  for (int y = 0; y <= 12; ++y)
    full += std::to_string(y) + ":0+13 ";
  EXPECT_EQ(WalkedFill({{0, 0}, {12, 0}, {12, 12}, {0, 12}}, 0), full);
}

} // namespace
