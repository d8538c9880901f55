/*
 * Edits images through locked pixel rows: resizing, cropping, pasting, thresholding, painting and
 * blitting through 8-bit masks, flattening onto a matte and undoing it, finding content bounds,
 * and bleeding colour. The public functions check depths and sizes first, then hand a small row
 * function to a walker, which locks rows one at a time and releases them again. Positions given to
 * the paste, crop and mask functions count rows from the bottom while LockRow counts from the top,
 * so rows are converted on the way. Blending looks up sums of byte products in the shared product
 * table, and functions that use it fail with kErrWrongState when there is none. Crops and canvas
 * changes are built aside and taken over at the end; work done in place keeps the rows already
 * written if a later lock fails.
 */
#include "imaging/pixel/CompositingUtilities.h"

#include "imaging/core/PixelFormat.h"
#include "imaging/pixel/PixelEngine.h"
#include "platform/base/GlobalMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace {

// 204 is four fifths of 255. BleedOpaqueColour uses this one bound both to pick its sources and to
// stop at pixels it must not overwrite, so the two tests have to change together.
constexpr int kBleedSourceAlpha = 204;

ErrorResult Fail(std::uint32_t code)
{
  ErrorResult result;
  result.SetCode(code);
  return result;
}

// Colours and opacities from callers pass through here before they become part of a table index. A
// colour of 300 at weight 255 would give index 76500, while two bytes cannot go beyond 255 × 255 =
// 65025.
int ClampByte(int value)
{
  return std::clamp(value, 0, 255);
}

// The product table of the running library. It is looked up on every call,
// never remembered: a restarted library builds it at a new address.
const std::uint8_t* ProductTable()
{
  return GetProductTable();
}

// Tests the depth alone, so an 8-bit indexed image passes too and its stored bytes are then read
// as mask levels.
bool IsMask(const Image& image)
{
  return image.HasPixels() && image.GetBitsPerPixel() == 8;
}

// Compares dimensions only; depth and format have to be checked separately by the caller.
bool SameSize(const Image& a, const Image& b)
{
  return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight();
}

// One locked row (rows from the top), released when it goes out of scope.
// `phase` is the pixel's position inside the first byte for sub-byte rows.
class LockedRow {
public:
  // The defaults of x and count are what the whole-row walkers use. Ok() must be tested before
  // data is read, because the constructor cannot report a failed lock in any other way.
  LockedRow(Image& image, int y, int x = 0, int count = -1) : image_(image), y_(y)
  {
    result_ = image.LockRow(&data, y, x, count, &phase);
    locked_ = result_.Is(0);
  }
  ~LockedRow()
  {
    if (locked_)
      image_.ReleaseRow(y_);
  }
  // A copy would release the same row a second time when it is destroyed.
  LockedRow(const LockedRow&) = delete;
  LockedRow& operator=(const LockedRow&) = delete;

  bool Ok() const { return locked_; }
  // Moves the result out, so call it once and only after Ok() has returned false.
  ErrorResult TakeError() { return std::move(result_); }

  std::uint8_t* data = nullptr;
  // Counted in pixels, not bits: it is added to the pixel number before GetSubPixel or SetSubPixel
  // turns that into a byte and a shift.
  int phase = 0;

private:
  Image& image_;
  int y_;
  ErrorResult result_;
  // Kept apart from result_ because TakeError moves that away, and the destructor still has to
  // know whether there is a lock to release.
  bool locked_ = false;
};

// Sub-byte pixels, most significant first; `i` counts pixels from the first
// byte of the row pointer, so a row's bit phase is simply added to it.
template <int Bits> unsigned GetSubPixel(const std::uint8_t* row, std::int64_t i)
{
  constexpr int perByte = 8 / Bits;
  // The first pixel sits in the highest bits. For 4 bits and i = 5 the byte is 2 and the shift is
  // (2 - 1 - 1) × 4 = 0, the low half; for 1 bit and i = 10 the byte is 1 and the shift is 7 - 2 =
  // 5.
  const int shift = (perByte - 1 - static_cast<int>(i % perByte)) * Bits;
  return (row[i / perByte] >> shift) & ((1u << Bits) - 1);
}

template <int Bits> void SetSubPixel(std::uint8_t* row, std::int64_t i, unsigned value)
{
  constexpr int perByte = 8 / Bits;
  constexpr unsigned mask = (1u << Bits) - 1;
  const int shift = (perByte - 1 - static_cast<int>(i % perByte)) * Bits;
  std::uint8_t& byte = row[i / perByte];
  // The byte is read, changed and written back, so the neighbouring pixels in it survive. The
  // value is cut to the pixel's width: 0x1F stored in 4 bits becomes 0xF.
  byte = static_cast<std::uint8_t>((byte & ~(mask << shift)) | ((value & mask) << shift));
}

// The part of a placed image (its lower-left corner at (x, y)) that lies in
// the destination. Rows are counted from the bottom of each image.
struct Placement {
  // First column and row used of the placed image. They are above 0 only when the image starts
  // left of or below the destination and that part has to be skipped.
  int placedX = 0;
  int placedRow = 0;
  // Where the visible part begins in the destination; negative positions have become 0 here.
  int destinationX = 0;
  int destinationRow = 0;
  int width = 0;
  int height = 0;
};

// Returns false, leaving *p alone, when nothing overlaps; callers treat that as success with
// nothing to do. The sums are made in 64 bits, so that negating the smallest int or subtracting a
// large negative position cannot overflow.
bool Place(const Image& placed, const Image& destination, int x, int y, Placement* p)
{
  const std::int64_t skipX = std::max<std::int64_t>(0, -std::int64_t{x});
  const std::int64_t skipY = std::max<std::int64_t>(0, -std::int64_t{y});
  // The limit is the placed image's own width or the distance from x to the destination's right
  // edge, less the skipped columns. An image 10 wide at x = -3 in a destination 5 wide skips 3 and
  // keeps min(10, 5 + 3) - 3 = 5 columns, its columns 3 to 7.
  const std::int64_t width =
      std::min<std::int64_t>(placed.GetWidth(), std::int64_t{destination.GetWidth()} - x) - skipX;
  const std::int64_t height =
      std::min<std::int64_t>(placed.GetHeight(), std::int64_t{destination.GetHeight()} - y) - skipY;
  if (width <= 0 || height <= 0)
    return false;
  p->placedX = static_cast<int>(skipX);
  p->placedRow = static_cast<int>(skipY);
  p->destinationX = static_cast<int>(std::max(0, x));
  p->destinationRow = static_cast<int>(std::max(0, y));
  p->width = static_cast<int>(width);
  p->height = static_cast<int>(height);
  return true;
}

// Where a third image's rows come from: under the placed image, or under
// the destination pixel by pixel.
enum class Follows { Placed, Destination };

// Locks the destination and placed rows of every row of the placement (and
// the third image's, when given) and hands them to `rowFunction`.
template <typename RowFunction>
ErrorResult WalkPlacedRows(Image& destination, Image& placed, const Placement& p, Image* extra, Follows follows,
                           RowFunction&& rowFunction)
{
  // Placement rows count from the bottom and LockRow from the top: in an image 10 rows high,
  // bottom-based row 2 is locked as row 9 - 2 = 7.
  const int destinationTop = destination.GetHeight() - 1;
  const int placedTop = placed.GetHeight() - 1;
  for (int j = 0; j < p.height; ++j) {
    const int dy = destinationTop - (p.destinationRow + j);
    const int py = placedTop - (p.placedRow + j);
    // The lock starts at the placement's first column, so the row functions index from 0 and need
    // no offset except the phase. The guards live for one turn of the loop and release their rows
    // on continue and on early return as well.
    LockedRow d(destination, dy, p.destinationX, p.width);
    if (!d.Ok())
      return d.TakeError();
    LockedRow s(placed, py, p.placedX, p.width);
    if (!s.Ok())
      return s.TakeError();
    if (!extra) {
      // The cast is needed because several row functions take this parameter as auto*, which
      // cannot be deduced from a bare nullptr.
      rowFunction(d, s, static_cast<LockedRow*>(nullptr));
      continue;
    }
    const bool underPlaced = follows == Follows::Placed;
    // With Follows::Placed the third image is read at the placed image's own coordinates and moves
    // with it; with Follows::Destination it is read at the destination's coordinates, as an alpha
    // plane of the destination must be.
    LockedRow e(*extra, underPlaced ? py : dy, underPlaced ? p.placedX : p.destinationX, p.width);
    if (!e.Ok())
      return e.TakeError();
    rowFunction(d, s, &e);
  }
  return ErrorResult();
}

