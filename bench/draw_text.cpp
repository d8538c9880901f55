// The drawing engine's text with the tests' DejaVu Sans face: a 40-character
// line at 16 pixels into a Bgr24 image as filled outlines, as 8-bit and 1-bit
// glyph bitmaps, and along a circle rigid and bent. Counters give glyphs per
// second.
#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/draw/ImageDrawContext.h"
#include "imaging/draw/SpanPainter.h"
#include "imaging/draw/StrokeStages.h"
#include "imaging/draw/TextCharIterator.h"
#include "imaging/draw/TextOutlineSource.h"

#include "../tests/imaging/draw/FreeTypeFontFace.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// One function, BM_Text, serves every case: the Kind given at registration picks the target size,
// the raster limits, the oversampling and whether the text follows a Circle. All of that is set
// before the timed loop, which then only puts the layout's position back and draws the same text
// over the earlier ink. Opening the face and preparing the context therefore stay out of the rate.
constexpr const char* kLine = "The quick brown fox jumps over a lazy dog";

class Circle final : public PathGuide {
public:
  void PointAndNormal(double distance, DPoint* point, DPoint* normal) const override
  {
    // Arc length over the radius of 150 gives the angle in radians, so equal distances are equal
    // steps along the circle. Distance 0 gives (350, 200) with the unit normal (-1, 0), pointing
    // at the centre (200, 200).
    const double angle = distance / 150;
    *point = DPoint{200 + 150 * std::cos(angle), 200 + 150 * std::sin(angle)};
    *normal = DPoint{-std::cos(angle), -std::sin(angle)};
  }
};

enum Kind { kOutlines, kBitmaps8, kBitmaps1, kRigid, kBent };

void BM_Text(benchmark::State& state, Kind kind)
{
  auto face = draw_test::FreeTypeFontFace::Open(draw_test::kDejaVuSansPath, 16);
  if (!face) {
    state.SkipWithError("no DejaVu Sans");
    return;
  }
  // The circle reaches down to y = 350, so the round kinds need the 400-pixel height where a
  // straight line fits in 40.
  const bool round = kind == kRigid || kind == kBent;
  Image target;
  target.CreateBgr24(400, round ? 400 : 40, nullptr);
  ImageDrawContext context(PixelFormat::Bgr24);
  context.AttachImage(target);
  context.SetPenBrush(nullptr);
  SpanPainter* ink = NewSolidPainter(0xFF202020);
  context.SetFillBrush(ink);
  // Gives up the creator's reference; the drawing below relies on the context holding its own.
  ink->Release();
  bool ignored = false;
  std::int32_t limit = 0;
  // Read first so that the limit goes back unchanged and only the flag depends on the kind.
  context.GetRasterLimits(&ignored, &limit);
  context.SetRasterLimits(kind == kBitmaps8 || kind == kBitmaps1, limit);
  if (kind == kBitmaps1)
    context.SetOversampling(1);
  context.SetFont(face);
  if (round)
    context.SetTextAlongPath(std::make_shared<Circle>(), kind == kBent, nullptr);
  TextLayout& layout = context.GetTextLayout();
  TextCharIterator text(kLine);
  const int glyphs = text.GetLength();
  for (auto _ : state) {
    // Set before each draw so that every pass starts at the same point, whatever DrawText leaves
    // in the layout.
    layout.position = DPoint{4, 30};
    benchmark::DoNotOptimize(context.DrawText(text));
  }
  state.counters["glyphs/s"] =
      benchmark::Counter(static_cast<double>(glyphs) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_Text, outlines, kOutlines);
BENCHMARK_CAPTURE(BM_Text, bitmaps_8bit, kBitmaps8);
BENCHMARK_CAPTURE(BM_Text, bitmaps_1bit, kBitmaps1);
BENCHMARK_CAPTURE(BM_Text, circle_rigid, kRigid);
BENCHMARK_CAPTURE(BM_Text, circle_bent, kBent);

} // namespace
