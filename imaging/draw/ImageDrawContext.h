// The drawing context over a target image: everything that touches pixels.
// It paints coverage regions with brushes, fills rectangles, paints images
// used as coverage (masks and glyph bitmaps), blits, samples and resamples
// images into the target, runs image operations on it and lays another
// context's picture over it.
//
// The target shares the attached image's pixels, so drawing changes the
// caller's image directly. A context belongs to the thread that made it;
// nothing it changes while it paints reaches another thread's drawing.
#pragma once

#include "imaging/draw/DrawContext.h"

#include <cstdint>

class ImageDrawContext final : public DrawContext {
public:
  explicit ImageDrawContext(int format);
  ~ImageDrawContext() override;

  int GetContextKind() const override { return 0; }
  // The target's palette as it is seen (the grey ramp for grey views).
  bool GetTargetPalette(int* count, const RGBQUAD** entries) override;
  // Also resets the world matrix; a device rectangle of another size than
  // the target's replaces the target by a new image of that size in the
  // context's pixel format (its error code is returned).
  int SetViewport(int left, int top, int right, int bottom, double scale) override;

  // Shares the image's pixels; its pixel rectangle becomes device rectangle,
  // viewport and clip, at scale 1 with the identity world matrix. 0, or 101
  // when the pixels cannot be shared.
  int AttachImage(Image& image) override;
  // 0, or 101 when no target with pixels is attached.
  int DetachImage() override;
  Image* GetTargetImage() override { return target_.HasPixels() ? &target_ : nullptr; }

  bool PaintRegion(SpanPainter* painter, const CoverageRegion* region, std::int32_t fillRule) override;
  bool FillRect(const RECT* rect) override;
  bool FillImageMask(Image& image, const DPoint& position) override;
  bool StrokeImageMask(Image& image, const DPoint& position) override;
  bool DrawGlyphBitmap(Image& image, const RECT& position) override;
  bool CanDrawGlyphBitmaps() const override;

  // Draws the image into the user-space rectangle:
  // - one to one when it lands on whole pixels at its own size (copied, or
  //   laid over with the normal layer blend when it has alpha; the blend
  //   when one is given), the rectangle taken as logical coordinates;
  // - resampled with the resize algorithm `mode` straight into the target
  //   when the device matrix only scales and moves and the rectangle is not
  //   flipped (through a temporary image laid over when the image has alpha
  //   or a blend is given);
  // - else sampled (0 nearest, 1 bilinear, 2 bicubic) with the edge mode
  //   through an image brush over the rectangle's region.
  // 0; 102 when memory runs out; a resize's error code. An image without
  // pixels draws nothing.
  int DrawImage(Image& image, const DRect& destination, int mode, int edgeMode, RowOperation* blend) override;
  // Combines the image's rows into the target through the operation: the
  // destination (null: the viewport) cut to the clip, the source rectangle
  // (null: from the image's origin) of the same size cut to the image along
  // with it. False when both rectangles are given and differ in size.
  bool BlitImageRows(RowOperation& operation, const RECT* destination, Image& image, const RECT* source) override;
  // The same, the source read through a sampler with the options, so edge
  // modes fill what lies outside the image. False for a reserved value
  // other than 0.
  bool BlitImage(RowOperation& operation, const RECT* destination, Image& image, const RECT* source,
                 const SamplingOptions* options, int reserved) override;
  // The image placed by m (image pixels to user space), sampled through the
  // inverse for every destination pixel (null options: nearest for indexed
  // images, else bicubic, background edges) and combined by the operation.
  bool DrawImageTransformed(RowOperation& operation, const RECT* destination, Image& image, const Matrix3& m,
                            const SamplingOptions* options) override;

  // Makes the other context an offscreen picture of the rectangle (null:
  // the viewport) at the scale, premultiplied Bgra32 unless it has a format.
  bool PrepareOffscreen(DrawContextInterface& other, const RECT* rect, double scale) override;
  // Lays the other context's target over the rectangle (null: its
  // viewport), resampled bilinearly when the sizes differ, through the
  // operation (null: over).
  bool DrawOtherContext(DrawContextInterface& other, const RECT* rect, RowOperation* operation) override;
  // Runs the operation with the target as destination and the image as
  // source, or on the target itself without an image, over the rectangle
  // (null: the viewport) in device pixels cut to the target. Its code.
  int ApplyImageOperation(ImageOperation& operation, const RECT* rect, Image* image) override;
  // The rectangle (null: the whole target) of the target as a new image like
  // it: 0 (also for nothing to copy), its creation's code, or 101.
  int CopyToImage(Image& out, const RECT* rect) override;
  // The part of the image that overlaps the target, at the same pixel
  // coordinates; the rectangle is not used. 0 or 101.
  int CopyFromImage(Image& image, const RECT* rect) override;

protected:
  bool PaintSourceThrough(PathSource* source, std::int32_t mode, SpanPainter* painter, std::int32_t fillRule,
                          const Matrix3* M) override;

private:
  bool PaintRegionWith(SpanPainter& painter, const CoverageRegion& region, std::int32_t fillRule,
                       const PainterParams& params);
  bool PaintImageAsCoverage(SpanPainter* painter, Image& image, const DPoint& position);
  // The logical rectangle in the target's pixels.
  RECT DeviceArea(const RECT& rect) const;
  // Rows of the image from (sourceX, sourceY) combined into the target over
  // `to` (target pixels inside the clip), read straight or through the
  // sampler.
  bool CombineRows(RowOperation& operation, const RECT& to, Image& image, int sourceX, int sourceY,
                   const SamplingOptions* options, const Matrix3* inverse);
  // The resample road of DrawImage; -1 when it does not apply.
  int ResampleImage(Image& image, const DRect& destination, int mode, RowOperation* blend);

  Image target_;
};

// Null when memory is exhausted.
ImageDrawContext* NewImageDrawContext(int format);