// Weight of each mask byte: opacity x m / 255, or x (255 - m) when inverted.
void BuildWeights(const std::uint8_t* product, int opacity, bool invert, std::uint8_t* weights)
{
  // Opacity and inversion are folded into 256 entries once per call, which leaves one lookup per
  // pixel. At opacity 128 a mask byte of 255 gives weight 128, or 0 when inverted. Only pixels
  // under the mask get a weight, so inversion does not reach beyond the mask's rectangle.
  const int o = ClampByte(opacity);
  for (int m = 0; m < 256; ++m)
    weights[m] = product[o * (invert ? 255 - m : m)];
}

// The palette entry (or grey level, for grey images) nearest the colour. The
// image has pixels here, so the answer is an index, never the failure code.
unsigned NearestIndex(const Image& image, int r, int g, int b)
{
  // Without the max, a result of -1 would be masked to entry 255 instead of falling back to entry
  // 0.
  const int index = FindNearestImagePaletteIndex(&image, r, g, b);
  return static_cast<unsigned>(std::max(index, 0)) & 0xFF;
}

// Gives the new image the model's view format, which is what lets PasteImage move rows between the
// two without conversion. Indexed formats take the palette along, and the smaller of count and
// capacity keeps Create from being handed more entries than the palette has room for.
ErrorResult CreateLikeView(Image& out, const Image& model, int width, int height)
{
  const std::int32_t format = model.GetViewFormat();
  const bool indexed = PixelFormat::IsIndexed(format);
  const RGBQUAD* palette = indexed ? model.GetPalette() : nullptr;
  const int count = indexed && palette ? std::min(model.GetPaletteCount(), model.GetPaletteCapacity()) : 0;
  return out.Create(width, height, format, nullptr, palette, count);
}

// Blends `bytes`-byte pixels of a source over the row by each pixel's weight;
// a source step of 0 blends the one colour at `s` over every pixel.
void BlendWeightedRow(std::uint8_t* d, const std::uint8_t* s, int sourceStep, const std::uint8_t* mask, int count,
                      int bytes, const std::uint8_t* weights, const std::uint8_t* product)
{
  for (int i = 0; i < count; ++i, d += bytes, s += sourceStep) {
    const int w = weights[mask[i]];
    if (w == 0)
      continue;
    // The two factors add up to 255, so the index stays within 65025 and the result lies between
    // the two bytes. Source 200 over 100 at weight 51 gives (200 × 51 + 100 × 204) / 255 = 120.
    // Every byte of the pixel is blended, alpha included.
    for (int k = 0; k < bytes; ++k)
      d[k] = product[s[k] * w + d[k] * (255 - w)];
  }
}

// All or nothing, for palette indices: the average of two indices would name an unrelated entry.
// Weight 0 can also come from rounding, for instance a mask byte of 100 at opacity 1, and then the
// pixel is kept.
void CopyPixelsWhereWeighted(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* mask, int count, int bytes,
                             const std::uint8_t* weights)
{
  for (int i = 0; i < count; ++i, d += bytes, s += bytes) {
    if (weights[mask[i]] != 0)
      std::memcpy(d, s, static_cast<std::size_t>(bytes));
  }
}

template <int Bits> void CopySubPixels(std::uint8_t* d, int dPhase, const std::uint8_t* s, int sPhase, int count)
{
  // An image pasted into itself may overlap along a row: copy away from the
  // overlap, as memmove does.
  const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(d) * 8 + static_cast<std::uintptr_t>(dPhase * Bits);
  // Both starts are turned into bit addresses, since two positions inside the same byte would
  // compare equal as pointers.
  const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(s) * 8 + static_cast<std::uintptr_t>(sPhase * Bits);
  // When the target begins later, copying from the front would overwrite pixels before they are
  // read. Moving one pixel to the right that way would smear the first value along the whole row.
  if (to > from) {
    for (int i = count - 1; i >= 0; --i)
      SetSubPixel<Bits>(d, dPhase + i, GetSubPixel<Bits>(s, sPhase + i));
    return;
  }
  for (int i = 0; i < count; ++i)
    SetSubPixel<Bits>(d, dPhase + i, GetSubPixel<Bits>(s, sPhase + i));
}

// Like CopyPixelsWhereWeighted for pixels smaller than a byte. The mask holds a byte per pixel, so
// it is indexed without a phase, while source and destination may start at different phases.
template <int Bits>
void CopySubPixelsWhereWeighted(std::uint8_t* d, int dPhase, const std::uint8_t* s, int sPhase,
                                const std::uint8_t* mask, int count, const std::uint8_t* weights)
{
  for (int i = 0; i < count; ++i) {
    if (weights[mask[i]] != 0)
      SetSubPixel<Bits>(d, dPhase + i, GetSubPixel<Bits>(s, sPhase + i));
  }
}

// Works pixel by pixel, so the pixels that share the first or last byte with the run but lie
// outside it keep their values.
template <int Bits> void FillSubPixels(std::uint8_t* d, int phase, int count, unsigned value)
{
  for (int i = 0; i < count; ++i)
    SetSubPixel<Bits>(d, phase + i, value);
}

// Where the mask byte is 0 the pixel takes the value.
template <int Bits>
void SetSubPixelsWhereZero(std::uint8_t* d, int phase, const std::uint8_t* mask, int count, unsigned value)
{
  for (int i = 0; i < count; ++i) {
    if (mask[i] == 0)
      SetSubPixel<Bits>(d, phase + i, value);
  }
}

// The weight only decides whether a pixel is set; its size has no effect, because an index cannot
// be mixed in part.
template <int Bits>
void SetSubPixelsWhereWeighted(std::uint8_t* d, int dPhase, const std::uint8_t* mask, int count, unsigned value,
                               const std::uint8_t* weights)
{
  for (int i = 0; i < count; ++i) {
    if (weights[mask[i]] != 0)
      SetSubPixel<Bits>(d, dPhase + i, value);
  }
}

// Releases a movable block's lock when it goes out of scope.
class BlockLock {
public:
  // Bytes() is null when the lock fails, so it must be tested before use. The block itself is not
  // owned here, and the shared handle has to outlive this object.
  explicit BlockLock(const SharedGlobalHandle& block) : block_(block.Get()), bytes_(GlobalLock(block_)) {}
  ~BlockLock()
  {
    if (bytes_)
      GlobalUnlock(block_);
  }
  BlockLock(const BlockLock&) = delete;
  BlockLock& operator=(const BlockLock&) = delete;
  std::uint8_t* Bytes() const { return static_cast<std::uint8_t*>(bytes_); }

private:
  // Must stay declared before bytes_: members are initialised in order of declaration, and bytes_
  // is made by locking block_.
  HGLOBAL block_;
  void* bytes_;
};

// The C++ remainder takes the sign of the value, so -1 % 8 is -1; adding the modulus turns it into
// 7, a valid position. The modulus must be positive.
std::int64_t FloorMod(std::int64_t value, std::int64_t modulus)
{
  const std::int64_t r = value % modulus;
  return r < 0 ? r + modulus : r;
}

// The alpha-carrying formats the matte and bleed functions work in, seen as
// they are stored so that writes reach the pixels.
bool IsStraightAlphaImage(const Image& image)
{
  // In both formats alpha is the last byte of the pixel, which ForEachStraightAlphaPixel and
  // BleedOpaqueColour depend on when they read it at stride - 1.
  const std::int32_t format = image.GetViewFormat();
  return image.HasPixels() && (format == PixelFormat::GreyAlpha16 || format == PixelFormat::Bgra32) &&
         image.GetViewChannel() == kNoChannelView && image.GetViewMode() == kViewReadWrite;
}

// An 8- or 24-bit image with an 8-bit alpha image of its size.
bool IsFlattenPair(const Image& image, const Image& alpha)
{
  // An image without pixels gets depth 0, which fails the test below.
  const int bits = image.HasPixels() ? image.GetBitsPerPixel() : 0;
  return (bits == 8 || bits == 24) && IsMask(alpha) && SameSize(image, alpha);
}

// Locks the same row (rows from the top) of two images of one size, for
// every row, and hands the pair to `rowFunction`.
template <typename RowFunction> ErrorResult WalkRowPairs(Image& first, Image& second, RowFunction&& rowFunction)
{
  // Runs over the first image's height only, so callers must have checked that both sizes agree.
  for (int y = 0; y < first.GetHeight(); ++y) {
    LockedRow a(first, y);
    if (!a.Ok())
      return a.TakeError();
    LockedRow b(second, y);
    if (!b.Ok())
      return b.TakeError();
    rowFunction(a, b);
  }
  return ErrorResult();
}

// Hands over the address of each pixel, its size in bytes and its alpha. The callers have passed
// IsFlattenPair, so a pixel is 1 or 3 bytes and the alpha image has a byte for every one of them.
template <typename PixelFunction>
ErrorResult ForEachAlphaPixel(Image& image, Image& alpha, PixelFunction&& pixelFunction)
{
  const int width = image.GetWidth();
  const int bytes = image.GetBitsPerPixel() / 8;
  return WalkRowPairs(image, alpha, [&](LockedRow& row, LockedRow& a) {
    std::uint8_t* c = row.data;
    for (int x = 0; x < width; ++x, c += bytes)
      pixelFunction(c, bytes, static_cast<int>(a.data[x]));
  });
}

