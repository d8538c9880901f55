/*
 * Supplies the row arithmetic and pixel buffers for neighbourhood filters. Tables of per-type
 * sample functions are built once, and the getters hand out a plain or a SIMD variant. A
 * KernelWindow is attached to an image, widens the rows under the kernel into one padded sample
 * row per channel, and moves down by rotating row pointers and loading one new row. RowCache keeps
 * counted, optionally converted copies of image rows: Fetch locks and fills a slot, and the last
 * Release converts it back and unlocks the row. Both keep a plain pointer to the image, which has
 * to outlive the attachment or the cache's use.
 */
#include "imaging/pixel/KernelWindow.h"

#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/pixel/ChannelRows.h"
#include "imaging/pixel/ProcessorVariant.h"
#include "imaging/pixel/SampleHelpers.h"
#include "platform/base/Allocation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// ---------------------------------------------------------------------------
// Scratch buffer

int ScratchBuffer::Allocate(int size)
{
  // The old block goes first, so its contents are lost and a failed allocation leaves the buffer
  // empty with size_ 0. A size of 0 or less also ends with an empty buffer but counts as success.
  Free();
  if (size <= 0)
    return 0;
  bytes_ = static_cast<std::uint8_t*>(TryAllocate(static_cast<std::size_t>(size)));
  if (!bytes_)
    return kErrOutOfMemory;
  size_ = size;
  return 0;
}

// Only ever grows: a request that fits keeps the block and its contents, while a larger one
// replaces the block without copying the old bytes over.
int ScratchBuffer::Reserve(int size)
{
  if (size_ >= size)
    return 0;
  return Allocate(size);
}

void ScratchBuffer::Free()
{
  FreeAllocation(bytes_);
  bytes_ = nullptr;
  // size_ has to fall with the block, or the next Reserve would report room that is gone.
  size_ = 0;
}

// ---------------------------------------------------------------------------
// Plain sample arithmetic

