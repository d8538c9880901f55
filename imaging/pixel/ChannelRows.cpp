// Premultiply, unpremultiply, channel insert, fill and index-gather rows,
// their tables and operation classes, and the alpha-weight rows.
#include "imaging/pixel/ChannelRows.h"

#include "imaging/core/PixelFormat.h"
#include "imaging/pixel/PixelEngine.h"
#include "imaging/pixel/SampleHelpers.h"

#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// x / 255 rounded, for x up to 255 × 255.
inline unsigned Scale(unsigned x)
{
  // Dividing by 256 with a correction of x / 256 stands in for the division by 255, and 128 rounds
  // to nearest. 127 gives 255 >> 8 = 0 and 128 gives 256 >> 8 = 1. The top input 65025 gives 65407
  // >> 8 = 255, so the result fits a byte.
  return (x + (x >> 8) + 128) >> 8;
}

// Grey value of a colour whose lowest byte is red. The weights 77, 151 and 28 add up to 256, so
// white stays exactly 255 and black 0. The fraction is cut off, not rounded: pure red gives 19635
// >> 8 = 76.
inline unsigned Luminance(std::uint32_t color)
{
  const unsigned r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  return (77 * r + 151 * g + 28 * b) >> 8;
}

// The table entry of formats an operation leaves as they are (no alpha to
// weigh by). Not NoOpRowFunction: a processor bound to that would take it
// for a missing row and detour through a working format to do nothing.
void LeaveRowUnchanged(RowOperation*, const RowRecord&) {}

// Channel insert

bool FormatHasChannel(std::int32_t format, std::int32_t channel)
{
  // Starts at 0 so that the loop has a defined bound whatever the call leaves in it.
  int count = 0;
  const std::int32_t* channels = PixelFormat::GetChannels(format, &count);
  for (int i = 0; i < count; ++i) {
    if (channels[i] == channel)
      return true;
  }
  return false;
}

// Writes one Grey8 source byte into the chosen channel of each destination pixel and leaves the
// other channels alone. A channel that the destination format lacks makes this a silent no-op, so
// callers get no sign that nothing was written.
void InsertChannel(const RowRecord& record, std::int32_t channel)
{
  const std::int32_t format = record.destination.format;
  if (record.count <= 0 || !FormatHasChannel(format, channel))
    return;
  // The division needs a format of whole bytes per pixel, which holds for the formats that the
  // insert table sends here. The destination then advances by this stride while the source
  // advances by 1.
  const int stride = PixelFormat::GetBitsPerPixel(format) / 8;
  CopyStridedBytes(record.destination.row + PixelFormat::GetChannelByte(format, channel), stride, record.source.row, 1,
                   record.count);
}

void InsertChannelRow(RowOperation* operation, const RowRecord& record)
{
  InsertChannel(record, static_cast<const ChannelInsertOperation*>(operation)->channel);
}

void InsertChannelPremultipliedRow(RowOperation* operation, const RowRecord& record)
{
  // The channel value is straight colour, so the pixel is made straight
  // around the write.
  UnpremultiplyBgraPixels(record.destination.row, record.count);
  // The order matters most when the inserted channel is alpha: the step before divides by the old
  // alpha, and the step after multiplies by the new one. A colour value inserted into a pixel of
  // alpha 0 ends as 0, because the last step weighs it away.
  InsertChannel(record, static_cast<const ChannelInsertOperation*>(operation)->channel);
  PremultiplyBgraPixels(record.destination.row, record.count);
}

// Grey8 has a single byte per pixel, so the whole row is replaced and the operation's channel is
// not looked at. memmove allows the two rows to overlap; the count test keeps a negative count
// from turning into a huge size.
void CopyGreyRow(RowOperation*, const RowRecord& record)
{
  if (record.count > 0)
    std::memmove(record.destination.row, record.source.row, static_cast<std::size_t>(record.count));
}

// Fill

const FillOperation& AsFill(RowOperation* operation)
{
  return *static_cast<const FillOperation*>(operation);
}

// An explicit index of 0 or more wins over the colour. Otherwise the colour's red, green and blue
// bytes are looked up in the destination's palette, through the operation's cache; the alpha byte
// takes no part in the match.
int FillIndex(const FillOperation& fill, const RowSide& destination)
{
  if (fill.paletteIndex >= 0)
    return fill.paletteIndex;
  const std::uint32_t c = fill.color;
  return FindPaletteIndexCached(fill.paletteCache, static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                                static_cast<int>((c >> 16) & 0xFF), destination.palette, destination.paletteCount);
}

