// DC state, pens and brushes, pixels and shapes, clipping and the viewport
// origin, in GDI's pixel conventions.
#include "GdiTestSupport.h"

#include <gtest/gtest.h>

#include <climits>

using namespace gdi_test;

namespace {

// COLORREF keeps red in its low byte, so kRed is 0x0000FF and kBlue is 0xFF0000. The Colour values
// made by Bgrx have blue in the low byte instead. The same red pixel therefore compares equal to
// kRed through GetPixel but to Bgrx(0, 0, 255) through Pixels().
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

} // namespace

// The defaults have to be read before any setter runs, since each later step changes the same DC.
// The second half follows the ownership rule for handles: an object can be deleted once no DC
// holds it, while shared objects accept the call and live on.
TEST(GdiState, ANewDcStartsWithTheStockObjectsAndEverySetterAnswersThePreviousValue)
{
  MemoryCanvas canvas(4, 4);
  HDC dc = canvas.Dc();
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), GetStockObject(SYSTEM_FONT));
  EXPECT_EQ(GetTextColor(dc), kBlack);
  EXPECT_EQ(GetBkColor(dc), kWhite);
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  // Starts at (9, 9) so that a call which returns success without writing the point would be
  // caught.
  POINT origin{9, 9};
  ASSERT_TRUE(GetViewportOrgEx(dc, &origin));
  EXPECT_EQ(origin.x, 0);
  EXPECT_EQ(origin.y, 0);

  // Each setter is called twice: the first answer is the default, the second must be the value
  // just stored. A setter that ignored its argument would pass the first check and fail the
  // second.
  EXPECT_EQ(SetTextColor(dc, kRed), kBlack);
  EXPECT_EQ(SetTextColor(dc, kBlue), kRed);
  EXPECT_EQ(SetBkColor(dc, kBlue), kWhite);
  EXPECT_EQ(SetBkColor(dc, kRed), kBlue);
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  EXPECT_EQ(SetBkMode(dc, OPAQUE), TRANSPARENT);
  // Zero is the failure answer and cannot be mistaken for a previous mode, because TRANSPARENT is
  // 1 and OPAQUE is 2.
  EXPECT_EQ(SetBkMode(dc, 7), 0) << "no such mode";
  // The out-parameter for the old origin is optional. The next call supplies one and gets back (5,
  // -6), which shows that negative origins are kept as given.
  EXPECT_TRUE(SetViewportOrgEx(dc, 5, -6, nullptr));
  EXPECT_TRUE(SetViewportOrgEx(dc, 1, 2, &origin));
  EXPECT_EQ(origin.x, 5);
  EXPECT_EQ(origin.y, -6);
  POINT position{};
  EXPECT_TRUE(MoveToEx(dc, 3, 4, nullptr));
  EXPECT_TRUE(MoveToEx(dc, 1, 1, &position));
  EXPECT_EQ(position.x, 3);
  EXPECT_EQ(position.y, 4);

  HPEN pen = CreatePen(PS_DASH, 2, kRed);
  HBRUSH brush = CreateSolidBrush(kBlue);
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  EXPECT_EQ(SelectObject(dc, pen), GetStockObject(BLACK_PEN));
  EXPECT_EQ(SelectObject(dc, brush), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(SelectObject(dc, font), GetStockObject(SYSTEM_FONT));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font);
  // Putting a stock brush in place of the blue one also frees it from the DC, which the
  // DeleteObject(brush) further down depends on.
  EXPECT_EQ(SelectObject(dc, GetStockObject(NULL_BRUSH)), brush);
  EXPECT_EQ(SelectObject(dc, GetStockObject(DEFAULT_PALETTE)), nullptr) << "palettes go through SelectPalette";

  LOGPEN logPen{};
  // GetObject answers the number of bytes it wrote, so the full structure size means all of logPen
  // was filled in.
  ASSERT_EQ(GetObject(pen, sizeof logPen, &logPen), static_cast<int>(sizeof logPen));
  EXPECT_EQ(logPen.lopnStyle, static_cast<UINT>(PS_DASH));
  EXPECT_EQ(logPen.lopnWidth.x, 2);
  EXPECT_EQ(logPen.lopnColor, kRed);

  // A selected pen cannot go; once deselected it can.
  EXPECT_FALSE(DeleteObject(pen));
  // Getting the pen back here also shows that the refused delete left it selected.
  EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), pen);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_FALSE(DeleteObject(pen)) << "deleted handles are dead";
  EXPECT_TRUE(DeleteObject(brush));

  // Stock and system-colour objects survive DeleteObject.
  for (HGDIOBJ shared : {GetStockObject(BLACK_PEN), GetStockObject(WHITE_BRUSH), GetStockObject(DEFAULT_GUI_FONT),
                         static_cast<HGDIOBJ>(GetSysColorBrush(COLOR_BTNFACE))}) {
    EXPECT_TRUE(DeleteObject(shared));
    // With a null buffer GetObject answers the size it would need, so a non-zero result is a cheap
    // proof that the handle is still alive after the delete above.
    EXPECT_NE(GetObject(shared, 0, nullptr), 0);
  }
  // Repeated calls give one shared handle, so callers do not own a brush of their own. Index 25
  // lies past the last system colour and gives no brush.
  EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), GetSysColorBrush(COLOR_BTNFACE));
  EXPECT_EQ(GetSysColorBrush(25), nullptr);
}