namespace {

// A double truncated toward zero into 64 bits; what lies beyond saturates and
// not-a-number gives 0, so that no scalar is undefined to convert.
std::int64_t TruncateScalar(double value)
{
  if (!(value == value))
    return 0;
  // The limits sit slightly inside the 64-bit range (2^63 is about 9.223e18), so the cast at the
  // end is always defined.
  if (value >= 9.2e18)
    return std::numeric_limits<std::int64_t>::max();
  if (value <= -9.2e18)
    return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// The integer nearest to value, ties to even, saturated like TruncateScalar.
std::int64_t RoundScalar(double value)
{
  return TruncateScalar(std::nearbyint(value));
}

// A scalar as a sample: integers keep the low bits of the truncated value.
template <class T> T ToSample(double value)
{
  // Going through 64 bits makes the narrowing wrap instead of being undefined: 70000.0 becomes
  // 4464 as an unsigned 16-bit sample, and -1.5 becomes -1 as a signed one.
  if constexpr (std::is_integral_v<T>)
    return static_cast<T>(TruncateScalar(value));
  else
    return static_cast<T>(value);
}

// Integer samples wrap: the sums are taken in 32-bit unsigned arithmetic,
// whose low bits are those of the exact result, and cut to the sample width.
template <class T> T AddWrap(T a, T b)
{
  if constexpr (std::is_integral_v<T>)
    return static_cast<T>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
  else
    return a + b;
}

template <class T> T SubtractWrap(T a, T b)
{
  if constexpr (std::is_integral_v<T>)
    return static_cast<T>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
  else
    return a - b;
}

// Unsigned 16-bit samples would otherwise be promoted to int and overflow: 65535 x 65535 is
// 0xFFFE0001, which the unsigned product holds and the cut turns into 1.
template <class T> T MultiplyWrap(T a, T b)
{
  if constexpr (std::is_integral_v<T>)
    return static_cast<T>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
  else
    return a * b;
}

template <class T> T* Samples(void* row)
{
  return static_cast<T*>(row);
}

template <class T> const T* Samples(const void* row)
{
  return static_cast<const T*>(row);
}

template <class T> void PlainFill(void* row, double scalar, int count)
{
  const T value = ToSample<T>(scalar);
  T* r = Samples<T>(row);
  for (int i = 0; i < count; ++i)
    r[i] = value;
}

// Clamps a sample to 0..255 by the rules of its type. Doubles are rounded to nearest while floats
// are truncated, so 200.7 is stored as 201 from a double and as 200 from a float.
template <class T> std::uint8_t StoreSample(T v)
{
  if constexpr (std::is_same_v<T, std::uint16_t>) {
    return static_cast<std::uint8_t>(v >= 256 ? 255 : v);
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
  } else if constexpr (std::is_same_v<T, double>) {
    // Written as a negated comparison because not-a-number fails every comparison and so lands
    // here too, before the cast that would be undefined for it.
    if (!(v > 0.0))
      return 0; // negatives and not-a-number
    if (v >= 255.0)
      return 255;
    return static_cast<std::uint8_t>(std::nearbyint(v));
  } else {
    if (!(v > 0.0f))
      return 0;
    // The limit is 256 and not 255 because the cast truncates: 255.9 still becomes 255 by itself.
    if (v >= 256.0f)
      return 255;
    return static_cast<std::uint8_t>(v);
  }
}

template <class T> void PlainStore(std::uint8_t* bytes, const void* row, int count)
{
  const T* r = Samples<T>(row);
  for (int i = 0; i < count; ++i)
    bytes[i] = StoreSample<T>(r[i]);
}

template <class T> void PlainLoad(void* row, const std::uint8_t* bytes, int count)
{
  T* r = Samples<T>(row);
  for (int i = 0; i < count; ++i)
    r[i] = static_cast<T>(bytes[i]);
}

template <class T> void PlainAdd(void* row, const void* other, int count)
{
  T* r = Samples<T>(row);
  const T* o = Samples<T>(other);
  for (int i = 0; i < count; ++i)
    r[i] = AddWrap<T>(r[i], o[i]);
}

template <class T> void PlainAnd(void* row, const void* other, int count)
{
  T* r = Samples<T>(row);
  const T* o = Samples<T>(other);
  for (int i = 0; i < count; ++i)
    r[i] = static_cast<T>(r[i] & o[i]);
}

template <class T> void PlainSubtract(void* row, const void* other, int count)
{
  T* r = Samples<T>(row);
  const T* o = Samples<T>(other);
  for (int i = 0; i < count; ++i)
    r[i] = SubtractWrap<T>(r[i], o[i]);
}

template <class T> void PlainAddScalar(void* row, double scalar, int count)
{
  const T value = ToSample<T>(scalar);
  // For integer samples the scalar has been truncated by now, so adding 0.9 leaves the row as it
  // is.
  if (value == 0)
    return;
  T* r = Samples<T>(row);
  for (int i = 0; i < count; ++i)
    r[i] = AddWrap<T>(r[i], value);
}

template <class T> void PlainSum(void* out, const void* a, const void* b, int count)
{
  T* o = Samples<T>(out);
  const T* x = Samples<T>(a);
  const T* y = Samples<T>(b);
  for (int i = 0; i < count; ++i)
    o[i] = AddWrap<T>(x[i], y[i]);
}

template <class T> void PlainMultiplyAdd(void* acc, const void* a, const void* b, int count)
{
  T* s = Samples<T>(acc);
  const T* x = Samples<T>(a);
  const T* y = Samples<T>(b);
  for (int i = 0; i < count; ++i)
    s[i] = AddWrap<T>(s[i], MultiplyWrap<T>(x[i], y[i]));
}

// The weight of AddScaled as a sample: truncated, except that the signed
// 32-bit table rounds it.
template <class T> T ScaledWeight(double weight)
{
  // A weight of 1.7 thus counts as 2 in the signed 32-bit table and as 1 in the 16-bit ones.
  if constexpr (std::is_same_v<T, std::int32_t>)
    return static_cast<T>(RoundScalar(weight));
  else
    return ToSample<T>(weight);
}

template <class T> void PlainAddScaled(void* acc, const void* row, double weight, int count)
{
  const T w = ScaledWeight<T>(weight);
  // Judged after conversion: an integer weight between -1 and 1 that truncates to 0 adds nothing.
  // For floating samples the return also keeps infinities and not-a-number in the row out of the
  // sums.
  if (w == 0)
    return;
  T* s = Samples<T>(acc);
  const T* r = Samples<T>(row);
  if (w == 1) {
    for (int i = 0; i < count; ++i)
      s[i] = AddWrap<T>(s[i], r[i]);
    return;
  }
  for (int i = 0; i < count; ++i)
    s[i] = AddWrap<T>(s[i], MultiplyWrap<T>(r[i], w));
}

bool IsPowerOfTwo(std::int64_t d)
{
  // d & (d - 1) clears the lowest set bit, so it is 0 when there was a single one. 1 counts as a
  // power of two; negative divisors do not and take the quotient path.
  return d > 0 && (d & (d - 1)) == 0;
}

// Integer quotients toward zero without an integer division per sample.
//
// A quotient x / d of integers that is not whole lies at least 1 / |d| from
// the nearest whole number, while a float division of 16-bit values (or a
// double division of 32-bit values) is off by less than |x / d| x 2^-24 <=
// 2^-8 / |d| (2^-22 / |d|). So truncating the floating quotient gives the
// integer quotient, and whole quotients come out exactly. Quotients go back
// through the wider integer so that the one that leaves the sample range
// (the most negative sample divided by -1) wraps to the sample width.
template <class T> void DivideTowardZero(T* r, std::int64_t d, int count)
{
  using Quotient = std::conditional_t<sizeof(T) <= 2, float, double>;
  using Wide = std::conditional_t<sizeof(T) <= 2, std::int32_t, std::int64_t>;
  // The divisor must not be 0 here; both callers return or branch off before that. Example: -7 by
  // 3 is about -2.33 and gives -2, and -32768 by -1 passes through 32768 and wraps back to -32768.
  const auto divisor = static_cast<Quotient>(d);
  for (int i = 0; i < count; ++i)
    r[i] = static_cast<T>(static_cast<Wide>(static_cast<Quotient>(r[i]) / divisor));
}

template <class T> void PlainDivide(void* row, double divisor, int count)
{
  T* r = Samples<T>(row);
  if constexpr (std::is_integral_v<T>) {
    // The divisor is cut to the sample type first, so 2.9 divides by 2, and 0.5 becomes 0 and
    // leaves the row unchanged.
    const std::int64_t d = ToSample<T>(divisor);
    if (d == 0)
      return; // no divisor of 0 is ever meant; leave the sums as they are
    // The shift rounds down, whereas the other divisors round toward zero: -7 by 2 gives -4 here,
    // but -7 by 3 gives -2 below. The two agree for samples that are not negative.
    if (IsPowerOfTwo(d)) {
      int shift = 0;
      // Ends because d is known to be a power of two; for 8 the shift stops at 3.
      while ((std::int64_t{1} << shift) != d)
        ++shift;
      if (shift == 0)
        return;
      // An arithmetic shift for the signed types (C++20 defines it).
      for (int i = 0; i < count; ++i)
        r[i] = static_cast<T>(r[i] >> shift);
      return;
    }
    DivideTowardZero(r, d, count);
  } else {
    const T d = static_cast<T>(divisor);
    if (d == static_cast<T>(1))
      return;
    for (int i = 0; i < count; ++i)
      r[i] /= d;
  }
}

template <class T> void PlainMultiply(void* row, double scalar, int count)
{
  const T s = static_cast<T>(scalar);
  if (s == static_cast<T>(1))
    return;
  T* r = Samples<T>(row);
  for (int i = 0; i < count; ++i)
    r[i] *= s;
}

template <class T> void PlainMinMax(void* minOut, void* maxOut, const void* row, int count)
{
  // With no samples the two outputs are left unwritten, so the caller has to set them beforehand
  // or check the count.
  if (count <= 0)
    return;
  const T* r = Samples<T>(row);
  T low = r[0];
  T high = r[0];
  for (int i = 0; i < count; ++i) {
    // The else is enough because low never exceeds high, so a sample below low cannot also be
    // above high. A floating not-a-number fails both tests: it is skipped, unless it is the first
    // sample, when it stays as both results.
    if (r[i] < low)
      low = r[i];
    else if (r[i] > high)
      high = r[i];
  }
  *Samples<T>(minOut) = low;
  *Samples<T>(maxOut) = high;
}

template <class T> void PlainOr(void* out, const void* a, const void* b, int count)
{
  T* o = Samples<T>(out);
  const T* x = Samples<T>(a);
  const T* y = Samples<T>(b);
  for (int i = 0; i < count; ++i)
    o[i] = static_cast<T>(x[i] | y[i]);
}

template <class T> void PlainShiftRight(void* row, int bits, int count)
{
  if (bits <= 0)
    return;
  constexpr int width = static_cast<int>(sizeof(T) * 8);
  T* r = Samples<T>(row);
  if constexpr (std::is_unsigned_v<T>) {
    // Shifting by the full width or more is undefined for a 32-bit operand, so such counts give 0
    // directly.
    for (int i = 0; i < count; ++i)
      r[i] = bits >= width ? T{0} : static_cast<T>(r[i] >> bits);
  } else {
    // Capped at width - 1, which leaves 0 for samples that are not negative and -1 for negative
    // ones, the limit of an arithmetic shift.
    const int shift = std::min(bits, width - 1);
    for (int i = 0; i < count; ++i)
      r[i] = static_cast<T>(r[i] >> shift);
  }
}

template <class T> void PlainShiftLeft(void* row, int bits, int count)
{
  if (bits <= 0)
    return;
  constexpr int width = static_cast<int>(sizeof(T) * 8);
  T* r = Samples<T>(row);
  // Shifted as unsigned so that negative samples and bits pushed out at the top are well defined;
  // the cast keeps the low bits.
  for (int i = 0; i < count; ++i)
    r[i] = bits >= width ? T{0} : static_cast<T>(static_cast<std::uint32_t>(r[i]) << bits);
}

template <class T> void PlainFillInt(void* row, int value, int count)
{
  if constexpr (sizeof(T) == 2) {
    // Signed and unsigned 16-bit samples share their bits.
    FillIntU16(static_cast<std::uint16_t*>(row), value, count);
  } else {
    T* r = Samples<T>(row);
    for (int i = 0; i < count; ++i)
      r[i] = static_cast<T>(value);
  }
}

// Computes out[j] as the sum of weights[i] x src[j + i], without reversing the weights and only
// where the whole kernel fits. It runs weight by weight over the whole output, so the inner loop
// is a plain scaled add.
template <class T>
void PlainConvolve(void* out, int outCount, const void* src, int srcCount, const double* weights, int weightCount)
{
  // The lengths must match exactly: 10 samples and 3 weights give 8 results. Any other count
  // returns with the output untouched.
  if (outCount != srcCount - weightCount + 1 || outCount <= 0)
    return;
  T* o = Samples<T>(out);
  const T* s = Samples<T>(src);
  // The output is cleared before the source is read, so the two rows must not overlap.
  std::fill_n(o, outCount, T{0});
  for (int i = 0; i < weightCount; ++i) {
    T w;
    if constexpr (std::is_integral_v<T>) {
      // Integer weights are rounded here, unlike the truncated 16-bit weights of AddScaled: 1.7
      // counts as 2.
      w = static_cast<T>(RoundScalar(weights[i]));
    } else {
      w = static_cast<T>(weights[i]);
      if (w == static_cast<T>(0))
        continue;
    }
    const T* column = s + i;
    for (int j = 0; j < outCount; ++j)
      o[j] = AddWrap<T>(o[j], MultiplyWrap<T>(column[j], w));
  }
}

// Bitwise operations, shifts and FillInt are assigned for integer samples alone and Multiply for
// floating ones alone, so a caller has to know the sample type before using those entries.
template <class T> SampleOps MakePlainOps()
{
  SampleOps ops;
  ops.Fill = &PlainFill<T>;
  ops.Store = &PlainStore<T>;
  ops.Load = &PlainLoad<T>;
  ops.Add = &PlainAdd<T>;
  ops.Subtract = &PlainSubtract<T>;
  ops.AddScalar = &PlainAddScalar<T>;
  ops.Sum = &PlainSum<T>;
  ops.MultiplyAdd = &PlainMultiplyAdd<T>;
  ops.AddScaled = &PlainAddScaled<T>;
  ops.Divide = &PlainDivide<T>;
  ops.Convolve = &PlainConvolve<T>;
  ops.MinMax = &PlainMinMax<T>;
  if constexpr (std::is_integral_v<T>) {
    ops.And = &PlainAnd<T>;
    ops.Or = &PlainOr<T>;
    ops.ShiftRight = &PlainShiftRight<T>;
    ops.ShiftLeft = &PlainShiftLeft<T>;
    ops.FillInt = &PlainFillInt<T>;
  } else {
    ops.Multiply = &PlainMultiply<T>;
  }
  return ops;
}

// ---------------------------------------------------------------------------
// SIMD sample arithmetic (16-bit tables)
//
// Eight samples at a time, the rest one by one with the plain code. The
// integer operations wrap exactly as the plain ones do, so the two agree for
// every input, not only for the ranges the filters keep to.

#if defined(__SSE2__)

inline __m128i Load8(const void* p)
{
  // Unaligned access is needed: the convolution starts reading at every sample position, not at
  // multiples of 16 bytes.
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

inline void Store8(void* p, __m128i v)
{
  _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

void SimdStoreU16(std::uint8_t* bytes, const void* row, int count)
{
  const std::uint16_t* r = Samples<std::uint16_t>(row);
  const __m128i zero = _mm_setzero_si128();
  const __m128i top = _mm_set1_epi16(255);
  // Samples of 256 and more become 255; the pack then sees only 0..255.
  auto clamp = [&](__m128i v) {
    // A sample is below 256 when its high byte is 0. The clamp cannot be left to the pack, which
    // reads its input as signed: 40000 would look negative and be stored as 0 instead of 255.
    const __m128i small = _mm_cmpeq_epi16(_mm_srli_epi16(v, 8), zero);
    return _mm_or_si128(_mm_and_si128(small, v), _mm_andnot_si128(small, top));
  };
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i a = clamp(Load8(r + i));
    const __m128i b = clamp(Load8(r + i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), _mm_packus_epi16(a, b));
  }
  PlainStore<std::uint16_t>(bytes + i, r + i, count - i);
}

void SimdStoreS16(std::uint8_t* bytes, const void* row, int count)
{
  const std::int16_t* r = Samples<std::int16_t>(row);
  int i = 0;
  // Packing with unsigned saturation is the clamp to 0..255.
  for (; i + 16 <= count; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), _mm_packus_epi16(Load8(r + i), Load8(r + i + 8)));
  PlainStore<std::int16_t>(bytes + i, r + i, count - i);
}

// Interleaving with zero bytes widens without sign, and 0..255 has the same bits in signed and
// unsigned 16-bit samples, so both tables use this function.
void SimdLoad16(void* row, const std::uint8_t* bytes, int count)
{
  std::uint16_t* r = Samples<std::uint16_t>(row);
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    Store8(r + i, _mm_unpacklo_epi8(b, zero));
    Store8(r + i + 8, _mm_unpackhi_epi8(b, zero));
  }
  PlainLoad<std::uint16_t>(r + i, bytes + i, count - i);
}

// Shared by the signed and unsigned tables, because wrapped addition gives the same bits for both.
// The tail runs as unsigned for the same reason.
void SimdAdd16(void* row, const void* other, int count)
{
  std::uint16_t* r = Samples<std::uint16_t>(row);
  const std::uint16_t* o = Samples<std::uint16_t>(other);
  int i = 0;
  for (; i + 8 <= count; i += 8)
    Store8(r + i, _mm_add_epi16(Load8(r + i), Load8(o + i)));
  PlainAdd<std::uint16_t>(r + i, o + i, count - i);
}

void SimdAnd16(void* row, const void* other, int count)
{
  std::uint16_t* r = Samples<std::uint16_t>(row);
  const std::uint16_t* o = Samples<std::uint16_t>(other);
  int i = 0;
  for (; i + 8 <= count; i += 8)
    Store8(r + i, _mm_and_si128(Load8(r + i), Load8(o + i)));
  PlainAnd<std::uint16_t>(r + i, o + i, count - i);
}

void SimdOr16(void* out, const void* a, const void* b, int count)
{
  std::uint16_t* o = Samples<std::uint16_t>(out);
  const std::uint16_t* x = Samples<std::uint16_t>(a);
  const std::uint16_t* y = Samples<std::uint16_t>(b);
  int i = 0;
  for (; i + 8 <= count; i += 8)
    Store8(o + i, _mm_or_si128(Load8(x + i), Load8(y + i)));
  PlainOr<std::uint16_t>(o + i, x + i, y + i, count - i);
}

void SimdMultiplyAdd16(void* acc, const void* a, const void* b, int count)
{
  std::uint16_t* s = Samples<std::uint16_t>(acc);
  const std::uint16_t* x = Samples<std::uint16_t>(a);
  const std::uint16_t* y = Samples<std::uint16_t>(b);
  int i = 0;
  // mullo keeps the low 16 bits of each product, which is what MultiplyWrap leaves after its cut.
  for (; i + 8 <= count; i += 8)
    Store8(s + i, _mm_add_epi16(Load8(s + i), _mm_mullo_epi16(Load8(x + i), Load8(y + i))));
  PlainMultiplyAdd<std::uint16_t>(s + i, x + i, y + i, count - i);
}

// acc += row × w in 16 bits; the low half of the product is the same for
// signed and unsigned samples.
void ScaleAdd16(std::uint16_t* acc, const std::uint16_t* row, std::uint16_t w, int count)
{
  const __m128i weight = _mm_set1_epi16(static_cast<short>(w));
  int i = 0;
  for (; i + 8 <= count; i += 8)
    Store8(acc + i, _mm_add_epi16(Load8(acc + i), _mm_mullo_epi16(Load8(row + i), weight)));
  for (; i < count; ++i)
    acc[i] = AddWrap<std::uint16_t>(acc[i], MultiplyWrap<std::uint16_t>(row[i], w));
}

void SimdAddScaledS16(void* acc, const void* row, double weight, int count)
{
  // Truncated exactly as ScaledWeight does for this type, so the plain and SIMD tables apply the
  // same weight. A negative weight is passed on by its bits: -1 travels as 65535 and still
  // subtracts the row modulo 2^16.
  const std::int16_t w = ToSample<std::int16_t>(weight);
  if (w == 0)
    return;
  ScaleAdd16(Samples<std::uint16_t>(acc), Samples<std::uint16_t>(row), static_cast<std::uint16_t>(w), count);
}

// The float division of the plain table, eight quotients at a time; a
// power of two (shifted) and 0 go to the plain code.
void SimdDivideS16(void* row, double divisor, int count)
{
  const std::int16_t d = ToSample<std::int16_t>(divisor);
  // Powers of two must go to the plain code, because its shift rounds negatives down while the
  // quotients below truncate; dividing them here would make the two tables disagree.
  if (d == 0 || IsPowerOfTwo(d)) {
    PlainDivide<std::int16_t>(row, divisor, count);
    return;
  }
  std::int16_t* r = Samples<std::int16_t>(row);
  const __m128 quotientDivisor = _mm_set1_ps(static_cast<float>(d));
  // Sign-extends the halves to 32 bits and keeps the low 16 bits of each
  // quotient for the saturating pack.
  auto quotients = [&](__m128i doubled) {
    // The caller interleaves a register with itself, so each 32-bit lane holds a sample twice; the
    // arithmetic shift drops the lower copy and leaves the upper one sign-extended.
    const __m128i wide = _mm_srai_epi32(doubled, 16);
    const __m128i q = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(wide), quotientDivisor));
    // Without this, -32768 by -1 would reach the pack as 32768 and saturate to 32767; cutting to
    // 16 bits first makes it -32768, as in the plain code.
    return _mm_srai_epi32(_mm_slli_epi32(q, 16), 16);
  };
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i v = Load8(r + i);
    Store8(r + i, _mm_packs_epi32(quotients(_mm_unpacklo_epi16(v, v)), quotients(_mm_unpackhi_epi16(v, v))));
  }
  DivideTowardZero(r + i, d, count - i);
}

