/*
 * Checks how painted spans become a region stored as rows of runs, and that such a region paints
 * like the edge list it was resolved from. Collect feeds spans to a RunListBuilder between Begin
 * and End, and RowOf reads one finished row back for comparison. The path tests go through
 * BuildCoverageRegion to Resolve, which turns the edges into runs for one filter. The last two
 * tests take helpers on their own, mixing coverage rows and batching path items.
 */
#include "imaging/draw/RunListRegion.h"
#include "imaging/draw/AntiAliasedRaster.h"
#include "imaging/draw/CoverageRegion.h"
#include "imaging/draw/Path.h"
#include "imaging/draw/PathItemBuffer.h"
#include "imaging/draw/RasterParams.h"
#include "platform/base/Allocation.h"

#include "DrawRenderSupport.h"
#include "DrawTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using draw_test::CoverageMap;
using draw_test::PathPtr;
using draw_test::SourcePtr;
using draw_test::Span;
using draw_test::SpanRecorder;

struct RunOf {
  int x;
  int count;
  int value;
  bool operator==(const RunOf&) const = default;
};

// A row ends at a run whose count is 0, and a null row reads as empty. The cast is unchecked, so
// the region must be a RunListRegion.
std::vector<RunOf> RowOf(const CoverageRegion& region, int row)
{
  std::vector<RunOf> runs;
  const auto& list = static_cast<const RunListRegion&>(region);
  for (const CoverageRun* r = list.GetRow(row); r && r->count; ++r)
    runs.push_back({r->x, r->count, r->value});
  return runs;
}

// Builds a region 20 wide and 2 high. With coverageBytes set, only x and y of a span are used and
// five fixed bytes are painted there: at x 10 they give 40 on pixels 11 and 12 and 255 on 14.
CoverageRegionPtr Collect(const std::vector<Span>& spans, bool coverageBytes = false)
{
  RunListBuilder builder;
  EXPECT_TRUE(builder.Begin(RECT{0, 0, 20, 2}));
  for (const Span& s : spans) {
    if (coverageBytes) {
      const std::uint8_t bytes[5] = {0, 40, 40, 0, 255};
      builder.PaintCoverageSpan(s.x, s.y, bytes, 5);
    } else {
      builder.PaintSolidSpan(s.x, s.y, s.coverage, s.count);
    }
  }
  return CoverageRegionPtr(builder.End());
}

TEST(RunListRegionTest, SpansBecomeRuns)
{
  struct Case {
    std::vector<Span> spans;
    std::vector<RunOf> runs;
  };
  // Spans that share a pixel and a coverage merge: 0 to 2 and 2 to 4 become one run of 5. Spans
  // that only touch stay apart, and so do overlapping ones of different coverage.
  const Case cases[] = {
      {{{0, 0, 255, 3}, {2, 0, 255, 3}}, {{0, 5, 255}}},
      {{{0, 0, 255, 3}, {3, 0, 255, 2}}, {{0, 3, 255}, {3, 2, 255}}},
      {{{0, 0, 255, 3}, {2, 0, 100, 3}}, {{0, 3, 255}, {2, 3, 100}}},
      {{{4, 0, 9, 3}, {2, 0, 9, 4}}, {{2, 5, 9}}},
      {{{-5, 0, 7, 8}, {18, 0, 7, 9}}, {{0, 3, 7}, {18, 2, 7}}}, // cut to the region
      {{{3, 0, 0, 4}}, {}},
  };
  for (const Case& c : cases) {
    CoverageRegionPtr region = Collect(c.spans);
    ASSERT_TRUE(region);
    EXPECT_EQ(RowOf(*region, 0), c.runs);
  }
  CoverageRegionPtr bytes = Collect({{10, 1, 0, 0}}, true);
  EXPECT_EQ(RowOf(*bytes, 1), (std::vector<RunOf>{{11, 2, 40}, {14, 1, 255}}));
  EXPECT_TRUE(RowOf(*bytes, 0).empty());

  SpanRecorder recorder;
  const std::uint8_t row[5] = {0, 40, 40, 0, 255};
  EmitCoverageRuns(recorder, 10, 7, row, 5);
  EXPECT_EQ(recorder.spans, (std::vector<Span>{{11, 7, 40, 2}, {14, 7, 255, 1}}));
}

