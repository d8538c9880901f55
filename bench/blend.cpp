// Layer blending and compositing throughput, in megapixels per second, with
// the plain rows forced and with the normal choice (the SIMD rows where a
// pair has them). Layer blend rows are plain only, so their two figures
// should match; premultiplied source-over has an SSE2 row.
#include "imaging/core/PixelFormat.h"
#include "imaging/pixel/CompositeOperation.h"
#include "imaging/pixel/LayerBlend.h"
#include "imaging/pixel/LibraryTables.h"
#include "imaging/pixel/ProcessorVariant.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 512;
constexpr int kHeight = 512;

// Random colours with random alpha; premultiplied pictures keep colour at
// or below alpha.
std::vector<std::uint8_t> MakePicture(std::uint32_t seed, bool premultiplied)
{
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    const int alpha = byte(random);
    for (int ch = 0; ch < 3; ++ch)
      pixels[i + ch] = static_cast<std::uint8_t>(premultiplied ? byte(random) * alpha / 255 : byte(random));
    pixels[i + 3] = static_cast<std::uint8_t>(alpha);
  }
  return pixels;
}

RowSide Side(std::int32_t format, std::uint8_t* row, int y)
{
  RowSide side;
  side.format = format;
  side.row = row;
  side.y = y;
  side.width = kWidth;
  side.height = kHeight;
  return side;
}

void RunPicture(benchmark::State& state, RowOperation& operation, std::int32_t format, bool premultiplied)
{
  InitImagingLibrary();
  const bool plain = state.range(0) == 0;
  ScopedProcessorVariantMode mode(plain ? kProcessorVariantNever : kProcessorVariantProbe);
  std::vector<std::uint8_t> base = MakePicture(1, premultiplied);
  std::vector<std::uint8_t> layer = MakePicture(2, premultiplied);

  RowRecord record;
  record.destination = Side(format, base.data(), 0);
  record.source = Side(format, layer.data(), 0);
  record.count = kWidth;
  RowProcessor processor(&operation, record);

  while (state.KeepRunning()) {
    for (int y = 0; y < kHeight; ++y) {
      const std::size_t offset = static_cast<std::size_t>(y) * kWidth * 4;
      record.destination = Side(format, base.data() + offset, y);
      record.source = Side(format, layer.data() + offset, y);
      processor.Run(record);
    }
    benchmark::ClobberMemory();
  }
  state.SetLabel(plain ? "plain" : (ProcessorHasSimdRows() ? "simd" : "simd unavailable"));
  state.counters["Mpx/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight / 1e6, benchmark::Counter::kIsRate);
}

void LayerBlendBgra32(benchmark::State& state, std::int32_t mode)
{
  LayerBlend operation(mode);
  operation.opacity = 200;
  RunPicture(state, operation, PixelFormat::Bgra32, false);
}

void BM_LayerBlendNormal(benchmark::State& state)
{
  LayerBlendBgra32(state, kBlendNormal);
}

void BM_LayerBlendMultiply(benchmark::State& state)
{
  LayerBlendBgra32(state, kBlendMultiply);
}

void BM_LayerBlendOverlay(benchmark::State& state)
{
  LayerBlendBgra32(state, kBlendOverlay);
}

void BM_PremultipliedSourceOver(benchmark::State& state)
{
  CompositeOperation over(kCompositeOver);
  RunPicture(state, over, PixelFormat::PremultipliedBgra32, true);
}

// Argument 0: plain rows forced; 1: the normal choice.
BENCHMARK(BM_LayerBlendNormal)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerBlendMultiply)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerBlendOverlay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PremultipliedSourceOver)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
