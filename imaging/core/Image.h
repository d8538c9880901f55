// The raster every loader, writer and pixel operation passes around: a
// rectangle of pixels in one pixel format, kept in a packed bitmap block that
// several images may share, or in memory a caller owns. On top of the storage
// an image carries a view: the format its rows are seen in, with converters
// that translate the rows a caller locks into private buffers and back.
#pragma once

#include "imaging/core/ErrorResult.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/RowConverters.h"
#include "imaging/core/SharedGlobalHandle.h"
#include "platform/base/DibHeaders.h"
#include "platform/base/WinTypes.h"
#include "platform/gdi/GdiTypes.h"

#include <cstddef>
#include <cstdint>

class Color;
class ProgressContext;

// The clip rectangle that means "the whole bitmap" to Image::AttachDib.
inline constexpr RECT WholeRect = {-2147483647, -2147483647, 2147483647, 2147483647};

// One locked row of a converting view. The image keeps height + 1 of them;
// the last is the spare, a released buffer kept for the next lock. Plain data,
// so that a zero-filled allocation is a valid array of empty entries.
struct RowBufferEntry {
  std::uint8_t* buffer;    // null while the row is not locked
  std::int32_t byteOffset; // from the storage row start to the first byte covered
  std::int32_t pixelCount; // storage pixels covered: always whole bytes of them
  std::int32_t useCount;   // locks not yet released
};

// Memory a caller owns and keeps alive, for Image::AttachMemory.
struct ImageMemoryLayout {
  std::int32_t format;
  std::int32_t width;
  std::int32_t height;
  std::uint8_t* bits; // column 0 of the top row
  std::int32_t stride;
};

// View modes.
constexpr std::int32_t kViewReadOnly = 0;
constexpr std::int32_t kViewWriteOnly = 1;
constexpr std::int32_t kViewReadWrite = 2;

// View channels besides the channel ids.
constexpr std::int32_t kNoChannelView = -2;
constexpr std::int32_t kColorChannelsView = -3;

class Image;
ErrorResult CopyImagePixels(Image& destination, Image& source);

// Nobody derives from Image and the destructor is not virtual; `final` keeps it
// that way while the three view operations stay virtual.
class Image final {
public:
  Image() = default;
  // A share of the other's pixels with its view; a failure leaves the copy empty.
  Image(const Image& other);
  // Shares pixels, never copies them; a failure to re-create the view is thrown.
  Image& operator=(const Image& other);
  ~Image();

  void Clear();
  // Writes back and frees any row buffers, hands the block and bounds out when
  // asked, and leaves the image empty.
  void ReleasePixels(SharedGlobalHandle* block = nullptr, RECT* bounds = nullptr);

  // Creation. A fill colour is optional; the creators keep the pixels of an
  // image that already has the wanted visible format and size.
  ErrorResult Create(int width, int height, std::int32_t format, const Color* fill, const RGBQUAD* palette,
                     int paletteCount);
  ErrorResult CreateGrey8(int width, int height, const Color* fill);
  ErrorResult CreateGreyAlpha16(int width, int height, const Color* fill);
  ErrorResult CreateBgr24(int width, int height, const Color* fill);
  ErrorResult CreateBgra32(int width, int height, const Color* fill);
  ErrorResult CreatePremultipliedBgra32(int width, int height, const Color* fill);
  ErrorResult CreateIndexed(int width, int height, std::int32_t format, const Color* fill, const RGBQUAD* palette,
                            int paletteCount);
  // Like Create without fill or palette, but the pixels are not cleared first:
  // only for a caller that stores every pixel of every row before any is read.
  ErrorResult CreateForOverwrite(int width, int height, std::int32_t format);
  ErrorResult CreateCompatible(int width, int height, const Image& model, std::int32_t viewMode, const Color* fill);
  ErrorResult CreateLike(const Image& model, std::int32_t viewMode, const Color* fill);

  // Attaching and sharing.
  ErrorResult AttachDib(SharedGlobalHandle block, const RECT& clip, int originX, int originY, std::int32_t format);
  ErrorResult AttachMemory(const ImageMemoryLayout& memory);
  ErrorResult ShareFrom(const Image& other);
  ErrorResult ShareRect(const Image& parent, int left, int top, int right, int bottom, bool relative);
  void TakeOver(Image& other);
  ErrorResult MakeOwned();

