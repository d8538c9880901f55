/*
 * Scales a rectangle of one image into a rectangle of another by nearest neighbour, bilinear,
 * bicubic, area averaging or sampled averaging. ResizeOperation::Apply fills in absent rectangles,
 * lets ChooseResizeKernel pick the method from the mode and the two sizes, runs that kernel and
 * passes its code to Restore. A kernel first checks the rectangles, then builds its column tables
 * once and makes the destination rows from top to bottom, asking for cancellation at every row, so
 * a cancelled run leaves the rows above written. All but nearest neighbour compute on whole bytes
 * per channel and reach their rows through KernelRows, where formats with alpha are filtered
 * premultiplied.
 */
#include "imaging/pixel/Resize.h"

#include "imaging/core/Image.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressContext.h"
#include "imaging/pixel/ChannelRows.h"
#include "imaging/pixel/FormatConversion.h"
#include "imaging/pixel/KernelWindow.h"
#include "imaging/pixel/ProcessorVariant.h"
#include "imaging/pixel/RowOperation.h"
#include "imaging/pixel/SamplingKernels.h"
#include "platform/base/Allocation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Slack for positions computed in floating point, in pixels. Without it a product that should be 3
// but comes out as 2.9999999 would truncate to 2, and an edge at 10.0000001 would enclose an
// eleventh pixel.
constexpr double kNudge = 1e-6;

int Width(const RECT& r)
{
  return r.right - r.left;
}

int Height(const RECT& r)
{
  return r.bottom - r.top;
}

// Memory from TryAllocate, freed on the way out.
template <class T> class Buffer {
public:
  Buffer() = default;
  ~Buffer() { FreeAllocation(data_); }
  // The destructor frees the block, so a copy would free it a second time.
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  // Elements start as zero bytes and no constructor runs, so T must be a plain type. Call it once
  // per Buffer, since a second call would replace the pointer without freeing the first block.
  bool Allocate(std::size_t count)
  {
    // At least one element is asked for, so a count of 0 still yields a block and null means only
    // that the allocation failed.
    data_ = static_cast<T*>(TryAllocateZeroed(std::max<std::size_t>(count, 1) * sizeof(T)));
    return data_ != nullptr;
  }
  T* Get() const { return data_; }
  T& operator[](std::size_t i) const { return data_[i]; }

private:
  T* data_ = nullptr;
};

// The source rectangle nudged inwards by 1e-6 and enclosed in whole pixels:
// on all four sides, or on the left and top only.
RECT RoundedSource(const DRect& source, bool allSides)
{
  DRect nudged = source;
  // A negative inflation shrinks the rectangle. A right edge at 10.0000001 becomes 9.9999991 and
  // rounds out to 10; in the other branch it is left alone and rounds out to 11.
  if (allSides) {
    InflateDRect(&nudged, -kNudge, -kNudge);
  } else {
    nudged.left += kNudge;
    nudged.top += kNudge;
  }
  RECT rounded;
  RoundDRectOut(&rounded, &nudged);
  return rounded;
}

// Edges are half open: right and bottom may equal the image size. An empty or inverted rectangle
// fails.
bool LiesInside(const RECT& r, const Image& image)
{
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= image.GetWidth() &&
         r.bottom <= image.GetHeight();
}

// What every kernel checks before it touches a row: a source rectangle with
// a width and a height whose rounded form lies in the source, and a
// destination rectangle inside the destination. Callers pass source
// rectangles of their own, so these are not taken on trust.
bool RectanglesFit(const Image& destination, const Image& source, const RECT& destinationRect, const DRect& sourceRect,
                   const RECT& rounded)
{
  // The extents are tested as greater than 0, so a NaN edge fails along with empty and inverted
  // rectangles. The destination rectangle must be whole, because the kernels do no clipping of
  // their own.
  return Image::HasPixels(&destination) && Image::HasPixels(&source) && sourceRect.right - sourceRect.left > 0 &&
         sourceRect.bottom - sourceRect.top > 0 && LiesInside(rounded, source) &&
         LiesInside(destinationRect, destination);
}

// Bits equal to channels times 8 means one byte per channel, which lets the kernels use the
// channel count as the pixel size in bytes and as an index into their function tables. A 16-bit
// format with three channels fails here, since 16 is not 24. Indexed formats fail because
// averaging palette indices gives no meaningful colour.
bool SameFormatWithChannels(const Image& destination, const Image& source)
{
  const std::int32_t format = destination.GetViewFormat();
  const int channels = PixelFormat::GetChannelCount(format);
  return format == source.GetViewFormat() && !PixelFormat::IsIndexed(format) && channels >= 1 && channels <= 4 &&
         PixelFormat::GetBitsPerPixel(format) == channels * 8;
}

// The identity shortcut: the pixels of the rounded rectangle as they are.
int IdentityCopy(Image& destination, Image& source, const RECT& destinationRect, const RECT& rounded)
{
  // Callers come here when nothing needs scaling, so the two rectangles cover the same number of
  // pixels. A refused copy is reported as an invalid argument.
  return CopyImageRect(destination, &destinationRect, source, &rounded) ? 0 : int{kErrInvalidArgument};
}

