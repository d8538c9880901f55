// Conversion rows over a photo-sized image, plain rows against SIMD rows:
// dropping alpha (Bgr24 from Bgra32), the palette search into a 256-colour
// palette (Indexed8 from Bgr24) and premultiplying (the pair with a SIMD
// row). Figures are megapixels per second (the "megapixels" rate).
#include "imaging/pixel/FormatConversion.h"
#include "imaging/pixel/ProcessorVariant.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1200;

std::uint8_t Clamp(double v)
{
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Smooth gradients with fine noise, as in a photograph: neighbouring pixels
// are close but seldom equal. Alpha varies across the image.
const std::vector<std::uint8_t>& PhotoBgra()
{
  static const std::vector<std::uint8_t> pixels = [] {
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(kWidth) * kHeight * 4);
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 4.0);
    std::uint8_t* p = bgra.data();
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x, p += 4) {
        p[0] = Clamp(110 + 80 * std::cos((x + y) / 90.0) + noise(random));
        p[1] = Clamp(128 + 90 * std::sin(x / 70.0) * std::cos(y / 50.0) + noise(random));
        p[2] = Clamp(128 + 100 * std::sin(x / 45.0 + y / 80.0) + noise(random));
        p[3] = Clamp(128 + 127 * std::sin(x / 200.0) * std::sin(y / 150.0));
      }
    return bgra;
  }();
  return pixels;
}

const std::vector<std::uint8_t>& PhotoBgr()
{
  static const std::vector<std::uint8_t> pixels = [] {
    const std::vector<std::uint8_t>& bgra = PhotoBgra();
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (std::size_t i = 0, j = 0; j < bgr.size(); i += 4, j += 3)
      std::copy_n(&bgra[i], 3, &bgr[j]);
    return bgr;
  }();
  return pixels;
}

// 8 levels of red and green, 4 of blue.
const std::vector<RGBQUAD>& ColourCube()
{
  static const std::vector<RGBQUAD> palette = [] {
    std::vector<RGBQUAD> entries;
    for (int r = 0; r < 8; ++r)
      for (int g = 0; g < 8; ++g)
        for (int b = 0; b < 4; ++b)
          entries.push_back(RGBQUAD{static_cast<std::uint8_t>(b * 85), static_cast<std::uint8_t>(g * 255 / 7),
                                    static_cast<std::uint8_t>(r * 255 / 7), 0});
    return entries;
  }();
  return palette;
}

// Runs a FormatConversion over the whole image, bound once as image
// operations do. Argument 0 forces the plain rows, 1 lets the SIMD rows run.
void ConvertImage(benchmark::State& state, std::int32_t destinationFormat, int destinationBytes,
                  std::int32_t sourceFormat, int sourceBytes, const std::vector<std::uint8_t>& source,
                  const RGBQUAD* palette, int paletteCount)
{
  ScopedProcessorVariantMode mode(state.range(0) ? kProcessorVariantProbe : kProcessorVariantNever);
  std::vector<std::uint8_t> destination(static_cast<std::size_t>(kWidth) * kHeight * destinationBytes);
  for (auto _ : state) {
    FormatConversion conversion;
    RowRecord record;
    record.destination = {destinationFormat, paletteCount, palette, destination.data(), 0, 0, kWidth, kHeight};
    record.source = {sourceFormat, 0, nullptr, const_cast<std::uint8_t*>(source.data()), 0, 0, kWidth, kHeight};
    record.count = kWidth;
    RowProcessor processor(&conversion, record);
    for (int y = 0; y < kHeight; ++y) {
      record.destination.row = destination.data() + static_cast<std::size_t>(y) * kWidth * destinationBytes;
      record.destination.y = record.source.y = y;
      record.source.row = const_cast<std::uint8_t*>(source.data()) + static_cast<std::size_t>(y) * kWidth * sourceBytes;
      processor.Run(record);
    }
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.counters["megapixels"] =
      benchmark::Counter(kWidth * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(state.range(0) ? (HasMmx() ? "simd" : "simd (not available)") : "plain");
}

void BM_Bgr24FromBgra32(benchmark::State& state)
{
  ConvertImage(state, PixelFormat::Bgr24, 3, PixelFormat::Bgra32, 4, PhotoBgra(), nullptr, 0);
}

void BM_Indexed8FromBgr24(benchmark::State& state)
{
  ConvertImage(state, PixelFormat::Indexed8, 1, PixelFormat::Bgr24, 3, PhotoBgr(), ColourCube().data(), 256);
}

void BM_PremultipliedFromBgra32(benchmark::State& state)
{
  ConvertImage(state, PixelFormat::PremultipliedBgra32, 4, PixelFormat::Bgra32, 4, PhotoBgra(), nullptr, 0);
}

// The palette search without the conversion's search cache, as rows run by
// any other operation search: every changed colour scans the palette.
class BareOperation final : public RowOperation {
public:
  BareOperation() : RowOperation(kNone) {}
  std::unique_ptr<RowOperation> Clone() const override { return std::make_unique<BareOperation>(); }
  RowFunction SelectRowFunction(std::int32_t, std::int32_t, int, int) const override { return nullptr; }
};

void BM_Indexed8FromBgr24Uncached(benchmark::State& state)
{
  const std::vector<std::uint8_t>& source = PhotoBgr();
  std::vector<std::uint8_t> destination(static_cast<std::size_t>(kWidth) * kHeight);
  const RowFunction row =
      LookupRowFunction(GetConversionTable(), PixelFormat::Indexed8, PixelFormat::Bgr24, kRowVariantPlain);
  BareOperation bare;
  for (auto _ : state) {
    RowRecord record;
    record.destination = {PixelFormat::Indexed8, 256, ColourCube().data(), nullptr, 0, 0, kWidth, kHeight};
    record.source = {PixelFormat::Bgr24, 0, nullptr, nullptr, 0, 0, kWidth, kHeight};
    record.count = kWidth;
    for (int y = 0; y < kHeight; ++y) {
      record.destination.row = destination.data() + static_cast<std::size_t>(y) * kWidth;
      record.source.row = const_cast<std::uint8_t*>(source.data()) + static_cast<std::size_t>(y) * kWidth * 3;
      row(&bare, record);
    }
    benchmark::DoNotOptimize(destination.data());
  }
  state.counters["megapixels"] =
      benchmark::Counter(kWidth * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_Bgr24FromBgra32)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Indexed8FromBgr24)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PremultipliedFromBgra32)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Indexed8FromBgr24Uncached)->Unit(benchmark::kMillisecond);
