// Where a text outline source delivers glyphs: outlines to fill (and
// stroke), and ready-made glyph bitmaps to paint as coverage. A drawing
// context is one.
#pragma once

#include "imaging/core/Geometry.h"

class Image;
class PathSource;

class GlyphSink {
public:
  virtual ~GlyphSink() = default;
  // The outline after the matrix (null: none) in user space, flattened with
  // the tolerance. True also when nothing is covered.
  virtual bool DrawGlyphOutline(PathSource* source, const Matrix3* matrix, double tolerance) = 0;
  // The bitmap (Grey8 coverage or Indexed1 ink) at the device rectangle.
  virtual bool DrawGlyphBitmap(Image& image, const RECT& position) = 0;
  virtual bool CanDrawGlyphBitmaps() const = 0;
};
