/*
 * Checks the in-place channel operations (premultiply, unpremultiply, fill, gather, channel
 * insert) by running them over small rows in memory and comparing the bytes left behind. Most
 * tests build a record with InPlace and hand it to RunInPlace, which binds an operation to the
 * row's format and runs it; the others call the row functions or FillPattern directly. Expected
 * bytes are either written out by hand or recomputed from a simple rule, such as Scale for alpha
 * products. Many buffers are longer than the pixels asked for, so a write outside them shows up as
 * a changed guard byte.
 */
#include "imaging/pixel/ChannelRows.h"

#include "imaging/pixel/ProcessorVariant.h"
#include "imaging/pixel/SampleHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Fills in the destination side only; tests that read a second row set record.source themselves
// afterwards. The record keeps the raw row pointer, so the buffer must outlive it and must not be
// reallocated before the run.
RowRecord InPlace(std::int32_t format, std::uint8_t* row, int count, int x = 0)
{
  RowRecord record;
  record.destination.format = format;
  record.destination.row = row;
  record.destination.x = x;
  record.count = count;
  return record;
}

// Runs the operation once over the row through a processor, as the image
// operations do.
void RunInPlace(RowOperation& operation, const RowRecord& record, int request = kRowVariantPreferMmx)
{
  RowProcessor processor(&operation, record, request);
  // Both checks come before Run, so a missing row or a detour through another format is reported
  // as such and not as wrong pixels. A failed ASSERT leaves only this helper; the calling test
  // goes on to its own comparisons.
  ASSERT_FALSE(processor.IsNoOpBound()) << "format " << record.destination.format;
  ASSERT_FALSE(processor.IsConverted()) << "format " << record.destination.format;
  processor.Run(record);
}

// Wrapping the list in a call keeps its commas inside parentheses, which the EXPECT_EQ macro needs
// to see one argument. Values are cut to their low eight bits.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values)
{
  std::vector<std::uint8_t> bytes;
  for (int v : values)
    bytes.push_back(static_cast<std::uint8_t>(v));
  return bytes;
}

// x / 255 rounded, as the alpha rows compute it.
unsigned Scale(unsigned x)
{
  // For colour 200 at alpha 128, x is 25600, the sum is 25600 + 100 + 128 = 25828, and the shift
  // gives 100.
  return (x + (x >> 8) + 128) >> 8;
}

// The round trip is lossy. At alpha 128 blue goes 200 to 100, and back to 100 * 255 / 128 = 199
// because the division truncates. The clear pixel has lost its colour for good, while the opaque
// one returns exactly.
TEST(ChannelRowsTest, PremultiplyAndUnpremultiplyBgra)
{
  std::vector<std::uint8_t> row = Bytes({200, 100, 50, 0, 200, 100, 50, 128, 200, 100, 50, 255});
  PremultiplyOperation premultiply;
  RunInPlace(premultiply, InPlace(PixelFormat::Bgra32, row.data(), 3));
  EXPECT_EQ(row, Bytes({0, 0, 0, 0, 100, 50, 25, 128, 200, 100, 50, 255}));

  UnpremultiplyOperation unpremultiply;
  RunInPlace(unpremultiply, InPlace(PixelFormat::Bgra32, row.data(), 3));
  EXPECT_EQ(row, Bytes({0, 0, 0, 0, 199, 99, 49, 128, 200, 100, 50, 255}));

  // Premultiplied rows are taken as straight colour, once more.
  row = Bytes({200, 100, 50, 128});
  RunInPlace(premultiply, InPlace(PixelFormat::PremultipliedBgra32, row.data(), 1));
  EXPECT_EQ(row, Bytes({100, 50, 25, 128}));
  RunInPlace(unpremultiply, InPlace(PixelFormat::PremultipliedBgra32, row.data(), 1));
  EXPECT_EQ(row, Bytes({199, 99, 49, 128}));
}

