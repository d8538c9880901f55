/*
 * Checks how an operation's row function is found for a pair of pixel formats and how RowProcessor
 * binds and runs it. If the operation has no row for the caller's pair, the processor tries a
 * working format: it converts source and destination, runs the row there and converts the result
 * back, or binds a no-op when that cannot be done. Recording operations and a small conversion
 * table log these steps in globals, which the fixture resets before each of its tests. Later tests
 * cover ownership of bindings, and the helpers for splitting, inverting and alpha scaling rows.
 */
#include "imaging/pixel/RowOperation.h"

#include "imaging/pixel/ChannelRows.h"
#include "imaging/pixel/ProcessorVariant.h"
#include "platform/base/Allocation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Row functions that only say who ran.
int gRan = 0;
// The lookup test compares the addresses of these three functions. As each stores a different
// value, even a linker that merges identical functions keeps them apart.
void RowA(RowOperation*, const RowRecord&)
{
  gRan = 1;
}
void RowB(RowOperation*, const RowRecord&)
{
  gRan = 2;
}
void RowC(RowOperation*, const RowRecord&)
{
  gRan = 3;
}

// Request 0 takes the plain row, 1 the SIMD row, and 2 the SIMD row if there is one and the mode
// allows it, else the plain row. Other requests, and pairs without a match, yield NoOpRowFunction
// instead of null, so the result can be called without a check.
TEST(RowOperationTest, LookupChoosesByRequestAndLaterEntriesWin)
{
  // The order of the entries matters: the last match before the null entry wins, which is how RowB
  // replaces RowA, and whatever follows the null entry is not seen.
  const RowFunctionEntry table[] = {
      {PixelFormat::Bgr24, PixelFormat::Bgr24, kRowVariantPlain, &RowA},
      {PixelFormat::Bgr24, PixelFormat::Bgr24, kRowVariantPlain, &RowB}, // replaces RowA
      {PixelFormat::Bgra32, PixelFormat::Bgr24, kRowVariantPlain, &RowA},
      {PixelFormat::Bgra32, PixelFormat::Bgr24, kRowVariantMmx, &RowC},
      {PixelFormat::Grey8, PixelFormat::None, kRowVariantMmx, &RowC}, // SIMD only
      {0, 0, 0, nullptr},
      {PixelFormat::Indexed8, PixelFormat::Indexed8, kRowVariantPlain, &RowA}, // past the end
  };
  // Fixes the mode so that the outcome of request 2 does not depend on the processor the test runs
  // on.
  ScopedProcessorVariantMode simd(kProcessorVariantAlways);
  const struct {
    std::int32_t destination, source;
    int request;
    RowFunction expected;
  } cases[] = {
      {PixelFormat::Bgr24, PixelFormat::Bgr24, 0, &RowB},
      {PixelFormat::Bgr24, PixelFormat::Bgr24, 1, &NoOpRowFunction}, // no SIMD entry
      {PixelFormat::Bgr24, PixelFormat::Bgr24, 2, &RowB},            // falls back to plain
      {PixelFormat::Bgra32, PixelFormat::Bgr24, 0, &RowA},
      {PixelFormat::Bgra32, PixelFormat::Bgr24, 1, &RowC},
      {PixelFormat::Bgra32, PixelFormat::Bgr24, 2, &RowC},
      {PixelFormat::Bgra32, PixelFormat::Bgr24, 3, &NoOpRowFunction},
      {PixelFormat::Bgra32, PixelFormat::Bgr24, -1, &NoOpRowFunction},
      {PixelFormat::Grey8, PixelFormat::None, 0, &NoOpRowFunction},
      {PixelFormat::Grey8, PixelFormat::None, 2, &RowC},
      {PixelFormat::Bgr24, PixelFormat::Bgra32, 0, &NoOpRowFunction}, // pairs are ordered
      {PixelFormat::Indexed8, PixelFormat::Indexed8, 0, &NoOpRowFunction},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LookupRowFunction(table, c.destination, c.source, c.request), c.expected)
        << c.destination << "," << c.source << " request " << c.request;
  }
  // A null table counts as an empty one.
  EXPECT_EQ(LookupRowFunction(nullptr, PixelFormat::Bgr24, PixelFormat::Bgr24, 0), &NoOpRowFunction);

  // Without the SIMD rows, request 2 takes the plain row, or nothing.
  ScopedProcessorVariantMode plain(kProcessorVariantNever);
  // The mode decides request 2 alone: the pair with a plain row falls back to RowA, the SIMD-only
  // pair gets the no-op, and request 1 still gets RowC because it names the SIMD row outright.
  EXPECT_EQ(LookupRowFunction(table, PixelFormat::Bgra32, PixelFormat::Bgr24, 2), &RowA);
  EXPECT_EQ(LookupRowFunction(table, PixelFormat::Grey8, PixelFormat::None, 2), &NoOpRowFunction);
  EXPECT_EQ(LookupRowFunction(table, PixelFormat::Bgra32, PixelFormat::Bgr24, 1), &RowC);
}

