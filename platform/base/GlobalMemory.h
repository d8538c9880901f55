// Movable memory blocks in the manner of the GlobalAlloc family: a handle
// names a block whose bytes are reached only between GlobalLock and
// GlobalUnlock; an unlocked movable block may move when it is resized.
#pragma once

#include "platform/base/WinTypes.h"

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GMEM_LOCKCOUNT = 0x00FF;

// NULL when the bytes cannot be allocated. A size of 0 gives a valid block
// with no bytes (GlobalLock of it answers NULL).
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
// Resizes the block; a locked block keeps its address or fails. New bytes are
// zeroed with GMEM_ZEROINIT. Returns the handle, or NULL on failure (the block
// is then unchanged).
HGLOBAL GlobalReAlloc(HGLOBAL block, std::size_t bytes, UINT flags);
// The block's bytes with one more lock, or NULL for a null or empty block.
void* GlobalLock(HGLOBAL block);
// Drops one lock; TRUE while locks remain.
BOOL GlobalUnlock(HGLOBAL block);
// NULL on success; the handle when it cannot be freed (NULL handle excepted).
HGLOBAL GlobalFree(HGLOBAL block);
std::size_t GlobalSize(HGLOBAL block);
// The lock count in the low byte.
UINT GlobalFlags(HGLOBAL block);
// Makes `count` bytes at `bytes`, inside a block from GlobalAlloc, read as
// zero. The whole pages among them go back to the system, which maps zeroed
// pages in their place when they are next touched: a large range costs
// neither a write of every byte nor memory until it is used again. The
// bytes at the ends, short of a page, are cleared.
void ZeroGlobalBytes(void* bytes, std::size_t count);
// Freed blocks of a megabyte and more are kept for reuse (up to 256 MB):
// a request takes the one that fits it best, or else the largest one smaller
// than itself, grown. One that sixteen requests since it was kept found too
// large for them is freed. This frees them all.
void ReleaseSpareGlobalMemory();
// The bytes of the freed blocks kept for reuse.
std::size_t SpareGlobalMemorySize();
// The bytes of the blocks allocated and not yet freed.
std::size_t GlobalMemoryInUse();
