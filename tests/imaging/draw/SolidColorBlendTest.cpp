/*
 * Checks blending one colour into pixel rows, first against arithmetic written out in the test and
 * then by comparing faster rows with the plain ones. BlendRow runs a single row function on a copy
 * of a row, and D supplies the rounding the expected values rely on. Coverage rows are tied back
 * to solid rows by working out the one alpha that should give the same bytes. The fill tests also
 * watch the bytes around each run, since a wide store could spill over.
 */
#include "imaging/draw/SolidColorBlend.h"
#include "imaging/pixel/ChannelRows.h"
#include "imaging/pixel/ProcessorVariant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Divides by 255 with rounding, for products of two bytes: 127 gives 0, 128 gives 1, and 255 * 255
// gives 255. For a byte x, D(x * 255) is exactly x.
unsigned D(unsigned v)
{
  return (v + (v >> 8) + 128) >> 8;
}

// The row is taken by value, blended in place and returned, so the caller's bytes stay as they
// were. The pixel count comes from the row's size, so six Bgr24 bytes make two pixels. There is no
// source row because the colour comes from the blend object.
std::vector<std::uint8_t> BlendRow(std::int32_t format, std::uint32_t color, std::vector<std::uint8_t> row, int variant)
{
  SolidColorBlend blend(color);
  RowRecord record;
  record.destination.format = format;
  record.destination.row = row.data();
  record.source.format = PixelFormat::None;
  record.count = static_cast<int>(row.size()) / (PixelFormat::GetBitsPerPixel(format) / 8);
  RowFunction function = LookupRowFunction(GetSolidBlendTable(), format, PixelFormat::None, variant);
  function(&blend, record);
  return row;
}

// The formula, channel by channel, before any un-premultiplying.
TEST(SolidColorBlendTest, EachRowAgainstTheFormula)
{
  const std::uint32_t r = 200, g = 100, b = 30;
  // The weights add up to 256, so the shift brings the sum back to a byte: 31340 >> 8 = 122.
  const unsigned l = (77 * r + 151 * g + 28 * b) >> 8;
  for (unsigned a : {0u, 1u, 64u, 128u, 200u, 254u, 255u}) {
    SCOPED_TRACE(a);
    const std::uint32_t color = r | g << 8 | b << 16 | a << 24;
    const unsigned inv = 255 - a;

    // Grey8.
    const auto grey = BlendRow(PixelFormat::Grey8, color, {0, 77, 255}, kRowVariantPlain);
    for (int i = 0; i < 3; ++i) {
      const unsigned greys[3] = {0, 77, 255};
      const unsigned p = greys[i];
      // With alpha 64 over 77 this is D(122 * 64) + D(77 * 191) = 31 + 58 = 89. Each product is
      // rounded before the sum, so dividing the sum once could differ by one.
      const unsigned expected = a == 0 ? p : a == 255 ? l : D(l * a) + D(p * inv);
      EXPECT_EQ(grey[i], expected);
    }

    // Bgr24.
    const auto bgr = BlendRow(PixelFormat::Bgr24, color, {10, 20, 30, 250, 128, 0}, kRowVariantPlain);
    // The colour word has red in its low byte, while the row stores blue first.
    const unsigned k[3] = {b, g, r};
    const unsigned start[6] = {10, 20, 30, 250, 128, 0};
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(bgr[i], a == 0 ? start[i] : D(k[i % 3] * a) + D(start[i] * inv)) << i;

    // Premultiplied Bgra32: P + d(p (255 - A)), alpha a + A - d(a A).
    const std::uint32_t p = PremultiplyColor(color);
    const unsigned pk[3] = {(p >> 16) & 255, (p >> 8) & 255, p & 255};
    const auto pre = BlendRow(PixelFormat::PremultipliedBgra32, color, {40, 50, 60, 90}, kRowVariantPlain);
    const unsigned preStart[3] = {40, 50, 60};
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(pre[c], a == 0 ? preStart[c] : pk[c] + D(preStart[c] * inv));
    // At alpha 128 this gives 90 + 128 - 45 = 173, and at 255 it reaches exactly 255.
    EXPECT_EQ(pre[3], a == 0 ? 90u : 90 + a - D(90 * a));

    // Bgra32 and GreyAlpha16: the same mix, then un-premultiplied. An opaque
    // destination keeps its colour as mixed.
    const auto bgra = BlendRow(PixelFormat::Bgra32, color, {10, 20, 30, 255}, kRowVariantPlain);
    EXPECT_EQ(bgra[3], 255);
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(bgra[c], a == 0 ? start[c] : D(k[c] * a) + D(start[c] * inv));
    const auto ga = BlendRow(PixelFormat::GreyAlpha16, color, {70, 255}, kRowVariantPlain);
    EXPECT_EQ(ga[0], a == 0 ? 70 : a == 255 ? l : D(l * a) + D(70 * inv));
    EXPECT_EQ(ga[1], 255);
    // A transparent destination takes the colour's alpha.
    const auto clear = BlendRow(PixelFormat::Bgra32, color, {0, 0, 0, 0}, kRowVariantPlain);
    // Only the alpha is compared here; it follows from 0 + a - D(0).
    EXPECT_EQ(clear[3], a);
  }
}

