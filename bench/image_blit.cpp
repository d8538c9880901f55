// The preview's zoomed blits: a 1600 x 1000 view of a 4000 x 3000 photo (at
// 0.1 the whole 400 x 300 zoomed image) at zooms 0.1, 1 and 10, plain and over
// the checkerboard. The item rate is visible pixels per second, which should
// not grow with the zoom.
#include "SyntheticPhoto.h"
#include "imaging/core/Image.h"
#include "imaging/pixel/ImageBlit.h"
#include "imaging/pixel/LibraryTables.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

const Image& Photo(bool alpha)
{
  static Image plain = [] {
    Image image;
    MakeSyntheticPhoto(image, 4000, 3000).GetCode();
    return image;
  }();
  static Image withAlpha = [] {
    Image image;
    image.CreateBgra32(4000, 3000, nullptr).GetCode();
    for (int y = 0; y < 3000; ++y) {
      std::uint8_t* to = image.PixelAddress(y, 0, 4000);
      const std::uint8_t* from = plain.PixelAddress(y, 0, 4000);
      for (int x = 0; x < 4000; ++x) {
        to[4 * x] = from[3 * x];
        to[4 * x + 1] = from[3 * x + 1];
        to[4 * x + 2] = from[3 * x + 2];
        // Opaque, clear and soft bands, as a cut-out photo has.
        to[4 * x + 3] = static_cast<std::uint8_t>((x + y) % 600 < 200 ? 255 : (x + y) % 600 < 400 ? 0 : (x * 7) & 0xFF);
      }
    }
    return image;
  }();
  return alpha ? withAlpha : plain;
}

// Zoom in hundredths: 10, 100, 1000.
void Blit(benchmark::State& state, bool checker)
{
  InitImagingLibrary();
  const double zoom = static_cast<double>(state.range(0)) / 100.0;
  const Image& source = Photo(checker);
  const RECT whole = {0, 0, 4000, 3000};
  // The view's window sits in the middle of the zoomed image.
  const LONG left = static_cast<LONG>(4000 * zoom / 2 - 800 > 0 ? 4000 * zoom / 2 - 800 : 0);
  const LONG top = static_cast<LONG>(3000 * zoom / 2 - 500 > 0 ? 3000 * zoom / 2 - 500 : 0);
  const RECT visible = {left, top, left + 1600, top + 1000};
  std::int64_t pixels = 0;
  for (auto _ : state) {
    Image out;
    POINT origin{};
    const bool drawn = checker ? BlitImageOnChecker(source, whole, visible, zoom, out, &origin, 10, 0xFFFFFF, 0xC3CDD0)
                               : BlitImageZoomed(source, whole, visible, zoom, out, &origin);
    if (!drawn)
      state.SkipWithError("nothing drawn");
    pixels += static_cast<std::int64_t>(out.GetWidth()) * out.GetHeight();
    benchmark::DoNotOptimize(out.HasPixels());
  }
  // Items are visible pixels: the rate should stay level across zooms.
  state.SetItemsProcessed(pixels);
}

void BM_BlitImageZoomed(benchmark::State& state)
{
  Blit(state, false);
}
void BM_BlitImageOnChecker(benchmark::State& state)
{
  Blit(state, true);
}

BENCHMARK(BM_BlitImageZoomed)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlitImageOnChecker)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
