#include "imaging/draw/SolidColorBlend.h"

#include "imaging/core/PixelFormat.h"
#include "imaging/pixel/ChannelRows.h"
#include "imaging/pixel/ProcessorVariant.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

namespace {

using PF = PixelFormat;

inline unsigned Scale(unsigned v)
{
  return (v + (v >> 8) + 128) >> 8;
}

inline std::uint8_t ToByte(unsigned v)
{
  return static_cast<std::uint8_t>(v > 255 ? 255 : v);
}

std::uint32_t ColorOf(RowOperation* operation)
{
  return static_cast<SolidColorBlend*>(operation)->color;
}

unsigned AlphaOf(std::uint32_t color)
{
  return color >> 24;
}

// The colour's channels in B, G, R order.
void Channels(std::uint32_t color, unsigned bgr[3])
{
  bgr[0] = (color >> 16) & 255;
  bgr[1] = (color >> 8) & 255;
  bgr[2] = color & 255;
}

unsigned LuminanceOf(std::uint32_t color)
{
  unsigned bgr[3];
  Channels(color, bgr);
  return (77 * bgr[2] + 151 * bgr[1] + 28 * bgr[0]) >> 8;
}

// Pixels from..count of a Bgr24 row; the SIMD row finishes its tail here.
void BlendBgr24Pixels(std::uint8_t* d, int from, int count, std::uint32_t color)
{
  const unsigned a = AlphaOf(color);
  unsigned bgr[3];
  Channels(color, bgr);
  unsigned k[3];
  for (int c = 0; c < 3; ++c)
    k[c] = Scale(bgr[c] * a);
  const unsigned inverse = 255 - a;
  for (int i = from; i < count; ++i)
    for (int c = 0; c < 3; ++c)
      d[i * 3 + c] = ToByte(k[c] + Scale(d[i * 3 + c] * inverse));
}

void BlendPremultipliedPixels(std::uint8_t* d, int from, int count, std::uint32_t color)
{
  const unsigned a = AlphaOf(color);
  const std::uint32_t p = PremultiplyColor(color);
  unsigned bgr[3];
  Channels(p, bgr);
  const unsigned inverse = 255 - a;
  for (int i = from; i < count; ++i) {
    std::uint8_t* px = d + std::ptrdiff_t{i} * 4;
    for (int c = 0; c < 3; ++c)
      px[c] = ToByte(bgr[c] + Scale(px[c] * inverse));
    px[3] = ToByte(px[3] + a - Scale(px[3] * a));
  }
}

} // namespace

void BlendColorGrey8(RowOperation* operation, const RowRecord& record)
{
  const std::uint32_t color = ColorOf(operation);
  const unsigned a = AlphaOf(color);
  if (a == 0)
    return;
  const unsigned l = LuminanceOf(color);
  std::uint8_t* d = record.destination.row;
  if (a == 255) {
    FillRowGrey8(d, static_cast<int>(l), record.count);
    return;
  }
  const unsigned k = Scale(l * a);
  for (int i = 0; i < record.count; ++i)
    d[i] = ToByte(k + Scale(d[i] * (255 - a)));
}

void BlendColorGreyAlpha16(RowOperation* operation, const RowRecord& record)
{
  const std::uint32_t color = ColorOf(operation);
  const unsigned a = AlphaOf(color);
  if (a == 0)
    return;
  const unsigned l = LuminanceOf(color);
  std::uint8_t* d = record.destination.row;
  if (a == 255) {
    FillRowGreyAlpha16(d, static_cast<int>(l | 0xFF00), record.count);
    return;
  }
  const unsigned k = Scale(l * a);
  for (int i = 0; i < record.count; ++i) {
    std::uint8_t* px = d + std::ptrdiff_t{i} * 2;
    px[0] = ToByte(k + Scale(px[0] * (255 - a)));
    px[1] = ToByte(px[1] + a - Scale(px[1] * a));
  }
  if (record.count > 0)
    UnpremultiplyGreyAlphaPixels(d, record.count);
}