TEST(ChannelRowsTest, PremultiplyMatchesTheRuleForEveryColourAndAlpha)
{
  // Opaque pixels stay, clear pixels lose their colour, the rest are scaled;
  // unpremultiplying reads the truncating table.
  std::vector<std::uint8_t> row(256 * 256 * 4);
  // One pixel for each pair of alpha and c. The three colour bytes are different one-to-one
  // mappings of c, so each channel meets all 256 values at every alpha, and swapped channels would
  // not go unnoticed.
  for (int a = 0; a < 256; ++a) {
    for (int c = 0; c < 256; ++c) {
      std::uint8_t* p = &row[(a * 256 + c) * 4];
      p[0] = static_cast<std::uint8_t>(c);
      p[1] = static_cast<std::uint8_t>(255 - c);
      p[2] = static_cast<std::uint8_t>(c ^ 0x5A);
      p[3] = static_cast<std::uint8_t>(a);
    }
  }
  std::vector<std::uint8_t> premultiplied = row;
  PremultiplyBgraPixels(premultiplied.data(), 256 * 256);
  std::vector<std::uint8_t> straight = premultiplied;
  UnpremultiplyBgraPixels(straight.data(), 256 * 256);
  for (int i = 0; i < 256 * 256 * 4; ++i) {
    // Pixels are four bytes with alpha last, so setting the two low bits of a byte index gives the
    // alpha byte of the same pixel.
    const unsigned a = row[i | 3];
    const unsigned c = row[i];
    const unsigned expected = (i % 4 == 3) ? a : a == 255 ? c : a == 0 ? 0 : Scale(c * a);
    ASSERT_EQ(premultiplied[i], expected) << "c " << c << " a " << a;
    // The way back starts from the premultiplied value, not from c, so the rounding loss is part
    // of what is expected.
    const unsigned back = (i % 4 == 3) ? a : a == 0 ? 0 : a == 255 ? expected : std::min(255u, expected * 255 / a);
    ASSERT_EQ(straight[i], back) << "c " << c << " a " << a;
  }
}

// The grey byte comes first, alpha second. Grey 1 at alpha 1 rounds down to 0, as (1 + 0 + 128) >>
// 8 is 0. On the way back, grey 200 at alpha 128 would be 398 and is held at 255; such a pair is
// brighter than its alpha allows.
TEST(ChannelRowsTest, GreyAlphaPremultiplyAndUnpremultiply)
{
  std::vector<std::uint8_t> row = Bytes({200, 128, 200, 0, 200, 255, 1, 1});
  PremultiplyOperation premultiply;
  RunInPlace(premultiply, InPlace(PixelFormat::GreyAlpha16, row.data(), 4));
  EXPECT_EQ(row, Bytes({100, 128, 0, 0, 200, 255, 0, 1}));

  row = Bytes({64, 128, 127, 128, 200, 128, 9, 0, 1, 1});
  UnpremultiplyOperation unpremultiply;
  RunInPlace(unpremultiply, InPlace(PixelFormat::GreyAlpha16, row.data(), 5));
  EXPECT_EQ(row, Bytes({127, 128, 253, 128, 255, 128, 0, 0, 255, 1}));
}

TEST(ChannelRowsTest, FormatsWithoutAlphaBindDirectlyAndStayUnchanged)
{
  // A row that does nothing is still a row: the processor must not take it
  // for a missing one and detour through a working format.
  for (std::int32_t format : {PixelFormat::Grey8, PixelFormat::Bgr24}) {
    // Two pixels take two of these bytes for Grey8 and all six for Bgr24.
    std::vector<std::uint8_t> row = Bytes({10, 20, 30, 40, 50, 60});
    PremultiplyOperation premultiply;
    RunInPlace(premultiply, InPlace(format, row.data(), 2));
    UnpremultiplyOperation unpremultiply;
    RunInPlace(unpremultiply, InPlace(format, row.data(), 2));
    EXPECT_EQ(row, Bytes({10, 20, 30, 40, 50, 60}));
  }
}

