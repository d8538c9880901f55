#include "imaging/core/JpegFile.h"

#include "imaging/core/Color.h"
#include "imaging/core/FormatSniffer.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageFile.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/JpegLibrary.h"
#include "imaging/core/JpegSections.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/core/RowCopy.h"
#include "imaging/pixel/ImageOperation.h"
#include "imaging/pixel/LayerBlend.h"
#include "platform/base/GlobalMemory.h"
#include "platform/base/ReadOpen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static_assert(JPEG_LIB_VERSION == 62, "the codec is written for the JPEG library's API 62");

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Lays rows [first, first + count) of an image seen as GreyAlpha16 or Bgra32
// onto opaque white, into the first rows of `strip`, Grey8 or Bgr24. The
// strip is seen in the source's format while the blend runs, so that both
// sides have one layout. A few rows at a time, so that a large picture with
// alpha is never copied whole.
void FlattenRowsOntoWhite(Image& strip, Image& image, int first, int count)
{
  const Color white(255, 255, 255, 255);
  strip.Fill(&white);
  ThrowIfFailed(strip.ViewAsFormat(image.GetViewFormat(), kViewReadWrite).GetCode());
  const RECT to{0, 0, image.GetWidth(), count};
  const RECT from{0, first, image.GetWidth(), first + count};
  LayerBlend blend(kBlendNormal);
  blend.opacity = 255;
  // Without a progress context nothing can cancel: the result tells nothing.
  ApplyRowOperation(blend, strip, image, &to, &from, nullptr);
  ThrowIfFailed(strip.ViewAsFormat(strip.GetStorageFormat(), kViewReadWrite).GetCode());
}

// Rows handed to the library in one call: enough to cover what its
// upsampler makes at once, few enough to stay in the cache.
constexpr int kRowsPerCall = 16;

// Before jpeg_start_decompress: colour files are decoded straight into the
// B, G, R order of a Bgr24 row. The library's extended colour spaces run the
// same conversion as its RGB output, only storing the bytes the other way
// round, so the pixels are those of an RGB decode with R and B exchanged.
void AskForImageByteOrder(jpeg_decompress_struct& d)
{
  if (d.out_color_space == JCS_RGB)
    d.out_color_space = JCS_EXT_BGR;
}

// The rows a failed decode did not reach read as blank, as in an image made
// empty, rather than with whatever the memory held before. The rows of a
// block of the image's own lie in one run of memory, whose whole pages are
// handed back for zeroed ones: a file that breaks off near its top costs no
// write of the rows below.
void BlankRowsFrom(Image& image, int first, std::size_t rowBytes) noexcept
{
  const int height = image.GetHeight();
  if (first >= height)
    return;
  std::ptrdiff_t stride = 0;
  std::uint8_t* origin = image.GetDirectOrigin(&stride);
  if (origin && image.HasPixelBlock()) {
    const std::ptrdiff_t top = stride > 0 ? first : height - 1;
    const std::ptrdiff_t rows = height - first;
    ZeroGlobalBytes(origin + top * stride, static_cast<std::size_t>((rows - 1) * std::abs(stride)) + rowBytes);
    return;
  }
  for (int y = first; y < height; ++y) {
    std::uint8_t* row = nullptr;
    if (image.LockRow(&row, y, 0, -1).GetCode() != 0)
      return;
    std::memset(row, 0, rowBytes);
    image.UnlockRow(y);
  }
}

