#include "imaging/core/PixelFormat.h"

#include "platform/base/Allocation.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The nearest entry by definition: the lowest index among those at the
// smallest squared distance.
int ReferenceNearest(int r, int g, int b, const std::vector<RGBQUAD>& palette)
{
  long long best = -1;
  int bestIndex = 0;
  for (std::size_t j = 0; j < palette.size(); ++j) {
    const long long dr = r - palette[j].rgbRed, dg = g - palette[j].rgbGreen, db = b - palette[j].rgbBlue;
    const long long d = dr * dr + dg * dg + db * db;
    if (best < 0 || d < best) {
      best = d;
      bestIndex = static_cast<int>(j);
    }
  }
  return bestIndex;
}

int Plain(int r, int g, int b, const std::vector<RGBQUAD>& palette)
{
  return FindNearestPaletteColor(r, g, b, palette.data(), static_cast<int>(palette.size()), 4, nullptr);
}

int Cached(int r, int g, int b, const std::vector<RGBQUAD>& palette, NearestColorCache* cache)
{
  return FindNearestPaletteColor(r, g, b, palette.data(), static_cast<int>(palette.size()), 4, cache);
}

RGBQUAD Rgb(int r, int g, int b)
{
  return RGBQUAD{BYTE(b), BYTE(g), BYTE(r), 0};
}

// Owns a locked cache for one palette size.
struct LockedCache {
  explicit LockedCache(int count) : cache(NearestColorCache::Create(count))
  {
    if (cache)
      locked = cache->Lock().Is(0);
  }
  ~LockedCache() { NearestColorCache::Free(cache); }
  NearestColorCache* cache;
  bool locked = false;
};

// Palettes of three kinds: any bytes, a coarse grid (many exact ties between
// entries for queries half-way), and four levels per component (many
// duplicate colours). About one entry in five repeats an earlier one.
std::vector<RGBQUAD> RandomPalette(std::mt19937& rng, int size)
{
  const int kind = static_cast<int>(rng() % 3);
  auto component = [&]() -> int {
    switch (kind) {
    case 0:
      return static_cast<int>(rng() % 256);
    case 1:
      return static_cast<int>(rng() % 8) * 32;
    default:
      return static_cast<int>(rng() % 4) * 85;
    }
  };
  std::vector<RGBQUAD> palette;
  for (int i = 0; i < size; ++i) {
    if (i > 0 && rng() % 5 == 0) {
      palette.push_back(palette[rng() % i]);
    } else {
      const int r = component(), g = component(), b = component();
      palette.push_back(Rgb(r, g, b));
    }
  }
  return palette;
}

int HashSlot(int r, int g, int b)
{
  return ((61 * r) % 4096) ^ ((25 * g) % 4096) ^ ((42 * b) % 4096);
}

} // namespace

TEST(NearestPaletteColor, CachedSearchEqualsPlainSearchOnRandomPalettes)
{
  std::mt19937 rng(20240611);
  std::vector<int> sizes = {1, 2, 3, 7, 16, 17, 64, 200, 255, 256};
  for (int i = 0; i < 10; ++i)
    sizes.push_back(1 + static_cast<int>(rng() % 256));

  for (int size : sizes) {
    const std::vector<RGBQUAD> palette = RandomPalette(rng, size);
    LockedCache cache(size);
    ASSERT_TRUE(cache.cache && cache.locked);
    for (int q = 0; q < 3000; ++q) {
      int r, g, b;
      const RGBQUAD& a = palette[rng() % palette.size()];
      const RGBQUAD& c = palette[rng() % palette.size()];
      switch (q % 4) {
      case 0: // anywhere
        r = static_cast<int>(rng() % 256), g = static_cast<int>(rng() % 256), b = static_cast<int>(rng() % 256);
        break;
      case 1: // exactly an entry
        r = a.rgbRed, g = a.rgbGreen, b = a.rgbBlue;
        break;
      case 2: // half-way between two entries: ties
        r = (a.rgbRed + c.rgbRed) / 2, g = (a.rgbGreen + c.rgbGreen) / 2, b = (a.rgbBlue + c.rgbBlue) / 2;
        break;
      default: // near an entry, often across a bucket edge
        r = std::clamp(a.rgbRed + static_cast<int>(rng() % 9) - 4, 0, 255);
        g = std::clamp(a.rgbGreen + static_cast<int>(rng() % 9) - 4, 0, 255);
        b = std::clamp(a.rgbBlue + static_cast<int>(rng() % 9) - 4, 0, 255);
        break;
      }
      const int expected = ReferenceNearest(r, g, b, palette);
      const int plain = Plain(r, g, b, palette);
      const int first = Cached(r, g, b, palette, cache.cache);
      const int again = Cached(r, g, b, palette, cache.cache);
      if (plain != expected || first != expected || again != expected) {
        ADD_FAILURE() << "palette size " << size << ", query " << q << " (" << r << ", " << g << ", " << b
                      << "): expected " << expected << ", plain " << plain << ", cached " << first << ", again "
                      << again;
        return;
      }
    }
  }
}

