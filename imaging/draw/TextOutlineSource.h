// Text as glyphs: for every character the font's glyph goes to a glyph sink,
// as an outline or, when the sink and the face can and it is small enough,
// as a ready-made bitmap, and the text position advances. Text can follow a
// guide curve, each glyph moved and turned onto it (rigid) or bent along it.
#pragma once

#include "imaging/core/Geometry.h"
#include "imaging/draw/FontFace.h"

#include <cstdint>
#include <memory>

class GlyphSink;
class PathGuide;
class TextCharIterator;
struct RasterParams;

// The text settings of a drawing context. Copies share the font and the
// guides, as a saved drawing state does.
struct TextLayout {
  std::shared_ptr<FontFace> font;
  // Where the next glyph's origin goes, in user units.
  DPoint position{0, 0};
  // Text follows guide when it is set; a second guide, or a mode other than
  // 0, bends the glyphs instead of placing them rigidly.
  std::shared_ptr<const PathGuide> guide;
  std::int32_t alongPathMode = 0;
  std::shared_ptr<const PathGuide> secondGuide;
  // Multiplies the advances.
  double textScale = 1.0;

  // The text box is the text position: its left and top, to the nearest
  // integer, with right and bottom equal to them.
  RECT GetTextBox() const;
  // The text position becomes (left, top).
  void SetTextBox(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
};

// The code page of a Windows character set's narrow text: 0 (the program's
// own, UTF-8) for every set without one of its own, 1 for the OEM set.
std::uint32_t CharsetToCodePage(std::uint8_t charSet);

class TextOutlineSource {
public:
  // The raster parameters are the drawing context's: the fill rule is set to
  // 0 while a glyph outline is fetched and delivered, and the glyph bitmap
  // flag and limit are read. The device matrix maps user space to device
  // pixels.
  TextOutlineSource(RasterParams& raster, const TextLayout& layout, const Matrix3& deviceMatrix);

  void SetGlyphSink(GlyphSink* sink) { sink_ = sink; }
  void SetTextPosition(const DPoint& position) { position_ = position; }
  DPoint GetTextPosition() const { return position_; }

  // Draws the text from the text position, which follows the glyphs (text
  // along a guide leaves it where it was). False without a sink, when a
  // character has no glyph (glyphs drawn before stay drawn), or when the
  // sink fails; true without a font or text.
  bool DrawText(TextCharIterator& text);

private:
  // The glyph at the text position under the glyph matrix; a glyph outline
  // is placed by a translation to the text position instead when
  // translateToPosition is set.
  bool DrawGlyph(std::uint32_t c, bool translateToPosition, const Matrix3& glyphMatrix);
  bool DrawAlongGuide(TextCharIterator& text);
  bool FitsAsBitmap(std::uint32_t c, const Matrix3& matrix, int* bits);

  RasterParams& raster_;
  const TextLayout& layout_;
  std::shared_ptr<FontFace> font_;
  DPoint position_;
  Matrix3 device_;
  GlyphSink* sink_ = nullptr;
};

// The context's text drawn with its layout through the sink; the text
// position the glyphs moved to is kept in the layout.
bool DrawLayoutText(RasterParams& raster, TextLayout& layout, const Matrix3& deviceMatrix, GlyphSink& sink,
                    TextCharIterator& text);

// The font's metrics of the text's first characters, at most count of them,
// their advances times the text scale: the number written, or -1 without a
// font or when a character has no glyph. A text without a code page gets the
// font's.
int GetLayoutGlyphMetrics(const TextLayout& layout, GlyphMetrics* out, int count, TextCharIterator& text);