// Creates the destination for the decompressor's output and decodes every
// row into it, reporting row y as position rowsFrom + y of `progress`, whose
// range is set here to end with the last row. Returns 0, 100 or 103;
// failures are thrown.
ErrorResult DecodeRows(ProgressContext& progress, int rowsFrom, JpegDecompressor& decompressor, Image& destination)
{
  jpeg_decompress_struct& d = decompressor.object;
  const int components = d.output_components;
  const int width = static_cast<int>(d.output_width);
  const int height = static_cast<int>(d.output_height);
  // Grey and B, G, R rows come out of the library in the image's own layout;
  // only four-component (inverted CMYK) rows pass through a buffer.
  const bool direct = components == 1 || (components == 3 && d.out_color_space == JCS_EXT_BGR);
  if (components == 1)
    ThrowIfFailed(destination.CreateForOverwrite(width, height, PixelFormat::Grey8).GetCode());
  else if (components == 3 || components == 4)
    ThrowIfFailed(destination.CreateForOverwrite(width, height, PixelFormat::Bgr24).GetCode());
  else
    return ErrorResult(kErrJpegComponents);

  const std::size_t rowBytes = static_cast<std::size_t>(width) * (components == 1 ? 1 : 3);
  progress.SetRange(rowsFrom + height);
  const int bufferRows = direct ? 0 : kRowsPerCall;
  std::vector<JSAMPLE> buffer(static_cast<std::size_t>(width) * static_cast<std::size_t>(components) *
                              static_cast<std::size_t>(bufferRows));
  JSAMPROW targets[kRowsPerCall];
  std::uint8_t* rows[kRowsPerCall];
  while (d.output_scanline < d.output_height) {
    const int first = static_cast<int>(d.output_scanline);
    // Every row is reported before it is decoded, as one row at a time would.
    int count = 0;
    bool cancelled = false;
    while (count < kRowsPerCall && first + count < height) {
      if (progress.SetPosition(rowsFrom + first + count)) {
        cancelled = true;
        break;
      }
      ++count;
    }
    if (count > 0) {
      for (int i = 0; i < count; ++i) {
        ThrowIfFailed(destination.LockRow(&rows[i], first + i, 0, -1).GetCode());
        targets[i] = direct ? rows[i] : buffer.data() + static_cast<std::size_t>(i) * width * components;
      }
      std::uint32_t code = 0;
      int done = 0;
      // A source that never suspends delivers at least one row a call.
      while (!code && done < count) {
        JDIMENSION rowsRead = 0;
        code = decompressor.Run(
            [&] { rowsRead = jpeg_read_scanlines(&d, targets + done, static_cast<JDIMENSION>(count - done)); });
        if (!code && rowsRead == 0)
          code = kErrJpegLibrary;
        done += static_cast<int>(rowsRead);
      }
      if (components == 4)
        for (int i = 0; i < done; ++i)
          CmykRowToBgr(rows[i], targets[i], width);
      else if (!direct)
        for (int i = 0; i < done; ++i)
          CopyRgbToBgr24(rows[i], targets[i], width);
      for (int i = 0; i < count; ++i)
        destination.UnlockRow(first + i);
      if (code) {
        BlankRowsFrom(destination, first + done, rowBytes);
        throw CBException(code);
      }
    }
    // The picture of a cancelled read is thrown away: the rows it did not
    // reach are left as they are, however many.
    if (cancelled)
      return ErrorResult(kErrCancelled);
  }
  // Every row is in by now. Finishing reads up to the end marker: a file
  // that lacks no more than that holds its whole picture, while data the
  // rows did not use up before it is what damage made of them.
  JpegErrorManager& errors = decompressor.errors;
  const bool endOfFile = errors.endOfFile;
  const bool lackedData = errors.lackedData;
  errors.extraneousData = false;
  ThrowIfFailed(decompressor.Run([&] { jpeg_finish_decompress(&d); }));
  // A file that ends where rows still want data is cut short; so is a
  // progressive one that ends before its end marker, its later scans lost.
  if (endOfFile && (lackedData || d.progressive_mode))
    NoteImageDamage(kDamageTruncated);
  else if (lackedData || errors.corruptData || errors.extraneousData)
    NoteImageDamage(kDamageCorrupt);
  return ErrorResult();
}

// The DCT scale for a thumbnail: the largest of 2, 4, 8 at which the image is
// still larger than the box (clamped to the image) in both directions, else 1.
unsigned ChooseThumbnailScale(long width, long height, long boxWidth, long boxHeight)
{
  const long fitWidth = std::min(width, boxWidth);
  const long fitHeight = std::min(height, boxHeight);
  long scale = 1;
  if (width > fitWidth) {
    while (height / scale > fitHeight) {
      scale *= 2;
      if (scale >= 16 || width / scale <= fitWidth)
        break;
    }
  }
  if (scale > 1)
    scale /= 2;
  return static_cast<unsigned>(scale);
}

// An EXIF thumbnail turned the other way than the main image belongs to a
// picture that was rotated after it was taken; it is not used. Square shapes
// fit either way.
bool OrientationsDiffer(const SIZE& main, const Image& thumbnail)
{
  if (main.cx <= 0 || main.cy <= 0 || thumbnail.GetWidth() <= 0 || thumbnail.GetHeight() <= 0)
    return false;
  const double a = static_cast<double>(main.cx) / main.cy;
  const double b = static_cast<double>(thumbnail.GetWidth()) / thumbnail.GetHeight();
  return (a < 1 && b > 1) || (a > 1 && b < 1);
}

