/*
 * Paints backgrounds, borders, lines, pictures and icons through GDI. Gradients are solid bands;
 * textures are rendered as palette indices into the shared 8-bit canvas and then blitted, so a new
 * rendering replaces the last one. Pictures and icons go through ApplyEffects, which makes
 * recoloured 32-bit copies: an AND mask that clears the picture's place, and a picture that is
 * black where the target shows through and is then ORed in. A shadow comes before both and darkens
 * what the target already holds. The helper structs let go of their DCs at the end of a scope,
 * which is why many blits sit in blocks of their own.
 */
#include "ui/toolkit/HtmlPainter.h"

#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// A shadow's place beside a picture laid out at the edge of the coordinate
// range stays in range rather than wrapping round.
int Shifted(int position, int offset)
{
  return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{position} + offset, INT32_MIN, INT32_MAX));
}

// Noise in 0 .. 32767, the range the texture formulas are written for.
class Noise {
public:
  explicit Noise(std::uint32_t seed) : m_state(seed) {}
  int Next()
  {
    // One step of a linear congruential generator, wrapping at 32 bits; the low 16 bits are
    // dropped because they repeat after short cycles. Seed 1 gives 16838 first.
    m_state = m_state * 1103515245u + 12345u;
    return static_cast<int>((m_state >> 16) & 0x7FFF);
  }

private:
  std::uint32_t m_state;
};

constexpr int kMaxPenWidth = 4096;

int Channel(COLORREF color, int shift)
{
  return static_cast<int>((color >> shift) & 0xFF);
}

// A 32-bit top-down DIB section in a memory DC of its own, released with it.
struct Dib32 {
  Dib32(HDC like, int w, int h) : width(w), height(h)
  {
    // A refused size leaves bits null, so Ok() must be asked before the pixels or the DC are used.
    if (w < 1 || h < 1 || w > kMaxHtmlBitmapSide || h > kMaxHtmlBitmapSide)
      return;
    BITMAPINFO info = TopDown32BitInfo(w, h);
    void* pixels = nullptr;
    bitmap = CreateDIBSection(like, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!bitmap || !pixels) {
      if (bitmap)
        DeleteObject(bitmap);
      bitmap = nullptr;
      return;
    }
    bits = static_cast<std::uint32_t*>(pixels);
    dc = CreateCompatibleDC(like);
    old = SelectObject(dc, bitmap);
  }
  ~Dib32()
  {
    if (dc) {
      SelectObject(dc, old);
      DeleteDC(dc);
    }
    if (bitmap && !kept)
      DeleteObject(bitmap);
  }
  Dib32(const Dib32&) = delete;
  Dib32& operator=(const Dib32&) = delete;
  bool Ok() const { return bits != nullptr; }
  // Hands the bitmap to the caller; the DC lets go of it.
  HBITMAP Keep()
  {
    if (dc) {
      SelectObject(dc, old);
      DeleteDC(dc);
      dc = nullptr;
    }
    kept = true;
    return bitmap;
  }
  std::size_t Count() const { return static_cast<std::size_t>(width) * height; }

  int width;
  int height;
  HBITMAP bitmap = nullptr;
  std::uint32_t* bits = nullptr;
  HDC dc = nullptr;
  HGDIOBJ old = nullptr;
  bool kept = false;
};

