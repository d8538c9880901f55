// A movable memory block shared by reference count: the carrier of every
// image's pixels. The count changes atomically, so images on two threads may
// share a block; whoever writes pixels first takes a block of its own.
#pragma once

#include "platform/base/GlobalMemory.h"

#include <cstdint>

class SharedGlobalHandle {
public:
  SharedGlobalHandle() = default;
  // Takes ownership of the block with a count of 1; null gives the null pair.
  explicit SharedGlobalHandle(HGLOBAL block);
  SharedGlobalHandle(const SharedGlobalHandle& other);
  SharedGlobalHandle(SharedGlobalHandle&& other) noexcept;
  SharedGlobalHandle& operator=(const SharedGlobalHandle& other);
  SharedGlobalHandle& operator=(SharedGlobalHandle&& other) noexcept;
  ~SharedGlobalHandle() { Release(); }

  // Drops this reference; the block is freed with the last one.
  void Release();
  bool IsNull() const { return block_ == nullptr; }
  HGLOBAL Get() const { return block_; }
  // Acquire: a holder that finds itself the only one writes the pixels, after
  // every other holder's last use of them.
  std::int32_t GetRefCount() const { return count_ ? __atomic_load_n(count_, __ATOMIC_ACQUIRE) : 0; }

private:
  HGLOBAL block_ = nullptr;
  std::int32_t* count_ = nullptr;
};

// Holds one lock on a block for as long as the holder lives, unless given
// back early. Bytes() is null when the block could not be locked.
class GlobalBlockLock {
public:
  explicit GlobalBlockLock(HGLOBAL block) : block_(block), bytes_(static_cast<BYTE*>(GlobalLock(block))) {}
  GlobalBlockLock(const GlobalBlockLock&) = delete;
  GlobalBlockLock& operator=(const GlobalBlockLock&) = delete;
  ~GlobalBlockLock() { Unlock(); }

  BYTE* Bytes() const { return bytes_; }
  void Unlock()
  {
    if (bytes_)
      GlobalUnlock(block_);
    bytes_ = nullptr;
  }
  // A block resized while unlocked may have moved: its bytes are asked anew.
  BYTE* Relock()
  {
    Unlock();
    bytes_ = static_cast<BYTE*>(GlobalLock(block_));
    return bytes_;
  }

private:
  HGLOBAL block_;
  BYTE* bytes_;
};
