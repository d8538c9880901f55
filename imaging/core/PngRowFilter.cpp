/*
 * Produces the Sub, Up and Paeth versions of one row in a single pass and returns the type whose
 * bytes lie nearest zero in total. The SIMD function works through whole 16-byte blocks, then
 * hands the remaining bytes and its running sums to the plain loop, so both routes must keep to
 * the same arithmetic. Nothing is kept between calls: the caller supplies the previous raw row
 * each time, and one chosen function can serve a whole picture.
 */
#include "imaging/core/PngRowFilter.h"

#include "imaging/pixel/ProcessorVariant.h"

#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// How far a filtered byte is from zero when read as a signed value.
inline unsigned Distance(std::uint8_t v)
{
  // Distances run from 0 to 128: 3 gives 3, 254 (-2) gives 2, and 128 gives 128.
  return v < 128 ? v : 256u - v;
}

struct Sums {
  std::uint64_t sub = 0;
  std::uint64_t up = 0;
  std::uint64_t paeth = 0;
};

// Bytes [from, to) of the row, one at a time.
void FilterBytesPlain(const std::uint8_t* row, const std::uint8_t* previous, std::size_t from, std::size_t to,
                      int bytesPerPixel, const PngFilteredRows& out, Sums& sums)
{
  // For the first pixel these point into the zero lead; from the second on they reach real bytes
  // one pixel back.
  const std::uint8_t* left = row - bytesPerPixel;
  const std::uint8_t* upperLeft = previous - bytesPerPixel;
  for (std::size_t i = from; i < to; ++i) {
    const int x = row[i];
    const int a = left[i];
    const int b = previous[i];
    const int c = upperLeft[i];
    // With the estimate p = a + b - c, the distances |p - a|, |p - b| and |p - c| reduce to these
    // three. For a = 10, b = 20, c = 12 they are 8, 2 and 6, so b is predicted.
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    const int predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
    // Differences wrap modulo 256, which a decoder undoes by adding modulo 256: x = 3 with a = 5
    // stores 254.
    const auto sub = static_cast<std::uint8_t>(x - a);
    const auto up = static_cast<std::uint8_t>(x - b);
    const auto paeth = static_cast<std::uint8_t>(x - predicted);
    out.sub[i] = sub;
    out.up[i] = up;
    out.paeth[i] = paeth;
    sums.sub += Distance(sub);
    sums.up += Distance(up);
    sums.paeth += Distance(paeth);
  }
}

std::uint8_t Smallest(const Sums& sums)
{
  std::uint8_t type = kPngFilterSub;
  std::uint64_t best = sums.sub;
  if (sums.up < best) {
    type = kPngFilterUp;
    best = sums.up;
  }
  if (sums.paeth < best)
    type = kPngFilterPaeth;
  return type;
}

std::uint8_t FilterRowPlain(const std::uint8_t* row, const std::uint8_t* previous, std::size_t bytes,
                            int bytesPerPixel, const PngFilteredRows& out)
{
  Sums sums;
  FilterBytesPlain(row, previous, 0, bytes, bytesPerPixel, out, sums);
  return Smallest(sums);
}

#if defined(__SSE2__)

// The Paeth prediction of eight pixels' bytes, widened to 16 bits.
inline __m128i PaethPredict16(__m128i a, __m128i b, __m128i c)
{
  // The differences reach -510..510, too wide for bytes. Each absolute value is the larger of a
  // number and its negation, as SSE2 has no 16-bit absolute instruction.
  const __m128i zero = _mm_setzero_si128();
  const __m128i bc = _mm_sub_epi16(b, c);
  const __m128i ac = _mm_sub_epi16(a, c);
  const __m128i abc = _mm_add_epi16(bc, ac);
  const __m128i pa = _mm_max_epi16(bc, _mm_sub_epi16(zero, bc));
  const __m128i pb = _mm_max_epi16(ac, _mm_sub_epi16(zero, ac));
  const __m128i pc = _mm_max_epi16(abc, _mm_sub_epi16(zero, abc));
  // a where pa <= pb and pa <= pc, else b where pb <= pc, else c.
  const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
  const __m128i notB = _mm_cmpgt_epi16(pb, pc);
  const __m128i bOrC = _mm_or_si128(_mm_andnot_si128(notB, b), _mm_and_si128(notB, c));
  return _mm_or_si128(_mm_andnot_si128(notA, a), _mm_and_si128(notA, bOrC));
}

// The row's bytes' distances from zero, summed into two 64-bit lanes.
inline __m128i AddDistances(__m128i sums, __m128i v)
{
  const __m128i zero = _mm_setzero_si128();
  // The unsigned minimum of v and -v is the distance: for 254 it is min(254, 2) = 2. The sum of
  // absolute differences against zero then adds up eight bytes per lane.
  return _mm_add_epi64(sums, _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero));
}

inline std::uint64_t Total(__m128i sums)
{
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
         static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}

std::uint8_t FilterRowSimd(const std::uint8_t* row, const std::uint8_t* previous, std::size_t bytes, int bytesPerPixel,
                           const PngFilteredRows& out)
{
  const __m128i zero = _mm_setzero_si128();
  __m128i subSums = zero;
  __m128i upSums = zero;
  __m128i paethSums = zero;
  const std::uint8_t* left = row - bytesPerPixel;
  const std::uint8_t* upperLeft = previous - bytesPerPixel;
  std::size_t i = 0;
  // Neighbours come from raw rows, not from filtered output, so 16 bytes can be done at once
  // whatever the pixel size. A row of 40 bytes takes two blocks and leaves i at 32.
  for (; i + 16 <= bytes; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + i));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upperLeft + i));
    const __m128i sub = _mm_sub_epi8(x, a);
    const __m128i up = _mm_sub_epi8(x, b);
    const __m128i low = PaethPredict16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                       _mm_unpacklo_epi8(c, zero));
    const __m128i high = PaethPredict16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                        _mm_unpackhi_epi8(c, zero));
    // Each prediction is one of a, b or c, hence within 0..255, so the saturating pack changes no
    // value.
    const __m128i paeth = _mm_sub_epi8(x, _mm_packus_epi16(low, high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.sub + i), sub);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.up + i), up);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.paeth + i), paeth);
    subSums = AddDistances(subSums, sub);
    upSums = AddDistances(upSums, up);
    paethSums = AddDistances(paethSums, paeth);
  }
  // The initialisers follow the field order of Sums; the plain loop adds the last 0 to 15 bytes to
  // these totals before the choice is made.
  Sums sums{Total(subSums), Total(upSums), Total(paethSums)};
  FilterBytesPlain(row, previous, i, bytes, bytesPerPixel, out, sums);
  return Smallest(sums);
}

#endif

} // namespace

PngFilterRowFunction ChoosePngFilterRow()
{
#if defined(__SSE2__)
  if (HasMmx())
    return FilterRowSimd;
#endif
  return FilterRowPlain;
}
