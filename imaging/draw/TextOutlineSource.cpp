/*
 * Sends a text to a glyph sink glyph by glyph and advances the text position as it goes.
 * DrawLayoutText runs a TextOutlineSource over a layout and stores the final position back in it.
 * DrawText passes straight text to DrawGlyph, which picks a bitmap or an outline; text on a guide
 * goes to DrawAlongGuide, which bends outlines itself or calls DrawGlyph with a matrix for rigid
 * placement. While drawing, the text's code page and the raster fill rule are borrowed, and scoped
 * objects put them back on every return.
 */
#include "imaging/draw/TextOutlineSource.h"

#include "imaging/core/Image.h"
#include "imaging/draw/GlyphSink.h"
#include "imaging/draw/Path.h"
#include "imaging/draw/PathSource.h"
#include "imaging/draw/RasterParams.h"
#include "imaging/draw/StrokeStages.h"
#include "imaging/draw/TextCharIterator.h"
#include "platform/base/Allocation.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace {

constexpr double kGlyphTolerance = 0.05;
constexpr double kBentGlyphTolerance = 1e-6;
// What the rigid glyphs along a guide are turned by, less than the normal's
// angle; kept as it always was, so that text along a guide lands where it
// always did.
constexpr double kQuarterTurn = 1.570795;
constexpr std::int64_t kDefaultBitmapLimit = 1048576;

using SourcePtr = std::unique_ptr<PathSource, PathSourceReleaser>;
using PathPtr = std::unique_ptr<Path, PathReleaser>;

// Nearest integer, held to the range of a coordinate; NaN gives 0.
std::int32_t RoundCoordinate(double v)
{
  if (!(v == v))
    return 0;
  // Held before lround, whose result is unspecified when the value does not fit. With limits of
  // 2^30 - 1 the difference of two coordinates still fits in 32 bits.
  if (v >= 1073741823.0)
    return 1073741823;
  if (v <= -1073741823.0)
    return -1073741823;
  return static_cast<std::int32_t>(std::lround(v));
}

Matrix3 Translation(double dx, double dy)
{
  return Matrix3{{1, 0, dx, 0, 1, dy, 0, 0, 1}};
}

// Sets the text's code page from the font's character set for the length of
// a call, when the text has none of its own.
class CodePageForCall {
public:
  CodePageForCall(TextCharIterator& text, FontFace& font) : text_(text)
  {
    if (text.GetCodePage() == 0) {
      text.SetCodePage(CharsetToCodePage(font.GetDescription().charSet));
      set_ = true;
    }
  }
  ~CodePageForCall()
  {
    // The page was 0 when this object changed it, so no saved value is needed.
    if (set_)
      text_.SetCodePage(0);
  }
  CodePageForCall(const CodePageForCall&) = delete;
  CodePageForCall& operator=(const CodePageForCall&) = delete;

private:
  TextCharIterator& text_;
  bool set_ = false;
};

// The raster parameters' fill rule held at non-zero winding for a scope.
class WindingFillRule {
public:
  explicit WindingFillRule(RasterParams& raster) : raster_(raster), saved_(raster.fillRule) { raster.fillRule = 0; }
  ~WindingFillRule() { raster_.fillRule = saved_; }
  WindingFillRule(const WindingFillRule&) = delete;
  WindingFillRule& operator=(const WindingFillRule&) = delete;

private:
  RasterParams& raster_;
  std::int32_t saved_;
};

bool FetchOutline(FontFace& font, std::uint32_t c, PathPtr* outline)
{
  Path* raw = nullptr;
  const bool ok = font.GetGlyphOutline(c, &raw);
  // Ownership is taken before the result is looked at, so an outline that comes with a failure is
  // released too. Success with a null outline means there is nothing to draw.
  outline->reset(raw);
  return ok;
}

} // namespace

RECT TextLayout::GetTextBox() const
{
  const std::int32_t x = RoundCoordinate(position.x);
  const std::int32_t y = RoundCoordinate(position.y);
  return RECT{x, y, x, y};
}

void TextLayout::SetTextBox(std::int32_t left, std::int32_t top, std::int32_t, std::int32_t)
{
  position = DPoint{static_cast<double>(left), static_cast<double>(top)};
}

std::uint32_t CharsetToCodePage(std::uint8_t charSet)
{
  switch (charSet) {
  case 128:
    return 932;
  case 129:
    return 949;
  case 130:
    return 1361;
  case 134:
    return 936;
  case 136:
    return 950;
  case 161:
    return 1253;
  case 162:
    return 1254;
  case 177:
    return 1255;
  case 178:
    return 1256;
  case 186:
    return 1257;
  case 204:
    return 1251;
  case 222:
    return 874;
  case 238:
    return 1250;
  case 255:
    return 1;
  // Set 0 also ends here, so its narrow text is read as UTF-8.
  default:
    return 0;
  }
}

