/*
 * Loads pictures from files and from the program's resources into an Image. The two dispatchers,
 * LoadImageFile and LoadImageThumbnail, sniff the content, refuse formats without a reader, clear
 * the thread's damage note, run the reader, fill the caller's record and, last of all, flatten
 * alpha if asked. The thumbnail path decodes into an image of its own and resamples that into the
 * target. Refusal and damage notes are kept per thread beside the returned codes, so they must be
 * read on the thread that did the loading. The PNG loaders turn a CBException into a result,
 * whereas the dispatchers let it through.
 */
#include "imaging/core/ImageFile.h"

#include "imaging/core/BmpFile.h"
#include "imaging/core/Color.h"
#include "imaging/core/FormatSniffer.h"
#include "imaging/core/GifFile.h"
#include "imaging/core/Image.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/JpegFile.h"
#include "imaging/core/JpegSections.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/PngFile.h"
#include "imaging/core/SharedGlobalHandle.h"
#include "imaging/core/TiffFile.h"
#include "imaging/pixel/ImageOperation.h"
#include "imaging/pixel/LayerBlend.h"
#include "imaging/pixel/Resize.h"
#include "platform/base/GlobalMemory.h"
#include "platform/base/ResourceTable.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The sniffer's result is deliberately left unexamined: a file that cannot be
// opened or is too short to identify leaves the loaders as a thrown failure.
ImageFormatCode SniffOrThrow(const std::string& path)
{
  ImageFormatCode format = kImageFormatUnknown;
  // The discarded result dies at the end of this statement, and that is where a failure throws;
  // the return below is reached only after a successful sniff.
  SniffImageFormat(path.c_str(), &format);
  return format;
}

// Must list the same formats as ReadWholeImage: one accepted only here would clear the damage note
// and set the record's format code, then fail with 101 without any reader having run.
bool HasReader(ImageFormatCode format)
{
  switch (format) {
  case kImageFormatBmp:
  case kImageFormatGif:
  case kImageFormatJpeg:
  case kImageFormatPng:
  case kImageFormatTiff:
    return true;
  default:
    return false;
  }
}

// The whole-image reader of a format that HasReader accepts, as a code.
int ReadWholeImage(ImageFormatCode format, ProgressContext* progress, const char* path, Image& target)
{
  switch (format) {
  case kImageFormatBmp:
    return static_cast<int>(LoadBmpFile(progress, path, target).GetCode());
  case kImageFormatGif:
    return static_cast<int>(LoadGifFile(progress, path, target).GetCode());
  case kImageFormatJpeg:
    return static_cast<int>(LoadJpegFile(progress, path, target).GetCode());
  case kImageFormatPng:
    return static_cast<int>(LoadPngFile(progress, path, target).GetCode());
  case kImageFormatTiff:
    return static_cast<int>(LoadTiffFile(progress, path, target).GetCode());
  default:
    return 101;
  }
}

bool HasFlattenableAlpha(std::int32_t format)
{
  return format == PixelFormat::GreyAlpha16 || format == PixelFormat::Bgra32;
}

// Composites `image` (GreyAlpha16 or Bgra32) over the background and leaves
// it as Grey8 or Bgr24. Failures of creation or of the view are thrown.
void FlattenOntoBackground(Image& image, COLORREF background)
{
  const Color color(background);
  LayerBlend blend(kBlendNormal);
  blend.opacity = 255;

  const std::int32_t sourceFormat = image.GetViewFormat();
  // The flat image keeps the colour model of its source, grey staying grey, and loses only the
  // alpha channel.
  const std::int32_t flatFormat = sourceFormat == PixelFormat::GreyAlpha16 ? PixelFormat::Grey8 : PixelFormat::Bgr24;
  Image flat;
  flat.Create(image.GetWidth(), image.GetHeight(), flatFormat, &color, nullptr, 0);
  // Both sides of the blend in the alpha layout; the view's rows are
  // converted back into the opaque storage when it is dropped.
  flat.ViewAsFormat(sourceFormat, kViewReadWrite);
  ApplyRowOperation(blend, flat, image, nullptr, nullptr, nullptr);
  // Has to happen before TakeOver, so that `image` ends up showing the opaque storage format and
  // not the alpha view used for blending.
  flat.ViewAsFormat(flat.GetStorageFormat(), kViewReadWrite);
  image.TakeOver(flat);
}

