// The compositing rows: one premultiplied formula per operator, applied
// directly to premultiplied rows, to straight Bgra32 rows premultiplied on the
// fly, and to opaque Bgr24 destinations; the over operator has its own rows
// for the mixed pairs the program meets, and SSE2 rows for premultiplied
// pairs.
#include "imaging/pixel/CompositeOperation.h"

#include "imaging/core/PixelFormat.h"
#include "imaging/pixel/ChannelRows.h"
#include "imaging/pixel/PixelEngine.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// x / 255 rounded, for x up to 255 × 255.
inline unsigned Scale(unsigned x)
{
  return (x + (x >> 8) + 128) >> 8;
}

inline std::uint8_t ToByte(unsigned v)
{
  return static_cast<std::uint8_t>(v > 255 ? 255 : v);
}

inline unsigned Luminance(const std::uint8_t* bgr)
{
  return (151 * bgr[1] + 77 * bgr[2] + 28 * bgr[0]) >> 8;
}

// The operators on premultiplied values: Colour for each of B, G, R, Alpha
// for the alpha. None of them can go below 0; colours above 255 come only
// from invalid pixels and are clamped by the caller.
struct Over {
  static unsigned Colour(unsigned s, unsigned d, unsigned sA, unsigned) { return s + Scale(d * (255 - sA)); }
  static unsigned Alpha(unsigned sA, unsigned dA) { return sA + dA - Scale(sA * dA); }
};

struct Multiply {
  static unsigned Colour(unsigned s, unsigned d, unsigned sA, unsigned dA)
  {
    return Scale(d * (255 - sA)) + Scale(s * (255 - dA)) + Scale(s * d);
  }
  static unsigned Alpha(unsigned sA, unsigned dA) { return dA - Scale(dA * sA) + sA; }
};

struct Screen {
  static unsigned Colour(unsigned s, unsigned d, unsigned, unsigned) { return s + d - Scale(s * d); }
  static unsigned Alpha(unsigned sA, unsigned dA) { return sA + dA - Scale(sA * dA); }
};

struct Darken {
  static unsigned Colour(unsigned s, unsigned d, unsigned sA, unsigned dA)
  {
    return std::min(s + Scale(d * (255 - sA)), d + Scale(s * (255 - dA)));
  }
  static unsigned Alpha(unsigned sA, unsigned dA) { return Multiply::Alpha(sA, dA); }
};

struct Lighten {
  static unsigned Colour(unsigned s, unsigned d, unsigned sA, unsigned dA)
  {
    return std::max(s + Scale(d * (255 - sA)), d + Scale(s * (255 - dA)));
  }
  static unsigned Alpha(unsigned sA, unsigned dA) { return Multiply::Alpha(sA, dA); }
};

struct Atop {
  static unsigned Colour(unsigned s, unsigned d, unsigned sA, unsigned dA)
  {
    return Scale(s * dA) + Scale(d * (255 - sA));
  }
  static unsigned Alpha(unsigned sA, unsigned dA) { return Colour(sA, dA, sA, dA); }
};

struct In {
  static unsigned Colour(unsigned s, unsigned, unsigned, unsigned dA) { return Scale(s * dA); }
  static unsigned Alpha(unsigned sA, unsigned dA) { return Scale(sA * dA); }
};

struct Out {
  static unsigned Colour(unsigned s, unsigned, unsigned, unsigned dA) { return Scale(s * (255 - dA)); }
  static unsigned Alpha(unsigned sA, unsigned dA) { return Scale(sA * (255 - dA)); }
};

struct Xor {
  static unsigned Colour(unsigned s, unsigned d, unsigned sA, unsigned dA)
  {
    return Scale(s * (255 - dA)) + Scale(d * (255 - sA));
  }
  static unsigned Alpha(unsigned sA, unsigned dA) { return Colour(sA, dA, sA, dA); }
};

// One premultiplied pixel s onto d (both B, G, R, A).
template <class Op> inline void CompositePixel(const std::uint8_t* s, std::uint8_t* d)
{
  const unsigned sA = s[3], dA = d[3];
  d[0] = ToByte(Op::Colour(s[0], d[0], sA, dA));
  d[1] = ToByte(Op::Colour(s[1], d[1], sA, dA));
  d[2] = ToByte(Op::Colour(s[2], d[2], sA, dA));
  d[3] = ToByte(Op::Alpha(sA, dA));
}

