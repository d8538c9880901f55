#include "imaging/core/TiffFile.h"

#include "imaging/core/Color.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/pixel/QuarterTurn.h"

#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The state libtiff's client procedures work on. libtiff never sees a C++
// exception: stream failures are remembered here and turned into short
// transfers or refused seeks, which libtiff reports as its own errors.
struct StreamClient {
  ImageStream* stream = nullptr;
  bool writing = false;
  bool failed = false;     // a stream call threw
  bool abandon = false;    // the writer gave up: drop what was written
  bool closed = false;     // the close procedure has run
  bool deleteSelf = false; // made by OpenTiffOnStream, owned by the handle
};

void PrintLibraryMessage(const char* module, const char* format, va_list args)
{
  if (module)
    std::fprintf(stderr, "%s: ", module);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
}

void InstallMessageHandlers()
{
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(PrintLibraryMessage);
    TIFFSetWarningHandler(PrintLibraryMessage);
  });
}

tmsize_t TiffStreamRead(thandle_t handle, void* buffer, tmsize_t size)
{
  auto* client = static_cast<StreamClient*>(handle);
  if (size <= 0)
    return 0;
  try {
    return static_cast<tmsize_t>(client->stream->Read(buffer, static_cast<std::size_t>(size), false));
  } catch (...) {
    client->failed = true;
    return 0;
  }
}

tmsize_t TiffStreamWrite(thandle_t handle, void* buffer, tmsize_t size)
{
  auto* client = static_cast<StreamClient*>(handle);
  if (size < 0)
    return 0;
  try {
    client->stream->Write(buffer, static_cast<std::size_t>(size));
    return size;
  } catch (...) {
    client->failed = true;
    return 0;
  }
}

// libtiff's offsets are unsigned 64-bit; a target the stream cannot address
// (beyond the signed range) is refused rather than wrapped into a negative
// position.
toff_t TiffStreamSeek(thandle_t handle, toff_t offset, int whence)
{
  constexpr toff_t kRefused = static_cast<toff_t>(-1);
  auto* client = static_cast<StreamClient*>(handle);
  if (offset == kRefused)
    return kRefused;
  int origin = kSeekBegin;
  std::int64_t target = 0;
  if (whence == SEEK_SET) {
    if (offset > static_cast<toff_t>(std::numeric_limits<std::int64_t>::max()))
      return kRefused;
    target = static_cast<std::int64_t>(offset);
  } else if (whence == SEEK_CUR || whence == SEEK_END) {
    // Relative seeks arrive as signed offsets stored in the unsigned type.
    target = static_cast<std::int64_t>(offset);
    origin = whence == SEEK_CUR ? kSeekCurrent : kSeekEnd;
  } else {
    return kRefused;
  }
  try {
    const std::int64_t position = client->stream->Seek(target, origin);
    return position < 0 ? kRefused : static_cast<toff_t>(position);
  } catch (...) {
    client->failed = true;
    return kRefused;
  }
}

// A write that failed or was given up is dropped, so the user's file stays.
void CloseClientStream(StreamClient& client)
{
  if (client.closed)
    return;
  client.closed = true;
  try {
    if (client.writing && (client.failed || client.abandon))
      client.stream->Delete();
    else
      client.stream->Close();
  } catch (...) {
    client.failed = true;
  }
}

// libtiff's close procedure. Clients that live on the stack or in a session
// close through CloseClientStream, so only a heap client reaches the delete.
int TiffStreamClose(thandle_t handle)
{
  auto* client = static_cast<StreamClient*>(handle);
  CloseClientStream(*client);
  if (client->deleteSelf)
    delete client;
  return 0;
}

toff_t TiffStreamSize(thandle_t handle)
{
  auto* client = static_cast<StreamClient*>(handle);
  try {
    const std::int64_t size = client->stream->GetSize();
    return size < 0 ? 0 : static_cast<toff_t>(size);
  } catch (...) {
    client->failed = true;
    return 0;
  }
}

int TiffNoMap(thandle_t, void**, toff_t*)
{
  return 0;
}

void TiffNoUnmap(thandle_t, void*, toff_t) {}

