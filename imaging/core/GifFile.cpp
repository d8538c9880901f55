#include "imaging/core/GifFile.h"

#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/PixelFormat.h"
#include "platform/base/Allocation.h"

#include <cstring>
#include <memory>

namespace {

constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;

constexpr std::uint8_t kGraphicControlLabel = 0xF9;
constexpr std::uint8_t kCommentLabel = 0xFE;
constexpr std::uint8_t kApplicationLabel = 0xFF;

constexpr int kHeaderBytes = 13;
constexpr int kDescriptorBytes = 9;
constexpr int kApplicationIdBytes = 11;
constexpr int kInterlacePasses = 4;

constexpr std::uint32_t kCodeMasks[GifDecoder::kMaxCodeSize + 1] = {
    0x000, 0x001, 0x003, 0x007, 0x00F, 0x01F, 0x03F, 0x07F, 0x0FF, 0x1FF, 0x3FF, 0x7FF, 0xFFF,
};

bool ReadOne(ImageStream& stream, std::uint8_t* byte)
{
  return stream.Read(byte, 1, false) == 1;
}

int Word(const std::uint8_t* p)
{
  return p[0] | p[1] << 8;
}

// Colours in a table of this packed size field: 2 to 256.
int TableEntries(std::uint8_t packed)
{
  return 2 << (packed & 7);
}

// Packs a line of one index per byte into 1- or 4-bit pixels, in place: byte
// j of the packed line is built only from pixels at j or beyond.
void PackLine(std::uint8_t* line, int width, int bits)
{
  if (bits == 1) {
    const int bytes = (width + 7) / 8;
    for (int j = 0; j < bytes; ++j) {
      const int first = j * 8;
      const int count = width - first < 8 ? width - first : 8;
      unsigned value = 0;
      for (int k = 0; k < count; ++k)
        value |= (line[first + k] & 1u) << (7 - k);
      line[j] = static_cast<std::uint8_t>(value);
    }
  } else if (bits == 4) {
    const int bytes = (width + 1) / 2;
    for (int j = 0; j < bytes; ++j) {
      const int x = 2 * j;
      const unsigned high = line[x] & 15u;
      const unsigned low = x + 1 < width ? line[x + 1] & 15u : 0u;
      line[j] = static_cast<std::uint8_t>(high << 4 | low);
    }
  }
}

} // namespace

// ---------------------------------------------------------------------------
// Loading a file

ErrorResult LoadGifFile(ProgressContext* progress, const char* path, Image& target)
{
  ErrorResult result;
  std::unique_ptr<FileStream> stream;
  try {
    stream = std::make_unique<FileStream>(path);
    GifDecoder decoder;
    if (!decoder.Decode(progress, *stream, target))
      throw CBException(kErrBadGif);
  } catch (const CBException& e) {
    if (stream) {
      try {
        stream->Close();
      } catch (const CBException&) {
        // The failure that brought us here is the one to report.
      }
    }
    result = ErrorResult::FromException(e);
  }
  return result;
}

// ---------------------------------------------------------------------------
// Blocks

GifDecoder::GifDecoder()
{
  std::memset(stack_, 0, sizeof stack_);
  std::memset(suffix_, 0, sizeof suffix_);
  std::memset(prefix_, 0, sizeof prefix_);
  std::memset(subBlock_, 0, sizeof subBlock_);
}

