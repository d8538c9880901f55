#include "imaging/core/BmpFile.h"

#include "imaging/core/BitmapImport.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressContext.h"
#include "platform/base/DibHeaders.h"
#include "platform/base/GlobalMemory.h"
#include "platform/gdi/DibRows.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace {

constexpr std::uint64_t kHeaderBytes = BITMAPINFOHEADER::kBytes;
constexpr std::uint64_t kFileHeaderBytes = BITMAPFILEHEADER::kBytes;
constexpr WORD kBmpSignature = 0x4D42; // "BM"
constexpr std::size_t kReadChunk = 262144;
constexpr std::size_t kWriteChunk = 102400;
constexpr LONG kMaxSide = 32767;
constexpr DWORD kAlphaBitFields = 6;

[[noreturn]] void Fail(std::uint32_t code)
{
  throw CBException(code);
}

// Colour-table entries a packed block carries after its header.
std::uint64_t TableEntriesOf(const BITMAPINFOHEADER& header)
{
  if (header.biClrUsed != 0)
    return header.biClrUsed;
  return header.biBitCount <= 8 ? std::uint64_t{1} << header.biBitCount : 0;
}

// The parts of a packed block the writer and encoder rely on, measured
// against the block so that nothing past it is read.
struct PackedDib {
  BITMAPINFOHEADER header;
  std::uint64_t entries;
  std::uint64_t pixelOffset;
  std::uint64_t pixelBytes;
};

bool MeasurePackedDib(const BYTE* bytes, std::size_t size, PackedDib* dib)
{
  if (!bytes || size < kHeaderBytes)
    return false;
  dib->header = ReadBitmapInfoHeader(bytes);
  const BITMAPINFOHEADER& h = dib->header;
  if (h.biSize != kHeaderBytes || !gdi::IsDibBitCount(h.biBitCount) || h.biWidth < 1 || h.biHeight == 0 ||
      h.biHeight == std::numeric_limits<LONG>::min())
    return false;
  dib->entries = TableEntriesOf(h);
  dib->pixelOffset = kHeaderBytes + 4 * dib->entries;
  const std::uint64_t rows = h.biHeight < 0 ? static_cast<std::uint64_t>(-std::int64_t{h.biHeight}) : h.biHeight;
  dib->pixelBytes = h.biSizeImage;
  if (dib->pixelBytes == 0 && h.biCompression == BI_RGB)
    dib->pixelBytes = gdi::DibStride(h.biBitCount, h.biWidth) * rows;
  return dib->pixelOffset <= size && dib->pixelBytes <= size - dib->pixelOffset;
}

// The information header a file's header of any accepted size stands for, in
// the 40-byte form the raw block carries.
struct FileHeaderInfo {
  BITMAPINFOHEADER header{};
  bool tripleEntries = false;
  bool hasMasks = false;
  // A 40-byte header whose masks run on to a fourth, the alpha mask.
  bool hasAlphaMask = false;
};