// The DC is deleted with the pen and brush still selected. If it kept its hold on them, both
// DeleteObject calls at the end would be refused; if it destroyed them, GetObject would fail
// first.
TEST(GdiState, ADeletedDcReleasesWhatItHeldAndThoseObjectsStayValid)
{
  HDC dc = CreateCompatibleDC(nullptr);
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HBRUSH brush = CreateSolidBrush(kBlue);
  SelectObject(dc, pen);
  SelectObject(dc, brush);
  ASSERT_TRUE(DeleteDC(dc));
  LOGBRUSH logBrush{};
  EXPECT_EQ(GetObject(brush, sizeof logBrush, &logBrush), static_cast<int>(sizeof logBrush));
  EXPECT_EQ(logBrush.lbColor, kBlue);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(brush));
}

TEST(GdiState, TheColourSchemeHoldsTheLightThemeColours)
{
  struct Case {
    int index;
    COLORREF colour;
  } cases[] = {
      {COLOR_SCROLLBAR, RGB(235, 235, 235)},     {COLOR_BACKGROUND, RGB(53, 52, 59)},
      {COLOR_WINDOW, RGB(255, 255, 255)},        {COLOR_WINDOWFRAME, RGB(154, 153, 150)},
      {COLOR_WINDOWTEXT, RGB(46, 52, 54)},       {COLOR_HIGHLIGHT, RGB(53, 132, 228)},
      {COLOR_BTNFACE, RGB(246, 245, 244)},       {COLOR_BTNSHADOW, RGB(205, 199, 194)},
      {COLOR_GRAYTEXT, RGB(146, 149, 149)},      {COLOR_BTNHIGHLIGHT, RGB(255, 255, 255)},
      {COLOR_3DDKSHADOW, RGB(154, 153, 150)},    {COLOR_3DLIGHT, RGB(250, 250, 249)},
      {COLOR_INFOTEXT, RGB(46, 52, 54)},         {COLOR_INFOBK, RGB(252, 252, 252)},
      {COLOR_INACTIVECAPTION, RGB(246, 245, 244)}, {COLOR_INACTIVECAPTIONTEXT, RGB(146, 149, 149)},
  };
  // The index is streamed into the message because the loop would otherwise not show which row of
  // the table failed.
  for (const Case& c : cases)
    EXPECT_EQ(GetSysColor(c.index), c.colour) << c.index;
  // An index outside the table answers 0, which is also the value of black, so the result alone
  // cannot tell a caller that the index was bad.
  EXPECT_EQ(GetSysColor(-1), 0u);
  EXPECT_EQ(GetSysColor(25), 0u);
  // These are checked at compile time, so a constant with a different value stops the build before
  // any test runs.
  static_assert(COLOR_SCROLLBAR == 0 && COLOR_BTNFACE == 15 && COLOR_INFOBK == 24 && WHITE_BRUSH == 0 &&
                NULL_BRUSH == 5 && BLACK_PEN == 7 && SYSTEM_FONT == 13 && DEFAULT_GUI_FONT == 17 && OBJ_FONT == 6 &&
                TRANSPARENT == 1 && OPAQUE == 2 && CLR_INVALID == 0xFFFFFFFF && PS_DASHDOTDOT == 4 &&
                NULLREGION == 1 && SIMPLEREGION == 2 && COMPLEXREGION == 3 && SRCPAINT == 0x00EE0086 &&
                SRCAND == 0x008800C6 && PATCOPY == 0x00F00021);
}

