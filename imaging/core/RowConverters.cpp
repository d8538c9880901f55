/*
 * Translates rows of pixels between an image's storage layout and the layout it is viewed in. Two
 * constant tables pair a storage format and a view with a read converter and, where one exists, a
 * write-back converter; the two Find functions scan them and hand the pair back as function
 * pointers. The converters share one signature so that they fit those tables, and only the palette
 * and channel ones consult the context. The sole state kept between calls is the unpremultiply
 * table, filled on first use.
 */
#include "imaging/core/RowConverters.h"

#include "imaging/core/PixelFormat.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <mutex>

namespace {

using Byte = std::uint8_t;

// Converters index with size_t: a row of 4-byte pixels can pass 2^31 bytes
// long before its pixel count overflows.
inline std::size_t PixelsOf(int count)
{
  // A negative count becomes 0 here; cast directly, -5 would turn into a huge size_t and the loops
  // would run off the row.
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

// The weights add up to 256, so equal channels come back unchanged: grey widened to colour and
// reduced again loses nothing. The shift truncates: pure red gives 77 * 255 = 19635, and 19635 >>
// 8 = 76.
inline Byte Luma(unsigned b, unsigned g, unsigned r)
{
  return static_cast<Byte>((77 * r + 151 * g + 28 * b) >> 8);
}

// x / 255 rounded for x = colour × alpha; exact for alpha 0 and 255 as well,
// so no pixel needs a branch.
inline Byte Premultiplied(unsigned c, unsigned a)
{
  // With c = 200 and a = 255, x is 51000, x >> 8 is 199, and (51000 + 199 + 128) >> 8 gives back
  // 200.
  const unsigned x = c * a;
  return static_cast<Byte>((x + (x >> 8) + 128) >> 8);
}

// --- Grey and colour -------------------------------------------------------

void GreyToGreyAlpha(Byte* dst, const Byte* src, int count, const RowConverterContext&)
{
  const std::size_t n = PixelsOf(count);
  for (std::size_t i = 0; i < n; ++i) {
    // The tables also use this for Indexed8 seen as IndexedAlpha16, so the first byte may be a
    // palette index and must be copied, not computed.
    dst[2 * i] = src[i];
    dst[2 * i + 1] = 255;
  }
}

// Drops the second byte of each pair. It also writes IndexedAlpha16 views back to Indexed8, where
// the kept byte is an index.
void GreyAlphaToGrey(Byte* dst, const Byte* src, int count, const RowConverterContext&)
{
  const std::size_t n = PixelsOf(count);
  for (std::size_t i = 0; i < n; ++i)
    dst[i] = src[2 * i];
}

// As the write-back of a grey view on Bgr24 storage, this replaces the colour of every pixel in
// the row with grey, including pixels the view left unchanged.
void GreyToBgr(Byte* dst, const Byte* src, int count, const RowConverterContext&)
{
  const std::size_t n = PixelsOf(count);
  for (std::size_t i = 0; i < n; ++i) {
    Byte* d = dst + 3 * i;
    d[0] = d[1] = d[2] = src[i];
  }
}

void BgrToGrey(Byte* dst, const Byte* src, int count, const RowConverterContext&)
{
  const std::size_t n = PixelsOf(count);
  for (std::size_t i = 0; i < n; ++i) {
    const Byte* s = src + 3 * i;
    dst[i] = Luma(s[0], s[1], s[2]);
  }
}

void GreyToBgra(Byte* dst, const Byte* src, int count, const RowConverterContext&)
{
  const std::size_t n = PixelsOf(count);
  for (std::size_t i = 0; i < n; ++i) {
    Byte* d = dst + 4 * i;
    d[0] = d[1] = d[2] = src[i];
    d[3] = 255;
  }
}

// Alpha is ignored rather than blended, so a transparent pixel gives the same grey as an opaque
// one of that colour.
void BgraToGrey(Byte* dst, const Byte* src, int count, const RowConverterContext&)
{
  const std::size_t n = PixelsOf(count);
  for (std::size_t i = 0; i < n; ++i) {
    const Byte* s = src + 4 * i;
    dst[i] = Luma(s[0], s[1], s[2]);
  }
}

void GreyAlphaToBgra(Byte* dst, const Byte* src, int count, const RowConverterContext&)
{
  const std::size_t n = PixelsOf(count);
  for (std::size_t i = 0; i < n; ++i) {
    const Byte* s = src + 2 * i;
    Byte* d = dst + 4 * i;
    d[0] = d[1] = d[2] = s[0];
    d[3] = s[1];
  }
}

// Alpha crosses unchanged and equal channels keep their value, so a GreyAlpha16 row viewed as
// Bgra32 and written back unedited is restored exactly.
void BgraToGreyAlpha(Byte* dst, const Byte* src, int count, const RowConverterContext&)
{
  const std::size_t n = PixelsOf(count);
  for (std::size_t i = 0; i < n; ++i) {
    const Byte* s = src + 4 * i;
    dst[2 * i] = Luma(s[0], s[1], s[2]);
    dst[2 * i + 1] = s[3];
  }
}

void BgrToGreyAlpha(Byte* dst, const Byte* src, int count, const RowConverterContext&)
{
  const std::size_t n = PixelsOf(count);
  for (std::size_t i = 0; i < n; ++i) {
    const Byte* s = src + 3 * i;
    dst[2 * i] = Luma(s[0], s[1], s[2]);
    dst[2 * i + 1] = 255;
  }
}

void GreyAlphaToBgr(Byte* dst, const Byte* src, int count, const RowConverterContext&)
{
  const std::size_t n = PixelsOf(count);
  for (std::size_t i = 0; i < n; ++i) {
    Byte* d = dst + 3 * i;
    d[0] = d[1] = d[2] = src[2 * i];
  }
}

// --- 3 <-> 4 byte copies -----------------------------------------------------
// Four pixels are three words of 3-byte pixels and four words of 4-byte ones,
// so the bulk of a row moves as whole words (byte-built, which compilers turn
// into plain loads and stores).

// `alphaOf(i)` gives the alpha word (in bits 24-31) of pixel i.
template <typename AlphaOf> inline void BgrIntoBgra(Byte* dst, const Byte* src, std::size_t n, AlphaOf alphaOf)
{
  std::size_t i = 0;
  // Each round reads exactly 12 bytes and writes exactly 16, so it stays within its four pixels.
  // Because the output runs ahead of the input, the rows cannot share a buffer.
  for (; i + 4 <= n; i += 4) {
    const Byte* s = src + 3 * i;
    Byte* d = dst + 4 * i;
    // From low byte to high, w0 holds B0 G0 R0 B1, w1 holds G1 R1 B2 G2 and w2 holds R2 B3 G3 R3.
    const std::uint32_t w0 = ReadLE32(s);
    const std::uint32_t w1 = ReadLE32(s + 4);
    const std::uint32_t w2 = ReadLE32(s + 8);
    // alphaOf may read from dst, so all four alphas are fetched before the stores overwrite those
    // pixels. Their low 24 bits must be zero, as they are ORed onto the colour.
    const std::uint32_t a0 = alphaOf(i), a1 = alphaOf(i + 1), a2 = alphaOf(i + 2), a3 = alphaOf(i + 3);
    WriteLE32(d, (w0 & 0x00FFFFFFu) | a0);
    // B1 comes down from the top of w0 and G1 R1 move up from w1; the mask removes B2, which would
    // otherwise mix into the alpha.
    WriteLE32(d + 4, (((w0 >> 24) | (w1 << 8)) & 0x00FFFFFFu) | a1);
    WriteLE32(d + 8, (((w1 >> 16) | (w2 << 16)) & 0x00FFFFFFu) | a2);
    // The shift already leaves the top byte empty, so this pixel needs no mask.
    WriteLE32(d + 12, (w2 >> 8) | a3);
  }
  // The last one to three pixels go by bytes, since a four-byte read of the final 3-byte pixel
  // would pass the end of the row. For n = 6, pixels 4 and 5 are done here.
  for (; i < n; ++i) {
    const Byte* s = src + 3 * i;
    const std::uint32_t a = alphaOf(i);
    Byte* d = dst + 4 * i;
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    d[3] = static_cast<Byte>(a >> 24);
  }
}

void BgrToBgra(Byte* dst, const Byte* src, int count, const RowConverterContext&)
{
  BgrIntoBgra(dst, src, PixelsOf(count), [](std::size_t) { return 0xFF000000u; });
}

// Writes colour back into 4-byte storage and leaves each pixel's alpha alone.
void BgrIntoBgraKeepingAlpha(Byte* dst, const Byte* src, int count, const RowConverterContext&)
{
  // The alpha is read from the destination, so `dst` must already hold the storage pixels that are
  // being updated.
  BgrIntoBgra(dst, src, PixelsOf(count),
              [dst](std::size_t i) { return static_cast<std::uint32_t>(dst[4 * i + 3]) << 24; });
}

void BgraToBgr(Byte* dst, const Byte* src, int count, const RowConverterContext&)
{
  const std::size_t n = PixelsOf(count);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const Byte* s = src + 4 * i;
    Byte* d = dst + 3 * i;
    const std::uint32_t p0 = ReadLE32(s);
    const std::uint32_t p1 = ReadLE32(s + 4);
    const std::uint32_t p2 = ReadLE32(s + 8);
    const std::uint32_t p3 = ReadLE32(s + 12);
    // The inverse packing: each output word is topped up from the next pixel, here with B1. The
    // alphas are masked off or shifted out, and exactly 12 bytes are written per round.
    WriteLE32(d, (p0 & 0x00FFFFFFu) | (p1 << 24));
    WriteLE32(d + 4, ((p1 >> 8) & 0xFFFFu) | (p2 << 16));
    WriteLE32(d + 8, ((p2 >> 16) & 0xFFu) | (p3 << 8));
  }
  for (; i < n; ++i) {
    const Byte* s = src + 4 * i;
    Byte* d = dst + 3 * i;
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
  }
}

// --- Premultiplied alpha -----------------------------------------------------

void Premultiply(Byte* dst, const Byte* src, int count, const RowConverterContext&)
{
  // This loses precision at low alpha: colour 200 at alpha 1 is stored as 1 and comes back from
  // Unpremultiply as 255. At alpha 0 the colour becomes 0 and cannot be recovered.
  const std::size_t n = PixelsOf(count);
  for (std::size_t i = 0; i < n; ++i) {
    const Byte* s = src + 4 * i;
    Byte* d = dst + 4 * i;
    const unsigned a = s[3];
    d[0] = Premultiplied(s[0], a);
    d[1] = Premultiplied(s[1], a);
    d[2] = Premultiplied(s[2], a);
    d[3] = static_cast<Byte>(a);
  }
}

void Unpremultiply(Byte* dst, const Byte* src, int count, const RowConverterContext&)
{
  // Fetched once per row, which keeps the call_once check out of the pixel loop.
  const Byte* table = GetRoundedUnpremultiplyTable();
  const std::size_t n = PixelsOf(count);
  for (std::size_t i = 0; i < n; ++i) {
    const Byte* s = src + 4 * i;
    Byte* d = dst + 4 * i;
    const Byte a = s[3];
    // Each alpha has its own 256-byte row, so a lookup replaces a division. With alpha 128, a
    // stored 64 gives (255 * 64 + 64) / 128 = 128.
    const Byte* row = table + 256 * a;
    d[0] = row[s[0]];
    d[1] = row[s[1]];
    d[2] = row[s[2]];
    d[3] = a;
  }
}

// --- Packed indices ----------------------------------------------------------

// The four pixels of a nibble of 1-bit storage, most significant bit first.
constexpr auto kNibbleBits = [] {
  // Entry 10 (binary 1010) is {1, 0, 1, 0}: k = 0 takes bit 3, the leftmost pixel.
  std::array<std::array<Byte, 4>, 16> table{};
  for (unsigned v = 0; v < 16; ++v)
    for (unsigned k = 0; k < 4; ++k)
      table[v][k] = static_cast<Byte>((v >> (3 - k)) & 1);
  return table;
}();

// The two pixels of a byte of 4-bit storage, high nibble first.
constexpr auto kByteNibbles = [] {
  // Entry 0x3A is {3, 10}.
  std::array<std::array<Byte, 2>, 256> table{};
  for (unsigned v = 0; v < 256; ++v)
    table[v] = {static_cast<Byte>(v >> 4), static_cast<Byte>(v & 15)};
  return table;
}();

void BitsToBytes(Byte* dst, const Byte* src, int count, const RowConverterContext&)
{
  const std::size_t n = PixelsOf(count);
  // For count 10, one whole byte yields eight pixels and the tail takes bits 7 and 6 of the next.
  // When the count divides by 8, the tail loop does not run and no byte past the row is read.
  const std::size_t whole = n / 8;
  for (std::size_t i = 0; i < whole; ++i) {
    std::memcpy(dst + 8 * i, kNibbleBits[src[i] >> 4].data(), 4);
    std::memcpy(dst + 8 * i + 4, kNibbleBits[src[i] & 15].data(), 4);
  }
  // Rows are locked in whole bytes, but a caller may still ask for less.
  for (std::size_t k = 0; k < n % 8; ++k)
    dst[8 * whole + k] = static_cast<Byte>((src[whole] >> (7 - k)) & 1);
}

// View bytes above 1 keep only their low bit: a stray value must not spill
// into the neighbouring pixels of the storage byte.
void BytesToBits(Byte* dst, const Byte* src, int count, const RowConverterContext&)
{
  const std::size_t n = PixelsOf(count);
  const std::size_t whole = n / 8;
  for (std::size_t i = 0; i < whole; ++i) {
    const Byte* s = src + 8 * i;
    dst[i] = static_cast<Byte>(((s[0] & 1) << 7) | ((s[1] & 1) << 6) | ((s[2] & 1) << 5) | ((s[3] & 1) << 4) |
                               ((s[4] & 1) << 3) | ((s[5] & 1) << 2) | ((s[6] & 1) << 1) | (s[7] & 1));
  }
  // A partly covered last byte is merged, not overwritten. With rest = 3, the mask 0xFF >> 3 =
  // 0x1F keeps the low five bits, which belong to pixels beyond the count. With rest = 0, the byte
  // after the row is left alone.
  const std::size_t rest = n % 8;
  if (rest != 0) {
    unsigned byte = dst[whole] & (0xFFu >> rest);
    for (std::size_t k = 0; k < rest; ++k)
      byte |= static_cast<unsigned>(src[8 * whole + k] & 1) << (7 - k);
    dst[whole] = static_cast<Byte>(byte);
  }
}

void NibblesToBytes(Byte* dst, const Byte* src, int count, const RowConverterContext&)
{
  const std::size_t n = PixelsOf(count);
  const std::size_t whole = n / 2;
  for (std::size_t i = 0; i < whole; ++i)
    std::memcpy(dst + 2 * i, kByteNibbles[src[i]].data(), 2);
  // An odd last pixel sits in the high nibble: for count 5, src[2] >> 4 goes to dst[4].
  if (n % 2 != 0)
    dst[2 * whole] = static_cast<Byte>(src[whole] >> 4);
}

void BytesToNibbles(Byte* dst, const Byte* src, int count, const RowConverterContext&)
{
  const std::size_t n = PixelsOf(count);
  // View values above 15 keep only their low four bits, so 0x1F is stored as 15 and cannot reach
  // the neighbouring pixel.
  const std::size_t whole = n / 2;
  for (std::size_t i = 0; i < whole; ++i)
    dst[i] = static_cast<Byte>(((src[2 * i] & 15) << 4) | (src[2 * i + 1] & 15));
  // For an odd count, the low nibble of the last byte lies outside the row and keeps its stored
  // value.
  if (n % 2 != 0)
    dst[whole] = static_cast<Byte>(((src[2 * whole] & 15) << 4) | (dst[whole] & 15));
}

// --- Palette colour ----------------------------------------------------------

constexpr RGBQUAD kBlack{0, 0, 0, 0};

// An image's palette may hold fewer entries than its indices can name; those
// indices, and every index when there is no palette, show black.
class PaletteLookup {
public:
  // A null palette or a count of zero or less sets the limit to 0, so operator[] then never
  // touches entries_.
  explicit PaletteLookup(const RowConverterContext& context)
      : entries_(context.palette),
        limit_(context.palette != nullptr && context.paletteEntries > 0 ? static_cast<unsigned>(context.paletteEntries)
                                                                        : 0u)
  {
  }
  const RGBQUAD& operator[](unsigned index) const { return index < limit_ ? entries_[index] : kBlack; }

private:
  // Borrowed from the context, not copied; the palette must stay valid while the row is converted.
  const RGBQUAD* entries_;
  unsigned limit_;
};

// The palette entry's fourth byte is not used. The 3-byte form must leave d[3] alone: it is the
// next pixel's blue, which the backward in-place pass has already written.
template <int kBytes> inline void PutColour(Byte* d, const RGBQUAD& entry)
{
  d[0] = entry.rgbBlue;
  d[1] = entry.rgbGreen;
  d[2] = entry.rgbRed;
  if constexpr (kBytes == 4)
    d[3] = 255;
}

// The indices sit one per byte at the start of `dst`; going from the last
// pixel to the first, each colour lands on indices already translated.
template <int kBytes> void TranslateIndicesInPlace(Byte* dst, std::size_t n, const RowConverterContext& context)
{
  const PaletteLookup palette(context);
  // The index is read and its entry looked up before PutColour writes, which matters at pixel 0,
  // where both share a byte. Testing before the decrement lets the unsigned counter end cleanly,
  // also for n = 0.
  for (std::size_t i = n; i-- > 0;)
    PutColour<kBytes>(dst + kBytes * i, palette[dst[i]]);
}

// `dst` doubles as the scratch space for the unpacked indices, which fit because the colour row
// needs three or four bytes per pixel.
template <int kBytes> void BitsToColour(Byte* dst, const Byte* src, int count, const RowConverterContext& context)
{
  BitsToBytes(dst, src, count, context);
  TranslateIndicesInPlace<kBytes>(dst, PixelsOf(count), context);
}

template <int kBytes> void NibblesToColour(Byte* dst, const Byte* src, int count, const RowConverterContext& context)
{
  NibblesToBytes(dst, src, count, context);
  TranslateIndicesInPlace<kBytes>(dst, PixelsOf(count), context);
}

template <int kBytes> void IndicesToColour(Byte* dst, const Byte* src, int count, const RowConverterContext& context)
{
  const PaletteLookup palette(context);
  const std::size_t n = PixelsOf(count);
  for (std::size_t i = 0; i < n; ++i)
    PutColour<kBytes>(dst + kBytes * i, palette[src[i]]);
}

void IndexAlphaToBgra(Byte* dst, const Byte* src, int count, const RowConverterContext& context)
{
  const PaletteLookup palette(context);
  const std::size_t n = PixelsOf(count);
  for (std::size_t i = 0; i < n; ++i) {
    Byte* d = dst + 4 * i;
    // The 3-byte form is used even though the pixel has four bytes, because alpha comes from the
    // storage and not from the opaque default.
    PutColour<3>(d, palette[src[2 * i]]);
    d[3] = src[2 * i + 1];
  }
}

// --- Channels ----------------------------------------------------------------

template <int kStride> void TakeChannel(Byte* dst, const Byte* src, int count, const RowConverterContext& context)
{
  // The offset comes from the context, so the caller must put the value from
  // FindChannelViewConverters there first. For the alpha of Bgra32, offset 3 and stride 4 read
  // bytes 3, 7, 11.
  const Byte* s = src + context.channelByteOffset;
  const std::size_t n = PixelsOf(count);
  for (std::size_t i = 0; i < n; ++i)
    dst[i] = s[kStride * i];
}

template <int kStride> void PutChannel(Byte* dst, const Byte* src, int count, const RowConverterContext& context)
{
  // Only one byte per pixel is written, so `dst` must already hold the storage row for the other
  // channels to survive.
  Byte* d = dst + context.channelByteOffset;
  const std::size_t n = PixelsOf(count);
  for (std::size_t i = 0; i < n; ++i)
    d[kStride * i] = src[i];
}

// --- Tables ------------------------------------------------------------------

struct FormatView {
  std::int32_t storage;
  std::int32_t visible;
  RowConverter read;
  // Null in the rows that turn palette indices into colours, as there is no converter from colours
  // back to indices.
  RowConverter writeBack;
};

using PF = PixelFormat;

// The first match wins, so a storage and visible pair should appear once. No row maps a format to
// itself, so that lookup fails. Writing back a Bgr24 view of Bgra32 through this table sets every
// alpha to 255; the -3 channel view keeps the alphas.
constexpr FormatView kFormatViews[] = {
    {PF::Grey8, PF::GreyAlpha16, GreyToGreyAlpha, GreyAlphaToGrey},
    {PF::Grey8, PF::Bgr24, GreyToBgr, BgrToGrey},
    {PF::Grey8, PF::Bgra32, GreyToBgra, BgraToGrey},
    {PF::GreyAlpha16, PF::Bgra32, GreyAlphaToBgra, BgraToGreyAlpha},
    {PF::Bgr24, PF::Grey8, BgrToGrey, GreyToBgr},
    {PF::Bgr24, PF::GreyAlpha16, BgrToGreyAlpha, GreyAlphaToBgr},
    {PF::Bgr24, PF::Bgra32, BgrToBgra, BgraToBgr},
    {PF::Bgra32, PF::GreyAlpha16, BgraToGreyAlpha, GreyAlphaToBgra},
    {PF::Bgra32, PF::Bgr24, BgraToBgr, BgrToBgra},
    {PF::Bgra32, PF::PremultipliedBgra32, Premultiply, Unpremultiply},
    {PF::PremultipliedBgra32, PF::Bgra32, Unpremultiply, Premultiply},
    {PF::Indexed1, PF::Bgr24, BitsToColour<3>, nullptr},
    {PF::Indexed1, PF::Bgra32, BitsToColour<4>, nullptr},
    {PF::Indexed1, PF::Indexed8, BitsToBytes, BytesToBits},
    {PF::Indexed4, PF::Bgr24, NibblesToColour<3>, nullptr},
    {PF::Indexed4, PF::Bgra32, NibblesToColour<4>, nullptr},
    {PF::Indexed4, PF::Indexed8, NibblesToBytes, BytesToNibbles},
    {PF::Indexed8, PF::Bgr24, IndicesToColour<3>, nullptr},
    {PF::Indexed8, PF::Bgra32, IndicesToColour<4>, nullptr},
    {PF::Indexed8, PF::IndexedAlpha16, GreyToGreyAlpha, GreyAlphaToGrey},
    {PF::IndexedAlpha16, PF::Bgra32, IndexAlphaToBgra, nullptr},
};

struct ChannelView {
  std::int32_t storage;
  std::int32_t channel;
  std::int32_t visible;
  // Returned to the caller for the context; TakeChannel and PutChannel use it, while the -3 row's
  // converters ignore it.
  std::int32_t channelByteOffset;
  RowConverter read;
  RowConverter writeBack;
};

// The index channel of IndexedAlpha16 is shown as Indexed8 rather than Grey8, so its bytes still
// count as palette indices.
constexpr ChannelView kChannelViews[] = {
    {PF::GreyAlpha16, kChannelGrey, PF::Grey8, 0, TakeChannel<2>, PutChannel<2>},
    {PF::GreyAlpha16, kChannelAlpha, PF::Grey8, 1, TakeChannel<2>, PutChannel<2>},
    {PF::Bgr24, kChannelB, PF::Grey8, 0, TakeChannel<3>, PutChannel<3>},
    {PF::Bgr24, kChannelG, PF::Grey8, 1, TakeChannel<3>, PutChannel<3>},
    {PF::Bgr24, kChannelR, PF::Grey8, 2, TakeChannel<3>, PutChannel<3>},
    {PF::Bgra32, kChannelB, PF::Grey8, 0, TakeChannel<4>, PutChannel<4>},
    {PF::Bgra32, kChannelG, PF::Grey8, 1, TakeChannel<4>, PutChannel<4>},
    {PF::Bgra32, kChannelR, PF::Grey8, 2, TakeChannel<4>, PutChannel<4>},
    {PF::Bgra32, kChannelAlpha, PF::Grey8, 3, TakeChannel<4>, PutChannel<4>},
    {PF::Bgra32, -3, PF::Bgr24, 0, BgraToBgr, BgrIntoBgraKeepingAlpha},
    {PF::IndexedAlpha16, kChannelAlpha, PF::Grey8, 1, TakeChannel<2>, PutChannel<2>},
    {PF::IndexedAlpha16, kChannelIndex, PF::Indexed8, 0, TakeChannel<2>, PutChannel<2>},
};

} // namespace