// `allocationCap` bounds every single allocation libtiff makes for the handle
// (0: none), so that a file cannot make it ask for more than the read needs.
TIFF* OpenOnClient(StreamClient& client, const char* mode, std::uint64_t allocationCap = 0)
{
  InstallMessageHandlers();
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
  if (!options)
    return nullptr;
  if (allocationCap != 0)
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(std::min<std::uint64_t>(
                                                           allocationCap, std::numeric_limits<tmsize_t>::max())));
  return TIFFClientOpenExt("TIFF IMAGE", mode, &client, TiffStreamRead, TiffStreamWrite, TiffStreamSeek,
                           TiffStreamClose, TiffStreamSize, TiffNoMap, TiffNoUnmap, options.get());
}

// Room every cap leaves for the small things (tables, codec state, the read
// buffers that grow as compressed data arrives).
constexpr std::uint64_t kAllocationSlack = std::uint64_t{16} << 20;

// While the directory is read, libtiff allocates what the file's tags hold
// (strip arrays, profiles), which the file itself bounds. A stream that
// cannot tell its size leaves libtiff to fail on its own.
std::uint64_t DirectoryCap(ImageStream& stream)
{
  std::int64_t size = 0;
  try {
    size = stream.GetSize();
  } catch (const CBException&) {
    size = 0;
  }
  return kAllocationSlack + 8 * static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0));
}

// Owns an open handle and the stream's open state until the read ends, also
// when image storage throws on the way.
class ReadSession {
public:
  explicit ReadSession(ImageStream& stream) : stream_(stream)
  {
    client_.stream = &stream;
    stream.Open(kStreamRead);
  }
  ReadSession(const ReadSession&) = delete;
  ReadSession& operator=(const ReadSession&) = delete;
  ~ReadSession() { Close(); }

  bool Open(std::uint64_t allocationCap)
  {
    cap_ = allocationCap;
    return (tif_ = OpenOnClient(client_, "rb", allocationCap)) != nullptr;
  }
  // A cap is fixed when the handle opens: a larger one takes a new handle.
  bool Reopen(std::uint64_t allocationCap)
  {
    Close();
    client_ = StreamClient{};
    client_.stream = &stream_;
    stream_.Open(kStreamRead);
    return Open(allocationCap);
  }
  TIFF* Handle() const { return tif_; }
  std::uint64_t Cap() const { return cap_; }
  void Close()
  {
    if (tif_) {
      TIFFClose(tif_);
      tif_ = nullptr;
    }
    CloseClientStream(client_);
  }

private:
  ImageStream& stream_;
  StreamClient client_;
  TIFF* tif_ = nullptr;
  std::uint64_t cap_ = 0;
};

// The reader's failures: text that ends the read, "Cancelled" giving 100.
struct ReadFailure {
  const char* text;
};

[[noreturn]] void Fail(const char* text)
{
  throw ReadFailure{text};
}

void CheckCancel(ProgressContext& progress, int position)
{
  if (progress.SetPosition(position))
    Fail("Cancelled");
}

enum class Route { Rgba, Own, Lab };

struct Layout {
  std::uint32_t width = 0;
  std::uint32_t length = 0;
  std::uint16_t samples = 1;
  std::uint16_t bits = 1;
  std::uint32_t rowsPerStrip = 0;
  std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
};

// Only layouts whose rows map byte for byte (after the 16-bit reduction) onto
// a pixel format take the own route; everything else is left to libtiff's
// RGBA decoding, which refuses what it cannot read.
Route ChooseRoute(const Layout& file, std::int32_t* format)
{
  const bool contiguous = file.samples == 1 || file.planar == PLANARCONFIG_CONTIG;
  const bool unsignedSamples = file.sampleFormat == SAMPLEFORMAT_UINT;
  if (contiguous && unsignedSamples) {
    if (file.photometric == PHOTOMETRIC_MINISWHITE || file.photometric == PHOTOMETRIC_MINISBLACK) {
      if (file.samples == 1 && file.bits == 1)
        return *format = PixelFormat::Indexed1, Route::Own;
      if (file.samples == 1 && file.bits == 4)
        return *format = PixelFormat::Indexed4, Route::Own;
      if ((file.samples == 1 || file.samples == 2) && (file.bits == 8 || file.bits == 16))
        return *format = file.samples == 2 ? PixelFormat::GreyAlpha16 : PixelFormat::Grey8, Route::Own;
    } else if (file.photometric == PHOTOMETRIC_PALETTE && file.samples == 1) {
      if (file.bits == 1)
        return *format = PixelFormat::Indexed1, Route::Own;
      if (file.bits == 4)
        return *format = PixelFormat::Indexed4, Route::Own;
      if (file.bits == 8)
        return *format = PixelFormat::Indexed8, Route::Own;
    } else if (file.photometric == PHOTOMETRIC_CIELAB && file.bits == 8 && (file.samples == 3 || file.samples == 4)) {
      return *format = file.samples == 4 ? PixelFormat::Bgra32 : PixelFormat::Bgr24, Route::Lab;
    }
  }
  *format = file.samples >= 4 ? PixelFormat::Bgra32 : PixelFormat::Bgr24;
  return Route::Rgba;
}

