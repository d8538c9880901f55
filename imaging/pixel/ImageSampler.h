// Reads an image at arbitrary positions. Points in 24.8 fixed point, or a row
// of destination pixels and a matrix that maps them into the image, are
// brought back inside by an edge mode and interpolated by the kernels of the
// image's pixel format (nearest, bilinear, bicubic). Results come out in the
// image's storage format; SampleIntoRow converts them into another.
//
// Whole-pixel translations of rows that lie inside the image are copied, and
// spans that miss the image under the constant edge mode are filled with the
// background, both without interpolating.
//
// A sampler reads the image's storage, never a view, and does not own it:
// the pixels must stay in place while it is used. One thread at a time.
#pragma once

#include "imaging/core/PixelFormat.h"
#include "imaging/pixel/ChannelRows.h"
#include "imaging/pixel/FormatConversion.h"
#include "imaging/pixel/KernelWindow.h"
#include "imaging/pixel/RowOperation.h"
#include "imaging/pixel/SamplingKernels.h"
#include "platform/base/WinTypes.h"

#include <cstdint>
#include <memory>

class Image;

// The image's storage as a sampler reads it: only an image seen in its
// storage format whose rows are the stored rows, starting on a byte. False
// for others (callers sample those from a copy).
bool DescribeStorage(Image& image, PixelDescriptor* out);

class ImageSampler {
public:
  // interpolation 0 nearest, 1 bilinear, 2 bicubic; edgeMode an EdgeMode;
  // background 0xAABBGGRR for the constant edge mode; invert complements the
  // sampled bytes.
  ImageSampler(const PixelDescriptor& image, int interpolation, int edgeMode, std::uint32_t background, bool invert);
  // The defaults of GetSamplingOptions when options is null.
  ImageSampler(const PixelDescriptor& image, const SamplingOptions* options);
  ~ImageSampler();
  ImageSampler(const ImageSampler&) = delete;
  ImageSampler& operator=(const ImageSampler&) = delete;

  // Replaces the palette through which indexed pixels are read and the
  // background is matched; null entries drop it (true). False, leaving no
  // palette, when the table cannot be made.
  bool SetPalette(const RGBQUAD* entries, int count);

  // Samples count points into count destination pixels. 0; 101 when there is
  // no kernel for the interpolation and format (or the image has no pixels);
  // 102 when memory is short. The caller's points are not changed.
  int SamplePoints(std::uint8_t* destination, const SamplePoint* points, int count);
  // Samples destination pixels (x, y) .. (x + count - 1, y) mapped into the
  // image by matrix (destination to image; null is the identity). kind is the
  // matrix's MatrixKind word, or kMatrixKindUnknown. Codes as SamplePoints.
  int SampleSpan(std::uint8_t* destination, int x, int y, int count, const Matrix3* matrix, std::uint32_t kind);
  // Fills the record's destination row (count pixels from its destination x
  // and y) in the record's destination format.
  int SampleIntoRow(RowRecord& record, const Matrix3* matrix, std::uint32_t kind);

  // Rewrites points by the edge mode: wrap and clamp bring them into the
  // image, mirror reflects them at the first and last position; the constant
  // mode leaves them alone.
  void ApplyEdgeMode(SamplePoint* points, int count) const;

  // The background as one pixel of the image's layout, first byte lowest.
  std::uint32_t GetPackedBackground() const { return packedBackground_; }
  int GetInterpolation() const { return interpolation_; }
  int GetEdgeMode() const { return edgeMode_; }

private:
  void Init(const PixelDescriptor& image, int interpolation, int edgeMode, std::uint32_t background, bool invert);
  std::uint32_t PackBackground(std::uint32_t color);
  void SelectKernels();
  void FillBackground(std::uint8_t* destination, int count);
  void Invert(std::uint8_t* destination, int count) const;
  int SampleCoords(std::uint8_t* destination, SamplePoint* points, int count, int hint);
  int CopySpan(std::uint8_t* destination, std::int32_t format, int x, int y, int count, const Matrix3* matrix);
  int ReservePoints(int count);
  // The hint for the points (2 all interior, 1 some, 0 none), and whether
  // any of them can touch the image at all.
  int ClassifyPoints(const SamplePoint* points, int count, bool* someReach) const;
  bool HasImage() const;

  PixelDescriptor image_{};
  int channelCount_ = 0;
  int invertStride_ = 0;
  int bitsPerPixel_ = 0;
  std::unique_ptr<SharedPalette> palette_;
  const RGBQUAD* paletteEntries_ = nullptr;
  int paletteCount_ = 0;
  int interpolation_ = -1;
  bool invert_ = false;
  RECT support_{};
  RECT interior_{};
  RECT bounds_{};
  int edgeMode_ = -1;
  std::uint32_t background_ = 0;
  std::uint32_t packedBackground_ = 0;
  std::unique_ptr<SamplePoint[]> points_;
  int pointCapacity_ = 0;
  ScratchBuffer gatherBuffer_;
  ScratchBuffer rowBuffer_;

  FormatConversion conversion_;
  RowRecord conversionRecord_;
  RowProcessor conversionProcessor_;
  FillOperation fill_;
  RowRecord fillRecord_;
  RowProcessor fillProcessor_;

  GatherKernel gather_ = nullptr;
  CombineKernel combine_ = nullptr;
};
