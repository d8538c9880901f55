// Bevel lighting of a 1600 x 1200 frame, as the frame command runs it: the
// mask builder writes the height into the interior of a Grey8 image one pixel
// larger on every side, and the bevel lights the picture through it.
// - bevel_frame: a 60-pixel bevel frame with roundness 30 over a Bgra32
//   picture (gloss 60), and the same over Bgr24 and Grey8 pictures;
// - styled_frame: the band layer of a styled frame (gloss 100);
// - masks: the mask builders alone (no SIMD variant: per-pixel geometry).
// Each lighting runs with the plain rows and with the SIMD rows. Rates are
// pixels per second (M/s is megapixels per second).
#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/pixel/BevelLighting.h"
#include "imaging/pixel/FrameEffect.h"
#include "imaging/pixel/LibraryTables.h"
#include "imaging/pixel/ProcessorVariant.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1200;
constexpr int kBand = 60;
constexpr int kRoundness = 30;

// A picture with some texture, so that the lighting has values to scale.
Image MakePicture(std::int32_t format)
{
  Image image;
  image.Create(kWidth, kHeight, format, nullptr, nullptr, 0);
  const int bytes = image.GetBitsPerPixel() / 8;
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = nullptr;
    image.GetRow(&row, y);
    for (int i = 0; i < bytes * kWidth; ++i)
      row[i] = static_cast<std::uint8_t>((i * 7 + y * 3) | (bytes == 4 && i % 4 == 3 ? 0xFF : 0));
  }
  return image;
}

// The bordered height image of a frame; its border stays 0.
struct FrameHeight {
  Image bordered;
  Image coverage;
  Image innerHalf;
};

FrameHeight& Frame(bool styled)
{
  static FrameHeight frames[2];
  FrameHeight& frame = frames[styled ? 1 : 0];
  if (!frame.bordered.HasPixels()) {
    InitImagingLibrary();
    frame.bordered.Create(kWidth + 2, kHeight + 2, PixelFormat::Grey8, nullptr, nullptr, 0);
    Image interior;
    interior.ShareRect(frame.bordered, 1, 1, kWidth + 1, kHeight + 1, false);
    frame.coverage.Create(kWidth, kHeight, PixelFormat::Grey8, nullptr, nullptr, 0);
    frame.innerHalf.Create(kWidth, kHeight, PixelFormat::Grey8, nullptr, nullptr, 0);
    if (styled)
      BuildStyledFrameMasks(nullptr, frame.coverage, interior, frame.innerHalf, kBand, kRoundness);
    else
      BuildBevelFrameMasks(nullptr, frame.coverage, interior, frame.innerHalf, kBand, kRoundness);
  }
  return frame;
}

void SetRate(benchmark::State& state)
{
  state.counters["pixels"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight,
                                                benchmark::Counter::kIsRate, benchmark::Counter::OneK::kIs1000);
}

void BM_Bevel(benchmark::State& state, std::int32_t format, bool styled, bool simd)
{
  FrameHeight& frame = Frame(styled);
  Image source = MakePicture(format);
  Image destination;
  destination.CopyFrom(source);

  BevelParams params;
  params.intensity = 25;
  params.gloss = styled ? 100 : 60;
  const ScopedProcessorVariantMode mode(simd ? kProcessorVariantProbe : kProcessorVariantNever);
  if (simd && !ProcessorHasSimdRows()) {
    state.SkipWithError("no SIMD rows on this processor");
    return;
  }
  for (auto _ : state) {
    if (ApplyBevel(nullptr, params, source, frame.bordered, nullptr, destination, 0, nullptr).GetCode() != 0) {
      state.SkipWithError("bevel failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  SetRate(state);
}

void BM_Masks(benchmark::State& state, bool styled)
{
  InitImagingLibrary();
  Image bordered;
  bordered.Create(kWidth + 2, kHeight + 2, PixelFormat::Grey8, nullptr, nullptr, 0);
  Image interior;
  interior.ShareRect(bordered, 1, 1, kWidth + 1, kHeight + 1, false);
  Image coverage;
  coverage.Create(kWidth, kHeight, PixelFormat::Grey8, nullptr, nullptr, 0);
  Image innerHalf;
  innerHalf.Create(kWidth, kHeight, PixelFormat::Grey8, nullptr, nullptr, 0);
  for (auto _ : state) {
    const ErrorResult result = styled ? BuildStyledFrameMasks(nullptr, coverage, interior, innerHalf, kBand, kRoundness)
                                      : BuildBevelFrameMasks(nullptr, coverage, interior, innerHalf, kBand, kRoundness);
    if (result.GetCode() != 0) {
      state.SkipWithError("masks failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  SetRate(state);
}

BENCHMARK_CAPTURE(BM_Bevel, bevel_frame_bgra32_plain, PixelFormat::Bgra32, false, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Bevel, bevel_frame_bgra32_simd, PixelFormat::Bgra32, false, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Bevel, bevel_frame_bgr24_plain, PixelFormat::Bgr24, false, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Bevel, bevel_frame_bgr24_simd, PixelFormat::Bgr24, false, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Bevel, bevel_frame_grey8_plain, PixelFormat::Grey8, false, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Bevel, bevel_frame_grey8_simd, PixelFormat::Grey8, false, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Bevel, styled_frame_bgra32_plain, PixelFormat::Bgra32, true, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Bevel, styled_frame_bgra32_simd, PixelFormat::Bgra32, true, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Masks, masks_bevel, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Masks, masks_styled, true)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
