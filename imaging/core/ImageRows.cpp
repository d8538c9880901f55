// Row access and views: rows handed out straight from storage, or converted
// into per-row buffers when the image is seen in another format or as one
// channel, and written back when they are released.
#include "imaging/core/Image.h"

#include "platform/base/Allocation.h"

#include <cstring>

RowConverterContext Image::GetConverterContext() const
{
  return RowConverterContext{palette_, paletteCapacity_, channelByteOffset_};
}

// ---------------------------------------------------------------------------
// Locking rows

ErrorResult Image::LockRow(std::uint8_t** row, int y, int x, int count, int* bitOffset)
{
  // Every address below is derived from these three, so they are checked
  // before anything is touched.
  if (!bits_ || y < 0 || y >= height_ || x < 0 || x > width_ || count < -1)
    return ErrorResult(kErrInvalidArgument);
  if (count == -1)
    count = width_ - x;
  else if (count > width_ - x)
    return ErrorResult(kErrInvalidArgument);

  std::uint8_t* rowStart = StorageRow(y);
  const std::int64_t b = storageBitsPerPixel_;
  const std::int64_t pixel = std::int64_t{x} + xOffset_;

  if (!rowBuffers_) {
    if (bitOffset)
      *bitOffset = static_cast<int>(((b * pixel) % 8) / b);
    *row = rowStart + static_cast<std::ptrdiff_t>((b * pixel) / 8);
    return ErrorResult();
  }

  if (bitOffset)
    *bitOffset = 0;
  // Converters work on whole storage bytes: the span grows to the bytes that
  // hold the first and the last pixel asked for.
  const std::int64_t visibleBits = PixelFormat::GetBitsPerPixel(visibleFormat_);
  const std::int64_t firstByte = (b * pixel) / 8;
  const std::int64_t lead = pixel - (firstByte * 8) / b;
  const std::int64_t spanPixels = (((count + lead) * b + 7) & ~std::int64_t{7}) / b;
  const std::ptrdiff_t handedOffset = static_cast<std::ptrdiff_t>((visibleBits * lead) / 8);

  RowBufferEntry& entry = rowBuffers_[y];
  if (entry.buffer) {
    if (entry.byteOffset != firstByte || entry.pixelCount != spanPixels)
      return ErrorResult(kErrInvalidArgument);
    ++entry.useCount;
    *row = entry.buffer + handedOffset;
    return ErrorResult();
  }

  const std::size_t bufferBytes = static_cast<std::size_t>((visibleBits * spanPixels + 7) / 8);
  RowBufferEntry& spare = rowBuffers_[height_];
  std::uint8_t* buffer;
  if (spare.buffer && spare.pixelCount >= spanPixels) {
    buffer = spare.buffer;
    spare.buffer = nullptr;
  } else {
    buffer = static_cast<std::uint8_t*>(TryAllocate(bufferBytes));
    if (!buffer)
      return ErrorResult(kErrOutOfMemory);
  }
  entry.buffer = buffer;
  entry.byteOffset = static_cast<std::int32_t>(firstByte);
  entry.pixelCount = static_cast<std::int32_t>(spanPixels);
  entry.useCount = 1;

  if (readConverter_) {
    readConverter_(buffer, rowStart + firstByte, static_cast<int>(spanPixels), GetConverterContext());
  } else {
    // Write-only: the caller writes the pixels it asked for, and what it does
    // not write goes back to storage as zeros rather than as stale bytes.
    std::memset(buffer, 0, bufferBytes);
  }
  *row = buffer + handedOffset;
  return ErrorResult();
}

