#include "imaging/pixel/LibraryTables.h"

#include "imaging/core/SharedGlobalHandle.h"
#include "imaging/pixel/PixelEngine.h"
#include "platform/base/GlobalMemory.h"

#include <atomic>
#include <cmath>
#include <mutex>

namespace {

// The noise is part of what the dissolve blend mode paints, so it must not
// depend on the C library's rand(), which differs between platforms. A 64-bit
// linear congruential step with the high word as output is plenty for noise.
class NoiseGenerator {
public:
  explicit NoiseGenerator(std::uint64_t seed) : state_(seed) {}
  std::uint32_t Next()
  {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 32);
  }

private:
  std::uint64_t state_;
};

// The three tables whose contents never change live in static storage for the
// whole process; only the product table comes and goes with the library.
struct FixedTables {
  std::int32_t quotient[kQuotientTableSide][kQuotientTableSide];
  std::uint8_t squareRoot[kSquareRootTableSize];
  std::uint8_t noise[kNoiseTableSize];
};

FixedTables gFixed;
std::once_flag gFixedBuilt;

const FixedTables& GetFixedTables()
{
  std::call_once(gFixedBuilt, [] {
    NoiseGenerator generator(1);
    for (std::uint8_t& value : gFixed.noise)
      value = static_cast<std::uint8_t>(generator.Next() % (kNoiseMaximum + 1u));

    // Truncated, not rounded: entry 255 must come out as exactly 255.
    const double step = 1.0 / 255.0;
    for (unsigned i = 0; i < kSquareRootTableSize; ++i)
      gFixed.squareRoot[i] = static_cast<std::uint8_t>(std::sqrt(i * step) * 255.0);

    for (std::int32_t a = 0; a < static_cast<std::int32_t>(kQuotientTableSide); ++a) {
      gFixed.quotient[a][0] = 0;
      for (std::int32_t j = 1; j < static_cast<std::int32_t>(kQuotientTableSide); ++j)
        gFixed.quotient[a][j] = (a * 65536 + j / 2) / j;
    }
  });
  return gFixed;
}

// Guards the product block while it is built or freed; readers go through the
// atomic pointer and never take the lock.
std::mutex gProductMutex;
SharedGlobalHandle gProductBlock;
std::atomic<const std::uint8_t*> gProductTable{nullptr};

// Keeps a start and a stop on different threads from interleaving.
std::mutex gLifecycleMutex;

} // namespace

ErrorResult BuildLibraryTables()
{
  std::lock_guard<std::mutex> lock(gProductMutex);
  if (gProductBlock.IsNull()) {
    SharedGlobalHandle block(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kProductTableSize));
    auto* bytes = block.IsNull() ? nullptr : static_cast<std::uint8_t*>(GlobalLock(block.Get()));
    if (!bytes) {
      ErrorResult failure;
      failure.SetCode(kErrOutOfMemory);
      return failure;
    }
    for (unsigned p = 0; p < kProductTableSize; ++p)
      bytes[p] = static_cast<std::uint8_t>((p + 128) / 255);
    // Locked once for the table's whole life: the pointer must not move.
    gProductBlock = std::move(block);
    gProductTable.store(bytes, std::memory_order_release);
  }
  GetFixedTables();
  return ErrorResult();
}

void ReleaseProductTable()
{
  std::lock_guard<std::mutex> lock(gProductMutex);
  if (gProductBlock.IsNull())
    return;
  gProductTable.store(nullptr, std::memory_order_release);
  GlobalUnlock(gProductBlock.Get());
  // Dropping our reference frees the block and leaves the handle null, so a
  // later start allocates afresh instead of freeing this block twice.
  gProductBlock.Release();
}

const void* GetLibraryTable(int which)
{
  switch (which) {
  case kProductTableId:
    return gProductTable.load(std::memory_order_acquire);
  case kQuotientTableId:
    return &GetFixedTables().quotient[0][0];
  case kSquareRootTableId:
    return GetFixedTables().squareRoot;
  case kNoiseTableId:
    return GetFixedTables().noise;
  default:
    return nullptr;
  }
}

LibraryTableProvider GetLibraryTableProvider()
{
  return GetLibraryTable;
}

int InitImagingLibrary()
{
  std::lock_guard<std::mutex> lock(gLifecycleMutex);
  ErrorResult built = BuildLibraryTables();
  const std::uint32_t code = built.GetCode();
  if (code != kErrSuccess)
    return static_cast<int>(code);
  return InitPixelEngine(GetLibraryTableProvider());
}

void ShutdownImagingLibrary()
{
  std::lock_guard<std::mutex> lock(gLifecycleMutex);
  ShutdownPixelEngine();
  ReleaseProductTable();
  ReleaseSpareGlobalMemory();
}