TEST(SolidColorBlendTest, SimdRowsWriteThePlainRowsBytes)
{
  ScopedProcessorVariantMode always(kProcessorVariantAlways);
  // Every destination byte value in every position of a 16-pixel block and
  // the tail, for every alpha and every colour value in every channel.
  std::vector<std::uint8_t> bgr(std::size_t{3} * 259);
  std::vector<std::uint8_t> pre(std::size_t{4} * 259);
  for (std::size_t i = 0; i < bgr.size(); ++i)
    bgr[i] = static_cast<std::uint8_t>(i * 7);
  // Adding i / 4 makes each channel step by 21 from pixel to pixel. That is odd, so 259 pixels
  // take a channel through all 256 values; a step of 20 would reach only 64 of them.
  for (std::size_t i = 0; i < pre.size(); ++i)
    pre[i] = static_cast<std::uint8_t>(i * 5 + i / 4);
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned k = 0; k < 256; ++k) {
      // Each channel is a one-to-one function of k, so one loop takes all three through their full
      // range without trying every combination.
      const std::uint32_t color = k | (255 - k) << 8 | (k ^ 0x55) << 16 | a << 24;
      ASSERT_EQ(BlendRow(PixelFormat::Bgr24, color, bgr, kRowVariantPlain),
                BlendRow(PixelFormat::Bgr24, color, bgr, kRowVariantMmx))
          << a << " " << k;
      ASSERT_EQ(BlendRow(PixelFormat::PremultipliedBgra32, color, pre, kRowVariantPlain),
                BlendRow(PixelFormat::PremultipliedBgra32, color, pre, kRowVariantMmx))
          << a << " " << k;
    }
  }
  // A 200, K 255 over p 255: a single rounded division would give 254.
  const auto white = BlendRow(PixelFormat::Bgr24, 0xC8FFFFFFu, std::vector<std::uint8_t>(48, 255), kRowVariantMmx);
  // The two products round to 200 and 55, which add up to 255.
  EXPECT_EQ(white[0], 255);
}

TEST(SolidColorBlendTest, CoverageRowsMatchTheRowsAtEachAlpha)
{
  for (std::int32_t format : {PixelFormat::Grey8, PixelFormat::Bgr24, PixelFormat::PremultipliedBgra32}) {
    const int bytes = PixelFormat::GetBitsPerPixel(format) / 8;
    std::vector<std::uint8_t> start(static_cast<std::size_t>(bytes) * 8);
    for (std::size_t i = 0; i < start.size(); ++i)
      start[i] = static_cast<std::uint8_t>(i * 37 + 11);
    for (unsigned colorAlpha : {255u, 180u, 3u})
      for (unsigned c : {0u, 1u, 77u, 128u, 254u, 255u})
        for (unsigned opacity : {255u, 128u}) {
          const std::uint32_t color = 0x004080C0u | colorAlpha << 24;
          // Opacity scales the coverage first and the result then scales the colour's alpha, with
          // rounding at both steps. Alpha 180, coverage 77 and opacity 128 give D(77 * 128) = 39,
          // then D(180 * 39) = 28.
          const unsigned effective = D(colorAlpha * (opacity == 255 ? c : D(c * opacity)));
          const auto expected = BlendRow(format, (color & 0xFFFFFFu) | effective << 24, start, kRowVariantPlain);
          std::vector<std::uint8_t> row = start;
          // The same coverage on all eight pixels lets a solid blend at a single alpha predict the
          // whole row.
          const std::vector<std::uint8_t> coverage(8, static_cast<std::uint8_t>(c));
          BlendColorCoverageRow(format, row.data(), color, coverage.data(), opacity, 8);
          EXPECT_EQ(row, expected) << format << " " << colorAlpha << " " << c << " " << opacity;
        }
  }
}

