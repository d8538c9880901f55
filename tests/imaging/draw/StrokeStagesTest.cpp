/*
 * Checks the stages that turn a path into the outline of its stroke, or reshape it, by draining
 * their items and comparing kinds, points and extents. A path iterator or a list of fixed items
 * feeds a stage, and reading the last stage pulls items through the chain. Pens whose caps differ
 * in length show which cap an end received. Further tests cover thin pens, a projective transform,
 * bending along a guide and dropping figures. Some sources are read more than once, which requires
 * a new reading to start at the first item.
 */
#include "imaging/draw/StrokeStages.h"
#include "imaging/draw/AntiAliasedRaster.h"
#include "imaging/draw/BezierCurves.h"
#include "imaging/draw/CoverageRegion.h"
#include "imaging/draw/CurveFlattening.h"
#include "imaging/draw/Path.h"
#include "imaging/draw/PathStages.h"
#include "imaging/draw/RasterParams.h"

#include "DrawRenderSupport.h"
#include "DrawTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using draw_test::CoverageMap;
using draw_test::Describe;
using draw_test::Drain;
using draw_test::PathPtr;
using draw_test::SourcePtr;

// Replays fixed items, with a figure count of its own.
class ItemSource final : public PathSource, public FigureInfo {
public:
  // The figure count is given apart from the items, so a test can use ordinals the count does not
  // cover.
  ItemSource(std::vector<PathItem> items, int figures) : items_(std::move(items)), figures_(figures) {}
  bool Reset() override
  {
    position_ = 0;
    return true;
  }
  bool NextBatch(const PathItem** items, int* count) override
  {
    // Hands out one item per batch, so a stage has to carry its state from batch to batch. The
    // pointer leads into items_, which does not change after construction and so stays valid
    // between calls. At the end the outputs are cleared and the result is false.
    if (position_ >= items_.size()) {
      *items = nullptr;
      *count = 0;
      return false;
    }
    *items = &items_[position_++];
    *count = 1;
    return true;
  }
  bool IsEmpty() const override { return items_.empty(); }
  // The source is its own figure info, so the pointer is good for as long as the source lives.
  const FigureInfo* GetFigureInfo() const override { return this; }
  int GetFigureCount() const override { return figures_; }
  bool IsFigureClosed(int) const override { return false; }
  // Marks the second figure as the one a filter should drop.
  bool SkipFigure(int ordinal) const override { return ordinal == 1; }

private:
  std::vector<PathItem> items_;
  // Index of the next item to hand out; equal to the item count once the source is exhausted.
  std::size_t position_ = 0;
  int figures_;
};

// Sets the end point but no control points. That is enough even for the cubic in PiecesFromItems,
// where no output is expected.
PathItem Item(std::int32_t kind, double x, double y, std::int32_t figure = 0)
{
  PathItem item;
  item.kind = kind;
  item.end = DPoint{x, y};
  item.figure = figure;
  return item;
}

// Square caps whose length along the piece tells the cap entry: entry e
// reaches (e + 1) x h beyond its end.
PenState EntryPen(double width)
{
  PenState pen;
  pen.width = width;
  pen.joinKind = 2;
  // The extra 0.001 carries each cap just past a whole multiple of the half width h; the extent
  // checks allow 0.01 and absorb it.
  for (int e = 0; e < PenState::kCapEntries; ++e)
    pen.caps[e] = CapEntry{1, e + 1.0 + 1e-3, 1.0};
  return pen;
}

// The x extent of each outline piece (each starts with a move).
std::vector<std::pair<double, double>> PieceExtents(const std::vector<PathItem>& items)
{
  std::vector<std::pair<double, double>> extents;
  for (const PathItem& item : items) {
    // Opens a new piece with an empty extent at the start point, which later items widen.
    if (item.kind == kPathMove)
      extents.push_back({item.end.x, item.end.x});
    // The point of a close is not counted, and items ahead of the first move have no piece to
    // widen.
    if (item.kind == kPathClose || extents.empty())
      continue;
    // End points alone are measured; a curve bulging beyond its ends would go unnoticed.
    extents.back().first = std::min(extents.back().first, item.end.x);
    extents.back().second = std::max(extents.back().second, item.end.x);
  }
  return extents;
}

