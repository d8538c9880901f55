// The toolkit's controls, headless, each part against what the window layer
// does alone with the same work.
#include "tests/ui/toolkit/ColorPickerScene.h"

#include "platform/win/User.h"
#include "resources/ProgramResources.h"

#include <benchmark/benchmark.h>

namespace {

// The colour picker: one hot change by an injected mouse move, the move
// taken from the queue, two boxes redrawn through the window's DC and
// CPM_TRACKCOLOR sent to the owner; the pointer alternates between two
// neighbouring boxes. Against the same move over a plain window of the
// layer, which does nothing with it.

void PumpPickerMessages()
{
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (CWnd::WalkPreTranslateTree(&msg))
      continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

void BM_PickerHotChange(benchmark::State& state)
{
  RegisterProgramResources();
  picker_scene::PickerOwner owner;
  owner.CreateIndirect(&picker_scene::kOwnerTemplate);
  const HWND picker = picker_scene::OpenPicker(&owner, picker_scene::kOffTable);
  PumpPickerMessages();
  const POINT boxes[2] = {picker_scene::ScreenPoint(picker, 9), picker_scene::ScreenPoint(picker, 10)};
  int next = 0;
  for (auto _ : state) {
    win::InjectMouseMove(boxes[next]);
    next ^= 1;
    PumpPickerMessages();
  }
  state.counters["tracked"] = static_cast<double>(owner.Tracked().size());
  SendMessage(picker, WM_KEYDOWN, VK_ESCAPE, 0);
  owner.DestroyWindow();
  PumpPickerMessages();
}
BENCHMARK(BM_PickerHotChange)->Unit(benchmark::kMicrosecond);

void BM_PlainWindowMouseMove(benchmark::State& state)
{
  const HWND window = CreateWindowEx(0, "Static", "", WS_POPUP | WS_VISIBLE, 300, 200, 152, 160, nullptr, nullptr,
                                     nullptr, nullptr);
  PumpPickerMessages();
  const POINT points[2] = {{340, 260}, {358, 260}};
  int next = 0;
  for (auto _ : state) {
    win::InjectMouseMove(points[next]);
    next ^= 1;
    PumpPickerMessages();
  }
  DestroyWindow(window);
  PumpPickerMessages();
}
BENCHMARK(BM_PlainWindowMouseMove)->Unit(benchmark::kMicrosecond);

} // namespace

// Closing note, colour picker: a hot change redraws two boxes through a
// client DC (a fill, an edge and a swatch each) and sends one message; the
// rest of the time is the layer taking the move from the queue and finding
// the window under the capture.
