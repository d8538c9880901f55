#include "imaging/pixel/BevelLighting.h"

#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/pixel/ImageOperation.h"
#include "imaging/pixel/ProcessorVariant.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

BevelParams::BevelParams()
{
  SetDefaults();
}

void BevelParams::SetDefaults()
{
  azimuth = 315;
  elevation = 30;
  highlightColor = 0xFFFFFF;
  intensity = 50;
  brightness = 0;
  size = 20;
  gloss = 0;
  reserved = 0;
  strength = 1.0;
}

// ---------------------------------------------------------------------------
// Gloss tables

namespace {

constexpr int kGlossValues = 101;
constexpr int kGlossEntries = 256;

// One table per gloss value: the styled frame (gloss 100) and the bevel frame
// (gloss 60) may light on different threads at the same time, so no table is
// ever rebuilt for another value.
struct GlossTables {
  std::array<std::array<int, kGlossEntries>, kGlossValues> tables;
  std::array<std::once_flag, kGlossValues> built;
};

GlossTables& Gloss()
{
  static GlossTables gloss;
  return gloss;
}

void BuildGlossTable(int gloss, int* table)
{
  const double exponent = 0.8 * gloss;
  for (int i = 0; i < kGlossEntries; ++i)
    table[i] = static_cast<int>(std::nearbyint(std::pow(i / 256.0, exponent) * 255.9));
}

} // namespace

const int* GetGlossTable(int gloss)
{
  gloss = std::clamp(gloss, 0, kGlossValues - 1);
  GlossTables& all = Gloss();
  int* table = all.tables[static_cast<std::size_t>(gloss)].data();
  std::call_once(all.built[static_cast<std::size_t>(gloss)], BuildGlossTable, gloss, table);
  return table;
}

// ---------------------------------------------------------------------------
// Light constants and the per-pixel terms

