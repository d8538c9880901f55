// The drawing context over a target image: it holds the target, the device
// and logical rectangles, the clip, the fill and pen brushes with their
// opacities, the pen and the raster parameters, and turns fill and stroke
// requests into painted pixels through the span painters.
//
// A context belongs to the thread that made it; nothing it changes while it
// paints reaches another thread's drawing.
#pragma once

#include "imaging/core/Geometry.h"
#include "imaging/core/Image.h"
#include "imaging/draw/RasterParams.h"
#include "imaging/draw/SpanPainter.h"

#include <cstdint>
#include <memory>

class CoverageRegion;
class PathSource;
class RowOperation;

class ImageDrawContext {
public:
  // Starts with opaque white fill and pen brushes, a pen of width 1 in user
  // units and the thread's default raster parameters; format -1 until an image is
  // attached when it is not a pixel format.
  explicit ImageDrawContext(int format);
  ~ImageDrawContext();
  ImageDrawContext(const ImageDrawContext&) = delete;
  ImageDrawContext& operator=(const ImageDrawContext&) = delete;

  // Shares the image's pixels; its pixel rectangle becomes device rectangle,
  // viewport and clip, at scale 1 with the identity world matrix. 0, or 101
  // when the pixels cannot be shared.
  int AttachImage(Image& image);
  // 0, or 101 when no target with pixels is attached.
  int DetachImage();
  Image* GetTargetImage() { return target_.HasPixels() ? &target_ : nullptr; }
  int GetPixelFormat() const { return format_; }

  // The logical clip becomes the viewport cut to the rectangle (empty when
  // they do not meet; null: the viewport).
  void SetClipRect(const RECT* rect);
  RECT GetClipRect() const { return logicalClip_; }

  // The context keeps its own reference; null removes the fill brush. The
  // painter gets the fill opacity.
  void SetFillBrush(SpanPainter* painter);
  SpanPainter* GetFillBrush() const { return fillBrush_; }
  void SetFillOpacity(std::uint8_t opacity);
  std::uint8_t GetFillOpacity() const { return fillOpacity_; }

  // The same for the pen brush and its opacity.
  void SetPenBrush(SpanPainter* painter);
  SpanPainter* GetPenBrush() const { return penBrush_; }
  void SetPenOpacity(std::uint8_t opacity);
  // Returns the previous width.
  double SetPenWidth(double width, bool deviceUnits);
  const PenState& GetPen() const { return pen_; }
  const RasterParams& GetRasterParams() const { return raster_; }

  // Fills the source's shape (after m, then the device matrix; null m: none)
  // with the fill brush, or strokes its outline with the pen brush. True
  // also when nothing is covered or the brush or source is missing; false
  // when memory runs out or a brush cannot begin its pass.
  bool FillPath(PathSource* source, const Matrix3* m);
  bool StrokePath(PathSource* source, const Matrix3* m);
  // Paints the region with the painter, the fill rule (-1: unchanged) being
  // the thread's default while it renders, through the blend (null: over).
  // True without either.
  bool PaintRegion(SpanPainter* painter, const CoverageRegion* region, std::int32_t fillRule,
                   RowOperation* blend = nullptr);
  // The source's region in the mode through the device matrix after m,
  // painted with the painter.
  bool PaintPathSource(PathSource* source, std::int32_t mode, SpanPainter* painter, std::int32_t fillRule,
                       const Matrix3* m);

  // Fills the logical rectangle (null: the whole clip) with the fill brush,
  // cut to the clip. True also when nothing is covered or there is no fill
  // brush; false when the brush cannot begin its pass.
  bool FillRect(const RECT* rect);

  // Combines the image's rows into the target through the operation: the
  // destination (logical; null: the viewport) cut to the clip, the source
  // rectangle (null: from the image's origin) of the same size cut to the
  // image along with it. False when both rectangles are given and differ in
  // size, or the operation cannot run.
  bool BlitImageRows(RowOperation& operation, const RECT* destination, Image& image, const RECT* source);

  // Draws the image into the user-space rectangle: one to one (copied, or
  // laid over with the normal layer blend when it has alpha; the blend
  // operation when one is given) when it lands on whole pixels at its own
  // size, else sampled with the interpolation mode (0 nearest, 1 bilinear,
  // 2 bicubic) and edge mode through an image brush. 0; 102 when memory
  // runs out. An image without pixels draws nothing.
  int DrawImage(Image& image, const DRect& destination, int mode, int edgeMode, RowOperation* blend);

  // Logical (viewport) coordinates to device pixels.
  RECT MapToDevice(const RECT& rect) const;

private:
  PainterParams MakePainterParams(RowOperation* blend = nullptr) const;
  bool ClipIsEmpty() const { return deviceClip_.right <= deviceClip_.left || deviceClip_.bottom <= deviceClip_.top; }
  // The logical rectangle in the target's pixels.
  RECT DeviceArea(const RECT& rect) const;
  // The device matrix after m (null m: the device matrix alone).
  Matrix3 DeviceMatrixAfter(const Matrix3* m) const;
  // Builds the region through the full matrix M to device pixels and paints
  // it.
  bool PaintDeviceSource(PathSource* source, std::int32_t mode, SpanPainter* painter, std::int32_t fillRule,
                         const Matrix3& M);

  int format_ = -1;
  Image target_;
  RECT deviceRect_{};
  RECT viewport_{};
  RECT deviceClip_{};
  RECT logicalClip_{};
  double scale_ = 1.0;
  Matrix3 deviceMatrix_{};
  SpanPainter* fillBrush_ = nullptr;
  std::uint8_t fillOpacity_ = 255;
  SpanPainter* penBrush_ = nullptr;
  std::uint8_t penOpacity_ = 255;
  PenState pen_;
  RasterParams raster_;
};

// Null when memory is exhausted.
ImageDrawContext* NewImageDrawContext(int format);
