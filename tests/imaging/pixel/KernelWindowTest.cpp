/*
 * Checks the parts that feed an image filter: a growable scratch buffer, tables of row operations
 * for each sample type, a window of padded rows that walks down an image, and a cache of converted
 * rows. The operation tables depend on the processor variant mode in force when they are fetched,
 * so tests set a scoped mode first and compare the plain and SIMD results. A KernelWindow must be
 * attached before it yields samples, and then moves one row at a time until Advance returns false.
 * A RowCache needs Init before Fetch, and each Fetch is paired with a Release, which may convert
 * the row back into the image.
 */
#include "imaging/pixel/KernelWindow.h"

#include "imaging/core/Image.h"
#include "imaging/pixel/ChannelRows.h"
#include "imaging/pixel/LibraryTables.h"
#include "imaging/pixel/ProcessorVariant.h"
#include "platform/base/Allocation.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace {

using imaging_test::Make;
using imaging_test::Packed;
using imaging_test::Row;

using PF = PixelFormat;
using Bytes = std::vector<std::uint8_t>;

// A Grey8 image whose pixel (x, y) is 10 y + x + 1, so every pixel is told
// apart and 0 is never a pixel.
Image Numbered(int width, int height)
{
  // Pixels stay distinct only while the width is at most 10 and 10 * y + x + 1 fits in a byte, so
  // keep test images small.
  Image image = Make(PF::Grey8, width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      Row(image, y)[x] = static_cast<std::uint8_t>(10 * y + x + 1);
  }
  return image;
}

// ---------------------------------------------------------------------------
// Scratch buffer

TEST(KernelWindowTest, ScratchBufferGrowsOnlyWhenAskedForMore)
{
  ScratchBuffer buffer;
  EXPECT_EQ(buffer.GetSize(), 0);
  EXPECT_EQ(buffer.GetBytes(), nullptr);
  ASSERT_EQ(buffer.Allocate(64), 0);
  EXPECT_EQ(buffer.GetSize(), 64);
  std::uint8_t* bytes = buffer.GetBytes();
  ASSERT_NE(bytes, nullptr);
  // Reserve keeps the block when it is already large enough: 32 fits in 64, so pointer and size
  // stay the same.
  EXPECT_EQ(buffer.Reserve(32), 0);
  EXPECT_EQ(buffer.GetBytes(), bytes);
  EXPECT_EQ(buffer.GetSize(), 64);
  ASSERT_EQ(buffer.Reserve(128), 0);
  EXPECT_EQ(buffer.GetSize(), 128);

  testing_hooks::FailNextAllocation();
  // A failed growth does not keep the old 128-byte block. The buffer ends up empty with a null
  // pointer, so a caller can't go on using the earlier contents after the error 102.
  EXPECT_EQ(buffer.Reserve(4096), 102);
  testing_hooks::ResetAllocationFailure();
  EXPECT_EQ(buffer.GetSize(), 0);
  EXPECT_EQ(buffer.GetBytes(), nullptr);
  buffer.Free();
  EXPECT_EQ(buffer.GetSize(), 0);
}

// ---------------------------------------------------------------------------
// Sample arithmetic

template <class T> std::vector<T> Apply(void (*op)(void*, double, int), std::vector<T> row, double scalar)
{
  // The operation works in place on an untyped pointer, so T has to be the sample type of the
  // table the slot came from. The row was taken by value, which leaves the caller's samples
  // unchanged.
  op(row.data(), scalar, static_cast<int>(row.size()));
  return row;
}

template <class T> Bytes Stored(const SampleOps& ops, const std::vector<T>& row)
{
  // The 0xEE filling makes a byte that Store skips stand out from the expected results.
  Bytes bytes(row.size(), 0xEE);
  ops.Store(bytes.data(), row.data(), static_cast<int>(row.size()));
  return bytes;
}

// The mode is held by a member, so it is in force before the test body fetches its tables and
// lasts until the fixture is destroyed.
class SampleOpsTest : public ::testing::Test {
protected:
  // The plain tables: the rules below are theirs (the SIMD ones are compared
  // with them further down).
  ScopedProcessorVariantMode plain_{kProcessorVariantNever};
};