template <typename PixelFunction> ErrorResult ForEachStraightAlphaPixel(Image& image, PixelFunction&& pixelFunction)
{
  if (!IsStraightAlphaImage(image))
    return ErrorResult(kErrInvalidArgument);
  const int stride = image.GetBitsPerPixel() / 8;
  const int colours = stride - 1;
  for (int y = 0; y < image.GetHeight(); ++y) {
    LockedRow row(image, y);
    if (!row.Ok())
      return row.TakeError();
    std::uint8_t* p = row.data;
    for (int x = 0; x < image.GetWidth(); ++x, p += stride) {
      const int alpha = p[colours];
      // The functions passed in divide by alpha, so 0 must not reach them; the colour under a
      // fully transparent pixel stays as stored.
      if (alpha == 0)
        continue;
      for (int k = 0; k < colours; ++k)
        p[k] = static_cast<std::uint8_t>(pixelFunction(static_cast<int>(p[k]), alpha));
    }
  }
  return ErrorResult();
}

// Thresholds: whole rows of an 8-bit image, byte by byte.
template <typename ByteFunction> ErrorResult ForEachMaskByte(Image& image, ByteFunction&& byteFunction)
{
  if (!IsMask(image))
    return ErrorResult(kErrInvalidArgument);
  // Rows are rewritten in place, so a lock that fails part way leaves the rows above it already
  // thresholded.
  for (int y = 0; y < image.GetHeight(); ++y) {
    LockedRow row(image, y);
    if (!row.Ok())
      return row.TakeError();
    std::uint8_t* p = row.data;
    for (int x = 0; x < image.GetWidth(); ++x)
      p[x] = byteFunction(p[x]);
  }
  return ErrorResult();
}

// ---------------------------------------------------------------------------
// Bounds scanning. `Empty` is the byte that is not content: 0 for content
// bounds, 255 for opaque bounds. Words are XORed with four empty bytes so
// that content is any bit left set.

template <std::uint32_t EmptyWord> bool AnyWordDiffers(const void* words, std::size_t count)
{
  // The count is in 4-byte words, not bytes. Whatever is left of a row beyond whole words has to
  // be tested by the caller, as FindBounds does.
  const auto* p = static_cast<const unsigned char*>(words);
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4, p += 16) {
    std::uint32_t w[4];
    // Copied rather than read through a cast pointer, which would need the address to be aligned
    // for 32-bit words.
    std::memcpy(w, p, sizeof w);
    if (((w[0] ^ EmptyWord) | (w[1] ^ EmptyWord) | (w[2] ^ EmptyWord) | (w[3] ^ EmptyWord)) != 0)
      return true;
  }
  for (; i < count; ++i, p += 4) {
    std::uint32_t w;
    std::memcpy(&w, p, sizeof w);
    if (w != EmptyWord)
      return true;
  }
  return false;
}

// Repeats the byte in all four places: 255 gives 0xFFFFFFFF and 0 gives 0.
template <std::uint8_t Empty> constexpr std::uint32_t EmptyWordOf()
{
  return Empty * 0x01010101u;
}

// Columns x..x + 3 over rows 0..rows - 1; columns past the image count as
// empty, which masks the last partial group. Byte p of the result is
// non-zero when column x + p holds content.
template <std::uint8_t Empty> std::uint32_t ColumnContent(Image& image, int x, int rows, bool first, ErrorResult* error)
{
  // An unsuitable image or a column outside it yields 0, the same answer as columns without
  // content.
  if (!IsMask(image) || x < 0 || x >= image.GetWidth())
    return 0;
  const int count = std::min(4, image.GetWidth() - x);
  rows = std::min(rows, image.GetHeight());
  // Once the position that would be the answer is found, more rows cannot
  // change it.
  const std::uint32_t decisive = first ? 0x000000FFu : 0xFF000000u;
  std::uint32_t seen = 0;
  // With first set, the loop can stop once column x itself has content, since nothing in the group
  // lies left of it; otherwise column x + 3 decides. In a last group of fewer than four columns
  // that byte stays 0, so every row is read.
  for (int y = 0; y < rows && (seen & decisive) == 0; ++y) {
    LockedRow row(image, y, x, count);
    if (!row.Ok()) {
      *error = row.TakeError();
      // 0 also means no content, so the caller has to look at the error before believing it.
      return 0;
    }
    std::uint32_t word = EmptyWordOf<Empty>();
    // Starts from four empty bytes and replaces those that exist. With empty byte 255 and two
    // columns holding 255 and 10 the word is 0xFFFF0AFF, and the XOR leaves 0x0000F500: content at
    // position 1 only.
    for (int p = 0; p < count; ++p)
      word = (word & ~(0xFFu << (8 * p))) | (std::uint32_t{row.data[p]} << (8 * p));
    seen |= word ^ EmptyWordOf<Empty>();
  }
  return seen;
}

// Position 0 is the leftmost column because ColumnContent builds the word with shifts, whatever
// the byte order of the machine. 0x0000F500 gives 1, and 0 gives -1.
int FirstBytePosition(std::uint32_t seen)
{
  for (int p = 0; p < 4; ++p) {
    if ((seen >> (8 * p)) & 0xFF)
      return p;
  }
  return -1;
}

int LastBytePosition(std::uint32_t seen)
{
  for (int p = 3; p >= 0; --p) {
    if ((seen >> (8 * p)) & 0xFF)
      return p;
  }
  return -1;
}

// The result is relative to x, from 0 to 3. -1 stands for no content, an unsuitable image, a
// column outside it and a failed lock alike.
template <std::uint8_t Empty> int FindColumnPosition(Image& image, int x, int rows, bool first)
{
  ErrorResult error;
  const std::uint32_t seen = ColumnContent<Empty>(image, x, rows, first, &error);
  if (error.IsNot(0))
    return -1;
  return first ? FirstBytePosition(seen) : LastBytePosition(seen);
}

// Narrows the image from four sides: rows from the top, rows from the bottom, then groups of four
// columns from the left and from the right. Here rows count from the top, and right and bottom are
// exclusive. *changed tells whether the bounds are smaller than the image.
template <std::uint8_t Empty> ErrorResult FindBounds(Image& image, RECT* bounds, bool* changed)
{
  if (!bounds || !changed || !IsMask(image))
    return ErrorResult(kErrInvalidArgument);
  constexpr std::uint32_t emptyWord = EmptyWordOf<Empty>();
  const int width = image.GetWidth();
  const int height = image.GetHeight();
  const std::size_t words = static_cast<std::size_t>(width / 4);
  // The whole words cover the columns before this one. A width of 10 gives 2 words, and columns 8
  // and 9 are tested singly.
  const int tailStart = width - width % 4;

  ErrorResult error;
  auto rowHasContent = [&](int y) {
    LockedRow row(image, y);
    // A failed lock looks like an empty row to the loops, which is why they also test the error.
    if (!row.Ok()) {
      error = row.TakeError();
      return false;
    }
    if (AnyWordDiffers<emptyWord>(row.data, words))
      return true;
    for (int x = tailStart; x < width; ++x) {
      if (row.data[x] != Empty)
        return true;
    }
    return false;
  };

  int top = 0;
  // The order of the conditions matters: the call may set the error, and only then is it tested.
  // The loop therefore stops at the failed row instead of going on through the image.
  while (top < height && !rowHasContent(top) && error.Is(0))
    ++top;
  if (error.IsNot(0))
    return error;
  // Every row was empty. The rectangle is left at zero without the image's origin, and
  // TrimToContent recognises this case by right not exceeding left.
  if (top == height) {
    *bounds = RECT{0, 0, 0, 0};
    *changed = true;
    return ErrorResult();
  }
  int bottom = height - 1;
  // Needs no test at top itself, which is already known to hold content, so at least one row
  // always remains.
  while (bottom > top && !rowHasContent(bottom) && error.Is(0))
    --bottom;
  if (error.IsNot(0))
    return error;

  // The columns are scanned from row 0 to the last row with content. Any rows above top are empty
  // and cannot change the answer.
  const int rows = bottom + 1;
  const int groups = (width + 3) / 4;
  int left = 0;
  for (int g = 0; g < groups; ++g) {
    const std::uint32_t seen = ColumnContent<Empty>(image, 4 * g, rows, true, &error);
    if (error.IsNot(0))
      return error;
    if (seen) {
      // Content first seen at position 1 of group 2 gives left = 4 × 2 + 1 = 9.
      left = 4 * g + FirstBytePosition(seen);
      break;
    }
  }
  int right = width;
  for (int g = groups - 1; g >= 0; --g) {
    const std::uint32_t seen = ColumnContent<Empty>(image, 4 * g, rows, false, &error);
    if (error.IsNot(0))
      return error;
    if (seen) {
      // One past the last column with content: position 3 of group 2 gives 8 + 3 + 1 = 12.
      right = 4 * g + LastBytePosition(seen) + 1;
      break;
    }
  }

  // The comparison with the full size uses the positions before the origin is added; only the
  // reported rectangle is shifted.
  const RECT origin = image.GetBounds();
  *bounds = RECT{left + origin.left, top + origin.top, right + origin.left, rows + origin.top};
  *changed = !(left == 0 && top == 0 && right == width && rows == height);
  return ErrorResult();
}