TEST(StrokeStagesTest, DashPiecesGetTheirCapEntries)
{
  PathPtr line(NewPath());
  line->MoveTo({0, 0}, nullptr);
  line->LineTo({30, 0}, nullptr);
  PenState pen = EntryPen(1);
  // Six on and six off along 30 units leave dashes at 0 to 6, 12 to 18 and 24 to 30.
  const double dashes[2] = {6, 6};
  pen.SetDashes(dashes, 2, 0);
  // Locals are destroyed in reverse order, so the iterator declared here outlives the stroke that
  // reads from it.
  SourcePtr iterator(NewPathIterator(line.get()));
  SourcePtr stroke(CreateStrokeSource(iterator.get(), 1, pen, nullptr, 0.05, 3, false));
  ASSERT_TRUE(stroke);
  const auto extents = PieceExtents(Drain(stroke.get()));
  // h = 0.5: entry e reaches (e + 1) / 2 beyond an end.
  const std::vector<std::pair<double, double>> expected = {{-0.5, 8}, {10.5, 20}, {22.5, 31}};
  // The line's own start uses entry 0 (0 - 0.5) and its end entry 1 (30 + 1). Ends made by the
  // dash pattern use entry 2 at a start (12 - 1.5 = 10.5) and entry 3 at an end (6 + 2 = 8).
  ASSERT_EQ(extents.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(extents[i].first, expected[i].first, 0.01) << i;
    EXPECT_NEAR(extents[i].second, expected[i].second, 0.01) << i;
  }
}

TEST(StrokeStagesTest, ClosedRectangleIsOneClosedPiece)
{
  PathPtr rectangle(NewRectanglePath(0, 0, 10, 6));
  PenState pen = EntryPen(2);
  pen.joinKind = 0;
  SourcePtr iterator(NewPathIterator(rectangle.get()));
  SourcePtr stroke(CreateStrokeSource(iterator.get(), 1, pen, nullptr, 0.05, 3, false));
  const std::vector<PathItem> items = Drain(stroke.get());
  const std::string text = Describe(items);
  // The ring has two contours, each begun by a move, yet the piece carries a single close.
  EXPECT_EQ(std::count(text.begin(), text.end(), 'M'), 2) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), 'Z'), 1) << text;
  for (const PathItem& item : items)
    if (item.kind != kPathClose) {
      // Even the shortest cap would show here: with h = 1 entry 0 reaches 1.001, to x = -1.001,
      // which is outside the bound.
      EXPECT_GE(item.end.x, -1 - 1e-9) << "no cap reaches out: " << text;
      EXPECT_LE(item.end.x, 11 + 1e-9) << text;
    }
  // Filled: the ring of width 2 around the rectangle, 12 x 8 less 8 x 4.
  SourcePtr again(CreateStrokeSource(iterator.get(), 1, pen, nullptr, 0.05, 3, false));
  RasterParams params;
  CoverageRegionPtr region(BuildCoverageRegion(again.get(), kRegionStroke, &params, nullptr, nullptr, nullptr, true));
  ASSERT_TRUE(region);
  CoverageMap map;
  region->Render(map, kFilterBoxCount);
  // Full coverage is 255, so the sum divided by 255 is an area in pixels: 96 - 32 = 64.
  EXPECT_NEAR(map.Sum() / 255.0, 12 * 8 - 8 * 4, 0.5);
}

