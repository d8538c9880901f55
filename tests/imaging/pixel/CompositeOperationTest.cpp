/*
 * Checks how composite row operations blend one row of pixels onto another. Some tests call rows
 * looked up in the operator tables; others bind a RowProcessor, which picks the row itself and can
 * report whether the pixels went through a working format. Expected values are bytes worked out by
 * hand, except that the plain rows serve as reference for the SIMD rows and the alpha of over is
 * compared with a formula for 65536 alpha pairs. The library has to be running when a test starts,
 * because one test shuts it down and leaves it down.
 */
#include "imaging/pixel/CompositeOperation.h"

#include "imaging/core/PixelFormat.h"
#include "imaging/pixel/LibraryTables.h"
#include "imaging/pixel/PixelEngine.h"
#include "imaging/pixel/ProcessorVariant.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using PF = PixelFormat;
using Bytes = std::vector<std::uint8_t>;

class CompositeOperationTest : public ::testing::Test {
protected:
  // Runs before every test of the fixture. There is no matching TearDown, so the call must also
  // return 0 when an earlier test left the library running, and it brings the library back after
  // the test that shuts it down.
  void SetUp() override { ASSERT_EQ(InitImagingLibrary(), 0); }
};

RowSide Side(std::int32_t format, std::uint8_t* row, int count, const RGBQUAD* palette = nullptr, int paletteCount = 0)
{
  // Describes a buffer as one row of count pixels. The row pointer is borrowed, so the buffer has
  // to outlive each run of the record that holds this side. The palette matters only for indexed
  // formats and stays null otherwise.
  RowSide side;
  side.format = format;
  side.row = row;
  side.palette = palette;
  side.paletteCount = paletteCount;
  side.width = count;
  side.height = 1;
  return side;
}

// Binds a processor for the pair (as every caller does, asking for the SIMD
// rows where there are any) and runs one row; returns the destination.
Bytes Composite(RowOperation& operation, std::int32_t destinationFormat, Bytes destination, std::int32_t sourceFormat,
                Bytes source, int count, RowProcessor* bound = nullptr, const RGBQUAD* palette = nullptr,
                int paletteCount = 0)
{
  RowRecord record;
  record.destination = Side(destinationFormat, destination.data(), count, palette, paletteCount);
  // Both sides get the same palette and count, so an indexed image composed onto another indexed
  // image shares its colours.
  record.source = Side(sourceFormat, source.data(), count, palette, paletteCount);
  record.count = count;
  RowProcessor local;
  // A caller that passes its own processor can question it after the run, for example about
  // IsConverted or the working format. Without one, a local processor does the work and is
  // dropped.
  RowProcessor& processor = bound ? *bound : local;
  processor.Bind(&operation, record);
  // The destination vector was taken by value, so the row blends into this function's own copy and
  // the literals in the case tables stay as they are.
  processor.Run(record);
  return destination;
}

// Runs a row function of a table directly.
void RunRow(RowFunction row, std::int32_t destinationFormat, std::uint8_t* destination, std::int32_t sourceFormat,
            const std::uint8_t* source, int count)
{
  // The operation is default-constructed whichever table the row came from. The operator under
  // test is therefore fixed by the row function alone, and a row that read the operator from this
  // object would fail the tests for the others.
  CompositeOperation operation;
  RowRecord record;
  record.destination = Side(destinationFormat, destination, count);
  record.source = Side(sourceFormat, const_cast<std::uint8_t*>(source), count);
  record.count = count;
  row(&operation, record);
}

// Every (source alpha, destination alpha) pair.
constexpr std::size_t kPairs = std::size_t{256} * 256;

unsigned Scale(unsigned x)
{
  // Divides by 255 with shifts. For 160 * 220 = 35200 it computes (35200 + 137 + 128) >> 8 = 138.
  // The result can be one below the nearest integer: 48323 / 255 is just above 189.5, yet this
  // gives 189. The alpha test below depends on exactly this rounding.
  return (x + (x >> 8) + 128) >> 8;
}

