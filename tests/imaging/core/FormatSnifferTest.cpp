/*
 * Tests how image formats are recognised from leading bytes, in a memory stream through
 * IdentifyImageFormat and in a file through SniffImageFormat. One table of signatures and near
 * misses, built by the small helpers below, feeds both routes, so they must agree. Content that is
 * not recognised is still a success with the format set to unknown; error codes are kept for bad
 * arguments, unopenable files and inputs under 16 bytes. IdentifyImageFormat opens and closes the
 * stream itself, so callers must hand it over closed. The closing tests cover the MPEG audio frame
 * check, which needs two headers the right distance apart.
 */
#include "imaging/core/FormatSniffer.h"
#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
using Bytes = std::vector<std::uint8_t>;

// The given leading bytes, padded with zeros to `size`.
Bytes Head(std::initializer_list<int> lead, std::size_t size = 32)
{
  // The list must not be longer than size, since the loop writes without checking.
  Bytes b(size, 0);
  std::size_t i = 0;
  for (int v : lead)
    b[i++] = static_cast<std::uint8_t>(v);
  return b;
}

Bytes Text(const char* s, std::size_t size = 32)
{
  Bytes b(size, 0);
  // Stops at the first zero byte, so signatures that contain zeros are built with Head instead.
  for (std::size_t i = 0; s[i]; ++i)
    b[i] = static_cast<std::uint8_t>(s[i]);
  return b;
}

