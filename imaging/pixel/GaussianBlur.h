// Gaussian blur. Below a deviation of 10 pixels the blur is a sampled
// Gaussian kernel run through the convolution (separable when both
// deviations are equal); from 10 pixels up it is three passes of a running-sum
// box blur, whose cost does not grow with the radius.
#pragma once

#include "imaging/core/PixelFormat.h"
#include "imaging/pixel/ImageOperation.h"

#include <cstdint>

class Image;
class ProgressContext;

class GaussianBlurOperation : public ImageOperation {
public:
  // A sigma y whose magnitude is below 1e-6 takes sigma x. The tolerance is
  // handed to the convolution's kernel preparation.
  GaussianBlurOperation(double sigmaX, double sigmaY, double tolerance);
  ~GaussianBlurOperation() override;

  bool MapBounds(DRect* out, const DRect* in, const double* scale) const override;
  double EstimateSeconds(int width, int height, const double* scale) const override;
  int RequiredImages() const override { return 1; }
  // 0, 100 cancelled, or a library error code. Images with alpha are blurred
  // premultiplied.
  int Apply(const OperationContext& context) override;

  double GetSigmaX() const { return sigmaX_; }
  double GetSigmaY() const { return sigmaY_; }

private:
  double sigmaX_;
  double sigmaY_;
  double tolerance_;
};

// How a blur of deviations sigma x and sigma y (already scaled) is carried
// out. The operation and GaussianBlur follow it, so it is what callers see
// happen.
struct GaussianBlurPlan {
  // From a deviation of 10 up: three box passes rather than a kernel.
  bool box = false;
  // The Gaussian kernel for these deviations: none at all (copy) when their
  // product is below 1e-6; one kernel of kernelWidth taps applied across and
  // then down (separable) when they are equal; else a kernelWidth x
  // kernelHeight kernel.
  bool copy = false;
  bool separable = false;
  int kernelWidth = 0;
  int kernelHeight = 0;
  // The box radii of the first two passes and of the third.
  int radiusX = 0;
  int radiusY = 0;
  int lastRadiusX = 0;
  int lastRadiusY = 0;
};
GaussianBlurPlan PlanGaussianBlur(double sigmaX, double sigmaY);

// The largest box radius: its row sums of 2 radius + 1 bytes fit 32 bits.
// Radii from larger deviations are held to it.
constexpr int kMaxBoxRadius = (0x7FFFFFFF / 255 - 1) / 2;

// ceil(2.5 x sigma) as an int (0 for not-a-number; held to +-kMaxBoxRadius
// so that 2 r + 1 stays an int).
int GaussianRadius(double sigma);
// A width x height kernel centred on (width / 2, height / 2), summing to 1.
void BuildGaussianKernel(double* values, int width, int height, double sigmaX, double sigmaY);
// The count taps of the normalised one-dimensional Gaussian.
void BuildGaussianKernel1D(double* values, int count, double sigma);

// The Gaussian path: 101 for an indexed source or a deviation that is
// negative or not finite; equal deviations below 1e-6 apart run separably.
// The rectangle and progress are as for ConvolveImage.
int GaussianBlur(Image& destination, Image& source, double sigmaX, double sigmaY, double tolerance, const RECT* rect,
                 ProgressContext* progress);

// Three box passes, the last with two thirds of the radii. With a rectangle
// the first two passes also produce the margin the later ones read.
int BoxBlur3(Image& destination, Image& source, int radiusX, int radiusY, int edgeMode, std::uint32_t borderColor,
             ChannelSelector selector, const RECT* rect, ProgressContext* progress);
// One pass averaging every pixel over the (2 rx + 1) x (2 ry + 1) box around
// it. 101 for an indexed source (the average of palette indices means
// nothing), a negative radius or one above kMaxBoxRadius; 102 when memory is
// short; 100 when stopped.
int BoxBlurPass(Image& destination, Image& source, int radiusX, int radiusY, int edgeMode, std::uint32_t borderColor,
                ChannelSelector selector, const RECT* rect, ProgressContext* progress);
// out[i] = in[i] + ... + in[i + 2 radius] for i < count, by a running sum.
void BoxRowSums(std::int32_t* out, const std::int32_t* in, int count, int radius);
