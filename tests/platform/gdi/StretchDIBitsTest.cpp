// StretchDIBits: every source depth, the bottom-up row numbering of source
// rectangles, scaling, mirroring and clipping.
#include "GdiTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

using namespace gdi_test;

namespace {

using Picture = std::function<Colour(int x, int y)>;

// A 32-bit DIB showing `picture` (x, y from the top left).
Dib MakeDib32(int width, int height, bool bottomUp, const Picture& picture)
{
  Dib dib(32, width, height, bottomUp);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      dib.SetValue(x, y, picture(x, y));
  return dib;
}

// Lists the colours row by row from the top, whichever row order the DIB under test has, so the
// result can be compared with a canvas's Pixels().
std::vector<Colour> Expected(int width, int height, const Picture& picture)
{
  std::vector<Colour> out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out.push_back(picture(x, y));
  return out;
}

// Fixes the usage and raster operation so that the geometry tests vary rectangles alone. The
// result of StretchDIBits is passed back unchanged for the tests that check it.
int Draw(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth, int srcHeight,
         Dib& dib)
{
  return StretchDIBits(dc, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, dib.Bits(), dib.Info(),
                       DIB_RGB_COLORS, SRCCOPY);
}

// Distinct colour per position; the fourth byte marks 32-bit sources.
Colour Probe(int x, int y)
{
  // Blue carries the column and green the row, so a mismatch shows which source pixel was taken:
  // blue 12 and green 21 mean (2, 1).
  return Bgrx(10 + x, 20 + y, 200);
}

// A 5 x 3 DIB of each depth, with the colours a reader should see.
struct DepthCase {
  int bitCount;
  bool bottomUp;
  std::string Name() const { return std::to_string(bitCount) + (bottomUp ? " bits bottom-up" : " bits top-down"); }
};

// The casts wrap values modulo 256. Because 37 is odd, blue differs for all 256 possible indices,
// so reading a wrong index cannot give the right colour.
RGBQUAD TableEntry(int i)
{
  // The reserved byte is junk that must not reach the picture.
  return RGBQUAD{static_cast<BYTE>(i * 37 + 11), static_cast<BYTE>(255 - i * 3), static_cast<BYTE>(i * 91 + 5), 0xAA};
}

// Each pixel is written to the DIB and to `expected` together, both addressed from the top, so the
// expected list is the same for either row order.
Dib MakeDepthDib(const DepthCase& c, std::vector<Colour>* expected)
{
  constexpr int kWidth = 5, kHeight = 3; // odd width: every depth has row padding
  expected->assign(std::size_t{kWidth} * kHeight, 0);
  auto put = [&](int x, int y, Colour colour) {
    (*expected)[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] = colour;
  };

  if (c.bitCount <= 8) {
    const int entries = 1 << c.bitCount;
    std::vector<RGBQUAD> table(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i)
      table[static_cast<std::size_t>(i)] = TableEntry(i);
    Dib dib(c.bitCount, kWidth, kHeight, c.bottomUp, table);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // The largest value before the remainder is 27, at (4, 2). It becomes index 1 at 1 bit and
        // 11 at 4 bits, and stays 27 at 8 bits.
        const int index = (x * 3 + y * 7 + 1) % entries;
        dib.SetIndex(x, y, index);
        put(x, y, FromQuad(TableEntry(index)));
      }
    return dib;
  }
  if (c.bitCount == 16) {
    // A full colour table after the header only helps palette displays.
    Dib dib(16, kWidth, kHeight, c.bottomUp, std::vector<RGBQUAD>(256, RGBQUAD{1, 2, 3, 0}), 256);
    // Widens 5 bits to 8 by repeating the top bits at the bottom, so that both ends of the range
    // are reached: 0 stays 0, 16 becomes 132 and 31 becomes 255.
    auto expand = [](int v) { return (v << 3) | (v >> 2); };
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const int r = (x * 7 + y * 3) % 32, g = (x * 5 + y * 11 + 3) % 32, b = (x * 13 + y) % 32;
        const int high = (x % 2) << 15; // bit 15 means nothing in 5-5-5
        dib.SetValue(x, y, static_cast<std::uint32_t>(high | (r << 10) | (g << 5) | b));
        put(x, y, Bgrx(expand(b), expand(g), expand(r)));
      }
    // Two fixed pixels replace the computed ones: full white, and pure blue with the unused top
    // bit set. Each needs its `put` as well, or the expected list would keep the old colour.
    dib.SetValue(0, 0, 0x7FFF);
    put(0, 0, Bgrx(255, 255, 255));
    dib.SetValue(1, 0, 0x801F);
    put(1, 0, Bgrx(255, 0, 0));
    return dib;
  }
  Dib dib(c.bitCount, kWidth, kHeight, c.bottomUp);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // A 24-bit pixel has no fourth byte, so 0 is expected there. At 32 bits the byte varies by
      // position and is part of the expected colour, so the test fails if drawing drops it.
      const int fourth = c.bitCount == 32 ? 0x40 + x * 8 + y : 0;
      const Colour colour = Bgrx(x * 50 + y, y * 80 + x, 255 - x * 20 - y, fourth);
      dib.SetValue(x, y, colour);
      put(x, y, colour);
    }
  return dib;
}

} // namespace