// The sizes were checked by CheckDecodable.
void CreateDestination(Image& destination, const Layout& file, std::int32_t format)
{
  destination.Clear();
  const ErrorResult created =
      destination.Create(static_cast<int>(file.width), static_cast<int>(file.length), format, nullptr, nullptr, 0);
  if (created.IsNot(0) || !destination.HasPixels())
    Fail("Can't create image");
}

std::uint8_t* LockedRow(Image& image, int y)
{
  std::uint8_t* row = nullptr;
  const ErrorResult locked = image.LockRow(&row, y, 0, -1);
  if (locked.IsNot(0) || !row)
    throw CBException(locked.GetCode() ? locked.GetCode() : kErrInvalidArgument);
  return row;
}

// Colour premultiplied by alpha made straight again; a level the alpha
// cannot hold (a damaged file) stays at full.
std::uint8_t Straight(std::uint32_t colour, std::uint32_t alpha)
{
  if (alpha == 0)
    return 0;
  if (alpha == 255)
    return static_cast<std::uint8_t>(colour);
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (colour * 255 + alpha / 2) / alpha));
}

// Whether the file's first extra sample is alpha that its colours were
// premultiplied by. Nothing else says so: unassociated alpha, an unspecified
// extra sample and a fourth sample without the tag (what this program wrote
// before it declared its alpha) all hold straight colour.
bool AlphaIsAssociated(TIFF* tif)
{
  std::uint16_t count = 0;
  std::uint16_t* kinds = nullptr;
  return TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds) && count > 0 && kinds &&
         kinds[0] == EXTRASAMPLE_ASSOCALPHA;
}

void ReadRgba(TIFF* tif, const Layout& file, Image& destination, ProgressContext& progress)
{
  // libtiff would apply part of the orientation itself; the table at the
  // end applies all of it, so the decoder is told the rows are upright.
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  // The raster carries associated (and unspecified) alpha as stored, but
  // libtiff premultiplies unassociated alpha into it, which loses the colour
  // of faint pixels for good. Told that such alpha is associated, it hands
  // each sample over as stored; only colour that the file says is
  // premultiplied is made straight here.
  const bool associated = AlphaIsAssociated(tif);
  {
    std::uint16_t count = 0;
    std::uint16_t* kinds = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds) && count > 0 && kinds &&
        kinds[0] == EXTRASAMPLE_UNASSALPHA) {
      std::vector<std::uint16_t> told(kinds, kinds + count);
      told[0] = EXTRASAMPLE_ASSOCALPHA;
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, count, told.data());
    }
  }
  const std::uint64_t pixels = std::uint64_t{file.width} * file.length;
  if (pixels > std::numeric_limits<tmsize_t>::max() / 4)
    Fail("No space for raster buffer");
  std::unique_ptr<std::uint32_t, void (*)(void*)> raster(
      static_cast<std::uint32_t*>(_TIFFmalloc(static_cast<tmsize_t>(pixels * 4))), _TIFFfree);
  if (!raster)
    Fail("No space for raster buffer");
  if (!TIFFReadRGBAImage(tif, file.width, file.length, raster.get(), 1))
    Fail("Corrupted TIFF file!");
  const bool alpha = destination.GetViewFormat() == PixelFormat::Bgra32;
  const int length = static_cast<int>(file.length);
  progress.SetRange(length);
  for (int i = 0; i < length; ++i) {
    CheckCancel(progress, i);
    const int y = length - 1 - i;
    std::uint8_t* out = LockedRow(destination, y);
    const std::uint32_t* in = raster.get() + static_cast<std::size_t>(i) * file.width;
    for (std::uint32_t x = 0; x < file.width; ++x) {
      const std::uint32_t p = in[x];
      const std::uint32_t a = TIFFGetA(p);
      if (associated && alpha && a != 255) {
        // Our Bgra32 pixels are straight.
        *out++ = Straight(TIFFGetB(p), a);
        *out++ = Straight(TIFFGetG(p), a);
        *out++ = Straight(TIFFGetR(p), a);
        *out++ = static_cast<std::uint8_t>(a);
        continue;
      }
      *out++ = static_cast<std::uint8_t>(TIFFGetB(p));
      *out++ = static_cast<std::uint8_t>(TIFFGetG(p));
      *out++ = static_cast<std::uint8_t>(TIFFGetR(p));
      if (alpha)
        *out++ = static_cast<std::uint8_t>(a);
    }
    destination.UnlockRow(y);
  }
}