int DecodeMainImageScaled(const std::string& path, Image& destination, SIZE& mainSize, int boxWidth, int boxHeight)
{
  const std::unique_ptr<std::FILE, FileCloser> file(OpenStdioForReading(path));
  if (!file)
    return kErrInvalidArgument;
  // The library's file source reads 4 KB at a time; the file's own buffer
  // turns that into fewer, larger reads.
  std::setvbuf(file.get(), nullptr, _IOFBF, JpegStreamManager::kBufferSize);
  JpegDecompressor decompressor;
  jpeg_decompress_struct& d = decompressor.object;
  int header = 0;
  ThrowIfFailed(decompressor.Run([&] {
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, file.get());
    header = jpeg_read_header(&d, TRUE);
  }));
  if (header != JPEG_HEADER_OK)
    return kErrInvalidArgument;
  mainSize.cx = static_cast<LONG>(d.image_width);
  mainSize.cy = static_cast<LONG>(d.image_height);

  d.scale_num = 1;
  d.scale_denom = ChooseThumbnailScale(d.image_width, d.image_height, boxWidth, boxHeight);
  d.dct_method = JDCT_IFAST;
  d.do_fancy_upsampling = FALSE;
  d.do_block_smoothing = FALSE;
  AskForImageByteOrder(d);
  ThrowIfFailed(decompressor.Run([&] {
    jpeg_calc_output_dimensions(&d);
    jpeg_start_decompress(&d);
  }));
  ProgressContext none;
  return static_cast<int>(DecodeRows(none, 0, decompressor, destination).GetCode());
}

} // namespace

void CmykToRgb(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k, std::uint8_t* r, std::uint8_t* g,
               std::uint8_t* b)
{
  constexpr float kByteScale = 0.003921569f;
  // The file stores inverted values: 255 means no ink.
  const float black = 1.0f - static_cast<float>(k) * kByteScale;
  const auto channel = [black](std::uint8_t value) {
    const float ink = 1.0f - static_cast<float>(value) * kByteScale;
    const float coverage = std::min(1.0f, black + ink * (1.0f - black));
    return static_cast<std::uint8_t>(static_cast<int>((1.0f - coverage) * 255.0f));
  };
  *r = channel(c);
  *g = channel(m);
  *b = channel(y);
}

void CmykRowToBgr(std::uint8_t* destination, const std::uint8_t* source, int count)
{
  for (int i = 0; i < count; ++i, destination += 3, source += 4)
    CmykToRgb(source[0], source[1], source[2], source[3], &destination[2], &destination[1], &destination[0]);
}

