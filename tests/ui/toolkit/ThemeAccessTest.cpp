/*
 * Checks when the button painters draw the classic look and when they hand over to a visual style,
 * and which area counts as the desktop's work area. The theme tests begin by resetting the theme
 * access or by putting a recording theme module in place, then draw on a small canvas and read
 * single pixels back. Whether a module is loaded and whether themes are on is state outside the
 * canvas, so the order of loading, switching on and drawing decides the result. The canvas starts
 * in RGB(1, 2, 3), which shows where nothing was drawn.
 */
#include "ThemeDouble.h"
#include "TooltipSupport.h"

#include "platform/afx/WinApp.h"
#include "platform/win/SystemMetrics.h"
#include "ui/toolkit/ThemeAccess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tooltip_test::Canvas;

COLORREF Sys(int index)
{
  return GetSysColor(index);
}

// The window layer's DCs keep 24-bit colours: what GetPixel answers.
COLORREF At(const Canvas& canvas, int x, int y)
{
  return GetPixel(canvas.dc, x, y);
}

TEST(ThemeAccess, WithoutTheModuleThemesStayOff)
{
  ResetThemeAccessForTesting();
  EXPECT_FALSE(LoadThemeApi());
  // Switching themes on is not enough: without a module they stay out of use.
  SetThemesEnabled(true);
  EXPECT_FALSE(ThemesInUse());
  Canvas canvas(20, 20, RGB(1, 2, 3));
  // Unlike the button painters, this one has no classic drawing to fall back on: it answers FALSE
  // and leaves the canvas as it was.
  EXPECT_FALSE(DrawThemePart(canvas.dc, "EDIT", EP_EDITTEXT, ETS_NORMAL, RECT{0, 0, 20, 20}));
  EXPECT_EQ(At(canvas, 10, 10), RGB(1, 2, 3));
}

TEST(ThemeAccess, ClassicPushButtonFrames)
{
  ResetThemeAccessForTesting();
  struct Case {
    int state;
    int outerTopLeft, outerBottomRight, innerTopLeft, innerBottomRight;
  };
  // Only pressed differs: light and dark change places in both frames, which makes the button look
  // sunken.
  const Case cases[] = {
      {PBS_NORMAL, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_3DLIGHT, COLOR_BTNSHADOW},
      {PBS_HOT, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_3DLIGHT, COLOR_BTNSHADOW},
      {PBS_PRESSED, COLOR_3DDKSHADOW, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, COLOR_3DLIGHT},
      {PBS_DISABLED, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_3DLIGHT, COLOR_BTNSHADOW},
      {PBS_DEFAULTED, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_3DLIGHT, COLOR_BTNSHADOW},
  };
  for (const Case& c : cases) {
    for (bool focus : {false, true}) {
      Canvas canvas(24, 22, RGB(1, 2, 3));
      // Right and bottom lie outside the rectangle, so the button's last column is 21 and its last
      // row 20. The pixel at 1, 1 is just outside and must keep the canvas colour.
      DrawThemedPushButton(canvas.dc, c.state, RECT{2, 1, 22, 21}, focus);
      SCOPED_TRACE("state " + std::to_string(c.state) + (focus ? " focused" : ""));
      EXPECT_EQ(At(canvas, 1, 1), RGB(1, 2, 3));
      EXPECT_EQ(At(canvas, 2, 1), Sys(c.outerTopLeft));
      EXPECT_EQ(At(canvas, 2, 19), Sys(c.outerTopLeft));
      EXPECT_EQ(At(canvas, 21, 20), Sys(c.outerBottomRight));
      // The top right corner belongs to the right edge, not to the top one.
      EXPECT_EQ(At(canvas, 21, 1), Sys(c.outerBottomRight));
      // The inner frame lies one pixel further in, from 3, 2 to 20, 19.
      EXPECT_EQ(At(canvas, 3, 2), Sys(c.innerTopLeft));
      EXPECT_EQ(At(canvas, 20, 19), Sys(c.innerBottomRight));
      EXPECT_EQ(At(canvas, 12, 11), Sys(COLOR_BTNFACE));
      // The focus rectangle 3 pixels inside inverts every other pixel.
      EXPECT_EQ(At(canvas, 6, 4) != Sys(COLOR_BTNFACE), focus);
      // The focus rectangle's corner is at 2 + 3, 1 + 3. The dots leave this pixel alone and start
      // with its neighbour at 6.
      EXPECT_EQ(At(canvas, 5, 4), Sys(COLOR_BTNFACE));
      EXPECT_EQ(At(canvas, 4, 3), Sys(COLOR_BTNFACE));
    }
  }
}

