// The shared machinery of the neighbourhood filters and of resampling:
//
// - ScratchBuffer, a reusable temporary byte buffer;
// - SampleOps, one table of row arithmetic per sample type, and the
//   FilterSampleOps record through which a filter uses a table without
//   knowing the sample type;
// - KernelWindow, a sliding band of source rows that presents one channel at
//   a time as rows of samples, widened by border pixels and completed by
//   border rows, so that a filter reads every neighbour of every pixel
//   without bounds tests;
// - RowCache, a few converted image rows with use counts, and the alpha
//   converters it applies on the way in and out, for the resize kernels.
//
// All pixel data are bytes; samples are wider numbers that hold sums of
// weighted bytes. Everything here belongs to one operation on one thread,
// except the tables, which are built once and only read.
#pragma once

#include "imaging/core/PixelFormat.h"
#include "imaging/pixel/SampleType.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class Image;

// How pixels outside an image are supplied.
enum EdgeMode : std::int32_t {
  kEdgeWrap = 0,     // coordinates taken modulo the width or height
  kEdgeClamp = 1,    // the nearest edge pixel
  kEdgeConstant = 2, // a given colour (the background pixel of a sampler)
  kEdgeMirror = 3,   // reflected at the edges
};

// A temporary byte buffer kept between uses so that repeated work does not
// allocate each time. Owned by its holder.
class ScratchBuffer {
public:
  ScratchBuffer() = default;
  ~ScratchBuffer() { Free(); }
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;

  // Drops the old bytes and allocates size bytes: 0, or 102 when memory is
  // short (the buffer is then empty). A size of 0 or less leaves it empty.
  int Allocate(int size);
  // 0 at once when the buffer already holds size bytes; else Allocate(size).
  int Reserve(int size);
  void Free();

  int GetSize() const { return size_; }
  std::uint8_t* GetBytes() const { return bytes_; }

private:
  int size_ = 0;
  std::uint8_t* bytes_ = nullptr;
};

// ---------------------------------------------------------------------------
// Sample arithmetic
//
// A row is an array of count samples of the table's type, passed as void*.
// A scalar is a double that the integer tables truncate toward zero to their
// sample type (keeping its low 16 or 32 bits) unless a slot says otherwise.
// Integer arithmetic wraps on overflow; the filters choose sample types whose
// sums stay in range.

// The eleven slots a filter uses, filled from a table by its CopyTo.
struct FilterSampleOps {
  // Every sample = scalar.
  void (*Fill)(void* row, double scalar, int count) = nullptr;
  // Bytes = samples clamped to 0..255 (see SampleOps for each type's rule).
  void (*Store)(std::uint8_t* bytes, const void* row, int count) = nullptr;
  // Samples = bytes, zero-extended.
  void (*Load)(void* row, const std::uint8_t* bytes, int count) = nullptr;
  // row += other.
  void (*Add)(void* row, const void* other, int count) = nullptr;
  // row -= other.
  void (*Subtract)(void* row, const void* other, int count) = nullptr;
  // row += scalar.
  void (*AddScalar)(void* row, double scalar, int count) = nullptr;
  // out = a + b.
  void (*Sum)(void* out, const void* a, const void* b, int count) = nullptr;
  // acc += a × b.
  void (*MultiplyAdd)(void* acc, const void* a, const void* b, int count) = nullptr;
  // acc += row × weight.
  void (*AddScaled)(void* acc, const void* row, double weight, int count) = nullptr;
  // row /= divisor.
  void (*Divide)(void* row, double divisor, int count) = nullptr;
  // out[j] = Σ src[i + j] × weight i; nothing unless outCount = srcCount -
  // weightCount + 1.
  void (*Convolve)(void* out, int outCount, const void* src, int srcCount, const double* weights,
                   int weightCount) = nullptr;
};

