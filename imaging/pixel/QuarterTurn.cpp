#include "imaging/pixel/QuarterTurn.h"

#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressContext.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

// ---------------------------------------------------------------------------
// Whole-byte pixels

namespace {

template <int Bytes>
void CopyPixels(std::uint8_t* destination, int destinationX, int count, const std::uint8_t* source, int start,
                int direction)
{
  std::uint8_t* to = destination + static_cast<std::ptrdiff_t>(destinationX) * Bytes;
  const std::uint8_t* from = source + static_cast<std::ptrdiff_t>(start) * Bytes;
  if (direction == 1) {
    std::memcpy(to, from, static_cast<std::size_t>(count) * Bytes);
    return;
  }
  for (int i = 0; i < count; ++i, to += Bytes, from -= Bytes)
    std::memcpy(to, from, Bytes);
}

template <int Bytes>
void GatherPixels(std::uint8_t* destination, int destinationX, int count, std::uint8_t* const* sourceRows, int firstRow,
                  int rowStep, int column)
{
  std::uint8_t* to = destination + static_cast<std::ptrdiff_t>(destinationX) * Bytes;
  const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(column) * Bytes;
  std::ptrdiff_t row = firstRow;
  for (int i = 0; i < count; ++i, to += Bytes, row += rowStep)
    std::memcpy(to, sourceRows[row] + offset, Bytes);
}

// ---------------------------------------------------------------------------
// Packed pixels: 8 / Bits to a byte, the first in the high bits.

template <int Bits> unsigned PackedPixel(const std::uint8_t* row, int x)
{
  constexpr int perByte = 8 / Bits;
  const int shift = 8 - Bits * (x % perByte + 1);
  return (row[x / perByte] >> shift) & ((1u << Bits) - 1);
}

// Writes destination pixels destinationX .. destinationX + count - 1 with
// pixelAt(i), leaving every other pixel of the bytes it touches as it was.
template <int Bits, class PixelAt>
void WritePacked(std::uint8_t* destination, int destinationX, int count, PixelAt pixelAt)
{
  constexpr int perByte = 8 / Bits;
  constexpr unsigned mask = (1u << Bits) - 1;
  std::uint8_t* p = destination + destinationX / perByte;
  int slot = destinationX % perByte;
  for (int i = 0; i < count; ++p, slot = 0) {
    unsigned byte = *p;
    for (; slot < perByte && i < count; ++slot, ++i) {
      const int shift = 8 - Bits * (slot + 1);
      byte = (byte & ~(mask << shift)) | (pixelAt(i) << shift);
    }
    *p = static_cast<std::uint8_t>(byte);
  }
}

template <int Bits>
void CopyPacked(std::uint8_t* destination, int destinationX, int count, const std::uint8_t* source, int start,
                int direction)
{
  constexpr int perByte = 8 / Bits;
  if (direction != 1) {
    WritePacked<Bits>(destination, destinationX, count,
                      [source, start](int i) { return PackedPixel<Bits>(source, start - i); });
    return;
  }
  if (destinationX % perByte != start % perByte) {
    WritePacked<Bits>(destination, destinationX, count,
                      [source, start](int i) { return PackedPixel<Bits>(source, start + i); });
    return;
  }
  // Both sides share their place within the byte: the pixels up to the next
  // byte boundary, whole bytes, then the pixels of the last byte.
  int head = (perByte - destinationX % perByte) % perByte;
  if (head > count)
    head = count;
  WritePacked<Bits>(destination, destinationX, head,
                    [source, start](int i) { return PackedPixel<Bits>(source, start + i); });
  const int bytes = (count - head) / perByte;
  std::memcpy(destination + (destinationX + head) / perByte, source + (start + head) / perByte,
              static_cast<std::size_t>(bytes));
  const int done = head + bytes * perByte;
  WritePacked<Bits>(destination, destinationX + done, count - done,
                    [source, start, done](int i) { return PackedPixel<Bits>(source, start + done + i); });
}

template <int Bits>
void GatherPacked(std::uint8_t* destination, int destinationX, int count, std::uint8_t* const* sourceRows, int firstRow,
                  int rowStep, int column)
{
  WritePacked<Bits>(destination, destinationX, count, [=](int i) {
    return PackedPixel<Bits>(sourceRows[firstRow + static_cast<std::ptrdiff_t>(i) * rowStep], column);
  });
}

} // namespace

