// The toolkit's controls on their hot paths, headless, each part in a section
// of its own, against what the window layer does alone with the same work.
#include "MessagePump.h"
#include "TrivialMenuOwner.h"
#include "tests/ui/toolkit/ButtonsScene.h"
#include "tests/ui/toolkit/ColorPickerScene.h"
#include "tests/ui/toolkit/DrawnMenusScene.h"

#include "imaging/pixel/LibraryTables.h"
#include "platform/afx/HtmlDocumentContainer.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/User.h"
#include "resources/ProgramResources.h"
#include "resources/ResourceIds.h"
#include "ui/toolkit/HtmlCtrl.h"
#include "ui/toolkit/ImageButton.h"
#include "ui/toolkit/XpMenu.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

void PumpAll()
{
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

void RepaintWhole(HWND window)
{
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Image buttons: 20 of them, 24 x 24 pictures with soft edges, in five rows
// over a panel whose stripes each button takes into its own buffer; against
// the same panel with the layer's plain push buttons.

constexpr int kColumns = 4;
constexpr int kRows = 5;

RECT Cell(int i)
{
  const int x = 8 + (i % kColumns) * 36;
  const int y = 8 + (i / kColumns) * 36;
  return RECT{x, y, x + 28, y + 28};
}

struct ImageButtonPanel {
  ImageButtonPanel()
  {
    InitImagingLibrary();
    buttons_scene::RegisterPictures();
    panel.Create(40, 40, 8 + kColumns * 36, 8 + kRows * 36);
    for (int i = 0; i < kColumns * kRows; ++i) {
      static_cast<void>(Succeeded(buttons[i].LoadPngResource(buttons_scene::kPicture)));
      buttons_scene::MakeButton(buttons[i], panel, "", BS_PUSHBUTTON, 100 + i, Cell(i));
    }
    PumpAll();
  }
  ~ImageButtonPanel() { panel.DestroyWindow(); }

  buttons_scene::CStripedPanel panel;
  std::array<CImageButton, kColumns * kRows> buttons;
};

void ImageButtonPanelRepainted(benchmark::State& state)
{
  auto scene = std::make_unique<ImageButtonPanel>();
  for (auto _ : state)
    RepaintWhole(scene->panel.m_hWnd);
  state.SetLabel("20 image buttons");
}
BENCHMARK(ImageButtonPanelRepainted)->Unit(benchmark::kMillisecond);

void PushButtonPanelRepainted(benchmark::State& state)
{
  buttons_scene::CStripedPanel panel;
  panel.Create(40, 40, 8 + kColumns * 36, 8 + kRows * 36);
  for (int i = 0; i < kColumns * kRows; ++i) {
    const RECT r = Cell(i);
    CreateWindowEx(0, kButtonClass, "S", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, r.left, r.top, r.right - r.left,
                   r.bottom - r.top, panel.m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(100 + i)), nullptr,
                   nullptr);
  }
  PumpAll();
  for (auto _ : state)
    RepaintWhole(panel.m_hWnd);
  state.SetLabel("20 plain push buttons");
  panel.DestroyWindow();
}
BENCHMARK(PushButtonPanelRepainted)->Unit(benchmark::kMillisecond);

// The panel's own stripes, which both panels above paint first.
void StripedPanelAloneRepainted(benchmark::State& state)
{
  buttons_scene::CStripedPanel panel;
  panel.Create(40, 40, 8 + kColumns * 36, 8 + kRows * 36);
  PumpAll();
  for (auto _ : state)
    RepaintWhole(panel.m_hWnd);
  state.SetLabel("the background alone");
  panel.DestroyWindow();
}
BENCHMARK(StripedPanelAloneRepainted)->Unit(benchmark::kMillisecond);

// The pointer going onto one button and off again: each move is one hot
// change, one repaint of that button.
void ImageButtonHotChange(benchmark::State& state)
{
  auto scene = std::make_unique<ImageButtonPanel>();
  RECT r{};
  GetWindowRect(scene->buttons[5].m_hWnd, &r);
  const POINT over{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  const POINT away{900, 700};
  win::InjectMouseMove(away);
  PumpAll();
  bool on = false;
  for (auto _ : state) {
    on = !on;
    win::InjectMouseMove(on ? over : away);
    PumpAll();
  }
  if (on) {
    win::InjectMouseMove(away);
    PumpAll();
  }
  state.SetLabel("one button, hot and back");
}
BENCHMARK(ImageButtonHotChange)->Unit(benchmark::kMicrosecond);

// --- The program-drawn popup menu ----------------------------------------------
//
// The 20-item popup of the menus' look (a default item, two checked ones, a
// radio item, four command pictures, a separator, shortcuts) opened with
// TrackPopupMenu and closed by an Escape injected when it opens. Each run
// times the whole call (opening, first complete paint, closing); the two
// owner-drawn forms also count the time to the last item's first drawing
// ("to_paint"). Against it: the same items drawn by the window layer itself,
// and bench/menus's trivial owner, which is what the layer costs for any
// owner-drawn popup.

using bench_support::TrivialMenuOwner;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to)
{
  return std::chrono::duration<double>(to - from).count();
}

void ProgramDrawnPopup(benchmark::State& state, bool flat)
{
  InitImagingLibrary();
  drawn_menus::DrawnMenusScene scene(flat);
  int drawn = 0;
  Clock::time_point painted;
  scene.owner.initPopupHeard = [](HMENU, BOOL) {
    win::InjectKey(VK_ESCAPE, true);
    win::InjectKey(VK_ESCAPE, false);
  };
  scene.owner.itemDrawn = [&](const DRAWITEMSTRUCT& item) {
    if (item.itemAction == ODA_DRAWENTIRE && ++drawn == static_cast<int>(drawn_menus::DrawnMenusScene::kItemCount))
      painted = Clock::now();
  };
  double toPaint = 0;
  for (auto _ : state) {
    state.PauseTiming();
    scene.Build();
    drawn = 0;
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    scene.Track();
    const Clock::time_point end = Clock::now();
    if (flat && drawn < static_cast<int>(drawn_menus::DrawnMenusScene::kItemCount)) {
      state.SkipWithError("the popup was not painted whole");
      break;
    }
    if (flat)
      toPaint += Seconds(start, painted);
    state.SetIterationTime(Seconds(start, end));
  }
  if (flat)
    state.counters["to_paint_us"] = benchmark::Counter(toPaint * 1e6, benchmark::Counter::kAvgIterations);
}

void DrawnPopupToFirstPaint(benchmark::State& state)
{
  ProgramDrawnPopup(state, true);
}
BENCHMARK(DrawnPopupToFirstPaint)->UseManualTime()->Unit(benchmark::kMicrosecond);

void ClassicPopupToFirstPaint(benchmark::State& state)
{
  ProgramDrawnPopup(state, false);
}
BENCHMARK(ClassicPopupToFirstPaint)->UseManualTime()->Unit(benchmark::kMicrosecond);

void TrivialOwnerPopupToFirstPaint(benchmark::State& state)
{
  TrivialMenuOwner owner;
  double toPaint = 0;
  for (auto _ : state) {
    owner.Build();
    const Clock::time_point start = Clock::now();
    TrackPopupMenu(owner.menu, TPM_LEFTALIGN | TPM_LEFTBUTTON, 20, 20, 0, owner.window, nullptr);
    const Clock::time_point end = Clock::now();
    if (owner.drawn < TrivialMenuOwner::kItems) {
      state.SkipWithError("the popup was not painted whole");
      break;
    }
    toPaint += Seconds(start, owner.painted);
    state.SetIterationTime(Seconds(start, end));
    DestroyMenu(owner.menu);
  }
  state.counters["to_paint_us"] = benchmark::Counter(toPaint * 1e6, benchmark::Counter::kAvgIterations);
}
BENCHMARK(TrivialOwnerPopupToFirstPaint)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Where an item's time goes: one item drawn on a DC the size of the popup,
// at the top (0) or the bottom (19) of it: a plain item (kind 0), the
// default item with its command picture (1), or the plain item selected (2).
// Each draw makes three bitmaps of the item's size (the draw call's buffer,
// the item's own bitmap, the gradient's buffer), fills the gradient's strips
// one brush each, and for a picture reads the item back into an image and
// blends it.
void DrawnItem(benchmark::State& state)
{
  InitImagingLibrary();
  drawn_menus::DrawnMenusScene scene;
  CXpMenu::OnInitMenuPopup(&scene.owner, scene.popup, true, false);
  const UINT position = static_cast<UINT>(state.range(0));
  const int kind = static_cast<int>(state.range(1));
  const UINT item = kind == 1 ? drawn_menus::DrawnMenusScene::kDefault : drawn_menus::DrawnMenusScene::kPlain;
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_ID | MIIM_DATA;
  GetMenuItemInfo(scene.popup, item, TRUE, &info);
  MEASUREITEMSTRUCT measure{ODT_MENU, 0, info.wID, 0, 0, info.dwItemData};
  CXpMenu::OnMeasureItem(&measure);
  const int width = static_cast<int>(measure.itemWidth);
  const int height = static_cast<int>(measure.itemHeight);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height * 20);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const int top = static_cast<int>(position) * height;
  DRAWITEMSTRUCT draw{ODT_MENU,
                      0,
                      info.wID,
                      ODA_DRAWENTIRE,
                      kind == 2 ? static_cast<UINT>(ODS_SELECTED) : 0u,
                      reinterpret_cast<HWND>(scene.popup),
                      dc,
                      {0, top, width, top + height},
                      info.dwItemData};
  for (auto _ : state)
    CXpMenu::OnDrawItem(&draw, scene.owner.m_hWnd);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}