FileHeaderInfo ParseInfoHeader(const BYTE* bytes, DWORD headerSize)
{
  FileHeaderInfo info;
  BITMAPINFOHEADER& h = info.header;
  switch (headerSize) {
  case BITMAPCOREHEADER::kBytes: {
    const BITMAPCOREHEADER core = ReadBitmapCoreHeader(bytes);
    h.biWidth = core.bcWidth;
    h.biHeight = core.bcHeight;
    h.biPlanes = core.bcPlanes;
    h.biBitCount = core.bcBitCount;
    // Only tables of 1, 4 and 8 bits are ever read; deeper counts lose theirs below.
    const DWORD entries = core.bcBitCount <= 8 ? DWORD{1} << core.bcBitCount : 0;
    h.biClrUsed = entries;
    h.biClrImportant = entries;
    info.tripleEntries = true;
    break;
  }
  case 64: // OS/2 2.x: its compression values past 2 mean other things than masks
    h.biWidth = static_cast<LONG>(ReadLE32(bytes + 4));
    h.biHeight = static_cast<LONG>(ReadLE32(bytes + 8));
    h.biPlanes = ReadLE16(bytes + 12);
    h.biBitCount = ReadLE16(bytes + 14);
    h.biCompression = ReadLE32(bytes + 16);
    h.biSizeImage = ReadLE32(bytes + 20);
    h.biClrUsed = ReadLE32(bytes + 32);
    h.biClrImportant = ReadLE32(bytes + 36);
    break;
  default: // 40, 108 and 124: the later headers begin with the 40-byte one
    h = ReadBitmapInfoHeader(bytes);
    h.biXPelsPerMeter = 0;
    h.biYPelsPerMeter = 0;
    // Compression 6 is bit fields with an alpha mask; it is read as bit
    // fields, or its masks would be ignored and its channels swapped.
    if (h.biCompression == kAlphaBitFields) {
      h.biCompression = BI_BITFIELDS;
      info.hasAlphaMask = headerSize == kHeaderBytes;
    }
    info.hasMasks = headerSize != kHeaderBytes || h.biCompression == BI_BITFIELDS;
    break;
  }
  h.biSize = BITMAPINFOHEADER::kBytes;
  return info;
}

void ReadColourTable(ImageStream& stream, BYTE* table, std::uint64_t count, bool triples)
{
  if (!triples) {
    stream.Read(table, static_cast<std::size_t>(4 * count), true);
    return;
  }
  BYTE entries[256 * 3];
  stream.Read(entries, static_cast<std::size_t>(3 * count), true);
  for (std::uint64_t i = 0; i < count; ++i) {
    std::memcpy(table + 4 * i, entries + 3 * i, 3);
    table[4 * i + 3] = 0;
  }
}

