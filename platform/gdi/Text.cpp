/*
 * Measures and draws text with the font selected into a device context. Bytes are decoded to code
 * points first; DrawText then strips prefixes, breaks lines and shortens them, while TextOut takes
 * the characters as they come. Both end in DrawLine, which paints background, glyphs and rules
 * through a Canvas, and measuring sums the same advances that drawing uses, so the two agree.
 * Coordinates are summed in 64 bits and clamped only when stored in the caller's 32-bit fields.
 * Running out of memory while laying out becomes a failure result instead of an exception.
 */
#include "platform/gdi/Text.h"

#include "platform/gdi/Canvas.h"
#include "platform/gdi/Fonts.h"
#include "platform/gdi/Utf8.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

using gdi::Box;
using gdi::Canvas;
using gdi::FontFace;
using gdi::Pixel;

namespace {

using i64 = std::int64_t;

// One character as laid out: its code point and whether a prefix underlines it.
struct Character {
  char32_t code;
  bool underlined;
};
using Line = std::vector<Character>;

std::shared_ptr<const FontFace> FaceOf(const gdi::DcSelection& selection)
{
  // The shared pointer keeps the face alive for as long as the caller holds it, so callers store
  // it in a local before using references such as Metrics().
  return selection.font ? selection.font->face : nullptr;
}

i64 Width(const FontFace& face, const Character* begin, const Character* end)
{
  i64 width = 0;
  for (const Character* c = begin; c != end; ++c)
    width += face.Advance(c->code);
  return width;
}

i64 Width(const FontFace& face, const Line& line)
{
  return Width(face, line.data(), line.data() + line.size());
}

std::vector<char32_t> Decode(const char* text, std::size_t size)
{
  std::vector<char32_t> out;
  // A character takes at least one byte, so the byte count is enough room for all of them.
  out.reserve(size);
  for (std::size_t pos = 0; pos < size;)
    out.push_back(gdi::NextCharacter(text, size, &pos));
  return out;
}

// round(v / 255) for v up to 255 * 255, without a division.
inline unsigned Div255(unsigned v)
{
  // The added 128 makes the result round instead of truncate: 127 gives 255 and then 0, while 128
  // gives 256, then 257 >> 8 = 1.
  v += 128;
  return (v + (v >> 8)) >> 8;
}

// out = (d (255 - a) + c a) / 255, rounded, per channel.
inline Pixel Blend(Pixel d, unsigned cb, unsigned cg, unsigned cr, unsigned a)
{
  // The two weights add up to 255, which keeps each sum within Div255's range. Covering 200 with 0
  // at a = 64 gives 200 * 191 = 38200, hence 150. The top byte of the result is 0.
  const unsigned inv = 255 - a;
  return Div255((d & 0xFF) * inv + cb * a) | Div255(((d >> 8) & 0xFF) * inv + cg * a) << 8 |
         Div255(((d >> 16) & 0xFF) * inv + cr * a) << 16;
}

// Blends a glyph's coverage in `colour` over what is there.
void DrawGlyph(Canvas& canvas, const gdi::Glyph& glyph, i64 x, i64 baseline, Pixel colour)
{
  if (glyph.width == 0 || glyph.rows == 0)
    return;
  // The glyph's top counts upwards from the baseline, so it is subtracted. The box goes to the
  // canvas in logical units, but spans come back in device units, hence the second pair of origins
  // for indexing the coverage.
  const i64 left = x + glyph.left, top = baseline - glyph.top;
  const i64 deviceLeft = left + canvas.OffsetX(), deviceTop = top + canvas.OffsetY();
  const unsigned cb = colour & 0xFF, cg = (colour >> 8) & 0xFF, cr = (colour >> 16) & 0xFF;
  gdi::Surface& surface = canvas.Target();
  const bool direct = surface.BitCount() == 32;
  Pixel row[256];
  canvas.ForEachSpan(Box{left, top, left + glyph.width, top + glyph.rows}, [&](int y, int l, int r) {
    const std::uint8_t* coverage =
        glyph.coverage.data() + static_cast<std::size_t>(y - deviceTop) * static_cast<std::size_t>(glyph.width);
    if (direct) {
      // 32-bit rows are blended where they lie.
      BYTE* p = surface.Row(y) + 4 * static_cast<std::size_t>(l);
      for (int px = l; px < r; ++px, p += 4) {
        const unsigned a = coverage[px - deviceLeft];
        if (a == 0)
          continue;
        // Copying through memcpy avoids reading a byte buffer through a Pixel pointer.
        Pixel d;
        std::memcpy(&d, p, 4);
        d = Blend(d, cb, cg, cr, a);
        std::memcpy(p, &d, 4);
      }
      return;
    }
    // Other layouts are decoded, blended and written back in pieces that fit the buffer: a span of
    // 600 pixels goes as 256, 256 and 88.
    for (int start = l; start < r; start += 256) {
      const int end = std::min(r, start + 256);
      gdi::ReadRun(surface, y, start, end, row);
      for (int px = start; px < end; ++px) {
        const unsigned a = coverage[px - deviceLeft];
        if (a != 0)
          row[px - start] = Blend(row[px - start], cb, cg, cr, a);
      }
      gdi::WriteRow(surface, y, start, end, row);
    }
  });
}

// Draws one line with its top-left at (x, y); OPAQUE fills its cell first.
void DrawLine(Canvas& canvas, const FontFace& face, const Line& line, i64 x, i64 y)
{
  const gdi::DeviceContextObject& state = canvas.State();
  const TEXTMETRIC& tm = face.Metrics();
  const Pixel colour = gdi::PixelFromColour(state.textColour);
  const i64 width = Width(face, line);
  // The fill must come before the glyphs, or it would cover them. It spans the advances only, so
  // parts of a glyph that overhang the cell get no background.
  if (state.backMode == OPAQUE)
    canvas.Fill(Box{x, y, x + width, y + tm.tmHeight}, gdi::PixelFromColour(state.backColour));
  const i64 baseline = y + tm.tmAscent;
  const Box bounds = canvas.LogicalBounds();
  i64 pen = x;
  for (const Character& c : line) {
    // The margin of one maximum character width on both sides allows for glyphs that reach outside
    // their advance. A skipped glyph still moves the pen, so later characters keep their place.
    const int advance = face.Advance(c.code);
    // Glyphs wholly outside the clip are not even looked up.
    if (pen + advance + tm.tmMaxCharWidth >= bounds.left && pen - tm.tmMaxCharWidth <= bounds.right)
      DrawGlyph(canvas, *face.GlyphFor(c.code), pen, baseline, colour);
    if (c.underlined)
      canvas.Fill(Box{pen, baseline + face.UnderlineTop(), pen + advance,
                      baseline + face.UnderlineTop() + face.UnderlineThickness()},
                  colour);
    pen += advance;
  }
  // The font's own underline is one bar from the start to the final pen position, whereas a prefix
  // underlines just its character's advance.
  if (face.Underline())
    canvas.Fill(Box{x, baseline + face.UnderlineTop(), pen, baseline + face.UnderlineTop() + face.UnderlineThickness()},
                colour);
  if (face.StrikeOut())
    canvas.Fill(Box{x, baseline + face.StrikeTop(), pen, baseline + face.StrikeTop() + face.StrikeThickness()}, colour);
}

// The characters of a DrawText text after prefix processing.
Line ApplyPrefixes(const std::vector<char32_t>& codes, UINT format)
{
  Line out;
  out.reserve(codes.size());
  const bool prefixes = (format & DT_NOPREFIX) == 0;
  const bool hide = (format & DT_HIDEPREFIX) != 0;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // "Save &As && Exit" becomes "Save As & Exit" with the A underlined: a doubled prefix yields
    // one plain ampersand. DT_HIDEPREFIX still removes the prefix but leaves out the underline.
    if (prefixes && codes[i] == U'&') {
      if (i + 1 == codes.size())
        break; // a lone prefix at the end marks nothing
      ++i;
      out.push_back(Character{codes[i], !hide && codes[i] != U'&'});
      continue;
    }
    out.push_back(Character{codes[i], false});
  }
  return out;
}