// The thumbnail size for an image of w x h in a box of bw x bh: never larger
// than the image, aspect kept. Extreme ratios (1000 x 5 in 100 x 100) would
// truncate a side to 0, and no image can be made that small.
SIZE FitIntoBox(int w, int h, int bw, int bh)
{
  if (w <= bw && h <= bh)
    return SIZE{w, h};
  const double dw = w;
  const double dh = h;
  const double dbw = bw;
  const double dbh = bh;
  int fittedWidth;
  int fittedHeight;
  // The side that exceeds the box by the larger factor takes the box's length, and the other
  // follows from the aspect. For 400 x 200 in 100 x 100 the factors are 4 and 2, so the width is
  // 100 and the height 100 / 2 = 50.
  if (dh / dbh < dw / dbw) {
    fittedWidth = bw;
    fittedHeight = static_cast<int>(dbw / (dw / dh));
  } else {
    fittedHeight = bh;
    fittedWidth = static_cast<int>(dbh / (dh / dw));
  }
  return SIZE{std::max(fittedWidth, 1), std::max(fittedHeight, 1)};
}

} // namespace

namespace {
// Neither dispatcher resets this, unlike the damage note, so an old refusal survives a later
// successful load until someone sets kRefusalNone.
thread_local int tLastImageRefusal = kRefusalNone;
} // namespace

int GetLastImageRefusal()
{
  return tLastImageRefusal;
}

void SetLastImageRefusal(int refusal)
{
  tLastImageRefusal = refusal;
}

namespace {
thread_local int tLastImageDamage = kDamageNone;
} // namespace

int GetLastImageDamage()
{
  return tLastImageDamage;
}

void ClearImageDamage()
{
  tLastImageDamage = kDamageNone;
}

void NoteImageDamage(int damage)
{
  // Keeps the highest value noted since the last clear: kDamageTruncated followed by
  // kDamageCorrupt stays 2.
  if (damage > tLastImageDamage)
    tLastImageDamage = damage;
}

int LoadImageFile(ProgressContext* progress, std::string path, Image& target, ImageFileInfo* info, bool flatten,
                  COLORREF background)
{
  const ImageFormatCode format = SniffOrThrow(path);
  if (!HasReader(format))
    return 101;
  // Cleared only once a reader is certain to run; a file refused above leaves the note of the
  // previous read in place.
  ClearImageDamage();
  const int code = ReadWholeImage(format, progress, path.c_str(), target);
  if (info)
    info->formatCode = format;
  if (code != 0)
    return code;

  // Filled before flattening, so a Bgra32 file is recorded as Bgra32 even when the caller receives
  // Bgr24.
  if (info) {
    info->width = target.GetWidth();
    info->height = target.GetHeight();
    info->pixelFormat = target.GetViewFormat();
    info->damage = GetLastImageDamage();
    GetFileAttributeData(path.c_str(), &info->fileAttributes);
  }
  if (flatten && HasFlattenableAlpha(target.GetViewFormat()))
    FlattenOntoBackground(target, background);
  return 0;
}