// Assembles the file's bitmap as a raw block: the header in 40-byte form, a
// full colour table and the stored rows. Refusals are thrown; the caller
// closes the stream, and the handle takes the block back on every way out.
// `cutShort` tells whether the file held fewer pixel bytes than its rows
// take; the rows it lacks stay 0.
ErrorResult ReadRawBitmap(ProgressContext& progress, ImageStream& stream, SharedGlobalHandle* raw, DWORD masks[4],
                          bool* cutShort)
{
  BYTE fileHeaderBytes[kFileHeaderBytes];
  stream.Read(fileHeaderBytes, sizeof(fileHeaderBytes), true);
  const BITMAPFILEHEADER fileHeader = ReadBitmapFileHeader(fileHeaderBytes);
  if (fileHeader.bfType != kBmpSignature)
    Fail(kErrBadBmp);

  // The header's own size says how much of it there is: a small file with a
  // 12-byte header may hold fewer than 40 bytes after the file header.
  BYTE headerBytes[124] = {};
  stream.Read(headerBytes, 4, true);
  const DWORD headerSize = ReadLE32(headerBytes);
  if (headerSize != 12 && headerSize != 40 && headerSize != 64 && headerSize != 108 && headerSize != 124)
    Fail(kErrBadBmp);
  stream.Read(headerBytes + 4, headerSize - 4, true);
  FileHeaderInfo info = ParseInfoHeader(headerBytes, headerSize);
  BITMAPINFOHEADER& header = info.header;

  // Top-down files (negative heights) are not taken, nor empty ones.
  if (header.biWidth < 1 || header.biWidth > kMaxSide || header.biHeight < 1 || header.biHeight > kMaxSide)
    Fail(kErrBadBmp);
  const int bitCount = header.biBitCount;
  if (header.biPlanes != 1 || !gdi::IsDibBitCount(bitCount))
    Fail(kErrBadBmp);

  const std::uint64_t fileSize = static_cast<std::uint64_t>(std::max<std::int64_t>(stream.GetSize(), 0));
  if (fileHeader.bfOffBits > fileSize)
    Fail(kErrBadBmp);
  const std::uint64_t dataInFile = fileSize - fileHeader.bfOffBits;
  const bool runLength = header.biCompression == BI_RLE8 || header.biCompression == BI_RLE4;
  // Run-length data is as long as the file has it; rows take their computed
  // size whatever the header claims.
  const std::uint64_t imageSize =
      runLength ? dataInFile : gdi::DibStride(bitCount, header.biWidth) * static_cast<std::uint64_t>(header.biHeight);

  const std::uint64_t slots = bitCount < 16 ? std::uint64_t{1} << bitCount : 0;
  if (bitCount > 15) {
    header.biClrUsed = 0;
    header.biClrImportant = 0;
  } else {
    if (header.biClrUsed == 0)
      header.biClrUsed = static_cast<DWORD>(slots);
    if (header.biClrImportant == 0)
      header.biClrImportant = static_cast<DWORD>(slots);
  }

  const std::uint64_t pixelOffset = kHeaderBytes + 4 * slots;
  if (imageSize > kMaxImportBlockBytes - pixelOffset)
    Fail(kErrOutOfMemory);
  HGLOBAL block = GlobalAlloc(GHND, static_cast<std::size_t>(pixelOffset + imageSize));
  if (!block)
    Fail(kErrOutOfMemory);
  *raw = SharedGlobalHandle(block);
  if (raw->IsNull())
    Fail(kErrOutOfMemory);
  GlobalBlockLock lock(block);
  BYTE* bytes = lock.Bytes();
  if (!bytes)
    Fail(kErrOutOfMemory);

  if (bitCount < 16) {
    stream.Seek(static_cast<std::int64_t>(kFileHeaderBytes + headerSize), kSeekBegin);
    ReadColourTable(stream, bytes + kHeaderBytes, std::min<std::uint64_t>(header.biClrUsed, slots), info.tripleEntries);
    // The block always carries a full table; entries the file lacks stay black.
    header.biClrUsed = static_cast<DWORD>(slots);
    header.biClrImportant = static_cast<DWORD>(slots);
  }
  WriteBitmapInfoHeader(bytes, header);

  const std::uint64_t toRead = std::min(imageSize, dataInFile);
  *cutShort = toRead < imageSize;
  if (info.hasMasks) {
    BYTE maskBytes[16];
    const std::size_t maskCount = info.hasAlphaMask ? 4 : 3;
    stream.Seek(static_cast<std::int64_t>(kFileHeaderBytes + kHeaderBytes), kSeekBegin);
    stream.Read(maskBytes, 4 * maskCount, true);
    for (std::size_t i = 0; i < maskCount; ++i)
      masks[i] = ReadLE32(maskBytes + 4 * i);
    // Version 4 and 5 headers carry an alpha mask after the colour masks.
    if (headerSize >= 108)
      masks[3] = ReadLE32(headerBytes + kHeaderBytes + 12);
  }
  stream.Seek(fileHeader.bfOffBits, kSeekBegin);

  BYTE* pixels = bytes + pixelOffset;
  std::uint64_t remaining = toRead;
  while (remaining > 0) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kReadChunk));
    stream.Read(pixels, chunk, true);
    pixels += chunk;
    remaining -= chunk;
    std::uint64_t position = (imageSize - remaining) * 100 / imageSize;
    if (runLength)
      position /= 2;
    if (progress.SetPosition(static_cast<int>(position)))
      return ErrorResult(kErrCancelled);
  }
  return ErrorResult();
}

// One encoded row: literal bytes gather until a long enough run of equal
// bytes, a full buffer or the row's end sends them out.
class RleRowEncoder {
public:
  RleRowEncoder(BYTE* out, bool fourBit, bool oddWidth)
      : out_(out), fourBit_(fourBit), oddWidth_(oddWidth), pixelsPerByte_(fourBit ? 2 : 1)
  {
  }

  std::uint64_t Size() const { return size_; }

