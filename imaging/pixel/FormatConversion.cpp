// The conversion rows and their table, and the palette-search state the
// conversion operation keeps for the rows that write indexed pixels.
#include "imaging/pixel/FormatConversion.h"

#include "imaging/core/PixelFormat.h"
#include "imaging/pixel/PixelEngine.h"
#include "imaging/pixel/SampleHelpers.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// A search cache holds indices in single bytes.
constexpr int kMaxCachedPaletteEntries = 256;
// Small palettes are searched directly faster than through a cache.
constexpr int kMinCachedPaletteEntries = 33;
// Making a cache costs about this many direct searches in a full palette, so
// rows that search fewer colours never pay for one.
constexpr int kSearchesBeforeCache = 64;

} // namespace

// Palette search

struct FormatConversion::SearchCache {
  NearestColorCache* nearest = nullptr; // locked while held
  int count = 0;
  RGBQUAD entries[kMaxCachedPaletteEntries]; // what the cache was filled from
};

void FormatConversion::FreeSearchCache::operator()(SearchCache* cache) const
{
  if (!cache)
    return;
  NearestColorCache::Free(cache->nearest);
  delete cache;
}

NearestColorCache* FormatConversion::PrepareSearchCache(const RGBQUAD* entries, int count)
{
  if (searchCache_) {
    if (searchCache_->count == count &&
        std::memcmp(searchCache_->entries, entries, static_cast<std::size_t>(count) * sizeof(RGBQUAD)) == 0)
      return searchCache_->nearest;
    // Another palette, or this one changed: the cache's answers are stale.
    searchCache_.reset();
    uncachedSearches_ = 0;
    return nullptr;
  }
  if (searchCacheFailed_ || count < kMinCachedPaletteEntries || count > kMaxCachedPaletteEntries)
    return nullptr;

  std::unique_ptr<SearchCache, FreeSearchCache> made(new (std::nothrow) SearchCache);
  if (made)
    made->nearest = NearestColorCache::Create(count);
  if (!made || !made->nearest || made->nearest->Lock().IsNot(0)) {
    // Only speed is lost; do not try again on every row.
    searchCacheFailed_ = true;
    return nullptr;
  }
  made->count = count;
  std::memcpy(made->entries, entries, static_cast<std::size_t>(count) * sizeof(RGBQUAD));
  searchCache_ = std::move(made);
  return searchCache_->nearest;
}

class FormatConversion::PaletteSearch {
public:
  PaletteSearch(RowOperation* operation, const RGBQUAD* entries, int count)
      : conversion_(dynamic_cast<FormatConversion*>(operation)), entries_(entries), count_(count)
  {
    if (!entries_ || !conversion_)
      return;
    PaletteIndexCache* registered = conversion_->paletteCache;
    if (registered && registered->IsRegistered(entries_)) {
      indexCache_ = registered;
      return;
    }
    if (conversion_->searchCache_)
      nearest_ = conversion_->PrepareSearchCache(entries_, count_);
    mayCache_ = !nearest_ && !conversion_->searchCacheFailed_ && count_ >= kMinCachedPaletteEntries &&
                count_ <= kMaxCachedPaletteEntries;
  }

  int Find(int r, int g, int b)
  {
    if (!entries_)
      return -1;
    if (indexCache_)
      return FindPaletteIndexCached(indexCache_, r, g, b, entries_, count_);
    if (mayCache_ && ++conversion_->uncachedSearches_ > kSearchesBeforeCache) {
      nearest_ = conversion_->PrepareSearchCache(entries_, count_);
      mayCache_ = false;
    }
    // Exact with or without the cache: the answer of FindPaletteIndexCached
    // for an unregistered palette.
    return FindNearestPaletteColor(r, g, b, entries_, count_, sizeof(RGBQUAD), nearest_);
  }

private:
  FormatConversion* conversion_;
  const RGBQUAD* entries_;
  int count_;
  PaletteIndexCache* indexCache_ = nullptr;
  NearestColorCache* nearest_ = nullptr;
  bool mayCache_ = false;
};