// A memory DC holding someone else's bitmap for the length of a blit.
struct SelectedBitmap {
  // GDI lets a bitmap be selected into one DC at a time, so it must not sit in another DC while
  // this object lives.
  SelectedBitmap(HDC like, HBITMAP bitmap) : dc(CreateCompatibleDC(like)) { old = SelectObject(dc, bitmap); }
  ~SelectedBitmap()
  {
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  SelectedBitmap(const SelectedBitmap&) = delete;
  SelectedBitmap& operator=(const SelectedBitmap&) = delete;
  HDC dc;
  HGDIOBJ old = nullptr;
};

std::uint32_t PixelOf(COLORREF color)
{
  // Swaps red and blue: RGB(1, 2, 3) is the COLORREF 0x030201 and becomes the pixel 0x010203.
  return static_cast<std::uint32_t>(Channel(color, 0)) << 16 | static_cast<std::uint32_t>(Channel(color, 8)) << 8 |
         static_cast<std::uint32_t>(Channel(color, 16));
}

bool BitmapSize(HBITMAP bitmap, int* width, int* height)
{
  BITMAP info{};
  if (!bitmap || !GetObject(bitmap, sizeof(info), &info))
    return false;
  *width = info.bmWidth;
  *height = info.bmHeight;
  return true;
}

int PenStyle(int borderStyle)
{
  switch (borderStyle) {
  case 2:
    return PS_DASH;
  case 3:
    return PS_DOT;
  case 4:
    return PS_DASHDOT;
  case 5:
    return PS_DASHDOTDOT;
  default:
    // Style 6, the double line, is solid too; DrawBorder and DrawLine draw it twice.
    return PS_SOLID;
  }
}

// The bump curve of effects 11 to 14: t cubed, scaled back into a byte.
int Cube(int t)
{
  // Keeps the sign and is flat around 0: 64 gives 16, 128 gives 128, -127 gives -125.
  return ((t * t * t) / 128) / 128;
}

} // namespace