TEST(NearestPaletteColor, TiesGoToTheLowerIndexWithAndWithoutCache)
{
  // Entry 1 lies in the query's box and is walked first; entry 0 is as far
  // from the query and must still win.
  const std::vector<RGBQUAD> palette = {Rgb(60, 0, 0), Rgb(100, 0, 0)};
  LockedCache cache(2);
  EXPECT_EQ(Plain(80, 0, 0, palette), 0);
  EXPECT_EQ(Cached(80, 0, 0, palette, cache.cache), 0);

  // Equal colours answer with the first of them, exact or not.
  const std::vector<RGBQUAD> dup = {Rgb(0, 0, 0), Rgb(9, 9, 9), Rgb(50, 60, 70), Rgb(1, 1, 1), Rgb(50, 60, 70)};
  LockedCache dupCache(5);
  for (NearestColorCache* c : {static_cast<NearestColorCache*>(nullptr), dupCache.cache}) {
    EXPECT_EQ(Cached(50, 60, 70, dup, c), 2);
    EXPECT_EQ(Cached(52, 61, 70, dup, c), 2);
    EXPECT_EQ(Cached(9, 9, 9, dup, c), 1);
  }
}

TEST(NearestPaletteColor, RepeatedQueryIsAnsweredFromTheHash)
{
  std::vector<RGBQUAD> palette = {Rgb(0, 0, 0), Rgb(255, 255, 255)};
  LockedCache cache(2);
  EXPECT_EQ(Cached(200, 200, 200, palette, cache.cache), 1);

  // Change the colours behind the cache's back: an answer that comes from
  // the hash slot still names the old nearest entry, a real search the new.
  palette[0] = Rgb(200, 200, 200);
  palette[1] = Rgb(0, 0, 0);
  EXPECT_EQ(Plain(200, 200, 200, palette), 0);
  EXPECT_EQ(Cached(200, 200, 200, palette, cache.cache), 1);

  // An unlocked cache is not consulted; locking again keeps what it knew.
  cache.cache->Unlock();
  EXPECT_EQ(Cached(200, 200, 200, palette, cache.cache), 0);
  ASSERT_TRUE(cache.cache->Lock().Is(0));
  EXPECT_EQ(Cached(200, 200, 200, palette, cache.cache), 1);
}

TEST(NearestPaletteColor, ColoursSharingAHashSlotKeepTheirOwnAnswers)
{
  const int dark[3] = {10, 10, 10};
  int bright[3] = {-1, -1, -1};
  for (int r = 192; r < 256 && bright[0] < 0; ++r)
    for (int g = 192; g < 256 && bright[0] < 0; ++g)
      for (int b = 192; b < 256 && bright[0] < 0; ++b)
        if (HashSlot(r, g, b) == HashSlot(dark[0], dark[1], dark[2]))
          bright[0] = r, bright[1] = g, bright[2] = b;
  ASSERT_GE(bright[0], 0);

  const std::vector<RGBQUAD> palette = {Rgb(0, 0, 0), Rgb(255, 255, 255)};
  LockedCache cache(2);
  EXPECT_EQ(Cached(dark[0], dark[1], dark[2], palette, cache.cache), 0);
  EXPECT_EQ(Cached(bright[0], bright[1], bright[2], palette, cache.cache), 1);
  EXPECT_EQ(Cached(dark[0], dark[1], dark[2], palette, cache.cache), 0);
  EXPECT_EQ(Cached(bright[0], bright[1], bright[2], palette, cache.cache), 1);
}