// A table of row functions for one sample type. Slots a type does not have
// are null: And, Or, ShiftRight, ShiftLeft and FillInt exist only in the
// integer tables, Multiply only in the float and double tables.
//
// Store: unsigned 16-bit clamps only above (256 and more give 255); signed
// 16-bit and 32-bit clamp both ends; double clamps to 0..255 (not-a-number
// gives 0) and rounds to nearest, ties to even; float truncates toward zero
// (negatives and not-a-number give 0, 256 and more 255).
// AddScalar and AddScaled do nothing for a zero scalar or weight; the signed
// 32-bit AddScaled rounds its weight to nearest instead of truncating.
// Divide: the integer tables take the divisor as an integer of their width
// (0 leaves the row alone) and shift by the exponent of a power of two (a
// logical shift for unsigned 16-bit, arithmetic for the signed tables, so
// negative sums round toward minus infinity there) or divide toward zero
// otherwise; the float and double tables divide.
// Convolve: the integer tables round each weight to the nearest integer
// (ties to even); float and double skip zero weights, float converting each
// weight to float first.
struct SampleOps : FilterSampleOps {
  // row &= other (bitwise).
  void (*And)(void* row, const void* other, int count) = nullptr;
  // row ×= scalar; nothing when the scalar is 1.
  void (*Multiply)(void* row, double scalar, int count) = nullptr;
  // Both start at sample 0; a sample below min replaces it, otherwise one
  // above max replaces that. Nothing for count <= 0.
  void (*MinMax)(void* minOut, void* maxOut, const void* row, int count) = nullptr;
  // out = a | b (bitwise).
  void (*Or)(void* out, const void* a, const void* b, int count) = nullptr;
  // row >>= bits (logical for unsigned, arithmetic for signed); nothing for
  // bits <= 0. Shifts of the sample width or more empty the sample (or fill
  // it with its sign).
  void (*ShiftRight)(void* row, int bits, int count) = nullptr;
  // row <<= bits; nothing for bits <= 0.
  void (*ShiftLeft)(void* row, int bits, int count) = nullptr;
  // Every sample = value (16-bit tables: its low 16 bits).
  void (*FillInt)(void* row, int value, int count) = nullptr;

  // Fills the record from this table's slots.
  void CopyTo(FilterSampleOps* record) const;
};

// The process-wide tables, built safely on first use and never freed.
// The 16-bit getters return a copy with SIMD functions in the hot slots when
// HasMmx allows it; those give exactly the plain functions' results for every
// input.
const SampleOps& GetU16SampleOps(); // unsigned 16-bit; no SampleType of its own
const SampleOps& GetS16SampleOps(); // kSampleInt16
const SampleOps& GetIntSampleOps(); // kSampleInt32
const SampleOps& GetFloatSampleOps();
const SampleOps& GetDoubleSampleOps();
// The table of a sample type; null for a value that is none.
const SampleOps* GetSampleOps(SampleType type);

// ---------------------------------------------------------------------------
// Kernel window

// A band of kernel height source rows around the current output row.
//
// While attached, sample k of window row i of a channel holds that channel of
// image pixel (k - anchor x, current row + i - anchor y), with the edge mode
// applied to both coordinates. So output pixel x of the current row finds its
// whole neighbourhood at window rows 0 .. kernel height - 1, samples x .. x +
// kernel width - 1. A padded row is kernel width + image width samples long;
// loading fills all but the last, which stays 0 (a running sum may read it
// after its last output).
//
// Edge modes: wrap, clamp and constant (the border colour) as named; mirror
// reflects about the edge pixels without repeating them (-1 reads 1, width
// reads width - 2), and any other value acts as clamp.
class KernelWindow {
public:
  // Kernel sizes below 1 count as 1; anchors are held inside the kernel.
  KernelWindow(SampleType sampleType, int kernelWidth, int kernelHeight, int anchorX, int anchorY, int edgeMode,
               std::uint32_t borderColor);
  ~KernelWindow();
  KernelWindow(const KernelWindow&) = delete;
  KernelWindow& operator=(const KernelWindow&) = delete;

  // Binds the window to the image as it is seen now and fills the rows for
  // image row 0. The selector picks the channels as IsChannelSelectorValid
  // does. False, unattached, for an image without pixels or with pixels
  // narrower than a byte, for no or more than four selected channels, for an
  // unknown sample type and when memory is short. An attached window detaches
  // first.
  bool Attach(Image& image, ChannelSelector selector);
  bool IsAttached() const { return image_ != nullptr; }
  void Detach();

  int GetChannelCount() const { return channelCount_; }
  // Makes channel index (0 .. count - 1) current; ignored when unattached or
  // out of range.
  void SelectChannel(int index);
  // The channel id of the current channel; -1 when unattached.
  std::int32_t GetChannelId() const;

  // Sample x of window row `windowRow` of the current channel.
  void* GetSamples(int x, int windowRow) const;

  // Moves down one image row; false, changing nothing, when unattached or
  // when the last image row has been served.
  bool Advance();

