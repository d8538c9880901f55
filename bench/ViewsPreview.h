// The preview over a 24-MP picture in a 1024 x 768 client area: each of the
// 21 zoom steps painted whole (Bgr24 straight, Bgra32 over the checkerboard),
// the walk through the steps in and out about the centre as the zoom buttons
// make it (ZoomStep and UpdateWindow), and a pan step of 10 pixels at zoom 1
// and 4. The floor in the same run: StretchDIBits of the same visible source
// rectangle into the same client area at the same zoom, and for the pan,
// ScrollWindow plus StretchDIBits of the uncovered strip.
#pragma once

#include "SyntheticPhoto.h"

#include "imaging/core/Image.h"
#include "imaging/pixel/LibraryTables.h"
#include "platform/afx/Wnd.h"
#include "platform/gdi/DibTransfer.h"
#include "platform/win/Surfaces.h"
#include "platform/win/User.h"
#include "resources/ProgramResources.h"
#include "ui/PreviewWnd.h"
#include "ui/Zoom.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace views_preview {

constexpr int kClientWidth = 1024;
constexpr int kClientHeight = 768;
constexpr int kPictureWidth = 6000;
constexpr int kPictureHeight = 4000;
constexpr UINT kPlaceholder = 1000;

// The photo, and as Bgra32 with an alpha ramp across it, so that almost
// every pixel is mixed with the checkerboard.
inline Image& Picture(bool alpha)
{
  static Image pictures[2];
  Image& picture = pictures[alpha ? 1 : 0];
  if (picture.HasPixels())
    return picture;
  InitImagingLibrary();
  Image photo;
  MakeSyntheticPhoto(photo, kPictureWidth, kPictureHeight).Is(0);
  if (!alpha) {
    picture.TakeOver(photo);
    return picture;
  }
  picture.CreateBgra32(kPictureWidth, kPictureHeight, nullptr).Is(0);
  for (int y = 0; y < kPictureHeight; ++y) {
    std::uint8_t* from = nullptr;
    std::uint8_t* to = nullptr;
    photo.GetRow(&from, y).Is(0);
    picture.GetRow(&to, y).Is(0);
    for (int x = 0; x < kPictureWidth; ++x) {
      to[4 * x] = from[3 * x];
      to[4 * x + 1] = from[3 * x + 1];
      to[4 * x + 2] = from[3 * x + 2];
      to[4 * x + 3] = static_cast<std::uint8_t>((x + y) * 255 / (kPictureWidth + kPictureHeight));
    }
  }
  return picture;
}

class PreviewBench {
public:
  explicit PreviewBench(Image& picture) : picture_(picture)
  {
    RegisterProgramResources();
    host_.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, kClientWidth + 40, kClientHeight + 40,
                   nullptr, nullptr);
    CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, kClientWidth + 2, kClientHeight + 2, host_.m_hWnd,
                   reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kPlaceholder)), nullptr, nullptr);
    view = CPreviewWnd::CreateOverPlaceholder(&host_, kPlaceholder);
    view->SetCenterImage(true);
    view->OnInitialUpdate();
    view->SetImage(&picture_);
    Pump();
    dc_ = GetDC(view->m_hWnd);
    info_.resize(sizeof(BITMAPINFO) + 256 * sizeof(RGBQUAD));
    picture_.GetBitmapInfo(Info(), info_.size()).Is(0);
    picture_.GetDibBits(&bits_).Is(0);
  }
  ~PreviewBench()
  {
    ReleaseDC(view->m_hWnd, dc_);
    host_.DestroyWindow();
    Pump();
  }
  PreviewBench(const PreviewBench&) = delete;
  PreviewBench& operator=(const PreviewBench&) = delete;

  static void Pump()
  {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }

  void Repaint()
  {
    view->Invalidate(FALSE);
    view->UpdateWindow();
  }

  // What StretchDIBits needs to show the visible part at the view's zoom
  // and position: the same client rectangle from the same source pixels.
  void StretchVisible() const
  {
    const double zoom = view->GetZoom();
    const CPoint at = view->GetScrollPosition();
    const CSize content = view->GetContentSize();
    const int width = std::min(kClientWidth, content.cx);
    const int height = std::min(kClientHeight, content.cy);
    const int x = (kClientWidth - width) / 2;
    const int y = (kClientHeight - height) / 2;
    const int sourceX = static_cast<int>(at.x / zoom);
    const int sourceWidth = std::max(1, static_cast<int>(width / zoom));
    const int sourceHeight = std::max(1, static_cast<int>(height / zoom));
    // Rows count from the bottom of the bottom-up picture.
    const int sourceY = kPictureHeight - static_cast<int>(at.y / zoom) - sourceHeight;
    StretchDIBits(dc_, x, y, width, height, sourceX, std::max(0, sourceY), sourceWidth, sourceHeight, bits_, Info(),
                  DIB_RGB_COLORS, SRCCOPY);
  }

  // The uncovered strip after a pan of `dx` pixels, drawn by StretchDIBits.
  void StretchStrip(int dx) const
  {
    const double zoom = view->GetZoom();
    const CPoint at = view->GetScrollPosition();
    const int x = dx > 0 ? 0 : kClientWidth + dx;
    const int width = dx > 0 ? dx : -dx;
    const int sourceHeight = std::max(1, static_cast<int>(kClientHeight / zoom));
    StretchDIBits(dc_, x, 0, width, kClientHeight, static_cast<int>((at.x + x) / zoom),
                  std::max(0, kPictureHeight - static_cast<int>(at.y / zoom) - sourceHeight),
                  std::max(1, static_cast<int>(width / zoom)), sourceHeight, bits_, Info(), DIB_RGB_COLORS, SRCCOPY);
  }

  CPreviewWnd* view = nullptr;