// The drop button's arrow as rows of the 7 x 7 square from one pixel above
// and left of where the glyph goes: '#' the glyph's colour, 'o' the
// highlight of the embossed copy, '.' the face.
std::vector<std::string> GlyphRows(const Canvas& canvas, int x, int y, COLORREF ink)
{
  std::vector<std::string> rows;
  for (int row = y - 1; row < y + 6; ++row) {
    std::string line;
    for (int column = x - 1; column < x + 6; ++column) {
      const COLORREF c = At(canvas, column, row);
      // The ink is compared first, so it wins if the system colours happen to coincide. A colour
      // that is none of the three becomes '?', which no expected row contains.
      line += c == ink ? '#' : c == Sys(COLOR_BTNHIGHLIGHT) ? 'o' : c == Sys(COLOR_BTNFACE) ? '.' : '?';
    }
    rows.push_back(line);
  }
  return rows;
}

TEST(ThemeAccess, ClassicDropButtonArrow)
{
  ResetThemeAccessForTesting();
  const std::vector<std::string> arrow = {
      ".......", ".#####.", "..###..", "...#...", ".......", ".#####.", ".......",
  };
  // The same arrow in the highlight colour, one pixel right and down, with the shadow-coloured
  // arrow drawn over it. In the third row the copy of the bar covers columns 2 to 6, and the
  // arrow's own three pixels hide the first three of them: "..###oo".
  const std::vector<std::string> embossed = {
      ".......", ".#####.", "..###oo", "...#oo.", "....o..", ".#####.", "..ooooo",
  };
  struct Case {
    int state;
    // How far the glyph moves right and down: a pressed button takes its arrow along by one pixel,
    // from 9, 8 to 10, 9.
    int shift;
    int ink;
    const std::vector<std::string>& rows;
  };
  const Case cases[] = {
      {1, 0, COLOR_BTNTEXT, arrow},
      {2, 0, COLOR_BTNTEXT, arrow},
      {3, 1, COLOR_BTNTEXT, arrow},
      {4, 0, COLOR_BTNSHADOW, embossed},
      // Other states draw as normal.
      {5, 0, COLOR_BTNTEXT, arrow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("state " + std::to_string(c.state));
    // 17 x 16 at (3, 2): the glyph at 3 + 8 - 2 and 2 + 8 - 2.
    Canvas canvas(24, 20, RGB(1, 2, 3));
    DrawThemedDropButton(canvas.dc, c.state, RECT{3, 2, 20, 18});
    EXPECT_EQ(GlyphRows(canvas, 9 + c.shift, 8 + c.shift, Sys(c.ink)), c.rows);
    // The face's frame, sunken only when pressed.
    EXPECT_EQ(At(canvas, 3, 2), Sys(c.state == 3 ? COLOR_3DDKSHADOW : COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(At(canvas, 19, 17), Sys(c.state == 3 ? COLOR_BTNHIGHLIGHT : COLOR_3DDKSHADOW));
  }
}

TEST(ThemeAccess, RecordingModuleTakesOverThePainters)
{
  theme_double::RecordingTheme theme;
  auto& log = theme_double::Log();
  Canvas before(20, 20, RGB(1, 2, 3));
  // Drawn before themes are switched on, so the module must not be asked for anything.
  DrawThemedPushButton(before.dc, PBS_HOT, RECT{0, 0, 20, 20}, false);
  // Loaded and present, but nobody turned themes on yet.
  EXPECT_TRUE(log.opened.empty());
  EXPECT_EQ(At(before, 0, 0), Sys(COLOR_BTNHIGHLIGHT));

  SetThemesEnabled(true);
  ASSERT_TRUE(ThemesInUse());
  EXPECT_TRUE(LoadThemeApi());
  const RECT rect{2, 3, 18, 17};
  // Five states with and without focus make the first ten recorded calls. The drop button's four
  // and the single edit part follow, and the checks below rely on that order.
  for (int state = 1; state <= 5; ++state) {
    for (bool focus : {false, true}) {
      Canvas canvas(20, 20, RGB(1, 2, 3));
      DrawThemedPushButton(canvas.dc, state, rect, focus);
      // The style's part only: no classic frame and no focus rectangle.
      for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
          ASSERT_EQ(At(canvas, x, y), theme_double::FillOf(state)) << x << ", " << y;
      EXPECT_EQ(At(canvas, 1, 2), RGB(1, 2, 3));
    }
  }
  for (int state = 1; state <= 4; ++state) {
    Canvas canvas(20, 20, RGB(1, 2, 3));
    DrawThemedDropButton(canvas.dc, state, rect);
    EXPECT_EQ(At(canvas, 10, 10), theme_double::FillOf(state));
  }
  Canvas edit(20, 20, RGB(1, 2, 3));
  EXPECT_TRUE(DrawThemePart(edit.dc, "EDIT", EP_EDITTEXT, ETS_NORMAL, rect));

  ASSERT_EQ(log.drawn.size(), 10u + 4u + 1u);
  for (size_t i = 0; i < log.drawn.size(); ++i) {
    const theme_double::DrawCall& call = log.drawn[i];
    const char* expected = i < 10 ? "BUTTON" : i < 14 ? "COMBOBOX" : "EDIT";
    // Two calls in a row share a button state, so i = 7 gives 7 / 2 + 1 = 4. The drop button has
    // one call a state: i = 12 gives 3.
    const int state = i < 10 ? static_cast<int>(i / 2) + 1 : i < 14 ? static_cast<int>(i - 10) + 1 : 1;
    EXPECT_EQ(call.themeClass, expected) << i;
    // Part 1 is the push button, the drop-down button or the edit text, depending on the class.
    EXPECT_EQ(call.part, 1) << i;
    EXPECT_EQ(call.state, state) << i;
    EXPECT_TRUE(EqualRect(&call.rect, &rect)) << i;
    EXPECT_FALSE(call.clipped) << i;
    // No application object, so no main window.
    EXPECT_EQ(call.window, nullptr) << i;
  }
  EXPECT_EQ(log.open, 0);

  // A class the style has no data for is drawn the classic way.
  log.refused.insert("COMBOBOX");
  const size_t drawn = log.drawn.size();
  Canvas refused(20, 20, RGB(1, 2, 3));
  DrawThemedDropButton(refused.dc, 1, RECT{0, 0, 20, 20});
  // The class was asked for, but no draw call followed: the painter finds out at drawing time and
  // falls back for this class alone, with themes still on.
  EXPECT_EQ(log.opened.back(), "COMBOBOX");
  EXPECT_EQ(log.drawn.size(), drawn);
  EXPECT_EQ(At(refused, 0, 0), Sys(COLOR_BTNHIGHLIGHT));

  // Off again: classic, and the style is not asked.
  SetThemesEnabled(false);
  EXPECT_FALSE(ThemesInUse());
  EXPECT_FALSE(LoadThemeApi());
  const size_t opened = log.opened.size();
  Canvas off(20, 20, RGB(1, 2, 3));
  DrawThemedPushButton(off.dc, PBS_PRESSED, RECT{0, 0, 20, 20}, false);
  // An unchanged count shows that the switch is looked at before any theme data is opened.
  EXPECT_EQ(log.opened.size(), opened);
  EXPECT_EQ(At(off, 0, 0), Sys(COLOR_3DDKSHADOW));
  // Switching on again is enough; no separate load call is needed in between.
  SetThemesEnabled(true);
  EXPECT_TRUE(ThemesInUse());
}

TEST(ThemeAccess, ModuleMissingAnEntryCountsAsNoStyle)
{
  theme_double::RecordingTheme theme(false);
  // The module counts as a whole or not at all, so the painters never work with only some of its
  // functions.
  EXPECT_FALSE(LoadThemeApi());
  SetThemesEnabled(true);
  EXPECT_FALSE(ThemesInUse());
  Canvas canvas(20, 20, RGB(1, 2, 3));
  DrawThemedPushButton(canvas.dc, PBS_NORMAL, RECT{0, 0, 20, 20}, false);
  EXPECT_TRUE(theme_double::Log().opened.empty());
  EXPECT_EQ(At(canvas, 0, 0), Sys(COLOR_BTNHIGHLIGHT));
}

TEST(ThemeAccess, FailedLoadIsTriedAgain)
{
  ResetThemeAccessForTesting();
  // This failure must not be remembered as final, or the module that appears next would go
  // unnoticed.
  EXPECT_FALSE(LoadThemeApi());
  theme_double::RecordingTheme theme;
  EXPECT_TRUE(LoadThemeApi());
  // Nothing here calls SetThemesEnabled: after the successful load themes are already in use.
  EXPECT_TRUE(ThemesInUse());
}

TEST(ThemeAccess, ThemeDataIsOpenedForTheMainWindow)
{
  theme_double::RecordingTheme theme;
  SetThemesEnabled(true);
  CWinApp app;
  CWnd main;
  ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  // The painter gets only a DC, so the window for the theme data has to come from the application
  // object.
  app.m_pMainWnd = &main;
  Canvas canvas(20, 20, RGB(1, 2, 3));
  DrawThemedPushButton(canvas.dc, PBS_NORMAL, RECT{0, 0, 20, 20}, false);
  ASSERT_EQ(theme_double::Log().drawn.size(), 1u);
  EXPECT_EQ(theme_double::Log().drawn[0].window, main.GetSafeHwnd());
  // The window object is destroyed before the application, which was declared first, so the
  // pointer is cleared while both still exist.
  app.m_pMainWnd = nullptr;
}

TEST(ThemeAccess, DesktopWorkArea)
{
  tooltip_test::SmallScreen screen;
  // The edges differ from the whole screen's, so the result shows which of the two was returned.
  win::SetWorkArea(RECT{0, 30, 1024, 740});
  RECT area{};
  GetDesktopWorkArea(&area);
  EXPECT_EQ(area.left, 0);
  EXPECT_EQ(area.top, 30);
  EXPECT_EQ(area.right, 1024);
  EXPECT_EQ(area.bottom, 740);

  win::SetMonitorCount(2);
  // With more than one monitor the work area set above is passed over and the whole virtual screen
  // is returned.
  GetDesktopWorkArea(&area);
  // The settings outlive this test, so they are put back. The rectangle is already filled and
  // still holds the answer for two monitors.
  win::SetMonitorCount(1);
  win::SetWorkArea(RECT{});
  EXPECT_EQ(area.left, 0);
  EXPECT_EQ(area.top, 0);
  EXPECT_EQ(area.right, GetSystemMetrics(SM_CXVIRTUALSCREEN));
  EXPECT_EQ(area.bottom, GetSystemMetrics(SM_CYVIRTUALSCREEN));
  EXPECT_EQ(area.right, 1024);
  // A null pointer must be accepted; the check is that the call returns.
  GetDesktopWorkArea(nullptr);
}

} // namespace
