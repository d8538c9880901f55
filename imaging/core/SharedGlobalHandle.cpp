#include "imaging/core/SharedGlobalHandle.h"

#include "platform/base/Allocation.h"

#include <new>

SharedGlobalHandle::SharedGlobalHandle(HGLOBAL block)
{
  if (!block)
    return;
  void* count = TryAllocate(sizeof(std::int32_t));
  if (!count) {
    // Without a count the block cannot be shared; it is given back at once so
    // that it is not leaked, and the handle stays null.
    GlobalFree(block);
    return;
  }
  count_ = new (count) std::int32_t(1);
  block_ = block;
}

SharedGlobalHandle::SharedGlobalHandle(const SharedGlobalHandle& other) : block_(other.block_), count_(other.count_)
{
  if (count_)
    __atomic_add_fetch(count_, 1, __ATOMIC_RELAXED);
}

SharedGlobalHandle::SharedGlobalHandle(SharedGlobalHandle&& other) noexcept : block_(other.block_), count_(other.count_)
{
  other.block_ = nullptr;
  other.count_ = nullptr;
}

SharedGlobalHandle& SharedGlobalHandle::operator=(const SharedGlobalHandle& other)
{
  if (this != &other) {
    if (other.count_)
      __atomic_add_fetch(other.count_, 1, __ATOMIC_RELAXED);
    Release();
    block_ = other.block_;
    count_ = other.count_;
  }
  return *this;
}

SharedGlobalHandle& SharedGlobalHandle::operator=(SharedGlobalHandle&& other) noexcept
{
  if (this != &other) {
    Release();
    block_ = other.block_;
    count_ = other.count_;
    other.block_ = nullptr;
    other.count_ = nullptr;
  }
  return *this;
}

void SharedGlobalHandle::Release()
{
  if (!count_)
    return;
  // The last holder frees the block after every other holder's use of it.
  if (__atomic_sub_fetch(count_, 1, __ATOMIC_ACQ_REL) == 0) {
    GlobalFree(block_);
    FreeAllocation(count_);
  }
  block_ = nullptr;
  count_ = nullptr;
}
