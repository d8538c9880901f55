// Helpers beneath the conversion and fill rows: bit-level and strided byte
// copies for packed and interleaved rows, the 16-bit sample fill, and the
// RGB565 palette-index cache that makes repeated nearest-colour searches into
// one table read.
#pragma once

#include "platform/base/DibHeaders.h"

#include <cstdint>
#include <memory>

// Bit positions count from the most significant bit of bytes[0] on through
// the following bytes.
//
// Clear or set count bits from bit firstBit. 0 when done (or when count <= 0,
// bytes is null or firstBit is negative); when the capacity in bytes is below
// the (firstBit + count + 7) / 8 bytes needed, that number, and nothing is
// touched.
int ClearBits(std::uint8_t* bytes, int firstBit, int capacity, int count);
int SetBits(std::uint8_t* bytes, int firstBit, int capacity, int count);

// Copies count bits; bits around the copied ones keep their values.
void CopyBits(std::uint8_t* destination, int destinationBit, const std::uint8_t* source, int sourceBit, int count);

// Writes the low 4 bits of value into count 4-bit pixels from pixel
// firstNibble (the high nibble of each byte comes first).
void FillNibbles(int value, std::uint8_t* bytes, int firstNibble, int count);

// destination[i × destinationStep] = source[i × sourceStep] for i < count.
void CopyStridedBytes(std::uint8_t* destination, int destinationStep, const std::uint8_t* source, int sourceStep,
                      int count);

// The FillInt operation of unsigned 16-bit samples: every sample becomes the
// low 16 bits of value.
void FillIntU16(std::uint16_t* row, int value, int count);

// Remembers, for up to four registered palettes, the nearest entry of every
// RGB565 colour once it has been searched: all colours with the same RGB565
// code share the index found for the first of them. A cache belongs to the
// object that registers palettes in it and is used by one thread at a time.
// A palette is known by its entries pointer and count; it must stay alive and
// unchanged while registered.
class PaletteIndexCache {
public:
  static constexpr int kSlotCount = 4;

  PaletteIndexCache();
  ~PaletteIndexCache();
  PaletteIndexCache(const PaletteIndexCache&) = delete;
  PaletteIndexCache& operator=(const PaletteIndexCache&) = delete;

  int GetRegisteredCount() const { return registered_; }
  bool IsRegistered(const RGBQUAD* entries) const;

private:
  friend int FindPaletteIndexCached(PaletteIndexCache*, int, int, int, const RGBQUAD*, int);
  friend void RegisterPaletteCache(PaletteIndexCache*, const RGBQUAD*, int);
  friend void UnregisterPaletteCache(PaletteIndexCache*, const RGBQUAD*);

  struct Slot;
  struct FreeSlot {
    void operator()(Slot* slot) const;
  };
  Slot* FindSlot(const RGBQUAD* entries, int count) const;

  std::unique_ptr<Slot, FreeSlot> slots_[kSlotCount];
  int registered_ = 0;
};

// The index of the palette entry nearest to (r, g, b); -1 when entries is
// null. Goes through the cache when the palette is registered in it (same
// entries and count), else searches directly; a null cache searches directly.
int FindPaletteIndexCached(PaletteIndexCache* cache, int r, int g, int b, const RGBQUAD* entries, int count);
// Gives the palette a slot; nothing when entries is null, the palette is
// already registered, every slot is taken or the slot cannot be allocated
// (lookups then search directly).
void RegisterPaletteCache(PaletteIndexCache* cache, const RGBQUAD* entries, int count);
// Frees the palette's slot; nothing when it has none.
void UnregisterPaletteCache(PaletteIndexCache* cache, const RGBQUAD* entries);
