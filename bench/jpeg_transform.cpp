// Turning a 12-megapixel photograph (4000 x 3000, 4:2:0, quality 85) by 90
// degrees: losslessly on its coefficients, against decoding it, turning the
// pixels and encoding it again at the same quality. Both read from and write
// to memory, so the times are the codec's, not the disk's. Rates are pixels
// per second (M/s is megapixels per second).
#include "bench/SyntheticPhoto.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/JpegFile.h"
#include "imaging/core/JpegTransform.h"
#include "imaging/pixel/LibraryTables.h"
#include "imaging/pixel/QuarterTurn.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kQuality = 85;

// The photograph's JPEG file, made once.
MemoryStream& Photograph()
{
  static MemoryStream file;
  static const bool made = [] {
    InitImagingLibrary();
    Image picture;
    JpegOptions options;
    options.quality = kQuality;
    return MakeSyntheticPhoto(picture, kWidth, kHeight).GetCode() == 0 &&
           WriteJpegStream(nullptr, file, picture, &options).GetCode() == 0;
  }();
  if (!made)
    std::abort();
  return file;
}

void CountPixels(benchmark::State& state)
{
  state.counters["pixels"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight,
                                                benchmark::Counter::kIsRate, benchmark::Counter::OneK::kIs1000);
}

void BM_LosslessTurn90(benchmark::State& state)
{
  MemoryStream& source = Photograph();
  for (auto _ : state) {
    MemoryStream turned;
    if (TransformJpegLossless(nullptr, source, turned, kJpegRotate90).GetCode() != 0) {
      state.SkipWithError("transformation failed");
      break;
    }
    benchmark::DoNotOptimize(turned);
  }
  CountPixels(state);
}

void BM_DecodeTurnEncode90(benchmark::State& state)
{
  MemoryStream& source = Photograph();
  JpegOptions options;
  options.quality = kQuality;
  QuarterTurnOperation turn(0, 0, 1, 0, 0, 1);
  turn.SetAngleReversed(90);
  for (auto _ : state) {
    Image decoded;
    Image upright;
    MemoryStream encoded;
    if (ReadJpegStream(nullptr, source, decoded).GetCode() != 0 || turn.Run(upright, decoded).GetCode() != 0 ||
        WriteJpegStream(nullptr, encoded, upright, &options).GetCode() != 0) {
      state.SkipWithError("decode, turn or encode failed");
      break;
    }
    benchmark::DoNotOptimize(encoded);
  }
  CountPixels(state);
}

BENCHMARK(BM_LosslessTurn90)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeTurnEncode90)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
