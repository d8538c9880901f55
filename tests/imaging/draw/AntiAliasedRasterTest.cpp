#include "imaging/draw/AntiAliasedRaster.h"
#include "imaging/draw/EdgeTable.h"
#include "imaging/draw/SpanPainter.h"

#include "../ImagingTestSupport.h"
#include "DrawTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>

namespace {

using draw_test::CoverageMap;
using draw_test::Span;
using draw_test::SpanRecorder;

EdgeTablePtr Polygon(const std::vector<DPoint>& points, int oversampling, int fillRule = 0)
{
  EdgeTablePtr table(
      ScanConvertPolygon(points.data(), static_cast<int>(points.size()), nullptr, fillRule, oversampling, false));
  EXPECT_TRUE(table);
  return table;
}

std::vector<DPoint> Square(double left, double top, double right, double bottom)
{
  return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

TEST(AntiAliasedRasterTest, BoxCountValues)
{
  // One pixel at oversampling 3 with two sub-rows of two covered columns.
  EdgeTablePtr table(CreateEdgeTable(RECT{0, 0, 6, 3}, 0, 3, false));
  ASSERT_TRUE(table);
  for (int r = 0; r < 2; ++r) {
    AddCrossing(table->rows[r], kCrossingDown, 0);
    AddCrossing(table->rows[r], kCrossingUp, 2);
  }
  CoverageMap partial;
  ASSERT_TRUE(RenderEdgeTable(table.get(), partial, kFilterBoxCount));
  EXPECT_EQ(partial.At(0, 0), 113) << "4 of 9 sub-samples";
  EXPECT_EQ(partial.At(1, 0), 0);

  EdgeTablePtr square = Polygon(Square(1, 1, 3, 2), 3);
  CoverageMap full;
  ASSERT_TRUE(RenderEdgeTable(square.get(), full, kFilterBoxCount));
  EXPECT_EQ(full.At(1, 1), 255);
  EXPECT_EQ(full.At(2, 1), 255);
  EXPECT_EQ(full.At(0, 1), 0);
  EXPECT_EQ(full.Sum(), 2 * 255);
}

TEST(AntiAliasedRasterTest, KernelWeights)
{
  double box[9];
  BoxWeights(box, 3, 3, 3);
  std::uint16_t quantised[9];
  QuantizeWeights(quantised, 65535, box, 3, 3);
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(quantised[i], i == 4 ? 7287 : 7281) << i;

  struct Case {
    KernelFunction kernel;
    int n;
  };
  for (const Case& c : {Case{ConeWeights, 1}, Case{GaussianWeights, 1}, Case{ConeWeights, 3}, Case{GaussianWeights, 4},
                        Case{ConeWeights, 16}}) {
    double weights[kMaxKernelSize * kMaxKernelSize];
    c.kernel(weights, c.n, c.n, c.n);
    std::uint16_t q[kMaxKernelSize * kMaxKernelSize];
    QuantizeWeights(q, 65535, weights, c.n, c.n);
    EXPECT_EQ(std::accumulate(q, q + c.n * c.n, 0), 65535) << c.n;
    if (c.n == 1)
      EXPECT_EQ(q[0], 65535);
    else
      EXPECT_GT(q[(c.n * c.n) / 2], q[0]) << "heavier in the middle";
  }
  // Weights no kernel should make still sum to the total.
  const double odd[4] = {std::numeric_limits<double>::quiet_NaN(), -1, 2, 0.25};
  std::uint16_t q[4];
  QuantizeWeights(q, 65535, odd, 2, 2);
  EXPECT_EQ(q[0] + q[1] + q[2] + q[3], 65535);
}

TEST(AntiAliasedRasterTest, FilterChoice)
{
  const std::vector<DPoint> triangle = {{1.2, 0.7}, {9.6, 3.1}, {3.3, 8.8}};
  auto spans = [&](int oversampling, int filter) {
    EdgeTablePtr table = Polygon(triangle, oversampling);
    SpanRecorder recorder;
    EXPECT_TRUE(RenderEdgeTable(table.get(), recorder, filter));
    return recorder.spans;
  };
  auto aliased = [&] {
    EdgeTablePtr table = Polygon(triangle, 1);
    SpanRecorder recorder;
    RenderAliasedTable(*table, recorder);
    return recorder.spans;
  }();
  for (int filter : {0, 1, 2, 3, 4, 5, 9})
    EXPECT_EQ(spans(1, filter), aliased) << "oversampling 1 renders aliased, filter " << filter;
  for (int filter : {2, 3, 7, -1})
    EXPECT_EQ(spans(3, filter), spans(3, kFilterBoxCount)) << filter;
  EXPECT_NE(spans(3, kFilterCone), spans(3, kFilterBoxCount));
  EXPECT_NE(spans(3, kFilterGaussian), spans(3, kFilterCone));

  // Filter type 1 on a table of another oversampling is the weighted cone.
  for (int oversampling : {2, 3, 5}) {
    EdgeTablePtr table = Polygon(triangle, oversampling);
    SpanRecorder viaOne;
    SpanRecorder cone;
    RenderEdgeTable(table.get(), viaOne, kFilterTableCone);
    RenderTableCone(*table, cone);
    EXPECT_EQ(viaOne.spans, cone.spans) << oversampling;
  }
  SpanRecorder none;
  EXPECT_TRUE(RenderEdgeTable(nullptr, none, 0));
  EXPECT_TRUE(none.spans.empty());
}

TEST(AntiAliasedRasterTest, TableConeFilter)
{
  // Every sub-sample of a fully covered neighbourhood adds to a pixel: 65512.
  int total = 0;
  for (int a = 0; a < 4; ++a)
    for (int k = 0; k < 4; ++k)
      total += GetConeFilterSpread(a, k);
  EXPECT_EQ(total, 65512);
  EXPECT_EQ(GetConeTableWeight(0, 0), 3912);
  EXPECT_EQ(GetConeTableWeight(2, 3), 385);

  EdgeTablePtr table = Polygon(Square(2, 2, 12, 10), 4);
  CoverageMap map;
  ASSERT_TRUE(RenderEdgeTable(table.get(), map, kFilterTableCone));
  for (int y = 3; y < 10; ++y)
    for (int x = 3; x < 12; ++x)
      EXPECT_EQ(map.At(x, y), 255) << x << ", " << y;
  // Each sub-sample reaches its own pixel and the ones right and below: the
  // picture sits half a pixel down and right, a partial pixel on each side.
  for (const auto& [x, y] : {std::pair{2, 5}, std::pair{12, 5}, std::pair{6, 2}, std::pair{6, 10}}) {
    EXPECT_GT(map.At(x, y), 0) << x << ", " << y;
    EXPECT_LT(map.At(x, y), 255) << x << ", " << y;
  }
  EXPECT_EQ(map.At(1, 5), 0);
  EXPECT_EQ(map.At(13, 5), 0);
  // The area comes out within a pixel's worth of 80 whole pixels.
  EXPECT_NEAR(map.Sum() / 255.0, 80, 1.5);
}

// Sub-sample by sub-sample, as the filters are defined, for a convex shape
// (two crossings a row): the renderers' whole-pixel steps must agree.
// The sub-sample columns a row covers by the table's rule, worked out
// column by column: a stretch runs from the column its first crossing rounds
// to (less 0.49999) up to the one its last crossing rounds to.
std::vector<bool> CoveredColumns(const EdgeRow& row, int width, int fillRule)
{
  std::vector<bool> covered(static_cast<std::size_t>(width), false);
  auto cover = [&](double from, double to) {
    const int start = std::max(0, static_cast<int>(std::rint(from - 0.49999)));
    const int end = std::min(width, static_cast<int>(std::rint(to)));
    for (int x = start; x < end; ++x)
      covered[static_cast<std::size_t>(x)] = true;
  };
  if (row.count == 2 || fillRule != 0) {
    for (int i = 0; i + 1 < row.count; i += 2)
      cover(row.crossings[i].x, row.crossings[i + 1].x);
    return covered;
  }
  int winding = 0;
  double start = 0;
  for (int i = 0; i < row.count; ++i) {
    const int before = winding;
    winding += WindingStep(row.crossings[i].direction);
    if (before == 0 && winding != 0)
      start = row.crossings[i].x;
    else if (before != 0 && winding == 0)
      cover(start, row.crossings[i].x);
  }
  return covered;
}

std::map<std::pair<int, int>, int> Reference(const EdgeTable& table, bool cone)
{
  const int n = table.oversampling;
  std::map<std::pair<int, int>, int> counters;
  for (int r = 0; r < table.rowCount; ++r) {
    const std::vector<bool> covered = CoveredColumns(table.rows[r], table.GetWidth(), table.fillRule);
    for (int x = 0; x < table.GetWidth(); ++x) {
      if (!covered[static_cast<std::size_t>(x)])
        continue;
      // Tables start on whole pixels: the pixel is the floor of the
      // sub-sample's position over n, left of the origin too.
      const int px = static_cast<int>(std::floor((table.left + x) / static_cast<double>(n)));
      const int py = static_cast<int>(std::floor((table.top + r) / static_cast<double>(n)));
      if (!cone) {
        counters[{px, py}] += 1;
        continue;
      }
      const int a = r % 4;
      const int k = x % 4;
      counters[{px, py}] += GetConeTableWeight(a, k);
      counters[{px + 1, py}] += GetConeTableWeight(a, 4 - k);
      counters[{px, py + 1}] += GetConeTableWeight(4 - a, k);
      counters[{px + 1, py + 1}] += GetConeTableWeight(4 - a, 4 - k);
    }
  }
  for (auto& [at, value] : counters) {
    const int k = 65280 / (n * n);
    value = cone ? value >> 8 : (value * k + 65280 - k * n * n) >> 8;
  }
  return counters;
}

// The table of several closed outlines in device units at oversampling n.
EdgeTablePtr Outlines(const std::vector<std::vector<DPoint>>& outlines, int n, int fillRule)
{
  double right = 0;
  double bottom = 0;
  for (const auto& outline : outlines)
    for (const DPoint& p : outline) {
      right = std::max(right, p.x);
      bottom = std::max(bottom, p.y);
    }
  const RECT rect{0, 0, static_cast<LONG>(std::ceil(right)) * n, static_cast<LONG>(std::ceil(bottom)) * n};
  EdgeTablePtr table(CreateEdgeTable(rect, fillRule, n, false));
  for (const auto& outline : outlines)
    for (std::size_t i = 0; i < outline.size(); ++i) {
      const DPoint a = outline[i];
      const DPoint b = outline[(i + 1) % outline.size()];
      AddPolygonEdge(*table, {a.x * n, a.y * n}, {b.x * n, b.y * n}, 0, rect.bottom);
    }
  return table;
}

std::vector<DPoint> StarPoints(int points, double outer, double inner, DPoint centre)
{
  std::vector<DPoint> star;
  for (int i = 0; i < 2 * points; ++i) {
    const double angle = i * 3.14159265358979 / points;
    const double radius = i % 2 ? inner : outer;
    star.push_back({centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle)});
  }
  return star;
}

TEST(AntiAliasedRasterTest, RenderersAgreeWithSubsampleSums)
{
  // Rows of two crossings and of four, pairing off or nested by winding;
  // stretches whose ends lie far apart, close, in one pixel, or spread over
  // many pixels of a shallow edge.
  const std::vector<DPoint> pentagon = {{1.3, 2.1}, {27.7, 5.4}, {31.2, 19.9}, {12.6, 30.3}, {2.2, 17.5}};
  std::vector<DPoint> pentagram;
  for (int i = 0; i < 5; ++i) {
    const double angle = i * 4 * 3.14159265358979 / 5;
    pentagram.push_back({20.2 + 18 * std::sin(angle), 20.4 - 18 * std::cos(angle)});
  }
  const std::vector<DPoint> outer = Square(1.4, 1.2, 30.6, 28.7);
  const std::vector<DPoint> inner = Square(8.3, 9.1, 21.5, 19.8);
  const std::vector<DPoint> reversed(inner.rbegin(), inner.rend());
  const std::vector<DPoint> sliver = {{1.1, 1.3}, {33.9, 4.2}, {1.6, 2.4}};
  const std::vector<DPoint> shallow = {{0.7, 3.3}, {40.2, 1.2}, {38.4, 12.6}, {2.1, 9.8}};
  const std::vector<std::vector<std::vector<DPoint>>> shapes = {
      {pentagon}, {pentagram}, {StarPoints(5, 30, 12, {32.3, 32.6})},     {outer, inner}, {outer, reversed},
      {sliver},   {shallow},   {pentagon, Square(12.2, 8.6, 14.9, 24.1)},
  };
  for (std::size_t shape = 0; shape < shapes.size(); ++shape)
    for (int rule : {0, 1})
      for (int n : {1, 2, 3, 4, 7}) {
        EdgeTablePtr table = Outlines(shapes[shape], n, rule);
        for (bool cone : {false, true}) {
          if (cone && n != 4)
            continue;
          CoverageMap map;
          if (cone)
            RenderTableConeFilter(*table, map);
          else
            RenderTableBoxCount(*table, map);
          const auto expected = Reference(*table, cone);
          for (const auto& [at, value] : expected)
            ASSERT_EQ(map.At(at.first, at.second), value)
                << "shape " << shape << " rule " << rule << " n " << n << " cone " << cone << " at " << at.first << ", "
                << at.second;
          for (const auto& [at, value] : map.pixels) {
            if (value) {
              EXPECT_TRUE(expected.count(at)) << shape << " " << at.first << ", " << at.second;
            } else {
              // The box count's spans hold covered pixels only; the cone's
              // may hold a weight that rounds to nothing.
              EXPECT_TRUE(cone) << shape << " " << n << " paints an empty pixel at " << at.first << ", " << at.second;
            }
          }
        }
      }
}

// Tables on whole pixels left of, at and right of the origin: each
// sub-sample counts in the pixel it lies in.
TEST(AntiAliasedRasterTest, BoxCountPlacesTablesLeftAndRightOfTheOrigin)
{
  const int n = 3;
  for (const auto& [left, top] : std::vector<std::pair<int, int>>{{0, 0}, {-6, -3}, {-9, 6}, {3, -12}, {-3, 0}}) {
    EdgeTablePtr table(CreateEdgeTable(RECT{left, top, left + 20, top + 14}, 0, n, false));
    ASSERT_TRUE(table);
    for (int r = 0; r < 14; ++r) {
      AddCrossing(table->rows[r], kCrossingDown, 1.3 + r * 0.7);
      AddCrossing(table->rows[r], kCrossingUp, 17.6 - r * 0.4);
    }
    CoverageMap map;
    ASSERT_TRUE(RenderTableBoxCount(*table, map));
    const auto expected = Reference(*table, false);
    ASSERT_FALSE(expected.empty());
    for (const auto& [at, value] : expected)
      EXPECT_EQ(map.At(at.first, at.second), value) << left << ", " << top << " at " << at.first << ", " << at.second;
    for (const auto& [at, value] : map.pixels) {
      if (value) {
        EXPECT_TRUE(expected.count(at)) << left << ", " << top << " at " << at.first << ", " << at.second;
      }
    }
  }
}

// The weighted renderer against the weighted sum of its covered sub-samples,
// with weights that do not add up to a full pixel of 255: the inside of the
// shape, written without adding up, must come to the same sums as its edges.
TEST(AntiAliasedRasterTest, WeightedRendererAgreesWithWeightedSums)
{
  const std::vector<DPoint> pentagon = {{1.3, 2.1}, {27.7, 5.4}, {31.2, 19.9}, {12.6, 30.3}, {2.2, 17.5}};
  // Two arms: rows through them hold two covered stretches.
  const std::vector<DPoint> arms = {{2.3, 2.2},  {12.6, 2.2}, {12.6, 22.7}, {20.4, 22.7},
                                    {20.4, 2.2}, {30.8, 2.2}, {30.8, 30.5}, {2.3, 30.5}};
  for (int n : {2, 3, 5})
    for (const auto* shape : {&pentagon, &arms}) {
      std::vector<std::uint16_t> weights(static_cast<std::size_t>(n * n));
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
          weights[static_cast<std::size_t>(i * n + j)] = static_cast<std::uint16_t>(100 + 37 * i + 11 * j);
      EdgeTablePtr table = Polygon(*shape, n, 1);
      std::map<std::pair<int, int>, int> expected;
      for (int r = 0; r < table->rowCount; ++r) {
        const EdgeRow& row = table->rows[r];
        int covered = 0;
        for (int i = 0; i + 1 < row.count; i += 2) {
          const int start = std::max(covered, static_cast<int>(std::rint(row.crossings[i].x - 0.49)));
          const int end = std::min(table->GetWidth(), static_cast<int>(std::rint(row.crossings[i + 1].x)));
          for (int x = start; x < end; ++x)
            expected[{(table->left + x) / n, (table->top + r) / n}] +=
                weights[static_cast<std::size_t>(r % n * n + x % n)];
          covered = std::max(covered, end);
        }
      }
      int full = 0;
      for (const std::uint16_t w : weights)
        full += w;
      int fullPixels = 0;
      for (auto& [at, value] : expected) {
        fullPixels += value == full;
        value >>= 8;
      }
      EXPECT_GT(fullPixels, 100) << n;

      CoverageMap map;
      ASSERT_TRUE(RenderTableWeighted(*table, map, weights.data()));
      for (const auto& [at, value] : expected)
        EXPECT_EQ(map.At(at.first, at.second), value) << n << " at " << at.first << ", " << at.second;
      for (const auto& [at, value] : map.pixels)
        EXPECT_TRUE(value == 0 || expected.count(at)) << at.first << ", " << at.second;
    }
}

TEST(AntiAliasedRasterTest, FilterTypeOneAtOversamplingThreeKeepsTheSize)
{
  EdgeTablePtr table = Polygon(Square(4, 4, 20, 20), 3);
  CoverageMap map;
  ASSERT_TRUE(RenderEdgeTable(table.get(), map, kFilterTableCone));
  EXPECT_EQ(map.At(12, 12), 255);
  EXPECT_EQ(map.At(4, 12), map.At(19, 12));
  EXPECT_EQ(map.At(2, 12), 0);
  EXPECT_EQ(map.At(21, 12), 0);
  EXPECT_NEAR(map.Sum() / 255.0, 256, 3);
}

TEST(AntiAliasedRasterTest, EveryFilterCoversTheArea)
{
  // A square with fractional edges: every renderer keeps the area within
  // what its sampling can resolve (a quarter pixel at oversampling 2 along
  // the outline, lighter edge sub-samples for the cone and the Gaussian).
  for (int filter : {kFilterBoxCount, kFilterTableCone, kFilterGaussian, kFilterCone})
    for (int oversampling : {2, 3, 4, 8, 16}) {
      EdgeTablePtr table = Polygon(Square(3.25, 2.5, 23.75, 17.5), oversampling);
      CoverageMap map;
      ASSERT_TRUE(RenderEdgeTable(table.get(), map, filter));
      EXPECT_NEAR(map.Sum() / 255.0, 20.5 * 15, 0.03 * 20.5 * 15) << filter << " at " << oversampling;
      EXPECT_EQ(map.At(10, 10), 255);
    }
}

TEST(AntiAliasedRasterTest, FillRules)
{
  // A square inside a square, both wound the same way: the hole is filled by
  // the winding rule and empty by the even-odd rule.
  const std::vector<DPoint> both = Square(0, 0, 30, 30);
  const std::vector<DPoint> inner = Square(10, 10, 20, 20);
  EdgeTablePtr table(CreateEdgeTable(RECT{0, 0, 90, 90}, 0, 3, false));
  for (const auto* ring : {&both, &inner})
    for (std::size_t i = 0; i < ring->size(); ++i) {
      const DPoint a = (*ring)[i];
      const DPoint b = (*ring)[(i + 1) % ring->size()];
      AddPolygonEdge(*table, {a.x * 3, a.y * 3}, {b.x * 3, b.y * 3}, 0, 90);
    }
  for (int filter : {kFilterBoxCount, kFilterCone, kFilterGaussian}) {
    for (int rule : {0, 1}) {
      table->fillRule = rule;
      CoverageMap map;
      RenderEdgeTable(table.get(), map, filter);
      EXPECT_EQ(map.At(15, 15), rule == 0 ? 255 : 0) << filter;
      EXPECT_EQ(map.At(5, 5), 255);
    }
  }
}

// Hands every span on one call at a time, so that a renderer cannot write
// the rows itself.
class CallsOnly final : public SpanSink {
public:
  explicit CallsOnly(SpanSink& to) : to_(to) {}
  void PaintSolidSpan(int x, int y, int coverage, int count) override { to_.PaintSolidSpan(x, y, coverage, count); }
  void PaintCoverageSpan(int x, int y, const std::uint8_t* coverage, int count) override
  {
    to_.PaintCoverageSpan(x, y, coverage, count);
  }

private:
  SpanSink& to_;
};

TEST(AntiAliasedRasterTest, RowsWrittenDirectlyEqualSpansPaintedOneByOne)
{
  // A five-pointed star wide enough for fully covered stretches, over a
  // patterned image, clipped in no way and cut on each side; rows the clip
  // cuts go through the painter's calls.
  const std::vector<DPoint> star = StarPoints(5, 31, 13, {32.3, 32.6});
  const RECT clips[] = {{0, 0, 64, 64}, {9, 0, 64, 64}, {0, 11, 64, 64}, {0, 0, 50, 64}, {0, 0, 64, 40}};
  using PainterPtr = std::unique_ptr<SpanPainter, SpanPainterReleaser>;
  for (std::int32_t format : {PixelFormat::PremultipliedBgra32, PixelFormat::Bgr24})
    for (std::uint32_t color : {0xFF2080C0u, 0x80C04010u})
      for (std::uint8_t opacity : {std::uint8_t{255}, std::uint8_t{99}})
        for (const RECT& clip : clips)
          for (int oversampling : {3, 4}) {
            EdgeTablePtr table = Polygon(star, oversampling);
            Image direct = imaging_test::PatternImage(format, 64, 64);
            Image byCalls = imaging_test::PatternImage(format, 64, 64);
            for (Image* target : {&direct, &byCalls}) {
              PainterPtr painter(NewSolidPainter(color));
              PainterParams params;
              params.target = target;
              params.deviceRect = RECT{0, 0, 64, 64};
              params.deviceClip = clip;
              ASSERT_TRUE(painter->Begin(params));
              painter->SetOpacity(opacity);
              DirectSpanRows rows;
              ASSERT_TRUE(painter->GetDirectRows(&rows)) << "every case here paints rows in memory";
              const int filter = oversampling == 4 ? kFilterTableCone : kFilterBoxCount;
              if (target == &direct) {
                EXPECT_TRUE(RenderEdgeTable(table.get(), *painter, filter));
              } else {
                CallsOnly calls(*painter);
                EXPECT_TRUE(RenderEdgeTable(table.get(), calls, filter));
              }
              painter->End();
            }
            EXPECT_EQ(imaging_test::PixelBytes(direct), imaging_test::PixelBytes(byCalls))
                << format << " " << std::hex << color << std::dec << " " << int{opacity} << " " << clip.left << ","
                << clip.top << "," << clip.right << "," << clip.bottom << " at " << oversampling;
          }
}

TEST(AntiAliasedRasterTest, WildCrossingsStayInsideTheTable)
{
  EdgeTablePtr table(CreateEdgeTable(RECT{0, 0, 12, 12}, 0, 4, false));
  const double wild[] = {-1e300, std::numeric_limits<double>::quiet_NaN(), 1e300,
                         5.5,    std::numeric_limits<double>::infinity(),  -3};
  for (int r = 0; r < 12; ++r)
    for (int i = 0; i < 3; ++i)
      AddCrossing(table->rows[r], (r + i) % 2, wild[(r + i) % 6]);
  for (int filter : {0, 1, 4, 5})
    for (int rule : {0, 1}) {
      table->fillRule = rule;
      CoverageMap map;
      ASSERT_TRUE(RenderEdgeTable(table.get(), map, filter));
      for (const auto& [at, value] : map.pixels) {
        EXPECT_GE(at.first, 0);
        EXPECT_LE(at.first, 3 + 1) << "one column beyond at most";
        EXPECT_LE(value, 255);
      }
    }
}

TEST(AntiAliasedRasterTest, ConeTableFirstUseFromTwoThreads)
{
  // Whichever thread comes first builds the table; both read it whole.
  int results[2] = {0, 0};
  std::thread a([&] { results[0] = GetConeFilterSpread(1, 2); });
  std::thread b([&] { results[1] = GetConeFilterSpread(1, 2); });
  a.join();
  b.join();
  EXPECT_EQ(results[0], results[1]);
  EXPECT_GT(results[0], 0);
}

} // namespace
