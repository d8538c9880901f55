/*
 * Builds small JPEG files in memory, reads them through JpegSections and checks the sections kept,
 * the ExifInfo record, the error text and the bytes written back. The section helpers and
 * ExifBuilder compose the input, and the same helpers give the expected output, so whole files can
 * be compared byte for byte. ReadInto and WrittenBy carry the bytes through MemoryStream in each
 * direction. A store keeps state between calls, which the transfer test relies on: parse one file,
 * purge, read the image data of another, then write. Broken blocks get their wrong offsets and
 * counts from the raw fields of the EXIF structures.
 */
#include "imaging/core/JpegSections.h"

#include "imaging/core/ImageStream.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using imaging_test::HeapInUse;

using Bytes = std::vector<std::uint8_t>;

// Zeros inside the string are kept, but a plain literal loses what follows its first zero on the
// way to std::string. Text with embedded zeros therefore needs the explicit length, as in
// std::string("Exif\0\0", 6).
Bytes Text(const std::string& s)
{
  return Bytes(s.begin(), s.end());
}

// The left operand is taken by value, so a long chain of + moves its temporary along and appends
// to it instead of copying the bytes at each step.
Bytes operator+(Bytes a, const Bytes& b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A marker section as it stands in a file: FF, marker, length, payload.
Bytes Section(int marker, const Bytes& payload)
{
  // The length counts its own two bytes but not FF and the marker: 65 payload bytes give 67,
  // written 00 43. It has 16 bits, so a payload may not exceed 65533 bytes; the casts would
  // silently drop the rest.
  const std::size_t length = payload.size() + 2;
  return Bytes{0xFF, static_cast<std::uint8_t>(marker), static_cast<std::uint8_t>(length >> 8),
               static_cast<std::uint8_t>(length)} +
         payload;
}

// The block a store keeps for a section: the length bytes and the payload.
Bytes Stored(int marker, const Bytes& payload)
{
  // Skips FF and the marker, so the result begins with the length bytes.
  const Bytes whole = Section(marker, payload);
  return Bytes(whole.begin() + 2, whole.end());
}

// Start and end of image stand alone in a JPEG file, with no length or payload, so they are not
// built with Section.
const Bytes kSoi = {0xFF, 0xD8};
const Bytes kEoi = {0xFF, 0xD9};

// Header sections that only need to look right to the store.
Bytes Jfif()
{
  // Density unit 0 and density 1 by 1 differ from the 300 per inch header that Write adds by
  // itself, so the two cannot be mistaken for each other in a comparison.
  return Section(0xE0, Text("JFIF") + Bytes{0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
}
Bytes Dqt()
{
  // Parentheses matter here: 65 bytes of value 2. With braces it would be a payload of two bytes.
  return Section(0xDB, Bytes(65, 2));
}
Bytes Sof(int marker = 0xC0, int width = 40, int height = 30, int components = 1)
{
  // Height comes before width, both high byte first: the default 40 by 30 gives 8, 0, 30, 0, 40,
  // 1.
  Bytes body = {8,
                static_cast<std::uint8_t>(height >> 8),
                static_cast<std::uint8_t>(height),
                static_cast<std::uint8_t>(width >> 8),
                static_cast<std::uint8_t>(width),
                static_cast<std::uint8_t>(components)};
  // Three bytes for each component: its number from 1 up, its sampling factors and its
  // quantization table.
  for (int i = 0; i < components; ++i)
    body = body + Bytes{static_cast<std::uint8_t>(i + 1), 0x11, 0};
  return Section(marker, body);
}
Bytes Dht()
{
  return Section(0xC4, Bytes(29, 1));
}
Bytes Sos()
{
  // One component, then the spectral range 0 to 63 of a sequential scan.
  return Section(0xDA, Bytes{1, 1, 0, 0, 63, 0});
}
// Holds FF 00, the way JPEG writes a data byte FF inside a scan. It must come through as data and
// not end the image as a marker would.
const Bytes kScanData = {0x12, 0x34, 0xFF, 0x00, 0x56};

// --- EXIF blocks built byte by byte -----------------------------------------

struct ExifEntry {
  // Written as given and not checked against the rest of the entry, like the format and the count,
  // so a test can make the three contradict the value.
  std::uint16_t tag;
  std::uint16_t format;
  std::uint32_t count;
  Bytes value;                        // inline up to 4 bytes, else after the directories
  // Index into the directories handed to Tiff, which turns it into an offset. Forward and backward
  // references both work, because the offsets are worked out before anything is written.
  int directory = -1;                 // the value field is that directory's offset
  int blob = -1;                      // ... or that blob's offset
  // Takes precedence over directory, blob and value in Tiff. Offsets that point outside the block
  // are made this way.
  std::optional<std::uint32_t> raw{}; // ... or exactly this
};

struct ExifDirectory {
  std::vector<ExifEntry> entries;
  // With -1 the link is written as 0, which ends a TIFF directory chain.
  int next = -1; // index of the next directory, -1 for none
  // Written in place of next when set, for links that lead out of the block.
  std::optional<std::uint32_t> rawNext{};
};

// Composes an EXIF block in one byte order. The entry helpers encode their values at once, so
// entries have to go to Tiff or App1 of a builder with the same byte order; otherwise the values
// and the directories around them would disagree.
class ExifBuilder {
public:
  explicit ExifBuilder(bool bigEndian) : bigEndian_(bigEndian) {}

  // Keeps the low 16 bits: 0x0112 becomes 01 12 in big-endian order and 12 01 in little-endian
  // order.
  Bytes U16(std::uint32_t v) const
  {
    return bigEndian_ ? Bytes{static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}
                      : Bytes{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
  }
  // The two halves change places with the byte order and U16 orders the bytes in each: 1 is 00 00
  // 00 01 or 01 00 00 00.
  Bytes U32(std::uint32_t v) const
  {
    return bigEndian_ ? U16(v >> 16) + U16(v & 0xFFFF) : U16(v & 0xFFFF) + U16(v >> 16);
  }
  // Numerator first. The casts keep the two's complement bits, so negative numbers can be written
  // too.
  Bytes Rational(std::int32_t n, std::int32_t d) const
  {
    return U32(static_cast<std::uint32_t>(n)) + U32(static_cast<std::uint32_t>(d));
  }

  // The value stands at the front of the four-byte field in both byte orders, so the padding
  // always follows it.
  ExifEntry Short(std::uint16_t tag, std::uint16_t v) const { return {tag, 3, 1, U16(v) + Bytes{0, 0}}; }
  ExifEntry Long(std::uint16_t tag, std::uint32_t v) const { return {tag, 4, 1, U32(v)}; }
  // The count includes the terminating zero when there is one. "Model X" has count 8 and goes
  // after the directories, while an unterminated "0230" has count 4 and stays inline.
  ExifEntry Ascii(std::uint16_t tag, const std::string& s, bool terminated = true) const
  {
    Bytes v = Text(s);
    if (terminated)
      v.push_back(0);
    return {tag, 2, static_cast<std::uint32_t>(v.size()), v};
  }
  // Format 10 takes eight bytes, so the value lands after the directories and the entry holds its
  // offset.
  ExifEntry SignedRational(std::uint16_t tag, std::int32_t n, std::int32_t d) const
  {
    return {tag, 10, 1, Rational(n, d)};
  }
  // The value stays empty; Tiff fills in the offset once it knows where the directory lies.
  ExifEntry SubDirectory(std::uint16_t tag, int directory) const { return {tag, 4, 1, {}, directory}; }

  // The TIFF block: header, the directories one after the other, the long
  // values, then the blobs.
  Bytes Tiff(const std::vector<ExifDirectory>& directories, const std::vector<Bytes>& blobs = {}) const
  {
    // Offsets count from the start of the TIFF block and the header takes 8 bytes. A directory
    // takes 2 bytes for its entry count, 12 per entry and 4 for the link: with two entries in the
    // first, that is 30 bytes and the second starts at 38.
    std::vector<std::uint32_t> at;
    std::uint32_t offset = 8;
    for (const ExifDirectory& d : directories) {
      at.push_back(offset);
      offset += static_cast<std::uint32_t>(2 + 12 * d.entries.size() + 4);
    }
    // The blobs lie behind the long values, so the size of those is needed first. The test for
    // more than 4 bytes has to match the one in the writing loop. An entry with raw, directory or
    // blob set must not carry a longer value as well: it would be counted here but not written,
    // and the blob offsets would be off.
    std::uint32_t heapSize = 0;
    for (const ExifDirectory& d : directories)
      for (const ExifEntry& e : d.entries)
        if (e.value.size() > 4)
          heapSize += static_cast<std::uint32_t>(e.value.size());
    std::vector<std::uint32_t> blobAt;
    std::uint32_t blobOffset = offset + heapSize;
    for (const Bytes& b : blobs) {
      blobAt.push_back(blobOffset);
      blobOffset += static_cast<std::uint32_t>(b.size());
    }

    // Byte order mark, the TIFF number 42, and the offset of the first directory, right behind
    // this header.
    Bytes out = Text(bigEndian_ ? "MM" : "II") + U16(42) + U32(8);
    Bytes heap;
    for (std::size_t i = 0; i < directories.size(); ++i) {
      const ExifDirectory& d = directories[i];
      out = out + U16(static_cast<std::uint32_t>(d.entries.size()));
      for (const ExifEntry& e : d.entries) {
        out = out + U16(e.tag) + U16(e.format) + U32(e.count);
        // The order of these tests decides which field wins: raw, then directory, then blob, then
        // the value itself.
        if (e.raw)
          out = out + U32(*e.raw);
        else if (e.directory >= 0)
          out = out + U32(at[static_cast<std::size_t>(e.directory)]);
        else if (e.blob >= 0)
          out = out + U32(blobAt[static_cast<std::size_t>(e.blob)]);
        else if (e.value.size() <= 4)
          out = out + e.value + Bytes(4 - e.value.size(), 0);
        else {
          // By now offset is the end of the last directory, where the long values begin, and the
          // heap size is what earlier entries have put there.
          out = out + U32(offset + static_cast<std::uint32_t>(heap.size()));
          heap = heap + e.value;
        }
      }
      const std::uint32_t next = d.rawNext ? *d.rawNext : d.next >= 0 ? at[static_cast<std::size_t>(d.next)] : 0;
      out = out + U32(next);
    }
    // Long values before blobs, the order the offsets were computed for.
    out = out + heap;
    for (const Bytes& b : blobs)
      out = out + b;
    return out;
  }

  // The TIFF block starts 10 bytes into the section: marker, length and the six bytes of "Exif"
  // with two zeros come before it. Offsets within the block do not count these.
  Bytes App1(const std::vector<ExifDirectory>& directories, const std::vector<Bytes>& blobs = {}) const
  {
    return Section(0xE1, Text(std::string("Exif\0\0", 6)) + Tiff(directories, blobs));
  }

private:
  bool bigEndian_;
};

// --- Reading ------------------------------------------------------------------

void Fill(MemoryStream& stream, const Bytes& bytes)
{
  // Written, closed and opened again for reading, so that the reads that follow start at the first
  // byte.
  stream.Open(kStreamReadWrite);
  stream.Write(bytes.data(), bytes.size());
  stream.Close();
  stream.Open(kStreamRead);
}

// The stream lives only for this call. What the tests look at in the store afterwards has to stand
// without it.
bool ReadInto(JpegSections& sections, const Bytes& file, int mode)
{
  MemoryStream stream;
  Fill(stream, file);
  return sections.Read(stream, mode);
}

// Runs Write into an empty stream and reads the whole of it back. When nothing was written the
// result is empty and the read is skipped; ok tells whether Write reported success.
Bytes WrittenBy(JpegSections& sections, bool* ok = nullptr)
{
  MemoryStream out(kStreamReadWrite);
  const bool written = sections.Write(out);
  if (ok)
    *ok = written;
  Bytes bytes(static_cast<std::size_t>(out.GetSize()));
  out.Seek(0, kSeekBegin);
  if (!bytes.empty())
    out.Read(bytes.data(), bytes.size(), true);
  return bytes;
}

std::vector<int> Markers(const JpegSections& sections)
{
  std::vector<int> markers;
  for (int i = 0; i < sections.GetCount(); ++i)
    markers.push_back(sections.GetSection(i).marker);
  return markers;
}

// The section's data starts with its length bytes, so the result compares with what Stored gives
// and not with Section.
Bytes SectionBytes(const JpegSections& sections, int i)
{
  const JpegSection& s = sections.GetSection(i);
  return Bytes(s.data, s.data + s.size);
}

// The EXIF block of most tests: a camera model and a date in the EXIF
// sub-directory.
Bytes SimpleExif()
{
  // Little-endian. The directories start at 8 and 38, the model text at 56 and the date at 64, so
  // the TIFF block has 84 bytes and the whole section 94.
  ExifBuilder b(false);
  return b.App1(
      {{{b.Ascii(0x0110, "Model X"), b.SubDirectory(0x8769, 1)}}, {{b.Ascii(0x9003, "2020:01:02 03:04:05")}}});
}

// Holds a JFIF header that reading drops and two comments, which shows that the first one is kept
// and not the last.
Bytes FullFile()
{
  return kSoi + Jfif() + SimpleExif() + Section(0xFE, Text("first comment")) + Section(0xFE, Text("second")) + Dqt() +
         Sof() + Dht() + Sos() + kScanData + kEoi;
}

// A parsing read stops once the scan header is stored, so that is section 5, the last. The JFIF
// header and the second comment are missing from the list.
TEST(JpegSections, ParsingReadKeepsExifFirstCommentAndTablesUpToTheScan)
{
  JpegSections sections;
  ASSERT_TRUE(ReadInto(sections, FullFile(), JpegSections::kParseExif));
  EXPECT_EQ(Markers(sections), (std::vector<int>{0xE1, 0xFE, 0xDB, 0xC0, 0xC4, 0xDA}));
  const ExifInfo& info = sections.GetInfo();
  EXPECT_TRUE(info.isExif);
  EXPECT_STREQ(info.comments, "first comment");
  EXPECT_STREQ(info.cameraModel, "Model X");
  EXPECT_STREQ(info.dateTime, "2020:01:02 03:04:05");
  EXPECT_EQ(info.width, 40);
  EXPECT_EQ(info.height, 30);
  EXPECT_EQ(info.process, 0xC0);
  EXPECT_EQ(SectionBytes(sections, 5), Stored(0xDA, Bytes{1, 1, 0, 0, 63, 0}));
  EXPECT_EQ(sections.FindMarker(0xDB), &sections.GetSection(2));
  // The last section is never found: it is the scan header, or the image data.
  EXPECT_EQ(sections.FindMarker(0xDA), nullptr);
}

// The same file in the other mode: what follows the scan header becomes one more section under
// kImageDataMarker, end of image included, and neither EXIF nor comment reaches the record.
TEST(JpegSections, ImageDataReadDropsApplicationSectionsAndCommentsAndKeepsTheRest)
{
  JpegSections sections;
  ASSERT_TRUE(ReadInto(sections, FullFile(), JpegSections::kReadImageData));
  EXPECT_EQ(Markers(sections), (std::vector<int>{0xDB, 0xC0, 0xC4, 0xDA, JpegSections::kImageDataMarker}));
  EXPECT_EQ(SectionBytes(sections, 4), kScanData + kEoi);
  EXPECT_FALSE(sections.GetInfo().isExif);
  EXPECT_STREQ(sections.GetInfo().comments, "");
}

// Carries the metadata of one picture over to another. The order of calls matters: Purge leaves
// the EXIF block and the comment, and the second read appends its tables and image behind them.
// The other file's own JFIF header and comment do not come along.
TEST(JpegSections, PurgedExifAndCommentGoInFrontOfAnotherFilesTablesAndImage)
{
  JpegSections sections;
  ASSERT_TRUE(ReadInto(sections, FullFile(), JpegSections::kParseExif));
  sections.Purge();
  EXPECT_EQ(Markers(sections), (std::vector<int>{0xE1, 0xFE}));

  const Bytes otherScan = {0xAB, 0xCD};
  const Bytes other = kSoi + Jfif() + Section(0xFE, Text("library comment")) + Dqt() + Sof(0xC0, 8, 8) + Dht() + Sos() +
                      otherScan + kEoi;
  ASSERT_TRUE(ReadInto(sections, other, JpegSections::kReadImageData));
  bool ok = false;
  const Bytes written = WrittenBy(sections, &ok);
  ASSERT_TRUE(ok);
  // No default JFIF header here, since the EXIF block already stands as application header.
  EXPECT_EQ(written, kSoi + SimpleExif() + Section(0xFE, Text("first comment")) + Dqt() + Sof(0xC0, 8, 8) + Dht() +
                         Sos() + otherScan + kEoi);
}

TEST(JpegSections, WritingWithoutApplicationHeaderAddsTheDefaultJfifHeader)
{
  JpegSections sections;
  ASSERT_TRUE(ReadInto(sections, kSoi + Dqt() + Sof() + Sos() + kScanData + kEoi, JpegSections::kReadImageData));
  // Length 16, density unit 1 for inches, and 01 2C twice, which is 300 in both directions.
  const Bytes jfif300 = {0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00,
                         0x01, 0x01, 0x01, 0x01, 0x2C, 0x01, 0x2C, 0x00, 0x00};
  EXPECT_EQ(WrittenBy(sections), kSoi + jfif300 + Dqt() + Sof() + Sos() + kScanData + kEoi);
}

TEST(JpegSections, WritingWithoutImageDataWritesNothing)
{
  JpegSections sections;
  ASSERT_TRUE(ReadInto(sections, FullFile(), JpegSections::kParseExif));
  // Starts as true, so the false checked below has to come from Write.
  bool ok = true;
  EXPECT_TRUE(WrittenBy(sections, &ok).empty());
  EXPECT_FALSE(ok);
  EXPECT_STREQ(sections.GetErrorText(), "Can't write exif : didn't read all");

  JpegSections empty;
  EXPECT_TRUE(WrittenBy(empty, &ok).empty());
  EXPECT_FALSE(ok);
}

TEST(JpegSections, ReadFailuresReturnFalseWithTheirMessage)
{
  // One table section more than the store takes before it reaches a scan.
  Bytes twentyOne = kSoi;
  for (int i = 0; i < 21; ++i)
    twentyOne = twentyOne + Dqt();
  // The scan header itself is the 20th section here, which leaves no place for the image data that
  // should follow it.
  Bytes sosTwentieth = kSoi;
  for (int i = 0; i < 19; ++i)
    sosTwentieth = sosTwentieth + Dqt();
  sosTwentieth = sosTwentieth + Sos() + kScanData + kEoi;
  const Bytes full = FullFile();

  struct Case {
    const char* name;
    Bytes file;
    int mode;
    const char* message;
  };
  // An empty message means the read fails without setting an error text. A length of 1 is invalid
  // because the length includes its own two bytes. The cut at 40 bytes falls inside the EXIF
  // section, which begins at 20 and is 94 bytes long. The end of image before a scan gets the
  // length bytes 0 and 2, so that it passes as a section and the read fails for the marker itself.
  const Case cases[] = {
      {"no start of image", Bytes{0xFF, 0xD9} + Dqt(), 1, ""},
      {"21 sections before the scan", twentyOne + Sos(), 1, "Too many sections in jpg file"},
      {"scan header as the 20th section, with image data", sosTwentieth, 2, "Too many sections in jpg file"},
      {"length below 2", kSoi + Bytes{0xFF, 0xDB, 0x00, 0x01}, 1, "invalid marker"},
      {"file ends inside a section", Bytes(full.begin(), full.begin() + 40), 1, "Premature end of file?"},
      {"file ends before the next marker", kSoi + Dqt(), 1, "invalid marker"},
      // An end of image is read like any marker, length bytes included.
      {"end of image at the end of the file", kSoi + Dqt() + kEoi, 1, "invalid marker"},
      {"end of image before any scan", kSoi + Dqt() + kEoi + Bytes{0, 2} + Sos(), 1, ""},
      {"seven padding bytes", kSoi + Bytes(7, 0xFF) + Bytes{0xDB, 0, 3, 0}, 1, ""},
  };
  // A new store for each case, so that no error text is left over from the one before.
  for (const Case& c : cases) {
    JpegSections sections;
    EXPECT_FALSE(ReadInto(sections, c.file, c.mode)) << c.name;
    EXPECT_STREQ(sections.GetErrorText(), c.message) << c.name;
  }

  // Six padding bytes are still a marker.
  Bytes dqtAfterPadding = Dqt();
  // Without its own FF, the section leaves exactly six FF bytes in front of DB. The failing case
  // above has seven.
  dqtAfterPadding.erase(dqtAfterPadding.begin());
  JpegSections padded;
  EXPECT_TRUE(ReadInto(padded, kSoi + Bytes(6, 0xFF) + dqtAfterPadding + Sos(), 1));
}

// A stream whose reads fail, as a file's on a failing disk, once they would
// pass its first `readable` bytes.
class StreamFailingAfter : public MemoryStream {
public:
  explicit StreamFailingAfter(std::size_t readable) : readable_(readable) {}
  std::size_t Read(void* buffer, std::size_t count, bool exact) override
  {
    // Checked before anything is taken, so a read that would cross the limit delivers nothing, and
    // the subtraction below cannot wrap round.
    if (count > readable_)
      throw CBException(kErrFileRead);
    readable_ -= count;
    return MemoryStream::Read(buffer, count, exact);
  }

private:
  std::size_t readable_;
};

// A read error inside a section, or inside the image data after the scan,
// leaves the store with the sections read whole, and the block that was
// being filled goes with the error: a list of photographs on a failing share
// reads the sections of each of them again and again.
TEST(JpegSections, ReadErrorKeepsNoBlockOfTheSectionItCut)
{
  const Bytes head = kSoi + Dqt();
  const Bytes scanHead = head + Sof() + Sos();
  struct Case {
    const char* name;
    Bytes file;
    int mode;
    std::size_t readable;
    std::vector<int> kept;
  };
  // The 100 bytes beyond the intact sections are far fewer than the 60000 that come next, so the
  // error falls while the large block is being filled. The sections before it have been read by
  // then and are the ones expected in kept.
  const Case cases[] = {
      {"EXIF block",
       head + Section(0xE1, Text("Exif") + Bytes(60000, 0)) + Sos(),
       JpegSections::kParseExif,
       head.size() + 100,
       {0xDB}},
      {"image data",
       scanHead + Bytes(60000, 7) + kEoi,
       JpegSections::kReadImageData,
       scanHead.size() + 100,
       {0xDB, 0xC0, 0xDA}},
  };
  for (const Case& c : cases) {
    // The first read of a pair warms up whatever the first error of the
    // process sets up for good; the second is counted.
    std::int64_t kept = 0;
    for (int pass = 0; pass < 2; ++pass) {
      StreamFailingAfter stream(c.readable);
      Fill(stream, c.file);
      // Taken after the stream is filled, so its own buffer does not count.
      const std::int64_t before = static_cast<std::int64_t>(HeapInUse());
      {
        // The store is destroyed before the heap is measured again. What remains then is memory
        // nobody owns any more.
        JpegSections sections;
        try {
          // The stream's exception has to come through Read to the caller; a plain false would not
          // do.
          sections.Read(stream, c.mode);
          ADD_FAILURE() << c.name << ": read through";
        } catch (const CBException& e) {
          EXPECT_EQ(e.GetCode(), static_cast<std::uint32_t>(kErrFileRead)) << c.name;
        }
        // The store must still be usable after the exception.
        EXPECT_EQ(Markers(sections), c.kept) << c.name;
      }
      kept = static_cast<std::int64_t>(HeapInUse()) - before;
    }
    // Far less than the block that was cut.
    EXPECT_LT(kept, 1000) << c.name;
  }
}

// Both sizes need their high byte: 640 is 02 80 and 480 is 01 E0. Three components make the
// picture a colour one, and the process is the frame marker itself.
TEST(JpegSections, FrameHeaderGivesSizeColourAndProcess)
{
  JpegSections sections;
  ASSERT_TRUE(ReadInto(sections, kSoi + Sof(0xC2, 640, 480, 3) + Sos(), JpegSections::kParseExif));
  const ExifInfo& info = sections.GetInfo();
  EXPECT_EQ(info.width, 640);
  EXPECT_EQ(info.height, 480);
  EXPECT_EQ(info.isColor, 1);
  EXPECT_EQ(info.process, 0xC2);
}

// Sections shorter than what the parsers look at are stored at their own size;
// the sanitizer build sees any read past them.
TEST(JpegSections, ShortFrameHeadersAndExifBlocksAreNotReadPastTheirEnd)
{
  JpegSections shortFrame;
  // The payload ends after the height, 0 and 30. Size stays 0 by 0: a header too short for the
  // width does not give the height either.
  ASSERT_TRUE(ReadInto(shortFrame, kSoi + Section(0xC0, Bytes{8, 0, 30}) + Sos(), JpegSections::kParseExif));
  EXPECT_EQ(shortFrame.GetInfo().width, 0);
  EXPECT_EQ(shortFrame.GetInfo().height, 0);

  struct Case {
    Bytes payload;
    const char* message;
  };
  // Each payload goes a little further than the one before: no zeros after "Exif", no byte order
  // mark, no TIFF number, half a directory offset, an offset with no directory behind it, and a
  // directory that announces one entry but holds none.
  const Case cases[] = {
      {Text("Exif"), "Incorrect Exif header"},
      {Text(std::string("Exif\0\0", 6)), "Invalid Exif alignment marker."},
      {Text(std::string("Exif\0\0II", 8)), "Invalid Exif start (1)"},
      {Text(std::string("Exif\0\0II*\0\x08\0", 12)), "Invalid Exif start (1)"},
      {Text(std::string("Exif\0\0II*\0\x08\0\0\0", 14)), "Illegally sized directory"},
      {Text(std::string("Exif\0\0II*\0\x08\0\0\0\x01\0", 16)), "Illegally sized directory"},
  };
  for (const Case& c : cases) {
    JpegSections sections;
    // A broken EXIF block does not fail the read. It shows in isExif and in the error text.
    ASSERT_TRUE(ReadInto(sections, kSoi + Section(0xE1, c.payload) + Sos(), JpegSections::kParseExif));
    EXPECT_FALSE(sections.GetInfo().isExif) << c.message;
    EXPECT_STREQ(sections.GetErrorText(), c.message);
    // The section is kept all the same.
    EXPECT_EQ(Markers(sections), (std::vector<int>{0xE1, 0xDA}));
  }
}

TEST(JpegSections, CommentKeepsLineFeedsAndMasksControlCharacters)
{
  JpegSections sections;
  ASSERT_TRUE(
      ReadInto(sections, kSoi + Section(0xFE, Text("line one\r\nline\ttwo\x01\r!")) + Sos(), JpegSections::kParseExif));
  EXPECT_STREQ(sections.GetInfo().comments, "line one\nline\ttwo?"
                                            "?!");

  JpegSections longComment;
  // A comment longer than the record takes is cut, here from 1500 characters to 998.
  ASSERT_TRUE(ReadInto(longComment, kSoi + Section(0xFE, Bytes(1500, 'x')) + Sos(), JpegSections::kParseExif));
  EXPECT_EQ(std::strlen(longComment.GetInfo().comments), 998u);
}

// --- EXIF ------------------------------------------------------------------------

ExifInfo ParsedExif(const Bytes& app1, bool* isExif = nullptr, std::string* error = nullptr)
{
  // Puts the EXIF section between a start of image and a small frame and scan. The read itself has
  // to succeed even for a bad block; whether the block was accepted comes back through isExif and
  // error.
  JpegSections sections;
  EXPECT_TRUE(ReadInto(sections, kSoi + app1 + Sof() + Sos(), JpegSections::kParseExif));
  if (isExif)
    *isExif = sections.GetInfo().isExif;
  if (error)
    *error = sections.GetErrorText();
  ExifInfo copy = sections.GetInfo();
  copy.thumbnail = nullptr; // points into the store, which goes now
  return copy;
}

TEST(JpegExif, BigEndianThumbnailInTheSecondDirectoryIsFoundWhenItFitsTheBlock)
{
  ExifBuilder b(true);
  const Bytes thumbnail = Text("THUMBNAIL BYTES");
  // The first directory links to the second, whose 0x0201 entry takes the offset of blob 0 and
  // whose 0x0202 entry holds its length.
  const std::vector<ExifDirectory> fits = {
      {{b.Short(0x0112, 6)}, 1},
      {{ExifEntry{0x0201, 4, 1, {}, -1, 0}, b.Long(0x0202, static_cast<std::uint32_t>(thumbnail.size()))}}};
  const Bytes app1 = b.App1(fits, {thumbnail});

  JpegSections sections;
  ASSERT_TRUE(ReadInto(sections, kSoi + app1 + Sof() + Sos(), JpegSections::kParseExif));
  const ExifInfo& info = sections.GetInfo();
  ASSERT_TRUE(info.isExif);
  EXPECT_EQ(info.orientation, 6);
  ASSERT_NE(info.thumbnail, nullptr);
  EXPECT_EQ(Bytes(info.thumbnail, info.thumbnail + info.thumbnailSize), thumbnail);
  const JpegSection& stored = sections.GetSection(0);
  // The thumbnail is a pointer into the stored section, not a copy, so it is good only as long as
  // the store keeps that section.
  EXPECT_TRUE(info.thumbnail > stored.data && info.thumbnail + info.thumbnailSize <= stored.data + stored.size);

  // Offsets whose sum with the length leaves the block, in 32 bits or only in 64.
  for (std::uint32_t offset : {0x40u, 0xFFFFFFF0u}) {
    // The TIFF block is 0x38 bytes long. Offset 0x40 lies behind it, and 0xFFFFFFF0 plus 0x20
    // wraps to 0x10 in 32 bits, which would look as if it were inside. In both cases the thumbnail
    // is left out and the block still counts as EXIF.
    const std::vector<ExifDirectory> outside = {{{b.Short(0x0112, 6)}, 1},
                                                {{ExifEntry{0x0201, 4, 1, {}, -1, -1, offset}, b.Long(0x0202, 0x20)}}};
    bool isExif = false;
    const ExifInfo parsed = ParsedExif(b.App1(outside), &isExif);
    EXPECT_TRUE(isExif);
    EXPECT_EQ(parsed.thumbnailSize, 0u) << offset;
  }
}

// A number is read from the entry's value field whatever its count says: a
// count too small for one value (even 0) still gives the value there, format 0
// gives 0. An orientation outside 1..8 is reported and parsing goes on.
TEST(JpegExif, NumbersComeFromTheValueFieldWhateverTheCount)
{
  ExifBuilder b(false);
  struct Case {
    const char* name;
    ExifEntry entry;
    int orientation;
    const char* error;
  };
  const Case cases[] = {
      {"short, one value", b.Short(0x0112, 6), 6, ""},
      {"short, count 0", ExifEntry{0x0112, 3, 0, b.U16(6) + Bytes{0, 0}}, 6, ""},
      {"signed long, count 0", ExifEntry{0x0112, 9, 0, b.U32(3)}, 3, ""},
      {"byte, count 0", ExifEntry{0x0112, 1, 0, Bytes{8, 0, 0, 0}}, 8, ""},
      {"format 0", ExifEntry{0x0112, 0, 0, b.U16(6) + Bytes{0, 0}}, 0, "Undefined rotation value"},
      {"format 0, count 5", ExifEntry{0x0112, 0, 5, b.U16(6) + Bytes{0, 0}}, 0, "Undefined rotation value"},
      {"short, value 9", b.Short(0x0112, 9), 0, "Undefined rotation value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool isExif = false;
    std::string error;
    // The ISO entry, with count 0 too, and the maker text stand behind the orientation, so they
    // show that parsing went on after a value it reported.
    const ExifInfo info = ParsedExif(
        b.App1({{{c.entry, ExifEntry{0x8827, 4, 0, b.U32(100)}, b.Ascii(0x010F, "Maker")}}}), &isExif, &error);
    EXPECT_TRUE(isExif);
    EXPECT_EQ(info.orientation, c.orientation);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(info.isoEquivalent, 100);
    EXPECT_STREQ(info.cameraMake, "Maker");
  }
}

TEST(JpegExif, BadEntriesFailTheDirectory)
{
  ExifBuilder b(false);
  struct Case {
    ExifEntry entry;
    const char* message;
  };
  // Format 13 is one past the last format, 12. In the third case 0x40000001 times 8 is
  // 0x200000008; cut to 32 bits that is 8 and would pass for a small value.
  const Case cases[] = {
      {ExifEntry{0x0112, 13, 1, Bytes{1, 0, 0, 0}}, "Illegal format code in EXIF dir"},
      {ExifEntry{0x010F, 2, 16, {}, -1, -1, 0x400}, "Illegal pointer offset value in EXIF."},
      // 0x40000001 components of 8 bytes: the byte count needs more than 32 bits.
      {ExifEntry{0x829A, 5, 0x40000001, {}, -1, -1, 8}, "Illegal pointer offset value in EXIF."},
      {ExifEntry{0x8769, 4, 1, {}, -1, -1, 0x10000}, "Illegal subdirectory link"},
  };
  // The good orientation in front of the bad entry does not save the block: isExif ends up false.
  for (const Case& c : cases) {
    bool isExif = true;
    std::string error;
    ParsedExif(b.App1({{{b.Short(0x0112, 3), c.entry}}}), &isExif, &error);
    EXPECT_FALSE(isExif) << c.message;
    EXPECT_EQ(error, c.message);
  }
  bool isExif = true;
  std::string error;
  // A bad link to the next directory fails the block with the same message as a bad sub-directory
  // offset.
  ExifDirectory badLink{{b.Short(0x0112, 3)}};
  badLink.rawNext = 0x7FFF;
  ParsedExif(b.App1({badLink}), &isExif, &error);
  EXPECT_FALSE(isExif);
  EXPECT_EQ(error, "Illegal subdirectory link");
}

TEST(JpegExif, DerivedValues)
{
  ExifBuilder b(true);
  // The first directory holds the resolution and the link to the second, which holds the camera
  // values. The version has no terminator and fills its value field.
  const ExifInfo info = ParsedExif(b.App1({
      {{b.SubDirectory(0x8769, 1), b.Short(0x0128, 3), b.SignedRational(0x011A, 300, 1)}},
      {{b.Short(0x8827, 2), b.SignedRational(0x9201, 6, 1), b.SignedRational(0x9202, 4, 1), b.Short(0x9209, 0x19),
        b.Long(0xA002, 3000), b.Long(0xA003, 2000), b.SignedRational(0xA20E, 1000, 1), b.Short(0xA210, 2),
        b.SignedRational(0x920A, 0, 0), b.Ascii(0x9000, "0230", false)}},
  }));
  // An ISO value of 2 is reported as 400, while the 100 and 200 used in other tests are taken as
  // they are.
  EXPECT_EQ(info.isoEquivalent, 400);
  // The APEX values are converted: time value 6 is 2 to the power of -6, or 1/64 second, and
  // aperture value 4 is 2 to the power of 4/2, or f/4.
  EXPECT_FLOAT_EQ(info.exposureTime, 1.0f / 64);
  EXPECT_FLOAT_EQ(info.apertureFNumber, 4.0f);
  EXPECT_EQ(info.flashUsed, 1);
  // Unit 3 is the centimetre, given in inches: 1 / 2.54.
  EXPECT_FLOAT_EQ(info.resolutionUnit, 0.3937007874f);
  EXPECT_FLOAT_EQ(info.xResolution, 300.0f);
  EXPECT_FLOAT_EQ(info.focalPlaneUnits, 1.0f);
  EXPECT_FLOAT_EQ(info.ccdWidth, 3.0f); // 3000 pixels at 1000 per inch
  // A rational of 0/0 gives 0 and not a NaN.
  EXPECT_FLOAT_EQ(info.focalLength, 0.0f);
  EXPECT_STREQ(info.version, "0230");

  // A real exposure time and f-number win over the APEX values after them,
  // and a flash value without its low bits means no flash.
  const ExifInfo first = ParsedExif(
      b.App1({{{b.SignedRational(0x829A, 1, 250), b.SignedRational(0x829D, 28, 10), b.SignedRational(0x9201, 6, 1),
                b.SignedRational(0x9205, 4, 1), b.Short(0x9209, 0x10), b.Short(0x8827, 200)}}}));
  EXPECT_FLOAT_EQ(first.exposureTime, 1.0f / 250);
  EXPECT_FLOAT_EQ(first.apertureFNumber, 2.8f);
  // 0x10 is also set in the 0x19 above, which did count as flash, so that bit alone does not
  // decide.
  EXPECT_EQ(first.flashUsed, 0);
  EXPECT_EQ(first.isoEquivalent, 200);
}

TEST(JpegExif, AsciiUserCommentLosesItsPrefixAndItsTrailingSpacesInTheStoredSection)
{
  ExifBuilder b(false);
  // Eight bytes of character code, then the text with three spaces after it.
  const Bytes comment = Text("ASCII") + Bytes(3, 0) + Text("Hello   ");
  const Bytes app1 = b.App1({{{ExifEntry{0x9286, 7, static_cast<std::uint32_t>(comment.size()), comment}}}});
  JpegSections sections;
  ASSERT_TRUE(ReadInto(sections, kSoi + app1 + Sos(), JpegSections::kParseExif));
  EXPECT_STREQ(sections.GetInfo().comments, "Hello");
  // The value is the last thing in the block: its last three bytes are zeros now.
  const Bytes stored = SectionBytes(sections, 0);
  // The spaces are overwritten in the stored section itself, not just left out of the record. The
  // section keeps its size.
  EXPECT_EQ(Bytes(stored.end() - 8, stored.end()), Text("Hello") + Bytes(3, 0));

  // Without the character code the text is taken from its first byte.
  const Bytes other = Text("Plain text comment");
  const ExifInfo plain =
      ParsedExif(b.App1({{{ExifEntry{0x9286, 7, static_cast<std::uint32_t>(other.size()), other}}}}));
  EXPECT_STREQ(plain.comments, "Plain text comment");
}

TEST(JpegExif, TextsStopAtTheValuesEndAndAtTheirFieldSize)
{
  ExifBuilder b(false);
  // "Canon" without a terminator, followed in the block by the next value.
  const ExifInfo info = ParsedExif(b.App1({{{b.Ascii(0x010F, "Canon", false), b.Ascii(0x0110, std::string(60, 'M')),
                                             b.Ascii(0x9003, "2019:12:31 23:59:58 extra"), b.Ascii(0x9000, "02")}}}));
  EXPECT_STREQ(info.cameraMake, "Canon");
  EXPECT_EQ(std::string(info.cameraModel), std::string(39, 'M'));
  EXPECT_STREQ(info.dateTime, "2019:12:31 23:59:58");
  EXPECT_STREQ(info.version, "02");
}

TEST(JpegExif, DirectoryLoopsAndDeepChainsEnd)
{
  ExifBuilder b(false);
  // IFD0 links to itself; its EXIF directory points back at IFD0 and on to
  // an interoperability directory that points at the EXIF directory again.
  ExifDirectory self{{b.Short(0x0112, 8), b.SubDirectory(0x8769, 1)}, 0};
  // The ISO value comes behind both links that lead back into the loop, so it is found only if
  // parsing returns from them and goes on.
  ExifDirectory exif{{b.SubDirectory(0x8769, 0), b.SubDirectory(0xA005, 2), b.Short(0x8827, 100)}};
  ExifDirectory interop{{b.SubDirectory(0x8769, 1)}, 1};
  bool isExif = false;
  const ExifInfo info = ParsedExif(b.App1({self, exif, interop}), &isExif);
  EXPECT_TRUE(isExif);
  EXPECT_EQ(info.orientation, 8);
  EXPECT_EQ(info.isoEquivalent, 100);

  // A chain of 200 directories: the first ones count, the far end is not
  // followed, and nothing fails.
  std::vector<ExifDirectory> chain;
  // Directory i holds ISO 100 + i, so the final value tells how far the chain was followed: at
  // least 101 means beyond the first directory, and 299 would mean the last one was reached.
  for (int i = 0; i < 200; ++i)
    chain.push_back(ExifDirectory{{b.Short(0x8827, static_cast<std::uint16_t>(100 + i))}, i + 1 < 200 ? i + 1 : -1});
  chain[0].entries.push_back(b.Short(0x0112, 3));
  const ExifInfo deep = ParsedExif(b.App1(chain), &isExif);
  EXPECT_TRUE(isExif);
  EXPECT_EQ(deep.orientation, 3);
  EXPECT_GE(deep.isoEquivalent, 101);
  EXPECT_LT(deep.isoEquivalent, 299);
}

TEST(JpegExif, NumbersFollowTheBlocksByteOrder)
{
  ExifBuilder big(true);
  // The readers take their byte order from the EXIF block read last, so one has to be parsed
  // before they are called.
  JpegSections sections;
  ASSERT_TRUE(ReadInto(sections, kSoi + big.App1({{{big.Short(0x0112, 1)}}}) + Sos(), JpegSections::kParseExif));
  const float f = -1.5f;
  const double d = 2.25;
  // Copied from memory, hence in the order of the machine running the test.
  Bytes floatBytes(4), doubleBytes(8);
  std::memcpy(floatBytes.data(), &f, 4);
  std::memcpy(doubleBytes.data(), &d, 8);
  struct Case {
    int format;
    Bytes value;
    double expected;
  };
  // The long 0x80000001 is above the signed range and shows that format 4 is unsigned. A zero
  // denominator gives 0, and so do text and undefined bytes, even when the text is made of digits.
  const Case cases[] = {
      {1, {0xFE}, 254},
      {6, {0xFE}, -2},
      {3, {0x01, 0x02}, 0x0102},
      {8, {0xFF, 0xFE}, -2},
      {4, {0x80, 0, 0, 1}, 2147483649.0},
      {9, {0xFF, 0xFF, 0xFF, 0xFD}, -3},
      {5, {0, 0, 0, 3, 0, 0, 0, 4}, 0.75},
      {10, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 2}, -0.5},
      {10, {0, 0, 0, 7, 0, 0, 0, 0}, 0},
      {11, floatBytes, -1.5}, // machine order whatever the block's
      {12, doubleBytes, 2.25},
      {2, {'4', '2', 0, 0}, 0},
      {7, {1, 2, 3, 4}, 0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(sections.ReadExifNumber(c.value.data(), c.format), c.expected) << c.format;
  EXPECT_EQ(sections.ReadExifU16(Bytes{1, 2}.data()), 0x0102);
  EXPECT_EQ(sections.ReadExifS32(Bytes{0xFF, 0xFF, 0xFF, 0xFE}.data()), -2);
  // Called on the class, without a store, so no EXIF block's byte order plays a part.
  EXPECT_EQ(JpegSections::ReadBigEndian16(Bytes{0xAB, 0xCD}.data()), 0xABCD);

  ExifBuilder little(false);
  // The same store reads a second file, and its byte order follows the new block.
  ASSERT_TRUE(ReadInto(sections, kSoi + little.App1({{{little.Short(0x0112, 1)}}}) + Sos(), JpegSections::kParseExif));
  EXPECT_EQ(sections.ReadExifU32(Bytes{1, 2, 3, 4}.data()), 0x04030201u);
}

TEST(JpegExif, PurgeForgetsAThumbnailWhoseSectionItDrops)
{
  ExifBuilder b(false);
  const Bytes thumbnail = Text("TN");
  // The second EXIF section of the file, and the one that holds the thumbnail. Purge keeps the
  // first, so the record's pointer would lead into freed memory if it were not cleared.
  const Bytes withThumbnail = b.App1({{{ExifEntry{0x0201, 4, 1, {}, -1, 0}, b.Long(0x0202, 2)}}}, {thumbnail});
  JpegSections sections;
  ASSERT_TRUE(ReadInto(sections, kSoi + SimpleExif() + withThumbnail + Sos(), JpegSections::kParseExif));
  ASSERT_NE(sections.GetInfo().thumbnail, nullptr);
  sections.Purge();
  EXPECT_EQ(Markers(sections), (std::vector<int>{0xE1}));
  EXPECT_EQ(sections.GetInfo().thumbnail, nullptr);
  EXPECT_EQ(sections.GetInfo().thumbnailSize, 0u);
}

TEST(JpegExif, BorrowedRecordIsFilled)
{
  // Belongs to the caller and outlives the store, which fills it in place; the text must still be
  // there after the store has gone.
  ExifInfo info{};
  {
    JpegSections sections(&info);
    ASSERT_TRUE(ReadInto(sections, FullFile(), JpegSections::kParseExif));
    EXPECT_EQ(&sections.GetInfo(), &info);
  }
  EXPECT_STREQ(info.cameraModel, "Model X");
}

// The block a turned picture carries: its first directory's orientation
// value says 1, wherever the value lies and whatever its integer format, and
// no other byte changes. A block in which that value cannot be found whole
// is left as it is.
TEST(JpegExif, UprightOrientationRewritesOnlyTheFirstDirectorysOrientationValue)
{
  for (const bool bigEndian : {false, true}) {
    ExifBuilder b(bigEndian);
    // The orientation among other entries, and a sub-directory after it.
    const auto block = [&b](const ExifEntry& orientation) {
      // The second directory has an orientation of 6 as well, which must stay as it is.
      return b.App1({{{b.Ascii(0x010F, "Maker of cameras"), orientation, b.SignedRational(0x011A, 72, 1),
                       b.SubDirectory(0x8769, 1)}},
                     {{b.Ascii(0x9003, "2020:01:02 03:04:05"), b.Short(0x0112, 6)}}});
    };
    struct Case {
      const char* name;
      Bytes source;
      Bytes expected; // empty: unchanged
    };
    const Bytes noOrientation = b.App1({{{b.Ascii(0x010F, "Maker")}, 1}, {{b.Short(0x0112, 6)}}});
    // The count is changed to 256 entries, 3072 bytes, far more than the block holds. The
    // orientation entry itself is still intact.
    Bytes countPastTheEnd = block(b.Short(0x0112, 6));
    const Bytes count = b.U16(0x0100);
    // FF E1, the length, "Exif" and two zeros, then the TIFF header: its
    // first directory's offset at 14, that directory's entry count at 18.
    std::copy(count.begin(), count.end(), countPastTheEnd.begin() + 18);
    Bytes directoryPastTheEnd = block(b.Short(0x0112, 6));
    const Bytes offset = b.U32(0x8000);
    std::copy(offset.begin(), offset.end(), directoryPastTheEnd.begin() + 14);
    // Three shorts take six bytes, so they lie after the directories, and only the first of them
    // becomes 1. Text is not an integer format and is left alone even when it reads "6".
    const Case cases[] = {
        {"short", block(b.Short(0x0112, 6)), block(b.Short(0x0112, 1))},
        {"long", block(b.Long(0x0112, 8)), block(b.Long(0x0112, 1))},
        {"byte", block(ExifEntry{0x0112, 1, 1, Bytes{3, 0, 0, 0}}), block(ExifEntry{0x0112, 1, 1, Bytes{1, 0, 0, 0}})},
        {"three shorts after the directories", block(ExifEntry{0x0112, 3, 3, b.U16(6) + b.U16(6) + b.U16(6)}),
         block(ExifEntry{0x0112, 3, 3, b.U16(1) + b.U16(6) + b.U16(6)})},
        {"text", block(b.Ascii(0x0112, "6")), {}},
        {"shorts beyond the block", block(ExifEntry{0x0112, 3, 3, {}, -1, -1, 0x4000}), {}},
        {"only in the second directory", noOrientation, {}},
        {"entry count past the end", countPastTheEnd, {}},
        {"first directory past the end", directoryPastTheEnd, {}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (bigEndian ? ", big-endian" : ", little-endian"));
      JpegSections sections;
      ASSERT_TRUE(ReadInto(sections, kSoi + c.source + Sof() + Sos(), JpegSections::kParseExif));
      ASSERT_EQ(sections.GetSection(0).marker, 0xE1);
      // The result tells whether a value was rewritten. An empty expected block stands for false
      // and unchanged bytes.
      EXPECT_EQ(sections.SetUprightOrientation(), !c.expected.empty());
      const Bytes& expected = c.expected.empty() ? c.source : c.expected;
      // The store does not keep FF and the marker, so the first two bytes of the expected section
      // are skipped.
      EXPECT_EQ(SectionBytes(sections, 0), Bytes(expected.begin() + 2, expected.end()));
    }
  }
  // Nothing to rewrite without an EXIF block.
  JpegSections plain;
  ASSERT_TRUE(ReadInto(plain, kSoi + Section(0xFE, Text("c")) + Sof() + Sos(), JpegSections::kParseExif));
  EXPECT_FALSE(plain.SetUprightOrientation());
}

TEST(ReadJpegSections, ReportsExifAndPutsTheStreamBack)
{
  MemoryStream stream;
  // Three bytes in front of the picture show that reading starts at the stream's current position
  // and that it returns there, not to the beginning.
  Fill(stream, Bytes{1, 2, 3} + FullFile());
  stream.Seek(3, kSeekBegin);
  JpegSections sections;
  EXPECT_TRUE(ReadJpegSections(stream, sections));
  EXPECT_EQ(stream.Seek(0, kSeekCurrent), 3);
  EXPECT_EQ(sections.GetCount(), 6);

  MemoryStream plain;
  // No EXIF block, so the answer is false, but the position is restored all the same.
  Fill(plain, kSoi + Dqt() + Sos());
  JpegSections none;
  EXPECT_FALSE(ReadJpegSections(plain, none));
  EXPECT_EQ(plain.Seek(0, kSeekCurrent), 0);
}

TEST(ImageFileInfo, DateAndModelComeFromTheSections)
{
  // Without a store, date and model are empty strings.
  ImageFileInfo info;
  EXPECT_EQ(info.GetExifDateTime(), "");
  EXPECT_EQ(info.GetCameraModel(), "");
  EXPECT_EQ(info.pixelFormat, PixelFormat::None);
  info.sections = std::make_unique<JpegSections>();
  ASSERT_TRUE(ReadInto(*info.sections, FullFile(), JpegSections::kParseExif));
  EXPECT_EQ(info.GetExifDateTime(), "2020:01:02 03:04:05");
  EXPECT_EQ(info.GetCameraModel(), "Model X");
}

} // namespace
