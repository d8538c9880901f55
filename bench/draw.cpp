// The drawing engine against cairo's image surface, on the same work in the
// same run. Like for like: our premultiplied Bgra32 target against cairo's
// ARGB32 (the same bytes per pixel); our Bgr24, the program's own format,
// beside it. Every case is named CASE/ours_pre, CASE/ours_bgr or CASE/cairo;
// bench/compare draw prints the ratios.
//
// Cases: opaque solid spans (with a memset of the same rows as the floor),
// translucent solid and coverage spans (plain rows forced, and the normal
// choice with the SIMD rows), an image brush fill of a rotated and scaled
// texture at opacity 127, and aliased fills of a circle polygon and a star;
// anti-aliased fills of a circle and a star through a coverage region with
// each filter, strokes of a circle and a 10,000-point polyline (each join,
// solid and dashed), and a 2,000-px star rendered from its edge table against
// resolved to a run list and painted from that. Through the canvas, as the
// program's two users draw: thumbnail cells (a rounded rectangle filled and
// outlined with a half-pixel pen, the 160 x 120 thumbnail laid in at a whole
// pixel offset) with Bgr24 and Bgra32 thumbnails, the frame texture over a
// 3000 x 2000 band through PaintTexture, and fills and strokes of the circle
// and the star, the context's cost on top of the region figures.
#include "imaging/core/Image.h"
#include "imaging/draw/AntiAliasedRaster.h"
#include "imaging/draw/CoverageRegion.h"
#include "imaging/draw/DrawingCanvas.h"
#include "imaging/draw/EdgeTable.h"
#include "imaging/draw/Path.h"
#include "imaging/draw/RasterParams.h"
#include "imaging/draw/SpanPainter.h"
#include "imaging/draw/StrokeStages.h"
#include "imaging/pixel/FrameEffect.h"
#include "imaging/pixel/LibraryTables.h"
#include "imaging/pixel/ProcessorVariant.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using PainterPtr = std::unique_ptr<SpanPainter, SpanPainterReleaser>;

// QUILLIX_BENCH_ITERATIONS=N runs every case exactly N times: two runs under
// callgrind with different N give the instructions of one iteration by
// difference, with the set-up of the case taken out.
int FixedIterations()
{
  // Read while the cases are being registered, so it must be in the environment before the program
  // starts. Unset, zero, negative or non-numeric text gives 0, which Case takes as no fixed count.
  const char* given = std::getenv("QUILLIX_BENCH_ITERATIONS");
  return given ? std::max(0, std::atoi(given)) : 0;
}

template <class... Args> benchmark::internal::Benchmark* Case(const std::string& name, Args&&... args)
{
  benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...);
  // With 0 the library goes on choosing the iteration count by running time. The pointer is
  // returned so that callers can chain Arg and Unit.
  if (const int n = FixedIterations())
    b->Iterations(n);
  return b;
}

Image MakeTarget(std::int32_t format, int width, int height)
{
  Image image;
  image.Create(width, height, format, nullptr, nullptr, 0).GetCode();
  return image;
}

PainterParams WholeImage(Image& target)
{
  // The target is held by address, so the image must outlive the painting. Clip and viewport equal
  // the full rectangle, so a span inside the image is not cut.
  PainterParams params;
  params.target = &target;
  params.deviceRect = RECT{0, 0, target.GetWidth(), target.GetHeight()};
  params.deviceClip = params.deviceRect;
  params.viewport = params.deviceRect;
  return params;
}

std::int32_t FormatOf(int which)
{
  // The index is the one the registrations pass: 0 goes with the names in ours_pre, 1 with those
  // in ours_bgr.
  return which == 0 ? PixelFormat::PremultipliedBgra32 : PixelFormat::Bgr24;
}

struct CairoTarget {
  CairoTarget(int width, int height)
      : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), cr(cairo_create(surface))
  {
  }
  ~CairoTarget()
  {
    // The reverse of the order of creation: the context draws on the surface, so it goes first.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  // Called within the timed loops, so that drawing cairo may have put off is finished inside the
  // iteration that asked for it.
  void Flush() { cairo_surface_flush(surface); }
  // Members are initialised in the order of declaration, whatever the initialiser list says, and
  // cr is created from surface, so surface must stay declared ahead of it.
  cairo_surface_t* surface;
  cairo_t* cr;
};

// --- Opaque solid spans over 4000 x 3000 ------------------------------------

constexpr int kBigWidth = 4000;
constexpr int kBigHeight = 3000;

void SolidOpaque(benchmark::State& state, int which)
{
  Image target = MakeTarget(FormatOf(which), kBigWidth, kBigHeight);
  // Alpha 0xFF together with the coverage of 255 below makes the span fully opaque, so the old
  // pixels need no blending.
  PainterPtr painter(NewSolidPainter(0xFF3366CC));
  for (auto _ : state) {
    // Begin and End are timed here, once per full frame of 3000 rows; Translucent keeps them
    // outside its loop.
    painter->Begin(WholeImage(target));
    for (int y = 0; y < kBigHeight; ++y)
      painter->PaintSolidSpan(0, y, 255, kBigWidth);
    painter->End();
    benchmark::ClobberMemory();
  }
  // Bytes differ with the format: 12,000,000 pixels come to 48,000,000 bytes at 32 bits and
  // 36,000,000 at 24. Rates of the two formats therefore compare memory written, not pixels.
  state.SetBytesProcessed(state.iterations() * std::int64_t{kBigWidth} * kBigHeight *
                          (PixelFormat::GetBitsPerPixel(FormatOf(which)) / 8));
}

