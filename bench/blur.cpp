// The Gaussian blur operation on a 12-megapixel (4000 x 3000) Bgr24
// photograph at deviations 2 (an 11-tap separable kernel), 10 and 50 (three
// running-sum box passes, whose cost should not grow with the radius), each
// with the plain rows and with the SIMD rows. Rates are pixels per second
// (M/s is megapixels per second).
#include "SyntheticPhoto.h"

#include "imaging/core/Image.h"
#include "imaging/pixel/GaussianBlur.h"
#include "imaging/pixel/LibraryTables.h"
#include "imaging/pixel/ProcessorVariant.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

Image& Photo()
{
  static Image photo;
  if (!photo.HasPixels()) {
    InitImagingLibrary();
    MakeSyntheticPhoto(photo, kWidth, kHeight);
  }
  return photo;
}

void BM_GaussianBlur(benchmark::State& state, bool simd)
{
  Image& source = Photo();
  const double sigma = static_cast<double>(state.range(0));
  const ScopedProcessorVariantMode mode(simd ? kProcessorVariantProbe : kProcessorVariantNever);
  if (simd && !ProcessorHasSimdRows()) {
    state.SkipWithError("no SIMD rows on this processor");
    return;
  }
  GaussianBlurOperation blur(sigma, sigma, 0.01);
  Image destination;
  destination.CreateLike(source, kViewReadWrite, nullptr);
  for (auto _ : state) {
    if (blur.Run(destination, source).GetCode() != 0) {
      state.SkipWithError("blur failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight,
                                                benchmark::Counter::kIsRate, benchmark::Counter::OneK::kIs1000);
}

BENCHMARK_CAPTURE(BM_GaussianBlur, plain, false)
    ->ArgName("sigma")
    ->Arg(2)
    ->Arg(10)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_GaussianBlur, simd, true)
    ->ArgName("sigma")
    ->Arg(2)
    ->Arg(10)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
