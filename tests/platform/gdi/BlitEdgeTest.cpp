// Blits between DCs of any depth, monochrome conversions, 3-D edges, frame
// controls and the focus rectangle.
#include "GdiTestSupport.h"

#include <gtest/gtest.h>

#include <climits>

using namespace gdi_test;

namespace {

// These serve both to paint and as the keys that turn pixels back into letters. White and black
// are also how the 1 and 0 bits of the monochrome bitmaps below read back.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 160, 0);

// A memory DC over a bitmap it owns, of whatever kind the test makes.
class BitmapDc {
public:
  // Takes ownership of the bitmap, so callers pass a freshly created handle and must not delete it
  // themselves. The bitmap selected before is kept for the destructor.
  explicit BitmapDc(HBITMAP bitmap) : bitmap_(bitmap)
  {
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bitmap_);
  }
  ~BitmapDc()
  {
    // The order matters: GDI does not delete a bitmap that is still selected into a DC, so the old
    // one goes back first.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  // A copy would delete the same bitmap and DC a second time.
  BitmapDc(const BitmapDc&) = delete;
  BitmapDc& operator=(const BitmapDc&) = delete;
  HDC Dc() const { return dc_; }

private:
  HBITMAP bitmap_;
  HDC dc_;
  HGDIOBJ old_;
};

// An 8-bit DIB section whose 256 entries run through greys, with red at 1
// and blue at 2.
HBITMAP PaletteSection(int width, int height, BYTE** bits)
{
  // The pixels hold indices into this table, so a byte written by a test is a position here and
  // not a colour.
  std::vector<RGBQUAD> table(256);
  for (int i = 0; i < 256; ++i)
    table[static_cast<std::size_t>(i)] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
  // RGBQUAD lists blue, green, red, so the third member makes this entry red and the first makes
  // the next one blue. The greys 1 and 2 are lost to them.
  table[1] = RGBQUAD{0, 0, 255, 0};
  table[2] = RGBQUAD{255, 0, 0, 0};
  Dib dib(8, width, height, false, table);
  void* pixels = nullptr;
  // The section allocates the pixel memory and hands back its address. That memory belongs to the
  // bitmap, so the caller's pointer is good only until the bitmap is deleted.
  HBITMAP bitmap = CreateDIBSection(nullptr, dib.Info(), DIB_RGB_COLORS, &pixels, nullptr, 0);
  *bits = static_cast<BYTE*>(pixels);
  return bitmap;
}

} // namespace

// The two-step way to draw an icon: AND with a mask cuts a black hole in the background, then OR
// puts the picture into the hole. Both steps rely on the picture being black wherever the mask is
// 1.
TEST(GdiBlits, MaskThenPaintShowsAnIconOverAPatternedBackground)
{
  MemoryCanvas canvas(4, 4);
  HDC dc = canvas.Dc();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      SetPixel(dc, x, y, (x + y) % 2 ? kRed : kBlue);

  // Mask rows padded to 2 bytes; 1 is transparent. Picture black there.
  const BYTE maskBits[] = {0x90, 0, 0x00, 0, 0x00, 0, 0x90, 0};
  // 0x90 is 1001 0000, so the first and last rows read 1 0 0 1 and the middle rows are all 0. Only
  // the four corners are transparent.
  BitmapDc mask(CreateBitmap(4, 4, 1, 1, maskBits));
  MemoryCanvas picture(4, 4);
  FillWith(picture.Dc(), 4, 4, kGreen);
  for (auto [x, y] : {std::pair{0, 0}, {3, 0}, {0, 3}, {3, 3}})
    SetPixel(picture.Dc(), x, y, kBlack);

  // A monochrome source is coloured through the destination DC: 0 bits take its text colour and 1
  // bits its background colour. Black and white make the AND clear the pixel at a 0 and keep it at
  // a 1; other colours would tint the background.
  SetTextColor(dc, kBlack);
  SetBkColor(dc, kWhite);
  ASSERT_TRUE(BitBlt(dc, 0, 0, 4, 4, mask.Dc(), 0, 0, SRCAND));
  // OR with black leaves the corners alone, and green over the cleared pixels gives plain green.
  // The corner (0,0) has an even sum and stays blue, while (3,0) has an odd one and stays red,
  // hence "bggr".
  ASSERT_TRUE(BitBlt(dc, 0, 0, 4, 4, picture.Dc(), 0, 0, SRCPAINT));
  EXPECT_EQ(PixelArt(dc, RECT{0, 0, 4, 4}, {{kRed, 'r'}, {kBlue, 'b'}, {kGreen, 'g'}}),
            (std::vector<std::string>{"bggr", "gggg", "gggg", "rggb"}));
}