TEST(NearestPaletteColor, QueriesTheCacheCannotServeFallBackToThePlainSearch)
{
  const std::vector<RGBQUAD> palette = {Rgb(0, 0, 0),     Rgb(255, 0, 0), Rgb(0, 255, 0),     Rgb(0, 0, 255),
                                        Rgb(250, 10, 10), Rgb(9, 9, 9),   Rgb(128, 128, 128), Rgb(255, 255, 255)};
  // Components outside 0..255 (colours store them unclamped).
  LockedCache cache(8);
  for (int r : {-40, 300, 1000000}) {
    EXPECT_EQ(Cached(r, 0, 0, palette, cache.cache), Plain(r, 0, 0, palette)) << r;
    EXPECT_EQ(Cached(r, 0, 0, palette, cache.cache), ReferenceNearest(r, 0, 0, palette)) << r;
  }
  // Red and blue tie at a distance whose sum of squares passes 2^63.
  EXPECT_EQ(Plain(2000000000, -2000000000, 2000000000, palette), 1);
  // A cache sized for fewer entries than the palette has (its lists would
  // overflow): the plain search answers.
  LockedCache small(4);
  EXPECT_EQ(Cached(250, 12, 12, palette, small.cache), 4);
  EXPECT_EQ(Cached(250, 12, 12, palette, small.cache), 4);
  // No entries at all.
  EXPECT_EQ(FindNearestPaletteColor(1, 2, 3, palette.data(), 0, 4, nullptr), 0);
  EXPECT_EQ(FindNearestPaletteColor(1, 2, 3, nullptr, 8, 4, nullptr), 0);
}

TEST(NearestColorCache, CreationRefusesBadSizesAndSurvivesEveryAllocationFailure)
{
  EXPECT_EQ(NearestColorCache::Create(0), nullptr);
  EXPECT_EQ(NearestColorCache::Create(257), nullptr);
  NearestColorCache::Free(nullptr);

  // Fail each allocation in turn (the record, then the tag, result, index and
  // distance blocks with their share counts) until creation gets through.
  NearestColorCache* cache = nullptr;
  int failures = 0;
  for (int after = 0; !cache && after < 64; ++after) {
    testing_hooks::FailAllocationAfter(after);
    cache = NearestColorCache::Create(256);
    bool fired = testing_hooks::ResetAllocationFailure();
    EXPECT_EQ(cache == nullptr, fired) << after;
    failures += fired;
  }
  EXPECT_GE(failures, 5);
  ASSERT_NE(cache, nullptr);
  EXPECT_TRUE(cache->Lock().Is(0));
  NearestColorCache::Free(cache);
}

TEST(PaletteTable, CreateCopyAndAllocationFailures)
{
  PaletteTable* empty = PaletteTable::Create(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetCount(), 0);
  EXPECT_EQ(empty->GetEntries(), nullptr);
  empty->AddRef();
  empty->Release();

  EXPECT_EQ(PaletteTable::Create(-1), nullptr);
  EXPECT_EQ(PaletteTable::CreateCopy(nullptr, 3), nullptr);

  const RGBQUAD entries[3] = {Rgb(1, 2, 3), Rgb(4, 5, 6), Rgb(7, 8, 9)};
  PaletteTable* copy = PaletteTable::CreateCopy(entries, 3);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->GetCount(), 3);
  EXPECT_NE(copy->GetEntries(), entries);
  EXPECT_EQ(copy->GetEntries()[2].rgbRed, 7);
  EXPECT_EQ(copy->GetEntries()[2].rgbBlue, 9);
  copy->AddRef();
  copy->AddRef();
  copy->Release();
  EXPECT_EQ(copy->GetEntries()[0].rgbGreen, 2); // still held once
  copy->Release();

  for (int after = 0; after < 2; ++after) { // the record, then the entries
    testing_hooks::FailAllocationAfter(after);
    EXPECT_EQ(PaletteTable::CreateCopy(entries, 3), nullptr) << after;
    EXPECT_TRUE(testing_hooks::ResetAllocationFailure()) << after;
  }
}