void HtmlPainter::FillBackground(HDC dc, int effect, const RECT& rect, COLORREF color, COLORREF middle, COLORREF end,
                                 int noiseAmplitude)
{
  if (effect == -1 || rect.right <= rect.left || rect.bottom <= rect.top)
    return;
  const LONG midX = rect.left + (rect.right - rect.left) / 2;
  const LONG midY = rect.top + (rect.bottom - rect.top) / 2;
  RECT first = rect;
  RECT second = rect;
  switch (effect) {
  case 1:
  case 2:
    DrawGradient(dc, rect, color, end, effect == 1);
    return;
  case 3:
  case 5:
    // The halves share midX, so they meet without a gap for odd widths too: 10 to 21 splits at 15.
    // Effect 3 runs to the end colour and back, effect 5 through the middle colour to the end
    // colour.
    first.right = second.left = midX;
    DrawGradient(dc, first, color, effect == 3 ? end : middle, true);
    DrawGradient(dc, second, effect == 3 ? end : middle, effect == 3 ? color : end, true);
    return;
  case 4:
  case 6:
    first.bottom = second.top = midY;
    DrawGradient(dc, first, color, effect == 4 ? end : middle, false);
    DrawGradient(dc, second, effect == 4 ? end : middle, effect == 4 ? color : end, false);
    return;
  default:
    break;
  }
  if (effect >= 7 && effect <= 15) {
    if (RenderTexture(rect.right - rect.left, rect.bottom - rect.top, effect, noiseAmplitude, color, middle, end))
      m_canvas.Blit(dc, rect.left, rect.top);
    return;
  }
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

void HtmlPainter::DrawGradient(HDC dc, const RECT& rect, COLORREF from, COLORREF to, bool horizontal)
{
  const std::int64_t edge = horizontal ? rect.left : rect.top;
  const std::int64_t size = horizontal ? std::int64_t{rect.right} - rect.left : std::int64_t{rect.bottom} - rect.top;
  if (size <= 0)
    return;
  for (int i = 0; i < 64; ++i) {
    // Both edges come from the same formula, so a band starts where the last one stopped. With a
    // size of 10 many bands are empty and skipped; band 6 runs from 60 / 64 = 0 to 70 / 64 = 1.
    // The 64-bit size keeps the product from overflowing.
    const LONG start = static_cast<LONG>(edge + (size * i) / 64);
    const LONG stop = static_cast<LONG>(edge + (size * (i + 1)) / 64);
    if (stop <= start)
      continue;
    auto mix = [&](int shift) {
      // The last band has weights 1 and 63, so a channel going from 0 to 255 ends at 255 * 63 / 64
      // = 251.
      return static_cast<BYTE>((Channel(from, shift) * (64 - i) + Channel(to, shift) * i) / 64);
    };
    RECT band = rect;
    if (horizontal) {
      band.left = start;
      band.right = stop;
    } else {
      band.top = start;
      band.bottom = stop;
    }
    HBRUSH brush = CreateSolidBrush(RGB(mix(0), mix(8), mix(16)));
    FillRect(dc, &band, brush);
    DeleteObject(brush);
  }
}

bool HtmlPainter::RenderTexture(int w, int h, int effect, int a, COLORREF color, COLORREF middle, COLORREF end)
{
  if (!m_canvas.Create(w, h, 8))
    return false;
  RGBQUAD* palette = m_canvas.Palette();
  // Index 0 is the end colour, 128 close to the middle one and 255 exactly the first colour. Entry
  // 128 is written by both loops and the second stands, with weights 127 and 1.
  for (int i = 0; i <= 128; ++i) {
    auto mix = [&](int shift) {
      return static_cast<BYTE>((Channel(end, shift) * (128 - i) + Channel(middle, shift) * i) / 128);
    };
    palette[i] = RGBQUAD{mix(16), mix(8), mix(0), 0};
  }
  for (int i = 128; i < 256; ++i) {
    auto mix = [&](int shift) {
      return static_cast<BYTE>((Channel(middle, shift) * (255 - i) + Channel(color, shift) * (i - 127)) / 128);
    };
    palette[i] = RGBQUAD{mix(16), mix(8), mix(0), 0};
  }

  Noise noise(m_noiseSeed);
  // The upper limit keeps a <= 255 - a, which the std::clamp of effect 13 needs.
  a = std::clamp(a, 0, 127);
  const int k = a == 0 ? 32767 : 32767 / (2 * a);
  // Noise around 0: with a = 10, k is 1638 and 32767 / 1638 is 20, so values run from -10 to 10.
  auto centred = [&] { return noise.Next() / k - a; };
  auto put = [&](int column, int row, int value) { m_canvas.Row(row)[column] = static_cast<std::uint8_t>(value); };

  switch (effect) {
  case 7:
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c)
        put(c, r, 128 + centred());
    break;
  case 8: {
    // Two ramps of n each share what the noise leaves over. With a = 20, n is 107 and the index
    // runs from 20 to below 235 before noise of up to 20 either way, so it stays within a byte.
    const int n = (255 - 2 * a) / 2;
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c)
        put(c, r, a + (r * n) / h + (n * (w - c)) / w + centred());
    break;
  }
  case 9:
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c)
        put(c, r, a + (r * (255 - 2 * a)) / h + centred());
    break;
  case 10:
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c)
        put(c, r, a + ((255 - 2 * a) * (w - c)) / w + centred());
    break;
  case 11:
  case 12:
  case 13:
    for (int r = 0; r < h; ++r) {
      const int ty = (255 * r) / h - 127;
      for (int c = 0; c < w; ++c) {
        const int tx = (255 * (w - c)) / w - 127;
        // Effect 13 adds two bumps and can leave the byte, so it is clamped with room for the
        // noise: with a = 20 and both cubes at -125, -250 * 108 / 128 + 128 is -82, which becomes
        // 20.
        int value;
        if (effect == 11)
          value = (Cube(ty) * (128 - a)) / 128 + 128;
        else if (effect == 12)
          value = (Cube(tx) * (128 - a)) / 128 + 128;
        else
          value = std::clamp(((Cube(tx) + Cube(ty)) * (128 - a)) / 128 + 128, a, 255 - a);
        put(c, r, value + centred());
      }
    }
    break;
  case 14: {
    for (int r = 0; r < h; ++r) {
      // The factor 2 * (64 - a) leaves room for noise added twice, here and in the last loop. With
      // a = 20 a cube of -125 gives -85 + 128 = 43, and two noise values of -20 leave 3.
      const int value = ((Cube((255 * r) / h - 127) * (64 - a) * 2) / 128) + 128;
      for (int c = 0; c < w; ++c)
        put(c, r, value + centred());
    }
    // The bevels need a few pixels of width and two rows of height: below
    // that their divisors are 0 and the pillow stays flat.
    const std::int64_t n = std::min(w / 6, 16);
    const std::int64_t q = (std::int64_t{h} * h) / 4;
    if (n > 0 && q > 0) {
      for (int r = 0; r < h; ++r) {
        const std::int64_t dr = r - h / 2;
        // o is the distance from the middle column at which the bevels start, and follows a
        // parabola over the rows. For w = 96 and h = 40, n is 16 and q is 400: o is 32 in row 20,
        // where the left bevel covers 16 columns, 36 in row 10, and 48 in row 0, where both
        // vanish.
        const std::int64_t o = (n * dr * dr) / q - n + w / 2;
        std::uint8_t* row = m_canvas.Row(r);
        for (int c = 0; c < w; ++c) {
          const std::int64_t x = c - w / 2;
          // The left index falls from 255 - a going inwards and the right one falls to about a at
          // the edge, so the two sides take opposite ends of the palette.
          if (o + x < 0)
            row[c] = static_cast<std::uint8_t>((255 - a) - (c * 128) / n);
          else if (x > o)
            row[c] = static_cast<std::uint8_t>(a + ((w - c) * 128) / n);
        }
      }
    }
    // This pass has to follow the bevels, which overwrite their pixels and would otherwise be left
    // without noise.
    for (int r = 0; r < h; ++r) {
      std::uint8_t* row = m_canvas.Row(r);
      for (int c = 0; c < w; ++c)
        row[c] = static_cast<std::uint8_t>(row[c] + centred());
    }
    break;
  }
  case 15: {
    // The last pass adds to what the canvas holds, so the ground must be 0 where no scratch runs.
    for (int r = 0; r < h; ++r)
      std::fill_n(m_canvas.Row(r), w, std::uint8_t{0});
    // The steps turn noise into positions: for w = 100 the step is 327 and x runs from 0 to 100. A
    // side above 32767 gives a step of 0, which cannot be a divisor.
    const int xStep = 32767 / w;
    const int yStep = 32767 / h;
    const int lStep = 32767 / std::min(w, h);
    // Scratches: skipped when a side is too long for the noise to reach.
    if (xStep > 0 && yStep > 0 && lStep > 0) {
      for (int i = 0; i < 200; ++i) {
        const int x = noise.Next() / xStep;
        const int y = noise.Next() / yStep;
        const int length = (noise.Next() / lStep) / 2;
        const int p = noise.Next() / 819;
        for (int j = 0; j < length; ++j) {
          // x can come out as w and y as h, hence the bounds tests before a write. The second
          // stroke starts at column w - x and runs the opposite way.
          if (x - j > 0 && y + j < h && x - j < w)
            put(x - j, h - 1 - (y + j), p);
          const int column = w - x + j;
          if (x + j < w && y - j > 0 && column < w && y - j < h)
            put(column, h - 1 - (y - j), p);
        }
      }
    }
    // Scratches of up to 40, noise of 0 to 2 * a and two ramps of n share the 255: with a = 20, n
    // is 87 and 40 + 40 + 87 + 87 = 254.
    const int n = (255 - 2 * a - 40) / 2;
    for (int r = 0; r < h; ++r) {
      std::uint8_t* row = m_canvas.Row(r);
      for (int c = 0; c < w; ++c)
        row[c] = static_cast<std::uint8_t>(row[c] + (r * n) / h + (n * w - c * n) / w + noise.Next() / k);
    }
    break;
  }
  default:
    for (int r = 0; r < h; ++r)
      std::fill_n(m_canvas.Row(r), w, std::uint8_t{255});
    break;
  }
  return true;
}

