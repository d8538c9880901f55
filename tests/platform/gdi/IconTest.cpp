// Icons, cursors and pictures from files and resources; the system pictures.
#include "GdiTestSupport.h"
#include "PictureBytes.h"

#include "../../TempFolder.h"
#include "platform/base/ResourceTable.h"

#include <gtest/gtest.h>

using namespace gdi_test;

namespace {

// White and black also serve to read masks: a 1-bit mask read through BitmapPixel gives white
// where the bit is 1, transparent, and black where it is 0, opaque.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A 16 x 16 red entry and a 32 x 32 blue one, each transparent in its
// top-left quarter.
Bytes TwoSizeIcon()
{
  // The first function of an entry gives a pixel's colour as 0xRRGGBB, and the second returns true
  // where the pixel is transparent.
  return IconFile({
      {16, [](int, int) { return 0xFF0000u; }, [](int x, int y) { return x < 8 && y < 8; }},
      {32, [](int, int) { return 0x0000FFu; }, [](int x, int y) { return x < 16 && y < 16; }},
  });
}

BITMAP Describe(HBITMAP bitmap)
{
  // Zeroed first, so a handle that GetObject rejects shows up as zero sizes and not as stack
  // contents.
  BITMAP bm{};
  GetObject(bitmap, sizeof bm, &bm);
  return bm;
}

// GetPixel of a bitmap outside any DC.
COLORREF BitmapPixel(HBITMAP bitmap, int x, int y)
{
  HDC dc = CreateCompatibleDC(nullptr);
  // A bitmap can be selected into only one DC at a time, so the caller must not hold it in another
  // DC when asking for a pixel.
  HGDIOBJ old = SelectObject(dc, bitmap);
  const COLORREF c = GetPixel(dc, x, y);
  // Taking the bitmap out again before the DC goes leaves the caller free to delete it or select
  // it elsewhere.
  SelectObject(dc, old);
  DeleteDC(dc);
  return c;
}

// GetIconInfo hands out new bitmaps on each call, and the caller owns both. Each successful call
// in these tests is therefore paired with this one.
void DeleteInfo(const ICONINFO& info)
{
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
}

} // namespace

TEST(GdiIcons, LoadImageTakesTheClosestEntryAtTheSizeAsked)
{
  test_support::TempFolder folder("icons");
  const std::string path = folder.Put("two.ico", TwoSizeIcon());
  RegisterResource("#14", 401, TwoSizeIcon().data(), TwoSizeIcon().size());
  struct Case {
    int size;
    // Size 20 is 4 away from the 16 entry and 12 from the 32 one, so it gives red; 48 is nearest
    // to 32 and gives blue. The chosen entry is then scaled to the size asked for.
    COLORREF colour;
  } cases[] = {{16, kRed}, {32, kBlue}, {20, kRed}, {48, kBlue}};
  for (bool fromFile : {true, false}) {
    for (const Case& c : cases) {
      // The name argument is either a path or, for a resource, the integer id carried in the
      // pointer value.
      HICON icon = static_cast<HICON>(
          fromFile ? LoadImage(nullptr, path.c_str(), IMAGE_ICON, c.size, c.size, LR_LOADFROMFILE)
                   : LoadImage(nullptr, reinterpret_cast<LPCSTR>(std::uintptr_t{401}), IMAGE_ICON, c.size, c.size, 0));
      ASSERT_NE(icon, nullptr) << c.size;
      ICONINFO info{};
      ASSERT_TRUE(GetIconInfo(icon, &info));
      EXPECT_TRUE(info.fIcon);
      // An icon has no hot spot of its own, so its centre is reported: 10 for a size of 20.
      EXPECT_EQ(info.xHotspot, static_cast<DWORD>(c.size / 2)) << "natural size is twice the hot spot";
      EXPECT_EQ(info.yHotspot, static_cast<DWORD>(c.size / 2));
      const BITMAP colour = Describe(info.hbmColor), mask = Describe(info.hbmMask);
      EXPECT_EQ(colour.bmWidth, c.size);
      EXPECT_EQ(colour.bmBitsPixel, 32);
      EXPECT_EQ(mask.bmWidth, c.size);
      EXPECT_EQ(mask.bmBitsPixel, 1);
      // Transparent: mask 1 and colour black. Opaque: mask 0 and the colour.
      EXPECT_EQ(BitmapPixel(info.hbmMask, 0, 0), kWhite);
      // Transparent pixels must be black in the colour bitmap, because drawing ORs them onto the
      // background and anything else would tint it.
      EXPECT_EQ(BitmapPixel(info.hbmColor, 0, 0), kBlack);
      // Only the top-left quarter is transparent, so the far corner is opaque at every size
      // tested.
      EXPECT_EQ(BitmapPixel(info.hbmMask, c.size - 1, c.size - 1), kBlack);
      EXPECT_EQ(BitmapPixel(info.hbmColor, c.size - 1, c.size - 1), c.colour) << c.size;
      DeleteInfo(info);
      EXPECT_TRUE(DestroyIcon(icon)) << "LoadImage's icons belong to the caller";
      // The first call ended the handle's life, so a second one must report failure.
      EXPECT_FALSE(DestroyIcon(icon));
    }
  }
  UnregisterResource("#14", 401);
}

