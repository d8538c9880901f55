// Row storage of the edge tables: rows with room for four crossings each in
// one block, and the process-wide pool of 3000 such rows that one table at a
// time may borrow. The imaging library releases the pool when it shuts down.
#pragma once

#include <cstdint>

struct EdgeRow;

// A set of rows and the block their first crossings live in.
struct EdgeRowStore {
  EdgeRow* rows;
  void* block;
  std::int32_t count;
  bool pooled;
};

// n rows with count 0: the pool when allowed, free and large enough, else
// rows of their own. Null when memory is short.
EdgeRowStore* AllocateEdgeRows(int n, bool poolAllowed);
// Gives rows back: the pool is emptied (its first n rows) and marked free,
// other rows are freed.
void ReleaseEdgeRows(EdgeRowStore* store, int n);
// Room for more crossings (twice as many, so still a multiple of four);
// false when memory is short.
bool GrowCrossings(EdgeRow& row);

// Frees the pool when there is one; a pool lent to a table is freed when the
// table gives it back, and the next table makes a new one. Always 0.
int ReleaseEdgeTablePool();

bool IsEdgeTablePoolInUse();
bool IsEdgeTablePoolAllocated();
