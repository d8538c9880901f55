// Bit and strided byte copies, the 16-bit sample fill and the palette-index
// cache.
#include "imaging/pixel/SampleHelpers.h"

#include "imaging/core/PixelFormat.h"
#include "platform/base/Allocation.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Bits count from the most significant end of each byte, and capacity is in bytes. Returns 0 when
// done or when there is nothing to do; when capacity is too small it writes nothing and returns
// the bytes needed. Setting 12 bits from bit 10 needs (10 + 12 + 7) / 8 = 3 bytes: mask 0x3F in
// byte 1, no whole bytes, then mask 0xFC in byte 2.
int ApplyBits(std::uint8_t* bytes, int firstBit, int capacity, int count, bool set)
{
  if (count <= 0 || firstBit < 0)
    return 0;
  // Widened before adding, since firstBit + count could overflow an int.
  const long long needed = (static_cast<long long>(firstBit) + count + 7) / 8;
  if (capacity < needed)
    return static_cast<int>(std::min<long long>(needed, 0x7FFFFFFF));
  // Tested after the capacity, so a null buffer with a capacity of 0 can be used to ask for the
  // size.
  if (!bytes)
    return 0;

  std::uint8_t* p = bytes + firstBit / 8;
  const int bit = firstBit % 8;
  auto apply = [set](std::uint8_t& byte, unsigned mask) {
    byte = static_cast<std::uint8_t>(set ? (byte | mask) : (byte & ~mask));
  };
  if (bit != 0) {
    const int n = std::min(count, 8 - bit);
    // The second term protects the bits after a run that ends inside this byte: 3 bits from bit 2
    // give 0x3F & ~0x07 = 0x38.
    const unsigned mask = (0xFFu >> bit) & ~(0xFFu >> (bit + n));
    apply(*p++, mask);
    count -= n;
  }
  const int whole = count / 8;
  std::memset(p, set ? 0xFF : 0x00, static_cast<std::size_t>(whole));
  p += whole;
  count %= 8;
  if (count > 0)
    apply(*p, (0xFF00u >> count) & 0xFFu);
  return 0;
}

template <int DestinationStep, int SourceStep>
void CopyStridedFixed(std::uint8_t* destination, const std::uint8_t* source, int count)
{
  for (int i = 0; i < count; ++i)
    destination[i * DestinationStep] = source[i * SourceStep];
}

// One code for each combination of 5 red, 6 green and 5 blue bits.
constexpr int kRgb565Codes = 1 << 16;

} // namespace

int ClearBits(std::uint8_t* bytes, int firstBit, int capacity, int count)
{
  return ApplyBits(bytes, firstBit, capacity, count, false);
}

int SetBits(std::uint8_t* bytes, int firstBit, int capacity, int count)
{
  return ApplyBits(bytes, firstBit, capacity, count, true);
}

void CopyBits(std::uint8_t* destination, int destinationBit, const std::uint8_t* source, int sourceBit, int count)
{
  if (count <= 0 || !destination || !source || destinationBit < 0 || sourceBit < 0)
    return;
  destination += destinationBit / 8;
  destinationBit %= 8;
  source += sourceBit / 8;
  sourceBit %= 8;

  // Copies one bit, most significant first, and advances both positions. It captures by reference,
  // so its decrement of count is what ends the loops that call it.
  auto copyBit = [&]() {
    const unsigned value = (*source >> (7 - sourceBit)) & 1u;
    const unsigned mask = 0x80u >> destinationBit;
    *destination = static_cast<std::uint8_t>(value ? (*destination | mask) : (*destination & ~mask));
    if (++sourceBit == 8) {
      sourceBit = 0;
      ++source;
    }
    if (++destinationBit == 8) {
      destinationBit = 0;
      ++destination;
    }
    --count;
  };

  // With both sides on a byte boundary whole bytes can be moved, and memmove lets the two ranges
  // overlap. Up to 7 remaining bits go through the last loop.
  if (destinationBit == 0 && sourceBit == 0 && count >= 8) {
    const int whole = count / 8;
    std::memmove(destination, source, static_cast<std::size_t>(whole));
    destination += whole;
    source += whole;
    count %= 8;
  } else {
    // Bring the destination to a byte boundary, then assemble each whole
    // destination byte from the two source bytes it straddles.
    while (count > 0 && destinationBit != 0)
      copyBit();
    while (count >= 8) {
      // With sourceBit 3, the low 5 bits of this byte become the high 5 of the result and the top
      // 3 bits of the next byte fill the rest; the cast drops what was shifted past bit 7. The
      // next byte is read only when sourceBit is not 0, so an aligned source is not read past its
      // end.
      unsigned value = static_cast<unsigned>(*source) << sourceBit;
      if (sourceBit != 0)
        value |= static_cast<unsigned>(source[1]) >> (8 - sourceBit);
      *destination++ = static_cast<std::uint8_t>(value);
      ++source;
      count -= 8;
    }
  }
  while (count > 0)
    copyBit();
}

