/*
 * Checks how paths and rectangles become coverage regions and what those regions render. Most
 * tests build a path, pass it through Build with a set of raster parameters, and then render the
 * region into a recorder: SpanRecorder where the exact spans matter, CoverageMap where single
 * pixels or the coverage sum do. BuildRectRegion is tested apart, because an upright rectangle
 * keeps its own form instead of an edge list. The remaining tests cover clips, extreme
 * coordinates, fill rules, failed allocations and the per-thread default fill rule.
 */
#include "imaging/draw/CoverageRegion.h"
#include "imaging/draw/AntiAliasedRaster.h"
#include "imaging/draw/EdgeTable.h"
#include "imaging/draw/Path.h"
#include "imaging/draw/PathSource.h"
#include "imaging/draw/RasterParams.h"
#include "platform/base/Allocation.h"

#include "DrawRenderSupport.h"
#include "DrawTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using draw_test::CoverageMap;
using draw_test::PathPtr;
using draw_test::SourcePtr;
using draw_test::Span;
using draw_test::SpanRecorder;

// Needs at least one point, as points[0] is read unchecked. The figure is closed, so callers need
// not repeat the first point.
PathPtr Polygon(const std::vector<DPoint>& points)
{
  PathPtr path(NewPath());
  path->MoveTo(points[0], nullptr);
  for (std::size_t i = 1; i < points.size(); ++i)
    path->LineTo(points[i], nullptr);
  path->Close(nullptr);
  return path;
}

// Region is null unless status is kRegionMade, so tests read status to tell an empty shape from a
// failure.
struct Built {
  CoverageRegionPtr region;
  RegionStatus status;
  RECT bounds;
};

// Status starts as kRegionFailed so that a builder which never wrote it could not look like a
// success. The path iterator is local, so the returned region is rendered after its source has
// gone.
Built Build(const Path* path, const RasterParams* params, const RECT* clip = nullptr, const Matrix3* matrix = nullptr,
            std::int32_t mode = kRegionFill)
{
  SourcePtr iterator(NewPathIterator(path));
  Built b{nullptr, kRegionFailed, RECT{}};
  b.region.reset(BuildCoverageRegion(iterator.get(), mode, params, clip, matrix, &b.bounds, true, &b.status));
  return b;
}

RasterParams Params(int oversampling, int fillRule = 0)
{
  RasterParams p;
  p.oversampling = oversampling;
  p.fillRule = fillRule;
  return p;
}

CoverageMap Render(const CoverageRegion& region, int filter = kFilterBoxCount)
{
  CoverageMap map;
  EXPECT_TRUE(region.Render(map, filter));
  return map;
}

TEST(CoverageRegionTest, ThinShapesCoverNothing)
{
  struct Case {
    double height;
    int oversampling;
    bool covered;
  };
  // At oversampling 3 a height of 0.08 is only 0.24 of a sample row and yields nothing, while 0.2
  // is 0.6 of one and is covered. At 1 and below, even 0.08 makes a region.
  for (const Case& c :
       {Case{0.08, 3, false}, Case{0.2, 3, true}, Case{0.08, 1, true}, Case{0.09, 0, true}, Case{0.08, -4, true}}) {
    PathPtr thin(NewRectanglePath(2, 2, 12, 2 + c.height));
    const RasterParams params = Params(c.oversampling);
    const Built b = Build(thin.get(), &params);
    EXPECT_EQ(b.region != nullptr, c.covered) << c.height << " at " << c.oversampling;
    EXPECT_EQ(b.status, c.covered ? kRegionMade : kRegionEmpty);
  }
  // Below 1, the oversampling counts as 1: the region renders aliased.
  PathPtr square(NewRectanglePath(1.5, 1.5, 4.5, 4.5));
  const RasterParams zero = Params(0);
  const RasterParams one = Params(1);
  SpanRecorder a;
  SpanRecorder b;
  Build(square.get(), &zero).region->Render(a, kFilterGaussian);
  Build(square.get(), &one).region->Render(b, kFilterGaussian);
  EXPECT_EQ(a.spans, b.spans);
}

