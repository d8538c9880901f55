#include "imaging/pixel/ImageOperation.h"

#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/pixel/FormatConversion.h"
#include "imaging/pixel/RowOperation.h"

// ---------------------------------------------------------------------------
// Row sides

void RowSide::Init(const Image& image, std::int32_t column, std::int32_t rowIndex)
{
  format = image.GetViewFormat();
  paletteCount = image.GetPaletteCount();
  palette = PixelFormat::IsGrey(format) ? GreyRampPalette : image.GetPalette();
  x = column;
  y = rowIndex;
}

void RowRecord::InitSource(const Image& image, std::int32_t column, std::int32_t rowIndex)
{
  source.Init(image, column, rowIndex);
}

// ---------------------------------------------------------------------------
// Row application

namespace {

RECT ImageBounds(const Image& image)
{
  return RECT{0, 0, image.GetWidth(), image.GetHeight()};
}

// The rectangle, or the whole image for null; false when it does not lie
// inside the image, where locking its rows would fail half-way through.
bool ResolveRect(RECT* out, const Image& image, const RECT* rect)
{
  *out = rect ? *rect : ImageBounds(image);
  return out->left >= 0 && out->top >= 0 && out->left <= out->right && out->top <= out->bottom &&
         out->right <= image.GetWidth() && out->bottom <= image.GetHeight();
}

// Packed rows find their first pixel by the column's place within its byte.
// An image sharing part of a wider one can start mid-byte, so that place is
// taken from where the lock found the pixel rather than from the column.
void PlaceRow(RowSide& side, std::uint8_t* row, int bitOffset, std::int32_t column)
{
  side.row = row;
  side.x = column;
  const int bits = PixelFormat::GetBitsPerPixel(side.format);
  if (bits > 0 && bits < 8) {
    const int perByte = 8 / bits;
    side.x = column - column % perByte + bitOffset;
  }
}

// One row locked for the loop, released when it goes out of scope: also when
// locking the other image's row throws.
class LockedRow {
public:
  // A null image locks nothing (in-place work has no source row).
  LockedRow(Image* image, RowSide& side, std::int32_t y, std::int32_t column, std::int32_t count)
  {
    if (!image)
      return;
    std::uint8_t* row = nullptr;
    int bitOffset = 0;
    // A failed lock is thrown here by its unexamined result, before this
    // object owns anything.
    image->LockRow(&row, y, column, count, &bitOffset);
    PlaceRow(side, row, bitOffset, column);
    image_ = image;
    y_ = y;
  }
  ~LockedRow()
  {
    if (image_)
      image_->ReleaseRow(y_);
  }
  LockedRow(const LockedRow&) = delete;
  LockedRow& operator=(const LockedRow&) = delete;

private:
  Image* image_ = nullptr;
  std::int32_t y_ = 0;
};

// Streams the operation over equal-size rectangles already checked against
// their images; `source` is null for in-place work. Without a progress
// context nothing is reported and nothing cancels.
bool RunRows(RowOperation& operation, Image& destination, const RECT& to, Image* source, const RECT& from,
             ProgressContext* progress)
{
  const std::int32_t width = to.right - to.left;
  const std::int32_t height = to.bottom - to.top;

  RowRecord record;
  record.destination.Init(destination, to.left, to.top);
  record.destination.width = destination.GetWidth();
  record.destination.height = destination.GetHeight();
  if (source) {
    record.InitSource(*source, from.left, from.top);
    record.source.width = source->GetWidth();
    record.source.height = source->GetHeight();
  }
  record.count = width;

  RowProcessor processor(&operation, record, kRowVariantPreferMmx, 0);
  // A pair the operation cannot handle leaves the rows alone; locking and
  // releasing them anyway would write a write-only view's blank rows back.
  const bool touchesRows = width > 0 && !processor.IsNoOpBound();

  for (std::int32_t i = 0; i < height; ++i) {
    // Asked before the rows are locked, so the row at which the host cancels
    // is never written, not even by releasing it.
    if (progress && progress->SetPosition(i) != 0)
      return false;
    if (!touchesRows)
      continue;
    record.destination.y = to.top + i;
    record.source.y = from.top + i;
    // The source first: a read-only row goes back without being written, so
    // a destination lock that fails leaves both images as they were.
    const LockedRow sourceRow(source, record.source, from.top + i, from.left, width);
    const LockedRow destinationRow(&destination, record.destination, to.top + i, to.left, width);
    processor.Run(record);
  }
  return true;
}

} // namespace

bool ApplyRowOperation(RowOperation& operation, Image& destination, Image& source, const RECT* destinationRect,
                       const RECT* sourceRect, ProgressContext* progress)
{
  RECT to;
  RECT from;
  if (!ResolveRect(&to, destination, destinationRect) || !ResolveRect(&from, source, sourceRect) ||
      !EqualRectSize(&to, &from))
    return false;
  ProgressContext rows(progress);
  rows.SetRange(to.bottom - to.top);
  return RunRows(operation, destination, to, &source, from, &rows);
}

bool ApplyRowOperationInPlace(RowOperation& operation, Image& image, const RECT* rect, ProgressContext* progress)
{
  RECT area;
  if (!ResolveRect(&area, image, rect))
    return false;
  ProgressContext rows(progress);
  rows.SetRange(area.bottom - area.top);
  return RunRows(operation, image, area, nullptr, area, &rows);
}

