#include "imaging/draw/EdgeTablePool.h"

#include "imaging/draw/DrawAllocation.h"
#include "imaging/draw/EdgeTable.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kBlock = 4;

// Tables taller than the pool (a large shape at the default oversampling)
// borrow a second store kept for them, grown to the tallest table it has
// served up to this many rows, so that such a shape neither allocates nor
// lays out its rows each time it is drawn. Taller tables have rows of their
// own.
constexpr int kTallReserveRows = 1 << 14;

// A store lent to one table at a time. The store pointer is read and written
// only by whoever holds the in-use flag; the release request is how shutdown
// reaches a store lent out.
struct SharedStore {
  std::atomic_flag inUse = ATOMIC_FLAG_INIT;
  std::atomic<bool> releaseRequested{false};
  std::atomic<bool> allocated{false};
  EdgeRowStore* store = nullptr;
};

SharedStore gPool;        // kEdgePoolRows rows
SharedStore gTallReserve; // taller tables, up to kTallReserveRows

EdgeCrossing* BlockRow(const EdgeRowStore& store, int i)
{
  return static_cast<EdgeCrossing*>(store.block) + static_cast<std::size_t>(i) * kBlock;
}

EdgeRowStore* NewStore(int n, EdgeRowStore::Owner owner)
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
  store->owner = owner;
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
  EdgeRow* rows = store.rows;
  // Capacities are multiples of four, so their union passes four only when
  // some row grew: one pass empties the rows without a branch, a second
  // frees what grew.
  std::int32_t capacities = 0;
  for (int i = 0; i < n; ++i) {
    capacities |= rows[i].capacity;
    rows[i].count = 0;
  }
  if (capacities <= kBlock)
    return;
  for (int i = 0; i < n; ++i) {
    EdgeRow& row = rows[i];
    if (row.capacity > kBlock) {
      FreeAllocation(row.crossings);
      row = EdgeRow{0, kBlock, BlockRow(store, i)};
    }
  }
}

void FreeRequestedStore(SharedStore& shared)
{
  if (shared.releaseRequested.exchange(false, std::memory_order_acq_rel)) {
    FreeStore(shared.store);
    shared.store = nullptr;
    shared.allocated.store(false, std::memory_order_release);
  }
}

// The shared store with room for n rows, made or grown as needed; null
// (nothing held) when it is lent out or memory is short.
EdgeRowStore* BorrowStore(SharedStore& shared, int n, int size, EdgeRowStore::Owner owner)
{
  if (shared.inUse.test_and_set(std::memory_order_acquire))
    return nullptr;
  FreeRequestedStore(shared);
  if (shared.store && shared.store->count < n) {
    FreeStore(shared.store);
    shared.store = nullptr;
  }
  if (!shared.store)
    shared.store = NewStore(size, owner);
  shared.allocated.store(shared.store != nullptr, std::memory_order_release);
  if (!shared.store)
    shared.inUse.clear(std::memory_order_release);
  return shared.store;
}

void ReturnStore(SharedStore& shared, EdgeRowStore& store, int n)
{
  TrimEdgeRows(store, n);
  FreeRequestedStore(shared);
  shared.inUse.clear(std::memory_order_release);
}

void RequestRelease(SharedStore& shared)
{
  shared.releaseRequested.store(true, std::memory_order_release);
  if (!shared.inUse.test_and_set(std::memory_order_acquire)) {
    FreeRequestedStore(shared);
    shared.inUse.clear(std::memory_order_release);
  }
}

} // namespace

EdgeRowStore* AllocateEdgeRows(int n, bool poolAllowed)
{
  if (n <= 0)
    return nullptr;
  if (poolAllowed && n <= kEdgePoolRows) {
    if (EdgeRowStore* store = BorrowStore(gPool, n, kEdgePoolRows, EdgeRowStore::kPool))
      return store;
  } else if (poolAllowed && n <= kTallReserveRows) {
    // Grown in steps, so that a shape that grows a little each time it is
    // drawn does not lay the rows out anew each time.
    const int size = std::min(kTallReserveRows, (n + 1023) & ~1023);
    if (EdgeRowStore* store = BorrowStore(gTallReserve, n, size, EdgeRowStore::kTallReserve))
      return store;
  }
  return NewStore(n, EdgeRowStore::kOwn);
}

void ReleaseEdgeRows(EdgeRowStore* store, int n)
{
  if (!store)
    return;
  switch (store->owner) {
  case EdgeRowStore::kPool:
    ReturnStore(gPool, *store, n);
    return;
  case EdgeRowStore::kTallReserve:
    ReturnStore(gTallReserve, *store, n);
    return;
  case EdgeRowStore::kOwn:
    FreeStore(store);
    return;
  }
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
  RequestRelease(gPool);
  RequestRelease(gTallReserve);
  return 0;
}

bool IsEdgeTablePoolInUse()
{
  return gPool.inUse.test(std::memory_order_acquire);
}

bool IsEdgeTablePoolAllocated()
{
  return gPool.allocated.load(std::memory_order_acquire);
}
