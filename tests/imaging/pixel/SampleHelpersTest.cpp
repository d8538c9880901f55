/*
 * Compares the bit, nibble, strided-byte and 16-bit fill helpers with slow reference loops or
 * fixed values, then walks the palette index cache through its states. The loop tests run the
 * helper on a copy and compare the whole buffer, so a write outside the requested run also fails.
 * Random bytes come from fixed seeds, so a failure repeats. The cache tests use a palette with two
 * reds that share one cache code, so the index returned shows whether it came from the cache or
 * from a direct search.
 */
#include "imaging/pixel/SampleHelpers.h"

#include "imaging/core/PixelFormat.h"
#include "platform/base/Allocation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Bit-by-bit references, most significant bit first.
int GetBit(const std::vector<std::uint8_t>& bytes, int bit)
{
  // Bit 0 is the top bit of byte 0. Bit 10 is in byte 1 and is shifted down by 7 - 2 = 5.
  return (bytes[static_cast<std::size_t>(bit / 8)] >> (7 - bit % 8)) & 1;
}

void PutBit(std::vector<std::uint8_t>& bytes, int bit, int value)
{
  auto& byte = bytes[static_cast<std::size_t>(bit / 8)];
  const int mask = 0x80 >> (bit % 8);
  byte = static_cast<std::uint8_t>(value ? (byte | mask) : (byte & ~mask));
}

std::vector<std::uint8_t> RandomBytes(std::mt19937& random, std::size_t count)
{
  std::vector<std::uint8_t> bytes(count);
  for (auto& b : bytes)
    b = static_cast<std::uint8_t>(random());
  return bytes;
}

// The largest run ends at bit 19 + 45 = 64, inside the 96 bits of the buffer, so each call must
// return 0. Count 0 must change nothing.
TEST(SampleHelpersTest, SetAndClearBitsTouchOnlyTheirRun)
{
  std::mt19937 random(1);
  for (int first = 0; first < 20; ++first) {
    for (int count = 0; count <= 45; ++count) {
      const std::vector<std::uint8_t> original = RandomBytes(random, 12);
      for (bool set : {false, true}) {
        std::vector<std::uint8_t> bytes = original, expected = original;
        for (int i = 0; i < count; ++i)
          PutBit(expected, first + i, set ? 1 : 0);
        const int result = set ? SetBits(bytes.data(), first, 12, count) : ClearBits(bytes.data(), first, 12, count);
        EXPECT_EQ(result, 0);
        ASSERT_EQ(bytes, expected) << "first " << first << " count " << count << (set ? " set" : " clear");
      }
    }
  }
}

TEST(SampleHelpersTest, BitsBeyondTheCapacityAreRefused)
{
  std::uint8_t bytes[3] = {0xFF, 0xFF, 0xFF};
  // A run that doesn't fit returns the number of bytes it needs and writes nothing: bits 3 to 12
  // need 2 bytes where 1 is allowed, and 17 bits need 3 where 2 are allowed.
  EXPECT_EQ(ClearBits(bytes, 3, 1, 10), 2);
  EXPECT_EQ(SetBits(bytes, 0, 2, 17), 3);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFF);
  // An empty run, a null buffer and a negative first bit return 0, the same value as success, and
  // leave the bytes alone.
  EXPECT_EQ(ClearBits(bytes, 3, 1, 0), 0);
  EXPECT_EQ(ClearBits(nullptr, 3, 2, 10), 0);
  EXPECT_EQ(ClearBits(bytes, -1, 3, 4), 0);
  EXPECT_EQ(bytes[0], 0xFF);
  // Bits 3 to 12 now fit. Byte 0 keeps its top three bits (0xE0) and byte 1 loses its top five
  // (0x07).
  EXPECT_EQ(ClearBits(bytes, 3, 2, 10), 0);
  EXPECT_EQ(bytes[0], 0xE0);
  EXPECT_EQ(bytes[1], 0x07);
}

