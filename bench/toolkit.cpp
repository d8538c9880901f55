// The toolkit's controls, headless, each part in its own section below.
//
// The web page control: SetHtmlText of the sample page (resource 219) in a
// 320 x 200 control up to its first complete paint, and pages of paragraphs
// and a table of growing size, which should cost in proportion; then the
// sample and the largest page taken apart into parsing (the HTML parser's
// pass, which the engine makes once and the nesting measure once more),
// loading (both parser passes and the styling), layout and drawing.
#include "platform/afx/HtmlDocumentContainer.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/User.h"
#include "resources/ProgramResources.h"
#include "resources/ResourceIds.h"
#include "ui/toolkit/HtmlCtrl.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// ---------------------------------------------------------------------------
// The web page control

constexpr int kPageWidth = 320;
constexpr int kPageHeight = 200;

void PumpWebPage()
{
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

const CString& SamplePage()
{
  static const CString text = [] {
    RegisterProgramResources();
    CString sample;
    LoadHtmlResourceText(IDH_CSS_SAMPLE, sample, false);
    return sample;
  }();
  return text;
}

// Paragraphs with links and inline styles and a table, about `bytes` long:
// the kind of page a gallery's sample grows into.
std::string LargePage(std::size_t bytes)
{
  std::string page = "<html><head><style>body { font-family: sans-serif; font-size: 13px } "
                     "td { border: 1px solid #a0a0a0; padding: 2px }</style></head><body>";
  std::string table = "<table>";
  int row = 0;
  while (page.size() + table.size() < bytes) {
    page += "<p>Paragraph " + std::to_string(row) + " with <b>bold</b>, <i>italic</i> and <a href='#r" +
            std::to_string(row) + "'>a link</a>, running on long enough to wrap over a few lines of the page.</p>";
    table += "<tr><td>" + std::to_string(row) + "</td><td>Thumbnail</td><td>120 x 90</td></tr>";
    ++row;
  }
  return page + table + "</table></body></html>";
}

struct WebPageHost {
  WebPageHost()
  {
    dialog.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, kPageWidth + 20, kPageHeight + 20,
                    nullptr, nullptr);
    CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 10, 10, kPageWidth, kPageHeight, dialog.m_hWnd,
                   reinterpret_cast<HMENU>(static_cast<std::intptr_t>(100)), nullptr, nullptr);
    control.CreateOverPlaceholder(100, &dialog);
    PumpWebPage();
  }
  ~WebPageHost() { dialog.DestroyWindow(); }

  CWnd dialog;
  CHTMLCtrl control;
};

void BM_WebPageSampleToFirstPaint(benchmark::State& state)
{
  const CString& sample = SamplePage();
  WebPageHost host;
  for (auto _ : state) {
    host.control.SetHtmlText(sample, false);
    host.control.UpdateWindow();
  }
}
BENCHMARK(BM_WebPageSampleToFirstPaint)->Unit(benchmark::kMillisecond);

void BM_WebPageLargeToFirstPaint(benchmark::State& state)
{
  const std::string page = LargePage(static_cast<std::size_t>(state.range(0)) * 1024);
  WebPageHost host;
  for (auto _ : state) {
    host.control.SetHtmlText(page.c_str(), false);
    host.control.UpdateWindow();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_WebPageLargeToFirstPaint)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// The page to take apart: the sample (0) or the page of that many KB.
std::string StagePage(std::int64_t kilobytes)
{
  return kilobytes == 0 ? SamplePage().str() : LargePage(static_cast<std::size_t>(kilobytes) * 1024);
}

void BM_WebPageStageParse(benchmark::State& state)
{
  const std::string page = StagePage(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(HtmlDocumentContainer::NestingDepth(page.c_str(), page.size()));
}
BENCHMARK(BM_WebPageStageParse)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_WebPageStageLoad(benchmark::State& state)
{
  const std::string page = StagePage(state.range(0));
  HtmlDocumentContainer container;
  for (auto _ : state)
    container.Load(page.c_str());
}
BENCHMARK(BM_WebPageStageLoad)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_WebPageStageLayout(benchmark::State& state)
{
  const std::string page = StagePage(state.range(0));
  HtmlDocumentContainer container;
  container.Load(page.c_str());
  for (auto _ : state)
    benchmark::DoNotOptimize(container.Layout(kPageWidth, kPageHeight));
}
BENCHMARK(BM_WebPageStageLayout)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_WebPageStageDraw(benchmark::State& state)
{
  const std::string page = StagePage(state.range(0));
  HtmlDocumentContainer container;
  container.Load(page.c_str());
  container.Layout(kPageWidth, kPageHeight);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP pixels = CreateCompatibleBitmap(dc, kPageWidth, kPageHeight);
  HGDIOBJ old = SelectObject(dc, pixels);
  const RECT area{0, 0, kPageWidth, kPageHeight};
  for (auto _ : state) {
    FillRect(dc, &area, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
    container.Draw(dc, area);
  }
  SelectObject(dc, old);
  DeleteObject(pixels);
  DeleteDC(dc);
}
BENCHMARK(BM_WebPageStageDraw)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace
