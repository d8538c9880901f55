#include "imaging/pixel/FormatConversion.h"

#include "imaging/core/PixelFormat.h"
#include "imaging/pixel/ProcessorVariant.h"
#include "imaging/pixel/SampleHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using PF = PixelFormat;

constexpr std::int32_t kAllFormats[] = {
    PF::Grey8,    PF::GreyAlpha16, PF::Bgr24,    PF::Bgra32,        PF::PremultipliedBgra32,
    PF::Indexed1, PF::Indexed4,    PF::Indexed8, PF::IndexedAlpha16};

const char* Name(std::int32_t format)
{
  static const char* const names[] = {"Grey8",    "GreyAlpha16", "Bgr24",    "Bgra32",        "PremultipliedBgra32",
                                      "Indexed1", "Indexed4",    "Indexed8", "IndexedAlpha16"};
  return format >= 0 && format <= 8 ? names[format] : "None";
}

int Bits(std::int32_t format)
{
  static const int bits[] = {8, 16, 24, 32, 32, 1, 4, 8, 16};
  return bits[format];
}

bool WithAlpha(std::int32_t format)
{
  return format == PF::GreyAlpha16 || format == PF::Bgra32 || format == PF::PremultipliedBgra32 ||
         format == PF::IndexedAlpha16;
}

// The pairs the conversion table converts directly; everything else goes
// through a working format.
bool IsDirect(std::int32_t destination, std::int32_t source)
{
  static const std::pair<std::int32_t, std::int32_t> pairs[] = {
      {PF::Indexed1, PF::Indexed1},
      {PF::Indexed1, PF::Bgr24},
      {PF::Indexed1, PF::Bgra32},
      {PF::Indexed4, PF::Indexed4},
      {PF::Indexed4, PF::Bgr24},
      {PF::Indexed4, PF::Bgra32},
      {PF::Indexed8, PF::Indexed8},
      {PF::Indexed8, PF::Bgr24},
      {PF::Indexed8, PF::Bgra32},
      {PF::IndexedAlpha16, PF::Indexed8},
      {PF::IndexedAlpha16, PF::IndexedAlpha16},
      {PF::IndexedAlpha16, PF::Bgra32},
      {PF::Grey8, PF::Indexed1},
      {PF::Grey8, PF::Grey8},
      {PF::Grey8, PF::GreyAlpha16},
      {PF::Grey8, PF::Bgr24},
      {PF::Grey8, PF::Bgra32},
      {PF::GreyAlpha16, PF::Grey8},
      {PF::GreyAlpha16, PF::GreyAlpha16},
      {PF::GreyAlpha16, PF::Bgra32},
      {PF::Bgr24, PF::Indexed1},
      {PF::Bgr24, PF::Indexed4},
      {PF::Bgr24, PF::Indexed8},
      {PF::Bgr24, PF::Grey8},
      {PF::Bgr24, PF::GreyAlpha16},
      {PF::Bgr24, PF::Bgr24},
      {PF::Bgr24, PF::Bgra32},
      {PF::Bgr24, PF::PremultipliedBgra32},
      {PF::Bgra32, PF::Indexed1},
      {PF::Bgra32, PF::Indexed4},
      {PF::Bgra32, PF::Indexed8},
      {PF::Bgra32, PF::IndexedAlpha16},
      {PF::Bgra32, PF::Grey8},
      {PF::Bgra32, PF::GreyAlpha16},
      {PF::Bgra32, PF::Bgr24},
      {PF::Bgra32, PF::Bgra32},
      {PF::Bgra32, PF::PremultipliedBgra32},
      {PF::PremultipliedBgra32, PF::Grey8},
      {PF::PremultipliedBgra32, PF::GreyAlpha16},
      {PF::PremultipliedBgra32, PF::Bgr24},
      {PF::PremultipliedBgra32, PF::Bgra32},
      {PF::PremultipliedBgra32, PF::PremultipliedBgra32},
  };
  return std::find(std::begin(pairs), std::end(pairs), std::make_pair(destination, source)) != std::end(pairs);
}

// Pixel model

// One pixel of any format: indexed formats keep the index in byte 0 (and
// alpha in byte 1), the others their bytes in storage order.
using Px = std::array<std::uint8_t, 4>;

struct Palette {
  const RGBQUAD* entries = nullptr;
  int count = 0;
};

Px ReadPixel(std::int32_t format, const std::uint8_t* row, int x)
{
  Px p{};
  switch (Bits(format)) {
  case 1:
    p[0] = (row[x / 8] >> (7 - x % 8)) & 1;
    break;
  case 4:
    p[0] = x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4;
    break;
  default:
    std::memcpy(p.data(), row + static_cast<std::size_t>(x) * (Bits(format) / 8), Bits(format) / 8);
    break;
  }
  return p;
}

void WritePixel(std::int32_t format, std::uint8_t* row, int x, const Px& p)
{
  switch (Bits(format)) {
  case 1: {
    const int mask = 0x80 >> (x % 8);
    row[x / 8] = static_cast<std::uint8_t>(p[0] & 1 ? row[x / 8] | mask : row[x / 8] & ~mask);
    break;
  }
  case 4:
    row[x / 2] = static_cast<std::uint8_t>(x % 2 ? (row[x / 2] & 0xF0) | (p[0] & 0x0F)
                                                 : (row[x / 2] & 0x0F) | ((p[0] & 0x0F) << 4));
    break;
  default:
    std::memcpy(row + static_cast<std::size_t>(x) * (Bits(format) / 8), p.data(), Bits(format) / 8);
    break;
  }
}

std::uint8_t Lum(int r, int g, int b)
{
  return static_cast<std::uint8_t>((77 * r + 151 * g + 28 * b) >> 8);
}

std::uint8_t ScaleByte(int c, int a)
{
  const int t = c * a;
  return static_cast<std::uint8_t>((t + (t >> 8) + 128) >> 8);
}

std::uint8_t Unpremultiply(int c, int a)
{
  if (a == 0)
    return 0;
  return static_cast<std::uint8_t>(std::min(255, c * 255 / a));
}

// A source index the palette does not cover reads as black.
RGBQUAD EntryOf(const Palette& palette, int index)
{
  if (!palette.entries || index >= palette.count)
    return RGBQUAD{0, 0, 0, 0};
  return palette.entries[index];
}

// The first entry at the smallest squared distance; -1 without a palette.
int Nearest(const Palette& palette, int r, int g, int b)
{
  if (!palette.entries)
    return -1;
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < palette.count; ++i) {
    const RGBQUAD& e = palette.entries[i];
    const long d = long(r - e.rgbRed) * (r - e.rgbRed) + long(g - e.rgbGreen) * (g - e.rgbGreen) +
                   long(b - e.rgbBlue) * (b - e.rgbBlue);
    if (bestDistance < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// The direct rule of one pair, pixel by pixel. An index written into a
// packed format keeps only the bits the format has.
Px Direct(std::int32_t destination, std::int32_t source, const Px& in, const Palette& from, const Palette& to)
{
  auto indexed = [&](int index) {
    const int mask = destination == PF::Indexed1 ? 1 : destination == PF::Indexed4 ? 15 : 255;
    return static_cast<std::uint8_t>(index & mask);
  };
  auto entryPixel = [&](int index, std::uint8_t fourth) {
    const RGBQUAD e = EntryOf(from, index);
    return Px{e.rgbBlue, e.rgbGreen, e.rgbRed, fourth};
  };
  switch (destination) {
  case PF::Indexed1:
  case PF::Indexed4:
  case PF::Indexed8:
    if (source == destination)
      return in;
    return Px{indexed(Nearest(to, in[2], in[1], in[0])), 0, 0, 0};
  case PF::IndexedAlpha16:
    if (source == PF::Indexed8)
      return Px{in[0], 255, 0, 0};
    if (source == PF::IndexedAlpha16)
      return in;
    return Px{indexed(Nearest(to, in[2], in[1], in[0])), in[3], 0, 0};
  case PF::Grey8:
    switch (source) {
    case PF::Indexed1: {
      const RGBQUAD e0 = EntryOf(from, 0), e1 = EntryOf(from, 1);
      const std::uint8_t g0 = Lum(e0.rgbRed, e0.rgbGreen, e0.rgbBlue);
      const std::uint8_t g1 = Lum(e1.rgbRed, e1.rgbGreen, e1.rgbBlue);
      return Px{in[0] ? std::max(g0, g1) : std::min(g0, g1), 0, 0, 0};
    }
    case PF::Grey8:
    case PF::GreyAlpha16:
      return Px{in[0], 0, 0, 0};
    default:
      return Px{Lum(in[2], in[1], in[0]), 0, 0, 0};
    }
  case PF::GreyAlpha16:
    if (source == PF::Grey8)
      return Px{in[0], 255, 0, 0};
    if (source == PF::GreyAlpha16)
      return in;
    return Px{Lum(in[2], in[1], in[0]), in[3], 0, 0};
  case PF::Bgr24:
    switch (source) {
    case PF::Indexed1:
    case PF::Indexed4:
    case PF::Indexed8:
      return entryPixel(in[0], 0);
    case PF::Grey8:
    case PF::GreyAlpha16:
      return Px{in[0], in[0], in[0], 0};
    default:
      return Px{in[0], in[1], in[2], 0};
    }
  case PF::Bgra32:
    switch (source) {
    case PF::Indexed1:
    case PF::Indexed4:
    case PF::Indexed8:
      return entryPixel(in[0], 255);
    case PF::IndexedAlpha16:
      return entryPixel(in[0], in[1]);
    case PF::Grey8:
      return Px{in[0], in[0], in[0], 255};
    case PF::GreyAlpha16:
      return Px{in[0], in[0], in[0], in[1]};
    case PF::Bgr24:
      return Px{in[0], in[1], in[2], 255};
    case PF::Bgra32:
      return in;
    default:
      return Px{Unpremultiply(in[0], in[3]), Unpremultiply(in[1], in[3]), Unpremultiply(in[2], in[3]), in[3]};
    }
  default: // PremultipliedBgra32
    switch (source) {
    case PF::Grey8:
      return Px{in[0], in[0], in[0], 255};
    case PF::GreyAlpha16: {
      const std::uint8_t g = ScaleByte(in[0], in[1]);
      return Px{g, g, g, in[1]};
    }
    case PF::Bgr24:
      return Px{in[0], in[1], in[2], 255};
    case PF::Bgra32:
      return Px{ScaleByte(in[0], in[3]), ScaleByte(in[1], in[3]), ScaleByte(in[2], in[3]), in[3]};
    default:
      return in;
    }
  }
}

// What the row processor gives: the direct rule, or the source brought into
// Bgr24 (no alpha on either side) or Bgra32 and taken from there.
Px Reference(std::int32_t destination, std::int32_t source, bool direct, const Px& in, const Palette& from,
             const Palette& to)
{
  if (direct)
    return Direct(destination, source, in, from, to);
  const std::int32_t working = !WithAlpha(destination) && !WithAlpha(source) ? PF::Bgr24 : PF::Bgra32;
  return Direct(destination, working, Direct(working, source, in, from, Palette{}), Palette{}, to);
}

// Fixtures

std::vector<RGBQUAD> MakePalette(int count, unsigned seed)
{
  std::mt19937 random(seed);
  std::vector<RGBQUAD> palette(static_cast<std::size_t>(count));
  for (auto& e : palette)
    e = RGBQUAD{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                static_cast<std::uint8_t>(random()), 0};
  if (count >= 2) {
    palette[0] = RGBQUAD{0, 0, 0, 0};
    palette[1] = RGBQUAD{255, 255, 255, 0};
  }
  return palette;
}

struct Palettes {
  std::vector<RGBQUAD> one = MakePalette(2, 1);
  std::vector<RGBQUAD> four = MakePalette(16, 4);
  std::vector<RGBQUAD> eight = MakePalette(256, 8);

  Palette For(std::int32_t format) const
  {
    switch (format) {
    case PF::Grey8:
    case PF::GreyAlpha16:
      return {GreyRampPalette, 256};
    case PF::Indexed1:
      return {one.data(), 2};
    case PF::Indexed4:
      return {four.data(), 16};
    case PF::Indexed8:
    case PF::IndexedAlpha16:
      return {eight.data(), 256};
    default:
      return {};
    }
  }
};

// A side whose pixel x of the image row `bytes` is the first to process.
RowSide Side(std::int32_t format, const Palette& palette, std::uint8_t* bytes, int x, int width)
{
  RowSide side;
  side.format = format;
  side.palette = palette.entries;
  side.paletteCount = palette.count;
  side.row = bytes + static_cast<std::size_t>(x) * Bits(format) / 8;
  side.x = x;
  side.y = 0;
  side.width = width;
  side.height = 1;
  return side;
}

// Random pixels, with the alpha values that tell premultiplying apart
// (0, 1, 128, 255) and repeated colours in between.
std::vector<std::uint8_t> SourceRow(std::int32_t format, int width, unsigned seed)
{
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * Bits(format) / 8 + 8);
  for (auto& b : bytes)
    b = static_cast<std::uint8_t>(random());
  const std::uint8_t alphas[] = {0, 1, 128, 255};
  if (WithAlpha(format)) {
    const int step = Bits(format) / 8;
    for (int x = 0; x < width; x += 3)
      bytes[static_cast<std::size_t>(x) * step + step - 1] = alphas[(x / 3) % 4];
  }
  if (Bits(format) >= 8)
    for (int x = 5; x + 1 < width; x += 7)
      WritePixel(format, bytes.data(), x + 1, ReadPixel(format, bytes.data(), x));
  return bytes;
}

struct ConversionCase {
  std::int32_t destination;
  std::int32_t source;
  int destinationX;
  int sourceX;
  int count;
};

// Pixel v carries every (colour byte, alpha) pair: the colour bytes follow
// v's low byte (differently for B, G and R) and alpha, or the second byte of
// a two-byte pixel, is v's high byte.
std::vector<std::uint8_t> WholeRangeRow(std::int32_t format, int width)
{
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * Bits(format) / 8 + 8);
  for (int v = 0; v < width; ++v) {
    const std::uint8_t low = static_cast<std::uint8_t>(v), high = static_cast<std::uint8_t>(v >> 8);
    switch (format) {
    case PF::GreyAlpha16:
    case PF::IndexedAlpha16:
      WritePixel(format, bytes.data(), v, Px{low, high, 0, 0});
      break;
    case PF::Indexed1:
    case PF::Indexed4:
      WritePixel(format, bytes.data(), v, Px{static_cast<std::uint8_t>(v >> 2), 0, 0, 0});
      break;
    default:
      WritePixel(format, bytes.data(), v,
                 Px{low, static_cast<std::uint8_t>(255 - low), static_cast<std::uint8_t>(low * 7 + 3), high});
      break;
    }
  }
  return bytes;
}

// Converts one row through a row processor and checks every pixel against
// the reference, and every pixel outside the converted ones for change.
void CheckConversion(const ConversionCase& c, const Palettes& palettes, std::uint8_t fill, bool wholeRange = false)
{
  SCOPED_TRACE(std::string(Name(c.destination)) + " from " + Name(c.source) + " at x " +
               std::to_string(c.destinationX) + " from x " + std::to_string(c.sourceX) + ", count " +
               std::to_string(c.count) + ", fill " + std::to_string(fill));
  const int width = std::max(c.destinationX, c.sourceX) + c.count + 9;
  std::vector<std::uint8_t> source =
      wholeRange ? WholeRangeRow(c.source, width) : SourceRow(c.source, width, 100u + static_cast<unsigned>(c.source));
  std::vector<std::uint8_t> destination(static_cast<std::size_t>(width) * Bits(c.destination) / 8 + 8, fill);
  const std::vector<std::uint8_t> before = destination;
  const Palette from = palettes.For(c.source);
  const Palette to = palettes.For(c.destination);

  RowRecord record;
  record.destination = Side(c.destination, to, destination.data(), c.destinationX, width);
  record.source = Side(c.source, from, source.data(), c.sourceX, width);
  record.count = c.count;

  FormatConversion conversion;
  RowProcessor processor(&conversion, record);
  ASSERT_FALSE(processor.IsNoOpBound());
  const bool direct = IsDirect(c.destination, c.source);
  EXPECT_EQ(processor.IsConverted(), !direct);
  if (!direct) {
    EXPECT_EQ(processor.GetWorkingFormat(), !WithAlpha(c.destination) && !WithAlpha(c.source) ? PF::Bgr24 : PF::Bgra32);
  }
  processor.Run(record);

  const int destinationPixels =
      static_cast<int>(destination.size() * 8 / static_cast<std::size_t>(Bits(c.destination)));
  for (int x = 0; x < destinationPixels; ++x) {
    const Px got = ReadPixel(c.destination, destination.data(), x);
    const int i = x - c.destinationX;
    const Px want = i >= 0 && i < c.count ? Reference(c.destination, c.source, direct,
                                                      ReadPixel(c.source, source.data(), c.sourceX + i), from, to)
                                          : ReadPixel(c.destination, before.data(), x);
    if (got != want) {
      ADD_FAILURE() << "pixel " << x << ": got " << int(got[0]) << "," << int(got[1]) << "," << int(got[2]) << ","
                    << int(got[3]) << " want " << int(want[0]) << "," << int(want[1]) << "," << int(want[2]) << ","
                    << int(want[3]);
      return;
    }
  }
}

// Every pair of formats converts, directly or through a working format, to
// what the rules give pixel by pixel; with the plain rows and with the SIMD
// ones where the processor has them.
TEST(FormatConversionTest, EveryPairOfFormatsConverts)
{
  const Palettes palettes;
  for (int mode : {kProcessorVariantNever, kProcessorVariantProbe}) {
    ScopedProcessorVariantMode variant(mode);
    for (std::int32_t destination : kAllFormats)
      for (std::int32_t source : kAllFormats)
        CheckConversion({destination, source, 13, 11, 21}, palettes, 0xA5);
  }
}

// Every pair over every colour byte with every alpha (sources without a
// second byte need only its 256 values; into the full palettes, where the
// reference searches slowly, the low alphas do).
TEST(FormatConversionTest, EveryPairOverTheWholeByteRange)
{
  const Palettes palettes;
  for (std::int32_t destination : kAllFormats)
    for (std::int32_t source : kAllFormats) {
      int count = WithAlpha(source) ? 65536 : 256;
      if (destination == PF::Indexed8 || destination == PF::IndexedAlpha16)
        count = std::min(count, 4096);
      CheckConversion({destination, source, 0, 0, count}, palettes, 0x3C, true);
    }
}

// Packed destinations take only the bits of the pixels converted, from any
// position and for any count, whether their row writes them directly, copies
// packed bits or comes back from a working format.
TEST(FormatConversionTest, PackedDestinationsKeepTheirOtherPixels)
{
  const Palettes palettes;
  const std::pair<std::int32_t, std::int32_t> pairs[] = {
      {PF::Indexed1, PF::Indexed1}, {PF::Indexed1, PF::Bgr24},    {PF::Indexed1, PF::Grey8},
      {PF::Indexed4, PF::Indexed4}, {PF::Indexed4, PF::Bgra32},   {PF::Indexed4, PF::IndexedAlpha16},
      {PF::Indexed1, PF::Indexed4}, {PF::Indexed4, PF::Indexed1},
  };
  for (const auto& [destination, source] : pairs)
    for (int destinationX = 0; destinationX < 8; ++destinationX)
      for (int sourceX : {0, 3, 6})
        for (int count : {1, 2, 3, 7, 8, 9, 17})
          for (std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}})
            CheckConversion({destination, source, destinationX, sourceX, count}, palettes, fill);
}

// Helpers for single rows with given bytes.
std::vector<std::uint8_t> ConvertRow(std::int32_t destination, std::int32_t source, std::vector<std::uint8_t> in,
                                     int count, const Palette& from, const Palette& to, std::vector<std::uint8_t> out,
                                     int destinationX = 0)
{
  RowRecord record;
  record.destination = Side(destination, to, out.data(), destinationX, destinationX + count);
  record.source = Side(source, from, in.data(), 0, count);
  record.count = count;
  FormatConversion conversion;
  RowProcessor processor(&conversion, record);
  processor.Run(record);
  return out;
}

