#include "platform/gdi/SystemPictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gdi {

namespace {

constexpr Pixel kOpaqueBlack = 0xFF000000;
constexpr Pixel kOpaqueWhite = 0xFFFFFFFF;

struct CursorArt {
  UINT id;
  POINT hotSpot;
  std::initializer_list<const char*> rows;
};

const CursorArt kCursors[] = {
    {IDC_ARROW,
     {0, 0},
     {"B...........", "BB..........", "BWB.........", "BWWB........", "BWWWB.......", "BWWWWB......", "BWWWWWB.....",
      "BWWWWWWB....", "BWWWWWWWB...", "BWWWWWWWWB..", "BWWWWWWWWWB.", "BWWWWWWBBBBB", "BWWWBWWB....", "BWWBBWWB....",
      "BWB..BWWB...", "BB...BWWB...", "B.....BWWB..", "......BWWB..", ".......BB..."}},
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
    {IDC_WAIT, {6, 10}, {"BBBBBBBBBBBBB", "BWWWWWWWWWWWB", ".BBBBBBBBBBB.", ".BWWWWWWWWWB.", ".BWWWWWWWWWB.",
                         ".BWBWBWBWBWB.", "..BWBWBWBWB..", "...BWBWBWB...", "....BWBWB....", ".....BWB.....",
                         ".....BWB.....", "....BWWWB....", "...BWWBWWB...", "..BWWWWWWWB..", ".BWWWBWBWWWB.",
                         ".BWWBWBWBWWB.", ".BWBWBWBWBWB.", ".BBBBBBBBBBB.", "BWWWWWWWWWWWB", "BBBBBBBBBBBBB"}},
};

// Cursors made from a shape: its pixels are white, and every pixel next to
// it (of the eight around) is black, so the cursor shows on any background.
using Shape = bool (*)(int x, int y);

IconImage OutlinedCursor(Shape shape, POINT hotSpot)
{
  IconImage image;
  image.width = image.height = 32;
  image.cursor = true;
  image.hotSpot = hotSpot;
  image.pixels.assign(32 * 32, 0);
  auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < 32 && y < 32 && shape(x, y); };
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      Pixel& p = image.pixels[static_cast<std::size_t>(y) * 32 + static_cast<std::size_t>(x)];
      if (inside(x, y)) {
        p = kOpaqueWhite;
        continue;
      }
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (inside(x + dx, y + dy))
            p = kOpaqueBlack;
    }
  }
  return image;
}

// A double arrow along one axis of a 21-pixel square centred on (11, 11):
// a shaft and two heads whose tips lie 9 pixels out.
bool AlongAxis(int along, int across)
{
  const int a = along - 11, c = across - 11;
  const int distance = a < 0 ? -a : a, side = c < 0 ? -c : c;
  if (distance > 9)
    return false;
  return side == 0 || (distance >= 6 && side <= 9 - distance);
}

bool SizeNs(int x, int y)
{
  return AlongAxis(y, x);
}
bool SizeAll(int x, int y)
{
  return AlongAxis(x, y) || AlongAxis(y, x);
}
// Diagonal double arrows: the shaft on the diagonal, heads in the corners.
bool SizeNwse(int x, int y)
{
  if (x < 3 || y < 3 || x > 19 || y > 19)
    return false;
  const int d = x - y;
  const bool head = (x + y <= 13) || (x + y >= 31);
  return d == 0 ||
         (head && (x == 3 || y == 3 || x == 19 || y == 19 || (d > -7 && d < 7 && (x + y <= 11 || x + y >= 33))));
}
bool SizeNesw(int x, int y)
{
  return SizeNwse(22 - x, y);
}
bool IBeam(int x, int y)
{
  if (y < 3 || y > 19)
    return false;
  if (y == 3 || y == 19)
    return (x >= 8 && x <= 10) || (x >= 12 && x <= 14);
  return x == 11;
}

const struct {
  UINT id;
  Shape shape;
  POINT hotSpot;
} kShapedCursors[] = {
    {IDC_SIZENS, SizeNs, {11, 11}},     {IDC_SIZEALL, SizeAll, {11, 11}}, {IDC_SIZENWSE, SizeNwse, {11, 11}},
    {IDC_SIZENESW, SizeNesw, {11, 11}}, {IDC_IBEAM, IBeam, {11, 11}},
};

// Coverage of a pixel by a shape, from 4 x 4 samples: 0 to 16.
template <class F> int Coverage(int x, int y, F&& inside)
{
  int hits = 0;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i)
      hits += inside(x + (i + 0.5) / 4.0, y + (j + 0.5) / 4.0) ? 1 : 0;
  return hits;
}