TEST(StrokeStagesTest, PiecesFromItems)
{
  // Width 2 makes h = 1, so a figure starts 1 early (entry 0) and ends 2 late (entry 1): the line
  // from 5 to 15 spans 4 to 17.
  const PenState pen = EntryPen(2);
  struct Case {
    std::vector<PathItem> items;
    std::string what;
    std::vector<std::pair<double, double>> extents;
  };
  // In the last case a straight line from 0 to 10 precedes the cubic, yet no piece is expected:
  // the stage wants flattened input and does not emit part of a figure that holds a curve.
  const Case cases[] = {
      {{Item(kPathMove, 0, 0), Item(kPathMove, 5, 5), Item(kPathLine, 15, 5)}, "a lone move adds nothing", {{4, 17}}},
      {{Item(kPathMove, 0, 0), Item(kPathClose, 0, 0), Item(kPathMove, 1, 1), Item(kPathLine, 9, 1)},
       "a close after one point, then the next figure",
       {{0, 11}}},
      // Ordinals the head did not count: first and last pieces of their own.
      {{Item(kPathMove, 0, 0, -3), Item(kPathLine, 10, 0, -3), Item(kPathMove, 20, 0, 7), Item(kPathLine, 30, 0, 7)},
       "ordinals out of range",
       {{-1, 12}, {19, 32}}},
      {{Item(kPathMove, 0, 0), Item(kPathLine, 10, 0), Item(kPathCubic, 20, 0), Item(kPathLine, 30, 0)},
       "curves end the stage",
       {}},
  };
  for (const Case& c : cases) {
    // No SourcePtr holds this source; it goes to the stage with true as the last argument, whereas
    // iterators held by a SourcePtr are passed with false.
    ItemSource* source = new ItemSource(c.items, 1);
    SourcePtr stage(CreateStrokeOutlineStage(source, pen, nullptr, 3, true));
    ASSERT_TRUE(stage);
    const auto extents = PieceExtents(Drain(stage.get()));
    // Has to stop the test on a mismatch, because the loop below indexes both lists by the same i.
    ASSERT_EQ(extents.size(), c.extents.size()) << c.what;
    for (std::size_t i = 0; i < extents.size(); ++i) {
      EXPECT_NEAR(extents[i].first, c.extents[i].first, 0.01) << c.what;
      EXPECT_NEAR(extents[i].second, c.extents[i].second, 0.01) << c.what;
    }
  }
}

TEST(StrokeStagesTest, ThinPensAtOversamplingOne)
{
  PathPtr line(NewPath());
  line->MoveTo({0, 0}, nullptr);
  line->LineTo({10, 0}, nullptr);
  PenState pen;
  pen.width = 0.3;
  // Oversampling 0 counts as 1. Both widen the pen of 0.3 to a full pixel, half of which lies
  // above the line at y = -0.5; at 3 the true half width of 0.15 is kept.
  for (int oversampling : {1, 0, 3}) {
    SourcePtr iterator(NewPathIterator(line.get()));
    SourcePtr stage(CreateStrokeOutlineStage(iterator.get(), pen, nullptr, oversampling, false));
    double top = 0;
    for (const PathItem& item : Drain(stage.get()))
      if (item.kind != kPathClose)
        top = std::min(top, item.end.y);
    EXPECT_NEAR(top, oversampling <= 1 ? -0.5 : -0.15, 1e-9) << oversampling;
  }
  // Through the whole chain a dash array keeps the pen off the hairline
  // path, and the outline is a pixel wide.
  PenState thinDashed;
  thinDashed.width = 0.3;
  const double longDashes[2] = {4, 2};
  thinDashed.SetDashes(longDashes, 2, 0);
  ASSERT_FALSE(IsThinStroke(thinDashed, nullptr, 1));
  SourcePtr iterator(NewPathIterator(line.get()));
  SourcePtr chain(CreateStrokeSource(iterator.get(), 1, thinDashed, nullptr, 0.05, 1, false));
  // The line lies at y = 0, so the largest y in the outline is half the pen's effective width.
  double bottom = 0;
  for (const PathItem& item : Drain(chain.get()))
    if (item.kind != kPathClose)
      bottom = std::max(bottom, item.end.y);
  EXPECT_NEAR(bottom, 0.5, 1e-9);

  // Doubles the pen's width on the device, unless the pen is measured in device units.
  Matrix3 scale;
  MatrixSetIdentity(&scale);
  MatrixScale(&scale, 2, 2);
  PenState dashed;
  const double pattern[2] = {3, 1};
  dashed.SetDashes(pattern, 2, 0);
  PenState device;
  device.deviceUnits = true;
  PenState wide;
  wide.width = 1.5;
  struct Case {
    const PenState* pen;
    const Matrix3* matrix;
    int oversampling;
    bool thin;
  };
  const PenState plain;
  // A stroke counts as thin when it is narrow on the device, undashed and drawn at oversampling 1
  // or 0. Scaling by 2 ends that for the plain pen but not for the one in device units;
  // oversampling 3, a dash pattern or a width of 1.5 ends it as well.
  for (const Case& c : {Case{&plain, nullptr, 1, true}, Case{&plain, &scale, 1, false}, Case{&device, &scale, 1, true},
                        Case{&plain, nullptr, 3, false}, Case{&plain, nullptr, 0, true},
                        Case{&dashed, nullptr, 1, false}, Case{&wide, nullptr, 1, false}})
    EXPECT_EQ(IsThinStroke(*c.pen, c.matrix, c.oversampling), c.thin);
}