// Truncation toward zero of a position that the checks above keep small,
// saturated all the same.
int TruncateToInt(double value)
{
  // Only NaN differs from itself; it becomes 0. Converting NaN or a value beyond int's range
  // straight to int is undefined behaviour, hence this test and the clamp below. Truncation is
  // toward zero, so -0.5 gives 0 and not -1.
  if (!(value == value))
    return 0;
  return static_cast<int>(std::clamp(std::trunc(value), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// Rows of one image for a kernel: GreyAlpha16 and Bgra32 go through a row
// cache that premultiplies source rows as they come in, or unpremultiplies
// destination rows as they go back; other formats are locked directly.
class KernelRows {
public:
  // Keeps a reference, so the image must outlive this object. Call InitSource or InitDestination
  // before the first Fetch, because they decide whether rows come from a cache or from the image.
  explicit KernelRows(Image& image) : image_(image) {}

  // 0, or 102 when the cache cannot be made.
  int InitSource(int slots)
  {
    // No converter means the format needs none: cache_ stays null, and that is what sends Fetch
    // and Release to the image. Premultiplying matters when pixels are mixed: averaging an opaque
    // 200 with a fully transparent 0 would otherwise give a half-transparent 100, a dark fringe,
    // where the premultiplied way comes back to about 200. `slots` must cover the rows a kernel
    // holds at one time.
    auto converter = CreateRowConverter(image_.GetViewFormat(), false);
    if (!converter)
      return 0;
    cache_ = std::make_unique<RowCache>(std::move(converter), nullptr);
    return cache_->Init(&image_, slots, 0) ? 0 : int{kErrOutOfMemory};
  }

  int InitDestination()
  {
    // One slot is enough, because the kernels release each destination row before they fetch the
    // next. The result reaches the image through the converter when the row goes back, so a row
    // that is fetched must also be released.
    auto converter = CreateRowConverter(image_.GetViewFormat(), true);
    if (!converter)
      return 0;
    cache_ = std::make_unique<RowCache>(nullptr, std::move(converter));
    return cache_->Init(&image_, 1, 0) ? 0 : int{kErrOutOfMemory};
  }

  // Null only when a cache has no free slot, which the kernels never ask
  // for. A lock that fails is thrown.
  std::uint8_t* Fetch(int y, int x, int count)
  {
    return cache_ ? cache_->Fetch(y, x, count) : image_.PixelAddress(y, x, count);
  }

  // Pairs with Fetch for the same y. Nothing is released on destruction, so a kernel has to give
  // back its rows before it returns.
  void Release(int y)
  {
    if (cache_)
      cache_->Release(y);
    else
      image_.ReleaseRow(y);
  }

private:
  Image& image_;
  std::unique_ptr<RowCache> cache_;
};

// A row locked through Image::LockRow and placed in a row side, released on
// the way out.
class PlacedRow {
public:
  // Fills in the row-dependent fields of `side` (row, y and x); its format must already be set,
  // since the packed case below depends on it.
  PlacedRow(Image& image, RowSide& side, int y, int column, int count, int* bitOffsetOut = nullptr)
      : image_(image), y_(y)
  {
    std::uint8_t* row = nullptr;
    int bitOffset = 0;
    // A failure is thrown by the unexamined result, before anything is held.
    image.LockRow(&row, y, column, count, &bitOffset);
    side.row = row;
    side.y = y;
    side.x = column;
    const int bits = PixelFormat::GetBitsPerPixel(side.format);
    // Packed formats have several pixels to a byte, so x is rebuilt from the first column of the
    // byte group plus the place LockRow reports. At 1 bit per pixel, column 13 with an offset of 5
    // gives 13 - 5 + 5 = 13; with an offset of 7, in an image that starts two pixels into a byte,
    // it gives 8 + 7 = 15.
    if (bits > 0 && bits < 8) {
      const int perByte = 8 / bits;
      side.x = column - column % perByte + bitOffset;
    }
    if (bitOffsetOut)
      *bitOffsetOut = bitOffset;
  }
  // Runs only when the constructor finished, so a lock that threw is not released. Two rows in one
  // scope are released in the reverse of their locking order.
  ~PlacedRow() { image_.ReleaseRow(y_); }
  PlacedRow(const PlacedRow&) = delete;
  PlacedRow& operator=(const PlacedRow&) = delete;

private:
  Image& image_;
  int y_;
};

} // namespace

// ---------------------------------------------------------------------------
// Nearest neighbour

int ResizeNearest(Image& destination, Image& source, const RECT& destinationRect, const DRect& sourceRect,
                  ProgressContext* progress)
{
  const std::int32_t destinationFormat = destination.GetViewFormat();
  const std::int32_t sourceFormat = source.GetViewFormat();
  const bool sameFormat = destinationFormat == sourceFormat;
  // Indices are copied as they stand and no palette matching is done, so an indexed destination
  // takes only a source of its own format.
  if (!sameFormat && PixelFormat::IsIndexed(destinationFormat))
    return kErrInvalidArgument;

  const RECT rounded = RoundedSource(sourceRect, true);
  if (!RectanglesFit(destination, source, destinationRect, sourceRect, rounded))
    return kErrInvalidArgument;
  const int width = Width(destinationRect);
  const int height = Height(destinationRect);
  // Equal sizes after rounding need no resampling, even when the source rectangle has fractional
  // edges; the rounded rectangle is copied.
  if (width == Width(rounded) && height == Height(rounded))
    return IdentityCopy(destination, source, destinationRect, rounded);

  const int sourceWidth = source.GetWidth();
  const int sourceHeight = source.GetHeight();
  Buffer<int> columns;
  if (!columns.Allocate(static_cast<std::size_t>(width)))
    return kErrOutOfMemory;
  const double xStep = (sourceRect.right - sourceRect.left) / width;
  // Each destination column takes the source column its left edge falls in. A source span of 10
  // from 0 over 4 columns has a step of 2.5 and gives columns 0, 2, 5 and 7. The nudge keeps a
  // product just short of a whole number in the right column, and the clamp holds the table inside
  // the image, as the gather reads wherever it points.
  for (int i = 0; i < width; ++i)
    columns[i] = std::clamp(TruncateToInt(xStep * i + sourceRect.left + kNudge), 0, sourceWidth - 1);
  const double yScale = (sourceRect.bottom - sourceRect.top) / height;

  // Gathering: straight into the destination row, or into a row of the
  // source format that a conversion then writes.
  RowRecord gatherRecord;
  gatherRecord.destination.Init(destination, destinationRect.left, destinationRect.top);
  gatherRecord.destination.width = destination.GetWidth();
  gatherRecord.destination.height = destination.GetHeight();
  // The source side starts at column 0, not at the source rectangle, because the column table
  // holds positions counted from the image's left edge.
  gatherRecord.InitSource(source, 0, 0);
  gatherRecord.source.width = sourceWidth;
  gatherRecord.source.height = sourceHeight;
  gatherRecord.count = width;

  Buffer<std::uint8_t> converted;
  // Copied before the gather's destination is redirected below, so this record keeps the real
  // destination while the gather writes the intermediate row. Making the copy later would point
  // both at the intermediate row.
  RowRecord convertRecord = gatherRecord;
  if (!sameFormat) {
    // Four bytes per pixel hold gathered source pixels of up to 32 bits.
    if (!converted.Allocate(static_cast<std::size_t>(width) * 4))
      return kErrOutOfMemory;
    // The intermediate row takes the source's format and palette, so the gather only picks pixels
    // and the change of format is left to the conversion step.
    gatherRecord.destination.format = sourceFormat;
    gatherRecord.destination.palette = gatherRecord.source.palette;
    gatherRecord.destination.paletteCount = gatherRecord.source.paletteCount;
    gatherRecord.destination.row = converted.Get();
    gatherRecord.destination.x = 0;
    convertRecord.source.row = converted.Get();
    convertRecord.source.x = 0;
  }
  IndexGatherOperation gather(columns.Get());
  RowProcessor gatherProcessor(&gather, gatherRecord);
  FormatConversion conversion;
  RowProcessor convertProcessor;
  if (!sameFormat)
    convertProcessor.Bind(&conversion, convertRecord);

  // Destination rows that repeat a source row are copies of the row above.
  RowRecord copyRecord;
  copyRecord.destination.Init(destination, destinationRect.left, destinationRect.top);
  copyRecord.InitSource(destination, destinationRect.left, destinationRect.top);
  copyRecord.count = width;
  FormatConversion copy;
  RowProcessor copyProcessor(&copy, copyRecord);

  ProgressContext rows(progress);
  rows.SetRange(height);
  // Source rows are clamped to 0 or more, so -1 matches none of them. The first row is therefore
  // gathered, and the copy branch never reads above the top of the destination rectangle.
  int previous = -1;
  bool columnsPlaced = false;
  for (int i = 0; i < height; ++i) {
    if (rows.SetPosition(i) != 0)
      return kErrCancelled;
    const int y = destinationRect.top + i;
    // Rows are chosen as columns are. Three source rows over six destination rows have a scale of
    // 0.5 and give 0, 0, 1, 1, 2, 2, so every second row is a copy of the one above it.
    const int sourceRow = std::clamp(TruncateToInt(i * yScale + kNudge + sourceRect.top), 0, sourceHeight - 1);
    if (sourceRow == previous) {
      // Reads the row just written, already in the destination's format, so the repeat needs
      // neither a gather nor a change of format.
      const PlacedRow from(destination, copyRecord.source, y - 1, destinationRect.left, width);
      const PlacedRow to(destination, copyRecord.destination, y, destinationRect.left, width);
      copyProcessor.Run(copyRecord);
      continue;
    }
    previous = sourceRow;
    int bitOffset = 0;
    const PlacedRow from(source, gatherRecord.source, sourceRow, 0, sourceWidth, &bitOffset);
    // The offset is known only once a row has been locked. It is added to the table a single time,
    // since adding it for each row would shift the columns further and further; the first row's
    // offset thus serves for the whole image.
    if (!columnsPlaced) {
      // A packed image that starts inside a byte has its column 0 there; the
      // gather counts from the row's first byte.
      for (int c = 0; bitOffset != 0 && c < width; ++c)
        columns[c] += bitOffset;
      columnsPlaced = true;
    }
    if (sameFormat) {
      const PlacedRow to(destination, gatherRecord.destination, y, destinationRect.left, width);
      gatherProcessor.Run(gatherRecord);
    } else {
      // Gather and conversion are separate runs: the first fills the intermediate row, the second
      // writes it out. The destination row is locked only for the second.
      gatherProcessor.Run(gatherRecord);
      convertRecord.source.palette = gatherRecord.source.palette;
      const PlacedRow to(destination, convertRecord.destination, y, destinationRect.left, width);
      convertProcessor.Run(convertRecord);
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Bilinear

namespace {

struct BilinearColumn {
  int first;  // byte offset of the left pixel in the source row
  int second; // byte offset of the right pixel
  // Fraction between the two pixels in 32nds, 0 to 31. It selects one set of four weights within
  // the block that the vertical phase has chosen.
  int phase;
};

// The weights of a set belong to top left, top right, bottom left and bottom right, in that order.
// Adding 128 and shifting by 8 divides by 256 with rounding, so a set that adds up to 256 leaves a
// flat area as it was: (256 × 200 + 128) >> 8 = 200.
template <int Bytes>
void BilinearRow(std::uint8_t* out, const std::uint8_t* top, const std::uint8_t* bottom, const BilinearColumn* columns,
                 int count, const std::uint16_t* weights)
{
  for (int i = 0; i < count; ++i, out += Bytes) {
    const std::uint16_t* w = weights + columns[i].phase * 4;
    const std::uint8_t* a = top + columns[i].first;
    const std::uint8_t* b = top + columns[i].second;
    const std::uint8_t* c = bottom + columns[i].first;
    const std::uint8_t* d = bottom + columns[i].second;
    for (int k = 0; k < Bytes; ++k)
      out[k] = static_cast<std::uint8_t>((w[0] * a[k] + w[1] * b[k] + w[2] * c[k] + w[3] * d[k] + 128u) >> 8);
  }
}

using BilinearRowFunction = void (*)(std::uint8_t*, const std::uint8_t*, const std::uint8_t*, const BilinearColumn*,
                                     int, const std::uint16_t*);

// Steps between the first and the last destination pixel: they land on the
// first and the last source pixel; a single pixel steps the whole width.
double ResampleStep(double sourceSize, int destinationSize)
{
  // Five source pixels over nine destination pixels step by 4 / 8 = 0.5, and the last one, 8 ×
  // 0.5, lands on source pixel 4. A single destination pixel would divide by zero; its step is
  // only ever multiplied by index 0. A source less than one pixel wide makes the step negative,
  // and the kernels hold the positions that then fall below 0.
  return destinationSize > 1 ? (sourceSize - 1) / (destinationSize - 1) : sourceSize;
}

} // namespace

int ResizeBilinear(Image& destination, Image& source, const RECT& destinationRect, const DRect& sourceRect,
                   ProgressContext* progress)
{
  if (!SameFormatWithChannels(destination, source))
    return kErrInvalidArgument;
  const int bytes = PixelFormat::GetChannelCount(destination.GetViewFormat());
  // Used below as kPhaseCount blocks, one per vertical phase, each with kPhaseCount sets of four
  // weights, one per horizontal phase.
  const std::uint16_t* weights = GetBilinearWeights();

  // The same left and top nudge as in the bicubic kernel; the right and bottom edges are enclosed
  // as given.
  const RECT rounded = RoundedSource(sourceRect, false);
  if (!RectanglesFit(destination, source, destinationRect, sourceRect, rounded))
    return kErrInvalidArgument;
  const int width = Width(destinationRect);
  const int height = Height(destinationRect);
  if (width == Width(rounded) && height == Height(rounded))
    return IdentityCopy(destination, source, destinationRect, rounded);

  const int sourceWidth = source.GetWidth();
  const int sourceHeight = source.GetHeight();
  const double xStep = ResampleStep(sourceRect.right - sourceRect.left, width);
  const double yStep = ResampleStep(sourceRect.bottom - sourceRect.top, height);

  Buffer<BilinearColumn> columns;
  if (!columns.Allocate(static_cast<std::size_t>(width)))
    return kErrOutOfMemory;
  for (int i = 0; i < width; ++i) {
    // The position in 32nds of a pixel: 2.3 becomes 73, which is column 2 and phase 9.
    const int v = TruncateToInt((i * xStep + sourceRect.left) * 32);
    int column = v / 32;
    int phase = v & 31;
    // Division and masking disagree below zero: -10 / 32 is 0 but -10 & 31 is 22. Both parts are
    // therefore reset to the first pixel.
    if (v < 0) {
      column = 0;
      phase = 0;
    } else if (column >= sourceWidth - 1) {
      // The last column interpolates the last two; a source one pixel wide
      // has only one, read twice.
      column = std::max(sourceWidth - 2, 0);
      // In a source ten pixels wide, column 9 becomes the pair 8 and 9 with 31/32 of the way
      // towards 9. Keeping column 9 as the left pixel would need a column 10.
      phase = 31;
    }
    // Offsets are in bytes from the image's column 0, which is why the loop below fetches whole
    // source rows. The minimum makes both offsets 0 when the source is one pixel wide.
    columns[i] = BilinearColumn{column * bytes, std::min(column + 1, sourceWidth - 1) * bytes, phase};
  }

  static const BilinearRowFunction rowFunctions[] = {&BilinearRow<1>, &BilinearRow<2>, &BilinearRow<3>,
                                                     &BilinearRow<4>};
  // SameFormatWithChannels has limited bytes to 1 to 4, so the index stays within the table.
  const BilinearRowFunction rowFunction = rowFunctions[bytes - 1];

  KernelRows sourceRows(source);
  KernelRows destinationRows(destination);
  if (sourceRows.InitSource(4) != 0 || destinationRows.InitDestination() != 0)
    return kErrOutOfMemory;

  ProgressContext rows(progress);
  rows.SetRange(height);
  for (int j = 0; j < height; ++j) {
    if (rows.SetPosition(j) != 0)
      return kErrCancelled;
    const int v = TruncateToInt((j * yStep + sourceRect.top) * 32);
    int row0 = v / 32;
    int row1 = row0 + 1;
    int phase = v & 31;
    if (v < 0) {
      // Above the image both taps read row 0, and phase 0 goes with it for the reason given for
      // the columns.
      row0 = row1 = 0;
      phase = 0;
    } else if (row0 >= sourceHeight - 1) {
      // At the bottom the last row is read twice, so the vertical phase has nothing to mix.
      // Columns are treated differently: there the last pair is kept with phase 31.
      row0 = row1 = sourceHeight - 1;
      phase = 0;
    }
    const std::uint8_t* top = sourceRows.Fetch(row0, 0, sourceWidth);
    const std::uint8_t* bottom = sourceRows.Fetch(row1, 0, sourceWidth);
    const int y = destinationRect.top + j;
    std::uint8_t* out = destinationRows.Fetch(y, destinationRect.left, width);
    // The vertical phase skips whole blocks of kPhaseCount × 4 weights; BilinearRow then adds the
    // horizontal phase for each column.
    if (top && bottom && out)
      rowFunction(out, top, bottom, columns.Get(), width, weights + phase * kPhaseCount * 4);
    // Each Fetch has its own Release, even when row0 and row1 are the same row and it was fetched
    // twice.
    destinationRows.Release(y);
    sourceRows.Release(row1);
    sourceRows.Release(row0);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Bicubic

namespace {

// One destination row of one channel: the 4 × 4 taps of each column's
// weights over the four channel rows.
void BicubicChannelPlain(std::int16_t* out, const std::int16_t* const* taps, const int* columns,
                         const std::uint8_t* phases, int count, const std::int16_t* weights)
{
  for (int i = 0; i < count; ++i) {
    // Sixteen weights per horizontal phase, laid out row by row: w[r * 4 + k] belongs to tap row r
    // and the k-th of four neighbouring columns.
    const std::int16_t* w = weights + phases[i] * 16;
    const int column = columns[i];
    int sum = 0;
    for (int r = 0; r < 4; ++r) {
      const std::int16_t* s = taps[r] + column;
      sum += w[r * 4] * s[0] + w[r * 4 + 1] * s[1] + w[r * 4 + 2] * s[2] + w[r * 4 + 3] * s[3];
    }
    // Adding 8192 and shifting by 14 divides by 16384 with rounding. The weights are signed, so a
    // result can fall below 0 or above 255; the signed 16-bit output keeps it until the row is
    // stored.
    out[i] = static_cast<std::int16_t>((sum + 8192) >> 14);
  }
}

#if defined(__SSE2__)
// Gives the same values as BicubicChannelPlain, one output pixel per turn. The row weights and tap
// layout are shared, so a change to either layout has to be made in both functions.
void BicubicChannelSimd(std::int16_t* out, const std::int16_t* const* taps, const int* columns,
                        const std::uint8_t* phases, int count, const std::int16_t* weights)
{
  const __m128i round = _mm_set1_epi32(8192);
  for (int i = 0; i < count; ++i) {
    const std::int16_t* w = weights + phases[i] * 16;
    const int column = columns[i];
    // Each 64-bit load takes exactly the four taps of one row, so nothing beyond the fourth tap is
    // read. Two rows share a register to line up with eight consecutive weights.
    const __m128i rows01 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(taps[0] + column)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(taps[1] + column)));
    const __m128i rows23 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(taps[2] + column)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(taps[3] + column)));
    __m128i sum = _mm_add_epi32(_mm_madd_epi16(rows01, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w))),
                                _mm_madd_epi16(rows23, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8))));
    // Adds the four partial sums into lane 0: the first step adds the upper half to the lower, the
    // second adds the two lanes that remain.
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    out[i] = static_cast<std::int16_t>(_mm_cvtsi128_si32(_mm_srai_epi32(_mm_add_epi32(sum, round), 14)));
  }
}
#endif

