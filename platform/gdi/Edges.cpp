/*
 * Draws 3-D borders, the faces and glyphs of frame controls, focus outlines and plain bitmaps into
 * a DC. Border lines eat into the box they are given: each one shrinks it on the sides drawn, so
 * the next line, the fill and the glyph all land inside. DrawFrameControl chooses the shape from
 * type and state, and scroll and caption buttons centre their glyph in the box that ButtonFace
 * returns. Borders and glyphs are painted through a Canvas opened on the DC, whereas the radio
 * button and DrawState use GDI objects, which must be deselected again before they are released.
 */
#include "platform/gdi/Edges.h"

#include "platform/gdi/Blits.h"
#include "platform/gdi/Canvas.h"
#include "platform/gdi/DcState.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Shapes.h"
#include "platform/gdi/SystemColours.h"

#include <algorithm>

using gdi::Box;
using gdi::Canvas;
using gdi::Pixel;

namespace {

using i64 = std::int64_t;

// Glyphs of frame controls stop growing here, so a control the size of the
// 32-bit range costs no more than a large one.
constexpr i64 kMaxGlyph = 2048;

Pixel Scheme(int index)
{
  return gdi::PixelFromColour(gdi::SchemeColour(index));
}

// One line of an edge on the sides asked for; the rectangle shrinks by one
// on each of them.
void EdgeLine(Canvas& canvas, Box& r, UINT sides, Pixel topLeft, Pixel bottomRight)
{
  if (r.Empty())
    return;
  // Right and bottom are drawn after left and top, so they own the corners they share: top-right
  // and bottom-left come out in the bottomRight colour.
  if (sides & BF_LEFT)
    canvas.Fill(Box{r.left, r.top, r.left + 1, r.bottom}, topLeft);
  if (sides & BF_TOP)
    canvas.Fill(Box{r.left, r.top, r.right, r.top + 1}, topLeft);
  if (sides & BF_RIGHT)
    canvas.Fill(Box{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
  if (sides & BF_BOTTOM)
    canvas.Fill(Box{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
  // The box shrinks only after all four lines, since each of them spans its full width or height.
  // Sides that were not asked for stay put.
  r.left += (sides & BF_LEFT) ? 1 : 0;
  r.top += (sides & BF_TOP) ? 1 : 0;
  r.right -= (sides & BF_RIGHT) ? 1 : 0;
  r.bottom -= (sides & BF_BOTTOM) ? 1 : 0;
}

// Changes `r` to the area inside the lines drawn, which is how the inner line ends up within the
// outer one. Where raised and sunken bits are both set for one line, raised wins.
void DrawEdgeOn(Canvas& canvas, Box& r, UINT edge, UINT flags)
{
  // Outer line.
  if (edge & BDR_RAISEDOUTER)
    EdgeLine(canvas, r, flags, Scheme(COLOR_3DLIGHT), Scheme(COLOR_3DDKSHADOW));
  else if (edge & BDR_SUNKENOUTER)
    EdgeLine(canvas, r, flags, Scheme(COLOR_BTNSHADOW), Scheme(COLOR_BTNHIGHLIGHT));
  // Inner line.
  if (edge & BDR_RAISEDINNER)
    EdgeLine(canvas, r, flags, Scheme(COLOR_BTNHIGHLIGHT), Scheme(COLOR_BTNSHADOW));
  else if (edge & BDR_SUNKENINNER)
    EdgeLine(canvas, r, flags, Scheme(COLOR_3DDKSHADOW), Scheme(COLOR_3DLIGHT));
  if ((flags & BF_MIDDLE) && !r.Empty())
    canvas.Fill(r, Scheme(COLOR_BTNFACE));
}

Box BoxOf(const RECT& r)
{
  // The coordinates widen to 64 bits, so widths and offsets computed from extreme rectangles do
  // not overflow.
  return Box{r.left, r.top, r.right, r.bottom};
}

// A picture from rows of text: '#' pixels take the colour, the rest stay.
void Stamp(Canvas& canvas, i64 x, i64 y, const char* const* rows, int count, Pixel colour)
{
  for (int j = 0; j < count; ++j)
    for (int i = 0; rows[j][i]; ++i)
      if (rows[j][i] == '#')
        canvas.Plot(x + i, y + j, colour);
}

// A filled triangle pointing `direction` (0 up, 1 down, 2 left, 3 right),
// centred in the box.
void Arrow(Canvas& canvas, const Box& r, int direction, Pixel colour)
{
  const i64 w = r.right - r.left, h = r.bottom - r.top;
  // About a quarter of the shorter side, at least 2. A 13 by 13 box gives (13 + 2) / 4 = 3 rows.
  const i64 depth = std::clamp<i64>((std::min(w, h) + 2) / 4, 2, kMaxGlyph); // rows of the triangle
  const i64 cx = r.left + w / 2, cy = r.top + h / 2;
  const bool vertical = direction < 2;
  const i64 start = vertical ? r.top + (h - depth) / 2 : r.left + (w - depth) / 2;
  for (i64 k = 0; k < depth; ++k) {
    // Up and left start at the tip, down and right at the base. Depth 3 pointing up gives
    // half-widths 0, 1, 2, so rows 1, 3 and 5 pixels wide; the odd widths keep the triangle
    // symmetric about its centre line.
    const i64 half = (direction == 0 || direction == 2) ? k : depth - 1 - k;
    if (vertical)
      canvas.Fill(Box{cx - half, start + k, cx + half + 1, start + k + 1}, colour);
    else
      canvas.Fill(Box{start + k, cy - half, start + k + 1, cy + half + 1}, colour);
  }
}

// The face every frame control stands on: raised, sunken when pushed, or flat.
Box ButtonFace(Canvas& canvas, Box r, UINT state)
{
  // Flat is tested first and so overrides pushed. The box returned is the area inside the border,
  // where callers place their glyph.
  if (state & DFCS_FLAT) {
    EdgeLine(canvas, r, BF_RECT, Scheme(COLOR_BTNSHADOW), Scheme(COLOR_BTNSHADOW));
  } else if (state & DFCS_PUSHED) {
    EdgeLine(canvas, r, BF_RECT, Scheme(COLOR_BTNSHADOW), Scheme(COLOR_BTNSHADOW));
    // A second ring in the face colour makes the pushed border two pixels thick like the raised
    // one, so the face keeps its size when the button goes down.
    EdgeLine(canvas, r, BF_RECT, Scheme(COLOR_BTNFACE), Scheme(COLOR_BTNFACE));
  } else {
    DrawEdgeOn(canvas, r, EDGE_RAISED, BF_RECT);
  }
  if (!r.Empty())
    canvas.Fill(r, Scheme(COLOR_BTNFACE));
  return r;
}

Pixel GlyphColour(UINT state)
{
  return Scheme(state & DFCS_INACTIVE ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
}

void SizeGrip(Canvas& canvas, const Box& r)
{
  canvas.Fill(r, Scheme(COLOR_BTNFACE));
  // Three diagonal ridges in the bottom-right corner, each a highlight line
  // above two shadow lines.
  const i64 size = std::min({r.right - r.left, r.bottom - r.top, kMaxGlyph});
  // Each ridge takes three diagonals and leaves the fourth bare, hence the step of 4. The count
  // follows the size: 16 pixels give ridges at 2, 6 and 10.
  for (i64 c0 = 2; c0 + 2 < size; c0 += 4) {
    for (i64 c = c0; c < c0 + 3; ++c) {
      const Pixel colour = Scheme(c == c0 ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
      // Walks the diagonal whose horizontal and vertical distances from the bottom-right corner
      // add up to c.
      for (i64 i = 0; i <= c; ++i)
        canvas.Plot(r.right - 1 - i, r.bottom - 1 - (c - i), colour);
    }
  }
}

void CaptionGlyph(Canvas& canvas, const Box& face, UINT kind, UINT state)
{
  const Pixel colour = GlyphColour(state);
  // A pushed button moves its glyph one pixel right and down.
  const i64 shift = (state & DFCS_PUSHED) ? 1 : 0;
  const i64 w = face.right - face.left, h = face.bottom - face.top;
  // Leaves about 3 pixels on each side: a shorter side of 15 gives a 9 pixel glyph. The floor of 4
  // applies even when the face is smaller than that.
  const i64 s = std::clamp<i64>(std::min(w, h) - 6, 4, kMaxGlyph); // glyph square
  const i64 x = face.left + (w - s) / 2 + shift, y = face.top + (h - s) / 2 + shift;
  switch (kind) {
  case DFCS_CAPTIONCLOSE:
    // Two strokes, each two pixels wide, cross row by row; with s = 9 the top row covers columns
    // 0, 1 and 7, 8 of the square.
    for (i64 i = 0; i < s; ++i) {
      canvas.Fill(Box{x + i, y + i, x + i + 2, y + i + 1}, colour);
      canvas.Fill(Box{x + s - 2 - i, y + i, x + s - i, y + i + 1}, colour);
    }
    break;
  case DFCS_CAPTIONMIN:
    canvas.Fill(Box{x, y + s - 2, x + s, y + s}, colour);
    break;
  case DFCS_CAPTIONMAX:
    // The top bar is two pixels thick like a title bar, the other three sides one.
    canvas.Fill(Box{x, y, x + s, y + 2}, colour);
    canvas.Fill(Box{x, y, x + 1, y + s}, colour);
    canvas.Fill(Box{x + s - 1, y, x + s, y + s}, colour);
    canvas.Fill(Box{x, y + s - 1, x + s, y + s}, colour);
    break;
  default: { // restore: two windows, the back one peeking out top-right
    // Each window is three quarters of the square: s = 9 gives q = 6, with the back window 3
    // pixels to the right and the front one 3 down.
    const i64 q = s * 3 / 4;
    const i64 bx = x + s - q, by = y;
    canvas.Fill(Box{bx, by, bx + q, by + 2}, colour);
    canvas.Fill(Box{bx + q - 1, by, bx + q, by + q}, colour);
    const i64 fx = x, fy = y + s - q;
    // Wipes the part of the back window that the front one hides, so it has to come between the
    // two outlines.
    canvas.Fill(Box{fx, fy, fx + q, fy + q}, Scheme(COLOR_BTNFACE));
    canvas.Fill(Box{fx, fy, fx + q, fy + 2}, colour);
    canvas.Fill(Box{fx, fy, fx + 1, fy + q}, colour);
    canvas.Fill(Box{fx + q - 1, fy, fx + q, fy + q}, colour);
    canvas.Fill(Box{fx, fy + q - 1, fx + q, fy + q}, colour);
    break;
  }
  }
}

const char* const kCheckMark[] = {
    "......#", ".....##", "#...###", "##.###.", "#####..", ".###...", "..#....",
};

void CheckBox(Canvas& canvas, Box r, UINT state)
{
  // A square box centred in the rectangle, 13 pixels where there is room.
  const i64 size = std::min<i64>(13, std::min(r.right - r.left, r.bottom - r.top));
  const i64 x = r.left + (r.right - r.left - size) / 2, y = r.top + (r.bottom - r.top - size) / 2;
  Box box{x, y, x + size, y + size};
  // A sunken 3-D box all but vanishes in the light scheme (its highlight side
  // is white on white), so the box gets one clear frame like the radio ring.
  const int frame = (state & DFCS_FLAT) ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW;
  // Shrinks `box` by the frame, so the fill and the mark below work on the inside: 13 pixels
  // become 11, and the 7 pixel mark starts 2 in from the frame.
  EdgeLine(canvas, box, BF_RECT, Scheme(frame), Scheme(frame));
  // Pushed and inactive boxes both get the grey interior, but only inactive greys the mark as
  // well.
  const bool dim = (state & (DFCS_PUSHED | DFCS_INACTIVE)) != 0;
  if (!box.Empty())
    canvas.Fill(box, Scheme(dim ? COLOR_BTNFACE : COLOR_WINDOW));
  if (state & DFCS_CHECKED)
    Stamp(canvas, box.left + (box.right - box.left - 7) / 2, box.top + (box.bottom - box.top - 7) / 2, kCheckMark, 7,
          Scheme(state & DFCS_INACTIVE ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
}

void RadioButton(HDC dc, Canvas& canvas, const Box& r, UINT state)
{
  const i64 size = std::min<i64>(12, std::min(r.right - r.left, r.bottom - r.top));
  const int x = static_cast<int>(r.left + (r.right - r.left - size) / 2);
  const int y = static_cast<int>(r.top + (r.bottom - r.top - size) / 2);
  const int s = static_cast<int>(size);
  const bool dim = (state & (DFCS_PUSHED | DFCS_INACTIVE)) != 0;
  HPEN ring = CreatePen(PS_SOLID, 1, gdi::SchemeColour((state & DFCS_FLAT) ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW));
  // The DC belongs to the caller, so its pen and brush are remembered here and put back at the
  // end.
  HGDIOBJ oldPen = SelectObject(dc, ring);
  // This brush is owned by the system and therefore not deleted below, unlike the pens and the
  // brush created here.
  HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(dim ? COLOR_BTNFACE : COLOR_WINDOW));
  Ellipse(dc, x, y, x + s, y + s);
  if (state & DFCS_CHECKED) {
    const COLORREF dot = gdi::SchemeColour(state & DFCS_INACTIVE ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    HPEN dotPen = CreatePen(PS_SOLID, 1, dot);
    HBRUSH dotBrush = CreateSolidBrush(dot);
    SelectObject(dc, dotPen);
    SelectObject(dc, dotBrush);
    // A third of the ring, at least 2, plus one where needed to match the ring's parity so that
    // the dot centres exactly. Size 12 gives 4; size 10 gives 3 + 1 = 4 with 3 pixels on each
    // side.
    const int d = std::max(2, s / 3) + ((s - std::max(2, s / 3)) % 2);
    Ellipse(dc, x + (s - d) / 2, y + (s - d) / 2, x + (s - d) / 2 + d, y + (s - d) / 2 + d);
    // The dot's pen and brush must be out of the DC before they are deleted.
    SelectObject(dc, ring);
    SelectObject(dc, oldBrush);
    DeleteObject(dotPen);
    DeleteObject(dotBrush);
  }
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(ring);
  (void)canvas;
}

} // namespace

BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags)
{
  Canvas canvas;
  if (!rect)
    return FALSE;
  // A DC that exists but offers nothing to draw on counts as success; only an unknown handle
  // fails.
  if (!canvas.Open(dc))
    return gdi::Find<gdi::DeviceContextObject>(dc) ? TRUE : FALSE;
  Box r = BoxOf(*rect);
  DrawEdgeOn(canvas, r, edge, flags);
  // `r` has already shrunk with each line, so the caller gets the area inside the border. A full
  // two-line edge turns 0, 0, 20, 20 into 2, 2, 18, 18.
  if (flags & BF_ADJUST)
    *rect = RECT{static_cast<LONG>(r.left), static_cast<LONG>(r.top), static_cast<LONG>(r.right),
                 static_cast<LONG>(r.bottom)};
  return TRUE;
}

BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state)
{
  Canvas canvas;
  if (!rect)
    return FALSE;
  if (!canvas.Open(dc))
    return gdi::Find<gdi::DeviceContextObject>(dc) ? TRUE : FALSE;
  const Box r = BoxOf(*rect);
  if (r.Empty())
    return TRUE;
  // The low byte says which control to draw; pushed, checked, inactive and flat are flags above
  // it.
  const UINT kind = state & 0xFF;
  switch (type) {
  case DFC_SCROLL: {
    // The grip paints its own background and has no button border, so it leaves before ButtonFace.
    if (kind == DFCS_SCROLLSIZEGRIP) {
      SizeGrip(canvas, r);
      break;
    }
    Box face = ButtonFace(canvas, r, state);
    // Moving the whole face shifts the arrow with it, matching what CaptionGlyph does with its own
    // offset.
    if (state & DFCS_PUSHED) {
      face.left += 1;
      face.top += 1;
      face.right += 1;
      face.bottom += 1;
    }
    // The low two bits of the scroll kinds follow Arrow's numbering of up, down, left and right; a
    // combo box button gets the down arrow.
    const int direction = kind == DFCS_SCROLLCOMBOBOX ? 1 : static_cast<int>(kind & 3);
    Arrow(canvas, face, direction, GlyphColour(state));
    break;
  }
  case DFC_CAPTION: {
    const Box face = ButtonFace(canvas, r, state);
    CaptionGlyph(canvas, face, kind, state);
    break;
  }
  case DFC_BUTTON:
    // The order matters: push is tested before radio, and a kind with neither bit is drawn as a
    // check box.
    if (kind & DFCS_BUTTONPUSH)
      ButtonFace(canvas, r, state);
    else if (kind & DFCS_BUTTONRADIO)
      RadioButton(dc, canvas, r, state);
    else
      CheckBox(canvas, r, state);
    break;
  default:
    return FALSE;
  }
  return TRUE;
}

BOOL DrawFocusRect(HDC dc, const RECT* rect)
{
  Canvas canvas;
  if (!rect)
    return FALSE;
  if (!canvas.Open(dc))
    return gdi::Find<gdi::DeviceContextObject>(dc) ? TRUE : FALSE;
  const i64 l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
  if (r <= l || b <= t)
    return TRUE;
  // Every outline pixel is visited once, so a second call undoes the first.
  auto flip = [&](i64 x, i64 y) {
    // Skips every other pixel for a dotted line. The pattern hangs on the coordinates alone, so a
    // repeated call with the same rectangle meets the same pixels.
    if (((x + y) & 1) != 0)
      return;
    Pixel p;
    // Pixels that cannot be read are left alone. Inverting the three colour bytes twice gives the
    // first colour back.
    if (canvas.Read(x, y, &p))
      canvas.Plot(x, y, ~p & 0x00FFFFFF);
  };
  const Box bounds = canvas.LogicalBounds();
  // Cuts the walk down to the drawable area, so an enormous rectangle costs no more than the
  // bitmap's own size.
  const i64 x0 = std::max(l, bounds.left - 1), x1 = std::min(r, bounds.right + 1);
  // The corners belong to the horizontal loop; starting one row in and ending one early keeps them
  // from being flipped twice, which would cancel them out.
  const i64 y0 = std::max(t + 1, bounds.top - 1), y1 = std::min(b - 1, bounds.bottom + 1);
  for (i64 x = x0; x < x1; ++x) {
    flip(x, t);
    // In a rectangle one pixel high the top and bottom rows are the same, and a second flip would
    // erase the line. The width test below does the same for a single column.
    if (b - 1 > t)
      flip(x, b - 1);
  }
  for (i64 y = y0; y < y1; ++y) {
    flip(l, y);
    if (r - 1 > l)
      flip(r - 1, y);
  }
  return TRUE;
}

BOOL DrawState(HDC dc, HBRUSH /*brush*/, DRAWSTATEPROC /*proc*/, LPARAM lData, WPARAM /*wData*/, int x, int y, int cx,
               int cy, UINT flags)
{
  // The low four bits of the flags hold the image type, and only bitmaps are drawn.
  if ((flags & 0xF) != DST_BITMAP)
    return FALSE;
  HBITMAP bitmap = reinterpret_cast<HBITMAP>(lData);
  BITMAP info{};
  if (GetObject(bitmap, sizeof info, &info) == 0)
    return FALSE;
  HDC source = CreateCompatibleDC(dc);
  if (!source)
    return FALSE;
  HGDIOBJ old = SelectObject(source, bitmap);
  BOOL done = FALSE;
  // A zero cx or cy means the bitmap's own width or height. The copy is not scaled: other values
  // only set how much is copied.
  if (old)
    done = BitBlt(dc, x, y, cx ? cx : info.bmWidth, cy ? cy : info.bmHeight, source, 0, 0, SRCCOPY);
  // The bitmap belongs to the caller, so it is taken out of the temporary DC before that is
  // deleted.
  if (old)
    SelectObject(source, old);
  DeleteDC(source);
  return done;
}