// A test-local conversion table for the converted path: straightforward rows
// between the formats the tests use, counting how often each direction runs.
struct ConversionCounts {
  int toWorking = 0;
  int fromWorking = 0;
};
// Shared by the conversion rows below, which are plain functions without an object of their own to
// count in. ConvertedRowTest resets it in SetUp.
ConversionCounts gConversions;
// Holds copies of the records in call order, from the three conversions between Bgr24 and the
// other formats; the Bgra32 ones just count. The copied row pointers serve for comparing
// addresses.
std::vector<RowRecord> gConversionRecords;

const RGBQUAD* PaletteOf(const RowSide& side)
{
  return side.palette;
}

// The first argument must be a format conversion operation, not the operation whose row is being
// served; the kind check makes sure of that. The source palette must cover each index in the row,
// as there is no range check.
void Bgr24FromIndexed8(RowOperation* operation, const RowRecord& r)
{
  EXPECT_EQ(operation->GetKind(), RowOperation::kFormatConversion);
  ++gConversions.toWorking;
  gConversionRecords.push_back(r);
  for (int i = 0; i < r.count; ++i) {
    const RGBQUAD& e = PaletteOf(r.source)[r.source.row[i]];
    r.destination.row[i * 3 + 0] = e.rgbBlue;
    r.destination.row[i * 3 + 1] = e.rgbGreen;
    r.destination.row[i * 3 + 2] = e.rgbRed;
  }
}

void Bgr24FromGrey8(RowOperation*, const RowRecord& r)
{
  ++gConversions.toWorking;
  gConversionRecords.push_back(r);
  for (int i = 0; i < r.count; ++i)
    std::memset(r.destination.row + i * 3, r.source.row[i], 3);
}

// Needs the palette of the destination side, so the processor has to pass the caller's palette on
// for the way back. The lookup takes red, green, blue, while the pixel stores blue first, hence
// the offsets 2, 1, 0.
void Indexed8FromBgr24(RowOperation*, const RowRecord& r)
{
  ++gConversions.fromWorking;
  gConversionRecords.push_back(r);
  for (int i = 0; i < r.count; ++i) {
    r.destination.row[i] = static_cast<std::uint8_t>(
        FindNearestPaletteColor(r.source.row[i * 3 + 2], r.source.row[i * 3 + 1], r.source.row[i * 3],
                                r.destination.palette, r.destination.paletteCount, 4, nullptr));
  }
}

// Grey has no alpha, so each pixel is made opaque.
void Bgra32FromGrey8(RowOperation*, const RowRecord& r)
{
  ++gConversions.toWorking;
  for (int i = 0; i < r.count; ++i) {
    std::memset(r.destination.row + i * 4, r.source.row[i], 3);
    r.destination.row[i * 4 + 3] = 255;
  }
}

// Reads the green byte alone, which gives the grey value back as long as the three colour bytes
// are equal, as Bgra32FromGrey8 leaves them.
void Grey8FromBgra32(RowOperation*, const RowRecord& r)
{
  ++gConversions.fromWorking;
  for (int i = 0; i < r.count; ++i)
    r.destination.row[i] = r.source.row[i * 4 + 1];
}