inline void PremultiplyPixel(const std::uint8_t* straight, std::uint8_t* premultiplied)
{
  const unsigned a = straight[3];
  premultiplied[0] = static_cast<std::uint8_t>(Scale(straight[0] * a));
  premultiplied[1] = static_cast<std::uint8_t>(Scale(straight[1] * a));
  premultiplied[2] = static_cast<std::uint8_t>(Scale(straight[2] * a));
  premultiplied[3] = static_cast<std::uint8_t>(a);
}

// Over leaves the destination under a transparent source pixel, whatever
// colour bytes that pixel carries, as the over rows of the mixed pairs do.
template <class Op> inline void CompositePremultipliedPixel(const std::uint8_t* s, std::uint8_t* d)
{
  if (std::is_same_v<Op, Over> && s[3] == 0)
    return;
  CompositePixel<Op>(s, d);
}

// (Premultiplied, Premultiplied)
template <class Op> void PremultipliedRow(RowOperation*, const RowRecord& r)
{
  std::uint8_t* d = r.destination.row;
  const std::uint8_t* s = r.source.row;
  for (int i = 0; i < r.count; ++i, d += 4, s += 4)
    CompositePremultipliedPixel<Op>(s, d);
}

// (Bgra32, Bgra32): both sides premultiplied pixel by pixel, the row made
// straight again at the end.
template <class Op> void StraightRow(RowOperation*, const RowRecord& r)
{
  std::uint8_t* d = r.destination.row;
  const std::uint8_t* s = r.source.row;
  for (int i = 0; i < r.count; ++i, d += 4, s += 4) {
    std::uint8_t sp[4];
    PremultiplyPixel(s, sp);
    PremultiplyPixel(d, d);
    CompositePixel<Op>(sp, d);
  }
  if (r.count > 0)
    UnpremultiplyBgraPixels(r.destination.row, r.count);
}

// (Bgr24, Bgra32) and (Bgr24, Premultiplied): the destination is opaque.
template <class Op, bool kSourcePremultiplied> void OpaqueDestinationRow(RowOperation*, const RowRecord& r)
{
  std::uint8_t* d = r.destination.row;
  const std::uint8_t* s = r.source.row;
  for (int i = 0; i < r.count; ++i, d += 3, s += 4) {
    std::uint8_t sp[4];
    if (kSourcePremultiplied)
      std::memcpy(sp, s, 4);
    else
      PremultiplyPixel(s, sp);
    std::uint8_t dp[4] = {d[0], d[1], d[2], 255};
    CompositePixel<Op>(sp, dp);
    std::memcpy(d, dp, 3);
  }
}

// Over, the mixed pairs

// Straight alpha throughout, with the library's ratio tables; before they
// are installed, the premultiplied detour gives the same picture.
void OverBgraOntoBgra(RowOperation* operation, const RowRecord& r)
{
  const std::uint8_t* product = GetProductTable();
  const std::int32_t* quotient = GetQuotientTable();
  if (!product || !quotient) {
    StraightRow<Over>(operation, r);
    return;
  }
  std::uint8_t* d = r.destination.row;
  const std::uint8_t* s = r.source.row;
  for (int i = 0; i < r.count; ++i, d += 4, s += 4) {
    const int sA = s[3];
    if (sA == 0)
      continue;
    const int dA = d[3];
    const int c = product[static_cast<std::size_t>((255 - dA) * sA)];
    const int newA = dA + c;
    const int k = quotient[static_cast<std::size_t>(sA) * kQuotientTableSide + static_cast<std::size_t>(newA)];
    for (int ch = 0; ch < 3; ++ch)
      d[ch] = static_cast<std::uint8_t>(d[ch] + (((s[ch] - d[ch]) * k + 32768) >> 16));
    d[3] = static_cast<std::uint8_t>(newA);
  }
}

