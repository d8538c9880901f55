// Device contexts, object handles, palettes and GetObject.
#include "GdiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <thread>
#include <vector>

using namespace gdi_test;

// A screen DC and a memory DC must give the same answers, since drawing code may ask either.
// NUMCOLORS is -1 because a 32-bit display has no countable colour table, and SIZEPALETTE is 0 for
// the same reason.
TEST(GdiDeviceCaps, EveryDcDescribesATrueColourDisplay)
{
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  ASSERT_NE(screen, nullptr);
  ASSERT_NE(memory, nullptr);
  struct Case {
    int index, expected;
  } cases[] = {
      {BITSPIXEL, 32}, {PLANES, 1}, {NUMCOLORS, -1}, {LOGPIXELSX, 96}, {LOGPIXELSY, 96}, {SIZEPALETTE, 0},
  };
  for (HDC dc : {screen, memory}) {
    for (const Case& c : cases)
      EXPECT_EQ(GetDeviceCaps(dc, c.index), c.expected) << c.index;
    // RASTERCAPS is a set of bits, so only the two of interest are masked out and the others are
    // left open.
    EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, 0);
    EXPECT_NE(GetDeviceCaps(dc, RASTERCAPS) & RC_STRETCHDIB, 0);
  }
  // The numbers the program passes and tests are the Windows ones.
  static_assert(RASTERCAPS == 38 && RC_PALETTE == 0x100 && BITSPIXEL == 12 && PLANES == 14 && SIZEPALETTE == 104 &&
                NUMCOLORS == 24 && LOGPIXELSX == 88 && LOGPIXELSY == 90 && DEFAULT_PALETTE == 15 &&
                SRCCOPY == 0x00CC0020 && DIB_RGB_COLORS == 0 && BI_RGB == 0);

  // Each DC is ended by the call that matches how it was made: DeleteDC for the memory DC,
  // ReleaseDC for the one from GetDC.
  EXPECT_TRUE(DeleteDC(memory));
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 0); // released handles are dead
  EXPECT_EQ(GetDeviceCaps(memory, BITSPIXEL), 0);
}

// The switch that lets the palette-display drawing run in tests: both answers
// change for every DC while it is on, and nothing else does.
TEST(GdiDeviceCaps, LowColourSwitchAnswersAPaletteDisplay)
{
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  // These are the answers that must not move. BITSPIXEL and RASTERCAPS are kept out because they
  // are the two that do.
  const int indices[] = {PLANES, NUMCOLORS, LOGPIXELSX, LOGPIXELSY, SIZEPALETTE};
  std::vector<int> before;
  for (int index : indices)
    before.push_back(GetDeviceCaps(memory, index));
  // Taken while the switch is off, this is the base for both later comparisons: with RC_PALETTE
  // added while it is on, and unchanged afterwards.
  const int rasterCaps = GetDeviceCaps(memory, RASTERCAPS);

  // The switch takes no DC and acts on all of them, so it has to be off again before other tests
  // run. The checks in between are EXPECT and not ASSERT, because an early return would skip the
  // call that turns it off.
  gdi::SetLowColourDisplay(true);
  for (HDC dc : {screen, memory}) {
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 8);
    // Comparing the whole value shows that the palette bit was added and that no other capability
    // was lost.
    EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS), rasterCaps | RC_PALETTE);
    for (std::size_t i = 0; i < std::size(indices); ++i)
      EXPECT_EQ(GetDeviceCaps(dc, indices[i]), before[i]) << indices[i];
  }
  HDC later = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(later, BITSPIXEL), 8) << "a DC made while it is on";
  gdi::SetLowColourDisplay(false);

  // The DC made while the switch was on must change back too, so a DC may not store the answer
  // when it is created.
  for (HDC dc : {screen, memory, later}) {
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS), rasterCaps);
  }
  DeleteDC(later);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

