// Tracked allocation: one process-wide set of live interpreter blocks, ordered
// by address. The interpreter runs on one thread at a time, so the set has no
// lock. Blocks come from the general allocator and are never pooled.
#include "Common/qxbasic/memory.h"

#include "Common/qxbasic/main1.h"

#include <functional>
#include <map>

namespace {

std::map<void*, TrackedBlock, std::less<>>& Blocks()
{
  static std::map<void*, TrackedBlock, std::less<>> blocks;
  return blocks;
}

} // namespace

void* TrackedAlloc(std::size_t size, const char* sourceFile, int line)
{
  // A zero-size request still needs an address of its own to be recorded.
  void* block = ::operator new(size == 0 ? 1 : size);
  try {
    Blocks().emplace(block, TrackedBlock{sourceFile, line, size, block});
  } catch (...) {
    ::operator delete(block);
    throw;
  }
  return block;
}

void TrackedFree(void* address)
{
  if (!address)
    return;
  auto& blocks = Blocks();
  auto found = blocks.find(address);
  if (found == blocks.end())
    return;
  blocks.erase(found);
  ::operator delete(address);
}

void FreeAllTracked()
{
  FreeLiteralChunks();
  auto& blocks = Blocks();
  for (auto& entry : blocks)
    ::operator delete(entry.first);
  blocks.clear();
}

std::size_t TrackedBlockCount()
{
  return Blocks().size();
}