TEST_F(CompositeOperationTest, PremultipliedOperatorsInBothVariants)
{
  const Bytes source = {40, 80, 120, 160};
  const Bytes destination = {200, 100, 50, 220};
  // With source alpha 160 and destination alpha 220, the scaled product is 138. That gives over
  // 160 + 220 - 138 = 242, in 138, out 160 - 138 = 22 and xor 380 - 276 = 104, while atop keeps
  // 220. For blue, over is 40 + scale(200 * 95) = 40 + 75 = 115. Atop rounds its two terms apart,
  // 35 + 75 = 110, where one rounding of the sum would give 109.
  const struct {
    std::int32_t op;
    Bytes expected;
  } cases[] = {
      {kCompositeOver, {115, 117, 139, 242}},      {kCompositeMultiply, {111, 79, 59, 242}},
      {kCompositeScreen, {209, 149, 146, 242}},    {kCompositeDarken, {115, 111, 66, 242}},
      {kCompositeLighten, {205, 117, 139, 242}},   {kCompositeAtop, {110, 106, 123, 220}},
      {kCompositeIn, {35, 69, 104, 138}},          {kCompositeOut, {5, 11, 16, 22}},
      {kCompositeOverAlias, {115, 117, 139, 242}}, {kCompositeXor, {80, 48, 35, 104}},
  };
  for (const auto& c : cases) {
    for (int variant : {kRowVariantPlain, kRowVariantMmx}) {
      const RowFunction row =
          LookupRowFunction(GetCompositeRowTable(c.op), PF::PremultipliedBgra32, PF::PremultipliedBgra32, variant);
      // A missing row is reported as NoOpRowFunction, not as null. Running it would leave the
      // destination unchanged and fail the comparison, so the variant is skipped.
      if (row == &NoOpRowFunction)
        continue; // no SIMD row for this operator
      Bytes d = destination;
      RunRow(row, PF::PremultipliedBgra32, d.data(), PF::PremultipliedBgra32, source.data(), 1);
      EXPECT_EQ(d, c.expected) << "operator " << c.op << " variant " << variant;
    }
  }
}

