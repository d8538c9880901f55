// The sharpening that follows a resize: predefined kernel 12 (3 x 3, divisor
// 6) with tolerance 0.05, clamped edges and every channel, through
// ConvolutionOperation on a 12-megapixel Bgr24 photograph, with the plain
// sample rows and with the SIMD ones. Rates are pixels per second (M/s is
// megapixels per second).
#include "SyntheticPhoto.h"

#include "imaging/core/Image.h"
#include "imaging/pixel/Convolution.h"
#include "imaging/pixel/LibraryTables.h"
#include "imaging/pixel/ProcessorVariant.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

const Image& Photo()
{
  static Image photo;
  if (!photo.HasPixels()) {
    InitImagingLibrary();
    MakeSyntheticPhoto(photo, kWidth, kHeight);
  }
  return photo;
}

void BM_Sharpen(benchmark::State& state, bool simd)
{
  Image source(Photo());
  Image destination;
  double values[25];
  int width = 0;
  int height = 0;
  int anchorX = 0;
  int anchorY = 0;
  double offset = 0.0;
  double divisor = 1.0;
  int flag = 0;
  GetPredefinedKernel(12, values, &width, &height, &anchorX, &anchorY, &offset, &divisor, &flag);
  ConvolutionOperation sharpen(values, width, height, divisor, anchorX, anchorY, 1, 6, offset, 0.05);

  const ScopedProcessorVariantMode mode(simd ? kProcessorVariantProbe : kProcessorVariantNever);
  if (simd && !ProcessorHasSimdRows()) {
    state.SkipWithError("no SIMD rows on this processor");
    return;
  }
  for (auto _ : state) {
    if (sharpen.Run(destination, source).GetCode() != 0) {
      state.SkipWithError("sharpening failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight,
                                                benchmark::Counter::kIsRate, benchmark::Counter::OneK::kIs1000);
}

BENCHMARK_CAPTURE(BM_Sharpen, sharpen_bgr24_plain, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Sharpen, sharpen_bgr24_simd, true)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