using BicubicChannelFunction = void (*)(std::int16_t*, const std::int16_t* const*, const int*, const std::uint8_t*, int,
                                        const std::int16_t*);

// The four source rows around row y of a source h rows high.
void BicubicRows(int y, int h, int rows[4])
{
  // Rows beyond an edge repeat the edge row. With h = 10, y = 0 gives 0, 0, 1, 2; y = 5 gives 4,
  // 5, 6, 7; y = 8 gives 7, 8, 9, 9. Negative y takes this branch too.
  if (y < 1) {
    rows[0] = 0;
    rows[1] = 0;
    rows[2] = std::min(1, h - 1);
    rows[3] = std::min(2, h - 1);
  } else if (y < h - 2) {
    rows[0] = y - 1;
    rows[1] = y;
    rows[2] = y + 1;
    rows[3] = y + 2;
  } else if (y == h - 2) {
    rows[0] = std::max(h - 3, 0);
    rows[1] = std::max(h - 2, 0);
    rows[2] = std::max(h - 1, 0);
    rows[3] = std::max(h - 1, 0);
  } else {
    // From the last row on, all four taps are that row, so the vertical phase no longer blends
    // different rows.
    rows[0] = rows[1] = rows[2] = rows[3] = h - 1;
  }
}

} // namespace