namespace {

constexpr double kRadiansPerDegree = 0.017453292222222222;

// What a call lights with, worked out once. Every pixel reduces to two terms,
// f and p, and each channel value is then
//   grey:   ((base x f) >> 8) + p
//   colour: ((((f x hl_c) >> 8) x base_c) >> 8) + ((p x hl_c) >> 8)
// with base = (source value x amb) >> 8. A flat pixel takes the constant
// terms below; a pixel facing away from the light takes 0 and 0.
struct BevelLight {
  int lx, ly, lz;
  int hx, hy, hz;
  int nz;
  int amb;
  int hl;     // grey model
  int hlc[3]; // colour model, B, G, R
  double strength;
  double strength2;
  const int* gloss;
  int flatF, flatP;
  bool colour;
};

int Trunc(double v)
{
  return static_cast<int>(v);
}

// Rounding can carry a quotient a hair outside the table; sizes above 100
// push the specular dot product below 0.
int GlossIndex(int i)
{
  return std::clamp(i, 0, kGlossEntries - 1);
}

BevelLight MakeLight(const BevelParams& params, bool colour)
{
  BevelLight light{};
  light.colour = colour;
  // The documented ranges keep every product below in 32 bits and every
  // channel value non-negative.
  const int intensity = std::clamp(params.intensity, 1, 100);
  const int brightness = std::clamp(params.brightness, -100, 100);
  const int size = std::max(params.size, 1);

  const double azimuth = params.azimuth * kRadiansPerDegree;
  const double elevation = params.elevation * kRadiansPerDegree;
  light.lx = Trunc(255.9 * std::sin(azimuth) * std::cos(elevation));
  light.ly = Trunc(255.9 * std::cos(azimuth) * std::cos(elevation));
  light.lz = Trunc(255.9 * std::sin(elevation));

  // The half vector between the light and the viewer straight above.
  const double hzRaw = colour ? 512.0 : light.lz + 256.0;
  const double length =
      std::sqrt(static_cast<double>(light.lx) * light.lx + static_cast<double>(light.ly) * light.ly + hzRaw * hzRaw);
  light.hx = Trunc(light.lx * 255.9 / length);
  light.hy = Trunc(light.ly * 255.9 / length);
  light.hz = Trunc(hzRaw * 255.9 / length);

  light.nz = 1530 / size;
  light.amb = ((brightness + 100) * 512) / 200;

  const std::uint32_t c = params.highlightColor;
  const int r = static_cast<int>(c & 0xFF);
  const int g = static_cast<int>((c >> 8) & 0xFF);
  const int b = static_cast<int>((c >> 16) & 0xFF);
  const int luma = (77 * r + 151 * g + 28 * b) >> 8;
  const int scale = (((intensity * 1024 - 1024) / 99) * 103) / 100;
  light.hl = (luma * scale) >> 8;
  light.hlc[0] = b;
  light.hlc[1] = g;
  light.hlc[2] = r;

  light.strength = params.strength;
  light.strength2 = params.strength * params.strength;
  light.gloss = GetGlossTable(params.gloss);

  const int specular = light.gloss[GlossIndex(light.hz)];
  if (colour) {
    light.flatF = 256;
    light.flatP = specular;
  } else {
    light.flatF = (light.hl * light.lz) >> 8;
    light.flatP = (specular * light.hl) >> 8;
  }
  return light;
}

// The neighbourhood of pixel j: rows above, at and below, columns j .. j + 2
// of the height rows (the pixel's own height is j + 1 of the middle row).
struct Gradient {
  int gx; // fall from left to right
  int gy; // rise from top to bottom
};

Gradient GradientAt(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, int j)
{
  return {(a[j] + b[j] + c[j]) - (a[j + 2] + b[j + 2] + c[j + 2]),
          (c[j] + c[j + 1] + c[j + 2]) - (a[j] + a[j + 1] + a[j + 2])};
}

void GreyTerms(const BevelLight& light, Gradient g, std::int16_t* f, std::int16_t* p)
{
  if (g.gx * g.gx <= 9 && g.gy * g.gy <= 9) {
    *f = static_cast<std::int16_t>(light.flatF);
    *p = static_cast<std::int16_t>(light.flatP);
    return;
  }
  const int d = g.gx * light.lx + g.gy * light.ly + light.nz * light.lz;
  if (d < 0) {
    *f = 0;
    *p = 0;
    return;
  }
  // Never 0: a pixel that is not flat has a gradient of at least 4.
  const double n = std::sqrt(static_cast<double>(g.gx * g.gx + g.gy * g.gy + light.nz * light.nz));
  const int t = Trunc(static_cast<double>(d) / n);
  const int h = g.gx * light.hx + g.gy * light.hy + light.nz * light.hz;
  const int s = light.gloss[GlossIndex(Trunc(static_cast<double>(h) / n))];
  *f = static_cast<std::int16_t>((t * light.hl) >> 8);
  *p = static_cast<std::int16_t>((s * light.hl) >> 8);
}

// The colour model's diffuse factor is bounded by the light vector's length
// (about 362); the cap only guards the 16-bit lanes of the SIMD rows.
constexpr int kMaxDiffuse = 511;

int DiffuseTerm(double q)
{
  return q > 0 ? (q < kMaxDiffuse ? Trunc(q) : kMaxDiffuse) : 0;
}

int GlossIndexOf(double q)
{
  return q > 0 ? (q < kGlossEntries ? Trunc(q) : kGlossEntries - 1) : 0;
}

void ColourTerms(const BevelLight& light, Gradient g, std::int16_t* f, std::int16_t* p)
{
  if (g.gx == 0 && g.gy == 0) {
    *f = static_cast<std::int16_t>(light.flatF);
    *p = static_cast<std::int16_t>(light.flatP);
    return;
  }
  const double d =
      static_cast<double>(g.gx * light.lx + g.gy * light.ly) * light.strength + static_cast<double>(light.nz * 256);
  if (d < 0) {
    *f = 0;
    *p = 0;
    return;
  }
  const double n = std::sqrt(static_cast<double>(g.gx * g.gx + g.gy * g.gy) * light.strength2 +
                             static_cast<double>(light.nz * light.nz));
  if (!(n > 0)) {
    // Strength 0 with a normal of no height: the flat shading is the limit.
    *f = static_cast<std::int16_t>(light.flatF);
    *p = static_cast<std::int16_t>(light.flatP);
    return;
  }
  const double h = static_cast<double>(g.gx * light.hx + g.gy * light.hy) * light.strength +
                   static_cast<double>(light.hz * light.nz);
  *f = static_cast<std::int16_t>(DiffuseTerm(d / n));
  *p = static_cast<std::int16_t>(light.gloss[GlossIndexOf(h / n)]);
}

using TermsRow = void (*)(const BevelLight& light, const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c,
                          int count, std::int16_t* f, std::int16_t* p);

void GreyTermsPlain(const BevelLight& light, const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c,
                    int count, std::int16_t* f, std::int16_t* p)
{
  for (int j = 0; j < count; ++j)
    GreyTerms(light, GradientAt(a, b, c, j), f + j, p + j);
}

void ColourTermsPlain(const BevelLight& light, const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c,
                      int count, std::int16_t* f, std::int16_t* p)
{
  for (int j = 0; j < count; ++j)
    ColourTerms(light, GradientAt(a, b, c, j), f + j, p + j);
}

#if defined(__SSE2__)

// Eight gradients at once, as 16-bit lanes; reads height columns j .. j + 9.
struct Gradients8 {
  __m128i gx;
  __m128i gy;
};

inline __m128i Load8(const std::uint8_t* p)
{
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

inline Gradients8 GradientsAt(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, int j)
{
  const __m128i a0 = Load8(a + j), a1 = Load8(a + j + 1), a2 = Load8(a + j + 2);
  const __m128i b0 = Load8(b + j), b2 = Load8(b + j + 2);
  const __m128i c0 = Load8(c + j), c1 = Load8(c + j + 1), c2 = Load8(c + j + 2);
  const __m128i left = _mm_add_epi16(_mm_add_epi16(a0, b0), c0);
  const __m128i right = _mm_add_epi16(_mm_add_epi16(a2, b2), c2);
  const __m128i top = _mm_add_epi16(_mm_add_epi16(a0, a1), a2);
  const __m128i bottom = _mm_add_epi16(_mm_add_epi16(c0, c1), c2);
  return {_mm_sub_epi16(left, right), _mm_sub_epi16(bottom, top)};
}

// Two 16-bit coefficients as the pair that _mm_madd_epi16 multiplies with an
// interleaved (gx, gy).
inline __m128i Pair(int x, int y)
{
  return _mm_set1_epi32(
      static_cast<int>((static_cast<std::uint32_t>(y) << 16) | (static_cast<std::uint32_t>(x) & 0xFFFF)));
}

// Truncated quotients of four int32 numerators by the roots of four doubles.
struct Quotients4 {
  __m128i first;
  __m128i second;
};

void StoreFlat(const BevelLight& light, std::int16_t* f, std::int16_t* p)
{
  _mm_storeu_si128(reinterpret_cast<__m128i*>(f), _mm_set1_epi16(static_cast<short>(light.flatF)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_set1_epi16(static_cast<short>(light.flatP)));
}

// The normals' roots and divisions, two lanes per instruction, are where the
// time goes; the eight lanes' table look-ups and products are then scalar
// code identical to the plain row's.
void GreyTermsSimd(const BevelLight& light, const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c,
                   int count, std::int16_t* f, std::int16_t* p)
{
  const __m128i three = _mm_set1_epi16(3);
  const __m128i minusThree = _mm_set1_epi16(-3);
  const __m128i toLight = Pair(light.lx, light.ly);
  const __m128i toHalf = Pair(light.hx, light.hy);
  const __m128i lightZ = _mm_set1_epi32(light.nz * light.lz);
  const __m128i halfZ = _mm_set1_epi32(light.nz * light.hz);
  const __m128i normalZ = _mm_set1_epi32(light.nz * light.nz);
  const __m128i zero = _mm_setzero_si128();

  int j = 0;
  for (; j + 8 <= count; j += 8) {
    const Gradients8 g = GradientsAt(a, b, c, j);
    const __m128i steep = _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi16(g.gx, three), _mm_cmplt_epi16(g.gx, minusThree)),
                                       _mm_or_si128(_mm_cmpgt_epi16(g.gy, three), _mm_cmplt_epi16(g.gy, minusThree)));
    const int steepBits = _mm_movemask_epi8(steep);
    if (steepBits == 0) {
      StoreFlat(light, f + j, p + j);
      continue;
    }
    alignas(16) std::int32_t t[8];
    alignas(16) std::int32_t s[8];
    int facingAway = 0;
    for (int half = 0; half < 2; ++half) {
      const __m128i pairs = half == 0 ? _mm_unpacklo_epi16(g.gx, g.gy) : _mm_unpackhi_epi16(g.gx, g.gy);
      const __m128i d = _mm_add_epi32(_mm_madd_epi16(pairs, toLight), lightZ);
      const __m128i h = _mm_add_epi32(_mm_madd_epi16(pairs, toHalf), halfZ);
      const __m128i g2 = _mm_add_epi32(_mm_madd_epi16(pairs, pairs), normalZ);
      facingAway |= _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(d, zero))) << (half * 4);
      for (int k = 0; k < 2; ++k) {
        const __m128i dk = k == 0 ? d : _mm_srli_si128(d, 8);
        const __m128i hk = k == 0 ? h : _mm_srli_si128(h, 8);
        const __m128i g2k = k == 0 ? g2 : _mm_srli_si128(g2, 8);
        const __m128d n = _mm_sqrt_pd(_mm_cvtepi32_pd(g2k));
        const __m128i tk = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(dk), n));
        const __m128i sk = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(hk), n));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(t + half * 4 + k * 2), tk);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(s + half * 4 + k * 2), sk);
      }
    }
    for (int k = 0; k < 8; ++k) {
      const int i = j + k;
      if (!(steepBits & (1 << (2 * k)))) {
        f[i] = static_cast<std::int16_t>(light.flatF);
        p[i] = static_cast<std::int16_t>(light.flatP);
      } else if (facingAway & (1 << k)) {
        f[i] = 0;
        p[i] = 0;
      } else {
        f[i] = static_cast<std::int16_t>((t[k] * light.hl) >> 8);
        p[i] = static_cast<std::int16_t>((light.gloss[GlossIndex(s[k])] * light.hl) >> 8);
      }
    }
  }
  GreyTermsPlain(light, a + j, b + j, c + j, count - j, f + j, p + j);
}

