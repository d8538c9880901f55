/*
 * Recognises a file format by reading up to 2048 bytes from the start of a stream and testing them
 * against known signatures. IdentifyImageFormat does the reading and turns exceptions into
 * results, while Classify runs the tests from fixed signatures down to mere plausibility checks.
 * The order matters, because Targa and MPEG audio have no distinctive opening bytes and could
 * claim files that belong to a format tested earlier.
 */
#include "imaging/core/FormatSniffer.h"

#include <cstring>

namespace {
constexpr std::size_t kHeadSize = 2048;
// The longest signature tested by first byte covers bytes 0 to 15, so a shorter file is refused
// before classification.
constexpr std::size_t kShortestFile = 16;
constexpr std::size_t kTargaHeaderSize = 18;

// Reads 16 bits with the low byte first, whatever the byte order of the machine.
int Word(const std::uint8_t* p)
{
  return p[0] | (p[1] << 8);
}

// The length is passed explicitly because several signatures contain zero bytes, where a string
// comparison would stop.
bool Matches(const std::uint8_t* p, const char* bytes, std::size_t count)
{
  return std::memcmp(p, bytes, count) == 0;
}

// Accepts type 1 or 2, a header of 9 words and version 0x0100 or 0x0300; 01 00 09 00 00 03 passes,
// for example.
bool IsPlainMetafile(const std::uint8_t* b)
{
  return (b[0] == 0x01 || b[0] == 0x02) && b[1] == 0x00 && Word(b + 2) == 9 && b[4] == 0x00 &&
         (b[5] == 0x01 || b[5] == 0x03);
}

// The signatures tested by first byte after the container test; 0 when none
// of them matches.
ImageFormatCode ClassifyByFirstByte(const std::uint8_t* b)
{
  // Where two formats share a first byte, a failed test falls through to the next one inside the
  // same case.
  switch (b[0]) {
  case 0x00:
    if (b[1] == 0x01 && b[2] == 0x00 && (b[3] == 0x08 || b[3] == 0x09))
      return kImageFormatSignature0001;
    break;
  case 0xFF:
    if (b[1] == 0xD8)
      return kImageFormatJpeg;
    if (Matches(b + 1, "WPC", 3) && b[8] == 0x01 && b[9] == 0x16)
      return kImageFormatWordPerfect;
    break;
  case 'L':
    if (Matches(b + 1, "inS", 3))
      return kImageFormatLinSDanM;
    break;
  case 'D':
    if (Matches(b + 1, "anM", 3))
      return kImageFormatLinSDanM;
    break;
  case 0x0A:
    // Version up to 5, run-length encoding and at most 8 bits per pixel and plane.
    if (b[1] <= 5 && b[2] == 0x01 && b[3] <= 8)
      return kImageFormatPcx;
    break;
  case 0x34:
    if (b[1] == 0x12)
      return kImageFormatSignature3412;
    break;
  case 0x01:
    if (Matches(b + 1, "\x00\x00\x00\x01\x00\x08\x00\x44\x00\x00\x00\x00\x0C\x7F\x09", 15))
      return kImageFormatSignature16Byte;
    if (IsPlainMetafile(b))
      return kImageFormatMetafile;
    break;
  case 0x89:
    if (Matches(b + 1, "PNG\r\n\x1A\n", 7))
      return kImageFormatPng;
    break;
  case '8':
    if (Matches(b + 1, "BPS\x00\x01\x00\x00", 7))
      return kImageFormatPhotoshop;
    break;
  case 0x95:
    // Only the little-endian form of the magic number is taken.
    if (Matches(b + 1, "\x6A\xA6\x59", 3))
      return kImageFormatSunRaster;
    break;
  case 'M':
    if (Matches(b + 1, "M\x00\x2A", 3))
      return kImageFormatTiff;
    break;
  case 'I':
    if (Matches(b + 1, "I\x2A\x00", 3))
      return kImageFormatTiff;
    break;
  case 0x02:
    if (IsPlainMetafile(b))
      return kImageFormatMetafile;
    break;
  case 0xD7:
    if (Matches(b + 1, "\xCD\xC6\x9A", 3))
      return kImageFormatMetafile;
    break;
  default:
    break;
  }
  return kImageFormatUnknown;
}

// There is no signature to compare, so each header field must be plausible. The origin has to be 0
// or the full size on each axis: a 640 x 480 image of type 2 and depth 24 passes with origin (0,
// 480) but not with (0, 10).
bool IsTargaHeader(const std::uint8_t* h)
{
  int width = Word(h + 12);
  int height = Word(h + 14);
  int x = Word(h + 8);
  int y = Word(h + 10);
  bool typeKnown = h[2] == 1 || h[2] == 2 || h[2] == 3 || h[2] == 9 || h[2] == 10 || h[2] == 11;
  bool depthKnown = h[16] == 8 || h[16] == 15 || h[16] == 16 || h[16] == 24 || h[16] == 32;
  return h[1] <= 1 && typeKnown && depthKnown && width != 0 && height != 0 && (x == 0 || x == width) &&
         (y == 0 || y == height);
}

// Two frame headers in a row, the second exactly one frame after the first.
// Only the first candidate position is tried.
bool LooksLikeMpegAudio(const std::uint8_t* b)
{
  // The last position at which a four-byte header still fits into the head.
  constexpr std::size_t kLastStart = kHeadSize - 4;
  std::size_t i = 0;
  while (i <= kLastStart && !(b[i] == 0xFF && (b[i + 1] & 0xE0) == 0xE0))
    ++i;
  int length = 0;
  if (i > kLastStart || !IsMpegAudioFrameHeader(b + i, &length))
    return false;
  // The length excludes the header, hence the extra 4: a first frame at 0 with length 413 puts the
  // second header at 417. Demanding that second header rules out most chance matches of the sync
  // bits.
  std::size_t next = i + 4 + static_cast<std::size_t>(length);
  return next < kHeadSize - 3 && IsMpegAudioFrameHeader(b + next, nullptr);
}

ImageFormatCode Classify(const std::uint8_t* b, std::size_t bytesRead)
{
  switch (b[0]) {
  case 'B':
    if (b[1] == 'M')
      return kImageFormatBmp;
    break;
  case 0x1B:
    if (b[1] == 'G' && (b[2] == 'H' || b[2] == 'M'))
      return kImageFormatSignature1B47;
    break;
  case 'P':
    if (b[1] == 0xC3)
      return kImageFormatSignature50C3;
    break;
  case 'G':
    // b[4] is left alone, so 87a and 89a both pass.
    if (Matches(b + 1, "IF8", 3) && b[5] == 'a')
      return kImageFormatGif;
    break;
  default:
    break;
  }
  if (Matches(b, "LIST", 4) || Matches(b, "FORM", 4) || Matches(b, "CAT ", 4))
    return kImageFormatIffContainer;
  // The unknown code is 0, so the condition holds only when a signature matched.
  if (ImageFormatCode code = ClassifyByFirstByte(b))
    return code;
  if ((b[4] == 0x12 || b[4] == 0x11) && b[5] == 0xAF && b[12] == 0x00 && b[13] == 0x08)
    return kImageFormatFlic;
  // A file of 16 or 17 bytes passes the minimum length but has no complete Targa header, only the
  // buffer's zeros behind its data.
  if (bytesRead >= kTargaHeaderSize && IsTargaHeader(b))
    return kImageFormatTarga;
  // A full head is required, so both frame headers are looked for in bytes that were really read.
  if (bytesRead == kHeadSize && LooksLikeMpegAudio(b))
    return kImageFormatMpegAudio;
  return kImageFormatUnknown;
}
} // namespace

