// Copying pixels between images: straight storage bytes when both layouts
// allow it, otherwise row by row through both images' views.
#include "imaging/core/Image.h"
#include "imaging/core/RowCopy.h"

#include <cstring>

namespace {

// Edges may coincide, so a rectangle equal to `outer` passes, and so does an empty one lying
// inside it or on its border.
bool Contains(const RECT& outer, const RECT& inner)
{
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

} // namespace

bool Image::CanCopyRaw(const Image& source, const RECT* sourceRect, const RECT* destinationRect) const
{
  // Only the storage depth is compared, not the pixel format; CopyImagePixels checks the visible
  // formats itself before it tries a raw copy.
  if (!HasPixels() || !source.HasPixels() || !directRows_ || !source.directRows_ ||
      storageBitsPerPixel_ != source.storageBitsPerPixel_)
    return false;
  // The offsets must agree too, because CopyRawFrom without rectangles derives one start bit from
  // the destination's xOffset_ and uses it for both sides.
  if (!sourceRect && !destinationRect)
    return width_ == source.width_ && height_ == source.height_ && xOffset_ == source.xOffset_;

  const RECT& from = sourceRect ? *sourceRect : source.bounds_;
  const RECT& to = destinationRect ? *destinationRect : bounds_;
  // Widened before subtracting, since the difference of two 32-bit edges may not fit in 32 bits.
  // Inverted rectangles are refused, empty ones are not.
  const std::int64_t width = std::int64_t{from.right} - from.left;
  const std::int64_t height = std::int64_t{from.bottom} - from.top;
  if (width < 0 || height < 0 || width != std::int64_t{to.right} - to.left ||
      height != std::int64_t{to.bottom} - to.top)
    return false;
  if (!Contains(bounds_, to) || !Contains(source.bounds_, from))
    return false;
  if (storageBitsPerPixel_ < 8) {
    // Bytes are copied whole or merged, so both sides must start at the same
    // place inside their first byte.
    const std::int64_t m = 8 / storageBitsPerPixel_ - 1;
    // At 4 bits m is 1: start pixels 3 and 5 both lie in the second half of a byte and match,
    // while 3 and 4 do not. At 1 bit m is 7.
    if (((std::int64_t{source.xOffset_} + from.left - source.bounds_.left) & m) !=
        ((std::int64_t{xOffset_} + to.left - bounds_.left) & m))
      return false;
  }
  return true;
}

ErrorResult Image::CopyRawFrom(const Image& source, const RECT* sourceRect, const RECT* destinationRect)
{
  // A lone rectangle is paired with the other image's full bounds, so from here on both pointers
  // are set or both are null, and testing sourceRect alone is enough.
  if (!sourceRect && destinationRect)
    sourceRect = &source.bounds_;
  else if (sourceRect && !destinationRect)
    destinationRect = &bounds_;
  if (!CanCopyRaw(source, sourceRect, destinationRect))
    return ErrorResult(kErrInvalidArgument);

  const std::int64_t b = storageBitsPerPixel_;
  const std::uint8_t* from;
  std::uint8_t* to;
  std::int64_t rows, s, t;
  if (sourceRect) {
    // Start pixel 3 at 4 bits is bit 12: byte 1 of the row, with s = 4. CanCopyRaw has matched the
    // positions, so s holds for the destination as well.
    const std::int64_t sourceBit = b * (std::int64_t{source.xOffset_} + sourceRect->left - source.bounds_.left);
    from = source.bits_ + static_cast<std::ptrdiff_t>(sourceRect->top - source.bounds_.top) * source.stride_ +
           sourceBit / 8;
    s = sourceBit % 8;
    const std::int64_t destinationBit = b * (std::int64_t{xOffset_} + destinationRect->left - bounds_.left);
    to = bits_ + static_cast<std::ptrdiff_t>(destinationRect->top - bounds_.top) * stride_ + destinationBit / 8;
    rows = std::int64_t{sourceRect->bottom} - sourceRect->top;
    t = (std::int64_t{sourceRect->right} - sourceRect->left) * b;
  } else {
    from = source.bits_;
    to = bits_;
    rows = height_;
    s = b * xOffset_;
    t = b * width_;
  }

  // The row ends s + t bits after its first byte begins. With s = 3 and t = 7 that is bit 10, so k
  // = 1, e = 2, and the masks become 0x1F and 0xC0.
  const std::int64_t e = (s + t) % 8;
  std::int64_t k = (s + t) / 8;
  const std::ptrdiff_t fromStride = source.stride_;
  const std::ptrdiff_t toStride = stride_;
  // memmove throughout: the two images may show the same memory.
  if (s == 0 && e == 0) {
    // Bottom-up rows without padding form one block whose lowest address is the last row, so a
    // single move covers them all. With k = 4 and 3 rows it starts 8 bytes below the first row and
    // takes 12.
    if (fromStride == -k && toStride == -k) {
      if (rows > 0)
        std::memmove(to + (rows - 1) * toStride, from + (rows - 1) * fromStride, static_cast<std::size_t>(k * rows));
    } else {
      for (std::int64_t y = 0; y < rows; ++y, from += fromStride, to += toStride)
        std::memmove(to, from, static_cast<std::size_t>(k));
    }
    return ErrorResult();
  }

  const unsigned firstMask = 0xFFu >> s;
  unsigned lastMask = 0xFF;
  // CopyMaskedRowBytes takes the index of the last byte. When the row ends on a byte boundary, k
  // is still the byte count and has to step back: s = 4 and t = 12 give k = 2, then 1.
  if (e != 0)
    lastMask = (0xFF00u >> e) & 0xFFu;
  else
    --k;
  for (std::int64_t y = 0; y < rows; ++y, from += fromStride, to += toStride)
    CopyMaskedRowBytes(to, from, static_cast<std::ptrdiff_t>(k), firstMask, lastMask);
  return ErrorResult();
}

ErrorResult CopyImagePixels(Image& destination, Image& source)
{
  if (destination.width_ != source.width_ || destination.height_ != source.height_ ||
      destination.visibleFormat_ != source.visibleFormat_ || destination.xOffset_ != source.xOffset_)
    return ErrorResult(kErrInvalidArgument);
  {
    // A refused raw copy is not final: the code falls through to the views, which also serve
    // images whose storage differs.
    ErrorResult raw = destination.CopyRawFrom(source, nullptr, nullptr);
    if (raw.Is(0))
      return raw;
  }
  const int width = destination.width_;
  const int height = destination.height_;
  if (width == 0 || height == 0 || !destination.HasPixels() || !source.HasPixels())
    return ErrorResult(kErrInvalidArgument);
  // Two images over the same memory already hold the same pixels.
  if (destination.bits_ == source.bits_ && destination.stride_ == source.stride_)
    return ErrorResult();

  const std::int64_t b = PixelFormat::GetBitsPerPixel(destination.visibleFormat_);
  // At 1 bit with xOffset_ 10 and width 12, lead is 2, t is 14 and k is 2, giving masks 0x3F and
  // 0xFC. Taking (t - 1) % 8 + 1 keeps a full last byte at 8 bits, hence 0xFF rather than 0.
  const std::int64_t lead = b < 8 ? destination.xOffset_ % (8 / b) : 0;
  const std::int64_t t = b * (width + lead);
  const std::int64_t k = (t + 7) / 8;
  unsigned firstMask = 0xFFu >> (b * lead);
  unsigned lastMask = (0xFF00u >> (((t - 1) % 8) + 1)) & 0xFFu;
  // When the row lies within one byte, both ends limit that byte: lead 2 and width 3 at 1 bit give
  // 0x3F & 0xF8 = 0x38.
  if (k <= 1)
    firstMask = lastMask = firstMask & lastMask;

  for (int y = 0; y < height; ++y) {
    std::uint8_t* to = nullptr;
    std::uint8_t* from = nullptr;
    // Lock failures are not examined, so they leave as thrown CBExceptions;
    // the destination row is given back first.
    destination.LockRow(&to, y, 0, width);
    {
      // Peek leaves the result unexamined, so a failure is thrown as `locked` leaves this block,
      // before the copy could use a null source row.
      ErrorResult locked = source.LockRow(&from, y, 0, width);
      if (locked.Peek())
        destination.UnlockRow(y);
    }
    CopyMaskedRowBytes(to, from, static_cast<std::ptrdiff_t>(k - 1), firstMask, lastMask);
    destination.UnlockRow(y);
    source.UnlockRow(y);
  }
  return ErrorResult();
}