TEST(CoverageRegionTest, RectangleRegions)
{
  const RasterParams params = Params(3);
  // The rectangle covers half of row 0 in height. Columns 0 and 2 are also half covered in width,
  // giving a quarter, or 64; column 1 is fully covered in width, giving a half, or 128. A span
  // reads x, y, coverage, length.
  CoverageRegionPtr region(BuildRectRegion(DRect{0.5, 0.5, 2.5, 1.0}, &params, nullptr, nullptr, true));
  ASSERT_TRUE(region);
  EXPECT_TRUE(region->IsRectangle());
  EXPECT_TRUE(region->IsResolved());
  SpanRecorder spans;
  region->Render(spans, kFilterGaussian);
  EXPECT_EQ(spans.spans, (std::vector<Span>{{0, 0, 64, 1}, {1, 0, 128, 1}, {2, 0, 64, 1}}));
  // The right edge 2.5 is rounded out to 3, and that bound is exclusive: column 2 is hit, column 3
  // is not.
  EXPECT_EQ(region->GetBounds().right, 3);
  EXPECT_TRUE(region->HitTest(2, 0));
  EXPECT_FALSE(region->HitTest(3, 0));
  RegionStatus status = kRegionMade;
  // The rectangle is already resolved, so there is no new region to return. Status is preset to
  // kRegionMade to prove that the call writes it.
  EXPECT_EQ(region->Resolve(0, &status), nullptr);
  EXPECT_EQ(status, kRegionEmpty);

  // Both edges inside one pixel: one span with the rectangle's own area.
  CoverageRegionPtr tiny(BuildRectRegion(DRect{3.2, 5.25, 3.7, 5.75}, &params, nullptr, nullptr, true));
  SpanRecorder one;
  tiny->Render(one, 0);
  EXPECT_EQ(one.spans, (std::vector<Span>{{3, 5, 64, 1}}));

  // A scaled and shifted rectangle stays a rectangle; a quarter turn does not.
  Matrix3 matrix;
  MatrixSetIdentity(&matrix);
  MatrixScale(&matrix, 2, 3);
  MatrixTranslate(&matrix, 1, 1);
  // Corners (0, 0) and (4, 2) map to (1, 1) and (9, 7). These are whole pixels, so the sum is
  // exactly 8 * 6 full ones.
  CoverageRegionPtr scaled(BuildRectRegion(DRect{0, 0, 4, 2}, &params, nullptr, &matrix, true));
  ASSERT_TRUE(scaled && scaled->IsRectangle());
  EXPECT_EQ(Render(*scaled).Sum(), 8 * 6 * 255);
  MatrixSetIdentity(&matrix);
  MatrixRotate(&matrix, M_PI / 2);
  MatrixTranslate(&matrix, 10, 0);
  RegionStatus turned = kRegionFailed;
  CoverageRegionPtr rotated(BuildRectRegion(DRect{0, 0, 4, 2}, &params, nullptr, &matrix, true, &turned));
  ASSERT_TRUE(rotated);
  EXPECT_EQ(turned, kRegionMade);
  EXPECT_FALSE(rotated->IsRectangle());
  // The turn keeps the area of 4 * 2 = 8 pixels, but the shape now goes through the edge list, so
  // the sum is compared with a small tolerance.
  EXPECT_NEAR(Render(*rotated).Sum(), 8 * 255, 2);
}

TEST(CoverageRegionTest, HugeRectangleWalksOnlyItsClip)
{
  const RasterParams params = Params(3);
  // Both ends of this clip count: 0 to 9 is ten columns and ten rows, hence 100 pixels. The bounds
  // checked below stay far larger, so the clip limits the rendering and not the reported
  // rectangle.
  const RECT clip{0, 0, 9, 9};
  CoverageRegionPtr huge(BuildRectRegion(DRect{-1e12, -1e12, 1e12, 1e12}, &params, &clip, nullptr, true));
  ASSERT_TRUE(huge && huge->IsRectangle());
  const CoverageMap map = Render(*huge);
  EXPECT_EQ(map.pixels.size(), 100u) << "the inclusive clip, nothing more";
  EXPECT_EQ(map.Sum(), 100 * 255);
  const RECT bounds = huge->GetBounds();
  EXPECT_LT(bounds.left, -1000000);
  EXPECT_GT(bounds.right, 1000000);
}