bool GifDecoder::Decode(ProgressContext* /*progress*/, ImageStream& stream, Image& target)
{
  stream.Open(kStreamRead);
  std::uint8_t header[kHeaderBytes] = {};
  const std::size_t got = stream.Read(header, sizeof header, false);
  if (got < 4 || std::memcmp(header, "GIF8", 4) != 0) {
    stream.Close();
    return false;
  }
  const int screenWidth = Word(header + 6);
  const int screenHeight = Word(header + 8);
  int entries = TableEntries(header[10]);
  bool hasTable = (header[10] & 0x80) != 0;
  // A table the file cuts short keeps zeros (black) for what is missing.
  std::uint8_t colors[3 * 256] = {};
  if (hasTable)
    stream.Read(colors, 3 * static_cast<std::size_t>(entries), false);

  bool made = false;
  std::uint8_t byte = 0;
  while (!made && ReadOne(stream, &byte)) {
    if (byte == kExtensionIntroducer) {
      if (!ReadExtension(stream))
        break;
    } else if (byte == kTrailer) {
      break;
    } else if (byte == kImageSeparator) {
      std::uint8_t d[kDescriptorBytes];
      if (stream.Read(d, sizeof d, false) < sizeof d)
        break;
      const int left = Word(d);
      const int top = Word(d + 2);
      const int width = Word(d + 4);
      const int height = Word(d + 6);
      // An image reaching beyond the logical screen is passed over; the
      // bytes after its descriptor are scanned like any others.
      if (left + width > screenWidth || top + height > screenHeight)
        continue;

      if (d[8] & 0x80) {
        entries = TableEntries(d[8]);
        hasTable = true;
        std::memset(colors, 0, sizeof colors);
        stream.Read(colors, 3 * static_cast<std::size_t>(entries), false);
      }
      const std::int32_t format = entries <= 2    ? PixelFormat::Indexed1
                                  : entries <= 16 ? PixelFormat::Indexed4
                                                  : PixelFormat::Indexed8;
      // Made anew: Create alone would keep the pixels of a target that already
      // has this size and format (old rows would show where data is missing,
      // and an image sharing them would be written into).
      target.Clear();
      if (const std::uint32_t code = target.Create(width, height, format, nullptr, nullptr, 0).GetCode())
        throw CBException(code);
      if (hasTable) {
        RGBQUAD palette[256];
        for (int i = 0; i < entries; ++i) {
          const std::uint8_t* rgb = colors + static_cast<std::ptrdiff_t>(3) * i;
          palette[i] = RGBQUAD{rgb[2], rgb[1], rgb[0], 0};
        }
        target.SetPalette(palette, entries);
      }

      interlaced_ = (d[8] & 0x40) != 0;
      nextRow_ = 0;
      rowStep_ = 8;
      pass_ = 0;
      imageHeight_ = height;
      rowsStored_ = 0;
      readPosition_ = 0;
      readCount_ = 0;
      int invalidCodes = 0;
      dataRanOut_ = false;
      surplusData_ = false;
      // Damage in the data only ends the decoding: the rows so far stay. Data
      // that gives no row at all (a code size the decoder does not take, a
      // file cut before the first row) is no picture, whatever was made.
      const int decoded = DecodeLzw(stream, target, width, &invalidCodes);
      if (rowsStored_ == 0) {
        target.Clear();
        break;
      }
      made = true;
      // Rows the data never reached stay index 0: told, as is data that
      // names codes the table does not hold.
      if (!RowsComplete(target))
        NoteImageDamage(dataRanOut_ ? kDamageTruncated : kDamageCorrupt);
      else if (invalidCodes > 0 || decoded < 0 || surplusData_)
        NoteImageDamage(kDamageCorrupt);
    } else if (byte != 0) {
      // Stray bytes: skipped up to and including the next zero.
      bool more = true;
      while ((more = ReadOne(stream, &byte)) && byte != 0) {
      }
      if (!more)
        break;
    }
  }
  stream.Close();
  return made;
}

bool GifDecoder::ReadExtension(ImageStream& stream)
{
  std::uint8_t label = 0;
  if (!ReadOne(stream, &label))
    return false;
  switch (label) {
  case kGraphicControlLabel: {
    std::uint8_t data[5];
    if (stream.Read(data, sizeof data, false) < sizeof data)
      return false;
    std::memcpy(graphicControl_, data + 1, sizeof graphicControl_);
    disposalMethod_ = (data[1] >> 2) & 7;
    break;
  }
  case kCommentLabel: {
    std::uint8_t size = 0;
    if (!ReadOne(stream, &size))
      return false;
    const std::size_t got = stream.Read(comment_, size, false);
    comment_[got] = '\0';
    if (got < size)
      return false;
    // An empty first sub-block is the terminator itself.
    if (size == 0)
      return true;
    break;
  }
  case kApplicationLabel: {
    std::uint8_t size = 0;
    std::uint8_t id[kApplicationIdBytes];
    if (!ReadOne(stream, &size) || size != kApplicationIdBytes || stream.Read(id, sizeof id, false) < sizeof id)
      return false;
    std::uint8_t dataSize = 0;
    std::uint8_t data[255];
    if (!ReadOne(stream, &dataSize) || stream.Read(data, dataSize, false) < dataSize)
      return false;
    if (dataSize == 0)
      return true;
    if (dataSize > 2)
      loopCount_ = Word(data + 1);
    break;
  }
  default:
    break;
  }
  SkipSubBlocks(stream);
  return true;
}