// (Bgr24, Bgra32) and (Bgr24, Premultiplied).
template <bool kSourcePremultiplied> void OverColourOntoBgr(RowOperation*, const RowRecord& r)
{
  std::uint8_t* d = r.destination.row;
  const std::uint8_t* s = r.source.row;
  for (int i = 0; i < r.count; ++i, d += 3, s += 4) {
    const unsigned sA = s[3];
    if (sA == 0)
      continue;
    if (sA == 255) {
      std::memcpy(d, s, 3);
      continue;
    }
    if constexpr (kSourcePremultiplied) {
      for (int ch = 0; ch < 3; ++ch)
        d[ch] = ToByte(s[ch] + Scale(d[ch] * (255 - sA)));
    } else {
      const int m = static_cast<int>(sA) * 257;
      for (int ch = 0; ch < 3; ++ch)
        d[ch] = static_cast<std::uint8_t>(d[ch] + (((s[ch] - d[ch]) * m + 256) >> 16));
    }
  }
}

void OverGreyAlphaOntoBgr(RowOperation*, const RowRecord& r)
{
  std::uint8_t* d = r.destination.row;
  const std::uint8_t* s = r.source.row;
  for (int i = 0; i < r.count; ++i, d += 3, s += 2) {
    const unsigned g = s[0], sA = s[1];
    if (sA == 255) {
      d[0] = d[1] = d[2] = static_cast<std::uint8_t>(g);
      continue;
    }
    for (int ch = 0; ch < 3; ++ch)
      d[ch] = static_cast<std::uint8_t>(Scale(g * sA + d[ch] * (255 - sA)));
  }
}

void OverGreyAlphaOntoGrey(RowOperation*, const RowRecord& r)
{
  std::uint8_t* d = r.destination.row;
  const std::uint8_t* s = r.source.row;
  for (int i = 0; i < r.count; ++i, ++d, s += 2) {
    const unsigned sA = s[1];
    *d = static_cast<std::uint8_t>(Scale((255 - sA) * *d + s[0] * sA));
  }
}

// (Grey8, Bgra32) and (Grey8, Premultiplied): the source's luminance.
template <bool kSourcePremultiplied> void OverColourOntoGrey(RowOperation*, const RowRecord& r)
{
  std::uint8_t* d = r.destination.row;
  const std::uint8_t* s = r.source.row;
  for (int i = 0; i < r.count; ++i, ++d, s += 4) {
    const unsigned sA = s[3];
    if (sA == 0)
      continue;
    const unsigned lum = Luminance(s);
    if (sA == 255)
      *d = static_cast<std::uint8_t>(lum);
    else if constexpr (kSourcePremultiplied)
      *d = ToByte(lum + Scale(*d * (255 - sA)));
    else
      *d = static_cast<std::uint8_t>(Scale(lum * sA + (255 - sA) * *d));
  }
}

// The grey is premultiplied for the mix and divided again after the row.
void OverBgraOntoGreyAlpha(RowOperation*, const RowRecord& r)
{
  std::uint8_t* d = r.destination.row;
  const std::uint8_t* s = r.source.row;
  for (int i = 0; i < r.count; ++i, d += 2, s += 4) {
    const unsigned sA = s[3], g = d[0], gA = d[1];
    d[0] = ToByte(Scale(Luminance(s) * sA) + Scale(Scale(g * gA) * (255 - sA)));
    d[1] = static_cast<std::uint8_t>(sA + gA - Scale(sA * gA));
  }
  if (r.count > 0)
    UnpremultiplyGreyAlphaPixels(r.destination.row, r.count);
}

void OverBgraOntoPremultiplied(RowOperation*, const RowRecord& r)
{
  std::uint8_t* d = r.destination.row;
  const std::uint8_t* s = r.source.row;
  for (int i = 0; i < r.count; ++i, d += 4, s += 4) {
    const unsigned sA = s[3], dA = d[3];
    for (int ch = 0; ch < 3; ++ch)
      d[ch] = ToByte(Scale(s[ch] * sA) + Scale(d[ch] * (255 - sA)));
    d[3] = static_cast<std::uint8_t>(sA + dA - Scale(sA * dA));
  }
}

// SSE2 rows for premultiplied pairs: four pixels at a time as 16-bit words
// (two pixels a register). Every product is at most 255 × 255, so the low
// 16 bits of the signed multiply are the unsigned product, and the rounding
// scale stays below 65536. Packing saturates at 255, as the plain rows clamp.
#if defined(__SSE2__)