  void EncodeRow(const BYTE* row, std::uint64_t rowBytes, bool lastRow)
  {
    std::uint64_t i = 0;
    const unsigned threshold = fourBit_ ? 8 : 4;
    while (i < rowBytes) {
      std::uint64_t j = i + 1;
      while (j < rowBytes && row[j] == row[i])
        ++j;
      const bool endsRow = j == rowBytes;
      std::uint64_t bytes = j - i;
      std::uint64_t pixels = Pixels(bytes, endsRow);
      if (pixels >= threshold) {
        FlushLiterals();
        constexpr unsigned kPiece = 254;
        while (pixels >= kPiece) {
          Emit(kPiece, row[i]);
          pixels -= kPiece;
          bytes -= kPiece / pixelsPerByte_;
        }
        if (pixels >= threshold) {
          Emit(static_cast<BYTE>(pixels), row[i]);
          bytes = 0;
        }
      }
      // What is left of the run (all of a short one) goes out as literal bytes.
      for (std::uint64_t k = j - bytes; k < j; ++k)
        AddLiteral(row[k], k + 1 == rowBytes);
      i = j;
    }
    FlushLiterals();
    Emit(0, lastRow ? 1 : 0);
  }

private:
  // An odd-width 4-bit row has one pixel in its last byte; the padding nibble
  // is no pixel of the image.
  std::uint64_t Pixels(std::uint64_t bytes, bool includesRowEnd) const
  {
    return bytes * pixelsPerByte_ - (includesRowEnd && oddWidth_ ? 1 : 0);
  }

  void Emit(BYTE first, BYTE second)
  {
    out_[size_++] = first;
    out_[size_++] = second;
  }

  void AddLiteral(BYTE value, bool rowEnd)
  {
    literals_[literalCount_++] = value;
    literalsEndRow_ = rowEnd;
    if (literalCount_ == (fourBit_ ? 127u : 254u))
      FlushLiterals();
  }

  void FlushLiterals()
  {
    const unsigned n = literalCount_;
    if (n == 0)
      return;
    if (n < (fourBit_ ? 2u : 3u)) {
      for (unsigned k = 0; k < n; ++k)
        Emit(static_cast<BYTE>(Pixels(1, literalsEndRow_ && k + 1 == n)), literals_[k]);
    } else {
      Emit(0, static_cast<BYTE>(Pixels(n, literalsEndRow_)));
      std::memcpy(out_ + size_, literals_, n);
      size_ += n;
      if (n & 1)
        out_[size_++] = 0;
    }
    literalCount_ = 0;
    literalsEndRow_ = false;
  }

  BYTE* out_;
  std::uint64_t size_ = 0;
  bool fourBit_;
  bool oddWidth_;
  unsigned pixelsPerByte_;
  BYTE literals_[254] = {};
  unsigned literalCount_ = 0;
  bool literalsEndRow_ = false;
};

} // namespace

ErrorResult ReadBmpStream(ProgressContext* parent, ImageStream& stream, SharedGlobalHandle* out)
{
  ProgressContext progress(parent);
  progress.SetRange(100);
  if (!out)
    return ErrorResult(kErrInvalidArgument);
  bool open = false;
  try {
    stream.Open(kStreamRead);
    open = true;
    SharedGlobalHandle raw;
    DWORD masks[4] = {0, 0, 0, 0};
    bool cutShort = false;
    ErrorResult result = ReadRawBitmap(progress, stream, &raw, masks, &cutShort);
    open = false;
    stream.Close();
    if (result.IsNot(0))
      return result;

    SharedGlobalHandle final;
    result = ImportDib(raw, &final, masks[0], masks[1], masks[2], masks[3]);
    if (result.IsNot(0))
      return result;
    progress.SetPosition(100);
    if (cutShort)
      NoteImageDamage(kDamageTruncated);
    *out = std::move(final);
    return result;
  } catch (const CBException& e) {
    if (open) {
      try {
        stream.Close();
      } catch (const CBException&) {
        // The reason for stopping is the first failure, not this one.
      }
    }
    return ErrorResult::FromException(e);
  }
}