TEST(GdiIcons, MaskThenPaintOfACopyAndOfAStretchedRebuildEqualDrawIcon)
{
  // Green grows with x and blue with y, and the transparent pixels form diagonals, so a shifted or
  // mirrored drawing cannot match by accident.
  const Bytes file = IconFile({{16, [](int x, int y) { return static_cast<std::uint32_t>((x * 16) << 8 | y * 16); },
                                [](int x, int y) { return (x + y) % 5 == 0; }}});
  RegisterResource("#14", 402, file.data(), file.size());
  HICON original = LoadIcon(reinterpret_cast<HINSTANCE>(1), 402u);
  ASSERT_NE(original, nullptr);
  EXPECT_EQ(LoadIcon(reinterpret_cast<HINSTANCE>(1), 402u), original) << "loaded icons are shared";
  // A shared icon is not the caller's to destroy. The call fails and the handle stays usable for
  // the drawing below.
  EXPECT_FALSE(DestroyIcon(original));

  // A pattern of two mixed colours in 3-pixel squares. On plain black or white, a missing AND or
  // OR step could go unnoticed.
  auto background = [](HDC dc) {
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x)
        SetPixel(dc, x, y, (x / 3 + y / 3) % 2 ? RGB(200, 30, 90) : RGB(20, 220, 140));
  };
  MemoryCanvas drawn(40, 40);
  background(drawn.Dc());
  ASSERT_TRUE(DrawIcon(drawn.Dc(), 4, 4, original));

  // A copy drawn by mask, then paint.
  HICON copy = CopyIcon(original);
  ASSERT_NE(copy, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(copy, &info));
  MemoryCanvas painted(40, 40);
  background(painted.Dc());
  HDC source = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(source, info.hbmMask);
  // When a 1-bit source is blitted to a colour DC, 0 bits take the text colour and 1 bits the
  // background colour. Mask 0 thus becomes black, which SRCAND uses to clear the opaque pixels,
  // and mask 1 becomes white, which keeps the background. SRCPAINT then ORs the picture into the
  // cleared pixels, and its black transparent ones change nothing.
  SetTextColor(painted.Dc(), kBlack);
  SetBkColor(painted.Dc(), kWhite);
  StretchBlt(painted.Dc(), 4, 4, 32, 32, source, 0, 0, 32, 32, SRCAND);
  SelectObject(source, info.hbmColor);
  StretchBlt(painted.Dc(), 4, 4, 32, 32, source, 0, 0, 32, 32, SRCPAINT);
  SelectObject(source, old);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(GetPixel(painted.Dc(), x, y), GetPixel(drawn.Dc(), x, y)) << x << "," << y;

  // Rebuilt from stretched copies of its bitmaps at 32 x 32, the mask given as
  // a 32-bit bitmap: the same picture through DrawIcon.
  MemoryCanvas colour32(32, 32), mask32(32, 32);
  SelectObject(source, info.hbmColor);
  StretchBlt(colour32.Dc(), 0, 0, 32, 32, source, 0, 0, 32, 32, SRCCOPY);
  SelectObject(source, info.hbmMask);
  // The canvas DC still has the default black text on white, so the mask's 0 and 1 bits arrive as
  // black and white 32-bit pixels.
  StretchBlt(mask32.Dc(), 0, 0, 32, 32, source, 0, 0, 32, 32, SRCCOPY);
  SelectObject(source, old);
  // The fields run icon flag, hot spot x, hot spot y, mask, colour. Both bitmaps have the same
  // type, so the compiler would not notice them swapped.
  ICONINFO rebuilt{TRUE, 0, 0, mask32.Bitmap(), colour32.Bitmap()};
  HICON stretched = CreateIconIndirect(&rebuilt);
  ASSERT_NE(stretched, nullptr);
  MemoryCanvas again(40, 40);
  background(again.Dc());
  DrawIcon(again.Dc(), 4, 4, stretched);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(GetPixel(again.Dc(), x, y), GetPixel(drawn.Dc(), x, y)) << x << "," << y;

  DeleteDC(source);
  DeleteInfo(info);
  EXPECT_TRUE(DestroyIcon(copy));
  EXPECT_TRUE(DestroyIcon(stretched));
  // For a live bitmap, GetObject with a null buffer returns the size of BITMAP. Any other result
  // shows that DeleteInfo really removed it.
  EXPECT_NE(GetObject(info.hbmColor, 0, nullptr), static_cast<int>(sizeof(BITMAP))) << "deleted above";
  UnregisterResource("#14", 402);
}