TEST(FormatConversionTest, TellingValues)
{
  const RGBQUAD whiteBlack[] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
  const RGBQUAD blackWhite[] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  const Palette none;

  // Grey8 from Indexed1: a set bit is the brighter entry whatever the order.
  EXPECT_EQ(ConvertRow(PF::Grey8, PF::Indexed1, {0b10100000}, 3, {whiteBlack, 2}, none, {9, 9, 9}),
            (std::vector<std::uint8_t>{255, 0, 255}));
  EXPECT_EQ(ConvertRow(PF::Grey8, PF::Indexed1, {0b10100000}, 3, {blackWhite, 2}, none, {9, 9, 9}),
            (std::vector<std::uint8_t>{255, 0, 255}));
  // Bgr24 from Indexed1 takes entry 1 for a set bit: black here.
  EXPECT_EQ(ConvertRow(PF::Bgr24, PF::Indexed1, {0b10000000}, 2, {whiteBlack, 2}, none, std::vector<std::uint8_t>(6)),
            (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255}));
  // Indexed1 from Bgr24 at x = 5 writes bits 2, 1, 0 only.
  EXPECT_EQ(ConvertRow(PF::Indexed1, PF::Bgr24, {0, 0, 0, 255, 255, 255, 0, 0, 0}, 3, none, {blackWhite, 2},
                       {0b11111011, 0xFF}, 5),
            (std::vector<std::uint8_t>{0b11111010, 0xFF}));
  EXPECT_EQ(ConvertRow(PF::Indexed1, PF::Bgr24, {0, 0, 0, 255, 255, 255, 0, 0, 0}, 3, none, {blackWhite, 2},
                       {0b00000000, 0x00}, 5),
            (std::vector<std::uint8_t>{0b00000010, 0x00}));
  // Indexed4 from Bgr24 at an odd x writes the low nibble first.
  EXPECT_EQ(ConvertRow(PF::Indexed4, PF::Bgr24, {255, 255, 255, 0, 0, 0}, 2, none, {blackWhite, 2}, {0xAB, 0xCD}, 1),
            (std::vector<std::uint8_t>{0xA1, 0x0D}));
  // Premultiplying: clear pixels lose their colour, opaque ones keep it,
  // with either row.
  for (int mode : {kProcessorVariantNever, kProcessorVariantAlways}) {
    ScopedProcessorVariantMode variant(mode);
    EXPECT_EQ(ConvertRow(PF::PremultipliedBgra32, PF::Bgra32, {200, 100, 50, 0, 200, 100, 50, 255, 200, 100, 50, 128},
                         3, none, none, std::vector<std::uint8_t>(12, 7)),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 200, 100, 50, 255, 100, 50, 25, 128}));
  }
  EXPECT_EQ(
      ConvertRow(PF::Bgra32, PF::PremultipliedBgra32, {100, 50, 25, 128}, 1, none, none, std::vector<std::uint8_t>(4)),
      (std::vector<std::uint8_t>{199, 99, 49, 128}));
  EXPECT_EQ(ConvertRow(PF::PremultipliedBgra32, PF::GreyAlpha16, {200, 128}, 1, {GreyRampPalette, 256}, none,
                       std::vector<std::uint8_t>(4)),
            (std::vector<std::uint8_t>{100, 100, 100, 128}));
  // Bgr24 from premultiplied colour takes the bytes as stored.
  EXPECT_EQ(
      ConvertRow(PF::Bgr24, PF::PremultipliedBgra32, {100, 50, 25, 128}, 1, none, none, std::vector<std::uint8_t>(3)),
      (std::vector<std::uint8_t>{100, 50, 25}));
  // Grey8 from Indexed8 goes through Bgr24: the entry's luminance.
  const RGBQUAD colours[] = {{10, 20, 30, 0}, {40, 200, 90, 0}};
  EXPECT_EQ(ConvertRow(PF::Grey8, PF::Indexed8, {1, 0}, 2, {colours, 2}, {GreyRampPalette, 256}, {0, 0}),
            (std::vector<std::uint8_t>{Lum(90, 200, 40), Lum(30, 20, 10)}));
}

// An index the packed format cannot hold (a palette with more entries than
// the format has values, or -1 without a palette) keeps to its own pixel.
TEST(FormatConversionTest, WideIndicesStayInsideTheirPixel)
{
  const RGBQUAD four[] = {{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}};
  const std::vector<std::uint8_t> red = {0, 0, 250, 0, 0, 250};
  // Red is entry 2 (binary 10): the pixel's one bit becomes 0.
  EXPECT_EQ(ConvertRow(PF::Indexed1, PF::Bgr24, red, 2, {}, {four, 4}, {0xFF, 0xFF}, 3),
            (std::vector<std::uint8_t>{0b11100111, 0xFF}));
  // Without a palette the search gives -1: the pixels' bits are set, no other.
  EXPECT_EQ(ConvertRow(PF::Indexed1, PF::Bgr24, red, 2, {}, {}, {0x00, 0x00}, 7),
            (std::vector<std::uint8_t>{0b00000001, 0b10000000}));
  EXPECT_EQ(ConvertRow(PF::Indexed4, PF::Bgr24, red, 1, {}, {}, {0x00, 0x00}, 1),
            (std::vector<std::uint8_t>{0x0F, 0x00}));

  std::vector<RGBQUAD> twenty(20, RGBQUAD{0, 0, 0, 0});
  twenty[17] = RGBQUAD{0, 0, 250, 0};
  EXPECT_EQ(ConvertRow(PF::Indexed4, PF::Bgr24, red, 1, {}, {twenty.data(), 20}, {0x00, 0x00}, 0),
            (std::vector<std::uint8_t>{0x10, 0x00}));
  EXPECT_EQ(ConvertRow(PF::Indexed8, PF::Bgr24, red, 1, {}, {twenty.data(), 20}, {0x00}),
            (std::vector<std::uint8_t>{17}));
}

