/*
 * Takes the header of a JPEG file apart into marker sections, reads its EXIF block into an
 * ExifInfo record and writes the sections out again as a file. Read collects sections up to the
 * scan header and, with kReadImageData, keeps the rest of the file as one last section, without
 * which Write refuses. SetUprightOrientation edits the stored EXIF bytes that Write puts out. The
 * record's thumbnail pointer leads into a section's memory, so it is cleared before that section
 * is freed. The functions at the end give file attributes and times in Windows form and text from
 * the EXIF record.
 */
#include "imaging/core/JpegSections.h"

#include "imaging/core/ImageStream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// A block taken apart from a file can declare any offsets and counts; every
// sum below is made in 64 bits against the bytes the block really has.

constexpr int kMarkerApp0 = 0xE0;
constexpr int kMarkerApp1 = 0xE1;
constexpr int kMarkerComment = 0xFE;
constexpr int kMarkerStartOfScan = 0xDA;
constexpr int kMarkerEndOfImage = 0xD9;

// A directory link chain or a nesting deeper than any camera writes is
// taken as damage.
constexpr int kMaxDirectoryDepth = 16;

// Bytes per component, indexed by format code. ProcessExifDirectory refuses codes above 12 before
// it looks here; code 0 gives a size of 0.
constexpr std::uint8_t kFormatSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