TEST(SharedPalette, SearchesItsCopyAndKeepsTheOldTableWhenACopyFails)
{
  SharedPalette shared;
  EXPECT_EQ(shared.FindNearestRgb(1, 2, 3), -1);
  EXPECT_EQ(shared.FindNearestColorRef(0), -1);
  EXPECT_EQ(shared.GetEntries(), nullptr);
  EXPECT_FALSE(shared.EnableCache(true)); // nothing to cache yet
  EXPECT_TRUE(shared.EnableCache(false));

  RGBQUAD entries[3] = {Rgb(0, 0, 0), Rgb(255, 0, 0), Rgb(0, 0, 255)};
  ASSERT_TRUE(shared.Set(entries, 3));
  entries[1] = Rgb(0, 0, 0); // the shared palette holds its own copy
  EXPECT_EQ(shared.FindNearestRgb(240, 10, 10), 1);
  EXPECT_EQ(shared.FindNearestColorRef(RGB(240, 10, 10)), 1);
  EXPECT_EQ(shared.FindNearestColorRef(RGB(10, 10, 240)), 2); // B in bits 16-23

  const RGBQUAD other[2] = {Rgb(0, 0, 255), Rgb(255, 255, 255)};
  testing_hooks::FailNextAllocation();
  EXPECT_FALSE(shared.Set(other, 2));
  testing_hooks::ResetAllocationFailure();
  ASSERT_NE(shared.GetEntries(), nullptr);
  EXPECT_EQ(shared.GetEntries()->GetCount(), 3);
  EXPECT_EQ(shared.FindNearestRgb(240, 10, 10), 1);

  shared.Clear();
  EXPECT_EQ(shared.GetEntries(), nullptr);
  EXPECT_EQ(shared.FindNearestRgb(240, 10, 10), -1);
}

TEST(SharedPalette, CacheGivesTheSameAnswersAndOnlyCostsSpeedWhenItFails)
{
  std::mt19937 rng(7);
  const std::vector<RGBQUAD> entries = RandomPalette(rng, 100);
  SharedPalette shared;
  ASSERT_TRUE(shared.Set(entries.data(), 100));

  for (int after = 0; after < 5; ++after) {
    testing_hooks::FailAllocationAfter(after);
    EXPECT_FALSE(shared.EnableCache(true)) << after;
    testing_hooks::ResetAllocationFailure();
  }
  EXPECT_EQ(shared.FindNearestRgb(12, 200, 99), ReferenceNearest(12, 200, 99, entries));

  ASSERT_TRUE(shared.EnableCache(true));
  EXPECT_TRUE(shared.EnableCache(true));
  for (int q = 0; q < 500; ++q) {
    const int r = static_cast<int>(rng() % 256), g = static_cast<int>(rng() % 256), b = static_cast<int>(rng() % 256);
    ASSERT_EQ(shared.FindNearestRgb(r, g, b), ReferenceNearest(r, g, b, entries)) << r << " " << g << " " << b;
    ASSERT_EQ(shared.FindNearestRgb(r, g, b), ReferenceNearest(r, g, b, entries)) << r << " " << g << " " << b;
  }

  // A new palette never inherits the answers cached for the old one.
  const RGBQUAD flipped[2] = {Rgb(255, 255, 255), Rgb(0, 0, 0)};
  const RGBQUAD original[2] = {Rgb(0, 0, 0), Rgb(255, 255, 255)};
  SharedPalette two;
  ASSERT_TRUE(two.Set(original, 2));
  ASSERT_TRUE(two.EnableCache(true));
  EXPECT_EQ(two.FindNearestRgb(250, 250, 250), 1);
  ASSERT_TRUE(two.Set(flipped, 2));
  EXPECT_EQ(two.FindNearestRgb(250, 250, 250), 0);
  EXPECT_TRUE(two.EnableCache(false));
}
