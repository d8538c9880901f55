/*
 * Checks the row converters, which turn a row of pixels in a storage format into the format a view
 * shows and back again. The lookup tests walk a grid of format and channel codes and compare what
 * is found with a full expected table. The value tests take a converter pair from a lookup and run
 * it through Convert, which puts source and destination between guard bytes and returns the
 * destination for comparison. Expected bytes are either written out or computed by a plain
 * per-pixel formula in the test. Channel and palette converters also need a context, carrying the
 * byte offset from the channel lookup or the palette with its entry count.
 */
#include "imaging/core/RowConverters.h"

#include "imaging/core/PixelFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <tuple>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using PF = PixelFormat;

constexpr std::uint8_t kGuard = 0xA5;
// A converter that writes a few pixels too far lands inside these bytes, so the test can report it
// instead of corrupting the heap.
constexpr std::size_t kGuardBytes = 16;

// A byte buffer with guard bytes on both sides, so an overrun shows.
class Guarded {
public:
  // The whole buffer starts as guard bytes and the contents are copied into the middle, so an
  // empty row still has 32 guard bytes around position 16.
  explicit Guarded(const Bytes& contents) : bytes_(contents.size() + 2 * kGuardBytes, kGuard), size_(contents.size())
  {
    std::copy(contents.begin(), contents.end(), data());
  }
  std::uint8_t* data() { return bytes_.data() + kGuardBytes; }
  Bytes Contents() const
  {
    // The end is reached through size_, because bytes_ also counts the guards and its own size is
    // 32 too large.
    return Bytes(bytes_.begin() + kGuardBytes, bytes_.begin() + static_cast<std::ptrdiff_t>(kGuardBytes + size_));
  }
  bool GuardsIntact() const
  {
    return std::all_of(bytes_.begin(), bytes_.begin() + kGuardBytes, [](auto b) { return b == kGuard; }) &&
           std::all_of(bytes_.end() - kGuardBytes, bytes_.end(), [](auto b) { return b == kGuard; });
  }

private:
  Bytes bytes_;
  std::size_t size_;
};

// Runs a converter over `count` pixels of `src` into a copy of `dst`.
Bytes Convert(RowConverter converter, const Bytes& src, Bytes dst, int count, const RowConverterContext& context = {})
{
  // Both rows are copied into guarded buffers. The source copy is compared with src afterwards,
  // and dst sets what the destination holds before the call, so bytes the converter leaves alone
  // come back as the caller gave them. Callers use a 0x77 fill to expose unwritten bytes, or real
  // pixels to check that neighbours are kept.
  Guarded in(src);
  Guarded out(dst);
  converter(out.data(), in.data(), count, context);
  EXPECT_TRUE(out.GuardsIntact()) << "converter wrote outside its pixels";
  EXPECT_EQ(in.Contents(), src) << "converter changed its source";
  return out.Contents();
}

RowConverterPair FormatPair(std::int32_t storage, std::int32_t visible)
{
  RowConverterPair pair;
  // EXPECT is used because the fatal ASSERT macros only work in functions returning void. After a
  // failed lookup the test goes on with whatever the pair holds.
  EXPECT_TRUE(FindFormatViewConverters(storage, visible, &pair)) << storage << " as " << visible;
  return pair;
}

// Serves formats with whole-byte pixels. The default of 1 does not describe the packed Indexed1
// and Indexed4 rows, so their source sizes are given by pixel count and not taken from here.
int BytesPerPixel(std::int32_t format)
{
  switch (format) {
  case PF::GreyAlpha16:
  case PF::IndexedAlpha16:
    return 2;
  case PF::Bgr24:
    return 3;
  case PF::Bgra32:
  case PF::PremultipliedBgra32:
    return 4;
  default:
    return 1;
  }
}