void SetOwnPalette(TIFF* tif, const Layout& file, Image& destination, std::int32_t format)
{
  if (!PixelFormat::IsIndexed(format))
    return;
  const int count = format == PixelFormat::Indexed1 ? 2 : format == PixelFormat::Indexed4 ? 16 : 256;
  RGBQUAD palette[256] = {};
  if (file.photometric == PHOTOMETRIC_PALETTE) {
    std::uint16_t* red = nullptr;
    std::uint16_t* green = nullptr;
    std::uint16_t* blue = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
      Fail("Unable to allocate TIFF palette");
    // libtiff holds 2^bits entries; count never exceeds that here.
    bool wide = false;
    for (int i = 0; i < count; ++i)
      wide = wide || red[i] > 255 || green[i] > 255 || blue[i] > 255;
    const auto scale = [wide](std::uint16_t v) { return static_cast<BYTE>(wide ? v * 255u / 65535u : v); };
    for (int i = 0; i < count; ++i)
      palette[i] = RGBQUAD{scale(blue[i]), scale(green[i]), scale(red[i]), 0};
  } else {
    const int step = 255 / (count - 1);
    const int invert = file.photometric == PHOTOMETRIC_MINISWHITE ? 255 : 0;
    for (int i = 0; i < count; ++i) {
      const auto level = static_cast<BYTE>((i * step) ^ invert);
      palette[i] = RGBQUAD{level, level, level, 0};
    }
  }
  destination.SetPalette(palette, count);
}

// CIELab (8 bits, a and b signed) to sRGB, D65 white.
Color LabToColor(const std::uint8_t* p, bool alpha)
{
  const double l = p[0] * 0.3921568627450981;
  const double a = static_cast<std::int8_t>(p[1]);
  const double b = static_cast<std::int8_t>(p[2]);
  const double fy = (l + 16.0) * 0.008620689655172414;
  const double y = fy * fy * fy;
  const double fx = a * 0.002 + fy;
  const double fz = fy - b * 0.005;
  const double x = fx * fx * fx * 0.95047;
  const double z = fz * fz * fz * 1.0883;
  const double rgb[3] = {
      3.240479 * x - 1.53715 * y - 0.498535 * z,
      -0.969256 * x + 1.875992 * y + 0.041556 * z,
      0.055648 * x - 0.204043 * y + 1.057311 * z,
  };
  int out[3];
  for (int i = 0; i < 3; ++i) {
    double v = rgb[i];
    v = v > 0.00304 ? 1.055 * std::pow(v, 0.41667) - 0.055 : 12.92 * v;
    const double scaled = std::trunc(v * 255.0);
    out[i] = scaled < 0.0 ? 0 : scaled > 255.0 ? 255 : static_cast<int>(scaled);
  }
  return Color(out[0], out[1], out[2], alpha ? p[3] : 255);
}

