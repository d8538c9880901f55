#include "imaging/core/PngFile.h"

#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/PngRowFilter.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/core/RowCopy.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <utility>
#include <vector>

// libpng reports errors by long jumps, so no C++ exception may pass through
// its frames and no object with a destructor may live between a setjmp and
// the library call it guards. Every call that can fail runs inside Guarded,
// and the stream callbacks turn exceptions into a stored code and a library
// error.

namespace {

struct PngIo {
  ImageStream* stream;
  std::uint32_t streamFailure; // the stream's code once it has failed
};

// 0, or the code of the failure: the stream's own when it was the stream that
// failed, else 551.
template <typename Call> [[gnu::noinline]] std::uint32_t Guarded(png_structp png, PngIo& io, Call&& call)
{
  if (setjmp(png_jmpbuf(png)))
    return io.streamFailure ? io.streamFailure : kErrPngLibrary;
  call();
  return 0;
}

// Reads exactly `length` bytes; a short stream ends the image with its 202.
void PngReadFromStream(png_structp png, png_bytep data, size_t length)
{
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  if (const std::uint32_t failure = StreamFailureOf(kErrFileRead, [&] { io->stream->Read(data, length, true); })) {
    io->streamFailure = failure;
    png_error(png, "reading the stream failed");
  }
}

void PngWriteToStream(png_structp png, png_bytep data, size_t length)
{
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  if (const std::uint32_t failure = StreamFailureOf(kErrFileWrite, [&] { io->stream->Write(data, length); })) {
    io->streamFailure = failure;
    png_error(png, "writing the stream failed");
  }
}

// Without a flush function of its own libpng would flush the I/O pointer as a
// C FILE; the stream has nothing to flush before Close.
void PngFlushStream(png_structp) {}

// The pixel format a file's layout is read into, or None.
std::int32_t FormatForLayout(int colorType, int bitDepth)
{
  switch (colorType) {
  case PNG_COLOR_TYPE_PALETTE:
  case PNG_COLOR_TYPE_GRAY:
    if (bitDepth == 1)
      return PixelFormat::Indexed1;
    if (bitDepth == 4)
      return PixelFormat::Indexed4;
    if (bitDepth == 8)
      return colorType == PNG_COLOR_TYPE_GRAY ? PixelFormat::Grey8 : PixelFormat::Indexed8;
    return PixelFormat::None;
  case PNG_COLOR_TYPE_GRAY_ALPHA:
    return bitDepth == 8 ? PixelFormat::GreyAlpha16 : PixelFormat::None;
  case PNG_COLOR_TYPE_RGB:
    return bitDepth == 8 ? PixelFormat::Bgr24 : PixelFormat::None;
  case PNG_COLOR_TYPE_RGB_ALPHA:
    return bitDepth == 8 ? PixelFormat::Bgra32 : PixelFormat::None;
  default:
    return PixelFormat::None;
  }
}

std::size_t RowBytesOf(int width, int bitsPerPixel)
{
  return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel) + 7) / 8;
}

// Bits past the last pixel of a packed row are nobody's pixels; they are kept 0.
void ClearTailBits(std::uint8_t* row, int width, int bitsPerPixel)
{
  const std::size_t usedBits = static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel);
  if (const int tail = static_cast<int>(usedBits % 8))
    row[usedBits / 8] &= static_cast<std::uint8_t>(0xFF << (8 - tail));
}

// Moves between the file's row layout and the image's: only the colour rows
// differ, in the order of their first and third bytes, which is its own inverse.
void ConvertRow(std::uint8_t* destination, const std::uint8_t* source, std::int32_t format, int width,
                std::size_t rowBytes)
{
  if (format == PixelFormat::Bgr24)
    CopyRgbToBgr24(destination, source, width);
  else if (format == PixelFormat::Bgra32)
    CopyRgbaToBgra32(destination, source, width);
  else
    std::memcpy(destination, source, rowBytes);
}