// Splits at line breaks (unless single-line) and wraps at spaces.
std::vector<Line> BreakLines(const Line& text, UINT format, const FontFace& face, i64 width)
{
  std::vector<Line> paragraphs;
  if (format & DT_SINGLELINE) {
    Line single;
    for (const Character& c : text)
      if (c.code != U'\r' && c.code != U'\n')
        single.push_back(c);
    paragraphs.push_back(std::move(single));
  } else {
    paragraphs.emplace_back();
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char32_t c = text[i].code;
      // The CR of a CR LF pair is dropped and the LF makes the break, so the pair counts once; a
      // CR or LF alone also breaks. "a", CR LF, CR LF, "b" gives three paragraphs, the middle one
      // empty.
      if (c == U'\r' && i + 1 < text.size() && text[i + 1].code == U'\n')
        continue;
      if (c == U'\n' || c == U'\r')
        paragraphs.emplace_back();
      else
        paragraphs.back().push_back(text[i]);
    }
  }
  if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE))
    return paragraphs;

  std::vector<Line> lines;
  for (const Line& paragraph : paragraphs) {
    std::size_t start = 0;
    const std::size_t n = paragraph.size();
    if (n == 0) {
      lines.emplace_back();
      continue;
    }
    while (start < n) {
      // Take words while they fit; a word wider than the line stands alone.
      std::size_t end = start, lastFit = start;
      i64 used = 0;
      while (end < n) {
        // A unit is the spaces before a word plus the word, so the spaces count towards the width
        // only if the word joins the line. With 10-pixel characters and width 60, "ab cd ef" takes
        // 20 + 30, then 30 more would make 80, so "ef" starts the next line.
        std::size_t wordEnd = end;
        while (wordEnd < n && paragraph[wordEnd].code == U' ')
          ++wordEnd;
        while (wordEnd < n && paragraph[wordEnd].code != U' ')
          ++wordEnd;
        const i64 add = Width(face, paragraph.data() + end, paragraph.data() + wordEnd);
        // Testing lastFit > start accepts the first word whatever its width, so each pass moves
        // forward even when the width is zero or negative.
        if (lastFit > start && used + add > width)
          break;
        used += add;
        end = wordEnd;
        lastFit = end;
      }
      lines.emplace_back(paragraph.begin() + static_cast<std::ptrdiff_t>(start),
                         paragraph.begin() + static_cast<std::ptrdiff_t>(lastFit));
      // Spaces at the break belong to no line.
      start = lastFit;
      while (start < n && paragraph[start].code == U' ')
        ++start;
    }
  }
  return lines;
}