// Bit and nibble positions of a packed row start at x inside its first byte.
inline int PositionInByte(int x, int perByte)
{
  // The remainder of a negative x is negative in C++, so perByte is added and the remainder taken
  // again. For x = -3 and 8 per byte, -3 + 8 gives position 5; for x = 11 the result is 3.
  return ((x % perByte) + perByte) % perByte;
}

void FillIndexed1Row(RowOperation* operation, const RowRecord& record)
{
  const RowSide& d = record.destination;
  const int firstBit = PositionInByte(d.x, 8);
  // One bit can only tell zero from non-zero, so any other index, negative ones included, sets the
  // bits.
  if (FillIndex(AsFill(operation), d) != 0)
    SetBits(d.row, firstBit, INT_MAX, record.count);
  else
    ClearBits(d.row, firstBit, INT_MAX, record.count);
}

void FillIndexed4Row(RowOperation* operation, const RowRecord& record)
{
  const RowSide& d = record.destination;
  // The index is handed on unmasked; the position is 0 or 1, telling which half of the first byte
  // the run begins in.
  FillNibbles(FillIndex(AsFill(operation), d), d.row, PositionInByte(d.x, 2), record.count);
}

void FillIndexed8Row(RowOperation* operation, const RowRecord& record)
{
  FillRowGrey8(record.destination.row, FillIndex(AsFill(operation), record.destination), record.count);
}

void FillIndexedAlpha16Row(RowOperation* operation, const RowRecord& record)
{
  const FillOperation& fill = AsFill(operation);
  // Masked so that a missing palette's -1 cannot borrow from the alpha byte.
  const int index = FillIndex(fill, record.destination) & 0xFF;
  // The index goes to the low byte and the colour's alpha to the high one, the order
  // FillRowGreyAlpha16 expects. Index 5 with alpha 0x80 makes 0x8005.
  FillRowGreyAlpha16(record.destination.row, index | static_cast<int>((fill.color >> 24) << 8), record.count);
}

void FillGrey8Row(RowOperation* operation, const RowRecord& record)
{
  FillRowGrey8(record.destination.row, static_cast<int>(Luminance(AsFill(operation).color)), record.count);
}

void FillGreyAlpha16Row(RowOperation* operation, const RowRecord& record)
{
  const std::uint32_t color = AsFill(operation).color;
  // Grey in the low byte, alpha in the high one. The grey is the plain luminance, not weighed by
  // alpha.
  FillRowGreyAlpha16(record.destination.row, static_cast<int>(Luminance(color) | ((color >> 24) << 8)), record.count);
}

void FillBgr24Row(RowOperation* operation, const RowRecord& record)
{
  FillRowBgr24(record.destination.row, AsFill(operation).color, record.count);
}

void FillBgr24AlignedRow(RowOperation* operation, const RowRecord& record)
{
  // Takes the pattern from the operation, where FillRowBgr24Aligned would build a new one for
  // every row.
  FillRowBgr24AlignedPattern(record.destination.row, static_cast<FillOperation*>(operation)->Bgr24Pattern(),
                             record.count);
}

void FillBgra32Row(RowOperation* operation, const RowRecord& record)
{
  FillRowBgra32(record.destination.row, AsFill(operation).color, record.count);
}

void FillPremultipliedBgra32Row(RowOperation* operation, const RowRecord& record)
{
  FillRowPremultipliedBgra32(record.destination.row, AsFill(operation).color, record.count);
}

// Index gather

const int* GatherIndices(RowOperation* operation)
{
  return static_cast<const IndexGatherOperation*>(operation)->indexTable;
}

