#include "imaging/draw/EdgeTablePool.h"

#include "imaging/draw/DrawAllocation.h"
#include "imaging/draw/EdgeTable.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kBlock = 4;

// The pool pointer is read and written only by whoever holds the in-use
// flag; the release request is how shutdown reaches a pool lent out.
std::atomic_flag gPoolInUse = ATOMIC_FLAG_INIT;
std::atomic<bool> gPoolReleaseRequested{false};
std::atomic<bool> gPoolAllocated{false};
EdgeRowStore* gPool = nullptr;

EdgeCrossing* BlockRow(const EdgeRowStore& store, int i)
{
  return static_cast<EdgeCrossing*>(store.block) + static_cast<std::size_t>(i) * kBlock;
}

EdgeRowStore* NewStore(int n, bool pooled)
{
  EdgeRowStore* store = TryNew<EdgeRowStore>();
  if (!store)
    return nullptr;
  const std::size_t rows = static_cast<std::size_t>(n);
  store->rows = static_cast<EdgeRow*>(TryAllocate(rows * sizeof(EdgeRow)));
  store->block = store->rows ? TryAllocate(rows * kBlock * sizeof(EdgeCrossing)) : nullptr;
  if (!store->block) {
    FreeAllocation(store->rows);
    delete store;
    return nullptr;
  }
  store->count = n;
  store->pooled = pooled;
  for (int i = 0; i < n; ++i)
    store->rows[i] = EdgeRow{0, kBlock, BlockRow(*store, i)};
  return store;
}

// Rows that grew past their block own their crossings.
void FreeStore(EdgeRowStore* store)
{
  if (!store)
    return;
  for (int i = 0; i < store->count; ++i)
    if (store->rows[i].capacity > kBlock)
      FreeAllocation(store->rows[i].crossings);
  FreeAllocation(store->rows);
  FreeAllocation(store->block);
  delete store;
}

void TrimEdgeRows(EdgeRowStore& store, int n)
{
  n = std::min(n, store.count);
  for (int i = 0; i < n; ++i) {
    EdgeRow& row = store.rows[i];
    row.count = 0;
    if (row.capacity > kBlock) {
      FreeAllocation(row.crossings);
      row = EdgeRow{0, kBlock, BlockRow(store, i)};
    }
  }
}

void FreeRequestedPool()
{
  if (gPoolReleaseRequested.exchange(false, std::memory_order_acq_rel)) {
    FreeStore(gPool);
    gPool = nullptr;
    gPoolAllocated.store(false, std::memory_order_release);
  }
}

} // namespace

EdgeRowStore* AllocateEdgeRows(int n, bool poolAllowed)
{
  if (n <= 0)
    return nullptr;
  if (poolAllowed && n <= kEdgePoolRows && !gPoolInUse.test_and_set(std::memory_order_acquire)) {
    FreeRequestedPool();
    if (!gPool) {
      gPool = NewStore(kEdgePoolRows, true);
      gPoolAllocated.store(gPool != nullptr, std::memory_order_release);
    }
    if (gPool)
      return gPool;
    gPoolInUse.clear(std::memory_order_release);
  }
  return NewStore(n, false);
}

void ReleaseEdgeRows(EdgeRowStore* store, int n)
{
  if (!store)
    return;
  if (!store->pooled) {
    FreeStore(store);
    return;
  }
  TrimEdgeRows(*store, n);
  FreeRequestedPool();
  gPoolInUse.clear(std::memory_order_release);
}

bool GrowCrossings(EdgeRow& row)
{
  // Doubling keeps the copying of a row that keeps growing (a wide stroke's
  // rows hold hundreds of crossings) in proportion to its length.
  const std::size_t capacity = static_cast<std::size_t>(row.capacity) * 2;
  if (capacity > static_cast<std::size_t>(INT32_MAX))
    return false;
  auto* grown = static_cast<EdgeCrossing*>(TryAllocate(capacity * sizeof(EdgeCrossing)));
  if (!grown)
    return false;
  std::memcpy(grown, row.crossings, static_cast<std::size_t>(row.count) * sizeof(EdgeCrossing));
  if (row.capacity > kBlock)
    FreeAllocation(row.crossings);
  row.crossings = grown;
  row.capacity = static_cast<std::int32_t>(capacity);
  return true;
}

int ReleaseEdgeTablePool()
{
  gPoolReleaseRequested.store(true, std::memory_order_release);
  if (!gPoolInUse.test_and_set(std::memory_order_acquire)) {
    FreeRequestedPool();
    gPoolInUse.clear(std::memory_order_release);
  }
  return 0;
}

bool IsEdgeTablePoolInUse()
{
  return gPoolInUse.test(std::memory_order_acquire);
}

bool IsEdgeTablePoolAllocated()
{
  return gPoolAllocated.load(std::memory_order_acquire);
}