// Shortens a line that does not fit and ends it with "...".
void Ellipsise(Line& line, const FontFace& face, i64 width)
{
  if (Width(face, line) <= width)
    return;
  const i64 dots = 3 * i64{face.Advance(U'.')};
  i64 used = 0;
  std::size_t keep = 0;
  while (keep < line.size()) {
    const i64 next = used + face.Advance(line[keep].code);
    // Room for the dots is reserved at each step: with 10-pixel characters and width 60, three
    // characters stay before them. If even the dots are too wide, nothing is kept and they alone
    // remain.
    if (next + dots > width)
      break;
    used = next;
    ++keep;
  }
  line.resize(keep);
  for (int i = 0; i < 3; ++i)
    line.push_back(Character{U'.', false});
}

} // namespace

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics)
{
  const gdi::DcSelection selection = gdi::CurrentSelection(dc);
  const auto face = FaceOf(selection);
  if (!face || !metrics)
    return FALSE;
  *metrics = face->Metrics();
  return TRUE;
}

BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int count, SIZE* size)
{
  const gdi::DcSelection selection = gdi::CurrentSelection(dc);
  const auto face = FaceOf(selection);
  // Null text is accepted with a count of 0, which measures as width 0 and the full font height.
  if (!face || !size || count < 0 || (!text && count > 0))
    return FALSE;
  try {
    i64 width = 0;
    for (char32_t c : Decode(text, static_cast<std::size_t>(count)))
      width += face->Advance(c);
    size->cx = static_cast<LONG>(std::min<i64>(width, std::numeric_limits<LONG>::max()));
    size->cy = face->Metrics().tmHeight;
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  return TRUE;
}

BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int count)
{
  Canvas canvas;
  if (count < 0 || (!text && count > 0))
    return FALSE;
  // A valid device context whose canvas does not open counts as success with nothing drawn; only
  // an unknown handle fails.
  if (!canvas.Open(dc))
    return gdi::Find<gdi::DeviceContextObject>(dc) ? TRUE : FALSE;
  const auto face = FaceOf(canvas.Selection());
  if (!face)
    return FALSE;
  try {
    Line line;
    for (char32_t c : Decode(text, static_cast<std::size_t>(count)))
      line.push_back(Character{c, false});
    DrawLine(canvas, *face, line, x, y);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  return TRUE;
}

int DrawText(HDC dc, LPCSTR text, int count, RECT* rect, UINT format)
{
  if (!rect || (!text && count != 0))
    return 0;
  // Any negative count means zero-terminated text; null text with such a count was turned away
  // above, so strlen has a string to read.
  const std::size_t size = count < 0 ? std::strlen(text) : static_cast<std::size_t>(count);
  Canvas canvas;
  const bool drawing = (format & DT_CALCRECT) == 0;
  if (drawing && !canvas.Open(dc))
    return 0;
  // Measuring opens no canvas and takes the font straight from the device context.
  const gdi::DcSelection selection = drawing ? canvas.Selection() : gdi::CurrentSelection(dc);
  const auto face = FaceOf(selection);
  if (!face)
    return 0;
  try {
    const i64 left = rect->left, top = rect->top, right = rect->right, bottom = rect->bottom;
    const i64 width = right - left;
    const i64 lineHeight = face->Metrics().tmHeight;
    // Prefixes go first, so that removed ampersands take no width when lines are wrapped.
    std::vector<Line> lines = BreakLines(ApplyPrefixes(Decode(text, size), format), format, *face, width);
    if (format & DT_END_ELLIPSIS) {
      for (Line& line : lines)
        Ellipsise(line, *face, width);
    }
    const i64 height = lineHeight * static_cast<i64>(lines.size());

    if (!drawing) {
      i64 widest = 0;
      for (const Line& line : lines)
        widest = std::max(widest, Width(*face, line));
      const bool wrapped = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
      // Wrapped text can only widen the rectangle; other text fits it exactly. With left 10, right
      // 110 and a widest line of 60, right stays 110 when wrapped and becomes 70 otherwise.
      const i64 newRight = wrapped ? std::max(right, left + widest) : left + widest;
      rect->right = static_cast<LONG>(std::min<i64>(newRight, std::numeric_limits<LONG>::max()));
      rect->bottom = static_cast<LONG>(std::min<i64>(top + height, std::numeric_limits<LONG>::max()));
      return static_cast<int>(std::min<i64>(height, std::numeric_limits<int>::max()));
    }

    i64 y = top;
    if (format & DT_SINGLELINE) {
      // Vertical alignment applies to single-line text alone, and centring wins over bottom. Text
      // taller than the rectangle starts above it: heights 20 and 30 give top - 5.
      if (format & DT_VCENTER)
        y = top + (bottom - top - lineHeight) / 2;
      else if (format & DT_BOTTOM)
        y = bottom - lineHeight;
    }
    if (!(format & DT_NOCLIP))
      canvas.Restrict(Box{left, top, right, bottom});
    // Read after Restrict, so that the line test below also skips lines outside the rectangle.
    const Box bounds = canvas.LogicalBounds();
    for (const Line& line : lines) {
      if (y + lineHeight > bounds.top && y < bounds.bottom) {
        const i64 w = Width(*face, line);
        const i64 x = (format & DT_CENTER) ? left + (width - w) / 2 : (format & DT_RIGHT) ? right - w : left;
        DrawLine(canvas, *face, line, x, y);
      }
      y += lineHeight;
    }
    // The height of all lines, including those skipped by the clip.
    return static_cast<int>(std::min<i64>(height, std::numeric_limits<int>::max()));
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