// Copies single bits, the leftmost pixel being the highest bit of a byte. Table entries count
// pixels from the start of the source row; source.x is not added. They must be non-negative and
// within the source row, since they are used as they stand. Gathering in place would let later
// pixels read ones already overwritten.
void GatherIndexed1Row(RowOperation* operation, const RowRecord& record)
{
  const int* index = GatherIndices(operation);
  if (!index)
    return;
  const std::uint8_t* source = record.source.row;
  std::uint8_t* destination = record.destination.row;
  const int first = PositionInByte(record.destination.x, 8);
  for (int i = 0; i < record.count; ++i) {
    const int b = index[i];
    // Entry 10 reads byte 1 and shifts by 7 - 2 = 5.
    const unsigned bit = (source[b / 8] >> (7 - b % 8)) & 1u;
    const int c = first + i;
    const unsigned mask = 0x80u >> (c % 8);
    std::uint8_t& byte = destination[c / 8];
    // Changes one bit and keeps the other seven, so pixels that share the first or last byte with
    // the run survive. With first = 3 and i = 6, c is 9: byte 1, mask 0x40.
    byte = static_cast<std::uint8_t>(bit ? (byte | mask) : (byte & ~mask));
  }
}

void GatherIndexed4Row(RowOperation* operation, const RowRecord& record)
{
  const int* index = GatherIndices(operation);
  if (!index)
    return;
  const std::uint8_t* source = record.source.row;
  std::uint8_t* destination = record.destination.row;
  const int first = PositionInByte(record.destination.x, 2);
  for (int i = 0; i < record.count; ++i) {
    const int b = index[i];
    // Even pixels sit in the high half of a byte, odd ones in the low half. Entry 5 reads the low
    // half of byte 2.
    const unsigned nibble = (b % 2 == 0) ? (source[b / 2] >> 4) : (source[b / 2] & 0x0Fu);
    const int c = first + i;
    std::uint8_t& byte = destination[c / 2];
    // Keeps the half that belongs to the neighbouring pixel, so a run may start or end in the
    // middle of a byte.
    byte = static_cast<std::uint8_t>((c % 2 == 0) ? ((byte & 0x0Fu) | (nibble << 4)) : ((byte & 0xF0u) | nibble));
  }
}

// Whole-byte pixels need no position inside a byte, so destination.x is not used. The pixel size
// is a template argument, which gives memcpy a constant length. As in the packed versions, a null
// table leaves the row untouched.
template <int PixelBytes> void GatherBytesRow(RowOperation* operation, const RowRecord& record)
{
  const int* index = GatherIndices(operation);
  if (!index)
    return;
  const std::uint8_t* source = record.source.row;
  std::uint8_t* destination = record.destination.row;
  for (int i = 0; i < record.count; ++i)
    std::memcpy(destination + static_cast<std::ptrdiff_t>(i) * PixelBytes,
                source + static_cast<std::ptrdiff_t>(index[i]) * PixelBytes, PixelBytes);
}

// Tables

using PF = PixelFormat;
// Marks tables whose operations work on the destination alone and read no source row.
constexpr std::int32_t kNoSource = PixelFormat::None;

// Both 32-bit formats share one routine, so the format does not guard against a row that is
// already straight: every run divides by alpha again. The entry with a null function ends this
// table and the others, which are handed out without a length.
const RowFunctionEntry kUnpremultiplyTable[] = {
    {PF::Grey8, kNoSource, kRowVariantPlain, &LeaveRowUnchanged},
    {PF::GreyAlpha16, kNoSource, kRowVariantPlain, &UnpremultiplyGreyAlphaRow},
    {PF::Bgr24, kNoSource, kRowVariantPlain, &LeaveRowUnchanged},
    {PF::Bgra32, kNoSource, kRowVariantPlain, &UnpremultiplyBgraRow},
    {PF::PremultipliedBgra32, kNoSource, kRowVariantPlain, &UnpremultiplyBgraRow},
    {0, 0, 0, nullptr},
};

// As with the table above, the format tag is not taken as proof of the row's state. Premultiplying
// a row twice weighs its colour by alpha twice.
const RowFunctionEntry kPremultiplyTable[] = {
    {PF::Grey8, kNoSource, kRowVariantPlain, &LeaveRowUnchanged},
    {PF::GreyAlpha16, kNoSource, kRowVariantPlain, &PremultiplyGreyAlphaRow},
    {PF::Bgr24, kNoSource, kRowVariantPlain, &LeaveRowUnchanged},
    {PF::Bgra32, kNoSource, kRowVariantPlain, &PremultiplyBgraRow},
    {PF::PremultipliedBgra32, kNoSource, kRowVariantPlain, &PremultiplyBgraRow},
    {0, 0, 0, nullptr},
};

