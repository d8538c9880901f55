/*
 * Paints the same pictures on two threads at once and compares their bytes with pictures made
 * beforehand on one thread. Each helper builds its own images, paths and painters and returns the
 * pixel bytes, so what the threads share is the library's own state, and a leak through it can
 * show as a differing picture. The threads only read the reference bytes and count differences in
 * an atomic, which is checked after both have joined. Two further tests compare no pictures: they
 * check that the default blend is one shared object and that the flattening tolerance belongs to a
 * thread.
 */
#include "imaging/draw/AntiAliasedRaster.h"
#include "imaging/draw/CoverageRegion.h"
#include "imaging/draw/CurveFlattening.h"
#include "imaging/draw/DrawingCanvas.h"
#include "imaging/draw/SpanPainter.h"
#include "imaging/draw/StrokeStages.h"
#include "imaging/pixel/FrameEffect.h"
#include "imaging/pixel/LibraryTables.h"

#include "../ImagingTestSupport.h"
#include "DrawRenderSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using draw_test::PainterPtr;

// Shapes tall enough to want the edge pool, filled and outlined, and a
// texture band: what the interface thread and the job worker paint at once.
std::vector<std::uint8_t> PaintShapes(int seed)
{
  Image target = imaging_test::Uniform(PixelFormat::Bgr24, 160, 160, {255, 255, 255});
  // Seed 0 fills a star of radius 75 by rule 0 and seed 1 one of radius 74 by rule 1, so the two
  // threads' pictures differ and state passed between them can show.
  draw_test::FillAliased(target, draw_test::Star(80, 80, 75 - seed), seed % 2, 0xFF2040C0);
  draw_test::FillAliased(target, draw_test::Circle(60, 90, 40, 64), 0, 0x80208020);
  draw_test::PathPtr rounded(NewRoundedRectPath(10, 10, 150, 150, 20 + seed, 12));
  PenState pen;
  const double dashes[2] = {7, 3};
  pen.SetDashes(dashes, 2, seed);
  draw_test::DrawHairlines(target, rounded.get(), &pen, 0xFF000000);

  Image texture = imaging_test::MakeImage(PixelFormat::Bgr24, 7, 5, [](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(x * 30);
    p[1] = static_cast<std::uint8_t>(y * 50);
    p[2] = 128;
  });
  Matrix3 m;
  MatrixSetIdentity(&m);
  MatrixRotate(&m, 0.5);
  MatrixScale(&m, 1.5, 1.5);
  PainterPtr brush(NewImagePainter(texture, false, &m, nullptr));
  brush->SetOpacity(127);
  EXPECT_TRUE(brush->Begin(draw_test::WholeImage(target)));
  draw_test::FillRect(*brush, RECT{0, 120, 160, 160});
  brush->End();
  return imaging_test::PixelBytes(target);
}

TEST(DrawThreadsTest, PicturesMatchTheirSingleThreadResults)
{
  constexpr int kRounds = 40;
  const std::vector<std::uint8_t> expected[2] = {PaintShapes(0), PaintShapes(1)};
  std::atomic<int> mismatches{0};
  auto worker = [&](int seed) {
    for (int i = 0; i < kRounds; ++i)
      if (PaintShapes(seed) != expected[seed])
        ++mismatches;
  };
  std::thread a(worker, 0);
  std::thread b(worker, 1);
  a.join();
  b.join();
  EXPECT_EQ(mismatches, 0);
  // Asked only after the joins, since a running thread may still hold a pooled table; by now the
  // tables PaintShapes used have been released by their owning pointers.
  EXPECT_FALSE(IsEdgeTablePoolInUse());
}

