// Row operations: the SIMD rows against their plain rows, and the in-place
// alpha rows the filters run over every image with alpha. Rates are pixels
// per second (M/s is megapixels per second).
#include "imaging/pixel/ChannelRows.h"
#include "imaging/pixel/RowOperation.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

void SetPixelRate(benchmark::State& state, std::int64_t pixelsPerIteration)
{
  state.counters["pixels"] = benchmark::Counter(static_cast<double>(state.iterations() * pixelsPerIteration),
                                                benchmark::Counter::kIsRate, benchmark::Counter::OneK::kIs1000);
}

// A Bgr24 fill bound with request 0 (plain) or 1 (SIMD); the row starts 3
// bytes past an 8-byte boundary, as most Bgr24 rows inside a rectangle do.
void BM_FillBgr24(benchmark::State& state, int variant)
{
  const int width = static_cast<int>(state.range(0));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * 3 + 16);
  RowRecord record;
  record.destination.format = PixelFormat::Bgr24;
  record.destination.row = bytes.data() + 3;
  record.count = width;
  FillOperation fill(0x00336699);
  RowProcessor processor(&fill, record, variant);
  for (auto _ : state) {
    processor.Run(record);
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, width);
}
BENCHMARK_CAPTURE(BM_FillBgr24, plain, kRowVariantPlain)->Arg(64)->Arg(1024)->Arg(8192);
BENCHMARK_CAPTURE(BM_FillBgr24, simd, kRowVariantMmx)->Arg(64)->Arg(1024)->Arg(8192);

template <class Operation> void BM_AlphaRow(benchmark::State& state)
{
  const int width = static_cast<int>(state.range(0));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * 4);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7);
  RowRecord record;
  record.destination.format = PixelFormat::Bgra32;
  record.destination.row = bytes.data();
  record.count = width;
  Operation operation;
  RowProcessor processor(&operation, record);
  for (auto _ : state) {
    processor.Run(record);
    benchmark::ClobberMemory();
  }
  SetPixelRate(state, width);
}
BENCHMARK_TEMPLATE(BM_AlphaRow, PremultiplyOperation)->Arg(1024)->Arg(8192);
BENCHMARK_TEMPLATE(BM_AlphaRow, UnpremultiplyOperation)->Arg(1024)->Arg(8192);

} // namespace
