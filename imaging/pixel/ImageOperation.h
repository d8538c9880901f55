// The frame every whole-image operation runs in, and the loops that stream a
// row operation over rectangles of images.
//
// An ImageOperation (resize, turns, rotation, convolution, blur) is set up
// once, optionally given a progress context, and applied to a destination
// and a source. Its Apply gets an OperationContext, prepares a copy of it so
// that the sources are seen in the formats it works in, and puts their views
// back through Restore on the way out.
//
// The row loops lock one row of each image at a time, so a view in another
// format converts only the rows in use, and bind their row function once per
// call. Rectangles must lie inside their images: callers clip them first
// (ClipRectToImage), and the loops refuse any that do not.
#pragma once

#include "imaging/core/ErrorResult.h"
#include "imaging/core/Geometry.h"
#include "platform/base/WinTypes.h"

#include <cstdint>

class Image;
class ProgressContext;
class RowOperation;

// Names the concrete operation kept in every ImageOperation.
enum OperationId : std::int32_t {
  kConvolutionOperationId = 4,
  kRotateOperationId = 6,
  kGaussianBlurOperationId = 13,
  kResizeOperationId = 17,
  kQuarterTurnOperationId = 22,
};

// The state of one application of an operation. It does not own its images.
class OperationContext {
public:
  OperationContext();

  // Copies `from` and views its sources for an Apply. `count` is the number
  // of sources the operation needs (RequiredImages); `format` and
  // `secondFormat` are the formats wanted for them, None meaning the view
  // they have. With two sources and `unify`, two different targets are made
  // one: `preferredFormat` when either is that, else the source's.
  // A destination without pixels is first created like the source.
  // 0; 101 without a destination, with neither destination pixels nor a
  // source, or for a count above 2; 106 when a source the count needs is
  // missing or has no pixels. A view or creation that fails is thrown.
  int Prepare(const OperationContext& from, int count, std::int32_t format, std::int32_t secondFormat,
              std::int32_t preferredFormat, bool unify);

  // Puts back the views Prepare changed; returns code unchanged.
  int Restore(int code);

  // Run sets both to the destination's bounds; no operation reads them.
  RECT firstRect;
  RECT secondRect;
  // The part of the output to produce; all zero means all of it.
  RECT region;
  Image* destination;
  Image* source;
  Image* secondSource; // may be null
  double scale;
  // None when Prepare saved nothing to put back.
  std::int32_t savedSourceFormat;
  std::int32_t savedSourceViewMode;
  std::int32_t savedSecondSourceFormat;
  std::int32_t savedSecondSourceViewMode;
};

// The time `cycles` processor cycles take at `mhz`. Where the clock could not
// be measured (0 MHz) the estimate assumes kNominalCpuMhz rather than
// dividing by zero.
constexpr double kNominalCpuMhz = 1000.0;
double CyclesToSeconds(double cycles, double mhz);

// The abstract base of the operations that turn one image into another. It
// keeps no state between applications.
class ImageOperation {
public:
  explicit ImageOperation(OperationId id);
  virtual ~ImageOperation();
  ImageOperation(const ImageOperation&) = delete;
  ImageOperation& operator=(const ImageOperation&) = delete;

  // The bounds of the output for input bounds `in`; the base hands them on
  // unchanged. `scale` (x then y) is for the filters.
  virtual bool MapBounds(DRect* out, const DRect* in, const double* scale) const;
  // Expected running time for a width x height image on this processor.
  virtual double EstimateSeconds(int width, int height, const double* scale) const;
  // How many source images Apply needs.
  virtual int RequiredImages() const = 0;
  // 0 done, 100 cancelled, else a library error code.
  virtual int Apply(const OperationContext& context) = 0;

  // Not owned; must outlive the applications that report through it.
  void SetProgress(ProgressContext* progress) { progress_ = progress; }
  ProgressContext* GetProgress() const { return progress_; }
  void GetUnitRect(DRect* out) const { *out = unitRect_; }
  OperationId GetId() const { return id_; }
  double GetCostPerPixel() const { return costPerPixel_; }

  // Applies the operation to the two images; the context's rectangles are the
  // destination's bounds as it is now (empty for an empty destination).
  ErrorResult Run(Image& destination, Image& source);
  // Applies the operation to a context the caller built.
  ErrorResult Execute(const OperationContext& context);

protected:
  // Processor cycles per pixel that EstimateSeconds assumes.
  void SetCostPerPixel(double cost) { costPerPixel_ = cost; }

private:
  DRect unitRect_;
  double costPerPixel_;
  OperationId id_;
  ProgressContext* progress_;
};

// Row application. A null rectangle stands for its whole image. Rectangles
// must lie inside their images. The progress context may be null.

// Runs `operation` over the destination rectangle, reading the source
// rectangle of the same size. False, with no row touched, when the sizes
// differ or a rectangle does not lie inside its image; false when the
// progress context cancels (rows before that one are done, it and those
// after untouched); true when every row was processed. A pair of formats the
// operation cannot handle leaves the rows as they were.
bool ApplyRowOperation(RowOperation& operation, Image& destination, Image& source, const RECT* destinationRect,
                       const RECT* sourceRect, ProgressContext* progress);

// The same over one image whose rows the operation reads and writes in place.
bool ApplyRowOperationInPlace(RowOperation& operation, Image& image, const RECT* rect, ProgressContext* progress);

// Copies the source rectangle into the destination rectangle, converting
// between the formats the two are seen in; equal formats copy bytes. No
// progress, no cancellation. False, with nothing copied, when the sizes
// differ or a rectangle does not lie inside its image.
bool CopyImageRect(Image& destination, const RECT* destinationRect, Image& source, const RECT* sourceRect);

// out = the image's bounds (0, 0, width, height) cut to the rectangle, empty
// when they do not meet; the bounds when the rectangle is null.
void ClipRectToImage(RECT* out, const Image& image, const RECT* rect);

// out = the rectangle when it is given and not empty, else the image's bounds.
void RectOrImageBounds(RECT* out, const Image& image, const RECT* rect);