TEST_F(SampleOpsTest, StoreClampsEachTypeByItsRule)
{
  // Samples are unsigned here, so 65535 is large and stores 255; in the signed table the same bits
  // would be a negative sample and store 0.
  EXPECT_EQ(Stored(GetU16SampleOps(), std::vector<std::uint16_t>{300, 200, 255, 256, 65535, 0}),
            Bytes({255, 200, 255, 255, 255, 0}));
  EXPECT_EQ(Stored(GetS16SampleOps(), std::vector<std::int16_t>{-5, 300, 128, -32768, 32767}),
            Bytes({0, 255, 128, 0, 255}));
  EXPECT_EQ(Stored(GetIntSampleOps(), std::vector<std::int32_t>{-5, 1000, 77, std::numeric_limits<int>::min()}),
            Bytes({0, 255, 77, 0}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Doubles round to nearest with ties to even; floats truncate.
  EXPECT_EQ(Stored(GetDoubleSampleOps(), std::vector<double>{254.5, 253.5, 254.6, nan, -3.0, 1e9, 0.4}),
            Bytes({254, 254, 255, 0, 0, 255, 0}));
  // 255.9 truncates to 255 and 7.5 to 7, where rounding would have given 8 for the latter. NaN
  // stores 0 in both floating-point tables.
  EXPECT_EQ(Stored(GetFloatSampleOps(), std::vector<float>{0.9f, 255.9f, 256.0f, -1.0f, static_cast<float>(nan), 7.5f}),
            Bytes({0, 255, 255, 0, 0, 7}));
}

TEST_F(SampleOpsTest, DividePowersOfTwoByShiftingAndOthersTowardZero)
{
  const SampleOps& s16 = GetS16SampleOps();
  // Dividing by 2 is an arithmetic shift, which rounds down: -3 becomes -2, not -1.
  EXPECT_EQ(Apply<std::int16_t>(s16.Divide, {-3, 7, -8}, 2), (std::vector<std::int16_t>{-2, 3, -4}));
  // 3 is not a power of two, so the quotient is cut toward zero: -8 / 3 becomes -2.
  EXPECT_EQ(Apply<std::int16_t>(s16.Divide, {-3, 7, -8}, 3), (std::vector<std::int16_t>{-1, 2, -2}));
  EXPECT_EQ(Apply<std::int16_t>(s16.Divide, {-3, 7}, 1), (std::vector<std::int16_t>{-3, 7}));
  // A divisor of 0 in the sample width changes nothing rather than trapping.
  EXPECT_EQ(Apply<std::int16_t>(s16.Divide, {-3, 7}, 65536), (std::vector<std::int16_t>{-3, 7}));

  const SampleOps& u16 = GetU16SampleOps();
  // Logical shift; the divisor is taken modulo 65536 (65538 is 2).
  EXPECT_EQ(Apply<std::uint16_t>(u16.Divide, {65535, 9}, 65538), (std::vector<std::uint16_t>{32767, 4}));
  EXPECT_EQ(Apply<std::uint16_t>(u16.Divide, {65535, 9}, 6), (std::vector<std::uint16_t>{10922, 1}));

  const SampleOps& s32 = GetIntSampleOps();
  EXPECT_EQ(Apply<std::int32_t>(s32.Divide, {-7, 1600}, 4), (std::vector<std::int32_t>{-2, 400}));
  EXPECT_EQ(Apply<std::int32_t>(s32.Divide, {-7, 1600}, 5), (std::vector<std::int32_t>{-1, 320}));
  // The true quotient, 2147483648, does not fit in 32 bits and wraps back to the minimum instead
  // of trapping.
  EXPECT_EQ(Apply<std::int32_t>(s32.Divide, {std::numeric_limits<int>::min()}, -1),
            (std::vector<std::int32_t>{std::numeric_limits<int>::min()}));

  EXPECT_EQ(Apply<double>(GetDoubleSampleOps().Divide, {-7, 3}, 2), (std::vector<double>{-3.5, 1.5}));
}

// The integer tables divide through floating point; their quotients must be
// those of 64-bit integer division for every sample, with SIMD and without.
// The divisor each case means is the one given, cut to the sample width.
template <class T> std::vector<T> IntegerQuotients(std::vector<T> row, std::int64_t d)
{
  for (T& v : row) {
    // 64 bits leave room to negate the smallest 32-bit sample and to divide it by -1; the cast
    // back to T then wraps as the tables do.
    const std::int64_t x = v;
    // Powers of two shift, which floors; every other divisor truncates.
    const bool shift = d > 0 && (d & (d - 1)) == 0;
    // Integer division truncates, so a negative sample is floored by rounding its magnitude up:
    // for -7 and 4, (7 + 3) / 4 = 2, giving -2. Non-negative samples are the same under both
    // rules.
    v = static_cast<T>(shift && x < 0 ? -((-x + d - 1) / d) : x / d);
  }
  return row;
}

TEST(KernelWindowTest, DivisionGivesTheIntegerQuotientsForEverySample)
{
  // The first number is passed to Divide, the second is the integer it amounts to in the sample
  // width. 2.5 means 2, 40000 means 40000 - 65536 = -25536 for signed 16-bit samples, and -3 means
  // 65533 for unsigned ones.
  struct Divisor {
    double given;
    std::int64_t meant;
  };
  std::vector<std::int16_t> every;
  for (int v = -32768; v <= 32767; ++v)
    every.push_back(static_cast<std::int16_t>(v));
  std::vector<std::uint16_t> everyUnsigned;
  for (int v = 0; v <= 65535; ++v)
    everyUnsigned.push_back(static_cast<std::uint16_t>(v));
  // All 32-bit values would be too many, so the extremes and values around 0 are joined by 100000
  // random ones. The seed is fixed, so a failure can be repeated.
  std::vector<std::int32_t> samples = {std::numeric_limits<std::int32_t>::min(),
                                       std::numeric_limits<std::int32_t>::max(), -1, 0, 1};
  std::mt19937 random(14);
  for (int i = 0; i < 100000; ++i)
    samples.push_back(static_cast<std::int32_t>(random()));

  for (const int mode : {kProcessorVariantNever, kProcessorVariantProbe}) {
    // Has to be set before the getters below are called, since they choose the table by the
    // current mode.
    const ScopedProcessorVariantMode variant(mode);
    for (const Divisor d : {Divisor{3.0, 3},
                            {6.0, 6},
                            {7.0, 7},
                            {255.0, 255},
                            {32767.0, 32767},
                            {-1.0, -1},
                            {-3.0, -3},
                            {-2.0, -2},
                            {2.0, 2},
                            {4.0, 4},
                            {2.5, 2},
                            {40000.0, 40000 - 65536}}) {
      EXPECT_EQ(Apply<std::int16_t>(GetS16SampleOps().Divide, every, d.given), IntegerQuotients(every, d.meant))
          << "mode " << mode << " divisor " << d.given;
    }
    for (const Divisor d : {Divisor{3.0, 3}, {255.0, 255}, {65535.0, 65535}, {2.0, 2}, {-3.0, 65533}}) {
      EXPECT_EQ(Apply<std::uint16_t>(GetU16SampleOps().Divide, everyUnsigned, d.given),
                IntegerQuotients(everyUnsigned, d.meant))
          << "mode " << mode << " divisor " << d.given;
    }
    for (const Divisor d : {Divisor{3.0, 3},
                            {6.0, 6},
                            {1000003.0, 1000003},
                            {2147483647.0, 2147483647},
                            {-1.0, -1},
                            {-7.0, -7},
                            {256.0, 256},
                            {2.5, 2}}) {
      EXPECT_EQ(Apply<std::int32_t>(GetIntSampleOps().Divide, samples, d.given), IntegerQuotients(samples, d.meant))
          << "mode " << mode << " divisor " << d.given;
    }
  }
}

TEST_F(SampleOpsTest, ScalarsAndWeightsBecomeSamplesByEachTablesRule)
{
  const SampleOps& s16 = GetS16SampleOps();
  const SampleOps& s32 = GetIntSampleOps();
  // An integer table cuts the scalar toward zero before using it: -2.9 fills with -2, and 0.7
  // below adds 0.
  EXPECT_EQ(Apply<std::int16_t>(s16.Fill, {1, 2}, -2.9), (std::vector<std::int16_t>{-2, -2}));
  EXPECT_EQ(Apply<std::int16_t>(s16.AddScalar, {1, 2}, 0.7), (std::vector<std::int16_t>{1, 2}));
  EXPECT_EQ(Apply<std::int16_t>(s16.AddScalar, {1, 2}, 3.7), (std::vector<std::int16_t>{4, 5}));
  EXPECT_EQ(Apply<float>(GetFloatSampleOps().AddScalar, {1, 2}, 0.5), (std::vector<float>{1.5f, 2.5f}));
  EXPECT_EQ(Apply<double>(GetDoubleSampleOps().Multiply, {1, -2}, 2.5), (std::vector<double>{2.5, -5}));

  // AddScaled: 16-bit weights truncate, 32-bit weights round to nearest.
  std::vector<std::int16_t> acc16{10, 10};
  const std::vector<std::int16_t> row16{3, -4};
  // The weight 2.6 is cut to 2: 10 + 2 * 3 = 16 and 10 - 2 * 4 = 2.
  s16.AddScaled(acc16.data(), row16.data(), 2.6, 2);
  EXPECT_EQ(acc16, (std::vector<std::int16_t>{16, 2}));
  std::vector<std::int32_t> acc32{10, 10};
  const std::vector<std::int32_t> row32{3, -4};
  // Here 2.6 rounds to 3: 10 + 3 * 3 = 19 and 10 - 3 * 4 = -2.
  s32.AddScaled(acc32.data(), row32.data(), 2.6, 2);
  EXPECT_EQ(acc32, (std::vector<std::int32_t>{19, -2}));
  s32.AddScaled(acc32.data(), row32.data(), 0.4, 2); // rounds to 0: nothing
  EXPECT_EQ(acc32, (std::vector<std::int32_t>{19, -2}));

  // Integer arithmetic wraps.
  std::vector<std::int16_t> wrap{32767, -32768};
  const std::vector<std::int16_t> one{1, -1};
  s16.Add(wrap.data(), one.data(), 2);
  EXPECT_EQ(wrap, (std::vector<std::int16_t>{-32768, 32767}));
  std::vector<std::int32_t> big{std::numeric_limits<int>::max()};
  const std::vector<std::int32_t> two{2};
  // Adds the product of the two rows: 2147483647 + 2 * 2 is 4 past the maximum, which wraps to the
  // minimum plus 3.
  s32.MultiplyAdd(big.data(), two.data(), two.data(), 1);
  EXPECT_EQ(big[0], std::numeric_limits<int>::min() + 3);
}

TEST_F(SampleOpsTest, ConvolveNeedsMatchingCountsAndRoundsIntegerWeights)
{
  const SampleOps& s16 = GetS16SampleOps();
  const std::vector<std::int16_t> src{1, 2, 3, 4, 5};
  std::vector<std::int16_t> out(3, 77);
  const double weights[] = {0.5, 1.5, 2.5}; // ties to even: 0, 2, 2
  // The output count must be the source count less the weight count plus 1, here 5 - 3 + 1 = 3.
  // Weights apply in their given order without being reversed: the first output is 0 * 1 + 2 * 2 +
  // 2 * 3 = 10.
  s16.Convolve(out.data(), 3, src.data(), 5, weights, 3);
  EXPECT_EQ(out, (std::vector<std::int16_t>{2 * 2 + 2 * 3, 2 * 3 + 2 * 4, 2 * 4 + 2 * 5}));

  std::vector<std::int16_t> untouched(2, 77);
  // Two outputs do not match the three that 5 samples and 3 weights give, so the call writes
  // nothing, not even a shortened result.
  s16.Convolve(untouched.data(), 2, src.data(), 5, weights, 3);
  EXPECT_EQ(untouched, (std::vector<std::int16_t>{77, 77}));

  const std::vector<double> dsrc{1, 2, 3, 4};
  std::vector<double> dout(2, 9);
  const double dweights[] = {0.25, 0.0, -1.0};
  // Double weights are used unrounded: 0.25 * 1 + 0 * 2 - 1 * 3 = -2.75.
  GetDoubleSampleOps().Convolve(dout.data(), 2, dsrc.data(), 4, dweights, 3);
  EXPECT_EQ(dout, (std::vector<double>{0.25 - 3, 0.5 - 4}));
}

TEST_F(SampleOpsTest, BitwiseShiftsAndMinMax)
{
  const SampleOps& u16 = GetU16SampleOps();
  const SampleOps& s16 = GetS16SampleOps();
  // A table leaves slots null for operations its type does not offer, so code that picks a table
  // at run time has to know which slots it may call.
  EXPECT_EQ(u16.Multiply, nullptr);
  EXPECT_EQ(GetDoubleSampleOps().And, nullptr);
  EXPECT_EQ(GetFloatSampleOps().FillInt, nullptr);

  std::vector<std::uint16_t> u{0x8001, 0x00F0};
  const std::vector<std::uint16_t> mask{0x00FF, 0x0F0F};
  u16.And(u.data(), mask.data(), 2);
  EXPECT_EQ(u, (std::vector<std::uint16_t>{0x0001, 0x0000}));
  std::vector<std::uint16_t> o(2);
  // Unlike And, which changes its first row in place, Or writes the combination of two source rows
  // to a separate destination.
  u16.Or(o.data(), mask.data(), std::vector<std::uint16_t>{0x1000, 0x0001}.data(), 2);
  EXPECT_EQ(o, (std::vector<std::uint16_t>{0x10FF, 0x0F0F}));

  std::vector<std::uint16_t> ur{0x8000, 0x8000};
  u16.ShiftRight(ur.data(), 3, 1);
  // Shifting by the full sample width is allowed and clears the sample.
  u16.ShiftRight(ur.data() + 1, 16, 1);
  EXPECT_EQ(ur, (std::vector<std::uint16_t>{0x1000, 0}));
  std::vector<std::int16_t> sr{-32768, -7, 5};
  // Signed samples keep their sign and round down: -7 >> 3 is -1, while 5 >> 3 is 0.
  s16.ShiftRight(sr.data(), 3, 3);
  EXPECT_EQ(sr, (std::vector<std::int16_t>{-4096, -1, 0}));
  s16.ShiftLeft(sr.data(), 2, 3);
  EXPECT_EQ(sr, (std::vector<std::int16_t>{-16384, -4, 0}));

  std::vector<std::int16_t> fill(3);
  // Only the low 16 bits of the value are kept: 0x12345 fills with 0x2345.
  s16.FillInt(fill.data(), 0x12345, 3);
  EXPECT_EQ(fill, (std::vector<std::int16_t>{0x2345, 0x2345, 0x2345}));

  // Both start at sample 0; a later sample is checked against max only when
  // it is not below min.
  std::int16_t low = 0;
  std::int16_t high = 0;
  const std::vector<std::int16_t> values{5, -3, 9, 2, -8, 9};
  // Skipping the check against max for a sample below min loses nothing, because such a sample
  // cannot also be above max.
  s16.MinMax(&low, &high, values.data(), 6);
  EXPECT_EQ(low, -8);
  EXPECT_EQ(high, 9);
  std::uint16_t ulow = 0;
  std::uint16_t uhigh = 0;
  const std::vector<std::uint16_t> uvalues{100, 65535, 3};
  u16.MinMax(&ulow, &uhigh, uvalues.data(), 3);
  // 65535 has to come out as the maximum; compared as signed it would be -1 and become the
  // minimum.
  EXPECT_EQ(ulow, 3);
  EXPECT_EQ(uhigh, 65535);
}

TEST(KernelWindowTest, CopySampleOpsFillsTheRecordOfEachType)
{
  const struct {
    SampleType type;
    const SampleOps& ops;
  } cases[] = {{kSampleInt16, GetS16SampleOps()},
               {kSampleInt32, GetIntSampleOps()},
               {kSampleFloat, GetFloatSampleOps()},
               {kSampleDouble, GetDoubleSampleOps()}};
  for (const auto& c : cases) {
    FilterSampleOps record;
    CopySampleOps(c.type, &record);
    EXPECT_EQ(record.Fill, c.ops.Fill) << c.type;
    EXPECT_EQ(record.Store, c.ops.Store) << c.type;
    EXPECT_EQ(record.Divide, c.ops.Divide) << c.type;
    EXPECT_EQ(record.Convolve, c.ops.Convolve) << c.type;
    EXPECT_NE(record.AddScaled, nullptr) << c.type;
  }
  FilterSampleOps untouched;
  // An unknown type leaves the record as it was, with its slots still null, and GetSampleOps
  // answers such a type with a null pointer.
  CopySampleOps(static_cast<SampleType>(7), &untouched);
  EXPECT_EQ(untouched.Fill, nullptr);
  EXPECT_EQ(GetSampleOps(static_cast<SampleType>(-1)), nullptr);
}

TEST(KernelWindowTest, TablesAreBuiltOnceAcrossThreads)
{
  // Each thread writes only its own element, and the vector is read after the joins, so it needs
  // no lock. Equal pointers show that concurrent first calls end up with one table.
  std::vector<const SampleOps*> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&seen, i] { seen[i] = &GetDoubleSampleOps(); });
  for (auto& t : threads)
    t.join();
  for (const SampleOps* ops : seen)
    EXPECT_EQ(ops, &GetDoubleSampleOps());
  EXPECT_NE(GetDoubleSampleOps().Store, GetFloatSampleOps().Store);
}

