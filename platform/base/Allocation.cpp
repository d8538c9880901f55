#include "platform/base/Allocation.h"

#include <cstdlib>

namespace {
thread_local int gAllocationsBeforeFailure = -1;
thread_local bool gFailureFired = false;
} // namespace

bool ShouldFailAllocation()
{
  if (gAllocationsBeforeFailure < 0)
    return false;
  if (gAllocationsBeforeFailure-- == 0) {
    gFailureFired = true;
    return true;
  }
  return false;
}

void* TryAllocate(std::size_t bytes)
{
  if (ShouldFailAllocation())
    return nullptr;
  return std::malloc(bytes ? bytes : 1);
}

void* TryAllocateZeroed(std::size_t bytes)
{
  if (ShouldFailAllocation())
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

bool ResetAllocationFailure()
{
  bool fired = gFailureFired;
  gAllocationsBeforeFailure = -1;
  gFailureFired = false;
  return fired;
}
} // namespace testing_hooks
