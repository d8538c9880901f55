// The tooltip windows: size and place at the cursor on a 1024 x 768 screen,
// hiding, and the paint cycle (info background, border, text at 3, 3).
#include "TooltipSupport.h"

#include "platform/gdi/Gdi.h"
#include "platform/win/Surfaces.h"
#include "platform/win/SystemMetrics.h"
#include "ui/toolkit/TooltipWnd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using tooltip_test::SmallScreen;

// Draws 92 x 14 pixels of rule: a text that measures 94 x 24, in a tip of
// 100 x 30.
constexpr const char* kHundredByThirty = "<hr width=92 size=14>";

// Each test gets a fresh tip without a parent. `screen` is declared before `tip`, so the small
// size is set before the tip exists and is put back after it is gone.
class TooltipWnd : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(tip.Create(nullptr)); }
  void TearDown() override { tip.DestroyWindow(); }

  SmallScreen screen;
  CHtmlTooltipWnd tip;
};

TEST_F(TooltipWnd, IsAHiddenBorderedToolWindow)
{
  char name[32] = {};
  GetWindowText(tip.m_hWnd, name, sizeof(name));
  EXPECT_STREQ(name, "TToolTipWnd");
  // WS_VISIBLE is in the mask but not in the expected value, so the check also proves that the new
  // window is hidden.
  EXPECT_EQ(tip.GetStyle() & (WS_POPUP | WS_BORDER | WS_VISIBLE), DWORD{WS_POPUP | WS_BORDER});
  EXPECT_TRUE(tip.GetExStyle() & WS_EX_TOOLWINDOW);
  EXPECT_EQ(tip.GetDlgCtrlID(), 0);
  // The drawers that the tests below use for comparison are switched the same way; otherwise they
  // could measure and draw differently from the tip.
  EXPECT_FALSE(tip.GetDrawer().LineBreakCharsEnabled());
}

TEST_F(TooltipWnd, IsTheMeasuredTextPlusBorderAndMargin)
{
  const CString text = "<b>Add Files</b><br>Adds image files.";
  HDC dc = GetDC(tip.m_hWnd);
  CHtmlDrawer drawer;
  drawer.EnableLineBreakChars(false);
  // A separate drawer measures on the tip's own DC, which gives an expected size that does not
  // come from the tip.
  const SIZE measured = drawer.Measure(dc, text);
  ReleaseDC(tip.m_hWnd, dc);

  tip.SetTextAt(200, 100, text);
  EXPECT_EQ(tip.GetText(), text);
  const RECT window = tip.GetWindowRectangle();
  // The tip stands 8 pixels right of and below the given point: 200 becomes 208 and 100 becomes
  // 108.
  EXPECT_EQ(window.left, 208);
  EXPECT_EQ(window.top, 108);
  // A text 94 wide makes a window of 100. The border takes one pixel on each side, which leaves a
  // client area of 98, with the text from 3 to 97.
  EXPECT_EQ(window.right - window.left, measured.cx + 6);
  EXPECT_EQ(window.bottom - window.top, measured.cy + 6);
  const RECT textRect = tip.GetTextRectangle();
  EXPECT_EQ(textRect.left, 3);
  EXPECT_EQ(textRect.top, 3);
  EXPECT_EQ(textRect.right, 3 + measured.cx);
  EXPECT_EQ(textRect.bottom, 3 + measured.cy);
  EXPECT_FALSE(tip.IsWindowVisible()) << "placing does not show";

  tip.Show();
  RECT shown{};
  tip.GetWindowRect(&shown);
  EXPECT_TRUE(EqualRect(&shown, &window));
  EXPECT_TRUE(tip.IsWindowVisible());
  EXPECT_TRUE(tip.GetExStyle() & WS_EX_TOPMOST);
  EXPECT_NE(GetActiveWindow(), tip.m_hWnd) << "a tip never takes the activation";
}