// A palette index of -1 makes the fill look the colour up in the palette; an index given
// explicitly wins over the colour, as in the third case, where black with index 1 sets bits. That
// case also crosses bytes: from x 6, 11 pixels are two bits, then eight, then one, giving 03 FF
// 80.
TEST(ChannelRowsTest, FillIndexedRowsChangeOnlyTheirPixels)
{
  const RGBQUAD blackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  const struct {
    std::int32_t format;
    std::uint32_t color;
    int paletteIndex;
    int x, count;
    std::uint8_t before;
    std::vector<std::uint8_t> after;
  } cases[] = {
      // Indexed1 at x 3, 2 pixels: bits 4 and 3 of the first byte only.
      {PixelFormat::Indexed1, 0xFFFFFF, -1, 3, 2, 0x00, {0x18, 0x00, 0x00}},
      {PixelFormat::Indexed1, 0x000000, -1, 3, 2, 0xFF, {0xE7, 0xFF, 0xFF}},
      {PixelFormat::Indexed1, 0x000000, 1, 6, 11, 0x00, {0x03, 0xFF, 0x80}},
      // Indexed4 from an odd x starts with the low nibble.
      {PixelFormat::Indexed4, 0, 0xA, 1, 4, 0x00, {0x0A, 0xAA, 0xA0}},
      {PixelFormat::Indexed4, 0, 0x1F, 0, 1, 0x55, {0xF5, 0x55, 0x55}}, // only the low 4 bits
      {PixelFormat::Indexed8, 0xFFFFFF, -1, 0, 2, 0x55, {0x01, 0x01, 0x55}},
      {PixelFormat::IndexedAlpha16, 0x80FFFFFF, -1, 0, 1, 0x55, {0x01, 0x80, 0x55}},
  };
  for (const auto& c : cases) {
    // The whole three-byte row is compared, so neighbouring bits, nibbles and bytes that the fill
    // must preserve are checked too.
    std::vector<std::uint8_t> row(3, c.before);
    RowRecord record = InPlace(c.format, row.data(), c.count, c.x);
    record.destination.palette = blackWhite;
    record.destination.paletteCount = 2;
    FillOperation fill(c.color, c.paletteIndex);
    RunInPlace(fill, record);
    EXPECT_EQ(row, c.after) << "format " << c.format << " x " << c.x;
  }

  // Without a palette the search gives -1; the alpha byte keeps the colour's
  // alpha instead of borrowing from it.
  std::vector<std::uint8_t> row(4, 0);
  // Index -1 stored in a byte is 0xFF, and the alpha byte beside it stays 0x80.
  FillOperation fill(0x80FFFFFF);
  RunInPlace(fill, InPlace(PixelFormat::IndexedAlpha16, row.data(), 2));
  EXPECT_EQ(row, Bytes({0xFF, 0x80, 0xFF, 0x80}));
}

// Pure red gives grey 76 and pure green 150, the usual luma weights. For the premultiplied format
// the colour is scaled by its own alpha first: 0x80C86432 has blue 200, green 100 and red 50 at
// alpha 128, so 100, 50, 25 are stored, and alpha 0 stores four zeros.
TEST(ChannelRowsTest, FillColourRows)
{
  const struct {
    std::int32_t format;
    std::uint32_t color; // R bits 0-7, G 8-15, B 16-23, alpha 24-31
    std::vector<std::uint8_t> pixel;
  } cases[] = {
      {PixelFormat::Grey8, 0x000000FF, {76}},
      {PixelFormat::Grey8, 0x00FFFFFF, {255}},
      {PixelFormat::GreyAlpha16, 0x4000FF00, {150, 0x40}},
      {PixelFormat::Bgr24, 0xFF302010, {0x30, 0x20, 0x10}},
      {PixelFormat::Bgra32, 0x80302010, {0x30, 0x20, 0x10, 0x80}},
      {PixelFormat::PremultipliedBgra32, 0x00FFFFFF, {0, 0, 0, 0}},
      {PixelFormat::PremultipliedBgra32, 0x80C86432, {100, 50, 25, 0x80}},
  };
  for (const auto& c : cases) {
    const int size = static_cast<int>(c.pixel.size());
    for (int count : {1, 3, 4, 5, 9}) {
      // One pixel more than is filled, left at 0xEE to catch a write past the end.
      std::vector<std::uint8_t> row(static_cast<std::size_t>((count + 1) * size), 0xEE);
      FillOperation fill(c.color);
      RunInPlace(fill, InPlace(c.format, row.data(), count));
      for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(std::equal(c.pixel.begin(), c.pixel.end(), row.begin() + i * size))
            << "format " << c.format << " pixel " << i;
      }
      for (int i = count * size; i < (count + 1) * size; ++i)
        EXPECT_EQ(row[static_cast<std::size_t>(i)], 0xEE) << "format " << c.format << " past the row";
    }
  }
}