TEST(RowConverters, FormatViewLookupHoldsExactlyTheTablePairs)
{
  // storage, visible, read only
  const std::set<std::tuple<int, int, bool>> expected = {
      {PF::Grey8, PF::GreyAlpha16, false},
      {PF::Grey8, PF::Bgr24, false},
      {PF::Grey8, PF::Bgra32, false},
      {PF::GreyAlpha16, PF::Bgra32, false},
      {PF::Bgr24, PF::Grey8, false},
      {PF::Bgr24, PF::GreyAlpha16, false},
      {PF::Bgr24, PF::Bgra32, false},
      {PF::Bgra32, PF::GreyAlpha16, false},
      {PF::Bgra32, PF::Bgr24, false},
      {PF::Bgra32, PF::PremultipliedBgra32, false},
      {PF::PremultipliedBgra32, PF::Bgra32, false},
      {PF::Indexed1, PF::Bgr24, true},
      {PF::Indexed1, PF::Bgra32, true},
      {PF::Indexed1, PF::Indexed8, false},
      {PF::Indexed4, PF::Bgr24, true},
      {PF::Indexed4, PF::Bgra32, true},
      {PF::Indexed4, PF::Indexed8, false},
      {PF::Indexed8, PF::Bgr24, true},
      {PF::Indexed8, PF::Bgra32, true},
      {PF::Indexed8, PF::IndexedAlpha16, false},
      {PF::IndexedAlpha16, PF::Bgra32, true},
  };
  // The range runs past the listed formats on both sides, so unknown and negative codes must be
  // refused as well as unlisted pairs.
  for (int storage = -2; storage <= 9; ++storage) {
    for (int visible = -2; visible <= 9; ++visible) {
      RowConverterPair pair;
      const bool found = FindFormatViewConverters(storage, visible, &pair);
      // A pair is looked up under both flags: being listed decides whether it must be found, and
      // the flag decides whether a write-back converter must exist.
      const bool readOnly = expected.count({storage, visible, true}) != 0;
      const bool listed = readOnly || expected.count({storage, visible, false}) != 0;
      EXPECT_EQ(found, listed) << storage << " as " << visible;
      if (found) {
        EXPECT_NE(pair.read, nullptr) << storage << " as " << visible;
        // Views that turn palette indexes into colours have no way back, so their writeBack must
        // be null. The other listed pairs must provide one.
        EXPECT_EQ(pair.writeBack == nullptr, readOnly) << storage << " as " << visible;
      }
    }
  }
}

TEST(RowConverters, ChannelViewLookupHoldsExactlyTheTableChannels)
{
  // storage, channel, visible, channel byte offset
  const std::set<std::tuple<int, int, int, int>> expected = {
      {PF::GreyAlpha16, kChannelGrey, PF::Grey8, 0},
      {PF::GreyAlpha16, kChannelAlpha, PF::Grey8, 1},
      {PF::Bgr24, kChannelB, PF::Grey8, 0},
      {PF::Bgr24, kChannelG, PF::Grey8, 1},
      {PF::Bgr24, kChannelR, PF::Grey8, 2},
      {PF::Bgra32, kChannelB, PF::Grey8, 0},
      {PF::Bgra32, kChannelG, PF::Grey8, 1},
      {PF::Bgra32, kChannelR, PF::Grey8, 2},
      {PF::Bgra32, kChannelAlpha, PF::Grey8, 3},
      {PF::Bgra32, -3, PF::Bgr24, 0},
      {PF::IndexedAlpha16, kChannelAlpha, PF::Grey8, 1},
      {PF::IndexedAlpha16, kChannelIndex, PF::Indexed8, 0},
  };
  int foundCount = 0;
  for (int storage = -1; storage <= 9; ++storage) {
    for (int channel = -4; channel <= 6; ++channel) {
      // No expected row contains -9, so a lookup that succeeds without setting visible or offset
      // fails the comparison below.
      std::int32_t visible = -9, offset = -9;
      RowConverterPair pair;
      if (!FindChannelViewConverters(storage, channel, &visible, &offset, &pair))
        continue;
      ++foundCount;
      EXPECT_EQ(expected.count({storage, channel, visible, offset}), 1u) << storage << " channel " << channel;
      EXPECT_NE(pair.read, nullptr);
      EXPECT_NE(pair.writeBack, nullptr);
    }
  }
  // The loop proves that whatever is found is listed. Since each storage and channel combination
  // is tried once, an equal count also proves that no listed row is missing.
  EXPECT_EQ(foundCount, static_cast<int>(expected.size()));
}