// Each case draws on a freshly whitened 9 x 9 canvas and is compared as text, one character per
// pixel. The lambdas capture nothing, which is what lets them convert to the plain function
// pointer in Case and be handed the DC as an argument.
TEST(GdiShapes, PixelConventions)
{
  MemoryCanvas canvas(9, 9);
  HDC dc = canvas.Dc();
  const RECT area{0, 0, 9, 9};
  struct Case {
    const char* what;
    void (*draw)(HDC);
    std::vector<std::string> expected;
  } cases[] = {
      {"an arrow of three lines and a pixel is a 5-3-1 triangle",
       [](HDC d) {
         // The first line paints x 2 to 5 on row 3 and stops before (6, 3), which the second line
         // paints as its start, followed by (5, 4). The third adds (4, 5) and (3, 4). Only the
         // centre (4, 4) is then open, and SetPixel closes it.
         MoveToEx(d, 2, 3, nullptr);
         LineTo(d, 6, 3);
         LineTo(d, 4, 5);
         LineTo(d, 2, 3);
         SetPixel(d, 4, 4, kBlack);
       },
       {".........", ".........", ".........", "..#####..", "...###...", "....#....", ".........", ".........",
        "........."}},
      {"a line leaves out its end point, in any direction",
       [](HDC d) {
         // The diagonal paints (8,0), (7,1), (6,2) and (5,3) but not (4,4). The upward line paints
         // rows 8, 7 and 6 but not row 5.
         MoveToEx(d, 8, 0, nullptr);
         LineTo(d, 4, 4);
         MoveToEx(d, 0, 8, nullptr);
         LineTo(d, 0, 5);
       },
       {"........#", ".......#.", "......#..", ".....#...", ".........", ".........", "#........", "#........",
        "#........"}},
      {"Rectangle with NULL_BRUSH outlines inside right - 1 and bottom - 1",
       [](HDC d) {
         // The outline takes columns 1 to 6 and rows 2 to 5. The null brush stays selected when
         // the lambda ends; the loop below puts the white one back before the next case.
         SelectObject(d, GetStockObject(NULL_BRUSH));
         Rectangle(d, 1, 2, 7, 6);
       },
       {".........", ".........", ".######..", ".#....#..", ".#....#..", ".######..", ".........", ".........",
        "........."}},
      {"Rectangle fills with the brush",
       [](HDC d) {
         HBRUSH brush = CreateSolidBrush(kRed);
         HGDIOBJ old = SelectObject(d, brush);
         // The black outline lies on columns and rows 1 and 4, which leaves a 2 x 2 interior for
         // the brush.
         Rectangle(d, 1, 1, 5, 5);
         SelectObject(d, old);
         DeleteObject(brush);
       },
       {".........", ".####....", ".#rr#....", ".#rr#....", ".####....", ".........", ".........", ".........",
        "........."}},
      {"the bullet Ellipse(cx - 4, cy - 3, cx + 3, cy + 4) around (4, 4)",
       [](HDC d) {
         HBRUSH brush = CreateSolidBrush(kRed);
         HGDIOBJ old = SelectObject(d, brush);
         // With cx = cy = 4 the box is (0, 1, 7, 8), so the shape spans columns 0 to 6 and rows 1
         // to 7. It is 7 pixels each way and its middle pixel is (3, 4), not (4, 4).
         Ellipse(d, 0, 1, 7, 8);
         SelectObject(d, old);
         DeleteObject(brush);
       },
       {".........", "..###....", ".#rrr#...", "#rrrrr#..", "#rrrrr#..", "#rrrrr#..", ".#rrr#...", "..###....",
        "........."}},
      {"FillRect covers left .. right - 1 by top .. bottom - 1",
       [](HDC d) {
         RECT r{2, 2, 5, 4};
         HBRUSH brush = CreateSolidBrush(kRed);
         FillRect(d, &r, brush);
         DeleteObject(brush);
         // Left equals right, so the rectangle has no width and must add no pixels to the picture.
         RECT empty{6, 6, 6, 8};
         FillRect(d, &empty, brush);
       },
       {".........", ".........", "..rrr....", "..rrr....", ".........", ".........", ".........", ".........",
        "........."}},
      {"a 3-pixel pen is a band of 3 centred on the line; a 2-pixel one takes the extra row above",
       [](HDC d) {
         // The horizontal line covers rows 1 to 3 and columns 1 to 5, the vertical one columns 6
         // to 8 and rows 1 to 3. They meet in one solid block, which holds only if wide lines have
         // no caps and still leave out the end point.
         HPEN three = CreatePen(PS_SOLID, 3, kBlack);
         HGDIOBJ old = SelectObject(d, three);
         MoveToEx(d, 1, 2, nullptr);
         LineTo(d, 6, 2);
         MoveToEx(d, 7, 1, nullptr);
         LineTo(d, 7, 4);
         HPEN two = CreatePen(PS_SOLID, 2, kRed);
         // Selecting the second pen releases the first, and selecting the old pen releases the
         // second. Both deletes need this order.
         SelectObject(d, two);
         MoveToEx(d, 1, 7, nullptr);
         LineTo(d, 5, 7);
         SelectObject(d, old);
         DeleteObject(three);
         DeleteObject(two);
       },
       {".........", ".########", ".########", ".########", ".........", ".........", ".rrrr....", ".rrrr....",
        "........."}},
      {"a 3-pixel pen frames a rectangle centred on its outline",
       [](HDC d) {
         HPEN three = CreatePen(PS_SOLID, 3, kBlack);
         HGDIOBJ old = SelectObject(d, three);
         SelectObject(d, GetStockObject(NULL_BRUSH));
         // The outline runs along 1 and 7, so the band covers 0 to 2 and 6 to 8 and leaves a 3 x 3
         // hole in the middle.
         Rectangle(d, 1, 1, 8, 8);
         SelectObject(d, old);
         DeleteObject(three);
       },
       {"#########", "#########", "#########", "###...###", "###...###", "###...###", "#########", "#########",
        "#########"}},
  };
  for (const Case& c : cases) {
    FillWith(dc, 9, 9, kWhite);
    // Some cases leave NULL_BRUSH selected, so the brush is reset here to keep the cases
    // independent of their order.
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    c.draw(dc);
    EXPECT_EQ(PixelArt(dc, area, {{kWhite, '.'}, {kBlack, '#'}, {kRed, 'r'}}), c.expected) << c.what;
  }
}

