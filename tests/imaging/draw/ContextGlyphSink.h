// A glyph sink over an image drawing context, for the tests and the text
// fuzz target: glyph outlines filled (and stroked with the pen) through the
// context's path calls, glyph bitmaps painted as coverage of its fill brush
// inside its clip.
#pragma once

#include "imaging/core/Image.h"
#include "imaging/draw/GlyphSink.h"
#include "imaging/draw/ImageDrawContext.h"
#include "imaging/draw/SpanPainter.h"

#include <cmath>

namespace draw_test {

class ContextGlyphSink final : public GlyphSink {
public:
  explicit ContextGlyphSink(ImageDrawContext& context) : context_(context) {}

  bool DrawGlyphOutline(PathSource* source, const Matrix3* matrix, double) override
  {
    if (!source)
      return true;
    return context_.FillPath(source, matrix) && context_.StrokePath(source, matrix);
  }

  bool DrawGlyphBitmap(Image& image, const RECT& position) override
  {
    SpanPainter* brush = context_.GetFillBrush();
    Image* target = context_.GetTargetImage();
    if (!brush || !target)
      return true;
    PainterParams params;
    params.target = target;
    params.deviceRect = RECT{0, 0, target->GetWidth(), target->GetHeight()};
    const RECT logicalClip = context_.GetClipRect();
    const RECT clip = context_.MapToDevice(logicalClip);
    if (!IntersectRects(&params.deviceClip, &clip, &params.deviceRect))
      return true;
    params.viewport = params.deviceRect;
    if (!brush->Begin(params))
      return false;
    FeedImageAsCoverage(*brush, image, position.left, position.top, &params.deviceClip);
    return brush->End();
  }

  // Bitmaps as the context would take them, unless the caller wants
  // outlines only.
  void AllowBitmaps(bool allow) { allowBitmaps_ = allow; }
  bool CanDrawGlyphBitmaps() const override
  {
    const SpanPainter* pen = context_.GetPenBrush();
    return allowBitmaps_ && context_.GetRasterParams().glyphBitmaps &&
           (!pen || std::fabs(context_.GetPen().width) < 1e-6);
  }

private:
  ImageDrawContext& context_;
  bool allowBitmaps_ = true;
};

} // namespace draw_test