// The source is Grey8 throughout, one byte per pixel. Only the premultiplied format needs the
// detour through straight colour.
const RowFunctionEntry kChannelInsertTable[] = {
    {PF::Grey8, PF::Grey8, kRowVariantPlain, &CopyGreyRow},
    {PF::GreyAlpha16, PF::Grey8, kRowVariantPlain, &InsertChannelRow},
    {PF::Bgr24, PF::Grey8, kRowVariantPlain, &InsertChannelRow},
    {PF::Bgra32, PF::Grey8, kRowVariantPlain, &InsertChannelRow},
    {PF::PremultipliedBgra32, PF::Grey8, kRowVariantPlain, &InsertChannelPremultipliedRow},
    {0, 0, 0, nullptr},
};

// Bgr24 appears twice: the plain entry writes pixel by pixel groups, and the kRowVariantMmx entry
// uses the aligned pattern. Both give the same bytes, so the variant affects only speed.
const RowFunctionEntry kFillTable[] = {
    {PF::Indexed1, kNoSource, kRowVariantPlain, &FillIndexed1Row},
    {PF::Indexed4, kNoSource, kRowVariantPlain, &FillIndexed4Row},
    {PF::Indexed8, kNoSource, kRowVariantPlain, &FillIndexed8Row},
    {PF::IndexedAlpha16, kNoSource, kRowVariantPlain, &FillIndexedAlpha16Row},
    {PF::Grey8, kNoSource, kRowVariantPlain, &FillGrey8Row},
    {PF::GreyAlpha16, kNoSource, kRowVariantPlain, &FillGreyAlpha16Row},
    {PF::Bgr24, kNoSource, kRowVariantPlain, &FillBgr24Row},
    {PF::Bgra32, kNoSource, kRowVariantPlain, &FillBgra32Row},
    {PF::PremultipliedBgra32, kNoSource, kRowVariantPlain, &FillPremultipliedBgra32Row},
    {PF::Bgr24, kNoSource, kRowVariantMmx, &FillBgr24AlignedRow},
    {0, 0, 0, nullptr},
};

// Source and destination formats match in each entry: gathering moves pixels and does not convert
// them. Formats of equal pixel size share one instance of the template.
const RowFunctionEntry kIndexGatherTable[] = {
    {PF::Indexed1, PF::Indexed1, kRowVariantPlain, &GatherIndexed1Row},
    {PF::Indexed4, PF::Indexed4, kRowVariantPlain, &GatherIndexed4Row},
    {PF::Indexed8, PF::Indexed8, kRowVariantPlain, &GatherBytesRow<1>},
    {PF::IndexedAlpha16, PF::IndexedAlpha16, kRowVariantPlain, &GatherBytesRow<2>},
    {PF::Grey8, PF::Grey8, kRowVariantPlain, &GatherBytesRow<1>},
    {PF::GreyAlpha16, PF::GreyAlpha16, kRowVariantPlain, &GatherBytesRow<2>},
    {PF::Bgr24, PF::Bgr24, kRowVariantPlain, &GatherBytesRow<3>},
    {PF::Bgra32, PF::Bgra32, kRowVariantPlain, &GatherBytesRow<4>},
    {PF::PremultipliedBgra32, PF::PremultipliedBgra32, kRowVariantPlain, &GatherBytesRow<4>},
    {0, 0, 0, nullptr},
};

} // namespace

// Alpha primitives

void PremultiplyGreyAlphaPixels(std::uint8_t* pixels, int count)
{
  for (int i = 0; i < count; ++i, pixels += 2) {
    // Alpha 255 gives the grey back unchanged, so no pixel is skipped.
    pixels[0] = static_cast<std::uint8_t>(Scale(pixels[0] * static_cast<unsigned>(pixels[1])));
  }
}

// Looks the straight grey up in a table of 256 entries per alpha value: alpha 128 and grey 100
// read entry 32868. The alpha byte is left as it is.
void UnpremultiplyGreyAlphaPixels(std::uint8_t* pixels, int count)
{
  if (count <= 0)
    return;
  const std::uint8_t* table = GetUnpremultiplyTable();
  for (int i = 0; i < count; ++i, pixels += 2)
    pixels[0] = table[pixels[1] * 256 + pixels[0]];
}

