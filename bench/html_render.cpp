// The help-text renderer against plain DrawText of the same characters in the
// same run: Measure + Draw of a tip must fit well within a frame.
#include "platform/gdi/Gdi.h"
#include "ui/toolkit/HtmlDrawer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <utility>

namespace {

struct Page {
  Page()
  {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, 480, 640);
    old = SelectObject(dc, bitmap);
  }
  ~Page()
  {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

// A heading, a rule, 30 lines of mixed runs and a 4 x 3 table with spans,
// borders and a gradient.
std::string HelpText()
{
  std::string text = "<center><h4>Batch output</h4></center><hr color=#808080>";
  for (int i = 0; i < 30; ++i)
    text += "Line <b>" + std::to_string(i) + "</b> of the <i>help</i> text with <font color=blue>coloured</font> "
            "words and <u>more</u>.<br>";
  text += "<table border=1 cellpadding=2 bgeffect=vgradient bgcolor=white bgendcolor=silver>"
          "<tr><td rowspan=2>a</td><td colspan=2>b</td></tr><tr><td>c</td><td>d</td></tr>"
          "<tr><td>e</td><td>f</td><td>g</td></tr><tr><td colspan=3>h</td></tr></table>";
  return text;
}

// The same characters without tags, with the same line breaks.
std::string PlainText()
{
  std::string text = "Batch output\n";
  for (int i = 0; i < 30; ++i)
    text += "Line " + std::to_string(i) + " of the help text with coloured words and more.\n";
  text += "a b\nc d\ne f g\nh";
  return text;
}

void BM_HtmlMeasureDraw(benchmark::State& state)
{
  Page page;
  CHtmlDrawer drawer;
  // Hosts keep their text as a CString.
  const CString text(HelpText());
  for (auto _ : state) {
    const SIZE size = drawer.Measure(page.dc, text);
    drawer.Draw(page.dc, text, RECT{0, 0, size.cx, size.cy});
  }
}
BENCHMARK(BM_HtmlMeasureDraw)->Unit(benchmark::kMicrosecond);

void BM_HtmlMeasure(benchmark::State& state)
{
  Page page;
  CHtmlDrawer drawer;
  const CString text(HelpText());
  for (auto _ : state)
    benchmark::DoNotOptimize(drawer.Measure(page.dc, text));
}
BENCHMARK(BM_HtmlMeasure)->Unit(benchmark::kMicrosecond);

HFONT BodyFont()
{
  LOGFONT logFont{};
  logFont.lfHeight = -11;
  logFont.lfWeight = 400;
  std::strcpy(logFont.lfFaceName, "microsoft sans serif");
  return CreateFontIndirect(&logFont);
}

void BM_PlainDrawText(benchmark::State& state)
{
  Page page;
  HFONT font = BodyFont();
  HGDIOBJ old = SelectObject(page.dc, font);
  const std::string text = PlainText();
  for (auto _ : state) {
    RECT rect{0, 0, 480, 640};
    DrawText(page.dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_NOPREFIX);
  }
  SelectObject(page.dc, old);
  DeleteObject(font);
}
BENCHMARK(BM_PlainDrawText)->Unit(benchmark::kMicrosecond);

void BM_PlainDrawTextCalcRect(benchmark::State& state)
{
  Page page;
  HFONT font = BodyFont();
  HGDIOBJ old = SelectObject(page.dc, font);
  const std::string text = PlainText();
  for (auto _ : state) {
    RECT rect{0, 0, 480, 640};
    DrawText(page.dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_NOPREFIX | DT_CALCRECT);
  }
  SelectObject(page.dc, old);
  DeleteObject(font);
}
BENCHMARK(BM_PlainDrawTextCalcRect)->Unit(benchmark::kMicrosecond);

// Unterminated rows: the layout must stay linear in the text's length.
void BM_HtmlMeasureUnterminatedRows(benchmark::State& state)
{
  Page page;
  CHtmlDrawer drawer;
  std::string rows = "<table>";
  while (rows.size() < static_cast<size_t>(state.range(0)))
    rows += "<tr><td>x";
  const CString text(std::move(rows));
  for (auto _ : state)
    benchmark::DoNotOptimize(drawer.Measure(page.dc, text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * text.GetLength());
}
BENCHMARK(BM_HtmlMeasureUnterminatedRows)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

} // namespace