void GifDecoder::SkipSubBlocks(ImageStream& stream)
{
  std::uint8_t size = 0;
  while (ReadOne(stream, &size) && size != 0)
    stream.Seek(size, kSeekCurrent);
}

// ---------------------------------------------------------------------------
// Image data

int GifDecoder::NextByte(ImageStream& stream)
{
  if (readPosition_ >= readCount_) {
    readCount_ = stream.Read(readAhead_, kReadAheadBytes, false);
    readPosition_ = 0;
    if (readCount_ == 0)
      return -1;
  }
  return readAhead_[readPosition_++];
}

void GifDecoder::InitCodes(int minimumCodeSize)
{
  codeSize_ = minimumCodeSize + 1;
  slotLimit_ = 1 << codeSize_;
  clearCode_ = 1 << minimumCodeSize;
  endCode_ = clearCode_ + 1;
  firstFreeCode_ = clearCode_ + 2;
  nextFreeSlot_ = firstFreeCode_;
  bytesLeftInBlock_ = 0;
  bitsLeft_ = 0;
}

int GifDecoder::ReadSubBlock(ImageStream& stream)
{
  const int size = NextByte(stream);
  if (size < 0)
    return size;
  for (int i = 0; i < size; ++i) {
    const int byte = NextByte(stream);
    if (byte < 0)
      return byte;
    subBlock_[i] = static_cast<std::uint8_t>(byte);
  }
  subBlockPosition_ = subBlock_;
  bytesLeftInBlock_ = size;
  return size;
}

int GifDecoder::NextCode(ImageStream& stream)
{
  if (bitsLeft_ == 0) {
    if (bytesLeftInBlock_ <= 0) {
      const int size = ReadSubBlock(stream);
      if (size <= 0)
        return size == 0 ? endCode_ : size;
    }
    currentByte_ = *subBlockPosition_++;
    bitsLeft_ = 8;
    --bytesLeftInBlock_;
  }
  std::uint32_t value = currentByte_ >> (8 - bitsLeft_);
  while (codeSize_ > bitsLeft_) {
    if (bytesLeftInBlock_ <= 0) {
      const int size = ReadSubBlock(stream);
      if (size <= 0)
        return size == 0 ? endCode_ : size;
    }
    currentByte_ = *subBlockPosition_++;
    value |= currentByte_ << bitsLeft_;
    bitsLeft_ += 8;
    --bytesLeftInBlock_;
  }
  bitsLeft_ -= codeSize_;
  return static_cast<int>(value & kCodeMasks[codeSize_]);
}

