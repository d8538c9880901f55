#include "platform/base/GlobalMemory.h"

#include "platform/base/Allocation.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLIX_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUILLIX_ASAN 1
#endif
#if defined(QUILLIX_ASAN)
#include <sanitizer/asan_interface.h>
#define POISON_SPARE(bytes, size) ASAN_POISON_MEMORY_REGION(bytes, size)
#define UNPOISON_SPARE(bytes, size) ASAN_UNPOISON_MEMORY_REGION(bytes, size)
#else
#define POISON_SPARE(bytes, size) ((void)(bytes), (void)(size))
#define UNPOISON_SPARE(bytes, size) ((void)(bytes), (void)(size))
#endif

struct GlobalBlock {
  unsigned char* bytes;
  std::size_t size;
  std::size_t capacity; // what `bytes` was allocated with
  UINT flags;
  UINT locks;
};

namespace {

// Pixel blocks are large and short-lived: a batch allocates and frees blocks
// of the same few sizes for every picture. The C library hands blocks this
// large back to the kernel when they are freed, so each new one paid again
// for page faults and the kernel's zeroing, which cost more than the image
// work itself. A few freed large blocks are kept and reused instead; a
// zero-initialised request clears the reused bytes itself. Cached bytes stay
// poisoned for the address sanitizer, so a use after free is still caught.
class SpareBlocks {
public:
  static constexpr std::size_t kMinBytes = std::size_t{1} << 20;
  static constexpr std::size_t kMaxTotalBytes = std::size_t{256} << 20;
  static constexpr int kSlots = 8;
  // More than the large requests between two of the same size in a batch,
  // where each picture asks for the same sizes again.
  static constexpr int kPassesBeforeRelease = 16;

  // A kept block of at least `bytes` that wastes at most half of them, the
  // best fit; else the largest kept block smaller than `bytes`, grown to
  // them; else null. A kept block that no request reuses is memory the
  // process holds for nothing at its largest moments (a step that makes a
  // picture larger than the one it freed), so a larger request takes it and
  // grows it: its pages already in memory serve the request's first bytes.
  // A kept block that kPassesBeforeRelease requests since it was kept found
  // too large for them is of a size no longer asked for (the picture read
  // from the file, let go once turned, while the steps after it make smaller
  // ones): it is freed.
  unsigned char* Take(std::size_t bytes, std::size_t* capacity)
  {
    if (bytes < kMinBytes)
      return nullptr;
    unsigned char* found = nullptr;
    std::size_t have = 0;
    Slot stale[kSlots];
    int staleCount = 0;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      int best = -1;
      for (int i = 0; i < count_; ++i) {
        const std::size_t kept = slots_[i].capacity;
        if (kept >= bytes && kept - bytes <= bytes / 2 && (best < 0 || kept < slots_[best].capacity))
          best = i;
      }
      if (best < 0) {
        for (int i = 0; i < count_; ++i) {
          if (slots_[i].capacity < bytes && (best < 0 || slots_[i].capacity > slots_[best].capacity))
            best = i;
        }
      }
      if (best >= 0) {
        found = slots_[best].bytes;
        have = slots_[best].capacity;
        RemoveSlot(best);
      }
      for (int i = 0; i < count_;) {
        if (slots_[i].capacity > bytes && ++slots_[i].passes >= kPassesBeforeRelease) {
          stale[staleCount++] = slots_[i];
          RemoveSlot(i);
        } else {
          ++i;
        }
      }
    }
    FreeSlots(stale, staleCount);
    if (!found)
      return nullptr;
    UNPOISON_SPARE(found, have);
    if (have >= bytes) {
      *capacity = have;
      return found;
    }
    // Its bytes are garbage, so moving them costs nothing worth avoiding.
    auto* grown = ShouldFailAllocation() ? nullptr : static_cast<unsigned char*>(std::realloc(found, bytes));
    if (!grown) {
      std::free(found);
      return nullptr;
    }
    *capacity = bytes;
    return grown;
  }

  std::size_t Total()
  {
    const std::lock_guard<std::mutex> hold(lock_);
    return total_;
  }

  // Keeps the block, or frees it; the oldest kept blocks make room.
  void Give(unsigned char* bytes, std::size_t capacity)
  {
    if (!bytes)
      return;
    if (capacity < kMinBytes || capacity > kMaxTotalBytes) {
      std::free(bytes);
      return;
    }
    Slot evicted[kSlots];
    int evictedCount = 0;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      while (count_ > 0 && (count_ == kSlots || total_ + capacity > kMaxTotalBytes)) {
        evicted[evictedCount++] = slots_[0];
        RemoveSlot(0);
      }
      POISON_SPARE(bytes, capacity);
      slots_[count_++] = Slot{bytes, capacity, 0};
      total_ += capacity;
    }
    FreeSlots(evicted, evictedCount);
  }

  void Release()
  {
    Slot released[kSlots];
    int releasedCount = 0;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      for (int i = 0; i < count_; ++i)
        released[releasedCount++] = slots_[i];
      count_ = 0;
      total_ = 0;
    }
    FreeSlots(released, releasedCount);
  }

