// Row storage of the edge tables: rows with room for four crossings each in
// one block, the process-wide pool of 3000 such rows that one table at a
// time may borrow, and a second store that one taller table at a time may
// borrow. The imaging library releases both when it shuts down.
#pragma once

#include <cstdint>

struct EdgeRow;

// A set of rows and the block their first crossings live in.
struct EdgeRowStore {
  enum Owner : std::uint8_t { kOwn, kPool, kTallReserve };
  EdgeRow* rows;
  void* block;
  std::int32_t count;
  Owner owner;

  bool IsPooled() const { return owner == kPool; }
};

// n rows with count 0: the pool when allowed, free and large enough; for a
// table taller than the pool, when allowed and free, a second store kept
// for such tables; else rows of their own. Null when memory is short.
EdgeRowStore* AllocateEdgeRows(int n, bool poolAllowed);
// Gives rows back: the pool and the store for tall tables are emptied (their
// first n rows) and marked free, other rows are freed.
void ReleaseEdgeRows(EdgeRowStore* store, int n);
// Room for more crossings (twice as many, so still a multiple of four);
// false when memory is short.
bool GrowCrossings(EdgeRow& row);

// Frees the pool and the store for tall tables when there are any; one lent
// to a table is freed when the table gives it back, and the next table makes
// a new one. Always 0.
int ReleaseEdgeTablePool();

bool IsEdgeTablePoolInUse();
bool IsEdgeTablePoolAllocated();
