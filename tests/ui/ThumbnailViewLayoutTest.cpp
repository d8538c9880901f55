// The grid's layout and hit tests as tables: cell sizes, columns, the
// vertical bar, scroll sizes, cell rectangles, hits and insert places, and
// what erasing paints.
#include "GridScenes.h"

#include "platform/gdi/Gdi.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/SystemMetrics.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using grid_scene::GridWindow;
using ui_test::TestThumbnailList;

class ThumbnailViewLayout : public ::testing::Test {
protected:
  void SetUp() override { win_test::ResetInput(); }

  win_test::TestClock clock_;
};

int TextHeight()
{
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONT font{};
  GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
  HFONT made = CreateFontIndirect(&font);
  HGDIOBJ old = SelectObject(dc, made);
  SIZE size{};
  GetTextExtentPoint32(dc, "####", 4, &size);
  SelectObject(dc, old);
  DeleteObject(made);
  DeleteDC(dc);
  return size.cy;
}

TEST_F(ThumbnailViewLayout, CellsAreTheListsBoxPlusMarginsAndTwoTextLines)
{
  const int text = TextHeight();
  ASSERT_GT(text, 0);
  // The image list, masks and textures, presets.
  const struct {
    SIZE box;
    bool texts;
    SIZE cell;
  } cases[] = {
      {{85, 85}, false, {95, 95}},   {{85, 85}, true, {95, 95 + 2 * text}},
      {{80, 60}, false, {90, 70}},   {{80, 60}, true, {90, 70 + 2 * text}},
      {{120, 120}, false, {130, 130}}, {{120, 120}, true, {130, 130 + 2 * text}},
  };
  for (const auto& c : cases) {
    TestThumbnailList list(3, c.box);
    GridWindow grid(list, {0, 0}, {400, 300}, [&](CThumbnailView& view) {
      view.ShowTexts = c.texts;
      view.UpdateCellSize();
    });
    ASSERT_NE(grid.view, nullptr);
    EXPECT_EQ(grid.view->GetCellSize(), CSize(c.cell)) << c.box.cx << " x " << c.box.cy << " texts " << c.texts;
  }
}

TEST_F(ThumbnailViewLayout, ColumnsFollowTheWidthWithAtLeastOne)
{
  // Few items: no bar.
  const struct {
    int width;
    int columns;
  } cases[] = {{1, 1}, {50, 1}, {94, 1}, {95, 1}, {189, 1}, {190, 2}, {400, 4}, {800, 8}};
  for (const auto& c : cases) {
    TestThumbnailList list(3);
    GridWindow grid(list, {0, 0}, {c.width, 300});
    ASSERT_NE(grid.view, nullptr);
    EXPECT_EQ(grid.view->GetColumns(), c.columns) << c.width;
    // The first cell is where hits and drawing find it.
    EXPECT_EQ(grid.view->HitTest(0, 0), 0) << c.width;
    EXPECT_EQ(grid.view->GetCellRect(0), CRect(0, 0, 95, 95)) << c.width;
  }
}

TEST_F(ThumbnailViewLayout, TheVerticalBarTakesAColumnAndGivesItBack)
{
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  ASSERT_GT(bar, 0);
  // Eight columns fit without the bar but not beside it.
  const int width = 8 * 95 + bar / 2;
  TestThumbnailList list(40);
  GridWindow grid(list, {0, 0}, {width, 300});
  ASSERT_NE(grid.view, nullptr);
  EXPECT_EQ(grid.view->GetColumns(), 7);
  EXPECT_TRUE(grid.view->GetStyle() & WS_VSCROLL);
  RECT client{};
  GetClientRect(grid.View(), &client);
  EXPECT_EQ(client.right, width - bar);

  // Fourteen items fit in two rows of eight: the bar goes again.
  list.items.resize(14);
  grid.view->RecalcLayout();
  EXPECT_EQ(grid.view->GetColumns(), 8);
  EXPECT_FALSE(grid.view->GetStyle() & WS_VSCROLL);

  // Sixteen would need three rows of seven beside the bar, two of eight
  // without it.
  list.items.resize(16);
  grid.view->RecalcLayout();
  EXPECT_EQ(grid.view->GetColumns(), 8);
  EXPECT_FALSE(grid.view->GetStyle() & WS_VSCROLL);
}

TEST_F(ThumbnailViewLayout, ScrollSizesAreTheDocumentThePageAndACell)
{
  const struct {
    int items;
    int height;
  } cases[] = {{1000, 125 * 95}, {999, 125 * 95}, {993, 125 * 95}, {992, 124 * 95}, {8, 95}};
  for (const auto& c : cases) {
    TestThumbnailList list(c.items);
    GridWindow grid(list, {0, 0}, {800, 600});
    ASSERT_NE(grid.view, nullptr);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    const bool bar = (grid.view->GetStyle() & WS_VSCROLL) != 0;
    EXPECT_EQ(bar, c.height > 600) << c.items;
    if (!bar)
      continue;
    ASSERT_TRUE(GetScrollInfo(grid.View(), SB_VERT, &info));
    EXPECT_EQ(info.nMax + 1, c.height) << c.items;
    EXPECT_EQ(static_cast<int>(info.nPage), 600) << c.items;
    // A line is a cell.
    grid.view->SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(grid.view->GetScrollPosition().y, 95) << c.items;
  }
}