// A thumbnail cell as the grid paints it, on the interface thread.
std::vector<std::uint8_t> PaintCell(bool alpha)
{
  Image thumbnail = imaging_test::MakeImage(alpha ? PixelFormat::Bgra32 : PixelFormat::Bgr24, 80, 60,
                                            [](int x, int y, std::uint8_t* p) {
                                              p[0] = static_cast<std::uint8_t>(x * 3);
                                              p[1] = static_cast<std::uint8_t>(y * 4);
                                              p[2] = 90;
                                              // Alpha climbs to 254 and starts again at 0 from x +
                                              // y = 128 on; the last pixel, 79 + 59, gets 276 -
                                              // 256 = 20.
                                              p[3] = static_cast<std::uint8_t>((x + y) * 2);
                                            });
  Image cell = imaging_test::Uniform(PixelFormat::Bgr24, 96, 76, {255, 255, 255});
  DrawingCanvas canvas(PixelFormat::Bgr24);
  EXPECT_EQ(canvas.AttachImage(cell), 0);
  canvas.SetPenColor(alpha ? 0xAAAAAA : 0xC8C8C8);
  canvas.SetPenWidth(0.5, false);
  BrushHolder fill;
  EXPECT_TRUE(fill.SetSolidColor(0xFFE9E9E9));
  canvas.SetBrush(fill);
  EXPECT_TRUE(canvas.DrawRoundedRectangle(2, 2, 94, 74, 3, 3));
  EXPECT_EQ(canvas.DrawImage(thumbnail, DRect{8, 8, 88, 68}, 1, 0, nullptr), 0);
  canvas.DetachImage();
  return imaging_test::PixelBytes(cell);
}

// A frame band filled from a texture turned and scaled, on the job worker.
std::vector<std::uint8_t> PaintBand(int opacity)
{
  Image texture = imaging_test::MakeImage(PixelFormat::Bgr24, 37, 23, [](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(x * 7);
    p[1] = static_cast<std::uint8_t>(y * 11);
    p[2] = static_cast<std::uint8_t>(x * y);
  });
  Image band = imaging_test::Uniform(PixelFormat::Bgra32, 150, 40, {20, 40, 60, 255});
  AffineMatrix transform;
  transform.Rotate(30);
  transform.Scale(1.5, 1.5);
  EXPECT_EQ(PaintTexture(band, texture, &transform, opacity), 0);
  return imaging_test::PixelBytes(band);
}

TEST(DrawThreadsTest, ThumbnailCellsAndFrameTexturesOnTwoThreads)
{
  ASSERT_EQ(InitImagingLibrary(), 0);
  constexpr int kRounds = 30;
  const std::vector<std::uint8_t> cells[2] = {PaintCell(false), PaintCell(true)};
  const std::vector<std::uint8_t> bands[2] = {PaintBand(255), PaintBand(127)};
  std::atomic<int> mismatches{0};
  std::thread grid([&] {
    // Even rounds paint without alpha and odd ones with it, so each picture follows one of the
    // other kind and leftovers from that one can be noticed. The band thread switches opacity in
    // the same way.
    for (int i = 0; i < kRounds; ++i)
      if (PaintCell(i % 2) != cells[i % 2])
        ++mismatches;
  });
  std::thread worker([&] {
    for (int i = 0; i < kRounds; ++i)
      if (PaintBand(i % 2 ? 127 : 255) != bands[i % 2])
        ++mismatches;
  });
  grid.join();
  worker.join();
  EXPECT_EQ(mismatches, 0);
}

TEST(DrawThreadsTest, DefaultBlendIsMadeOnce)
{
  RowOperation* seen[2] = {nullptr, nullptr};
  std::thread a([&] { seen[0] = GetDefaultBlend(); });
  std::thread b([&] { seen[1] = GetDefaultBlend(); });
  a.join();
  b.join();
  EXPECT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0], GetDefaultBlend());
}