bool IsFrameHeader(int marker)
{
  // The three codes left out lie in the same range but carry Huffman tables, a reserved extension
  // and arithmetic coding conditions, not a picture size.
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Truncation toward zero that never leaves the int range (values from a file
// may be huge or not numbers at all).
std::int32_t ToInt(double value)
{
  if (std::isnan(value))
    return 0;
  // The limits are compared as doubles before the cast, because converting a double outside the
  // range of int is undefined.
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

float ToFloat(double value)
{
  // Converting a finite double beyond the range of float is undefined, so such values become
  // infinity explicitly. A NaN fails both comparisons and stays NaN.
  if (value > FLT_MAX)
    return std::numeric_limits<float>::infinity();
  if (value < -FLT_MAX)
    return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// A resolution unit as a factor to inches; false for codes without one.
bool UnitFactor(std::int32_t unit, float* factor)
{
  // An unknown code leaves *factor untouched, so the record keeps the factor it had. Callers here
  // ignore the result for that reason.
  switch (unit) {
  case 1:
  case 2:
    *factor = 1.0f;
    return true;
  case 3:
    *factor = 0.3937007874f;
    return true;
  case 4:
    *factor = 0.03937007874f;
    return true;
  case 5:
    *factor = 0.00003937007874f;
    return true;
  default:
    return false;
  }
}

// A bounded string copy: at most `maxChars` characters and never more than the
// value has, stopping at a zero byte; the field is zero-filled after the text
// up to and including position `maxChars`, so it stays terminated.
void CopyText(char* field, std::size_t maxChars, const std::uint8_t* value, std::uint64_t valueBytes)
{
  // The field must have maxChars + 1 bytes. With maxChars 19 and a 25-byte value, 19 characters
  // are copied and the byte at position 19 becomes the terminator.
  const std::size_t limit = static_cast<std::size_t>(std::min<std::uint64_t>(maxChars, valueBytes));
  std::size_t i = 0;
  for (; i < limit && value[i] != 0; ++i)
    field[i] = static_cast<char>(value[i]);
  std::memset(field + i, 0, maxChars + 1 - i);
}

std::uint32_t ToUnsigned32(double value)
{
  // Written as a negation so that a NaN, which fails every comparison, also gives 0. Callers take
  // a 0 offset or length as no thumbnail.
  if (!(value >= 0.0) || value >= 4294967296.0)
    return 0;
  return static_cast<std::uint32_t>(value);
}

// The orientation value in the first directory of an APP1 payload ("Exif",
// two zeros, then the TIFF block) becomes 1. The directory and the value are
// found as the parser finds them, in the block's own byte order, and only
// when they lie whole inside the block; a value of more than four bytes is
// where its offset points, and its first element is the one rewritten.
bool SetOrientationUpright(std::uint8_t* payload, std::uint64_t payloadBytes)
{
  // Six bytes of identifier and eight of TIFF header are the least that can be read below.
  if (payloadBytes < 14 || std::memcmp(payload, "Exif\0\0", 6) != 0)
    return false;
  std::uint8_t* const block = payload + 6;
  const std::uint64_t length = payloadBytes - 6;
  bool bigEndian = false;
  if (block[0] == 'M' && block[1] == 'M')
    bigEndian = true;
  else if (block[0] != 'I' || block[1] != 'I')
    return false;
  // Works for two and four bytes in either order: the bytes 12 01 in a little-endian block give
  // 0x0112, as 01 12 do in a big-endian one.
  const auto read = [bigEndian](const std::uint8_t* p, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
      value |= std::uint32_t{p[bigEndian ? i : bytes - 1 - i]} << (8 * (bytes - 1 - i));
    return value;
  };
  if (read(block + 2, 2) != 0x2A)
    return false;

  const std::uint64_t directory = read(block + 4, 4);
  if (directory + 2 > length)
    return false;
  const std::uint64_t entries = read(block + directory, 2);
  // Checked once for the whole table, so entries need no bounds check of their own in the loop.
  if (directory + 2 + 12 * entries > length)
    return false;
  for (std::uint64_t i = 0; i < entries; ++i) {
    std::uint8_t* entry = block + directory + 2 + 12 * i;
    if (read(entry, 2) != 0x0112)
      continue;
    const std::uint32_t format = read(entry + 2, 2);
    int size = 0;
    if (format == 1 || format == 6)
      size = 1;
    else if (format == 3 || format == 8)
      size = 2;
    else if (format == 4 || format == 9)
      size = 4;
    else
      return false;
    // The count is widened before multiplying; a product cut to 32 bits could look small enough to
    // lie inside the entry.
    const std::uint64_t byteCount = std::uint64_t{read(entry + 4, 4)} * static_cast<std::uint64_t>(size);
    std::uint8_t* value = entry + 8;
    if (byteCount > 4) {
      const std::uint64_t offset = read(entry + 8, 4);
      if (offset + byteCount > length)
        return false;
      value = block + offset;
    }
    std::memset(value, 0, static_cast<std::size_t>(size));
    // The low byte comes last in big-endian order and first in little-endian: a two-byte value
    // becomes 00 01 or 01 00.
    value[bigEndian ? size - 1 : 0] = 1;
    return true;
  }
  return false;
}

} // namespace

// Given a record, the store fills that one and does not own it; given null, it makes its own, so
// info_ is never null afterwards.
JpegSections::JpegSections(ExifInfo* info) : info_(info)
{
  if (!info_) {
    ownedInfo_ = std::make_unique<ExifInfo>();
    info_ = ownedInfo_.get();
  }
}

JpegSections::~JpegSections()
{
  // A borrowed record may already be gone: its thumbnail pointer is left as it
  // is, and is not to be used once the store is.
  for (int i = 0; i < count_; ++i)
    std::free(sections_[i].data);
}

void JpegSections::SetError(const char* message)
{
  std::snprintf(errorText_, sizeof errorText_, "%s", message);
}

// The caller makes sure that count_ is below kMaxSections. The table takes over the malloc'ed
// block, and the pointer returned is for use only while the section stays.
std::uint8_t* JpegSections::AddSection(SectionBlock data, std::int32_t marker, std::int32_t size)
{
  sections_[count_++] = JpegSection{data.get(), marker, size};
  return data.release();
}

// Needs at least one section. The thumbnail is checked while the block still exists, and the slot
// is emptied so that it holds no pointer to freed memory.
void JpegSections::DropLastSection()
{
  JpegSection& last = sections_[--count_];
  ForgetThumbnailIn(last.data, last.size);
  std::free(last.data);
  last = JpegSection{};
}

void JpegSections::ForgetThumbnailIn(const std::uint8_t* data, std::int32_t size)
{
  const std::uint8_t* thumbnail = info_->thumbnail;
  // Only a thumbnail inside this very block is forgotten; one that lies in another section stays
  // valid.
  if (thumbnail && data && thumbnail >= data && thumbnail < data + size) {
    info_->thumbnail = nullptr;
    info_->thumbnailSize = 0;
  }
}

std::uint16_t JpegSections::ReadBigEndian16(const std::uint8_t* p)
{
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint16_t JpegSections::ReadExifU16(const std::uint8_t* p) const
{
  if (byteOrder_)
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
  return static_cast<std::uint16_t>((p[1] << 8) | p[0]);
}

std::uint32_t JpegSections::ReadExifU32(const std::uint8_t* p) const
{
  if (byteOrder_)
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
  return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

std::int32_t JpegSections::ReadExifS32(const std::uint8_t* p) const
{
  return static_cast<std::int32_t>(ReadExifU32(p));
}

// The value must have eight readable bytes, because the rational formats also read at offset 4.
// The caller passes a zero-padded copy for that reason.
double JpegSections::ReadExifNumber(const std::uint8_t* value, int format) const
{
  switch (format) {
  case 1:
    return value[0];
  case 3:
    return ReadExifU16(value);
  case 4:
    return ReadExifU32(value);
  case 5:
  case 10: {
    // A zero denominator gives 0 rather than an infinity; 28 over 10 gives 2.8.
    const std::int32_t denominator = ReadExifS32(value + 4);
    if (denominator == 0)
      return 0;
    return static_cast<double>(ReadExifS32(value)) / denominator;
  }
  case 6:
    return static_cast<std::int8_t>(value[0]);
  case 8:
    return static_cast<std::int16_t>(ReadExifU16(value));
  case 9:
    return ReadExifS32(value);
  case 11: {
    float f;
    std::memcpy(&f, value, sizeof f);
    return f;
  }
  case 12: {
    double d;
    std::memcpy(&d, value, sizeof d);
    return d;
  }
  default:
    return 0;
  }
}

// Returns true only when a scan header is reached. On failure the sections collected so far stay
// in the store, with whatever their parsing put into the record.
bool JpegSections::Read(ImageStream& stream, int mode)
{
  if (stream.ReadByte() != 0xFF || stream.ReadByte() != 0xD8)
    return false;

  for (;;) {
    // Checked before each marker, so AddSection further down has a free slot.
    if (count_ == kMaxSections) {
      SetError("Too many sections in jpg file");
      return false;
    }

    int marker = 0;
    for (int padding = 0;;) {
      marker = stream.ReadByte();
      if (marker != 0xFF)
        break;
      // The 0xFF that introduces a marker is counted too: six in a row are accepted, the seventh
      // ends the reading.
      if (++padding == 7) {
        std::fputs("too many padding bytes\n", stdout);
        return false;
      }
    }

    const std::uint8_t high = stream.ReadByte();
    const std::uint8_t low = stream.ReadByte();
    const int length = high * 256 + low;
    // The length counts its own two bytes, so 2 means an empty payload and less would make
    // payloadBytes wrap around. Bytes 00 10 give 16, of which 14 are payload.
    if (length < 2) {
      SetError("invalid marker");
      return false;
    }
    SectionBlock block(static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(length))));
    if (!block) {
      SetError("Could not allocate memory");
      return false;
    }
    block.get()[0] = high;
    block.get()[1] = low;
    const std::size_t payloadBytes = static_cast<std::size_t>(length) - 2;
    // A stream that fails throws: the block is still ours then and goes with
    // the unwinding.
    if (stream.Read(block.get() + 2, payloadBytes, false) != payloadBytes) {
      SetError("Premature end of file?");
      return false;
    }
    // From here the section table owns the block; the parsers below work on it in place.
    std::uint8_t* const data = AddSection(std::move(block), marker, length);

    if (IsFrameHeader(marker)) {
      ParseFrameHeader(data, length, marker);
      continue;
    }
    switch (marker) {
    case kMarkerEndOfImage:
      std::fputs("No image in jpeg!\n", stdout);
      return false;
    case kMarkerStartOfScan:
      if (mode & kReadImageData) {
        // The scan header has just taken a slot, so the check at the top of the loop no longer
        // covers this second section.
        if (count_ == kMaxSections) {
          SetError("Too many sections in jpg file");
          return false;
        }
        // The remaining size is found by seeking to the end and back; the position must be
        // restored before the data is read.
        const std::int64_t here = stream.Seek(0, kSeekCurrent);
        const std::int64_t end = stream.Seek(0, kSeekEnd);
        stream.Seek(here, kSeekBegin);
        const std::int64_t rest = std::max<std::int64_t>(end - here, 0);
        SectionBlock image;
        // Section sizes are 32-bit, so a larger rest leaves the block null and fails below. At
        // least one byte is requested because malloc(0) may return null, which would look like a
        // failed allocation.
        if (rest <= std::numeric_limits<std::int32_t>::max())
          image.reset(
              static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(std::max<std::int64_t>(rest, 1)))));
        if (!image) {
          SetError("could not allocate data for entire image");
          return false;
        }
        if (stream.Read(image.get(), static_cast<std::size_t>(rest), false) != static_cast<std::size_t>(rest)) {
          SetError("could not read the rest of the image");
          return false;
        }
        AddSection(std::move(image), kImageDataMarker, static_cast<std::int32_t>(rest));
      }
      return true;
    case kMarkerApp0:
      // Write puts a fixed JFIF header in when neither an APP1 nor an APP0 section comes first.
      DropLastSection();
      break;
    case kMarkerApp1:
      // The section's full length is passed with a pointer behind the length bytes; ParseExif
      // takes the two off itself. A block whose parsing fails is still kept as a section.
      if ((mode & kParseExif) && payloadBytes >= 4 && std::memcmp(data + 2, "Exif", 4) == 0)
        info_->isExif = ParseExif(data + 2, length);
      else
        DropLastSection();
      break;
    case kMarkerComment: {
      bool haveComment = false;
      // The section just added is the last one and is left out of the search, otherwise it would
      // find itself. Only the first comment is kept.
      for (int i = 0; i + 1 < count_; ++i)
        haveComment = haveComment || sections_[i].marker == kMarkerComment;
      if ((mode & kParseExif) && !haveComment)
        ParseComment(data, length);
      else
        DropLastSection();
      break;
    }
    // Tables and other segments stay unread in the store, so that Write can give them back
    // unchanged.
    default:
      break;
    }
  }
}

// Keeps the first APP1 section and the first comment, in that order whatever their order was. The
// image data goes too, so Write refuses until the file is read again.
void JpegSections::Purge()
{
  JpegSection app1{};
  JpegSection comment{};
  for (int i = 0; i < count_; ++i) {
    JpegSection& s = sections_[i];
    if (s.marker == kMarkerApp1 && !app1.data) {
      app1 = s;
    } else if (s.marker == kMarkerComment && !comment.data) {
      comment = s;
    } else {
      ForgetThumbnailIn(s.data, s.size);
      std::free(s.data);
    }
    // The slot is cleared after its block was copied out or freed, so a kept block has one owner
    // when the table is refilled.
    s = JpegSection{};
  }
  count_ = 0;
  if (app1.data)
    sections_[count_++] = app1;
  if (comment.data)
    sections_[count_++] = comment;
}

const JpegSection* JpegSections::FindMarker(std::int32_t marker) const
{
  // The last section is not searched. A hit therefore means that at least two sections exist,
  // which Write relies on when it looks at the last one.
  for (int i = 0; i + 1 < count_; ++i) {
    if (sections_[i].marker == marker)
      return &sections_[i];
  }
  return nullptr;
}

// Changes the stored bytes of the first APP1 section and leaves the orientation in the info record
// as it was read. The last section is searched as well, since after Purge the APP1 may be the
// last.
bool JpegSections::SetUprightOrientation()
{
  for (int i = 0; i < count_; ++i) {
    const JpegSection& s = sections_[i];
    if (s.marker == kMarkerApp1)
      return s.size >= 2 && SetOrientationUpright(s.data + 2, static_cast<std::uint64_t>(s.size) - 2);
  }
  return false;
}

bool JpegSections::Write(ImageStream& stream)
{
  // The image data must be there, as the last section and after a scan header:
  // anything else would make a file that ends in the middle of its headers.
  if (!FindMarker(kMarkerStartOfScan) || sections_[count_ - 1].marker != kImageDataMarker) {
    SetError("Can't write exif : didn't read all");
    return false;
  }
  static constexpr std::uint8_t kStartOfImage[] = {0xFF, 0xD8};
  stream.Write(kStartOfImage, sizeof kStartOfImage);
  if (sections_[0].marker != kMarkerApp1 && sections_[0].marker != kMarkerApp0) {
    // JFIF 1.01, 300 x 300 dots per inch, no thumbnail.
    static constexpr std::uint8_t kJfifHeader[] = {0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00,
                                                   0x01, 0x01, 0x01, 0x01, 0x2C, 0x01, 0x2C, 0x00, 0x00};
    stream.Write(kJfifHeader, sizeof kJfifHeader);
  }
  // Each stored block starts with its own length bytes, so only 0xFF and the marker code need to
  // go before it. The image data below has neither.
  for (int i = 0; i + 1 < count_; ++i) {
    const std::uint8_t marker[2] = {0xFF, static_cast<std::uint8_t>(sections_[i].marker)};
    stream.Write(marker, sizeof marker);
    stream.Write(sections_[i].data, static_cast<std::size_t>(sections_[i].size));
  }
  const JpegSection& image = sections_[count_ - 1];
  stream.Write(image.data, static_cast<std::size_t>(image.size));
  return true;
}

void JpegSections::ParseFrameHeader(const std::uint8_t* block, int length, std::int32_t marker)
{
  // Length bytes, precision, height, width, component count.
  if (length < 8)
    return;
  info_->height = ReadBigEndian16(block + 3);
  info_->width = ReadBigEndian16(block + 5);
  info_->isColor = block[7] == 3 ? 1 : 0;
  info_->process = marker;
}

void JpegSections::ParseComment(const std::uint8_t* block, int length)
{
  // The limit includes the two length bytes, so at most 998 characters are stored and the
  // terminator still fits in text.
  const int end = std::min(length, 1000);
  char text[1000];
  int n = 0;
  for (int i = 2; i < end; ++i) {
    const std::uint8_t c = block[i];
    // A carriage return before a line feed is dropped, so CR LF becomes one line feed; one
    // standing alone becomes a question mark.
    if (c == '\r' && i + 1 < end && block[i + 1] == '\n')
      continue;
    text[n++] = (c >= 0x20 && c < 0x7F) || c == '\n' || c == '\t' ? static_cast<char>(c) : '?';
  }
  text[n] = 0;
  CopyText(info_->comments, 998, reinterpret_cast<const std::uint8_t*>(text), static_cast<std::uint64_t>(n));
}

// Returns false if the header or a main directory is damaged, but fields filled before that stay
// in the record. The comment text is cleared first, and EXIF and comment segments share that
// field, so the one parsed last decides it.
bool JpegSections::ParseExif(std::uint8_t* payload, int length)
{
  ExifInfo& info = *info_;
  info.flashUsed = 0;
  info.comments[0] = 0;
  exifImageWidth_ = 0;
  // Offsets from an earlier block mean nothing in this one and would make its directories look
  // already visited.
  visitedDirectories_.clear();

  const std::uint64_t payloadBytes = length > 2 ? static_cast<std::uint64_t>(length) - 2 : 0;
  if (payloadBytes < 6 || std::memcmp(payload, "Exif\0\0", 6) != 0) {
    SetError("Incorrect Exif header");
    return false;
  }
  if (payloadBytes >= 8 && payload[6] == 'I' && payload[7] == 'I') {
    byteOrder_ = 0;
  } else if (payloadBytes >= 8 && payload[6] == 'M' && payload[7] == 'M') {
    byteOrder_ = 1;
  } else {
    SetError("Invalid Exif alignment marker.");
    return false;
  }
  if (payloadBytes < 14 || ReadExifU16(payload + 8) != 0x2A) {
    SetError("Invalid Exif start (1)");
    return false;
  }

  // Every EXIF offset counts from the TIFF header after the six "Exif" bytes.
  std::uint8_t* base = payload + 6;
  const std::uint64_t blockLength = payloadBytes - 6;
  std::uint64_t last = 0;
  // The directory at offset 8, right behind the TIFF header, is tried first, and then the one the
  // header points to if it lies further on. Damage in either makes the whole parse fail.
  bool ok = ProcessExifDirectory(base, blockLength, 8, info, &last, 0);
  const std::uint32_t firstDirectory = ReadExifU32(payload + 10);
  if (firstDirectory > 8 && !ProcessExifDirectory(base, blockLength, firstDirectory, info, &last, 0))
    ok = false;
  if (!ok)
    return false;

  // Pixels divided by pixels per unit give units, and the factor turns them into inches: 4000
  // pixels at 2000 per centimetre are 2 cm, or about 0.787 inches.
  if (info.focalPlaneXResolution != 0)
    info.ccdWidth = static_cast<float>(exifImageWidth_) * info.focalPlaneUnits / info.focalPlaneXResolution;
  return true;
}

// Applies every entry to the shared record, follows subdirectories and the link to the next
// directory by recursion, and sets the thumbnail last. Entries applied before damage is found keep
// their effect.
bool JpegSections::ProcessExifDirectory(std::uint8_t* base, std::uint64_t length, std::uint64_t offset, ExifInfo& info,
                                        std::uint64_t* lastReferenced, int depth)
{
  if (depth > kMaxDirectoryDepth) {
    SetError("EXIF directories nested too deeply");
    return false;
  }
  // A directory seen before was reached again through a loop of links.
  if (std::find(visitedDirectories_.begin(), visitedDirectories_.end(), offset) != visitedDirectories_.end())
    return true;
  visitedDirectories_.push_back(offset);

  if (offset + 2 > length) {
    SetError("Illegally sized directory");
    return false;
  }
  const std::uint8_t* directory = base + offset;
  const int entries = ReadExifU16(directory);
  // Two bytes of count and twelve per entry: three entries at offset 8 end at 8 + 2 + 36 = 46,
  // where the link to the next directory starts.
  const std::uint64_t entriesEnd = offset + 2 + 12 * static_cast<std::uint64_t>(entries);
  if (entriesEnd > length) {
    SetError("Illegally sized directory");
    return false;
  }

  std::uint32_t thumbnailOffset = 0;
  std::uint32_t thumbnailLength = 0;
  for (int i = 0; i < entries; ++i) {
    std::uint8_t* entry = base + offset + 2 + 12 * static_cast<std::uint64_t>(i);
    const int tag = ReadExifU16(entry);
    const int format = ReadExifU16(entry + 2);
    const std::uint32_t components = ReadExifU32(entry + 4);
    if (format > 12) {
      SetError("Illegal format code in EXIF dir");
      return false;
    }
    // In 32 bits, 0x20000000 components of 8 bytes would wrap to 0 and pass for a value inside the
    // entry.
    const std::uint64_t byteCount = std::uint64_t{components} * kFormatSizes[format];
    std::uint8_t* value = entry + 8;
    std::uint64_t valueOffset = static_cast<std::uint64_t>(value - base);
    // Up to four bytes lie in the entry itself; a larger value, such as an 8-byte rational, lies
    // where the entry's last four bytes point.
    if (byteCount > 4) {
      valueOffset = ReadExifU32(entry + 8);
      if (valueOffset + byteCount > length) {
        SetError("Illegal pointer offset value in EXIF.");
        return false;
      }
      value = base + valueOffset;
    }
    *lastReferenced = std::max(*lastReferenced, valueOffset + byteCount);

    // A number is read from where the value lies whatever the count says, so
    // a count too small for one value still gives one (format 0 gives 0). An
    // 8-byte number in the entry's own field runs on into the bytes after it;
    // what lies beyond the block reads 0.
    std::uint8_t numberBytes[8] = {};
    // The subtraction cannot wrap: valueOffset is either inside the checked entry table or was
    // checked against length above.
    std::memcpy(numberBytes, value, static_cast<std::size_t>(std::min<std::uint64_t>(8, length - valueOffset)));
    const double number = ReadExifNumber(numberBytes, format);
    ApplyExifTag(tag, number, value, byteCount, info);
    if (tag == 0x0201)
      thumbnailOffset = ToUnsigned32(number);
    else if (tag == 0x0202)
      thumbnailLength = ToUnsigned32(number);

    if (tag == 0x8769 || tag == 0xA005) {
      // Four bytes are always readable here: the entry's own value field, or
      // a value of more than four bytes checked above.
      const std::uint32_t subdirectory = ReadExifU32(value);
      // Offset 8 is skipped because ParseExif starts there. The result of the recursion is not
      // used, so damage in a subdirectory leaves its error text while the entries here go on.
      if (subdirectory > 8) {
        if (subdirectory >= length) {
          SetError("Illegal subdirectory link");
          return false;
        }
        ProcessExifDirectory(base, length, subdirectory, info, lastReferenced, depth + 1);
      }
    }
  }

  // The link to the next directory follows the entries; a directory cut off
  // right after its entries has none.
  if (entriesEnd + 4 <= length) {
    const std::uint32_t next = ReadExifU32(base + entriesEnd);
    if (next != 0) {
      if (next >= length) {
        SetError("Illegal subdirectory link");
        return false;
      }
      ProcessExifDirectory(base, length, next, info, lastReferenced, depth + 1);
    }
  }

  // Both tags must have come from this directory, since the two variables are local to the call.
  // The pointer leads into the section's block and lives no longer than it.
  if (thumbnailOffset && thumbnailLength && std::uint64_t{thumbnailOffset} + thumbnailLength <= length) {
    info.thumbnail = base + thumbnailOffset;
    info.thumbnailSize = thumbnailLength;
  }
  return true;
}

// Text tags are copied from the raw bytes and return early; the others use the number already
// decoded. Text goes through CopyText, so a value without a terminator cannot run past its field.
void JpegSections::ApplyExifTag(int tag, double number, std::uint8_t* value, std::uint64_t byteCount, ExifInfo& info)
{
  switch (tag) {
  case 0x010F:
    CopyText(info.cameraMake, 31, value, byteCount);
    return;
  case 0x0110:
    CopyText(info.cameraModel, 39, value, byteCount);
    return;
  case 0x9000:
    CopyText(info.version, 4, value, byteCount);
    return;
  case 0x9003:
    CopyText(info.dateTime, 19, value, byteCount);
    return;
  case 0x9286: {
    if (byteCount == 0)
      return;
    // The trailing spaces are zeroed in the block itself, so a later Write puts out the changed
    // bytes. The loop stops before index 0, which keeps i from wrapping.
    for (std::uint64_t i = byteCount - 1; i > 0 && value[i] == ' '; --i)
      value[i] = 0;
    std::uint64_t start = 0;
    if (byteCount >= 5 && std::memcmp(value, "ASCII", 5) == 0) {
      start = byteCount; // nothing to copy unless a character follows
      // The text starts at the first byte from 5 to 9 that is neither zero nor a space. For ASCII,
      // three zeros and then Hello, that is index 8.
      for (std::uint64_t i = 5; i < 10 && i < byteCount; ++i) {
        if (value[i] != 0 && value[i] != ' ') {
          start = i;
          break;
        }
      }
      if (start == byteCount)
        return;
    }
    CopyText(info.comments, 199, value + start, byteCount - start);
    return;
  }
  default:
    break;
  }

  switch (tag) {
  case 0x0112:
    info.orientation = ToInt(number);
    // Values outside 1 to 8 are stored as 0.
    if (info.orientation < 1 || info.orientation > 8) {
      SetError("Undefined rotation value");
      info.orientation = 0;
    }
    break;
  case 0x011A:
    info.xResolution = ToFloat(number);
    break;
  case 0x011B:
    info.yResolution = ToFloat(number);
    break;
  case 0x0128:
    UnitFactor(ToInt(number), &info.resolutionUnit);
    break;
  case 0x829A:
    info.exposureTime = ToFloat(number);
    break;
  case 0x829D:
    info.apertureFNumber = ToFloat(number);
    break;
  case 0x8822:
    info.exposureProgram = ToInt(number);
    break;
  case 0x8827:
    info.isoEquivalent = ToInt(number);
    // Small values are taken as steps of 200, so 2 becomes 400. The product is made in double and
    // clamped by ToInt, since it could overflow an int.
    if (info.isoEquivalent < 50)
      info.isoEquivalent = ToInt(static_cast<double>(info.isoEquivalent) * 200);
    break;
  case 0x9102:
    info.compressionLevel = ToInt(number);
    break;
  case 0x9201:
    // The value is a base-2 logarithm: 7 gives 1/128 second. It is used only while no exposure
    // time has been stored; a direct one read later still replaces it.
    if (info.exposureTime == 0)
      info.exposureTime = ToFloat(1.0 / std::exp2(number));
    break;
  case 0x9202:
  case 0x9205:
    // The f-number is 2 to half the value, so 4 gives f/4 and 5 about f/5.66. A direct f-number
    // already read is kept.
    if (info.apertureFNumber == 0)
      info.apertureFNumber = ToFloat(std::exp2(number / 2));
    break;
  case 0x9203:
    info.brightness = ToFloat(number);
    break;
  case 0x9204:
    info.exposureBias = ToFloat(number);
    break;
  case 0x9206:
    info.distance = ToFloat(number);
    break;
  case 0x9207:
    info.meteringMode = ToInt(number);
    break;
  case 0x9208:
    info.whiteBalance = ToInt(number);
    break;
  case 0x9209:
    // Any of the low three bits counts as flash used: 0x19 gives 1, 0x10 gives 0.
    info.flashUsed = (ToInt(number) & 7) != 0 ? 1 : 0;
    break;
  case 0x920A:
    info.focalLength = ToFloat(number);
    break;
  case 0xA002:
  case 0xA003:
    // Keeps the longer side whichever tag comes first: 3000 and 4000 give 4000, which ParseExif
    // uses for the sensor width.
    exifImageWidth_ = std::max(exifImageWidth_, ToInt(number));
    break;
  case 0xA20E:
    info.focalPlaneXResolution = ToFloat(number);
    break;
  case 0xA20F:
    info.focalPlaneYResolution = ToFloat(number);
    break;
  case 0xA210:
    UnitFactor(ToInt(number), &info.focalPlaneUnits);
    break;
  default:
    break;
  }
}

// The answer is whether EXIF data was parsed, not whether Read reached the scan, so a header
// damaged later on still yields its EXIF. The position is put back so that a decoder can start
// where this did.
bool ReadJpegSections(ImageStream& stream, JpegSections& sections)
{
  const std::int64_t position = stream.Seek(0, kSeekCurrent);
  sections.Read(stream, JpegSections::kParseExif);
  stream.Seek(position, kSeekBegin);
  return sections.GetInfo().isExif;
}

bool GetFileAttributeData(const char* path, FileAttributeData* data)
{
  struct stat st;
  if (!path || !data || ::stat(path, &st) != 0)
    return false;
  // Windows counts 100 ns steps from 1601; the Unix epoch is 11644473600 s later.
  const auto toFileTime = [](const struct timespec& t) {
    const std::uint64_t ticks = static_cast<std::uint64_t>(t.tv_sec + 11644473600LL) * 10000000ULL +
                                static_cast<std::uint64_t>(t.tv_nsec) / 100;
    // The 64-bit tick count is split into its low and high halves, in that order.
    return FileTime{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  };
  DWORD attributes = 0;
  if (S_ISDIR(st.st_mode))
    attributes |= 0x10;
  // Only the owner's write bit is looked at, not whether the calling process may write.
  if (!(st.st_mode & S_IWUSR))
    attributes |= 0x01;
  // 0x80 stands for a file without other attributes, so it appears only when neither bit above was
  // set.
  data->attributes = attributes ? attributes : 0x80;
  // Linux keeps no creation time in stat; the last status change is the
  // nearest it has.
  data->creationTime = toFileTime(st.st_ctim);
  data->lastAccessTime = toFileTime(st.st_atim);
  data->lastWriteTime = toFileTime(st.st_mtim);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // A file of 5368709120 bytes gives a high half of 1 and a low half of 1073741824.
  data->sizeHigh = static_cast<DWORD>(size >> 32);
  data->sizeLow = static_cast<DWORD>(size);
  return true;
}

std::string ImageFileInfo::GetExifDateTime() const
{
  // Returns a copy, which outlives the sections; without sections the text is empty.
  return sections ? std::string(sections->GetInfo().dateTime) : std::string();
}

std::string ImageFileInfo::GetCameraModel() const
{
  return sections ? std::string(sections->GetInfo().cameraModel) : std::string();
}