TEST(GdiIcons, SystemCursorsAndIconsAreSharedAndShellIconsAreNewCopies)
{
  for (UINT id : {IDC_ARROW, IDC_HAND, IDC_SIZEWE, IDC_WAIT}) {
    HCURSOR cursor = LoadCursor(nullptr, id);
    ASSERT_NE(cursor, nullptr) << id;
    EXPECT_EQ(LoadCursor(nullptr, id), cursor);
    // System cursors are shared: the repeated load returned the same handle, and destroying it
    // must fail.
    EXPECT_FALSE(DestroyCursor(cursor));
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(cursor, &info));
    EXPECT_FALSE(info.fIcon);
    // Two colours and a mask, for core X cursors.
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const COLORREF c = BitmapPixel(info.hbmColor, x, y);
        const bool transparent = BitmapPixel(info.hbmMask, x, y) == kWhite;
        // Transparent pixels have to be black and opaque ones either black or white, with no third
        // colour anywhere.
        EXPECT_TRUE(transparent ? c == kBlack : (c == kBlack || c == kWhite)) << id << " " << x << "," << y;
      }
    EXPECT_EQ(BitmapPixel(info.hbmMask, static_cast<int>(info.xHotspot), static_cast<int>(info.yHotspot)), kBlack)
        << "the hot spot is on the picture";
    DeleteInfo(info);
  }
  EXPECT_EQ(LoadCursor(nullptr, 12345u), nullptr);
  ICONINFO arrow{};
  GetIconInfo(LoadCursor(nullptr, IDC_ARROW), &arrow);
  EXPECT_EQ(arrow.xHotspot, 0u);
  EXPECT_EQ(arrow.yHotspot, 0u);
  DeleteInfo(arrow);

  SHFILEINFO first{}, second{};
  EXPECT_EQ(SHGetFileInfo("/tmp/x.jpg", 0, &first, sizeof first, SHGFI_ICON | SHGFI_OPENICON), 1u);
  EXPECT_EQ(SHGetFileInfo("/tmp/x.jpg", 0, &second, sizeof second, SHGFI_ICON | SHGFI_OPENICON), 1u);
  ASSERT_NE(first.hIcon, nullptr);
  // Unlike the system icons, each query gives a separate icon, so both must be destroyed.
  EXPECT_NE(first.hIcon, second.hIcon);
  EXPECT_TRUE(DestroyIcon(first.hIcon));
  EXPECT_TRUE(DestroyIcon(second.hIcon));
  HICON generic = LoadIcon(nullptr, IDI_APPLICATION);
  ASSERT_NE(generic, nullptr);
  EXPECT_FALSE(DestroyIcon(generic));
  MemoryCanvas canvas(32, 32);
  // Red occurs nowhere else in the check, so a pixel that is still red was left alone by DrawIcon.
  FillWith(canvas.Dc(), 32, 32, kRed);
  DrawIcon(canvas.Dc(), 0, 0, generic);
  EXPECT_EQ(GetPixel(canvas.Dc(), 0, 0), kRed) << "transparent around the page";
  EXPECT_EQ(GetPixel(canvas.Dc(), 10, 6), kWhite) << "the page";
}