// The raster parameters and the layout are held by reference and must outlive this object. The
// position is a copy, so drawing does not move the layout's own.
TextOutlineSource::TextOutlineSource(RasterParams& raster, const TextLayout& layout, const Matrix3& deviceMatrix)
    : raster_(raster), layout_(layout), font_(layout.font), position_(layout.position), device_(deviceMatrix)
{
}

bool TextOutlineSource::DrawText(TextCharIterator& text)
{
  if (!sink_)
    return false;
  if (!font_)
    return true;
  if (layout_.guide)
    return DrawAlongGuide(text);
  CodePageForCall codePage(text, *font_);
  text.Rewind();
  const Matrix3 identity = Translation(0, 0);
  bool ok = true;
  for (std::uint32_t c = text.Next(); c != 0 && ok; c = text.Next())
    ok = DrawGlyph(c, true, identity);
  return ok;
}

// Writes bits just when the glyph's size is known; before that the caller's value stands.
bool TextOutlineSource::FitsAsBitmap(std::uint32_t c, const Matrix3& matrix, int* bits)
{
  if (!sink_->CanDrawGlyphBitmaps() || !font_->CanRenderBitmaps())
    return false;
  std::int32_t width = 0;
  std::int32_t height = 0;
  if (!font_->GetGlyphBitmapSize(c, matrix, &width, &height) || width < 0 || height < 0)
    return false;
  *bits = raster_.oversampling == 1 ? 1 : 8;
  // With the default limit and 8 bits, a 1024 x 1024 glyph is 1048576 bytes and still fits; one
  // more row makes it an outline.
  const std::int64_t limit = raster_.glyphBitmapLimit == 0 ? kDefaultBitmapLimit : raster_.glyphBitmapLimit;
  // In 64 bits: a huge glyph's byte count must not wrap into a small one.
  const std::int64_t bytes = std::int64_t{width} * height * *bits / 8;
  return bytes <= limit;
}

// Gets the metrics before anything reaches the sink, so a character without them fails undrawn.
// The position advances even when the sink reports failure, but not on the early returns.
bool TextOutlineSource::DrawGlyph(std::uint32_t c, bool translateToPosition, const Matrix3& glyphMatrix)
{
  Matrix3 M;
  MatrixMultiply(&M, &device_, &glyphMatrix);
  int bits = 8;
  const bool asBitmap = FitsAsBitmap(c, M, &bits);

  GlyphMetrics metrics;
  if (!font_->GetGlyphMetrics(c, &metrics))
    return false;

  bool ok = true;
  if (asBitmap) {
    // A blank glyph skips the rendering but still advances the position below.
    if (!font_->IsGlyphBlank(c)) {
      // The face renders with y up; our device rows run down.
      Matrix3 faceMatrix = M;
      // Flipping y on both the input and the output side changes the sign of the two off-diagonal
      // terms and leaves m[0] and m[4] alone, so a rotation turns the other way.
      faceMatrix.m[1] = -faceMatrix.m[1];
      faceMatrix.m[3] = -faceMatrix.m[3];
      Image bitmap;
      POINT origin{0, 0};
      if (!font_->RenderGlyphBitmap(c, faceMatrix, bits, &bitmap, &origin))
        return false;
      if (bitmap.HasPixels()) {
        DPoint at = position_;
        MatrixTransformPoint(&M, &at);
        // Summed in 64 bits because a coordinate near its limit plus the bitmap's origin may not
        // fit in 32. The edges are whole numbers by then, so the second rounding just holds them
        // to the range.
        const std::int64_t left = std::int64_t{RoundCoordinate(at.x)} + origin.x;
        const std::int64_t top = std::int64_t{RoundCoordinate(at.y)} + origin.y;
        const RECT place{RoundCoordinate(double(left)), RoundCoordinate(double(top)),
                         RoundCoordinate(double(left + bitmap.GetWidth())),
                         RoundCoordinate(double(top + bitmap.GetHeight()))};
        ok = sink_->DrawGlyphBitmap(bitmap, place);
      }
    }
  } else {
    // Unlike the bitmap, which is rendered through M, the outline goes out without the device
    // matrix: what goes with it is its placement in user space.
    const Matrix3 placed = translateToPosition ? Translation(position_.x, position_.y) : glyphMatrix;
    // Declared ahead of the outline and its iterator, so the fill rule comes back after both are
    // released, on the early returns as well.
    WindingFillRule winding(raster_);
    PathPtr outline;
    if (!FetchOutline(*font_, c, &outline))
      return false;
    if (outline) {
      SourcePtr iterator(NewPathIterator(outline.get()));
      if (!iterator)
        return false;
      ok = sink_->DrawGlyphOutline(iterator.get(), &placed, kGlyphTolerance);
    }
  }
  // The scale spaces the glyphs without resizing them: an advance of 10 at scale 1.5 puts the next
  // origin 15 further on.
  position_.x += metrics.AdvanceX() * layout_.textScale;
  position_.y += metrics.AdvanceY() * layout_.textScale;
  return ok;
}