ErrorResult WriteJpegStream(ProgressContext* parent, ImageStream& stream, const Image& source,
                            const JpegOptions* options)
{
  // A copy that shares the source's pixels, so that views change nothing of
  // the caller's image.
  Image local(source);
  std::int32_t format = local.GetViewFormat();
  switch (format) {
  case PixelFormat::PremultipliedBgra32:
  case PixelFormat::IndexedAlpha16:
    // Seen as straight alpha, these are laid onto white like Bgra32.
    ThrowIfFailed(local.ViewAsFormat(PixelFormat::Bgra32, kViewReadOnly).GetCode());
    [[fallthrough]];
  case PixelFormat::GreyAlpha16:
  case PixelFormat::Bgra32:
    break;
  case PixelFormat::Indexed1:
  case PixelFormat::Indexed4:
  case PixelFormat::Indexed8:
    ThrowIfFailed(local.ViewAsFormat(PixelFormat::Bgr24, kViewReadOnly).GetCode());
    break;
  default:
    break;
  }
  const int width = local.GetWidth();
  const int height = local.GetHeight();
  // Alpha is laid onto white on the way out, strip by strip.
  Image strip;
  const std::int32_t viewed = local.GetViewFormat();
  if (viewed == PixelFormat::GreyAlpha16 || viewed == PixelFormat::Bgra32) {
    format = viewed == PixelFormat::GreyAlpha16 ? PixelFormat::Grey8 : PixelFormat::Bgr24;
    ThrowIfFailed(strip.CreateForOverwrite(width, std::min(height, kRowsPerCall), format).GetCode());
  }
  const int components = (strip.HasPixels() ? strip : local).GetBitsPerPixel() / 8;

  StreamWriteSession session(stream);
  JpegStreamManager manager(stream);
  JpegCompressor compressor;
  jpeg_compress_struct& c = compressor.object;
  ThrowIfFailed(compressor.Run([&] { jpeg_create_compress(&c); }));
  manager.AttachDestination(&c);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = components;
  // Colour rows go to the library in the image's B, G, R order: its extended
  // colour space converts them exactly as it would the same pixels as R, G, B.
  c.in_color_space = format == PixelFormat::Grey8 ? JCS_GRAYSCALE : JCS_EXT_BGR;
  ThrowIfFailed(compressor.Run([&] {
    jpeg_set_defaults(&c);
    if (options) {
      jpeg_set_quality(&c, options->quality, TRUE);
      if (options->optimize)
        c.optimize_coding = TRUE;
      if (options->progressive)
        jpeg_simple_progression(&c);
    }
    jpeg_start_compress(&c, TRUE);
  }));

  // An optimised or progressive file is coded in further passes over the
  // whole picture once its rows are in, which take about a third as long as
  // the rows: the position goes on moving through them.
  const bool morePasses = options && (options->optimize || options->progressive);
  const int passesSpan = morePasses ? height / 3 : 0;
  ProgressContext progress(parent);
  progress.SetRange(height + passesSpan);
  // Rows the view converts each take a buffer while locked, so those go one at
  // a time; rows seen as they are stored go several to a call.
  const int rowsPerCall = strip.HasPixels() || (local.GetViewFormat() == local.GetStorageFormat() &&
                                                local.GetViewChannel() == kNoChannelView)
                              ? kRowsPerCall
                              : 1;
  // Where the rows are read: the flattened strip's first rows, or the image's.
  Image& rowSource = strip.HasPixels() ? strip : local;
  JSAMPROW rows[kRowsPerCall];
  while (c.next_scanline < c.image_height) {
    const int first = static_cast<int>(c.next_scanline);
    int count = 0;
    bool cancelled = false;
    while (count < rowsPerCall && first + count < height) {
      if (progress.SetPosition(first + count)) {
        cancelled = true;
        break;
      }
      ++count;
    }
    const int top = strip.HasPixels() ? 0 : first;
    if (strip.HasPixels() && count > 0)
      FlattenRowsOntoWhite(strip, local, first, count);
    for (int i = 0; i < count; ++i)
      ThrowIfFailed(rowSource.LockRow(&rows[i], top + i, 0, -1).GetCode());
    const std::uint32_t code =
        count > 0 ? compressor.Run([&] { jpeg_write_scanlines(&c, rows, static_cast<JDIMENSION>(count)); }) : 0;
    for (int i = 0; i < count; ++i)
      rowSource.UnlockRow(top + i);
    ThrowIfFailed(code);
    if (cancelled)
      return ErrorResult(kErrCancelled); // the session drops what was written
  }
  // The passes after the first, that of the rows: seconds for a large
  // picture.
  JpegCancelCheck check(&progress);
  check.ReportPasses(height, height + passesSpan, 1, 0);
  check.Attach(reinterpret_cast<j_common_ptr>(&c));
  const std::uint32_t finished = compressor.Run([&] { jpeg_finish_compress(&c); });
  if (finished == kErrCancelled)
    return ErrorResult(kErrCancelled); // the session drops what was written
  ThrowIfFailed(finished);
  session.Close();
  return ErrorResult();
}

ErrorResult SaveJpegFile(ProgressContext* parent, const char* path, const Image& source, const JpegOptions* options)
{
  try {
    FileStream stream(path);
    return CommitWrite(stream, WriteJpegStream(parent, stream, source, options));
  } catch (const CBException& e) {
    return ErrorResult::FromException(e);
  }
}