TEST(ChannelRowsTest, Bgr24FillFollowsAColourChangedBetweenRows)
{
  // The SIMD row keeps its pattern for the colour it was made for: a colour
  // set between two rows must reach the second.
  FillOperation fill(0xFF302010);
  // The same operation object is used for all three rows, since a new one would have no old
  // pattern to keep. The last pass returns to the first colour.
  for (const std::uint32_t color : {0xFF302010u, 0xFFA0B0C0u, 0xFF302010u}) {
    fill.color = color;
    alignas(16) std::uint8_t row[3 * 40 + 1];
    std::memset(row, 0xEE, sizeof row);
    // Starting one byte into a 16-byte aligned array puts the row off alignment, and the byte
    // before it serves as a guard.
    RunInPlace(fill, InPlace(PixelFormat::Bgr24, row + 1, 40), kRowVariantPreferMmx);
    std::uint8_t expected[3 * 40 + 1];
    expected[0] = 0xEE;
    // The plain row supplies the expected bytes, so this compares the two implementations.
    FillRowBgr24(expected + 1, color, 40);
    EXPECT_EQ(0, std::memcmp(row, expected, sizeof row)) << std::hex << color;
  }
}

TEST(ChannelRowsTest, FillUsesThePaletteCacheItIsGiven)
{
  // (255, 0, 0) and (250, 2, 3) share their RGB565 code, so through the cache
  // the second colour takes the first one's index although entry 1 is exact.
  const RGBQUAD palette[2] = {{0, 0, 255, 0}, {3, 2, 250, 0}};
  PaletteIndexCache cache;
  RegisterPaletteCache(&cache, palette, 2);
  // 9 is not a palette index, so the first check fails if nothing is written.
  std::uint8_t pixel = 9;
  RowRecord record = InPlace(PixelFormat::Indexed8, &pixel, 1);
  record.destination.palette = palette;
  record.destination.paletteCount = 2;

  FillOperation fill(0x0000FF);
  fill.paletteCache = &cache;
  RunInPlace(fill, record);
  EXPECT_EQ(pixel, 0);
  FillOperation cached(0x0302FA);
  cached.paletteCache = &cache;
  RunInPlace(cached, record);
  EXPECT_EQ(pixel, 0);
  // With no cache set, the search compares against the palette itself and finds the exact entry 1.
  FillOperation direct(0x0302FA);
  RunInPlace(direct, record);
  EXPECT_EQ(pixel, 1);

  // A clone keeps colour and cache but looks the index up again.
  FillOperation fixed(0x0302FA, 0);
  fixed.paletteCache = &cache;
  auto clone = fixed.Clone();
  auto* clonedFill = static_cast<FillOperation*>(clone.get());
  EXPECT_EQ(clonedFill->GetKind(), RowOperation::kFill);
  EXPECT_EQ(clonedFill->color, 0x0302FAu);
  EXPECT_EQ(clonedFill->paletteIndex, -1);
  EXPECT_EQ(clonedFill->paletteCache, &cache);
}