void CopyRow1(std::uint8_t* destination, int destinationX, int count, const std::uint8_t* source, int start,
              int direction)
{
  CopyPacked<1>(destination, destinationX, count, source, start, direction);
}

void CopyRow4(std::uint8_t* destination, int destinationX, int count, const std::uint8_t* source, int start,
              int direction)
{
  CopyPacked<4>(destination, destinationX, count, source, start, direction);
}

void CopyRow8(std::uint8_t* destination, int destinationX, int count, const std::uint8_t* source, int start,
              int direction)
{
  CopyPixels<1>(destination, destinationX, count, source, start, direction);
}

void CopyRow16(std::uint8_t* destination, int destinationX, int count, const std::uint8_t* source, int start,
               int direction)
{
  CopyPixels<2>(destination, destinationX, count, source, start, direction);
}

void CopyRow24(std::uint8_t* destination, int destinationX, int count, const std::uint8_t* source, int start,
               int direction)
{
  CopyPixels<3>(destination, destinationX, count, source, start, direction);
}

void CopyRow32(std::uint8_t* destination, int destinationX, int count, const std::uint8_t* source, int start,
               int direction)
{
  CopyPixels<4>(destination, destinationX, count, source, start, direction);
}

void GatherColumn1(std::uint8_t* destination, int destinationX, int count, std::uint8_t* const* sourceRows,
                   int firstRow, int rowStep, int column)
{
  GatherPacked<1>(destination, destinationX, count, sourceRows, firstRow, rowStep, column);
}

void GatherColumn4(std::uint8_t* destination, int destinationX, int count, std::uint8_t* const* sourceRows,
                   int firstRow, int rowStep, int column)
{
  GatherPacked<4>(destination, destinationX, count, sourceRows, firstRow, rowStep, column);
}

void GatherColumn8(std::uint8_t* destination, int destinationX, int count, std::uint8_t* const* sourceRows,
                   int firstRow, int rowStep, int column)
{
  GatherPixels<1>(destination, destinationX, count, sourceRows, firstRow, rowStep, column);
}

void GatherColumn16(std::uint8_t* destination, int destinationX, int count, std::uint8_t* const* sourceRows,
                    int firstRow, int rowStep, int column)
{
  GatherPixels<2>(destination, destinationX, count, sourceRows, firstRow, rowStep, column);
}

void GatherColumn24(std::uint8_t* destination, int destinationX, int count, std::uint8_t* const* sourceRows,
                    int firstRow, int rowStep, int column)
{
  GatherPixels<3>(destination, destinationX, count, sourceRows, firstRow, rowStep, column);
}

void GatherColumn32(std::uint8_t* destination, int destinationX, int count, std::uint8_t* const* sourceRows,
                    int firstRow, int rowStep, int column)
{
  GatherPixels<4>(destination, destinationX, count, sourceRows, firstRow, rowStep, column);
}

RowCopyFunction SelectRowCopy(std::int32_t format)
{
  switch (format) {
  case PixelFormat::Indexed1:
    return CopyRow1;
  case PixelFormat::Indexed4:
    return CopyRow4;
  case PixelFormat::Grey8:
  case PixelFormat::Indexed8:
    return CopyRow8;
  case PixelFormat::GreyAlpha16:
  case PixelFormat::IndexedAlpha16:
    return CopyRow16;
  case PixelFormat::Bgr24:
    return CopyRow24;
  case PixelFormat::Bgra32:
  case PixelFormat::PremultipliedBgra32:
    return CopyRow32;
  default:
    return nullptr;
  }
}

ColumnGatherFunction SelectColumnGather(std::int32_t format)
{
  switch (format) {
  case PixelFormat::Indexed1:
    return GatherColumn1;
  case PixelFormat::Indexed4:
    return GatherColumn4;
  case PixelFormat::Grey8:
  case PixelFormat::Indexed8:
    return GatherColumn8;
  case PixelFormat::GreyAlpha16:
  case PixelFormat::IndexedAlpha16:
    return GatherColumn16;
  case PixelFormat::Bgr24:
    return GatherColumn24;
  case PixelFormat::Bgra32:
  case PixelFormat::PremultipliedBgra32:
    return GatherColumn32;
  default:
    return nullptr;
  }
}

// ---------------------------------------------------------------------------
// The operation

QuarterTurnOperation::QuarterTurnOperation(int reverseX, int reverseY, int m00, int m01, int m10, int m11)
    : ImageOperation(kQuarterTurnOperationId)
{
  SetMatrix(reverseX, reverseY, m00, m01, m10, m11);
}