void BlendColorBgr24(RowOperation* operation, const RowRecord& record)
{
  const std::uint32_t color = ColorOf(operation);
  const unsigned a = AlphaOf(color);
  if (a == 0)
    return;
  if (a == 255) {
    FillRowBgr24(record.destination.row, color, record.count);
    return;
  }
  BlendBgr24Pixels(record.destination.row, 0, record.count, color);
}

void BlendColorBgra32(RowOperation* operation, const RowRecord& record)
{
  const std::uint32_t color = ColorOf(operation);
  const unsigned a = AlphaOf(color);
  if (a == 0)
    return;
  std::uint8_t* d = record.destination.row;
  if (a == 255) {
    FillRowBgra32(d, color, record.count);
    return;
  }
  unsigned bgr[3];
  Channels(color, bgr);
  unsigned k[3];
  for (int c = 0; c < 3; ++c)
    k[c] = Scale(bgr[c] * a);
  for (int i = 0; i < record.count; ++i) {
    std::uint8_t* px = d + std::ptrdiff_t{i} * 4;
    for (int c = 0; c < 3; ++c)
      px[c] = ToByte(k[c] + Scale(px[c] * (255 - a)));
    px[3] = ToByte(px[3] + a - Scale(px[3] * a));
  }
  if (record.count > 0)
    UnpremultiplyBgraPixels(d, record.count);
}

void BlendColorPremultiplied(RowOperation* operation, const RowRecord& record)
{
  const std::uint32_t color = ColorOf(operation);
  const unsigned a = AlphaOf(color);
  if (a == 0)
    return;
  if (a == 255) {
    FillRowPremultipliedBgra32(record.destination.row, color, record.count);
    return;
  }
  BlendPremultipliedPixels(record.destination.row, 0, record.count, color);
}

#if defined(__SSE2__)

namespace {

// d(v) on 16-bit words; every product of two bytes keeps it below 65536.
inline __m128i ScaleWords(__m128i v)
{
  // The two additions side by side, one step shorter on the way to the
  // result; no sum reaches 2^16.
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_set1_epi16(128)), _mm_srli_epi16(v, 8)), 8);
}

// k + d(p × factor) for 16 bytes, saturated as the plain rows clamp.
inline __m128i BlendBytes(__m128i p, __m128i factorLo, __m128i factorHi, __m128i kLo, __m128i kHi)
{
  const __m128i zero = _mm_setzero_si128();
  __m128i lo = _mm_unpacklo_epi8(p, zero);
  __m128i hi = _mm_unpackhi_epi8(p, zero);
  lo = _mm_add_epi16(kLo, ScaleWords(_mm_mullo_epi16(lo, factorLo)));
  hi = _mm_add_epi16(kHi, ScaleWords(_mm_mullo_epi16(hi, factorHi)));
  return _mm_packus_epi16(lo, hi);
}

} // namespace

void BlendColorBgr24Mmx(RowOperation* operation, const RowRecord& record)
{
  const std::uint32_t color = ColorOf(operation);
  const unsigned a = AlphaOf(color);
  if (a == 0)
    return;
  if (a == 255) {
    FillRowBgr24(record.destination.row, color, record.count);
    return;
  }
  unsigned bgr[3];
  Channels(color, bgr);
  // 16 pixels are 48 bytes, three registers whose channel patterns start at
  // B, R and G.
  alignas(16) std::uint16_t k[48];
  for (int i = 0; i < 48; ++i)
    k[i] = static_cast<std::uint16_t>(Scale(bgr[i % 3] * a));
  __m128i kWords[6];
  for (int i = 0; i < 6; ++i)
    kWords[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(k + std::ptrdiff_t{i} * 8));
  const __m128i factor = _mm_set1_epi16(static_cast<short>(255 - a));

  std::uint8_t* d = record.destination.row;
  const int blocks = record.count / 16;
  for (int b = 0; b < blocks; ++b) {
    std::uint8_t* at = d + std::ptrdiff_t{b} * 48;
    for (int r = 0; r < 3; ++r) {
      __m128i* word = reinterpret_cast<__m128i*>(at + std::ptrdiff_t{r} * 16);
      const __m128i p = _mm_loadu_si128(word);
      _mm_storeu_si128(
          word, BlendBytes(p, factor, factor, kWords[std::ptrdiff_t{r} * 2], kWords[(std::ptrdiff_t{r} * 2) + 1]));
    }
  }
  BlendBgr24Pixels(d, blocks * 16, record.count, color);
}