int ResizeBicubic(Image& destination, Image& source, const RECT& destinationRect, const DRect& sourceRect,
                  ProgressContext* progress)
{
  const std::int16_t* weights = GetBicubicWeights();
  const RECT rounded = RoundedSource(sourceRect, false);
  if (!RectanglesFit(destination, source, destinationRect, sourceRect, rounded))
    return kErrInvalidArgument;
  // The size test comes before the format test, so a copy at equal size is tried for formats that
  // the filter itself would refuse.
  const int width = Width(destinationRect);
  const int height = Height(destinationRect);
  if (width == Width(rounded) && height == Height(rounded))
    return IdentityCopy(destination, source, destinationRect, rounded);
  // Rows are read in the destination's layout, so the source must share it.
  if (!SameFormatWithChannels(destination, source))
    return kErrInvalidArgument;
  const int channels = PixelFormat::GetChannelCount(destination.GetViewFormat());

  const int sourceWidth = source.GetWidth();
  const int sourceHeight = source.GetHeight();
  const int left = rounded.left;
  const int roundedWidth = Width(rounded);
  // The largest column is roundedWidth - 1 and four taps are read from it, so entries up to
  // roundedWidth + 2 must exist; this leaves one to spare.
  const std::size_t tapLength = static_cast<std::size_t>(roundedWidth) + 4;

  Buffer<int> columns;
  Buffer<std::uint8_t> phases;
  Buffer<std::int16_t> tapBlock;
  Buffer<std::int16_t> outBlock;
  Buffer<std::int16_t> packed;
  if (!columns.Allocate(static_cast<std::size_t>(width)) || !phases.Allocate(static_cast<std::size_t>(width)) ||
      !tapBlock.Allocate(16 * tapLength) || !outBlock.Allocate(4 * static_cast<std::size_t>(width)) ||
      !packed.Allocate(4 * static_cast<std::size_t>(width)))
    return kErrOutOfMemory;

  const double xStep = ResampleStep(sourceRect.right - sourceRect.left, width);
  const double yStep = ResampleStep(sourceRect.bottom - sourceRect.top, height);
  for (int i = 0; i < width; ++i) {
    const int v = TruncateToInt((i * xStep + sourceRect.left) * 32);
    // Counted from the rounded left edge and used as an index into the tap rows, whose entry 0 is
    // the column before that edge. With left = 10 and position 12.5, v is 400, column is 2 and
    // phase 16; entries 2 to 5 then hold source columns 11, 12, 13 and 14, one before the position
    // and two after it.
    int column = v / 32 - left;
    int phase = v & 31;
    if (v < 0 || column < 0) {
      column = 0;
      phase = 0;
    } else if (column > roundedWidth - 1) {
      // Taps reach three entries on, and entries are filled to roundedWidth + 2.
      column = roundedWidth - 1;
      phase = 31;
    }
    columns[i] = column;
    phases[i] = static_cast<std::uint8_t>(phase);
  }

  // taps[r][c]: channel c of source row r, entry k holding source column
  // left - 1 + k, held to the image at both ends.
  std::int16_t* taps[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c)
      taps[r][c] = tapBlock.Get() + static_cast<std::size_t>(r * 4 + c) * tapLength;
  }
  std::int16_t* out[4];
  for (int c = 0; c < 4; ++c)
    out[c] = outBlock.Get() + static_cast<std::size_t>(c) * static_cast<std::size_t>(width);