// The first pixel of alpha >= 204 on the ring at distance d around (cx, cy),
// clipped to the image: upper row, left column, right column, lower row.
const std::uint8_t* FindOpaqueOnRing(std::uint8_t* const* rows, int width, int height, int stride, int cx, int cy,
                                     int d)
{
  // The ring is a square outline, so distance is the larger of the horizontal and vertical steps.
  // If several pixels qualify, the order of the four sides decides which one wins. The pointer
  // returned leads into the caller's locked rows and is good only while they stay locked.
  const int alphaAt = stride - 1;
  const int x0 = std::max(0, cx - d);
  const int x1 = std::min(width - 1, cx + d);
  const int y0 = std::max(0, cy - d);
  const int y1 = std::min(height - 1, cy + d);
  auto at = [&](int x, int y) { return rows[y] + static_cast<std::ptrdiff_t>(x) * stride; };
  // Each side is scanned only if it lies inside the image. The clipped ranges alone would not do,
  // because cy - d itself may be negative and would pick a row before the first.
  if (cy - d >= 0) {
    for (int x = x0; x <= x1; ++x) {
      if (at(x, cy - d)[alphaAt] >= kBleedSourceAlpha)
        return at(x, cy - d);
    }
  }
  if (cx - d >= 0) {
    for (int y = y0; y <= y1; ++y) {
      if (at(cx - d, y)[alphaAt] >= kBleedSourceAlpha)
        return at(cx - d, y);
    }
  }
  if (cx + d < width) {
    for (int y = y0; y <= y1; ++y) {
      if (at(cx + d, y)[alphaAt] >= kBleedSourceAlpha)
        return at(cx + d, y);
    }
  }
  if (cy + d < height) {
    for (int x = x0; x <= x1; ++x) {
      if (at(x, cy + d)[alphaAt] >= kBleedSourceAlpha)
        return at(x, cy + d);
    }
  }
  return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Canvas, crop and paste

ErrorResult ExpandCanvas(Image& image, int left, int bottom, int right, int top)
{
  // Margins may be negative and then cut the picture: a width of 100 with left -20 and right 10
  // becomes 90.
  if (!image.HasPixels())
    return ErrorResult(kErrInvalidArgument);
  if (left == 0 && bottom == 0 && right == 0 && top == 0)
    return ErrorResult();
  const std::int64_t width = image.GetWidth();
  const std::int64_t height = image.GetHeight();
  const std::int64_t newWidth = width + left + right;
  const std::int64_t newHeight = height + bottom + top;
  // The sums are made in 64 bits and checked against this limit because Create takes the sizes as
  // int.
  constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
  if (newWidth < 1 || newHeight < 1 || newWidth > largest || newHeight > largest)
    return ErrorResult(kErrInvalidArgument);
  // A picture that only touches the new canvas's edge would leave it blank.
  if (left + width <= 0 || width + right <= 0 || bottom + height <= 0 || height + top <= 0)
    return ErrorResult(kErrInvalidArgument);

  Image canvas;
  ErrorResult result = CreateLikeView(canvas, image, static_cast<int>(newWidth), static_cast<int>(newHeight));
  if (result.IsNot(0))
    return result;
  // The left and bottom margins are exactly where the picture's lower-left corner lands. With a
  // left margin of -20, Place skips the first 20 columns of the picture.
  result = PasteImage(canvas, image, left, bottom);
  if (result.IsNot(0))
    return result;
  // Reached only when both creation and paste have succeeded, so a failure leaves the image as it
  // was.
  image.TakeOver(canvas);
  return result;
}

// The position is the lower-left corner, with y counted from the bottom. Unlike PasteImage, which
// clips, this refuses a rectangle that reaches outside the source.
ErrorResult CropImage(Image& source, Image& destination, int x, int y, int width, int height)
{
  if (!source.HasPixels() || width <= 0 || height <= 0 || x < 0 || y < 0 ||
      std::int64_t{x} + width > source.GetWidth() || std::int64_t{y} + height > source.GetHeight())
    return ErrorResult(kErrInvalidArgument);
  // Made aside, so that a failure leaves the destination as it was and the
  // destination may be the source.
  Image crop;
  ErrorResult result = CreateLikeView(crop, source, width, height);
  if (result.IsNot(0))
    return result;
  // Placing the source at the negated position brings its pixel (x, y) to (0, 0) of the crop, and
  // Place cuts away the rest. For x = 10 and a crop 50 wide, columns 10 to 59 are taken.
  result = PasteImage(crop, source, -x, -y);
  if (result.IsNot(0))
    return result;
  destination.TakeOver(crop);
  return result;
}

// The rectangle's top is handed on as the bottom-based y, so it names the lowest row: top 2 and
// bottom 5 take three rows, beginning with the third from the bottom.
ErrorResult CropImageRect(Image& source, Image& destination, const RECT& rect)
{
  const std::int64_t width = std::int64_t{rect.right} - rect.left;
  const std::int64_t height = std::int64_t{rect.bottom} - rect.top;
  if (width <= 0 || height <= 0 || width > std::numeric_limits<std::int32_t>::max() ||
      height > std::numeric_limits<std::int32_t>::max())
    return ErrorResult(kErrInvalidArgument);
  return CropImage(source, destination, rect.left, rect.top, static_cast<int>(width), static_cast<int>(height));
}

// Only the depths are compared. Stored bytes are moved without conversion, so a palette or channel
// difference is not translated. A source lying wholly outside the destination is success with
// nothing written.
ErrorResult PasteImage(Image& destination, Image& source, int x, int y)
{
  if (!destination.HasPixels() || !source.HasPixels())
    return ErrorResult(kErrInvalidArgument);
  const int bits = destination.GetBitsPerPixel();
  // Rows are moved as they are stored, so both sides must lay pixels out alike.
  if (source.GetBitsPerPixel() != bits || (bits != 1 && bits != 4 && bits % 8 != 0))
    return ErrorResult(kErrInvalidArgument);
  Placement p;
  if (!Place(source, destination, x, y, &p))
    return ErrorResult();

  const int count = p.width;
  switch (bits) {
  case 1:
    return WalkPlacedRows(destination, source, p, nullptr, Follows::Placed, [&](LockedRow& d, LockedRow& s, auto*) {
      CopySubPixels<1>(d.data, d.phase, s.data, s.phase, count);
    });
  case 4:
    return WalkPlacedRows(destination, source, p, nullptr, Follows::Placed, [&](LockedRow& d, LockedRow& s, auto*) {
      CopySubPixels<4>(d.data, d.phase, s.data, s.phase, count);
    });
  default: {
    const std::size_t bytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(bits / 8);
    // memmove: pasting an image into itself may overlap within a row.
    return WalkPlacedRows(destination, source, p, nullptr, Follows::Placed,
                          [&](LockedRow& d, LockedRow& s, auto*) { std::memmove(d.data, s.data, bytes); });
  }
  }
}

// ---------------------------------------------------------------------------
// Thresholds and mask products

ErrorResult ThresholdAtLeast(Image& image, std::uint8_t level)
{
  // Level 0 turns every byte into 255, since no byte is below it.
  return ForEachMaskByte(image, [level](std::uint8_t v) { return static_cast<std::uint8_t>(v >= level ? 255 : 0); });
}

// The level is an int, so it may lie outside the byte range: anything below 0 gives 255 everywhere
// and anything from 255 up gives 0 everywhere.
ErrorResult ThresholdAbove(Image& image, int level)
{
  return ForEachMaskByte(image, [level](std::uint8_t v) { return static_cast<std::uint8_t>(v > level ? 255 : 0); });
}

// The product goes into the second image, and the first is only read. Two bytes of 128 give 128 ×
// 128 / 255, which is 64.
ErrorResult MultiplyGrey8Images(Image& first, Image& second)
{
  const std::uint8_t* product = ProductTable();
  if (!product)
    return ErrorResult(kErrWrongState);
  if (!IsMask(first) || !IsMask(second) || !SameSize(first, second))
    return ErrorResult(kErrInvalidArgument);
  const int width = first.GetWidth();
  return WalkRowPairs(first, second, [&](LockedRow& a, LockedRow& b) {
    for (int x = 0; x < width; ++x)
      b.data[x] = product[a.data[x] * b.data[x]];
  });
}

// The two rectangles place the masks in one shared coordinate system, and the product covers their
// intersection. The output uses maskA's coordinates and starts as a copy of maskA when it has no
// pixels. If the rectangles do not meet, the function succeeds before touching the output, outside
// fill included.
ErrorResult MultiplyMasksInRects(Image& maskA, Image& maskB, Image& output, const RECT& rectA, const RECT& rectB,
                                 bool fillOutside, int fillValue)
{
  const std::uint8_t* product = ProductTable();
  if (!product)
    return ErrorResult(kErrWrongState);
  if (!IsMask(maskA) || !IsMask(maskB))
    return ErrorResult(kErrInvalidArgument);
  // A RECT's top is its lowest row here, as everywhere rows count from the
  // bottom.
  const std::int64_t left = std::max(rectA.left, rectB.left);
  const std::int64_t right = std::min(rectA.right, rectB.right);
  const std::int64_t low = std::max(rectA.top, rectB.top);
  const std::int64_t high = std::min(rectA.bottom, rectB.bottom);
  if (right <= left || high <= low)
    return ErrorResult();
  if (!output.HasPixels()) {
    ErrorResult copied = output.CopyFrom(maskA);
    if (copied.IsNot(0))
      return copied;
  }
  if (!IsMask(output))
    return ErrorResult(kErrInvalidArgument);

  // Offsets of the intersection's lower-left corner inside each mask. With rectA starting at 10
  // and rectB at 25, maskA is read from column 15 and maskB from column 0.
  const std::int64_t ax = left - rectA.left, ay = low - rectA.top;
  const std::int64_t bx = left - rectB.left, by = low - rectB.top;
  const int outputWidth = output.GetWidth();
  const int outputHeight = output.GetHeight();
  // Rectangles larger than their masks must not reach past any of the three.
  const std::int64_t width = std::min({right - left, maskA.GetWidth() - ax, maskB.GetWidth() - bx, outputWidth - ax});
  const std::int64_t height = std::min({high - low, maskA.GetHeight() - ay, maskB.GetHeight() - by, outputHeight - ay});
  // When nothing is left after clipping, both ranges collapse to 0..0. No row then counts as
  // inside, and fillOutside fills the whole output.
  const bool any = width > 0 && height > 0;
  const int x0 = any ? static_cast<int>(ax) : 0;
  const int x1 = any ? static_cast<int>(ax + width) : 0;
  const int r0 = any ? static_cast<int>(ay) : 0;
  const int r1 = any ? static_cast<int>(ay + height) : 0;
  // Any value other than 0 fills with 255; the value itself is not stored.
  const std::uint8_t fill = fillValue != 0 ? 255 : 0;

  for (int r = 0; r < outputHeight; ++r) {
    const bool inside = r >= r0 && r < r1;
    if (!inside && !fillOutside)
      continue;
    LockedRow o(output, outputHeight - 1 - r);
    if (!o.Ok())
      return o.TakeError();
    if (!inside) {
      std::memset(o.data, fill, static_cast<std::size_t>(outputWidth));
      continue;
    }
    LockedRow a(maskA, maskA.GetHeight() - 1 - r);
    if (!a.Ok())
      return a.TakeError();
    // r counts the output's rows from the bottom, and r - ay is the row within the intersection.
    // Adding by gives maskB's bottom-based row, which is then turned round for LockRow.
    LockedRow b(maskB, maskB.GetHeight() - 1 - static_cast<int>(by + (r - ay)));
    if (!b.Ok())
      return b.TakeError();
    // maskA shares the output's column numbers, while maskB has its own start, hence the index x -
    // x0 in the loop.
    const std::uint8_t* bRow = b.data + bx;
    for (int x = x0; x < x1; ++x)
      o.data[x] = product[a.data[x] * bRow[x - x0]];
    // An inside row still has outside parts: x0 bytes on its left and outputWidth - x1 on its
    // right.
    if (fillOutside) {
      std::memset(o.data, fill, static_cast<std::size_t>(x0));
      std::memset(o.data + x1, fill, static_cast<std::size_t>(outputWidth - x1));
    }
  }
  return ErrorResult();
}

// ---------------------------------------------------------------------------
// Painting through a mask

ErrorResult PaintColourThroughMask(Image& destination, Image& mask, int r, int g, int b, int x, int y, bool invert,
                                   int opacity)
{
  // The mask's lower-left corner is placed at (x, y) and the part outside the destination is
  // clipped. How a weight acts depends on the format: levels and colours are blended, while
  // indices are replaced wherever the weight is not 0. Alpha bytes are left unchanged.
  const std::uint8_t* product = ProductTable();
  if (!product)
    return ErrorResult(kErrWrongState);
  if (!destination.HasPixels() || !IsMask(mask))
    return ErrorResult(kErrInvalidArgument);
  Placement p;
  if (!Place(mask, destination, x, y, &p))
    return ErrorResult();
  std::uint8_t weights[256];
  BuildWeights(product, opacity, invert, weights);
  r = ClampByte(r);
  g = ClampByte(g);
  b = ClampByte(b);

  const int count = p.width;
  const std::int32_t format = destination.GetViewFormat();
  auto walk = [&](auto&& rowFunction) {
    return WalkPlacedRows(destination, mask, p, nullptr, Follows::Placed, rowFunction);
  };
  switch (destination.GetBitsPerPixel()) {
  case 1: {
    const unsigned index = NearestIndex(destination, r, g, b);
    return walk([&](LockedRow& d, LockedRow& m, auto*) {
      SetSubPixelsWhereWeighted<1>(d.data, d.phase, m.data, count, index, weights);
    });
  }
  case 4: {
    const unsigned index = NearestIndex(destination, r, g, b);
    return walk([&](LockedRow& d, LockedRow& m, auto*) {
      SetSubPixelsWhereWeighted<4>(d.data, d.phase, m.data, count, index, weights);
    });
  }
  case 8: {
    const std::uint8_t value = static_cast<std::uint8_t>(NearestIndex(destination, r, g, b));
    // For a grey image NearestIndex returns a level, which can be blended. The source step of 0
    // makes the row function use that single byte for every pixel.
    if (format == PixelFormat::Grey8) {
      return walk([&](LockedRow& d, LockedRow& m, auto*) {
        BlendWeightedRow(d.data, &value, 0, m.data, count, 1, weights, product);
      });
    }
    return walk([&](LockedRow& d, LockedRow& m, auto*) {
      for (int i = 0; i < count; ++i) {
        if (weights[m.data[i]] != 0)
          d.data[i] = value;
      }
    });
  }
  case 16: {
    const int value = static_cast<int>(NearestIndex(destination, r, g, b));
    // An index is not a level to blend: indexed pixels take the index.
    const bool grey = format == PixelFormat::GreyAlpha16;
    return walk([&](LockedRow& d, LockedRow& m, auto*) {
      std::uint8_t* px = d.data;
      for (int i = 0; i < count; ++i, px += 2) {
        const int w = weights[m.data[i]];
        // A pixel of alpha 0 is passed over as well, since this function does not raise alpha and
        // the colour would not show.
        if (w == 0 || px[1] == 0)
          continue;
        px[0] = grey ? product[value * w + px[0] * (255 - w)] : static_cast<std::uint8_t>(value);
      }
    });
  }
  case 24: {
    const std::uint8_t colour[3] = {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g),
                                    static_cast<std::uint8_t>(r)};
    return walk([&](LockedRow& d, LockedRow& m, auto*) {
      BlendWeightedRow(d.data, colour, 0, m.data, count, 3, weights, product);
    });
  }
  case 32: {
    const int colour[3] = {b, g, r};
    // Premultiplied pixels blend with the colour as it would be stored at
    // their alpha; straight colour would exceed the alpha.
    const bool premultiplied = format == PixelFormat::PremultipliedBgra32;
    return walk([&](LockedRow& d, LockedRow& m, auto*) {
      std::uint8_t* px = d.data;
      for (int i = 0; i < count; ++i, px += 4) {
        const int w = weights[m.data[i]];
        const int alpha = px[3];
        if (w == 0 || alpha == 0)
          continue;
        for (int k = 0; k < 3; ++k) {
          // At alpha 128 a colour of 200 is stored premultiplied as 200 × 128 / 255 = 100, and
          // that is the value the pixel moves towards.
          const int c = premultiplied ? product[colour[k] * alpha] : colour[k];
          px[k] = product[c * w + px[k] * (255 - w)];
        }
      }
    });
  }
  default:
    return ErrorResult();
  }
}