// Indices past the source palette read as black instead of past its end
// (the sanitizer build catches a read beyond these exactly sized palettes).
TEST(FormatConversionTest, IndicesBeyondTheSourcePaletteReadAsBlack)
{
  const std::vector<RGBQUAD> palette = {{10, 20, 30, 0}};
  const Palette one{palette.data(), 1};
  EXPECT_EQ(ConvertRow(PF::Bgr24, PF::Indexed8, {0, 200}, 2, one, {}, std::vector<std::uint8_t>(6, 9)),
            (std::vector<std::uint8_t>{10, 20, 30, 0, 0, 0}));
  EXPECT_EQ(ConvertRow(PF::Bgra32, PF::Indexed4, {0x09}, 2, one, {}, std::vector<std::uint8_t>(8, 9)),
            (std::vector<std::uint8_t>{10, 20, 30, 255, 0, 0, 0, 255}));
  EXPECT_EQ(ConvertRow(PF::Bgra32, PF::IndexedAlpha16, {3, 77}, 1, one, {}, std::vector<std::uint8_t>(4, 9)),
            (std::vector<std::uint8_t>{0, 0, 0, 77}));
  // Grey8 from Indexed1 with one entry: the missing one is black.
  EXPECT_EQ(ConvertRow(PF::Grey8, PF::Indexed1, {0b01000000}, 2, one, {}, {9, 9}),
            (std::vector<std::uint8_t>{0, Lum(30, 20, 10)}));
  // Without a palette every index is black.
  EXPECT_EQ(ConvertRow(PF::Bgr24, PF::Indexed1, {0x80}, 1, {}, {}, std::vector<std::uint8_t>(3, 9)),
            (std::vector<std::uint8_t>(3, 0)));
}

// Palette searches

std::vector<std::uint8_t> RandomBgr(int count, std::mt19937& random)
{
  std::vector<std::uint8_t> row(static_cast<std::size_t>(count) * 3);
  for (auto& b : row)
    b = static_cast<std::uint8_t>(random());
  return row;
}

// A conversion that has searched many colours keeps a search cache; its
// answers stay the exact nearest entries, also after the palette's entries
// change in place.
TEST(FormatConversionTest, RepeatedSearchesStayExact)
{
  std::vector<RGBQUAD> palette = MakePalette(256, 77);
  std::mt19937 random(5);
  FormatConversion conversion;
  std::vector<std::uint8_t> out(64);
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      for (auto& e : palette)
        e.rgbRed = static_cast<std::uint8_t>(255 - e.rgbRed);
    }
    const Palette to{palette.data(), 256};
    for (int y = 0; y < 40; ++y) {
      std::vector<std::uint8_t> in = RandomBgr(64, random);
      RowRecord record;
      record.destination = Side(PF::Indexed8, to, out.data(), 0, 64);
      record.source = Side(PF::Bgr24, {}, in.data(), 0, 64);
      record.count = 64;
      RowProcessor processor(&conversion, record);
      processor.Run(record);
      for (int x = 0; x < 64; ++x)
        ASSERT_EQ(out[x], Nearest(to, in[x * 3 + 2], in[x * 3 + 1], in[x * 3])) << "pass " << pass << " row " << y;
    }
  }
}