#if defined(__SSE2__)
  const BicubicChannelFunction channelFunction = HasMmx() ? &BicubicChannelSimd : &BicubicChannelPlain;
#else
  const BicubicChannelFunction channelFunction = &BicubicChannelPlain;
#endif
  const SampleOps& samples = GetS16SampleOps();

  KernelRows sourceRows(source);
  KernelRows destinationRows(destination);
  if (sourceRows.InitSource(4) != 0 || destinationRows.InitDestination() != 0)
    return kErrOutOfMemory;

  ProgressContext rows(progress);
  rows.SetRange(height);
  // No real row index is -1, so the first destination row fills the taps.
  int loaded[4] = {-1, -1, -1, -1};
  for (int j = 0; j < height; ++j) {
    if (rows.SetPosition(j) != 0)
      return kErrCancelled;
    const int v = TruncateToInt((j * yStep + sourceRect.top) * 32);
    // Only the phase needs resetting for a negative position; v / 32 is then 0 or less and
    // BicubicRows takes its first-row branch.
    const int phase = v < 0 ? 0 : (v & 31);
    int sourceRowIndex[4];
    BicubicRows(v / 32, sourceHeight, sourceRowIndex);

    // Consecutive destination rows of an enlargement share their four source
    // rows; those are unpacked once.
    if (!std::equal(sourceRowIndex, sourceRowIndex + 4, loaded)) {
      for (int r = 0; r < 4; ++r) {
        // Each row is unpacked into 16-bit taps and released at once, so no source row stays held
        // while the filter runs. At an edge the same row may be fetched for several tap rows.
        const std::uint8_t* row = sourceRows.Fetch(sourceRowIndex[r], 0, sourceWidth);
        if (!row) {
          sourceRows.Release(sourceRowIndex[r]);
          return kErrOutOfMemory;
        }
        for (int c = 0; c < channels; ++c) {
          std::int16_t* t = taps[r][c];
          for (int k = 0; k <= roundedWidth + 2; ++k) {
            // Taps may reach past the source rectangle into neighbouring pixels of the image; only
            // at the image's own borders is the edge column repeated. Entry 0 with left = 0
            // therefore repeats column 0.
            const int column = std::clamp(left - 1 + k, 0, sourceWidth - 1);
            t[k] = row[column * channels + c];
          }
        }
        sourceRows.Release(sourceRowIndex[r]);
      }
      std::copy(sourceRowIndex, sourceRowIndex + 4, loaded);
    }

    // The vertical phase picks a block of kPhaseCount sets of 16 weights; the channel function
    // picks the set by column phase.
    const std::int16_t* rowWeights = weights + phase * kPhaseCount * 16;
    for (int c = 0; c < channels; ++c) {
      const std::int16_t* const channelTaps[4] = {taps[0][c], taps[1][c], taps[2][c], taps[3][c]};
      channelFunction(out[c], channelTaps, columns.Get(), phases.Get(), width, rowWeights);
    }

    const int y = destinationRect.top + j;
    std::uint8_t* destinationRow = destinationRows.Fetch(y, destinationRect.left, width);
    if (destinationRow) {
      // The filter works on one channel at a time. A single channel is already in row order; two
      // or more are interleaved first, and the store then counts samples, not pixels.
      if (channels == 1) {
        samples.Store(destinationRow, out[0], width);
      } else {
        std::int16_t* p = packed.Get();
        for (int i = 0; i < width; ++i) {
          for (int c = 0; c < channels; ++c)
            *p++ = out[c][i];
        }
        samples.Store(destinationRow, packed.Get(), width * channels);
      }
    }
    destinationRows.Release(y);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Area averaging

void AreaWeightsDeleter::operator()(int* table) const
{
  // The table comes from TryAllocateZeroed, so it must go back through FreeAllocation and not
  // through delete.
  FreeAllocation(table);
}

// Splits start .. end into `count` equal cells and records how much of each source pixel a cell
// covers. An entry takes `stride` ints: the first source index less origin, the number n of
// weights, then the n weights, meant to add up to `total`. Null for a count below 1, an unusable
// step or a failed allocation; strideOut is written only on success.
AreaWeights BuildAreaWeights(int* strideOut, int count, double start, double end, double origin, int total)
{
  if (count < 1)
    return nullptr;
  const double step = (end - start) / count;
  // Written as negated comparisons so that a NaN step is refused too. The upper limit keeps the
  // stride below within int.
  if (!(step > 0) || !(step < 1e9))
    return nullptr;
  // A cell of width step can touch ceil(step) + 1 pixels, and two more ints hold the index and the
  // count. A cell 2.5 wide from 0.75 to 3.25 touches four pixels, so its stride is 6.
  const int stride = static_cast<int>(std::ceil(step)) + 3;
  const std::size_t ints = static_cast<std::size_t>(count) * static_cast<std::size_t>(stride);
  AreaWeights table(static_cast<int*>(TryAllocateZeroed(ints * sizeof(int))));
  if (!table)
    return nullptr;

  for (int u = 0; u < count; ++u) {
    int* entry = table.get() + static_cast<std::size_t>(u) * static_cast<std::size_t>(stride);
    const double x0 = start + u * step - origin;
    const double x1 = x0 + step;
    const int first = TruncateToInt(x0);
    entry[0] = first;
    // The cell lies within one source pixel, as happens when enlarging, so that pixel gets the
    // whole weight.
    if (x1 < first + 1) {
      entry[1] = 1;
      entry[2] = total;
      continue;
    }
    // Example with span 0 .. 5, count 2 and total 16: step is 2.5 and scale 6.4. Cell 0 has
    // weights 6, 6 and 3 after truncation; the dropped 0.4, 0.4 and 0.2 add up to one unit, paid
    // to the last weight, giving 6, 6, 4. Cell 1 starts halfway through pixel 2 and gets 3, 6, 7.
    const double scale = total / step;
    const double head = (first + 1 - x0) * scale;
    int n = 1;
    int sum = entry[2] = TruncateToInt(head + kNudge);
    // The fractions truncation drops are carried on and paid out as whole
    // units, so the weights follow the coverage closely.
    double carry = head - entry[2];
    double position = first + 1;
    // The stride bounds the writes whatever the rounding does; normally the loop ends through the
    // break, when no coverage is left.
    while (2 + n < stride) {
      const double cover = position + 1 < x1 ? 1.0 : x1 - position;
      if (std::fabs(cover) < kNudge)
        break;
      int w = TruncateToInt(cover * scale);
      carry += cover * scale - w;
      // Compared with slightly less than 1, because a carry that should be exactly 1 can come out
      // just below it.
      if (carry >= 0.999999) {
        const int whole = TruncateToInt(carry + kNudge);
        w += whole;
        carry -= whole;
      }
      entry[2 + n] = w;
      sum += w;
      ++n;
      position += cover;
    }
    entry[1] = n;
    // Any units still missing go to the first weight. The row functions divide by a shift that
    // assumes the full total, so a shortfall would darken the image: 15 of 16 units turn 255 into
    // 239.
    if (sum < total)
      entry[2] += total - sum;
  }
  *strideOut = stride;
  return table;
}

namespace {

// Keeps every entry's sources within 0 .. end - 1. Rounding can let the last
// cell reach one source past the span with a weight near 0; that weight goes
// to the source before it, so the total stays.
void HoldAreaEntries(int* table, int stride, int count, int end)
{
  for (int u = 0; u < count; ++u) {
    int* entry = table + static_cast<std::size_t>(u) * static_cast<std::size_t>(stride);
    int& first = entry[0];
    int& n = entry[1];
    // Holds the index first, then folds weights from the far end. With end = 10, first = 8 and n =
    // 3, the third weight is added to the second and n becomes 2. At least one weight remains.
    first = std::clamp(first, 0, end - 1);
    while (n > 1 && first + n > end) {
      entry[2 + n - 2] += entry[2 + n - 1];
      entry[2 + n - 1] = 0;
      --n;
    }
  }
}

// Takes weights of any size in unsigned 32-bit arithmetic, so it also serves those too large for
// the signed 16-bit lanes of AccumulatePairSimd.
void AccumulatePlain(std::uint32_t* sums, const std::uint8_t* row, std::uint32_t weight, int count)
{
  for (int b = 0; b < count; ++b)
    sums[b] += weight * row[b];
}

#if defined(__SSE2__)
// sums += w0 × a + w1 × b (or sums = ..., with kStore, which spares clearing
// the sums first), sixteen bytes at a time through multiply-add of byte
// pairs; both weights must fit a signed 16-bit lane.
template <bool kStore>
void AccumulatePairSimd(std::uint32_t* sums, const std::uint8_t* a, int w0, const std::uint8_t* b, int w1, int count)
{
  const __m128i zero = _mm_setzero_si128();
  // w0 sits in the low half of each lane and w1 in the high half, matching the order in which
  // bytes of a and b are interleaved below. One multiply-add then yields a × w0 + b × w1 in 32
  // bits.
  const __m128i weights =
      _mm_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(w1) << 16) | static_cast<std::uint32_t>(w0)));
  const auto put = [](__m128i* s, __m128i products) {
    _mm_storeu_si128(s, kStore ? products : _mm_add_epi32(_mm_loadu_si128(s), products));
  };
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i xl = _mm_unpacklo_epi8(x, zero);
    const __m128i yl = _mm_unpacklo_epi8(y, zero);
    const __m128i xh = _mm_unpackhi_epi8(x, zero);
    const __m128i yh = _mm_unpackhi_epi8(y, zero);
    __m128i* s = reinterpret_cast<__m128i*>(sums + i);
    put(s, _mm_madd_epi16(_mm_unpacklo_epi16(xl, yl), weights));
    put(s + 1, _mm_madd_epi16(_mm_unpackhi_epi16(xl, yl), weights));
    put(s + 2, _mm_madd_epi16(_mm_unpacklo_epi16(xh, yh), weights));
    put(s + 3, _mm_madd_epi16(_mm_unpackhi_epi16(xh, yh), weights));
  }
  // Handles the last count % 16 bytes with the same store-or-add choice; adding to stale sums here
  // would leave wrong values at the right edge.
  for (; i < count; ++i)
    sums[i] = (kStore ? 0u : sums[i]) + static_cast<std::uint32_t>(w0) * a[i] + static_cast<std::uint32_t>(w1) * b[i];
}
#endif

