// The anti-aliased pictures of the drawing engine: golden 64 x 64 fills and
// strokes compared within one level a channel, and look/draw2.png with every
// filter, fill rule, join, cap kind, dashes and thin strokes, for people to
// open and judge. No fonts are drawn.
#include "imaging/core/PngFile.h"
#include "imaging/draw/AntiAliasedRaster.h"
#include "imaging/draw/CoverageRegion.h"
#include "imaging/draw/StrokeStages.h"

#include "../ImagingTestSupport.h"
#include "DrawRenderSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using draw_test::PainterPtr;
using draw_test::PathPtr;
using draw_test::SourcePtr;

// The filters as the pictures show them; the weighted box is reached only
// through its renderer.
struct Filter {
  // The name becomes part of the golden file's name, so renaming a filter means renaming its
  // pictures too.
  const char* name;
  std::int32_t type; // -1: the weighted box
  std::int32_t oversampling;
};
// The order matters: DrawFillRules takes entry 0 as its plain box. The six entries also fill the
// sheet's width, at 205 pixels a column from x = 10, so a seventh would fall outside it. The last
// two share a filter and differ only in oversampling, 4 against 3.
constexpr Filter kFilters[] = {
    {"box", kFilterBoxCount, 3},
    {"weighted_box", -1, 3},
    {"cone", kFilterCone, 3},
    {"gaussian", kFilterGaussian, 3},
    {"table_cone", kFilterTableCone, 4},
    {"type1_at_3", kFilterTableCone, 3},
};

// The painter must be begun on the whole image before spans reach it, and ended afterwards. A
// failed assertion leaves only this helper; the calling test goes on.
void PaintRegion(Image& canvas, const CoverageRegion& region, std::int32_t filter, std::uint32_t color)
{
  PainterPtr painter(NewSolidPainter(color));
  ASSERT_TRUE(painter->Begin(draw_test::WholeImage(canvas)));
  if (filter < 0) {
    // The weighted box works on the edge table directly, which only an edge list region has. A
    // negative filter may therefore be passed only with a region of that kind.
    const auto& edges = static_cast<const EdgeListRegion&>(region);
    RenderTableWithKernel(*edges.GetTable(), *painter, nullptr, 0);
  } else {
    region.Render(*painter, filter);
  }
  painter->End();
}

void FillPath(Image& canvas, const Path* path, const Filter& filter, int fillRule, std::uint32_t color)
{
  RasterParams params;
  params.oversampling = filter.oversampling;
  params.fillRule = fillRule;
  SourcePtr iterator(NewPathIterator(path));
  // The clip names the last column and row, 63 for a 64-pixel canvas, and not the size.
  const RECT clip{0, 0, canvas.GetWidth() - 1, canvas.GetHeight() - 1};
  CoverageRegionPtr region(BuildCoverageRegion(iterator.get(), kRegionFill, &params, &clip, nullptr, nullptr, true));
  ASSERT_TRUE(region);
  PaintRegion(canvas, *region, filter.type, color);
}

// A stroke as the drawing context makes it: thin strokes on the hairline
// path, others outlined and filled with the winding rule.
void StrokePath(Image& canvas, const Path* path, const PenState& pen, const Matrix3* matrix, int oversampling,
                std::uint32_t color)
{
  RasterParams params;
  params.oversampling = oversampling;
  // The decision is taken once and used for both the stroke source and the region, which must
  // agree on the kind. It depends on the oversampling as well as on the pen and matrix.
  const bool thin = IsThinStroke(pen, matrix, oversampling);
  // The stroke source is made over this iterator, so the iterator has to stay alive until the
  // region is built. Being declared first, it is also released last.
  SourcePtr iterator(NewPathIterator(path));
  SourcePtr stroke(CreateStrokeSource(iterator.get(), thin ? kRegionHairline : kRegionStroke, pen, matrix, 0.05,
                                      oversampling, false));
  ASSERT_TRUE(stroke);
  const RECT clip{0, 0, canvas.GetWidth() - 1, canvas.GetHeight() - 1};
  CoverageRegionPtr region(
      BuildCoverageRegion(stroke.get(), thin ? kRegionHairline : kRegionStroke, &params, &clip, matrix, nullptr, true));
  ASSERT_TRUE(region);
  PaintRegion(canvas, *region, kFilterBoxCount, color);
}

// At least one point is needed, since the first is read without a check. Passing close as false
// leaves two free ends, which is what the cap pictures need.
PathPtr Polygon(const std::vector<DPoint>& points, bool close = true)
{
  PathPtr path(NewPath());
  path->MoveTo(points[0], nullptr);
  for (std::size_t i = 1; i < points.size(); ++i)
    path->LineTo(points[i], nullptr);
  if (close)
    path->Close(nullptr);
  return path;
}

