// Nearest-palette-colour search with its two caches, and the shared,
// reference-counted palette the image sampler carries.
//
// Conversions to indexed formats search once per pixel, so a cache keeps two
// things: a 4096-slot direct-mapped hash of exact colours already answered,
// and for each of the 64 boxes of the RGB cube (64 levels per component) the
// palette entries sorted by their distance to the box. A search in a box walks
// that list and stops as soon as no further entry can be nearer than the best
// one found. Both give exactly the answer of the plain search, ties included.
#include "imaging/core/PixelFormat.h"

#include "platform/base/Allocation.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

constexpr int kHashSlots = 4096;
constexpr int kBuckets = 64;
// The cache keeps indices in single bytes.
constexpr int kMaxCachedEntries = 256;
// Indices come back as 16-bit values.
constexpr int kMaxSearchedEntries = 32768;

struct HashTerms {
  std::uint16_t r[256];
  std::uint16_t g[256];
  std::uint16_t b[256];
};

const HashTerms& GetHashTerms()
{
  static HashTerms terms;
  static std::once_flag once;
  std::call_once(once, [] {
    for (int i = 0; i < 256; ++i) {
      terms.r[i] = static_cast<std::uint16_t>((61 * i) % kHashSlots);
      terms.g[i] = static_cast<std::uint16_t>((25 * i) % kHashSlots);
      terms.b[i] = static_cast<std::uint16_t>((42 * i) % kHashSlots);
    }
  });
  return terms;
}

const std::uint8_t* EntryAt(const RGBQUAD* entries, int stride, int index)
{
  return reinterpret_cast<const std::uint8_t*>(entries) + static_cast<std::ptrdiff_t>(index) * stride;
}

// Byte 0 is B, 1 G, 2 R. Inputs are bytes here.
std::uint32_t Distance(int r, int g, int b, const std::uint8_t* entry)
{
  const int dr = r - entry[2], dg = g - entry[1], db = b - entry[0];
  return static_cast<std::uint32_t>(dr * dr + dg * dg + db * db);
}

// Squared distance from a component to the span [low, low + 63].
std::uint32_t SpanDistance(int value, int low)
{
  const int d = value < low ? low - value : value > low + 63 ? value - (low + 63) : 0;
  return static_cast<std::uint32_t>(d * d);
}

// The plain search: the first entry at the smallest distance. Queries need
// not be bytes (colours store their components unclamped), hence the wide
// arithmetic.
std::int16_t SearchAll(int r, int g, int b, const RGBQUAD* entries, int count, int stride)
{
  std::uint64_t best = UINT64_MAX;
  int bestIndex = 0;
  for (int j = 0; j < count; ++j) {
    const std::uint8_t* e = EntryAt(entries, stride, j);
    const std::int64_t dr = static_cast<std::int64_t>(r) - e[2];
    const std::int64_t dg = static_cast<std::int64_t>(g) - e[1];
    const std::int64_t db = static_cast<std::int64_t>(b) - e[0];
    const std::uint64_t d =
        static_cast<std::uint64_t>(dr * dr) + static_cast<std::uint64_t>(dg * dg) + static_cast<std::uint64_t>(db * db);
    if (d < best) {
      best = d;
      bestIndex = j;
      if (d == 0)
        break;
    }
  }
  return static_cast<std::int16_t>(bestIndex);
}

bool IsByte(int v)
{
  return v >= 0 && v <= 255;
}

} // namespace