TEST(SolidColorBlendTest, SimdCoverageRowWritesThePlainBytes)
{
  // Runs of every tail length after the four-pixel blocks, starting at an
  // even and an odd pixel as spans inside a row do; the row holds one pixel
  // more than the longest run on either side, and what lies past a run
  // stays.
  for (std::int32_t format : {PixelFormat::PremultipliedBgra32, PixelFormat::Bgr24}) {
    const int bytes = PixelFormat::GetBitsPerPixel(format) / 8;
    std::vector<std::uint8_t> start(static_cast<std::size_t>(bytes) * 269);
    std::vector<std::uint8_t> coverage(269);
    for (std::size_t i = 0; i < start.size(); ++i)
      start[i] = static_cast<std::uint8_t>(i * 13 + i / 3);
    // Every coverage, then fully covered blocks.
    for (std::size_t i = 0; i < coverage.size(); ++i)
      coverage[i] = static_cast<std::uint8_t>(std::min<std::size_t>(i, 255));
    // Steps of 5 still include both ends, 0 and 255.
    for (unsigned colorAlpha = 0; colorAlpha < 256; colorAlpha += 5)
      for (unsigned opacity : {255u, 200u, 1u})
        for (int count : {1, 2, 3, 4, 5, 6, 7, 259, 267})
          for (int at : {0, 1}) {
            const std::uint32_t color = 0x00C08010u | colorAlpha << 24;
            std::vector<std::uint8_t> plain = start;
            std::vector<std::uint8_t> simd = start;
            {
              // Each mode gets its own block, so this one has ended before the next is set.
              ScopedProcessorVariantMode never(kProcessorVariantNever);
              BlendColorCoverageRow(format, plain.data() + at * bytes, color, coverage.data() + at, opacity, count);
            }
            {
              ScopedProcessorVariantMode always(kProcessorVariantAlways);
              BlendColorCoverageRow(format, simd.data() + at * bytes, color, coverage.data() + at, opacity, count);
            }
            ASSERT_EQ(plain, simd) << format << " " << colorAlpha << " " << opacity << " " << count << " " << at;
            const auto end = static_cast<std::size_t>((at + count) * bytes);
            // Equal rows alone would not show both versions writing past the run, so the bytes on
            // either side are also held against the starting row.
            ASSERT_TRUE(std::equal(simd.begin() + end, simd.end(), start.begin() + end)) << format << " " << count;
            ASSERT_TRUE(std::equal(simd.begin(), simd.begin() + at * bytes, start.begin())) << format << " " << count;
          }
  }
}

TEST(SolidColorBlendTest, SimdWordFillWritesThePlainBytesAndNothingBeyond)
{
  // Every start phase against 16 bytes and every tail length of the 32-,
  // 16- and 4-pixel stores; the bytes around the run must stay as they were.
  constexpr std::uint32_t kWord = 0x80FF3366u;
  for (int offset = 0; offset < 16; ++offset)
    for (int count = 0; count <= 80; ++count) {
      // The 32 spare bytes leave room after the longest run at the largest offset, which ends at
      // 15 + 320 = 335 of 352. The filler 0xA5 is not a byte of kWord, so a stray store shows.
      std::vector<std::uint8_t> plain(std::size_t{4} * 80 + 32, 0xA5);
      std::vector<std::uint8_t> simd = plain;
      FillWordsPlain(plain.data() + offset, kWord, count);
      FillWordsSimd(simd.data() + offset, kWord, count);
      ASSERT_EQ(plain, simd) << offset << " " << count;
      // An empty run has no first or last byte, and at offset 0 the second index would fall before
      // the buffer.
      if (count > 0) {
        EXPECT_EQ(plain[offset], 0x66);
        EXPECT_EQ(plain[offset + count * 4 - 1], 0x80);
      }
      EXPECT_EQ(plain[offset + count * 4], 0xA5);
    }
}

TEST(SolidColorBlendTest, SimdTripleFillWritesThePlainBytesAndNothingBeyond)
{
  // Every start phase against 16 bytes and every tail length of the 32-,
  // 16- and 4-pixel stores; the bytes around the run must stay as they were.
  const std::uint8_t pixel[3] = {0x11, 0x22, 0x33};
  std::uint8_t pattern[kTriplePatternBytes];
  MakeTriplePattern(pattern, pixel);
  for (int offset = 0; offset < 16; ++offset)
    for (int count = 0; count <= 80; ++count) {
      std::vector<std::uint8_t> plain(std::size_t{3} * 80 + 32, 0xA5);
      std::vector<std::uint8_t> simd = plain;
      FillTriplesPlain(plain.data() + offset, pattern, count);
      FillTriplesSimd(simd.data() + offset, pattern, count);
      ASSERT_EQ(plain, simd) << offset << " " << count;
      for (int i = 0; i < count * 3; ++i) {
        // Counting from the run's start rather than the buffer's shows that the pattern begins
        // with the pixel's first byte at every offset.
        ASSERT_EQ(plain[offset + i], pixel[i % 3]) << offset << " " << count << " " << i;
      }
      EXPECT_EQ(plain[offset + count * 3], 0xA5);
      if (offset > 0) {
        EXPECT_EQ(plain[offset - 1], 0xA5);
      }
    }
}

TEST(SolidColorBlendTest, OperationBindsByTargetFormat)
{
  SolidColorBlend blend(0x80FFFFFF);
  EXPECT_EQ(blend.GetKind(), RowOperation::kBrush);
  EXPECT_EQ(blend.SelectRowFunction(PixelFormat::Bgr24, PixelFormat::None, kRowVariantPlain, 0), &BlendColorBgr24);
  EXPECT_EQ(blend.SelectRowFunction(PixelFormat::Indexed8, PixelFormat::None, kRowVariantPlain, 0), &NoOpRowFunction)
      << "other formats go through the working formats";
  auto copy = blend.Clone();
  // The cast relies on Clone returning the same type; the colour must come along with its alpha.
  EXPECT_EQ(static_cast<SolidColorBlend&>(*copy).color, 0x80FFFFFFu);
}

} // namespace