class ReadStructs {
public:
  ReadStructs() = default;
  ReadStructs(const ReadStructs&) = delete;
  ReadStructs& operator=(const ReadStructs&) = delete;
  ~ReadStructs() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
  png_structp png = nullptr;
  png_infop info = nullptr;
};

class WriteStructs {
public:
  WriteStructs() = default;
  WriteStructs(const WriteStructs&) = delete;
  WriteStructs& operator=(const WriteStructs&) = delete;
  ~WriteStructs() { png_destroy_write_struct(&png, info ? &info : nullptr); }
  png_structp png = nullptr;
  png_infop info = nullptr;
};

// --- Colour and grey pictures without interlace: our own row filters ---------
//
// libpng filters a row only its own ways, so pictures of 8-bit samples are
// written here: the signature, IHDR, the IDAT chunks of one zlib stream of
// filter byte and filtered row per row, and IEND, as libpng writes them with
// no ancillary chunk. Each row takes the Sub, Up or Paeth row with the
// smallest sum, libpng's own measure; zlib's run-length strategy codes the
// long runs of flat colours and is as fast as it gets on grainy rows.

// libpng's limit on both sides, which our reader (libpng's) holds files to.
constexpr int kMaxPngSide = 1000000;
// The data of one IDAT chunk, at most.
constexpr std::size_t kIdatBytes = 64 * 1024;