TEST(ChannelRowsTest, SimdBgr24FillWritesThePlainBytes)
{
  // Every count up to a few blocks, from every position within a 16-byte
  // line, with a guard either side.
  std::mt19937 random(7);
  alignas(64) std::uint8_t plain[512];
  alignas(64) std::uint8_t simd[512];
  for (int offset = 0; offset < 16; ++offset) {
    for (int count = 0; count <= 100; ++count) {
      const std::uint32_t color = random();
      std::memset(plain, 0xA5, sizeof plain);
      std::memset(simd, 0xA5, sizeof simd);
      FillRowBgr24(plain + offset, color, count);
      FillRowBgr24Aligned(simd + offset, color, count);
      // Comparing the full buffers covers the guards on both sides. The largest case ends at byte
      // 15 + 300 = 315, well inside 512.
      ASSERT_EQ(0, std::memcmp(plain, simd, sizeof plain)) << "offset " << offset << " count " << count;
      for (int i = 0; i < count; ++i) {
        ASSERT_EQ(plain[offset + i * 3], (color >> 16) & 0xFF);
        ASSERT_EQ(plain[offset + i * 3 + 2], color & 0xFF);
      }
      ASSERT_EQ(plain[offset + count * 3], 0xA5);
    }
  }
}

// Only the bound functions are compared and Run is not called, so the row is left unfilled.
// Explicit plain and SIMD requests give the two reference functions; the default request must then
// follow whichever mode is in force.
TEST(ChannelRowsTest, FillBindsTheSimdRowOnlyWhenAllowed)
{
  std::uint8_t row[3 * 40];
  const RowRecord record = InPlace(PixelFormat::Bgr24, row, 40);
  FillOperation fill(0x123456);
  RowProcessor plain(&fill, record, kRowVariantPlain);
  RowProcessor simd(&fill, record, kRowVariantMmx);
  EXPECT_NE(plain.GetBoundFunction(), simd.GetBoundFunction());
  {
    ScopedProcessorVariantMode never(kProcessorVariantNever);
    RowProcessor preferred(&fill, record);
    EXPECT_EQ(preferred.GetBoundFunction(), plain.GetBoundFunction());
  }
  {
    ScopedProcessorVariantMode always(kProcessorVariantAlways);
    RowProcessor preferred(&fill, record);
    EXPECT_EQ(preferred.GetBoundFunction(), simd.GetBoundFunction());
  }
  // Only Bgr24 has a SIMD fill.
  EXPECT_EQ(LookupRowFunction(GetFillRowTable(), PixelFormat::Grey8, PixelFormat::None, kRowVariantMmx),
            &NoOpRowFunction);
}