ErrorResult LoadBmpFile(ProgressContext* progress, const char* path, Image& target)
{
  FileStream stream(path);
  SharedGlobalHandle block;
  ErrorResult result = ReadBmpStream(progress, stream, &block);
  if (result.IsNot(0))
    return result;
  // An image that cannot take the block is the caller's mistake; it is thrown.
  target.AttachDib(std::move(block), WholeRect, 0, 0, PixelFormat::None);
  return result;
}

ErrorResult EncodeRleDib(ProgressContext* progress, const SharedGlobalHandle& source, SharedGlobalHandle* out)
{
  if (source.IsNull() || !out)
    return ErrorResult(kErrInvalidArgument);
  GlobalBlockLock in(source.Get());
  PackedDib dib;
  if (!MeasurePackedDib(in.Bytes(), GlobalSize(source.Get()), &dib))
    return ErrorResult(kErrInvalidArgument);
  const BITMAPINFOHEADER& header = dib.header;
  const int bitCount = header.biBitCount;
  // Run-length rows are stored bottom-up only.
  if ((bitCount != 4 && bitCount != 8) || header.biCompression != BI_RGB || header.biHeight < 0)
    return ErrorResult(kErrInvalidArgument);
  const std::uint64_t width = static_cast<std::uint64_t>(header.biWidth);
  const std::uint64_t height = static_cast<std::uint64_t>(header.biHeight);
  const std::uint64_t stride = gdi::DibStride(bitCount, header.biWidth);
  if (stride * height > dib.pixelBytes)
    return ErrorResult(kErrInvalidArgument);
  const std::uint64_t rowBytes = bitCount == 8 ? width : (width + 1) / 2;

  // No source byte costs more than two encoded bytes, and each row ends with
  // two more: room for incompressible rows of any width.
  const std::uint64_t workBytes = height * (2 * rowBytes + 2);
  const std::uint64_t tableBytes = 4 * dib.entries;
  if (workBytes > kMaxImportBlockBytes - kHeaderBytes - tableBytes)
    return ErrorResult(kErrOutOfMemory);
  HGLOBAL work = GlobalAlloc(GHND, static_cast<std::size_t>(workBytes));
  if (!work)
    return ErrorResult(kErrOutOfMemory);
  SharedGlobalHandle workHandle(work);
  if (workHandle.IsNull())
    return ErrorResult(kErrOutOfMemory);
  GlobalBlockLock workLock(work);
  if (!workLock.Bytes())
    return ErrorResult(kErrOutOfMemory);

  RleRowEncoder encoder(workLock.Bytes(), bitCount == 4, bitCount == 4 && (width & 1));
  const BYTE* pixels = in.Bytes() + dib.pixelOffset;
  for (std::uint64_t y = 0; y < height; ++y) {
    encoder.EncodeRow(pixels + y * stride, rowBytes, y + 1 == height);
    if (progress && progress->SetPosition(static_cast<int>(100 * (y + 1) / height / 2)))
      return ErrorResult(kErrCancelled);
  }

  const std::uint64_t encodedBytes = encoder.Size();
  HGLOBAL block = GlobalAlloc(GHND, static_cast<std::size_t>(kHeaderBytes + tableBytes + encodedBytes));
  if (!block)
    return ErrorResult(kErrOutOfMemory);
  SharedGlobalHandle encoded(block);
  if (encoded.IsNull())
    return ErrorResult(kErrOutOfMemory);
  GlobalBlockLock outLock(block);
  if (!outLock.Bytes())
    return ErrorResult(kErrOutOfMemory);
  BYTE* bytes = outLock.Bytes();
  std::memcpy(bytes, in.Bytes(), static_cast<std::size_t>(kHeaderBytes + tableBytes));
  std::memcpy(bytes + kHeaderBytes + tableBytes, workLock.Bytes(), static_cast<std::size_t>(encodedBytes));
  BITMAPINFOHEADER result = header;
  result.biCompression = bitCount == 4 ? BI_RLE4 : BI_RLE8;
  result.biSizeImage = static_cast<DWORD>(encodedBytes);
  WriteBitmapInfoHeader(bytes, result);
  outLock.Unlock();
  *out = std::move(encoded);
  return ErrorResult();
}