void ReadOwn(TIFF* tif, const Layout& file, Image& destination, std::int32_t format, Route route,
             ProgressContext& progress)
{
  SetOwnPalette(tif, file, destination, format);
  const std::size_t width = file.width;
  const std::size_t sampleCount = width * file.samples;
  const std::size_t rowBytes = (sampleCount * file.bits + 7) / 8;
  const bool tiled = TIFFIsTiled(tif) != 0;
  std::uint32_t tileWidth = 0;
  std::uint32_t band = file.rowsPerStrip;
  if (tiled) {
    if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &band) ||
        tileWidth == 0 || band == 0)
      Fail("ReadTiled: Corrupted TIFF file");
    band = std::min(band, file.length);
  }
  if (band == 0)
    Fail("Corrupted TIFF file");

  // The band buffer holds whole file rows; tiles are cut to it.
  const std::uint64_t bandBytes = std::uint64_t{rowBytes} * band;
  const tmsize_t tileBytes = tiled ? TIFFTileSize(tif) : 0;
  const tmsize_t tileRowBytes = tiled ? TIFFTileRowSize(tif) : 0;
  if (bandBytes > (std::uint64_t{1} << 31) || tileBytes < 0 || tileBytes > (tmsize_t{1} << 31) ||
      (tiled &&
       (tileRowBytes <= 0 || static_cast<std::uint64_t>(tileRowBytes) * band > static_cast<std::uint64_t>(tileBytes))))
    Fail("Can't allocate memory");
  std::vector<std::uint8_t> buffer;
  std::vector<std::uint8_t> tile;
  try {
    buffer.resize(static_cast<std::size_t>(bandBytes));
    tile.resize(static_cast<std::size_t>(tileBytes));
  } catch (const std::bad_alloc&) {
    Fail("Can't allocate memory");
  }

  const bool sixteen = file.bits == 16;
  const bool invertGrey = file.photometric == PHOTOMETRIC_MINISWHITE && !PixelFormat::IsIndexed(format);
  const bool straighten = format == PixelFormat::GreyAlpha16 && AlphaIsAssociated(tif);
  const std::size_t outBytes = sixteen ? sampleCount : rowBytes;
  const int length = static_cast<int>(file.length);
  progress.SetRange(length);
  for (std::uint32_t start = 0; start < file.length; start += band) {
    const std::uint32_t rows = std::min(band, file.length - start);
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
    if (tiled) {
      for (std::uint32_t x = 0, column = 0; x < file.width; x += tileWidth, ++column) {
        if (TIFFReadTile(tif, tile.data(), x, start, 0, 0) < 0)
          Fail("ReadTiled: Corrupted TIFF file");
        const std::size_t offset = static_cast<std::size_t>(column) * static_cast<std::size_t>(tileRowBytes);
        if (offset >= rowBytes)
          break;
        const std::size_t bytes = std::min(static_cast<std::size_t>(tileRowBytes), rowBytes - offset);
        CopyTileRows(buffer.data() + offset, tile.data(), static_cast<int>(rows), bytes, rowBytes - bytes,
                     static_cast<std::size_t>(tileRowBytes) - bytes);
      }
    } else {
      const tstrip_t strip = TIFFComputeStrip(tif, start, 0);
      if (TIFFReadEncodedStrip(tif, strip, buffer.data(), static_cast<tmsize_t>(rowBytes * rows)) < 0)
        Fail("Corrupted TIFF file");
    }
    for (int i = static_cast<int>(rows) - 1; i >= 0; --i) {
      const int y = static_cast<int>(start) + i;
      CheckCancel(progress, y);
      std::uint8_t* in = buffer.data() + static_cast<std::size_t>(i) * rowBytes;
      if (sixteen) {
        // libtiff hands 16-bit samples over in host order; keep each one's
        // high byte, for every sample of the row.
        for (std::size_t s = 0; s < sampleCount; ++s) {
          std::uint16_t v;
          std::memcpy(&v, in + 2 * s, 2);
          in[s] = static_cast<std::uint8_t>(v >> 8);
        }
      }
      if (route == Route::Lab) {
        const bool alpha = file.samples == 4;
        for (std::size_t x = 0; x < width; ++x) {
          const Color color = LabToColor(in + x * file.samples, alpha);
          if (const std::uint32_t code = destination.SetPixel(static_cast<int>(x), y, &color).GetCode())
            throw CBException(code);
        }
        continue;
      }
      std::uint8_t* out = LockedRow(destination, y);
      std::memcpy(out, in, outBytes);
      if (invertGrey)
        for (std::size_t s = 0; s < sampleCount; s += file.samples)
          out[s] = static_cast<std::uint8_t>(255 - out[s]);
      if (straighten)
        for (std::size_t s = 0; s < sampleCount; s += 2)
          out[s] = Straight(out[s], out[s + 1]);
      destination.UnlockRow(y);
    }
  }
}