namespace {

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

std::uint8_t Scale(unsigned c, unsigned a)
{
  const unsigned t = c * a;
  return static_cast<std::uint8_t>((t + (t >> 8) + 128) >> 8);
}

std::uint8_t Luminance(unsigned r, unsigned g, unsigned b)
{
  return static_cast<std::uint8_t>((77 * r + 151 * g + 28 * b) >> 8);
}

std::uint32_t Load32(const std::uint8_t* p)
{
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void Store32(std::uint8_t* p, std::uint32_t v)
{
  std::memcpy(p, &v, 4);
}

struct Bgra {
  std::uint8_t b, g, r, a;
};

// The palette of an indexed source side as Size entries with the given
// alpha. Entries past the palette's count, and all of them without a
// palette, are black: an index the palette does not cover must not read
// past its end.
template <int Size> struct SourcePalette {
  SourcePalette(const RowSide& side, std::uint8_t alpha)
  {
    const int known = side.palette ? std::clamp(side.paletteCount, 0, Size) : 0;
    for (int i = 0; i < known; ++i)
      entries[i] = {side.palette[i].rgbBlue, side.palette[i].rgbGreen, side.palette[i].rgbRed, alpha};
    for (int i = known; i < Size; ++i)
      entries[i] = {0, 0, 0, alpha};
  }
  Bgra entries[Size];
};

// Index pixels of Bits bits (1, 4 or 8) from the side's x on: the first
// pixel of a packed byte sits in its most significant bits.
template <int Bits> class IndexReader {
public:
  explicit IndexReader(const RowSide& side) : p_(side.row), shift_(8 - Bits - (side.x & (8 / Bits - 1)) * Bits) {}
  unsigned Next()
  {
    const unsigned value = (static_cast<unsigned>(*p_) >> shift_) & kMask;
    if (shift_ == 0) {
      shift_ = 8 - Bits;
      ++p_;
    } else {
      shift_ -= Bits;
    }
    return value;
  }

private:
  static constexpr unsigned kMask = (1u << Bits) - 1;
  const std::uint8_t* p_;
  int shift_;
};

// Writes packed index pixels from the side's x on, each into its own bits
// only. An index wider than the pixel is cut to the pixel's bits (the
// palette has no entry for more anyway, and -1 from a missing palette must
// not spill into the neighbours).
template <int Bits> class PackedWriter {
public:
  explicit PackedWriter(const RowSide& side) : p_(side.row), shift_(8 - Bits - (side.x & (8 / Bits - 1)) * Bits) {}
  void Put(unsigned value)
  {
    *p_ = static_cast<std::uint8_t>((*p_ & ~(kMask << shift_)) | ((value & kMask) << shift_));
    if (shift_ == 0) {
      shift_ = 8 - Bits;
      ++p_;
    } else {
      shift_ -= Bits;
    }
  }

private:
  static constexpr unsigned kMask = (1u << Bits) - 1;
  std::uint8_t* p_;
  int shift_;
};

// Same-format copies

template <int Bytes> void CopyRow(RowOperation*, const RowRecord& record)
{
  if (record.count > 0)
    std::memmove(record.destination.row, record.source.row, static_cast<std::size_t>(record.count) * Bytes);
}

// Packed rows copy bit-exactly from one pixel position to another; the
// destination's other pixels in the first and last byte keep their bits.
template <int Bits> void CopyPackedRow(RowOperation*, const RowRecord& record)
{
  constexpr int kPerByte = 8 / Bits;
  // CopyBits counts bits in an int; a row longer than that goes in pieces
  // of whole bytes.
  constexpr int kChunk = 1 << 24;
  std::uint8_t* destination = record.destination.row;
  const std::uint8_t* source = record.source.row;
  const int destinationBit = (record.destination.x & (kPerByte - 1)) * Bits;
  const int sourceBit = (record.source.x & (kPerByte - 1)) * Bits;
  for (int left = record.count; left > 0; left -= kChunk) {
    const int n = std::min(left, kChunk);
    CopyBits(destination, destinationBit, source, sourceBit, n * Bits);
    destination += kChunk / kPerByte;
    source += kChunk / kPerByte;
  }
}

// Into indexed formats: palette search

template <int SourceStep, class Store>
void SearchPaletteRow(RowOperation* operation, const RowRecord& record, Store store)
{
  FormatConversion::PaletteSearch search(operation, record.destination.palette, record.destination.paletteCount);
  const std::uint8_t* s = record.source.row;
  std::uint32_t previous = 0;
  int index = 0;
  for (int i = 0; i < record.count; ++i, s += SourceStep) {
    const std::uint32_t colour =
        s[0] | (static_cast<std::uint32_t>(s[1]) << 8) | (static_cast<std::uint32_t>(s[2]) << 16);
    if (i == 0 || colour != previous) {
      previous = colour;
      index = search.Find(s[2], s[1], s[0]);
    }
    store(index, s);
  }
}

template <int Bits, int SourceStep> void PackedFromColourRow(RowOperation* operation, const RowRecord& record)
{
  PackedWriter<Bits> writer(record.destination);
  SearchPaletteRow<SourceStep>(operation, record,
                               [&writer](int index, const std::uint8_t*) { writer.Put(static_cast<unsigned>(index)); });
}

template <int SourceStep> void Indexed8FromColourRow(RowOperation* operation, const RowRecord& record)
{
  std::uint8_t* d = record.destination.row;
  SearchPaletteRow<SourceStep>(operation, record,
                               [&d](int index, const std::uint8_t*) { *d++ = static_cast<std::uint8_t>(index); });
}

void IndexedAlpha16FromBgraRow(RowOperation* operation, const RowRecord& record)
{
  std::uint8_t* d = record.destination.row;
  SearchPaletteRow<4>(operation, record, [&d](int index, const std::uint8_t* s) {
    d[0] = static_cast<std::uint8_t>(index);
    d[1] = s[3];
    d += 2;
  });
}

void IndexedAlpha16FromIndexed8Row(RowOperation*, const RowRecord& record)
{
  std::uint8_t* d = record.destination.row;
  const std::uint8_t* s = record.source.row;
  for (int i = 0; i < record.count; ++i, d += 2) {
    d[0] = s[i];
    d[1] = 255;
  }
}

// Into grey formats

template <int SourceStep> void GreyFromColourRow(RowOperation*, const RowRecord& record)
{
  std::uint8_t* d = record.destination.row;
  const std::uint8_t* s = record.source.row;
  for (int i = 0; i < record.count; ++i, s += SourceStep)
    d[i] = Luminance(s[2], s[1], s[0]);
}

void GreyFromGreyAlphaRow(RowOperation*, const RowRecord& record)
{
  CopyStridedBytes(record.destination.row, 1, record.source.row, 2, record.count);
}

// The brighter of the two entries for a set bit, the darker for a clear one,
// whichever order the palette has them in.
void GreyFromIndexed1Row(RowOperation*, const RowRecord& record)
{
  const SourcePalette<2> palette(record.source, 0);
  const std::uint8_t g0 = Luminance(palette.entries[0].r, palette.entries[0].g, palette.entries[0].b);
  const std::uint8_t g1 = Luminance(palette.entries[1].r, palette.entries[1].g, palette.entries[1].b);
  const std::uint8_t set = std::max(g0, g1);
  const std::uint8_t clear = std::min(g0, g1);
  IndexReader<1> reader(record.source);
  std::uint8_t* d = record.destination.row;
  for (int i = 0; i < record.count; ++i)
    d[i] = reader.Next() ? set : clear;
}

void GreyAlphaFromGreyRow(RowOperation*, const RowRecord& record)
{
  std::uint8_t* d = record.destination.row;
  const std::uint8_t* s = record.source.row;
  for (int i = 0; i < record.count; ++i, d += 2) {
    d[0] = s[i];
    d[1] = 255;
  }
}

void GreyAlphaFromBgraRow(RowOperation*, const RowRecord& record)
{
  std::uint8_t* d = record.destination.row;
  const std::uint8_t* s = record.source.row;
  for (int i = 0; i < record.count; ++i, d += 2, s += 4) {
    d[0] = Luminance(s[2], s[1], s[0]);
    d[1] = s[3];
  }
}

// Into Bgr24

template <int Bits> void BgrFromIndexedRow(RowOperation*, const RowRecord& record)
{
  const SourcePalette<(1 << Bits)> palette(record.source, 0);
  IndexReader<Bits> reader(record.source);
  std::uint8_t* d = record.destination.row;
  for (int i = 0; i < record.count; ++i, d += 3) {
    const Bgra& e = palette.entries[reader.Next()];
    d[0] = e.b;
    d[1] = e.g;
    d[2] = e.r;
  }
}

template <int SourceStep> void BgrFromGreyRow(RowOperation*, const RowRecord& record)
{
  std::uint8_t* d = record.destination.row;
  const std::uint8_t* s = record.source.row;
  for (int i = 0; i < record.count; ++i, d += 3, s += SourceStep)
    d[0] = d[1] = d[2] = s[0];
}

// Also Bgr24 from PremultipliedBgra32: the colour bytes are taken as stored.
void BgrFromBgraRow(RowOperation*, const RowRecord& record)
{
  std::uint8_t* d = record.destination.row;
  const std::uint8_t* s = record.source.row;
  int i = 0;
  if constexpr (kLittleEndian) {
    // Four pixels from four loads into three stores.
    for (; i + 4 <= record.count; i += 4, d += 12, s += 16) {
      const std::uint32_t p0 = Load32(s), p1 = Load32(s + 4), p2 = Load32(s + 8), p3 = Load32(s + 12);
      Store32(d, (p0 & 0xFFFFFFu) | (p1 << 24));
      Store32(d + 4, ((p1 >> 8) & 0xFFFFu) | (p2 << 16));
      Store32(d + 8, ((p2 >> 16) & 0xFFu) | (p3 << 8));
    }
  }
  for (; i < record.count; ++i, d += 3, s += 4) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
  }
}

// Into Bgra32 and PremultipliedBgra32

template <int Bits> void BgraFromIndexedRow(RowOperation*, const RowRecord& record)
{
  const SourcePalette<(1 << Bits)> palette(record.source, 255);
  IndexReader<Bits> reader(record.source);
  std::uint8_t* d = record.destination.row;
  for (int i = 0; i < record.count; ++i, d += 4)
    std::memcpy(d, &palette.entries[reader.Next()], 4);
}

void BgraFromIndexedAlphaRow(RowOperation*, const RowRecord& record)
{
  const SourcePalette<256> palette(record.source, 0);
  std::uint8_t* d = record.destination.row;
  const std::uint8_t* s = record.source.row;
  for (int i = 0; i < record.count; ++i, d += 4, s += 2) {
    const Bgra& e = palette.entries[s[0]];
    d[0] = e.b;
    d[1] = e.g;
    d[2] = e.r;
    d[3] = s[1];
  }
}

// Also PremultipliedBgra32 from Grey8: opaque grey is the same either way.
void BgraFromGreyRow(RowOperation*, const RowRecord& record)
{
  std::uint8_t* d = record.destination.row;
  const std::uint8_t* s = record.source.row;
  for (int i = 0; i < record.count; ++i, d += 4) {
    d[0] = d[1] = d[2] = s[i];
    d[3] = 255;
  }
}

void BgraFromGreyAlphaRow(RowOperation*, const RowRecord& record)
{
  std::uint8_t* d = record.destination.row;
  const std::uint8_t* s = record.source.row;
  for (int i = 0; i < record.count; ++i, d += 4, s += 2) {
    d[0] = d[1] = d[2] = s[0];
    d[3] = s[1];
  }
}

void PremultipliedFromGreyAlphaRow(RowOperation*, const RowRecord& record)
{
  std::uint8_t* d = record.destination.row;
  const std::uint8_t* s = record.source.row;
  for (int i = 0; i < record.count; ++i, d += 4, s += 2) {
    d[0] = d[1] = d[2] = Scale(s[0], s[1]);
    d[3] = s[1];
  }
}

// Also PremultipliedBgra32 from Bgr24: opaque colour is the same either way.
void BgraFromBgrRow(RowOperation*, const RowRecord& record)
{
  std::uint8_t* d = record.destination.row;
  const std::uint8_t* s = record.source.row;
  int i = 0;
  if constexpr (kLittleEndian) {
    // Four pixels from three loads into four stores.
    for (; i + 4 <= record.count; i += 4, d += 16, s += 12) {
      const std::uint32_t w0 = Load32(s), w1 = Load32(s + 4), w2 = Load32(s + 8);
      Store32(d, w0 | 0xFF000000u);
      Store32(d + 4, (w0 >> 24) | (w1 << 8) | 0xFF000000u);
      Store32(d + 8, (w1 >> 16) | (w2 << 16) | 0xFF000000u);
      Store32(d + 12, (w2 >> 8) | 0xFF000000u);
    }
  }
  for (; i < record.count; ++i, d += 4, s += 3) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    d[3] = 255;
  }
}

