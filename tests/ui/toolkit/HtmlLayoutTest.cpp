// Measuring and drawing markup: lines, counts, rules, links and hot spots.
#include "platform/base/Shell.h"
#include "platform/gdi/Gdi.h"
#include "ui/toolkit/HtmlDrawer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A 32-bit memory DC at 96 dpi over a white page.
struct Page {
  Page(int w = 256, int h = 256)
  {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, w, h);
    old = SelectObject(dc, bitmap);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Page()
  {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  std::vector<COLORREF> Pixels(int w, int h) const
  {
    std::vector<COLORREF> pixels;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        pixels.push_back(GetPixel(dc, x, y));
    return pixels;
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

// The body font's metrics, as the drawer makes it.
TEXTMETRIC BodyMetrics(HDC dc, int size = 11, int weight = 400)
{
  LOGFONT logFont{};
  logFont.lfHeight = -size;
  logFont.lfWeight = weight;
  std::strcpy(logFont.lfFaceName, "microsoft sans serif");
  HFONT font = CreateFontIndirect(&logFont);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRIC metrics{};
  GetTextMetrics(dc, &metrics);
  SelectObject(dc, old);
  DeleteObject(font);
  return metrics;
}

int BodyWidth(HDC dc, const char* text)
{
  LOGFONT logFont{};
  logFont.lfHeight = -11;
  logFont.lfWeight = 400;
  std::strcpy(logFont.lfFaceName, "microsoft sans serif");
  HFONT font = CreateFontIndirect(&logFont);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &size);
  SelectObject(dc, old);
  DeleteObject(font);
  return size.cx;
}

TEST(HtmlLayout, MeasuresLinesWithoutWrapping)
{
  Page page;
  CHtmlDrawer drawer;
  const TEXTMETRIC body = BodyMetrics(page.dc);
  SIZE size = drawer.Measure(page.dc, "");
  EXPECT_EQ(size.cx, 2);
  EXPECT_EQ(size.cy, 2);

  const std::string longLine(300, 'w');
  size = drawer.Measure(page.dc, longLine.c_str());
  EXPECT_EQ(size.cx, BodyWidth(page.dc, longLine.c_str()) + 2);
  EXPECT_EQ(size.cy, body.tmHeight + 2);
  ASSERT_EQ(drawer.LineRecords().size(), 2u);

  // A line of a `br` alone is the font's height; counts are line heights.
  size = drawer.Measure(page.dc, "<br>");
  EXPECT_EQ(drawer.LineRecords()[0].height, body.tmHeight);
  EXPECT_EQ(size.cy, 2 * body.tmHeight + 2);
  struct Case {
    const char* text;
    std::int64_t lines;
  };
  const Case counts[] = {{"<br=3>", 3 + 1}, {"<br 3>", 1 + 1}, {"<br=0>", 1 + 1}, {"</br>", 1 + 1}, {"a\nb", 1 + 1}};
  for (const Case& c : counts)
    EXPECT_EQ(drawer.Measure(page.dc, c.text).cy, c.lines * body.tmHeight + 2) << c.text;
  // A count that would run past the int range stops at its end.
  EXPECT_EQ(drawer.Measure(page.dc, "<br=4294967295>").cy, INT_MAX);
  drawer.EnableLineBreakChars(false);
  EXPECT_EQ(drawer.Measure(page.dc, "a\nb").cy, body.tmHeight + 2);
  EXPECT_EQ(drawer.Measure(page.dc, "one\ntwo").cx, BodyWidth(page.dc, "onetwo") + 2);
  drawer.EnableLineBreakChars(true);
  EXPECT_EQ(drawer.Measure(page.dc, "one\rtwo").cx, BodyWidth(page.dc, "onetwo") + 2);
  EXPECT_EQ(drawer.Measure(page.dc, "a<<b").cx, BodyWidth(page.dc, "a<b") + 2);
  EXPECT_EQ(drawer.Measure(page.dc, "a<").cx, BodyWidth(page.dc, "a<") + 2);
  EXPECT_EQ(drawer.Measure(page.dc, "x<font color=red").cx, BodyWidth(page.dc, "x") + 2);
  EXPECT_EQ(drawer.Measure(page.dc, "<font face=\"a>b\">c").cx, BodyWidth(page.dc, "b\">c") + 2);
  EXPECT_EQ(drawer.Measure(page.dc, "&amp;").cx, BodyWidth(page.dc, "&amp;") + 2);

  // Font heights are held to 1,000 pixels.
  EXPECT_EQ(drawer.Measure(page.dc, "<font size=100000>x").cy, BodyMetrics(page.dc, 1000).tmHeight + 2);
  EXPECT_EQ(drawer.Measure(page.dc, "<font size = 5 color='red'>x").cy, BodyMetrics(page.dc, 18).tmHeight + 2);
}

// Where each link's first run lands: the hot spots of a Draw.
std::vector<HtmlHotSpot> SpotsOf(CHtmlDrawer& drawer, HDC dc, const char* text, RECT area = RECT{0, 0, 200, 200})
{
  drawer.Measure(dc, text);
  drawer.Draw(dc, text, area);
  return drawer.HotSpots();
}

TEST(HtmlLayout, TabsRulesAndAlignmentPlaceItems)
{
  Page page;
  CHtmlDrawer drawer;
  const TEXTMETRIC body = BodyMetrics(page.dc);
  const int width = BodyWidth(page.dc, "ab");

  struct Case {
    const char* text;
    std::int64_t left;
  };
  const Case cases[] = {
      {"<a href=x>ab</a>", 0},
      {"<t><a href=x>ab</a>", 32},
      {"<t=3><a href=x>ab</a>", 96},
      {"<font size=1>\t</font><a href=x>ab</a>", 32},
      {"<hr width=50><a href=x>ab</a>", 50},
      {"<center><a href=x>ab</a></center>", (199 - width) / 2},
      {"<right><a href=x>ab</a>", 199 - width},
  };
  for (const Case& c : cases) {
    const auto spots = SpotsOf(drawer, page.dc, c.text);
    ASSERT_EQ(spots.size(), 1u) << c.text;
    EXPECT_EQ(spots[0].rect.left, c.left) << c.text;
    EXPECT_EQ(spots[0].rect.right, c.left + width) << c.text;
  }
  // "<t=3>" ten pixels in: to the next stop, then two more.
  const auto spots = SpotsOf(drawer, page.dc, "<hr width=10><t=3><a href=x>ab</a>");
  ASSERT_EQ(spots.size(), 1u);
  EXPECT_EQ(spots[0].rect.left, 96);
  EXPECT_GT(drawer.Measure(page.dc, "<t=2000000000>x").cx, 0);
  // A rule's line is at least its thickness + 8 high.
  EXPECT_EQ(drawer.Measure(page.dc, "<hr size=30>").cy, 30 + 8 + 2);
  (void)body;

  // A centred full-width rule fills the line: it starts at the left edge.
  Page rule;
  drawer.Measure(rule.dc, "<center><hr></center>");
  drawer.Draw(rule.dc, "<center><hr></center>", RECT{0, 0, 100, 100});
  EXPECT_EQ(rule.Pixels(100, 10)[4 * 100 + 0], RGB(0, 0, 0));
  EXPECT_EQ(rule.Pixels(100, 10)[4 * 100 + 98], RGB(0, 0, 0));
  EXPECT_EQ(rule.Pixels(100, 10)[3 * 100 + 50], RGB(255, 255, 255));
}

TEST(HtmlLayout, LinksRecordHotSpotsAndFollowClicks)
{
  Page page;
  CHtmlDrawer drawer;
  const char* text = "<a href=Http://X.org/A>one</a> and <a msg=Hello>two</a> <a>three</a>";
  const auto spots = SpotsOf(drawer, page.dc, text);
  ASSERT_EQ(spots.size(), 3u);
  EXPECT_EQ(spots[0].linkKind, 1);
  EXPECT_EQ(spots[0].linkNumber, 0);
  // An address keeps its letters as written; a message is a name.
  EXPECT_EQ(spots[0].target, "Http://X.org/A");
  EXPECT_EQ(spots[1].linkKind, 2);
  EXPECT_EQ(spots[1].linkNumber, 1);
  EXPECT_EQ(spots[1].target, "hello");
  EXPECT_EQ(spots[2].linkKind, 2);
  EXPECT_EQ(spots[2].target, "");

  auto centre = [](const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
  EXPECT_EQ(drawer.HitTest(centre(spots[0].rect)), 0);
  EXPECT_EQ(drawer.HitTest(centre(spots[1].rect)), 1);
  EXPECT_EQ(drawer.HitTest(POINT{150, 150}), -1);

  // A second Draw after one Measure gives the same spots and the same picture.
  Page again;
  drawer.Draw(again.dc, text, RECT{0, 0, 200, 200});
  const auto secondSpots = drawer.HotSpots();
  ASSERT_EQ(secondSpots.size(), spots.size());
  for (size_t i = 0; i < spots.size(); ++i)
    EXPECT_TRUE(EqualRect(&secondSpots[i].rect, &spots[i].rect));
  EXPECT_EQ(page.Pixels(200, 40), again.Pixels(200, 40));

  // The cursor: hovered link numbers and the hand only over a target.
  EXPECT_EQ(drawer.OnSetCursor(centre(spots[0].rect)), 1);
  EXPECT_EQ(drawer.HoveredLink(), 0);
  EXPECT_EQ(drawer.OnSetCursor(centre(spots[1].rect)), 1);
  EXPECT_EQ(drawer.HoveredLink(), 1);
  EXPECT_EQ(drawer.OnSetCursor(centre(spots[2].rect)), 0);
  EXPECT_EQ(drawer.HoveredLink(), 2);
  EXPECT_EQ(drawer.OnSetCursor(POINT{150, 150}), 0);
  EXPECT_EQ(drawer.HoveredLink(), -2);

  // Clicks: mail through the "open" verb, the rest to the browser as one
  // argument; message links with no target do nothing.
  std::vector<std::vector<std::string>> actions;
  SetShellActionRecorder([&](const ShellAction& action) { actions.push_back(action.command); });
  HtmlDrawerServices services;
  services.findBrowserCommand = [](const char*) { return std::string("/usr/bin/test-browser"); };
  SetHtmlDrawerServices(services);
  const char* mail = "<a href=\"mailto:me@x.org\">mail</a> <a href=\"http://x.org/a b\">web</a>";
  const auto mailSpots = SpotsOf(drawer, page.dc, mail);
  ASSERT_EQ(mailSpots.size(), 2u);
  drawer.OnLButtonDown(centre(mailSpots[0].rect));
  drawer.OnLButtonDown(centre(mailSpots[1].rect));
  drawer.OnLButtonDown(POINT{199, 199});
  SetHtmlDrawerServices(HtmlDrawerServices{});
  SetShellActionRecorder({});
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0].back(), "mailto:me@x.org");
  EXPECT_EQ(actions[1], (std::vector<std::string>{"/usr/bin/test-browser", "http://x.org/a b"}));

  // Unless a test puts its own in, links go to the desktop's browser.
  EXPECT_EQ(HtmlDrawerServices{}.findBrowserCommand, &FindDesktopBrowser);
  EXPECT_EQ(FindDesktopBrowser(""), "xdg-open");
}

TEST(HtmlLayout, HoverStyleShowsAtTheNextDraw)
{
  Page rest;
  Page hover;
  CHtmlDrawer drawer;
  drawer.SetStyleSheet("body {font-size: 8pt}\n a:link {color: blue}\n a:hover {color: red}");
  const char* text = "<a href=x>link</a>";
  const auto spots = SpotsOf(drawer, rest.dc, text);
  ASSERT_EQ(spots.size(), 1u);
  const POINT inside{(spots[0].rect.left + spots[0].rect.right) / 2, (spots[0].rect.top + spots[0].rect.bottom) / 2};
  drawer.OnSetCursor(inside);
  drawer.Draw(hover.dc, text, RECT{0, 0, 200, 200});
  auto count = [](const std::vector<COLORREF>& pixels, COLORREF colour) {
    return std::count(pixels.begin(), pixels.end(), colour);
  };
  const auto restPixels = rest.Pixels(100, 30);
  const auto hoverPixels = hover.Pixels(100, 30);
  EXPECT_GT(count(restPixels, RGB(0, 0, 255)), 0);
  EXPECT_EQ(count(restPixels, RGB(255, 0, 0)), 0);
  EXPECT_GT(count(hoverPixels, RGB(255, 0, 0)), 0);
  EXPECT_EQ(count(hoverPixels, RGB(0, 0, 255)), 0);
}

TEST(HtmlLayout, DrawWithoutMeasureReadsOnlyExistingRecords)
{
  Page page;
  CHtmlDrawer drawer;
  drawer.Draw(page.dc, "a<br>b<br>c<br><center>d</center>", RECT{0, 0, 100, 100});
  drawer.Measure(page.dc, "a");
  drawer.Draw(page.dc, "a<br>b<br>c<br><right>d</right>", RECT{0, 0, 100, 100});
  EXPECT_EQ(drawer.LineRecords().size(), 2u);
}

} // namespace