// One round of a dash pattern adds up to 24 pixels: PS_DASH is 18 on and 6 off, PS_DASHDOT is 9,
// 6, 3, 6. PS_DOT repeats every 6. A canvas of 48 pixels shows that the pattern restarts
// correctly.
TEST(GdiShapes, OnePixelPensFollowTheirDashPatterns)
{
  MemoryCanvas canvas(48, 1);
  HDC dc = canvas.Dc();
  struct Case {
    int style;
    const char* pattern; // 48 pixels: two rounds of the 24-pixel patterns
  } cases[] = {
      {PS_DASH, "##################......##################......"},
      {PS_DOT, "###...###...###...###...###...###...###...###..."},
      {PS_DASHDOT, "#########......###......#########......###......"},
      {PS_DASHDOTDOT, "#########...###...###...#########...###...###..."},
      {PS_SOLID, "################################################"},
  };
  for (const Case& c : cases) {
    for (int mode : {TRANSPARENT, OPAQUE}) {
      FillWith(dc, 48, 1, kWhite);
      SetBkMode(dc, mode);
      // The background colour is blue in both modes, so a TRANSPARENT line that wrongly filled its
      // gaps would show up as 'b'.
      SetBkColor(dc, kBlue);
      HPEN pen = CreatePen(c.style, 1, kBlack);
      HGDIOBJ old = SelectObject(dc, pen);
      MoveToEx(dc, 0, 0, nullptr);
      // The end point at x = 48 is outside the canvas and is left out anyway, so columns 0 to 47
      // are painted.
      LineTo(dc, 48, 0);
      SelectObject(dc, old);
      DeleteObject(pen);
      std::string expected = c.pattern;
      // In OPAQUE mode the gaps are painted with the background colour, so each gap in the
      // expected row becomes 'b'. PS_SOLID has no gaps and reads the same in both modes.
      if (mode == OPAQUE)
        std::replace(expected.begin(), expected.end(), '.', 'b');
      EXPECT_EQ(PixelArt(dc, RECT{0, 0, 48, 1}, {{kWhite, '.'}, {kBlack, '#'}, {kBlue, 'b'}})[0], expected)
          << c.style << " mode " << mode;
    }
  }
  // A wider pen of any style is solid.
  FillWith(dc, 48, 1, kWhite);
  HPEN wide = CreatePen(PS_DOT, 2, kBlack);
  HGDIOBJ old = SelectObject(dc, wide);
  // The line runs on row 1, just below the one-row canvas. A 2-pixel pen also takes the row above,
  // so row 0 is the half that can be seen.
  MoveToEx(dc, 0, 1, nullptr);
  LineTo(dc, 48, 1);
  SelectObject(dc, old);
  DeleteObject(wide);
  EXPECT_EQ(PixelArt(dc, RECT{0, 0, 48, 1}, {{kBlack, '#'}})[0], std::string(48, '#'));
}