void SolidOpaqueMemset(benchmark::State& state, int which)
{
  Image target = MakeTarget(FormatOf(which), kBigWidth, kBigHeight);
  // The bytes of pixels in one row, 12,000 for Bgr24. Rows are set one at a time through
  // PixelAddress, so any padding between them is left out, as it is for the painter.
  const std::size_t bytes = std::size_t{kBigWidth} * (PixelFormat::GetBitsPerPixel(FormatOf(which)) / 8);
  for (auto _ : state) {
    for (int y = 0; y < kBigHeight; ++y)
      std::memset(target.PixelAddress(y, 0, kBigWidth), 0x5A, bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(bytes) * kBigHeight);
}

void SolidOpaqueCairo(benchmark::State& state)
{
  CairoTarget t(kBigWidth, kBigHeight);
  // The same three channel levels as 0xFF3366CC: 0xCC is 204 of 255 or 0.8, 0x66 is 102 or 0.4,
  // and 0x33 is 51 or 0.2.
  cairo_set_source_rgb(t.cr, 0.8, 0.4, 0.2);
  for (auto _ : state) {
    // cairo_fill clears the current path, so the rectangle must be given again in each iteration.
    cairo_rectangle(t.cr, 0, 0, kBigWidth, kBigHeight);
    cairo_fill(t.cr);
    t.Flush();
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{kBigWidth} * kBigHeight * 4);
}

// --- Translucent solid and coverage spans ------------------------------------

constexpr int kMidWidth = 1024;
constexpr int kMidHeight = 1024;

void Translucent(benchmark::State& state, int which, bool coverage, bool simd)
{
  // Stands ahead of the painter and lives to the end of the function, so both the making of the
  // painter and its drawing happen under the chosen variant.
  ScopedProcessorVariantMode mode(simd ? kProcessorVariantProbe : kProcessorVariantNever);
  Image target = MakeTarget(FormatOf(which), kMidWidth, kMidHeight);
  // For coverage the colour is opaque and the blending comes from the mask bytes alone; for solid
  // spans it comes from the colour's alpha, 0x80 = 128, with coverage at 255. The cairo case uses
  // the same two arrangements.
  PainterPtr painter(NewSolidPainter(coverage ? 0xFF3366CC : 0x803366CC));
  std::vector<std::uint8_t> bytes(kMidWidth);
  // The value wraps at 256: i = 36 gives 252 and i = 37 gives 259 - 256 = 3. As 7 is odd, 256
  // neighbouring pixels take each byte value once, so a row of 1024 holds each four times, fully
  // clear and fully opaque among them.
  for (int i = 0; i < kMidWidth; ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7);
  // Begun once for the whole run, so the loop times spans alone. The target is not cleared between
  // iterations; each blends over what the last one left.
  painter->Begin(WholeImage(target));
  for (auto _ : state) {
    for (int y = 0; y < kMidHeight; ++y)
      if (coverage)
        painter->PaintCoverageSpan(0, y, bytes.data(), kMidWidth);
      else
        painter->PaintSolidSpan(0, y, 255, kMidWidth);
    benchmark::ClobberMemory();
  }
  painter->End();
  state.SetItemsProcessed(state.iterations() * std::int64_t{kMidWidth} * kMidHeight);
}

void TranslucentCairo(benchmark::State& state, bool coverage)
{
  CairoTarget t(kMidWidth, kMidHeight);
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, kMidWidth, kMidHeight);
  unsigned char* m = cairo_image_surface_get_data(mask);
  // An A8 surface has one byte per pixel, but cairo may pad its rows, so the mask is addressed by
  // stride and not by width.
  const int stride = cairo_image_surface_get_stride(mask);
  for (int y = 0; y < kMidHeight; ++y)
    for (int x = 0; x < kMidWidth; ++x)
      m[y * stride + x] = static_cast<unsigned char>(x * 7);
  // Cairo has to be told that the pixels were written behind its back, or it may go on using what
  // it had cached of them.
  cairo_surface_mark_dirty(mask);
  for (auto _ : state) {
    if (coverage) {
      cairo_set_source_rgb(t.cr, 0.8, 0.4, 0.2);
      cairo_mask_surface(t.cr, mask, 0, 0);
    } else {
      cairo_set_source_rgba(t.cr, 0.8, 0.4, 0.2, 128 / 255.0);
      cairo_rectangle(t.cr, 0, 0, kMidWidth, kMidHeight);
      cairo_fill(t.cr);
    }
    t.Flush();
  }
  cairo_surface_destroy(mask);
  state.SetItemsProcessed(state.iterations() * std::int64_t{kMidWidth} * kMidHeight);
}

// --- Image brush -------------------------------------------------------------

constexpr int kBandWidth = 3000;
constexpr int kBandHeight = 2000;
constexpr int kTexture = 512;

Image MakeTexture()
{
  Image texture = MakeTarget(PixelFormat::Bgr24, kTexture, kTexture);
  // Three different patterns, so that neighbouring pixels differ in each channel. Values wrap at
  // 256: x = 300, y = 1 gives 301 - 256 = 45 for both x ^ y and x + y, and 900 - 768 = 132 for x *
  // 3.
  for (int y = 0; y < kTexture; ++y) {
    std::uint8_t* row = texture.PixelAddress(y, 0, kTexture);
    for (int x = 0; x < kTexture; ++x) {
      std::uint8_t* p = row + std::ptrdiff_t{x} * 3;
      p[0] = static_cast<std::uint8_t>(x ^ y);
      p[1] = static_cast<std::uint8_t>(x + y);
      p[2] = static_cast<std::uint8_t>(x * 3);
    }
  }
  return texture;
}

