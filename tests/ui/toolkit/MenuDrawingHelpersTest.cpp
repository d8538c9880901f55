// The menus' drawing helpers: the colour model against values worked out by
// hand from its formulas, the gradient's strips, the buffered DC's one copy,
// and the selectors putting back what the DC held.
#include "TooltipSupport.h"

#include "platform/gdi/Gdi.h"
#include "ui/toolkit/BufferDC.h"
#include "ui/toolkit/GdiSelectors.h"
#include "ui/toolkit/HlsColor.h"
#include "ui/toolkit/XpMenu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using tooltip_test::Canvas;

std::uint32_t Hls(int h, int l, int s)
{
  return static_cast<std::uint32_t>(h) | static_cast<std::uint32_t>(l) << 8 | static_cast<std::uint32_t>(s) << 16;
}

std::string Show(COLORREF c)
{
  return "RGB(" + std::to_string(GetRValue(c)) + ", " + std::to_string(GetGValue(c)) + ", " +
         std::to_string(GetBValue(c)) + ")";
}

TEST(MenuColours, HlsByHand)
{
  struct Case {
    COLORREF colour;
    std::uint32_t hls;
    // HlsToColor of that packed value: the bytes lose a little on the way.
    COLORREF back;
  } cases[] = {
      {RGB(0, 0, 0), Hls(0, 0, 0), RGB(0, 0, 0)},
      {RGB(128, 128, 128), Hls(0, 128, 0), RGB(128, 128, 128)},
      {RGB(255, 255, 255), Hls(0, 255, 0), RGB(255, 255, 255)},
      // Red's hue is a full turn: (6 + 1 - 1) x 60 is not above 360.
      {RGB(255, 0, 0), Hls(255, 127, 255), RGB(254, 0, 0)},
      {RGB(0, 255, 0), Hls(85, 127, 255), RGB(0, 254, 0)},
      {RGB(0, 0, 255), Hls(170, 127, 255), RGB(0, 0, 254)},
      // Ties for the maximum: green wins over red, blue over green and red.
      {RGB(255, 255, 0), Hls(42, 127, 255), RGB(254, 251, 0)},
      {RGB(0, 255, 255), Hls(127, 127, 255), RGB(0, 254, 251)},
      {RGB(255, 0, 255), Hls(212, 127, 255), RGB(251, 0, 254)},
      // The button face and the highlight colour of the scheme, and the
      // band's start: lightness above one half takes the other saturation.
      {RGB(246, 245, 244), Hls(21, 245, 25), RGB(245, 244, 244)},
      {RGB(53, 132, 228), Hls(150, 140, 194), RGB(52, 134, 227)},
      {RGB(180, 196, 228), Hls(155, 204, 120), RGB(180, 196, 228)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColorToHls(c.colour), c.hls) << Show(c.colour);
    EXPECT_EQ(HlsToColor(c.hls), c.back) << Show(c.colour);
  }
  for (int v = 0; v < 256; ++v) {
    const auto grey = static_cast<BYTE>(v);
    ASSERT_EQ(ColorToHls(RGB(grey, grey, grey)), Hls(0, v, 0)) << v;
    ASSERT_EQ(HlsToColor(ColorToHls(RGB(grey, grey, grey))), RGB(grey, grey, grey)) << v;
  }
}