// Destination pixel i takes source pixel index[i], so the table needs at least as many entries as
// the record's count, and its largest entry, 6, sets the source length of seven pixels. For packed
// formats x is the starting bit or nibble. The Grey8 case has x 9 with a six-byte buffer: there
// the row pointer already marks the first pixel and x is not added.
TEST(ChannelRowsTest, GatherPicksSourcePixelsByIndex)
{
  const int index[] = {3, 0, 0, 6, 1};
  IndexGatherOperation gather(index);
  const struct {
    std::int32_t format;
    int x;
    std::vector<std::uint8_t> source, before, after;
  } cases[] = {
      // Source pixels 0..7 of 0b10010010: 1 0 0 1 0 0 1 0; picks 1 1 1 1 0 from bit 6.
      {PixelFormat::Indexed1, 6, {0x92}, {0x00, 0x00}, {0x03, 0xC0}},
      {PixelFormat::Indexed1, 6, {0x92}, {0xFF, 0xFF}, {0xFF, 0xDF}},
      // Nibbles 0..7: 1 2 3 4 5 6 7 8; picks 4 1 1 7 2 from the low nibble.
      {PixelFormat::Indexed4, 1, {0x12, 0x34, 0x56, 0x78}, {0xEE, 0xEE, 0xEE, 0xEE}, {0xE4, 0x11, 0x72, 0xEE}},
      {PixelFormat::Indexed8, 0, {10, 11, 12, 13, 14, 15, 16}, {0, 0, 0, 0, 0, 0}, {13, 10, 10, 16, 11, 0}},
      {PixelFormat::Grey8, 9, {10, 11, 12, 13, 14, 15, 16}, {0, 0, 0, 0, 0, 0}, {13, 10, 10, 16, 11, 0}},
      {PixelFormat::GreyAlpha16,
       0,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
       std::vector<std::uint8_t>(10, 0),
       {6, 7, 0, 1, 0, 1, 12, 13, 2, 3}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> source = c.source, destination = c.before;
    RowRecord record = InPlace(c.format, destination.data(), 5, c.x);
    record.source.format = c.format;
    record.source.row = source.data();
    record.source.x = 3; // not added to the indices
    RunInPlace(gather, record);
    EXPECT_EQ(destination, c.after) << "format " << c.format;
  }

  for (std::int32_t format :
       {PixelFormat::Bgr24, PixelFormat::Bgra32, PixelFormat::PremultipliedBgra32, PixelFormat::IndexedAlpha16}) {
    const int size = PixelFormat::GetBitsPerPixel(format) / 8;
    // The destination has a sixth pixel that no index writes; its first byte is the guard checked
    // below.
    std::vector<std::uint8_t> source(static_cast<std::size_t>(7 * size)),
        destination(static_cast<std::size_t>(6 * size), 0xEE);
    for (std::size_t i = 0; i < source.size(); ++i)
      source[i] = static_cast<std::uint8_t>(i);
    RowRecord record = InPlace(format, destination.data(), 5);
    record.source.format = format;
    record.source.row = source.data();
    RunInPlace(gather, record);
    for (int i = 0; i < 5; ++i) {
      for (int k = 0; k < size; ++k)
        EXPECT_EQ(destination[i * size + k], source[index[i] * size + k]) << "format " << format;
    }
    EXPECT_EQ(destination[5 * size], 0xEE);
  }

  auto clone = gather.Clone();
  // The clone points at the same table, so the caller's array must outlive the clone as well.
  EXPECT_EQ(static_cast<IndexGatherOperation*>(clone.get())->indexTable, index);
}

// A channel the format lacks leaves the row alone, as alpha does for Bgr24 and grey for Bgra32,
// but Grey8 takes the source even when alpha is named. In the first premultiplied case (100, 50,
// 25, 128) becomes straight (199, 99, 49), and with new alpha 1 it scales to (1, 0, 0). Inserting
// blue 1 at alpha 128 stores Scale(128) = 1, and at alpha 0 the whole pixel becomes zero.
TEST(ChannelRowsTest, ChannelInsertWritesOneChannel)
{
  std::vector<std::uint8_t> grey = Bytes({1, 2, 3});
  const struct {
    std::int32_t format;
    std::int32_t channel;
    std::vector<std::uint8_t> before, after;
  } cases[] = {
      {PixelFormat::Bgr24, kChannelAlpha, Bytes({9, 9, 9, 9, 9, 9, 9, 9, 9}), Bytes({9, 9, 9, 9, 9, 9, 9, 9, 9})},
      {PixelFormat::Bgr24, kChannelR, Bytes({9, 9, 9, 9, 9, 9, 9, 9, 9}), Bytes({9, 9, 1, 9, 9, 2, 9, 9, 3})},
      {PixelFormat::Bgra32, kChannelG, std::vector<std::uint8_t>(12, 9), Bytes({9, 1, 9, 9, 9, 2, 9, 9, 9, 3, 9, 9})},
      {PixelFormat::Bgra32, kChannelGrey, std::vector<std::uint8_t>(12, 9), std::vector<std::uint8_t>(12, 9)},
      {PixelFormat::GreyAlpha16, kChannelAlpha, Bytes({9, 9, 9, 9, 9, 9}), Bytes({9, 1, 9, 2, 9, 3})},
      {PixelFormat::GreyAlpha16, kChannelGrey, Bytes({9, 9, 9, 9, 9, 9}), Bytes({1, 9, 2, 9, 3, 9})},
      {PixelFormat::Grey8, kChannelAlpha, Bytes({9, 9, 9}), Bytes({1, 2, 3})},
      // Premultiplied: made straight, written, premultiplied by the new alpha.
      {PixelFormat::PremultipliedBgra32, kChannelAlpha, Bytes({100, 50, 25, 128, 100, 50, 25, 128, 0, 0, 0, 0}),
       Bytes({1, 0, 0, 1, 2, 1, 0, 2, 0, 0, 0, 3})},
      {PixelFormat::PremultipliedBgra32, kChannelB, Bytes({100, 50, 25, 128, 100, 50, 25, 255, 7, 7, 7, 0}),
       Bytes({1, 50, 25, 128, 2, 50, 25, 255, 0, 0, 0, 0})},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> row = c.before;
    RowRecord record = InPlace(c.format, row.data(), 3);
    record.source.format = PixelFormat::Grey8;
    record.source.row = grey.data();
    ChannelInsertOperation insert(1, c.channel);
    RunInPlace(insert, record);
    EXPECT_EQ(row, c.after) << "format " << c.format << " channel " << c.channel;
  }

  ChannelInsertOperation insert(1, kChannelR);
  auto clone = insert.Clone();
  auto* cloned = static_cast<ChannelInsertOperation*>(clone.get());
  EXPECT_EQ(cloned->flag, 1);
  EXPECT_EQ(cloned->channel, kChannelR);
  EXPECT_EQ(cloned->GetKind(), RowOperation::kChannelInsert);
}

// The pattern may be cut off at the end: 7 bytes hold two whole patterns and one byte more, and 1
// is returned, while 6 bytes return 0. A one-byte pattern returns that byte repeated over 32 bits,
// and an empty pattern writes nothing and returns 0.
TEST(ChannelRowsTest, FillPattern)
{
  const std::uint8_t three[3] = {1, 2, 3};
  std::uint8_t buffer[9];
  std::memset(buffer, 0xEE, sizeof buffer);
  EXPECT_EQ(FillPattern(buffer, 7, three, 3), 1u);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 9), Bytes({1, 2, 3, 1, 2, 3, 1, 0xEE, 0xEE}));
  EXPECT_EQ(FillPattern(buffer, 6, three, 3), 0u);

  const std::uint8_t one = 0xAB;
  std::memset(buffer, 0xEE, sizeof buffer);
  EXPECT_EQ(FillPattern(buffer, 5, &one, 1), 0xABABABABu);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 6), Bytes({0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xEE}));
  EXPECT_EQ(FillPattern(buffer, 5, three, 0), 0u);
  EXPECT_EQ(buffer[5], 0xEE);
}