TEST(GdiClip, GetClipBoxFollowsTheViewportOriginAndExcludedBandsStayUntouched)
{
  MemoryCanvas canvas(20, 10);
  HDC dc = canvas.Dc();
  RECT box{};
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  // EqualRect needs an address, and the temporary array gives one that lives until the end of the
  // full expression.
  EXPECT_TRUE(EqualRect(&box, std::array<RECT, 1>{RECT{0, 0, 20, 10}}.data()));
  // A logical coordinate is the device coordinate minus the origin. Device columns 0 to 20 become
  // 100 to 120, and rows 0 to 10 become -30 to -20.
  SetViewportOrgEx(dc, -100, 30, nullptr);
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 100);
  EXPECT_EQ(box.top, -30);
  EXPECT_EQ(box.right, 120);
  EXPECT_EQ(box.bottom, -20);
  SetViewportOrgEx(dc, 0, 0, nullptr);

  // The buffered DC's way of keeping to a rectangle: cut away the bands above
  // and left of it.
  FillWith(dc, 20, 10, kWhite);
  // Each return value describes the region that is left. Both bands run along a full edge of what
  // remains, so the result stays one rectangle: first rows 3 to 9, then columns 5 to 19 of those
  // rows.
  EXPECT_EQ(ExcludeClipRect(dc, 0, 0, 20, 3), SIMPLEREGION);
  EXPECT_EQ(ExcludeClipRect(dc, 0, 3, 5, 10), SIMPLEREGION);
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.top, 3);
  EXPECT_EQ(box.right, 20);
  EXPECT_EQ(box.bottom, 10);
  HBRUSH red = CreateSolidBrush(kRed);
  // The fill asks for the whole bitmap, so the clip alone has to keep the bands white.
  RECT all{0, 0, 20, 10};
  FillRect(dc, &all, red);
  EXPECT_EQ(GetPixel(dc, 4, 5), CLR_INVALID) << "outside the clip reads as invalid";
  EXPECT_EQ(GetPixel(dc, 5, 3), kRed);
  EXPECT_EQ(SetPixel(dc, 0, 0, kBlue), CLR_INVALID);

  // The bands kept their pixels: read them through a DC without the clip.
  HDC other = CreateCompatibleDC(nullptr);
  // Pixels() reads the bitmap through GetDIBits, which the clip does not limit, whereas GetPixel
  // answers CLR_INVALID in the bands.
  std::vector<Colour> pixels = canvas.Pixels();
  int red_count = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 5 && y >= 3;
      EXPECT_EQ(pixels[static_cast<std::size_t>(y * 20 + x)], inside ? Bgrx(0, 0, 255) : Bgrx(255, 255, 255))
          << x << "," << y;
      red_count += inside;
    }
  EXPECT_EQ(red_count, 15 * 7);
  DeleteDC(other);

  // A hole in the middle leaves a region of several rectangles.
  EXPECT_EQ(ExcludeClipRect(dc, 8, 5, 10, 7), COMPLEXREGION);
  // Cutting away the whole surface leaves nothing, and GetClipBox then reports the empty region by
  // its return value.
  EXPECT_EQ(ExcludeClipRect(dc, 0, 0, 20, 10), NULLREGION);
  EXPECT_EQ(GetClipBox(dc, &box), NULLREGION);
  DeleteObject(red);
}