// A null `out` turns the call into a plain test of whether the view exists. On failure `out` is
// left as it was, so the result must be checked before the pair is used.
bool FindFormatViewConverters(std::int32_t storage, std::int32_t visible, RowConverterPair* out)
{
  for (const FormatView& view : kFormatViews) {
    if (view.storage == storage && view.visible == visible) {
      if (out != nullptr)
        *out = {view.read, view.writeBack};
      return true;
    }
  }
  return false;
}

// Each output may be null and is skipped on its own; none is written when the lookup fails.
bool FindChannelViewConverters(std::int32_t storage, std::int32_t channel, std::int32_t* visible,
                               std::int32_t* channelByteOffset, RowConverterPair* out)
{
  for (const ChannelView& view : kChannelViews) {
    if (view.storage == storage && view.channel == channel) {
      if (visible != nullptr)
        *visible = view.visible;
      if (channelByteOffset != nullptr)
        *channelByteOffset = view.channelByteOffset;
      if (out != nullptr)
        *out = {view.read, view.writeBack};
      return true;
    }
  }
  return false;
}

void FillUnpremultiplyTable(std::uint8_t* table, bool rounded)
{
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned v = 0; v < 256; ++v) {
      unsigned straight = 0;
      // Alpha 255 is the identity, and alpha 0 keeps the initial 0, which avoids dividing by zero.
      if (a == 255) {
        straight = v;
      } else if (a != 0) {
        // Adding half the divisor rounds to nearest: for a = 100 and v = 3, 765 / 100 truncates to
        // 7, while 815 / 100 gives 8.
        straight = (255 * v + (rounded ? a / 2 : 0)) / a;
        // A colour above its alpha overshoots: a = 100 and v = 200 give 510, which would wrap when
        // cast to a byte.
        if (straight > 255)
          straight = 255;
      }
      table[256 * a + v] = static_cast<std::uint8_t>(straight);
    }
  }
}

const std::uint8_t* GetRoundedUnpremultiplyTable()
{
  static std::array<std::uint8_t, 256 * 256> table;
  static std::once_flag built;
  // Threads that arrive during the first call wait here until the table is full, so none sees it
  // half built. The static array keeps the returned pointer valid afterwards.
  std::call_once(built, [] { FillUnpremultiplyTable(table.data(), true); });
  return table.data();
}
