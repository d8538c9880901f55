// Our cursors as the two bitmaps of a core X cursor.
#include "platform/x11/CursorBits.h"

#include "platform/gdi/Gdi.h"

#include <gtest/gtest.h>

namespace {

bool Bit(const std::vector<unsigned char>& bits, int width, int x, int y)
{
  return (bits.at(static_cast<std::size_t>(y) * ((width + 7) / 8) + x / 8) >> (x & 7)) & 1;
}

// A 10 x 3 cursor: black at (1, 1), white at (9, 1), transparent elsewhere,
// the hot spot at (9, 2).
HCURSOR SmallCursor()
{
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP colour = CreateCompatibleBitmap(screen, 10, 3);
  HBITMAP mask = CreateCompatibleBitmap(screen, 10, 3);
  HGDIOBJ old = SelectObject(dc, mask);
  RECT all{0, 0, 10, 3};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetPixel(dc, 1, 1, RGB(0, 0, 0));
  SetPixel(dc, 9, 1, RGB(0, 0, 0));
  SelectObject(dc, colour);
  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  FillRect(dc, &all, black);
  DeleteObject(black);
  SetPixel(dc, 9, 1, RGB(255, 255, 255));
  SelectObject(dc, old);
  ICONINFO info{FALSE, 9, 2, mask, colour};
  HCURSOR cursor = CreateIconIndirect(&info);
  DeleteObject(colour);
  DeleteObject(mask);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return cursor;
}

TEST(X11Cursor, ShapeKeepsDarkLightAndTransparentPixels)
{
  HCURSOR cursor = SmallCursor();
  ASSERT_NE(cursor, nullptr);
  const std::optional<x11::CursorBits> shape = x11::CursorBitsOf(cursor);
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->width, 10);
  EXPECT_EQ(shape->height, 3);
  EXPECT_EQ(shape->hotX, 9);
  EXPECT_EQ(shape->hotY, 2);
  // Rows span two bytes; bits past the width stay clear.
  ASSERT_EQ(shape->mask.size(), 6u);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 10; ++x) {
      const bool black = x == 1 && y == 1;
      const bool white = x == 9 && y == 1;
      EXPECT_EQ(Bit(shape->mask, 10, x, y), black || white) << x << "," << y;
      EXPECT_EQ(Bit(shape->source, 10, x, y), black) << x << "," << y;
    }
  }
  DestroyCursor(cursor);
}

TEST(X11Cursor, SystemArrowHasAShapeAndNoCursorHasNone)
{
  const std::optional<x11::CursorBits> arrow = x11::CursorBitsOf(LoadCursor(nullptr, IDC_ARROW));
  ASSERT_TRUE(arrow);
  EXPECT_EQ(arrow->width, 32);
  int shown = 0, dark = 0;
  for (int y = 0; y < arrow->height; ++y)
    for (int x = 0; x < arrow->width; ++x) {
      shown += Bit(arrow->mask, arrow->width, x, y);
      dark += Bit(arrow->source, arrow->width, x, y);
    }
  // An outlined arrow: some of it dark, some light, most of the square clear.
  EXPECT_GT(dark, 0);
  EXPECT_GT(shown, dark);
  EXPECT_LT(shown, arrow->width * arrow->height / 2);
  EXPECT_FALSE(x11::CursorBitsOf(nullptr));
  EXPECT_FALSE(x11::CursorBitsOf(reinterpret_cast<HCURSOR>(0x12345)));
}

} // namespace