ErrorResult PaintColourThroughMaskWithAlpha(Image& destination, Image& alpha, Image& mask, bool allowEightBit, int r,
                                            int g, int b, int x, int y, bool invert, bool keepAlpha, int opacity)
{
  // A destination without pixels gets depth 0 and is handed to PaintColourThroughMask, which
  // refuses it. That function also takes over below 8 bits, when there is no alpha image, and for
  // 8 bits unless they are allowed.
  const int bits = destination.HasPixels() ? destination.GetBitsPerPixel() : 0;
  if (bits < 8 || !alpha.HasPixels() || (bits == 8 && !allowEightBit))
    return PaintColourThroughMask(destination, mask, r, g, b, x, y, invert, opacity);
  // These carry their own alpha; painting nothing would pass for success.
  if (bits != 8 && bits != 24)
    return ErrorResult(kErrInvalidArgument);
  const std::uint8_t* product = ProductTable();
  if (!product)
    return ErrorResult(kErrWrongState);
  if (!IsMask(mask) || !IsMask(alpha) || !SameSize(alpha, destination))
    return ErrorResult(kErrInvalidArgument);
  Placement p;
  if (!Place(mask, destination, x, y, &p))
    return ErrorResult();
  std::uint8_t weights[256];
  BuildWeights(product, opacity, invert, weights);

  const int count = p.width;
  if (bits == 8) {
    const int colour = static_cast<int>(NearestIndex(destination, ClampByte(r), ClampByte(g), ClampByte(b)));
    // The mask is the placed image. The alpha image lies pixel for pixel under the destination and
    // follows its coordinates instead of the mask's.
    return WalkPlacedRows(
        destination, mask, p, &alpha, Follows::Destination, [&](LockedRow& d, LockedRow& m, LockedRow* a) {
          for (int i = 0; i < count; ++i) {
            const int w = weights[m.data[i]];
            if (w == 0)
              continue;
            const int old = a->data[i];
            // Coverage of the paint over the old alpha: w + old × (255 - w) / 255. Weight 51 over
            // alpha 100 gives (13005 + 20400) / 255 = 131.
            const int merged = product[w * 255 + old * (255 - w)];
            if (!keepAlpha)
              a->data[i] = static_cast<std::uint8_t>(merged);
            // Blends in premultiplied form, then divides by the merged alpha. Colour 200 over 100,
            // with weight 51 and old alpha 100: the old part is 39, the blend (200 × 51 + 204 ×
            // 39) / 255 = 71, and the stored level 71 × 255 / 131 = 138.
            const int c = product[colour * w + (255 - w) * product[d.data[i] * old]];
            d.data[i] = static_cast<std::uint8_t>(merged == 0 ? colour : std::min(255, c * 255 / merged));
          }
        });
  }
  const int colour[3] = {ClampByte(b), ClampByte(g), ClampByte(r)};
  return WalkPlacedRows(destination, mask, p, &alpha, Follows::Destination,
                        [&](LockedRow& d, LockedRow& m, LockedRow* a) {
                          std::uint8_t* px = d.data;
                          for (int i = 0; i < count; ++i, px += 3) {
                            const int w = weights[m.data[i]];
                            if (w == 0)
                              continue;
                            const int old = a->data[i];
                            const int merged = product[w * 255 + old * (255 - w)];
                            // With keepAlpha the alpha image stays as it was, but the colour is
                            // still computed for the merged alpha.
                            if (!keepAlpha)
                              a->data[i] = static_cast<std::uint8_t>(merged);
                            for (int k = 0; k < 3; ++k) {
                              // A fully transparent pixel has no colour worth mixing and takes the
                              // paint exactly. Going through the table would lose it at low
                              // weights: colour 100 at weight 1 rounds to 0 and would come out
                              // black.
                              if (old == 0) {
                                px[k] = static_cast<std::uint8_t>(colour[k]);
                                continue;
                              }
                              const int c = product[colour[k] * w + (255 - w) * product[px[k] * old]];
                              px[k] = static_cast<std::uint8_t>(std::min(255, c * 255 / merged));
                            }
                          }
                        });
}

