// The toolkit's controls, headless, each part against what the window layer
// does alone with the same work.
#include "tests/ui/toolkit/ButtonsScene.h"

#include "imaging/pixel/LibraryTables.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/User.h"
#include "ui/toolkit/ImageButton.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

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

} // namespace