ErrorResult WriteBmpStream(ProgressContext* parent, ImageStream& stream, const SharedGlobalHandle& block,
                           int compression, int type)
{
  ProgressContext progress(parent);
  progress.SetRange(100);
  const bool core = type == kBmpTypeCore;
  if (block.IsNull())
    return ErrorResult(kErrInvalidArgument);

  // Everything that can refuse the block does so before the stream is opened,
  // so a refused save never touches the file.
  SharedGlobalHandle data = block;
  if (!core && (compression == 1 || compression == 2)) {
    ErrorResult encoded = EncodeRleDib(&progress, block, &data);
    if (encoded.IsNot(0))
      return encoded;
  }
  GlobalBlockLock lock(data.Get());
  PackedDib dib;
  if (!MeasurePackedDib(lock.Bytes(), GlobalSize(data.Get()), &dib))
    return ErrorResult(kErrInvalidArgument);
  const BITMAPINFOHEADER& header = dib.header;
  if (core && (header.biWidth > kMaxSide || header.biHeight < 0 || header.biHeight > kMaxSide || dib.entries > 256))
    return ErrorResult(kErrInvalidArgument);
  const std::uint64_t offBits = core ? kFileHeaderBytes + BITMAPCOREHEADER::kBytes + 3 * dib.entries
                                     : kFileHeaderBytes + kHeaderBytes + 4 * dib.entries;
  if (offBits + dib.pixelBytes > 0xFFFFFFFFu)
    return ErrorResult(kErrInvalidArgument);

  try {
    StreamWriteSession session(stream);
    BYTE fileHeader[kFileHeaderBytes];
    WriteBitmapFileHeader(fileHeader, BITMAPFILEHEADER{kBmpSignature, static_cast<DWORD>(offBits + dib.pixelBytes), 0,
                                                       0, static_cast<DWORD>(offBits)});
    stream.Write(fileHeader, sizeof(fileHeader));

    const BYTE* table = lock.Bytes() + kHeaderBytes;
    if (core) {
      BYTE coreHeader[BITMAPCOREHEADER::kBytes];
      WriteBitmapCoreHeader(coreHeader, BITMAPCOREHEADER{BITMAPCOREHEADER::kBytes, static_cast<WORD>(header.biWidth),
                                                         static_cast<WORD>(header.biHeight), 1, header.biBitCount});
      stream.Write(coreHeader, sizeof(coreHeader));
      BYTE triples[256 * 3] = {};
      for (std::uint64_t i = 0; i < dib.entries; ++i)
        std::memcpy(triples + 3 * i, table + 4 * i, 3);
      stream.Write(triples, static_cast<std::size_t>(3 * dib.entries));
    } else {
      stream.Write(lock.Bytes(), static_cast<std::size_t>(kHeaderBytes));
      stream.Write(table, static_cast<std::size_t>(4 * dib.entries));
    }

    stream.Seek(0, kSeekEnd);
    const BYTE* pixels = lock.Bytes() + dib.pixelOffset;
    const std::uint64_t size = dib.pixelBytes;
    std::uint64_t remaining = size;
    while (remaining > 0) {
      const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kWriteChunk));
      stream.Write(pixels, chunk);
      if (progress.SetPosition(static_cast<int>((size - remaining) * 100 / size)))
        Fail(kErrCancelled);
      pixels += chunk;
      remaining -= chunk;
    }
    session.Close();
    progress.SetPosition(100);
    return ErrorResult();
  } catch (const CBException& e) {
    return ErrorResult::FromException(e);
  }
}