void PutBigEndian32(std::uint8_t* at, std::uint32_t value)
{
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

// Writes a chunk laid out in `chunk`: 4 bytes for its length, then its type
// and `dataBytes` of data, then 4 bytes for its CRC, which are filled in here.
void WriteChunk(ImageStream& stream, std::uint8_t* chunk, std::size_t dataBytes)
{
  PutBigEndian32(chunk, static_cast<std::uint32_t>(dataBytes));
  const uLong crc = crc32(crc32(0, nullptr, 0), chunk + 4, static_cast<uInt>(dataBytes + 4));
  PutBigEndian32(chunk + 8 + dataBytes, static_cast<std::uint32_t>(crc));
  stream.Write(chunk, dataBytes + 12);
}

class Deflater {
public:
  Deflater() = default;
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater()
  {
    if (ready_)
      deflateEnd(&z_);
  }
  bool Start()
  {
    // The run-length strategy looks for matches one byte back only. Memory
    // level 9 (longer blocks) took a tenth more time for files 0.2 percent
    // smaller; levels below 8 saved little time and lost size.
    ready_ = deflateInit2(&z_, 1, Z_DEFLATED, 15, 8, Z_RLE) == Z_OK;
    return ready_;
  }
  z_stream& Stream() { return z_; }

private:
  z_stream z_{};
  bool ready_ = false;
};

// Deflates into IDAT chunks written as each fills up.
class IdatWriter {
public:
  IdatWriter(ImageStream& stream, z_stream& z) : stream_(stream), z_(z), chunk_(kIdatBytes + 12)
  {
    std::memcpy(chunk_.data() + 4, "IDAT", 4);
    z_.next_out = chunk_.data() + 8;
    z_.avail_out = static_cast<uInt>(kIdatBytes);
  }
  // False when zlib fails.
  bool Add(const std::uint8_t* data, std::size_t bytes)
  {
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(bytes);
    while (z_.avail_in > 0) {
      if (z_.avail_out == 0)
        Emit();
      if (deflate(&z_, Z_NO_FLUSH) != Z_OK)
        return false;
    }
    return true;
  }
  bool Finish()
  {
    for (;;) {
      if (z_.avail_out == 0)
        Emit();
      const int result = deflate(&z_, Z_FINISH);
      if (result == Z_STREAM_END)
        break;
      if (result != Z_OK)
        return false;
    }
    if (z_.avail_out < kIdatBytes)
      Emit();
    return true;
  }

private:
  void Emit()
  {
    WriteChunk(stream_, chunk_.data(), kIdatBytes - z_.avail_out);
    z_.next_out = chunk_.data() + 8;
    z_.avail_out = static_cast<uInt>(kIdatBytes);
  }
  ImageStream& stream_;
  z_stream& z_;
  std::vector<std::uint8_t> chunk_;
};

// The non-palette formats, not interlaced: Grey8, GreyAlpha16, Bgr24, Bgra32.
ErrorResult WriteFilteredPng(ProgressContext* parent, ImageStream& stream, Image& source, std::int32_t format,
                             int colorType)
{
  const int width = source.GetWidth();
  const int height = source.GetHeight();
  const int bytesPerPixel = PixelFormat::GetBitsPerPixel(format) / 8;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel);

  StreamWriteSession session(stream);
  if (width > kMaxPngSide || height > kMaxPngSide)
    return ErrorResult(kErrPngLibrary);
  Deflater deflater;
  if (!deflater.Start())
    return ErrorResult(kErrPngLibrary);

  std::uint8_t header[8 + 25] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0, 'I', 'H', 'D', 'R'};
  PutBigEndian32(header + 16, static_cast<std::uint32_t>(width));
  PutBigEndian32(header + 20, static_cast<std::uint32_t>(height));
  header[24] = 8;
  header[25] = static_cast<std::uint8_t>(colorType);
  // Compression, filter and interlace method 0.
  stream.Write(header, 8);
  WriteChunk(stream, header + 8, 13);

  // The current and the previous raw row, each behind its zero lead; the
  // previous starts as all zero, as the first row's filters want it. Then the
  // three filtered rows, each behind its filter type byte.
  const std::size_t rawStride = kPngRowLead + rowBytes;
  std::vector<std::uint8_t> rows(2 * rawStride + 3 * (rowBytes + 1));
  std::uint8_t* raw = rows.data() + kPngRowLead;
  std::uint8_t* previous = raw + rawStride;
  std::uint8_t* const filtered = rows.data() + 2 * rawStride;
  const PngFilteredRows out{filtered + 1, filtered + rowBytes + 2, filtered + 2 * rowBytes + 3};
  out.sub[-1] = kPngFilterSub;
  out.up[-1] = kPngFilterUp;
  out.paeth[-1] = kPngFilterPaeth;
  const PngFilterRowFunction filterRow = ChoosePngFilterRow();

  IdatWriter idat(stream, deflater.Stream());
  ProgressContext progress(parent);
  progress.SetRange(height);
  for (int y = 0; y < height; ++y) {
    if (progress.SetPosition(y))
      return ErrorResult(kErrCancelled);
    std::uint8_t* pixels = nullptr;
    if (const std::uint32_t code = source.LockRow(&pixels, y, 0, -1).GetCode())
      throw CBException(code);
    ConvertRow(raw, pixels, format, width, rowBytes);
    source.UnlockRow(y);
    const std::uint8_t type = filterRow(raw, previous, rowBytes, bytesPerPixel, out);
    const std::uint8_t* chosen = type == kPngFilterSub ? out.sub : type == kPngFilterUp ? out.up : out.paeth;
    if (!idat.Add(chosen - 1, rowBytes + 1))
      return ErrorResult(kErrPngLibrary);
    std::swap(raw, previous);
  }
  if (!idat.Finish())
    return ErrorResult(kErrPngLibrary);
  std::uint8_t end[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D'};
  WriteChunk(stream, end, 0);
  session.Close();
  return ErrorResult();
}

} // namespace