// Three colour pixels, pure B, pure G and pure R, tell the luma weights apart.
TEST(RowConverters, GreyAndColourConvertersGiveTheTableValues)
{
  const Bytes grey = {10, 128, 255};
  const Bytes greyAlpha = {10, 1, 128, 2, 255, 3};
  const Bytes pureBgr = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  // The alphas 1, 2 and 3 differ per pixel, so the results show whether alpha was carried over,
  // dropped or taken from the wrong pixel.
  const Bytes pureBgra = {255, 0, 0, 1, 0, 255, 0, 2, 0, 0, 255, 3};
  const Bytes lumas = {27, 150, 76};
  struct Case {
    int storage, visible;
    // Selects the direction: true runs storage to view, false runs view to storage, in which case
    // src holds view pixels and expected holds storage bytes.
    bool read;
    Bytes src, expected;
  };
  const Case cases[] = {
      {PF::Grey8, PF::GreyAlpha16, true, grey, {10, 255, 128, 255, 255, 255}},
      {PF::Grey8, PF::GreyAlpha16, false, greyAlpha, grey},
      {PF::Grey8, PF::Bgr24, true, grey, {10, 10, 10, 128, 128, 128, 255, 255, 255}},
      {PF::Grey8, PF::Bgr24, false, pureBgr, lumas},
      {PF::Grey8, PF::Bgra32, true, grey, {10, 10, 10, 255, 128, 128, 128, 255, 255, 255, 255, 255}},
      {PF::Grey8, PF::Bgra32, false, pureBgra, lumas},
      {PF::GreyAlpha16, PF::Bgra32, true, greyAlpha, {10, 10, 10, 1, 128, 128, 128, 2, 255, 255, 255, 3}},
      {PF::GreyAlpha16, PF::Bgra32, false, pureBgra, {27, 1, 150, 2, 76, 3}},
      {PF::Bgr24, PF::Grey8, true, pureBgr, lumas},
      {PF::Bgr24, PF::Grey8, false, grey, {10, 10, 10, 128, 128, 128, 255, 255, 255}},
      {PF::Bgr24, PF::GreyAlpha16, true, pureBgr, {27, 255, 150, 255, 76, 255}},
      {PF::Bgr24, PF::GreyAlpha16, false, greyAlpha, {10, 10, 10, 128, 128, 128, 255, 255, 255}},
      {PF::Bgra32, PF::GreyAlpha16, true, pureBgra, {27, 1, 150, 2, 76, 3}},
      {PF::Bgra32, PF::GreyAlpha16, false, greyAlpha, {10, 10, 10, 1, 128, 128, 128, 2, 255, 255, 255, 3}},
      {PF::Indexed8, PF::IndexedAlpha16, true, grey, {10, 255, 128, 255, 255, 255}},
      {PF::Indexed8, PF::IndexedAlpha16, false, greyAlpha, grey},
  };
  for (const Case& c : cases) {
    const RowConverterPair pair = FormatPair(c.storage, c.visible);
    // The output is sized from the expected bytes, so each case must describe exactly three
    // pixels.
    const Bytes out = Convert(c.read ? pair.read : pair.writeBack, c.src, Bytes(c.expected.size(), 0x77), 3);
    EXPECT_EQ(out, c.expected) << c.storage << " as " << c.visible << (c.read ? " read" : " written back");
  }
  // White must not overflow the weights.
  const Bytes white = Convert(FormatPair(PF::Bgr24, PF::Grey8).read, {255, 255, 255}, {0}, 1);
  // The single-channel lumas add up to 27 + 150 + 76 = 253, yet white must give 255. Adding three
  // separately truncated channel values would therefore fail here.
  EXPECT_EQ(white, Bytes{255});
}