// Even positions are the high half of a byte, odd ones the low half. Filling 4 nibbles with 0xA
// from position 1 writes the low half of byte 0, all of byte 1 as 0xAA and the high half of byte
// 2; the other halves keep their values.
void FillNibbles(int value, std::uint8_t* bytes, int firstNibble, int count)
{
  if (count <= 0 || !bytes || firstNibble < 0)
    return;
  const unsigned nibble = static_cast<unsigned>(value) & 0x0Fu;
  std::uint8_t* p = bytes + firstNibble / 2;
  if (firstNibble % 2 != 0) {
    *p = static_cast<std::uint8_t>((*p & 0xF0u) | nibble);
    ++p;
    --count;
  }
  const int pairs = count / 2;
  // Multiplying by 0x11 puts the nibble in both halves of the byte.
  std::memset(p, static_cast<int>(nibble * 0x11u), static_cast<std::size_t>(pairs));
  p += pairs;
  if (count % 2 != 0)
    *p = static_cast<std::uint8_t>((*p & 0x0Fu) | (nibble << 4));
}

void CopyStridedBytes(std::uint8_t* destination, int destinationStep, const std::uint8_t* source, int sourceStep,
                      int count)
{
  if (count <= 0)
    return;
  // The step pairs of the channel and conversion rows get loops the compiler
  // can unroll and vectorise; any other pair takes the general loop.
  switch (destinationStep * 8 + sourceStep) {
  case 1 * 8 + 1:
    // For this pair the ranges may overlap; the strided loops copy forwards one byte at a time and
    // give no such guarantee.
    std::memmove(destination, source, static_cast<std::size_t>(count));
    return;
  case 1 * 8 + 2:
    return CopyStridedFixed<1, 2>(destination, source, count);
  case 1 * 8 + 3:
    return CopyStridedFixed<1, 3>(destination, source, count);
  case 1 * 8 + 4:
    return CopyStridedFixed<1, 4>(destination, source, count);
  case 2 * 8 + 1:
    return CopyStridedFixed<2, 1>(destination, source, count);
  case 3 * 8 + 1:
    return CopyStridedFixed<3, 1>(destination, source, count);
  case 3 * 8 + 3:
    return CopyStridedFixed<3, 3>(destination, source, count);
  case 3 * 8 + 4:
    return CopyStridedFixed<3, 4>(destination, source, count);
  case 4 * 8 + 1:
    return CopyStridedFixed<4, 1>(destination, source, count);
  case 4 * 8 + 3:
    return CopyStridedFixed<4, 3>(destination, source, count);
  case 4 * 8 + 4:
    return CopyStridedFixed<4, 4>(destination, source, count);
  default:
    break;
  }
  for (int i = 0; i < count; ++i)
    destination[static_cast<std::ptrdiff_t>(i) * destinationStep] = source[static_cast<std::ptrdiff_t>(i) * sourceStep];
}

// Stores the low 16 bits of value; a count of 0 or less writes nothing.
void FillIntU16(std::uint16_t* row, int value, int count)
{
  if (count > 0)
    std::fill_n(row, count, static_cast<std::uint16_t>(value));
}

// Palette-index cache