// The SIMD slots of the 16-bit tables against the plain ones over random
// samples of the whole 16-bit range, at lengths that end in every tail.
TEST(KernelWindowTest, SimdSampleOpsEqualThePlainOnesForEveryInput)
{
  if (!ProcessorHasSimdRows())
    GTEST_SKIP() << "no SIMD rows on this processor";
  // The tables are copied by value while their mode is in force, so both variants can be compared
  // side by side once the scopes have ended.
  SampleOps plain[2];
  SampleOps simd[2];
  {
    ScopedProcessorVariantMode mode(kProcessorVariantNever);
    plain[0] = GetU16SampleOps();
    plain[1] = GetS16SampleOps();
  }
  {
    ScopedProcessorVariantMode mode(kProcessorVariantAlways);
    simd[0] = GetU16SampleOps();
    simd[1] = GetS16SampleOps();
  }
#if defined(__SSE2__)
  // Makes sure that the SIMD slots were really installed; otherwise the comparisons below would
  // set the plain code against itself and pass.
  EXPECT_NE(simd[0].Store, plain[0].Store);
  EXPECT_NE(simd[1].AddScaled, plain[1].AddScaled);
  EXPECT_NE(simd[1].Convolve, plain[1].Convolve);
  EXPECT_EQ(simd[0].AddScaled, plain[0].AddScaled); // not replaced in the unsigned table
#endif

  std::mt19937 random(12345);
  auto fill = [&random](std::vector<std::uint16_t>& v) {
    for (auto& s : v)
      s = static_cast<std::uint16_t>(random());
  };
  // Table 0 is unsigned and table 1 signed. Both get the same random bit patterns from unsigned
  // vectors, and the signed table reads them as signed samples.
  for (int t = 0; t < 2; ++t) {
    const SampleOps& p = plain[t];
    const SampleOps& s = simd[t];
    // The counts lie on and around multiples of 8 and 16, so vector loops run with no tail, a
    // short tail or a nearly full one, and 0 and 1 run without a full vector.
    for (int count : {0, 1, 7, 8, 15, 16, 17, 31, 33, 100, 1001}) {
      // Eight samples follow the counted ones. They are compared too, so a vector write past the
      // count shows up as a difference between the variants.
      std::vector<std::uint16_t> a(static_cast<std::size_t>(count) + 8);
      std::vector<std::uint16_t> b(a.size());
      std::vector<std::uint16_t> c(a.size());
      fill(a);
      fill(b);
      fill(c);
      // Runs one operation through both tables, each on its own copy of a, because the operations
      // overwrite their first row.
      auto same = [&](const char* slot, auto&& run) {
        std::vector<std::uint16_t> x = a;
        std::vector<std::uint16_t> y = a;
        run(p, x);
        run(s, y);
        EXPECT_EQ(x, y) << slot << " table " << t << " count " << count;
      };
      same("Add", [&](const SampleOps& ops, auto& row) { ops.Add(row.data(), b.data(), count); });
      same("And", [&](const SampleOps& ops, auto& row) { ops.And(row.data(), b.data(), count); });
      same("Or", [&](const SampleOps& ops, auto& row) { ops.Or(row.data(), b.data(), c.data(), count); });
      same("MultiplyAdd",
           [&](const SampleOps& ops, auto& row) { ops.MultiplyAdd(row.data(), b.data(), c.data(), count); });
      // Includes weights with fractions, with a negative sign and beyond 16 bits, since both
      // variants must reduce a weight to a sample in the same way.
      for (double w : {0.0, 1.0, -1.0, 3.9, -7.2, 300.0, 70000.5})
        same("AddScaled", [&](const SampleOps& ops, auto& row) { ops.AddScaled(row.data(), b.data(), w, count); });
      const double weights[] = {1.0, -2.5, 3.5, 0.0, 1000.4};
      for (int n : {1, 3, 5}) {
        // Fewer samples than weights leave no complete output. For longer rows the output count is
        // count - n + 1, as Convolve does nothing for any other.
        if (count >= n)
          same("Convolve", [&](const SampleOps& ops, auto& row) {
            ops.Convolve(row.data(), count - n + 1, b.data(), count, weights, n);
          });
      }
      for (double d : {1.0, 2.0, 3.0, 7.0, -5.0, 255.0, 0.0})
        same("Divide", [&](const SampleOps& ops, auto& row) { ops.Divide(row.data(), d, count); });
      Bytes stored[2] = {Bytes(a.size(), 1), Bytes(a.size(), 1)};
      p.Store(stored[0].data(), a.data(), count);
      s.Store(stored[1].data(), a.data(), count);
      EXPECT_EQ(stored[0], stored[1]) << "Store table " << t << " count " << count;
      Bytes bytes(a.size());
      for (auto& v : bytes)
        v = static_cast<std::uint8_t>(random());
      std::vector<std::uint16_t> loaded[2] = {a, a};
      p.Load(loaded[0].data(), bytes.data(), count);
      s.Load(loaded[1].data(), bytes.data(), count);
      EXPECT_EQ(loaded[0], loaded[1]) << "Load table " << t << " count " << count;
    }
    // Store over every 16-bit value.
    std::vector<std::uint16_t> all(65536);
    for (int v = 0; v < 65536; ++v)
      all[static_cast<std::size_t>(v)] = static_cast<std::uint16_t>(v);
    Bytes x(all.size());
    Bytes y(all.size());
    p.Store(x.data(), all.data(), 65536);
    s.Store(y.data(), all.data(), 65536);
    EXPECT_EQ(x, y) << "Store of every value, table " << t;
  }
}

