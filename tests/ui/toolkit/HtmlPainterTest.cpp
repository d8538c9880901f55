// Backgrounds, borders, image effects and shadows.
#include "platform/gdi/Gdi.h"
#include "ui/toolkit/HtmlPainter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

// A 32-bit memory DC over a white bitmap.
struct Surface {
  // The bitmap goes into the DC before Fill runs, because Fill paints whatever the DC holds. Fill
  // uses neither width nor height, so these may be set last.
  Surface(int w, int h)
  {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, w, h);
    old = SelectObject(dc, bitmap);
    Fill(RGB(255, 255, 255));
    width = w;
    height = h;
  }
  ~Surface()
  {
    // A bitmap cannot be deleted while a DC holds it, so the DC's first bitmap goes back in before
    // the two deletes.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  void Fill(COLORREF color)
  {
    // GDI clips the fill to the bitmap, so one rectangle larger than the test surfaces serves them
    // all.
    RECT all{0, 0, 4096, 4096};
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
  int width = 0;
  int height = 0;
};

// A bitmap of the given colours, row by row.
HBITMAP MakeBitmap(int w, int h, const COLORREF* colours)
{
  // The colour array must hold w * h entries; pixel (x, y) is read from index y * w + x.
  Surface s(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      SetPixel(s.dc, x, y, colours[y * w + x]);
  // Takes the bitmap out of the DC so that the caller can select it elsewhere; the caller must
  // delete it. A 1 x 1 bitmap takes its place, which leaves the destructor something valid to
  // restore from and delete.
  SelectObject(s.dc, s.old);
  HBITMAP result = s.bitmap;
  s.bitmap = CreateCompatibleBitmap(s.dc, 1, 1);
  s.old = SelectObject(s.dc, s.bitmap);
  return result;
}

TEST(HtmlPainter, GradientsRunInSixtyFourBands)
{
  HtmlPainter painter;
  Surface s(4, 64);
  // Band i of 64 has the colour (first * (64 - i) + last * i) / 64, and here each band is one row
  // high. Row 1 gives 255 / 64 = 3 and row 63 gives 63 * 255 / 64 = 251, so the last colour itself
  // is not reached.
  painter.FillBackground(s.dc, 2, RECT{0, 0, 4, 64}, RGB(0, 0, 0), 0, RGB(255, 255, 255), 5);
  EXPECT_EQ(s.At(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(s.At(3, 1), RGB(3, 3, 3));
  EXPECT_EQ(s.At(0, 63), RGB(251, 251, 251));

  // Over one pixel only the last band is not empty.
  Surface one(1, 1);
  painter.DrawGradient(one.dc, RECT{0, 0, 1, 1}, RGB(64, 0, 128), RGB(0, 128, 255), true);
  // This is band 63 of the same formula, worked out as RGB(1, 126, 253). Every channel differs, so
  // swapped channels would show.
  EXPECT_EQ(one.At(0, 0), RGB(64 / 64, (63 * 128) / 64, (128 + 63 * 255) / 64));

  // A centre gradient comes back to its first colour at the far edge.
  Surface wide(128, 2);
  // Each half has its own 64 bands, one column wide here. Column 64 is band 0 of the second half
  // and so is pure blue; column 127 is its band 63, which stops one step short of red at RGB(196,
  // 0, 3).
  painter.FillBackground(wide.dc, 3, RECT{0, 0, 128, 2}, RGB(200, 0, 0), 0, RGB(0, 0, 200), 5);
  EXPECT_EQ(wide.At(0, 0), RGB(200, 0, 0));
  EXPECT_EQ(wide.At(64, 1), RGB(0, 0, 200));
  EXPECT_EQ(wide.At(127, 0), RGB((0 + 200 * 63) / 64, 0, (200 + 0) / 64));

  // Nothing for no effect or an empty rectangle.
  Surface blank(8, 8);
  // The rectangle is as wide as 4 - 4 = 0, so even effects that do paint must leave the surface
  // alone. The call after the loop turns this round: a full rectangle with effect -1.
  for (int effect : {-1, 0, 2, 7, 14, 15})
    painter.FillBackground(blank.dc, effect, RECT{4, 4, 4, 8}, RGB(1, 2, 3), 0, 0, 5);
  painter.FillBackground(blank.dc, -1, RECT{0, 0, 8, 8}, RGB(1, 2, 3), 0, 0, 5);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(blank.At(x, y), RGB(255, 255, 255));
}

// Distance on a ring of 256 values, because noise can carry a byte past either end. For 2 and 254
// the masked difference is 4 and the result min(4, 252) = 4, not 252.
int Distance(int a, int b)
{
  const int d = std::abs((a - b) & 0xFF);
  return std::min(d, 256 - d);
}

TEST(HtmlPainter, TexturesFollowTheirFormulasWithinTheNoise)
{
  HtmlPainter painter;
  // The formulas below carry literals that fit this value: 245 is 255 - 2 * 5, 122 is half of
  // that, and 123 is 128 - 5. Changing it alone would put the expected values off.
  const int a = 5;
  const int w = 60;
  const int h = 40;
  // The two divisions cut off separately, and the expected values depend on that. Inputs from -127
  // to 128 give -125 to 128, with a flat stretch around 0: 40 gives only 3.
  auto cube = [](int t) { return ((t * t * t) / 128) / 128; };
  struct Case {
    int effect;
    int tolerance;
  };
  for (const Case c : {Case{7, 5}, Case{8, 5}, Case{9, 5}, Case{10, 5}, Case{11, 5}, Case{12, 5}, Case{13, 5},
                       Case{14, 10}}) {
    ASSERT_TRUE(painter.RenderTexture(w, h, c.effect, a, 0, 0, 0));
    // The canvas belongs to the painter and is drawn over by the next render. Its bytes are
    // palette indexes, so the shapes can be checked without any colours.
    PackedDib& dib = painter.Canvas();
    int spread = 0;
    for (int r = 0; r < h; ++r) {
      for (int k = 0; k < w; ++k) {
        // Runs from -127 in row 0 to 121 in row 39. The horizontal counterpart counts from the
        // right, from 128 in column 0 down to -123 in column 59.
        const int ty = (255 * r) / h - 127;
        const int tx = (255 * (w - k)) / w - 127;
        int expected = 0;
        switch (c.effect) {
        case 7:
          expected = 128;
          break;
        case 8:
          expected = a + (r * 122) / h + (122 * (w - k)) / w;
          break;
        case 9:
          expected = a + (r * 245) / h;
          break;
        case 10:
          expected = a + (245 * (w - k)) / w;
          break;
        case 11:
          expected = (cube(ty) * 123) / 128 + 128;
          break;
        case 12:
          expected = (cube(tx) * 123) / 128 + 128;
          break;
        case 13:
          // The sum of two cubes can leave the byte range, hence the clamp. Row 39, column 0 gives
          // ((128 + 108) * 123) / 128 + 128 = 354, which becomes 250; the opposite corner falls
          // below 0 and becomes 5.
          expected = std::clamp(((cube(tx) + cube(ty)) * 123) / 128 + 128, a, 255 - a);
          break;
        case 14: {
          expected = ((cube(ty) * 59 * 2) / 128) + 128;
          // Here n is 10, the most by which the two side edges bow inwards, and also the divisor
          // of the side ramps.
          const int n = std::min(w / 6, 16);
          const int q = (h * h) / 4;
          // Half the width of the middle part in this row, following a parabola: 30 in row 0,
          // where no sides show, and 20 in row 20, where columns 0 to 9 and 51 to 59 belong to the
          // sides.
          const int o = (n * (r - h / 2) * (r - h / 2)) / q - n + w / 2;
          if (o + (k - w / 2) < 0)
            expected = (255 - a) - (k * 128) / n;
          else if (k - w / 2 > o)
            expected = a + ((w - k) * 128) / n;
          break;
        }
        }
        const int d = Distance(dib.Row(r)[k], expected);
        ASSERT_LE(d, c.tolerance) << "effect " << c.effect << " at " << k << ", " << r;
        spread = std::max(spread, d);
      }
    }
    // Without this check a painter that ignored the noise amount would pass, since an exact match
    // is within every tolerance.
    EXPECT_GT(spread, 0) << "effect " << c.effect << " has no noise";
  }

  // The same seed paints the same picture.
  ASSERT_TRUE(painter.RenderTexture(w, h, 15, a, 0, 0, 0));
  // Copied because the second render writes into the same canvas. Effect 15 has no formula in the
  // switch above, so only its repeatability is checked.
  std::vector<std::uint8_t> first(painter.Canvas().Bits(), painter.Canvas().Bits() + painter.Canvas().Stride() * h);
  ASSERT_TRUE(painter.RenderTexture(w, h, 15, a, 0, 0, 0));
  EXPECT_TRUE(std::equal(first.begin(), first.end(), painter.Canvas().Bits()));

  // Sizes whose divisors are 0 (effect 14 below 6 pixels of width or 2 of
  // height) or that hand effect 15 columns up to the edge stay inside.
  for (int effect = 7; effect <= 15; ++effect)
    for (auto [sw, sh] : {std::pair{5, 1}, std::pair{1, 5}, std::pair{1, 1}, std::pair{3, 3}})
      EXPECT_TRUE(painter.RenderTexture(sw, sh, effect, a, 0, 0, 0));
  EXPECT_FALSE(painter.RenderTexture(4097, 1, 9, a, 0, 0, 0));
}

TEST(HtmlPainter, TexturePaletteRunsFromEndOverMiddleToColour)
{
  HtmlPainter painter;
  Surface s(16, 16);
  painter.FillBackground(s.dc, 9, RECT{0, 0, 16, 16}, RGB(255, 255, 255), RGB(128, 128, 128), RGB(0, 0, 0), 5);
  RGBQUAD* palette = painter.Canvas().Palette();
  EXPECT_EQ(palette[0].rgbRed, 0);
  EXPECT_EQ(palette[128].rgbRed, 128);
  EXPECT_EQ(palette[255].rgbBlue, 255);
  // Almost white at the top, almost black at the bottom.
  EXPECT_GT(GetRValue(s.At(8, 0)), 220);
  EXPECT_LT(GetRValue(s.At(8, 15)), 40);
}

TEST(HtmlPainter, BordersAreLightTopLeftAndDarkBottomRight)
{
  HtmlPainter painter;
  const COLORREF light = RGB(200, 0, 0);
  const COLORREF dark = RGB(0, 0, 200);
  Surface s(20, 20);
  // The edges run through the rectangle's right and bottom coordinates.
  painter.DrawBorder(s.dc, RECT{0, 0, 19, 19}, light, dark, 6, 1);
  EXPECT_EQ(s.At(0, 10), light);
  EXPECT_EQ(s.At(10, 0), light);
  EXPECT_EQ(s.At(19, 10), dark);
  EXPECT_EQ(s.At(10, 19), dark);
  // The double style's second pair, inset by twice the width.
  EXPECT_EQ(s.At(2, 10), light);
  EXPECT_EQ(s.At(10, 2), light);
  EXPECT_EQ(s.At(17, 10), dark);
  EXPECT_EQ(s.At(1, 10), RGB(255, 255, 255));

  // Style 0 and width 0 each mean no drawing, for borders and lines alike. All four calls share
  // one surface, so a single stray pixel from any of them fails the sweep.
  Surface none(20, 20);
  painter.DrawBorder(none.dc, RECT{0, 0, 20, 20}, light, dark, 0, 3);
  painter.DrawBorder(none.dc, RECT{0, 0, 20, 20}, light, dark, 1, 0);
  painter.DrawLine(none.dc, 0, 5, 20, 5, light, 0, 2);
  painter.DrawLine(none.dc, 0, 5, 20, 5, light, 1, 0);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(none.At(x, y), RGB(255, 255, 255));

  Surface rule(20, 20);
  // The second line of the double style lies twice the width further on, at 5 + 2 * 2 = 9, with a
  // gap between.
  painter.DrawLine(rule.dc, 0, 5, 20, 5, light, 6, 2);
  EXPECT_EQ(rule.At(10, 5), light);
  EXPECT_EQ(rule.At(10, 9), light);
  EXPECT_EQ(rule.At(10, 7), RGB(255, 255, 255));
}

TEST(HtmlPainter, EffectsOnATableOfPixels)
{
  // Pure red and pure blue expose swapped channels, the third pixel has three different values,
  // and white shows how results are capped.
  const COLORREF pixels[] = {RGB(255, 0, 0), RGB(0, 0, 255), RGB(100, 200, 40), RGB(255, 255, 255)};
  HBITMAP source = MakeBitmap(4, 1, pixels);
  HtmlPainter painter;
  struct Case {
    int flags;
    bool mask;
    COLORREF maskColor;
    COLORREF expected[4];
  };
  // Comes to 151, the weighted grey of the third pixel. The same weights give 299 * 255 / 1000 =
  // 76 for red and 29 for blue.
  const int y = (299 * 100 + 587 * 200 + 114 * 40) / 1000;
  // Darker keeps three quarters (255 becomes 191) and lighter adds a quarter, stopping at 255. A
  // masked pixel turns black. Fill reduces the picture to two tones and invert swaps them, so in
  // the last case the masked pixel is the white one.
  const Case cases[] = {
      {kHtmlEffectGrey, false, 0, {RGB(76, 76, 76), RGB(29, 29, 29), RGB(y, y, y), RGB(255, 255, 255)}},
      {kHtmlEffectDarker, false, 0, {RGB(191, 0, 0), RGB(0, 0, 191), RGB(75, 150, 30), RGB(191, 191, 191)}},
      {kHtmlEffectLighter, false, 0, {RGB(255, 0, 0), RGB(0, 0, 255), RGB(125, 250, 50), RGB(255, 255, 255)}},
      // A red mask takes the red pixel, not the blue one.
      {0, true, RGB(255, 0, 0), {RGB(0, 0, 0), RGB(0, 0, 255), RGB(100, 200, 40), RGB(255, 255, 255)}},
      {kHtmlEffectGrey, true, RGB(255, 255, 255), {RGB(76, 76, 76), RGB(29, 29, 29), RGB(y, y, y), RGB(0, 0, 0)}},
      {kHtmlEffectInvert | kHtmlEffectFill, true, RGB(0, 0, 255),
       {RGB(0, 0, 0), RGB(255, 255, 255), RGB(0, 0, 0), RGB(0, 0, 0)}},
  };
  for (const Case& c : cases) {
    // Every case starts from the same source, so the call must leave that bitmap unchanged. The
    // result is a new bitmap that the caller deletes.
    HBITMAP result = painter.ApplyEffects(source, 4, 1, c.flags, c.mask, c.maskColor, RGB(255, 255, 255));
    ASSERT_NE(result, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, result);
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(GetPixel(dc, x, 0), c.expected[x]) << "flags " << c.flags << " pixel " << x;
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(result);
  }
  EXPECT_EQ(painter.ApplyEffects(source, 0, 1, 0, false, 0, 0), nullptr);
  EXPECT_EQ(painter.ApplyEffects(source, 5000, 1, 0, false, 0, 0), nullptr);
  DeleteObject(source);
}

TEST(HtmlPainter, FullShadowOverWhiteGives127OnBothPaths)
{
  HtmlPainter painter;
  // MulDiv rounds to nearest, so 127.5 becomes 128; plain integer division would give 127.
  const COLORREF grey = RGB(MulDiv(255, 100 - 50, 100), MulDiv(255, 100 - 50, 100), MulDiv(255, 100 - 50, 100));
  EXPECT_EQ(grey, RGB(128, 128, 128));
  std::vector<COLORREF> greys(40 * 40, grey);
  HBITMAP silhouette = MakeBitmap(40, 40, greys.data());
  for (bool soft : {false, true}) {
    Surface s(60, 60);
    // The shape covers 10 to 49 in both directions. The pixel at (30, 30) is far enough in for a 7
    // x 7 window, while (11, 30) is one column from the edge, where the window also takes in the
    // outside.
    painter.DrawShadow(s.dc, 10, 10, 40, 40, silhouette, soft, 7, 7);
    // Well inside the shape the window sees only grey.
    EXPECT_EQ(s.At(30, 30), RGB(127, 127, 127)) << soft;
    EXPECT_EQ(s.At(5, 5), RGB(255, 255, 255)) << soft;
    if (soft) {
      // The edge fades: lighter than the middle, darker than the page.
      EXPECT_GT(GetRValue(s.At(11, 30)), 127);
      EXPECT_LT(GetRValue(s.At(11, 30)), 255);
    }
  }
  // A picture no larger than the blur window casts nothing.
  Surface small(20, 20);
  painter.DrawShadow(small.dc, 0, 0, 7, 7, silhouette, true, 7, 7);
  EXPECT_EQ(small.At(3, 3), RGB(255, 255, 255));
  DeleteObject(silhouette);
}

TEST(HtmlPainter, HotShadowLiftsTheImageOntoItsShadow)
{
  std::vector<COLORREF> red(10 * 10, RGB(255, 0, 0));
  HBITMAP bitmap = MakeBitmap(10, 10, red.data());
  HtmlPainter painter;
  const COLORREF grey = RGB(128, 128, 128);
  // At rest (no shadow in force) the picture sits one offset down and right.
  Surface rest(40, 40);
  // With an offset of 4 the picture covers 14 to 23 instead of 10 to 19.
  painter.DrawBitmap(rest.dc, 10, 10, 10, 10, bitmap, false, 0, 0, true, 4, 4, 7, 7, grey);
  EXPECT_EQ(rest.At(10, 10), RGB(255, 255, 255));
  EXPECT_EQ(rest.At(14, 14), RGB(255, 0, 0));
  EXPECT_EQ(rest.At(23, 23), RGB(255, 0, 0));
  // Under the mouse it is at its place with a soft shadow below and right.
  Surface hot(40, 40);
  // The picture covers 10 to 19 and its shadow 14 to 23. Red at (19, 19) shows that the picture
  // lies over the shadow; (21, 21) is shadow alone, where equal red and blue rule out the
  // picture's own colour.
  painter.DrawBitmap(hot.dc, 10, 10, 10, 10, bitmap, false, 0, kHtmlEffectSoftShadow, true, 4, 4, 7, 7, grey);
  EXPECT_EQ(hot.At(10, 10), RGB(255, 0, 0));
  EXPECT_EQ(hot.At(19, 19), RGB(255, 0, 0));
  const COLORREF shade = hot.At(21, 21);
  EXPECT_LT(GetRValue(shade), 255);
  EXPECT_EQ(GetRValue(shade), GetBValue(shade));
  EXPECT_EQ(hot.At(9, 9), RGB(255, 255, 255));
  // A masked, greyed picture: the mask colour shows the page.
  const COLORREF two[] = {RGB(255, 0, 255), RGB(0, 200, 0)};
  HBITMAP masked = MakeBitmap(2, 1, two);
  Surface page(4, 4);
  // A page colour that is neither white nor black tells a see-through pixel from one painted with
  // a default.
  page.Fill(RGB(10, 20, 30));
  painter.DrawBitmap(page.dc, 1, 1, 2, 1, masked, true, RGB(255, 0, 255), kHtmlEffectGrey, false, 4, 4, 7, 7, grey);
  EXPECT_EQ(page.At(1, 1), RGB(10, 20, 30));
  const int g = (587 * 200) / 1000;
  EXPECT_EQ(page.At(2, 1), RGB(g, g, g));
  DeleteObject(masked);
  DeleteObject(bitmap);
}

} // namespace