TEST(GdiBlits, MonochromeTakesTheDestinationsColoursAndColourBecomesMonochromeByTheSourcesBackground)
{
  const BYTE bits[] = {0x50, 0}; // 0 1 0 1
  BitmapDc mono(CreateBitmap(4, 1, 1, 1, bits));
  MemoryCanvas canvas(4, 1);
  SetTextColor(canvas.Dc(), kRed);
  SetBkColor(canvas.Dc(), kBlue);
  // 0x50 is 0101 0000, so bits 0 1 0 1 become text, background, text, background: red, blue, red,
  // blue.
  BitBlt(canvas.Dc(), 0, 0, 4, 1, mono.Dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(PixelArt(canvas.Dc(), RECT{0, 0, 4, 1}, {{kRed, 't'}, {kBlue, 'b'}})[0], "tbtb");

  // Back to monochrome: pixels equal to the source's background colour are 1.
  SetPixel(canvas.Dc(), 0, 0, kGreen);
  // The row is now green, blue, red, blue. With red as the source's background only the third
  // pixel matches and becomes 1; the others become 0 however bright they are, which gives "0010".
  SetBkColor(canvas.Dc(), kRed);
  // Without initial bits the contents are undefined, so the blit has to cover all four pixels
  // before they are read.
  BitmapDc back(CreateBitmap(4, 1, 1, 1, nullptr));
  BitBlt(back.Dc(), 0, 0, 4, 1, canvas.Dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(PixelArt(back.Dc(), RECT{0, 0, 4, 1}, {{kWhite, '1'}, {kBlack, '0'}})[0], "0010");

  // Monochrome to monochrome copies bits, whatever the colours.
  BitmapDc copy(CreateBitmap(4, 1, 1, 1, nullptr));
  // Red would show up if the copy went through the destination's colours. With one bit per pixel
  // on both sides no conversion takes place.
  SetTextColor(copy.Dc(), kRed);
  BitBlt(copy.Dc(), 0, 0, 4, 1, back.Dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(PixelArt(copy.Dc(), RECT{0, 0, 4, 1}, {{kWhite, '1'}, {kBlack, '0'}})[0], "0010");
}

TEST(GdiBlits, StretchBltTakesTheNearestPixelUpAndDown)
{
  MemoryCanvas source(4, 4);
  // Each pixel encodes its own position, ten times x in red and ten times y in green, so a colour
  // read later tells which source pixel was taken.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      SetPixel(source.Dc(), x, y, RGB(static_cast<BYTE>(x * 10), static_cast<BYTE>(y * 10), 0));
  MemoryCanvas down(2, 2);
  // The expected pixels are those at the centre of each destination pixel: (0 + 0.5) * 2 = 1 and
  // (1 + 0.5) * 2 = 3, so columns 1 and 3 are taken, with reds of 10 and 30. Nothing is averaged.
  ASSERT_TRUE(StretchBlt(down.Dc(), 0, 0, 2, 2, source.Dc(), 0, 0, 4, 4, SRCCOPY));
  EXPECT_EQ(GetPixel(down.Dc(), 0, 0), RGB(10, 10, 0));
  EXPECT_EQ(GetPixel(down.Dc(), 1, 0), RGB(30, 10, 0));
  EXPECT_EQ(GetPixel(down.Dc(), 1, 1), RGB(30, 30, 0));

  MemoryCanvas up(8, 8);
  // Only the inner 2 by 2 block is read, enlarged four times. Destination columns 0 to 3 show
  // source column 1 (red 10) and columns 4 to 7 show column 2 (red 20); rows work alike in green.
  ASSERT_TRUE(StretchBlt(up.Dc(), 0, 0, 8, 8, source.Dc(), 1, 1, 2, 2, SRCCOPY));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(GetPixel(up.Dc(), x, y), RGB(static_cast<BYTE>(10 + x / 4 * 10), static_cast<BYTE>(10 + y / 4 * 10), 0))
          << x << "," << y;

  // A negative width mirrors.
  MemoryCanvas mirrored(4, 1);
  // The destination starts at x = 3 and runs left, so source column 0 lands at 3 and column 3,
  // with red 30, lands at 0.
  StretchBlt(mirrored.Dc(), 3, 0, -4, 1, source.Dc(), 0, 0, 4, 1, SRCCOPY);
  EXPECT_EQ(GetPixel(mirrored.Dc(), 0, 0), RGB(30, 0, 0));
  EXPECT_EQ(GetPixel(mirrored.Dc(), 3, 0), RGB(0, 0, 0));
}

TEST(GdiBlits, EightBitSectionsAreSourcesAndDestinations)
{
  BYTE* bits = nullptr;
  BitmapDc texture(PaletteSection(3, 2, &bits));
  // Stops the test before the writes below go through a null pointer.
  ASSERT_NE(bits, nullptr);
  // Rows are padded to a multiple of 4 bytes. With a width of 3, bits[3] is padding and the second
  // row begins at bits[4].
  bits[0] = 1;                       // red
  bits[1] = 2;                       // blue
  bits[2] = 200;                     // grey
  bits[4] = 7;                       // second row (top-down, stride 4)
  MemoryCanvas canvas(3, 2);
  ASSERT_TRUE(BitBlt(canvas.Dc(), 0, 0, 3, 2, texture.Dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(canvas.Dc(), 0, 0), kRed);
  EXPECT_EQ(GetPixel(canvas.Dc(), 1, 0), kBlue);
  EXPECT_EQ(GetPixel(canvas.Dc(), 2, 0), RGB(200, 200, 200));
  EXPECT_EQ(GetPixel(canvas.Dc(), 0, 1), RGB(7, 7, 7));

  // Into the section: each pixel takes the nearest entry.
  SetPixel(canvas.Dc(), 0, 0, RGB(250, 10, 5));
  // Neither colour is in the table. Grey 100 differs from this one by 1, 1 and 0, closer than grey
  // 99 or 101, and the red above is nearest to entry 1.
  SetPixel(canvas.Dc(), 1, 0, RGB(101, 99, 100));
  // Only two pixels are copied, so bits[2] still holds 200 until the fill below changes it.
  ASSERT_TRUE(BitBlt(texture.Dc(), 0, 0, 2, 1, canvas.Dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(bits[0], 1);
  EXPECT_EQ(bits[1], 100);
  // Drawing straight into it works the same way.
  RECT r{2, 0, 3, 1};
  // Blue 250 is not in the table either; entry 2, with blue 255, is nearest. FillRect takes the
  // brush as an argument without leaving it selected, so it can be deleted right after.
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 250));
  FillRect(texture.Dc(), &r, blue);
  DeleteObject(blue);
  EXPECT_EQ(bits[2], 2);
}

TEST(GdiBlits, PatBltFillsTheClipBoxWithTheBrush)
{
  MemoryCanvas canvas(6, 4);
  HDC dc = canvas.Dc();
  FillWith(dc, 6, 4, kBlack);
  // Cutting off the two left columns leaves a clip box of 2,0 to 6,4, so the fill below is 4 wide
  // and 4 high.
  ExcludeClipRect(dc, 0, 0, 2, 4);
  RECT box{};
  GetClipBox(dc, &box);
  // The system owns this brush, so it is only taken out of the DC again and not deleted.
  HGDIOBJ old = SelectObject(dc, GetSysColorBrush(COLOR_INFOBK));
  ASSERT_TRUE(PatBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, PATCOPY));
  SelectObject(dc, old);
  EXPECT_EQ(PixelArt(dc, RECT{2, 0, 6, 4}, {{GetSysColor(COLOR_INFOBK), 'i'}}),
            (std::vector<std::string>{"iiii", "iiii", "iiii", "iiii"}));
  // Raster operations that need a source are refused.
  EXPECT_FALSE(PatBlt(dc, 0, 0, 1, 1, SRCCOPY));
}

TEST(GdiBlits, ABlitWithinOneBitmapMovesItsRectangleWhole)
{
  MemoryCanvas canvas(5, 1);
  for (int x = 0; x < 5; ++x)
    SetPixel(canvas.Dc(), x, 0, RGB(static_cast<BYTE>(x), 0, 0));
  // Source and destination overlap by three pixels. Copying left to right in place would spread
  // pixel 0 over the whole row; the result has to be 0 0 1 2 3, as if the source had been read in
  // full first.
  BitBlt(canvas.Dc(), 1, 0, 4, 1, canvas.Dc(), 0, 0, SRCCOPY);
  for (int x = 1; x < 5; ++x)
    EXPECT_EQ(GetPixel(canvas.Dc(), x, 0), RGB(static_cast<BYTE>(x - 1), 0, 0));
}

TEST(GdiBlits, BitmapsOfSizesThatDoNotFitAreRefused)
{
  // At one bit per pixel this would still take 2^57 bytes, and the product of the sides does not
  // fit in 32 bits.
  EXPECT_EQ(CreateBitmap(1 << 30, 1 << 30, 1, 1, nullptr), nullptr);
  // 100000 * 100000 * 4 is 40,000,000,000 bytes, so a size computed in 32 bits would wrap to a
  // smaller one.
  EXPECT_EQ(CreateBitmap(100000, 100000, 1, 32, nullptr), nullptr);
  // The size is harmless here; it is the second colour plane that is refused.
  EXPECT_EQ(CreateBitmap(4, 4, 2, 1, nullptr), nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(dc, 1 << 20, 1 << 20), nullptr);
  DeleteDC(dc);
}

// Pictures use L and D for the light and dark outer colours, H and S for highlight and shadow. The
// top and left sides share one colour, the bottom and right the other, and the latter own the
// top-right and bottom-left corners. The EDGE_ kinds nest an inner line within an outer one.
TEST(GdiEdges, EachEdgeKindOnA20By12Rectangle)
{
  struct Case {
    const char* what;
    UINT edge, flags;
    std::vector<std::string> expected;
  } cases[] = {
      {"BDR_RAISEDOUTER", BDR_RAISEDOUTER, BF_RECT,
       {"LLLLLLLLLLLLLLLLLLLD", "L..................D", "L..................D", "L..................D", "L..................D", "L..................D", "L..................D", "L..................D", "L..................D", "L..................D", "L..................D", "DDDDDDDDDDDDDDDDDDDD"}},
      {"BDR_SUNKENOUTER", BDR_SUNKENOUTER, BF_RECT,
       {"SSSSSSSSSSSSSSSSSSSH", "S..................H", "S..................H", "S..................H", "S..................H", "S..................H", "S..................H", "S..................H", "S..................H", "S..................H", "S..................H", "HHHHHHHHHHHHHHHHHHHH"}},
      {"BDR_RAISEDINNER", BDR_RAISEDINNER, BF_RECT,
       {"HHHHHHHHHHHHHHHHHHHS", "H..................S", "H..................S", "H..................S", "H..................S", "H..................S", "H..................S", "H..................S", "H..................S", "H..................S", "H..................S", "SSSSSSSSSSSSSSSSSSSS"}},
      {"BDR_SUNKENINNER", BDR_SUNKENINNER, BF_RECT,
       {"DDDDDDDDDDDDDDDDDDDL", "D..................L", "D..................L", "D..................L", "D..................L", "D..................L", "D..................L", "D..................L", "D..................L", "D..................L", "D..................L", "LLLLLLLLLLLLLLLLLLLL"}},
      {"EDGE_RAISED", EDGE_RAISED, BF_RECT,
       {"LLLLLLLLLLLLLLLLLLLD", "LHHHHHHHHHHHHHHHHHSD", "LH................SD", "LH................SD", "LH................SD", "LH................SD", "LH................SD", "LH................SD", "LH................SD", "LH................SD", "LSSSSSSSSSSSSSSSSSSD", "DDDDDDDDDDDDDDDDDDDD"}},
      {"EDGE_SUNKEN", EDGE_SUNKEN, BF_RECT,
       {"SSSSSSSSSSSSSSSSSSSH", "SDDDDDDDDDDDDDDDDDLH", "SD................LH", "SD................LH", "SD................LH", "SD................LH", "SD................LH", "SD................LH", "SD................LH", "SD................LH", "SLLLLLLLLLLLLLLLLLLH", "HHHHHHHHHHHHHHHHHHHH"}},
      {"EDGE_ETCHED", EDGE_ETCHED, BF_RECT,
       {"SSSSSSSSSSSSSSSSSSSH", "SHHHHHHHHHHHHHHHHHSH", "SH................SH", "SH................SH", "SH................SH", "SH................SH", "SH................SH", "SH................SH", "SH................SH", "SH................SH", "SSSSSSSSSSSSSSSSSSSH", "HHHHHHHHHHHHHHHHHHHH"}},
      {"EDGE_ETCHED", EDGE_ETCHED, BF_LEFT,
       {"SH..................", "SH..................", "SH..................", "SH..................", "SH..................", "SH..................", "SH..................", "SH..................", "SH..................", "SH..................", "SH..................", "SH.................."}},
  };
  MemoryCanvas canvas(20, 12);
  HDC dc = canvas.Dc();
  for (const Case& c : cases) {
    // The canvas is shared by the cases, so it is blackened first; otherwise the previous edge
    // would show through where this one draws nothing.
    FillWith(dc, 20, 12, kBlack);
    RECT r{0, 0, 20, 12};
    ASSERT_TRUE(DrawEdge(dc, &r, c.edge, c.flags));
    EXPECT_EQ(PixelArt(dc, RECT{0, 0, 20, 12},
                       {{kBlack, '.'},
                        {GetSysColor(COLOR_3DLIGHT), 'L'},
                        {GetSysColor(COLOR_3DDKSHADOW), 'D'},
                        {GetSysColor(COLOR_BTNHIGHLIGHT), 'H'},
                        {GetSysColor(COLOR_BTNSHADOW), 'S'}}),
              c.expected)
        << c.what << (c.flags == BF_LEFT ? " left" : "");
  }
  // BF_ADJUST leaves the inside, BF_MIDDLE fills it.
  RECT r{0, 0, 20, 12};
  // A sunken edge is two pixels thick, so adjusting moves 0,0,20,12 to 2,2,18,10.
  DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST | BF_MIDDLE);
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right, 18);
  EXPECT_EQ(r.bottom, 10);
  // The first pixel inside the edge was black before this call, so the face colour proves that the
  // middle was filled.
  EXPECT_EQ(GetPixel(dc, 2, 2), GetSysColor(COLOR_BTNFACE));
}

// The rectangle is drawn by inverting pixels, which is its own undo: a second draw over the same
// place restores what was there.
TEST(GdiEdges, AFocusRectangleDrawnTwiceLeavesNoTrace)
{
  MemoryCanvas canvas(12, 8);
  HDC dc = canvas.Dc();
  // The varied colours would expose a draw that overwrites pixels instead of inverting them. The
  // largest values, 11 * 20 = 220 and 7 * 30 = 210, still fit in a byte.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x)
      SetPixel(dc, x, y, RGB(static_cast<BYTE>(x * 20), static_cast<BYTE>(y * 30), 77));
  const std::vector<Colour> before = canvas.Pixels();
  RECT r{1, 1, 11, 7};
  DrawFocusRect(dc, &r);
  EXPECT_NE(canvas.Pixels(), before);
  // The pixel at (1,1) was 20, 30, 77 and turns into 235, 225, 178. Its neighbour at (2,1) is on
  // the same side but falls in a gap of the dotted line.
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255 - 20, 255 - 30, 255 - 77)) << "every other pixel is inverted";
  EXPECT_EQ(GetPixel(dc, 2, 1), RGB(40, 30, 77));
  EXPECT_EQ(GetPixel(dc, 5, 4), RGB(100, 120, 77)) << "the inside stays";
  DrawFocusRect(dc, &r);
  EXPECT_EQ(canvas.Pixels(), before);
  RECT line{2, 2, 9, 3}; // one row high: each pixel still flips once
  DrawFocusRect(dc, &line);
  DrawFocusRect(dc, &line);
  EXPECT_EQ(canvas.Pixels(), before);
}