ErrorResult ReadJpegStream(ProgressContext* parent, ImageStream& stream, Image& destination)
{
  StreamReadSession session(stream);
  JpegStreamManager manager(stream);
  JpegDecompressor decompressor;
  jpeg_decompress_struct& d = decompressor.object;
  ThrowIfFailed(decompressor.Run([&] { jpeg_create_decompress(&d); }));
  manager.AttachSource(&d);
  int header = 0;
  ThrowIfFailed(decompressor.Run([&] { header = jpeg_read_header(&d, TRUE); }));
  if (header != JPEG_HEADER_OK)
    return ErrorResult(kErrInvalidArgument);
  AskForImageByteOrder(d);
  // A file of several scans (a progressive one) is read whole here, before
  // its first row, which takes some nine tenths of the time: the position
  // moves through that reading, then through the rows.
  bool severalScans = false;
  ThrowIfFailed(decompressor.Run([&] { severalScans = jpeg_has_multiple_scans(&d) != FALSE; }));
  const int rowsFrom = severalScans ? 9 * static_cast<int>(d.image_height) : 0;
  ProgressContext progress(parent);
  progress.SetRange(rowsFrom + static_cast<int>(d.image_height));
  JpegCancelCheck check(&progress);
  check.ReportPasses(0, rowsFrom, 0, 1);
  check.Attach(reinterpret_cast<j_common_ptr>(&d));
  const std::uint32_t started = decompressor.Run([&] { jpeg_start_decompress(&d); });
  JpegCancelCheck::Detach(reinterpret_cast<j_common_ptr>(&d));
  if (started == kErrCancelled)
    return ErrorResult(kErrCancelled);
  ThrowIfFailed(started);
  return DecodeRows(progress, rowsFrom, decompressor, destination);
}

ErrorResult LoadJpegFile(ProgressContext* parent, const char* path, Image& destination)
{
  try {
    FileStream stream(path);
    return ReadJpegStream(parent, stream, destination);
  } catch (const CBException& e) {
    return ErrorResult::FromException(e);
  }
}

ErrorResult ReadJpegInfo(const std::string& path, ImageFileInfo& info)
{
  JDIMENSION width = 0;
  JDIMENSION height = 0;
  int components = 0;
  {
    FileStream stream(path.c_str());
    StreamReadSession session(stream);
    JpegStreamManager manager(stream);
    JpegDecompressor decompressor;
    jpeg_decompress_struct& d = decompressor.object;
    ThrowIfFailed(decompressor.Run([&] { jpeg_create_decompress(&d); }));
    manager.AttachSource(&d);
    ThrowIfFailed(decompressor.Run([&] { jpeg_read_header(&d, TRUE); }));
    width = d.image_width;
    height = d.image_height;
    components = d.num_components;
  }
  info.width = static_cast<std::int32_t>(width);
  info.height = static_cast<std::int32_t>(height);
  info.formatCode = kImageFormatJpeg;
  if (components == 1)
    info.pixelFormat = PixelFormat::Grey8;
  else if (components == 3 || components == 4)
    info.pixelFormat = PixelFormat::Bgr24;
  GetFileAttributeData(path.c_str(), &info.fileAttributes);
  info.sections.reset();
  return ErrorResult();
}

int LoadJpegThumbnail(const std::string& path, Image& destination, SIZE& mainSize,
                      std::unique_ptr<JpegSections>& sections, int boxWidth, int boxHeight)
{
  sections.reset();
  // Nothing that goes wrong with the EXIF thumbnail is reported: the main
  // image is decoded instead.
  try {
    {
      FileStream stream(path.c_str());
      stream.Open(kStreamRead);
      sections = std::make_unique<JpegSections>();
      ReadJpegSections(stream, *sections);
      stream.Close();
    }
    const ExifInfo& info = sections->GetInfo();
    if (info.isExif && info.thumbnailSize != 0) {
      mainSize.cx = info.width;
      mainSize.cy = info.height;
      ErrorResult decoded;
      {
        MemoryStream memory(kStreamWrite);
        memory.Write(info.thumbnail, info.thumbnailSize);
        memory.Seek(0, kSeekBegin);
        memory.Close();
        decoded = ReadJpegStream(nullptr, memory, destination);
      }
      if (Succeeded(decoded)) {
        if (OrientationsDiffer(mainSize, destination))
          throw CBException(kErrJpegThumbnailOrientation);
        return 0;
      }
    } else if (!info.isExif) {
      sections.reset();
    }
  } catch (const CBException&) {
    // The main image follows.
  }
  // What the thumbnail's decode noted is not the main image's.
  ClearImageDamage();
  return DecodeMainImageScaled(path, destination, mainSize, boxWidth, boxHeight);
}