void SimdConvolve16(void* out, int outCount, const void* src, int srcCount, const double* weights, int weightCount)
{
  if (outCount != srcCount - weightCount + 1 || outCount <= 0)
    return;
  std::uint16_t* o = Samples<std::uint16_t>(out);
  const std::uint16_t* s = Samples<std::uint16_t>(src);
  std::fill_n(o, outCount, std::uint16_t{0});
  for (int i = 0; i < weightCount; ++i) {
    // Rounded like the plain convolution, then cut to 16 bits. Skipping a weight of 0 changes
    // nothing, since it would add 0 to each sum.
    const auto w = static_cast<std::uint16_t>(RoundScalar(weights[i]));
    if (w != 0)
      ScaleAdd16(o, s + i, w, outCount);
  }
}

#endif

struct SampleTables {
  SampleOps u16;
  SampleOps u16Simd;
  SampleOps s16;
  SampleOps s16Simd;
  SampleOps s32;
  SampleOps s32Simd; // the same functions: nothing of the 32-bit table has a SIMD form
  SampleOps f32;
  SampleOps f64;
};

// Builds all tables on the first call, once even when several threads arrive together; afterwards
// they are only read.
const SampleTables& Tables()
{
  static SampleTables tables;
  static std::once_flag built;
  std::call_once(built, [] {
    tables.u16 = MakePlainOps<std::uint16_t>();
    tables.s16 = MakePlainOps<std::int16_t>();
    tables.s32 = MakePlainOps<std::int32_t>();
    tables.f32 = MakePlainOps<float>();
    tables.f64 = MakePlainOps<double>();
    // Copied after the plain tables are filled, so each entry that is not replaced below keeps its
    // plain function. Without SSE2 the copies stay identical to the plain tables.
    tables.u16Simd = tables.u16;
    tables.s16Simd = tables.s16;
    tables.s32Simd = tables.s32;
#if defined(__SSE2__)
    SampleOps& u = tables.u16Simd;
    u.Store = &SimdStoreU16;
    u.Load = &SimdLoad16;
    u.Add = &SimdAdd16;
    u.And = &SimdAnd16;
    u.MultiplyAdd = &SimdMultiplyAdd16;
    u.Or = &SimdOr16;
    u.Convolve = &SimdConvolve16;
    SampleOps& s = tables.s16Simd;
    s.Store = &SimdStoreS16;
    s.Load = &SimdLoad16;
    s.Add = &SimdAdd16;
    s.MultiplyAdd = &SimdMultiplyAdd16;
    s.AddScaled = &SimdAddScaledS16;
    s.Divide = &SimdDivideS16;
    s.Or = &SimdOr16;
    s.Convolve = &SimdConvolve16;
#endif
  });
  return tables;
}

} // namespace