// The corner radius is half the square's side, so the rounded corners meet and no straight edge is
// left.
PathPtr CirclePath(double cx, double cy, double r)
{
  return PathPtr(NewRoundedRectPath(cx - r, cy - r, cx + r, cy + r, r, r));
}

PathPtr StarPath(double cx, double cy, double r)
{
  return Polygon(draw_test::Star(cx, cy, r));
}

// An open line with two inner corners of different sharpness, so one shape shows both joins and
// end caps. For (6, 4, 52, 13) the points are (6, 17), (21.6, 4), (34.6, 14.4) and (58, 5.3).
PathPtr Zigzag(double x, double y, double w, double h)
{
  return Polygon({{x, y + h}, {x + w * 0.3, y}, {x + w * 0.55, y + h * 0.8}, {x + w, y + h * 0.1}}, false);
}

// All cap entries get the same kind and scales; a caller that wants other dash caps overwrites
// single entries afterwards.
PenState CapPen(int kind, double a, double b, double width)
{
  PenState pen;
  pen.width = width;
  for (CapEntry& e : pen.caps)
    e = CapEntry{kind, a, b};
  return pen;
}

// ---------------------------------------------------------------------------
// Golden pictures

void CompareWithGolden(Image& picture, const std::string& name)
{
  // The last argument is the allowed difference, one level a channel.
  draw_test::CompareWithGolden(picture, "draw2/" + name, 1);
}

Image White(int width, int height)
{
  return imaging_test::Uniform(PixelFormat::Bgr24, width, height, {255, 255, 255});
}

TEST(DrawLook2Test, GoldenFills)
{
  for (const Filter& filter : kFilters) {
    Image circle = White(64, 64);
    // The centre and radius are off the pixel grid on purpose: the circle runs from 4.4 to 59.0
    // across, so its four extremes meet the pixels at different offsets while it still fits in 64.
    PathPtr c = CirclePath(31.7, 32.2, 27.3);
    FillPath(circle, c.get(), filter, 0, 0xFF804020);
    CompareWithGolden(circle, std::string("circle_") + filter.name);
    Image star = White(64, 64);
    PathPtr s = StarPath(32.3, 33.1, 30);
    FillPath(star, s.get(), filter, 0, 0xFF206020);
    CompareWithGolden(star, std::string("star_") + filter.name);
  }
}

TEST(DrawLook2Test, GoldenStrokes)
{
  Image joins = White(64, 64);
  for (int join = 0; join < 3; ++join) {
    PenState pen = CapPen(0, 1, 1, 5);
    pen.joinKind = join;
    // The three strokes start 20 rows apart, at 4, 24 and 44, and each is 13 high, so the last
    // ends near row 57.
    PathPtr zigzag = Zigzag(6, 4 + join * 20, 52, 13);
    StrokePath(joins, zigzag.get(), pen, nullptr, 3, 0xFF2040A0);
  }
  CompareWithGolden(joins, "stroke_joins");
  for (int half = 0; half < 2; ++half) {
    Image caps = White(64, 64);
    for (int i = 0; i < 7; ++i) {
      // Fourteen kinds are split over two pictures of seven: half 1 with i = 6 gives kind 13,
      // drawn at row 5 + 6 * 9 = 59.
      const int kind = half * 7 + i;
      PathPtr piece = Polygon({{14, 5 + i * 9.0}, {40, 5 + i * 9.0}}, false);
      StrokePath(caps, piece.get(), CapPen(kind, 1, 1, 3), nullptr, 3, 0xFF000000);
    }
    CompareWithGolden(caps, "stroke_caps_" + std::to_string(half));
  }
}

// ---------------------------------------------------------------------------
// look/draw2.png

constexpr int kWidth = 1240;
// The lowest drawing is the second row of caps, which ends at 780 + 110 + 60 = 950, plus the cap
// itself.
constexpr int kHeight = 1000;

// Rows 1 and 2: circle and star at 20 and 200 px with each filter.
void DrawFilters(Image& canvas)
{
  for (std::size_t f = 0; f < std::size(kFilters); ++f) {
    const double x = 10 + f * 205;
    PathPtr big = CirclePath(x + 100, 110, 100);
    FillPath(canvas, big.get(), kFilters[f], 0, 0xFF804020);
    PathPtr small = CirclePath(x + 30, 240, 10);
    FillPath(canvas, small.get(), kFilters[f], 0, 0xFF804020);
    PathPtr bigStar = StarPath(x + 100, 365, 100);
    FillPath(canvas, bigStar.get(), kFilters[f], 0, 0xFF206020);
    PathPtr smallStar = StarPath(x + 60, 240, 10);
    FillPath(canvas, smallStar.get(), kFilters[f], 0, 0xFF206020);
  }
}