const RowFunctionEntry kTestConversions[] = {
    {PixelFormat::Bgr24, PixelFormat::Indexed8, kRowVariantPlain, &Bgr24FromIndexed8},
    {PixelFormat::Bgr24, PixelFormat::Grey8, kRowVariantPlain, &Bgr24FromGrey8},
    {PixelFormat::Indexed8, PixelFormat::Bgr24, kRowVariantPlain, &Indexed8FromBgr24},
    {PixelFormat::Bgra32, PixelFormat::Grey8, kRowVariantPlain, &Bgra32FromGrey8},
    {PixelFormat::Grey8, PixelFormat::Bgra32, kRowVariantPlain, &Grey8FromBgra32},
    {0, 0, 0, nullptr},
};

// Grey8 takes working rows from Bgr24 but cannot go back to Grey8 from it.
const RowFunctionEntry kOneWayConversions[] = {
    {PixelFormat::Bgr24, PixelFormat::Grey8, kRowVariantPlain, &Bgr24FromGrey8},
    {PixelFormat::Bgr24, PixelFormat::Indexed8, kRowVariantPlain, &Bgr24FromIndexed8},
    {0, 0, 0, nullptr},
};

// An operation with rows for the pairs it is given; it records every pair it
// is asked for and every record its row sees. Its row averages the source
// into the destination byte by byte (rounding up), or with no source
// complements the destination, so a test can tell both rows reached it.
class PairOperation : public RowOperation {
public:
  // The pairs are (destination, source), in the order in which SelectRowFunction is asked. The
  // default kind of 77 differs from kNone, for which no working format is tried.
  explicit PairOperation(std::vector<std::pair<std::int32_t, std::int32_t>> pairs, std::int32_t kind = 77)
      : RowOperation(kind), pairs_(std::move(pairs))
  {
  }
  // The copy gets the same pairs and kind but empty logs, so tests that read asked or seen rely on
  // the processor using the operation itself.
  std::unique_ptr<RowOperation> Clone() const override { return std::make_unique<PairOperation>(pairs_, GetKind()); }
  // Returning null for a pair that is not listed is what sends the processor on to a working
  // format. Each question is logged first, so the log also shows the order of the attempts.
  RowFunction SelectRowFunction(std::int32_t destination, std::int32_t source, int, int flags) const override
  {
    asked.emplace_back(destination, source);
    EXPECT_EQ(flags, 1);
    for (const auto& pair : pairs_) {
      if (pair.first == destination && pair.second == source)
        return &Row;
    }
    return nullptr;
  }

  // A static function, so the log is reached through the operation pointer. The byte count comes
  // from the destination format, so source and destination need the same pixel size; 5 pixels of
  // Bgr24 make 5 * 24 / 8 = 15 bytes.
  static void Row(RowOperation* operation, const RowRecord& r)
  {
    auto* self = static_cast<PairOperation*>(operation);
    self->seen.push_back(r);
    const int bytes = r.count * PixelFormat::GetBitsPerPixel(r.destination.format) / 8;
    for (int i = 0; i < bytes; ++i) {
      // The sum is formed as int, so it cannot overflow a byte: 255 + 255 + 1 = 511, halved to
      // 255.
      r.destination.row[i] = r.source.format == PixelFormat::None
                                 ? static_cast<std::uint8_t>(~r.destination.row[i])
                                 : static_cast<std::uint8_t>((r.destination.row[i] + r.source.row[i] + 1) / 2);
    }
  }

  // Mutable because SelectRowFunction is const.
  mutable std::vector<std::pair<std::int32_t, std::int32_t>> asked;
  std::vector<RowRecord> seen;

private:
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs_;
};

// Puts the test conversion table in place for one test at a time. Entry i of the grey palette is
// the grey level i, so an index survives the way to Bgr24 and back unchanged and the expected
// bytes can be worked out as plain grey values.
class ConvertedRowTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The former table is kept and put back in TearDown; without that, tests outside this fixture
    // would run on the test conversions.
    previous_ = testing_hooks::SetFormatConversionTableOverride(kTestConversions);
    gConversions = {};
    gConversionRecords.clear();
    for (int i = 0; i < 256; ++i)
      greyPalette_[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
  }
  void TearDown() override { testing_hooks::SetFormatConversionTableOverride(previous_); }

  // Position and size differ between the two sides (5, 7, 40, 30 against 2, 3, 20, 10), so
  // mixed-up sides or fields show in the recorded copies. The count is separate from the widths;
  // one test runs 64 pixels with widths of 40 and 20.
  RowRecord Record(std::int32_t destinationFormat, std::uint8_t* destination, std::int32_t sourceFormat,
                   std::uint8_t* source, int count)
  {
    RowRecord r;
    r.destination = {destinationFormat, 256, greyPalette_, destination, 5, 7, 40, 30};
    r.source = {sourceFormat, 0, GreyRampPalette, source, 2, 3, 20, 10};
    r.count = count;
    return r;
  }

  RGBQUAD greyPalette_[256];
  const RowFunctionEntry* previous_ = nullptr;
};