// Copies just the FilterSampleOps part of the table; a null record is ignored.
void SampleOps::CopyTo(FilterSampleOps* record) const
{
  if (record)
    *record = static_cast<const FilterSampleOps&>(*this);
}

const SampleOps& GetU16SampleOps()
{
  // Asked on every call, so the table is chosen by HasMmx at run time, while the build decides
  // whether the SIMD table holds any SIMD code.
  return HasMmx() ? Tables().u16Simd : Tables().u16;
}

const SampleOps& GetS16SampleOps()
{
  return HasMmx() ? Tables().s16Simd : Tables().s16;
}

const SampleOps& GetIntSampleOps()
{
  return HasMmx() ? Tables().s32Simd : Tables().s32;
}

const SampleOps& GetFloatSampleOps()
{
  return Tables().f32;
}

const SampleOps& GetDoubleSampleOps()
{
  return Tables().f64;
}

// The unsigned 16-bit table has no case here and is reached through GetU16SampleOps. A type not
// listed gives null, which callers have to check.
const SampleOps* GetSampleOps(SampleType type)
{
  switch (type) {
  case kSampleInt16:
    return &GetS16SampleOps();
  case kSampleInt32:
    return &GetIntSampleOps();
  case kSampleFloat:
    return &GetFloatSampleOps();
  case kSampleDouble:
    return &GetDoubleSampleOps();
  default:
    return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Kernel window

namespace {

// The remainder of a negative value is negative in C++, so it is lifted into 0..size - 1: -1 with
// size 5 gives 4. size must be above 0.
int FloorMod(int value, int size)
{
  const int m = value % size;
  return m < 0 ? m + size : m;
}

// Reflects about the first and last pixel without repeating them.
int Mirror(int value, int size)
{
  // A single pixel would make the period 0 and the modulo a division by zero.
  if (size <= 1)
    return 0;
  // For 4 pixels the period is 6, running 0 1 2 3 2 1. Position -1 becomes 5 and reads 6 - 5 = 1;
  // position 4 reads 6 - 4 = 2.
  const int period = 2 * (size - 1);
  const int m = FloorMod(value, period);
  return m < size ? m : period - m;
}

// Writes channel byte `offset` of count pixels, widened, into samples.
template <class T>
void WidenChannel(void* samples, const std::uint8_t* pixels, int count, int bytesPerPixel, int offset)
{
  T* out = static_cast<T*>(samples);
  const std::uint8_t* p = pixels + offset;
  for (int i = 0; i < count; ++i, p += bytesPerPixel)
    out[i] = static_cast<T>(*p);
}

void Widen(SampleType type, void* samples, const std::uint8_t* pixels, int count, int bytesPerPixel, int offset)
{
  // Empty borders come through here as well. With anchor 0 the left border was never allocated, so
  // the return has to precede any use of the pointer.
  if (count <= 0)
    return;
  switch (type) {
  case kSampleInt16:
    WidenChannel<std::int16_t>(samples, pixels, count, bytesPerPixel, offset);
    break;
  case kSampleInt32:
    WidenChannel<std::int32_t>(samples, pixels, count, bytesPerPixel, offset);
    break;
  case kSampleFloat:
    WidenChannel<float>(samples, pixels, count, bytesPerPixel, offset);
    break;
  case kSampleDouble:
    WidenChannel<double>(samples, pixels, count, bytesPerPixel, offset);
    break;
  }
}

} // namespace

// Forces the kernel to at least 1 x 1 and the anchor inside it: width 3 with anchor 5 gets anchor
// 2. The initialisers read kernelWidth_ and kernelHeight_, and members are initialised in
// declaration order, so those two must stay declared ahead of the row count and the anchors.
KernelWindow::KernelWindow(SampleType sampleType, int kernelWidth, int kernelHeight, int anchorX, int anchorY,
                           int edgeMode, std::uint32_t borderColor)
    : sampleType_(sampleType), bytesPerSample_(GetSampleTypeSize(sampleType)), kernelWidth_(std::max(kernelWidth, 1)),
      kernelHeight_(std::max(kernelHeight, 1)), rowCount_(kernelHeight_),
      anchorX_(std::clamp(anchorX, 0, kernelWidth_ - 1)), anchorY_(std::clamp(anchorY, 0, kernelHeight_ - 1)),
      edgeMode_(edgeMode), borderColor_(borderColor)
{
  // A failure here shows as a false Attach.
  if (anchorX_ > 0)
    leftBorder_ = static_cast<std::uint8_t*>(TryAllocate(static_cast<std::size_t>(anchorX_) * 4));
  // Holds at least one pixel even when the anchor is the last column, so a null pointer here
  // always means a failed allocation, which is how Attach reads it.
  rightBorder_ = static_cast<std::uint8_t*>(TryAllocate(static_cast<std::size_t>(kernelWidth_ - anchorX_) * 4));
}

KernelWindow::~KernelWindow()
{
  // The row buffers belong to an attachment and go with Detach; the two border buffers depend only
  // on the kernel and last as long as the window.
  Detach();
  FreeAllocation(leftBorder_);
  FreeAllocation(rightBorder_);
}

// The entries of rows_ point into sampleBlock_, so they are not freed one by one. Clearing the
// pointers lets Attach and Detach call this in any state.
void KernelWindow::FreeRows()
{
  FreeAllocation(sampleBlock_);
  FreeAllocation(rows_);
  FreeAllocation(constantRow_);
  sampleBlock_ = nullptr;
  rows_ = nullptr;
  constantRow_ = nullptr;
}

void KernelWindow::Detach()
{
  FreeRows();
  image_ = nullptr;
  channelCount_ = 0;
  currentChannel_ = 0;
  currentRow_ = 0;
}

// Binds the window to an image and loads the rows around image row 0. The selector picks one to
// four channels of the view format; none, or more than four, fails. After a failure the window is
// detached, even if it was attached to another image before.
bool KernelWindow::Attach(Image& image, ChannelSelector selector)
{
  if (IsAttached())
    Detach();
  if (!image.HasPixels() || bytesPerSample_ == 0 || (anchorX_ > 0 && !leftBorder_) || !rightBorder_)
    return false;

  const std::int32_t format = image.GetViewFormat();
  int formatChannels = 0;
  const std::int32_t* ids = PixelFormat::GetChannels(format, &formatChannels);
  const int bytesPerPixel = PixelFormat::GetBitsPerPixel(format) / 8;
  // A pixel smaller than a byte gives 0 here and is refused, because the loading steps whole bytes
  // from pixel to pixel.
  if (bytesPerPixel == 0 || !ids)
    return false;

  int selected = 0;
  for (int i = 0; i < formatChannels; ++i) {
    if (IsChannelSelectorValid(selector, ids[i])) {
      if (selected == 4)
        return false;
      channelIds_[selected] = ids[i];
      channelOffsets_[selected] = PixelFormat::GetChannelByte(format, ids[i]);
      ++selected;
    }
    // Filled for unselected channels too, because borders are built from whole pixels before the
    // selected channels are picked out of them.
    if (i < 4)
      constantPixel_[i] = GetColorChannel(borderColor_, ids[i]);
  }
  if (selected == 0)
    return false;

  const int width = image.GetWidth();
  // A padded row uses width + kernelWidth_ - 1 samples, and one more is spare: 100 pixels under a
  // kernel of 5 use 104 of 105.
  const std::size_t padded = static_cast<std::size_t>(kernelWidth_) + static_cast<std::size_t>(width);
  const std::size_t rowBytes = padded * static_cast<std::size_t>(bytesPerSample_);
  const std::size_t rowTotal = static_cast<std::size_t>(rowCount_) * static_cast<std::size_t>(selected);
  // paddedLength_ is an int, and the block size is a product that must not wrap. rowTotal is at
  // least 1 here, so the division is defined.
  if (padded > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
      rowBytes > std::numeric_limits<std::size_t>::max() / rowTotal)
    return false;

  // Zeroed, so the spare sample at the end of every row reads 0.
  sampleBlock_ = static_cast<std::uint8_t*>(TryAllocateZeroed(rowBytes * rowTotal));
  rows_ = static_cast<void**>(TryAllocate(rowTotal * sizeof(void*)));
  // Needed in this mode alone, the one in which MapRow answers -1 for a row outside the image.
  if (edgeMode_ == kEdgeConstant)
    constantRow_ = static_cast<std::uint8_t*>(TryAllocate(padded * static_cast<std::size_t>(bytesPerPixel)));
  if (!sampleBlock_ || !rows_ || (edgeMode_ == kEdgeConstant && !constantRow_)) {
    FreeRows();
    return false;
  }
  // Row r of channel c is found at rows_[r * channelCount_ + c]. Later moves exchange these
  // pointers and leave the samples where they are.
  for (std::size_t i = 0; i < rowTotal; ++i)
    rows_[i] = sampleBlock_ + i * rowBytes;

  // Set only after the allocations have succeeded, so a failure above leaves no image behind.
  // LoadRow reads these fields, which is why they come before the first rows.
  image_ = &image;
  imageWidth_ = width;
  imageHeight_ = image.GetHeight();
  channelCount_ = selected;
  currentChannel_ = 0;
  paddedLength_ = static_cast<int>(padded);
  bytesPerPixel_ = bytesPerPixel;

  if (constantRow_) {
    if (bytesPerPixel == 1) {
      std::memset(constantRow_, constantPixel_[0], padded);
    } else {
      for (std::size_t i = 0; i < padded; ++i)
        std::memcpy(constantRow_ + i * static_cast<std::size_t>(bytesPerPixel), constantPixel_,
                    static_cast<std::size_t>(bytesPerPixel));
    }
  }

  // The current image row sits at window row anchorY_. With 3 rows and anchor 1 the window starts
  // with image rows -1, 0 and 1, the first supplied by the edge mode.
  currentRow_ = 0;
  for (int i = 0; i < rowCount_; ++i)
    LoadRow(i, i - anchorY_);
  return true;
}

std::int32_t KernelWindow::GetChannelId() const
{
  return IsAttached() ? channelIds_[currentChannel_] : -1;
}

// An index out of range, or a detached window, leaves the selection as it was without any report.
void KernelWindow::SelectChannel(int index)
{
  if (IsAttached() && index >= 0 && index < channelCount_)
    currentChannel_ = index;
}

// x counts padded columns: image column c lies at anchorX_ + c, so the pointer for x is the
// leftmost sample under a kernel anchored on image column x. x is not checked. Fetch the pointer
// again after Advance, which moves rows to other window positions and overwrites the oldest
// buffers.
void* KernelWindow::GetSamples(int x, int windowRow) const
{
  if (!IsAttached() || windowRow < 0 || windowRow >= rowCount_)
    return nullptr;
  return static_cast<std::uint8_t*>(rows_[windowRow * channelCount_ + currentChannel_]) +
         static_cast<std::ptrdiff_t>(x) * bytesPerSample_;
}

// Moves down one image row and reloads a single window row. At the last image row it returns false
// and the window stays as it was.
bool KernelWindow::Advance()
{
  if (!IsAttached() || currentRow_ + 1 >= imageHeight_)
    return false;
  ++currentRow_;
  // The buffers of the row that leaves become the new last row.
  std::rotate(rows_, rows_ + channelCount_, rows_ + rowCount_ * channelCount_);
  // With 3 rows and anchor 1, moving to image row 1 loads image row 1 + 3 - 1 - 1 = 2 at the
  // bottom.
  LoadRow(rowCount_ - 1, currentRow_ + rowCount_ - 1 - anchorY_);
  return true;
}

// The column an outside column reads, or -1 for the constant pixel.
int KernelWindow::MapColumn(int x) const
{
  if (x >= 0 && x < imageWidth_)
    return x;
  switch (edgeMode_) {
  case kEdgeWrap:
    return FloorMod(x, imageWidth_);
  case kEdgeConstant:
    return -1;
  case kEdgeMirror:
    return Mirror(x, imageWidth_);
  // Edge modes other than the three named repeat the nearest border pixel.
  default:
    return std::clamp(x, 0, imageWidth_ - 1);
  }
}

// The same mapping for rows. For row -1 of 10, wrap reads row 9, mirror row 1, clamp row 0, and
// the constant mode gives -1, which LoadRow answers from constantRow_.
int KernelWindow::MapRow(int y) const
{
  if (y >= 0 && y < imageHeight_)
    return y;
  switch (edgeMode_) {
  case kEdgeWrap:
    return FloorMod(y, imageHeight_);
  case kEdgeConstant:
    return -1;
  case kEdgeMirror:
    return Mirror(y, imageHeight_);
  default:
    return std::clamp(y, 0, imageHeight_ - 1);
  }
}

// Fills one window row for every selected channel as left border, image pixels, right border. The
// borders are first gathered as whole pixels, so the edge mode is worked out once per column and
// not again per channel.
void KernelWindow::LoadRow(int windowRow, int imageRow)
{
  const int left = anchorX_;
  const int right = kernelWidth_ - anchorX_ - 1;
  const int width = imageWidth_;
  const int bpp = bytesPerPixel_;
  void** channels = rows_ + windowRow * channelCount_;

  const int y = MapRow(imageRow);
  // Reached only in the constant mode, so constantRow_ exists; no image row is locked on this
  // path.
  if (y < 0) {
    for (int c = 0; c < channelCount_; ++c)
      Widen(sampleType_, channels[c], constantRow_, left + width + right, bpp, channelOffsets_[c]);
    return;
  }

  const std::uint8_t* pixels = image_->PixelAddress(y, 0, width);
  for (int j = 0; j < left; ++j) {
    // With 2 columns on the left, j of 0 and 1 stand for image columns -2 and -1.
    const int x = MapColumn(j - left);
    std::memcpy(leftBorder_ + j * bpp, x < 0 ? constantPixel_ : pixels + static_cast<std::ptrdiff_t>(x) * bpp,
                static_cast<std::size_t>(bpp));
  }
  for (int n = 0; n < right; ++n) {
    const int x = MapColumn(width + n);
    std::memcpy(rightBorder_ + n * bpp, x < 0 ? constantPixel_ : pixels + static_cast<std::ptrdiff_t>(x) * bpp,
                static_cast<std::size_t>(bpp));
  }
  for (int c = 0; c < channelCount_; ++c) {
    auto* samples = static_cast<std::uint8_t*>(channels[c]);
    const int offset = channelOffsets_[c];
    Widen(sampleType_, samples, leftBorder_, left, bpp, offset);
    Widen(sampleType_, samples + static_cast<std::ptrdiff_t>(left) * bytesPerSample_, pixels, width, bpp, offset);
    Widen(sampleType_, samples + static_cast<std::ptrdiff_t>(left + width) * bytesPerSample_, rightBorder_, right, bpp,
          offset);
  }
  // Pairs with PixelAddress above and must stay last, since the pixels are read until the widening
  // is done.
  image_->ReleaseRow(y);
}

// ---------------------------------------------------------------------------
// Row cache

RowCache::RowCache(std::unique_ptr<RowConverter> fetchConverter, std::unique_ptr<RowConverter> releaseConverter)
    : fetchConverter_(std::move(fetchConverter)), releaseConverter_(std::move(releaseConverter)),
      hasConverter_(fetchConverter_ || releaseConverter_)
{
}

RowCache::~RowCache()
{
  Free();
}

// Prepares slotCount buffers and drops whatever the cache held before. Each buffer takes the
// larger of rowBufferSize and one packed image row, so a fetch converter that writes wider rows
// needs its size passed in.
bool RowCache::Init(Image* image, int slotCount, std::size_t rowBufferSize)
{
  Free();
  if (!Image::HasPixels(image) || slotCount < 1)
    return false;
  const int bits = image->GetBitsPerPixel();
  // Rounded up to whole bytes: 10 pixels of 1 bit take 2.
  const std::size_t rowBytes = (static_cast<std::size_t>(bits) * static_cast<std::size_t>(image->GetWidth()) + 7) / 8;
  const std::size_t size = std::max(rowBufferSize, rowBytes);

  // Zeroed so that after a failed buffer allocation Free finds null in the slots not reached yet.
  slots_ = static_cast<Slot*>(TryAllocateZeroed(static_cast<std::size_t>(slotCount) * sizeof(Slot)));
  if (!slots_)
    return false;
  slotCount_ = slotCount;
  for (int i = 0; i < slotCount; ++i) {
    // This mark has to be negative: 0 means idle and a positive count means in use, and Release
    // and Free separate these by sign.
    slots_[i].useCount = kNeverUsed;
    slots_[i].buffer = static_cast<std::uint8_t*>(TryAllocate(size));
    if (!slots_[i].buffer) {
      Free();
      return false;
    }
  }
  // Set last, so a Free after a failure above has no image on which to release rows.
  image_ = image;
  rowBufferSize_ = size;
  bitsPerPixel_ = bits;
  bytesPerPixel_ = (bits + 7) / 8;
  return true;
}

// Returns the buffer for image row y and counts one use, to be matched by one Release. Null means
// no slots, or that all of them are in use: a cache of 3 slots can hold at most 3 different rows
// fetched at once.
std::uint8_t* RowCache::Fetch(int y, int x, int count)
{
  if (!slots_)
    return nullptr;
  Slot* chosen = nullptr;
  for (int i = 0; i < slotCount_; ++i) {
    Slot& slot = slots_[i];
    // A hit ignores x and count and returns the span of the first fetch, so users of a row have to
    // agree on its span. The contents are not read from the image again.
    if (slot.useCount != kNeverUsed && slot.y == y) {
      // The last Release unlocked the image row, so an idle slot must lock it again before it
      // counts as used.
      if (slot.useCount == 0)
        slot.row = image_->PixelAddress(y, slot.x, slot.count);
      ++slot.useCount;
      return slot.buffer;
    }
  }
  // Unused slots are taken before idle ones, which keeps released rows available for as long as
  // possible. Among idle slots the first in order is replaced, not the oldest.
  for (int i = 0; i < slotCount_ && !chosen; ++i) {
    if (slots_[i].useCount == kNeverUsed)
      chosen = &slots_[i];
  }
  for (int i = 0; i < slotCount_ && !chosen; ++i) {
    if (slots_[i].useCount == 0)
      chosen = &slots_[i];
  }
  if (!chosen)
    return nullptr;

  // Locked before the slot changes, so a lock that throws leaves it as it was.
  std::uint8_t* row = image_->PixelAddress(y, x, count);
  chosen->row = row;
  chosen->y = y;
  chosen->x = x;
  chosen->count = count;
  chosen->useCount = 1;
  if (fetchConverter_) {
    fetchConverter_->Convert(chosen->buffer, row, count);
  } else {
    // Whole bytes of the pixels asked for: a packed row is not one byte a pixel.
    const std::size_t bytes = (static_cast<std::size_t>(count) * static_cast<std::size_t>(bitsPerPixel_) + 7) / 8;
    // For 10 pixels of 1 bit this copies 2 bytes; the minimum keeps a count beyond the row from
    // running past the buffer.
    std::memcpy(chosen->buffer, row, std::min(bytes, rowBufferSize_));
  }
  return chosen->buffer;
}

void RowCache::Release(int y)
{
  for (int i = 0; i < slotCount_; ++i) {
    Slot& slot = slots_[i];
    // Skips idle and unused slots, so releasing a row that is not in use does nothing.
    if (slot.useCount <= 0 || slot.y != y)
      continue;
    // The image row stays locked while any use is left; the buffer goes back
    // once, with the last.
    if (--slot.useCount > 0)
      return;
    // Changes reach the image through this converter alone; without one, whatever was written to
    // the buffer stays in the cache. It has to run before ReleaseRow, while slot.row is still
    // locked.
    if (releaseConverter_)
      releaseConverter_->Convert(slot.row, slot.buffer, slot.count);
    // The slot keeps its row number and contents with a count of 0, so a later Fetch of the same
    // row can reuse them.
    slot.row = nullptr;
    image_->ReleaseRow(y);
    return;
  }
}

// Unlocks rows still in use but does not convert them back, so edits not yet released are dropped.
// Buffers handed out by Fetch are invalid afterwards.
void RowCache::Free()
{
  if (slots_) {
    for (int i = 0; i < slotCount_; ++i) {
      if (slots_[i].useCount > 0 && image_)
        image_->ReleaseRow(slots_[i].y);
      FreeAllocation(slots_[i].buffer);
    }
    FreeAllocation(slots_);
  }
  slots_ = nullptr;
  slotCount_ = 0;
  image_ = nullptr;
  rowBufferSize_ = 0;
}

void AlphaRowConverter::Convert(std::uint8_t* destination, const std::uint8_t* source, int count)
{
  if (count <= 0)
    return;
  // row_ works in place, so the pixels are copied first and the source stays unchanged. The two
  // may be the same row but must not partly overlap.
  if (destination != source)
    std::memcpy(destination, source, static_cast<std::size_t>(count) * static_cast<std::size_t>(bytesPerPixel_));
  row_(destination, count);
}

// The pixel size passed along must match the format, as it sets how much Convert copies. Other
// formats give null; RowCache then copies rows plainly on Fetch and writes nothing back on
// Release.
std::unique_ptr<RowCache::RowConverter> CreateRowConverter(std::int32_t format, bool unpremultiply)
{
  switch (format) {
  case PixelFormat::GreyAlpha16:
    return std::make_unique<AlphaRowConverter>(2, unpremultiply ? &UnpremultiplyGreyAlphaPixels
                                                                : &PremultiplyGreyAlphaPixels);
  case PixelFormat::Bgra32:
    return std::make_unique<AlphaRowConverter>(4, unpremultiply ? &UnpremultiplyBgraPixels : &PremultiplyBgraPixels);
  default:
    return nullptr;
  }
}