// Texture pixels to device: scaled 1.5, then turned 30 degrees.
Matrix3 BrushMatrix()
{
  Matrix3 m;
  // The scale is the same on both axes and there is no shift, so the scaling and the turning could
  // change places without changing the matrix.
  MatrixSetIdentity(&m);
  MatrixScale(&m, 1.5, 1.5);
  MatrixRotate(&m, M_PI / 6);
  return m;
}

void ImageBrushFill(benchmark::State& state, int which)
{
  Image target = MakeTarget(FormatOf(which), kBandWidth, kBandHeight);
  Image texture = MakeTexture();
  const Matrix3 m = BrushMatrix();
  SamplingOptions options;
  options.interpolation = 1;
  options.edgeMode = 0;
  PainterPtr painter(NewImagePainter(texture, false, &m, &options));
  // The spans below are painted at coverage 255, so this is the one source of translucency; the
  // cairo case matches it with 127 / 255.
  painter->SetOpacity(127);
  for (auto _ : state) {
    painter->Begin(WholeImage(target));
    for (int y = 0; y < kBandHeight; ++y)
      painter->PaintSolidSpan(0, y, 255, kBandWidth);
    painter->End();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kBandWidth} * kBandHeight);
}

// The sampling alone: the brush rows into a scratch row, nothing blended.
void ImageBrushSampling(benchmark::State& state)
{
  Image target = MakeTarget(PixelFormat::PremultipliedBgra32, kBandWidth, kBandHeight);
  Image texture = MakeTexture();
  const Matrix3 m = BrushMatrix();
  SamplingOptions options;
  options.interpolation = 1;
  auto brush = NewImageBrush(texture, false, &m, &options);
  brush->Begin(WholeImage(target));
  // Four bytes per pixel, 12,000 in all. Every row is written over the one before it, so this case
  // does not walk through the memory of a full-size target.
  std::vector<std::uint8_t> row(std::size_t{kBandWidth} * 4);
  RowRecord record;
  record.destination.format = PixelFormat::Bgra32;
  record.destination.row = row.data();
  record.source.format = PixelFormat::None;
  record.count = kBandWidth;
  // The record is set up once; from row to row just y changes, and with it the part of the texture
  // that is sampled.
  for (auto _ : state) {
    for (int y = 0; y < kBandHeight; ++y) {
      record.destination.y = y;
      brush->PaintRow(record);
    }
    benchmark::ClobberMemory();
  }
  brush->End();
  state.SetItemsProcessed(state.iterations() * std::int64_t{kBandWidth} * kBandHeight);
}

void ImageBrushCairo(benchmark::State& state)
{
  CairoTarget t(kBandWidth, kBandHeight);
  cairo_surface_t* texture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kTexture, kTexture);
  unsigned char* bits = cairo_image_surface_get_data(texture);
  const int stride = cairo_image_surface_get_stride(texture);
  for (int y = 0; y < kTexture; ++y)
    for (int x = 0; x < kTexture; ++x) {
      // Cairo's RGB24 takes four bytes per pixel with the last unused, so the step is 4 where
      // MakeTexture has 3. The three colour bytes follow the same formulas, which gives both
      // engines the same texture.
      unsigned char* p = bits + std::ptrdiff_t{y} * stride + std::ptrdiff_t{x} * 4;
      p[0] = static_cast<unsigned char>(x ^ y);
      p[1] = static_cast<unsigned char>(x + y);
      p[2] = static_cast<unsigned char>(x * 3);
      p[3] = 255;
    }
  cairo_surface_mark_dirty(texture);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(texture);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
  // Cairo's pattern matrix maps device to texture: the inverse of ours.
  cairo_matrix_t matrix;
  // Cairo applies the transformation added last first, so rotate followed by scale means scale,
  // then turn. The inverse is taken once the forward matrix is complete.
  cairo_matrix_init_identity(&matrix);
  cairo_matrix_rotate(&matrix, M_PI / 6);
  cairo_matrix_scale(&matrix, 1.5, 1.5);
  cairo_matrix_invert(&matrix);
  cairo_pattern_set_matrix(pattern, &matrix);
  for (auto _ : state) {
    // The context takes its own reference to the pattern, so the one created above is still
    // released after the loop.
    cairo_set_source(t.cr, pattern);
    cairo_paint_with_alpha(t.cr, 127 / 255.0);
    t.Flush();
  }
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(texture);
  state.SetItemsProcessed(state.iterations() * std::int64_t{kBandWidth} * kBandHeight);
}

// --- Aliased fills -------------------------------------------------------------

constexpr int kShapeCanvas = 2048;

std::vector<DPoint> Shape(bool star, double size)
{
  std::vector<DPoint> points;
  // The centre is set so that the bounding circle starts 8 pixels in from the left and top. The
  // largest size, 2000, has r = 1000 and c = 1008 and ends at 2008, inside the 2048 canvas.
  const double r = size / 2;
  const double c = 8 + r;
  const int n = star ? 5 : 64;
  for (int i = 0; i < n; ++i) {
    // The star starts at the top, since y grows downwards, and steps 144 degrees a point: -90, 54,
    // 198 and so on. That skips a neighbour each time, so the edges cross and the fill rule
    // matters. The circle is a polygon with 64 even steps.
    const double a = star ? -M_PI / 2 + i * 4 * M_PI / 5 : 2 * M_PI * i / n;
    points.push_back(DPoint{c + r * std::cos(a), c + r * std::sin(a)});
  }
  return points;
}