TEST(RunListRegionTest, PaintOffsetAndHitTest)
{
  CoverageRegionPtr region = Collect({{2, 0, 90, 3}, {4, 1, 200, 2}});
  ASSERT_TRUE(region);
  EXPECT_TRUE(region->IsResolved());
  EXPECT_FALSE(region->IsRectangle());
  EXPECT_TRUE(region->HitTest(4, 0));
  EXPECT_FALSE(region->HitTest(5, 0));
  EXPECT_FALSE(region->HitTest(0, 1));
  EXPECT_TRUE(region->IntersectsRect(RECT{0, 0, 3, 1}));
  EXPECT_FALSE(region->IntersectsRect(RECT{6, 0, 30, 2}));

  region->Offset(5, -2);
  // The bounds are the rectangle given to Begin, moved along, not a tight box around the runs: 0
  // to 20 becomes 5 to 25.
  const RECT bounds = region->GetBounds();
  EXPECT_EQ(bounds.left, 5);
  EXPECT_EQ(bounds.top, -2);
  EXPECT_EQ(bounds.right, 25);
  SpanRecorder spans;
  region->Render(spans, kFilterGaussian);
  EXPECT_EQ(spans.spans, (std::vector<Span>{{7, -2, 90, 3}, {9, -1, 200, 2}}));
  EXPECT_TRUE(region->HitTest(9, -1));
}

TEST(RunListRegionTest, ResolvedEdgeListPaintsTheSamePixels)
{
  PathPtr star(NewPath());
  const std::vector<DPoint> points = draw_test::Star(30.3, 28.6, 25);
  star->MoveTo(points[0], nullptr);
  for (std::size_t i = 1; i < points.size(); ++i)
    star->LineTo(points[i], nullptr);
  star->Close(nullptr);
  for (int filter : {kFilterBoxCount, kFilterTableCone, kFilterGaussian, kFilterCone})
    for (int oversampling : {1, 3, 4}) {
      RasterParams params;
      params.oversampling = oversampling;
      SourcePtr iterator(NewPathIterator(star.get()));
      CoverageRegionPtr edges(
          BuildCoverageRegion(iterator.get(), kRegionFill, &params, nullptr, nullptr, nullptr, true));
      ASSERT_TRUE(edges);
      // Starting from the opposite value proves that Resolve writes the status itself.
      RegionStatus status = kRegionFailed;
      CoverageRegionPtr runs(edges->Resolve(filter, &status));
      ASSERT_TRUE(runs);
      EXPECT_EQ(status, kRegionMade);
      CoverageMap direct;
      CoverageMap resolved;
      edges->Render(direct, filter);
      runs->Render(resolved, filter);
      // A run list keeps no zero coverage, but the direct map may hold pixels painted with 0,
      // which must go before comparing.
      std::erase_if(direct.pixels, [](const auto& p) { return p.second == 0; });
      EXPECT_EQ(direct.pixels, resolved.pixels) << filter << " at " << oversampling;
    }
}

TEST(RunListRegionTest, ExhaustedMemoryDropsTheRegion)
{
  PathPtr square(NewRectanglePath(1, 1, 30, 20));
  SourcePtr iterator(NewPathIterator(square.get()));
  CoverageRegionPtr edges(BuildCoverageRegion(iterator.get(), kRegionFill, nullptr, nullptr, nullptr, nullptr, true));
  ASSERT_TRUE(edges);
  // Each pass lets one more allocation succeed before the failure, until a pass finishes without
  // reaching it. The same edge region is resolved every time, so a failed attempt must leave it
  // usable.
  for (int after = 0; after < 40; ++after) {
    testing_hooks::FailAllocationAfter(after);
    RegionStatus status = kRegionMade;
    CoverageRegionPtr runs(edges->Resolve(kFilterBoxCount, &status));
    const bool fired = testing_hooks::ResetAllocationFailure();
    EXPECT_EQ(runs != nullptr, status == kRegionMade);
    if (!fired)
      break;
    EXPECT_EQ(status, kRegionFailed) << after;
  }
}

TEST(RunListRegionTest, BlendCoverageRows)
{
  std::uint8_t a[4] = {0, 255, 100, 200};
  const std::uint8_t b[4] = {255, 0, 100, 50};
  // b gets weight 128 and a the remaining 127, and the result lands in a. The last entry is (6400
  // + 25400 + 128) >> 8 = 124.
  BlendCoverageRows(a, b, 4, 128);
  EXPECT_EQ(a[0], (128 * 255 + 128) >> 8);
  EXPECT_EQ(a[1], (127 * 255 + 128) >> 8);
  EXPECT_EQ(a[2], (128 * 100 + 127 * 100 + 128) >> 8);
  EXPECT_EQ(a[3], (128 * 50 + 127 * 200 + 128) >> 8);
}

TEST(RunListRegionTest, ItemBufferBatches)
{
  PathItemBuffer buffer;
  ASSERT_TRUE(buffer.SetCapacity(20));
  const PathItem* items = nullptr;
  int count = 0;
  buffer.Reset();
  EXPECT_FALSE(buffer.NextBatch(&items, &count));
  buffer.MoveTo({1, 2}, nullptr);
  buffer.LineTo({3, 4}, nullptr);
  buffer.LineTo({5, 6}, nullptr);
  ASSERT_TRUE(buffer.NextBatch(&items, &count));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(draw_test::Describe({items, items + count}), "M1,2 L3,4 L5,6");
  // The first batch took all three items, so nothing is left for a second.
  EXPECT_FALSE(buffer.NextBatch(&items, &count));
}

} // namespace