TEST(StretchDIBits, DrawsEveryDepthUprightFromEitherRowOrder)
{
  for (int bitCount : {1, 4, 8, 16, 24, 32})
    for (bool bottomUp : {true, false}) {
      const DepthCase c{bitCount, bottomUp};
      std::vector<Colour> expected;
      Dib dib = MakeDepthDib(c, &expected);
      MemoryCanvas canvas(5, 3);
      // A colour unlike the expected ones, so that a pixel left undrawn is noticed.
      canvas.Fill(Bgrx(1, 2, 3));
      EXPECT_EQ(Draw(canvas.Dc(), 0, 0, 5, 3, 0, 0, 5, 3, dib), 3) << c.Name();
      EXPECT_EQ(canvas.Pixels(), expected) << c.Name();
    }
}

TEST(StretchDIBits, SourceRowsCountFromTheBottomOfABottomUpDib)
{
  // A 3 x 4 picture; a 2 x 2 source rectangle at x 1 with varying y.
  struct Case {
    bool bottomUp;
    int ySrc;
    int firstRow; // picture row (from the top) that lands on the top row
  } cases[] = {
      {true, 0, 2}, // rows 0 and 1 of a bottom-up DIB are the bottom two
      {true, 1, 1}, {true, 2, 0}, {false, 0, 0}, {false, 2, 2},
  };
  for (const Case& c : cases) {
    // For a bottom-up DIB the first picture row is 4 - ySrc - 2: ySrc 0 takes rows 2 and 3, ySrc 2
    // takes rows 0 and 1. For a top-down DIB it is ySrc itself.
    Dib dib = MakeDib32(3, 4, c.bottomUp, Probe);
    MemoryCanvas canvas(2, 2);
    EXPECT_EQ(Draw(canvas.Dc(), 0, 0, 2, 2, 1, c.ySrc, 2, 2, dib), 2);
    EXPECT_EQ(canvas.Pixels(), Expected(2, 2, [&](int x, int y) { return Probe(1 + x, c.firstRow + y); }))
        << (c.bottomUp ? "bottom-up" : "top-down") << " ySrc " << c.ySrc;
  }
}

TEST(StretchDIBits, ScalesByNearestPixelCentre)
{
  for (bool bottomUp : {true, false}) {
    const char* order = bottomUp ? "bottom-up" : "top-down";
    {
      // Doubling: the centre of destination column 1 falls at 1.5 * 2 / 4 = 0.75, in source column
      // 0, and that of column 2 at 1.25, in source column 1.
      Dib dib = MakeDib32(2, 2, bottomUp, Probe);
      MemoryCanvas canvas(4, 4);
      Draw(canvas.Dc(), 0, 0, 4, 4, 0, 0, 2, 2, dib);
      EXPECT_EQ(canvas.Pixels(), Expected(4, 4, [](int x, int y) { return Probe(x / 2, y / 2); })) << order;
    }
    {
      // Halving puts each centre exactly on a pixel boundary: column 0 maps to 0.5 * 2 = 1.0. The
      // tie goes to the right and, in both row orders, to the lower picture row, hence 2 * x + 1
      // and 2 * y + 1.
      Dib dib = MakeDib32(4, 4, bottomUp, Probe);
      MemoryCanvas canvas(2, 2);
      Draw(canvas.Dc(), 0, 0, 2, 2, 0, 0, 4, 4, dib);
      EXPECT_EQ(canvas.Pixels(), Expected(2, 2, [](int x, int y) { return Probe(2 * x + 1, 2 * y + 1); })) << order;
    }
    {
      // 3 columns over 5: the centres fall on 0, 0, 1, 2, 2.
      Dib dib = MakeDib32(3, 1, bottomUp, Probe);
      MemoryCanvas canvas(5, 1);
      Draw(canvas.Dc(), 0, 0, 5, 1, 0, 0, 3, 1, dib);
      // The centres are at 0.3, 0.9, 1.5, 2.1 and 2.7, and the fraction is dropped.
      const int columns[5] = {0, 0, 1, 2, 2};
      EXPECT_EQ(canvas.Pixels(), Expected(5, 1, [&](int x, int) { return Probe(columns[x], 0); })) << order;
    }
  }
}