private:
  struct Slot {
    unsigned char* bytes;
    std::size_t capacity;
    // Requests since it was kept that found it too large for them.
    int passes;
  };

  // Under the lock; the oldest slots stay first.
  void RemoveSlot(int index)
  {
    total_ -= slots_[index].capacity;
    for (int i = index; i + 1 < count_; ++i)
      slots_[i] = slots_[i + 1];
    --count_;
  }

  // Outside the lock: freeing a block this large is a system call.
  static void FreeSlots(const Slot* slots, int count)
  {
    for (int i = 0; i < count; ++i) {
      UNPOISON_SPARE(slots[i].bytes, slots[i].capacity);
      std::free(slots[i].bytes);
    }
  }

  std::mutex lock_;
  Slot slots_[kSlots] = {};
  int count_ = 0;
  std::size_t total_ = 0;
};

std::atomic<std::size_t> gInUse{0};

// Never destroyed: blocks may be freed by static destructors after it.
SpareBlocks& Spares()
{
  static auto* spares = new SpareBlocks();
  return *spares;
}

} // namespace

void ZeroGlobalBytes(void* bytes, std::size_t count)
{
  auto* begin = static_cast<unsigned char*>(bytes);
  static const long page = ::sysconf(_SC_PAGESIZE);
  if (page > 0 && count >= 2 * static_cast<std::size_t>(page)) {
    const auto size = static_cast<std::uintptr_t>(page);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t to = at + count;
    const std::uintptr_t first = (at + size - 1) / size * size;
    const std::uintptr_t last = to / size * size;
    // The blocks' bytes come from the C library's heap, private anonymous
    // memory: pages given back there read as zero when touched again.
    if (::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) == 0) {
      std::memset(begin, 0, first - at);
      std::memset(begin + (last - at), 0, to - last);
      return;
    }
  }
  if (count)
    std::memset(begin, 0, count);
}

void ReleaseSpareGlobalMemory()
{
  Spares().Release();
}

std::size_t SpareGlobalMemorySize()
{
  return Spares().Total();
}

std::size_t GlobalMemoryInUse()
{
  return gInUse.load(std::memory_order_relaxed);
}

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes)
{
  if (ShouldFailAllocation() || IsAboveAllocationCeiling(bytes))
    return nullptr;
  auto* block = new (std::nothrow) GlobalBlock{nullptr, bytes, bytes, flags, 0};
  if (!block)
    return nullptr;
  if (unsigned char* spare = Spares().Take(bytes, &block->capacity)) {
    if (flags & GMEM_ZEROINIT)
      std::memset(spare, 0, bytes);
    block->bytes = spare;
  } else if (bytes) {
    block->bytes = static_cast<unsigned char*>((flags & GMEM_ZEROINIT) ? std::calloc(bytes, 1) : std::malloc(bytes));
    if (!block->bytes) {
      delete block;
      return nullptr;
    }
  }
  gInUse.fetch_add(bytes, std::memory_order_relaxed);
  return block;
}

HGLOBAL GlobalReAlloc(HGLOBAL block, std::size_t bytes, UINT flags)
{
  if (!block || ShouldFailAllocation() || IsAboveAllocationCeiling(bytes))
    return nullptr;
  if (bytes == block->size)
    return block;
  // A locked block has handed out its address, so it cannot move; growing in
  // place is not something malloc promises, so refuse to grow a locked block.
  if (block->locks) {
    if (bytes > block->size)
      return nullptr;
    gInUse.fetch_sub(block->size - bytes, std::memory_order_relaxed);
    block->size = bytes;
    return block;
  }
  unsigned char* moved = nullptr;
  if (bytes) {
    moved = static_cast<unsigned char*>(std::realloc(block->bytes, bytes));
    if (!moved)
      return nullptr;
  } else {
    std::free(block->bytes);
  }
  if ((flags & GMEM_ZEROINIT) && bytes > block->size)
    std::memset(moved + block->size, 0, bytes - block->size);
  gInUse.fetch_add(bytes, std::memory_order_relaxed);
  gInUse.fetch_sub(block->size, std::memory_order_relaxed);
  block->bytes = moved;
  block->size = bytes;
  block->capacity = bytes;
  return block;
}

void* GlobalLock(HGLOBAL block)
{
  if (!block || !block->bytes)
    return nullptr;
  // Images on two threads may hold locks on one pixel block, so the count
  // changes atomically; it stops at its largest value.
  UINT locks = __atomic_load_n(&block->locks, __ATOMIC_RELAXED);
  while ((locks & GMEM_LOCKCOUNT) != GMEM_LOCKCOUNT &&
         !__atomic_compare_exchange_n(&block->locks, &locks, locks + 1, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
  }
  return block->bytes;
}

BOOL GlobalUnlock(HGLOBAL block)
{
  if (!block)
    return FALSE;
  UINT locks = __atomic_load_n(&block->locks, __ATOMIC_RELAXED);
  do {
    if (locks == 0)
      return FALSE;
  } while (!__atomic_compare_exchange_n(&block->locks, &locks, locks - 1, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED));
  return locks - 1 != 0;
}

HGLOBAL GlobalFree(HGLOBAL block)
{
  if (!block)
    return nullptr;
  gInUse.fetch_sub(block->size, std::memory_order_relaxed);
  Spares().Give(block->bytes, block->capacity);
  delete block;
  return nullptr;
}

std::size_t GlobalSize(HGLOBAL block)
{
  return block ? block->size : 0;
}

UINT GlobalFlags(HGLOBAL block)
{
  return block ? (__atomic_load_n(&block->locks, __ATOMIC_RELAXED) & GMEM_LOCKCOUNT) : 0;
}