// ---------------------------------------------------------------------------
// Kernel window

// Where the window reads an outside coordinate: the rule of each edge mode,
// written out independently of the window; -1 stands for the border colour.
int Expected(int c, int size, int mode)
{
  if (c >= 0 && c < size)
    return c;
  switch (mode) {
  case kEdgeWrap:
    // The remainder keeps the sign of c, so the size is added before the second remainder: for c =
    // -5 and size 4, -1 + 4 = 3.
    return ((c % size) + size) % size;
  case kEdgeClamp:
    return c < 0 ? 0 : size - 1;
  case kEdgeConstant:
    return -1;
  default: { // mirror about the edge pixels: -1 reads 1, size reads size - 2
    // With a size of 1 the loop below would never end, since c = 1 would swing between -1 and 1.
    if (size == 1)
      return 0;
    // Repeats because a border may be wider than the image. With size 2, c = 5 goes through -3, 3
    // and -1 to 1.
    while (c < 0 || c >= size)
      c = c < 0 ? -c : 2 * (size - 1) - c;
    return c;
  }
  }
}

// Checks every sample of every window row of every output row against the
// numbered image, so each border of the window (left, right, top, bottom) is
// read in the mode under test.
void CheckWholeWalk(int width, int height, int kernelWidth, int kernelHeight, int anchorX, int anchorY, int mode)
{
  Image image = Numbered(width, height);
  // Equal channels keep their value as luminance, because the weights 77, 151 and 28 add up to
  // 256.
  const std::uint32_t border = Packed(200, 200, 200); // grey 200 (> any pixel here)
  KernelWindow window(kSampleInt32, kernelWidth, kernelHeight, anchorX, anchorY, mode, border);
  ASSERT_TRUE(window.Attach(image, 6));
  // A row holds kernelWidth - 1 border samples, the image's width and one spare sample. A 3-wide
  // kernel on 4 pixels makes 2 + 4 + 1 = 7.
  EXPECT_EQ(window.GetPaddedLength(), kernelWidth + width);
  int row = 0;
  // Attach already presents row 0, so each row is checked before the window moves on.
  do {
    ASSERT_EQ(window.GetCurrentRow(), row);
    for (int i = 0; i < kernelHeight; ++i) {
      const auto* samples = static_cast<const std::int32_t*>(window.GetSamples(0, i));
      // Window row anchorY holds the current image row; those before it lie above and those after
      // it below. With anchorY 1 and output row 0, window row 0 is image row -1.
      const int y = Expected(row + i - anchorY, height, mode);
      for (int k = 0; k < kernelWidth + width - 1; ++k) {
        // The first anchorX samples are the left border, so sample k stands for column k -
        // anchorX.
        const int x = Expected(k - anchorX, width, mode);
        const int want = (x < 0 || y < 0) ? 200 : 10 * y + x + 1;
        ASSERT_EQ(samples[k], want) << "mode " << mode << " row " << row << " window row " << i << " sample " << k
                                    << " kernel " << kernelWidth << "x" << kernelHeight;
      }
      EXPECT_EQ(samples[kernelWidth + width - 1], 0) << "the spare sample";
    }
    ++row;
  } while (window.Advance());
  EXPECT_EQ(row, height);
  // Past the last row nothing moves.
  EXPECT_FALSE(window.Advance());
  EXPECT_EQ(window.GetCurrentRow(), height - 1);
}

