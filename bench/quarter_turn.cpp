// Quarter turns and flips of a 24-megapixel Bgr24 picture (6000 x 4000, a
// common camera size). The destination exists beforehand, so only the turn is
// timed. Rates are pixels per second (M/s is megapixels per second). There is
// no SIMD variant: the rows are plain copies and gathers.
#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/pixel/LibraryTables.h"
#include "imaging/pixel/QuarterTurn.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

Image& Picture()
{
  static Image picture = [] {
    InitImagingLibrary();
    Image image;
    image.Create(kWidth, kHeight, PixelFormat::Bgr24, nullptr, nullptr, 0);
    for (int y = 0; y < kHeight; ++y) {
      std::uint8_t* row = nullptr;
      image.GetRow(&row, y);
      for (int i = 0; i < 3 * kWidth; ++i)
        row[i] = static_cast<std::uint8_t>(i * 7 + y);
    }
    return image;
  }();
  return picture;
}

void BM_Turn(benchmark::State& state, std::function<void(QuarterTurnOperation&)> set, bool swapsSides)
{
  Image& source = Picture();
  Image destination;
  destination.Create(swapsSides ? kHeight : kWidth, swapsSides ? kWidth : kHeight, PixelFormat::Bgr24, nullptr, nullptr,
                     0);
  QuarterTurnOperation turn(0, 0, 1, 0, 0, 1);
  set(turn);
  // Once untimed, so that the destination's pages are mapped before timing.
  turn.Run(destination, source);
  for (auto _ : state) {
    if (turn.Run(destination, source).GetCode() != 0) {
      state.SkipWithError("turn failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight,
                                                benchmark::Counter::kIsRate, benchmark::Counter::OneK::kIs1000);
}

BENCHMARK_CAPTURE(
    BM_Turn, turn90_plain, [](QuarterTurnOperation& q) { q.SetAngleReversed(90); }, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(
    BM_Turn, turn270_plain, [](QuarterTurnOperation& q) { q.SetAngleReversed(-90); }, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(
    BM_Turn, turn180_plain, [](QuarterTurnOperation& q) { q.SetAngle(180); }, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(
    BM_Turn, flip_vertical_plain, [](QuarterTurnOperation& q) { q.SetFlipVertical(); }, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