void PremultiplyBgraPixels(std::uint8_t* pixels, int count)
{
  // scale(c × 255) is c and scale(0) is 0, so opaque and clear pixels need no
  // branch of their own and the loop stays vectorisable.
  for (int i = 0; i < count; ++i, pixels += 4) {
    // Read once and not written back. Colour 200 at alpha 128 gives 25600, which Scale turns into
    // 100.
    const unsigned a = pixels[3];
    pixels[0] = static_cast<std::uint8_t>(Scale(pixels[0] * a));
    pixels[1] = static_cast<std::uint8_t>(Scale(pixels[1] * a));
    pixels[2] = static_cast<std::uint8_t>(Scale(pixels[2] * a));
  }
}

void UnpremultiplyBgraPixels(std::uint8_t* pixels, int count)
{
  if (count <= 0)
    return;
  const std::uint8_t* table = GetUnpremultiplyTable();
  for (int i = 0; i < count; ++i, pixels += 4) {
    // The alpha picks one row of 256 entries, which then serves all three colour bytes.
    const std::uint8_t* row = table + pixels[3] * 256;
    pixels[0] = row[pixels[0]];
    pixels[1] = row[pixels[1]];
    pixels[2] = row[pixels[2]];
  }
}

void PremultiplyGreyAlphaRow(RowOperation*, const RowRecord& record)
{
  PremultiplyGreyAlphaPixels(record.destination.row, record.count);
}

void UnpremultiplyGreyAlphaRow(RowOperation*, const RowRecord& record)
{
  UnpremultiplyGreyAlphaPixels(record.destination.row, record.count);
}

void PremultiplyBgraRow(RowOperation*, const RowRecord& record)
{
  PremultiplyBgraPixels(record.destination.row, record.count);
}

void UnpremultiplyBgraRow(RowOperation*, const RowRecord& record)
{
  UnpremultiplyBgraPixels(record.destination.row, record.count);
}

// Fill primitives

void FillRowGrey8(std::uint8_t* row, int value, int count)
{
  if (count > 0)
    std::memset(row, value & 0xFF, static_cast<std::size_t>(count));
}

void FillRowGreyAlpha16(std::uint8_t* row, int value, int count)
{
  if (count <= 0)
    return;
  // Low byte first in memory, whatever the machine's byte order; copying the pair into sample
  // keeps that order for the 16-bit fill as well.
  const std::uint8_t pair[2] = {static_cast<std::uint8_t>(value & 0xFF),
                                static_cast<std::uint8_t>((value >> 8) & 0xFF)};
  std::uint16_t sample;
  std::memcpy(&sample, pair, 2);
  // A 16-bit write through the cast pointer is only valid on an even address. Rows at odd
  // addresses take the bytewise loop below, with the same result.
  if (reinterpret_cast<std::uintptr_t>(row) % alignof(std::uint16_t) == 0) {
    FillIntU16(reinterpret_cast<std::uint16_t*>(row), sample, count);
    return;
  }
  for (int i = 0; i < count; ++i)
    std::memcpy(row + static_cast<std::ptrdiff_t>(i) * 2, pair, 2);
}

void FillRowBgr24(std::uint8_t* row, std::uint32_t color, int count)
{
  if (count <= 0)
    return;
  // The colour holds red lowest, while the row stores blue first: 0x00112233 is written as 11 22
  // 33. The top byte is ignored.
  const std::uint8_t b = static_cast<std::uint8_t>(color >> 16), g = static_cast<std::uint8_t>(color >> 8),
                     r = static_cast<std::uint8_t>(color);
  // Four pixels make three whole words.
  const std::uint8_t quad[12] = {b, g, r, b, g, r, b, g, r, b, g, r};
  int i = 0;
  // Ten pixels take two groups of four and leave two for the loop below.
  for (; i + 4 <= count; i += 4, row += 12)
    std::memcpy(row, quad, 12);
  for (; i < count; ++i, row += 3) {
    row[0] = b;
    row[1] = g;
    row[2] = r;
  }
}

void MakeBgr24FillPattern(std::uint8_t* pattern, std::uint32_t color)
{
  // Only whole pixels are written, so the pattern is filled to its end when its length is a
  // multiple of 3.
  FillRowBgr24(pattern, color, kBgr24FillPatternBytes / 3);
}