void Image::UnlockRow(int y)
{
  if (!rowBuffers_ || y < 0 || y >= height_)
    return;
  RowBufferEntry& entry = rowBuffers_[y];
  if (!entry.buffer)
    return;
  if (--entry.useCount > 0)
    return;
  if (writeBackConverter_)
    writeBackConverter_(StorageRow(y) + entry.byteOffset, entry.buffer, entry.pixelCount, GetConverterContext());

  // One buffer survives between locks: the largest released so far.
  RowBufferEntry& spare = rowBuffers_[height_];
  if (!spare.buffer) {
    spare.buffer = entry.buffer;
    spare.byteOffset = entry.byteOffset;
    spare.pixelCount = entry.pixelCount;
  } else if (spare.pixelCount < entry.pixelCount) {
    FreeAllocation(spare.buffer);
    spare.buffer = entry.buffer;
    spare.byteOffset = entry.byteOffset;
    spare.pixelCount = entry.pixelCount;
  } else {
    FreeAllocation(entry.buffer);
  }
  entry = RowBufferEntry{};
}

void Image::FreeRowBuffers()
{
  if (!rowBuffers_)
    return;
  // Every locked row is written back, however many locks are outstanding.
  for (int y = 0; y < height_; ++y) {
    if (rowBuffers_[y].buffer) {
      rowBuffers_[y].useCount = 1;
      UnlockRow(y);
    }
  }
  RowBufferEntry& spare = rowBuffers_[height_];
  FreeAllocation(spare.buffer);
  spare = RowBufferEntry{};
}

ErrorResult Image::NextRow(std::uint8_t** row, int x, int count, bool release, int* bitOffset)
{
  if (nextRow_ >= height_)
    return ErrorResult(kErrWrongState);
  ErrorResult result = LockRow(row, nextRow_, x, count, bitOffset);
  if (result.IsNot(0))
    return result;
  if (release && nextRowToRelease_ != nextRow_) {
    if (rowBuffers_)
      UnlockRow(nextRowToRelease_);
    ++nextRowToRelease_;
  }
  ++nextRow_;
  return result;
}

ErrorResult Image::GetRow(std::uint8_t** row, int y)
{
  if (!directRows_)
    return LockRow(row, y, 0, -1);
  if (!bits_ || y < 0 || y >= height_)
    return ErrorResult(kErrInvalidArgument);
  *row = StorageRow(y);
  return ErrorResult();
}

std::uint8_t* Image::PixelAddress(int y, int x, int count)
{
  std::uint8_t* row = nullptr;
  int bitOffset = 0;
  // A failure is not examined here, so it leaves as a thrown CBException.
  LockRow(&row, y, x, count, &bitOffset);
  return row;
}

// ---------------------------------------------------------------------------
// Views

ErrorResult Image::SetRowConverters(RowConverter read, RowConverter writeBack, std::int32_t viewMode)
{
  if (viewMode == kViewReadOnly)
    writeBack = nullptr;
  else if (viewMode == kViewWriteOnly)
    read = nullptr;

  RowBufferEntry* buffers = nullptr;
  if (read || writeBack) {
    const std::size_t entries = static_cast<std::size_t>(height_) + 1;
    buffers = static_cast<RowBufferEntry*>(TryAllocateZeroed(entries * sizeof(RowBufferEntry)));
    if (!buffers)
      return ErrorResult(kErrOutOfMemory);
  }
  // The old converters write back what is still locked under the old view.
  FreeRowBufferArray();
  rowBuffers_ = buffers;
  readConverter_ = read;
  writeBackConverter_ = writeBack;
  viewMode_ = viewMode;
  directRows_ = rowBuffers_ == nullptr;
  return ErrorResult();
}

ErrorResult Image::ViewAsFormat(std::int32_t format, std::int32_t viewMode)
{
  const bool channelView = viewChannel_ != kNoChannelView;
  if (format == PixelFormat::None || format == storageFormat_) {
    if (channelView)
      return ErrorResult();
    ErrorResult result = SetRowConverters(nullptr, nullptr, viewMode);
    if (result.IsNot(0))
      return result;
    visibleFormat_ = storageFormat_;
    return result;
  }
  if (channelView)
    return ErrorResult(kErrInvalidArgument);
  RowConverterPair pair;
  if (!FindFormatViewConverters(storageFormat_, format, &pair))
    return ErrorResult(kErrInvalidArgument);
  if (!pair.writeBack && viewMode != kViewReadOnly)
    return ErrorResult(kErrInvalidArgument);
  ErrorResult result = SetRowConverters(pair.read, pair.writeBack, viewMode);
  if (result.IsNot(0))
    return result;
  visibleFormat_ = format;
  return result;
}