// All 256 pairs of bit offsets within two bytes are tried. The furthest bit used is 15 + 40 = 55
// of 64, and source and destination are separate buffers.
TEST(SampleHelpersTest, CopyBitsMatchesBitByBitCopy)
{
  std::mt19937 random(2);
  for (int sourceBit = 0; sourceBit < 16; ++sourceBit) {
    for (int destinationBit = 0; destinationBit < 16; ++destinationBit) {
      for (int count = 0; count <= 40; ++count) {
        const std::vector<std::uint8_t> source = RandomBytes(random, 8);
        std::vector<std::uint8_t> destination = RandomBytes(random, 8);
        std::vector<std::uint8_t> expected = destination;
        for (int i = 0; i < count; ++i)
          PutBit(expected, destinationBit + i, GetBit(source, sourceBit + i));
        CopyBits(destination.data(), destinationBit, source.data(), sourceBit, count);
        ASSERT_EQ(destination, expected) << sourceBit << " -> " << destinationBit << " count " << count;
      }
    }
  }
}

TEST(SampleHelpersTest, FillNibblesWritesTheLowFourBits)
{
  for (int first = 0; first < 5; ++first) {
    for (int count = 0; count <= 9; ++count) {
      std::vector<std::uint8_t> bytes(8, 0x5A), expected(8, 0x5A);
      // Even nibbles are the high half of a byte. With first 1 and count 2, 0x5A 0x5A becomes 0x5C
      // 0xCA; the 7 of the fill value 0x7C must not appear.
      for (int i = first; i < first + count; ++i) {
        auto& byte = expected[static_cast<std::size_t>(i / 2)];
        byte = static_cast<std::uint8_t>(i % 2 == 0 ? (byte & 0x0F) | 0xC0 : (byte & 0xF0) | 0x0C);
      }
      FillNibbles(0x7C, bytes.data(), first, count);
      ASSERT_EQ(bytes, expected) << "first " << first << " count " << count;
    }
  }
}

TEST(SampleHelpersTest, CopyStridedBytesForEveryStepPair)
{
  // The unrolled pairs and two that take the general loop.
  const int pairs[][2] = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 1}, {3, 1}, {3, 3},
                          {3, 4}, {4, 1}, {4, 3}, {4, 4}, {5, 2}, {2, 5}};
  std::mt19937 random(3);
  for (const auto& pair : pairs) {
    for (int count : {0, 1, 3, 4, 5, 9, 17}) {
      const std::vector<std::uint8_t> source = RandomBytes(random, 100);
      std::vector<std::uint8_t> destination(100, 0xEE), expected(100, 0xEE);
      // Each pair is destination step, then source step. Bytes between destination steps must keep
      // 0xEE. The furthest index is 16 × 5 = 80, inside the 100 bytes.
      for (int i = 0; i < count; ++i)
        expected[static_cast<std::size_t>(i * pair[0])] = source[static_cast<std::size_t>(i * pair[1])];
      CopyStridedBytes(destination.data(), pair[0], source.data(), pair[1], count);
      ASSERT_EQ(destination, expected) << pair[0] << "," << pair[1] << " count " << count;
    }
  }
}

TEST(SampleHelpersTest, FillIntKeepsTheLow16Bits)
{
  std::uint16_t row[5] = {1, 1, 1, 1, 1};
  FillIntU16(row, 0x12345, 4);
  EXPECT_EQ(row[0], 0x2345);
  EXPECT_EQ(row[3], 0x2345);
  EXPECT_EQ(row[4], 1);
  FillIntU16(row, -1, 1);
  EXPECT_EQ(row[0], 0xFFFF);
}