// Every mismatched call in the middle must fail and also leave its DC alive, which the successful
// ReleaseDC and DeleteDC at the end confirm.
TEST(GdiDeviceContext, EachKindIsReleasedOnlyTheWayItWasMade)
{
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(nullptr);
  // Both screen DCs are held at once, since a handle could otherwise be reused after a release and
  // the comparison would mean nothing.
  HDC another = GetDC(nullptr);
  EXPECT_NE(another, screen) << "each GetDC(NULL) gives a DC of its own";
  EXPECT_EQ(ReleaseDC(nullptr, another), 1);

  EXPECT_FALSE(DeleteDC(screen));
  EXPECT_EQ(ReleaseDC(nullptr, memory), 0);
  EXPECT_FALSE(DeleteObject(memory));
  // The DC is passed in place of a window handle. A DC from GetDC(nullptr) is released with a null
  // window, so a non-null one is refused.
  EXPECT_EQ(ReleaseDC(reinterpret_cast<HWND>(screen), screen), 0);

  HBITMAP bitmap = CreateCompatibleBitmap(memory, 2, 2);
  // The cast gives a live handle of the wrong kind, so the call has to check what a handle refers
  // to and not just that it exists.
  EXPECT_EQ(CreateCompatibleDC(reinterpret_cast<HDC>(bitmap)), nullptr) << "a bitmap is no model DC";
  EXPECT_EQ(GetDC(reinterpret_cast<HWND>(memory)), nullptr) << "no windows yet";
  EXPECT_EQ(SelectObject(screen, bitmap), nullptr) << "bitmaps go into memory DCs only";

  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  // Releasing twice answers 0, and deleting twice below answers FALSE, so an ended handle is
  // recognised and not acted on again.
  EXPECT_EQ(ReleaseDC(nullptr, screen), 0);
  EXPECT_TRUE(DeleteDC(memory));
  EXPECT_FALSE(DeleteDC(memory));
}