// With a row for the exact pair the processor works on the caller's buffers: (0 + 200 + 1) / 2 =
// 100, (100 + 100 + 1) / 2 = 100 and (255 + 0 + 1) / 2 = 128, and no conversion is counted.
TEST_F(ConvertedRowTest, DirectBindingRunsTheOperationsOwnRow)
{
  PairOperation operation({{PixelFormat::Grey8, PixelFormat::Grey8}});
  std::uint8_t destination[3] = {0, 100, 255};
  std::uint8_t source[3] = {200, 100, 0};
  const RowRecord record = Record(PixelFormat::Grey8, destination, PixelFormat::Grey8, source, 3);
  RowProcessor processor(&operation, record);
  EXPECT_TRUE(processor.IsBound());
  EXPECT_FALSE(processor.IsConverted());
  EXPECT_FALSE(processor.IsNoOpBound());
  EXPECT_EQ(processor.GetBoundOperation(), &operation);
  processor.Run(record);
  EXPECT_EQ(destination[0], 100);
  EXPECT_EQ(destination[1], 100);
  EXPECT_EQ(destination[2], 128);
  EXPECT_EQ(gConversions.toWorking + gConversions.fromWorking, 0);
}

TEST_F(ConvertedRowTest, PairWithoutRowRunsThroughBgr24AndBack)
{
  // Only (Bgr24, Bgr24): an Indexed8 destination over a grey palette and a
  // Grey8 source both become Bgr24, and the result goes back to indices.
  PairOperation operation({{PixelFormat::Bgr24, PixelFormat::Bgr24}});
  std::uint8_t destination[5] = {0, 10, 200, 255, 77};
  std::uint8_t source[5] = {255, 20, 100, 255, 77};
  const RowRecord record = Record(PixelFormat::Indexed8, destination, PixelFormat::Grey8, source, 5);
  RowProcessor processor(&operation, record);
  ASSERT_TRUE(processor.IsConverted());
  EXPECT_EQ(processor.GetWorkingFormat(), PixelFormat::Bgr24);
  EXPECT_FALSE(processor.IsNoOpBound());

  processor.Run(record);
  // Averages rounded up, for instance (10 + 20 + 1) / 2 = 15 and (200 + 100 + 1) / 2 = 150. Over
  // the grey palette these levels are also the indices written back.
  const std::uint8_t expected[5] = {128, 15, 150, 255, 77};
  EXPECT_EQ(0, std::memcmp(destination, expected, 5));
  // Two conversions in, because the row reads the old destination as well as the source, and one
  // back for the result.
  EXPECT_EQ(gConversions.toWorking, 2);
  EXPECT_EQ(gConversions.fromWorking, 1);

  // The row saw working rows in Bgr24 without palettes, at the caller's place.
  ASSERT_EQ(operation.seen.size(), 1u);
  const RowRecord& seen = operation.seen[0];
  EXPECT_EQ(seen.destination.format, PixelFormat::Bgr24);
  EXPECT_EQ(seen.source.format, PixelFormat::Bgr24);
  EXPECT_EQ(seen.destination.palette, nullptr);
  EXPECT_EQ(seen.source.paletteCount, 0);
  EXPECT_EQ(seen.destination.x, 5);
  EXPECT_EQ(seen.destination.y, 7);
  EXPECT_EQ(seen.source.x, 2);
  EXPECT_EQ(seen.destination.width, 40);
  // The row must work on a separate buffer: 5 pixels need 15 bytes in Bgr24 but the caller's row
  // has 5.
  EXPECT_NE(seen.destination.row, destination);

  // Conversions into the working rows start at x 0 and carry the caller's sizes.
  ASSERT_EQ(gConversionRecords.size(), 3u);
  // The source is converted first, then the destination, and the way back comes last, so the three
  // records can be told apart by index.
  const RowRecord& sourceIn = gConversionRecords[0];
  EXPECT_EQ(sourceIn.source.row, source);
  EXPECT_EQ(sourceIn.destination.x, 0);
  // Each working side carries the size of its own caller side: 40 for the destination here, 20 for
  // the source in the record of the way back.
  EXPECT_EQ(sourceIn.destination.width, 40);
  const RowRecord& back = gConversionRecords[2];
  EXPECT_EQ(back.destination.row, destination);
  // The way back needs the caller's palette to find the nearest index.
  EXPECT_EQ(back.destination.palette, greyPalette_);
  EXPECT_EQ(back.source.format, PixelFormat::Bgr24);
  EXPECT_EQ(back.source.width, 20);
  EXPECT_EQ(back.source.x, 0);
}

