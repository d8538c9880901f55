// Rotation of a 12-megapixel Bgr24 picture (4240 x 2832) by 7 degrees, the
// small correction a tilted horizon needs, bilinear and bicubic. The output
// (about 4553 x 3327) is made on every run, as a caller would. Rates are
// source pixels per second (M/s is megapixels per second).
#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/pixel/LibraryTables.h"
#include "imaging/pixel/Rotation.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr int kWidth = 4240;
constexpr int kHeight = 2832;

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
        row[i] = static_cast<std::uint8_t>(i * 7 + y * 3);
    }
    return image;
  }();
  return picture;
}

void BM_Rotate7(benchmark::State& state)
{
  Image& source = Picture();
  RotateOperation rotate;
  rotate.SetInterpolation(static_cast<int>(state.range(0)));
  rotate.SetAngle(7.0);
  for (auto _ : state) {
    Image destination;
    const std::uint32_t code = rotate.Run(destination, source).GetCode();
    if (code != 0) {
      state.SkipWithError("rotation failed");
      break;
    }
    benchmark::DoNotOptimize(destination.GetWidth());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kWidth} * kHeight);
  state.SetLabel(state.range(0) == 1 ? "bilinear" : "bicubic");
}

BENCHMARK(BM_Rotate7)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