void Over(Pixel& p, BYTE r, BYTE g, BYTE b, int coverage)
{
  if (coverage == 0)
    return;
  // Straight alpha: the new colour over what is there, weighted by coverage.
  const unsigned a = static_cast<unsigned>(coverage) * 255 / 16;
  const unsigned da = p >> 24;
  const unsigned outA = a + da * (255 - a) / 255;
  if (outA == 0)
    return;
  auto mix = [&](unsigned src, unsigned dst) { return (src * a + dst * da * (255 - a) / 255) / outA; };
  p = MakePixel(static_cast<BYTE>(mix(b, p & 0xFF)), static_cast<BYTE>(mix(g, (p >> 8) & 0xFF)),
                static_cast<BYTE>(mix(r, (p >> 16) & 0xFF)), static_cast<BYTE>(outA));
}

// The symbol on a message box icon, as rows on a 32 x 32 grid.
const char* const kExclamation[] = {"###", "###", "###", "###", "###", "###", "###", "###", "...", "...", "###", "###"};
const char* const kInformation[] = {"..###", "..###", ".....", "####.", "..##.", "..##.",
                                    "..##.", "..##.", "..##.", "..##.", "######"};
const char* const kQuestion[] = {"..####..", ".##..##.", ".##..##.", "....##..", "...##...",
                                 "...##...", "........", "...##...", "...##..."};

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
  for (const auto& shaped : kShapedCursors) {
    if (shaped.id == id) {
      *out = OutlinedCursor(shaped.shape, shaped.hotSpot);
      return true;
    }
  }
  return false;
}

bool MessageIconImage(UINT id, IconImage* out)
{
  IconImage image;
  image.width = image.height = 32;
  image.pixels.assign(32 * 32, 0);
  auto at = [&](int x, int y) -> Pixel& {
    return image.pixels[static_cast<std::size_t>(y) * 32 + static_cast<std::size_t>(x)];
  };
  const char* const* symbol = nullptr;
  int rows = 0;
  int top = 0;
  BYTE r, g, b;
  if (id == IDI_EXCLAMATION) {
    // A rounded-looking amber triangle.
    r = 245, g = 194, b = 17;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        Over(at(x, y), r, g, b, Coverage(x, y, [](double px, double py) {
               return py >= 3 && py <= 29 && std::abs(px - 16) <= (py - 3) * 14.0 / 26.0 + 0.5;
             }));
    symbol = kExclamation;
    rows = 12;
    top = 12;
  } else if (id == IDI_HAND || id == IDI_QUESTION || id == IDI_ASTERISK) {
    if (id == IDI_HAND)
      r = 224, g = 27, b = 36;
    else
      r = 53, g = 132, b = 228;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        Over(at(x, y), r, g, b, Coverage(x, y, [](double px, double py) {
               return (px - 16) * (px - 16) + (py - 16) * (py - 16) <= 14.0 * 14.0;
             }));
    if (id == IDI_HAND) {
      // A white cross of two thick diagonals.
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
          Over(at(x, y), 255, 255, 255, Coverage(x, y, [](double px, double py) {
                 const double u = px - 16, v = py - 16;
                 return std::abs(u) <= 6 && std::abs(v) <= 6 && (std::abs(u - v) <= 2.1 || std::abs(u + v) <= 2.1);
               }));
    } else {
      symbol = id == IDI_QUESTION ? kQuestion : kInformation;
      rows = id == IDI_QUESTION ? 9 : 11;
      top = id == IDI_QUESTION ? 8 : 9;
    }
  } else {
    return false;
  }
  if (symbol) {
    for (int j = 0; j < rows; ++j) {
      const int widest = id == IDI_QUESTION ? 8 : id == IDI_ASTERISK ? 6 : 3;
      for (int i = 0; symbol[j][i]; ++i)
        if (symbol[j][i] == '#')
          at(16 - widest / 2 + i, top + j) =
              MakePixel(id == IDI_EXCLAMATION ? 46 : 255, id == IDI_EXCLAMATION ? 52 : 255,
                        id == IDI_EXCLAMATION ? 54 : 255, 255);
    }
  }
  *out = std::move(image);
  return true;
}

IconImage GenericDocumentImage()
{
  IconImage image;
  image.width = image.height = 32;
  image.pixels.assign(32 * 32, 0);
  auto set = [&](int x, int y, BYTE r, BYTE g, BYTE b, BYTE a) {
    image.pixels[static_cast<std::size_t>(y * 32 + x)] = MakePixel(b, g, r, a);
  };
  const int left = 6, top = 2, right = 25, bottom = 29, fold = 7;
  // Soft shadow one pixel right and below the page.
  for (int y = top + 1; y <= bottom + 1; ++y)
    set(right + 1, y, 0, 0, 0, 40);
  for (int x = left + 1; x <= right + 1; ++x)
    set(x, bottom + 1, 0, 0, 0, 40);
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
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
  for (int i = 0; i <= fold; ++i) {
    set(right - fold, top + i, 154, 153, 150, 255);
    set(right - fold + i, top + fold, 154, 153, 150, 255);
  }
  // Lines of text.
  for (int line = 0; line < 6; ++line) {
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
  return rows;
}

} // namespace gdi
