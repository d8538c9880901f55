// Pixel format tables, channel helpers and packed-colour arithmetic.
#include "imaging/core/PixelFormat.h"

namespace {

// Answers questions about pixel formats from one constant table and does arithmetic on packed
// colour values. The size, channel and byte queries all go through Info, which turns a format
// value into its table row or null; each query maps that null to 0 or null, so unknown formats
// need no check by the caller. The alpha, indexed and grey tests compare the format value directly
// and are false for unknown ones. The colour functions use no table and take R from the lowest
// byte, whereas the pixel layouts described here put B first.
struct FormatInfo {
  int bitsPerPixel;
  const std::int32_t* channels;
  int channelCount;
  // Byte of G, R and alpha within a pixel; every other channel sits at byte 0.
  int greenByte, redByte, alphaByte;
};

constexpr std::int32_t kGreyChannels[] = {kChannelGrey};
constexpr std::int32_t kGreyAlphaChannels[] = {kChannelGrey, kChannelAlpha};
constexpr std::int32_t kBgrChannels[] = {kChannelB, kChannelG, kChannelR};
constexpr std::int32_t kBgraChannels[] = {kChannelB, kChannelG, kChannelR, kChannelAlpha};

// Info indexes this table by the format value, so the rows must stay in the order of the
// PixelFormat constants. A new last format also needs Info's upper bound moved.
constexpr FormatInfo kFormats[] = {
    {8, kGreyChannels, 1, 0, 0, 0},       // Grey8
    {16, kGreyAlphaChannels, 2, 0, 0, 1}, // GreyAlpha16
    {24, kBgrChannels, 3, 1, 2, 0},       // Bgr24
    {32, kBgraChannels, 4, 1, 2, 3},      // Bgra32
    {32, kBgraChannels, 4, 1, 2, 3},      // PremultipliedBgra32
    {1, kBgrChannels, 3, 0, 0, 0},        // Indexed1: the channels of its palette entries
    {4, kBgrChannels, 3, 0, 0, 0},        // Indexed4
    {8, kBgrChannels, 3, 0, 0, 0},        // Indexed8
    {16, kBgraChannels, 4, 0, 0, 1},      // IndexedAlpha16: index byte, then alpha
};

const FormatInfo* Info(std::int32_t format)
{
  if (format < PixelFormat::Grey8 || format > PixelFormat::IndexedAlpha16)
    return nullptr;
  return &kFormats[format];
}

constexpr RGBQUAD GreyEntry(int i) noexcept
{
  return RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
}

} // namespace

// Spelled out so that the ramp is constant data, there before any static
// constructor elsewhere may ask for it.
const RGBQUAD GreyRampPalette[256] = {
#define QX_GREY4(i) GreyEntry(i), GreyEntry((i) + 1), GreyEntry((i) + 2), GreyEntry((i) + 3)
#define QX_GREY16(i) QX_GREY4(i), QX_GREY4((i) + 4), QX_GREY4((i) + 8), QX_GREY4((i) + 12)
#define QX_GREY64(i) QX_GREY16(i), QX_GREY16((i) + 16), QX_GREY16((i) + 32), QX_GREY16((i) + 48)
    QX_GREY64(0),
    QX_GREY64(64),
    QX_GREY64(128),
    QX_GREY64(192),
#undef QX_GREY64
#undef QX_GREY16
#undef QX_GREY4
};

int PixelFormat::GetBitsPerPixel(std::int32_t format)
{
  const FormatInfo* info = Info(format);
  return info ? info->bitsPerPixel : 0;
}

const std::int32_t* PixelFormat::GetChannels(std::int32_t format, int* count)
{
  const FormatInfo* info = Info(format);
  // The count is written for an unknown format too, so a loop over the channels runs zero times
  // instead of using a stale value.
  if (count)
    *count = info ? info->channelCount : 0;
  return info ? info->channels : nullptr;
}

int PixelFormat::GetChannelCount(std::int32_t format)
{
  int count = 0;
  GetChannels(format, &count);
  return count;
}

bool PixelFormat::HasAlpha(std::int32_t format)
{
  return format == GreyAlpha16 || format == Bgra32 || format == PremultipliedBgra32 || format == IndexedAlpha16;
}

bool PixelFormat::IsIndexed(std::int32_t format)
{
  // Relies on the indexed formats having consecutive values, 5 to 8.
  return format >= Indexed1 && format <= IndexedAlpha16;
}

bool PixelFormat::IsGrey(std::int32_t format)
{
  return format == Grey8 || format == GreyAlpha16;
}

