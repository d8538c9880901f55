// The drawing context over a target image: it holds the target, the device
// and logical rectangles, the clip and the fill brush with its opacity, and
// turns fill requests into painted pixels through the span painters.
//
// A context belongs to the thread that made it; nothing it changes while it
// paints reaches another thread's drawing.
#pragma once

#include "imaging/core/Geometry.h"
#include "imaging/core/Image.h"
#include "imaging/draw/SpanPainter.h"

#include <cstdint>
#include <memory>

class ImageDrawContext {
public:
  // Starts with an opaque white fill brush; format -1 until an image is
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

  // The context keeps its own reference; null removes the fill brush. The
  // painter gets the fill opacity.
  void SetFillBrush(SpanPainter* painter);
  SpanPainter* GetFillBrush() const { return fillBrush_; }
  void SetFillOpacity(std::uint8_t opacity);
  std::uint8_t GetFillOpacity() const { return fillOpacity_; }

  // Fills the logical rectangle (null: the whole clip) with the fill brush,
  // cut to the clip. True also when nothing is covered or there is no fill
  // brush; false when the brush cannot begin its pass.
  bool FillRect(const RECT* rect);

  // Logical (viewport) coordinates to device pixels.
  RECT MapToDevice(const RECT& rect) const;

private:
  PainterParams MakePainterParams() const;

  int format_ = -1;
  Image target_;
  RECT deviceRect_{};
  RECT viewport_{};
  RECT deviceClip_{};
  double scale_ = 1.0;
  Matrix3 deviceMatrix_{};
  SpanPainter* fillBrush_ = nullptr;
  std::uint8_t fillOpacity_ = 255;
};

// Null when memory is exhausted.
ImageDrawContext* NewImageDrawContext(int format);