// RGB565 keeps 5, 6 and 5 bits, so (255, 0, 0) and (250, 2, 3) both become red 31, green 0, blue
// 0. A direct search still tells entries 0 and 1 apart.
class PaletteIndexCacheTest : public ::testing::Test {
protected:
  // Entries are B, G, R: red, a near red, green, blue.
  RGBQUAD palette_[4] = {{0, 0, 255, 0}, {3, 2, 250, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};
};

TEST_F(PaletteIndexCacheTest, ColoursOfOneRgb565CodeShareTheFirstIndex)
{
  PaletteIndexCache cache;
  EXPECT_EQ(FindPaletteIndexCached(&cache, 250, 2, 3, palette_, 4), 1); // not registered: direct search
  RegisterPaletteCache(&cache, palette_, 4);
  EXPECT_TRUE(cache.IsRegistered(palette_));
  // This look-up stores index 0 for the shared code, so the next one returns 0 although entry 1
  // matches its colour exactly.
  EXPECT_EQ(FindPaletteIndexCached(&cache, 255, 0, 0, palette_, 4), 0);
  EXPECT_EQ(FindPaletteIndexCached(&cache, 250, 2, 3, palette_, 4), 0);
  EXPECT_EQ(FindPaletteIndexCached(&cache, 0, 250, 0, palette_, 4), 2);
  EXPECT_EQ(FindPaletteIndexCached(&cache, 0, 0, 250, palette_, 4), 3);
  // The same entries looked up with another count are a different palette.
  EXPECT_EQ(FindPaletteIndexCached(&cache, 250, 2, 3, palette_, 2), 1);
  EXPECT_EQ(FindPaletteIndexCached(nullptr, 250, 2, 3, palette_, 4), 1);
  EXPECT_EQ(FindPaletteIndexCached(&cache, 250, 2, 3, nullptr, 4), -1);

  UnregisterPaletteCache(&cache, palette_);
  EXPECT_FALSE(cache.IsRegistered(palette_));
  EXPECT_EQ(cache.GetRegisteredCount(), 0);
  EXPECT_EQ(FindPaletteIndexCached(&cache, 250, 2, 3, palette_, 4), 1);

  // Registering again starts from an empty map.
  RegisterPaletteCache(&cache, palette_, 4);
  EXPECT_EQ(FindPaletteIndexCached(&cache, 250, 2, 3, palette_, 4), 1);
  // The order is reversed after the new registration: the near red came first, so pure red now
  // gets index 1.
  EXPECT_EQ(FindPaletteIndexCached(&cache, 255, 0, 0, palette_, 4), 1);
}

TEST_F(PaletteIndexCacheTest, FourSlotsAndNoMore)
{
  PaletteIndexCache cache;
  // Six palettes with equal entries at different addresses. The cache tells them apart by address,
  // so palettes[4] is not registered although its colours equal those of palettes[0].
  RGBQUAD palettes[6][4];
  for (auto& p : palettes)
    std::copy(std::begin(palette_), std::end(palette_), p);
  for (auto& p : palettes)
    RegisterPaletteCache(&cache, p, 4);
  RegisterPaletteCache(&cache, palettes[0], 4); // already registered
  RegisterPaletteCache(&cache, nullptr, 4);
  EXPECT_EQ(cache.GetRegisteredCount(), PaletteIndexCache::kSlotCount);
  EXPECT_TRUE(cache.IsRegistered(palettes[3]));
  EXPECT_FALSE(cache.IsRegistered(palettes[4]));

  // A full cache still answers, by searching.
  EXPECT_EQ(FindPaletteIndexCached(&cache, 250, 2, 3, palettes[5], 4), 1);
  UnregisterPaletteCache(&cache, palettes[5]); // has no slot: nothing happens
  EXPECT_EQ(cache.GetRegisteredCount(), 4);
  // Freeing one slot lets a palette in that was turned away before, and the count is back at four.
  UnregisterPaletteCache(&cache, palettes[1]);
  RegisterPaletteCache(&cache, palettes[5], 4);
  EXPECT_TRUE(cache.IsRegistered(palettes[5]));
  EXPECT_EQ(cache.GetRegisteredCount(), 4);
}

// A failed registration reports nothing to its caller: the palette takes no slot, and look-ups
// fall back to the direct search, which finds the exact entry 1.
TEST_F(PaletteIndexCacheTest, SlotThatCannotBeAllocatedLeavesThePaletteUnregistered)
{
  PaletteIndexCache cache;
  testing_hooks::FailNextAllocation();
  RegisterPaletteCache(&cache, palette_, 4);
  EXPECT_TRUE(testing_hooks::ResetAllocationFailure());
  EXPECT_FALSE(cache.IsRegistered(palette_));
  EXPECT_EQ(cache.GetRegisteredCount(), 0);
  EXPECT_EQ(FindPaletteIndexCached(&cache, 250, 2, 3, palette_, 4), 1);
}

} // namespace