TEST(KernelWindowTest, EveryEdgeModeAtAllFourBorders)
{
  for (int mode : {kEdgeWrap, kEdgeClamp, kEdgeConstant, kEdgeMirror}) {
    // The plain case: a centred 3 x 3 kernel needs one border pixel on each side.
    CheckWholeWalk(4, 3, 3, 3, 1, 1, mode);
    // Borders wider than the image, and an anchor off the centre.
    CheckWholeWalk(3, 2, 9, 7, 2, 5, mode);
    // No left border; the right border is kernel width - 1 wide.
    CheckWholeWalk(5, 4, 4, 2, 0, 0, mode);
    // A 1 × 1 kernel: each window row is the image row.
    CheckWholeWalk(6, 2, 1, 1, 0, 0, mode);
    // One pixel wide and one high: every border pixel is that pixel (or the
    // border colour).
    CheckWholeWalk(1, 1, 5, 5, 2, 2, mode);
  }
}

TEST(KernelWindowTest, WrapOnAOnePixelWideImage)
{
  Image image = Numbered(1, 3);
  KernelWindow window(kSampleInt16, 3, 3, 1, 1, kEdgeWrap, 0);
  ASSERT_TRUE(window.Attach(image, 4));
  // Rows above the top wrap to the bottom row.
  const auto* top = static_cast<const std::int16_t*>(window.GetSamples(0, 0));
  // Row -1 of 3 wraps to row 2, whose only pixel is 21. Both side borders wrap onto the same
  // column, which repeats it three times.
  EXPECT_EQ((std::vector<std::int16_t>(top, top + 3)), (std::vector<std::int16_t>{21, 21, 21}));
  const auto* middle = static_cast<const std::int16_t*>(window.GetSamples(0, 1));
  EXPECT_EQ((std::vector<std::int16_t>(middle, middle + 3)), (std::vector<std::int16_t>{1, 1, 1}));
  // The first argument is an offset into the padded row, so 2 reaches the right border sample.
  EXPECT_EQ(*static_cast<const std::int16_t*>(window.GetSamples(2, 1)), 1);
}