// The 3 <-> 4 byte copies move four pixels per step; every tail length and
// the step itself must match a per-pixel copy without touching other bytes.
TEST(RowConverters, ThreeAndFourBytePixelCopiesHandleEveryTail)
{
  RowConverterPair channelView;
  std::int32_t visible = 0, offset = 0;
  ASSERT_TRUE(FindChannelViewConverters(PF::Bgra32, -3, &visible, &offset, &channelView));
  const RowConverterPair bgrAsBgra = FormatPair(PF::Bgr24, PF::Bgra32);
  const RowConverterPair bgraAsBgr = FormatPair(PF::Bgra32, PF::Bgr24);
  // Channel converters learn which byte to start at from this offset, so it has to come from the
  // lookup above.
  const RowConverterContext context{nullptr, 0, offset};

  // Counts 0 to 3 are tails alone, 4 and 8 are whole steps, and 9 is two steps with one pixel left
  // over. A count of 0 must write nothing.
  for (int count = 0; count <= 9; ++count) {
    const std::size_t n = static_cast<std::size_t>(count);
    Bytes bgr(3 * n), bgra(4 * n);
    for (std::size_t i = 0; i < bgr.size(); ++i)
      bgr[i] = static_cast<std::uint8_t>(11 + 7 * i);
    // The values fall from 200 to 25 at most, so no source alpha equals 255 and a kept alpha can't
    // be mistaken for an opaque one.
    for (std::size_t i = 0; i < bgra.size(); ++i)
      bgra[i] = static_cast<std::uint8_t>(200 - 5 * i);

    // Two results are needed for writing three-byte pixels into Bgra32: the format view sets alpha
    // to 255, while the channel view -3 leaves the stored alpha as it was.
    Bytes bgrWithOpaque(4 * n), bgrWithKeptAlpha(4 * n), bgraColour(3 * n);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t k = 0; k < 3; ++k) {
        bgrWithOpaque[4 * i + k] = bgrWithKeptAlpha[4 * i + k] = bgr[3 * i + k];
        bgraColour[3 * i + k] = bgra[4 * i + k];
      }
      bgrWithOpaque[4 * i + 3] = 255;
      bgrWithKeptAlpha[4 * i + 3] = bgra[4 * i + 3];
    }

    SCOPED_TRACE(count);
    EXPECT_EQ(Convert(bgrAsBgra.read, bgr, Bytes(4 * n, 0x77), count), bgrWithOpaque);
    EXPECT_EQ(Convert(bgrAsBgra.writeBack, bgra, Bytes(3 * n, 0x77), count), bgraColour);
    EXPECT_EQ(Convert(bgraAsBgr.read, bgra, Bytes(3 * n, 0x77), count), bgraColour);
    // Starts from the real bgra pixels, as the channel view check below does, so the two differ
    // only in what happens to the fourth byte.
    EXPECT_EQ(Convert(bgraAsBgr.writeBack, bgr, bgra, count), bgrWithOpaque);
    EXPECT_EQ(Convert(channelView.read, bgra, Bytes(3 * n, 0x77), count, context), bgraColour);
    EXPECT_EQ(Convert(channelView.writeBack, bgr, bgra, count, context), bgrWithKeptAlpha);
  }
}

TEST(RowConverters, UnpremultiplyTableFollowsTheRoundedDivision)
{
  const std::uint8_t* table = GetRoundedUnpremultiplyTable();
  ASSERT_NE(table, nullptr);
  // A second call must return the same table, so callers may hold on to the pointer.
  EXPECT_EQ(GetRoundedUnpremultiplyTable(), table);
  for (int a = 0; a < 256; ++a) {
    for (int v = 0; v < 256; ++v) {
      // The table has one row of 256 colours per alpha. Adding a / 2 rounds to the nearest value,
      // alpha 0 gives 0 instead of dividing by zero, and colours larger than their alpha are
      // clamped: alpha 1 with colour 2 gives 510, stored as 255.
      int expected = a == 0 ? 0 : a == 255 ? v : std::min(255, (255 * v + a / 2) / a);
      ASSERT_EQ(table[256 * a + v], expected) << "alpha " << a << " colour " << v;
    }
  }
  EXPECT_EQ(table[256 * 128 + 100], 199);
  EXPECT_EQ(table[256 * 1 + 1], 255); // clamped: (255 + 0) / 1
}