void QuarterTurnOperation::SetMatrix(int reverseX, int reverseY, int m00, int m01, int m10, int m11)
{
  reverseX_ = reverseX != 0 ? 1 : 0;
  reverseY_ = reverseY != 0 ? 1 : 0;
  m00_ = m00;
  m01_ = m01;
  m10_ = m10;
  m11_ = m11;
}

void QuarterTurnOperation::SetAngle(int degrees)
{
  SetAngleOf(degrees);
}

void QuarterTurnOperation::SetAngleReversed(int degrees)
{
  // Widened first: the most negative int has no negation of its own size.
  SetAngleOf(-static_cast<std::int64_t>(degrees));
}

void QuarterTurnOperation::SetAngleOf(std::int64_t degrees)
{
  if (degrees < 0)
    degrees += 360 * ((359 - degrees) / 360);
  switch (degrees % 360) {
  case 0:
    SetMatrix(0, 0, 1, 0, 0, 1);
    break;
  case 90:
    SetMatrix(1, 0, 0, 1, -1, 0);
    break;
  case 180:
    SetMatrix(1, 1, -1, 0, 0, -1);
    break;
  case 270:
    SetMatrix(0, 1, 0, -1, 1, 0);
    break;
  default:
    break;
  }
}

void QuarterTurnOperation::SetFlipVertical()
{
  SetMatrix(0, 1, 1, 0, 0, -1);
}

void QuarterTurnOperation::SetFlipHorizontal()
{
  SetMatrix(1, 0, -1, 0, 0, 1);
}

bool QuarterTurnOperation::IsValidSetting() const
{
  const auto unit = [](int m) { return m >= -1 && m <= 1; };
  if (!unit(m00_) || !unit(m01_) || !unit(m10_) || !unit(m11_))
    return false;
  // Anything but a signed permutation would read past the source: the output
  // size and the walks assume one source axis per output axis.
  const bool copies = m00_ != 0 && m11_ != 0 && m01_ == 0 && m10_ == 0;
  const bool gathers = m00_ == 0 && m11_ == 0 && m01_ != 0 && m10_ != 0;
  if (!copies && !gathers)
    return false;
  const int x = reverseX_ + m00_ + m10_;
  const int y = reverseY_ + m01_ + m11_;
  return x >= 0 && x <= 1 && y >= 0 && y <= 1;
}

namespace {

// A row held for the duration of one step, released on every way out.
class HeldRow {
public:
  HeldRow(Image& image, int y, int count) : image_(image), y_(y)
  {
    // A failed lock is thrown by its unexamined result, before this object
    // holds anything.
    image.LockRow(&row_, y, 0, count, &offset_);
  }
  HeldRow(const HeldRow&) = delete;
  HeldRow& operator=(const HeldRow&) = delete;
  ~HeldRow() { image_.ReleaseRow(y_); }

  std::uint8_t* Row() const { return row_; }
  // Where column 0 lies within the first byte (packed formats only).
  int Offset() const { return offset_; }

private:
  Image& image_;
  int y_;
  std::uint8_t* row_ = nullptr;
  int offset_ = 0;
};

// Every row of an image locked at once, for walking columns.
class HeldRows {
public:
  explicit HeldRows(Image& image) : image_(image) {}
  HeldRows(const HeldRows&) = delete;
  HeldRows& operator=(const HeldRows&) = delete;
  ~HeldRows()
  {
    while (locked_ > 0)
      image_.ReleaseRow(--locked_);
  }

  // False when the table cannot be had; a failed lock is thrown.
  bool LockAll()
  {
    const int height = image_.GetHeight();
    rows_.reset(new (std::nothrow) std::uint8_t*[static_cast<std::size_t>(height)]);
    if (!rows_)
      return false;
    for (int y = 0; y < height; ++y) {
      int offset = 0;
      image_.LockRow(&rows_[y], y, 0, image_.GetWidth(), &offset);
      ++locked_;
      // Every row of an image starts at the same place within its byte.
      if (y == 0)
        offset_ = offset;
    }
    return true;
  }