void HtmlPainter::DrawBorder(HDC dc, const RECT& rect, COLORREF light, COLORREF dark, int style, int width)
{
  if (style == 0 || width <= 0)
    return;
  width = std::min(width, kMaxPenWidth);
  HPEN lightPen = CreatePen(PenStyle(style), width, light);
  HPEN darkPen = dark != light ? CreatePen(PenStyle(style), width, dark) : lightPen;
  HGDIOBJ oldPen = SelectObject(dc, lightPen);
  const int passes = style == 6 ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    // GDI centres a pen on its path, so the path is inset by half the width. The second pass lies
    // 2 * width further in, leaving a gap of one width: width 3 gives insets 1 and 7.
    const std::int64_t b = width / 2 + std::int64_t{pass} * 2 * width;
    const int l = static_cast<int>(rect.left + b);
    const int t = static_cast<int>(rect.top + b);
    const int r = static_cast<int>(rect.right - b);
    const int bottom = static_cast<int>(rect.bottom - b);
    SelectObject(dc, lightPen);
    MoveToEx(dc, l, bottom, nullptr);
    LineTo(dc, l, t);
    LineTo(dc, r, t);
    SelectObject(dc, darkPen);
    MoveToEx(dc, r, t, nullptr);
    LineTo(dc, r, bottom);
    LineTo(dc, l, bottom);
  }
  SelectObject(dc, oldPen);
  // Equal colours share one pen, which must be deleted once.
  if (darkPen != lightPen)
    DeleteObject(darkPen);
  DeleteObject(lightPen);
}