// 0 is both a real position and the answer for an unknown format or an absent channel: alpha in
// Bgr24 gives 0, the byte of B. Ask HasAlpha first where that matters.
int PixelFormat::GetChannelByte(std::int32_t format, std::int32_t channel)
{
  const FormatInfo* info = Info(format);
  if (!info)
    return 0;
  switch (channel) {
  case kChannelG:
    return info->greenByte;
  case kChannelR:
    return info->redByte;
  case kChannelAlpha:
    return info->alphaByte;
  default:
    return 0;
  }
}

std::int32_t PixelFormat::FromDibHeader(const BITMAPINFOHEADER& header, const RGBQUAD* palette,
                                        std::size_t paletteEntries)
{
  switch (header.biBitCount) {
  case 1:
    return Indexed1;
  case 4:
    return Indexed4;
  case 24:
    return Bgr24;
  case 32:
    return Bgra32;
  case 8:
  case 16:
    break;
  default:
    return None;
  }
  // Grey only when the full 256-entry ramp is there to be seen: a block too
  // short to hold it is read as indexed rather than read past its end.
  bool grey = header.biClrUsed == 256 && palette && paletteEntries >= 256;
  // Testing grey first ends the loop at the first entry off the ramp and keeps a null palette from
  // being read. The reserved byte is not compared.
  for (int i = 0; grey && i < 256; ++i)
    grey = palette[i].rgbBlue == i && palette[i].rgbGreen == i && palette[i].rgbRed == i;
  if (header.biBitCount == 8)
    return grey ? Grey8 : Indexed8;
  return grey ? GreyAlpha16 : IndexedAlpha16;
}

int GetBitsPerPixel(std::int32_t format)
{
  // Without the qualifier the name would mean this function and recurse.
  return PixelFormat::GetBitsPerPixel(format);
}

std::uint8_t GetColorChannel(std::uint32_t packed, std::int32_t channel)
{
  const std::uint32_t r = packed & 0xFF, g = (packed >> 8) & 0xFF, b = (packed >> 16) & 0xFF;
  switch (channel) {
  case kChannelB:
    return static_cast<std::uint8_t>(b);
  case kChannelG:
    return static_cast<std::uint8_t>(g);
  case kChannelR:
    return static_cast<std::uint8_t>(r);
  case kChannelAlpha:
    return static_cast<std::uint8_t>(packed >> 24);
  case kChannelGrey:
    // The weights add up to 256, so a grey input keeps its value exactly: 255 * 256 >> 8 is 255.
    // Other sums are truncated; pure red gives 19635 >> 8 = 76.
    return static_cast<std::uint8_t>((77 * r + 151 * g + 28 * b) >> 8);
  default:
    return 0;
  }
}

bool IsChannelSelectorValid(ChannelSelector selector, std::int32_t channel)
{
  if (channel < kChannelB || channel > kChannelIndex)
    return false;
  switch (selector) {
  case 0:
  case 1:
  case 2:
  case 3:
  case 4:
    return channel == selector;
  case 5:
    // Grey and index pass here as well as B, G and R.
    return channel != kChannelAlpha;
  case 6:
    return true;
  case 7:
    return channel == kChannelIndex;
  default:
    return false;
  }
}

std::uint32_t SwapRB(std::uint32_t packed)
{
  // G and alpha stay in place while the outer bytes trade: 0x11223344 becomes 0x11443322. A second
  // call restores the input.
  return (packed & 0xFF00FF00u) | ((packed & 0xFF) << 16) | ((packed >> 16) & 0xFF);
}

std::uint32_t PremultiplyColor(std::uint32_t packed)
{
  const std::uint32_t alpha = packed >> 24;
  if (alpha == 255)
    return packed;
  if (alpha == 0)
    return 0;
  std::uint32_t result = packed & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t t = ((packed >> shift) & 0xFF) * alpha;
    // Approximates t / 255 without dividing: component 200 at alpha 128 gives t = 25600, then
    // (25600 + 100 + 128) >> 8 = 100. The largest case here, 255 at alpha 254, gives 254, so no
    // result spills into the next component.
    result |= ((t + (t >> 8) + 128) >> 8) << shift;
  }
  return result;
}

const SamplingOptions* GetSamplingOptions(const SamplingOptions* options)
{
  // Shared by all callers that pass null and alive until the program ends, so the result must not
  // be freed.
  static const SamplingOptions kDefaults;
  return options ? options : &kDefaults;
}
