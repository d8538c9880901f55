/*
 * Pins the pixel format lookups, the header classifier, the packed colour arithmetic, the channel
 * selectors and the defaults to literal values. Most tests walk a table of cases, and each test
 * stands alone with no shared state. The header test feeds FromDibHeader from two small builders,
 * HeaderOf for the bitmap header and Ramp for the palette, and then changes one input at a time to
 * find what turns a grey image into an indexed one.
 */
#include "imaging/core/PixelFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(PixelFormat, TableOfSizesChannelsAndBytes)
{
  // In the byte columns 0 is also the answer for a channel the format lacks, such as red in Grey8,
  // so these columns alone do not tell a missing channel from one at byte 0.
  struct Case {
    std::int32_t format;
    int bits, channels;
    bool alpha, indexed, grey;
    int gByte, rByte, aByte;
  } cases[] = {
      {PixelFormat::Grey8, 8, 1, false, false, true, 0, 0, 0},
      {PixelFormat::GreyAlpha16, 16, 2, true, false, true, 0, 0, 1},
      {PixelFormat::Bgr24, 24, 3, false, false, false, 1, 2, 0},
      {PixelFormat::Bgra32, 32, 4, true, false, false, 1, 2, 3},
      {PixelFormat::PremultipliedBgra32, 32, 4, true, false, false, 1, 2, 3},
      {PixelFormat::Indexed1, 1, 3, false, true, false, 0, 0, 0},
      {PixelFormat::Indexed4, 4, 3, false, true, false, 0, 0, 0},
      {PixelFormat::Indexed8, 8, 3, false, true, false, 0, 0, 0},
      {PixelFormat::IndexedAlpha16, 16, 4, true, true, false, 0, 0, 1},
      {PixelFormat::None, 0, 0, false, false, false, 0, 0, 0},
      {9, 0, 0, false, false, false, 0, 0, 0},
      {-7, 0, 0, false, false, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(PixelFormat::GetBitsPerPixel(c.format), c.bits);
    // Starts at -1 so that a call which leaves the count alone for an unknown format fails the
    // comparison with 0.
    int count = -1;
    const std::int32_t* ids = PixelFormat::GetChannels(c.format, &count);
    EXPECT_EQ(count, c.channels);
    EXPECT_EQ(ids == nullptr, c.channels == 0);
    EXPECT_EQ(PixelFormat::GetChannelCount(c.format), c.channels);
    EXPECT_EQ(PixelFormat::HasAlpha(c.format), c.alpha);
    EXPECT_EQ(PixelFormat::IsIndexed(c.format), c.indexed);
    EXPECT_EQ(PixelFormat::IsGrey(c.format), c.grey);
    EXPECT_EQ(PixelFormat::GetChannelByte(c.format, kChannelG), c.gByte);
    EXPECT_EQ(PixelFormat::GetChannelByte(c.format, kChannelR), c.rByte);
    EXPECT_EQ(PixelFormat::GetChannelByte(c.format, kChannelAlpha), c.aByte);
    for (std::int32_t other : {0, 4, 5, -1, 17}) // B, grey, palette index, and ids of nothing
      EXPECT_EQ(PixelFormat::GetChannelByte(c.format, other), 0);
  }
  int count = 0;
  const std::int32_t* ids = PixelFormat::GetChannels(PixelFormat::GreyAlpha16, &count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(ids[0], kChannelGrey);
  EXPECT_EQ(ids[1], kChannelAlpha);
  ids = PixelFormat::GetChannels(PixelFormat::Bgra32, &count);
  // The ids come in the order of the bytes in memory, blue first, so the position of an id is also
  // its byte offset here.
  EXPECT_EQ(std::vector<std::int32_t>(ids, ids + count),
            (std::vector<std::int32_t>{kChannelB, kChannelG, kChannelR, kChannelAlpha}));
}

namespace {
BITMAPINFOHEADER HeaderOf(int bitCount, DWORD colorsUsed)
{
  // The braces zero the fields not set below, so the result depends on the two arguments alone.
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = 4;
  h.biHeight = 4;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bitCount);
  h.biClrUsed = colorsUsed;
  return h;
}

// Entry i holds i in all three colours. The casts would wrap past 256 entries; the tests ask for
// 255 and 256.
std::vector<RGBQUAD> Ramp(std::size_t entries)
{
  std::vector<RGBQUAD> ramp(entries);
  for (std::size_t i = 0; i < entries; ++i)
    ramp[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), BYTE(0xA5)}; // the reserved byte does not count
  return ramp;
}
} // namespace