ErrorResult ReadPngStream(ProgressContext* parent, ImageStream& stream, Image& destination)
{
  StreamReadSession session(stream);
  ReadStructs structs;
  structs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!structs.png)
    throw CBException(kErrPngLibrary);
  structs.info = png_create_info_struct(structs.png);
  if (!structs.info)
    throw CBException(kErrPngLibrary);
  png_structp png = structs.png;
  png_infop info = structs.info;

  PngIo io{&stream, 0};
  png_set_read_fn(png, &io, PngReadFromStream);
  if (const std::uint32_t code = Guarded(png, io, [&] { png_read_info(png, info); }))
    throw CBException(code);

  const int width = static_cast<int>(png_get_image_width(png, info));
  const int height = static_cast<int>(png_get_image_height(png, info));
  const int colorType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  const std::int32_t format = FormatForLayout(colorType, bitDepth);
  if (format == PixelFormat::None) {
    SetLastImageRefusal(bitDepth == 16 ? kRefusalPng16Bit : kRefusalPngDepth);
    throw CBException(kErrPngLibrary);
  }

  // Made anew: Create alone would keep pixels, palette and view of an image
  // that already has this size and format, and any image sharing them.
  destination.Clear();
  if (const std::uint32_t code = destination.Create(width, height, format, nullptr, nullptr, 0).GetCode())
    throw CBException(code);
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &entries, &count) && entries && count > 0) {
      RGBQUAD palette[256] = {};
      count = std::min(count, 1 << bitDepth);
      for (int i = 0; i < count; ++i)
        palette[i] = RGBQUAD{entries[i].blue, entries[i].green, entries[i].red, 0};
      destination.SetPalette(palette, count);
    }
  } else if (format == PixelFormat::Indexed4) {
    // 4-bit grey samples are levels 0..15 of a grey scale, not colour indices.
    RGBQUAD ramp[16];
    for (int i = 0; i < 16; ++i) {
      const auto level = static_cast<BYTE>(i * 17);
      ramp[i] = RGBQUAD{level, level, level, 0};
    }
    destination.SetPalette(ramp, 16);
  }

  const int bitsPerPixel = PixelFormat::GetBitsPerPixel(format);
  const std::size_t rowBytes = RowBytesOf(width, bitsPerPixel);
  std::vector<std::uint8_t> buffer(std::max<std::size_t>(rowBytes, png_get_rowbytes(png, info)));
  int passes = 1;
  if (png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7)
    passes = png_set_interlace_handling(png);

  ProgressContext progress(parent);
  progress.SetRange(passes * height);
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < height; ++y) {
      if (progress.SetPosition(pass * height + y))
        return ErrorResult(kErrCancelled);
      std::uint8_t* row = nullptr;
      if (const std::uint32_t code = destination.LockRow(&row, y, 0, -1).GetCode())
        throw CBException(code);
      // The passes of an interlaced file each fill in some pixels of a row:
      // libpng keeps the others from what the buffer holds, so it starts as
      // what earlier passes left in the image.
      if (passes > 1)
        ConvertRow(buffer.data(), row, format, width, rowBytes);
      const std::uint32_t code = Guarded(png, io, [&] { png_read_row(png, buffer.data(), nullptr); });
      if (!code) {
        ConvertRow(row, buffer.data(), format, width, rowBytes);
        ClearTailBits(row, width, bitsPerPixel);
      }
      destination.UnlockRow(y);
      if (code)
        throw CBException(code);
    }
  }
  if (const std::uint32_t code = Guarded(png, io, [&] { png_read_end(png, nullptr); }))
    throw CBException(code);
  return ErrorResult();
}

