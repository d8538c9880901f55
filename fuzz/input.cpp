// Random input and window-state changes on a small window tree of one thread:
// nothing may crash or hang, and afterwards the capture, focus and active
// window are null or live windows and every update region lies inside its
// window.
#include "platform/base/Clock.h"
#include "platform/win/User.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

LRESULT FuzzProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  // Window id 3 lets the mouse through, as a group box does.
  if (message == WM_NCHITTEST && GetDlgCtrlID(window) == 3)
    return HTTRANSPARENT;
  return DefWindowProc(window, message, wParam, lParam);
}

// The initialiser runs once per process, so the class is registered and the test clock switched on
// before the first window exists; later inputs only get the name back.
const char* FuzzClass()
{
  static const char* name = [] {
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = FuzzProc;
    wc.lpszClassName = "FuzzInputWindow";
    RegisterClass(&wc);
    UseTestClock(true);
    return "FuzzInputWindow";
  }();
  return name;
}

// The bound of 1000 messages ends the loop even when handling one message keeps posting another.
// What is left over waits for the next call.
void Pump()
{
  MSG msg;
  for (int i = 0; i < 1000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

void Check(HWND window)
{
  if (window && !IsWindow(window))
    std::abort();
}

// Past the end Byte gives 0, so an operation cut short by the end of the input still runs, with
// zero operands.
class Reader {
public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Even values from -60 to 450, so points fall outside the 300 x 200 top window on every side;
  // byte 30 gives 0.
  int Coordinate() { return static_cast<int>(Byte()) * 2 - 60; }

private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

} // namespace

// fontconfig refers to the pattern arrays it builds for a lookup by offsets,
// which the leak checker cannot follow: they show as a 288-byte leak with no
// frame of ours, whenever an input draws with a face not asked for before.
extern "C" const char* __lsan_default_suppressions()
{
  return "leak:libfontconfig\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const char* className = FuzzClass();
  // The handles stay here after a window is destroyed, so later steps may pass dead ones to any
  // call. Window 2 is nested in 1, window 3 overlaps both, 4 is a popup owned by 0, and 5 is
  // topmost without an owner.
  HWND windows[6] = {};
  windows[0] =
      CreateWindowEx(0, className, "top", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  windows[1] = CreateWindowEx(0, className, "", WS_CHILD | WS_VISIBLE, 10, 10, 120, 100, windows[0],
                              reinterpret_cast<HMENU>(1), nullptr, nullptr);
  windows[2] = CreateWindowEx(0, className, "", WS_CHILD | WS_VISIBLE, 20, 20, 50, 40, windows[1],
                              reinterpret_cast<HMENU>(2), nullptr, nullptr);
  windows[3] = CreateWindowEx(0, className, "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 150, windows[0],
                              reinterpret_cast<HMENU>(3), nullptr, nullptr);
  windows[4] = CreateWindowEx(0, className, "popup", WS_POPUP | WS_VISIBLE, 150, 100, 100, 80, windows[0], nullptr,
                              nullptr, nullptr);
  windows[5] = CreateWindowEx(WS_EX_TOPMOST, className, "", WS_POPUP | WS_VISIBLE, 250, 150, 100, 80, nullptr, nullptr,
                              nullptr, nullptr);
  Reader in(data, size);
  static constexpr WORD kKeys[] = {'A', 'Z', '1', VK_SHIFT, VK_CONTROL, VK_MENU, VK_F4, VK_TAB, VK_RETURN, VK_ESCAPE};
  for (int step = 0; step < 200 && in.More(); ++step) {
    const std::uint8_t op = in.Byte();
    HWND target = windows[in.Byte() % 6];
    switch (op % 16) {
    case 0:
    case 1: {
      const int x = in.Coordinate();
      win::InjectMouseMove({x, in.Coordinate()});
      break;
    }
    case 2:
    case 3: {
      const std::uint8_t b = in.Byte();
      // The remainder picks the button and bit 7 means down: 0x81 is 129, so button 0 goes down.
      win::InjectMouseButton(static_cast<win::MouseButton>(b % 3), (b & 0x80) != 0);
      break;
    }
    case 4:
      // Gives -1024 to 1016; byte 143 makes 120, one standard wheel notch.
      win::InjectMouseWheel((static_cast<int>(in.Byte()) - 128) * 8);
      break;
    case 5: {
      const std::uint8_t k = in.Byte();
      // Bit 7 means down and bit 6 adds a two-byte UTF-8 character as the key's text: 0xC0 is 192,
      // so it presses '1' with that text.
      win::InjectKey(kKeys[k % std::size(kKeys)], (k & 0x80) != 0, (k & 0x40) ? "\xc3\xa9" : "");
      break;
    }
    case 6:
      SetCapture(target);
      break;
    case 7:
      ReleaseCapture();
      break;
    case 8:
      SetFocus(target);
      break;
    case 9:
      SetWindowPos(target, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | ((in.Byte() & 1) ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
      break;
    case 10:
      EnableWindow(target, in.Byte() & 1);
      break;
    case 11: {
      const int x = in.Coordinate();
      const int y = in.Coordinate();
      // The window to insert behind may be the target itself or a dead handle, and either side may
      // be 0.
      SetWindowPos(target, windows[in.Byte() % 6], x, y, in.Byte(), in.Byte(), 0);
      break;
    }
    case 12:
      DestroyWindow(target);
      break;
    case 13:
      SetActiveWindow(target);
      break;
    case 14:
      win::InjectAppActivation(in.Byte() & 1);
      break;
    // Only remainder 15 comes here. An odd byte invalidates; an even one moves the clock by up to
    // 254 * 4 = 1016.
    default: {
      const std::uint8_t b = in.Byte();
      if (b & 1) {
        const int x = in.Coordinate();
        const int y = in.Coordinate();
        // Braces evaluate left to right, so width is read before height. Neither is negative: the
        // rectangle may be empty or outside the window, but never inverted.
        const RECT rect{x, y, x + in.Byte(), y + in.Byte()};
        InvalidateRect(target, (b & 2) ? &rect : nullptr, (b & 4) != 0);
      } else {
        AdvanceTestClock(b * 4u);
      }
      break;
    }
    }
    // Messages are handled after each step, so the next one acts on their results.
    Pump();
  }
  Check(GetCapture());
  Check(GetFocus());
  Check(GetActiveWindow());
  // Every update region lies inside its window's client area.
  for (HWND window : windows) {
    RECT update{};
    RECT client{};
    // A dead window or one with nothing to update fails the first call and is skipped. The client
    // area starts at 0,0, so its right and bottom are its size.
    if (GetUpdateRect(window, &update, FALSE) && GetClientRect(window, &client) &&
        (update.left < 0 || update.top < 0 || update.right > client.right || update.bottom > client.bottom))
      std::abort();
  }
  for (HWND window : windows)
    DestroyWindow(window);
  // Key and button state belongs to no window, so it is released here, lest it carry over into the
  // next input run by this process.
  for (WORD key : kKeys)
    win::InjectKey(key, false);
  for (int b = 0; b < 3; ++b)
    win::InjectMouseButton(static_cast<win::MouseButton>(b), false);
  Pump();
  // Checked again because the windows are now destroyed: a capture, focus or active window still
  // naming one of them aborts.
  Check(GetCapture());
  Check(GetFocus());
  Check(GetActiveWindow());
  return 0;
}