TEST(GdiIcons, ResourceCursorsKeepTheirHotSpots)
{
  // The 7 and 3 at the end of the entry are its hot spot.
  const Bytes file = IconFile({{32, [](int, int) { return 0xFFFFFFu; }, [](int x, int) { return x > 20; }, 7, 3}},
                              true);
  RegisterResource("#12", 103, file.data(), file.size());
  HCURSOR cursor = LoadCursor(reinterpret_cast<HINSTANCE>(1), 103u);
  ASSERT_NE(cursor, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(cursor, &info));
  EXPECT_FALSE(info.fIcon);
  EXPECT_EQ(info.xHotspot, 7u);
  EXPECT_EQ(info.yHotspot, 3u);
  DeleteInfo(info);
  HCURSOR owned = static_cast<HCURSOR>(LoadImage(nullptr, reinterpret_cast<LPCSTR>(std::uintptr_t{103}), IMAGE_CURSOR,
                                                 16, 16, 0));
  ASSERT_NE(owned, nullptr);
  GetIconInfo(owned, &info);
  // Going from 32 to 16 pixels halves the hot spot: 7 * 16 / 32 is 3.5, rounded down to 3.
  EXPECT_EQ(info.xHotspot, 3u) << "scaled with the picture";
  DeleteInfo(info);
  EXPECT_TRUE(DestroyCursor(owned));
  UnregisterResource("#12", 103);
}