void ColourTermsSimd(const BevelLight& light, const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c,
                     int count, std::int16_t* f, std::int16_t* p)
{
  const __m128i toLight = Pair(light.lx, light.ly);
  const __m128i toHalf = Pair(light.hx, light.hy);
  const __m128d strength = _mm_set1_pd(light.strength);
  const __m128d strength2 = _mm_set1_pd(light.strength2);
  const __m128d lightZ = _mm_set1_pd(static_cast<double>(light.nz * 256));
  const __m128d halfZ = _mm_set1_pd(static_cast<double>(light.hz * light.nz));
  const __m128d normalZ = _mm_set1_pd(static_cast<double>(light.nz * light.nz));
  const __m128d zero = _mm_setzero_pd();

  int j = 0;
  for (; j + 8 <= count; j += 8) {
    const Gradients8 g = GradientsAt(a, b, c, j);
    const __m128i flat =
        _mm_and_si128(_mm_cmpeq_epi16(g.gx, _mm_setzero_si128()), _mm_cmpeq_epi16(g.gy, _mm_setzero_si128()));
    const int flatBits = _mm_movemask_epi8(flat);
    if (flatBits == 0xFFFF) {
      StoreFlat(light, f + j, p + j);
      continue;
    }
    alignas(16) std::int32_t e[8];
    alignas(16) std::int32_t s[8];
    int facingAway = 0;
    for (int half = 0; half < 2; ++half) {
      const __m128i pairs = half == 0 ? _mm_unpacklo_epi16(g.gx, g.gy) : _mm_unpackhi_epi16(g.gx, g.gy);
      const __m128i dot = _mm_madd_epi16(pairs, toLight);
      const __m128i hdot = _mm_madd_epi16(pairs, toHalf);
      const __m128i g2 = _mm_madd_epi16(pairs, pairs);
      for (int k = 0; k < 2; ++k) {
        const __m128i dk = k == 0 ? dot : _mm_srli_si128(dot, 8);
        const __m128i hk = k == 0 ? hdot : _mm_srli_si128(hdot, 8);
        const __m128i g2k = k == 0 ? g2 : _mm_srli_si128(g2, 8);
        const __m128d d = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(dk), strength), lightZ);
        const __m128d n = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(g2k), strength2), normalZ));
        const __m128d h = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(hk), strength), halfZ);
        facingAway |= _mm_movemask_pd(_mm_cmplt_pd(d, zero)) << (half * 4 + k * 2);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(e + half * 4 + k * 2), _mm_cvttpd_epi32(_mm_div_pd(d, n)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(s + half * 4 + k * 2), _mm_cvttpd_epi32(_mm_div_pd(h, n)));
      }
    }
    for (int k = 0; k < 8; ++k) {
      const int i = j + k;
      if (flatBits & (1 << (2 * k))) {
        f[i] = static_cast<std::int16_t>(light.flatF);
        p[i] = static_cast<std::int16_t>(light.flatP);
      } else if (facingAway & (1 << k)) {
        f[i] = 0;
        p[i] = 0;
      } else {
        f[i] = static_cast<std::int16_t>(std::clamp(e[k], 0, kMaxDiffuse));
        p[i] = static_cast<std::int16_t>(light.gloss[GlossIndex(s[k])]);
      }
    }
  }
  ColourTermsPlain(light, a + j, b + j, c + j, count - j, f + j, p + j);
}