void FillRowBgr24Aligned(std::uint8_t* row, std::uint32_t color, int count)
{
  if (count <= 0)
    return;
  std::uint8_t pattern[kBgr24FillPatternBytes];
  MakeBgr24FillPattern(pattern, color);
  FillRowBgr24AlignedPattern(row, pattern, count);
}

// The pattern must be the colour repeated from its blue byte on. The row is split into a head up
// to an aligned address, a body of 48-byte blocks and a tail, and each part continues the colour
// where the previous one stopped.
void FillRowBgr24AlignedPattern(std::uint8_t* row, const std::uint8_t* pattern, int count)
{
  if (count <= 0)
    return;
  // 16 pixels (48 bytes, a whole number of both pixels and 16-byte stores)
  // from any of the three phases: 48 + 2 bytes of pattern.
  std::size_t head = 0, body = 0, tail = 0;
#if defined(__SSE2__)
  SplitAlignedRun(&head, &body, &tail, row, static_cast<std::size_t>(count) * 3, 16, 48);
#else
  SplitAlignedRun(&head, &body, &tail, row, static_cast<std::size_t>(count) * 3, 8, 48);
#endif
  std::memcpy(row, pattern, head);
  std::uint8_t* p = row + head;
  // The head may stop in the middle of a pixel. After 7 bytes the next one due is green, and 7 % 3
  // = 1 starts the pattern at its green byte.
  const std::uint8_t* phase = pattern + head % 3;
#if defined(__SSE2__)
  // Loaded unaligned because the phase shifts the address by 0 to 2 bytes. The three registers
  // differ, as 16 bytes are not a whole number of pixels; only all 48 bring the colour back to the
  // same phase.
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(phase));
  const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(phase + 16));
  const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(phase + 32));
  for (; body >= 48; body -= 48, p += 48) {
    // These stores fault on an address that is not a multiple of 16, which is why the head is
    // written first.
    _mm_store_si128(reinterpret_cast<__m128i*>(p), first);
    _mm_store_si128(reinterpret_cast<__m128i*>(p + 16), second);
    _mm_store_si128(reinterpret_cast<__m128i*>(p + 32), third);
  }
#else
  for (; body >= 48; body -= 48, p += 48)
    std::memcpy(p, phase, 48);
#endif
  // The body moved on by whole groups of 16 pixels, so the tail begins at the same phase as the
  // body did.
  std::memcpy(p, phase, tail);
}

void FillRowBgra32(std::uint8_t* row, std::uint32_t color, int count)
{
  if (count <= 0)
    return;
  const std::uint32_t swapped = SwapRB(color);
  // Taken apart from the lowest byte up, so the layout in memory does not depend on the machine's
  // byte order.
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(swapped), static_cast<std::uint8_t>(swapped >> 8),
                                 static_cast<std::uint8_t>(swapped >> 16), static_cast<std::uint8_t>(swapped >> 24)};
  std::uint32_t word;
  std::memcpy(&word, bytes, 4);
  for (int i = 0; i < count; ++i)
    std::memcpy(row + static_cast<std::ptrdiff_t>(i) * 4, &word, 4);
}

void FillRowPremultipliedBgra32(std::uint8_t* row, std::uint32_t color, int count)
{
  // The colour is weighed once up front instead of once per pixel.
  FillRowBgra32(row, PremultiplyColor(color), count);
}

// Repeats the pattern over the buffer, cutting the last repeat short if need be. The result has
// two meanings: for a one-byte pattern it is that byte in all four places, 0xAB giving 0xABABABAB;
// for longer ones it is the pattern position to go on from, so 7 bytes of a 3-byte pattern return
// 1. A null or empty pattern returns 0 and writes nothing.
std::uint32_t FillPattern(std::uint8_t* buffer, std::size_t length, const std::uint8_t* pattern, int patternLength)
{
  if (!pattern || patternLength <= 0)
    return 0;
  if (patternLength == 1) {
    if (length > 0)
      std::memset(buffer, pattern[0], length);
    return pattern[0] * 0x01010101u;
  }
  int k = 0;
  for (std::size_t i = 0; i < length; ++i) {
    buffer[i] = pattern[k];
    if (++k == patternLength)
      k = 0;
  }
  return static_cast<std::uint32_t>(k);
}

