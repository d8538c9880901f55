// The renderer's pictures: a styled help text, images in a link at rest and
// hovered, and a table, each against its golden; and a panel of the
// backgrounds and borders. All of them are written to look/html-markup.png.
// After a deliberate change of the look, look at look/html-markup.png and
// rewrite the goldens with
//   QUILLIX_REWRITE_GOLDENS=1 build/tests/toolkit_tests --gtest_filter='HtmlLook*'
#include "../../platform/LookPng.h"
#include "Goldens.h"
#include "TooltipSupport.h"

#include "platform/gdi/Gdi.h"
#include "ui/toolkit/HtmlDrawer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The drawer's pictures on the tips' cream ground.
struct Canvas : tooltip_test::Canvas {
  Canvas(int w, int h) : tooltip_test::Canvas(w, h, RGB(255, 255, 240)) {}
};

using toolkit_test::ExpectNearGolden;

// The callback is asked in picture coordinates, with y = 0 at the top, while the file stores its
// bottom row first, as a positive height in a BMP header means.
void WriteBmp(const std::string& path, int w, int h, COLORREF (*colour)(int x, int y))
{
  // Each row is padded to a multiple of four bytes: 24 pixels take 72 bytes and need no padding, 3
  // pixels would take 9 and be stored as 12.
  const int stride = (w * 3 + 3) & ~3;
  // The pixels start after 54 bytes of headers, 14 for the file and 40 for the bitmap. The zero
  // fill also serves as row padding and as the value of the fields not set below, among them the
  // compression, where 0 means plain pixels.
  std::vector<std::uint8_t> file(54 + static_cast<size_t>(stride * h), 0);
  // Writes byte by byte, lowest first, so the file comes out the same whatever the host's byte
  // order.
  auto put32 = [&](size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<std::uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(w));
  put32(22, static_cast<std::uint32_t>(h));
  file[26] = 1;
  file[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // File row 0 asks for the last picture row: with h = 24 that is y = 23.
      const COLORREF c = colour(x, h - 1 - y);
      std::uint8_t* p = &file[54 + static_cast<size_t>(y * stride + x * 3)];
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  // The temporary stream closes at the end of this statement, so the whole file is on disk before
  // a drawer opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                              static_cast<std::streamsize>(file.size()));
}

// A picture on a magenta ground: a red disc with a blue bar.
COLORREF Picture(int x, int y)
{
  // The disc is centred on (12, 12). Along its middle row x = 2 is inside (100) and x = 1 outside
  // (121), so the ground shows on all four sides of a 24-pixel picture.
  const int dx = x - 12;
  const int dy = y - 12;
  // This must stay the colour that the markup names in mask=#ff00ff, or the ground would be
  // painted too.
  if (dx * dx + dy * dy > 110)
    return RGB(255, 0, 255);
  return y > 9 && y < 15 ? RGB(30, 60, 200) : RGB(220, 40, 30);
}

// The canvas is new on each call but the drawer is the caller's, so a link hovered earlier is
// still hovered here. Measure comes first because Draw works from the line records it leaves.
std::vector<std::uint32_t> Render(CHtmlDrawer& drawer, const std::string& text, int width, int height)
{
  Canvas canvas(width, height);
  drawer.Measure(canvas.dc, text.c_str());
  drawer.Draw(canvas.dc, text.c_str(), RECT{0, 0, width, height});
  return canvas.Pixels();
}

// Both buffers are row by row, and nothing is clipped: the tile must fit inside the sheet at (x,
// y), or the writes run past a row or the buffer.
void Paste(std::vector<std::uint32_t>& sheet, int sheetWidth, const std::vector<std::uint32_t>& tile, int width,
           int height, int x, int y)
{
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column)
      sheet[static_cast<size_t>(y + row) * sheetWidth + x + column] = tile[static_cast<size_t>(row) * width + column];
}