// Every alpha against every colour value, in each of the three colour bytes.
TEST(RowConverters, PremultiplyAndUnpremultiplyCoverEveryAlphaAndColour)
{
  constexpr int kPixels = 65536;
  Bytes pixels(4 * kPixels);
  // The low byte of k is the colour and the high byte the alpha, which makes 256 * 256 pixels.
  // Multiplying by 7 modulo 256 only reorders the colours, so the third byte also meets each value
  // once per alpha.
  for (int k = 0; k < kPixels; ++k) {
    const int c = k & 255;
    pixels[4 * k] = static_cast<std::uint8_t>(c);
    pixels[4 * k + 1] = static_cast<std::uint8_t>(255 - c);
    pixels[4 * k + 2] = static_cast<std::uint8_t>(c * 7);
    pixels[4 * k + 3] = static_cast<std::uint8_t>(k >> 8);
  }
  Bytes premultiplied(pixels.size()), unpremultiplied(pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // Pixels start at multiples of four, so i | 3 is the alpha byte of the pixel that byte i
    // belongs to.
    const int a = pixels[i | 3];
    const int c = pixels[i];
    if (i % 4 == 3) {
      premultiplied[i] = unpremultiplied[i] = static_cast<std::uint8_t>(a);
      continue;
    }
    const int x = c * a;
    // Approximates a rounded division by 255 with shifts. For colour 200 and alpha 128, x is
    // 25600, and (25600 + 100 + 128) >> 8 gives 100.
    premultiplied[i] = static_cast<std::uint8_t>(a == 255 ? c : a == 0 ? 0 : (x + (x >> 8) + 128) >> 8);
    unpremultiplied[i] = static_cast<std::uint8_t>(a == 0 ? 0 : a == 255 ? c : std::min(255, (255 * c + a / 2) / a));
  }
  // The two pairs are mirror images: reading one view does the same conversion as writing back the
  // other, so each expected result is checked through both.
  const RowConverterPair straight = FormatPair(PF::Bgra32, PF::PremultipliedBgra32);
  const RowConverterPair premul = FormatPair(PF::PremultipliedBgra32, PF::Bgra32);
  const Bytes fill(pixels.size(), 0x77);
  EXPECT_TRUE(Convert(straight.read, pixels, fill, kPixels) == premultiplied);
  EXPECT_TRUE(Convert(premul.writeBack, pixels, fill, kPixels) == premultiplied);
  EXPECT_TRUE(Convert(premul.read, pixels, fill, kPixels) == unpremultiplied);
  EXPECT_TRUE(Convert(straight.writeBack, pixels, fill, kPixels) == unpremultiplied);
}

TEST(RowConverters, PremultipliedViewRoundTripOfAHalfTransparentPixel)
{
  const RowConverterPair pair = FormatPair(PF::Bgra32, PF::PremultipliedBgra32);
  const Bytes view = Convert(pair.read, {200, 100, 50, 128}, Bytes(4), 1);
  EXPECT_EQ(view, (Bytes{100, 50, 25, 128}));
  // The trip is not exact. Blue 200 became 100, and (255 * 100 + 64) / 128 gives 199, while 50 and
  // 25 return to 100 and 50.
  EXPECT_EQ(Convert(pair.writeBack, view, Bytes(4), 1), (Bytes{199, 100, 50, 128}));
}