// One output pixel from Taps weighted sums, in straight-line code: the
// usual counts of taps are few, and a loop around them cost more than the
// arithmetic.
template <int Bytes, int Taps> inline void AreaPixel(std::uint8_t* out, const std::uint32_t* s, const int* w, int shift)
{
  std::uint32_t total[Bytes];
  for (int c = 0; c < Bytes; ++c)
    total[c] = static_cast<std::uint32_t>(w[0]) * s[c];
  for (int k = 1; k < Taps; ++k)
    for (int c = 0; c < Bytes; ++c)
      total[c] += static_cast<std::uint32_t>(w[k]) * s[k * Bytes + c];
  // Computed unsigned: bits shift .. shift + 7 are the byte whether the
  // 32-bit sum is read as signed or not.
  for (int c = 0; c < Bytes; ++c)
    out[c] = static_cast<std::uint8_t>(total[c] >> shift);
}

// Applies the horizontal weights to column sums that already hold the vertical ones, so a single
// shift by ex + ey removes both scales. The fraction is dropped, not rounded, yet a flat area
// stays exact because the weights of each direction add up to a power of two.
template <int Bytes>
void AreaRow(std::uint8_t* out, const std::uint32_t* sums, const int* table, int stride, int count, int shift)
{
  for (int i = 0; i < count; ++i, out += Bytes) {
    const int* entry = table + static_cast<std::size_t>(i) * static_cast<std::size_t>(stride);
    // Entry indices count from the rounded left edge, which is also where the sums begin.
    const std::uint32_t* s = sums + static_cast<std::size_t>(entry[0]) * Bytes;
    const int n = entry[1];
    const int* w = entry + 2;
    switch (n) {
    case 1:
      AreaPixel<Bytes, 1>(out, s, w, shift);
      continue;
    case 2:
      AreaPixel<Bytes, 2>(out, s, w, shift);
      continue;
    case 3:
      AreaPixel<Bytes, 3>(out, s, w, shift);
      continue;
    case 4:
      AreaPixel<Bytes, 4>(out, s, w, shift);
      continue;
    case 5:
      AreaPixel<Bytes, 5>(out, s, w, shift);
      continue;
    default:
      break;
    }
    // Cells of more than five source pixels use this loop, with the same arithmetic as AreaPixel.
    std::uint32_t total[Bytes] = {};
    for (int k = 0; k < n; ++k, s += Bytes) {
      const auto weight = static_cast<std::uint32_t>(w[k]);
      for (int c = 0; c < Bytes; ++c)
        total[c] += weight * s[c];
    }
    for (int c = 0; c < Bytes; ++c)
      out[c] = static_cast<std::uint8_t>(total[c] >> shift);
  }
}

using AreaRowFunction = void (*)(std::uint8_t*, const std::uint32_t*, const int*, int, int, int);

} // namespace

