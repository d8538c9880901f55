// Resizing a 24-megapixel photograph (6000 x 4000 Bgr24) as the processing
// commands do (automatic mode 91: area averaging when shrinking): to a
// 1600-pixel long side and to a 160-pixel thumbnail, with the plain rows
// forced (argument 0) and with the normal choice, the SIMD rows (1). Figures
// are source megapixels per second.
#include "imaging/pixel/Resize.h"
#include "bench/SyntheticPhoto.h"
#include "imaging/core/Image.h"
#include "imaging/pixel/LibraryTables.h"
#include "imaging/pixel/ProcessorVariant.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

Image& Photo()
{
  static Image photo = [] {
    Image image;
    MakeSyntheticPhoto(image, kWidth, kHeight);
    return image;
  }();
  return photo;
}

void Resize(benchmark::State& state, int width, int height, int mode)
{
  InitImagingLibrary();
  ScopedProcessorVariantMode variant(state.range(0) == 0 ? kProcessorVariantNever : kProcessorVariantProbe);
  Image& source = Photo();
  Image destination;
  destination.CreateBgr24(width, height, nullptr);
  ResizeOperation operation(mode, nullptr, nullptr, 0);
  for (auto _ : state) {
    ErrorResult result = operation.Run(destination, source);
    if (result.IsNot(0))
      state.SkipWithError("resize failed");
    benchmark::ClobberMemory();
  }
  state.counters["megapixels"] =
      benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void To1600(benchmark::State& state)
{
  Resize(state, 1600, 1067, kResizeAutoBilinear);
}

void ToThumbnail(benchmark::State& state)
{
  Resize(state, 160, 107, kResizeAutoBilinear);
}

// The enlarging kernels for comparison, on a part-sized picture: 1600 x 1067
// up by 1.5.
void Enlarge(benchmark::State& state, int mode)
{
  InitImagingLibrary();
  ScopedProcessorVariantMode variant(state.range(0) == 0 ? kProcessorVariantNever : kProcessorVariantProbe);
  static Image small = [] {
    Image image;
    MakeSyntheticPhoto(image, 1600, 1067);
    return image;
  }();
  Image destination;
  destination.CreateBgr24(2400, 1600, nullptr);
  ResizeOperation operation(mode, nullptr, nullptr, 0);
  for (auto _ : state) {
    ErrorResult result = operation.Run(destination, small);
    if (result.IsNot(0))
      state.SkipWithError("resize failed");
    benchmark::ClobberMemory();
  }
  state.counters["megapixels"] = benchmark::Counter(2400.0 * 1600 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void EnlargeBilinear(benchmark::State& state)
{
  Enlarge(state, kResizeBilinear);
}

void EnlargeBicubic(benchmark::State& state)
{
  Enlarge(state, kResizeBicubic);
}

} // namespace

BENCHMARK(To1600)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ToThumbnail)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EnlargeBilinear)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EnlargeBicubic)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
