// X events as a server (or another client sending synthetic ones) could
// deliver them, through the translator with two windows of ours: nothing
// crashes, events for other windows are dropped, and every geometry handed
// on is clamped before it can size a surface.
#include "platform/x11/InputTranslator.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace {

const Window kRoot = 1;
const Window kWindows[] = {0x200, 0x300, 0x400, kRoot};
HWND const kMain = reinterpret_cast<HWND>(0x10);
HWND const kPopup = reinterpret_cast<HWND>(0x20);
const int kTypes[] = {KeyPress,    KeyRelease,      ButtonPress,    ButtonRelease, MotionNotify,
                      EnterNotify, LeaveNotify,     FocusIn,        FocusOut,      Expose,
                      MapNotify,   ConfigureNotify, ReparentNotify, ClientMessage, DestroyNotify};

void Check(bool ok)
{
  if (!ok)
    std::abort();
}

void CheckRect(const RECT& r)
{
  Check(r.left >= -32768 && r.left <= 32767 && r.top >= -32768 && r.top <= 32767);
  Check(r.right - r.left >= 1 && r.right - r.left <= 16384 && r.bottom - r.top >= 1 && r.bottom - r.top <= 16384);
}

void CheckWindow(HWND w)
{
  Check(w == kMain || w == kPopup);
}

class CheckingSink : public x11::InputSink {
public:
  void MouseMove(POINT) override {}
  void MouseButton(win::MouseButton, bool) override {}
  void MouseWheel(int delta) override { Check(delta == WHEEL_DELTA || delta == -WHEEL_DELTA); }
  void Key(WORD key, bool, std::string_view) override { Check(key != 0 && key < 256); }
  void Configured(HWND w, const RECT& r) override
  {
    CheckWindow(w);
    CheckRect(r);
  }
  void Exposed(HWND w, const RECT& r) override
  {
    CheckWindow(w);
    CheckRect(r);
  }
  void Mapped(HWND w) override { CheckWindow(w); }
  void Focused(HWND w) override { CheckWindow(w); }
  void FocusLeft() override {}
  void PointerInside(bool) override {}
  void PointerEntered(POINT) override {}
  void CloseAsked(HWND w) override { CheckWindow(w); }
};

// The event of one step, named as the step says.
XEvent EventOf(const std::uint8_t* step)
{
  XEvent event;
  std::memcpy(&event, step + 10, sizeof event);
  event.type = kTypes[step[0] % std::size(kTypes)];
  event.xany.display = nullptr;
  const Window window = kWindows[step[1] % std::size(kWindows)];
  event.xany.window = window;
  if (event.type == ConfigureNotify)
    event.xconfigure.window = window;
  else if (event.type == MapNotify)
    event.xmap.window = window;
  else if (event.type == ReparentNotify)
    event.xreparent.window = window;
  return event;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  CheckingSink sink;
  x11::InputTranslator translator(sink, kRoot, 50, 51);
  translator.Add(kWindows[0], kMain, {0, 0, 300, 200}, false);
  translator.Add(kWindows[1], kPopup, {10, 10, 60, 40}, true);
  // Each event: its kind, the window it names, a key symbol and the bytes
  // of the event itself; the last byte of a step may end the popup. A
  // release that the next step shows to be auto-repeat is dropped, as the
  // presenter drops it when the server cannot say so itself.
  constexpr std::size_t kStep = 2 + 4 + 4 + sizeof(XEvent);
  for (; size >= kStep; data += kStep, size -= kStep) {
    const XEvent event = EventOf(data);
    if (event.type == KeyRelease && size >= 2 * kStep) {
      const XEvent next = EventOf(data + kStep);
      if (x11::IsAutoRepeatRelease(event.xkey, &next))
        continue;
    }
    std::uint32_t keysym;
    std::memcpy(&keysym, data + 2, sizeof keysym);
    const std::string text = x11::KeyText(keysym, std::string_view(reinterpret_cast<const char*>(data + 6), 4));
    translator.Translate(event, keysym, text);
    if (data[1] & 0x80)
      translator.Settle();
    if ((data[1] & 0x40) && data[0] == 0xFF)
      translator.Remove(kWindows[1]);
    const Window knownAgain = kWindows[data[0] % 2];
    Check(translator.WindowOf(knownAgain) == nullptr || translator.WindowOf(knownAgain) == kMain ||
          translator.WindowOf(knownAgain) == kPopup);
  }
  return 0;
}