TEST(HtmlLook, HelpTextImagesTableAndBackgrounds)
{
  const std::string folder = std::string(QUILLIX_LOOK_DIR);
  std::filesystem::create_directories(folder);
  const std::string bmp = folder + "/html-look-picture.bmp";
  WriteBmp(bmp, 24, 24, Picture);

  const int w = 300;
  const std::string help = "<center><h4>Add Files</h4></center><br><hr color=#a0a0a0><br>"
                           "Adds <b>bold</b>, <i>italic</i>, <u>under</u>, <s>struck</s> and "
                           "<font style=o>over</font> words,<br>"
                           "<font color=#c04000>colour</font>, <font bkgnd=#ffe080>background</font>, "
                           "<code>code</code>, H<sub>2</sub>O<t>and a tab.";
  // Quoted: the look folder's path may hold spaces.
  const std::string images = "<bmp file=\"" + bmp + "\" mask=#ff00ff style=g> <a href=http://x.org><bmp file=\"" + bmp +
                             "\" mask=#ff00ff hotstyle=s></a> <bmp file=\"" + bmp + "\" mask=#ff00ff style=s>";
  const std::string table =
      "<table border=3 bordercolorlight=#d0d0ff bordercolordark=#303080 cellpadding=3 cellspacing=2 "
      "bgeffect=vgradient bgcolor=#ffffff bgendcolor=#b0c8f0>"
      "<tr><td rowspan=2 bgcolor=#ffd0d0 valign=middle>rows</td><td colspan=2 bgcolor=#d0ffd0 align=center>"
      "two columns</td></tr>"
      "<tr><td>left</td><td valign=bottom><table border=1 bgcolor=#ffffc0><tr><td>nested</td></tr></table></td></tr>"
      "<tr><td>a</td><td align=right>b</td><td>c</td></tr></table>";

  CHtmlDrawer drawer;
  drawer.EnableLineBreakChars(false);
  const auto helpPixels = Render(drawer, help, w, 80);
  ExpectNearGolden("html-help", w, 80, helpPixels);

  CHtmlDrawer imageDrawer;
  const auto restPixels = Render(imageDrawer, images, 120, 40);
  Canvas hoverCanvas(120, 40);
  imageDrawer.Measure(hoverCanvas.dc, images.c_str());
  imageDrawer.Draw(hoverCanvas.dc, images.c_str(), RECT{0, 0, 120, 40});
  // Only the middle image stands in a link, so one spot is expected; the index below relies on it.
  ASSERT_EQ(imageDrawer.HotSpots().size(), 1u);
  const RECT spot = imageDrawer.HotSpots()[0].rect;
  // Nothing is repainted here. The drawer remembers the hovered link, and the next Render with the
  // same drawer shows the hotstyle.
  imageDrawer.OnSetCursor(POINT{(spot.left + spot.right) / 2, (spot.top + spot.bottom) / 2});
  const auto hoverPixels = Render(imageDrawer, images, 120, 40);
  ExpectNearGolden("html-images", 120, 40, restPixels);
  ExpectNearGolden("html-images-hover", 120, 40, hoverPixels);
  // Rewritten goldens would accept a hover that changes nothing; this comparison would not.
  EXPECT_NE(restPixels, hoverPixels);

  CHtmlDrawer tableDrawer;
  const auto tablePixels = Render(tableDrawer, table, w, 110);
  ExpectNearGolden("html-table", w, 110, tablePixels);

  // Backgrounds 0 to 15, each framed in a border style.
  const int cell = 70;
  // Sixteen cells in a 4 by 4 grid with a pitch of 74 pixels, which makes the panel 296 on each
  // side.
  Canvas panel(4 * (cell + 4), 4 * (cell + 4));
  HtmlPainter painter;
  for (int effect = 0; effect < 16; ++effect) {
    // Effect 6, for example, falls in column 2 of row 1, at x = 150 and y = 76.
    const int x = (effect % 4) * (cell + 4) + 2;
    const int y = (effect / 4) * (cell + 4) + 2;
    const RECT box{x, y, x + cell, y + cell};
    painter.FillBackground(panel.dc, effect, box, RGB(250, 250, 255), RGB(120, 150, 210), RGB(30, 50, 110), 5);
    // The border's rectangle ends one pixel short of the fill's on the right and bottom. Styles
    // run from 1 to 6 and repeat; style 6, met at effects 5 and 11, is drawn 1 wide and the others
    // 2.
    painter.DrawBorder(panel.dc, RECT{x, y, x + cell - 1, y + cell - 1}, RGB(230, 230, 230), RGB(60, 60, 60),
                       1 + effect % 6, effect % 6 == 5 ? 1 : 2);
  }

  const int sheetWidth = std::max(w, panel.width) + 8;
  // Four stacked tiles and five gaps of 4 pixels: 80 + 40 + 110 + 296 + 20 = 546. A tile added or
  // resized must be changed here and in the steps of y below, since Paste checks nothing.
  const int sheetHeight = 80 + 40 + 110 + panel.height + 5 * 4;
  std::vector<std::uint32_t> sheet(static_cast<size_t>(sheetWidth) * sheetHeight, 0xE0E0E0);
  int y = 4;
  Paste(sheet, sheetWidth, helpPixels, w, 80, 4, y);
  y += 84;
  Paste(sheet, sheetWidth, restPixels, 120, 40, 4, y);
  Paste(sheet, sheetWidth, hoverPixels, 120, 40, 4 + 130, y);
  y += 44;
  Paste(sheet, sheetWidth, tablePixels, w, 110, 4, y);
  y += 114;
  // By now y is 246, so the panel ends at 542 and leaves the last gap of 4.
  Paste(sheet, sheetWidth, panel.Pixels(), panel.width, panel.height, 4, y);
  ASSERT_TRUE(WriteLookPng(folder + "/html-markup.png", sheetWidth, sheetHeight, sheet));
}

} // namespace