BENCHMARK(DrawnItem)
    ->ArgNames({"position", "kind"})
    ->Args({0, 0})
    ->Args({19, 0})
    ->Args({0, 1})
    ->Args({19, 1})
    ->Args({0, 2})
    ->Args({19, 2})
    ->Unit(benchmark::kMicrosecond);

// The colour picker: one hot change by an injected mouse move, the move
// taken from the queue, two boxes redrawn through the window's DC and
// CPM_TRACKCOLOR sent to the owner; the pointer alternates between two
// neighbouring boxes. Against the same move over a plain window of the
// layer, which does nothing with it.

void BM_PickerHotChange(benchmark::State& state)
{
  RegisterProgramResources();
  picker_scene::PickerOwner owner;
  owner.CreateIndirect(&picker_scene::kOwnerTemplate);
  const HWND picker = picker_scene::OpenPicker(&owner, picker_scene::kOffTable);
  PumpMessages();
  const POINT boxes[2] = {picker_scene::ScreenPoint(picker, 9), picker_scene::ScreenPoint(picker, 10)};
  int next = 0;
  for (auto _ : state) {
    win::InjectMouseMove(boxes[next]);
    next ^= 1;
    PumpMessages();
  }
  state.counters["tracked"] = static_cast<double>(owner.Tracked().size());
  SendMessage(picker, WM_KEYDOWN, VK_ESCAPE, 0);
  owner.DestroyWindow();
  PumpMessages();
}
BENCHMARK(BM_PickerHotChange)->Unit(benchmark::kMicrosecond);

