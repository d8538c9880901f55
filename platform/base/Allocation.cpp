/*
 * Puts two refusals in front of the C heap: each request first counts against a per-thread switch,
 * then is measured against a process-wide ceiling, and either one yields nullptr as an exhausted
 * heap would.
 */
#include "platform/base/Allocation.h"

#include <atomic>
#include <cstdlib>

namespace {
thread_local int gAllocationsBeforeFailure = -1;
thread_local bool gFailureFired = false;
std::atomic<std::size_t> gAllocationCeiling{0};
} // namespace

bool IsAboveAllocationCeiling(std::size_t bytes)
{
  const std::size_t ceiling = gAllocationCeiling.load(std::memory_order_relaxed);
  return ceiling != 0 && bytes > ceiling;
}

bool ShouldFailAllocation()
{
  if (gAllocationsBeforeFailure < 0)
    return false;
  // The failing call also takes the count from 0 to -1, which disarms the switch: armed with 2,
  // two calls pass, the third fails, the fourth passes.
  if (gAllocationsBeforeFailure-- == 0) {
    gFailureFired = true;
    return true;
  }
  return false;
}

void* TryAllocate(std::size_t bytes)
{
  if (ShouldFailAllocation() || IsAboveAllocationCeiling(bytes))
    return nullptr;
  // malloc(0) may return nullptr, which callers would take for failure.
  return std::malloc(bytes ? bytes : 1);
}

void* TryAllocateZeroed(std::size_t bytes)
{
  if (ShouldFailAllocation() || IsAboveAllocationCeiling(bytes))
    return nullptr;
  return std::calloc(bytes ? bytes : 1, 1);
}

void FreeAllocation(void* bytes)
{
  std::free(bytes);
}

namespace testing_hooks {
void FailAllocationAfter(int after)
{
  gAllocationsBeforeFailure = after < 0 ? 0 : after;
  gFailureFired = false;
}

void SetAllocationCeiling(std::size_t bytes)
{
  gAllocationCeiling.store(bytes, std::memory_order_relaxed);
}

bool ResetAllocationFailure()
{
  bool fired = gFailureFired;
  gAllocationsBeforeFailure = -1;
  gFailureFired = false;
  return fired;
}
} // namespace testing_hooks