bool IsMpegAudioFrameHeader(const std::uint8_t* h, int* frameLength)
{
  // kbit/s by bitrate index, one column per version and layer family.
  static const short kBitrates[5][15] = {
      {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG 1 Layer I
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG 1 Layer II
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG 1 Layer III
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG 2/2.5 Layer I
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // MPEG 2/2.5 Layers II, III
  };
  // Hz by sampling index; rows are the version field values 0 (2.5), 2 (2) and 3 (1).
  static const int kSampleRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

  // A header starts with eleven set bits: the whole first byte and the top three bits of the
  // second.
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
    return false;
  int version = (h[1] >> 3) & 3;
  int layer = (h[1] >> 1) & 3; // 3 is Layer I, 1 is Layer III
  // These two field values are reserved in the standard.
  if (version == 1 || layer == 0)
    return false;
  int bitrateIndex = h[2] >> 4;
  int sampleIndex = (h[2] >> 2) & 3;
  // Index 0 is the free format, whose length cannot be worked out from the header; 15 and sampling
  // index 3 are not valid.
  if (bitrateIndex == 0 || bitrateIndex == 15 || sampleIndex == 3)
    return false;
  int column = version == 3 ? 3 - layer : (layer == 3 ? 3 : 4);
  int bitrate = kBitrates[column][bitrateIndex];
  int sampleRate = kSampleRates[version][sampleIndex];
  int channelMode = h[3] >> 6;
  bool padded = ((h[2] >> 1) & 1) != 0;

  if (version == 2) {
    switch (bitrate) {
    case 32:
    case 48:
    case 56:
    case 80:
      if (channelMode != 3)
        return false;
      break;
    case 64:
    case 96:
    case 112:
    case 128:
    case 160:
    case 192:
      break;
    case 224:
    case 256:
    case 320:
    case 384:
      if (channelMode == 3)
        return false;
      break;
    default:
      return false;
    }
  }

  bool layerOne = layer == 3;
  int factor = layerOne ? 12 : 144;
  // For MPEG 1 Layer III at 128 kbit/s and 44100 Hz: 144 * 128 * 1000 / 44100 = 417, less the 4
  // header bytes = 413, or 414 with padding.
  int length = static_cast<int>(static_cast<long long>(factor) * bitrate * 1000 / sampleRate) - 4;
  if (padded)
    length += layerOne ? 4 : 1;
  if (frameLength)
    *frameLength = length;
  return true;
}

ErrorResult IdentifyImageFormat(ImageStream& stream, ImageFormatCode* format)
{
  if (!format)
    return ErrorResult(kErrInvalidArgument);
  *format = kImageFormatUnknown;
  // Zero-filled, so that tests reaching past the end of a short file see zeros and not stray stack
  // contents.
  std::uint8_t head[kHeadSize] = {};
  try {
    stream.Open(kStreamRead);
    std::size_t got = stream.Read(head, kHeadSize, false);
    // Thrown rather than returned, so the handler below closes the stream for this case as well.
    if (got < kShortestFile)
      throw CBException(kErrFileRead);
    // Closed before the format is stored: if closing fails, the caller still finds 0 there.
    stream.Close();
    *format = Classify(head, got);
  } catch (const CBException& e) {
    try {
      stream.Close();
    } catch (const CBException&) {
      // The first failure is the one to report.
    }
    return ErrorResult::FromException(e);
  }
  return {};
}

ErrorResult SniffImageFormat(const char* path, ImageFormatCode* format)
{
  if (!path || !*path)
    return ErrorResult(kErrInvalidArgument);
  try {
    // Constructed inside the try, so a failure to set up the stream becomes a result like the
    // others.
    FileStream stream(path);
    return IdentifyImageFormat(stream, format);
  } catch (const CBException& e) {
    return ErrorResult::FromException(e);
  }
}