TEST(StretchDIBits, NegativeExtentsMirror)
{
  // A negative extent starts at the given origin and runs backwards, with the origin included:
  // xDest 2 with width -3 covers columns 2, 1 and 0. That is why the origins sit on the last
  // column or row. Mirroring both sides cancels out.
  struct Case {
    const char* what;
    bool bottomUp;
    int xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight;
    Picture expected; // on the 3 x 2 canvas, from the 3 x 2 picture
  } cases[] = {
      {"destination width", false, 2, 0, -3, 2, 0, 0, 3, 2, [](int x, int y) { return Probe(2 - x, y); }},
      {"source width", true, 0, 0, 3, 2, 2, 0, -3, 2, [](int x, int y) { return Probe(2 - x, y); }},
      {"both widths", true, 2, 0, -3, 2, 2, 0, -3, 2, [](int x, int y) { return Probe(x, y); }},
      {"destination height", true, 0, 1, 3, -2, 0, 0, 3, 2, [](int x, int y) { return Probe(x, 1 - y); }},
      {"bottom-up source height", true, 0, 0, 3, 2, 0, 1, 3, -2, [](int x, int y) { return Probe(x, 1 - y); }},
      {"top-down source height", false, 0, 0, 3, 2, 0, 1, 3, -2, [](int x, int y) { return Probe(x, 1 - y); }},
  };
  for (const Case& c : cases) {
    Dib dib = MakeDib32(3, 2, c.bottomUp, Probe);
    MemoryCanvas canvas(3, 2);
    Draw(canvas.Dc(), c.xDest, c.yDest, c.destWidth, c.destHeight, c.xSrc, c.ySrc, c.srcWidth, c.srcHeight, dib);
    EXPECT_EQ(canvas.Pixels(), Expected(3, 2, c.expected)) << c.what;
  }
}

// Clipping must not shift or rescale what stays visible. With the destination at (-1, -1), canvas
// pixel (0, 0) shows source pixel (1, 1). The huge rectangles probe the arithmetic: INT_MAX over
// three columns leaves the whole canvas inside source pixel (0, 0), and INT_MIN + INT_MAX is -1,
// so that rectangle ends before column 0.
TEST(StretchDIBits, ClipsToTheBitmapAndToTheSource)
{
  const Colour background = Bgrx(9, 9, 9);
  struct Case {
    const char* what;
    int xDest, yDest, destWidth, destHeight, xSrc, ySrc;
    Picture expected; // on the 4 x 4 canvas, from the 3 x 3 picture
  } cases[] = {
      {"off the top left", -1, -1, 3, 3, 0, 0,
       [&](int x, int y) { return x < 2 && y < 2 ? Probe(x + 1, y + 1) : background; }},
      {"off the bottom right", 3, 2, 3, 3, 0, 0,
       [&](int x, int y) { return x == 3 && y >= 2 ? Probe(0, y - 2) : background; }},
      {"wholly outside", 10, 10, 3, 3, 0, 0, [&](int, int) { return background; }},
      // Source columns -1 and rows past the top of the bottom-up DIB do not exist.
      {"source outside the DIB", 0, 0, 3, 3, -1, 1,
       [&](int x, int y) { return x >= 1 && x < 3 && y >= 1 && y < 3 ? Probe(x - 1, y - 1) : background; }},
      {"huge destination", 0, 0, INT_MAX, INT_MAX, 0, 0, [](int, int) { return Probe(0, 0); }},
      {"huge destination ending before the bitmap", INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0,
       [&](int, int) { return background; }},
  };
  for (const Case& c : cases) {
    Dib dib = MakeDib32(3, 3, true, Probe);
    MemoryCanvas canvas(4, 4);
    canvas.Fill(background);
    // The expected result is the source height asked for, not the rows that became visible, so it
    // is 3 even when the rectangle lies wholly outside.
    EXPECT_EQ(Draw(canvas.Dc(), c.xDest, c.yDest, c.destWidth, c.destHeight, c.xSrc, c.ySrc, 3, 3, dib), 3) << c.what;
    EXPECT_EQ(canvas.Pixels(), Expected(4, 4, c.expected)) << c.what;
  }
}