TEST(PixelFormat, FromDibHeaderTellsGreyFromIndexedByTheWholeRamp)
{
  std::vector<RGBQUAD> ramp = Ramp(256);
  EXPECT_EQ(PixelFormat::FromDibHeader(HeaderOf(8, 256), ramp.data(), 256), PixelFormat::Grey8);
  EXPECT_EQ(PixelFormat::FromDibHeader(HeaderOf(16, 256), ramp.data(), 256), PixelFormat::GreyAlpha16);
  // The header itself has to claim 256 colours. With 255 or 0 the image stays indexed, although
  // the block passed in is a complete grey ramp.
  EXPECT_EQ(PixelFormat::FromDibHeader(HeaderOf(8, 255), ramp.data(), 256), PixelFormat::Indexed8);
  EXPECT_EQ(PixelFormat::FromDibHeader(HeaderOf(8, 0), ramp.data(), 256), PixelFormat::Indexed8);
  EXPECT_EQ(PixelFormat::FromDibHeader(HeaderOf(16, 0), ramp.data(), 256), PixelFormat::IndexedAlpha16);
  EXPECT_EQ(PixelFormat::FromDibHeader(HeaderOf(8, 256), nullptr, 0), PixelFormat::Indexed8);

  // One component of one entry far into the table is off by one, 201 for 200. A check that samples
  // the first entries or looks at a single component would miss it.
  std::vector<RGBQUAD> off = ramp;
  off[200].rgbGreen = 201;
  EXPECT_EQ(PixelFormat::FromDibHeader(HeaderOf(8, 256), off.data(), 256), PixelFormat::Indexed8);
  EXPECT_EQ(PixelFormat::FromDibHeader(HeaderOf(16, 256), off.data(), 256), PixelFormat::IndexedAlpha16);

  // A block that holds only 255 readable entries must not be read past its
  // end (the sanitizer build catches a read of entry 255).
  std::vector<RGBQUAD> shortRamp = Ramp(255);
  EXPECT_EQ(PixelFormat::FromDibHeader(HeaderOf(8, 256), shortRamp.data(), shortRamp.size()), PixelFormat::Indexed8);

  struct Case {
    int bits;
    std::int32_t format;
  } byBits[] = {{1, PixelFormat::Indexed1}, {4, PixelFormat::Indexed4}, {24, PixelFormat::Bgr24},
                {32, PixelFormat::Bgra32},  {0, PixelFormat::None},     {2, PixelFormat::None},
                {15, PixelFormat::None},    {64, PixelFormat::None}};
  // The full grey ramp goes in with every depth, which shows that it does not turn these depths
  // grey and that an unlisted depth gives None.
  for (const Case& c : byBits)
    EXPECT_EQ(PixelFormat::FromDibHeader(HeaderOf(c.bits, 256), ramp.data(), 256), c.format) << c.bits;
}

TEST(PackedColor, ChannelsSwapAndPremultiply)
{
  const std::uint32_t packed = 0x80FF4020; // alpha 0x80, B 0xFF, G 0x40, R 0x20
  EXPECT_EQ(GetColorChannel(packed, kChannelAlpha), 0x80);
  EXPECT_EQ(GetColorChannel(packed, kChannelB), 0xFF);
  EXPECT_EQ(GetColorChannel(packed, kChannelG), 0x40);
  EXPECT_EQ(GetColorChannel(packed, kChannelR), 0x20);
  EXPECT_EQ(GetColorChannel(packed, kChannelGrey), 75); // (77*32 + 151*64 + 28*255) >> 8
  EXPECT_EQ(GetColorChannel(packed, kChannelIndex), 0);
  // The weights 77, 151 and 28 add up to 256, so white gives 255 * 256 >> 8 = 255 and loses
  // nothing to the shift.
  EXPECT_EQ(GetColorChannel(0xFFFFFFFF, kChannelGrey), 255);

  // The lowest byte and bits 16 to 23 change places, while alpha and green stay where they are.
  EXPECT_EQ(SwapRB(0x80FF4020), 0x802040FFu);

  // Full alpha must leave the colour untouched and zero alpha must clear it. At 0x80 a component
  // of 255 becomes 255 * 128 / 255 = 128.
  EXPECT_EQ(PremultiplyColor(0xFF123456), 0xFF123456u);
  EXPECT_EQ(PremultiplyColor(0x00FFFFFF), 0u);
  EXPECT_EQ(PremultiplyColor(0x80FFFFFF), 0x80808080u);
  // x * a / 255 rounded, byte by byte: 100*64/255 = 25.1, 200*64/255 = 50.2, 10*64/255 = 2.5 -> 3
  EXPECT_EQ(PremultiplyColor(0x4064C80A), 0x40193203u);
}

TEST(ChannelSelector, SetsOfChannels)
{
  // The members are the channels a selector must accept. The loop below tries the ids from -1 to
  // 6, so a channel missing from a list must be refused, and both ends step past the known ids.
  struct Case {
    ChannelSelector selector;
    std::vector<std::int32_t> members;
  } cases[] = {
      {0, {kChannelB}},
      {3, {kChannelAlpha}},
      {4, {kChannelGrey}},
      {5, {kChannelB, kChannelG, kChannelR, kChannelGrey, kChannelIndex}},
      {6, {kChannelB, kChannelG, kChannelR, kChannelAlpha, kChannelGrey, kChannelIndex}},
      {7, {kChannelIndex}},
      {8, {}},
      {-1, {}},
  };
  for (const Case& c : cases) {
    for (std::int32_t channel = -1; channel <= 6; ++channel) {
      const bool member = std::find(c.members.begin(), c.members.end(), channel) != c.members.end();
      EXPECT_EQ(IsChannelSelectorValid(c.selector, channel), member) << c.selector << " " << channel;
    }
  }
}

TEST(PixelFormat, GreyRampAndDefaultSamplingOptions)
{
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(GreyRampPalette[i].rgbBlue, i);
    EXPECT_EQ(GreyRampPalette[i].rgbGreen, i);
    // Comparing all three components with i rules out a ramp that is right in one colour only.
    EXPECT_EQ(GreyRampPalette[i].rgbRed, i);
    EXPECT_EQ(GreyRampPalette[i].rgbReserved, 0);
  }
  const SamplingOptions* defaults = GetSamplingOptions(nullptr);
  ASSERT_NE(defaults, nullptr);
  EXPECT_EQ(defaults->interpolation, 1);
  EXPECT_EQ(defaults->edgeMode, 0);
  EXPECT_EQ(defaults->background, 0u);
  EXPECT_EQ(defaults->invert, 0u);
  SamplingOptions mine;
  mine.interpolation = 2;
  // Compares addresses: options given by the caller come back as the same object, and the defaults
  // stand in for null alone.
  EXPECT_EQ(GetSamplingOptions(&mine), &mine);
}