TEST(KernelWindowTest, ChannelsAndTheConstantPixel)
{
  Image bgra = Make(PF::Bgra32, 2, 1);
  const std::uint8_t pixels[] = {10, 20, 30, 40, 50, 60, 70, 80};
  std::memcpy(Row(bgra, 0), pixels, 8);
  KernelWindow window(kSampleDouble, 3, 3, 1, 1, kEdgeConstant, Packed(1, 2, 3, 4));
  // Selector 5: the colour channels without alpha.
  ASSERT_TRUE(window.Attach(bgra, 5));
  ASSERT_EQ(window.GetChannelCount(), 3);
  const std::int32_t ids[] = {kChannelB, kChannelG, kChannelR};
  const double border[] = {3, 2, 1}; // B, G, R of the border colour
  for (int c = 0; c < 3; ++c) {
    window.SelectChannel(c);
    EXPECT_EQ(window.GetChannelId(), ids[c]);
    const auto* above = static_cast<const double*>(window.GetSamples(0, 0));
    const auto* row = static_cast<const double*>(window.GetSamples(0, 1));
    // Three kernel columns and two pixels give 3 + 2 - 1 = 4 samples: a border sample, the two
    // pixels and another border sample. The spare one is left out.
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(above[k], border[c]) << "channel " << c << " sample " << k;
    EXPECT_EQ(row[0], border[c]);
    EXPECT_EQ(row[1], pixels[c]);
    EXPECT_EQ(row[2], pixels[4 + c]);
    EXPECT_EQ(row[3], border[c]);
  }
  window.SelectChannel(3); // out of range: ignored
  EXPECT_EQ(window.GetChannelId(), kChannelR);

  // A Grey8 image's constant pixel is the border colour's luminance; selector
  // 6 selects its one channel.
  Image grey = Numbered(2, 1);
  KernelWindow greyWindow(kSampleFloat, 1, 3, 0, 1, kEdgeConstant, Packed(100, 200, 50));
  ASSERT_TRUE(greyWindow.Attach(grey, 6));
  ASSERT_EQ(greyWindow.GetChannelCount(), 1);
  EXPECT_EQ(greyWindow.GetChannelId(), kChannelGrey);
  // The result is 39300 >> 8 = 153, held as a float without a fraction because the shift happens
  // in integers.
  const float luminance = static_cast<float>((77 * 100 + 151 * 200 + 28 * 50) >> 8);
  EXPECT_EQ(*static_cast<const float*>(greyWindow.GetSamples(1, 0)), luminance);
  // The kernel is one column wide, so there are no side borders and offset 1 is image column 1,
  // whose value is 2.
  EXPECT_EQ(*static_cast<const float*>(greyWindow.GetSamples(1, 1)), 2.0f);
  EXPECT_EQ(*static_cast<const float*>(greyWindow.GetSamples(0, 2)), luminance);
}