void BlendColorPremultipliedMmx(RowOperation* operation, const RowRecord& record)
{
  const std::uint32_t color = ColorOf(operation);
  const unsigned a = AlphaOf(color);
  if (a == 0)
    return;
  if (a == 255) {
    FillRowPremultipliedBgra32(record.destination.row, color, record.count);
    return;
  }
  unsigned bgr[3];
  Channels(PremultiplyColor(color), bgr);
  // Colour words: P + d(p·(255 - A)). Alpha words: A + a - d(a·A), written
  // as base + (p - m) where the colour words take base + m.
  const __m128i base = _mm_setr_epi16(static_cast<short>(bgr[0]), static_cast<short>(bgr[1]),
                                      static_cast<short>(bgr[2]), static_cast<short>(a), static_cast<short>(bgr[0]),
                                      static_cast<short>(bgr[1]), static_cast<short>(bgr[2]), static_cast<short>(a));
  const short inv = static_cast<short>(255 - a);
  const short al = static_cast<short>(a);
  const __m128i factor = _mm_setr_epi16(inv, inv, inv, al, inv, inv, inv, al);
  const __m128i alphaMask = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
  const __m128i zero = _mm_setzero_si128();
  auto blend = [&](__m128i p) {
    const __m128i m = ScaleWords(_mm_mullo_epi16(p, factor));
    const __m128i t = _mm_add_epi16(m, _mm_and_si128(_mm_sub_epi16(p, _mm_add_epi16(m, m)), alphaMask));
    return _mm_add_epi16(base, t);
  };

  std::uint8_t* d = record.destination.row;
  const int blocks = record.count / 4;
  for (int b = 0; b < blocks; ++b) {
    __m128i* word = reinterpret_cast<__m128i*>(d + std::ptrdiff_t{b} * 16);
    const __m128i p = _mm_loadu_si128(word);
    const __m128i lo = blend(_mm_unpacklo_epi8(p, zero));
    const __m128i hi = blend(_mm_unpackhi_epi8(p, zero));
    _mm_storeu_si128(word, _mm_packus_epi16(lo, hi));
  }
  BlendPremultipliedPixels(d, blocks * 4, record.count, color);
}

#else

void BlendColorBgr24Mmx(RowOperation* operation, const RowRecord& record)
{
  BlendColorBgr24(operation, record);
}

void BlendColorPremultipliedMmx(RowOperation* operation, const RowRecord& record)
{
  BlendColorPremultiplied(operation, record);
}

#endif

namespace {

// Branch-free: at a = 0 the formula gives p back, and no sum passes 255.
template <int kBytes, bool kAlpha, bool kOpacity>
void BlendCoverage(std::uint8_t* d, const unsigned* k, unsigned colorAlpha, const std::uint8_t* coverage,
                   unsigned opacity, int count)
{
  constexpr int kColors = kAlpha ? kBytes - 1 : kBytes;
  unsigned key[3] = {k[0], kColors > 1 ? k[1] : 0, kColors > 2 ? k[2] : 0};
  for (int i = 0; i < count; ++i, d += kBytes) {
    unsigned c = coverage[i];
    if constexpr (kOpacity)
      c = Scale(c * opacity);
    const unsigned a = Scale(colorAlpha * c);
    const unsigned inverse = 255 - a;
    for (int ch = 0; ch < kColors; ++ch)
      d[ch] = static_cast<std::uint8_t>(Scale(key[ch] * a) + Scale(d[ch] * inverse));
    if constexpr (kAlpha)
      d[kBytes - 1] = static_cast<std::uint8_t>(d[kBytes - 1] + a - Scale(d[kBytes - 1] * a));
  }
}

template <int kBytes, bool kAlpha>
void BlendCoverage(std::uint8_t* d, const unsigned* k, unsigned colorAlpha, const std::uint8_t* coverage,
                   unsigned opacity, int count)
{
  if (opacity == 255)
    BlendCoverage<kBytes, kAlpha, false>(d, k, colorAlpha, coverage, opacity, count);
  else
    BlendCoverage<kBytes, kAlpha, true>(d, k, colorAlpha, coverage, opacity, count);
}

} // namespace