void AliasedFill(benchmark::State& state, int which, bool star, bool poolTaken)
{
  const double size = static_cast<double>(state.range(0));
  Image target = MakeTarget(FormatOf(which), kShapeCanvas, kShapeCanvas);
  const std::vector<DPoint> shape = Shape(star, size);
  PainterPtr painter(NewSolidPainter(0xFF3366CC));
  // A table holding the pool, as a second drawing thread would.
  EdgeTablePtr holder(poolTaken ? CreateEdgeTable(RECT{0, 0, 10, 10}, 0, 1, true) : nullptr);
  const PainterParams params = WholeImage(target);
  for (auto _ : state) {
    // Scan conversion is part of the timed work: the table is built, painted and released in each
    // iteration, as cairo is handed its path anew each time.
    EdgeTablePtr table(
        ScanConvertPolygon(shape.data(), static_cast<int>(shape.size()), nullptr, star ? 1 : 0, 1, true));
    painter->Begin(params);
    RenderAliasedTable(*table, *painter);
    painter->End();
    benchmark::ClobberMemory();
  }
  // Items are whole shapes here, so the rate is fills per second and falls as the size grows; the
  // span cases count pixels.
  state.SetItemsProcessed(state.iterations());
}

void AliasedFillCairo(benchmark::State& state, bool star)
{
  const double size = static_cast<double>(state.range(0));
  CairoTarget t(kShapeCanvas, kShapeCanvas);
  const std::vector<DPoint> shape = Shape(star, size);
  cairo_set_antialias(t.cr, CAIRO_ANTIALIAS_NONE);
  // Under the even-odd rule the pentagon in the middle of the star stays empty, because the
  // outline winds round it twice; the winding rule would fill it.
  cairo_set_fill_rule(t.cr, star ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_set_source_rgb(t.cr, 0.8, 0.4, 0.2);
  for (auto _ : state) {
    cairo_move_to(t.cr, shape[0].x, shape[0].y);
    for (std::size_t i = 1; i < shape.size(); ++i)
      cairo_line_to(t.cr, shape[i].x, shape[i].y);
    cairo_close_path(t.cr);
    cairo_fill(t.cr);
    t.Flush();
  }
  state.SetItemsProcessed(state.iterations());
}

// --- Anti-aliased fills and strokes -------------------------------------------

using PathPtr = std::unique_ptr<Path, PathReleaser>;
using SourcePtr = std::unique_ptr<PathSource, PathSourceReleaser>;

// The circle as arcs (flattened by the region builder), the star as lines.
PathPtr ShapePath(bool star, double size)
{
  // With corner radii of half the side, the straight edges of the rounded rectangle shrink to
  // nothing and a circle is left: size 200 gives r = 100, c = 108 and a box from 8 to 208.
  const double r = size / 2;
  const double c = 8 + r;
  if (!star)
    return PathPtr(NewRoundedRectPath(c - r, c - r, c + r, c + r, r, r));
  const std::vector<DPoint> points = Shape(true, size);
  PathPtr path(NewPath());
  path->MoveTo(points[0], nullptr);
  for (std::size_t i = 1; i < points.size(); ++i)
    path->LineTo(points[i], nullptr);
  // Adds the fifth edge, from the last point back to the first.
  path->Close(nullptr);
  return path;
}

void CairoShape(cairo_t* cr, bool star, double size)
{
  const double r = size / 2;
  const double c = 8 + r;
  if (!star) {
    // Without a new sub-path, cairo_arc would first draw a line from any current point to the
    // start of the arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, c, c, r, 0, 2 * M_PI);
    cairo_close_path(cr);
    return;
  }
  const std::vector<DPoint> points = Shape(true, size);
  cairo_move_to(cr, points[0].x, points[0].y);
  for (std::size_t i = 1; i < points.size(); ++i)
    cairo_line_to(cr, points[i].x, points[i].y);
  cairo_close_path(cr);
}

void PaintRegionOnce(SpanPainter& painter, const PainterParams& params, PathSource* source, std::int32_t mode,
                     const RasterParams& raster)
{
  // One full round: the source is turned into a region under the painter's own clip, then the
  // region is rendered and released. A null region paints nothing, but Begin and End are still
  // called as a pair.
  CoverageRegionPtr region(BuildCoverageRegion(source, mode, &raster, &params.deviceClip, nullptr, nullptr, true));
  painter.Begin(params);
  if (region)
    region->Render(painter, raster.filterType);
  painter.End();
}

void AntiAliasedFill(benchmark::State& state, int which, bool star, int filter, int oversampling)
{
  const double size = static_cast<double>(state.range(0));
  Image target = MakeTarget(FormatOf(which), kShapeCanvas, kShapeCanvas);
  PathPtr path = ShapePath(star, size);
  // Made from the address of the path, so path is declared first and is destroyed after it. The
  // same iterator is handed to the builder in each iteration, which keeps its creation out of the
  // timing.
  SourcePtr iterator(NewPathIterator(path.get()));
  PainterPtr painter(NewSolidPainter(0xFF3366CC));
  const PainterParams params = WholeImage(target);
  RasterParams raster;
  raster.filterType = filter;
  raster.oversampling = oversampling;
  // Must pick the same rule as AntiAliasedFillCairo, which sets even-odd for the star and winding
  // for the circle; otherwise the two would fill different areas.
  raster.fillRule = star ? 1 : 0;
  for (auto _ : state) {
    PaintRegionOnce(*painter, params, iterator.get(), kRegionFill, raster);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void AntiAliasedFillCairo(benchmark::State& state, bool star)
{
  const double size = static_cast<double>(state.range(0));
  CairoTarget t(kShapeCanvas, kShapeCanvas);
  cairo_set_fill_rule(t.cr, star ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_set_source_rgb(t.cr, 0.8, 0.4, 0.2);
  for (auto _ : state) {
    CairoShape(t.cr, star, size);
    cairo_fill(t.cr);
    t.Flush();
  }
  state.SetItemsProcessed(state.iterations());
}

// A 10,000-point zigzag polyline across the canvas.
std::vector<DPoint> Polyline()
{
  // A hundred rows of a hundred points, 20 pixels apart, with small offsets that make the line
  // zigzag. The last point, i = 9999, lies at x = 10 + 1980 + 7 = 1997 and y = 10 + 1980 + 0 =
  // 1990, on the canvas. From i = 99 to i = 100 a long segment runs back to the left edge.
  std::vector<DPoint> points;
  for (int i = 0; i < 10000; ++i)
    points.push_back(DPoint{10 + (i % 100) * 20.0 + (i % 2) * 7, 10 + (i / 100) * 20.0 + (i % 3) * 6});
  return points;
}

PathPtr StrokeShape(bool polyline, double size)
{
  // The polyline ignores size. Its path is left open, unlike the circle, so its stroke has two
  // ends.
  if (!polyline)
    return ShapePath(false, size);
  const std::vector<DPoint> points = Polyline();
  PathPtr path(NewPath());
  path->MoveTo(points[0], nullptr);
  for (std::size_t i = 1; i < points.size(); ++i)
    path->LineTo(points[i], nullptr);
  return path;
}

void Stroke(benchmark::State& state, int which, bool polyline, int join, bool dashed, bool countOnly)
{
  const double size = static_cast<double>(state.range(0));
  Image target = MakeTarget(FormatOf(which), kShapeCanvas, kShapeCanvas);
  PathPtr path = StrokeShape(polyline, size);
  SourcePtr iterator(NewPathIterator(path.get()));
  PainterPtr painter(NewSolidPainter(0xFF3366CC));
  const PainterParams params = WholeImage(target);
  PenState pen;
  // Width, join, dash pattern and shape have to be kept the same as in StrokeCairo, or the ratio
  // between the two would compare different work.
  pen.width = polyline ? 3 : 1.5;
  pen.joinKind = join;
  const double pattern[2] = {6, 3};
  if (dashed)
    pen.SetDashes(pattern, 2, 0);
  RasterParams raster;
  for (auto _ : state) {
    // The stroke source is rebuilt on top of the shared iterator in every iteration. With
    // countOnly the work stops there, so the gap between a case and its counting twin is the cost
    // of building and painting the region.
    SourcePtr stroke(CreateStrokeSource(iterator.get(), kRegionStroke, pen, nullptr, 0.05, 3, false));
    if (!countOnly)
      PaintRegionOnce(*painter, params, stroke.get(), kRegionStroke, raster);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void StrokeCairo(benchmark::State& state, bool polyline, int join, bool dashed)
{
  const double size = static_cast<double>(state.range(0));
  CairoTarget t(kShapeCanvas, kShapeCanvas);
  const std::vector<DPoint> points = Polyline();
  cairo_set_source_rgb(t.cr, 0.8, 0.4, 0.2);
  cairo_set_line_width(t.cr, polyline ? 3 : 1.5);
  // Indexed by the same join number that Stroke puts in the pen and that picks from kJoinNames, so
  // the order of the three must not change on one side alone.
  static const cairo_line_join_t kJoins[3] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL};
  cairo_set_line_join(t.cr, kJoins[join]);
  // Set outright because cairo's own default is 10, which would let sharper corners keep their
  // miters.
  cairo_set_miter_limit(t.cr, 8);
  cairo_set_line_cap(t.cr, CAIRO_LINE_CAP_BUTT);
  const double pattern[2] = {6, 3};
  // In cairo's units this is 6 pixels drawn and 3 left out, starting at the beginning of the
  // pattern.
  if (dashed)
    cairo_set_dash(t.cr, pattern, 2, 0);
  for (auto _ : state) {
    if (polyline) {
      cairo_move_to(t.cr, points[0].x, points[0].y);
      for (std::size_t i = 1; i < points.size(); ++i)
        cairo_line_to(t.cr, points[i].x, points[i].y);
    } else {
      CairoShape(t.cr, false, size);
    }
    cairo_stroke(t.cr);
    t.Flush();
  }
  state.SetItemsProcessed(state.iterations());
}

// The 2,000-px star: rendered from its edge table each time, against
// resolved once into runs and painted from those.
void StarRunList(benchmark::State& state, bool resolved)
{
  Image target = MakeTarget(PixelFormat::PremultipliedBgra32, kShapeCanvas, kShapeCanvas);
  PathPtr path = ShapePath(true, 2000);
  SourcePtr iterator(NewPathIterator(path.get()));
  PainterPtr painter(NewSolidPainter(0xFF3366CC));
  const PainterParams params = WholeImage(target);
  RasterParams raster;
  raster.fillRule = 1;
  // Region and run list are both made before the loop and in both cases, so the timing holds
  // rendering alone.
  CoverageRegionPtr region(BuildCoverageRegion(iterator.get(), kRegionFill, &raster, nullptr, nullptr, nullptr, true));
  // Resolved with the same filter that Render is given below, so that both cases paint the star
  // with one filter.
  CoverageRegionPtr runs(region->Resolve(raster.filterType, nullptr));
  // A reference to one of the two, so the loop has the same code for either case.
  const CoverageRegion& painted = resolved ? *runs : *region;
  for (auto _ : state) {
    painter->Begin(params);
    painted.Render(*painter, raster.filterType);
    painter->End();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void RegisterAntiAliased()
{
  struct FilterCase {
    const char* name;
    int filter;
    int oversampling;
  };
  // The empty suffix makes the first entry the plain ours_pre case, the one to set against cairo;
  // the others add their filter's name.
  const FilterCase filters[] = {{"", kFilterBoxCount, 3},
                                {"_cone", kFilterCone, 3},
                                {"_gaussian", kFilterGaussian, 3},
                                {"_tablecone4", kFilterTableCone, 4}};
  for (int star = 0; star < 2; ++star) {
    const std::string name = star ? "AAStar" : "AACircle";
    for (int size : {20, 200, 2000}) {
      const std::string s = name + "@" + std::to_string(size);
      for (const FilterCase& f : filters) {
        Case((s + "/ours_pre" + f.name).c_str(), AntiAliasedFill, 0, star != 0, f.filter, f.oversampling)
            ->Arg(size)
            ->Unit(benchmark::kMicrosecond);
        // The Bgr24 target is measured with the box filter alone. That makes six cases for a shape
        // and size, four premultiplied, one Bgr24 and one cairo, or 36 for two shapes in three
        // sizes.
        if (f.filter == kFilterBoxCount)
          Case((s + "/ours_bgr").c_str(), AntiAliasedFill, 1, star != 0, f.filter, f.oversampling)
              ->Arg(size)
              ->Unit(benchmark::kMicrosecond);
      }
      Case((s + "/cairo").c_str(), AntiAliasedFillCairo, star != 0)->Arg(size)->Unit(benchmark::kMicrosecond);
    }
  }
  for (int size : {20, 200, 2000}) {
    const std::string s = "StrokeCircle@" + std::to_string(size);
    Case((s + "/ours_pre").c_str(), Stroke, 0, false, 0, false, false)->Arg(size)->Unit(benchmark::kMicrosecond);
    Case((s + "/ours_pre_counting").c_str(), Stroke, 0, false, 0, false, true)
        ->Arg(size)
        ->Unit(benchmark::kMicrosecond);
    Case((s + "/cairo").c_str(), StrokeCairo, false, 0, false)->Arg(size)->Unit(benchmark::kMicrosecond);
  }
  static const char* const kJoinNames[3] = {"Miter", "Round", "Bevel"};
  for (int join = 0; join < 3; ++join)
    for (int dashed = 0; dashed < 2; ++dashed) {
      const std::string s = std::string("StrokePolyline") + kJoinNames[join] + (dashed ? "Dashed" : "");
      // Stroke reads range(0) whatever the shape, so an argument must be given even though the
      // polyline does not use it; 0 stands in.
      Case((s + "/ours_pre").c_str(), Stroke, 0, true, join, dashed != 0, false)->Arg(0)->Unit(benchmark::kMillisecond);
      Case((s + "/ours_pre_counting").c_str(), Stroke, 0, true, join, dashed != 0, true)
          ->Arg(0)
          ->Unit(benchmark::kMillisecond);
      Case((s + "/cairo").c_str(), StrokeCairo, true, join, dashed != 0)->Arg(0)->Unit(benchmark::kMillisecond);
    }
  // No Arg here: StarRunList has its size of 2000 written in and does not read a range.
  Case("Star2000Table/ours_pre", StarRunList, false)->Unit(benchmark::kMicrosecond);
  Case("Star2000Table/ours_pre_runlist", StarRunList, true)->Unit(benchmark::kMicrosecond);
}

// --- Through the canvas ------------------------------------------------------

constexpr int kThumbWidth = 160;
constexpr int kThumbHeight = 120;
constexpr int kCellWidth = 176;
constexpr int kCellHeight = 136;

// A thumbnail with some alpha at its edges when it has alpha at all.
Image MakeThumbnail(bool alpha)
{
  Image image = MakeTarget(alpha ? PixelFormat::Bgra32 : PixelFormat::Bgr24, kThumbWidth, kThumbHeight);
  const int bytes = alpha ? 4 : 3;
  for (int y = 0; y < kThumbHeight; ++y) {
    std::uint8_t* row = image.PixelAddress(y, 0, kThumbWidth);
    for (int x = 0; x < kThumbWidth; ++x) {
      std::uint8_t* p = row + std::ptrdiff_t{x} * bytes;
      // Doubling x wraps past 127, as x = 150 gives 300 - 256 = 44, while doubling y stays at 238
      // or less. The colours are stored as they are, not multiplied by alpha.
      p[0] = static_cast<std::uint8_t>(x + y);
      p[1] = static_cast<std::uint8_t>(x * 2);
      p[2] = static_cast<std::uint8_t>(y * 2);
      // A border 8 pixels wide gets alpha 96 and the rest 255: across a middle row, x = 7 is
      // translucent, 8 to 151 are opaque and 152 is translucent again.
      if (alpha)
        p[3] = static_cast<std::uint8_t>(x < 8 || y < 8 || x >= kThumbWidth - 8 || y >= kThumbHeight - 8 ? 96 : 255);
    }
  }
  return image;
}

void ThumbnailCell(benchmark::State& state, bool alpha)
{
  InitImagingLibrary();
  Image thumbnail = MakeThumbnail(alpha);
  Image cell = MakeTarget(PixelFormat::Bgr24, kCellWidth, kCellHeight);
  // Integer division before the conversion to double, (176 - 160) / 2 = 8, so the thumbnail lands
  // on whole pixels; top comes to 8 in the same way.
  const double left = (kCellWidth - kThumbWidth) / 2;
  const double top = (kCellHeight - kThumbHeight) / 2;
  for (auto _ : state) {
    // A new canvas for each cell, so its creation, pen, brush, attaching and detaching are all in
    // the figure; the cairo case likewise creates and destroys its context in the loop.
    DrawingCanvas canvas(PixelFormat::Bgr24);
    canvas.AttachImage(cell);
    canvas.SetPenColor(0xC8C8C8);
    canvas.SetPenWidth(0.5, false);
    BrushHolder fill;
    fill.SetSolidColor(0xFFF0F0F0);
    canvas.SetBrush(fill);
    canvas.DrawRoundedRectangle(2, 2, kCellWidth - 2, kCellHeight - 2, 3, 3);
    canvas.DrawImage(thumbnail, DRect{left, top, left + kThumbWidth, top + kThumbHeight}, 1, 0, nullptr);
    canvas.DetachImage();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void ThumbnailCellCairo(benchmark::State& state, bool alpha)
{
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kCellWidth, kCellHeight);
  cairo_surface_t* thumbnail =
      cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, kThumbWidth, kThumbHeight);
  unsigned char* bits = cairo_image_surface_get_data(thumbnail);
  const int stride = cairo_image_surface_get_stride(thumbnail);
  for (int y = 0; y < kThumbHeight; ++y)
    for (int x = 0; x < kThumbWidth; ++x) {
      unsigned char* p = bits + std::ptrdiff_t{y} * stride + std::ptrdiff_t{x} * 4;
      // Cairo wants premultiplied colour in ARGB32, so each byte is scaled by alpha: 200 at alpha
      // 96 is stored as 200 * 96 / 255 = 75. The mask with 255 comes first, to repeat the wrapping
      // of the bytes in MakeThumbnail. Without alpha, a is 255 and the colour is unchanged.
      const int a = alpha && (x < 8 || y < 8 || x >= kThumbWidth - 8 || y >= kThumbHeight - 8) ? 96 : 255;
      p[0] = static_cast<unsigned char>(((x + y) & 255) * a / 255);
      p[1] = static_cast<unsigned char>(((x * 2) & 255) * a / 255);
      p[2] = static_cast<unsigned char>(((y * 2) & 255) * a / 255);
      p[3] = static_cast<unsigned char>(a);
    }
  cairo_surface_mark_dirty(thumbnail);
  const double left = (kCellWidth - kThumbWidth) / 2;
  const double top = (kCellHeight - kThumbHeight) / 2;
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surface);
    const double l = 2, t = 2, r = kCellWidth - 2, b = kCellHeight - 2, radius = 3;
    cairo_new_sub_path(cr);
    // The corners go round from top right to bottom right, bottom left and top left. cairo_arc
    // joins each to the point before it with a line, which draws the straight sides.
    cairo_arc(cr, r - radius, t + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r - radius, b - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, l + radius, b - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, l + radius, t + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 240 / 255.0, 240 / 255.0, 240 / 255.0);
    // The preserving form keeps the path, so the stroke below outlines the same shape without
    // building it again.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 200 / 255.0, 200 / 255.0, 200 / 255.0);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
    // The source is shifted so that its first pixel falls on (left, top), and the rectangle limits
    // the painting to the thumbnail's own area.
    cairo_set_source_surface(cr, thumbnail, left, top);
    cairo_rectangle(cr, left, top, kThumbWidth, kThumbHeight);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  cairo_surface_destroy(thumbnail);
  cairo_surface_destroy(surface);
  state.SetItemsProcessed(state.iterations());
}

// PaintTexture over the band: the frame command's texture fill.
void FrameTexture(benchmark::State& state)
{
  InitImagingLibrary();
  Image band = MakeTarget(PixelFormat::Bgr24, kBandWidth, kBandHeight);
  Image texture = MakeTexture();
  AffineMatrix transform;
  transform.Rotate(30);
  transform.Scale(1.5, 1.5);
  for (auto _ : state) {
    PaintTexture(band, texture, &transform, 127);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kBandWidth} * kBandHeight);
}

void CanvasShape(benchmark::State& state, int which, bool star, bool stroke)
{
  const double size = static_cast<double>(state.range(0));
  Image target = MakeTarget(FormatOf(which), kShapeCanvas, kShapeCanvas);
  PathPtr made = ShapePath(star, size);
  const PathHandle path(made.get());
  // Set up once, unlike in ThumbnailCell, so the loop times just the path call on a canvas already
  // attached. The pen matters for stroking and the brush for filling; both are set in either case.
  DrawingCanvas canvas(FormatOf(which));
  canvas.AttachImage(target);
  canvas.SetPenColor(0x3366CC);
  canvas.SetPenWidth(1.5, false);
  BrushHolder fill;
  fill.SetSolidColor(0xFF3366CC);
  canvas.SetBrush(fill);
  for (auto _ : state) {
    if (stroke)
      canvas.StrokePath(path);
    else
      canvas.FillPath(path);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void CanvasShapeCairo(benchmark::State& state, bool star, bool stroke)
{
  const double size = static_cast<double>(state.range(0));
  CairoTarget t(kShapeCanvas, kShapeCanvas);
  // No fill rule is chosen here, so cairo's default winding rule applies and the star is filled
  // solid, its middle included.
  cairo_set_source_rgb(t.cr, 0.8, 0.4, 0.2);
  cairo_set_line_width(t.cr, 1.5);
  cairo_set_miter_limit(t.cr, 8);
  for (auto _ : state) {
    // Filling and stroking both clear cairo's path, so the shape is added anew before each.
    CairoShape(t.cr, star, size);
    if (stroke)
      cairo_stroke(t.cr);
    else
      cairo_fill(t.cr);
    t.Flush();
  }
  state.SetItemsProcessed(state.iterations());
}

void RegisterCanvas()
{
  for (int alpha = 0; alpha < 2; ++alpha) {
    const std::string name = alpha ? "ThumbCell32" : "ThumbCell24";
    Case((name + "/ours_bgr").c_str(), ThumbnailCell, alpha != 0)->Unit(benchmark::kMicrosecond);
    Case((name + "/cairo").c_str(), ThumbnailCellCairo, alpha != 0)->Unit(benchmark::kMicrosecond);
  }
  Case("FrameTexture/ours_bgr", FrameTexture)->Unit(benchmark::kMillisecond);
  // ImageBrushCairo serves a second time as the counterpart: it has the same band, texture
  // pattern, scale and opacity of 127, so no separate cairo function is needed.
  Case("FrameTexture/cairo", ImageBrushCairo)->Unit(benchmark::kMillisecond);
  for (int stroke = 0; stroke < 2; ++stroke)
    for (int star = 0; star < 2; ++star)
      for (int size : {20, 200, 2000}) {
        const std::string s = std::string("Canvas") + (stroke ? "Stroke" : "Fill") + (star ? "Star" : "Circle") + "@" +
                              std::to_string(size);
        // Runs through FormatOf's two indices, so the suffix and the format passed on must agree.
        // With cairo this makes three cases for each of 12 combinations of stroke, star and size.
        for (int which = 0; which < 2; ++which)
          Case((s + (which ? "/ours_bgr" : "/ours_pre")).c_str(), CanvasShape, which, star != 0, stroke != 0)
              ->Arg(size)
              ->Unit(benchmark::kMicrosecond);
        Case((s + "/cairo").c_str(), CanvasShapeCairo, star != 0, stroke != 0)
            ->Arg(size)
            ->Unit(benchmark::kMicrosecond);
      }
}

void Register()
{
  RegisterAntiAliased();
  RegisterCanvas();
  Case("SolidOpaque/ours_pre", SolidOpaque, 0)->Unit(benchmark::kMillisecond);
  Case("SolidOpaque/ours_bgr", SolidOpaque, 1)->Unit(benchmark::kMillisecond);
  Case("SolidOpaque/memset_pre", SolidOpaqueMemset, 0)->Unit(benchmark::kMillisecond);
  Case("SolidOpaque/memset_bgr", SolidOpaqueMemset, 1)->Unit(benchmark::kMillisecond);
  Case("SolidOpaque/cairo", SolidOpaqueCairo)->Unit(benchmark::kMillisecond);

  for (int coverage = 0; coverage < 2; ++coverage) {
    const std::string name = coverage ? "CoverageSpans" : "TranslucentSpans";
    for (int simd = 0; simd < 2; ++simd) {
      // The suffix marks the forced plain rows; the unmarked name is the normal choice.
      const std::string variant = simd ? "" : "_plain";
      Case((name + "/ours_pre" + variant).c_str(), Translucent, 0, coverage != 0, simd != 0)
          ->Unit(benchmark::kMillisecond);
      Case((name + "/ours_bgr" + variant).c_str(), Translucent, 1, coverage != 0, simd != 0)
          ->Unit(benchmark::kMillisecond);
    }
    Case((name + "/cairo").c_str(), TranslucentCairo, coverage != 0)->Unit(benchmark::kMillisecond);
  }

  Case("ImageBrush/ours_pre", ImageBrushFill, 0)->Unit(benchmark::kMillisecond);
  Case("ImageBrush/ours_bgr", ImageBrushFill, 1)->Unit(benchmark::kMillisecond);
  Case("ImageBrush/sampling_only", ImageBrushSampling)->Unit(benchmark::kMillisecond);
  Case("ImageBrush/cairo", ImageBrushCairo)->Unit(benchmark::kMillisecond);

  for (int star = 0; star < 2; ++star) {
    const std::string name = star ? "AliasedStar" : "AliasedCircle64";
    for (int size : {20, 200, 2000}) {
      const std::string s = "@" + std::to_string(size);
      Case((name + s + "/ours_pre").c_str(), AliasedFill, 0, star != 0, false)
          ->Arg(size)
          ->Unit(benchmark::kMicrosecond);
      Case((name + s + "/ours_bgr").c_str(), AliasedFill, 1, star != 0, false)
          ->Arg(size)
          ->Unit(benchmark::kMicrosecond);
      Case((name + s + "/cairo").c_str(), AliasedFillCairo, star != 0)->Arg(size)->Unit(benchmark::kMicrosecond);
    }
    // The case with the pool held is run at one size and on the premultiplied target, to be read
    // against the @200/ours_pre figure of the same shape.
    Case((name + "@200/ours_pre_pool_taken").c_str(), AliasedFill, 0, star != 0, true)
        ->Arg(200)
        ->Unit(benchmark::kMicrosecond);
  }
}

// Initialising this constant runs Register before main starts, so the cases are in the library's
// list by the time it looks for them. The comma expression throws away the void result and yields
// 0.
const int registered = (Register(), 0);

} // namespace
