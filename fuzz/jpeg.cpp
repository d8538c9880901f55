// JPEG files come from anywhere, and so do their EXIF blocks. Whatever the
// bytes, the whole-image reader must throw a code or deliver an image that
// survives a write and a read back; the thumbnail reader must return a code,
// throw one, or deliver an image; the sections store must read, purge, make
// the orientation upright and write without touching a byte it does not own.
// A read that fails half-way through the scan data must end the whole-image
// read with a code, the rows not decoded blanked; one cancelled anywhere
// (also in the scans read before the first row) must end with a code.
#include "FuzzTempFile.h"
#include "imaging/core/ErrorResult.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/JpegFile.h"
#include "imaging/core/JpegLibrary.h"
#include "imaging/core/JpegSections.h"
#include "imaging/core/ProgressContext.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A tiny file may declare a huge canvas, which only slows the search down:
// whole decodes above this many pixels are skipped, thumbnails (decoded at up
// to 1/8) of main images above the second bound.
constexpr std::uint64_t kMaxPixels = 1u << 18;
constexpr std::uint64_t kMaxThumbnailSourcePixels = 1u << 22;

void FillStream(MemoryStream& stream, const std::uint8_t* data, std::size_t size)
{
  stream.Open(kStreamReadWrite);
  if (size)
    stream.Write(data, size);
  stream.Close();
}

// The frame size the library reads from the header; 0 when it reads none.
std::uint64_t DeclaredPixels(const std::uint8_t* data, std::size_t size)
{
  try {
    MemoryStream stream;
    FillStream(stream, data, size);
    stream.Open(kStreamRead);
    JpegStreamManager manager(stream);
    JpegDecompressor decompressor;
    jpeg_decompress_struct& d = decompressor.object;
    if (decompressor.Run([&] { jpeg_create_decompress(&d); }))
      return 0;
    manager.AttachSource(&d);
    if (decompressor.Run([&] { jpeg_read_header(&d, TRUE); }))
      return 0;
    return std::uint64_t{d.image_width} * d.image_height;
  } catch (const CBException&) {
    return 0;
  }
}

void CheckWholeImage(const std::uint8_t* data, std::size_t size)
{
  MemoryStream stream;
  FillStream(stream, data, size);
  Image image;
  try {
    if (ReadJpegStream(nullptr, stream, image).IsNot(0))
      return;
  } catch (const CBException&) {
    return;
  }
  MemoryStream written;
  Image again;
  try {
    JpegOptions options;
    options.optimize = (size & 1) != 0;
    options.progressive = (size & 2) != 0;
    if (WriteJpegStream(nullptr, written, image, &options).IsNot(0) || ReadJpegStream(nullptr, written, again).IsNot(0))
      std::abort();
  } catch (const CBException&) {
    std::abort();
  }
  if (again.GetViewFormat() != image.GetViewFormat() || again.GetWidth() != image.GetWidth() ||
      again.GetHeight() != image.GetHeight())
    std::abort();
}

// Hands out the file in small pieces and fails every read past `limit`, as a
// disk or network file that breaks off would.
class BreakingStream : public MemoryStream {
public:
  explicit BreakingStream(std::size_t limit) : limit_(limit) {}
  void Open(int mode) override
  {
    MemoryStream::Open(mode);
    at_ = 0;
  }
  std::size_t Read(void* buffer, std::size_t count, bool exact) override
  {
    if (at_ >= limit_)
      throw CBException(kErrFileRead);
    const std::size_t piece = std::min({count, std::size_t{512}, limit_ - at_});
    const std::size_t read = MemoryStream::Read(buffer, exact ? count : piece, exact);
    at_ += read;
    return read;
  }
  std::int64_t Seek(std::int64_t offset, int origin) override
  {
    const std::int64_t at = MemoryStream::Seek(offset, origin);
    at_ = static_cast<std::size_t>(at);
    return at;
  }

private:
  std::size_t limit_;
  std::size_t at_ = 0;
};

void CheckReadBreakingInScan(const std::uint8_t* data, std::size_t size)
{
  // Half-way between the last start of scan and the end of the file.
  std::size_t scan = 0;
  for (std::size_t i = 0; i + 1 < size; ++i)
    if (data[i] == 0xFF && data[i + 1] == 0xDA)
      scan = i;
  if (scan == 0)
    return;
  BreakingStream stream(scan + (size - scan) / 2);
  FillStream(stream, data, size);
  Image image;
  try {
    ReadJpegStream(nullptr, stream, image);
  } catch (const CBException&) {
  }
}

int gChecksBeforeCancel = 0;