#endif

// ---------------------------------------------------------------------------
// Channel values

inline int BlendMasked(int v, int source, int m)
{
  return ((v * m + source * (255 - m)) * 257 + 32768) >> 16;
}

inline int GreyValue(const BevelLight& light, int source, int f, int p)
{
  const int base = (source * light.amb) >> 8;
  return std::clamp(((base * f) >> 8) + p, 0, 255);
}

inline int ColourValue(const BevelLight& light, int channel, int source, int f, int p)
{
  const int base = (source * light.amb) >> 8;
  const int hl = light.hlc[channel];
  return std::min((((f * hl) >> 8) * base >> 8) + ((p * hl) >> 8), 255);
}

using CombineRow = void (*)(const BevelLight& light, const std::uint8_t* source, std::uint8_t* destination,
                            const std::uint8_t* mask, const std::int16_t* f, const std::int16_t* p, int count);

// Bytes per pixel, colour channels, and whether the byte after them is alpha.
template <int Bytes, int Channels, bool Alpha>
void CombinePlain(const BevelLight& light, const std::uint8_t* source, std::uint8_t* destination,
                  const std::uint8_t* mask, const std::int16_t* f, const std::int16_t* p, int count)
{
  for (int j = 0; j < count; ++j, source += Bytes, destination += Bytes) {
    const int m = mask ? mask[j] : 255;
    if (m == 0 || (Alpha && source[Channels] == 0))
      continue;
    for (int ch = 0; ch < Channels; ++ch) {
      const int v =
          Channels == 1 ? GreyValue(light, source[ch], f[j], p[j]) : ColourValue(light, ch, source[ch], f[j], p[j]);
      destination[ch] = static_cast<std::uint8_t>(m == 255 ? v : BlendMasked(v, source[ch], m));
    }
  }
}