void BgraFromPremultipliedRow(RowOperation*, const RowRecord& record)
{
  const std::uint8_t* table = GetUnpremultiplyTable();
  std::uint8_t* d = record.destination.row;
  const std::uint8_t* s = record.source.row;
  for (int i = 0; i < record.count; ++i, d += 4, s += 4) {
    const std::uint8_t a = s[3];
    const std::uint8_t* row = table + static_cast<std::size_t>(a) * 256;
    const std::uint8_t b = row[s[0]], g = row[s[1]], r = row[s[2]];
    d[0] = b;
    d[1] = g;
    d[2] = r;
    d[3] = a;
  }
}

void PremultipliedFromBgraRow(RowOperation*, const RowRecord& record)
{
  std::uint8_t* d = record.destination.row;
  const std::uint8_t* s = record.source.row;
  for (int i = 0; i < record.count; ++i, d += 4, s += 4) {
    const std::uint8_t a = s[3];
    if (a == 255) {
      std::memmove(d, s, 4);
    } else if (a == 0) {
      Store32(d, 0);
    } else {
      const std::uint8_t b = Scale(s[0], a), g = Scale(s[1], a), r = Scale(s[2], a);
      d[0] = b;
      d[1] = g;
      d[2] = r;
      d[3] = a;
    }
  }
}