TEST(StretchDIBits, ColourTableIndicesPastTheTableAreBlack)
{
  // biClrUsed 2: index 5 has no entry.
  Dib dib(8, 3, 1, true, {RGBQUAD{255, 0, 0, 0}, RGBQUAD{0, 255, 0, 0}}, 2);
  // Valid indices on both sides of the bad one show that it does not disturb its neighbours.
  dib.SetIndex(0, 0, 1);
  dib.SetIndex(1, 0, 5);
  dib.SetIndex(2, 0, 0);
  MemoryCanvas canvas(3, 1);
  // Not black, so the middle pixel has to be drawn as black and not merely skipped.
  canvas.Fill(Bgrx(7, 7, 7));
  Draw(canvas.Dc(), 0, 0, 3, 1, 0, 0, 3, 1, dib);
  EXPECT_EQ(canvas.Pixels(), (std::vector<Colour>{Bgrx(0, 255, 0), Bgrx(0, 0, 0), Bgrx(255, 0, 0)}));
}

TEST(StretchDIBits, RefusesWhatItCannotDrawAndLeavesThePixels)
{
  const Colour background = Bgrx(4, 5, 6);
  // Each case changes one thing in a 2 x 2 call that could otherwise be drawn, so a nonzero result
  // points at that one check.
  struct Case {
    const char* what;
    // Alters the header after the DIB is built, leaving the pixel memory as it was; null keeps the
    // header valid.
    void (*spoil)(BITMAPINFOHEADER&);
    UINT usage;
    DWORD rop;
    bool nullBits;
    int destWidth, srcHeight;
  } cases[] = {
      {"palette indices", nullptr, DIB_PAL_COLORS, SRCCOPY, false, 2, 2},
      {"another raster operation", nullptr, DIB_RGB_COLORS, 0x00EE0086, false, 2, 2},
      {"no bits", nullptr, DIB_RGB_COLORS, SRCCOPY, true, 2, 2},
      {"zero destination width", nullptr, DIB_RGB_COLORS, SRCCOPY, false, 0, 2},
      {"zero source height", nullptr, DIB_RGB_COLORS, SRCCOPY, false, 2, 0},
      {"core header", [](BITMAPINFOHEADER& h) { h.biSize = 12; }, DIB_RGB_COLORS, SRCCOPY, false, 2, 2},
      {"run-length", [](BITMAPINFOHEADER& h) { h.biCompression = BI_RLE8; }, DIB_RGB_COLORS, SRCCOPY, false, 2, 2},
      {"2 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 2; }, DIB_RGB_COLORS, SRCCOPY, false, 2, 2},
      {"no planes", [](BITMAPINFOHEADER& h) { h.biPlanes = 0; }, DIB_RGB_COLORS, SRCCOPY, false, 2, 2},
      {"negative width", [](BITMAPINFOHEADER& h) { h.biWidth = -2; }, DIB_RGB_COLORS, SRCCOPY, false, 2, 2},
  };
  for (const Case& c : cases) {
    // Built anew for each case, because `spoil` damages the header.
    Dib dib = MakeDib32(2, 2, true, Probe);
    if (c.spoil)
      c.spoil(dib.Info()->bmiHeader);
    MemoryCanvas canvas(2, 2);
    canvas.Fill(background);
    EXPECT_EQ(StretchDIBits(canvas.Dc(), 0, 0, c.destWidth, 2, 0, 0, 2, c.srcHeight, c.nullBits ? nullptr : dib.Bits(),
                            dib.Info(), c.usage, c.rop),
              0)
        << c.what;
    EXPECT_EQ(canvas.Pixels(), std::vector<Colour>(4, background)) << c.what;
  }

  // DCs with nothing to draw into.
  Dib dib = MakeDib32(2, 2, true, Probe);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(nullptr);
  // Its address serves as a handle that is not null but does not refer to a DC.
  int notADc = 0;
  for (HDC dc : {screen, memory, reinterpret_cast<HDC>(&notADc), static_cast<HDC>(nullptr)})
    EXPECT_EQ(Draw(dc, 0, 0, 2, 2, 0, 0, 2, 2, dib), 0);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

TEST(StretchDIBits, DrawsIntoDibSectionsInTheirOwnLayout)
{
  // The colours lie near the table entries below without equalling them, so an exact match is not
  // enough for the 8-bit case. The first row is the top one.
  Dib source = MakeDib32(3, 2, true, [](int x, int y) {
    const Colour colours[2][3] = {{Bgrx(0, 0, 250), Bgrx(5, 240, 5), Bgrx(250, 0, 0)},
                                  {Bgrx(250, 250, 250), Bgrx(3, 3, 3), Bgrx(0, 0, 120)}};
    return colours[y][x];
  });
  HDC dc = CreateCompatibleDC(nullptr);

  // 8 bits, bottom-up, five table entries: each pixel takes the nearest.
  {
    // Entries are in blue, green, red order: 0 black, 1 red, 2 green, 3 blue, 4 white.
    const std::vector<RGBQUAD> table = {
        {0, 0, 0, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}};
    Dib layout(8, 3, 2, true, table, 5);
    // Receives the section's own pixel memory, which goes away with the bitmap, so it must be read
    // before DeleteObject.
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, layout.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    // The previous bitmap is kept so it can be selected back before the section is deleted; a
    // bitmap should not be deleted while selected, and the same DC serves the next block.
    HGDIOBJ old = SelectObject(dc, section);
    Draw(dc, 0, 0, 3, 2, 0, 0, 3, 2, source);
    // The bottom row comes first: near white gives 4 and near black 0. The dark red is also 0,
    // because red 120 is 120 away from black but 135 away from full red. The fourth byte is
    // padding.
    const BYTE* rows = static_cast<const BYTE*>(bits);
    // Memory row 0 is the bottom row; stride 4.
    EXPECT_EQ(std::vector<BYTE>(rows, rows + 8), (std::vector<BYTE>{4, 0, 0, 0, 1, 2, 3, 0}));
    SelectObject(dc, old);
    DeleteObject(section);
  }
  // 24 bits, top-down.
  {
    Dib layout(24, 3, 2, false);
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, layout.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, section);
    Draw(dc, 1, 1, 1, 1, 2, 1, 1, 1, source); // the top right pixel into the bottom middle
    // Three pixels take 9 bytes, padded to a stride of 12, so the second row starts at byte 12.
    // Only its bytes 3 to 5 may change; the section's memory starts out zeroed.
    const BYTE* row1 = static_cast<const BYTE*>(bits) + 12;
    EXPECT_EQ(std::vector<BYTE>(row1, row1 + 9), (std::vector<BYTE>{0, 0, 0, 250, 0, 0, 0, 0, 0}));
    SelectObject(dc, old);
    DeleteObject(section);
  }
  // 1 bit: drawing one column changes that bit alone.
  {
    Dib layout(1, 8, 1, true, {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}});
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, layout.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
    // Binary 10100101, a mix of set and clear bits, so damage to neighbouring pixels would show.
    // The leftmost pixel is bit 7, which puts column 1 at bit 6 and column 2 at bit 5.
    static_cast<BYTE*>(bits)[0] = 0xA5;
    HGDIOBJ old = SelectObject(dc, section);
    // Source row 0 of the bottom-up DIB is the picture's lower row.
    Draw(dc, 1, 0, 1, 1, 0, 0, 1, 1, source); // near white onto bit 6, which was 0
    Draw(dc, 2, 0, 1, 1, 1, 0, 1, 1, source); // near black onto bit 5, which was 1
    // Setting bit 6 turns 0xA5 into 0xE5, and clearing bit 5 then gives 0xC5.
    EXPECT_EQ(static_cast<BYTE*>(bits)[0], 0xC5);
    SelectObject(dc, old);
    DeleteObject(section);
  }
  DeleteDC(dc);
}