TEST(KernelWindowTest, AttachRefusesWhatItCannotPresent)
{
  KernelWindow window(kSampleInt16, 3, 3, 1, 1, kEdgeClamp, 0);
  Image empty;
  EXPECT_FALSE(window.Attach(empty, 6));
  Image bits = Make(PF::Indexed1, 8, 2);
  EXPECT_FALSE(window.Attach(bits, 6)); // narrower than a byte
  Image bgr = Make(PF::Bgr24, 2, 2);
  EXPECT_FALSE(window.Attach(bgr, 3)); // no alpha to select
  EXPECT_FALSE(window.IsAttached());
  // A window that is not attached answers with null and false, so a refused Attach leaves no
  // earlier rows to read.
  EXPECT_EQ(window.GetSamples(0, 0), nullptr);
  EXPECT_FALSE(window.Advance());

  testing_hooks::FailNextAllocation();
  EXPECT_FALSE(window.Attach(bgr, 6));
  testing_hooks::ResetAllocationFailure();
  EXPECT_FALSE(window.IsAttached());

  // The same window can be attached after refusals and after a failed allocation.
  ASSERT_TRUE(window.Attach(bgr, 6));
  EXPECT_EQ(window.GetChannelCount(), 3);
  // Attaching another image detaches the first.
  Image grey = Numbered(3, 3);
  ASSERT_TRUE(window.Attach(grey, 6));
  EXPECT_EQ(window.GetChannelCount(), 1);
  EXPECT_EQ(*static_cast<const std::int16_t*>(window.GetSamples(1, 1)), 1);
  window.Detach();
  EXPECT_FALSE(window.IsAttached());

  // The constructor accepts an unknown sample type; the refusal comes only from Attach, so its
  // result has to be checked.
  KernelWindow unknown(static_cast<SampleType>(9), 3, 3, 1, 1, kEdgeClamp, 0);
  EXPECT_FALSE(unknown.Attach(grey, 6));
}

// ---------------------------------------------------------------------------
// Row cache

// Copies and counts how often it runs.
class CountingConverter : public RowCache::RowConverter {
public:
  // The counter is borrowed, so the int must outlive the cache that takes over the converter.
  explicit CountingConverter(int* calls) : calls_(calls) {}
  void Convert(std::uint8_t* destination, const std::uint8_t* source, int count) override
  {
    ++*calls_;
    // Adding 1 sets a converted byte apart from a plain copy and shows how many conversions it has
    // been through.
    for (int i = 0; i < count; ++i)
      destination[i] = static_cast<std::uint8_t>(source[i] + 1);
  }

private:
  int* calls_;
};