// Bgr24 has no alpha, so a pair with Bgra32 on one side must not pass through it. The log shows
// exactly two questions, the caller's own pair and then (Bgra32, Bgra32), although the first
// operation also offers a Bgr24 row.
TEST_F(ConvertedRowTest, AlphaOnEitherSideGoesStraightToBgra32)
{
  PairOperation withBgra({{PixelFormat::Bgr24, PixelFormat::Bgr24}, {PixelFormat::Bgra32, PixelFormat::Bgra32}});
  std::uint8_t destination[4 * 2] = {};
  std::uint8_t source[2] = {1, 2};
  const RowRecord record = Record(PixelFormat::Bgra32, destination, PixelFormat::Grey8, source, 2);
  RowProcessor processor(&withBgra, record);
  EXPECT_TRUE(processor.IsConverted());
  EXPECT_EQ(processor.GetWorkingFormat(), PixelFormat::Bgra32);
  const std::vector<std::pair<std::int32_t, std::int32_t>> asked = {{PixelFormat::Bgra32, PixelFormat::Grey8},
                                                                    {PixelFormat::Bgra32, PixelFormat::Bgra32}};
  EXPECT_EQ(withBgra.asked, asked);

  // Without a (Bgra32, Bgra32) row the binding ends on the no-op.
  PairOperation bgrOnly({{PixelFormat::Bgr24, PixelFormat::Bgr24}});
  RowProcessor noOp(&bgrOnly, record);
  // A no-op binding still counts as bound, so IsBound alone does not tell whether a row will do
  // any work; IsNoOpBound does.
  EXPECT_TRUE(noOp.IsBound());
  EXPECT_TRUE(noOp.IsNoOpBound());
  EXPECT_FALSE(noOp.IsConverted());
  EXPECT_EQ(noOp.GetWorkingFormat(), PixelFormat::None);
  EXPECT_EQ(bgrOnly.asked, asked);
  noOp.Run(record);
  EXPECT_TRUE(bgrOnly.seen.empty());
  EXPECT_EQ(gConversions.toWorking, 0);
}

// With no source there is one conversion in and one back. The working record keeps source format
// None, which makes the row complement the destination: 0 becomes 255, 100 becomes 155 and 255
// becomes 0.
TEST_F(ConvertedRowTest, WithoutSourceOnlyTheDestinationIsConverted)
{
  PairOperation operation({{PixelFormat::Bgr24, PixelFormat::None}});
  std::uint8_t destination[3] = {0, 100, 255};
  const RowRecord record = Record(PixelFormat::Indexed8, destination, PixelFormat::None, nullptr, 3);
  RowProcessor processor(&operation, record);
  ASSERT_TRUE(processor.IsConverted());
  processor.Run(record);
  EXPECT_EQ(destination[0], 255);
  EXPECT_EQ(destination[1], 155);
  EXPECT_EQ(destination[2], 0);
  EXPECT_EQ(gConversions.toWorking, 1);
  EXPECT_EQ(gConversions.fromWorking, 1);
  ASSERT_EQ(operation.seen.size(), 1u);
  EXPECT_EQ(operation.seen[0].source.format, PixelFormat::None);
}

