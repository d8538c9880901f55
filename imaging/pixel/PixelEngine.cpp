#include "imaging/pixel/PixelEngine.h"

#include "imaging/core/RowConverters.h"
#include "imaging/draw/EdgeTablePool.h"

#include <array>
#include <atomic>
#include <mutex>

namespace {

// Rows on any thread read the pointers without a lock; start and stop are
// serialised by the mutex.
std::mutex gEngineMutex;
std::atomic<bool> gStarted{false};
std::atomic<const std::uint8_t*> gProduct{nullptr};
std::atomic<const std::int32_t*> gQuotient{nullptr};
std::atomic<const std::uint8_t*> gSquareRoot{nullptr};
std::atomic<const std::uint8_t*> gNoise{nullptr};

void StoreTables(const void* noise, const void* quotient, const void* squareRoot, const void* product)
{
  gNoise.store(static_cast<const std::uint8_t*>(noise), std::memory_order_release);
  gQuotient.store(static_cast<const std::int32_t*>(quotient), std::memory_order_release);
  gSquareRoot.store(static_cast<const std::uint8_t*>(squareRoot), std::memory_order_release);
  gProduct.store(static_cast<const std::uint8_t*>(product), std::memory_order_release);
}

bool InstallLocked(LibraryTableProvider provider)
{
  if (!provider)
    return true;
  const void* noise = provider(kNoiseTableId);
  const void* quotient = provider(kQuotientTableId);
  const void* squareRoot = provider(kSquareRootTableId);
  const void* product = provider(kProductTableId);
  // All or nothing: a row that finds the product table installed may rely on
  // the others too.
  if (!noise || !quotient || !squareRoot || !product)
    return false;
  StoreTables(noise, quotient, squareRoot, product);
  return true;
}

} // namespace

bool InstallLibraryTables(LibraryTableProvider provider)
{
  std::lock_guard<std::mutex> lock(gEngineMutex);
  return InstallLocked(provider);
}

int InitPixelEngine(LibraryTableProvider provider)
{
  std::lock_guard<std::mutex> lock(gEngineMutex);
  if (gStarted.load(std::memory_order_relaxed))
    return 0;
  if (!InstallLocked(provider))
    return kErrInvalidArgument;
  GetUnpremultiplyTable();
  gStarted.store(true, std::memory_order_release);
  return 0;
}

int ShutdownPixelEngine()
{
  std::lock_guard<std::mutex> lock(gEngineMutex);
  if (!gStarted.load(std::memory_order_relaxed))
    return 0;
  const int result = ReleaseEdgeTablePool();
  // The product table is freed right after this; leaving its pointer behind
  // would let a late row read freed memory instead of seeing no table.
  StoreTables(nullptr, nullptr, nullptr, nullptr);
  gStarted.store(false, std::memory_order_release);
  return result;
}

bool IsPixelEngineStarted()
{
  return gStarted.load(std::memory_order_acquire);
}

const std::uint8_t* GetProductTable()
{
  return gProduct.load(std::memory_order_acquire);
}

const std::int32_t* GetQuotientTable()
{
  return gQuotient.load(std::memory_order_acquire);
}

const std::uint8_t* GetSquareRootTable()
{
  return gSquareRoot.load(std::memory_order_acquire);
}

const std::uint8_t* GetNoiseTable()
{
  return gNoise.load(std::memory_order_acquire);
}

const std::uint8_t* GetUnpremultiplyTable()
{
  static std::array<std::uint8_t, 256 * 256> table;
  static std::once_flag built;
  std::call_once(built, [] { FillUnpremultiplyTable(table.data(), false); });
  return table.data();
}