TEST(StrokeStagesTest, ThinStrokesTakeTheHairlinePath)
{
  PathPtr line(NewRectanglePath(0, 0, 10, 10));
  SourcePtr iterator(NewPathIterator(line.get()));
  // A default pen without a matrix at oversampling 1 passes IsThinStroke, so no outline is built
  // and the points stay on the path instead of half a width beside it.
  PenState pen;
  SourcePtr hairline(CreateStrokeSource(iterator.get(), 3, pen, nullptr, 0.05, 1, false));
  // The flattened path itself, unchanged: a move, four lines, a close.
  EXPECT_EQ(Describe(Drain(hairline.get())), "M0,0 L10,0 L10,10 L0,10 L0,0 Z");
}

TEST(StrokeStagesTest, TransformStageMapsArcsAsCubics)
{
  PathPtr arc(NewPath());
  arc->MoveTo({0, 0}, nullptr);
  // Radii of 5 over a chord of 10 make half a circle, which is expected to become two cubics.
  arc->ArcTo({5, 5}, 0, false, true, {10, 0}, nullptr);
  Matrix3 perspective;
  MatrixSetIdentity(&perspective);
  perspective.m[6] = 0.01; // a projective term: points are divided by w
  perspective.m[2] = 3;
  SourcePtr iterator(NewPathIterator(arc.get()));
  SourcePtr stage(CreateTransformStage(iterator.get(), &perspective, false));
  const std::vector<PathItem> items = Drain(stage.get());
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].kind, kPathCubic);
  EXPECT_EQ(items[2].kind, kPathCubic);

  DPoint expected[kArcToCubicsMaxPoints];
  double start = 0;
  double sweep = 0;
  Matrix3 arcMatrix;
  ASSERT_TRUE(ArcCenterFromEndpoints({0, 0}, {10, 0}, {5, 5}, 0, false, true, &start, &sweep, &arcMatrix));
  // Two cubics take 1 + 2 x 3 = 7 points. Point 0 is the start, which the stage delivers as its
  // move, so the comparison begins at point 1.
  ASSERT_EQ(ArcToCubics(expected, start, sweep, &arcMatrix), 2);
  for (int i = 1; i < 7; ++i)
    MatrixTransformPoint(&perspective, &expected[i]);
  const DPoint got[6] = {items[1].first, items[1].second, items[1].end, items[2].first, items[2].second, items[2].end};
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(got[i].x, expected[i + 1].x, 1e-9) << i;
    EXPECT_NEAR(got[i].y, expected[i + 1].y, 1e-9) << i;
  }
  DPoint end{10, 0};
  MatrixTransformPoint(&perspective, &end);
  EXPECT_NEAR(items[2].end.x, end.x, 1e-9);
  // Without the divide the end would lie at 10 + 3 = 13. Here w is 1 + 0.01 x 10 = 1.1, which
  // gives about 11.82.
  EXPECT_NE(end.x, 13.0) << "the divide took place";
}