TEST(CoverageRegionTest, ClipsAndBounds)
{
  PathPtr square(NewRectanglePath(2, 3, 20, 15));
  const RasterParams params = Params(3);
  const RECT zeros{0, 0, 0, 0};
  const Built none = Build(square.get(), &params);
  const Built zero = Build(square.get(), &params, &zeros);
  ASSERT_TRUE(none.region && zero.region);
  EXPECT_EQ(none.bounds.right, 20);
  EXPECT_EQ(zero.bounds.right, 20) << "four zeros mean no clip";
  EXPECT_EQ(Render(*none.region).pixels, Render(*zero.region).pixels);

  const RECT clip{5, 5, 10, 10};
  const Built cut = Build(square.get(), &params, &clip);
  ASSERT_TRUE(cut.region);
  EXPECT_EQ(cut.bounds.left, 5);
  EXPECT_EQ(cut.bounds.right, 10);
  const RECT away{100, 100, 120, 120};
  const Built outside = Build(square.get(), &params, &away);
  EXPECT_FALSE(outside.region);
  EXPECT_EQ(outside.status, kRegionEmpty);

  EXPECT_FALSE(none.region->IsRectangle());
  EXPECT_FALSE(none.region->IsResolved());
  EXPECT_FALSE(none.region->HitTest(10, 10)) << "an edge list cannot tell";
  // Offset changes the region itself, so it comes after the comparison with the zero-clip region.
  // Left goes from 2 to 5 and top from 3 to 2, and the rendered pixels must move along with the
  // bounds.
  none.region->Offset(3, -1);
  EXPECT_EQ(none.region->GetBounds().left, 5);
  EXPECT_EQ(none.region->GetBounds().top, 2);
  EXPECT_EQ(Render(*none.region).At(5, 2), 255);
}

TEST(CoverageRegionTest, FarAndWildShapes)
{
  const RasterParams params = Params(3);
  const RECT clip{0, 0, 63, 63};
  // 1e9 fits a 32-bit integer, but not once multiplied by the oversampling of 3; 1e15 does not fit
  // at all, and 1e300 overflows even a double when squared. No region is an accepted result here;
  // one that is made under the clip must stay near it.
  for (double far : {1e9, 1e15, 1e300}) {
    PathPtr path = Polygon({{-far, -far}, {far, -far * 0.5}, {30, far}});
    for (const RECT* c : {static_cast<const RECT*>(nullptr), &clip}) {
      const Built b = Build(path.get(), &params, c);
      if (b.region) {
        const CoverageMap map = Render(*b.region);
        for (const auto& [at, value] : map.pixels) {
          if (c) {
            EXPECT_TRUE(at.first >= 0 && at.first <= 64 && at.second >= 0 && at.second <= 64);
          }
        }
      }
    }
  }
  // With a NaN corner either a made or an empty region will do, but it must not be reported as a
  // failure.
  PathPtr nan = Polygon({{NAN, 1}, {5, 5}, {1, 9}});
  const Built b = Build(nan.get(), &params, &clip);
  EXPECT_NE(b.status, kRegionFailed);
}

TEST(CoverageRegionTest, FillRules)
{
  const std::vector<DPoint> star = draw_test::Star(32, 32, 30);
  std::vector<DPoint> outer = draw_test::Circle(32, 32, 28, 64);
  std::vector<DPoint> inner = draw_test::Circle(32, 32, 12, 64);
  std::vector<DPoint> reversed(inner.rbegin(), inner.rend());
  // Adds the hole as a second figure of the same path, so its direction counts against the outer
  // circle's.
  auto ring = [&](const std::vector<DPoint>& hole) {
    PathPtr path = Polygon(outer);
    path->MoveTo(hole[0], nullptr);
    for (std::size_t i = 1; i < hole.size(); ++i)
      path->LineTo(hole[i], nullptr);
    path->Close(nullptr);
    return path;
  };
  struct Case {
    PathPtr path;
    int windingHole;
    int evenOddHole;
  };
  std::vector<Case> cases;
  // The expected values follow from the winding at the centre. A hole running the same way as the
  // outer circle gives 1 + 1 = 2: filled under rule 0, empty under even-odd. The reversed hole
  // gives 1 - 1 = 0, which is empty under both.
  cases.push_back({Polygon(star), 255, 0});
  cases.push_back({ring(inner), 255, 0});
  cases.push_back({ring(reversed), 0, 0});
  for (const Case& c : cases)
    for (int filter : {kFilterBoxCount, kFilterTableCone, kFilterGaussian, kFilterCone})
      for (int rule : {0, 1}) {
        const RasterParams params = Params(filter == kFilterTableCone ? 4 : 3, rule);
        const Built b = Build(c.path.get(), &params);
        ASSERT_TRUE(b.region);
        const CoverageMap map = Render(*b.region, filter);
        EXPECT_EQ(map.At(32, 32), rule == 0 ? c.windingHole : c.evenOddHole) << filter << " rule " << rule;
      }
}