#if defined(__SSE2__)

// (t x 257 + 32768) >> 16 for 16-bit t: the rounded division by 255 of the
// mask blend.
inline __m128i DivideBy255(__m128i t)
{
  const __m128i k257 = _mm_set1_epi16(257);
  return _mm_add_epi16(_mm_mulhi_epu16(t, k257), _mm_srli_epi16(_mm_mullo_epi16(t, k257), 15));
}

// v x m + source x (255 - m), below 65536 for bytes, then divided by 255.
// With m = 255 this is v itself, so unmasked lanes may take it too.
inline __m128i BlendMasked(__m128i v, __m128i source, __m128i m)
{
  const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), m);
  return DivideBy255(_mm_add_epi16(_mm_mullo_epi16(v, m), _mm_mullo_epi16(source, inverse)));
}

// The products below are exact high halves of 16 x 16-bit products: each
// factor is pre-shifted so that the pair multiplies to x x y x 256, and the
// ranges (base <= 510, f <= 1045 in magnitude, p and hl within 1049) keep the
// shifted factors inside 16 bits.
void CombineGrey8Simd(const BevelLight& light, const std::uint8_t* source, std::uint8_t* destination,
                      const std::uint8_t* mask, const std::int16_t* f, const std::int16_t* p, int count)
{
  const __m128i zero = _mm_setzero_si128();
  const __m128i amb = _mm_set1_epi16(static_cast<short>(light.amb));
  const __m128i full = _mm_set1_epi16(255);
  int j = 0;
  for (; j + 8 <= count; j += 8) {
    const __m128i s = Load8(source + j);
    const __m128i d = Load8(destination + j);
    const __m128i base = _mm_mulhi_epu16(_mm_slli_epi16(s, 8), amb);
    const __m128i fv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + j));
    const __m128i pv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
    __m128i v = _mm_add_epi16(_mm_mulhi_epi16(_mm_slli_epi16(base, 6), _mm_slli_epi16(fv, 2)), pv);
    v = _mm_min_epi16(_mm_max_epi16(v, zero), full);
    __m128i out = v;
    if (mask) {
      const __m128i m = Load8(mask + j);
      const __m128i keep = _mm_cmpeq_epi16(m, zero);
      out = BlendMasked(v, s, m);
      out = _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, out));
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + j), _mm_packus_epi16(out, out));
  }
  CombinePlain<1, 1, false>(light, source + j, destination + j, mask ? mask + j : nullptr, f + j, p + j, count - j);
}

