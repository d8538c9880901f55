// Tracked allocation: every block the interpreter takes (commands, stack
// entries, symbols, arrays, texts) is recorded here, because a run can end in
// the middle of any statement and nobody is left to release what that
// statement held. The host empties the whole record with FreeAllTracked
// before each run and when it goes away. Records made here are plain structs
// without destructors: releasing a block never runs code.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

struct TrackedBlock {
  const char* sourceFile; // kept for diagnosis only
  int line;
  std::size_t size;
  void* address;
};

// Allocation failure is the allocator's own (std::bad_alloc).
void* TrackedAlloc(std::size_t size, const char* sourceFile = __builtin_FILE(), int line = __builtin_LINE());
// A null address, or one that was never tracked (or already released), is left alone.
void TrackedFree(void* address);
// Releases the template's literal chunks, then every block still recorded.
void FreeAllTracked();
// Blocks currently recorded.
std::size_t TrackedBlockCount();

// A zero-initialised record in a tracked block. The tracker frees blocks
// without running destructors, so only trivially destructible records qualify.
template <class T> T* TrackedNew(const char* sourceFile = __builtin_FILE(), int line = __builtin_LINE())
{
  static_assert(std::is_trivially_destructible_v<T>, "tracked records are released without destructors");
  return new (TrackedAlloc(sizeof(T), sourceFile, line)) T{};
}
