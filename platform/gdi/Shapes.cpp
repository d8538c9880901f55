#include "platform/gdi/Shapes.h"

#include "platform/gdi/Canvas.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/ObjectTable.h"
#include "platform/gdi/SystemColours.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using gdi::Box;
using gdi::Canvas;
using gdi::Pixel;

namespace {

using i64 = std::int64_t;

// On and off lengths of the dash styles, starting with an on run.
struct DashPattern {
  int runs[6];
  int count;
  int length;
};

const DashPattern* PatternOf(int style)
{
  static const DashPattern dash{{18, 6}, 2, 24};
  static const DashPattern dot{{3, 3}, 2, 6};
  static const DashPattern dashDot{{9, 6, 3, 6}, 4, 24};
  static const DashPattern dashDotDot{{9, 3, 3, 3, 3, 3}, 6, 24};
  switch (style) {
  case PS_DASH:
    return &dash;
  case PS_DOT:
    return &dot;
  case PS_DASHDOT:
    return &dashDot;
  case PS_DASHDOTDOT:
    return &dashDotDot;
  default:
    return nullptr;
  }
}

bool PatternOn(const DashPattern& pattern, i64 position)
{
  int p = static_cast<int>(position % pattern.length);
  for (int i = 0; i < pattern.count; ++i) {
    if (p < pattern.runs[i])
      return i % 2 == 0;
    p -= pattern.runs[i];
  }
  return false;
}

// Draws lines with the DC's pen; `dashPosition` carries a dash pattern from
// one segment to the next.
class PenDrawer {
public:
  explicit PenDrawer(Canvas& canvas) : canvas_(canvas)
  {
    const gdi::PenObject& pen = *canvas.Selection().pen;
    // No surface is this wide; the bound keeps the arithmetic small.
    width_ = std::min(pen.width, 1 << 16);
    colour_ = gdi::PixelFromColour(pen.colour);
    pattern_ = width_ == 1 ? PatternOf(pen.style) : nullptr;
    opaqueGaps_ = canvas.State().backMode == OPAQUE;
    gap_ = gdi::PixelFromColour(canvas.State().backColour);
    bounds_ = canvas.LogicalBounds();
  }

  // The pixels of (x0, y0) .. (x1, y1), the end point left out.
  void Line(i64 x0, i64 y0, i64 x1, i64 y1)
  {
    const i64 dx = x1 - x0, dy = y1 - y0;
    const i64 adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const i64 n = std::max(adx, ady);
    if (n == 0)
      return;
    const bool xMajor = adx >= ady;
    const i64 sMajor = xMajor ? (dx < 0 ? -1 : 1) : (dy < 0 ? -1 : 1);
    const i64 sMinor = xMajor ? (dy < 0 ? -1 : 1) : (dx < 0 ? -1 : 1);
    const i64 major0 = xMajor ? x0 : y0, minor0 = xMajor ? y0 : x0;
    const i64 aMinor = xMajor ? ady : adx;
    const i64 lo = (xMajor ? bounds_.left : bounds_.top) - width_;
    const i64 hi = (xMajor ? bounds_.right : bounds_.bottom) + width_;
    // Only the steps whose major coordinate can be inside the clip: a line
    // across the whole 32-bit range costs no more than one across the DC.
    i64 first = 0, last = n;
    if (sMajor > 0) {
      first = std::max<i64>(first, lo - major0);
      last = std::min<i64>(last, hi - major0);
    } else {
      first = std::max<i64>(first, major0 - hi);
      last = std::min<i64>(last, major0 - lo);
    }
    const int before = (width_ - 1) - (width_ - 1) / 2; // the extra pixel goes left or up
    for (i64 i = first; i < last; ++i) {
      const i64 major = major0 + sMajor * i;
      const __int128 num = static_cast<__int128>(2) * i * aMinor + n;
      const i64 minor = minor0 + sMinor * static_cast<i64>(num / (2 * static_cast<__int128>(n)));
      Pixel pixel = colour_;
      if (pattern_ && !PatternOn(*pattern_, dashPosition_ + i)) {
        if (!opaqueGaps_)
          continue;
        pixel = gap_;
      }
      const i64 x = xMajor ? major : minor, y = xMajor ? minor : major;
      if (width_ == 1)
        canvas_.Plot(x, y, pixel);
      else if (xMajor)
        canvas_.Fill(Box{x, y - before, x + 1, y - before + width_}, pixel);
      else
        canvas_.Fill(Box{x - before, y, x - before + width_, y + 1}, pixel);
    }
    dashPosition_ += n;
  }