// Four pixels' terms spread over their channel lanes, two pixels per register.
inline void SpreadPerPixel(__m128i four, __m128i* first, __m128i* second)
{
  const __m128i doubled = _mm_unpacklo_epi16(four, four);
  *first = _mm_unpacklo_epi32(doubled, doubled);
  *second = _mm_unpackhi_epi32(doubled, doubled);
}

inline __m128i LoadFour16(const std::int16_t* p)
{
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

inline __m128i LoadFour8(const std::uint8_t* p)
{
  std::int32_t bytes;
  std::memcpy(&bytes, p, 4);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), _mm_setzero_si128());
}

// Two Bgra32 pixels as 16-bit lanes. The colour terms stay small (f <= 511,
// p <= 256, hl <= 255, base <= 510), so every pre-shifted factor fits 16 bits.
inline __m128i ColourLanes(const BevelLight& light, __m128i s, __m128i fv, __m128i pv, __m128i hl2)
{
  const __m128i base = _mm_mulhi_epu16(_mm_slli_epi16(s, 8), _mm_set1_epi16(static_cast<short>(light.amb)));
  const __m128i diffuse = _mm_mulhi_epu16(_mm_slli_epi16(fv, 7), hl2);
  const __m128i lit = _mm_mulhi_epu16(_mm_slli_epi16(diffuse, 7), _mm_slli_epi16(base, 1));
  const __m128i specular = _mm_mulhi_epu16(_mm_slli_epi16(pv, 7), hl2);
  return _mm_min_epi16(_mm_add_epi16(lit, specular), _mm_set1_epi16(255));
}

void CombineBgra32Simd(const BevelLight& light, const std::uint8_t* source, std::uint8_t* destination,
                       const std::uint8_t* mask, const std::int16_t* f, const std::int16_t* p, int count)
{
  const __m128i zero = _mm_setzero_si128();
  // hl x 2 per channel; the alpha lane's 0 makes its value 0, and it is kept
  // from the destination anyway.
  const __m128i hl2 = _mm_setr_epi16(static_cast<short>(light.hlc[0] * 2), static_cast<short>(light.hlc[1] * 2),
                                     static_cast<short>(light.hlc[2] * 2), 0, static_cast<short>(light.hlc[0] * 2),
                                     static_cast<short>(light.hlc[1] * 2), static_cast<short>(light.hlc[2] * 2), 0);
  const __m128i alphaLanes = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
  int j = 0;
  for (; j + 4 <= count; j += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * j));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(destination + 4 * j));
    __m128i f0, f1, p0, p1;
    SpreadPerPixel(LoadFour16(f + j), &f0, &f1);
    SpreadPerPixel(LoadFour16(p + j), &p0, &p1);
    __m128i m0 = zero, m1 = zero;
    if (mask)
      SpreadPerPixel(LoadFour8(mask + j), &m0, &m1);

    __m128i out[2];
    for (int half = 0; half < 2; ++half) {
      const __m128i s16 = half == 0 ? _mm_unpacklo_epi8(s, zero) : _mm_unpackhi_epi8(s, zero);
      const __m128i d16 = half == 0 ? _mm_unpacklo_epi8(d, zero) : _mm_unpackhi_epi8(d, zero);
      __m128i v = ColourLanes(light, s16, half == 0 ? f0 : f1, half == 0 ? p0 : p1, hl2);
      const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
      __m128i keep = _mm_or_si128(alphaLanes, _mm_cmpeq_epi16(alpha, zero));
      if (mask) {
        const __m128i m = half == 0 ? m0 : m1;
        v = BlendMasked(v, s16, m);
        keep = _mm_or_si128(keep, _mm_cmpeq_epi16(m, zero));
      }
      out[half] = _mm_or_si128(_mm_and_si128(keep, d16), _mm_andnot_si128(keep, v));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * j), _mm_packus_epi16(out[0], out[1]));
  }
  CombinePlain<4, 3, true>(light, source + 4 * j, destination + 4 * j, mask ? mask + j : nullptr, f + j, p + j,
                           count - j);
}

#endif

// ---------------------------------------------------------------------------
// The row loop