  std::uint8_t* const* Rows() const { return rows_.get(); }
  int Offset() const { return offset_; }

private:
  Image& image_;
  std::unique_ptr<std::uint8_t*[]> rows_;
  int locked_ = 0;
  int offset_ = 0;
};

// Quarter turns fill a band of destination rows at a time, a stretch of
// source rows at a time: the band's neighbouring source columns share cache
// lines, and the stretch's rows share few enough pages and lines to stay at
// hand while the band's rows take their turn. Walking one whole column per
// destination row instead touches a new page for every pixel, at well under
// half the speed on large pictures. The bytes written are the same.
constexpr int kBandRows = 32;
constexpr int kChunkPixels = 128;

// Consecutive destination rows locked together, released on every way out.
class HeldBand {
public:
  HeldBand(Image& image, int first, int count, int width) : image_(image), first_(first)
  {
    for (int k = 0; k < count; ++k) {
      image.LockRow(&rows_[k], first + k, 0, width, &offsets_[k]);
      ++locked_;
    }
  }
  HeldBand(const HeldBand&) = delete;
  HeldBand& operator=(const HeldBand&) = delete;
  ~HeldBand()
  {
    while (locked_ > 0)
      image_.ReleaseRow(first_ + --locked_);
  }
  std::uint8_t* Row(int k) const { return rows_[k]; }
  int Offset(int k) const { return offsets_[k]; }

private:
  Image& image_;
  int first_;
  int locked_ = 0;
  std::uint8_t* rows_[kBandRows] = {};
  int offsets_[kBandRows] = {};
};

} // namespace

int QuarterTurnOperation::Apply(const OperationContext& context)
{
  Image* destination = context.destination;
  Image* source = context.source;
  if (!destination || !Image::HasPixels(source))
    return kErrInvalidArgument;
  // Checked before the destination is made, so that a refused setting leaves
  // no half-made image behind.
  if (!IsValidSetting())
    return kErrInvalidArgument;

  // Turning an image into itself would read rows already overwritten.
  Image copy;
  if (destination == source) {
    if (const std::uint32_t code = copy.CopyFrom(*source).GetCode())
      return static_cast<int>(code);
    source = &copy;
  }

  const int width = source->GetWidth();
  const int height = source->GetHeight();
  const int outputWidth = (m00_ != 0 ? width : 0) + (m10_ != 0 ? height : 0);
  const int outputHeight = (m01_ != 0 ? width : 0) + (m11_ != 0 ? height : 0);

  if (!destination->HasPixels()) {
    const ErrorResult created =
        destination->CreateCompatible(outputWidth, outputHeight, *source, kViewReadWrite, nullptr);
    if (const std::uint32_t code = created.GetCode())
      return static_cast<int>(code);
  }
  // The rows below are written and read at the pixel size of this format.
  const std::int32_t format = source->GetViewFormat();
  if (destination->GetViewFormat() != format || destination->GetWidth() < outputWidth ||
      destination->GetHeight() < outputHeight)
    return kErrInvalidArgument;

  int firstRow = reverseY_ * (height - 1);
  int column = (width - 1) * reverseX_;
  ProgressContext progress(GetProgress());
  progress.SetRange(outputHeight);

  if (m01_ == 0) {
    const RowCopyFunction copyRow = SelectRowCopy(format);
    if (!copyRow)
      return kErrInvalidArgument;
    for (int r = 0; r < outputHeight; ++r) {
      {
        HeldRow from(*source, firstRow, width);
        HeldRow to(*destination, r, outputWidth);
        copyRow(to.Row(), to.Offset(), outputWidth, from.Row(), column + from.Offset(), m00_);
      }
      firstRow += m11_;
      if (progress.SetPosition(r))
        return kErrCancelled;
    }
    return 0;
  }

  const ColumnGatherFunction gather = SelectColumnGather(format);
  if (!gather)
    return kErrInvalidArgument;
  HeldRows rows(*source);
  if (!rows.LockAll())
    return kErrOutOfMemory;
  for (int r0 = 0; r0 < outputHeight; r0 += kBandRows) {
    const int n = outputHeight - r0 < kBandRows ? outputHeight - r0 : kBandRows;
    {
      HeldBand band(*destination, r0, n, outputWidth);
      for (int i0 = 0; i0 < outputWidth; i0 += kChunkPixels) {
        const int count = outputWidth - i0 < kChunkPixels ? outputWidth - i0 : kChunkPixels;
        for (int k = 0; k < n; ++k)
          gather(band.Row(k), band.Offset(k) + i0, count, rows.Rows(), firstRow + i0 * m01_, m01_,
                 column + k * m10_ + rows.Offset());
      }
    }
    column += n * m10_;
    // A cancel stops after the band: its later rows are written already.
    for (int k = 0; k < n; ++k)
      if (progress.SetPosition(r0 + k))
        return kErrCancelled;
  }
  return 0;
}
