/*
 * Builds small pictures in memory from character art and plain geometry, without loading a file.
 * The cursor and document functions each start from a fully transparent 32 x 32 image, set single
 * pixels in it and return it by value or through `out`. The check mark is handed out as its raw
 * character rows, for the caller to turn into bits.
 */
#include "platform/gdi/SystemPictures.h"

#include <algorithm>
#include <cstring>

namespace gdi {

namespace {

constexpr Pixel kOpaqueBlack = 0xFF000000;
constexpr Pixel kOpaqueWhite = 0xFFFFFFFF;

struct CursorArt {
  UINT id;
  POINT hotSpot;
  // One string per row, top first: B is black, W white, and other characters stay transparent. The
  // copy loop has no bounds check, so art must keep within 32 columns and 32 rows.
  std::initializer_list<const char*> rows;
};

const CursorArt kCursors[] = {
    {IDC_ARROW,
     {0, 0},
     {"B...........", "BB..........", "BWB.........", "BWWB........", "BWWWB.......", "BWWWWB......",
      "BWWWWWB.....", "BWWWWWWB....", "BWWWWWWWB...", "BWWWWWWWWB..", "BWWWWWWWWWB.", "BWWWWWWBBBBB",
      "BWWWBWWB....", "BWWBBWWB....", "BWB..BWWB...", "BB...BWWB...", "B.....BWWB..", "......BWWB..",
      ".......BB..."}},
    {IDC_HAND,
     {5, 0},
     {".....BB.........", "....BWWB........", "....BWWB........", "....BWWB........", "....BWWB........",
      "....BWWBBB......", "....BWWBWWBBB...", "....BWWBWWBWWBB.", ".BB.BWWBWWBWWBWB", "BWWBBWWWWWWWWBWB",
      "BWWWBWWWWWWWWWWB", ".BWWWWWWWWWWWWWB", "..BWWWWWWWWWWWWB", "..BWWWWWWWWWWWB.", "...BWWWWWWWWWWB.",
      "...BWWWWWWWWWB..", "....BWWWWWWWWB..", "....BWWWWWWWWB..", "....BBBBBBBBBB.."}},
    {IDC_SIZEWE,
     {10, 4},
     {"....B...........B....", "...BB...........BB...", "..BWB...........BWB..", ".BWWBBBBBBBBBBBBBWWB.",
      "BWWWWWWWWWWWWWWWWWWWB", ".BWWBBBBBBBBBBBBBWWB.", "..BWB...........BWB..", "...BB...........BB...",
      "....B...........B...."}},
    {IDC_WAIT,
     {6, 10},
     {"BBBBBBBBBBBBB", "BWWWWWWWWWWWB", ".BBBBBBBBBBB.", ".BWWWWWWWWWB.", ".BWWWWWWWWWB.", ".BWBWBWBWBWB.",
      "..BWBWBWBWB..", "...BWBWBWB...", "....BWBWB....", ".....BWB.....", ".....BWB.....", "....BWWWB....",
      "...BWWBWWB...", "..BWWWWWWWB..", ".BWWWBWBWWWB.", ".BWWBWBWBWWB.", ".BWBWBWBWBWB.", ".BBBBBBBBBBB.",
      "BWWWWWWWWWWWB", "BBBBBBBBBBBBB"}},
};

} // namespace

bool SystemCursorImage(UINT id, IconImage* out)
{
  for (const CursorArt& art : kCursors) {
    if (art.id != id)
      continue;
    IconImage image;
    image.width = image.height = 32;
    image.cursor = true;
    image.hotSpot = art.hotSpot;
    // Zero is transparent, so smaller art needs no padding. It lands in the top left corner, which
    // lets the hot spot be given in the art's own coordinates.
    image.pixels.assign(32 * 32, 0);
    int y = 0;
    for (const char* row : art.rows) {
      for (int x = 0; row[x]; ++x) {
        if (row[x] == 'B')
          image.pixels[static_cast<std::size_t>(y * 32 + x)] = kOpaqueBlack;
        else if (row[x] == 'W')
          image.pixels[static_cast<std::size_t>(y * 32 + x)] = kOpaqueWhite;
      }
      ++y;
    }
    *out = std::move(image);
    return true;
  }
  return false;
}

IconImage GenericDocumentImage()
{
  IconImage image;
  image.width = image.height = 32;
  image.pixels.assign(32 * 32, 0);
  auto set = [&](int x, int y, BYTE r, BYTE g, BYTE b, BYTE a) {
    image.pixels[static_cast<std::size_t>(y * 32 + x)] = MakePixel(b, g, r, a);
  };
  // All four edges are inclusive: the page is 20 x 28 pixels, which leaves column 26 and row 30
  // for the shadow.
  const int left = 6, top = 2, right = 25, bottom = 29, fold = 7;
  // Soft shadow one pixel right and below the page.
  for (int y = top + 1; y <= bottom + 1; ++y)
    set(right + 1, y, 0, 0, 0, 40);
  for (int x = left + 1; x <= right + 1; ++x)
    set(x, bottom + 1, 0, 0, 0, 40);
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      // Equals fold on the diagonal from (18, 2) to (25, 9) and grows towards the top right. In
      // row 5 it is x - 14, so column 21 is on the diagonal and columns 22 to 25 are cut away.
      const int intoFold = (x - (right - fold)) + (top + fold - y);
      if (x > right - fold && y < top + fold && intoFold > fold)
        continue; // cut corner
      const bool border = x == left || x == right || y == top || y == bottom || intoFold == fold;
      if (border)
        set(x, y, 154, 153, 150, 255);
      else
        set(x, y, 255, 255, 255, 255);
    }
  }
  // The folded-over corner.
  for (int y = top + 1; y < top + fold; ++y)
    for (int x = right - fold + 1; x <= right - fold + (y - top); ++x)
      set(x, y, 222, 221, 218, 255);
  // The flap's two straight edges, column 18 and row 9, meet at (18, 9). They come after the page
  // fill, which would otherwise paint them white.
  for (int i = 0; i <= fold; ++i) {
    set(right - fold, top + i, 154, 153, 150, 255);
    set(right - fold + i, top + fold, 154, 153, 150, 255);
  }
  // Lines of text.
  for (int line = 0; line < 6; ++line) {
    // Rows 13, 16, 19, 22, 25 and 28, the last just above the bottom border at 29. The last line
    // stops at column 17 instead of 22, like the end of a paragraph.
    const int y = top + 11 + 3 * line;
    const int end = line == 5 ? right - 8 : right - 3;
    for (int x = left + 3; x <= end; ++x)
      set(x, y, 53, 132, 228, line == 0 ? 255 : 150);
  }
  return image;
}

const char* const* CheckMarkRows()
{
  static const char* const rows[kCheckMarkSize] = {
      ".............", ".............", ".............", ".........#...", "........##...",
      "...#...###...", "...##.###....", "...#####.....", "....###......", ".....#.......",
      ".............", ".............", ".............",
  };
  // Static storage, so the caller frees nothing; there is no end marker, and kCheckMarkSize gives
  // the row count.
  return rows;
}

} // namespace gdi