void BM_PlainWindowMouseMove(benchmark::State& state)
{
  const HWND window =
      CreateWindowEx(0, "Static", "", WS_POPUP | WS_VISIBLE, 300, 200, 152, 160, nullptr, nullptr, nullptr, nullptr);
  PumpMessages();
  const POINT points[2] = {{340, 260}, {358, 260}};
  int next = 0;
  for (auto _ : state) {
    win::InjectMouseMove(points[next]);
    next ^= 1;
    PumpMessages();
  }
  DestroyWindow(window);
  PumpMessages();
}
BENCHMARK(BM_PlainWindowMouseMove)->Unit(benchmark::kMicrosecond);

// The web page control: SetHtmlText of the sample page (resource 219) in a
// 320 x 200 control up to its first complete paint, and pages of paragraphs
// and a table of growing size, which should cost in proportion; then the
// sample and the largest page taken apart into parsing (the HTML parser's
// pass, which the engine makes once and the nesting measure once more),
// loading (both parser passes and the styling), layout and drawing.

constexpr int kPageWidth = 320;
constexpr int kPageHeight = 200;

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
    PumpAll();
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

// Closing note, colour picker: a hot change redraws two boxes through a
// client DC (a fill, an edge and a swatch each) and sends one message; the
// rest of the time is the layer taking the move from the queue and finding
// the window under the capture.

// Closing note, web page: nearly all of the time is litehtml's. For the
// 100 KB page about two thirds go to building and styling the elements
// (allocation and per-element style look-ups inside the engine), an eighth
// to each of the two parser passes together and the layout, and the drawing
// of the first screen is a few per cent; the sample page takes a fraction of
// a millisecond. A page written again is laid out once: the view keeps the
// last page's room for its bar.