int GifDecoder::DecodeLzw(ImageStream& stream, Image& target, int lineWidth, int* invalidCodes)
{
  int invalid = 0;
  if (invalidCodes)
    *invalidCodes = 0;
  const int minimumCodeSize = NextByte(stream);
  if (minimumCodeSize < 0)
    return minimumCodeSize;
  if (minimumCodeSize < 2 || minimumCodeSize > 9)
    return -20;
  if (lineWidth < 1)
    return -1;
  InitCodes(minimumCodeSize);

  // Held so that a read that throws part way (a failing disk) frees it.
  struct Freer {
    void operator()(std::uint8_t* bytes) const { FreeAllocation(bytes); }
  };
  const std::unique_ptr<std::uint8_t, Freer> buffer(
      static_cast<std::uint8_t*>(TryAllocate(static_cast<std::size_t>(lineWidth) + 1)));
  if (!buffer)
    return -10;
  std::uint8_t* const line = buffer.get();

  int filled = 0;
  int result = 0;
  // No previous code at the start and after a clear code: the next code
  // stands for itself and adds no table entry.
  int previous = -1;
  int firstChar = 0;
  bool ended = false; // by the end code, as opposed to running out of data
  // Every push below is bounded by the stack's end, whatever the codes say.
  std::uint8_t* const stackEnd = stack_ + kTableSize;

  for (;;) {
    int code = NextCode(stream);
    if (code < 0) {
      dataRanOut_ = true;
      break;
    }
    if (code == endCode_) {
      ended = true;
      break;
    }
    if (code == clearCode_) {
      codeSize_ = minimumCodeSize + 1;
      slotLimit_ = 1 << codeSize_;
      nextFreeSlot_ = firstFreeCode_;
      previous = -1;
      continue;
    }

    std::uint8_t* sp = stack_;
    if (previous < 0) {
      if (code >= nextFreeSlot_)
        code = 0;
      previous = code;
      firstChar = code;
      *sp++ = static_cast<std::uint8_t>(code);
    } else {
      int walk = code;
      if (code >= nextFreeSlot_) {
        // Only the slot about to be made may be named before it exists
        // (string + its own first character). A code beyond it is damage and
        // is read as that slot: taking it as the previous code would give the
        // next entry a prefix at or above itself, the start of a chain that
        // never ends.
        if (code > nextFreeSlot_)
          ++invalid;
        *sp++ = static_cast<std::uint8_t>(firstChar);
        walk = previous;
        code = nextFreeSlot_;
      }
      // Every entry's prefix is below the entry, so the walk ends within the
      // table; the bound on the stack only guards that promise.
      while (walk >= firstFreeCode_ && sp < stackEnd - 1) {
        *sp++ = suffix_[walk];
        walk = prefix_[walk];
      }
      if (walk >= firstFreeCode_) {
        ++invalid;
        break;
      }
      *sp++ = static_cast<std::uint8_t>(walk);
      if (nextFreeSlot_ < slotLimit_) {
        suffix_[nextFreeSlot_] = static_cast<std::uint8_t>(walk);
        prefix_[nextFreeSlot_] = static_cast<std::uint16_t>(previous);
        ++nextFreeSlot_;
      }
      firstChar = walk;
      previous = code;
      if (nextFreeSlot_ >= slotLimit_ && codeSize_ < kMaxCodeSize) {
        slotLimit_ <<= 1;
        ++codeSize_;
      }
    }

    bool stored = false; // every row, or a failure: the rest is not needed
    while (sp > stack_) {
      line[filled++] = *--sp;
      if (filled == lineWidth) {
        filled = 0;
        result = PutRow(target, line);
        if (result < 0 || RowsComplete(target)) {
          stored = true;
          break;
        }
      }
    }
    if (stored) {
      // Whole data ends with its last row: pixels or codes beyond it, other
      // than the end code, are what damage made of the data before.
      if (result >= 0 && sp > stack_) {
        surplusData_ = true;
      } else if (result >= 0) {
        int next = NextCode(stream);
        if (next == clearCode_)
          next = NextCode(stream);
        surplusData_ = next >= 0 && next != endCode_;
      }
      break;
    }
  }

  // A line cut short by the end code is stored with index 0 for the pixels
  // it lacks; one cut short by the end of the data is dropped.
  if (ended && filled > 0 && result >= 0) {
    std::memset(line + filled, 0, static_cast<std::size_t>(lineWidth - filled));
    result = PutRow(target, line);
  }
  if (invalidCodes)
    *invalidCodes = invalid;
  target.FreeRowBuffers();
  return result < 0 ? result : 0;
}

// ---------------------------------------------------------------------------
// Rows

bool GifDecoder::RowsComplete(const Image& target) const
{
  return interlaced_ ? pass_ >= kInterlacePasses : nextRow_ >= target.GetHeight();
}

int GifDecoder::PutRow(Image& target, std::uint8_t* line)
{
  if (!target.HasPixels())
    return -1;
  const int width = target.GetWidth();
  const int bits = target.GetBitsPerPixel();
  PackLine(line, width, bits);
  const std::size_t bytes = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 7) / 8;

  std::uint8_t* row = nullptr;
  if (interlaced_) {
    // After the fourth pass every row has been stored; surplus lines would
    // otherwise start over at row 0 and overwrite it.
    if (pass_ >= kInterlacePasses)
      return 0;
    if (target.GetRow(&row, nextRow_).Is(0)) {
      std::memcpy(row, line, bytes);
      target.ReleaseRow(nextRow_);
      ++rowsStored_;
    }
    nextRow_ += rowStep_;
    while (nextRow_ >= imageHeight_) {
      if (++pass_ >= kInterlacePasses)
        break;
      if (pass_ >= 2)
        rowStep_ /= 2;
      nextRow_ = rowStep_ / 2;
    }
    return 0;
  }

  if (target.NextRow(&row, 0, -1, true).Is(0)) {
    std::memcpy(row, line, bytes);
    ++nextRow_;
    ++rowsStored_;
  } else {
    nextRow_ = target.GetHeight();
  }
  return 0;
}