TEST(KernelWindowTest, RowCacheReusesRowsAndSlots)
{
  Image image = Numbered(4, 5);
  int fetches = 0;
  int releases = 0;
  // The first converter runs when a row is fetched from the image, the second when it is written
  // back on release.
  RowCache cache(std::make_unique<CountingConverter>(&fetches), std::make_unique<CountingConverter>(&releases));
  EXPECT_TRUE(cache.HasConverter());
  ASSERT_TRUE(cache.Init(&image, 2, 0));

  std::uint8_t* first = cache.Fetch(0, 0, 4);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Bytes(first, first + 4), Bytes({2, 3, 4, 5}));
  // Starts at column 1, so pixels 12 to 14 arrive as 13 to 15.
  std::uint8_t* second = cache.Fetch(1, 1, 3);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Bytes(second, second + 3), Bytes({13, 14, 15}));
  // All slots in use.
  EXPECT_EQ(cache.Fetch(2, 0, 4), nullptr);
  // A slot is found by its row alone.
  EXPECT_EQ(cache.Fetch(0, 2, 1), first);
  EXPECT_EQ(fetches, 2);

  // Row 0 is held twice: only the last release converts it back.
  cache.Release(0);
  EXPECT_EQ(releases, 0);
  cache.Release(0);
  EXPECT_EQ(releases, 1);
  // Pixel 1 gained 1 on the fetch and 1 on the release, which shows that the converted row was
  // written into the image.
  EXPECT_EQ(Row(image, 0)[0], 3);
  cache.Release(0); // no longer held: nothing
  EXPECT_EQ(releases, 1);

  // A released row is found again without converting it again.
  EXPECT_EQ(cache.Fetch(0, 0, 4), first);
  EXPECT_EQ(fetches, 2);
  cache.Release(0);
  // Its slot goes to another row once released.
  std::uint8_t* third = cache.Fetch(3, 0, 4);
  // Row 1 is still held in the other slot, so row 3 can only take the slot that row 0 gave up.
  EXPECT_EQ(third, first);
  EXPECT_EQ(Bytes(third, third + 4), Bytes({32, 33, 34, 35}));
  cache.Release(3);
  cache.Release(1);
  cache.Free();
  EXPECT_EQ(cache.Fetch(0, 0, 4), nullptr);
}

TEST(KernelWindowTest, RowCacheInitFailsCleanly)
{
  Image image = Numbered(4, 2);
  RowCache cache(nullptr, nullptr);
  EXPECT_FALSE(cache.HasConverter());
  testing_hooks::FailAllocationAfter(1);
  EXPECT_FALSE(cache.Init(&image, 3, 0));
  testing_hooks::ResetAllocationFailure();
  // The failed Init leaves no usable slot, so Fetch returns null. The same cache can still be
  // initialised successfully further down.
  EXPECT_EQ(cache.Fetch(0, 0, 4), nullptr);
  Image empty;
  EXPECT_FALSE(cache.Init(&empty, 1, 0));
  // Without a converter the pixels asked for are copied as they are.
  ASSERT_TRUE(cache.Init(&image, 1, 0));
  std::uint8_t* row = cache.Fetch(1, 1, 2);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(Bytes(row, row + 2), Bytes({12, 13}));
}

TEST(KernelWindowTest, AlphaRowConvertersPremultiplyOnTheWayInAndUndoItOnTheWayOut)
{
  ASSERT_EQ(InitImagingLibrary(), 0);
  // Null means that no conversion is needed: these formats have no alpha or are already
  // premultiplied. A RowCache accepts null and copies the rows.
  EXPECT_EQ(CreateRowConverter(PF::Bgr24, false), nullptr);
  EXPECT_EQ(CreateRowConverter(PF::PremultipliedBgra32, true), nullptr);
  EXPECT_EQ(CreateRowConverter(PF::Grey8, true), nullptr);

  Image image = Make(PF::Bgra32, 2, 1);
  // The second pixel has alpha 0. Premultiplying reduces its colours to 0, so they cannot be
  // recovered on the way out.
  const std::uint8_t pixels[] = {200, 100, 50, 128, 9, 8, 7, 0};
  std::memcpy(Row(image, 0), pixels, 8);
  RowCache cache(CreateRowConverter(PF::Bgra32, false), CreateRowConverter(PF::Bgra32, true));
  ASSERT_TRUE(cache.Init(&image, 1, 0));
  std::uint8_t* row = cache.Fetch(0, 0, 2);
  ASSERT_NE(row, nullptr);
  Bytes expected(pixels, pixels + 8);
  PremultiplyBgraPixels(expected.data(), 2);
  EXPECT_EQ(Bytes(row, row + 8), expected);
  // The image itself is untouched until the row goes back.
  EXPECT_EQ(Bytes(Row(image, 0), Row(image, 0) + 8), Bytes(pixels, pixels + 8));
  cache.Release(0);
  // The expected bytes take the same two steps as the row instead of being compared with the
  // original pixels, because rounding and zero alpha lose colour.
  UnpremultiplyBgraPixels(expected.data(), 2);
  EXPECT_EQ(Bytes(Row(image, 0), Row(image, 0) + 8), expected);

  Image greyAlpha = Make(PF::GreyAlpha16, 1, 1);
  Row(greyAlpha, 0)[0] = 200;
  Row(greyAlpha, 0)[1] = 128;
  auto premultiply = CreateRowConverter(PF::GreyAlpha16, false);
  std::uint8_t out[2];
  premultiply->Convert(out, Row(greyAlpha, 0), 1);
  // 200 * 128 / 255 is about 100.4, which becomes 100; the alpha byte itself is not scaled.
  EXPECT_EQ(out[0], 100);
  EXPECT_EQ(out[1], 128);
}

} // namespace