int ResizeAreaAverage(Image& destination, Image& source, const RECT& destinationRect, const DRect& sourceRect,
                      ProgressContext* progress)
{
  if (!SameFormatWithChannels(destination, source))
    return kErrInvalidArgument;
  const int bytes = PixelFormat::GetChannelCount(destination.GetViewFormat());

  const RECT rounded = RoundedSource(sourceRect, true);
  if (!RectanglesFit(destination, source, destinationRect, sourceRect, rounded))
    return kErrInvalidArgument;
  const int width = Width(destinationRect);
  const int height = Height(destinationRect);
  const double sourceWidth = sourceRect.right - sourceRect.left;
  const double sourceHeight = sourceRect.bottom - sourceRect.top;
  // Equal size is not enough here: the rectangle must also sit on whole pixels. A source of 0.5 ..
  // 4.5 over four pixels still averages two neighbours for each, so it goes through the weights.
  if (std::fabs(width - sourceWidth) <= kNudge && std::fabs(height - sourceHeight) <= kNudge &&
      std::fabs(sourceRect.left - rounded.left) <= kNudge && std::fabs(sourceRect.top - rounded.top) <= kNudge)
    return IdentityCopy(destination, source, destinationRect, rounded);

  // Weight precision: as many bits as keep every weighted sum of bytes
  // within 32 bits, taken from the direction that covers more pixels.
  const double xScale = sourceWidth / width;
  const double yScale = sourceHeight / height;
  int ex = 16;
  int ey = 16;
  // An upper estimate of the source pixels under one destination pixel; at least 4, since each
  // factor is at least 2.
  const double cells = std::ceil(xScale + 1) * std::ceil(yScale + 1);
  // The limit is 2 to the 27th. Halving both ways gives cells = 9, and nine bits are taken off in
  // turn until ex = 12 and ey = 11, as 9 × 2^23 is below the limit. With cells at least 4, ex + ey
  // never exceeds 24, and 255 × 2^24 still fits an unsigned 32-bit sum.
  while (cells * std::ldexp(1.0, ex + ey) >= 134217728.0) {
    if (std::ldexp(1.0, ey) * yScale < std::ldexp(1.0, ex) * xScale)
      --ex;
    else
      --ey;
    // A reduction so strong that one direction has no weight bits left is refused.
    if (ex == 0 || ey == 0)
      return kErrInvalidArgument;
  }

  int xStride = 0;
  int yStride = 0;
  // Columns are relative to the rounded left edge, because the sums cover only the rounded width.
  // Rows below use origin 0, because they are fetched by their index in the whole image. The two
  // HoldAreaEntries calls use the matching ends.
  const AreaWeights xTable =
      BuildAreaWeights(&xStride, width, sourceRect.left, sourceRect.right, rounded.left, 1 << ex);
  const AreaWeights yTable = BuildAreaWeights(&yStride, height, sourceRect.top, sourceRect.bottom, 0.0, 1 << ey);
  const int roundedWidth = Width(rounded);
  const int rowBytes = roundedWidth * bytes;
  Buffer<std::uint32_t> sums;
  if (!xTable || !yTable || !sums.Allocate(static_cast<std::size_t>(rowBytes)))
    return kErrOutOfMemory;
  HoldAreaEntries(xTable.get(), xStride, width, roundedWidth);
  HoldAreaEntries(yTable.get(), yStride, height, source.GetHeight());

  static const AreaRowFunction rowFunctions[] = {&AreaRow<1>, &AreaRow<2>, &AreaRow<3>, &AreaRow<4>};
  const AreaRowFunction rowFunction = rowFunctions[bytes - 1];
#if defined(__SSE2__)
  const bool simd = HasMmx();
#endif

  KernelRows sourceRows(source);
  KernelRows destinationRows(destination);
  if (sourceRows.InitSource(4) != 0 || destinationRows.InitDestination() != 0)
    return kErrOutOfMemory;

  ProgressContext rows(progress);
  rows.SetRange(height);
  for (int j = 0; j < height; ++j) {
    if (rows.SetPosition(j) != 0)
      return kErrCancelled;
    const int* entry = yTable.get() + static_cast<std::size_t>(j) * static_cast<std::size_t>(yStride);
    const int first = entry[0];
    const int n = entry[1];
    const int* w = entry + 2;
    int k = 0;
    // The first rows added store their products, which spares clearing the
    // sums for every output row.
    bool started = false;
#if defined(__SSE2__)
    // Two rows at a time while their weights fit 16-bit lanes.
    for (; simd && k + 1 < n && w[k] <= 32767 && w[k + 1] <= 32767; k += 2) {
      // Both rows start at rounded.left, so byte 0 of a row belongs to sums[0].
      const std::uint8_t* a = sourceRows.Fetch(first + k, rounded.left, roundedWidth);
      const std::uint8_t* b = sourceRows.Fetch(first + k + 1, rounded.left, roundedWidth);
      if (a && b) {
        if (started)
          AccumulatePairSimd<false>(sums.Get(), a, w[k], b, w[k + 1], rowBytes);
        else
          AccumulatePairSimd<true>(sums.Get(), a, w[k], b, w[k + 1], rowBytes);
        started = true;
      }
      sourceRows.Release(first + k + 1);
      sourceRows.Release(first + k);
    }
    // Takes the row left over from the pairs, or one whose successor has too large a weight. The
    // row is passed as both a and b, with weight 0 for the second.
    if (simd && k < n && w[k] <= 32767) {
      const std::uint8_t* a = sourceRows.Fetch(first + k, rounded.left, roundedWidth);
      if (a) {
        if (started)
          AccumulatePairSimd<false>(sums.Get(), a, w[k], a, 0, rowBytes);
        else
          AccumulatePairSimd<true>(sums.Get(), a, w[k], a, 0, rowBytes);
        started = true;
      }
      sourceRows.Release(first + k);
      ++k;
    }
#endif
    // No row has stored into the sums yet, so they still hold the previous output row and must be
    // cleared before the additions below.
    if (!started)
      std::fill_n(sums.Get(), rowBytes, 0u);
    // Adds whatever the paired loop left: all rows without SIMD, otherwise those from the first
    // weight above 32767 on. Such a weight is possible because a cell within one source row
    // carries 1 << ey, which can be as much as 65536.
    for (; k < n; ++k) {
      const std::uint8_t* a = sourceRows.Fetch(first + k, rounded.left, roundedWidth);
      if (a)
        AccumulatePlain(sums.Get(), a, static_cast<std::uint32_t>(w[k]), rowBytes);
      sourceRows.Release(first + k);
    }

    const int y = destinationRect.top + j;
    std::uint8_t* out = destinationRows.Fetch(y, destinationRect.left, width);
    if (out)
      rowFunction(out, sums.Get(), xTable.get(), xStride, width, ex + ey);
    destinationRows.Release(y);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Sampled averaging

int ResizeSampledAverage(Image& destination, Image& source, const RECT& destinationRect, const DRect& sourceRect,
                         ProgressContext* progress, int sampleCount)
{
  if (!SameFormatWithChannels(destination, source))
    return kErrInvalidArgument;
  const int bytes = PixelFormat::GetChannelCount(destination.GetViewFormat());
  const RECT rounded = RoundedSource(sourceRect, true);
  if (!RectanglesFit(destination, source, destinationRect, sourceRect, rounded))
    return kErrInvalidArgument;
  const int width = Width(destinationRect);
  const int height = Height(destinationRect);
  const double xScale = (sourceRect.right - sourceRect.left) / width;
  const double yScale = (sourceRect.bottom - sourceRect.top) / height;
  // Scales of at least 2 make nx and ny at least 1, which the divisions below depend on. The
  // negated form refuses NaN as well.
  if (!(xScale >= 2.0) || !(yScale >= 2.0) || sampleCount < 1)
    return kErrInvalidArgument;

  const int sourceWidth = source.GetWidth();
  const int sourceHeight = source.GetHeight();
  // One pixel less than the scale, as a cell starts at the next whole pixel and may lose almost
  // one there. A scale of 4.5 gives 3 columns, which stay within the cell's own span.
  const int nx = TruncateToInt(xScale - 1);
  const int ny = TruncateToInt(yScale - 1);
  const int cellSamples = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{nx} * ny, 1, INT_MAX));
  const int samples = std::min(sampleCount, cellSamples);
  // Spreads the samples evenly over the cell in reading order. A 3 × 3 cell with 4 samples has
  // step 2 and takes positions 0, 2, 4 and 6: row 0 columns 0 and 2, row 1 column 1, row 2 column
  // 0. Asking for more samples than the cell has uses each pixel once.
  const int step = cellSamples / samples;

  Buffer<int> columnStarts;
  Buffer<int> sampleRows;
  Buffer<int> sampleOffsets;
  Buffer<const std::uint8_t*> lockedRows;
  if (!columnStarts.Allocate(static_cast<std::size_t>(width)) ||
      !sampleRows.Allocate(static_cast<std::size_t>(samples)) ||
      !sampleOffsets.Allocate(static_cast<std::size_t>(samples)) || !lockedRows.Allocate(static_cast<std::size_t>(ny)))
    return kErrOutOfMemory;
  // Cells are held inside the source: a sample past its last column or row
  // reads the last one instead.
  const int lastColumnStart = sourceWidth - nx;
  for (int i = 0; i < width; ++i) {
    // The nudge is subtracted before rounding up, so 4.0000001 starts at column 4 and not at 5.
    const int column = TruncateToInt(std::ceil(sourceRect.left + i * xScale - kNudge));
    columnStarts[i] = std::clamp(column, 0, std::max(lastColumnStart, 0)) * bytes;
  }
  for (int k = 0; k < samples; ++k) {
    // The pattern is the same for every cell, so it is worked out once as a row within the cell
    // and a byte offset from the cell's start.
    sampleRows[k] = (k * step) / nx;
    sampleOffsets[k] = ((k * step) % nx) * bytes;
  }

  KernelRows sourceRows(source);
  KernelRows destinationRows(destination);
  // All ny rows of a cell are held together while a destination row is made, so the cache needs
  // that many slots.
  if (sourceRows.InitSource(ny) != 0 || destinationRows.InitDestination() != 0)
    return kErrOutOfMemory;

  ProgressContext rows(progress);
  rows.SetRange(height);
  for (int j = 0; j < height; ++j) {
    const int rowStart =
        std::clamp(TruncateToInt(std::ceil(sourceRect.top + j * yScale - kNudge)), 0, std::max(sourceHeight - ny, 0));
    bool complete = true;
    for (int r = 0; r < ny; ++r) {
      lockedRows[r] = sourceRows.Fetch(rowStart + r, 0, sourceWidth);
      complete = complete && lockedRows[r];
    }
    // Asked while the source rows are held, so cancellation is only noted here; the return waits
    // until the rows are released below.
    const bool cancelled = rows.SetPosition(j) != 0;
    if (!cancelled && complete) {
      const int y = destinationRect.top + j;
      std::uint8_t* out = destinationRows.Fetch(y, destinationRect.left, width);
      for (int i = 0; out && i < width; ++i) {
        for (int c = 0; c < bytes; ++c) {
          int sum = 0;
          for (int k = 0; k < samples; ++k)
            sum += lockedRows[sampleRows[k]][columnStarts[i] + sampleOffsets[k] + c];
          // Half the count is added first, which rounds to nearest: four samples with a sum of 10
          // give (10 + 2) / 4 = 3.
          out[i * bytes + c] = static_cast<std::uint8_t>((sum + samples / 2) / samples);
        }
      }
      destinationRows.Release(y);
    }
    for (int r = ny - 1; r >= 0; --r)
      sourceRows.Release(rowStart + r);
    if (cancelled)
      return kErrCancelled;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The operation

ResizeKernel ChooseResizeKernel(int mode, int destinationWidth, int destinationHeight, const DRect& source,
                                bool indexedDestination, int sampleCount)
{
  const double sourceWidth = source.right - source.left;
  const double sourceHeight = source.bottom - source.top;
  // Getting smaller in one direction is enough: 100 × 100 to 200 × 50 counts as shrinking, and the
  // automatic modes then average by area. The four explicit modes do not look at this.
  const bool shrinking = destinationWidth < sourceWidth || destinationHeight < sourceHeight;
  int resolved;
  switch (mode) {
  case kResizeNearest:
  case kResizeBilinear:
  case kResizeBicubic:
  case kResizeAreaAverage:
    resolved = mode;
    break;
  case kResizeAutoNearest:
    resolved = shrinking ? kResizeAreaAverage : kResizeNearest;
    break;
  case kResizeAutoBilinear:
    resolved = shrinking ? kResizeAreaAverage : kResizeBilinear;
    break;
  case kResizeAutoBicubic:
    resolved = shrinking ? kResizeAreaAverage : kResizeBicubic;
    break;
  default:
    return ResizeKernel::None;
  }
  // Indices cannot be blended: the mean of entries 3 and 9 is entry 6, an unrelated colour. An
  // unknown mode has already returned None, so this does not turn it into a nearest-neighbour
  // resize.
  if (indexedDestination)
    resolved = kResizeNearest;
  switch (resolved) {
  case kResizeNearest:
    return ResizeKernel::Nearest;
  case kResizeBilinear:
    return ResizeKernel::Bilinear;
  case kResizeBicubic:
    return ResizeKernel::Bicubic;
  default:
    break;
  }
  const double xScale = sourceWidth / destinationWidth;
  const double yScale = sourceHeight / destinationHeight;
  // Sampling replaces full averaging only when samples were asked for and both directions shrink
  // at least twofold, the same conditions ResizeSampledAverage checks for itself.
  return sampleCount > 0 && xScale >= 2.0 && yScale >= 2.0 ? ResizeKernel::SampledAverage : ResizeKernel::AreaAverage;
}

// The rectangles are copied, so the caller's need not live on. A null one is stored as all zeros,
// which Apply takes to mean the whole image.
ResizeOperation::ResizeOperation(int mode, const RECT* destinationRect, const DRect* sourceRect, int sampleCount)
    : ImageOperation(kResizeOperationId), destinationRect_(destinationRect ? *destinationRect : RECT{0, 0, 0, 0}),
      sourceRect_(sourceRect ? *sourceRect : DRect{0, 0, 0, 0}), mode_(mode), sampleCount_(sampleCount)
{
}

int ResizeOperation::Apply(const OperationContext& context)
{
  OperationContext local;
  // Without a destination there is no format to ask for, so None is passed and the decision is
  // left to Prepare.
  const std::int32_t format = context.destination ? context.destination->GetViewFormat() : PixelFormat::None;
  const int prepared = local.Prepare(context, 1, format, PixelFormat::None, PixelFormat::None, false);
  if (prepared != 0)
    return prepared;
  Image& destination = *local.destination;
  Image& source = *local.source;

  // The stored rectangle counts only when it has two dimensions; otherwise the whole source is
  // used. Worked out per call, so one operation can serve images of different sizes.
  const DRect sourceRect =
      DRectDimensionCount(&sourceRect_) == 2
          ? sourceRect_
          : DRect{0.0, 0.0, static_cast<double>(source.GetWidth()), static_cast<double>(source.GetHeight())};
  const RECT& stored = destinationRect_;
  // An empty or inverted rectangle stands for the whole destination. One that reaches outside the
  // image is kept here and refused by the kernel.
  const RECT destinationRect = stored.right > stored.left && stored.bottom > stored.top
                                   ? stored
                                   : RECT{0, 0, destination.GetWidth(), destination.GetHeight()};

  const ResizeKernel kernel = ChooseResizeKernel(mode_, Width(destinationRect), Height(destinationRect), sourceRect,
                                                 PixelFormat::IsIndexed(destination.GetViewFormat()), sampleCount_);
  ProgressContext* progress = GetProgress();
  int result = 0;
  switch (kernel) {
  case ResizeKernel::Nearest:
    result = ResizeNearest(destination, source, destinationRect, sourceRect, progress);
    break;
  case ResizeKernel::Bilinear:
    result = ResizeBilinear(destination, source, destinationRect, sourceRect, progress);
    break;
  case ResizeKernel::Bicubic:
    result = ResizeBicubic(destination, source, destinationRect, sourceRect, progress);
    break;
  case ResizeKernel::AreaAverage:
    result = ResizeAreaAverage(destination, source, destinationRect, sourceRect, progress);
    break;
  case ResizeKernel::SampledAverage:
    result = ResizeSampledAverage(destination, source, destinationRect, sourceRect, progress, sampleCount_);
    break;
  case ResizeKernel::None:
    break;
  }
  // Once Prepare has succeeded, a kernel's code goes through Restore, errors and cancellation
  // included, and the caller receives what Restore makes of it.
  return local.Restore(result);
}
