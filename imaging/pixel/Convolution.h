// Convolution: a kernel of weights applied to an image channel by channel.
//
// Kernels are width x height doubles in row order with an anchor, the
// element that lies over the output pixel; weight (k, l) multiplies the
// source pixel (x - anchor x + l, y - anchor y + k), unmirrored. Every output
// is the weighted sum divided by the divisor plus the offset, clamped to a
// byte. The preparation turns the weights into integers wherever that loses
// less than the tolerance and picks the narrowest sample type that cannot
// overflow; otherwise it works in doubles.
#pragma once

#include "imaging/core/PixelFormat.h"
#include "imaging/pixel/ImageOperation.h"
#include "imaging/pixel/SampleType.h"

#include <cstdint>
#include <memory>
#include <vector>

class Image;
class ProgressContext;

// One of the 29 ready-made kernels (types 0 to 28): embossing, blurs,
// sharpening and edge detection. `values` holds at least 25 doubles; the
// offset comes out in units of 255 levels. For any other type the outputs
// keep what the caller gave them, except that the anchors are computed from
// the width and height they hold and the offset is divided by 255.
void GetPredefinedKernel(int type, double* values, int* width, int* height, int* anchorX, int* anchorY, double* offset,
                         double* divisor, int* flag);

// The whole-image convolution. A height of 0 makes `width` the tap count of a
// one-dimensional kernel applied across and then down. Images with alpha are
// convolved premultiplied.
class ConvolutionOperation : public ImageOperation {
public:
  // Copies width x height values (width values for height 0). The offset is
  // in units of 255 levels; the edge mode is an EdgeMode and the selector a
  // ChannelSelector.
  ConvolutionOperation(const double* values, int width, int height, double divisor, int anchorX, int anchorY,
                       int edgeMode, int channelSelector, double offset, double tolerance);
  ~ConvolutionOperation() override;

  bool MapBounds(DRect* out, const DRect* in, const double* scale) const override;
  double EstimateSeconds(int width, int height, const double* scale) const override;
  int RequiredImages() const override { return 1; }
  // 0, 100 cancelled, 101, 102, or an image-creation error.
  int Apply(const OperationContext& context) override;

private:
  std::unique_ptr<double[]> values_; // width x height values, or width for height 0
  int width_;
  int height_;
  double divisor_;
  int anchorX_;
  int anchorY_;
  int edgeMode_;
  std::int32_t borderColor_ = 0;
  int channelSelector_;
  double offset_;
  double tolerance_;
};

// The preparations. The rectangle is the part of the destination to produce
// (null or empty: the whole source) and must lie inside the source; the
// destination must have the source's size (101). The progress context may be
// null.
int ConvolveImage(Image& destination, Image& source, const double* values, int width, int height, double divisor,
                  int anchorX, int anchorY, double offset, double tolerance, int edgeMode, std::uint32_t borderColor,
                  ChannelSelector selector, const RECT* rect, ProgressContext* progress);
// The anchor is count / 2 in both directions.
int ConvolveImageSeparable(Image& destination, Image& source, const double* values, int count, double divisor,
                           double offset, double tolerance, int edgeMode, std::uint32_t borderColor,
                           ChannelSelector selector, const RECT* rect, ProgressContext* progress);

// The band drivers. `weights` are samples of `type` (int16, int32 or double
// values as laid out for the type's Convolve and AddScaled slots); the offset
// is in whole levels.
int ConvolveBand(Image& destination, Image& source, SampleType type, const void* weights, int width, int height,
                 double divisor, int anchorX, int anchorY, double offsetLevels, int edgeMode, std::uint32_t borderColor,
                 ChannelSelector selector, const RECT* rect, ProgressContext* progress);
int ConvolveBandSeparable(Image& destination, Image& source, SampleType type, const void* weights, int count,
                          double divisor, double offsetLevels, int edgeMode, std::uint32_t borderColor,
                          ChannelSelector selector, const RECT* rect, ProgressContext* progress);

// The form a kernel runs in, as ConvolveImage and ConvolveImageSeparable
// choose it: whole-number weights over an integer divisor in the narrowest
// sample type that holds every sum without overflow, or, when rounding would
// lose more than the tolerance or no integer type holds the sums, the values
// divided by the divisor in doubles over a divisor of 1.
struct PreparedKernel {
  SampleType type = kSampleDouble;
  std::vector<double> weights; // whole numbers for the integer types
  double divisor = 1.0;
  double offsetLevels = 0.0; // the offset in whole levels
};

// Prepares count kernel values whose rounding residue goes to
// values[anchorIndex]; `separable` marks the taps of a one-dimensional kernel
// that runs across and then down, whose sums are bounded over both passes.
// 0, or 101 for a divisor that is not a number or a count or anchor that
// does not fit.
int PrepareConvolutionKernel(PreparedKernel* out, const double* values, int count, int anchorIndex, double divisor,
                             double offset, double tolerance, bool separable);