// Replaces the table that SetUp installed; TearDown still puts back the one from before SetUp, so
// nothing of this remains. The way back has to be checked while binding, before a row is run.
TEST_F(ConvertedRowTest, WorkingFormatWithoutConversionBackDoesNotBind)
{
  // Grey8 reaches Bgr24 but has no way back: running there would leave the
  // destination untouched by the result, so the processor does not bind.
  testing_hooks::SetFormatConversionTableOverride(kOneWayConversions);
  PairOperation operation({{PixelFormat::Bgr24, PixelFormat::Bgr24}});
  std::uint8_t destination[2] = {1, 2};
  std::uint8_t source[2] = {3, 4};
  const RowRecord record = Record(PixelFormat::Grey8, destination, PixelFormat::Indexed8, source, 2);
  RowProcessor processor(&operation, record);
  EXPECT_TRUE(processor.IsNoOpBound());
  EXPECT_FALSE(processor.IsConverted());
  processor.Run(record);
  EXPECT_EQ(destination[0], 1);
  EXPECT_EQ(destination[1], 2);
}

// For kNone the processor asks for the caller's pair and then stops, ending on the no-op.
TEST_F(ConvertedRowTest, KindNoneBindsAndRunsNothing)
{
  PairOperation operation({}, RowOperation::kNone);
  std::uint8_t destination[1] = {9};
  const RowRecord record = Record(PixelFormat::Indexed8, destination, PixelFormat::None, nullptr, 1);
  RowProcessor processor(&operation, record);
  EXPECT_TRUE(processor.IsBound());
  EXPECT_TRUE(processor.IsNoOpBound());
  EXPECT_FALSE(processor.IsConverted());
  EXPECT_EQ(operation.asked.size(), 1u); // no working format was tried
  processor.Run(record);
  EXPECT_EQ(destination[0], 9);
  EXPECT_EQ(gConversions.toWorking, 0);
}

// Each run averages the source value 30 into what the last run left, so the bytes show which runs
// reached them. Index 0 goes 10, 20, 25, 28, 29, and index 31 misses the short row and stands at
// 25 after the second long one.
TEST_F(ConvertedRowTest, ConvertedRowsReuseTheirWorkingRows)
{
  PairOperation operation({{PixelFormat::Bgr24, PixelFormat::Bgr24}});
  // The buffers hold 64 pixels although the first rows use 32, which leaves room for the longer
  // row further down.
  std::vector<std::uint8_t> destination(64, 10), source(64, 30);
  RowRecord record = Record(PixelFormat::Indexed8, destination.data(), PixelFormat::Grey8, source.data(), 32);
  RowProcessor processor(&operation, record);
  ASSERT_TRUE(processor.IsConverted());
  processor.Run(record);
  EXPECT_EQ(destination[0], 20);

  // Rows no longer than the first allocate nothing: an allocation that would
  // fail is never attempted.
  testing_hooks::FailNextAllocation();
  // Shortening the row must not shrink the working rows, or the return to 32 pixels would have to
  // allocate again.
  record.count = 16;
  processor.Run(record);
  record.count = 32;
  processor.Run(record);
  // ResetAllocationFailure tells whether the armed failure was used up. False means that no
  // allocation was attempted; the call also disarms it before the next stage.
  EXPECT_FALSE(testing_hooks::ResetAllocationFailure());
  EXPECT_EQ(destination[0], 28);
  EXPECT_EQ(destination[31], 25);

  // A longer row grows the working rows; when that fails the row is skipped
  // and left as it was, and the next row tries again.
  testing_hooks::FailNextAllocation();
  record.count = 64;
  processor.Run(record);
  EXPECT_TRUE(testing_hooks::ResetAllocationFailure());
  EXPECT_EQ(destination[0], 28);
  // Index 40 lies beyond the first 32 pixels and still has its initial 10, while index 0 keeps 28:
  // the skipped row wrote nothing at either place.
  EXPECT_EQ(destination[40], 10);
  processor.Run(record);
  // The retry succeeds: (28 + 30 + 1) / 2 = 29, and index 40 gets its first average, (10 + 30 + 1)
  // / 2 = 20.
  EXPECT_EQ(destination[0], 29);
  EXPECT_EQ(destination[40], 20);
}

