// The drawing engine's canvas: the one way the rest of the program paints
// vector graphics into an image. A canvas owns a drawing context over a
// target image; a brush holder keeps one reference to a span painter, so a
// caller can build a brush, hand it to a canvas and let it go.
//
// The imaging library paints frame textures through it, the thumbnail grid
// its cells.
#pragma once

#include "imaging/core/Geometry.h"
#include "imaging/draw/Path.h"

#include <cstdint>

class Image;
class ImageDrawContext;
class RowOperation;
class SpanPainter;

class BrushHolder {
public:
  // Empty.
  BrushHolder();
  // Drops the reference.
  ~BrushHolder();
  BrushHolder(const BrushHolder&) = delete;
  BrushHolder& operator=(const BrushHolder&) = delete;

  // Drops the reference; the holder is empty.
  void Release();
  // Holds the painter (null: nothing) with a reference of its own; true when
  // the holder is not empty afterwards.
  bool Set(SpanPainter* painter);
  // Holds a new solid brush of colour 0xAABBGGRR, its alpha kept. False, the
  // holder left empty, when no painter could be made.
  bool SetSolidColor(std::uint32_t argb);

  // Holds a new image brush over `image`: its pixels shared, or deep-copied
  // with `copyPixels`; transformed by `matrix` when one
  // is given; sampled with `mode` (0 nearest, 1 bilinear, 2 bicubic), `edgeMode`
  // (0 wrap, 1 clamp, 2 background, 3 mirror) and `background`. False, the
  // holder left empty, when no painter could be made.
  bool SetImage(Image& image, bool copyPixels, const Matrix3* matrix, int mode, int edgeMode, std::uint32_t background);

  SpanPainter* GetPainter() const { return painter_; }

private:
  SpanPainter* painter_ = nullptr;
};

class DrawingCanvas {
public:
  // A drawing context for the pixel format `format`.
  explicit DrawingCanvas(int format);
  ~DrawingCanvas();
  DrawingCanvas(const DrawingCanvas&) = delete;
  DrawingCanvas& operator=(const DrawingCanvas&) = delete;

  // Draws into the image's own pixels, its rectangle the viewport and clip:
  // 0, or 101.
  int AttachImage(Image& image);
  // 0, or 101.
  int DetachImage();
  // The holder's painter becomes the fill brush (the context keeps its own
  // reference); an empty holder removes the fill brush.
  void SetBrush(const BrushHolder& brush);
  // 255 paints the brush's pixels as they are, 0 nothing.
  void SetFillOpacity(std::uint8_t opacity);
  // A new opaque pen of colour 0x00BBGGRR (the top byte is ignored); when no
  // painter can be made the previous pen stays.
  void SetPenColor(std::uint32_t rgb);
  // Returns the previous width.
  double SetPenWidth(double width, bool deviceUnits);

  // Fills the whole clip rectangle with the fill brush: 0, or 102 when the
  // brush cannot paint.
  int FillAll();
  // Fills the logical rectangle (null: the whole clip) with the fill brush.
  // True also when nothing is covered; false when the brush cannot paint.
  bool FillRect(const RECT* rect);
  // Fills the path with the fill brush, or strokes it with the pen. True also
  // when nothing is covered; false when memory runs out.
  bool FillPath(const PathHandle& path);
  bool StrokePath(const PathHandle& path);
  // An anti-aliased rectangle with elliptical corners, filled and then
  // outlined. False, nothing drawn, for negative radii or an inverted
  // rectangle; true, nothing drawn, for one without width or height.
  bool DrawRoundedRectangle(double left, double top, double right, double bottom, double rx, double ry);
  // The image into the user-space rectangle: one to one at its own size on
  // whole pixels, else sampled with mode (0 nearest, 1 bilinear, 2 bicubic)
  // and edgeMode; blend null for the default. 0, or 102.
  int DrawImage(Image& image, const DRect& destination, int mode, int edgeMode, RowOperation* blend);

private:
  ImageDrawContext* context_;
};