#if defined(__SSE2__)

namespace {

// The last one to three pixels of a run into the low lanes of a register,
// and back: no byte past them is read or written.
inline std::uint32_t Load32(const std::uint8_t* at)
{
  std::uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

inline void Store32(std::uint8_t* at, std::uint32_t v)
{
  std::memcpy(at, &v, 4);
}

inline __m128i LoadFewPixels(const std::uint8_t* at, int count)
{
  if (count == 1)
    return _mm_cvtsi32_si128(static_cast<int>(Load32(at)));
  const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
  if (count == 2)
    return two;
  return _mm_unpacklo_epi64(two, _mm_cvtsi32_si128(static_cast<int>(Load32(at + 8))));
}

inline void StoreFewPixels(std::uint8_t* at, __m128i pixels, int count)
{
  if (count == 1) {
    Store32(at, static_cast<std::uint32_t>(_mm_cvtsi128_si32(pixels)));
    return;
  }
  _mm_storel_epi64(reinterpret_cast<__m128i*>(at), pixels);
  if (count == 3)
    Store32(at + 8, static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(pixels, pixels))));
}

// Up to three coverage bytes as the low bytes of a word.
inline std::uint32_t LoadFewBytes(const std::uint8_t* at, int count)
{
  std::uint32_t v = at[0];
  if (count > 1)
    v |= std::uint32_t{at[1]} << 8;
  if (count > 2)
    v |= std::uint32_t{at[2]} << 16;
  return v;
}