TEST(ChannelRowsTest, AlphaWeightRows)
{
  std::vector<std::uint8_t> pixels(256 * 4);
  for (int i = 0; i < 256; ++i) {
    // The factors 0, 85, 170 and 255 flip different bits, so each channel runs through all 256
    // values in its own order.
    for (int k = 0; k < 4; ++k)
      pixels[static_cast<std::size_t>(i * 4 + k)] = static_cast<std::uint8_t>(i ^ (k * 85));
  }
  std::vector<std::uint8_t> row = pixels;
  // Weight 255 must change nothing in either function, which is why both can run on the same row
  // one after the other.
  ScaleBgraAlphaRow(row.data(), 256, 255);
  EXPECT_EQ(row, pixels);
  ScalePremultipliedBgraRow(row.data(), 256, 255);
  EXPECT_EQ(row, pixels);

  // For straight colour the weight touches alpha only; the premultiplied function scales all four
  // bytes, so weight 0 clears the row.
  ScaleBgraAlphaRow(row.data(), 256, 128);
  for (int i = 0; i < 256 * 4; ++i) {
    const unsigned expected = i % 4 == 3 ? Scale(pixels[i] * 128u) : pixels[i];
    ASSERT_EQ(row[i], expected) << i;
  }
  ScalePremultipliedBgraRow(row.data(), 256, 0);
  EXPECT_EQ(row, std::vector<std::uint8_t>(256 * 4, 0));
  // The previous step zeroed the row, so it is restored before checking that weight 0 clears alpha
  // and keeps the colour.
  row = pixels;
  ScaleBgraAlphaRow(row.data(), 256, 0);
  for (int i = 0; i < 256 * 4; ++i)
    ASSERT_EQ(row[i], i % 4 == 3 ? 0 : pixels[i]);
}

} // namespace