// The SIMD premultiply weights all four bytes alike, alpha by 255, which
// leaves it as it is; opaque and clear pixels need no special case.
void PremultiplyUniform(std::uint8_t* d, const std::uint8_t* s, int count)
{
  for (int i = 0; i < count; ++i, d += 4, s += 4) {
    const std::uint8_t a = s[3];
    const std::uint8_t b = Scale(s[0], a), g = Scale(s[1], a), r = Scale(s[2], a);
    d[0] = b;
    d[1] = g;
    d[2] = r;
    d[3] = Scale(a, 255);
  }
}

#ifdef __SSE2__
// Two pixels widened to eight words: each word times its pixel's
// (A, A, A, 255), then (t + (t >> 8) + 128) >> 8. No sum passes 16 bits:
// 65025 + 254 + 128 < 65536.
inline __m128i PremultiplyWords(__m128i words)
{
  const __m128i alphaWords = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i opaque = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
  __m128i factors = _mm_shufflehi_epi16(_mm_shufflelo_epi16(words, 0xFF), 0xFF);
  factors = _mm_or_si128(_mm_andnot_si128(alphaWords, factors), opaque);
  const __m128i t = _mm_mullo_epi16(words, factors);
  const __m128i rounded = _mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(128));
  return _mm_srli_epi16(rounded, 8);
}

