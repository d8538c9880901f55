// Image storage: the life cycle of the pixel block behind an image, creating,
// attaching, sharing and handing over pixels. Row access and views live in
// ImageRows.cpp.
#include "imaging/core/Image.h"

#include "imaging/core/Color.h"
#include "imaging/core/DibBlock.h"
#include "platform/base/Allocation.h"

#include <cstring>
#include <limits>
#include <utility>

namespace {

// Most images gain pixels along one of two paths. The creators have a packed bitmap block built
// and pass it through AttachDib to BindDibHeader, which measures it and sets the fields. Sharing,
// copying and caller memory go through AttachMemory instead. Both paths refuse an image that still
// has pixels, so callers release first. An image showing a block holds one reference and one
// global lock on it, which ReleasePixels and the destructor give back after the row buffers. Views
// are laid over the storage afterwards and do not move it.
constexpr std::uint32_t kAlphaOpaque = 0xFF000000u;

// 16- and 32-bit pixels carry their own alpha; every other depth is opaque.
std::uint32_t ConstantWordForBits(int bitCount)
{
  // The word becomes both mask and value: 24-bit storage gets a constant alpha byte of FF, while
  // the zero mask of 32-bit storage makes GetConstantChannel answer false for every channel.
  return (bitCount == 16 || bitCount == 32) ? 0 : kAlphaOpaque;
}

// Palette slots a header announces: its colour-used count, else what the bit
// count implies (16-bit pixels index a full table through their first byte).
std::int64_t PaletteSlotsOf(const BITMAPINFOHEADER& header)
{
  // An explicit count wins at every depth, 24 and 32 bits included, and pushes the pixels back by
  // 4 bytes a slot. It is not limited here; BindDibHeader refuses more than 256.
  if (header.biClrUsed != 0)
    return header.biClrUsed;
  // A 4-bit header without a count gives 1 << 4 = 16 slots, an 8-bit one 256.
  if (header.biBitCount <= 8)
    return std::int64_t{1} << header.biBitCount;
  return header.biBitCount == 16 ? 256 : 0;
}

bool IsDibBitCount(int bitCount)
{
  // Passing this test also means the bit count is not zero, which BindDibHeader needs when it
  // divides by it for the x offset.
  return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
}

bool IsStorageFormat(std::int32_t format)
{
  // A range test, so it depends on the order of the format ids: an id added between these two is
  // accepted as storage without further change.
  return format >= PixelFormat::Grey8 && format <= PixelFormat::IndexedAlpha16;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction, copy and release

Image::Image(const Image& other)
{
  try {
    *this = other;
  } catch (const CBException&) {
    // The share may already be in place when re-creating the view fails, so the lock and reference
    // it took are given back here.
    ReleasePixels();
  }
}

Image& Image::operator=(const Image& other)
{
  // Without this test, the release below would drop the very pixels that are to be shared.
  if (this == &other)
    return *this;
  if (HasPixels())
    ReleasePixels();
  if (!other.HasPixels())
    return *this;
  // Takes over the storage only and shows it in its own format; the other image's view is set up
  // anew below, with row buffers belonging to this image.
  ShareFrom(other);
  if (other.viewChannel_ != kNoChannelView)
    ViewChannel(other.viewChannel_, other.viewMode_);
  else if (other.visibleFormat_ != other.storageFormat_)
    ViewAsFormat(other.visibleFormat_, other.viewMode_);
  nextRow_ = other.nextRow_;
  directRows_ = rowBuffers_ == nullptr;
  return *this;
}

Image::~Image()
{
  // Freeing the row buffers can write converted rows back into the storage, so it has to come
  // before the block is unlocked.
  FreeRowBufferArray();
  if (!block_.IsNull()) {
    GlobalUnlock(block_.Get());
    block_.Release();
  }
}

void Image::Clear()
{
  ReleasePixels();
}

void Image::ReleasePixels(SharedGlobalHandle* block, RECT* bounds)
{
  // Must run first: the write-back still needs the storage pointer, the size and the converters
  // that SetEmptyState clears.
  FreeRowBufferArray();
  if (bounds)
    *bounds = bounds_;
  if (!block_.IsNull()) {
    GlobalUnlock(block_.Get());
    // The caller gets a further reference but not the lock, so it must lock the block again before
    // reading it. An image over caller memory has no block, and then the caller's handle is left
    // untouched.
    if (block)
      *block = block_;
    block_.Release();
  }
  SetEmptyState();
}

void Image::FreeRowBufferArray()
{
  if (!rowBuffers_)
    return;
  // The buffers hang from the entries of the array, so they have to go before the array does.
  FreeRowBuffers();
  FreeAllocation(rowBuffers_);
  rowBuffers_ = nullptr;
}

void Image::SetEmptyState()
{
  // Only resets fields. Lock and row buffers must be dealt with beforehand, as ReleasePixels does:
  // once the handle and the array pointer are cleared, nothing is left to unlock or free them by.
  readConverter_ = nullptr;
  writeBackConverter_ = nullptr;
  storageFormat_ = PixelFormat::None;
  width_ = 0;
  height_ = 0;
  bits_ = nullptr;
  stride_ = 0;
  block_.Release();
  bounds_ = RECT{0, 0, 0, 0};
  constantMask_ = 0;
  constantValues_ = 0;
  storageBitsPerPixel_ = 0;
  xOffset_ = 0;
  paletteCount_ = 0;
  palette_ = nullptr;
  directRows_ = true;
  viewMode_ = kViewReadWrite;
  viewChannel_ = kNoChannelView;
  visibleFormat_ = PixelFormat::None;
  nextRow_ = 0;
  nextRowToRelease_ = 0;
  channelByteOffset_ = 0;
  rowBuffers_ = nullptr;
  paletteCapacity_ = 0;
}

// ---------------------------------------------------------------------------
// Creation

ErrorResult Image::Create(int width, int height, std::int32_t format, const Color* fill, const RGBQUAD* palette,
                          int paletteCount)
{
  // Palette and count reach only the indexed formats; the other creators take no palette from the
  // caller.
  switch (format) {
  case PixelFormat::Grey8:
    return CreateGrey8(width, height, fill);
  case PixelFormat::GreyAlpha16:
    return CreateGreyAlpha16(width, height, fill);
  case PixelFormat::Bgr24:
    return CreateBgr24(width, height, fill);
  case PixelFormat::Bgra32:
    return CreateBgra32(width, height, fill);
  case PixelFormat::PremultipliedBgra32:
    return CreatePremultipliedBgra32(width, height, fill);
  case PixelFormat::Indexed1:
  case PixelFormat::Indexed4:
  case PixelFormat::Indexed8:
  case PixelFormat::IndexedAlpha16:
    return CreateIndexed(width, height, format, fill, palette, paletteCount);
  default:
    return ErrorResult(kErrInvalidArgument);
  }
}

ErrorResult Image::CreateGrey8(int width, int height, const Color* fill)
{
  return CreateInFormat(width, height, PixelFormat::Grey8, true, fill, nullptr, -1);
}

ErrorResult Image::CreateGreyAlpha16(int width, int height, const Color* fill)
{
  return CreateInFormat(width, height, PixelFormat::GreyAlpha16, true, fill, nullptr, -1);
}

ErrorResult Image::CreateBgr24(int width, int height, const Color* fill)
{
  return CreateInFormat(width, height, PixelFormat::Bgr24, false, fill, nullptr, -1);
}

ErrorResult Image::CreateBgra32(int width, int height, const Color* fill)
{
  return CreateInFormat(width, height, PixelFormat::Bgra32, false, fill, nullptr, -1);
}

ErrorResult Image::CreatePremultipliedBgra32(int width, int height, const Color* fill)
{
  return CreateInFormat(width, height, PixelFormat::PremultipliedBgra32, false, fill, nullptr, -1);
}

ErrorResult Image::CreateIndexed(int width, int height, std::int32_t format, const Color* fill, const RGBQUAD* palette,
                                 int paletteCount)
{
  // An image that already matches passes even with a format that is not indexed, because
  // CreateInFormat then returns at once and leaves it as it is.
  if (!IsCreated(width, height, format) && !PixelFormat::IsIndexed(format))
    return ErrorResult(kErrInvalidArgument);
  return CreateInFormat(width, height, format, false, fill, palette, paletteCount);
}

bool Image::IsCreated(int width, int height, std::int32_t format) const
{
  // Compares the visible format, not the stored one: Bgr24 storage viewed as Grey8 counts as a
  // Grey8 image of that size and keeps both storage and view.
  return HasPixels() && visibleFormat_ == format && width_ == width && height_ == height;
}

ErrorResult Image::CreateForOverwrite(int width, int height, std::int32_t format)
{
  const bool grey = format == PixelFormat::Grey8 || format == PixelFormat::GreyAlpha16;
  if (format == PixelFormat::None || (!grey && !PixelFormat::IsIndexed(format) && format != PixelFormat::Bgr24 &&
                                      format != PixelFormat::Bgra32 && format != PixelFormat::PremultipliedBgra32))
    return ErrorResult(kErrInvalidArgument);
  // The last argument leaves out the clearing of a new block. An image that already matches keeps
  // its old pixels, so the caller must not expect any particular content in either case.
  return CreateInFormat(width, height, format, grey, nullptr, nullptr, -1, false);
}

ErrorResult Image::CreateInFormat(int width, int height, std::int32_t format, bool grey, const Color* fill,
                                  const RGBQUAD* palette, int paletteCount, bool zeroPixels)
{
  // Asking again for what the image already is costs nothing: the pixels, and
  // any sharing of them, stay.
  if (IsCreated(width, height, format))
    return ErrorResult();
  // The old pixels go before the new block is made, so a failure further down leaves the image
  // empty rather than as it was.
  if (HasPixels())
    ReleasePixels();

  SharedGlobalHandle block;
  ErrorResult result = CreateDibBlock(&block, width, height, PixelFormat::GetBitsPerPixel(format), grey, fill, palette,
                                      paletteCount, zeroPixels);
  if (result.IsNot(0))
    return result;
  // The format is passed on explicitly because the bit count alone cannot tell Bgra32 from
  // PremultipliedBgra32. WholeRect with origin 0, 0 gives bounds from 0, 0 to width, height.
  result = AttachDib(std::move(block), WholeRect, 0, 0, format);
  // The block holds the fill straight; a premultiplied image stores it
  // premultiplied.
  if (fill && format == PixelFormat::PremultipliedBgra32 && HasPixels())
    PremultiplyStoredPixels();
  return result;
}

void Image::PremultiplyStoredPixels()
{
  // Works on the storage rows directly, which suits a block attached a moment ago: no view is set
  // yet and the x offset is 0. A second run over the same pixels would darken them again.
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* p = StorageRow(y);
    for (int x = 0; x < width_; ++x, p += 4) {
      unsigned a = p[3];
      // The division rounds down: a value of 200 with alpha 128 becomes 25600 / 255 = 100. Alpha
      // 255 leaves the colour unchanged and alpha 0 makes it black.
      for (int c = 0; c < 3; ++c)
        p[c] = static_cast<std::uint8_t>(p[c] * a / 255);
    }
  }
}

ErrorResult Image::CreateCompatible(int width, int height, const Image& model, std::int32_t viewMode, const Color* fill)
{
  try {
    // Released even when size and format already match, since Create would otherwise keep the old
    // pixels and whatever shares them.
    if (HasPixels())
      ReleasePixels();
    // Failures below are thrown by their unexamined results and caught here.
    Create(width, height, model.storageFormat_, fill, model.GetPalette(), model.GetReadablePaletteCount());
    // The new image has the model's storage format, so the same view can be laid over it. A
    // channel view is tested first, to be restored as a channel and not by its visible format.
    if (model.viewChannel_ != kNoChannelView)
      ViewChannel(model.viewChannel_, viewMode);
    else
      ViewAsFormat(model.visibleFormat_, viewMode);
    // New bounds start at 0, 0, so this moves the top left corner to the model's and keeps the new
    // size: a 30 by 40 image for a model at 10, 20 covers 10, 20 to 40, 60.
    OffsetBounds(model.bounds_.left, model.bounds_.top);
    directRows_ = rowBuffers_ == nullptr;
    return ErrorResult();
  } catch (const CBException& e) {
    // Unlike the copy constructor, this does not release: pixels already created stay when only
    // the view failed.
    return ErrorResult::FromException(e);
  }
}

ErrorResult Image::CreateLike(const Image& model, std::int32_t viewMode, const Color* fill)
{
  return CreateCompatible(model.width_, model.height_, model, viewMode, fill);
}

// ---------------------------------------------------------------------------
// Attaching and sharing

ErrorResult Image::AttachDib(SharedGlobalHandle block, const RECT& clip, int originX, int originY, std::int32_t format)
{
  // Tests for a block only; an image over caller memory is refused later, by the pixel test in
  // BindDibHeader.
  if (!block_.IsNull())
    return ErrorResult(kErrWrongState);
  // On success this lock stays held for as long as the image shows the block, which keeps the
  // pixel and palette pointers valid.
  auto* bytes = static_cast<const BYTE*>(GlobalLock(block.Get()));
  if (!bytes)
    return ErrorResult(kErrOutOfMemory);
  ErrorResult result = BindDibHeader(bytes, GlobalSize(block.Get()), clip, originX, originY, format);
  if (result.IsNot(0)) {
    // The image has not taken the block, so no later release would undo this lock.
    GlobalUnlock(block.Get());
    return result;
  }
  block_ = std::move(block);
  return result;
}

// The header comes from whoever filled the block (a file, a resource, another
// program), so nothing in it is believed until it has been measured against
// the block it sits in. Everything is checked before any field changes, so a
// refused header leaves the image as it was.
ErrorResult Image::BindDibHeader(const BYTE* block, std::size_t blockBytes, const RECT& clip, int originX, int originY,
                                 std::int32_t format)
{
  // The size test comes before the header is read, so that a block shorter than a header is not
  // read past its end.
  if (HasPixels() || blockBytes < BITMAPINFOHEADER::kBytes)
    return ErrorResult(kErrInvalidArgument);
  const BITMAPINFOHEADER header = ReadBitmapInfoHeader(block);
  const int bitCount = header.biBitCount;
  // Only the plain 40-byte header with uncompressed pixels is taken. A negative height is allowed
  // and means that the top row is stored first; the lowest LONG is refused because its positive
  // counterpart does not fit a LONG.
  if (header.biSize != BITMAPINFOHEADER::kBytes || header.biCompression != BI_RGB || !IsDibBitCount(bitCount) ||
      header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == std::numeric_limits<LONG>::min())
    return ErrorResult(kErrInvalidArgument);

  const std::int64_t bitmapWidth = header.biWidth;
  const std::int64_t bitmapHeight = header.biHeight < 0 ? -std::int64_t{header.biHeight} : header.biHeight;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so 16
  // bytes of which 15 are used.
  const std::int64_t rowBytes = (bitCount * bitmapWidth + 31) / 32 * 4;
  // The stride is kept in 32 bits and may be stored negated, so a longer row could not be
  // represented.
  if (rowBytes > std::numeric_limits<std::int32_t>::max())
    return ErrorResult(kErrInvalidArgument);

  // The palette and every row must lie inside the block.
  const std::int64_t slots = PaletteSlotsOf(header);
  if (slots > 256)
    return ErrorResult(kErrInvalidArgument);
  // An 8-bit bitmap without a colour count has its pixels at 40 + 4 * 256 = 1064.
  const std::int64_t pixelStart = static_cast<std::int64_t>(BITMAPINFOHEADER::kBytes) + 4 * slots;
  // Row size and height both stay within about 2^31, so their product fits 64 bits and the
  // comparison cannot be fooled by wrapping.
  if (static_cast<std::uint64_t>(pixelStart + rowBytes * bitmapHeight) > blockBytes)
    return ErrorResult(kErrInvalidArgument);
  // Slots decide where the pixels start, the important count how many entries are in use: 256
  // slots with 16 important give a count of 16 and a capacity of 256.
  const std::int64_t paletteCount = header.biClrImportant != 0 ? std::int64_t{header.biClrImportant} : slots;
  if (paletteCount > slots)
    return ErrorResult(kErrInvalidArgument);
  const auto* entries = reinterpret_cast<const RGBQUAD*>(block + BITMAPINFOHEADER::kBytes);

  // The clip must be a non-empty part of the bitmap's rectangle.
  const std::int64_t bitmapLeft = originX, bitmapTop = originY;
  const std::int64_t bitmapRight = bitmapLeft + bitmapWidth, bitmapBottom = bitmapTop + bitmapHeight;
  RECT bounds = clip;
  // WholeRect is a marker, not a real clip, so it is recognised before the containment test, which
  // it would fail. The right and bottom edges are summed in 64 bits and must still fit a LONG.
  if (EqualRect(&clip, &WholeRect)) {
    if (bitmapRight > std::numeric_limits<LONG>::max() || bitmapBottom > std::numeric_limits<LONG>::max())
      return ErrorResult(kErrInvalidArgument);
    bounds = RECT{originX, originY, static_cast<LONG>(bitmapRight), static_cast<LONG>(bitmapBottom)};
  } else if (clip.left >= clip.right || clip.top >= clip.bottom || clip.left < bitmapLeft || clip.top < bitmapTop ||
             clip.right > bitmapRight || clip.bottom > bitmapBottom) {
    return ErrorResult(kErrInvalidArgument);
  }

  if (format == PixelFormat::None)
    format = PixelFormat::FromDibHeader(header, entries, static_cast<std::size_t>(slots));
  // An explicit format must describe the pixels the header lays out.
  if (!IsStorageFormat(format) || PixelFormat::GetBitsPerPixel(format) != bitCount)
    return ErrorResult(kErrInvalidArgument);

  const RGBQUAD* palette = nullptr;
  int count = static_cast<int>(paletteCount);
  int capacity = static_cast<int>(slots);
  // A grey image with fewer than 256 entries of its own uses the shared ramp, so that every byte
  // value finds an entry. With exactly 256 it keeps those in the block.
  if (PixelFormat::IsGrey(format) && count != 256) {
    palette = GreyRampPalette;
    count = 256;
    capacity = 256;
  } else if (count != 0) {
    palette = entries;
  } else {
    capacity = 0;
  }

  const std::int64_t shownRow = std::int64_t{bounds.top} - bitmapTop;
  // Bottom-up bitmaps store the last row first: with height 100, the row shown 10 below the top is
  // stored row 100 - 1 - 10 = 89.
  const std::int64_t storedRow = header.biHeight < 0 ? shownRow : bitmapHeight - 1 - shownRow;
  const std::int64_t bitPosition = bitCount * (std::int64_t{bounds.left} - bitmapLeft);

  // Every check has passed by now; from here on nothing may fail, or a refused header would leave
  // the image half changed.
  bounds_ = bounds;
  width_ = bounds.right - bounds.left;
  height_ = bounds.bottom - bounds.top;
  storageFormat_ = format;
  visibleFormat_ = format;
  viewChannel_ = kNoChannelView;
  palette_ = palette;
  paletteCount_ = count;
  paletteCapacity_ = capacity;
  storageBitsPerPixel_ = bitCount;
  // The sign makes adding the stride move one row down on screen in both layouts, so other code
  // need not know which one it has.
  stride_ = static_cast<std::int32_t>(header.biHeight < 0 ? rowBytes : -rowBytes);
  // The block is only read through this pointer until the image holds it.
  bits_ = const_cast<BYTE*>(block) + pixelStart + storedRow * rowBytes + bitPosition / 8;
  // A 4-bit clip starting 3 pixels in has bit position 12: the pointer moves 1 byte and the
  // remaining 4 bits make an offset of 1 pixel. From 8 bits a pixel upwards the offset is 0.
  xOffset_ = static_cast<std::int32_t>((bitPosition % 8) / bitCount);
  constantMask_ = ConstantWordForBits(bitCount);
  constantValues_ = constantMask_;
  return ErrorResult();
}

ErrorResult Image::AttachMemory(const ImageMemoryLayout& memory)
{
  if (HasPixels())
    return ErrorResult(kErrInvalidArgument);
  // ShareFrom depends on this case: sharing an empty image passes a null pointer and has to
  // succeed, before the format is checked.
  if (!memory.bits) {
    // Nothing to show: the image stays empty.
    ReleasePixels();
    return ErrorResult();
  }
  // The row arithmetic and the row buffers count bytes in 32 bits.
  const int bitCount = PixelFormat::GetBitsPerPixel(memory.format);
  if (!IsStorageFormat(memory.format) || memory.width < 0 || memory.height < 0 ||
      (std::int64_t{bitCount} * memory.width + 7) / 8 > std::numeric_limits<std::int32_t>::max())
    return ErrorResult(kErrInvalidArgument);
  // Palette, x offset and block keep their empty values. The null block is what MakeOwned and
  // SharesPixels later recognise as memory owned by a caller.
  storageFormat_ = memory.format;
  visibleFormat_ = memory.format;
  viewChannel_ = kNoChannelView;
  width_ = memory.width;
  height_ = memory.height;
  bits_ = memory.bits;
  stride_ = memory.stride;
  bounds_ = RECT{0, 0, memory.width, memory.height};
  storageBitsPerPixel_ = bitCount;
  constantMask_ = ConstantWordForBits(bitCount);
  constantValues_ = constantMask_;
  return ErrorResult();
}

ErrorResult Image::ShareFrom(const Image& other)
{
  // Passes the stored format, not the visible one, so the share starts without a view.
  // AttachMemory also refuses a target that still has pixels.
  ErrorResult result =
      AttachMemory(ImageMemoryLayout{other.storageFormat_, other.width_, other.height_, other.bits_, other.stride_});
  if (result.IsNot(0))
    return result;
  if (!other.HasPixels())
    return result;
  block_ = other.block_;
  // Each image that shows a block holds a lock of its own.
  if (!block_.IsNull())
    GlobalLock(block_.Get());
  // Only the pointer is copied, so both images read the same entries. The bounds and x offset
  // below replace the plain values AttachMemory set.
  palette_ = other.palette_;
  paletteCount_ = other.paletteCount_;
  paletteCapacity_ = other.paletteCapacity_;
  bounds_ = other.bounds_;
  constantMask_ = other.constantMask_;
  constantValues_ = other.constantValues_;
  xOffset_ = other.xOffset_;
  return result;
}

ErrorResult Image::ShareRect(const Image& parent, int left, int top, int right, int bottom, bool relative)
{
  std::int64_t l = left, t = top, r = right, b = bottom;
  // Relative coordinates count from the parent's top left corner: with the parent's left at 100, a
  // left of 10 becomes 110. The 64-bit sums cannot wrap before they are checked.
  if (relative) {
    l += parent.bounds_.left;
    r += parent.bounds_.left;
    t += parent.bounds_.top;
    b += parent.bounds_.top;
  }
  // A rectangle outside the parent would show memory that is not the parent's.
  if (!parent.HasPixels() || l > r || t > b || l < parent.bounds_.left || t < parent.bounds_.top ||
      r > parent.bounds_.right || b > parent.bounds_.bottom)
    return ErrorResult(kErrInvalidArgument);
  ErrorResult result = ShareFrom(parent);
  if (result.IsNot(0))
    return result;
  // The stride is signed, so this also finds the right row in bottom-up storage.
  bits_ += static_cast<std::ptrdiff_t>(t - parent.bounds_.top) * stride_;
  // The parent's own offset counts too: 10 pixels into a 1-bit parent with offset 3 is bit 13, so
  // the pointer moves 1 byte and the new offset is 5.
  const std::int64_t bitPosition = storageBitsPerPixel_ * (l + parent.xOffset_ - parent.bounds_.left);
  bits_ += static_cast<std::ptrdiff_t>(bitPosition / 8);
  // Only pixels smaller than a byte leave a remainder to divide.
  const std::int64_t bitsIntoByte = bitPosition % 8;
  xOffset_ = bitsIntoByte ? static_cast<std::int32_t>(bitsIntoByte / storageBitsPerPixel_) : 0;
  // Equal edges pass the check above, so the shared part may have zero width or height.
  width_ = static_cast<std::int32_t>(r - l);
  height_ = static_cast<std::int32_t>(b - t);
  bounds_ = RECT{static_cast<LONG>(l), static_cast<LONG>(t), static_cast<LONG>(r), static_cast<LONG>(b)};
  return result;
}

void Image::TakeOver(Image& other)
{
  if (this == &other)
    return;
  ReleasePixels();
  storageFormat_ = other.storageFormat_;
  bits_ = other.bits_;
  stride_ = other.stride_;
  width_ = other.width_;
  height_ = other.height_;
  storageBitsPerPixel_ = other.storageBitsPerPixel_;
  xOffset_ = other.xOffset_;
  // The giver's lock on the block passes to this image with its reference.
  block_ = std::move(other.block_);
  bounds_ = other.bounds_;
  constantMask_ = other.constantMask_;
  constantValues_ = other.constantValues_;
  palette_ = other.palette_;
  paletteCount_ = other.paletteCount_;
  paletteCapacity_ = other.paletteCapacity_;
  // The giver's view is not taken along; the pixels are seen in their stored format again.
  visibleFormat_ = storageFormat_;
  viewChannel_ = kNoChannelView;
  directRows_ = rowBuffers_ == nullptr;
  // Relies on the move above having emptied the giver's handle, or the block would be unlocked
  // twice. Any row buffers of the giver are still written back here, into the storage this image
  // now shows.
  other.ReleasePixels();
}

ErrorResult Image::MakeOwned()
{
  // Owned means living in a block: an image whose block is shared with others is left as it is,
  // and so is an empty one.
  if (!HasPixels() || !block_.IsNull())
    return ErrorResult();
  // The x offset counts storage pixels, so the lead that keeps the copy's
  // pixels in the same place inside their bytes does too.
  const int lead = storageBitsPerPixel_ < 8 ? xOffset_ % (8 / storageBitsPerPixel_) : 0;
  Image owner;
  ErrorResult result =
      owner.Create(width_ + lead, height_, storageFormat_, nullptr,
                   PixelFormat::IsGrey(storageFormat_) ? GreyRampPalette : palette_, GetReadablePaletteCount());
  if (result.IsNot(0))
    return result;
  Image copy;
  // This takes its own lock and reference, so the new block outlives the local owner.
  copy.ShareRect(owner, lead, 0, width_ + lead, height_, false);
  // The storage is copied, not what a view shows of it, so the view stays in
  // place over the new memory.
  Image storage;
  storage.ShareFrom(*this);
  CopyImagePixels(copy, storage);

  // Afterwards the local copy points at the caller's memory with no block, so its destructor
  // leaves that memory alone. The x offset needs no swap, since the lead gave the copy the same
  // one; size, bounds and view stay too.
  std::swap(block_, copy.block_);
  std::swap(bits_, copy.bits_);
  std::swap(stride_, copy.stride_);
  std::swap(storageFormat_, copy.storageFormat_);
  std::swap(palette_, copy.palette_);
  std::swap(paletteCapacity_, copy.paletteCapacity_);
  return result;
}

// ---------------------------------------------------------------------------
// Accessors

void Image::OffsetBounds(int dx, int dy)
{
  OffsetRect(&bounds_, dx, dy);
}

const RGBQUAD* Image::GetPalette() const
{
  // Goes by the visible format, so a grey view over coloured storage reports the ramp and not the
  // stored palette.
  return PixelFormat::IsGrey(visibleFormat_) ? GreyRampPalette : palette_;
}

int Image::GetReadablePaletteCount() const
{
  // The ramp has 256 entries whatever the stored capacity says, so that is the limit here.
  if (PixelFormat::IsGrey(visibleFormat_))
    return paletteCount_ < 256 ? paletteCount_ : 256;
  return paletteCount_ < paletteCapacity_ ? paletteCount_ : paletteCapacity_;
}

bool Image::GetConstantChannel(std::int32_t channel, std::uint8_t* value) const
{
  std::uint32_t mask;
  int shift;
  switch (channel) {
  case kChannelB:
    mask = 0x00FF0000u;
    shift = 16;
    break;
  case kChannelG:
    mask = 0x0000FF00u;
    shift = 8;
    break;
  case kChannelR:
    mask = 0x000000FFu;
    shift = 0;
    break;
  case kChannelAlpha:
    mask = 0xFF000000u;
    shift = 24;
    break;
  default:
    return false;
  }
  // The whole byte of the channel has to be marked constant, not just some of its bits.
  if ((constantMask_ & mask) != mask)
    return false;
  const int count = GetReadablePaletteCount();
  // With no readable entries a null palette is passed along with the zero count.
  const RGBQUAD* entries = count > 0 ? GetPalette() : nullptr;
  Color color;
  color.SetPacked(constantValues_, count, entries);
  std::uint32_t packed = 0;
  // Examining the result here turns a failed conversion into a plain false.
  if (color.GetPacked(&packed, count, entries).IsNot(0))
    return false;
  // A caller may pass null to learn only whether the channel is constant. The shift brings its
  // byte to the bottom and the cast drops the rest: FF000000 shifted by 24 gives 255.
  if (value)
    *value = static_cast<std::uint8_t>(packed >> shift);
  return true;
}