// Row 3: both fill rules on the star and on rings whose hole is wound the
// same way and reversed.
void DrawFillRules(Image& canvas)
{
  const Filter box = kFilters[0];
  for (int rule = 0; rule < 2; ++rule) {
    const double x = 10 + rule * 420;
    PathPtr star = StarPath(x + 60, 540, 60);
    FillPath(canvas, star.get(), box, rule, 0xFF206020);
    for (int reversed = 0; reversed < 2; ++reversed) {
      PathPtr ring = CirclePath(x + 190 + reversed * 130, 540, 60);
      // The hole is a second figure in the same path. Under an even-odd rule both rings show it;
      // under a winding rule only the reversed one does, because the same direction adds up
      // instead of cancelling.
      std::vector<DPoint> hole = draw_test::Circle(x + 190 + reversed * 130, 540, 30, 64);
      if (reversed)
        std::reverse(hole.begin(), hole.end());
      ring->MoveTo(hole[0], nullptr);
      for (std::size_t i = 1; i < hole.size(); ++i)
        ring->LineTo(hole[i], nullptr);
      ring->Close(nullptr);
      FillPath(canvas, ring.get(), box, rule, 0xFF3050D0);
    }
  }
}

// Row 4: joins (the last miter past its limit), a dashed stroke with dash
// caps, a closed rectangle, thin strokes on the hairline path.
void DrawStrokes(Image& canvas)
{
  for (int join = 0; join < 4; ++join) {
    PenState pen = CapPen(0, 1, 1, 12);
    pen.joinKind = join == 3 ? 0 : join;
    // Measured as miter length over pen width, this zigzag's corners come to about 2.3 and 1.7.
    // Both are within 8 and past 1.5, so the fourth drawing shows the limit at work on each
    // corner.
    pen.miterLimit = join == 3 ? 1.5 : 8;
    PathPtr zigzag = Zigzag(10 + join * 160, 630, 140, 90);
    StrokePath(canvas, zigzag.get(), pen, nullptr, 3, 0xFF2040A0);
  }
  PenState dashed = CapPen(2, 1, 1, 8);
  // Entries 2 and 3 shape the ends of the dashes, while 0 and 1 keep kind 2 for the ends of the
  // line.
  dashed.caps[2] = CapEntry{3, 1, 1};
  dashed.caps[3] = CapEntry{1, 1, 1};
  const double pattern[2] = {30, 15};
  dashed.SetDashes(pattern, 2, 0);
  PathPtr wave = Zigzag(660, 630, 200, 90);
  StrokePath(canvas, wave.get(), dashed, nullptr, 3, 0xFF800080);
  PathPtr rectangle(NewRectanglePath(890, 640, 1010, 720));
  StrokePath(canvas, rectangle.get(), CapPen(0, 1, 1, 10), nullptr, 3, 0xFF008080);
  PenState thin;
  for (int i = 0; i < 8; ++i) {
    // The tops are 3 pixels apart and the bottoms 22, so the slope flattens from 20 across to 153
    // across over 90 rows. Hairlines are judged at many angles this way.
    PathPtr line = Polygon({{1040.0 + i * 3, 630}, {1060.0 + i * 22, 720}}, false);
    StrokePath(canvas, line.get(), thin, nullptr, 1, 0xFF000000);
  }
}

// Rows 5 and 6: the fourteen caps at scales 1 and (2, 1).
void DrawCaps(Image& canvas)
{
  for (int scale = 0; scale < 2; ++scale)
    for (int kind = 0; kind < 14; ++kind) {
      // The last piece starts at 30 + 13 * 85 = 1135 and ends 30 further right, inside the 1240
      // columns.
      const double x = 30 + kind * 85;
      const double y = 780 + scale * 110;
      PathPtr piece = Polygon({{x, y + 60}, {x + 30, y + 20}}, false);
      StrokePath(canvas, piece.get(), CapPen(kind, scale ? 2 : 1, 1, 10), nullptr, 3, 0xFF000000);
    }
}

// Nothing is compared here: the test fails only if a drawing step or the saving fails, and the
// look of the sheet is left to the eye.
TEST(DrawLook2Test, WritesDraw2)
{
  Image canvas = White(kWidth, kHeight);
  DrawFilters(canvas);
  DrawFillRules(canvas);
  DrawStrokes(canvas);
  DrawCaps(canvas);

  const std::filesystem::path folder = QUILLIX_LOOK_DIR;
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "draw2.png").string();
  ASSERT_EQ(SavePngFile(nullptr, path.c_str(), canvas, false).GetCode(), 0u);
  EXPECT_TRUE(std::filesystem::exists(path));
}

} // namespace