// Four premultiplied pixels at a time, two to a register of words, the tail
// too. Every step is the plain formula on words.
// With CoverageIsAlpha (an opaque colour at full opacity) a pixel's
// coverage is its alpha as it stands: scaling it by 255 gives it back.
template <bool CoverageIsAlpha>
void BlendPremultipliedCoverageSimd(std::uint8_t* d, const CoverageColor& color, const std::uint8_t* coverage,
                                    unsigned opacity, int count)
{
  const __m128i zero = _mm_setzero_si128();
  const __m128i key = _mm_load_si128(reinterpret_cast<const __m128i*>(color.keyLo));
  const __m128i alphaMask = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
  const __m128i full = _mm_set1_epi16(255);
  const __m128i colorAlphaWords = _mm_load_si128(reinterpret_cast<const __m128i*>(color.alphaWords));
  const __m128i opacityWords = _mm_set1_epi16(static_cast<short>(opacity));
  auto blend = [&](__m128i p, __m128i a) {
    const __m128i colour =
        _mm_add_epi16(ScaleWords(_mm_mullo_epi16(key, a)), ScaleWords(_mm_mullo_epi16(p, _mm_sub_epi16(full, a))));
    const __m128i alpha = _mm_sub_epi16(_mm_add_epi16(p, a), ScaleWords(_mm_mullo_epi16(p, a)));
    return _mm_or_si128(_mm_andnot_si128(alphaMask, colour), _mm_and_si128(alphaMask, alpha));
  };
  auto AlphaOfCoverage = [&](std::uint32_t coverageBytes) {
    __m128i c = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(coverageBytes)), zero);
    if constexpr (CoverageIsAlpha)
      return c;
    if (opacity != 255)
      c = ScaleWords(_mm_mullo_epi16(c, opacityWords));
    return ScaleWords(_mm_mullo_epi16(c, colorAlphaWords));
  };
  auto four = [&](__m128i p, std::uint32_t coverageBytes) {
    const __m128i a = AlphaOfCoverage(coverageBytes);
    const __m128i pairs = _mm_unpacklo_epi16(a, a);
    const __m128i lo = blend(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi32(pairs, pairs));
    const __m128i hi = blend(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi32(pairs, pairs));
    return _mm_packus_epi16(lo, hi);
  };
  // An opaque colour over four fully covered pixels is the colour itself.
  const __m128i opaque = _mm_or_si128(_mm_packus_epi16(key, key), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
  const int blocks = count / 4;
  for (int b = 0; b < blocks; ++b) {
    auto* at = reinterpret_cast<__m128i*>(d + std::ptrdiff_t{b} * 16);
    const std::uint32_t c = Load32(coverage + std::ptrdiff_t{b} * 4);
    if constexpr (CoverageIsAlpha) {
      if (c == 0xFFFFFFFFu) {
        _mm_storeu_si128(at, opaque);
        continue;
      }
    }
    _mm_storeu_si128(at, four(_mm_loadu_si128(at), c));
  }
  // The last one to three pixels: the lanes beyond them are worked and
  // dropped, and one or two pixels take one register of words, not two.
  const int rest = count - blocks * 4;
  if (rest == 0)
    return;
  std::uint8_t* tail = d + std::ptrdiff_t{blocks} * 16;
  const std::uint32_t tailCoverage = LoadFewBytes(coverage + std::ptrdiff_t{blocks} * 4, rest);
  if (rest == 3) {
    StoreFewPixels(tail, four(LoadFewPixels(tail, 3), tailCoverage), 3);
    return;
  }
  const __m128i a = AlphaOfCoverage(tailCoverage);
  const __m128i pairs = _mm_unpacklo_epi16(a, a);
  const __m128i two = blend(_mm_unpacklo_epi8(LoadFewPixels(tail, rest), zero), _mm_unpacklo_epi32(pairs, pairs));
  StoreFewPixels(tail, _mm_packus_epi16(two, two), rest);
}

// One to three Bgr24 pixels, each count a copy of fixed size.
inline void CopyFewBgr24(std::uint8_t* to, const std::uint8_t* from, int count)
{
  if (count == 1)
    std::memcpy(to, from, 3);
  else if (count == 2)
    std::memcpy(to, from, 6);
  else
    std::memcpy(to, from, 9);
}

