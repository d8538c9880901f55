// Allocation of the drawing engine's objects: they are made where a failure
// must come back as null (or false) rather than as a thrown exception, and the
// tests' failure switch must reach every one of them.
#pragma once

#include "platform/base/Allocation.h"

#include <new>
#include <utility>

// A new T, or null when memory is short or the failure switch says so.
template <class T, class... Args> T* TryNew(Args&&... args)
{
  if (ShouldFailAllocation())
    return nullptr;
  return new (std::nothrow) T(std::forward<Args>(args)...);
}