inline __m128i ScaleWords(__m128i x)
{
  x = _mm_add_epi16(x, _mm_srli_epi16(x, 8));
  x = _mm_add_epi16(x, _mm_set1_epi16(128));
  return _mm_srli_epi16(x, 8);
}

// The alpha word of each pixel in all four of its words.
inline __m128i AlphaWords(__m128i pixels)
{
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels, 0xFF), 0xFF);
}

inline __m128i Inverse(__m128i words)
{
  return _mm_sub_epi16(_mm_set1_epi16(255), words);
}

struct OverWords {
  static __m128i Apply(__m128i s, __m128i d)
  {
    // The alpha word takes sA + dA - scale(sA × dA), not the colour formula
    // applied to the alphas, which is one off for some pairs (sA 2, dA 191).
    const __m128i alphaLane = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i sA = AlphaWords(s);
    const __m128i factor = _mm_or_si128(_mm_andnot_si128(alphaLane, Inverse(sA)), _mm_and_si128(alphaLane, sA));
    const __m128i t = ScaleWords(_mm_mullo_epi16(d, factor));
    const __m128i added = _mm_or_si128(_mm_andnot_si128(alphaLane, t), _mm_and_si128(alphaLane, _mm_sub_epi16(d, t)));
    const __m128i transparent = _mm_cmpeq_epi16(sA, _mm_setzero_si128());
    return _mm_or_si128(_mm_and_si128(transparent, d), _mm_andnot_si128(transparent, _mm_add_epi16(s, added)));
  }
};

struct AtopWords {
  static __m128i Apply(__m128i s, __m128i d)
  {
    return _mm_add_epi16(ScaleWords(_mm_mullo_epi16(s, AlphaWords(d))),
                         ScaleWords(_mm_mullo_epi16(d, Inverse(AlphaWords(s)))));
  }
};

struct InWords {
  static __m128i Apply(__m128i s, __m128i d) { return ScaleWords(_mm_mullo_epi16(s, AlphaWords(d))); }
};

struct OutWords {
  static __m128i Apply(__m128i s, __m128i d) { return ScaleWords(_mm_mullo_epi16(s, Inverse(AlphaWords(d)))); }
};

struct XorWords {
  static __m128i Apply(__m128i s, __m128i d)
  {
    return _mm_add_epi16(ScaleWords(_mm_mullo_epi16(s, Inverse(AlphaWords(d)))),
                         ScaleWords(_mm_mullo_epi16(d, Inverse(AlphaWords(s)))));
  }
};

template <class Op, class Words> void PremultipliedSimdRow(RowOperation*, const RowRecord& r)
{
  std::uint8_t* d = r.destination.row;
  const std::uint8_t* s = r.source.row;
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 4 <= r.count; i += 4, d += 16, s += 16) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i low = Words::Apply(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero));
    const __m128i high = Words::Apply(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(low, high));
  }
  for (; i < r.count; ++i, d += 4, s += 4)
    CompositePremultipliedPixel<Op>(s, d);
}

#else

template <class Op, class> void PremultipliedSimdRow(RowOperation* operation, const RowRecord& r)
{
  PremultipliedRow<Op>(operation, r);
}
struct OverWords;
struct AtopWords;
struct InWords;
struct OutWords;
struct XorWords;

#endif

// Tables

constexpr std::int32_t kGrey8 = PixelFormat::Grey8;
constexpr std::int32_t kGreyAlpha16 = PixelFormat::GreyAlpha16;
constexpr std::int32_t kBgr24 = PixelFormat::Bgr24;
constexpr std::int32_t kBgra32 = PixelFormat::Bgra32;
constexpr std::int32_t kPremultiplied = PixelFormat::PremultipliedBgra32;

template <class Op>
constexpr RowFunctionEntry kOpaqueAndPremultipliedTable[] = {
    {kBgr24, kBgra32, kRowVariantPlain, &OpaqueDestinationRow<Op, false>},
    {kBgr24, kPremultiplied, kRowVariantPlain, &OpaqueDestinationRow<Op, true>},
    {kBgra32, kBgra32, kRowVariantPlain, &StraightRow<Op>},
    {kPremultiplied, kPremultiplied, kRowVariantPlain, &PremultipliedRow<Op>},
    {0, 0, 0, nullptr},
};