TEST(MenuColours, AdjustedShadesOfTheMenu)
{
  const COLORREF face = RGB(246, 245, 244);
  const COLORREF highlight = RGB(53, 132, 228);
  ASSERT_EQ(GetSysColor(COLOR_BTNFACE), face);
  ASSERT_EQ(GetSysColor(COLOR_HIGHLIGHT), highlight);
  struct Case {
    COLORREF colour;
    int lightness, saturation;
    COLORREF expected;
  } cases[] = {
      {face, 20, 0, RGB(247, 246, 246)},        // the low-colour band
      {face, 75, 0, RGB(252, 251, 251)},        // the low-colour body
      {face, 73, 0, RGB(252, 251, 251)},        // disabled highlight and box
      {face, -18, 0, RGB(205, 199, 194)},       // separators, disabled text
      {face, -27, 0, RGB(185, 177, 170)},       // a disabled bullet
      {highlight, 70, -57, RGB(208, 219, 231)}, // the box, the low-colour highlight
      {highlight, 50, -50, RGB(174, 195, 219)}, // the box of a selected item
      {highlight, 0, 0, RGB(52, 134, 227)},     // no change but the round trip
      {RGB(128, 128, 128), 100, 0, RGB(255, 255, 255)},
      {RGB(128, 128, 128), -100, 0, RGB(0, 0, 0)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AdjustColor(c.colour, c.lightness, c.saturation), c.expected)
        << Show(c.colour) << " " << c.lightness << " " << c.saturation << " gave "
        << Show(AdjustColor(c.colour, c.lightness, c.saturation));
}

// The gradient's pixels along its middle row, drawn as the menus draw it: on
// a DC whose clip box is the rectangle, since the buffer it draws through
// covers the whole clip box.
std::vector<COLORREF> GradientRow(COLORREF from, COLORREF to, int width)
{
  Canvas canvas(width + 4, 6, RGB(1, 2, 3));
  // Drawn on a DC of its own, whose clip then goes with it.
  HDC clipped = CreateCompatibleDC(canvas.dc);
  SelectObject(canvas.dc, canvas.old);
  HGDIOBJ old = SelectObject(clipped, canvas.bitmap);
  ExcludeClipRect(clipped, 0, 0, width + 4, 1);
  ExcludeClipRect(clipped, 0, 5, width + 4, 6);
  ExcludeClipRect(clipped, 0, 1, 2, 5);
  ExcludeClipRect(clipped, 2 + width, 1, width + 4, 5);
  CXpMenuItem::DrawGradient(clipped, from, to, RECT{2, 1, 2 + width, 5});
  SelectObject(clipped, old);
  DeleteDC(clipped);
  SelectObject(canvas.dc, canvas.bitmap);
  std::vector<COLORREF> row;
  for (int x = 0; x < width + 4; ++x)
    row.push_back(GetPixel(canvas.dc, x, 3));
  // Only the rectangle is touched.
  for (int x = 0; x < width + 4; ++x) {
    EXPECT_EQ(GetPixel(canvas.dc, x, 0), RGB(1, 2, 3)) << x;
    EXPECT_EQ(GetPixel(canvas.dc, x, 5), RGB(1, 2, 3)) << x;
  }
  return row;
}

TEST(MenuGradient, StripsStepsAndTheRemainder)
{
  const COLORREF ground = RGB(1, 2, 3);
  // Equal colours: one fill.
  std::vector<COLORREF> row = GradientRow(RGB(9, 9, 9), RGB(9, 9, 9), 7);
  EXPECT_EQ(row, std::vector<COLORREF>({ground, ground, RGB(9, 9, 9), RGB(9, 9, 9), RGB(9, 9, 9), RGB(9, 9, 9),
                                        RGB(9, 9, 9), RGB(9, 9, 9), RGB(9, 9, 9), ground, ground}));

  // Four steps (red's difference is the largest) over ten pixels: strips of
  // 2.5 pixels start at 0, 2, 5 and 7; green climbs by halves and blue
  // falls by halves, each cut towards zero.
  row = GradientRow(RGB(10, 20, 30), RGB(14, 22, 28), 10);
  const COLORREF s0 = RGB(10, 20, 30), s1 = RGB(11, 20, 29), s2 = RGB(12, 21, 29), s3 = RGB(13, 21, 28);
  EXPECT_EQ(row, std::vector<COLORREF>({ground, ground, s0, s0, s1, s1, s1, s2, s2, s3, s3, s3, ground, ground}));

  // Seven strips over 61 pixels: 7 x (61 / 7) falls short of 61 in floating
  // point, so the last strip ends one pixel early and the end colour fills
  // the rest.
  row = GradientRow(RGB(0, 0, 0), RGB(7, 0, 0), 61);
  EXPECT_EQ(row[2 + 59], RGB(6, 0, 0));
  EXPECT_EQ(row[2 + 60], RGB(7, 0, 0));
  EXPECT_EQ(row[2 + 61], ground);

  // An empty rectangle draws nothing.
  row = GradientRow(kXpMenuBandColor, kXpMenuBodyColor, 0);
  EXPECT_EQ(row, std::vector<COLORREF>(4, ground));
}

TEST(MenuBufferDC, CopiesItsRectangleOnlyAndDrawsOnlyThere)
{
  Canvas target(40, 30, RGB(255, 255, 255));
  const RECT inside{10, 5, 30, 20};
  {
    CBufferDC buffer(target.dc, inside);
    EXPECT_TRUE(EqualRect(&buffer.GetRect(), &inside));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT all{0, 0, 40, 30};
    FillRect(buffer.GetSafeHdc(), &all, red);
    DeleteObject(red);
    // The bands above and left of the rectangle are left out of the drawing.
    EXPECT_EQ(buffer.GetPixel(15, 10), RGB(255, 0, 0));
    EXPECT_NE(buffer.GetPixel(15, 2), RGB(255, 0, 0));
    EXPECT_NE(buffer.GetPixel(5, 10), RGB(255, 0, 0));
    EXPECT_NE(buffer.GetPixel(5, 2), RGB(255, 0, 0));
    // Nothing reaches the target before the buffer goes.
    EXPECT_EQ(GetPixel(target.dc, 15, 10), RGB(255, 255, 255));
  }
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const POINT p{x, y};
      ASSERT_EQ(GetPixel(target.dc, x, y), PtInRect(&inside, p) ? RGB(255, 0, 0) : RGB(255, 255, 255)) << x << "," << y;
    }

  // An empty rectangle stands for the target's clip box.
  ExcludeClipRect(target.dc, 0, 0, 12, 30);
  CBufferDC clipped(target.dc, RECT{});
  const RECT box{12, 0, 40, 30};
  EXPECT_TRUE(EqualRect(&clipped.GetRect(), &box));
}