// The bitmap moves from one DC to the other and is then freed by deleting the DC that holds it.
// Each refused call must leave the state unchanged, because the next step relies on it.
TEST(GdiObjects, ABitmapLivesInOneDcAndCannotBeDeletedThere)
{
  HDC first = CreateCompatibleDC(nullptr);
  HDC second = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(first, 4, 4);
  ASSERT_NE(bitmap, nullptr);

  HGDIOBJ stock = SelectObject(first, bitmap);
  ASSERT_NE(stock, nullptr) << "a new memory DC holds a stock bitmap";
  // The bitmap is still in the first DC, and two DCs may not draw on the same bitmap.
  EXPECT_EQ(SelectObject(second, bitmap), nullptr);
  EXPECT_FALSE(DeleteObject(bitmap));

  // The stock bitmap may sit in any number of DCs and survives DeleteObject.
  EXPECT_EQ(SelectObject(first, stock), bitmap);
  // Success here does not mean the stock bitmap is gone: the next line gets the same handle back
  // from the second DC, and GetObject reads it further down.
  EXPECT_TRUE(DeleteObject(stock));
  EXPECT_EQ(SelectObject(second, bitmap), stock);

  // Deleting the DC lets the bitmap go.
  EXPECT_TRUE(DeleteDC(second));
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(bitmap)) << "a deleted handle is not valid any more";
  // A dead handle is refused and leaves the DC's current bitmap in place.
  EXPECT_EQ(SelectObject(first, bitmap), nullptr);

  BITMAP bm{};
  // The stock bitmap is a one-bit placeholder one pixel wide, so a new memory DC is of little use
  // for drawing until a real bitmap is selected.
  EXPECT_EQ(GetObject(stock, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_TRUE(DeleteDC(first));

  EXPECT_FALSE(DeleteObject(nullptr));
  // The address of a local variable is a non-null pointer that no create call returned. Both calls
  // must turn it down without treating the memory behind it as an object.
  int notAHandle = 0;
  EXPECT_FALSE(DeleteObject(&notAHandle));
  EXPECT_EQ(GetObject(&notAHandle, sizeof bm, &bm), 0);
}

// Row widths in BITMAP are rounded up to 4 bytes. Five 8-bit pixels take 5 bytes and become 8,
// three 24-bit pixels take 9 and become 12, and seven 32-bit pixels take exactly 28.
TEST(GdiObjects, GetObjectDescribesBitmaps)
{
  HDC dc = CreateCompatibleDC(nullptr);
  Dib indexed(8, 5, 3, true, std::vector<RGBQUAD>(256));
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(dc, indexed.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(section, nullptr);
  ASSERT_NE(bits, nullptr);

  BITMAP bm{};
  // A null buffer asks for the size needed. A buffer one byte short gets 0 and not a partial copy.
  EXPECT_EQ(GetObject(section, 0, nullptr), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(GetObject(section, sizeof bm - 1, &bm), 0);
  ASSERT_EQ(GetObject(section, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmType, 0);
  EXPECT_EQ(bm.bmWidth, 5);
  EXPECT_EQ(bm.bmHeight, 3);
  EXPECT_EQ(bm.bmWidthBytes, 8);
  EXPECT_EQ(bm.bmPlanes, 1);
  EXPECT_EQ(bm.bmBitsPixel, 8);
  // A DIB section shares its memory with the caller, so this must be the very pointer that
  // CreateDIBSection handed out. The compatible bitmap below has no such memory to show and
  // reports null.
  EXPECT_EQ(bm.bmBits, bits);

  Dib topDown(24, 3, 2, false);
  // The bits pointer is reused here, which is fine because the first section's address has already
  // been compared.
  HBITMAP section24 = CreateDIBSection(dc, topDown.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_EQ(GetObject(section24, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmHeight, 2) << "positive for a top-down section too";
  EXPECT_EQ(bm.bmWidthBytes, 12);
  EXPECT_EQ(bm.bmBitsPixel, 24);

  HBITMAP compatible = CreateCompatibleBitmap(dc, 7, 2);
  ASSERT_EQ(GetObject(compatible, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 7);
  EXPECT_EQ(bm.bmWidthBytes, 28);
  EXPECT_EQ(bm.bmPlanes * bm.bmBitsPixel, 32);
  EXPECT_EQ(bm.bmBits, nullptr);

  // The buffer size suits a bitmap, but neither a palette nor a DC is described by a BITMAP, so
  // both answer 0.
  EXPECT_EQ(GetObject(GetStockObject(DEFAULT_PALETTE), sizeof bm, &bm), 0);
  EXPECT_EQ(GetObject(dc, sizeof bm, &bm), 0);

  DeleteObject(section);
  DeleteObject(section24);
  DeleteObject(compatible);
  DeleteDC(dc);
}

TEST(GdiBitmaps, CreationRefusesWhatItCannotHold)
{
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(dc, 0, 4), nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(dc, 4, -1), nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, 4, 4), nullptr);
  // At 4 bytes per pixel this is close to 2 to the power 64 bytes. The size has to be checked
  // before it is narrowed, or it could wrap to a small allocation.
  EXPECT_EQ(CreateCompatibleBitmap(dc, 0x7FFFFFFF, 0x7FFFFFFF), nullptr);

  // Each case changes one field of an otherwise ordinary 8-bit 4 x 4 header, so a refusal can be
  // put down to that field alone.
  struct Case {
    const char* what;
    void (*spoil)(BITMAPINFOHEADER&);
  } cases[] = {
      {"core header size", [](BITMAPINFOHEADER& h) { h.biSize = 12; }},
      {"two planes", [](BITMAPINFOHEADER& h) { h.biPlanes = 2; }},
      {"run-length", [](BITMAPINFOHEADER& h) { h.biCompression = BI_RLE8; }},
      {"bit fields", [](BITMAPINFOHEADER& h) { h.biCompression = BI_BITFIELDS; }},
      {"16 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 16; }},
      {"2 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 2; }},
      {"zero width", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }},
      {"zero height", [](BITMAPINFOHEADER& h) { h.biHeight = 0; }},
  };
  for (const Case& c : cases) {
    // The header is built anew in each round, because spoil changes it in place.
    Dib dib(8, 4, 4, true, std::vector<RGBQUAD>(256));
    c.spoil(dib.Info()->bmiHeader);
    // The pointer starts out non-null so the check below can see that a refused call clears it and
    // does not leave a stale address behind.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(dc, dib.Info(), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << c.what;
    EXPECT_EQ(bits, nullptr) << c.what;
  }
  // Here the header is an ordinary 32-bit one and the arguments are at fault: palette-index
  // colours, a file mapping handle, and no header at all.
  Dib dib(32, 2, 2, true);
  void* bits = nullptr;
  EXPECT_EQ(CreateDIBSection(dc, dib.Info(), DIB_PAL_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(CreateDIBSection(dc, dib.Info(), DIB_RGB_COLORS, &bits, reinterpret_cast<HANDLE>(1), 0), nullptr);
  EXPECT_EQ(CreateDIBSection(dc, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  DeleteDC(dc);
}

// The DC's selected palette supplies the colour table when a 32-bit bitmap is read as 8-bit bits,
// and each pixel becomes the index of the nearest entry. The palette must therefore be selected
// before GetDIBits is called.
TEST(GdiPalettes, APaletteRoundTripsThroughTheColourTableOf8BitBits)
{
  // One 32-bit word holds the version and the count, and each entry takes one more. Using 32-bit
  // elements keeps the structure aligned.
  std::vector<std::uint32_t> storage(1 + 3, 0);
  auto* log = reinterpret_cast<LOGPALETTE*>(storage.data());
  log->palVersion = 0x300;
  log->palNumEntries = 3;
  const PALETTEENTRY entries[3] = {{10, 20, 30, 0}, {200, 0, 0, 0}, {0, 0, 250, 0}};
  // The entries begin at byte 4, after the two 16-bit fields.
  std::memcpy(reinterpret_cast<BYTE*>(storage.data()) + 4, entries, sizeof entries);
  HPALETTE palette = CreatePalette(log);
  ASSERT_NE(palette, nullptr);

  MemoryCanvas canvas(3, 1);
  Dib source(32, 3, 1, true);
  // The source pixels are written blue first while the entries list red first. This one is red
  // 190, which is 10 away from entry 1 with red 200.
  source.SetValue(0, 0, Bgrx(0, 0, 190));  // nearest to entry 1
  source.SetValue(1, 0, Bgrx(240, 10, 0)); // entry 2
  source.SetValue(2, 0, Bgrx(30, 20, 10)); // entry 0 exactly
  StretchDIBits(canvas.Dc(), 0, 0, 3, 1, 0, 0, 3, 1, source.Bits(), source.Info(), DIB_RGB_COLORS, SRCCOPY);

  HGDIOBJ stock = GetStockObject(DEFAULT_PALETTE);
  // The answer is the palette that was selected before, which for a new DC is the stock one.
  EXPECT_EQ(SelectPalette(canvas.Dc(), palette, FALSE), stock);
  // No entries are remapped on a true-colour display, so realizing the palette answers 0.
  EXPECT_EQ(RealizePalette(canvas.Dc()), 0u);
  InfoBuffer info(8, 3, 1);
  // The table and the index row are filled with marker values, so anything GetDIBits leaves
  // unwritten shows up in the checks. The row has 4 bytes because 3 one-byte pixels are padded to
  // a multiple of 4.
  info.FillTable(0x77);
  BYTE indices[4] = {9, 9, 9, 9};
  ASSERT_EQ(GetDIBits(canvas.Dc(), canvas.Bitmap(), 0, 1, indices, info.Info(), DIB_RGB_COLORS), 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(info.Entry(i).rgbRed, entries[i].peRed) << i;
    EXPECT_EQ(info.Entry(i).rgbGreen, entries[i].peGreen) << i;
    EXPECT_EQ(info.Entry(i).rgbBlue, entries[i].peBlue) << i;
    EXPECT_EQ(info.Entry(i).rgbReserved, 0) << i;
  }
  EXPECT_EQ(FromQuad(info.Entry(3)), Bgrx(0, 0, 0)) << "past the palette the table is black";
  EXPECT_EQ(FromQuad(info.Entry(255)), Bgrx(0, 0, 0));
  EXPECT_EQ(indices[0], 1);
  EXPECT_EQ(indices[1], 2);
  EXPECT_EQ(indices[2], 0);
  EXPECT_EQ(indices[3], 0) << "row padding is cleared";

  EXPECT_FALSE(DeleteObject(palette)) << "still selected";
  // The stock palette has to go back in first, since a selected palette cannot be deleted.
  EXPECT_EQ(SelectPalette(canvas.Dc(), static_cast<HPALETTE>(stock), FALSE), palette);
  EXPECT_TRUE(DeleteObject(palette));
  EXPECT_EQ(SelectPalette(canvas.Dc(), palette, FALSE), nullptr);
}

// Each attempt has one thing wrong: a bad version with a valid count, then a valid version with no
// entries. Two words are enough for the version, the count and one entry.
TEST(GdiPalettes, CreatePaletteNeedsVersion300AndEntries)
{
  std::vector<std::uint32_t> storage(2, 0);
  auto* log = reinterpret_cast<LOGPALETTE*>(storage.data());
  log->palVersion = 0x200;
  log->palNumEntries = 1;
  EXPECT_EQ(CreatePalette(log), nullptr);
  log->palVersion = 0x300;
  log->palNumEntries = 0;
  EXPECT_EQ(CreatePalette(log), nullptr);
  EXPECT_EQ(CreatePalette(nullptr), nullptr);
  // The top byte 0x02 marks a palette-relative colour. Below it come blue 0x56, green 0x34 and red
  // 0x12.
  static_assert(PALETTERGB(0x12, 0x34, 0x56) == 0x02563412);
}

TEST(GdiPalettes, DefaultPaletteAndSystemPaletteHoldTheStaticColours)
{
  // The order matters: the first ten colours sit at the start of the system palette and the last
  // ten at its end, while the default palette holds all twenty in a row.
  const PALETTEENTRY expected[20] = {
      {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
      {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
      {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
      {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
  };
  auto same = [](const PALETTEENTRY& a, const PALETTEENTRY& b) {
    return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue && a.peFlags == b.peFlags;
  };

  HDC screen = GetDC(nullptr);
  HGDIOBJ stock = GetStockObject(DEFAULT_PALETTE);
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(GetStockObject(DEFAULT_PALETTE), stock);
  EXPECT_EQ(GetStockObject(3), nullptr) << "no grey brushes are stocked";
  EXPECT_TRUE(DeleteObject(stock));
  // Selecting the stock palette answers itself, which shows that the screen DC held it already and
  // that the delete above did not remove it.
  EXPECT_EQ(SelectPalette(screen, static_cast<HPALETTE>(stock), FALSE), stock) << "stock palettes survive";

  EXPECT_EQ(GetSystemPaletteEntries(screen, 0, 256, nullptr), 256u);
  PALETTEENTRY system[256];
  // Filling the buffer first makes the black middle entries meaningful, because entries that were
  // not written would read as 0x55.
  std::memset(system, 0x55, sizeof system);
  ASSERT_EQ(GetSystemPaletteEntries(screen, 0, 256, system), 256u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(same(system[i], expected[i])) << i;
    // Entry 246 + i matches expected[10 + i], so index 255 is white.
    EXPECT_TRUE(same(system[246 + i], expected[10 + i])) << 246 + i;
  }
  for (int i = 10; i < 246; ++i)
    EXPECT_TRUE(same(system[i], PALETTEENTRY{0, 0, 0, 0})) << i;

  PALETTEENTRY tail[16];
  // Only entries 250 to 255 exist from this start, so 6 of the 16 asked for are copied and tail[5]
  // is entry 255. A start of 256 is past the end and gives none.
  EXPECT_EQ(GetSystemPaletteEntries(screen, 250, 16, tail), 6u);
  EXPECT_TRUE(same(tail[5], expected[19]));
  EXPECT_EQ(GetSystemPaletteEntries(screen, 256, 4, tail), 0u);
  EXPECT_EQ(GetSystemPaletteEntries(nullptr, 0, 4, tail), 0u);
  EXPECT_EQ(RealizePalette(nullptr), GDI_ERROR);

  // The default palette shows through the table of 8-bit bits read on a DC
  // that holds it.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 1, 1);
  InfoBuffer info(8, 1, 1);
  BYTE bits[4];
  ASSERT_EQ(GetDIBits(screen, bitmap, 0, 1, bits, info.Info(), DIB_RGB_COLORS), 1);
  // In the default palette the twenty colours are contiguous, so table index and list index agree
  // here, unlike in the system palette above.
  for (int i = 0; i < 20; ++i) {
    const RGBQUAD q = info.Entry(i);
    EXPECT_TRUE(same(PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, q.rgbReserved}, expected[i])) << i;
  }
  DeleteObject(bitmap);
  ReleaseDC(nullptr, screen);
}

// Several threads create, draw on, read and free their own objects at once, which puts load on
// whatever handle bookkeeping the calls share.
TEST(GdiThreads, EachThreadDrawsThroughItsOwnDc)
{
  constexpr int kThreads = 4;
  // The workers only count failures and the main thread asserts once after joining. The counter is
  // atomic because all of them may raise it at the same time.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int round = 0; round < 50; ++round) {
        HDC screen = GetDC(nullptr);
        HPALETTE previous = SelectPalette(screen, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
        {
          MemoryCanvas canvas(8, 8);
          // Blue carries the thread and green the round, so a pixel from another thread's canvas
          // or an earlier round would not match.
          const Colour colour = Bgrx(t, round, 7);
          canvas.Fill(colour);
          for (Colour c : canvas.Pixels())
            if (c != colour)
              ++failures;
        }
        if (!previous || ReleaseDC(nullptr, screen) != 1)
          ++failures;
      }
    });
  }
  // The joins must come before the counter is read and before it goes out of scope, because the
  // workers hold a reference to it.
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(failures.load(), 0);
}