// Orientations 2 to 8 as one exact turn or mirror each, as seen on screen.
void Orient(Image& destination, std::uint16_t orientation, ProgressContext& progress)
{
  QuarterTurnOperation turn(0, 0, 1, 0, 0, 1);
  switch (orientation) {
  case ORIENTATION_TOPRIGHT:
    turn.SetFlipHorizontal();
    break;
  case ORIENTATION_BOTRIGHT:
    turn.SetAngle(180);
    break;
  case ORIENTATION_BOTLEFT:
    turn.SetFlipVertical();
    break;
  case ORIENTATION_LEFTTOP:
    turn.SetMatrix(0, 0, 0, 1, 1, 0);
    break;
  case ORIENTATION_RIGHTTOP:
    turn.SetAngleReversed(90);
    break;
  case ORIENTATION_RIGHTBOT:
    turn.SetMatrix(1, 1, 0, -1, -1, 0);
    break;
  case ORIENTATION_LEFTBOT:
    turn.SetAngle(90);
    break;
  default:
    return;
  }
  turn.SetProgress(&progress);
  Image turned;
  const ErrorResult result = turn.Run(turned, destination);
  const std::uint32_t code = result.GetCode();
  if (code == kErrCancelled)
    Fail("Cancelled");
  if (code != 0)
    throw CBException(code);
  destination.TakeOver(turned);
}

Layout ReadLayout(TIFF* tif)
{
  Layout file;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &file.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &file.length);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &file.samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &file.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &file.rowsPerStrip);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &file.photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &file.orientation);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &file.planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &file.sampleFormat);
  return file;
}

// The most one allocation of the pixel read may take: the decoded picture at
// up to four 16-bit samples a pixel (the RGBA raster takes half of that), so
// that even a file stored as one strip decodes, and no more.
std::uint64_t PixelCap(const Layout& file)
{
  return kAllocationSlack + 8 * std::uint64_t{file.width} * file.length;
}

void CheckDecodable(TIFF* tif, const Layout& file, Route route, std::uint64_t cap)
{
  if (file.width == 0 || file.length == 0 || file.width > 0x7FFFFFFF || file.length > 0x7FFFFFFF)
    Fail("Can't create image");
  if (route == Route::Rgba) {
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message))
      Fail("Corrupted TIFF file!");
  }
  // libtiff's 64-bit sizes allocate nothing; 0 means the size overflowed.
  const std::uint64_t unit = TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
  if (unit == 0 || unit > cap)
    Fail("Can't allocate memory");
}

bool EqualsIgnoringCase(const char* a, const char* b)
{
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

} // namespace

TIFF* OpenTiffOnStream(ImageStream& stream, const char* mode)
{
  auto* client = new StreamClient;
  client->stream = &stream;
  client->writing = mode && mode[0] == 'w';
  client->deleteSelf = true;
  TIFF* tif = OpenOnClient(*client, mode);
  if (!tif)
    delete client;
  return tif;
}

void CopyTileRows(std::uint8_t* destination, const std::uint8_t* source, int rows, std::size_t bytes,
                  std::size_t destinationSkip, std::size_t sourceSkip)
{
  for (int i = 0; i < rows; ++i) {
    std::memcpy(destination, source, bytes);
    destination += bytes + destinationSkip;
    source += bytes + sourceSkip;
  }
}