namespace {

// A bitmap file's 16-bit pixels are 5-5-5 colour to every reader, and its
// 32-bit pixels straight colour; pictures stored any other way with alpha go
// out as the straight colour they show.
std::int32_t FileFormatFor(std::int32_t seen)
{
  switch (seen) {
  case PixelFormat::GreyAlpha16:
  case PixelFormat::IndexedAlpha16:
  case PixelFormat::PremultipliedBgra32:
    return PixelFormat::Bgra32;
  default:
    return seen;
  }
}

bool IsWholeBlockOf(const SharedGlobalHandle& block, const Image& image)
{
  GlobalBlockLock lock(block.Get());
  PackedDib dib;
  if (!MeasurePackedDib(lock.Bytes(), GlobalSize(block.Get()), &dib))
    return true; // the writer refuses it with its own code
  const std::int64_t height = dib.header.biHeight;
  return dib.header.biWidth == image.GetWidth() && (height < 0 ? -height : height) == image.GetHeight();
}

// A new image in `format` holding what `source` shows.
ErrorResult CopyAs(Image& source, std::int32_t format, Image& copy)
{
  Image seen(source);
  if (!seen.HasPixels())
    return ErrorResult(kErrInvalidArgument);
  if (format != seen.GetViewFormat()) {
    ErrorResult viewed = seen.ViewAsFormat(format, kViewReadOnly);
    if (viewed.IsNot(0))
      return viewed;
  }
  const int width = seen.GetWidth();
  const int height = seen.GetHeight();
  const bool indexed = PixelFormat::IsIndexed(format);
  ErrorResult created = copy.Create(width, height, format, nullptr, indexed ? seen.GetPalette() : nullptr,
                                    indexed ? seen.GetPaletteCount() : 0);
  if (created.IsNot(0))
    return created;
  const std::size_t rowBytes =
      (static_cast<std::size_t>(PixelFormat::GetBitsPerPixel(format)) * static_cast<std::size_t>(width) + 7) / 8;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* from = nullptr;
    std::uint8_t* to = nullptr;
    ErrorResult locked = seen.LockRow(&from, y, 0, -1);
    if (locked.IsNot(0))
      return locked;
    locked = copy.LockRow(&to, y, 0, -1);
    if (locked.IsNot(0)) {
      seen.UnlockRow(y);
      return locked;
    }
    std::memcpy(to, from, rowBytes);
    copy.UnlockRow(y);
    seen.UnlockRow(y);
  }
  return ErrorResult();
}

} // namespace

ErrorResult WriteBmpImage(ProgressContext* progress, ImageStream& stream, Image& source, int compression, int type)
{
  try {
    // The file gets what the image shows. Its own block serves when that is
    // what the block holds; otherwise the pixels are copied in the form the
    // file carries, before the stream is touched.
    const std::int32_t seen = source.GetViewFormat();
    const std::int32_t written = FileFormatFor(seen);
    SharedGlobalHandle block;
    if (written == seen && seen == source.GetStorageFormat()) {
      // A share hands over the block: a new reference to the pixels.
      Image share;
      if (share.ShareFrom(source).Is(0))
        share.ReleasePixels(&block);
      // A part of a larger picture shares the whole picture's block.
      if (!block.IsNull() && !IsWholeBlockOf(block, source))
        block = SharedGlobalHandle();
    }
    if (block.IsNull() && source.HasPixels()) {
      Image copy;
      ErrorResult copied = CopyAs(source, written, copy);
      if (copied.IsNot(0))
        return copied;
      copy.ReleasePixels(&block);
    }
    return WriteBmpStream(progress, stream, block, compression, type);
  } catch (const CBException& e) {
    return ErrorResult::FromException(e);
  }
}

ErrorResult SaveBmpFile(ProgressContext* progress, const char* path, Image& source, int compression, int type)
{
  try {
    FileStream stream(path);
    return CommitWrite(stream, WriteBmpImage(progress, stream, source, compression, type));
  } catch (const CBException& e) {
    return ErrorResult::FromException(e);
  }
}