TEST(RowProcessorTest, ConvertsThroughTheProgramsConversionTable)
{
  // Indexed8 over a two-entry palette and Grey8 meet in Bgr24 and the result
  // goes back to the nearest entry.
  const RGBQUAD palette[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  // This test does not use the ConvertedRowTest fixture, so no override is in force and the real
  // conversions are used.
  PairOperation operation({{PixelFormat::Bgr24, PixelFormat::Bgr24}});
  std::uint8_t destination[3] = {0, 1, 0};
  std::uint8_t source[3] = {255, 255, 0};
  RowRecord record;
  record.destination = {PixelFormat::Indexed8, 2, palette, destination, 0, 0, 3, 1};
  record.source = {PixelFormat::Grey8, 256, GreyRampPalette, source, 0, 0, 3, 1};
  record.count = 3;
  RowProcessor processor(&operation, record);
  ASSERT_TRUE(processor.IsConverted());
  EXPECT_EQ(processor.GetWorkingFormat(), PixelFormat::Bgr24);
  processor.Run(record);
  // 128 lies 128 away from black but 127 from white, so the rounding up in the row decides this
  // pixel.
  EXPECT_EQ(destination[0], 1); // (0 + 255 + 1) / 2 = 128: nearer white
  EXPECT_EQ(destination[1], 1);
  EXPECT_EQ(destination[2], 0);
}

// An operation that hands its row a copy of itself, counting live copies.
int gLiveCopies = 0;
// Its Bind passes a clone to the processor instead of itself, so there are two objects to keep
// apart. Constructor and destructor keep gLiveCopies in step with the objects alive, which shows a
// leaked or doubly released copy.
class AdoptingOperation : public RowOperation {
public:
  explicit AdoptingOperation(int tag) : RowOperation(50), tag(tag) { ++gLiveCopies; }
  ~AdoptingOperation() override { --gLiveCopies; }
  // The raised tag lets a test see which object ran: the original has 10, its clone 11.
  std::unique_ptr<RowOperation> Clone() const override { return std::make_unique<AdoptingOperation>(tag + 1); }
  RowFunction SelectRowFunction(std::int32_t, std::int32_t, int, int) const override { return &Row; }
  // The processor takes ownership of the clone through the unique_ptr and releases it when
  // unbound.
  void Bind(RowProcessor* binding, const RowRecord&, int, int) override { AdoptBinding(binding, Clone(), &Row); }
  // Counts on the object it is called on, then leaves the release of the binding to the base
  // class.
  void Unbind(RowProcessor* binding) override
  {
    ++unbinds;
    RowOperation::Unbind(binding);
  }
  static void Row(RowOperation* operation, const RowRecord&) { gRan = static_cast<AdoptingOperation*>(operation)->tag; }

  int tag;
  int unbinds = 0;
};

TEST(RowProcessorTest, BindingOwnsTheOperationItWasHandedAndUnbindsOnce)
{
  RowRecord record;
  record.destination.format = PixelFormat::Bgr24;
  record.count = 1;
  AdoptingOperation operation(10);
  {
    RowProcessor processor(&operation, record);
    // The original and the clone held by the processor.
    EXPECT_EQ(gLiveCopies, 2);
    EXPECT_NE(processor.GetBoundOperation(), &operation);
    gRan = 0;
    processor.Run(record);
    EXPECT_EQ(gRan, 11);
    processor.Unbind();
    EXPECT_EQ(gLiveCopies, 1);
    EXPECT_FALSE(processor.IsBound());
    EXPECT_EQ(processor.GetOperation(), nullptr);
    gRan = 0;
    processor.Run(record); // unbound: nothing runs
    EXPECT_EQ(gRan, 0);
    processor.Unbind(); // nothing set: nothing happens
    // The count is read from the original, so the processor tells the operation it was given about
    // the unbinding, not the clone it owns.
    EXPECT_EQ(operation.unbinds, 1);

    // The processor is unbound at this point, so the first call releases nothing. The second one
    // releases the first clone before or after taking a new one, leaving two live objects instead
    // of three.
    processor.Bind(&operation, record);
    processor.Bind(&operation, record); // rebinding releases the first binding
    EXPECT_EQ(operation.unbinds, 2);
    EXPECT_EQ(gLiveCopies, 2);
  }
  EXPECT_EQ(operation.unbinds, 3); // the destructor unbinds
  EXPECT_EQ(gLiveCopies, 1);
}

// The head runs up to the next aligned address but not past the length, the body is the largest
// multiple of the block in what is left, and the tail is the rest. Offset 3 with length 60 gives 8
// - 3 = 5, then 48 of the remaining 55, then 7.
TEST(RowHelpersTest, SplitAlignedRun)
{
  // Aligned to 64, more than any alignment in the table, so the offset alone decides how far the
  // next boundary is.
  alignas(64) static std::uint8_t buffer[256];
  const struct {
    std::size_t offset, length, alignment, block;
    std::size_t head, body, tail;
  } cases[] = {
      {0, 100, 8, 24, 0, 96, 4}, // aligned: no head
      {3, 2, 8, 24, 2, 0, 0},    // shorter than the way to the boundary
      {3, 5, 8, 24, 5, 0, 0},    // exactly reaching it
      {3, 60, 8, 24, 5, 48, 7},   {7, 30, 8, 24, 1, 24, 5}, {5, 0, 8, 24, 0, 0, 0},
      {1, 40, 16, 48, 15, 0, 25}, {4, 10, 0, 4, 0, 8, 2}, // alignment 0 counts as aligned
      {4, 10, 8, 0, 4, 0, 6},                             // block 0 gives no body
  };
  for (const auto& c : cases) {
    // 99 is not an expected value in any case, so an output that is left unset makes the check
    // fail.
    std::size_t head = 99, body = 99, tail = 99;
    SplitAlignedRun(&head, &body, &tail, buffer + c.offset, c.length, c.alignment, c.block);
    EXPECT_EQ(head, c.head) << "offset " << c.offset << " length " << c.length;
    EXPECT_EQ(body, c.body) << "offset " << c.offset << " length " << c.length;
    EXPECT_EQ(tail, c.tail) << "offset " << c.offset << " length " << c.length;
  }
}

TEST(RowHelpersTest, InvertBytesComplementsExactlyCountBytes)
{
  // Offsets 0 to 3 and counts 0 to 11 cover each start within a four-byte word, the empty run and
  // lengths with and without leftover bytes. The furthest run ends at 3 + 11 = 14, so at least 6
  // of the 20 bytes lie behind it to reveal a write past the end.
  for (std::size_t offset = 0; offset < 4; ++offset) {
    for (std::size_t count = 0; count <= 11; ++count) {
      std::uint8_t bytes[20];
      for (int i = 0; i < 20; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 37);
      // The returned pointer is one past the last inverted byte, so for count 0 it equals the
      // start.
      std::uint8_t* end = InvertBytes(bytes + offset, count);
      EXPECT_EQ(end, bytes + offset + count);
      for (std::size_t i = 0; i < 20; ++i) {
        const bool inside = i >= offset && i < offset + count;
        const auto original = static_cast<std::uint8_t>(i * 37);
        EXPECT_EQ(bytes[i], inside ? static_cast<std::uint8_t>(~original) : original) << offset << "/" << count;
      }
    }
  }
}

// Premultiplied colour has to shrink together with its alpha, while straight colour stays as it
// is, so the two 32-bit formats need different rows. For the other formats listed the result is
// null, not a no-op as in LookupRowFunction, so a caller must check it before calling.
TEST(RowHelpersTest, AlphaScaleRowsByFormat)
{
  EXPECT_EQ(SelectAlphaScaleRow(PixelFormat::Bgra32), &ScaleBgraAlphaRow);
  EXPECT_EQ(SelectAlphaScaleRow(PixelFormat::PremultipliedBgra32), &ScalePremultipliedBgraRow);
  for (std::int32_t format : {PixelFormat::None, PixelFormat::Grey8, PixelFormat::GreyAlpha16, PixelFormat::Bgr24,
                              PixelFormat::Indexed8, PixelFormat::IndexedAlpha16})
    EXPECT_EQ(SelectAlphaScaleRow(format), nullptr) << format;
}

} // namespace