inline __m128i PremultiplyFourPixels(__m128i pixels)
{
  const __m128i zero = _mm_setzero_si128();
  return _mm_packus_epi16(PremultiplyWords(_mm_unpacklo_epi8(pixels, zero)),
                          PremultiplyWords(_mm_unpackhi_epi8(pixels, zero)));
}
#endif

void PremultipliedFromBgraSimdRow(RowOperation*, const RowRecord& record)
{
  std::uint8_t* d = record.destination.row;
  const std::uint8_t* s = record.source.row;
  int i = 0;
#ifdef __SSE2__
  for (; i + 8 <= record.count; i += 8, d += 32, s += 32) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), PremultiplyFourPixels(first));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), PremultiplyFourPixels(second));
  }
  if (i + 4 <= record.count) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), PremultiplyFourPixels(pixels));
    i += 4;
    d += 16;
    s += 16;
  }
#endif
  PremultiplyUniform(d, s, record.count - i);
}

constexpr std::int32_t kGrey8 = PixelFormat::Grey8;
constexpr std::int32_t kGreyAlpha16 = PixelFormat::GreyAlpha16;
constexpr std::int32_t kBgr24 = PixelFormat::Bgr24;
constexpr std::int32_t kBgra32 = PixelFormat::Bgra32;
constexpr std::int32_t kPremultiplied = PixelFormat::PremultipliedBgra32;
constexpr std::int32_t kIndexed1 = PixelFormat::Indexed1;
constexpr std::int32_t kIndexed4 = PixelFormat::Indexed4;
constexpr std::int32_t kIndexed8 = PixelFormat::Indexed8;
constexpr std::int32_t kIndexedAlpha16 = PixelFormat::IndexedAlpha16;
constexpr std::int32_t kPlain = kRowVariantPlain;