class XAxis final : public PathGuide {
public:
  // The point at a distance x, moved by y along the normal, is (x, y) again, so bending along this
  // guide should reproduce the input shape.
  void PointAndNormal(double distance, DPoint* point, DPoint* normal) const override
  {
    *point = DPoint{distance, 0};
    *normal = DPoint{0, 1};
  }
};

std::vector<DPoint> Flattened(PathSource* source)
{
  // The recorded points of moves and lines are joined into one polyline, without marking where a
  // figure begins.
  draw_test::RecordingVisitor visitor;
  WalkPathSource(source, visitor, nullptr);
  std::vector<DPoint> points;
  for (const auto& call : visitor.calls)
    points.push_back({call.x, call.y});
  return points;
}

TEST(StrokeStagesTest, CurveFitAlongTheXAxisKeepsTheShape)
{
  PathPtr path(NewPath());
  path->MoveTo({0, 0}, nullptr);
  path->CubicTo({10, 20}, {30, -20}, {40, 5}, nullptr);
  path->LineTo({50, 5}, nullptr);
  path->QuadTo({60, 15}, {70, 0}, nullptr);
  path->ArcTo({5, 5}, 0, false, true, {80, 0}, nullptr);
  XAxis guide;
  SourcePtr input(NewPathIterator(path.get()));
  SourcePtr fitted(CreateCurveFitStage(input.get(), guide, nullptr, false));
  const std::vector<PathItem> items = Drain(fitted.get());
  ASSERT_FALSE(items.empty());
  // Lines come out as cubics too, since a straight line may have to bend with a guide; just the
  // leading move is exempt.
  for (std::size_t i = 1; i < items.size(); ++i)
    EXPECT_EQ(items[i].kind, kPathCubic);
  // Shows that the fit runs to the end of the path; the distance check below would also accept a
  // shortened curve.
  EXPECT_NEAR(items.back().end.x, 80, 1e-6);
  // The fitted stage reads from this same input, so the two are walked one after the other and
  // never interleaved.
  const std::vector<DPoint> original = Flattened(input.get());
  const std::vector<DPoint> bent = Flattened(fitted.get());
  for (const DPoint& p : bent) {
    double nearest = std::numeric_limits<double>::max();
    for (std::size_t i = 1; i < original.size(); ++i) {
      const DPoint a = original[i - 1];
      const DPoint b = original[i];
      const double dx = b.x - a.x;
      const double dy = b.y - a.y;
      // Projects p onto the segment and clamps to its ends. The floor of 1e-12 avoids dividing by
      // zero when two points coincide; t is then 0 and the distance is taken to a.
      const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / std::max(1e-12, dx * dx + dy * dy), 0.0, 1.0);
      nearest = std::min(nearest, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
    }
    // The fit is approximate and both sides are flattened, so closeness is asked for, not
    // equality.
    EXPECT_LT(nearest, 0.35) << p.x << ", " << p.y;
  }
}

TEST(StrokeStagesTest, FigureFilter)
{
  // Three figures of one line each, numbered 0 to 2; the source asks for number 1 to be skipped.
  std::vector<PathItem> items = {Item(kPathMove, 0, 0, 0), Item(kPathLine, 1, 0, 0), Item(kPathMove, 5, 5, 1),
                                 Item(kPathLine, 6, 5, 1), Item(kPathMove, 9, 9, 2), Item(kPathLine, 9, 8, 2)};
  ItemSource* source = new ItemSource(items, 3);
  SourcePtr owner(source);
  SourcePtr same(CreateFigureFilterStage(source, false));
  // With false there is nothing to filter, and the source itself comes back instead of a wrapper.
  EXPECT_EQ(same.get(), source);
  SourcePtr filtered(CreateFigureFilterStage(source, true));
  ASSERT_NE(filtered.get(), source);
  // The move of the skipped figure has to go along with its line, or a stray M5,5 would remain.
  EXPECT_EQ(Describe(Drain(filtered.get())), "M0,0 L1,0 M9,9 L9,8");
}

} // namespace