// A row held for one pass of the loop, released on every way out. A failed
// lock is thrown by its unexamined result before this object holds anything.
class HeldRow {
public:
  HeldRow(Image* image, int y, int x, int count)
  {
    if (!image)
      return;
    image->LockRow(&row_, y, x, count);
    image_ = image;
    y_ = y;
  }
  HeldRow(const HeldRow&) = delete;
  HeldRow& operator=(const HeldRow&) = delete;
  ~HeldRow()
  {
    if (image_)
      image_->ReleaseRow(y_);
  }
  std::uint8_t* Row() const { return row_; }

private:
  Image* image_ = nullptr;
  int y_ = 0;
  std::uint8_t* row_ = nullptr;
};

struct ModelRows {
  std::int32_t format;
  int bytes;
  bool colour;
  TermsRow terms;
  CombineRow combine;
};

ModelRows SelectRows(std::int32_t format, const BevelLight& light)
{
  ModelRows rows{format, 1, false, GreyTermsPlain, CombinePlain<1, 1, false>};
  switch (format) {
  case PixelFormat::GreyAlpha16:
    rows = {format, 2, false, GreyTermsPlain, CombinePlain<2, 1, true>};
    break;
  case PixelFormat::Bgr24:
    rows = {format, 3, true, ColourTermsPlain, CombinePlain<3, 3, false>};
    break;
  case PixelFormat::Bgra32:
    rows = {format, 4, true, ColourTermsPlain, CombinePlain<4, 3, true>};
    break;
  default:
    break;
  }
#if defined(__SSE2__)
  if (!HasMmx())
    return rows;
  // The SIMD quotients need the plain row's arithmetic to stay finite: a
  // strength of any sane size and a normal with some height.
  const bool saneColour = light.nz >= 1 && std::isfinite(light.strength) && std::fabs(light.strength) <= 1e6;
  if (!rows.colour)
    rows.terms = GreyTermsSimd;
  else if (saneColour)
    rows.terms = ColourTermsSimd;
  if (format == PixelFormat::Grey8)
    rows.combine = CombineGrey8Simd;
  else if (format == PixelFormat::Bgra32)
    rows.combine = CombineBgra32Simd;
#else
  (void)light;
#endif
  return rows;
}

// The images must fit the area, so that no row or column read lies outside
// them; an empty area is valid and does nothing.
bool CheckImages(std::int32_t format, Image& source, Image& height, Image* mask, Image& destination, const RECT* rect,
                 RECT* area)
{
  if (!source.HasPixels() || source.GetViewFormat() != format)
    return false;
  if (!height.HasPixels() || height.GetViewFormat() != PixelFormat::Grey8)
    return false;
  if (!destination.HasPixels() || destination.GetViewFormat() != format ||
      destination.GetWidth() != source.GetWidth() || destination.GetHeight() != source.GetHeight())
    return false;
  ClipRectToImage(area, source, rect);
  if (area->right <= area->left || area->bottom <= area->top)
    return true;
  if (height.GetWidth() < static_cast<std::int64_t>(area->right) + 2 ||
      height.GetHeight() < static_cast<std::int64_t>(area->bottom) + 2)
    return false;
  if (Image::HasPixels(mask) && (mask->GetViewFormat() != PixelFormat::Grey8 || mask->GetWidth() < area->right ||
                                 mask->GetHeight() < area->bottom))
    return false;
  return true;
}

void FillFlat(const BevelLight& light, std::int16_t* f, std::int16_t* p, int count)
{
  std::fill(f, f + count, static_cast<std::int16_t>(light.flatF));
  std::fill(p, p + count, static_cast<std::int16_t>(light.flatP));
}