struct PaletteIndexCache::Slot {
  // The palette is borrowed and recognised by its address, not its contents. It has to be
  // unregistered before its colours change or its memory is reused, or lookups would return
  // indexes worked out for the old colours.
  const RGBQUAD* entries;
  int count;
  // One byte per code, so a stored index lies between 0 and 255.
  std::uint8_t indexMap[kRgb565Codes];     // valid where the computed bit is set
  std::uint8_t computed[kRgb565Codes / 8]; // most significant bit first
};

void PaletteIndexCache::FreeSlot::operator()(Slot* slot) const
{
  if (!slot)
    return;
  // The slot was built by placement new in memory from TryAllocate, so it is destroyed by hand and
  // its memory returned with FreeAllocation; a plain delete would not match.
  slot->~Slot();
  FreeAllocation(slot);
}

PaletteIndexCache::PaletteIndexCache() = default;
PaletteIndexCache::~PaletteIndexCache() = default;

PaletteIndexCache::Slot* PaletteIndexCache::FindSlot(const RGBQUAD* entries, int count) const
{
  for (const auto& slot : slots_) {
    if (slot && slot->entries == entries && slot->count == count)
      return slot.get();
  }
  return nullptr;
}

// Compares the address alone, while FindSlot also wants the same count. An array registered with
// one count is therefore not registered again with another, and lookups with that other count
// search the palette directly.
bool PaletteIndexCache::IsRegistered(const RGBQUAD* entries) const
{
  return std::any_of(std::begin(slots_), std::end(slots_),
                     [entries](const auto& slot) { return slot && slot->entries == entries; });
}

int FindPaletteIndexCached(PaletteIndexCache* cache, int r, int g, int b, const RGBQUAD* entries, int count)
{
  if (!entries)
    return -1;
  PaletteIndexCache::Slot* slot = cache ? cache->FindSlot(entries, count) : nullptr;
  if (!slot)
    return FindNearestPaletteColor(r, g, b, entries, count, sizeof(RGBQUAD), nullptr);

  // Packs the colour into 5-6-5 bits: r 255, g 128, b 64 give 0xF800 | 0x0400 | 0x08 = 0xFC08.
  // Colours that share a code share an answer, the one found for whichever came first, so a cached
  // result can differ from a direct search.
  const unsigned code = ((static_cast<unsigned>(r) & 0xF8u) << 8) | ((static_cast<unsigned>(g) & 0xFCu) << 3) |
                        ((static_cast<unsigned>(b) & 0xFFu) >> 3);
  // The bit for code 0xFC08 is in byte 0x1F81 under mask 0x80, as 0xFC08 & 7 is 0.
  std::uint8_t& computed = slot->computed[code >> 3];
  const std::uint8_t bit = static_cast<std::uint8_t>(0x80u >> (code & 7u));
  if (!(computed & bit)) {
    computed = static_cast<std::uint8_t>(computed | bit);
    slot->indexMap[code] =
        static_cast<std::uint8_t>(FindNearestPaletteColor(r, g, b, entries, count, sizeof(RGBQUAD), nullptr) & 0xFF);
  }
  return slot->indexMap[code];
}

void RegisterPaletteCache(PaletteIndexCache* cache, const RGBQUAD* entries, int count)
{
  if (!cache || !entries || cache->IsRegistered(entries))
    return;
  for (auto& slot : cache->slots_) {
    if (slot)
      continue;
    void* memory = TryAllocate(sizeof(PaletteIndexCache::Slot));
    // Running out of memory, like finding no free slot, goes unreported: the palette stays
    // unregistered and FindPaletteIndexCached searches it directly each time.
    if (!memory)
      return;
    auto* made = new (memory) PaletteIndexCache::Slot;
    made->entries = entries;
    made->count = count;
    // Only the flags need clearing; indexMap may hold anything until the bit for its code is set.
    std::memset(made->computed, 0, sizeof made->computed);
    slot.reset(made);
    ++cache->registered_;
    return;
  }
}

void UnregisterPaletteCache(PaletteIndexCache* cache, const RGBQUAD* entries)
{
  if (!cache || !entries)
    return;
  for (auto& slot : cache->slots_) {
    if (slot && slot->entries == entries) {
      slot.reset();
      --cache->registered_;
      // Registration refuses an address that is already present, so no second slot can match.
      return;
    }
  }
}