  // Accessors.
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  SIZE GetSize() const { return SIZE{width_, height_}; }
  std::int32_t GetStorageFormat() const { return storageFormat_; }
  std::int32_t GetViewFormat() const { return visibleFormat_; }
  static bool HasPixels(const Image* image) { return image && image->bits_; }
  bool HasPixels() const { return bits_ != nullptr; }
  // Whether another image holds these pixels too, or they are a caller's
  // memory: what writes into them then changes them for others as well.
  bool SharesPixels() const { return bits_ && (block_.IsNull() || block_.GetRefCount() > 1); }
  // Whether the pixels live in a block that images share by reference, as
  // every image's own pixels do, rather than in memory a caller attached.
  bool HasPixelBlock() const { return bits_ && !block_.IsNull(); }
  RECT GetBounds() const { return bounds_; }
  void OffsetBounds(int dx, int dy);
  int GetBitsPerPixel() const { return PixelFormat::GetBitsPerPixel(visibleFormat_); }
  const RGBQUAD* GetPalette() const;
  int GetPaletteCount() const { return paletteCount_; }
  // How many entries can be read (and, unless the palette is the grey ramp,
  // written) at the palette pointer; the palette count never says more.
  int GetPaletteCapacity() const { return paletteCapacity_; }
  std::int32_t GetViewMode() const { return viewMode_; }
  std::int32_t GetViewChannel() const { return viewChannel_; }
  std::int32_t GetChannelByteOffset() const { return channelByteOffset_; }
  bool GetConstantChannel(std::int32_t channel, std::uint8_t* value) const;

  // Row access. Every lock pairs with an unlock of the same row.
  ErrorResult LockRow(std::uint8_t** row, int y, int x, int count, int* bitOffset = nullptr);
  void UnlockRow(int y);
  void FreeRowBuffers();
  ErrorResult NextRow(std::uint8_t** row, int x, int count, bool release, int* bitOffset = nullptr);
  ErrorResult GetRow(std::uint8_t** row, int y);
  ErrorResult GetRowPointer(std::uint8_t** row, int y, int x, int count, int* bitOffset = nullptr)
  {
    return LockRow(row, y, x, count, bitOffset);
  }
  void ReleaseRow(int y)
  {
    if (rowBuffers_)
      UnlockRow(y);
  }
  std::uint8_t* PixelAddress(int y, int x, int count);
  // Where pixel (0, 0) lies while rows are handed out straight from storage
  // in whole bytes a pixel: rows lie stride bytes apart and need no lock, so
  // a writer of many short runs can address them itself. Null while a view
  // converts rows, and for packed formats.
  std::uint8_t* GetDirectOrigin(std::ptrdiff_t* stride) const
  {
    if (!bits_ || rowBuffers_ || storageBitsPerPixel_ <= 0 || storageBitsPerPixel_ % 8 != 0 ||
        PixelFormat::GetBitsPerPixel(visibleFormat_) != storageBitsPerPixel_)
      return nullptr;
    *stride = stride_;
    return bits_ + static_cast<std::ptrdiff_t>(xOffset_) * (storageBitsPerPixel_ / 8);
  }

  // Views.
  virtual ErrorResult ViewAsFormat(std::int32_t format, std::int32_t viewMode);
  virtual ErrorResult SelectChannel(ChannelSelector selector, std::int32_t viewMode);
  virtual ErrorResult ViewChannel(std::int32_t channel, std::int32_t viewMode);
  ErrorResult SetRowConverters(RowConverter read, RowConverter writeBack, std::int32_t viewMode);

  // Raw storage copies, for this image as the destination.
  bool CanCopyRaw(const Image& source, const RECT* sourceRect, const RECT* destinationRect) const;
  ErrorResult CopyRawFrom(const Image& source, const RECT* sourceRect, const RECT* destinationRect);

  // Whole-image operations.
  // An independent copy of the source, stored in the format the source is seen in.
  ErrorResult CopyFrom(Image& source);
  void Fill(const Color* color);
  ErrorResult SetPixel(int x, int y, const Color* color);
  // A count of -1 means every entry the format can index; counts are held to
  // what the palette memory can take.
  void SetPalette(const RGBQUAD* entries, int count);
  void SetPaletteCount(int count);
  // Drops every view and calls the storage `format`, bytes untouched; only
  // between formats of the same bit count.
  void RelabelFormat(std::int32_t format);