// Alpha-weight rows. The weighting is 16-bit arithmetic throughout, so a
// factor above 255 wraps the same way wherever the row runs.
namespace {
inline std::uint8_t WeighByte(unsigned value, unsigned factor)
{
  // Up to factor 255 nothing is lost and the result equals Scale. Beyond it the cut to 16 bits
  // shows: 255 x 256 is 65280, the sum 65663 wraps to 127, and the byte becomes 0.
  const std::uint16_t t = static_cast<std::uint16_t>(value * factor);
  const std::uint16_t sum = static_cast<std::uint16_t>(t + (t >> 8) + 128);
  return static_cast<std::uint8_t>(sum >> 8);
}
} // namespace

// For straight colour: only the alpha byte is weighed, since the colour bytes do not depend on it.
void ScaleBgraAlphaRow(std::uint8_t* pixels, int count, int factor)
{
  const unsigned f = static_cast<unsigned>(factor) & 0xFFFFu;
  for (int i = 0; i < count; ++i)
    pixels[i * 4 + 3] = WeighByte(pixels[i * 4 + 3], f);
}

// For premultiplied colour: all four bytes are weighed by the same factor, which keeps the colour
// in step with its alpha.
void ScalePremultipliedBgraRow(std::uint8_t* pixels, int count, int factor)
{
  const unsigned f = static_cast<unsigned>(factor) & 0xFFFFu;
  for (int i = 0; i < count * 4; ++i)
    pixels[i] = WeighByte(pixels[i], f);
}

// Tables and operations

const RowFunctionEntry* GetUnpremultiplyRowTable()
{
  return kUnpremultiplyTable;
}

const RowFunctionEntry* GetPremultiplyRowTable()
{
  return kPremultiplyTable;
}

const RowFunctionEntry* GetChannelInsertRowTable()
{
  return kChannelInsertTable;
}

const RowFunctionEntry* GetFillRowTable()
{
  return kFillTable;
}

const RowFunctionEntry* GetIndexGatherRowTable()
{
  return kIndexGatherTable;
}

std::unique_ptr<RowOperation> FillOperation::Clone() const
{
  auto copy = std::make_unique<FillOperation>(color, -1);
  copy->paletteCache = paletteCache;
  return copy;
}

// The source format is matched too, and the fill entries carry kNoSource there. The unnamed last
// argument has no influence.
RowFunction FillOperation::SelectRowFunction(std::int32_t destinationFormat, std::int32_t sourceFormat, int variant,
                                             int) const
{
  return LookupRowFunction(kFillTable, destinationFormat, sourceFormat, variant);
}

std::unique_ptr<RowOperation> IndexGatherOperation::Clone() const
{
  // Passes the table pointer on; no entries are duplicated here.
  return std::make_unique<IndexGatherOperation>(indexTable);
}

RowFunction IndexGatherOperation::SelectRowFunction(std::int32_t destinationFormat, std::int32_t sourceFormat,
                                                    int variant, int) const
{
  return LookupRowFunction(kIndexGatherTable, destinationFormat, sourceFormat, variant);
}

std::unique_ptr<RowOperation> PremultiplyOperation::Clone() const
{
  // A fresh object is enough, as the row functions take all they need from the record.
  return std::make_unique<PremultiplyOperation>();
}

RowFunction PremultiplyOperation::SelectRowFunction(std::int32_t destinationFormat, std::int32_t sourceFormat,
                                                    int variant, int) const
{
  return LookupRowFunction(kPremultiplyTable, destinationFormat, sourceFormat, variant);
}

std::unique_ptr<RowOperation> UnpremultiplyOperation::Clone() const
{
  return std::make_unique<UnpremultiplyOperation>();
}

RowFunction UnpremultiplyOperation::SelectRowFunction(std::int32_t destinationFormat, std::int32_t sourceFormat,
                                                      int variant, int) const
{
  return LookupRowFunction(kUnpremultiplyTable, destinationFormat, sourceFormat, variant);
}

std::unique_ptr<RowOperation> ChannelInsertOperation::Clone() const
{
  // The channel must go along, because the insert rows read it from the operation they are called
  // with.
  return std::make_unique<ChannelInsertOperation>(flag, channel);
}

RowFunction ChannelInsertOperation::SelectRowFunction(std::int32_t destinationFormat, std::int32_t sourceFormat,
                                                      int variant, int) const
{
  return LookupRowFunction(kChannelInsertTable, destinationFormat, sourceFormat, variant);
}