  // A frame of the pen's width around the inclusive box l..r x t..b, centred
  // on its edges.
  void Frame(i64 l, i64 t, i64 r, i64 b)
  {
    if (width_ == 1 && pattern_ && r - l >= 1 && b - t >= 1) {
      Line(l, t, r, t);
      Line(r, t, r, b);
      Line(r, b, l, b);
      Line(l, b, l, t);
      return;
    }
    const i64 before = (width_ - 1) - (width_ - 1) / 2, after = width_ - 1 - before;
    const i64 ol = l - before, ot = t - before, orr = r + after + 1, ob = b + after + 1;
    const i64 il = l + after + 1, it = t + after + 1, ir = r - before, ib = b - before;
    if (il >= ir || it >= ib) {
      canvas_.Fill(Box{ol, ot, orr, ob}, colour_);
      return;
    }
    canvas_.Fill(Box{ol, ot, orr, it}, colour_);
    canvas_.Fill(Box{ol, ib, orr, ob}, colour_);
    canvas_.Fill(Box{ol, it, il, ib}, colour_);
    canvas_.Fill(Box{ir, it, orr, ib}, colour_);
  }

  int Width() const { return width_; }
  Pixel Colour() const { return colour_; }

private:
  Canvas& canvas_;
  int width_ = 1;
  Pixel colour_ = 0;
  const DashPattern* pattern_ = nullptr;
  bool opaqueGaps_ = false;
  Pixel gap_ = 0;
  Box bounds_{};
  i64 dashPosition_ = 0;
};

// Left and right (inclusive) of row y of the ellipse filling the inclusive
// box l..r x t..b; false when the row holds none of it.
struct EllipseRows {
  i64 l, t, w, h; // w and h: inclusive widths

  bool Row(i64 y, i64* left, i64* right) const
  {
    if (y < t || y >= t + h)
      return false;
    // Doubled coordinates put the centre on a whole number for any size.
    const long double py = static_cast<long double>(2 * (y - t) - (h - 1));
    const long double W = static_cast<long double>(w), H = static_cast<long double>(h);
    const long double rest = 1.0L - (py * py) / (H * H);
    if (rest < 0)
      return false;
    i64 k = static_cast<i64>(std::floor(W * std::sqrt(rest)));
    if (w < (i64{1} << 31) && h < (i64{1} << 31)) {
      // Exact where the numbers allow: the largest k with k^2 H^2 <= W^2 (H^2 - py^2).
      using u128 = unsigned __int128;
      const i64 pyi = 2 * (y - t) - (h - 1);
      const u128 limit = static_cast<u128>(w) * static_cast<u128>(w) *
                         (static_cast<u128>(h) * static_cast<u128>(h) - static_cast<u128>(pyi * pyi));
      const u128 hh = static_cast<u128>(h) * static_cast<u128>(h);
      k = std::max<i64>(k, 0);
      while (k > 0 && static_cast<u128>(k) * static_cast<u128>(k) * hh > limit)
        --k;
      while (static_cast<u128>(k + 1) * static_cast<u128>(k + 1) * hh <= limit)
        ++k;
    }
    // px = 2 (x - l) - (w - 1) has the parity of w - 1.
    if (((k ^ (w - 1)) & 1) != 0)
      --k;
    if (k < 0)
      return false;
    *left = l + ((w - 1) - k) / 2;
    *right = l + ((w - 1) + k) / 2;
    return true;
  }
};

} // namespace

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour)
{
  Canvas canvas;
  Pixel old = 0;
  if (!canvas.Open(dc) || !canvas.Read(x, y, &old))
    return CLR_INVALID;
  canvas.Plot(x, y, gdi::PixelFromColour(colour));
  Pixel now = 0;
  canvas.Read(x, y, &now);
  return gdi::ColourFromPixel(now);
}

COLORREF GetPixel(HDC dc, int x, int y)
{
  Canvas canvas;
  Pixel pixel = 0;
  if (!canvas.Open(dc)) {
    // The screen DC reads the composed screen, though it draws nothing.
    auto state = gdi::Find<gdi::DeviceContextObject>(dc);
    if (!state || !state->fromGetDC || state->target)
      return CLR_INVALID;
    return gdi::ReadScreenPixel(x + state->viewportOrigin.x, y + state->viewportOrigin.y);
  }
  if (!canvas.Read(x, y, &pixel))
    return CLR_INVALID;
  return gdi::ColourFromPixel(pixel);
}