TEST(CoverageRegionTest, CircleAreaWithTheBoxFilter)
{
  // Corner radii of half the side turn the square into a circle of radius 100. The tolerance of
  // 0.5 percent is about 40,000 of 8 million, or some 157 full pixels.
  PathPtr circle(NewRoundedRectPath(10, 10, 210, 210, 100, 100));
  const RasterParams params = Params(3);
  const Built b = Build(circle.get(), &params);
  ASSERT_TRUE(b.region);
  const double expected = M_PI * 100 * 100 * 255;
  EXPECT_NEAR(Render(*b.region).Sum(), expected, expected * 0.005);
}

TEST(CoverageRegionTest, ExhaustedMemoryIsReported)
{
  PathPtr star = Polygon(draw_test::Star(100, 100, 90));
  const RasterParams params = Params(3);
  bool sawFailure = false;
  SourcePtr iterator(NewPathIterator(star.get()));
  // Each round lets one more allocation succeed before the failure, so every allocating step gets
  // its turn to fail, until a build finishes without reaching the failure. The iterator is made
  // before the loop so that its own allocation is not among those that fail.
  for (int after = 0; after < 200; ++after) {
    testing_hooks::FailAllocationAfter(after);
    // Preset to kRegionEmpty, the one value a failure must not leave behind, so a path that
    // forgets to set the status is caught.
    Built b{nullptr, kRegionEmpty, RECT{}};
    b.region.reset(
        BuildCoverageRegion(iterator.get(), kRegionFill, &params, nullptr, nullptr, nullptr, false, &b.status));
    // Disarms the hook before the expectations run, since those may allocate too.
    const bool fired = testing_hooks::ResetAllocationFailure();
    if (!fired) {
      ASSERT_TRUE(b.region);
      EXPECT_EQ(b.status, kRegionMade);
      break;
    }
    // A failed allocation never passes as nothing to draw.
    EXPECT_NE(b.status, kRegionEmpty) << after;
    // A failed allocation may still end in a made region, so only agreement between region and
    // status is required here; sawFailure makes sure that at least one round really failed.
    EXPECT_EQ(b.region != nullptr, b.status == kRegionMade);
    sawFailure |= b.status == kRegionFailed;
  }
  EXPECT_TRUE(sawFailure);
  // The pool is free again: every failed table gave its rows back.
  EXPECT_FALSE(IsEdgeTablePoolInUse());
}

TEST(CoverageRegionTest, ThinAndHairlineModes)
{
  PathPtr square(NewRectanglePath(2, 2, 10, 10));
  const RasterParams params = Params(1);
  for (std::int32_t mode : {kRegionThin, kRegionHairline}) {
    const Built b = Build(square.get(), &params, nullptr, nullptr, mode);
    ASSERT_TRUE(b.region);
    CoverageMap map;
    // These modes may deliver the same pixel more than once, which the map has to be told to
    // accept.
    map.repeatsAllowed = true;
    b.region->Render(map, kFilterGaussian);
    EXPECT_EQ(map.At(2, 2), 255);
    // Both modes cover the edge pixel (2, 2); only the thin mode also fills the inside, seen at
    // (6, 6).
    EXPECT_EQ(map.At(6, 6), mode == kRegionThin ? 255 : 0);
  }
}

TEST(CoverageRegionTest, DefaultFillRuleBelongsToTheThread)
{
  const std::int32_t before = SetDefaultFillRule(1);
  EXPECT_EQ(GetDefaultRasterParams().fillRule, 1);
  // Starts at -1, so reading 0 proves that the other thread ran and saw its own default, not the 1
  // set here. The join must come before the read.
  std::int32_t seen = -1;
  std::thread other([&] { seen = GetDefaultRasterParams().fillRule; });
  other.join();
  EXPECT_EQ(seen, 0);
  // Puts the earlier rule back for later tests on this thread; the call returns the value it
  // replaces, here 1.
  EXPECT_EQ(SetDefaultFillRule(before), 1);
}

} // namespace