void HtmlPainter::DrawLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF color, int style, int width)
{
  if (style == 0 || width <= 0)
    return;
  width = std::min(width, kMaxPenWidth);
  HPEN pen = CreatePen(PenStyle(style), width, color);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  if (style == 6) {
    // The second line of a double rule lies below, or right of an upright one.
    const int step = 2 * width;
    const bool upright = x1 == x2 && y1 != y2;
    MoveToEx(dc, upright ? x1 + step : x1, upright ? y1 : y1 + step, nullptr);
    LineTo(dc, upright ? x2 + step : x2, upright ? y2 : y2 + step);
  }
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

HBITMAP HtmlPainter::ApplyEffects(HBITMAP bitmap, int width, int height, int flags, bool mask, COLORREF maskColor,
                                  COLORREF fillColor)
{
  HDC screen = CreateCompatibleDC(nullptr);
  Dib32 out(screen, width, height);
  if (!out.Ok()) {
    DeleteDC(screen);
    return nullptr;
  }
  {
    SelectedBitmap source(screen, bitmap);
    BitBlt(out.dc, 0, 0, width, height, source.dc, 0, 0, SRCCOPY);
  }
  DeleteDC(screen);
  // Compared as colours: the COLORREF keeps red in its low byte, the pixel blue.
  const std::uint32_t maskPixel = PixelOf(maskColor);
  const std::uint32_t fillPixel = PixelOf(fillColor);
  std::uint32_t* pixel = out.bits;
  for (std::size_t i = 0, n = out.Count(); i < n; ++i, ++pixel) {
    std::uint32_t value = *pixel & 0xFFFFFF;
    // Masked pixels become black and skip the colour effects but not the inversion, which turns
    // them white.
    if (mask && value == maskPixel) {
      value = 0;
    } else {
      int b = static_cast<int>(value & 0xFF);
      int g = static_cast<int>((value >> 8) & 0xFF);
      int r = static_cast<int>((value >> 16) & 0xFF);
      // The effects build on each other in this order: 200 darkened is 150, and that lightened is
      // 187. The grey weights add up to 1000, so a neutral pixel keeps its value.
      if (flags & kHtmlEffectGrey)
        r = g = b = (299 * r + 587 * g + 114 * b) / 1000;
      if (flags & kHtmlEffectDarker) {
        r = r * 3 / 4;
        g = g * 3 / 4;
        b = b * 3 / 4;
      }
      if (flags & kHtmlEffectLighter) {
        r = std::min(255, r * 5 / 4);
        g = std::min(255, g * 5 / 4);
        b = std::min(255, b * 5 / 4);
      }
      value = static_cast<std::uint32_t>(r << 16 | g << 8 | b);
      if (flags & kHtmlEffectFill)
        value = fillPixel;
    }
    if (flags & kHtmlEffectInvert)
      value = ~value & 0xFFFFFF;
    *pixel = value;
  }
  return out.Keep();
}

// Scales the target's pixels by a factor taken from the silhouette: white leaves them alone,
// darker values shade them. A hard shadow takes the same path as a soft one, with a 1 x 1 window.
void HtmlPainter::DrawShadow(HDC dc, int x, int y, int width, int height, HBITMAP silhouette, bool soft,
                             int blurWidth, int blurHeight)
{
  Dib32 shape(dc, width, height);
  Dib32 area(dc, width, height);
  if (!shape.Ok() || !area.Ok())
    return;
  blurWidth = std::clamp(blurWidth, 1, kMaxHtmlBitmapSide);
  blurHeight = std::clamp(blurHeight, 1, kMaxHtmlBitmapSide);
  if (soft) {
    // An even size is raised by one, 4 to 5, so that the window is centred on its pixel.
    blurWidth += blurWidth % 2 == 0;
    blurHeight += blurHeight % 2 == 0;
    std::fill_n(shape.bits, shape.Count(), 0xFFFFFFu);
    int silhouetteWidth = 0;
    int silhouetteHeight = 0;
    // A picture no larger than the blur window casts no shape.
    if (width > blurWidth && height > blurHeight && BitmapSize(silhouette, &silhouetteWidth, &silhouetteHeight)) {
      // The shape is shrunk by the blur size and surrounded by white, giving the blur room to fade
      // out inside the rectangle: width 100 and blur 9 put 91 columns from column 4 on.
      SelectedBitmap source(dc, silhouette);
      StretchBlt(shape.dc, blurWidth / 2, blurHeight / 2, width - blurWidth, height - blurHeight, source.dc, 0, 0,
                 silhouetteWidth, silhouetteHeight, SRCCOPY);
    }
  } else {
    blurWidth = blurHeight = 1;
    SelectedBitmap source(dc, silhouette);
    BitBlt(shape.dc, 0, 0, width, height, source.dc, 0, 0, SRCCOPY);
  }
  BitBlt(area.dc, 0, 0, width, height, dc, x, y, SRCCOPY);

  // Window sums of the shape's low byte, outside positions counting 255:
  // first along the rows, then down the columns.
  const int rx = blurWidth / 2;
  const int ry = blurHeight / 2;
  std::vector<int> across(shape.Count());
  for (int row = 0; row < height; ++row) {
    const std::uint32_t* line = shape.bits + static_cast<std::size_t>(row) * width;
    auto at = [&](int column) { return column < 0 || column >= width ? 255 : static_cast<int>(line[column] & 0xFF); };
    int sum = 0;
    // The sum for column 0; after that a step adds the column entering the window and takes off
    // the one leaving, so the cost per pixel does not grow with the blur size.
    for (int c = -rx; c <= rx; ++c)
      sum += at(c);
    for (int column = 0; column < width; ++column) {
      across[static_cast<std::size_t>(row) * width + column] = sum;
      sum += at(column + rx + 1) - at(column - rx);
    }
  }
  const std::int64_t full = std::int64_t{255} * blurWidth * blurHeight;
  for (int column = 0; column < width; ++column) {
    auto at = [&](int row) {
      return row < 0 || row >= height ? 255 * blurWidth : across[static_cast<std::size_t>(row) * width + column];
    };
    std::int64_t sum = 0;
    for (int r = -ry; r <= ry; ++r)
      sum += at(r);
    for (int row = 0; row < height; ++row) {
      // f = sum / full; a channel becomes channel x f truncated. One below the
      // exact product keeps the value the shadow has always had where f times
      // 255 is whole (white under grey 128 gives 127).
      if (sum < full) {
        // Pixels under an all-white window are skipped, since the rounding below would take one
        // off: 255 would become 254.
        std::uint32_t& pixel = area.bits[static_cast<std::size_t>(row) * width + column];
        auto shade = [&](int shift) {
          const std::int64_t channel = (pixel >> shift) & 0xFF;
          const std::int64_t product = channel * sum;
          return static_cast<std::uint32_t>(product == 0 ? 0 : (product - 1) / full) << shift;
        };
        pixel = shade(0) | shade(8) | shade(16);
      }
      sum += at(row + ry + 1) - at(row - ry);
    }
  }
  BitBlt(dc, x, y, width, height, area.dc, 0, 0, SRCCOPY);
}

void HtmlPainter::DrawBitmap(HDC dc, int x, int y, int width, int height, HBITMAP bitmap, bool mask,
                             COLORREF maskColor, int effects, bool shadowBox, int dx, int dy, int blurWidth,
                             int blurHeight, COLORREF shadowGrey)
{
  int naturalWidth = 0;
  int naturalHeight = 0;
  if (!BitmapSize(bitmap, &naturalWidth, &naturalHeight))
    return;
  Dib32 sized(dc, width, height);
  if (!sized.Ok())
    return;
  {
    SelectedBitmap source(dc, bitmap);
    if (naturalWidth == width && naturalHeight == height)
      BitBlt(sized.dc, 0, 0, width, height, source.dc, 0, 0, SRCCOPY);
    else
      StretchBlt(sized.dc, 0, 0, width, height, source.dc, 0, 0, naturalWidth, naturalHeight, SRCCOPY);
  }
  // Keep() takes the scaled copy out of its DC, so that ApplyEffects can select it into another.
  HBITMAP copy = sized.Keep();
  // An unmasked pixel is filled with white and inverted to black; a masked one goes from 0 to
  // white. ANDing this clears the picture's place and keeps the target elsewhere.
  HBITMAP andMask = ApplyEffects(copy, width, height, kHtmlEffectInvert | kHtmlEffectFill, mask, maskColor,
                                 RGB(255, 255, 255));
  HBITMAP picture = ApplyEffects(copy, width, height, effects, mask, maskColor, 0);
  if (andMask && picture) {
    int px = x;
    int py = y;
    // With a shadow flag the shadow is offset and the picture stays at x, y; without one the
    // offset moves the picture itself. The shadow comes first so that the picture covers it.
    if (shadowBox) {
      if (effects & kHtmlEffectShadows) {
        // The fill is the complement of shadowGrey because the inversion comes last: 0x808080 is
        // passed as 0x7F7F7F and comes out as 0x808080, with white around it.
        HBITMAP silhouette =
            ApplyEffects(copy, width, height, kHtmlEffectInvert | kHtmlEffectFill, mask, maskColor, ~shadowGrey & 0xFFFFFF);
        if (silhouette) {
          DrawShadow(dc, Shifted(x, dx), Shifted(y, dy), width, height, silhouette, (effects & kHtmlEffectSoftShadow) != 0, blurWidth,
                     blurHeight);
          DeleteObject(silhouette);
        }
      } else {
        px = Shifted(px, dx);
        py = Shifted(py, dy);
      }
    }
    SelectedBitmap maskDc(dc, andMask);
    BitBlt(dc, px, py, width, height, maskDc.dc, 0, 0, SRCAND);
    SelectedBitmap pictureDc(dc, picture);
    BitBlt(dc, px, py, width, height, pictureDc.dc, 0, 0, SRCPAINT);
  }
  if (andMask)
    DeleteObject(andMask);
  if (picture)
    DeleteObject(picture);
  DeleteObject(copy);
}

void HtmlPainter::DrawIcon(HDC dc, int x, int y, int width, int height, HICON icon, int effects, bool shadowBox,
                           int dx, int dy, int blurWidth, int blurHeight, COLORREF shadowGrey)
{
  if (width < 1 || height < 1 || width > kMaxHtmlBitmapSide || height > kMaxHtmlBitmapSide)
    return;
  ICONINFO info{};
  // GetIconInfo makes new bitmaps that belong to the caller; the two calls at the end delete them.
  if (!icon || !GetIconInfo(icon, &info))
    return;
  int naturalWidth = 0;
  int naturalHeight = 0;
  // A monochrome icon has no colour bitmap: the size stays 0 x 0, stretched() gives null and
  // nothing is painted.
  BitmapSize(info.hbmColor, &naturalWidth, &naturalHeight);
  HBITMAP colour = info.hbmColor;
  HBITMAP iconMask = info.hbmMask;
  // Sizes other than the natural one stretch both bitmaps to the drawn size.
  auto stretched = [&](HBITMAP from) -> HBITMAP {
    int fw = 0;
    int fh = 0;
    if (!BitmapSize(from, &fw, &fh))
      return nullptr;
    Dib32 to(dc, width, height);
    if (!to.Ok())
      return nullptr;
    SelectedBitmap source(dc, from);
    StretchBlt(to.dc, 0, 0, width, height, source.dc, 0, 0, fw, fh, SRCCOPY);
    return to.Keep();
  };
  if (naturalWidth != width || naturalHeight != height) {
    colour = stretched(info.hbmColor);
    iconMask = stretched(info.hbmMask);
  }
  if (colour && iconMask) {
    // Black counts as the mask colour, so it stays 0 through the colour effects and ORing it
    // changes nothing.
    HBITMAP picture = ApplyEffects(colour, width, height, effects, true, RGB(0, 0, 0), 0);
    HBITMAP maskCopy = ApplyEffects(iconMask, width, height, 0, false, 0, 0);
    if (picture && maskCopy) {
      int px = x;
      int py = y;
      if (shadowBox) {
        if (effects & kHtmlEffectShadows) {
          // White is the masked colour here, because in an icon's mask it marks the places outside
          // the shape.
          HBITMAP silhouette = ApplyEffects(iconMask, width, height, kHtmlEffectInvert | kHtmlEffectFill, true,
                                            RGB(255, 255, 255), ~shadowGrey & 0xFFFFFF);
          if (silhouette) {
            DrawShadow(dc, Shifted(x, dx), Shifted(y, dy), width, height, silhouette, (effects & kHtmlEffectSoftShadow) != 0,
                       blurWidth, blurHeight);
            DeleteObject(silhouette);
          }
        } else {
          px = Shifted(px, dx);
          py = Shifted(py, dy);
        }
      }
      const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
      SelectedBitmap maskDc(dc, maskCopy);
      BitBlt(dc, px, py, width, height, maskDc.dc, 0, 0, SRCAND);
      SelectedBitmap pictureDc(dc, picture);
      BitBlt(dc, px, py, width, height, pictureDc.dc, 0, 0, SRCPAINT);
      SetTextColor(dc, oldText);
    }
    if (picture)
      DeleteObject(picture);
    if (maskCopy)
      DeleteObject(maskCopy);
  }
  // At the natural size these are the icon's own bitmaps, deleted just below; the test avoids
  // deleting them twice.
  if (colour && colour != info.hbmColor)
    DeleteObject(colour);
  if (iconMask && iconMask != info.hbmMask)
    DeleteObject(iconMask);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
}

void HtmlPainter::TileBitmap(HDC dc, int x, int y, int width, int height, HDC source, int bitmapWidth,
                             int bitmapHeight)
{
  if (bitmapWidth <= 0 || bitmapHeight <= 0 || width <= 0 || height <= 0)
    return;
  // Tiles are cut at the right and bottom edges: width 100 with a bitmap 30 wide puts columns at
  // 0, 30, 60 and 90, the last one 10 wide. The 64-bit counters can pass the largest int without
  // wrapping.
  for (std::int64_t left = 0; left < width; left += bitmapWidth)
    for (std::int64_t top = 0; top < height; top += bitmapHeight)
      BitBlt(dc, static_cast<int>(x + left), static_cast<int>(y + top),
             static_cast<int>(std::min<std::int64_t>(bitmapWidth, width - left)),
             static_cast<int>(std::min<std::int64_t>(bitmapHeight, height - top)), source, 0, 0, SRCCOPY);
}