TEST(DrawThreadsTest, FlatteningLeavesTheOtherThreadsTolerance)
{
  // A value unlike the 0.05 a new thread is expected to start with; if the tolerance were shared,
  // the thread would see 0.3.
  SetDefaultTolerance(0.3);
  std::thread([] {
    EXPECT_EQ(GetDefaultTolerance(), 0.05);
    draw_test::PathPtr path(NewRoundedRectPath(0, 0, 100, 100, 30, 30));
    draw_test::SourcePtr iterator(NewPathIterator(path.get()));
    // Asks for 2.0, which is neither thread's default, so a stage that stored it for everyone
    // would change the 0.3 checked after the join.
    draw_test::SourcePtr flat(NewFlattenStage(iterator.get(), 2.0, nullptr, false));
    const PathItem* items = nullptr;
    int count = 0;
    flat->Reset();
    while (flat->NextBatch(&items, &count)) {
    }
  }).join();
  EXPECT_EQ(GetDefaultTolerance(), 0.3);
  // Put back for later tests on this thread; the checks above do not return early on failure, so
  // this line is still reached.
  SetDefaultTolerance(0.05);
}

// A star and a ring filled anti-aliased with the thread's default fill rule
// (set for the fill, as the drawing context does while a region renders),
// and a dashed stroke.
std::vector<std::uint8_t> FillWithRule(int rule, int filter)
{
  Image target = imaging_test::Uniform(PixelFormat::Bgr24, 120, 120, {255, 255, 255});
  draw_test::PathPtr path(NewPath());
  const std::vector<DPoint> star = draw_test::Star(60, 60, 55);
  path->MoveTo(star[0], nullptr);
  for (std::size_t i = 1; i < star.size(); ++i)
    path->LineTo(star[i], nullptr);
  path->Close(nullptr);
  path->MoveTo({30, 30}, nullptr);
  // Nearly a full circle of radius 20: the end lies one pixel from the start because two equal
  // points would not fix a circle.
  path->ArcTo({20, 20}, 0, true, true, {30, 31}, nullptr);
  PainterPtr painter(NewSolidPainter(0xFF208040));
  EXPECT_TRUE(painter->Begin(draw_test::WholeImage(target)));
  // BuildCoverageRegion is given no rule and takes the thread's default, so the default must hold
  // during that call. It is put back at once, before the stroke region is built, and the caller's
  // setting survives.
  const std::int32_t previous = SetDefaultFillRule(rule);
  draw_test::SourcePtr iterator(NewPathIterator(path.get()));
  CoverageRegionPtr region(BuildCoverageRegion(iterator.get(), kRegionFill, nullptr, nullptr, nullptr, nullptr, true));
  SetDefaultFillRule(previous);
  // EXPECT, not ASSERT, because ASSERT returns without a value and this function must return
  // bytes; hence the null tests before each Render.
  EXPECT_TRUE(region);
  if (region)
    region->Render(*painter, filter);
  PenState pen;
  pen.width = 3;
  const double dashes[2] = {9, 4};
  pen.SetDashes(dashes, 2, rule);
  draw_test::SourcePtr stroke(CreateStrokeSource(iterator.get(), kRegionStroke, pen, nullptr, 0.05, 3, false));
  CoverageRegionPtr outline(BuildCoverageRegion(stroke.get(), kRegionStroke, nullptr, nullptr, nullptr, nullptr, true));
  if (outline)
    outline->Render(*painter, filter);
  painter->End();
  return imaging_test::PixelBytes(target);
}

TEST(DrawThreadsTest, FillRulesOfTwoThreadsStayApart)
{
  const std::vector<std::uint8_t> winding = FillWithRule(0, kFilterTableCone);
  const std::vector<std::uint8_t> evenOdd = FillWithRule(1, kFilterGaussian);
  // If the two pictures were equal, a rule taken from the wrong thread could go unnoticed below.
  ASSERT_NE(winding, evenOdd);
  std::atomic<int> mismatches{0};
  auto run = [&](int rule) {
    for (int i = 0; i < 40; ++i)
      if (FillWithRule(rule, rule ? kFilterGaussian : kFilterTableCone) != (rule ? evenOdd : winding))
        ++mismatches;
  };
  std::thread a(run, 0);
  std::thread b(run, 1);
  a.join();
  b.join();
  EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