// By destination, then source.
constexpr RowFunctionEntry kConversionTable[] = {
    {kIndexed1, kIndexed1, kPlain, &CopyPackedRow<1>},
    {kIndexed1, kBgr24, kPlain, &PackedFromColourRow<1, 3>},
    {kIndexed1, kBgra32, kPlain, &PackedFromColourRow<1, 4>},
    {kIndexed4, kIndexed4, kPlain, &CopyPackedRow<4>},
    {kIndexed4, kBgr24, kPlain, &PackedFromColourRow<4, 3>},
    {kIndexed4, kBgra32, kPlain, &PackedFromColourRow<4, 4>},
    {kIndexed8, kIndexed8, kPlain, &CopyRow<1>},
    {kIndexed8, kBgr24, kPlain, &Indexed8FromColourRow<3>},
    {kIndexed8, kBgra32, kPlain, &Indexed8FromColourRow<4>},
    {kIndexedAlpha16, kIndexed8, kPlain, &IndexedAlpha16FromIndexed8Row},
    {kIndexedAlpha16, kIndexedAlpha16, kPlain, &CopyRow<2>},
    {kIndexedAlpha16, kBgra32, kPlain, &IndexedAlpha16FromBgraRow},
    {kGrey8, kIndexed1, kPlain, &GreyFromIndexed1Row},
    {kGrey8, kGrey8, kPlain, &CopyRow<1>},
    {kGrey8, kGreyAlpha16, kPlain, &GreyFromGreyAlphaRow},
    {kGrey8, kBgr24, kPlain, &GreyFromColourRow<3>},
    {kGrey8, kBgra32, kPlain, &GreyFromColourRow<4>},
    {kGreyAlpha16, kGrey8, kPlain, &GreyAlphaFromGreyRow},
    {kGreyAlpha16, kGreyAlpha16, kPlain, &CopyRow<2>},
    {kGreyAlpha16, kBgra32, kPlain, &GreyAlphaFromBgraRow},
    {kBgr24, kIndexed1, kPlain, &BgrFromIndexedRow<1>},
    {kBgr24, kIndexed4, kPlain, &BgrFromIndexedRow<4>},
    {kBgr24, kIndexed8, kPlain, &BgrFromIndexedRow<8>},
    {kBgr24, kGrey8, kPlain, &BgrFromGreyRow<1>},
    {kBgr24, kGreyAlpha16, kPlain, &BgrFromGreyRow<2>},
    {kBgr24, kBgr24, kPlain, &CopyRow<3>},
    {kBgr24, kBgra32, kPlain, &BgrFromBgraRow},
    {kBgr24, kPremultiplied, kPlain, &BgrFromBgraRow},
    {kBgra32, kIndexed1, kPlain, &BgraFromIndexedRow<1>},
    {kBgra32, kIndexed4, kPlain, &BgraFromIndexedRow<4>},
    {kBgra32, kIndexed8, kPlain, &BgraFromIndexedRow<8>},
    {kBgra32, kIndexedAlpha16, kPlain, &BgraFromIndexedAlphaRow},
    {kBgra32, kGrey8, kPlain, &BgraFromGreyRow},
    {kBgra32, kGreyAlpha16, kPlain, &BgraFromGreyAlphaRow},
    {kBgra32, kBgr24, kPlain, &BgraFromBgrRow},
    {kBgra32, kBgra32, kPlain, &CopyRow<4>},
    {kBgra32, kPremultiplied, kPlain, &BgraFromPremultipliedRow},
    {kPremultiplied, kGrey8, kPlain, &BgraFromGreyRow},
    {kPremultiplied, kGreyAlpha16, kPlain, &PremultipliedFromGreyAlphaRow},
    {kPremultiplied, kBgr24, kPlain, &BgraFromBgrRow},
    {kPremultiplied, kBgra32, kPlain, &PremultipliedFromBgraRow},
    {kPremultiplied, kBgra32, kRowVariantMmx, &PremultipliedFromBgraSimdRow},
    {kPremultiplied, kPremultiplied, kPlain, &CopyRow<4>},
    {PixelFormat::None, PixelFormat::None, kPlain, nullptr},
};

} // namespace

const RowFunctionEntry* GetConversionTable()
{
  return kConversionTable;
}

const RowFunctionEntry* GetFormatConversionTable()
{
  return kConversionTable;
}

FormatConversion::FormatConversion() : RowOperation(kFormatConversion) {}

FormatConversion::~FormatConversion() = default;

std::unique_ptr<RowOperation> FormatConversion::Clone() const
{
  auto copy = std::make_unique<FormatConversion>();
  copy->paletteCache = paletteCache;
  return copy;
}

RowFunction FormatConversion::SelectRowFunction(std::int32_t destinationFormat, std::int32_t sourceFormat, int variant,
                                                int) const
{
  return LookupRowFunction(GetConversionTable(), destinationFormat, sourceFormat, variant);
}