ErrorResult ReadTiffStream(ProgressContext* parent, ImageStream& stream, Image& destination)
{
  ReadSession session(stream);
  ProgressContext progress(parent);
  try {
    if (!session.Open(DirectoryCap(stream)))
      Fail("Error opening TIFF file");
    TIFF* tif = session.Handle();
    if (!TIFFSetDirectory(tif, 0))
      Fail("Error: page not present in TIFF file");

    Layout file = ReadLayout(tif);
    const bool oriented = file.orientation >= ORIENTATION_TOPRIGHT && file.orientation <= ORIENTATION_LEFTBOT;
    if (oriented)
      progress.SetStepCount(2);
    if (file.rowsPerStrip > file.length)
      file.rowsPerStrip = file.length;

    std::int32_t format = PixelFormat::None;
    const Route route = ChooseRoute(file, &format);
    // Whatever the file declares, nothing large is made before it is known
    // that libtiff can decode the layout and that no strip or tile of it
    // needs more than the picture's own pixels.
    const std::uint64_t cap = std::max(PixelCap(file), session.Cap());
    CheckDecodable(tif, file, route, cap);
    if (cap > session.Cap()) {
      if (!session.Reopen(cap))
        Fail("Error opening TIFF file");
      tif = session.Handle();
      if (!TIFFSetDirectory(tif, 0))
        Fail("Error: page not present in TIFF file");
    }

    // CIELab pixels go in through SetPixel; the image has its final format
    // from the start.
    CreateDestination(destination, file, format);
    if (route == Route::Rgba)
      ReadRgba(tif, file, destination, progress);
    else
      ReadOwn(tif, file, destination, format, route, progress);

    if (oriented) {
      progress.NextStep();
      Orient(destination, file.orientation, progress);
    }
  } catch (const ReadFailure& failure) {
    session.Close();
    return ErrorResult(EqualsIgnoringCase(failure.text, "Cancelled") ? kErrCancelled : kErrTiffRead);
  }
  session.Close();
  return ErrorResult(kErrSuccess);
}

ErrorResult LoadTiffFile(ProgressContext* parent, const char* path, Image& destination)
{
  FileStream stream(path);
  return ReadTiffStream(parent, stream, destination);
}

namespace {

struct WriteLayout {
  std::uint16_t samples;
  std::uint16_t bits;
  std::uint16_t photometric;
  bool colorMap;
};

bool IsEntry(const RGBQUAD& entry, BYTE level)
{
  return entry.rgbRed == level && entry.rgbGreen == level && entry.rgbBlue == level;
}

// Bilevel images say which of their two entries is white; any other pair of
// colours is kept as a palette.
WriteLayout LayoutFor(const Image& source, std::int32_t format)
{
  const int bpp = PixelFormat::GetBitsPerPixel(format);
  WriteLayout layout{};
  layout.samples = static_cast<std::uint16_t>(bpp < 8 ? 1 : bpp / 8);
  layout.bits = static_cast<std::uint16_t>(bpp / layout.samples);
  switch (format) {
  case PixelFormat::Grey8:
  case PixelFormat::GreyAlpha16:
    layout.photometric = PHOTOMETRIC_MINISBLACK;
    break;
  case PixelFormat::Bgr24:
  case PixelFormat::Bgra32:
    layout.photometric = PHOTOMETRIC_RGB;
    break;
  case PixelFormat::Indexed1: {
    const RGBQUAD* palette = source.GetPalette();
    const int count = source.GetPaletteCount();
    RGBQUAD first{0, 0, 0, 0};
    RGBQUAD second{0, 0, 0, 0};
    if (palette && count > 0)
      first = palette[0];
    if (palette && count > 1)
      second = palette[1];
    if (IsEntry(first, 0) && IsEntry(second, 255)) {
      layout.photometric = PHOTOMETRIC_MINISBLACK;
    } else if (IsEntry(first, 255) && IsEntry(second, 0)) {
      layout.photometric = PHOTOMETRIC_MINISWHITE;
    } else {
      layout.photometric = PHOTOMETRIC_PALETTE;
      layout.colorMap = true;
    }
    break;
  }
  default:
    layout.photometric = PHOTOMETRIC_PALETTE;
    layout.colorMap = true;
    break;
  }
  return layout;
}

std::uint16_t DefaultCompression(int bitsPerPixel)
{
  switch (bitsPerPixel) {
  case 1:
    return COMPRESSION_CCITTFAX4;
  case 4:
  case 8:
  case 16:
  case 24:
  case 32:
    return COMPRESSION_LZW;
  default:
    return COMPRESSION_NONE;
  }
}

} // namespace