TEST_F(CompositeOperationTest, PremultipliedTellingValues)
{
  const Bytes anyDestination = {12, 34, 56, 78};
  const Bytes opaqueDestination = {90, 60, 30, 255};
  const Bytes transparentDestination = {0, 0, 0, 0};
  // These inputs sit at the ends of the alpha range, where a term vanishes or a sum overflows.
  // Over with colour 255 at alpha 128 on opaque white adds 255 + 127 = 382 and must stop at 255.
  // Xor of two pixels with alpha 0 and blue 255 adds 510 and must stop there too.
  const struct {
    std::int32_t op;
    Bytes source, destination, expected;
  } cases[] = {
      // A transparent source leaves the destination, an opaque one replaces it.
      {kCompositeOver, {10, 20, 30, 0}, anyDestination, anyDestination},
      {kCompositeOver, {10, 20, 30, 255}, anyDestination, {10, 20, 30, 255}},
      {kCompositeIn, {10, 20, 30, 200}, transparentDestination, {0, 0, 0, 0}},
      {kCompositeOut, {10, 20, 30, 200}, opaqueDestination, {0, 0, 0, 0}},
      {kCompositeXor, {10, 20, 30, 255}, opaqueDestination, {0, 0, 0, 0}},
      {kCompositeScreen, {0, 0, 0, 0}, anyDestination, anyDestination},
      {kCompositeScreen, anyDestination, transparentDestination, anyDestination},
      {kCompositeAtop, {10, 20, 30, 255}, anyDestination, {3, 6, 9, 78}},
      // Invalid premultiplied pixels (colour above alpha) clamp, never wrap.
      {kCompositeOver, {255, 255, 255, 128}, {255, 255, 255, 255}, {255, 255, 255, 255}},
      {kCompositeXor, {255, 0, 0, 0}, {255, 0, 0, 0}, {255, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    CompositeOperation operation(c.op);
    EXPECT_EQ(Composite(operation, PF::PremultipliedBgra32, c.destination, PF::PremultipliedBgra32, c.source, 1),
              c.expected)
        << "operator " << c.op;
  }
}

TEST_F(CompositeOperationTest, OverMixedPairs)
{
  // Straight sources are weighted by their alpha, premultiplied ones are added as they are. Grey
  // 60 at alpha 51 over 200 gives (60 * 51 + 200 * 204) / 255 = 172. A premultiplied source whose
  // luminance is 149 gives 149 + 200 * 127 / 255 = 249 on Grey8. Onto GreyAlpha16 the result is
  // divided by the merged alpha again, 128 + 100 - 50 = 178, which yields grey 163.
  const struct {
    const char* name;
    std::int32_t destinationFormat, sourceFormat;
    Bytes destination, source, expected;
  } cases[] = {
      {"Bgr24 <- Bgra32 alpha 0", PF::Bgr24, PF::Bgra32, {200, 100, 0}, {1, 2, 3, 0}, {200, 100, 0}},
      {"Bgr24 <- Bgra32 alpha 255", PF::Bgr24, PF::Bgra32, {200, 100, 0}, {1, 2, 3, 255}, {1, 2, 3}},
      {"Bgr24 <- Bgra32 alpha 128", PF::Bgr24, PF::Bgra32, {200, 100, 0}, {100, 200, 50, 128}, {149, 150, 25}},
      {"Bgr24 <- Premultiplied", PF::Bgr24, PF::PremultipliedBgra32, {200, 100, 0}, {50, 100, 25, 128}, {150, 150, 25}},
      {"Bgr24 <- Premultiplied alpha 0",
       PF::Bgr24,
       PF::PremultipliedBgra32,
       {200, 100, 0},
       {9, 9, 9, 0},
       {200, 100, 0}},
      {"Bgr24 <- GreyAlpha16", PF::Bgr24, PF::GreyAlpha16, {200, 100, 0}, {60, 51}, {172, 92, 12}},
      {"Bgr24 <- GreyAlpha16 opaque", PF::Bgr24, PF::GreyAlpha16, {200, 100, 0}, {60, 255}, {60, 60, 60}},
      {"Grey8 <- GreyAlpha16", PF::Grey8, PF::GreyAlpha16, {200}, {60, 51}, {172}},
      {"Grey8 <- Bgra32", PF::Grey8, PF::Bgra32, {200}, {10, 200, 100, 128}, {174}},
      {"Grey8 <- Bgra32 alpha 0", PF::Grey8, PF::Bgra32, {200}, {10, 200, 100, 0}, {200}},
      {"Grey8 <- Bgra32 opaque", PF::Grey8, PF::Bgra32, {200}, {10, 200, 100, 255}, {149}},
      {"Grey8 <- Premultiplied", PF::Grey8, PF::PremultipliedBgra32, {200}, {10, 200, 100, 128}, {249}},
      {"Grey8 <- Premultiplied clamps", PF::Grey8, PF::PremultipliedBgra32, {200}, {255, 255, 255, 128}, {255}},
      {"GreyAlpha16 <- Bgra32", PF::GreyAlpha16, PF::Bgra32, {200, 100}, {10, 200, 100, 128}, {163, 178}},
      {"Premultiplied <- Bgra32",
       PF::PremultipliedBgra32,
       PF::Bgra32,
       {100, 50, 25, 128},
       {200, 100, 0, 64},
       {125, 62, 19, 160}},
      // Straight alpha with the ratio tables: half of blue over red.
      {"Bgra32 <- Bgra32", PF::Bgra32, PF::Bgra32, {0, 0, 255, 255}, {255, 0, 0, 128}, {128, 0, 127, 255}},
      {"Bgra32 <- Bgra32 onto transparent", PF::Bgra32, PF::Bgra32, {9, 9, 9, 0}, {10, 20, 30, 77}, {10, 20, 30, 77}},
      {"Bgra32 <- Bgra32 alpha 0", PF::Bgra32, PF::Bgra32, {9, 8, 7, 6}, {10, 20, 30, 0}, {9, 8, 7, 6}},
  };
  for (const auto& c : cases) {
    for (std::int32_t op : {kCompositeOver, kCompositeOverAlias}) {
      CompositeOperation operation(op);
      RowProcessor processor;
      EXPECT_EQ(Composite(operation, c.destinationFormat, c.destination, c.sourceFormat, c.source, 1, &processor),
                c.expected)
          << c.name << ", operator " << op;
      // These pairs must have a row of their own. The right bytes reached through a working format
      // would still fail here.
      EXPECT_FALSE(processor.IsConverted()) << c.name;
    }
  }
}

TEST_F(CompositeOperationTest, OtherOperatorsOnStraightAndOpaqueRows)
{
  // Multiply onto an opaque pixel scales the source by its alpha first: 100 at alpha 128 becomes
  // 50, then (50 * 200 + 200 * 127) / 255 = 139. The premultiplied case starts at that 50 and must
  // agree. In returns 99 for 100, because 100 is stored as 50 and 50 * 255 / 128 is cut to 99.
  const struct {
    std::int32_t op, destinationFormat, sourceFormat;
    Bytes destination, source, expected;
  } cases[] = {
      {kCompositeMultiply, PF::Bgr24, PF::Bgra32, {200, 100, 0}, {100, 200, 50, 128}, {139, 89, 0}},
      {kCompositeMultiply, PF::Bgr24, PF::PremultipliedBgra32, {200, 100, 0}, {50, 100, 25, 128}, {139, 89, 0}},
      {kCompositeDarken, PF::Bgr24, PF::Bgra32, {200, 100, 0}, {100, 200, 50, 255}, {100, 100, 0}},
      {kCompositeLighten, PF::Bgr24, PF::Bgra32, {200, 100, 0}, {100, 200, 50, 255}, {200, 200, 50}},
      {kCompositeScreen, PF::Bgra32, PF::Bgra32, {200, 100, 0, 255}, {100, 200, 50, 128}, {211, 161, 25, 255}},
      {kCompositeXor, PF::Bgra32, PF::Bgra32, {200, 100, 0, 255}, {100, 200, 50, 255}, {0, 0, 0, 0}},
      // In keeps the source where the destination is: straight colour back.
      {kCompositeIn, PF::Bgra32, PF::Bgra32, {200, 100, 0, 255}, {100, 200, 50, 128}, {99, 199, 49, 128}},
  };
  for (const auto& c : cases) {
    CompositeOperation operation(c.op);
    RowProcessor processor;
    EXPECT_EQ(Composite(operation, c.destinationFormat, c.destination, c.sourceFormat, c.source, 1, &processor),
              c.expected)
        << "operator " << c.op << " onto " << c.destinationFormat;
    EXPECT_FALSE(processor.IsConverted());
  }
}

TEST_F(CompositeOperationTest, StraightOverWithoutTablesTakesThePremultipliedDetour)
{
  // Takes the lookup tables away, so straight over has to find its result without them. The first
  // expected value is the same as with the tables: {128, 0, 127, 255}.
  ShutdownImagingLibrary();
  ASSERT_EQ(GetProductTable(), nullptr);
  CompositeOperation over;
  EXPECT_EQ(Composite(over, PF::Bgra32, {0, 0, 255, 255}, PF::Bgra32, {255, 0, 0, 128}, 1), (Bytes{128, 0, 127, 255}));
  EXPECT_EQ(Composite(over, PF::Bgra32, {9, 9, 9, 0}, PF::Bgra32, {200, 100, 50, 255}, 1), (Bytes{200, 100, 50, 255}));
}

TEST_F(CompositeOperationTest, PairsWithoutRowsGoThroughWorkingFormats)
{
  // Opaque sources over the same format are copies.
  {
    CompositeOperation over;
    RowProcessor processor;
    // The same processor is bound three times in this block, to a different format each time, so
    // each Bind must replace the choice made by the one before.
    EXPECT_EQ(Composite(over, PF::Grey8, {1, 2, 3}, PF::Grey8, {7, 8, 9}, 3, &processor), (Bytes{7, 8, 9}));
    EXPECT_FALSE(processor.IsConverted());
    EXPECT_EQ(Composite(over, PF::Bgr24, {1, 2, 3}, PF::Bgr24, {7, 8, 9}, 1, &processor), (Bytes{7, 8, 9}));
    EXPECT_FALSE(processor.IsConverted());
    EXPECT_EQ(Composite(over, PF::Indexed8, {1, 2}, PF::Indexed8, {5, 6}, 2, &processor), (Bytes{5, 6}));
    EXPECT_FALSE(processor.IsConverted());
  }
  // Multiply has no row without alpha: Grey8 onto Grey8 runs through
  // opaque Bgra32 and comes back by luminance.
  {
    CompositeOperation multiply(kCompositeMultiply);
    RowProcessor processor;
    // 200 * 100 / 255 is 78.4, stored as 78, and 255 * 0 gives 0.
    EXPECT_EQ(Composite(multiply, PF::Grey8, {200, 255}, PF::Grey8, {100, 0}, 2, &processor), (Bytes{78, 0}));
    EXPECT_TRUE(processor.IsConverted());
    EXPECT_EQ(processor.GetWorkingFormat(), PF::Bgra32);
  }
  // Over of a grey source onto a palette image works in Bgr24.
  {
    RGBQUAD palette[3] = {{0, 0, 0, 0}, {128, 128, 128, 0}, {255, 255, 255, 0}};
    CompositeOperation over;
    RowProcessor processor;
    // The opaque grey replaces the palette colour, and the result is mapped back to the nearest
    // entry: 255 is entry 2, and 120 lies closest to 128, entry 1.
    EXPECT_EQ(Composite(over, PF::Indexed8, {0, 2}, PF::Grey8, {255, 120}, 2, &processor, palette, 3), (Bytes{2, 1}));
    EXPECT_TRUE(processor.IsConverted());
    EXPECT_EQ(processor.GetWorkingFormat(), PF::Bgr24);
  }
  // An operator outside 0..9 binds to the no-op and changes nothing.
  {
    CompositeOperation unknown(10);
    RowProcessor processor;
    EXPECT_EQ(GetCompositeRowTable(10), nullptr);
    EXPECT_EQ(Composite(unknown, PF::Bgra32, {1, 2, 3, 4}, PF::Bgra32, {9, 9, 9, 255}, 1, &processor),
              (Bytes{1, 2, 3, 4}));
    EXPECT_TRUE(processor.IsNoOpBound());
  }
}

TEST_F(CompositeOperationTest, CloneKeepsTheOperator)
{
  CompositeOperation atop(kCompositeAtop);
  const std::unique_ptr<RowOperation> copy = atop.Clone();
  ASSERT_EQ(copy->GetKind(), RowOperation::kComposite);
  EXPECT_EQ(static_cast<CompositeOperation&>(*copy).compositeOperator, kCompositeAtop);
  // Both operator numbers share one table, so a row added for over serves the alias as well.
  EXPECT_EQ(GetCompositeRowTable(kCompositeOverAlias), GetCompositeRowTable(kCompositeOver));
}

// Every (source alpha, destination alpha) pair with random colours, once
// with valid premultiplied colour and once with any bytes, at every start
// offset and tail length the four-pixel SIMD loop can meet.
TEST_F(CompositeOperationTest, SimdRowsEqualThePlainRows)
{
  // The fixed seed gives the same bytes on each run with one standard library, so a mismatch can
  // be reproduced.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  for (bool valid : {true, false}) {
    Bytes source(kPairs * 4), destination(kPairs * 4);
    for (int i = 0; i < 65536; ++i) {
      const int sA = i & 255, dA = i >> 8;
      for (int ch = 0; ch < 3; ++ch) {
        // In the valid pass the colour is scaled by the pixel's own alpha and cannot exceed it:
        // byte 200 at alpha 51 becomes 40. The other pass lets colour exceed alpha, which makes
        // sums overflow and shows whether both variants clamp alike.
        source[i * 4 + ch] = static_cast<std::uint8_t>(valid ? byte(random) * sA / 255 : byte(random));
        destination[i * 4 + ch] = static_cast<std::uint8_t>(valid ? byte(random) * dA / 255 : byte(random));
      }
      source[i * 4 + 3] = static_cast<std::uint8_t>(sA);
      destination[i * 4 + 3] = static_cast<std::uint8_t>(dA);
    }
    for (std::int32_t op :
         {kCompositeOver, kCompositeAtop, kCompositeIn, kCompositeOut, kCompositeOverAlias, kCompositeXor}) {
      const RowFunctionEntry* table = GetCompositeRowTable(op);
      const RowFunction plain = LookupRowFunction(table, PF::PremultipliedBgra32, PF::PremultipliedBgra32, 0);
      const RowFunction simd = LookupRowFunction(table, PF::PremultipliedBgra32, PF::PremultipliedBgra32, 1);
      ASSERT_NE(simd, &NoOpRowFunction) << op;
      // Without these two checks the comparison could pass by running the same function twice.
      ASSERT_NE(simd, plain) << op;

      Bytes byPlain = destination, bySimd = destination;
      RunRow(plain, PF::PremultipliedBgra32, byPlain.data(), PF::PremultipliedBgra32, source.data(), 65536);
      RunRow(simd, PF::PremultipliedBgra32, bySimd.data(), PF::PremultipliedBgra32, source.data(), 65536);
      EXPECT_EQ(byPlain, bySimd) << "operator " << op << (valid ? " valid" : " any bytes");

      // Source reads start at the alpha byte of pixel 777, and destination writes one byte past a
      // pixel start, so the rows meet unaligned addresses and bytes in shifted channel positions.
      // Only equality of the two variants is asked for here.
      constexpr std::size_t kOddStart = std::size_t{4} * 777 + 3; // not a pixel boundary either
      for (std::size_t offset = 0; offset < 4; ++offset) {
        for (int count = 1; count <= 9; ++count) {
          Bytes a = destination, b = destination;
          RunRow(plain, PF::PremultipliedBgra32, a.data() + offset * 4 + 1, PF::PremultipliedBgra32,
                 source.data() + kOddStart, count);
          RunRow(simd, PF::PremultipliedBgra32, b.data() + offset * 4 + 1, PF::PremultipliedBgra32,
                 source.data() + kOddStart, count);
          // The whole buffers are compared, not just the count pixels, so a SIMD row that writes
          // before its start or past its tail fails as well.
          EXPECT_EQ(a, b) << "operator " << op << " offset " << offset << " count " << count;
        }
      }
    }
  }
}

// The alpha of over is sA + dA - scale(sA × dA) in both variants, including
// the pairs where applying the colour formula to alpha would be one off.
TEST_F(CompositeOperationTest, OverAlphaIsTheSameWhicheverVariantRuns)
{
  Bytes source(kPairs * 4, 0), destination(kPairs * 4, 0);
  for (int i = 0; i < 65536; ++i) {
    source[i * 4 + 3] = static_cast<std::uint8_t>(i & 255);
    destination[i * 4 + 3] = static_cast<std::uint8_t>(i >> 8);
  }
  int colourFormulaWouldDiffer = 0;
  for (int variant : {kRowVariantPlain, kRowVariantMmx}) {
    Bytes d = destination;
    RunRow(LookupRowFunction(GetCompositeRowTable(kCompositeOver), PF::PremultipliedBgra32, PF::PremultipliedBgra32,
                             variant),
           PF::PremultipliedBgra32, d.data(), PF::PremultipliedBgra32, source.data(), 65536);
    for (int i = 0; i < 65536; ++i) {
      const unsigned sA = i & 255, dA = i >> 8;
      ASSERT_EQ(d[i * 4 + 3], sA + dA - Scale(sA * dA)) << "sA " << sA << " dA " << dA << " variant " << variant;
      // The plain pass alone counts, so each pair is counted once. For sA 253 and dA 191 the
      // colour formula gives 253 + scale(191 * 2) = 254, while the alpha formula gives 253 + 191 -
      // scale(48323) = 255.
      if (variant == kRowVariantPlain && sA + Scale(dA * (255 - sA)) != sA + dA - Scale(sA * dA))
        ++colourFormulaWouldDiffer;
    }
  }
  // Pins the number of pairs that tell the two formulas apart. If it were 0, the loop above could
  // not notice a row that used the colour formula for alpha.
  EXPECT_EQ(colourFormulaWouldDiffer, 48);
}

} // namespace