// Stores the low byte first: 300 becomes 2C 01.
void PutWord(Bytes& b, std::size_t at, int v)
{
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Builds a header whose origin, size and depth can be varied, because this format is judged by
// whether such fields make sense together. The y origin is accepted at the image height but
// refused at 5.
Bytes Targa(int xOrigin, int yOrigin, int width = 100, int height = 100)
{
  Bytes h = Head({0, 0, 2}, 64);
  PutWord(h, 8, xOrigin);
  PutWord(h, 10, yOrigin);
  PutWord(h, 12, width);
  PutWord(h, 14, height);
  h[16] = 24;
  return h;
}

// Frames of 128 kbit/s MPEG 1 Layer III at 44100 Hz: 417 bytes, 418 padded.
Bytes Mpeg(std::size_t size, std::size_t secondAt, bool padded = false)
{
  // The filler is not 0xFF, so the two headers placed below are the only spots that can look like
  // a frame start.
  Bytes b(size, 0x55);
  // The third byte differs only in the padding bit, 0x02, which makes the frame one byte longer.
  const std::uint8_t header[4] = {0xFF, 0xFB, static_cast<std::uint8_t>(padded ? 0x92 : 0x90), 0x00};
  std::copy(header, header + 4, b.begin());
  std::copy(header, header + 4, b.begin() + static_cast<std::ptrdiff_t>(secondAt));
  return b;
}

struct Identified {
  std::uint32_t result;
  ImageFormatCode format;
};

Identified IdentifyBytes(const Bytes& bytes)
{
  MemoryStream stream(kStreamWrite);
  stream.Write(bytes.data(), bytes.size());
  // Closed before the call because IdentifyImageFormat opens the stream itself and fails with 110
  // if it is already open.
  stream.Close();
  // A value that no format uses, so a call that forgets to set the format cannot pass unnoticed.
  ImageFormatCode format = static_cast<ImageFormatCode>(-7);
  ErrorResult r = IdentifyImageFormat(stream, &format);
  // GetCode runs before r is destroyed, so a failure comes back as a number and is not thrown.
  return {r.GetCode(), format};
}

class TempFolder : public test_support::TempFolder {
public:
  TempFolder() : test_support::TempFolder("sniff") {}
};

struct SignatureCase {
  const char* name;
  Bytes bytes;
  ImageFormatCode expected;
};

// Shared by the memory and the file test. Many signatures stand beside a near miss that must be
// refused, such as GIF89b, PCX version 6 or a PNG whose last signature byte is wrong.
std::vector<SignatureCase> SignatureTable()
{
  Bytes damagedPng = Head({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0B});
  Bytes flic = Head({0, 0, 0, 0, 0x12, 0xAF});
  // Head sets only consecutive bytes from the start, so bytes further in are written one by one.
  flic[13] = 0x08;
  Bytes wordPerfect = Head({0xFF, 'W', 'P', 'C'});
  wordPerfect[8] = 0x01;
  wordPerfect[9] = 0x16;
  return {
      {"BMP", Text("BM", 16), kImageFormatBmp},
      {"1B 47 48", Head({0x1B, 'G', 'H'}), kImageFormatSignature1B47},
      {"1B 47 4D", Head({0x1B, 'G', 'M'}), kImageFormatSignature1B47},
      {"1B 47 41", Head({0x1B, 'G', 'A'}), kImageFormatUnknown},
      {"50 C3", Head({'P', 0xC3}), kImageFormatSignature50C3},
      {"GIF87a", Text("GIF87a"), kImageFormatGif},
      {"GIF89a", Text("GIF89a"), kImageFormatGif},
      {"GIF8 without the a", Text("GIF89b"), kImageFormatUnknown},
      {"LIST", Text("LIST"), kImageFormatIffContainer},
      {"FORM and anything", Text("FORM\x01\x02garbage"), kImageFormatIffContainer},
      {"CAT ", Text("CAT "), kImageFormatIffContainer},
      {"00 01 00 08", Head({0, 1, 0, 8}), kImageFormatSignature0001},
      {"00 01 00 09", Head({0, 1, 0, 9}), kImageFormatSignature0001},
      {"JPEG", Head({0xFF, 0xD8, 0xFF, 0xE0}), kImageFormatJpeg},
      {"WordPerfect", wordPerfect, kImageFormatWordPerfect},
      {"LinS", Text("LinS"), kImageFormatLinSDanM},
      {"DanM", Text("DanM"), kImageFormatLinSDanM},
      {"PCX", Head({0x0A, 5, 1, 8}), kImageFormatPcx},
      {"PCX with version 6", Head({0x0A, 6, 1, 8}), kImageFormatUnknown},
      {"34 12", Head({0x34, 0x12}), kImageFormatSignature3412},
      {"16-byte signature", Head({1, 0, 0, 0, 1, 0, 8, 0, 0x44, 0, 0, 0, 0, 0x0C, 0x7F, 0x09}),
       kImageFormatSignature16Byte},
      {"PNG", Head({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), kImageFormatPng},
      {"PNG with a damaged eighth byte", damagedPng, kImageFormatUnknown},
      {"Photoshop", Head({'8', 'B', 'P', 'S', 0, 1, 0, 0}), kImageFormatPhotoshop},
      {"Sun raster, little-endian magic", Head({0x95, 0x6A, 0xA6, 0x59}), kImageFormatSunRaster},
      {"Sun raster in its usual order", Head({0x59, 0xA6, 0x6A, 0x95}), kImageFormatUnknown},
      {"TIFF MM", Head({'M', 'M', 0x00, 0x2A}), kImageFormatTiff},
      {"TIFF II", Head({'I', 'I', 0x2A, 0x00}), kImageFormatTiff},
      {"placeable metafile", Head({0xD7, 0xCD, 0xC6, 0x9A}), kImageFormatMetafile},
      {"plain metafile 01", Head({0x01, 0x00, 0x09, 0x00, 0x00, 0x01}), kImageFormatMetafile},
      {"plain metafile 02", Head({0x02, 0x00, 0x09, 0x00, 0x00, 0x03}), kImageFormatMetafile},
      {"plain metafile, other word", Head({0x02, 0x00, 0x0A, 0x00, 0x00, 0x03}), kImageFormatUnknown},
      {"FLIC", flic, kImageFormatFlic},
      {"Targa, y origin at the height", Targa(0, 100), kImageFormatTarga},
      {"Targa-like, y origin 5", Targa(0, 5), kImageFormatUnknown},
      {"Targa-like, width 0", Targa(0, 0, 0, 100), kImageFormatUnknown},
      {"zeros", Bytes(16, 0), kImageFormatUnknown},
      {"MPEG audio", Mpeg(4096, 417), kImageFormatMpegAudio},
      {"MPEG audio, padded frame", Mpeg(2048, 418, true), kImageFormatMpegAudio},
      {"MPEG audio shorter than 2048", Mpeg(2047, 417), kImageFormatUnknown},
      {"MPEG audio, second header misplaced", Mpeg(4096, 418), kImageFormatUnknown},
  };
}
} // namespace

TEST(FormatSniffer, SignatureTableFromMemory)
{
  for (const SignatureCase& c : SignatureTable()) {
    SCOPED_TRACE(c.name);
    Identified id = IdentifyBytes(c.bytes);
    // Near misses expect 0 here as well: an unknown format is an answer, not a failure.
    EXPECT_EQ(id.result, 0u);
    EXPECT_EQ(id.format, c.expected);
  }
}

TEST(FormatSniffer, FilesAreJudgedByContentNeverByName)
{
  TempFolder dir;
  for (const SignatureCase& c : SignatureTable()) {
    SCOPED_TRACE(c.name);
    // Every file carries a name that promises something else.
    std::string path = dir.Put(c.expected == kImageFormatPng ? "photo.jpg" : "photo.png", c.bytes);
    // The table's PNG is stored as photo.jpg and the other entries as photo.png, so a decision
    // based on the extension would give the wrong format.
    ImageFormatCode format = kImageFormatUnknown;
    EXPECT_EQ(SniffImageFormat(path.c_str(), &format).GetCode(), 0u);
    EXPECT_EQ(format, c.expected);
  }
}

TEST(FormatSniffer, FilesTooShortToTell)
{
  Identified fifteen = IdentifyBytes(Text("BM", 15));
  // One byte short of the minimum: the BM signature is there, but 15 bytes are refused before it
  // counts.
  EXPECT_EQ(fifteen.result, 202u);
  EXPECT_EQ(fifteen.format, kImageFormatUnknown);
  EXPECT_EQ(IdentifyBytes(Text("BM", 16)).format, kImageFormatBmp);
  EXPECT_EQ(IdentifyBytes(Bytes{}).result, 202u); // a stream nothing was written to

  TempFolder dir;
  // Starts as a real format so that the reset to unknown can be seen.
  ImageFormatCode format = kImageFormatGif;
  EXPECT_EQ(SniffImageFormat(dir.Put("empty.png", {}).c_str(), &format).GetCode(), 202u);
  EXPECT_EQ(format, kImageFormatUnknown);
  EXPECT_EQ(SniffImageFormat(dir.Put("short.bmp", Text("BM", 15)).c_str(), &format).GetCode(), 202u);
}

TEST(FormatSniffer, ArgumentsAndMissingFiles)
{
  TempFolder dir;
  ImageFormatCode format = kImageFormatGif;
  EXPECT_EQ(SniffImageFormat("", &format).GetCode(), 101u);
  EXPECT_EQ(SniffImageFormat(nullptr, &format).GetCode(), 101u);
  std::string tooLong = "/" + std::string(512, 'p');
  EXPECT_EQ(SniffImageFormat(tooLong.c_str(), &format).GetCode(), 101u);
  // Bad arguments return 101 before the output is written. The later failures to open give 201 and
  // do set it to unknown, so a caller must not read the old value after those.
  EXPECT_EQ(format, kImageFormatGif); // untouched by argument failures

  std::string bmp = dir.Put("a.bmp", Text("BM", 16));
  EXPECT_EQ(SniffImageFormat(bmp.c_str(), nullptr).GetCode(), 101u);

  EXPECT_EQ(SniffImageFormat(dir.File("missing.jpg").c_str(), &format).GetCode(), 201u);
  EXPECT_EQ(format, kImageFormatUnknown);
  // Set back to GIF, or the unknown left by the missing file would hide whether the folder case
  // writes the format.
  format = kImageFormatGif;
  EXPECT_EQ(SniffImageFormat(dir.File("").c_str(), &format).GetCode(), 201u); // a folder
  EXPECT_EQ(format, kImageFormatUnknown);
}

TEST(FormatSniffer, LeavesTheStreamClosedAndItsFailureUnexamined)
{
  MemoryStream stream(kStreamWrite);
  // Six letters and ten zeros make exactly 16 bytes, the minimum. The length is passed explicitly
  // because the text contains zero bytes.
  stream.Write("GIF89a\0\0\0\0\0\0\0\0\0\0", 16);
  stream.Close();
  ImageFormatCode format;
  EXPECT_TRUE(IdentifyImageFormat(stream, &format).Is(0));
  EXPECT_EQ(format, kImageFormatGif);
  stream.Open(kStreamRead); // closed again, so this does not throw 110

  // Already open: the open fails with the stream's code, and the stream is closed.
  EXPECT_EQ(IdentifyImageFormat(stream, &format).GetCode(), 110u);
  EXPECT_EQ(format, kImageFormatUnknown);
  // Opening again would throw if the failed call had left the stream open.
  stream.Open(kStreamRead);
  stream.Close();

  // A failure nobody asks about is thrown when its result goes.
  MemoryStream empty;
  std::uint32_t thrown = 0;
  try {
    // The result is dropped here, so its destructor throws 202 at the end of the statement, inside
    // the try.
    IdentifyImageFormat(empty, &format);
  } catch (const CBException& e) {
    thrown = e.GetCode();
  }
  EXPECT_EQ(thrown, 202u);
}

TEST(FormatSniffer, MpegFrameHeaders)
{
  struct Case {
    std::uint8_t h[4];
    bool valid;
    // Counts the bytes after the 4-byte header. At 128 kbit/s and 44100 Hz a Layer III frame has
    // 144 * 128000 / 44100 = 417 whole bytes, which leaves 413; the Layer II case has 720 and
    // leaves 716. The next header therefore starts at this length plus 4, where Mpeg puts it.
    int length;
  } cases[] = {
      {{0xFF, 0xFB, 0x90, 0x00}, true, 413},  // MPEG 1 Layer III, 128 kbit/s, 44100 Hz
      {{0xFF, 0xFB, 0x92, 0x00}, true, 414},  // padded
      {{0xFF, 0xFF, 0x90, 0x00}, true, 74},   // Layer I at 288 kbit/s
      {{0xFF, 0xFF, 0x92, 0x00}, true, 78},   // Layer I pads by 4
      {{0xFF, 0xFD, 0x98, 0x00}, true, 716},  // MPEG 1 Layer II, 160 kbit/s, 32000 Hz
      {{0xFF, 0xE3, 0x88, 0x00}, true, 1148}, // MPEG 2.5, 64 kbit/s, 8000 Hz
      {{0xFF, 0xF3, 0x40, 0xC0}, true, 204},  // MPEG 2 at 32 kbit/s, single channel
      {{0xFF, 0xF3, 0x40, 0x00}, false, 0},   // ... but not in stereo
      {{0xFF, 0xF3, 0x10, 0xC0}, false, 0},   // MPEG 2 at 8 kbit/s is never taken
      {{0xFF, 0xF3, 0xE0, 0x00}, true, 1040}, // MPEG 2 at 160 kbit/s, any channel mode
      {{0xFF, 0xEB, 0x90, 0x00}, false, 0},   // version field 1
      {{0xFF, 0xF9, 0x90, 0x00}, false, 0},   // layer field 0
      {{0xFF, 0xFB, 0x00, 0x00}, false, 0},   // bitrate index 0
      {{0xFF, 0xFB, 0xF0, 0x00}, false, 0},   // bitrate index 15
      {{0xFF, 0xFB, 0x9C, 0x00}, false, 0},   // sampling index 3
      {{0xFE, 0xFB, 0x90, 0x00}, false, 0},   {{0xFF, 0x1B, 0x90, 0x00}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << int(c.h[1]) << " " << int(c.h[2]) << " " << int(c.h[3]));
    // Must still be -1 after a refused header: the length is written only when the header is
    // valid.
    int length = -1;
    EXPECT_EQ(IsMpegAudioFrameHeader(c.h, &length), c.valid);
    EXPECT_EQ(length, c.valid ? c.length : -1);
  }
  // A caller that only wants the verdict may pass no length.
  EXPECT_TRUE(IsMpegAudioFrameHeader(cases[0].h, nullptr));
}

TEST(FormatSniffer, MpegScanTriesOnlyTheFirstCandidate)
{
  // FF E0 looks like a frame start but has layer field 0; the valid pair after
  // it is not looked for.
  Bytes b = Mpeg(4096, 421);
  // Repeats the header at offset 4, exactly 417 bytes before the one at 421, so a valid pair
  // exists behind the false start.
  std::copy(b.begin(), b.begin() + 4, b.begin() + 4);
  b[0] = 0xFF;
  b[1] = 0xE0;
  EXPECT_EQ(IdentifyBytes(b).format, kImageFormatUnknown);
  // Without the false start, the same pair is found.
  b[0] = 0x00;
  // With byte 0 cleared, offset 4 becomes the first candidate and its partner is found at 4 + 417
  // = 421. This shows that the refusal above came from the false start alone.
  EXPECT_EQ(IdentifyBytes(b).format, kImageFormatMpegAudio);
}