TEST_F(ThumbnailViewLayout, CellRectanglesHitsAndInsertPlaces)
{
  // Four columns (380 of 400 pixels), 10 items: rows of 4, 4 and 2.
  TestThumbnailList list(10);
  GridWindow grid(list, {0, 0}, {400, 300});
  ASSERT_NE(grid.view, nullptr);
  ASSERT_EQ(grid.view->GetColumns(), 4);
  EXPECT_EQ(grid.view->GetCellRect(0), CRect(0, 0, 95, 95));
  EXPECT_EQ(grid.view->GetCellRect(5), CRect(95, 95, 190, 190));
  EXPECT_EQ(grid.view->GetCellRect(9), CRect(95, 190, 190, 285));

  const struct {
    POINT at;
    int hit;
  } hits[] = {
      {{0, 0}, 0},      {{94, 94}, 0},   {{95, 0}, 1},   {{379, 10}, 3},
      // One pixel right of the last full column, in a row with a next row.
      {{380, 10}, -1},  {{380, 100}, -1},
      {{100, 200}, 9},  {{200, 200}, -1}, // beyond the list
      {{-1, 10}, -1},   {{10, 300}, -1},  {{399, 299}, -1},
  };
  for (const auto& h : hits)
    EXPECT_EQ(grid.view->HitTest(h.at.x, h.at.y), h.hit) << h.at.x << ", " << h.at.y;

  const struct {
    POINT at;
    int index;
    bool after;
    bool rowEnd;
  } inserts[] = {
      {{100, 100}, 5, false, false}, // left half of 5
      {{141, 100}, 5, false, false}, {{142, 100}, 5, true, false}, // right half from the middle on
      {{340, 10}, 3, true, true},    // right half of a row's last cell
      {{290, 10}, 3, false, true},
      {{390, 100}, 7, true, true},   // right of the grid: the row's last cell
      {{10, 200}, 8, false, false},  {{100, 200}, 9, false, true}, // the last item ends its row
      {{200, 200}, 9, true, true},   {{390, 200}, 9, true, true}, // beyond the list
      {{-5, 10}, -1, false, false},  {{10, 300}, -1, false, false},
  };
  for (const auto& c : inserts) {
    bool after = true;
    bool rowEnd = true;
    EXPECT_EQ(grid.view->HitTestInsert(c.at, &after, &rowEnd), c.index) << c.at.x << ", " << c.at.y;
    EXPECT_EQ(after, c.after) << c.at.x << ", " << c.at.y;
    EXPECT_EQ(rowEnd, c.rowEnd) << c.at.x << ", " << c.at.y;
  }
}

TEST_F(ThumbnailViewLayout, ANarrowViewHitsAndDrawsItsOneColumn)
{
  TestThumbnailList list(5);
  GridWindow grid(list, {0, 0}, {50, 300});
  ASSERT_NE(grid.view, nullptr);
  EXPECT_EQ(grid.view->HitTest(10, 10), 0);
  EXPECT_EQ(grid.view->HitTest(10, 100), 1);
  bool after = false;
  bool rowEnd = false;
  EXPECT_EQ(grid.view->HitTestInsert({10, 100}, &after, &rowEnd), 1);
  EXPECT_TRUE(rowEnd);
  // The cells paint: no column of the window colour where cell 0 lies.
  const win::Picture picture = win::RenderWindow(grid.View());
  const std::uint32_t window = GetSysColor(COLOR_WINDOW);
  const std::uint32_t windowWord = (GetRValue(window) << 16) | (GetGValue(window) << 8) | GetBValue(window);
  int painted = 0;
  for (int y = 0; y < 95; ++y)
    painted += (picture.pixels[static_cast<std::size_t>(y) * picture.width + 25] & 0xFFFFFF) != windowWord;
  EXPECT_GT(painted, 50);
}

// What WM_ERASEBKGND paints on a page of another colour.
std::vector<bool> ErasedPixels(HWND view, int width, int height)
{
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const RECT all{0, 0, width, height};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &all, red);
  DeleteObject(red);
  EXPECT_TRUE(SendMessage(view, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0));
  std::vector<bool> erased;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      erased.push_back(GetPixel(dc, x, y) != RGB(255, 0, 0));
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return erased;
}

TEST_F(ThumbnailViewLayout, ErasingPaintsOnlyWhatTheCellsLeave)
{
  for (int items : {10, 8}) {
    TestThumbnailList list(items);
    GridWindow grid(list, {0, 0}, {400, 300});
    ASSERT_NE(grid.view, nullptr);
    const std::vector<bool> erased = ErasedPixels(grid.View(), 400, 300);
    const auto at = [&](int x, int y) { return erased[static_cast<std::size_t>(y) * 400 + x]; };
    // Right of the document and below it.
    EXPECT_TRUE(at(385, 10)) << items;
    EXPECT_TRUE(at(10, 290)) << items;
    // Cells with items are never erased.
    for (int i = 0; i < items; ++i) {
      const CRect cell = grid.view->GetCellRect(i);
      EXPECT_FALSE(at(cell.left + 1, cell.top + 1)) << items << ": " << i;
      EXPECT_FALSE(at(cell.right - 1, cell.bottom - 1)) << items << ": " << i;
    }
    // Ten items leave two empty cells in the third row, which is erased;
    // eight fill two rows, and nothing inside them is.
    if (items == 10) {
      EXPECT_TRUE(at(200, 200));
      EXPECT_TRUE(at(379, 284));
    } else {
      int inside = 0;
      for (int y = 0; y < 190; ++y)
        for (int x = 0; x < 380; ++x)
          inside += at(x, y);
      EXPECT_EQ(inside, 0);
    }
  }
}

} // namespace
