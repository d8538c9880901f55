// The font the engine draws text with. The engine makes no fonts: the
// caller implements this interface over its own font machinery and hands
// the face to a drawing context. Character codes are those a
// TextCharIterator gives for the face's code page.
//
// Glyph space is the text's user space: x to the right, y down, the origin
// on the baseline at the start of the glyph.
#pragma once

#include "imaging/core/Geometry.h"

#include <cstdint>

class Image;
class Path;
class TextCharIterator;

struct GlyphMetrics {
  double values[6] = {0, 0, 0, 0, 0, 0};
  double AdvanceX() const { return values[4]; }
  double AdvanceY() const { return values[5]; }
};

struct FontDescription {
  // The Windows character set the face's narrow text is in (0 ANSI, 128
  // Shift-JIS and so on; see CharsetToCodePage).
  std::uint8_t charSet = 0;
};

class FontFace {
public:
  virtual ~FontFace() = default;

  // Nothing to draw for the character (a space).
  virtual bool IsGlyphBlank(std::uint32_t c) = 0;
  virtual bool CanRenderBitmaps() = 0;
  // False when the face has no glyph for the character.
  virtual bool GetGlyphMetrics(std::uint32_t c, GlyphMetrics* metrics) = 0;
  // The outline in glyph space as a new path (the caller releases it); null
  // for a blank glyph. False on failure.
  virtual bool GetGlyphOutline(std::uint32_t c, Path** outline) = 0;
  // The pixel size of the character's bitmap under the matrix from glyph
  // space to device pixels. False when the face cannot tell.
  virtual bool GetGlyphBitmapSize(std::uint32_t c, const Matrix3& matrix, std::int32_t* width,
                                  std::int32_t* height) = 0;
  // Renders the character into out under the matrix, which is the one of
  // GetGlyphBitmapSize with its off-diagonal terms negated: it maps glyph
  // space with y up to device space with y up, the bitmap's rows running
  // from its top. bits is 1 (an Indexed1 image, ink 1) or 8 (a Grey8
  // coverage image). origin receives where the bitmap's top left corner
  // lies from the glyph origin, in device pixels (y down). False on failure.
  virtual bool RenderGlyphBitmap(std::uint32_t c, const Matrix3& matrix, int bits, Image* out, POINT* origin) = 0;
  // Two doubles a character of the text (advance x and y at text scale 1),
  // read from its start. False when some character has no glyph.
  virtual bool GetAdvances(TextCharIterator& text, double* advances) = 0;
  virtual FontDescription GetDescription() = 0;
};