TEST(RowConverters, BitsAndNibblesExpandEveryByteValueAndPackBack)
{
  Bytes storage(256);
  for (int v = 0; v < 256; ++v)
    storage[v] = static_cast<std::uint8_t>(v);
  Bytes bits, nibbles;
  for (int v = 0; v < 256; ++v) {
    // The leftmost pixel sits in the highest bit, and likewise in the high nibble below.
    for (int k = 7; k >= 0; --k)
      bits.push_back(static_cast<std::uint8_t>((v >> k) & 1));
    nibbles.push_back(static_cast<std::uint8_t>(v >> 4));
    nibbles.push_back(static_cast<std::uint8_t>(v & 15));
  }
  const RowConverterPair oneBit = FormatPair(PF::Indexed1, PF::Indexed8);
  const RowConverterPair fourBit = FormatPair(PF::Indexed4, PF::Indexed8);

  EXPECT_EQ(Convert(oneBit.read, storage, Bytes(2048, 0x77), 2048), bits);
  EXPECT_EQ(Convert(oneBit.writeBack, bits, Bytes(256, 0x77), 2048), storage);
  EXPECT_EQ(Convert(fourBit.read, storage, Bytes(512, 0x77), 512), nibbles);
  EXPECT_EQ(Convert(fourBit.writeBack, nibbles, Bytes(512 / 2, 0x77), 512), storage);

  // A stray index in the view keeps to its own pixel instead of spilling
  // into the neighbours of the storage byte.
  EXPECT_EQ(Convert(oneBit.writeBack, {2, 3, 0xFE, 1, 0, 0, 0, 0xFF}, {0}, 8), Bytes{0x51});
  // Only the low four bits count, so 0x1F packs as F and 0xF0 as 0. In the one-bit case above the
  // low bits are 0 1 0 1 0 0 0 1, which is 0x51.
  EXPECT_EQ(Convert(fourBit.writeBack, {0x1F, 0xF0}, {0}, 2), Bytes{0xF0});
}

// Rows are converted in whole bytes, but a shorter count must still stop at
// its last pixel, and writing back must keep the bits beyond it.
TEST(RowConverters, BitsAndNibblesStopAtTheLastPixel)
{
  const RowConverterPair oneBit = FormatPair(PF::Indexed1, PF::Indexed8);
  const Bytes storage = {0xB2, 0xE5}; // 1011 0010 1110 0101
  Bytes view = Convert(oneBit.read, storage, Bytes(16, 0x77), 11);
  EXPECT_EQ(view, (Bytes{1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 1, 0x77, 0x77, 0x77, 0x77, 0x77}));
  view[9] = 0;
  view[10] = 1;
  // The second byte takes 1, 0, 1 as its top bits and keeps the stored 00101, giving 0xA5. The
  // 0x77 bytes left in the view have their low bit set, so packing them too would give 0xBF.
  EXPECT_EQ(Convert(oneBit.writeBack, view, storage, 11), (Bytes{0xB2, 0xA5}));

  const RowConverterPair fourBit = FormatPair(PF::Indexed4, PF::Indexed8);
  EXPECT_EQ(Convert(fourBit.read, {0x12, 0x34}, Bytes(4, 0x77), 3), (Bytes{1, 2, 3, 0x77}));
  // The third pixel replaces the high nibble of 0x34 and the low nibble 4 stays.
  EXPECT_EQ(Convert(fourBit.writeBack, {9, 8, 7}, {0x12, 0x34}, 3), (Bytes{0x98, 0x74}));
}

