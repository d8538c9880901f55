// Scaling a rectangle of one image into a rectangle of another, by nearest
// neighbour, bilinear, bicubic or area-averaging kernels, chosen by the
// caller or by whether the image shrinks.
//
// The kernels work row by row in integer or fixed-point arithmetic and report
// progress once per destination row; a cancel stops them with 100, leaving the
// rows written so far. Bilinear, bicubic and area averaging read GreyAlpha16
// and Bgra32 premultiplied and unpremultiply what they write, so transparent
// pixels lend no colour to their neighbours. Every kernel refuses rectangles
// that do not lie inside their images with 101.
#pragma once

#include "imaging/core/Geometry.h"
#include "imaging/pixel/ImageOperation.h"
#include "platform/base/WinTypes.h"

#include <cstdint>
#include <memory>

class Image;
class ProgressContext;

// Resampling choices of ResizeOperation.
enum ResizeMode : int {
  kResizeNearest = 0,
  kResizeBilinear = 1,
  kResizeBicubic = 2,
  // Sparse sampling instead when a sample count is given and both scales are
  // at least 2.
  kResizeAreaAverage = 3,
  kResizeAutoNearest = 90,  // area averaging when shrinking, else nearest
  kResizeAutoBilinear = 91, // area averaging when shrinking, else bilinear
  kResizeAutoBicubic = 92,  // area averaging when shrinking, else bicubic
};

// The kernel a mode comes to.
enum class ResizeKernel {
  None, // a mode outside the table: nothing is done
  Nearest,
  Bilinear,
  Bicubic,
  AreaAverage,
  SampledAverage,
};

// Resolves a mode for a destination of width × height pixels and a source
// rectangle: shrinking (narrower or lower) takes area averaging under the
// automatic modes; an indexed destination always takes nearest neighbour.
ResizeKernel ChooseResizeKernel(int mode, int destinationWidth, int destinationHeight, const DRect& source,
                                bool indexedDestination, int sampleCount);

class ResizeOperation : public ImageOperation {
public:
  // A null destination rectangle (or an empty one) means the whole
  // destination; a null source rectangle (or one without both a width and a
  // height) the whole source. The sample count is for ResizeSampledAverage;
  // 0 disables it.
  ResizeOperation(int mode, const RECT* destinationRect, const DRect* sourceRect, int sampleCount);

  int RequiredImages() const override { return 1; }
  // Views the source in the destination's format (an empty destination is
  // first made like the source), runs the kernel of the mode and puts the
  // source's view back. 0, 100, 101 or 102; a mode outside the table gives 0
  // and changes nothing.
  int Apply(const OperationContext& context) override;

private:
  RECT destinationRect_;
  DRect sourceRect_;
  int mode_;
  int sampleCount_;
};

// The kernels: (destination, source, destination rectangle, source
// rectangle in fractional pixels, progress, which may be null). 0, 100, 101
// (formats a kernel cannot handle, rectangles outside their images) or 102.
// A destination rectangle the size of the source rectangle rounded out to
// whole pixels copies those pixels unchanged.

// Nearest neighbour; any two formats unless the destination is indexed and
// the source another format. Destination rows that repeat a source row are
// copied from the row above.
int ResizeNearest(Image& destination, Image& source, const RECT& destinationRect, const DRect& sourceRect,
                  ProgressContext* progress);
// Bilinear with 5-bit phases over equal, non-indexed formats. The first and
// last destination pixels land on the first and last source pixels; the last
// column interpolates the last two source columns at phase 31 (a source one
// pixel wide reads its column twice).
int ResizeBilinear(Image& destination, Image& source, const RECT& destinationRect, const DRect& sourceRect,
                   ProgressContext* progress);
// Bicubic (cubic convolution, parameter -1) with 14-bit weights over equal,
// non-indexed formats; SIMD when HasMmx allows it, with the same bytes.
int ResizeBicubic(Image& destination, Image& source, const RECT& destinationRect, const DRect& sourceRect,
                  ProgressContext* progress);
// A box filter with exact coverage over equal, non-indexed formats: every
// destination pixel is the coverage-weighted mean of the source pixels under
// it, in integer weights with power-of-two totals. 101 when the scales are so
// uneven that no weight precision keeps the sums in 32 bits.
int ResizeAreaAverage(Image& destination, Image& source, const RECT& destinationRect, const DRect& sourceRect,
                      ProgressContext* progress);
// A fast shrink for scales of at least 2 in both directions: the rounded mean
// of sampleCount source pixels spread over the top-left part of each cell.
int ResizeSampledAverage(Image& destination, Image& source, const RECT& destinationRect, const DRect& sourceRect,
                         ProgressContext* progress, int sampleCount);

// Frees a table of BuildAreaWeights.
struct AreaWeightsDeleter {
  void operator()(int* table) const;
};
using AreaWeights = std::unique_ptr<int[], AreaWeightsDeleter>;

// The area weights of count cells spanning start .. end, with source indices
// counted from origin: entry u, stride ints long, holds the first source
// index, the number n of sources and n integer weights summing to total
// (the rest 0). Null for count below 1, for an empty or reversed span and
// when memory is short.
AreaWeights BuildAreaWeights(int* strideOut, int count, double start, double end, double origin, int total);