int LoadImageThumbnail(std::string path, Image& target, int boxWidth, int boxHeight, ImageFileInfo* info, bool flatten,
                       COLORREF background)
{
  const ImageFormatCode format = SniffOrThrow(path);
  if (!HasReader(format))
    return 101;

  // Decoding goes here and not into `target`, which therefore stays untouched when the sniffing or
  // the reader fails.
  Image loaded;
  SIZE mainSize{0, 0};
  std::unique_ptr<JpegSections> sections;
  int code;
  ClearImageDamage();
  if (format == kImageFormatJpeg)
    code = LoadJpegThumbnail(path, loaded, mainSize, sections, boxWidth, boxHeight);
  else
    code = ReadWholeImage(format, nullptr, path.c_str(), loaded);
  if (info)
    info->formatCode = format;
  if (code != 0)
    return code;

  // Fitted from the decoded picture, not from mainSize: a 4000 x 3000 JPEG decoded at 160 x 120
  // stays 160 x 120 in a 200 x 200 box, since enlarging it would add no detail.
  const SIZE fitted = FitIntoBox(loaded.GetWidth(), loaded.GetHeight(), boxWidth, boxHeight);
  if (info) {
    if (format == kImageFormatJpeg) {
      info->width = mainSize.cx;
      info->height = mainSize.cy;
    } else {
      info->width = loaded.GetWidth();
      info->height = loaded.GetHeight();
    }
    info->pixelFormat = loaded.GetViewFormat();
    info->damage = GetLastImageDamage();
    GetFileAttributeData(path.c_str(), &info->fileAttributes);
    // Null for formats other than JPEG, so a record used again does not keep the sections of an
    // earlier file.
    info->sections = std::move(sections);
  }

  // The resampling kernels work on colour, not on palette indices.
  std::int32_t workingFormat = loaded.GetViewFormat();
  if (workingFormat == PixelFormat::Indexed1 || workingFormat == PixelFormat::Indexed4 ||
      workingFormat == PixelFormat::Indexed8) {
    // A read-only view is enough because `loaded` is only the source of the resize. The record
    // above already holds the indexed format.
    loaded.ViewAsFormat(PixelFormat::Bgr24, kViewReadOnly);
    workingFormat = PixelFormat::Bgr24;
  }

  target.Create(fitted.cx, fitted.cy, workingFormat, nullptr, nullptr, 0);
  ResizeOperation resize(kResizeAutoBilinear, nullptr, nullptr, 0);
  resize.Run(target, loaded);

  // Flattening after the shrink composites only the fitted pixels. The test uses workingFormat,
  // the format `target` was created with.
  if (flatten && HasFlattenableAlpha(workingFormat))
    FlattenOntoBackground(target, background);
  return 0;
}

ErrorResult LoadPngFile(ProgressContext* progress, const char* path, Image& target)
{
  // Opening the stream is inside the try as well, so a file that cannot be opened comes back as a
  // result just like a decoding failure.
  try {
    FileStream stream(path);
    return ReadPngStream(progress, stream, target);
  } catch (const CBException& e) {
    return ErrorResult::FromException(e);
  }
}

ErrorResult LoadPngResource(Image& target, unsigned id)
{
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCE(static_cast<WORD>(id)), kPngResourceType);
  if (!found)
    return ErrorResult(101);
  HGLOBAL loaded = LoadResource(nullptr, found);
  if (!loaded)
    return ErrorResult(101);
  const void* bytes = LockResource(loaded);
  if (!bytes)
    return ErrorResult(102);
  try {
    // The resource bytes go through a memory stream so that files and resources share
    // ReadPngStream as their one decoder.
    MemoryStream stream(2);
    stream.Write(bytes, SizeofResource(nullptr, found));
    stream.Close();
    return ReadPngStream(nullptr, stream, target);
  } catch (const CBException& e) {
    return ErrorResult::FromException(e);
  }
}

ErrorResult LoadBitmapResource(Image& target, unsigned id)
{
  // Each step runs only if the one before succeeded, so the single null test below covers a
  // missing resource as well as a failed load or lock.
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCE(static_cast<WORD>(id)), RT_BITMAP);
  HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
  const void* resource = loaded ? LockResource(loaded) : nullptr;
  if (!resource)
    return ErrorResult(101);
  const std::size_t size = SizeofResource(nullptr, found);
  // Resource memory belongs to the loaded module and is not to be written to, so the image gets a
  // movable block of its own. A bitmap resource has no file header, so the bytes are already a
  // packed DIB.
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (!handle)
    return ErrorResult(102);
  if (size != 0) {
    void* bytes = GlobalLock(handle);
    std::memcpy(bytes, resource, size);
    GlobalUnlock(handle);
  }
  // Nothing here calls GlobalFree: from this point the handle's lifetime rests with the wrapper,
  // which is moved into the image.
  SharedGlobalHandle block(handle);
  target.AttachDib(std::move(block), WholeRect, 0, 0, PixelFormat::None);
  return ErrorResult();
}