TEST(RowConverters, PaletteColourReadsBlackOutsideThePalette)
{
  const RGBQUAD entries[5] = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}, {1, 2, 3, 0}, {4, 5, 6, 0}};
  Bytes packed(256), indexAlpha(512);
  for (int v = 0; v < 256; ++v) {
    packed[v] = static_cast<std::uint8_t>(v);
    indexAlpha[2 * v] = static_cast<std::uint8_t>(v);
    indexAlpha[2 * v + 1] = static_cast<std::uint8_t>(255 - v);
  }
  struct Source {
    int storage;
    int pixels;
  };
  const Source sources[] = {{PF::Indexed1, 2048}, {PF::Indexed4, 512}, {PF::Indexed8, 256}, {PF::IndexedAlpha16, 256}};
  // The entry count, not the array size, sets the limit: with a count of 1 even index 1 reads
  // black. A null palette must read black whatever count comes with it.
  const RowConverterContext contexts[] = {{entries, 5, 0}, {entries, 1, 0}, {nullptr, 256, 0}};

  for (const Source& source : sources) {
    const Bytes& src = source.storage == PF::IndexedAlpha16 ? indexAlpha : packed;
    for (int visible : {PF::Bgr24, PF::Bgra32}) {
      RowConverterPair pair;
      if (!FindFormatViewConverters(source.storage, visible, &pair))
        continue; // IndexedAlpha16 has no Bgr24 view
      for (const RowConverterContext& context : contexts) {
        const std::size_t size = static_cast<std::size_t>(BytesPerPixel(visible) * source.pixels);
        Bytes expected;
        for (int i = 0; i < source.pixels; ++i) {
          // Formats without stored alpha read as opaque, even though the fourth byte of the
          // palette entries is 0.
          int index = 0, alpha = 255;
          switch (source.storage) {
          case PF::Indexed1:
            index = (src[i / 8] >> (7 - i % 8)) & 1;
            break;
          case PF::Indexed4:
            index = i % 2 == 0 ? src[i / 2] >> 4 : src[i / 2] & 15;
            break;
          case PF::Indexed8:
            index = src[i];
            break;
          default:
            index = src[2 * i], alpha = src[2 * i + 1];
            break;
          }
          // Only the colour turns black outside the palette. An IndexedAlpha16 pixel still keeps
          // its own alpha, which is appended below.
          const RGBQUAD e = context.palette != nullptr && index < context.paletteEntries ? context.palette[index]
                                                                                         : RGBQUAD{0, 0, 0, 0};
          expected.insert(expected.end(), {e.rgbBlue, e.rgbGreen, e.rgbRed});
          if (visible == PF::Bgra32)
            expected.push_back(static_cast<std::uint8_t>(alpha));
        }
        EXPECT_EQ(Convert(pair.read, src, Bytes(size, 0x77), source.pixels, context), expected)
            << source.storage << " as " << visible << " with " << context.paletteEntries << " entries";
      }
    }
  }
}

// Each channel view reads its own byte of every pixel and writes back nothing else.
TEST(RowConverters, ChannelViewsTouchOnlyTheirChannel)
{
  constexpr int kCount = 7;
  for (int storage = PF::Grey8; storage <= PF::IndexedAlpha16; ++storage) {
    for (int channel = -3; channel <= kChannelIndex; ++channel) {
      std::int32_t visible = 0, offset = 0;
      RowConverterPair pair;
      if (!FindChannelViewConverters(storage, channel, &visible, &offset, &pair))
        continue;
      SCOPED_TRACE(testing::Message() << storage << " channel " << channel);
      const int stride = BytesPerPixel(storage), width = BytesPerPixel(visible);
      Bytes pixels(static_cast<std::size_t>(stride * kCount)), view, edits, edited = pixels;
      for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = edited[i] = static_cast<std::uint8_t>(3 + 7 * i);
      for (int i = 0; i < kCount; ++i) {
        for (int k = 0; k < width; ++k) {
          // Skips i whole storage pixels, then moves to the channel. For alpha in Bgra32 the
          // offset is 3, so pixel 1 is read at byte 7.
          const std::size_t at = static_cast<std::size_t>(i * stride + offset + k);
          view.push_back(pixels[at]);
          // Edits lie between 230 and 250 while the stored pixels reach 192 at most, so each edit
          // changes its byte and a skipped write shows.
          edits.push_back(static_cast<std::uint8_t>(250 - i * width - k));
          edited[at] = edits.back();
        }
      }
      const RowConverterContext context{nullptr, 0, offset};
      EXPECT_EQ(Convert(pair.read, pixels, Bytes(view.size(), 0x77), kCount, context), view);
      // The destination starts as the original pixels, so a converter that disturbs a byte of
      // another channel no longer matches edited.
      EXPECT_EQ(Convert(pair.writeBack, edits, pixels, kCount, context), edited);
    }
  }
}

} // namespace