bool CopyImageRect(Image& destination, const RECT* destinationRect, Image& source, const RECT* sourceRect)
{
  RECT to;
  RECT from;
  if (!ResolveRect(&to, destination, destinationRect) || !ResolveRect(&from, source, sourceRect) ||
      !EqualRectSize(&to, &from))
    return false;
  FormatConversion conversion;
  return RunRows(conversion, destination, to, &source, from, nullptr);
}

void ClipRectToImage(RECT* out, const Image& image, const RECT* rect)
{
  const RECT bounds = ImageBounds(image);
  IntersectRects(out, &bounds, rect);
}

void RectOrImageBounds(RECT* out, const Image& image, const RECT* rect)
{
  *out = rect && rect->right > rect->left && rect->bottom > rect->top ? *rect : ImageBounds(image);
}

// ---------------------------------------------------------------------------
// Operation context

OperationContext::OperationContext()
    : firstRect{0, 0, 0, 0}, secondRect{0, 0, 0, 0}, region{0, 0, 0, 0}, destination(nullptr), source(nullptr),
      secondSource(nullptr), scale(1.0), savedSourceFormat(PixelFormat::None), savedSourceViewMode(0),
      savedSecondSourceFormat(PixelFormat::None), savedSecondSourceViewMode(0)
{
}

int OperationContext::Prepare(const OperationContext& from, int count, std::int32_t format, std::int32_t secondFormat,
                              std::int32_t preferredFormat, bool unify)
{
  *this = from;
  // Views saved by the context copied from are that context's to put back;
  // until this one changes a view, its Restore must change nothing.
  savedSourceFormat = PixelFormat::None;
  savedSourceViewMode = 0;
  savedSecondSourceFormat = PixelFormat::None;
  savedSecondSourceViewMode = 0;

  if (!destination)
    return kErrInvalidArgument;
  if (!destination->HasPixels()) {
    if (!Image::HasPixels(source))
      return kErrInvalidArgument;
    // A failure is thrown by the unexamined result.
    destination->CreateLike(*source, kViewReadWrite, nullptr);
  }
  if (count <= 0)
    return 0;
  if (count > 2)
    return kErrInvalidArgument;
  // A source without pixels counts as missing: nothing could be read from it.
  if (!Image::HasPixels(source) || (count == 2 && !Image::HasPixels(secondSource)))
    return kErrNoSourceImage;

  savedSourceFormat = source->GetViewFormat();
  savedSourceViewMode = source->GetViewMode();
  std::int32_t target = format != PixelFormat::None ? format : savedSourceFormat;
  std::int32_t secondTarget = PixelFormat::None;
  if (count == 2) {
    savedSecondSourceFormat = secondSource->GetViewFormat();
    savedSecondSourceViewMode = secondSource->GetViewMode();
    secondTarget = secondFormat != PixelFormat::None ? secondFormat : savedSecondSourceFormat;
    if (unify && target != secondTarget) {
      if (target == preferredFormat || secondTarget == preferredFormat)
        target = preferredFormat;
      secondTarget = target;
    }
  }

  if (source->GetViewFormat() != target)
    source->ViewAsFormat(target, kViewReadOnly);
  if (count == 2 && savedSecondSourceFormat != secondTarget) {
    try {
      secondSource->ViewAsFormat(secondTarget, kViewReadOnly);
    } catch (...) {
      // The caller gets no chance to restore after a throw.
      Restore(0);
      throw;
    }
  }
  return 0;
}

int OperationContext::Restore(int code)
{
  // Both are put back before either failure is thrown.
  ErrorResult sourceResult;
  ErrorResult secondResult;
  if (savedSourceFormat != PixelFormat::None && source && source->GetViewFormat() != savedSourceFormat)
    sourceResult = source->ViewAsFormat(savedSourceFormat, savedSourceViewMode);
  if (savedSecondSourceFormat != PixelFormat::None && secondSource &&
      secondSource->GetViewFormat() != savedSecondSourceFormat)
    secondResult = secondSource->ViewAsFormat(savedSecondSourceFormat, savedSecondSourceViewMode);
  return code;
}

// ---------------------------------------------------------------------------
// Image operations

double CyclesToSeconds(double cycles, double mhz)
{
  if (!(mhz > 0.0))
    mhz = kNominalCpuMhz;
  return cycles / (mhz * 1000000.0);
}

ImageOperation::ImageOperation(OperationId id)
    : unitRect_{0.0, 0.0, 1.0, 1.0}, costPerPixel_(60.0), id_(id), progress_(nullptr)
{
}

ImageOperation::~ImageOperation() = default;

bool ImageOperation::MapBounds(DRect* out, const DRect* in, const double*) const
{
  *out = *in;
  return true;
}

double ImageOperation::EstimateSeconds(int width, int height, const double*) const
{
  return CyclesToSeconds(static_cast<double>(width) * costPerPixel_ * height, GetCpuMhz());
}

ErrorResult ImageOperation::Run(Image& destination, Image& source)
{
  OperationContext context;
  const RECT bounds = ImageBounds(destination);
  context.firstRect = bounds;
  context.secondRect = bounds;
  context.region = bounds;
  context.destination = &destination;
  context.source = &source;
  return Execute(context);
}

ErrorResult ImageOperation::Execute(const OperationContext& context)
{
  ErrorResult result;
  const int code = Apply(context);
  if (code != 0)
    result.SetError(static_cast<std::uint32_t>(code));
  return result;
}