ErrorResult Image::SelectChannel(ChannelSelector selector, std::int32_t viewMode)
{
  std::int32_t channel;
  if (selector >= 0 && selector <= 4) {
    channel = selector;
  } else if (selector == 5) {
    if (PixelFormat::IsGrey(storageFormat_))
      channel = kChannelGrey;
    else if (PixelFormat::IsIndexed(storageFormat_))
      channel = kChannelIndex;
    else
      channel = kColorChannelsView;
  } else if (selector == 6) {
    channel = kNoChannelView;
  } else if (selector == 7) {
    channel = kChannelIndex;
  } else {
    return ErrorResult(kErrInvalidArgument);
  }
  return ViewChannel(channel, viewMode);
}

ErrorResult Image::ViewChannel(std::int32_t channel, std::int32_t viewMode)
{
  // A channel that is the whole storage is no channel view.
  if ((channel == kChannelGrey && storageFormat_ == PixelFormat::Grey8) ||
      (channel == kColorChannelsView && storageFormat_ == PixelFormat::Bgr24) ||
      (channel == kChannelIndex && storageFormat_ == PixelFormat::Indexed8))
    channel = kNoChannelView;

  const bool formatView = viewChannel_ == kNoChannelView && visibleFormat_ != storageFormat_;
  if (channel == kNoChannelView) {
    if (formatView)
      return ErrorResult();
    ErrorResult result = SetRowConverters(nullptr, nullptr, viewMode);
    if (result.IsNot(0))
      return result;
    visibleFormat_ = storageFormat_;
    channelByteOffset_ = 0;
    viewChannel_ = kNoChannelView;
    return result;
  }
  if (formatView)
    return ErrorResult(kErrInvalidArgument);

  std::int32_t visible = PixelFormat::None;
  std::int32_t byteOffset = 0;
  RowConverterPair pair;
  if (!FindChannelViewConverters(storageFormat_, channel, &visible, &byteOffset, &pair))
    return ErrorResult(kErrInvalidArgument);
  // The old view's rows are written back with the old channel byte offset,
  // so the new one is stored only afterwards.
  ErrorResult result = SetRowConverters(pair.read, pair.writeBack, viewMode);
  if (result.IsNot(0))
    return result;
  visibleFormat_ = visible;
  channelByteOffset_ = byteOffset;
  viewChannel_ = channel;
  return result;
}

// ---------------------------------------------------------------------------
// Row cursor

ErrorResult ImageRowCursor::Init(const Image& image)
{
  const bool formatView = image.viewChannel_ == kNoChannelView && image.visibleFormat_ != image.storageFormat_;
  if (!image.HasPixels() || formatView || image.xOffset_ != 0)
    return ErrorResult(kErrInvalidArgument);
  const int storageBits = PixelFormat::GetBitsPerPixel(image.storageFormat_);
  const int visibleBits = PixelFormat::GetBitsPerPixel(image.visibleFormat_);
  firstRow_ = image.bits_;
  stride_ = image.stride_;
  lastRow_ = image.bits_ + static_cast<std::ptrdiff_t>(image.stride_) * (image.height_ > 0 ? image.height_ - 1 : 0);
  rowBytes_ = static_cast<std::int32_t>((std::int64_t{visibleBits} * image.width_ + 7) / 8);
  if (storageBits == visibleBits) {
    step_ = 32768;
  } else {
    step_ = (storageBits * 32768 + visibleBits - 1) / visibleBits;
    firstRow_ += image.channelByteOffset_;
    lastRow_ += image.channelByteOffset_;
  }
  currentRow_ = firstRow_;
  xOrigin_ = 0;
  return ErrorResult();
}
