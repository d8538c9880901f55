#include "platform/base/GlobalMemory.h"

#include "platform/base/Allocation.h"

#include <cstdlib>
#include <cstring>
#include <new>

struct GlobalBlock {
  unsigned char* bytes;
  std::size_t size;
  UINT flags;
  UINT locks;
};

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes)
{
  if (ShouldFailAllocation())
    return nullptr;
  auto* block = new (std::nothrow) GlobalBlock{nullptr, bytes, flags, 0};
  if (!block)
    return nullptr;
  if (bytes) {
    block->bytes = static_cast<unsigned char*>((flags & GMEM_ZEROINIT) ? std::calloc(bytes, 1) : std::malloc(bytes));
    if (!block->bytes) {
      delete block;
      return nullptr;
    }
  }
  return block;
}

HGLOBAL GlobalReAlloc(HGLOBAL block, std::size_t bytes, UINT flags)
{
  if (!block || ShouldFailAllocation())
    return nullptr;
  if (bytes == block->size)
    return block;
  // A locked block has handed out its address, so it cannot move; growing in
  // place is not something malloc promises, so refuse to grow a locked block.
  if (block->locks) {
    if (bytes > block->size)
      return nullptr;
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
  block->bytes = moved;
  block->size = bytes;
  return block;
}

void* GlobalLock(HGLOBAL block)
{
  if (!block || !block->bytes)
    return nullptr;
  if ((block->locks & GMEM_LOCKCOUNT) != GMEM_LOCKCOUNT)
    ++block->locks;
  return block->bytes;
}

BOOL GlobalUnlock(HGLOBAL block)
{
  if (!block || block->locks == 0)
    return FALSE;
  return --block->locks != 0;
}

HGLOBAL GlobalFree(HGLOBAL block)
{
  if (!block)
    return nullptr;
  std::free(block->bytes);
  delete block;
  return nullptr;
}

std::size_t GlobalSize(HGLOBAL block)
{
  return block ? block->size : 0;
}

UINT GlobalFlags(HGLOBAL block)
{
  return block ? (block->locks & GMEM_LOCKCOUNT) : 0;
}