TEST(MenuSelectors, EachPutsTheDcBack)
{
  Canvas canvas(20, 20, RGB(255, 255, 255));
  HDC dc = canvas.dc;
  const HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN);
  const HGDIOBJ brush = GetCurrentObject(dc, OBJ_BRUSH);
  const HGDIOBJ font = GetCurrentObject(dc, OBJ_FONT);
  SetTextColor(dc, RGB(1, 2, 3));

  HGDIOBJ made = nullptr;
  {
    CPenSelector selector(dc, RGB(200, 0, 0));
    made = GetCurrentObject(dc, OBJ_PEN);
    LOGPEN logical{};
    ASSERT_EQ(GetObject(made, sizeof logical, &logical), static_cast<int>(sizeof logical));
    EXPECT_EQ(logical.lopnColor, RGB(200, 0, 0));
    EXPECT_EQ(logical.lopnWidth.x, 1);
  }
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
  EXPECT_EQ(GetObject(made, 0, nullptr), 0) << "the pen is deleted";

  {
    CBrushSelector selector(dc, 0xFFFFFFFF);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(NULL_BRUSH));
  }
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
  {
    CBrushSelector selector(dc, RGB(0, 0, 200));
    made = GetCurrentObject(dc, OBJ_BRUSH);
    LOGBRUSH logical{};
    ASSERT_NE(GetObject(made, sizeof logical, &logical), 0);
    EXPECT_EQ(logical.lbColor, RGB(0, 0, 200));
  }
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
  EXPECT_EQ(GetObject(made, 0, nullptr), 0) << "the brush is deleted";

  for (COLORREF colour : {COLORREF{0xFF000000}, RGB(9, 8, 7)}) {
    {
      CFontSelector selector(dc, DEFAULT_GUI_FONT, colour);
      EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), GetStockObject(DEFAULT_GUI_FONT));
      EXPECT_EQ(GetTextColor(dc), colour == 0xFF000000 ? RGB(1, 2, 3) : colour);
    }
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font);
    EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
  }

  // A font is made only when the weight is not the wanted 700 or 400; any
  // weight but exactly 700 counts as not bold.
  struct Case {
    LONG weight;
    bool bold;
    bool made;
  } cases[] = {{400, true, true}, {400, false, false}, {700, true, false}, {700, false, true},
               {800, true, true}, {800, false, true},  {600, false, true}, {600, true, true}};
  for (const Case& c : cases) {
    LOGFONT logical{};
    GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof logical, &logical);
    logical.lfWeight = c.weight;
    HFONT own = CreateFontIndirect(&logical);
    HGDIOBJ before = SelectObject(dc, own);
    {
      CBoldFontSelector selector(dc, c.bold);
      const HGDIOBJ current = GetCurrentObject(dc, OBJ_FONT);
      EXPECT_EQ(current != own, c.made) << c.weight << " " << c.bold;
      LOGFONT now{};
      GetObject(current, sizeof now, &now);
      EXPECT_EQ(now.lfWeight, c.made ? (c.bold ? 700 : 400) : c.weight);
      made = current;
    }
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), own);
    if (c.made) {
      EXPECT_EQ(GetObject(made, 0, nullptr), 0) << "the made font is deleted";
    }
    SelectObject(dc, before);
    DeleteObject(own);
  }
}

} // namespace
