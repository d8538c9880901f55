// A scroll view over a document 1,000,000 pixels tall, scrolled a line a
// frame through OnScrollBy (the road the wheel takes), against a bare
// ScrollWindow of a window of the same size that keeps its own position.
// Each frame paints the uncovered strip through the paint cycle, with the
// same drawing in both, so the difference is what the view adds: holding the
// position, the bar's position, the prepared DC.
#include "platform/afx/View.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 400;
constexpr int kDocument = 1000000;
constexpr int kLine = 20;

// Bands of a line each, in turns of colour, with a rule under each.
void DrawDocument(CDC& dc)
{
  CRect clip;
  dc.GetClipBox(&clip);
  for (int top = clip.top / kLine * kLine; top < clip.bottom; top += kLine) {
    const int band = top / kLine;
    dc.FillSolidRect(clip.left, top, clip.Width(), kLine - 1, RGB(band * 37 & 0xFF, band * 91 & 0xFF, 200));
    dc.FillSolidRect(clip.left, top + kLine - 1, clip.Width(), 1, RGB(60, 60, 60));
  }
}

class CBandView : public CScrollView {
  DECLARE_DYNCREATE(CBandView)

public:
  void OnDraw(CDC* dc) override { DrawDocument(*dc); }
};
IMPLEMENT_DYNCREATE(CBandView, CScrollView)

// The bare window: its own position, its own prepared paint DC.
class CBareWnd : public CWnd {
public:
  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{CWnd::ClassMessageMap(), {PlainEntry(WM_PAINT, &CBareWnd::OnPaint)}};
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  int position = 0;

private:
  void OnPaint()
  {
    CPaintDC dc(this);
    dc.SetViewportOrg(0, -position);
    DrawDocument(dc);
  }
};

LPCSTR HostClass()
{
  return AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_BTNFACE + 1)));
}

void ScrollViewByLines(benchmark::State& state)
{
  CWnd host;
  host.CreateEx(0, HostClass(), "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth + 40, kHeight + 40, nullptr, nullptr);
  auto* view = static_cast<CScrollView*>(RUNTIME_CLASS(CBandView)->CreateObject());
  view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(10, 10, 10 + kWidth, 10 + kHeight), &host, 1);
  view->OnInitialUpdate();
  view->SetScrollSizes(MM_TEXT, CSize(kWidth - 40, kDocument), CSize(kWidth, kHeight), CSize(kWidth / 10, kLine));
  view->UpdateWindow();
  for (auto _ : state) {
    if (!view->OnScrollBy(CSize(0, kLine))) {
      state.PauseTiming();
      view->ScrollToPosition(CPoint(0, 0));
      view->UpdateWindow();
      state.ResumeTiming();
      continue;
    }
    view->UpdateWindow();
  }
  host.DestroyWindow();
}
BENCHMARK(ScrollViewByLines)->Unit(benchmark::kMicrosecond);

void BareScrollWindowByLines(benchmark::State& state)
{
  CWnd host;
  host.CreateEx(0, HostClass(), "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth + 40, kHeight + 40, nullptr, nullptr);
  CBareWnd bare;
  // The same client area as the view's beside its bar.
  const int width = kWidth - GetSystemMetrics(SM_CXVSCROLL);
  bare.CreateEx(0, CView::ViewClassName(), "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 10 + width, 10 + kHeight), &host,
                1);
  bare.UpdateWindow();
  for (auto _ : state) {
    if (bare.position + kHeight + kLine > kDocument) {
      state.PauseTiming();
      bare.position = 0;
      bare.Invalidate();
      bare.UpdateWindow();
      state.ResumeTiming();
      continue;
    }
    bare.position += kLine;
    ::ScrollWindow(bare.m_hWnd, 0, -kLine, nullptr, nullptr);
    bare.UpdateWindow();
  }
  host.DestroyWindow();
}
BENCHMARK(BareScrollWindowByLines)->Unit(benchmark::kMicrosecond);

} // namespace
