// GDI speed: a dialog face, an owner-drawn list, and peers for BitBlt, FillRect
// and text drawing from the glyph cache.
#include "OwnerDrawnList.h"

#include "platform/gdi/Gdi.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A memory DC over a 32-bit DIB section of the given size.
class Target {
public:
  // The DC starts as a copy of the screen's attributes. The bitmap it held before the DIB section
  // goes in is kept in old_, since the destructor needs it.
  Target(int width, int height)
  {
    dc_ = CreateCompatibleDC(nullptr);
    BITMAPINFO info = TopDown32BitInfo(width, height);
    // GDI allocates the pixels and stores their address in bits_; they belong to the bitmap and go
    // with it.
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
  }
  // Undone in reverse: a bitmap still selected into a DC must not be deleted, so the old one goes
  // back in first.
  ~Target()
  {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC Dc() const { return dc_; }
  void* Bits() const { return bits_; }

private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
  void* bits_ = nullptr;
};

void DialogFace(benchmark::State& state)
{
  Target target(800, 600);
  HDC dc = target.Dc();
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  const char* labels[] = {"&Name:", "&Folder:", "Save &as:", "&Quality:", "Re&size", "&Width", "&Height", "&Border"};
  for (auto _ : state) {
    RECT all{0, 0, 800, 600};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    for (int i = 0; i < 40; ++i) {
      // Four columns, ten rows: i = 39 gives x = 595, y = 532, and its box ends at 780, 554,
      // inside the target and above the marks, which start at 577.
      const int x = 10 + (i % 4) * 195, y = 10 + (i / 4) * 58;
      RECT label{x, y, x + 80, y + 16};
      DrawText(dc, labels[i % 8], -1, &label, DT_SINGLELINE | DT_VCENTER);
      RECT box{x + 84, y, x + 185, y + 22};
      DrawEdge(dc, &box, i % 3 ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    }
    for (int i = 0; i < 10; ++i) {
      RECT mark{20 + i * 30, 590 - 13, 33 + i * 30, 590};
      // The periods 2 and 3 mix the states: i = 0 to 3 already give an empty check box, a checked
      // radio button, a checked box and an empty radio button.
      DrawFrameControl(dc, &mark, DFC_BUTTON,
                       (i % 2 ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK) | (i % 3 ? DFCS_CHECKED : 0));
    }
    // Exactly the first edit box, i = 0. DrawFocusRect inverts by XOR, so a second pass would
    // erase it if the face were not filled again first.
    RECT focus{94, 10, 195, 32};
    DrawFocusRect(dc, &focus);
    benchmark::DoNotOptimize(target.Bits());
  }
}
BENCHMARK(DialogFace)->Unit(benchmark::kMillisecond);

void OwnerDrawnListScroll(benchmark::State& state)
{
  Target target(300, 600);
  bench_support::OwnerDrawnList list(1000, 16);
  int top = 0;
  for (auto _ : state) {
    list.SetTop(top);
    list.SetSelection(top + 5);
    list.Paint(target.Dc(), 300, 600);
    // 600 / 16 is 37 whole rows, so top runs from 0 to 962 and wraps; the selection, at most 967,
    // stays within the 1000 rows.
    top = (top + 1) % (1000 - 600 / 16);
    benchmark::DoNotOptimize(target.Bits());
  }
}
BENCHMARK(OwnerDrawnListScroll)->Unit(benchmark::kMillisecond);

void BitBltFullHd(benchmark::State& state)
{
  Target from(1920, 1080), to(1920, 1080);
  for (auto _ : state) {
    BitBlt(to.Dc(), 0, 0, 1920, 1080, from.Dc(), 0, 0, SRCCOPY);
    benchmark::DoNotOptimize(to.Bits());
  }
  // The same byte count as in MemcpyFullHd, 8,294,400 a pass, so the two rates compare directly.
  // The 64-bit iteration count comes first and keeps the product out of int.
  state.SetBytesProcessed(state.iterations() * 1920 * 1080 * 4);
}
BENCHMARK(BitBltFullHd)->Unit(benchmark::kMicrosecond);

void MemcpyFullHd(benchmark::State& state)
{
  std::vector<std::uint32_t> from(1920 * 1080, 1), to(1920 * 1080);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * 4);
    benchmark::DoNotOptimize(to.data());
    // Makes the copied bytes count as read, so the compiler cannot drop the memcpy.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 1920 * 1080 * 4);
}
BENCHMARK(MemcpyFullHd)->Unit(benchmark::kMicrosecond);

void FillRectFullHd(benchmark::State& state)
{
  Target target(1920, 1080);
  // Made once, outside the timed loop. Its colour is 0x35, 0x84, 0xE4, the value StdFillFullHd
  // writes as a pixel.
  HBRUSH brush = CreateSolidBrush(RGB(53, 132, 228));
  RECT all{0, 0, 1920, 1080};
  for (auto _ : state) {
    FillRect(target.Dc(), &all, brush);
    benchmark::DoNotOptimize(target.Bits());
  }
  DeleteObject(brush);
  state.SetBytesProcessed(state.iterations() * 1920 * 1080 * 4);
}
BENCHMARK(FillRectFullHd)->Unit(benchmark::kMicrosecond);

void StdFillFullHd(benchmark::State& state)
{
  std::vector<std::uint32_t> pixels(1920 * 1080);
  for (auto _ : state) {
    std::fill(pixels.begin(), pixels.end(), 0x003584E4u);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 1920 * 1080 * 4);
}
BENCHMARK(StdFillFullHd)->Unit(benchmark::kMicrosecond);

const char kLine[] = "Batch-saving 12 of 480 photographs to /home/user/Pictures/Export with the Web style";
// Both text benchmarks read a fixed 80 characters, so a shorter line must not compile; the 1 taken
// off is the terminating null.
static_assert(sizeof kLine - 1 >= 80);

void DrawTextFromCache(benchmark::State& state)
{
  Target target(640, 20);
  HDC dc = target.Dc();
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  RECT r{0, 0, 640, 20};
  for (auto _ : state) {
    DrawText(dc, kLine, 80, &r, DT_SINGLELINE | DT_NOPREFIX);
    benchmark::DoNotOptimize(target.Bits());
  }
}
BENCHMARK(DrawTextFromCache)->Unit(benchmark::kMicrosecond);

// The same 80 glyphs loaded and rendered by FreeType on every pass, with the
// same settings and no cache.
void FreeTypeDirect(benchmark::State& state)
{
  FT_Library library;
  FT_Init_FreeType(&library);
  FcInit();
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  // Both substitutions must come before FcFontMatch, which expects a completed pattern.
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcChar8* file = nullptr;
  // The path points into match and is not a copy, so match has to outlive its use in FT_New_Face.
  FcPatternGetString(match, FC_FILE, 0, &file);
  FT_Face face;
  FT_New_Face(library, reinterpret_cast<const char*>(file), 0, &face);
  // A width of 0 means the same as the height, 11 pixels.
  FT_Set_Pixel_Sizes(face, 0, 11);
  for (auto _ : state) {
    long pen = 0;
    for (int i = 0; i < 80; ++i) {
      FT_Load_Char(face, static_cast<unsigned char>(kLine[i]),
                   FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | FT_LOAD_NO_AUTOHINT);
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
      // No real position, as it adds 26.6 advances to row counts; it only makes each glyph's
      // result needed.
      pen += face->glyph->advance.x + face->glyph->bitmap.rows;
    }
    benchmark::DoNotOptimize(pen);
  }
  // The face goes before the library, which would otherwise destroy it itself and leave the handle
  // dangling.
  FT_Done_Face(face);
  FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  FT_Done_FreeType(library);
}
BENCHMARK(FreeTypeDirect)->Unit(benchmark::kMicrosecond);

} // namespace