// Each call gives a sum or a span that does not fit in 32 bits, so coordinates must be widened or
// clamped before the origin is added or a length is taken.
TEST(GdiClip, CoordinatesAnywhereInThe32BitRangeAreClippedWithoutOverflow)
{
  MemoryCanvas canvas(16, 16);
  HDC dc = canvas.Dc();
  FillWith(dc, 16, 16, kWhite);
  // Content coordinates far beyond 16 bits, brought back by the origin.
  SetViewportOrgEx(dc, -2'000'000'000, -2'000'000'000, nullptr);
  // INT_MIN plus the origin is -4,147,483,648, below the 32-bit range. The right edge lands near
  // 147 million, so the outline stays off the bitmap and only the interior covers it.
  Rectangle(dc, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  Ellipse(dc, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  // With the origin added this is device pixel (3, 4).
  SetPixel(dc, 2'000'000'003, 2'000'000'004, kRed);
  EXPECT_EQ(GetPixel(dc, 2'000'000'003, 2'000'000'004), kRed);
  // The line spans over four billion columns and lands on device row 8. Stepping along it pixel by
  // pixel would take far too long, so it has to be cut to the clip first.
  MoveToEx(dc, INT_MIN, 2'000'000'008, nullptr);
  LineTo(dc, INT_MAX, 2'000'000'008);
  // INT_MIN now maps to device -1 and INT_MAX to 4,294,967,294, which makes the diagonal enter the
  // bitmap at its top-left corner.
  SetViewportOrgEx(dc, INT_MAX, INT_MAX, nullptr);
  MoveToEx(dc, INT_MIN, INT_MIN, nullptr);
  LineTo(dc, INT_MAX, INT_MAX);
  HPEN wide = CreatePen(PS_SOLID, INT_MAX, kBlue);
  SelectObject(dc, wide);
  // This starts where the diagonal ended, at device y 4,294,967,294. Half the pen width is about
  // 1.07 billion, so the blue band stays far below the bitmap and row 8 keeps its black.
  LineTo(dc, INT_MIN, INT_MAX);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(wide);
  // With the origin back at zero, the checks below name device pixels directly.
  SetViewportOrgEx(dc, 0, 0, nullptr);
  // The line across the whole range crossed row 8; nothing was written past
  // the bitmap (the sanitizer build checks that).
  EXPECT_EQ(GetPixel(dc, 0, 8), kBlack);
  EXPECT_EQ(GetPixel(dc, 15, 8), kBlack);
  EXPECT_EQ(GetPixel(dc, 16, 8), CLR_INVALID);
}

TEST(GdiClip, ADcOverASurfaceDrawsAtItsDeviceOriginWithinItsVisibleRegion)
{
  // What the window layer will make for a child window at (4, 2) whose right
  // part is covered: drawing lands offset and only inside the visible parts.
  MemoryCanvas surface(12, 8);
  FillWith(surface.Dc(), 12, 8, kWhite);
  // The visible rectangles are given in surface coordinates, not relative to the DC's origin.
  // Subtracting (4, 2) from their bounds (4, 2, 12, 8) gives the logical clip box (0, 0, 8, 6)
  // expected below.
  HDC dc = gdi::CreateSurfaceDc(surface.Bitmap(), POINT{4, 2}, {RECT{4, 2, 8, 6}, RECT{4, 6, 12, 8}});
  ASSERT_NE(dc, nullptr);
  HBITMAP other = CreateCompatibleBitmap(dc, 2, 2);
  EXPECT_EQ(SelectObject(dc, other), nullptr) << "its bitmap is fixed";
  DeleteObject(other);
  RECT box{};
  EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.right, 8);
  EXPECT_EQ(box.bottom, 6);
  RECT all{-100, -100, 100, 100};
  HBRUSH red = CreateSolidBrush(kRed);
  FillRect(dc, &all, red);
  DeleteObject(red);
  EXPECT_EQ(PixelArt(surface.Dc(), RECT{0, 0, 12, 8}, {{kWhite, '.'}, {kRed, 'r'}}),
            (std::vector<std::string>{"............", "............", "....rrrr....", "....rrrr....", "....rrrr....",
                                      "....rrrr....", "....rrrrrrrr", "....rrrrrrrr"}));
  // Logical (0, 0) is surface pixel (4, 2). Logical (5, 0) is surface (9, 2), which is inside the
  // clip box but in neither visible rectangle.
  EXPECT_EQ(GetPixel(dc, 0, 0), kRed);
  EXPECT_EQ(GetPixel(dc, 5, 0), CLR_INVALID) << "covered";
  // A palette-relative colour draws as its RGB value.
  SetPixel(dc, 1, 1, PALETTERGB(10, 20, 30));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(10, 20, 30));
  // The first release ends the handle, so the second has nothing to release and must say so.
  EXPECT_TRUE(gdi::ReleaseSurfaceDc(dc));
  EXPECT_FALSE(gdi::ReleaseSurfaceDc(dc));
}