// Stores the low byte of the value itself, without a palette search. Opacity counts only in so far
// as it brings a weight to 0; any other weight sets the pixel in full.
ErrorResult SetIndexThroughMask(Image& destination, Image& mask, int value, int x, int y, bool invert, int opacity)
{
  const std::uint8_t* product = ProductTable();
  if (!product)
    return ErrorResult(kErrWrongState);
  if (!destination.HasPixels() || !IsMask(mask) || destination.GetBitsPerPixel() > 16)
    return ErrorResult(kErrInvalidArgument);
  Placement p;
  if (!Place(mask, destination, x, y, &p))
    return ErrorResult();
  std::uint8_t weights[256];
  BuildWeights(product, opacity, invert, weights);

  const int count = p.width;
  const unsigned v = static_cast<unsigned>(value) & 0xFF;
  auto walk = [&](auto&& rowFunction) {
    return WalkPlacedRows(destination, mask, p, nullptr, Follows::Placed, rowFunction);
  };
  switch (destination.GetBitsPerPixel()) {
  case 1:
    return walk([&](LockedRow& d, LockedRow& m, auto*) {
      SetSubPixelsWhereWeighted<1>(d.data, d.phase, m.data, count, v, weights);
    });
  case 4:
    return walk([&](LockedRow& d, LockedRow& m, auto*) {
      SetSubPixelsWhereWeighted<4>(d.data, d.phase, m.data, count, v, weights);
    });
  default: {
    // 8 bits, or the grey or index byte of 16-bit pixels.
    const int step = destination.GetBitsPerPixel() / 8;
    return walk([&](LockedRow& d, LockedRow& m, auto*) {
      std::uint8_t* px = d.data;
      for (int i = 0; i < count; ++i, px += step) {
        if (weights[m.data[i]] != 0)
          *px = static_cast<std::uint8_t>(v);
      }
    });
  }
  }
}

// The mask is what gets placed at (x, y); the source is walked along as the third image. Source
// and destination must have the same depth, because pixels are copied or blended byte by byte as
// stored.
ErrorResult BlitThroughMask(Image& destination, Image& source, Image& mask, int x, int y, bool invert, int opacity)
{
  const std::uint8_t* product = ProductTable();
  if (!product)
    return ErrorResult(kErrWrongState);
  if (!destination.HasPixels() || !source.HasPixels() || !IsMask(mask))
    return ErrorResult(kErrInvalidArgument);
  const int bits = destination.GetBitsPerPixel();
  if (source.GetBitsPerPixel() != bits || (bits != 1 && bits != 4 && bits % 8 != 0))
    return ErrorResult(kErrInvalidArgument);
  Follows follows;
  // Tested first, so when all three images have one size the source moves with the mask to (x, y)
  // instead of staying under the destination.
  if (SameSize(source, mask))
    follows = Follows::Placed;
  else if (SameSize(source, destination))
    follows = Follows::Destination;
  else
    return ErrorResult(kErrInvalidArgument);
  Placement p;
  if (!Place(mask, destination, x, y, &p))
    return ErrorResult();
  std::uint8_t weights[256];
  BuildWeights(product, opacity, invert, weights);

  const int count = p.width;
  const std::int32_t format = destination.GetViewFormat();
  auto walk = [&](auto&& rowFunction) { return WalkPlacedRows(destination, mask, p, &source, follows, rowFunction); };
  switch (bits) {
  case 1:
    return walk([&](LockedRow& d, LockedRow& m, LockedRow* s) {
      CopySubPixelsWhereWeighted<1>(d.data, d.phase, s->data, s->phase, m.data, count, weights);
    });
  case 4:
    return walk([&](LockedRow& d, LockedRow& m, LockedRow* s) {
      CopySubPixelsWhereWeighted<4>(d.data, d.phase, s->data, s->phase, m.data, count, weights);
    });
  default: {
    const int bytes = bits / 8;
    // Indices are copied; grey, colour and alpha bytes are blended.
    if (PixelFormat::IsIndexed(format)) {
      return walk([&](LockedRow& d, LockedRow& m, LockedRow* s) {
        CopyPixelsWhereWeighted(d.data, s->data, m.data, count, bytes, weights);
      });
    }
    return walk([&](LockedRow& d, LockedRow& m, LockedRow* s) {
      BlendWeightedRow(d.data, s->data, bytes, m.data, count, bytes, weights, product);
    });
  }
  }
}

