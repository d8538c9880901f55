// Small drawing helpers for the tests that paint whole pictures: aliased
// polygons, hairline paths and brush-filled rectangles through the engine's
// own pieces, and the comparison with golden pictures.
#pragma once

#include "imaging/core/Image.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/PngFile.h"
#include "imaging/draw/EdgeTable.h"
#include "imaging/draw/Path.h"
#include "imaging/draw/PathSource.h"
#include "imaging/draw/PathStages.h"
#include "imaging/draw/RasterParams.h"
#include "imaging/draw/SpanPainter.h"

#include "../ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace draw_test {

using PainterPtr = std::unique_ptr<SpanPainter, SpanPainterReleaser>;
using PathPtr = std::unique_ptr<Path, PathReleaser>;
using SourcePtr = std::unique_ptr<PathSource, PathSourceReleaser>;

inline PainterParams WholeImage(Image& target)
{
  PainterParams params;
  params.target = &target;
  params.deviceRect = RECT{0, 0, target.GetWidth(), target.GetHeight()};
  params.deviceClip = params.deviceRect;
  params.viewport = params.deviceRect;
  return params;
}

inline std::vector<DPoint> Star(double cx, double cy, double radius)
{
  std::vector<DPoint> star;
  for (int i = 0; i < 5; ++i) {
    const double a = -M_PI / 2 + i * 4 * M_PI / 5;
    star.push_back(DPoint{cx + radius * std::cos(a), cy + radius * std::sin(a)});
  }
  return star;
}

inline std::vector<DPoint> Circle(double cx, double cy, double radius, int sides)
{
  std::vector<DPoint> circle;
  for (int i = 0; i < sides; ++i) {
    const double a = 2 * M_PI * i / sides;
    circle.push_back(DPoint{cx + radius * std::cos(a), cy + radius * std::sin(a)});
  }
  return circle;
}

inline void FillAliased(SpanPainter& painter, Image& target, const std::vector<DPoint>& polygon, int fillRule)
{
  EdgeTablePtr table(ScanConvertPolygon(polygon.data(), static_cast<int>(polygon.size()), nullptr, fillRule, 1, true));
  ASSERT_TRUE(table);
  ASSERT_TRUE(painter.Begin(WholeImage(target)));
  RenderAliasedTable(*table, painter);
  painter.End();
}

inline void FillAliased(Image& target, const std::vector<DPoint>& polygon, int fillRule, std::uint32_t color)
{
  PainterPtr painter(NewSolidPainter(color));
  FillAliased(*painter, target, polygon, fillRule);
}

// The source's items as hairlines, through a flatten stage and, for a pen
// with dashes, a dash stage.
inline void DrawHairlines(Image& target, PathSource* source, const PenState* pen, std::uint32_t color)
{
  RasterParams params;
  params.oversampling = 1;
  EdgeTable* raw = nullptr;
  auto sink = CreateEdgeSink(&raw, kRenderHairline, &params,
                             DRect{0, 0, double(target.GetWidth()), double(target.GetHeight())}, nullptr, true);
  ASSERT_TRUE(sink);
  EdgeTablePtr table(raw);
  SourcePtr flat(NewFlattenStage(source, 0.05, nullptr, false));
  SourcePtr dashed(pen ? NewDashStage(flat.get(), *pen, false) : nullptr);
  PathSource* last = dashed ? dashed.get() : flat.get();
  // Hairlines are not closed figures: walk the items as they come.
  ASSERT_TRUE(last->Reset());
  const PathItem* items = nullptr;
  int count = 0;
  while (last->NextBatch(&items, &count))
    for (int i = 0; i < count; ++i) {
      if (items[i].kind == kPathMove)
        sink->MoveTo(items[i].end, nullptr);
      else if (items[i].kind == kPathClose)
        sink->Close(nullptr);
      else
        sink->LineTo(items[i].end, nullptr);
    }
  PainterPtr painter(NewSolidPainter(color));
  ASSERT_TRUE(painter->Begin(WholeImage(target)));
  RenderHairlineTable(*table, *painter);
  painter->End();
}

inline void DrawHairlines(Image& target, const Path* path, const PenState* pen, std::uint32_t color)
{
  SourcePtr iterator(NewPathIterator(path));
  DrawHairlines(target, iterator.get(), pen, color);
}

// Full-coverage spans over a rectangle, row by row.
inline void FillRect(SpanPainter& painter, const RECT& rect)
{
  for (int y = rect.top; y < rect.bottom; ++y)
    painter.PaintSolidSpan(rect.left, y, 255, rect.right - rect.left);
}

// The picture's colour channels against tests/data/NAME.png within the
// tolerance in levels. QUILLIX_UPDATE_GOLDEN set writes the picture there
// first, for a change that is meant to alter it; the fonts and shapes the
// pictures hold are fixed by the tests themselves.
inline void CompareWithGolden(Image& picture, const std::string& name, int tolerance)
{
  const std::string path = std::string(QUILLIX_TEST_DATA) + "/" + name + ".png";
  if (std::getenv("QUILLIX_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_EQ(SavePngFile(nullptr, path.c_str(), picture, false).GetCode(), 0u);
  }
  ASSERT_TRUE(std::filesystem::exists(path)) << "no golden picture " << path;
  MemoryStream stream;
  imaging_test::Fill(stream, imaging_test::FileBytes(path));
  Image golden;
  ASSERT_EQ(ReadPngStream(nullptr, stream, golden).GetCode(), 0u);
  ASSERT_EQ(golden.GetWidth(), picture.GetWidth());
  ASSERT_EQ(golden.GetHeight(), picture.GetHeight());
  int worst = 0;
  for (int y = 0; y < picture.GetHeight(); ++y)
    for (int x = 0; x < picture.GetWidth(); ++x)
      for (int c = 0; c < 3; ++c)
        worst =
            std::max(worst, std::abs(imaging_test::ByteAt(picture, x, y, c) - imaging_test::ByteAt(golden, x, y, c)));
  EXPECT_LE(worst, tolerance) << name;
}

} // namespace draw_test