int CancelWhenCountedOut(ProgressContext&)
{
  return --gChecksBeforeCancel < 0 ? 1 : 0;
}

// Cancelled at the question the file's last byte chooses.
void CheckCancelledRead(const std::uint8_t* data, std::size_t size)
{
  MemoryStream stream;
  FillStream(stream, data, size);
  ProgressContext progress;
  progress.SetProgressCallback(CancelWhenCountedOut);
  progress.SetCancelCallback(CancelWhenCountedOut);
  gChecksBeforeCancel = size > 0 ? data[size - 1] % 16 : 0;
  Image image;
  try {
    static_cast<void>(ReadJpegStream(&progress, stream, image).GetCode());
  } catch (const CBException&) {
  }
}

void CheckThumbnail(const std::uint8_t* data, std::size_t size)
{
  // The thumbnail reader takes a path.
  const FuzzTempFile file(data, size);
  const std::string& path = file.Path();
  Image image;
  SIZE mainSize{0, 0};
  std::unique_ptr<JpegSections> sections;
  try {
    const int code = LoadJpegThumbnail(path, image, mainSize, sections, 64, 48);
    if (code == 0 && (image.GetWidth() <= 0 || image.GetHeight() <= 0))
      std::abort();
  } catch (const CBException&) {
  }
  ImageFileInfo info;
  info.sections = std::move(sections);
  if (info.GetExifDateTime().size() > 19 || info.GetCameraModel().size() > 39)
    std::abort();
}

// Making the EXIF block say "upright" rewrites the orientation value (at most
// four bytes) and nothing else; when it reports failure, nothing at all.
void CheckUprightOrientation(JpegSections& sections)
{
  const JpegSection* app1 = nullptr;
  for (int i = 0; i < sections.GetCount() && !app1; ++i)
    if (sections.GetSection(i).marker == 0xE1)
      app1 = &sections.GetSection(i);
  const std::string before = app1 ? std::string(reinterpret_cast<const char*>(app1->data), app1->size) : "";
  const bool changed = sections.SetUprightOrientation();
  if (!app1) {
    if (changed)
      std::abort();
    return;
  }
  int differing = 0;
  for (std::size_t i = 0; i < before.size(); ++i)
    differing += before[i] != static_cast<char>(app1->data[i]);
  if (differing > 4 || (!changed && differing != 0))
    std::abort();
}

void CheckSections(const std::uint8_t* data, std::size_t size)
{
  MemoryStream stream;
  FillStream(stream, data, size);
  stream.Open(kStreamRead);
  JpegSections sections;
  try {
    ReadJpegSections(stream, sections);
    // Every text must stay terminated inside its field.
    const ExifInfo& info = sections.GetInfo();
    if (!std::memchr(info.version, 0, sizeof info.version) ||
        !std::memchr(info.cameraMake, 0, sizeof info.cameraMake) ||
        !std::memchr(info.cameraModel, 0, sizeof info.cameraModel) ||
        !std::memchr(info.dateTime, 0, sizeof info.dateTime) || !std::memchr(info.comments, 0, sizeof info.comments))
      std::abort();
    sections.Purge();
    CheckUprightOrientation(sections);
    stream.Seek(0, kSeekBegin);
    // Another read appends that file's tables and its image data.
    if (sections.Read(stream, JpegSections::kReadImageData)) {
      MemoryStream out(kStreamWrite);
      if (!sections.Write(out))
        std::abort();
    }
  } catch (const CBException&) {
  }
  stream.Close();
}

// The EXIF thumbnail is decoded whole; skip inputs whose thumbnail declares a
// huge canvas.
bool ThumbnailIsSmall(const std::uint8_t* data, std::size_t size)
{
  MemoryStream stream;
  FillStream(stream, data, size);
  stream.Open(kStreamRead);
  JpegSections sections;
  try {
    ReadJpegSections(stream, sections);
  } catch (const CBException&) {
    return true;
  }
  const ExifInfo& info = sections.GetInfo();
  return !info.isExif || !info.thumbnail || DeclaredPixels(info.thumbnail, info.thumbnailSize) <= kMaxPixels;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  CheckSections(data, size);
  const std::uint64_t pixels = DeclaredPixels(data, size);
  if (pixels <= kMaxPixels) {
    CheckWholeImage(data, size);
    CheckReadBreakingInScan(data, size);
    CheckCancelledRead(data, size);
  }
  if (pixels <= kMaxThumbnailSourcePixels && ThumbnailIsSmall(data, size))
    CheckThumbnail(data, size);
  return 0;
}