// 0, 100 when cancelled, 101 for images that do not fit.
int RunBevel(std::int32_t format, ProgressContext* progress, const BevelParams& params, Image& source, Image& height,
             Image* mask, Image& destination, int margin, const RECT* rect)
{
  RECT area;
  if (!CheckImages(format, source, height, mask, destination, rect, &area))
    return kErrInvalidArgument;
  if (area.right <= area.left || area.bottom <= area.top)
    return 0;
  if (!Image::HasPixels(mask))
    mask = nullptr;

  const bool colour = format == PixelFormat::Bgr24 || format == PixelFormat::Bgra32;
  const BevelLight light = MakeLight(params, colour);
  const ModelRows rows = SelectRows(format, light);

  const int width = area.right - area.left;
  const std::int64_t sourceWidth = source.GetWidth();
  const std::int64_t sourceHeight = source.GetHeight();
  const std::int64_t edge = std::max(margin, 0);

  // The terms of one stretch of a row; stretches keep them on the stack.
  constexpr int kStretch = 256;
  alignas(16) std::int16_t f[kStretch];
  alignas(16) std::int16_t p[kStretch];

  ProgressContext rowProgress(progress);
  rowProgress.SetRange(area.bottom - area.top);
  for (int y = area.top; y < area.bottom; ++y) {
    if (rowProgress.SetPosition(y - area.top) != 0)
      return kErrCancelled;
    // The source first: a read-only row goes back unwritten, so a later lock
    // that fails leaves the images as they were.
    const HeldRow sourceRow(&source, y, area.left, width);
    const HeldRow above(&height, y, area.left, width + 2);
    const HeldRow level(&height, y + 1, area.left, width + 2);
    const HeldRow below(&height, y + 2, area.left, width + 2);
    const HeldRow maskRow(mask, y, area.left, width);
    const HeldRow destinationRow(&destination, y, area.left, width);

    const bool rowFlat = y < edge || y > sourceHeight - edge - 1;
    for (int start = 0; start < width; start += kStretch) {
      const int n = std::min(kStretch, width - start);
      const std::int64_t x0 = static_cast<std::int64_t>(area.left) + start;
      // Pixels [lo, hi) of the stretch lie outside the margin.
      const int lo = static_cast<int>(std::clamp<std::int64_t>(edge - x0, 0, n));
      const int hi = static_cast<int>(std::clamp<std::int64_t>(sourceWidth - edge - x0, 0, n));
      if (rowFlat || lo >= hi) {
        FillFlat(light, f, p, n);
      } else {
        FillFlat(light, f, p, lo);
        rows.terms(light, above.Row() + start + lo, level.Row() + start + lo, below.Row() + start + lo, hi - lo, f + lo,
                   p + lo);
        FillFlat(light, f + hi, p + hi, n - hi);
      }
      const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(start) * rows.bytes;
      rows.combine(light, sourceRow.Row() + offset, destinationRow.Row() + offset,
                   mask ? maskRow.Row() + start : nullptr, f, p, n);
    }
  }
  return 0;
}

ErrorResult ToResult(int code)
{
  return ErrorResult(static_cast<std::uint32_t>(code));
}

} // namespace

int ApplyBevelGrey8(ProgressContext* progress, const BevelParams& params, Image& source, Image& height, Image* mask,
                    Image& destination, int margin, const RECT* rect)
{
  return RunBevel(PixelFormat::Grey8, progress, params, source, height, mask, destination, margin, rect);
}

int ApplyBevelGreyAlpha16(ProgressContext* progress, const BevelParams& params, Image& source, Image& height,
                          Image* mask, Image& destination, int margin, const RECT* rect)
{
  return RunBevel(PixelFormat::GreyAlpha16, progress, params, source, height, mask, destination, margin, rect);
}

ErrorResult ApplyBevelBgr24(ProgressContext* progress, const BevelParams& params, Image& source, Image& height,
                            Image* mask, Image& destination, int margin, const RECT* rect)
{
  return ToResult(RunBevel(PixelFormat::Bgr24, progress, params, source, height, mask, destination, margin, rect));
}

ErrorResult ApplyBevelBgra32(ProgressContext* progress, const BevelParams& params, Image& source, Image& height,
                             Image* mask, Image& destination, int margin, const RECT* rect)
{
  return ToResult(RunBevel(PixelFormat::Bgra32, progress, params, source, height, mask, destination, margin, rect));
}

ErrorResult ApplyBevel(ProgressContext* progress, const BevelParams& params, Image& source, Image& height, Image* mask,
                       Image& destination, int margin, const RECT* rect)
{
  if (height.GetViewFormat() != PixelFormat::Grey8)
    return ErrorResult(kErrInvalidArgument);
  switch (source.GetViewFormat()) {
  case PixelFormat::Grey8:
    return ToResult(ApplyBevelGrey8(progress, params, source, height, mask, destination, margin, rect));
  case PixelFormat::GreyAlpha16:
    return ToResult(ApplyBevelGreyAlpha16(progress, params, source, height, mask, destination, margin, rect));
  case PixelFormat::Bgr24:
    return ApplyBevelBgr24(progress, params, source, height, mask, destination, margin, rect);
  case PixelFormat::Bgra32:
    return ApplyBevelBgra32(progress, params, source, height, mask, destination, margin, rect);
  default:
    return ErrorResult(kErrInvalidArgument);
  }
}