  // The image as a device-independent bitmap, and drawing it to a DC.
  void GetBitmapInfoHeader(BITMAPINFOHEADER* header) const;
  ErrorResult GetBitmapInfo(BITMAPINFO* info, std::size_t size) const;
  ErrorResult GetDibBits(std::uint8_t** bits) const;
  // Zero sizes stand for the image's own width or height.
  ErrorResult Draw(HDC dc, int x, int y, int width = 0, int height = 0, int sourceX = 0, int sourceY = 0,
                   int sourceWidth = 0, int sourceHeight = 0);

private:
  friend class ImageRowCursor;
  friend ErrorResult CopyImagePixels(Image& destination, Image& source);
  friend ErrorResult ConvertToGrey(ProgressContext* parent, Image* source, Image& destination);
  friend bool RelabelGreyIndexedImage(Image& image);
  friend bool UnpremultiplyImage(Image& image);

  ErrorResult BindDibHeader(const BYTE* block, std::size_t blockBytes, const RECT& clip, int originX, int originY,
                            std::int32_t format);
  ErrorResult CreateInFormat(int width, int height, std::int32_t format, bool grey, const Color* fill,
                             const RGBQUAD* palette, int paletteCount, bool zeroPixels = true);
  // True when the image already is what a creator is asked to make.
  bool IsCreated(int width, int height, std::int32_t format) const;
  void PremultiplyStoredPixels();
  void SetEmptyState();
  void FreeRowBufferArray();
  // Entries a palette argument may pass on: never more than can be read.
  int GetReadablePaletteCount() const;
  RowConverterContext GetConverterContext() const;
  std::uint8_t* StorageRow(int y) const { return bits_ + static_cast<std::ptrdiff_t>(y) * stride_; }

  RowConverter readConverter_ = nullptr;
  RowConverter writeBackConverter_ = nullptr;
  std::int32_t storageFormat_ = PixelFormat::None;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::uint8_t* bits_ = nullptr;
  std::int32_t stride_ = 0;
  SharedGlobalHandle block_;
  RECT bounds_ = {0, 0, 0, 0};
  std::uint32_t constantMask_ = 0;
  std::uint32_t constantValues_ = 0;
  std::int32_t storageBitsPerPixel_ = 0;
  std::int32_t xOffset_ = 0;
  std::int32_t paletteCount_ = 0;
  const RGBQUAD* palette_ = nullptr;
  bool directRows_ = true;
  std::int32_t viewMode_ = kViewReadWrite;
  std::int32_t viewChannel_ = kNoChannelView;
  std::int32_t visibleFormat_ = PixelFormat::None;
  std::int32_t nextRow_ = 0;
  std::int32_t nextRowToRelease_ = 0;
  std::int32_t channelByteOffset_ = 0;
  RowBufferEntry* rowBuffers_ = nullptr;
  // Entries readable at palette_: the block's palette slots, 256 for the grey
  // ramp, 0 without a palette. Bounds what converters and copies may read.
  std::int32_t paletteCapacity_ = 0;
};

// Walks the rows of an image's storage one byte sample at a time: 8-bit images
// and channel views, where the step moves from one pixel's channel byte to the
// next pixel's.
class ImageRowCursor {
public:
  ImageRowCursor() = default;

  ErrorResult Init(const Image& image);
  void SetX(int x) { xOrigin_ = x; }
  void SetRow(int y) { currentRow_ = firstRow_ + static_cast<std::ptrdiff_t>(y) * stride_; }
  void SetPosition(int x, int y)
  {
    SetX(x);
    SetRow(y);
  }
  void MoveRows(int n) { currentRow_ += static_cast<std::ptrdiff_t>(n) * stride_; }
  std::uint8_t* PixelAddress(int x) const { return PixelAddressAt(x, 0); }
  // 64-bit, so that wide images with multi-byte steps do not wrap.
  std::uint8_t* PixelAddressAt(int x, int dy) const
  {
    std::int64_t index = static_cast<std::int64_t>(x) + xOrigin_;
    return currentRow_ + static_cast<std::ptrdiff_t>(dy) * stride_ + static_cast<std::ptrdiff_t>((index * step_) >> 15);
  }

  std::uint8_t* GetFirstRow() const { return firstRow_; }
  std::uint8_t* GetLastRow() const { return lastRow_; }
  std::int32_t GetStep() const { return step_; }
  std::int32_t GetRowBytes() const { return rowBytes_; }
  std::int32_t GetStride() const { return stride_; }

private:
  std::uint8_t* currentRow_ = nullptr;
  std::int32_t xOrigin_ = 0;
  std::uint8_t* firstRow_ = nullptr;
  std::uint8_t* lastRow_ = nullptr;
  std::int32_t step_ = 0;
  std::int32_t rowBytes_ = 0;
  std::int32_t stride_ = 0;
};