int WriteTiffImage(ProgressContext* parent, TIFF* tif, Image& source, const TiffOptions* options)
{
  const std::int32_t format = source.GetViewFormat();
  if (!source.HasPixels() || format == PixelFormat::PremultipliedBgra32 || format == PixelFormat::IndexedAlpha16 ||
      PixelFormat::GetBitsPerPixel(format) <= 0)
    return kErrInvalidArgument;
  const int bpp = PixelFormat::GetBitsPerPixel(format);
  const WriteLayout layout = LayoutFor(source, format);
  const int width = source.GetWidth();
  const int height = source.GetHeight();

  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bits);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.photometric);
  if (PixelFormat::HasAlpha(format)) {
    // The last sample is declared straight alpha, so that other readers
    // neither drop it nor take the colours for premultiplied ones. Files
    // written before without the tag hold the same samples and read the same.
    const std::uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, std::uint16_t{1}, &alpha);
  }
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  std::uint32_t rowsPerStrip = TIFFDefaultStripSize(tif, 0);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, 0.0);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, 0.0);
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
  if (layout.colorMap) {
    std::vector<std::uint16_t> red(256, 0), green(256, 0), blue(256, 0);
    const RGBQUAD* palette = source.GetPalette();
    const int count = palette ? std::min(source.GetPaletteCount(), 256) : 0;
    for (int i = 0; i < count; ++i) {
      red[i] = static_cast<std::uint16_t>(palette[i].rgbRed * 257);
      green[i] = static_cast<std::uint16_t>(palette[i].rgbGreen * 257);
      blue[i] = static_cast<std::uint16_t>(palette[i].rgbBlue * 257);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
  }
  const std::uint16_t compression = options ? options->compression : DefaultCompression(bpp);
  const int quality = options ? options->quality : 85;
  if (!TIFFSetField(tif, TIFFTAG_COMPRESSION, compression))
    return kErrFileWrite;
  if (compression == COMPRESSION_LZW && bpp >= 8) {
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  } else if (compression == COMPRESSION_JPEG) {
    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, quality);
    rowsPerStrip = (rowsPerStrip + 7) / 8 * 8;
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  }

  ProgressContext progress(parent);
  progress.SetRange(height);
  // libtiff's encoders (the predictor among them) work in the row they are
  // given, so every row goes out from a copy and the image stays as it was.
  const bool swap = format == PixelFormat::Bgr24 || format == PixelFormat::Bgra32;
  const std::size_t step = format == PixelFormat::Bgra32 ? 4 : 3;
  const std::size_t rowBytes = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bpp) + 7) / 8;
  std::vector<std::uint8_t> out(rowBytes);
  for (int y = 0; y < height; ++y) {
    if (progress.SetPosition(y))
      return kErrCancelled;
    const std::uint8_t* row = LockedRow(source, y);
    if (swap) {
      for (std::size_t i = 0; i < rowBytes; i += step) {
        out[i] = row[i + 2];
        out[i + 1] = row[i + 1];
        out[i + 2] = row[i];
        if (step == 4)
          out[i + 3] = row[i + 3];
      }
    } else {
      std::memcpy(out.data(), row, rowBytes);
    }
    const int written = TIFFWriteScanline(tif, out.data(), static_cast<std::uint32_t>(y), 0);
    source.UnlockRow(y);
    if (written < 0)
      return kErrFileWrite;
  }
  return kErrSuccess;
}

ErrorResult WriteTiffStream(ProgressContext* parent, ImageStream& stream, Image& source, const TiffOptions* options)
{
  const std::int32_t format = source.GetViewFormat();
  if (!source.HasPixels() || format == PixelFormat::PremultipliedBgra32 || format == PixelFormat::IndexedAlpha16 ||
      PixelFormat::GetBitsPerPixel(format) <= 0)
    return ErrorResult(kErrInvalidArgument);
  stream.Open(kStreamWrite);
  StreamClient client;
  client.stream = &stream;
  client.writing = true;
  TIFF* tif = OpenOnClient(client, "wb");
  if (!tif) {
    client.abandon = true;
    CloseClientStream(client);
    return ErrorResult(kErrFileWrite);
  }
  int code = kErrSuccess;
  try {
    code = WriteTiffImage(parent, tif, source, options);
  } catch (...) {
    client.abandon = true;
    TIFFClose(tif);
    throw;
  }
  // The directory goes out with the flush; its failure is a failed write too.
  if (code == kErrSuccess && (!TIFFFlush(tif) || client.failed))
    code = kErrFileWrite;
  client.abandon = code != kErrSuccess;
  TIFFClose(tif);
  if (code == kErrSuccess && client.failed)
    code = kErrFileWrite;
  return ErrorResult(static_cast<std::uint32_t>(code));
}

ErrorResult SaveTiffFile(ProgressContext* parent, const char* path, Image& source, const TiffOptions* options)
{
  FileStream stream(path);
  return CommitWrite(stream, WriteTiffStream(parent, stream, source, options));
}