BOOL LineTo(HDC dc, int x, int y)
{
  Canvas canvas;
  if (!canvas.Open(dc)) {
    // A DC with nothing to draw into still moves its position.
    auto state = gdi::Find<gdi::DeviceContextObject>(dc);
    if (!state)
      return FALSE;
    state->position = POINT{x, y};
    return TRUE;
  }
  const POINT from = canvas.State().position;
  PenDrawer(canvas).Line(from.x, from.y, x, y);
  canvas.State().position = POINT{x, y};
  return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom)
{
  Canvas canvas;
  if (!canvas.Open(dc))
    return gdi::Find<gdi::DeviceContextObject>(dc) ? TRUE : FALSE;
  const i64 l = std::min(left, right), r = std::max(left, right);
  const i64 t = std::min(top, bottom), b = std::max(top, bottom);
  if (r - l < 1 || b - t < 1)
    return TRUE;
  const gdi::BrushObject& brush = *canvas.Selection().brush;
  if (!brush.hollow)
    canvas.Fill(Box{l, t, r, b}, gdi::PixelFromColour(brush.colour));
  PenDrawer(canvas).Frame(l, t, r - 1, b - 1);
  return TRUE;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom)
{
  Canvas canvas;
  if (!canvas.Open(dc))
    return gdi::Find<gdi::DeviceContextObject>(dc) ? TRUE : FALSE;
  const i64 l = std::min(left, right), r = std::max(left, right);
  const i64 t = std::min(top, bottom), b = std::max(top, bottom);
  if (r - l < 1 || b - t < 1)
    return TRUE;
  PenDrawer pen(canvas);
  const int width = pen.Width();
  const i64 before = (width - 1) - (width - 1) / 2, after = width - 1 - before;
  // The outline is the outer ellipse less the inner one, each row at most two
  // runs; the brush fills the inner one.
  const EllipseRows outer{l - before, t - before, (r - l) + width - 1, (b - t) + width - 1};
  const EllipseRows inner = width == 1
                                ? EllipseRows{l, t, r - l, b - t}
                                : EllipseRows{l + after + 1, t + after + 1, (r - l) - width - 1, (b - t) - width - 1};
  const gdi::BrushObject& brush = *canvas.Selection().brush;
  const Pixel fill = gdi::PixelFromColour(brush.colour);
  const Box bounds = canvas.LogicalBounds();
  const i64 y0 = std::max(outer.t, bounds.top), y1 = std::min(outer.t + outer.h, bounds.bottom);
  for (i64 y = y0; y < y1; ++y) {
    i64 ol, orr;
    if (!outer.Row(y, &ol, &orr))
      continue;
    // Pixels of the inside: for a one-pixel pen, those whose four neighbours
    // are all in the ellipse; for a wider one, the inner ellipse's.
    i64 il = 0, ir = -1;
    if (width == 1) {
      i64 al, ar, bl, br;
      if (outer.Row(y - 1, &al, &ar) && outer.Row(y + 1, &bl, &br)) {
        il = std::max({ol + 1, al, bl});
        ir = std::min({orr - 1, ar, br});
      }
    } else if (inner.w > 0 && inner.h > 0 && !inner.Row(y, &il, &ir)) {
      il = 0;
      ir = -1;
    }
    if (il <= ir) {
      if (!brush.hollow)
        canvas.FillSpan(y, il, ir + 1, fill);
      canvas.FillSpan(y, ol, il, pen.Colour());
      canvas.FillSpan(y, ir + 1, orr + 1, pen.Colour());
    } else {
      canvas.FillSpan(y, ol, orr + 1, pen.Colour());
    }
  }
  return TRUE;
}

namespace gdi {

bool BrushColour(HBRUSH brush, COLORREF* colour)
{
  const auto value = reinterpret_cast<std::uintptr_t>(brush);
  if (value >= 1 && value <= COLOR_INFOBK + 1) {
    *colour = SchemeColour(static_cast<int>(value - 1));
    return true;
  }
  std::shared_ptr<BrushObject> object = Find<BrushObject>(brush);
  if (!object || object->hollow)
    return false;
  *colour = object->colour;
  return true;
}

} // namespace gdi

int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
  COLORREF colour = 0;
  Canvas canvas;
  if (!rect || !canvas.Open(dc))
    return gdi::Find<gdi::DeviceContextObject>(dc) && rect ? 1 : 0;
  if (!gdi::BrushColour(brush, &colour))
    return gdi::Find<gdi::BrushObject>(brush) ? 1 : 0;
  canvas.Fill(Box{rect->left, rect->top, rect->right, rect->bottom}, gdi::PixelFromColour(colour));
  return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush)
{
  if (!rect)
    return 0;
  const RECT& r = *rect;
  const RECT sides[] = {{r.left, r.top, r.right, r.top + 1},
                        {r.left, r.bottom - 1, r.right, r.bottom},
                        {r.left, r.top, r.left + 1, r.bottom},
                        {r.right - 1, r.top, r.right, r.bottom}};
  int drawn = 1;
  for (const RECT& side : sides)
    drawn &= FillRect(dc, &side, brush);
  return drawn;
}