// A palette registered in the caller's palette-index cache is searched
// through it: colours of one RGB565 code share the first one's answer.
TEST(FormatConversionTest, RegisteredPalettesGoThroughThePaletteIndexCache)
{
  const RGBQUAD palette[] = {{0, 0, 255, 0}, {3, 2, 250, 0}};
  const std::vector<std::uint8_t> in = {0, 0, 255, 3, 2, 250};
  auto convert = [&](FormatConversion& conversion) {
    std::vector<std::uint8_t> out(2);
    RowRecord record;
    record.destination = Side(PF::Indexed8, {palette, 2}, out.data(), 0, 2);
    record.source = Side(PF::Bgr24, {}, const_cast<std::uint8_t*>(in.data()), 0, 2);
    record.count = 2;
    RowProcessor processor(&conversion, record);
    processor.Run(record);
    return out;
  };
  FormatConversion exact;
  EXPECT_EQ(convert(exact), (std::vector<std::uint8_t>{0, 1}));

  PaletteIndexCache cache;
  RegisterPaletteCache(&cache, palette, 2);
  FormatConversion drawing;
  drawing.paletteCache = &cache;
  EXPECT_EQ(convert(drawing), (std::vector<std::uint8_t>{0, 0}));
  auto clone = drawing.Clone();
  EXPECT_EQ(clone->GetKind(), RowOperation::kFormatConversion);
  EXPECT_EQ(static_cast<FormatConversion&>(*clone).paletteCache, &cache);
  UnregisterPaletteCache(&cache, palette);
}

// SIMD rows

void RunRow(RowFunction row, std::int32_t destination, std::int32_t source, std::uint8_t* out, const std::uint8_t* in,
            int count)
{
  RowRecord record;
  record.destination = Side(destination, {}, out, 0, count);
  record.source = Side(source, {}, const_cast<std::uint8_t*>(in), 0, count);
  record.count = count;
  FormatConversion conversion;
  row(&conversion, record);
}

// Every SIMD row writes the plain row's bytes, for short and odd counts at
// unaligned addresses, and over every pair of colour byte and alpha.
TEST(FormatConversionTest, SimdRowsMatchThePlainRows)
{
  EXPECT_EQ(GetFormatConversionTable(), GetConversionTable());
  int simdRows = 0;
  std::mt19937 random(3);
  for (const RowFunctionEntry* entry = GetConversionTable(); entry->function; ++entry) {
    if (entry->variant != kRowVariantMmx)
      continue;
    ++simdRows;
    const std::int32_t d = entry->destinationFormat, s = entry->sourceFormat;
    SCOPED_TRACE(std::string(Name(d)) + " from " + Name(s));
    const RowFunction plain = LookupRowFunction(GetConversionTable(), d, s, kRowVariantPlain);
    const RowFunction simd = LookupRowFunction(GetConversionTable(), d, s, kRowVariantMmx);
    ASSERT_EQ(simd, entry->function);
    ASSERT_NE(plain, &NoOpRowFunction);

    // Every (byte, alpha) pair, one per pixel, with the colour bytes different.
    std::vector<std::uint8_t> all(65536 * 4 + 3);
    for (int v = 0; v < 65536; ++v) {
      const std::uint8_t c = static_cast<std::uint8_t>(v & 0xFF), a = static_cast<std::uint8_t>(v >> 8);
      const std::uint8_t pixel[4] = {c, static_cast<std::uint8_t>(255 - c), static_cast<std::uint8_t>(c * 7 + 3), a};
      std::memcpy(all.data() + 1 + static_cast<std::size_t>(v) * 4, pixel, 4);
    }
    std::vector<std::uint8_t> a(all.size(), 0x5A), b(all.size(), 0x5A);
    RunRow(plain, d, s, a.data() + 3, all.data() + 1, 65536);
    RunRow(simd, d, s, b.data() + 3, all.data() + 1, 65536);
    ASSERT_EQ(a, b);

    for (int count = 0; count <= 37; ++count)
      for (int sourceOffset = 0; sourceOffset < 4; ++sourceOffset)
        for (int destinationOffset = 0; destinationOffset < 4; ++destinationOffset) {
          std::vector<std::uint8_t> in(static_cast<std::size_t>(count) * 4 + 8);
          for (auto& byte : in)
            byte = static_cast<std::uint8_t>(random());
          std::vector<std::uint8_t> p(in.size() + 8, 0xC3), q(in.size() + 8, 0xC3);
          RunRow(plain, d, s, p.data() + destinationOffset, in.data() + sourceOffset, count);
          RunRow(simd, d, s, q.data() + destinationOffset, in.data() + sourceOffset, count);
          ASSERT_EQ(p, q) << "count " << count << " offsets " << sourceOffset << ", " << destinationOffset;
        }
  }
  EXPECT_EQ(simdRows, 1);
}

} // namespace