std::int16_t FindNearestPaletteColor(int r, int g, int b, const RGBQUAD* entries, int count, int stride,
                                     NearestColorCache* cache)
{
  if (!entries || count <= 0)
    return 0;
  if (stride < 3)
    stride = static_cast<int>(sizeof(RGBQUAD));
  count = std::min(count, kMaxSearchedEntries);

  // A cache describes one palette size and byte queries only; anything else
  // is answered by the plain search, which gives the same result.
  if (!cache || !cache->tags_ || !cache->results_ || count != cache->entryCount_ || !IsByte(r) || !IsByte(g) ||
      !IsByte(b))
    return SearchAll(r, g, b, entries, count, stride);

  const HashTerms& terms = GetHashTerms();
  const int slot = terms.r[r] ^ terms.g[g] ^ terms.b[b];
  const std::uint32_t tag =
      (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
  if (cache->tags_[slot] == tag)
    return cache->results_[slot];

  const int bucket = (r >> 6) * 16 + (g >> 6) * 4 + (b >> 6);
  const bool haveLists = cache->indexLists_ && cache->distanceLists_;
  if (!haveLists)
    return SearchAll(r, g, b, entries, count, stride);

  std::uint8_t* indices = cache->indexLists_ + static_cast<std::ptrdiff_t>(bucket) * count;
  std::uint32_t* distances = cache->distanceLists_ + static_cast<std::ptrdiff_t>(bucket) * count;
  if (cache->bucketPending_[bucket]) {
    const int lowR = r & ~63, lowG = g & ~63, lowB = b & ~63;
    struct Candidate {
      std::uint32_t distance;
      int index;
    };
    Candidate candidates[kMaxCachedEntries];
    for (int j = 0; j < count; ++j) {
      const std::uint8_t* e = EntryAt(entries, stride, j);
      candidates[j] = {SpanDistance(e[2], lowR) + SpanDistance(e[1], lowG) + SpanDistance(e[0], lowB), j};
    }
    std::sort(candidates, candidates + count, [](const Candidate& a, const Candidate& c) {
      return a.distance != c.distance ? a.distance < c.distance : a.index < c.index;
    });
    for (int k = 0; k < count; ++k) {
      indices[k] = static_cast<std::uint8_t>(candidates[k].index);
      distances[k] = candidates[k].distance;
    }
    cache->bucketPending_[bucket] = 0;
  }

  // An entry whose box distance equals the best may still tie it at a lower
  // index, so the walk ends only on a strictly larger box distance.
  std::uint32_t best = UINT32_MAX;
  int bestIndex = 0;
  for (int k = 0; k < count && distances[k] <= best; ++k) {
    const int j = indices[k];
    const std::uint32_t d = Distance(r, g, b, EntryAt(entries, stride, j));
    if (d < best || (d == best && j < bestIndex)) {
      best = d;
      bestIndex = j;
    }
    // Every exact match lies in the box at distance 0 and those come in index
    // order, so the first exact match is the lowest one.
    if (best == 0)
      break;
  }
  cache->tags_[slot] = tag;
  cache->results_[slot] = static_cast<std::int16_t>(bestIndex);
  return static_cast<std::int16_t>(bestIndex);
}

NearestColorCache* NearestColorCache::Create(int entryCount)
{
  if (entryCount < 1 || entryCount > kMaxCachedEntries)
    return nullptr;
  if (ShouldFailAllocation())
    return nullptr;
  auto* cache = new (std::nothrow) NearestColorCache;
  if (!cache)
    return nullptr;
  std::memset(cache->bucketPending_, 1, sizeof cache->bucketPending_);
  cache->entryCount_ = entryCount;
  const auto count = static_cast<std::size_t>(entryCount);
  cache->tagBlock_ = SharedGlobalHandle(GlobalAlloc(GHND, kHashSlots * sizeof(std::uint32_t)));
  if (!cache->tagBlock_.IsNull())
    cache->resultBlock_ = SharedGlobalHandle(GlobalAlloc(GHND, kHashSlots * sizeof(std::int16_t)));
  if (!cache->resultBlock_.IsNull())
    cache->indexBlock_ = SharedGlobalHandle(GlobalAlloc(GHND, kBuckets * count));
  if (!cache->indexBlock_.IsNull())
    cache->distanceBlock_ = SharedGlobalHandle(GlobalAlloc(GHND, kBuckets * count * sizeof(std::uint32_t)));
  if (cache->distanceBlock_.IsNull()) {
    Free(cache);
    return nullptr;
  }
  return cache;
}

ErrorResult NearestColorCache::Lock()
{
  if (tags_)
    return ErrorResult();
  void* tags = GlobalLock(tagBlock_.Get());
  void* results = tags ? GlobalLock(resultBlock_.Get()) : nullptr;
  void* indices = results ? GlobalLock(indexBlock_.Get()) : nullptr;
  void* distances = indices ? GlobalLock(distanceBlock_.Get()) : nullptr;
  if (!distances) {
    if (indices)
      GlobalUnlock(indexBlock_.Get());
    if (results)
      GlobalUnlock(resultBlock_.Get());
    if (tags)
      GlobalUnlock(tagBlock_.Get());
    ErrorResult failure;
    failure.SetCode(kErrOutOfMemory);
    return failure;
  }
  tags_ = static_cast<std::uint32_t*>(tags);
  results_ = static_cast<std::int16_t*>(results);
  indexLists_ = static_cast<std::uint8_t*>(indices);
  distanceLists_ = static_cast<std::uint32_t*>(distances);
  if (firstLock_) {
    // All bits set is no tag (tags use 24 bits), so every slot starts empty.
    std::memset(tags_, 0xFF, kHashSlots * sizeof(std::uint32_t));
    firstLock_ = 0;
  }
  return ErrorResult();
}

void NearestColorCache::Unlock()
{
  if (tags_)
    GlobalUnlock(tagBlock_.Get());
  if (results_)
    GlobalUnlock(resultBlock_.Get());
  if (indexLists_)
    GlobalUnlock(indexBlock_.Get());
  if (distanceLists_)
    GlobalUnlock(distanceBlock_.Get());
  tags_ = nullptr;
  results_ = nullptr;
  indexLists_ = nullptr;
  distanceLists_ = nullptr;
}

void NearestColorCache::Free(NearestColorCache* cache)
{
  if (!cache)
    return;
  cache->Unlock();
  delete cache;
}

PaletteTable* PaletteTable::Create(int count)
{
  if (count < 0 || ShouldFailAllocation())
    return nullptr;
  auto* table = new (std::nothrow) PaletteTable;
  if (!table)
    return nullptr;
  if (count > 0) {
    table->entries_ = static_cast<RGBQUAD*>(TryAllocateZeroed(static_cast<std::size_t>(count) * sizeof(RGBQUAD)));
    if (!table->entries_) {
      delete table;
      return nullptr;
    }
  }
  table->count_ = count;
  return table;
}

PaletteTable* PaletteTable::CreateCopy(const RGBQUAD* entries, int count)
{
  if (!entries && count > 0)
    return nullptr;
  PaletteTable* table = Create(count);
  if (table && count > 0)
    std::memcpy(table->entries_, entries, static_cast<std::size_t>(count) * sizeof(RGBQUAD));
  return table;
}

PaletteTable::~PaletteTable()
{
  if (ownsEntries_)
    FreeAllocation(entries_);
}

void PaletteTable::Release()
{
  if (--refCount_ <= 0)
    delete this;
}

void SharedPalette::Clear()
{
  EnableCache(false);
  if (table_)
    table_->Release();
  table_ = nullptr;
}

bool SharedPalette::Set(const RGBQUAD* entries, int count)
{
  PaletteTable* copy = PaletteTable::CreateCopy(entries, count);
  if (!copy)
    return false;
  // A cache answers for the palette it was filled from; kept across a change
  // it would hand out indices of the old colours.
  EnableCache(false);
  copy->AddRef();
  if (table_)
    table_->Release();
  table_ = copy;
  return true;
}

int SharedPalette::FindNearestRgb(int r, int g, int b)
{
  if (!table_)
    return -1;
  return FindNearestPaletteColor(r, g, b, table_->GetEntries(), table_->GetCount(), sizeof(RGBQUAD), cache_);
}

int SharedPalette::FindNearestColorRef(std::uint32_t colorRef)
{
  return FindNearestRgb(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                        static_cast<int>((colorRef >> 16) & 0xFF));
}

bool SharedPalette::EnableCache(bool on)
{
  if (on == (cache_ != nullptr))
    return true;
  if (!on) {
    NearestColorCache::Free(cache_);
    cache_ = nullptr;
    return true;
  }
  if (!table_)
    return false;
  NearestColorCache* cache = NearestColorCache::Create(table_->GetCount());
  if (!cache)
    return false;
  if (cache->Lock().IsNot(0)) {
    NearestColorCache::Free(cache);
    return false;
  }
  cache_ = cache;
  return true;
}
