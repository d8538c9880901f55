#include "imaging/core/PngFile.h"

#include "imaging/core/Image.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/core/RowCopy.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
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
  if (format == PixelFormat::None)
    throw CBException(kErrPngLibrary);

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
      // Settings for a batch of photographs: libpng's own (each row filtered
      // five ways to pick one, then zlib level 6) took seconds for one large
      // picture. Choosing among Sub, Up and Paeth with zlib's run-length
      // strategy is about five times faster for files at most 15 percent
      // larger, on photographs decoded from JPEG and on raw ones alike; a
      // single filter or a plain low level lost up to 60 percent in size on
      // one kind or the other. Palette rows keep the library's choice (none).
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
  return WritePngStream(parent, stream, source, interlace);
}