// Four Bgr24 pixels (12 bytes) at a time as two registers of words: the
// first holds B G R B G R B G, the second R B G R and four idle lanes, and
// every byte's alpha is its pixel's, spread over its three lanes. Every step
// is the plain formula on words.
// CoverageIsAlpha as for the premultiplied rows.
template <bool CoverageIsAlpha>
void BlendBgr24CoverageSimd(std::uint8_t* d, const CoverageColor& color, const std::uint8_t* coverage,
                            unsigned opacity, int count)
{
  const __m128i zero = _mm_setzero_si128();
  const __m128i keyLo = _mm_load_si128(reinterpret_cast<const __m128i*>(color.keyLo));
  const __m128i keyHi = _mm_load_si128(reinterpret_cast<const __m128i*>(color.keyHi));
  const __m128i full = _mm_set1_epi16(255);
  const __m128i colorAlphaWords = _mm_load_si128(reinterpret_cast<const __m128i*>(color.alphaWords));
  const __m128i opacityWords = _mm_set1_epi16(static_cast<short>(opacity));
  auto alpha = [&](std::uint64_t spread) {
    __m128i c = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(spread)), zero);
    if constexpr (CoverageIsAlpha)
      return c;
    if (opacity != 255)
      c = ScaleWords(_mm_mullo_epi16(c, opacityWords));
    return ScaleWords(_mm_mullo_epi16(c, colorAlphaWords));
  };
  auto blend = [&](__m128i p, __m128i key, __m128i a) {
    return _mm_add_epi16(ScaleWords(_mm_mullo_epi16(key, a)), ScaleWords(_mm_mullo_epi16(p, _mm_sub_epi16(full, a))));
  };
  // Twelve bytes in, twelve out; c holds the four pixels' coverage bytes.
  auto four = [&](__m128i p, std::uint32_t c) {
    const std::uint64_t c0 = c & 255;
    const std::uint64_t c1 = (c >> 8) & 255;
    const std::uint64_t c2 = (c >> 16) & 255;
    const std::uint64_t c3 = c >> 24;
    const std::uint64_t spreadLo = c0 * 0x010101 | c1 * 0x010101 << 24 | c2 * 0x0101 << 48;
    const std::uint64_t spreadHi = c2 | c3 * 0x010101 << 8;
    const __m128i lo = blend(_mm_unpacklo_epi8(p, zero), keyLo, alpha(spreadLo));
    const __m128i hi = blend(_mm_unpackhi_epi8(p, zero), keyHi, alpha(spreadHi));
    return _mm_packus_epi16(lo, hi);
  };
  // An opaque colour over four fully covered pixels is the colour itself.
  const __m128i opaque = _mm_packus_epi16(keyLo, keyHi);
  const int blocks = count / 4;
  for (int i = 0; i < blocks; ++i) {
    std::uint8_t* at = d + std::ptrdiff_t{i} * 12;
    const std::uint32_t c = Load32(coverage + std::ptrdiff_t{i} * 4);
    __m128i out = opaque;
    if (!CoverageIsAlpha || c != 0xFFFFFFFFu) {
      const __m128i p = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)),
                                           _mm_cvtsi32_si128(static_cast<int>(Load32(at + 8))));
      out = four(p, c);
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at), out);
    Store32(at + 8, static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(out, out))));
  }
  // The last one to three pixels through a copy of their bytes alone.
  const int rest = count - blocks * 4;
  if (rest > 0) {
    std::uint8_t* tail = d + std::ptrdiff_t{blocks} * 12;
    alignas(16) std::uint8_t pixels[16] = {};
    CopyFewBgr24(pixels, tail, rest);
    const __m128i out = four(_mm_load_si128(reinterpret_cast<const __m128i*>(pixels)),
                             LoadFewBytes(coverage + std::ptrdiff_t{blocks} * 4, rest));
    _mm_store_si128(reinterpret_cast<__m128i*>(pixels), out);
    CopyFewBgr24(tail, pixels, rest);
  }
}

} // namespace

#endif

namespace {

void CoverageRowGrey8(std::uint8_t* row, const CoverageColor& color, const std::uint8_t* coverage, unsigned opacity,
                      int count)
{
  BlendCoverage<1, false>(row, &color.luminance, color.alpha, coverage, opacity, count);
}

void CoverageRowBgr24(std::uint8_t* row, const CoverageColor& color, const std::uint8_t* coverage, unsigned opacity,
                      int count)
{
  BlendCoverage<3, false>(row, color.channels, color.alpha, coverage, opacity, count);
}

void CoverageRowPremultiplied(std::uint8_t* row, const CoverageColor& color, const std::uint8_t* coverage,
                              unsigned opacity, int count)
{
  BlendCoverage<4, true>(row, color.channels, color.alpha, coverage, opacity, count);
}

#if defined(__SSE2__)
void CoverageRowBgr24Simd(std::uint8_t* row, const CoverageColor& color, const std::uint8_t* coverage,
                          unsigned opacity, int count)
{
  // Runs shorter than a block cost less in the plain loop than the
  // registers' set-up.
  if (count < 4)
    BlendCoverage<3, false>(row, color.channels, color.alpha, coverage, opacity, count);
  else if (opacity == 255 && color.alpha == 255)
    BlendBgr24CoverageSimd<true>(row, color, coverage, opacity, count);
  else
    BlendBgr24CoverageSimd<false>(row, color, coverage, opacity, count);
}

void CoverageRowPremultipliedSimd(std::uint8_t* row, const CoverageColor& color, const std::uint8_t* coverage,
                                  unsigned opacity, int count)
{
  if (count <= 0)
    return;
  if (opacity == 255 && color.alpha == 255)
    BlendPremultipliedCoverageSimd<true>(row, color, coverage, opacity, count);
  else
    BlendPremultipliedCoverageSimd<false>(row, color, coverage, opacity, count);
}
#endif

} // namespace

