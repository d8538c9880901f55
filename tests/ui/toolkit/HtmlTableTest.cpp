// Tables: counting, spans and how their needs spread over columns and rows,
// nesting, and markup that must not blow the grid up.
#include "platform/gdi/Gdi.h"
#include "ui/toolkit/HtmlDrawer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Page {
  Page(int w = 300, int h = 200)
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
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

// A cell of fixed content: a rule of the given width and thickness, which
// makes a line thickness + 8 high.
std::string Cell(int width, int thickness = 1, const std::string& attributes = "")
{
  return "<td" + attributes + "><hr width=" + std::to_string(width) + " size=" + std::to_string(thickness) + "></td>";
}

TEST(HtmlTable, SpansSpreadWhatTheirColumnsAndRowsLack)
{
  Page page;
  CHtmlDrawer drawer;
  struct Case {
    const char* name;
    std::string table;
    std::vector<int> widths;
    std::vector<int> heights;
  };
  const Case cases[] = {
      {"span of 3 needing 72",
       "<table cellspacing=0><tr>" + Cell(10) + Cell(20) + Cell(30) + "</tr><tr>" + Cell(72, 1, " colspan=3") +
           "</tr></table>",
       {14, 24, 34},
       {9, 9}},
      {"column span short by 21",
       "<table cellspacing=0><tr>" + Cell(10) + Cell(10) + "</tr><tr>" + Cell(41, 1, " colspan=2") + "</tr></table>",
       {20, 21},
       {9, 9}},
      {"row span short by 21",
       "<table cellspacing=0><tr>" + Cell(5, 31, " rowspan=2") + Cell(5) + "</tr><tr>" + Cell(5) + "</tr></table>",
       {5, 5},
       {20, 19}},
      {"padding, spacing and a border add to the need",
       "<table cellspacing=3 cellpadding=2 border=1><tr>" + Cell(10) + "</tr></table>",
       {10 + 2 * 2 + 2 * 3 + 2},
       {9 + 2 * 2 + 2 * 3 + 2}},
  };
  for (const Case& c : cases) {
    drawer.Measure(page.dc, c.table.c_str());
    ASSERT_EQ(drawer.TableSizes().size(), 2u) << c.name;
    EXPECT_EQ(drawer.TableSizes()[0], c.widths) << c.name;
    EXPECT_EQ(drawer.TableSizes()[1], c.heights) << c.name;
  }
  // The table's size: columns and rows plus the border on both sides.
  const std::string bordered = "<table cellspacing=0 border=3><tr>" + Cell(10) + Cell(20) + "</tr></table>";
  const SIZE size = drawer.Measure(page.dc, bordered.c_str());
  EXPECT_EQ(size.cx, (10 + 2) + (20 + 2) + 6 + 2);
  EXPECT_EQ(size.cy, (9 + 2) + 6 + 2);
}

TEST(HtmlTable, DrawsOutlinesBackgroundsAndSpreadsSurplusWidth)
{
  Page page;
  CHtmlDrawer drawer;
  const std::string table = "<table border=3 bordercolor=blue cellpadding=4 cellspacing=0><tr>" +
                            Cell(10, 1, " bgcolor=red") + Cell(10, 1, " bgcolor=lime") + "</tr></table>";
  drawer.Measure(page.dc, table.c_str());
  drawer.Draw(page.dc, table.c_str(), RECT{0, 0, 101, 101});
  // The outline is 3 pixels wide in the border colour.
  for (int x : {0, 1, 2})
    EXPECT_EQ(GetPixel(page.dc, x, 10), RGB(0, 0, 255)) << x;
  // 100 - 6 inside, 2 columns of 16 natural: 62 more, 31 each.
  // Column one spans 3 .. 3 + 47; its background starts 4 in (padding).
  EXPECT_EQ(GetPixel(page.dc, 3 + 2, 10), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(page.dc, 3 + 4 + 1, 10), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(page.dc, 3 + 47 + 4 + 1, 10), RGB(0, 255, 0));
}

TEST(HtmlTable, EmptyBadAndEscapedTablesAreSafe)
{
  Page page;
  CHtmlDrawer drawer;
  const SIZE empty = drawer.Measure(page.dc, "");
  std::string deep;
  for (int i = 0; i < 10000; ++i)
    deep += "<table><tr><td>";
  deep += "x";
  const std::string cases[] = {
      "<table></table>",
      "<table><tr></tr></table>",
      "<table><tr><td colspan=2000000000>x</td></tr></table>",
      "<table><tr><td colspan=600000>x</td></tr><tr><td colspan=600000>y</td></tr></table>",
  };
  for (const std::string& text : cases) {
    const SIZE size = drawer.Measure(page.dc, text.c_str());
    drawer.Draw(page.dc, text.c_str(), RECT{0, 0, 300, 200});
    EXPECT_EQ(size.cx, empty.cx) << text;
    EXPECT_EQ(size.cy, empty.cy) << text;
  }
  // Spans running past the grid, cells past the last column, and nesting far
  // past the limit: laid out without touching memory outside the grids.
  const std::string ragged =
      "<table><tr><td rowspan=5 colspan=9>a</td><td>b</td></tr><tr><td>c</td><td>d</td><td>e</td></tr>"
      "<tr><td>f</td></tr><tr><td>g<table><tr><td>h</table></td></tr>";
  for (const std::string& text : {ragged, deep}) {
    drawer.Measure(page.dc, text.c_str());
    drawer.Draw(page.dc, text.c_str(), RECT{0, 0, 300, 200});
  }

  // An escaped "<table" and one not written in lower case are text.
  LOGFONT logFont{};
  logFont.lfHeight = -11;
  std::strcpy(logFont.lfFaceName, "microsoft sans serif");
  HFONT font = CreateFontIndirect(&logFont);
  HGDIOBJ old = SelectObject(page.dc, font);
  SIZE text{};
  GetTextExtentPoint32(page.dc, "a<table>b", 9, &text);
  SIZE x{};
  GetTextExtentPoint32(page.dc, "x", 1, &x);
  SelectObject(page.dc, old);
  DeleteObject(font);
  EXPECT_EQ(drawer.Measure(page.dc, "a<<table>b").cx, text.cx + 2);
  EXPECT_EQ(drawer.Measure(page.dc, "<TABLE><TR><TD>x").cx, x.cx + 2);
  EXPECT_TRUE(drawer.TableSizes().empty());
}

TEST(HtmlTable, StylesOpenBeforeATableCarryOnAfterIt)
{
  Page page;
  CHtmlDrawer drawer;
  const char* text = "<a href=q>a<table><tr><td>x</td></tr></table>b</a>";
  drawer.Measure(page.dc, text);
  drawer.Draw(page.dc, text, RECT{0, 0, 300, 200});
  // "a" and "b" are in the link; "x" in the table, which starts afresh, not.
  ASSERT_EQ(drawer.HotSpots().size(), 2u);
  EXPECT_LT(drawer.HotSpots()[0].rect.top, drawer.HotSpots()[1].rect.top);
  // A second Draw after one Measure gives the same spots.
  const auto first = drawer.HotSpots();
  drawer.Draw(page.dc, text, RECT{0, 0, 300, 200});
  ASSERT_EQ(drawer.HotSpots().size(), first.size());
  for (size_t i = 0; i < first.size(); ++i)
    EXPECT_TRUE(EqualRect(&first[i].rect, &drawer.HotSpots()[i].rect));
}

} // namespace