  int GetCurrentRow() const { return currentRow_; }
  int GetPaddedLength() const { return paddedLength_; }
  SampleType GetSampleType() const { return sampleType_; }
  int GetBytesPerSample() const { return bytesPerSample_; }

private:
  void LoadRow(int windowRow, int imageRow);
  int MapColumn(int x) const;
  int MapRow(int y) const;
  void FreeRows();

  SampleType sampleType_;
  int bytesPerSample_;
  int kernelWidth_;
  int kernelHeight_;
  int channelCount_ = 0;
  int paddedLength_ = 0;
  int rowCount_;
  int currentRow_ = 0;
  int currentChannel_ = 0;
  int anchorX_;
  int anchorY_;
  std::uint8_t* leftBorder_ = nullptr;  // anchor x pixels of up to 4 bytes
  std::uint8_t* rightBorder_ = nullptr; // kernel width - anchor x pixels
  int edgeMode_;
  std::uint8_t* sampleBlock_ = nullptr; // every sample row, one allocation
  void** rows_ = nullptr;               // [window row × channel count + channel], a ring by window row
  Image* image_ = nullptr;
  int imageWidth_ = 0;
  int imageHeight_ = 0;
  std::uint32_t borderColor_;
  std::uint8_t constantPixel_[4] = {};
  std::int32_t channelIds_[4] = {};
  int channelOffsets_[4] = {};
  std::uint8_t* constantRow_ = nullptr; // padded length constant pixels, edge mode constant only
  int bytesPerPixel_ = 0;
};

// ---------------------------------------------------------------------------
// Row cache

// Keeps up to a fixed number of image rows in buffers of its own, converted
// on the way in (fetch converter) and back on the way out (release
// converter), with a use count per row. A row released to use count 0 keeps
// its buffer and is found again by a later fetch of the same row without
// being converted again.
class RowCache {
public:
  // Converts count pixels from source to destination.
  class RowConverter {
  public:
    RowConverter() = default;
    virtual ~RowConverter() = default;
    RowConverter(const RowConverter&) = delete;
    RowConverter& operator=(const RowConverter&) = delete;
    virtual void Convert(std::uint8_t* destination, const std::uint8_t* source, int count) = 0;
  };

  // Takes both converters; either may be null (a plain copy in, nothing out).
  RowCache(std::unique_ptr<RowConverter> fetchConverter, std::unique_ptr<RowConverter> releaseConverter);
  ~RowCache();
  RowCache(const RowCache&) = delete;
  RowCache& operator=(const RowCache&) = delete;

  // Frees an earlier state and makes slotCount slots of at least one image
  // row each; false (everything freed) when memory is short or the image has
  // no pixels.
  bool Init(Image* image, int slotCount, std::size_t rowBufferSize);

  // A buffer holding count pixels of row y from x, converted; null when every
  // slot is in use. A slot already holding row y is found by y alone: its x
  // and count are not compared. A failure to lock the image row is thrown.
  std::uint8_t* Fetch(int y, int x, int count);
  // Gives up one use of row y. The last use converts the buffer back into the
  // image row (release converter) and unlocks it. Nothing for a row not held.
  void Release(int y);
  // Frees the slots, unlocking rows still in use without converting them back.
  void Free();

  bool HasConverter() const { return hasConverter_; }

private:
  struct Slot {
    int y;
    int x;
    int count;
    std::uint8_t* buffer;
    std::uint8_t* row;
    int useCount; // kNeverUsed for a slot that has held no row
  };
  static constexpr int kNeverUsed = -9999;

  Image* image_ = nullptr;
  int slotCount_ = 0;
  std::size_t rowBufferSize_ = 0;
  int bytesPerPixel_ = 0;
  int bitsPerPixel_ = 0;
  Slot* slots_ = nullptr;
  std::unique_ptr<RowConverter> fetchConverter_;
  std::unique_ptr<RowConverter> releaseConverter_;
  bool hasConverter_ = false;
};

// Copies count pixels and then runs an in-place alpha row over the copy.
class AlphaRowConverter : public RowCache::RowConverter {
public:
  using PixelRow = void (*)(std::uint8_t* pixels, int count);
  AlphaRowConverter(int bytesPerPixel, PixelRow row) : bytesPerPixel_(bytesPerPixel), row_(row) {}
  void Convert(std::uint8_t* destination, const std::uint8_t* source, int count) override;

private:
  int bytesPerPixel_;
  PixelRow row_;
};

// The premultiplying (or, with unpremultiply, the unpremultiplying) converter
// of GreyAlpha16 and Bgra32; null for every other format.
std::unique_ptr<RowCache::RowConverter> CreateRowConverter(std::int32_t format, bool unpremultiply);