// Fetches all advances first, then hangs each glyph on the guide at the middle of its advance.
// From x = 0, advances of 10 and 6 look up the guide at 5 and 13.
bool TextOutlineSource::DrawAlongGuide(TextCharIterator& text)
{
  const PathGuide& guide = *layout_.guide;
  CodePageForCall codePage(text, *font_);
  const int length = text.GetLength();
  if (length <= 0)
    return true;
  // Two values a character; the loop below uses the first of each pair.
  const std::size_t count = static_cast<std::size_t>(length) * 2;
  std::unique_ptr<double[]> advances(ShouldFailAllocation() ? nullptr : new (std::nothrow) double[count]);
  if (!advances)
    return false;
  text.Rewind();
  if (!font_->GetAdvances(text, advances.get()))
    return false;

  const bool bend = layout_.alongPathMode != 0 || layout_.secondGuide;
  const double scale = layout_.textScale;
  const DPoint start = position_;
  double distance = start.x;
  bool ok = true;
  // GetAdvances was given this same iterator, so the text is started over before the glyphs are
  // read.
  text.Rewind();
  for (int i = 0; i < length && ok; ++i) {
    const std::uint32_t c = text.Next();
    const double advance = advances[2 * i];
    GlyphMetrics metrics;
    PathPtr outline;
    if (!font_->GetGlyphMetrics(c, &metrics) || !FetchOutline(*font_, c, &outline))
      return false;
    DPoint P{0, 0};
    DPoint N{0, 0};
    guide.PointAndNormal(distance + advance / 2, &P, &N);

    if (bend) {
      if (outline) {
        // Puts the glyph's origin half a scaled advance before the lookup point. With distance 20,
        // advance 10 and scale 1 that is -5 + 25 = 20; start.y becomes the offset along the
        // normal.
        Matrix3 glyphMatrix = Translation(-scale * advance / 2, 0);
        MatrixTranslate(&glyphMatrix, distance + advance / 2, start.y);
        SourcePtr iterator(NewPathIterator(outline.get()));
        if (!iterator)
          return false;
        // Passing false keeps the iterator's reference here, where its own pointer releases it
        // after the bent stage is gone.
        SourcePtr bent(CreateCurveFitStage(iterator.get(), guide, &glyphMatrix, false));
        if (!bent)
          return false;
        // No matrix goes along, since the curve stage has already applied the glyph's placement.
        ok = sink_->DrawGlyphOutline(bent.get(), nullptr, kBentGlyphTolerance);
      }
    } else {
      Matrix3 glyphMatrix = Translation(0, 0);
      // A normal of (0, 1) has an angle of about a quarter turn, which leaves the glyph
      // practically upright.
      MatrixRotate(&glyphMatrix, std::atan2(N.y, N.x) - kQuarterTurn);
      // Steps start.y along the normal, then half a scaled advance back along the guide. With P =
      // (25, 0), N = (0, 1), start.y 2, advance 10 and scale 1 the origin lands on (20, 2).
      MatrixTranslate(&glyphMatrix, P.x + N.x * start.y - scale * advance / 2 * N.y,
                      P.y + N.y * start.y + scale * advance / 2 * N.x);
      // The matrix already holds the whole placement, and DrawGlyph's bitmap branch would add the
      // position to it. Setting it back to start afterwards also drops the advance DrawGlyph made.
      position_ = DPoint{0, 0};
      ok = DrawGlyph(c, false, glyphMatrix);
      position_ = start;
    }
    distance += advance;
  }
  return ok;
}

bool DrawLayoutText(RasterParams& raster, TextLayout& layout, const Matrix3& deviceMatrix, GlyphSink& sink,
                    TextCharIterator& text)
{
  if (!layout.font)
    return true;
  TextOutlineSource source(raster, layout, deviceMatrix);
  source.SetGlyphSink(&sink);
  const bool ok = source.DrawText(text);
  // Stored after a failure too, so the layout then stands behind the glyphs that were passed.
  layout.position = source.GetTextPosition();
  return ok;
}

int GetLayoutGlyphMetrics(const TextLayout& layout, GlyphMetrics* out, int count, TextCharIterator& text)
{
  if (!layout.font)
    return -1;
  // Unlike drawing, this leaves the font's code page set on the text after the call.
  if (text.GetCodePage() == 0)
    text.SetCodePage(CharsetToCodePage(layout.font->GetDescription().charSet));
  text.Rewind();
  // A negative count gives a negative n: the loop does not run and the result is 0.
  const int n = std::min(text.GetLength(), count);
  for (int i = 0; i < n; ++i) {
    // On failure the entries before this one have already been written and scaled.
    if (!layout.font->GetGlyphMetrics(text.Next(), &out[i]))
      return -1;
    out[i].values[4] *= layout.textScale;
    out[i].values[5] *= layout.textScale;
  }
  return n < 0 ? 0 : n;
}