private:
  BITMAPINFO* Info() const { return reinterpret_cast<BITMAPINFO*>(const_cast<std::uint8_t*>(info_.data())); }

  Image& picture_;
  CWnd host_;
  HDC dc_ = nullptr;
  std::vector<std::uint8_t> info_;
  std::uint8_t* bits_ = nullptr;
};

// A whole repaint at zoom step `range(0)`.
inline void PreviewPaintAtStep(benchmark::State& state, bool alpha)
{
  PreviewBench bench(Picture(alpha));
  const double zoom = ZoomSteps[static_cast<std::size_t>(state.range(0))];
  bench.view->SetZoom(zoom, CImageZoomView::kAnchorCenter);
  bench.Repaint();
  for (auto _ : state)
    bench.Repaint();
  state.SetLabel(static_cast<const char*>(CImageZoomView::FormatZoom(zoom)));
}

inline void PreviewPaintBgr24(benchmark::State& state)
{
  PreviewPaintAtStep(state, false);
}
inline void PreviewPaintBgra32(benchmark::State& state)
{
  PreviewPaintAtStep(state, true);
}

// The floor: StretchDIBits of the same visible rectangle.
inline void PreviewFloorStretchDIBits(benchmark::State& state)
{
  PreviewBench bench(Picture(false));
  const double zoom = ZoomSteps[static_cast<std::size_t>(state.range(0))];
  bench.view->SetZoom(zoom, CImageZoomView::kAnchorCenter);
  bench.Repaint();
  for (auto _ : state)
    bench.StretchVisible();
  state.SetLabel(static_cast<const char*>(CImageZoomView::FormatZoom(zoom)));
}

// The 40 steps from 10 % to 1000 % and back about the centre, each as the
// zoom buttons make it; the time is per step.
inline void PreviewZoomStepsInAndOut(benchmark::State& state, bool alpha)
{
  PreviewBench bench(Picture(alpha));
  bench.view->SetZoom(ZoomSteps.front(), CImageZoomView::kAnchorCenter);
  bench.Repaint();
  bool out = false;
  for (auto _ : state) {
    if (bench.view->GetZoom() == ZoomSteps.back())
      out = true;
    else if (bench.view->GetZoom() == ZoomSteps.front())
      out = false;
    bench.view->ZoomStep(out, CImageZoomView::kAnchorCenter);
    bench.view->UpdateWindow();
  }
}

inline void PreviewZoomStepsBgr24(benchmark::State& state)
{
  PreviewZoomStepsInAndOut(state, false);
}
inline void PreviewZoomStepsBgra32(benchmark::State& state)
{
  PreviewZoomStepsInAndOut(state, true);
}

// A pan step of 10 pixels, to and fro, as the pan loop makes one per mouse
// move: ScrollToPosition and the paint of the uncovered strip.
inline void PreviewPanStep(benchmark::State& state, bool alpha)
{
  PreviewBench bench(Picture(alpha));
  bench.view->SetZoom(static_cast<double>(state.range(0)), CImageZoomView::kAnchorCenter);
  bench.Repaint();
  int dx = 10;
  for (auto _ : state) {
    const CPoint at = bench.view->GetScrollPosition();
    bench.view->ScrollToPosition(POINT{at.x + dx, at.y});
    bench.view->UpdateWindow();
    dx = -dx;
  }
}

inline void PreviewPanBgr24(benchmark::State& state)
{
  PreviewPanStep(state, false);
}
inline void PreviewPanBgra32(benchmark::State& state)
{
  PreviewPanStep(state, true);
}

// The floor of a pan step: ScrollWindow and StretchDIBits of the strip.
inline void PreviewPanFloor(benchmark::State& state)
{
  PreviewBench bench(Picture(false));
  bench.view->SetZoom(static_cast<double>(state.range(0)), CImageZoomView::kAnchorCenter);
  bench.Repaint();
  int dx = 10;
  for (auto _ : state) {
    ScrollWindow(bench.view->m_hWnd, -dx, 0, nullptr, nullptr);
    ValidateRect(bench.view->m_hWnd, nullptr);
    bench.StretchStrip(dx);
    dx = -dx;
  }
}

BENCHMARK(PreviewPaintBgr24)->DenseRange(0, 20)->Unit(benchmark::kMillisecond);
BENCHMARK(PreviewPaintBgra32)->DenseRange(0, 20)->Unit(benchmark::kMillisecond);
BENCHMARK(PreviewFloorStretchDIBits)->DenseRange(0, 20)->Unit(benchmark::kMillisecond);
BENCHMARK(PreviewZoomStepsBgr24)->Unit(benchmark::kMillisecond);
BENCHMARK(PreviewZoomStepsBgra32)->Unit(benchmark::kMillisecond);
BENCHMARK(PreviewPanBgr24)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(PreviewPanBgra32)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(PreviewPanFloor)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

} // namespace views_preview