TEST(GdiEdges, AFlatScrollArrowIsAFlatFaceInAShadowFrame)
{
  MemoryCanvas canvas(16, 16);
  HDC dc = canvas.Dc();
  FillWith(dc, 16, 16, kBlack);
  RECT r{0, 0, 16, 16};
  // The flat state replaces the two-pixel edge with a one-pixel shadow frame. The arrow's rows are
  // 7, 5, 3 and 1 pixels wide, centred on column 8, which is 16 / 2.
  ASSERT_TRUE(DrawFrameControl(dc, &r, DFC_SCROLL, DFCS_SCROLLDOWN | DFCS_FLAT));
  EXPECT_EQ(PixelArt(dc, RECT{0, 0, 16, 16},
                     {{GetSysColor(COLOR_BTNSHADOW), 'S'},
                      {GetSysColor(COLOR_BTNFACE), '.'},
                      {GetSysColor(COLOR_BTNTEXT), '#'}}),
            (std::vector<std::string>{
                "SSSSSSSSSSSSSSSS",
                "S..............S",
                "S..............S",
                "S..............S",
                "S..............S",
                "S..............S",
                "S....#######...S",
                "S.....#####....S",
                "S......###.....S",
                "S.......#......S",
                "S..............S",
                "S..............S",
                "S..............S",
                "S..............S",
                "S..............S",
                "SSSSSSSSSSSSSSSS",
            }));
  // Checked when compiling. The edge values are sums of border bits: raised is 1 + 4, etched 2 + 4
  // and sunken 2 + 8, an outer and an inner line each.
  static_assert(DFC_SCROLL == 3 && DFCS_FLAT == 0x4000 && BF_RECT == 0xF && EDGE_ETCHED == 6 && EDGE_SUNKEN == 10 &&
                EDGE_RAISED == 5 && DST_BITMAP == 4);
}

TEST(GdiEdges, FrameControlsOfAnySizeDrawOnlyWhatTheClipShows)
{
  MemoryCanvas canvas(16, 16);
  HDC dc = canvas.Dc();
  // The width, INT_MAX - INT_MIN, does not fit in an int, and walking so many pixels would take
  // far too long. The drawing must therefore be bounded by the 16 by 16 canvas.
  RECT huge{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  for (UINT type : {DFC_SCROLL, DFC_CAPTION, DFC_BUTTON})
    for (UINT kind : {0u, 1u, 2u, 3u, DFCS_SCROLLSIZEGRIP, DFCS_BUTTONRADIO, DFCS_BUTTONPUSH})
      for (UINT state : {0u, DFCS_PUSHED, DFCS_FLAT | DFCS_CHECKED})
        EXPECT_TRUE(DrawFrameControl(dc, &huge, type, kind | state));
  EXPECT_TRUE(DrawEdge(dc, &huge, EDGE_SUNKEN, BF_RECT | BF_MIDDLE));
  EXPECT_TRUE(DrawFocusRect(dc, &huge));
}