ErrorResult FillRectWithColour(Image& source, Image& destination, const RECT& rect, int r, int g, int b)
{
  // An empty or reversed rectangle is an error, but one lying wholly outside the image is success:
  // the copy from the source, if there is one, has then been made and nothing is filled. The
  // rectangle's top is the lowest row.
  if (rect.right <= rect.left || rect.bottom <= rect.top)
    return ErrorResult(kErrInvalidArgument);
  if (source.HasPixels()) {
    // Copied aside first, so that a failed copy leaves the destination alone. A source without
    // pixels means the destination is filled as it stands.
    Image copy;
    ErrorResult copied = copy.CopyFrom(source);
    if (copied.IsNot(0))
      return copied;
    destination.TakeOver(copy);
  } else if (!destination.HasPixels()) {
    return ErrorResult(kErrInvalidArgument);
  }

  const int left = std::max<int>(rect.left, 0);
  const int right = std::min<int>(rect.right, destination.GetWidth());
  const int low = std::max<int>(rect.top, 0);
  const int high = std::min<int>(rect.bottom, destination.GetHeight());
  if (right <= left || high <= low)
    return ErrorResult();
  const int count = right - left;
  const int topRow = destination.GetHeight() - 1;
  r = ClampByte(r);
  g = ClampByte(g);
  b = ClampByte(b);
  const int bits = destination.GetBitsPerPixel();

  if (bits == 1 || bits == 4) {
    const unsigned index = NearestIndex(destination, r, g, b);
    for (int row = low; row < high; ++row) {
      LockedRow d(destination, topRow - row, left, count);
      if (!d.Ok())
        return d.TakeError();
      if (bits == 1)
        FillSubPixels<1>(d.data, d.phase, count, index);
      else
        FillSubPixels<4>(d.data, d.phase, count, index);
    }
    return ErrorResult();
  }
  if (bits % 8 != 0)
    return ErrorResult();

  // One pixel as stored, then a prepared row of it copied into every row.
  std::uint8_t pixel[4];
  const int bytes = bits / 8;
  switch (bytes) {
  case 1:
    pixel[0] = static_cast<std::uint8_t>(NearestIndex(destination, r, g, b));
    break;
  case 2:
    pixel[0] = static_cast<std::uint8_t>(NearestIndex(destination, r, g, b));
    pixel[1] = 255;
    break;
  // Stored order is blue, green, red. Pixels of 3 bytes copy only the first three entries; those
  // of 4 bytes also take the full alpha.
  default:
    pixel[0] = static_cast<std::uint8_t>(b);
    pixel[1] = static_cast<std::uint8_t>(g);
    pixel[2] = static_cast<std::uint8_t>(r);
    pixel[3] = 255;
    break;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(bytes);
  SharedGlobalHandle block(GlobalAlloc(GMEM_MOVEABLE, rowBytes));
  if (block.IsNull())
    return Fail(kErrOutOfMemory);
  // Declared after the handle, and therefore destroyed before it: the block is unlocked first on
  // every way out.
  BlockLock prepared(block);
  std::uint8_t* fill = prepared.Bytes();
  if (!fill)
    return Fail(kErrOutOfMemory);
  for (int i = 0; i < count; ++i)
    std::memcpy(fill + static_cast<std::size_t>(i) * bytes, pixel, static_cast<std::size_t>(bytes));
  for (int row = low; row < high; ++row) {
    LockedRow d(destination, topRow - row, left, count);
    if (!d.Ok())
      return d.TakeError();
    std::memcpy(d.data, fill, rowBytes);
  }
  return ErrorResult();
}

// Tests the mask byte itself, with no opacity or inversion: 1 already keeps the pixel. The value
// is stored as an index or level, cut to its low byte and, for smaller pixels, to their width.
ErrorResult SetWhereMaskZero(Image& image, Image& mask, int value)
{
  if (!image.HasPixels() || !IsMask(mask) || !SameSize(image, mask))
    return ErrorResult(kErrInvalidArgument);
  const int bits = image.GetBitsPerPixel();
  if (bits != 1 && bits != 4 && bits != 8)
    return ErrorResult();
  const unsigned v = static_cast<unsigned>(value) & 0xFF;
  const int width = image.GetWidth();
  return WalkRowPairs(image, mask, [&](LockedRow& row, LockedRow& m) {
    if (bits == 1) {
      SetSubPixelsWhereZero<1>(row.data, row.phase, m.data, width, v);
    } else if (bits == 4) {
      SetSubPixelsWhereZero<4>(row.data, row.phase, m.data, width, v);
    } else {
      for (int x = 0; x < width; ++x) {
        if (m.data[x] == 0)
          row.data[x] = static_cast<std::uint8_t>(v);
      }
    }
  });
}

ErrorResult FillWhereMaskZero(Image& image, Image& mask, int r, int g, int b)
{
  // An image without pixels is given the format None, so it is refused by the same test as an
  // unsuitable format.
  const std::int32_t format = image.HasPixels() ? image.GetViewFormat() : PixelFormat::None;
  if ((format != PixelFormat::Grey8 && format != PixelFormat::Bgr24) || !IsMask(mask) || !SameSize(image, mask))
    return ErrorResult(kErrInvalidArgument);
  const std::uint8_t colour[3] = {static_cast<std::uint8_t>(ClampByte(b)), static_cast<std::uint8_t>(ClampByte(g)),
                                  static_cast<std::uint8_t>(ClampByte(r))};
  // Grey images take the red value as their level.
  const std::uint8_t* pixel = format == PixelFormat::Grey8 ? &colour[2] : colour;
  const std::size_t bytes = format == PixelFormat::Grey8 ? 1 : 3;
  const int width = image.GetWidth();
  return WalkRowPairs(image, mask, [&](LockedRow& row, LockedRow& m) {
    for (int x = 0; x < width; ++x) {
      if (m.data[x] == 0)
        std::memcpy(row.data + static_cast<std::size_t>(x) * bytes, pixel, bytes);
    }
  });
}

// ---------------------------------------------------------------------------
// Flattening and matte removal

ErrorResult FlattenOverGrey(Image& image, Image& alpha, int grey)
{
  const std::uint8_t* product = ProductTable();
  if (!product)
    return ErrorResult(kErrWrongState);
  if (!IsFlattenPair(image, alpha))
    return ErrorResult(kErrInvalidArgument);
  // Lays the image over a flat grey: at alpha 51, a byte of 100 over level 255 becomes (204 × 255
  // + 100 × 51) / 255 = 224. Alpha 0 gives the level itself. The alpha image is only read, so
  // flattening a second time would mix the grey in again.
  const int level = ClampByte(grey);
  return ForEachAlphaPixel(image, alpha, [&](std::uint8_t* c, int bytes, int a) {
    if (a == 255)
      return;
    for (int k = 0; k < bytes; ++k)
      c[k] = product[(255 - a) * level + c[k] * a];
  });
}

ErrorResult FlattenOverWhite(Image& image, Image& alpha)
{
  const std::uint8_t* product = ProductTable();
  if (!product)
    return ErrorResult(kErrWrongState);
  // Other depths are refused like the other flattenings: leaving them
  // untouched would report a flattening that never happened.
  if (!IsFlattenPair(image, alpha))
    return ErrorResult(kErrInvalidArgument);
  return ForEachAlphaPixel(image, alpha, [&](std::uint8_t* c, int bytes, int a) {
    if (a == 255)
      return;
    for (int k = 0; k < bytes; ++k)
      c[k] = product[c[k] * a + 255 * (255 - a)];
  });
}

ErrorResult RemoveGreyMatte(Image& image, Image& alpha, int grey)
{
  if (!IsFlattenPair(image, alpha))
    return ErrorResult(kErrInvalidArgument);
  // The inverse of FlattenOverGrey: the distance from the matte is stretched by 255 / alpha. 224
  // at alpha 51 over level 255 gives 255 - 31 × 255 / 51 = 100 again. No product table is needed,
  // so this also works without one.
  const int level = ClampByte(grey);
  return ForEachAlphaPixel(image, alpha, [&](std::uint8_t* c, int bytes, int a) {
    // Alpha 0 would divide by zero, and nothing of the original colour is left to recover.
    if (a == 0)
      return;
    // The clamp catches colours that could not have come from this matte: 0 at alpha 51 over level
    // 255 works out at -1020 and becomes 0.
    for (int k = 0; k < bytes; ++k)
      c[k] = static_cast<std::uint8_t>(ClampByte(level + (c[k] - level) * 255 / a));
  });
}

ErrorResult UnpremultiplyByAlpha(Image& image)
{
  // A colour of 50 at alpha 100 becomes 127. The limit is for colours greater than their alpha:
  // 120 at alpha 100 would give 306.
  return ForEachStraightAlphaPixel(image, [](int c, int alpha) { return std::min(255, c * 255 / alpha); });
}

ErrorResult RemoveWhiteMatte(Image& image)
{
  return ForEachStraightAlphaPixel(image, [](int c, int alpha) {
    // Works on the distance from white: 224 at alpha 51 has 31 × 255 / 51 = 155, which gives 100.
    // A colour too dark for its alpha, such as 100 at alpha 51 with 775, becomes 0.
    const int excess = (255 - c) * 255 / alpha;
    return excess >= 256 ? 0 : 255 - excess;
  });
}

// ---------------------------------------------------------------------------
// Bounds and trimming

ErrorResult FindContentBounds(Image& image, RECT* bounds, bool* changed)
{
  return FindBounds<0>(image, bounds, changed);
}

ErrorResult FindOpaqueBounds(Image& image, RECT* bounds, bool* changed)
{
  return FindBounds<255>(image, bounds, changed);
}

// The mask alone decides the bounds, and the companion, if it has pixels, is cut to the same
// rectangle. trimWhite treats 255 as the empty value instead of 0. The bounds are reported even
// when nothing is cut.
ErrorResult TrimToContent(Image& companion, Image& mask, RECT* bounds, bool* changed, bool clearWhenEmpty,
                          bool trimWhite)
{
  if (!mask.HasPixels() || !bounds || !changed)
    return ErrorResult(kErrInvalidArgument);
  ErrorResult result = trimWhite ? FindOpaqueBounds(mask, bounds, changed) : FindContentBounds(mask, bounds, changed);
  if (result.IsNot(0))
    return result;
  if (bounds->right <= bounds->left) {
    // The scan reports an empty mask as changed, so the flag is set afresh: true if both images
    // are released here, false if both are kept.
    if (clearWhenEmpty) {
      mask.ReleasePixels();
      companion.ReleasePixels();
    }
    *changed = clearWhenEmpty;
    return result;
  }
  if (!*changed)
    return result;

  // The bounds are top-based and carry the mask's origin; crops count rows
  // from the bottom.
  const RECT origin = mask.GetBounds();
  const int left = bounds->left - origin.left;
  const int top = bounds->top - origin.top;
  const int width = bounds->right - bounds->left;
  const int height = bounds->bottom - bounds->top;
  // Converts the top-based rectangle to its lowest row: in a mask 100 high, top 10 and height 30
  // give y = 100 - 40 = 60.
  const int y = mask.GetHeight() - (top + height);
  // Both crops are made before either image is replaced.
  Image maskCrop;
  result = CropImage(mask, maskCrop, left, y, width, height);
  if (result.IsNot(0))
    return result;
  const bool withCompanion = companion.HasPixels();
  Image companionCrop;
  if (withCompanion) {
    // Uses the mask's coordinates, so both images must share the same lower-left corner. If the
    // companion is too small for the rectangle, CropImage refuses it and neither image has changed
    // yet.
    result = CropImage(companion, companionCrop, left, y, width, height);
    if (result.IsNot(0))
      return result;
  }
  mask.TakeOver(maskCrop);
  if (withCompanion)
    companion.TakeOver(companionCrop);
  return result;
}

// The count is in 4-byte words, and a count of 0 gives false.
bool AnyWordNonZero(const void* words, std::size_t count)
{
  return AnyWordDiffers<0u>(words, count);
}

bool AnyWordNotAllOnes(const void* words, std::size_t count)
{
  return AnyWordDiffers<0xFFFFFFFFu>(words, count);
}

// Looks at the four columns from x on over the first rows, counted from the top. The answer is an
// offset of 0 to 3 to be added to x, or -1.
int FindFirstNonZeroByte(Image& image, int x, int rows)
{
  return FindColumnPosition<0>(image, x, rows, true);
}

int FindFirstNotFullByte(Image& image, int x, int rows)
{
  return FindColumnPosition<255>(image, x, rows, true);
}

// Like FindFirstNonZeroByte, but gives the rightmost of the four columns that holds content.
int FindLastNonZeroByte(Image& image, int x, int rows)
{
  return FindColumnPosition<0>(image, x, rows, false);
}

int FindLastNotFullByte(Image& image, int x, int rows)
{
  return FindColumnPosition<255>(image, x, rows, false);
}

// ---------------------------------------------------------------------------
// Other

ErrorResult BleedOpaqueColour(Image& image, int radius)
{
  // Gives pixels of alpha 1 to 203 the colour of the nearest pixel of alpha 204 or more within the
  // radius. Their alpha stays, pixels of alpha 0 are not touched, and a pixel with no source in
  // reach keeps its colour.
  if (!IsStraightAlphaImage(image))
    return ErrorResult(kErrInvalidArgument);
  if (radius <= 0)
    return ErrorResult();
  const int width = image.GetWidth();
  const int height = image.GetHeight();
  // Rings further out than the image lie wholly outside it.
  radius = std::min(radius, std::max(width, height));
  const int stride = image.GetBitsPerPixel() / 8;
  const int colours = stride - 1;

  // Rings reach rows above and below, so every row stays locked throughout.
  std::unique_ptr<std::uint8_t*[]> rows(new (std::nothrow) std::uint8_t*[static_cast<std::size_t>(height)]);
  // The nothrow allocation turns a lack of memory into an error result instead of an exception.
  if (!rows)
    return Fail(kErrOutOfMemory);
  int locked = 0;
  struct Unlocker {
    Image& image;
    // A reference to the running count, so that when a lock fails, exactly the rows locked before
    // it are released.
    int& locked;
    ~Unlocker()
    {
      for (int y = 0; y < locked; ++y)
        image.ReleaseRow(y);
    }
  } unlocker{image, locked};
  for (; locked < height; ++locked) {
    ErrorResult result = image.LockRow(&rows[locked], locked, 0, -1);
    if (result.IsNot(0))
      return result;
  }

  // Only pixels below 204 are written and only pixels of 204 and above are
  // read as sources, so the order of the walk does not change the result.
  for (int y = 0; y < height; ++y) {
    std::uint8_t* px = rows[y];
    for (int x = 0; x < width; ++x, px += stride) {
      const int alpha = px[colours];
      if (alpha == 0 || alpha >= kBleedSourceAlpha)
        continue;
      // Rings grow outwards and the search ends at the first hit, which makes the source the
      // nearest one.
      for (int d = 1; d <= radius; ++d) {
        if (const std::uint8_t* from = FindOpaqueOnRing(rows.get(), width, height, stride, x, y, d)) {
          std::memcpy(px, from, static_cast<std::size_t>(colours));
          break;
        }
      }
    }
  }
  return ErrorResult();
}

ErrorResult PatternFillDib(const SharedGlobalHandle& destination, const RECT& rect, const RECT& origin,
                           const SharedGlobalHandle& pattern)
{
  if (destination.IsNull() || pattern.IsNull())
    return ErrorResult(kErrInvalidArgument);
  // Attaching locks each block for the call and measures its header against
  // the block.
  Image target;
  ErrorResult result = target.AttachDib(destination, WholeRect, 0, 0, PixelFormat::None);
  if (result.IsNot(0))
    return result;
  Image tile;
  result = tile.AttachDib(pattern, WholeRect, 0, 0, PixelFormat::None);
  if (result.IsNot(0))
    return result;
  // The pattern's bytes are stored in the target as they are, so both blocks must be 8 bits deep.
  if (target.GetBitsPerPixel() != 8 || tile.GetBitsPerPixel() != 8)
    return ErrorResult(kErrInvalidArgument);

  const std::int64_t tileWidth = tile.GetWidth();
  const std::int64_t tileHeight = tile.GetHeight();
  const int x0 = std::max<int>(rect.left, 0);
  const int x1 = std::min<int>(rect.right, target.GetWidth());
  const int y0 = std::max<int>(rect.top, 0);
  const int y1 = std::min<int>(rect.bottom, target.GetHeight());
  if (x1 <= x0 || y1 <= y0)
    return result;
  // Pattern positions follow the rectangle as given, clipped part included,
  // and wrap to the pattern also for origins left of or above zero.
  const int firstColumn =
      static_cast<int>(FloorMod(std::int64_t{origin.left} + (x0 - std::int64_t{rect.left}), tileWidth));
  const std::int64_t lowestRow = std::int64_t{rect.bottom} - 1;
  for (int y = y1 - 1; y >= y0; --y) {
    // Each row is wrapped separately, so a rectangle taller than the pattern repeats it.
    const std::int64_t storedRow = FloorMod(std::int64_t{origin.bottom} - 1 - (lowestRow - y), tileHeight);
    LockedRow d(target, y);
    if (!d.Ok())
      return d.TakeError();
    LockedRow t(tile, static_cast<int>(tileHeight - 1 - storedRow));
    if (!t.Ok())
      return t.TakeError();
    int column = firstColumn;
    // The target acts as its own stencil: only bytes other than 0 take the pattern. The pattern
    // column advances for the others too, which keeps the pattern in step across gaps.
    for (int x = x0; x < x1; ++x) {
      if (d.data[x] != 0)
        d.data[x] = t.data[column];
      if (++column == tileWidth)
        column = 0;
    }
  }
  return result;
}

ErrorResult SucceedWithoutWork()
{
  return ErrorResult();
}
