// Rotation by any angle. Multiples of 90 degrees and the flips are exact
// quarter turns; every other angle fixes an output size that holds the whole
// turned picture, maps each output pixel back into the source and samples it
// there. Output pixels that fall outside the source get the sampler's edge
// treatment, by default a constant background.
//
// Positive angles turn clockwise as seen on screen (rows grow downwards).
#pragma once

#include "imaging/core/Geometry.h"
#include "imaging/pixel/ImageOperation.h"
#include "imaging/pixel/KernelWindow.h"
#include "imaging/pixel/QuarterTurn.h"
#include "imaging/pixel/SamplingKernels.h"

#include <cstdint>
#include <memory>

// Maps output pixel positions to source positions, one output row at a time.
class ImageTransform {
public:
  ImageTransform() = default;
  virtual ~ImageTransform() = default;
  ImageTransform(const ImageTransform&) = delete;
  ImageTransform& operator=(const ImageTransform&) = delete;

  // Fixes the output size for a source of this size; false when the source
  // cannot be mapped. The base keeps the source size.
  virtual bool Prepare(int sourceWidth, int sourceHeight);
  // Writes count 24.8 source positions for output pixels (x, y) .. (x +
  // count - 1, y).
  virtual void MapRow(SamplePoint* points, int y, int x, int count) const = 0;
  virtual void SetWidth(int width) { width_ = width; }
  virtual int GetWidth() const { return width_; }
  virtual void SetHeight(int height) { height_ = height; }
  virtual int GetHeight() const { return height_; }
  // The output rectangle centred on the input rectangle (out = in when the
  // sizes agree).
  virtual void MapRect(const RECT* in, RECT* out) const;

private:
  int width_ = 0;
  int height_ = 0;
};

// A transform given by a matrix from output positions to source positions.
class MatrixTransform : public ImageTransform {
public:
  MatrixTransform();

  // The output size is the source's corner pixels mapped into the output,
  // enclosed in whole pixels.
  bool Prepare(int sourceWidth, int sourceHeight) override;
  void MapRow(SamplePoint* points, int y, int x, int count) const override;

  const Matrix3& GetMatrix() const { return matrix_; }
  void SetMatrix(const Matrix3& matrix) { matrix_ = matrix; }

private:
  Matrix3 matrix_;
};

// A turn by an angle in degrees. The turned pixel grid is stretched a little
// so that its outermost pixel centres land on the outermost output pixels.
class RotationTransform : public MatrixTransform {
public:
  explicit RotationTransform(double degrees) : angle_(degrees) {}

  // False when the turned grid cannot be inverted.
  bool Prepare(int sourceWidth, int sourceHeight) override;
  double GetAngle() const { return angle_; }

private:
  double angle_;
};

// A new transform for the angle, output size 0 x 0 until prepared; null when
// memory is short.
std::unique_ptr<RotationTransform> CreateRotationTransform(double degrees);

class RotateOperation : public ImageOperation {
public:
  RotateOperation();
  ~RotateOperation() override;

  // Multiples of 90 degrees (within 1e-6) become a quarter turn, any other
  // angle a rotation transform; false when the transform cannot be made.
  bool SetAngle(double degrees);
  // Each replaces whatever turn was held; flips and angles do not combine.
  bool SetFlipVertical();
  bool SetFlipHorizontal();
  // Takes the transform (null drops it) and drops any quarter turn; true
  // when a transform is now held.
  bool SetTransform(std::unique_ptr<ImageTransform> transform);

  void SetEdgeMode(int edgeMode) { edgeMode_ = edgeMode; }
  int GetEdgeMode() const { return edgeMode_; }
  // 0 nearest, 1 bilinear, 2 bicubic.
  void SetInterpolation(int interpolation) { interpolation_ = interpolation; }
  int GetInterpolation() const { return interpolation_; }
  // 0xAABBGGRR, for the constant edge mode.
  void SetBackground(std::uint32_t background) { background_ = background; }
  std::uint32_t GetBackground() const { return background_; }

  const ImageTransform* GetTransform() const { return transform_.get(); }
  const QuarterTurnOperation* GetQuarterTurn() const { return quarterTurn_.get(); }

  int RequiredImages() const override { return 1; }
  // The turned source into the destination. An empty destination receives
  // the whole turned picture, its bounds moved so that it stays centred on
  // the source; one with pixels keeps its size and receives the middle part.
  // Images with straight alpha are interpolated premultiplied. 0; 100 when
  // cancelled (rows written so far stay); 101 without a source or
  // destination, for a region that misses the turned picture, a source that
  // cannot be mapped or a format without a kernel for the interpolation; 102
  // when memory is short; the codes of preparing, copying and creating images.
  int Apply(const OperationContext& context) override;

private:
  int edgeMode_ = kEdgeConstant;
  int interpolation_ = 1;
  std::uint32_t background_ = 0;
  std::unique_ptr<ImageTransform> transform_;
  std::unique_ptr<QuarterTurnOperation> quarterTurn_;
};