ErrorResult WritePngStream(ProgressContext* parent, ImageStream& stream, Image& source, bool interlace)
{
  const std::int32_t format = source.GetViewFormat();
  int colorType;
  switch (format) {
  case PixelFormat::Grey8:
    colorType = PNG_COLOR_TYPE_GRAY;
    break;
  case PixelFormat::GreyAlpha16:
    colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    break;
  case PixelFormat::Bgr24:
    colorType = PNG_COLOR_TYPE_RGB;
    break;
  case PixelFormat::Bgra32:
    colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    break;
  case PixelFormat::Indexed1:
  case PixelFormat::Indexed4:
  case PixelFormat::Indexed8:
    colorType = PNG_COLOR_TYPE_PALETTE;
    break;
  default:
    // Refused before the stream opens, so a file there before is untouched.
    throw CBException(kErrInvalidArgument);
  }
  if (!source.HasPixels())
    throw CBException(kErrInvalidArgument);
  if (colorType != PNG_COLOR_TYPE_PALETTE && !interlace)
    return WriteFilteredPng(parent, stream, source, format, colorType);
  const int width = source.GetWidth();
  const int height = source.GetHeight();
  const int bitsPerPixel = PixelFormat::GetBitsPerPixel(format);
  const int channels = bitsPerPixel < 8 ? 1 : bitsPerPixel / 8;
  const int bitDepth = bitsPerPixel / channels;
  const std::size_t rowBytes = RowBytesOf(width, bitsPerPixel);

  png_color palette[256] = {};
  int paletteCount = 0;
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    paletteCount = 1 << bitDepth;
    const RGBQUAD* entries = source.GetPalette();
    const int readable = entries ? std::min(paletteCount, source.GetPaletteCapacity()) : 0;
    for (int i = 0; i < readable; ++i)
      palette[i] = png_color{entries[i].rgbRed, entries[i].rgbGreen, entries[i].rgbBlue};
  }

  StreamWriteSession session(stream);
  WriteStructs structs;
  structs.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!structs.png)
    return ErrorResult(kErrPngLibrary);
  structs.info = png_create_info_struct(structs.png);
  if (!structs.info)
    return ErrorResult(kErrPngInfo);
  png_structp png = structs.png;
  png_infop info = structs.info;

  PngIo io{&stream, 0};
  png_set_write_fn(png, &io, PngWriteToStream, PngFlushStream);
  // Stream failures are thrown; the library's own come back as results.
  const auto failed = [&io](std::uint32_t code) {
    if (io.streamFailure)
      throw CBException(io.streamFailure);
    return ErrorResult(code);
  };

  int passes = 1;
  std::uint32_t code = Guarded(png, io, [&] {
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth, colorType,
                 interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (paletteCount) {
      png_set_PLTE(png, info, palette, paletteCount);
    } else {
      // Interlaced colour and grey pictures: libpng's row filters, with the
      // zlib settings of WriteFilteredPng. Palette rows keep the library's
      // choice (none).
      png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP | PNG_FILTER_PAETH);
      png_set_compression_level(png, 1);
      png_set_compression_strategy(png, Z_RLE);
    }
    png_write_info(png, info);
    if (interlace)
      passes = png_set_interlace_handling(png);
  });
  if (code)
    return failed(code);

  std::vector<std::uint8_t> buffer(rowBytes);
  ProgressContext progress(parent);
  progress.SetRange(passes * height);
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < height; ++y) {
      if (progress.SetPosition(pass * height + y))
        return ErrorResult(kErrCancelled);
      std::uint8_t* row = nullptr;
      int bitOffset = 0;
      if (const std::uint32_t rowCode = source.LockRow(&row, y, 0, -1, &bitOffset).GetCode())
        throw CBException(rowCode);
      if (bitOffset == 0) {
        ConvertRow(buffer.data(), row, format, width, rowBytes);
      } else {
        // A view that starts inside a byte: its pixels move to the row's start.
        std::fill(buffer.begin(), buffer.end(), 0);
        const int perByte = 8 / bitsPerPixel;
        const unsigned mask = (1u << bitsPerPixel) - 1;
        for (int x = 0; x < width; ++x) {
          const int from = x + bitOffset;
          const unsigned shift = (perByte - 1 - from % perByte) * bitsPerPixel;
          const unsigned value = (row[from / perByte] >> shift) & mask;
          buffer[x / perByte] |= static_cast<std::uint8_t>(value << (perByte - 1 - x % perByte) * bitsPerPixel);
        }
      }
      source.UnlockRow(y);
      ClearTailBits(buffer.data(), width, bitsPerPixel);
      if ((code = Guarded(png, io, [&] { png_write_row(png, buffer.data()); })))
        return failed(code);
    }
  }
  if ((code = Guarded(png, io, [&] { png_write_end(png, nullptr); })))
    return failed(code);
  session.Close();
  return ErrorResult();
}

ErrorResult SavePngFile(ProgressContext* parent, const char* path, Image& source, bool interlace)
{
  FileStream stream(path);
  return CommitWrite(stream, WritePngStream(parent, stream, source, interlace));
}
