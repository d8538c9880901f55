// Allocation for code that must survive running out of memory, and a switch
// that lets tests reach every out-of-memory path on purpose.
#pragma once

#include <cstddef>

// Raw bytes from the heap, or nullptr. Honours the failure switch below.
void* TryAllocate(std::size_t bytes);
void* TryAllocateZeroed(std::size_t bytes);
void FreeAllocation(void* bytes);

// Consulted by TryAllocate and by GlobalAlloc/GlobalReAlloc (GlobalAlloc once
// more when it grows a kept block): returns true when the allocation about to
// happen must fail.
bool ShouldFailAllocation();
// Consulted by the same with the size asked for: true when it is above the
// ceiling below.
bool IsAboveAllocationCeiling(std::size_t bytes);

namespace testing_hooks {
// Makes an allocation fail: the first `after` allocations succeed, the one
// after them fails, and allocation then works normally again. The switch is
// per thread, so tests running beside each other do not see it.
void FailAllocationAfter(int after);
inline void FailNextAllocation()
{
  FailAllocationAfter(0);
}
// Disarms the switch; true when it had fired.
bool ResetAllocationFailure();
// Refuses every allocation of more than `bytes`, on every thread, as a
// machine short of memory refuses a huge picture's: a modest picture then
// takes the roads of one too large for the memory. 0 lifts the ceiling.
void SetAllocationCeiling(std::size_t bytes);
} // namespace testing_hooks