template <class Op, class Words>
constexpr RowFunctionEntry kAlphaOnlyTable[] = {
    {kBgra32, kBgra32, kRowVariantPlain, &StraightRow<Op>},
    {kPremultiplied, kPremultiplied, kRowVariantPlain, &PremultipliedRow<Op>},
    {kPremultiplied, kPremultiplied, kRowVariantMmx, &PremultipliedSimdRow<Op, Words>},
    {0, 0, 0, nullptr},
};

constexpr RowFunctionEntry kOverRows[] = {
    {kGrey8, kGreyAlpha16, kRowVariantPlain, &OverGreyAlphaOntoGrey},
    {kGrey8, kBgra32, kRowVariantPlain, &OverColourOntoGrey<false>},
    {kGrey8, kPremultiplied, kRowVariantPlain, &OverColourOntoGrey<true>},
    {kGreyAlpha16, kBgra32, kRowVariantPlain, &OverBgraOntoGreyAlpha},
    {kBgr24, kGreyAlpha16, kRowVariantPlain, &OverGreyAlphaOntoBgr},
    {kBgr24, kBgra32, kRowVariantPlain, &OverColourOntoBgr<false>},
    {kBgr24, kPremultiplied, kRowVariantPlain, &OverColourOntoBgr<true>},
    {kBgra32, kBgra32, kRowVariantPlain, &OverBgraOntoBgra},
    {kPremultiplied, kBgra32, kRowVariantPlain, &OverBgraOntoPremultiplied},
    {kPremultiplied, kPremultiplied, kRowVariantPlain, &PremultipliedRow<Over>},
    {kPremultiplied, kPremultiplied, kRowVariantMmx, &PremultipliedSimdRow<Over, OverWords>},
};

// Formats whose opaque source over a destination of the same format is a
// plain copy, taken from the conversion table.
constexpr std::int32_t kCopiedFormats[] = {kBgr24, kGrey8, PixelFormat::Indexed8, PixelFormat::Indexed4,
                                           PixelFormat::Indexed1};

constexpr std::size_t kOverTableSize = std::size(kOverRows) + std::size(kCopiedFormats) + 1;

// The copies live in the conversion table, which is only reachable through
// its accessor, so the over table is put together on first use.
const RowFunctionEntry* OverTable()
{
  static RowFunctionEntry table[kOverTableSize];
  static std::once_flag built;
  std::call_once(built, [] {
    std::size_t n = 0;
    for (const RowFunctionEntry& entry : kOverRows)
      table[n++] = entry;
    for (std::int32_t format : kCopiedFormats) {
      const RowFunction copy = LookupRowFunction(GetFormatConversionTable(), format, format, kRowVariantPlain);
      if (copy != &NoOpRowFunction)
        table[n++] = {format, format, kRowVariantPlain, copy};
    }
    table[n] = {0, 0, 0, nullptr};
  });
  return table;
}

} // namespace

const RowFunctionEntry* GetCompositeRowTable(std::int32_t compositeOperator)
{
  switch (compositeOperator) {
  case kCompositeOver:
  case kCompositeOverAlias:
    return OverTable();
  case kCompositeMultiply:
    return kOpaqueAndPremultipliedTable<Multiply>;
  case kCompositeScreen:
    return kOpaqueAndPremultipliedTable<Screen>;
  case kCompositeDarken:
    return kOpaqueAndPremultipliedTable<Darken>;
  case kCompositeLighten:
    return kOpaqueAndPremultipliedTable<Lighten>;
  case kCompositeAtop:
    return kAlphaOnlyTable<Atop, AtopWords>;
  case kCompositeIn:
    return kAlphaOnlyTable<In, InWords>;
  case kCompositeOut:
    return kAlphaOnlyTable<Out, OutWords>;
  case kCompositeXor:
    return kAlphaOnlyTable<Xor, XorWords>;
  default:
    return nullptr;
  }
}

std::unique_ptr<RowOperation> CompositeOperation::Clone() const
{
  return std::make_unique<CompositeOperation>(compositeOperator);
}

RowFunction CompositeOperation::SelectRowFunction(std::int32_t destinationFormat, std::int32_t sourceFormat,
                                                  int variant, int) const
{
  return LookupRowFunction(GetCompositeRowTable(compositeOperator), destinationFormat, sourceFormat, variant);
}