TEST(GdiIcons, BitmapsFromFilesAndResources)
{
  std::vector<RGBQUAD> table(256);
  // Red holds the index itself and blue its complement, so a pixel's colour tells which index was
  // stored. Pixel (2, 1) stores 2 * 50 + 1 = 101 and must read RGB(101, 0, 154).
  for (int i = 0; i < 256; ++i)
    table[static_cast<std::size_t>(i)] = RGBQUAD{static_cast<BYTE>(255 - i), 0, static_cast<BYTE>(i), 0};
  const Bytes dib = EightBitDib(5, 3, [](int x, int y) { return static_cast<std::uint8_t>(x * 50 + y); }, table);
  test_support::TempFolder folder("bmp");
  const std::string path = folder.Put("texture.bmp", BmpFile(dib, 256));

  HBITMAP section =
      static_cast<HBITMAP>(LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  ASSERT_NE(section, nullptr);
  BITMAP bm = Describe(section);
  EXPECT_EQ(bm.bmWidth, 5);
  EXPECT_EQ(bm.bmHeight, 3);
  EXPECT_EQ(bm.bmBitsPixel, 8) << "a DIB section at the file's own depth";
  EXPECT_NE(bm.bmBits, nullptr);
  EXPECT_EQ(BitmapPixel(section, 2, 1), RGB(101, 0, 154));
  DeleteObject(section);

  RegisterResource(kBitmapResourceType, 150, dib.data(), dib.size());
  HBITMAP fromResource = LoadBitmap(reinterpret_cast<HINSTANCE>(1), 150u);
  ASSERT_NE(fromResource, nullptr);
  // Without the DIB section flag the bitmap has the screen's depth. The colours still come from
  // the table: index 4 * 50 + 2 = 202 gives red 202 and blue 53.
  EXPECT_EQ(Describe(fromResource).bmBitsPixel, 32);
  EXPECT_EQ(BitmapPixel(fromResource, 4, 2), RGB(202, 0, 53));
  DeleteObject(fromResource);
  UnregisterResource(kBitmapResourceType, 150);

  // Broken files give null.
  Bytes truncated = BmpFile(dib, 256);
  // One byte short is enough: the last row is no longer complete.
  truncated.resize(truncated.size() - 1);
  Bytes badOffset = BmpFile(dib, 256);
  badOffset[10] = 20; // into the header
  Bytes huge = BmpFile(dib, 256);
  // Bytes 18 to 21 of a BMP file are the width, low byte first. Setting three of them gives
  // 0x00FFFFFF, over 16 million pixels, far more than the file holds.
  huge[18] = 0xFF;
  huge[19] = 0xFF;
  huge[20] = 0xFF;
  Bytes notIcon = TwoSizeIcon();
  // The word at byte 2 gives the kind of file, 1 for icons and 2 for cursors, so 3 is neither.
  notIcon[2] = 3;
  Bytes iconPastEnd = TwoSizeIcon();
  iconPastEnd[6 + 12] = 0xF0; // the first entry's offset
  for (const auto& [name, bytes, type] :
       {std::tuple{"truncated.bmp", truncated, IMAGE_BITMAP}, {"offset.bmp", badOffset, IMAGE_BITMAP},
        {"huge.bmp", huge, IMAGE_BITMAP}, {"type.ico", notIcon, IMAGE_ICON}, {"past.ico", iconPastEnd, IMAGE_ICON},
        {"empty.ico", Bytes{}, IMAGE_ICON}}) {
    const std::string file = folder.Put(name, bytes);
    EXPECT_EQ(LoadImage(nullptr, file.c_str(), type, 16, 16, LR_LOADFROMFILE | LR_CREATEDIBSECTION), nullptr) << name;
  }
  EXPECT_EQ(LoadImage(nullptr, folder.File("missing.bmp").c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(LoadImage(nullptr, reinterpret_cast<LPCSTR>(std::uintptr_t{9999}), IMAGE_BITMAP, 0, 0, 0), nullptr);
}

TEST(GdiIcons, DrawStateOfTheCheckMarkUsesTheTextAndBackgroundColours)
{
  HBITMAP check = LoadBitmap(nullptr, OBM_CHECK);
  ASSERT_NE(check, nullptr);
  BITMAP bm = Describe(check);
  EXPECT_EQ(bm.bmWidth, 13);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  MemoryCanvas canvas(15, 15);
  // The canvas is one pixel larger than the 13-pixel mark on each side, so the black border shows
  // that nothing is painted outside it.
  FillWith(canvas.Dc(), 15, 15, kBlack);
  SetTextColor(canvas.Dc(), kRed);
  SetBkColor(canvas.Dc(), kBlue);
  // A width and height of 0 mean the bitmap's own size.
  ASSERT_TRUE(DrawState(canvas.Dc(), nullptr, nullptr, reinterpret_cast<LPARAM>(check), 0, 1, 1, 0, 0, DST_BITMAP));
  EXPECT_EQ(PixelArt(canvas.Dc(), RECT{0, 0, 15, 15}, {{kBlack, ' '}, {kRed, '#'}, {kBlue, '.'}}),
            (std::vector<std::string>{
                "               ",
                " ............. ",
                " ............. ",
                " ............. ",
                " .........#... ",
                " ........##... ",
                " ...#...###... ",
                " ...##.###.... ",
                " ...#####..... ",
                " ....###...... ",
                " .....#....... ",
                " ............. ",
                " ............. ",
                " ............. ",
                "               ",
            }));
  DeleteObject(check);
  // Callers pass these values as plain numbers, so the build stops if one of them drifts from its
  // Windows value.
  static_assert(OBM_CHECK == 32760 && IDC_ARROW == 32512 && IDC_WAIT == 32514 && IDC_SIZEWE == 32644 &&
                IDC_HAND == 32649 && IMAGE_BITMAP == 0 && IMAGE_ICON == 1 && LR_LOADFROMFILE == 0x10 &&
                LR_CREATEDIBSECTION == 0x2000 && SHGFI_ICON == 0x100 && SHGFI_OPENICON == 0x2);
}