CoverageColor MakeCoverageColor(std::uint32_t color, std::int32_t format)
{
  CoverageColor prepared;
  Channels(color, prepared.channels);
  prepared.alpha = AlphaOf(color);
  prepared.luminance = LuminanceOf(color);
  const auto b = static_cast<std::int16_t>(prepared.channels[0]);
  const auto g = static_cast<std::int16_t>(prepared.channels[1]);
  const auto r = static_cast<std::int16_t>(prepared.channels[2]);
  const bool premultiplied = format == PF::PremultipliedBgra32;
  const std::int16_t lo[8] = {b, g, r, premultiplied ? std::int16_t{0} : b, premultiplied ? b : g, premultiplied ? g : r,
                              premultiplied ? r : b, premultiplied ? std::int16_t{0} : g};
  const std::int16_t hi[8] = {r, b, g, r, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    prepared.keyLo[i] = lo[i];
    prepared.keyHi[i] = premultiplied ? std::int16_t{0} : hi[i];
    prepared.alphaWords[i] = static_cast<std::int16_t>(prepared.alpha);
  }
  return prepared;
}

CoverageBlendRow SelectCoverageBlendRow(std::int32_t format)
{
  switch (format) {
  case PF::Grey8:
    return &CoverageRowGrey8;
  case PF::Bgr24:
#if defined(__SSE2__)
    if (HasMmx())
      return &CoverageRowBgr24Simd;
#endif
    return &CoverageRowBgr24;
  case PF::PremultipliedBgra32:
#if defined(__SSE2__)
    if (HasMmx())
      return &CoverageRowPremultipliedSimd;
#endif
    return &CoverageRowPremultiplied;
  default:
    return nullptr;
  }
}

void BlendColorCoverageRow(std::int32_t format, std::uint8_t* row, std::uint32_t color, const std::uint8_t* coverage,
                           unsigned opacity, int count)
{
  if (const CoverageBlendRow blend = SelectCoverageBlendRow(format))
    blend(row, MakeCoverageColor(color, format), coverage, opacity, count);
}

void FillWordsPlain(std::uint8_t* row, std::uint32_t word, int count)
{
  for (int i = 0; i < count; ++i)
    std::memcpy(row + std::ptrdiff_t{i} * 4, &word, 4);
}

void FillWordsSimd(std::uint8_t* row, std::uint32_t word, int count)
{
  int i = 0;
#if defined(__SSE2__)
  // The register holds the word four times over, so every store lays down
  // its bytes in memory order whatever the row's alignment.
  const __m128i four = _mm_set1_epi32(static_cast<int>(word));
  // Eight stores a step, so that the loop's own instructions weigh little
  // beside them over a wide shape's inside.
  for (; i + 32 <= count; i += 32) {
    std::uint8_t* at = row + std::ptrdiff_t{i} * 4;
    for (int k = 0; k < 8; ++k)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at + std::ptrdiff_t{k} * 16), four);
  }
  if (i + 16 <= count) {
    std::uint8_t* at = row + std::ptrdiff_t{i} * 4;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), four);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), four);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 32), four);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 48), four);
    i += 16;
  }
  // The last one to fifteen pixels by stores that end with the run: the
  // pixels they write again get the same bytes.
  const int rest = count - i;
  if (rest > 0 && count >= 4) {
    std::uint8_t* at = row + std::ptrdiff_t{i} * 4;
    if (rest > 4)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at), four);
    if (rest > 8)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), four);
    if (rest > 12)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 32), four);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + std::ptrdiff_t{count - 4} * 4), four);
    return;
  }