TEST_F(TooltipWnd, IsPulledBackInsideTheScreenAtTheRightAndBottom)
{
  struct Case {
    POINT at;
    RECT expected;
  };
  // For (1000, 10) the right edge would be 1000 + 8 + 100 = 1108, so the left moves to 1024 - 100
  // = 924. At 916 the tip ends at exactly 1024 and stays where it is. The bottom works alike: 760
  // + 8 + 30 = 798 puts the top at 738.
  const Case cases[] = {
      {{10, 10}, {18, 18, 118, 48}},
      {{1000, 10}, {924, 18, 1024, 48}},
      {{10, 760}, {18, 738, 118, 768}},
      {{1020, 765}, {924, 738, 1024, 768}},
      {{916, 10}, {924, 18, 1024, 48}},
      // The left and top edges are not pulled back.
      {{-50, -50}, {-42, -42, 58, -12}},
  };
  for (const Case& c : cases) {
    tip.SetTextAt(c.at.x, c.at.y, kHundredByThirty);
    const RECT r = tip.GetWindowRectangle();
    EXPECT_TRUE(EqualRect(&r, &c.expected))
        << "at " << c.at.x << "," << c.at.y << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

TEST_F(TooltipWnd, AHugeTextMakesNoWindowLargerThanTheScreen)
{
  // A crafted hover text: a rule far wider and a tab far longer than any
  // screen.
  tip.SetTextAt(100, 100, "<hr width=2000000000 size=4000><t=2000000000>x<br=100000>");
  // The size is cut to the screen first; a tip of 1024 x 768 placed at (108, 108) is then pulled
  // back to (0, 0).
  const RECT r = tip.GetWindowRectangle();
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 1024);
  EXPECT_EQ(r.bottom, 768);
  tip.Show();
  const win::Picture picture = win::RenderWindow(tip.m_hWnd);
  EXPECT_EQ(picture.width, 1024);
  EXPECT_EQ(picture.height, 768);
}

// The tip as the paint cycle draws it: the info colour inside a one-pixel
// border, and the text exactly as the drawer draws it at (3, 3).
TEST_F(TooltipWnd, PaintsTheTextOverTheInfoBackground)
{
  // Mixes alignment, rules, font styles, colours, subscript and a tab, so that a difference in any
  // of them shows up in the pixel comparison.
  const CString text = "<center><h4>Add Files</h4></center><br><hr color=#a0a0a0><br>"
                       "Adds <b>bold</b>, <i>italic</i>, <u>under</u>, <s>struck</s> and "
                       "<font style=o>over</font> words,<br>"
                       "<font color=#c04000>colour</font>, <font bkgnd=#ffe080>background</font>, "
                       "<code>code</code>, H<sub>2</sub>O<t>and a tab.";
  tip.SetTextAt(40, 40, text);
  tip.Show();
  tip.UpdateWindow();
  const win::Picture shown = win::RenderWindow(tip.m_hWnd);
  const RECT window = tip.GetWindowRectangle();
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  // Both pictures are indexed with the same width below, so a differing size has to stop the test
  // here.
  ASSERT_EQ(shown.width, width);
  ASSERT_EQ(shown.height, height);

  // The same text drawn by hand over the info colour, at (3, 3) in the
  // client area inside the one-pixel border.
  tooltip_test::Canvas expected(width, height, GetSysColor(COLOR_INFOBK));
  CHtmlDrawer drawer;
  drawer.EnableLineBreakChars(false);
  drawer.Measure(expected.dc, text);
  RECT textRect = tip.GetTextRectangle();
  ASSERT_EQ(textRect.left, 3);
  ASSERT_EQ(textRect.top, 3);
  // The text rectangle is relative to the client area, while the picture includes the border: (3,
  // 3) becomes (4, 4).
  OffsetRect(&textRect, 1, 1);
  drawer.Draw(expected.dc, text, textRect);
  const std::vector<std::uint32_t> drawn = expected.Pixels();

  // The corner pixel gives the border colour, and the whole edge must match it. The mask drops the
  // top byte, which Word leaves at zero.
  const std::uint32_t border = shown.pixels[0] & 0xFFFFFF;
  EXPECT_NE(border, tooltip_test::Word(GetSysColor(COLOR_INFOBK)));
  int textPixels = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint32_t pixel = shown.pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF;
      if (x == 0 || y == 0 || x == width - 1 || y == height - 1) {
        ASSERT_EQ(pixel, border) << x << "," << y;
        continue;
      }
      ASSERT_EQ(pixel, drawn[static_cast<size_t>(y) * width + x]) << x << "," << y;
      textPixels += pixel != tooltip_test::Word(GetSysColor(COLOR_INFOBK));
    }
  // Guards against an empty success: two pictures without any text would match as well.
  EXPECT_GT(textPixels, 500);
}

TEST_F(TooltipWnd, HideForgetsTheTextAndARepaintShowsAnEmptyTip)
{
  tip.SetTextAt(40, 40, "<b>some text</b>");
  tip.Show();
  tip.UpdateWindow();
  // Kept from before the hiding, because Hide empties the tip's own rectangles.
  RECT before{};
  tip.GetWindowRect(&before);

  tip.Hide();
  EXPECT_FALSE(tip.IsWindowVisible());
  EXPECT_FALSE(tip.GetExStyle() & WS_EX_TOPMOST);
  EXPECT_TRUE(tip.GetText().IsEmpty());
  EXPECT_TRUE(IsRectEmpty(&tip.GetWindowRectangle()));
  EXPECT_TRUE(IsRectEmpty(&tip.GetTextRectangle()));

  // Shown again as it was, the window paints no text.
  tip.ShowWindow(SW_SHOWNA);
  // Invalidating and updating forces a paint now, with the text already forgotten.
  tip.Invalidate();
  tip.UpdateWindow();
  const win::Picture shown = win::RenderWindow(tip.m_hWnd);
  // The window itself still has its old size, so there is an interior to check; the loops start at
  // 1 and stop one short to leave out the border.
  ASSERT_EQ(shown.width, before.right - before.left);
  const std::uint32_t info = tooltip_test::Word(GetSysColor(COLOR_INFOBK));
  for (int y = 1; y < shown.height - 1; ++y)
    for (int x = 1; x < shown.width - 1; ++x)
      ASSERT_EQ(shown.pixels[static_cast<size_t>(y) * shown.width + x] & 0xFFFFFF, info) << x << "," << y;
}

} // namespace