#endif
  FillWordsPlain(row + std::ptrdiff_t{i} * 4, word, count - i);
}

FillWordsRow SelectFillWordsRow()
{
  return HasMmx() ? &FillWordsSimd : &FillWordsPlain;
}

void MakeTriplePattern(std::uint8_t* pattern, const std::uint8_t* pixel)
{
  for (int i = 0; i < kTriplePatternBytes; ++i)
    pattern[i] = pixel[i % 3];
}

void FillTriplesPlain(std::uint8_t* row, const std::uint8_t* pattern, int count)
{
  for (int i = 0; i < count; ++i)
    std::memcpy(row + std::ptrdiff_t{i} * 3, pattern, 3);
}

void FillTriplesSimd(std::uint8_t* row, const std::uint8_t* pattern, int count)
{
  int i = 0;
#if defined(__SSE2__)
  // Sixteen pixels are three whole registers, stored in memory order
  // whatever the row's alignment.
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern));
  const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern + 16));
  const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern + 32));
  auto sixteen = [&](std::uint8_t* at) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), second);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 32), third);
  };
  // Thirty-two pixels a step, so that the loop's own instructions weigh
  // little beside the stores over a wide shape's inside.
  for (; i + 32 <= count; i += 32) {
    std::uint8_t* at = row + std::ptrdiff_t{i} * 3;
    sixteen(at);
    sixteen(at + 48);
  }
  if (i + 16 <= count) {
    sixteen(row + std::ptrdiff_t{i} * 3);
    i += 16;
  }
  // The last pixels of a run of sixteen or more by sixteen that end with
  // it, over pixels already written with the same bytes.
  if (i < count && count >= 16) {
    sixteen(row + std::ptrdiff_t{count - 16} * 3);
    return;
  }
#endif
  // Four pixels are three whole words.
  for (; i + 4 <= count; i += 4)
    std::memcpy(row + std::ptrdiff_t{i} * 3, pattern, 12);
  // The last one to three pixels by four that end with the run.
  if (i < count && count >= 4) {
    std::memcpy(row + std::ptrdiff_t{count - 4} * 3, pattern, 12);
    return;
  }
  FillTriplesPlain(row + std::ptrdiff_t{i} * 3, pattern, count - i);
}

FillTriplesRow SelectFillTriplesRow()
{
  return HasMmx() ? &FillTriplesSimd : &FillTriplesPlain;
}

namespace {

const RowFunctionEntry kSolidBlendTable[] = {
    {PF::Grey8, PF::None, kRowVariantPlain, &BlendColorGrey8},
    {PF::GreyAlpha16, PF::None, kRowVariantPlain, &BlendColorGreyAlpha16},
    {PF::Bgr24, PF::None, kRowVariantPlain, &BlendColorBgr24},
    {PF::Bgr24, PF::None, kRowVariantMmx, &BlendColorBgr24Mmx},
    {PF::Bgra32, PF::None, kRowVariantPlain, &BlendColorBgra32},
    {PF::PremultipliedBgra32, PF::None, kRowVariantPlain, &BlendColorPremultiplied},
    {PF::PremultipliedBgra32, PF::None, kRowVariantMmx, &BlendColorPremultipliedMmx},
    {0, 0, 0, nullptr},
};

} // namespace

const RowFunctionEntry* GetSolidBlendTable()
{
  return kSolidBlendTable;
}

std::unique_ptr<RowOperation> SolidColorBlend::Clone() const
{
  return std::make_unique<SolidColorBlend>(color);
}

RowFunction SolidColorBlend::SelectRowFunction(std::int32_t destinationFormat, std::int32_t sourceFormat, int variant,
                                               int) const
{
  return LookupRowFunction(kSolidBlendTable, destinationFormat, sourceFormat, variant);
}
