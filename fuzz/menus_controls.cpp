// Random input and messages on a window holding a progress bar, a trackbar,
// an up-down, a tab control with texts of any bytes and a tooltip with tools,
// and popup menus of random items tracked with input queued before they
// open (ending with F10, so every menu ends). Nothing may crash or hang;
// afterwards every position lies in its range and the tab selection is -1 or
// a valid index. The window has no caption: a press there would start the
// frame's moving loop, which waits for a release no step would bring.
#include "platform/base/Clock.h"
#include "platform/win/User.h"

#include "WindowFuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// F10 and Esc go last, so a menu the step's keys open (Alt+Space) and a
// moving or sizing loop chosen from it end instead of waiting for input no
// step would bring.
void Pump()
{
  for (WORD key : {VK_F10, VK_ESCAPE}) {
    win::InjectKey(key, true);
    win::InjectKey(key, false);
  }
  fuzz_support::DrainQueue();
}

using fuzz_support::Reader;

// Answers measuring for owner-drawn items with sizes from the input.
LRESULT OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_MEASUREITEM) {
    auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    m->itemWidth = static_cast<UINT>(m->itemData & 0xFFF);
    m->itemHeight = static_cast<UINT>((m->itemData >> 12) & 0xFF);
    return TRUE;
  }
  if (message == WM_MENUCHAR)
    return static_cast<LRESULT>(static_cast<std::uint32_t>(GetWindowLongPtr(window, GWLP_USERDATA)));
  return DefWindowProc(window, message, wParam, lParam);
}

void Check(bool ok)
{
  if (!ok)
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const bool once = [] {
    UseTestClock(true);
    WNDCLASS wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "FuzzMenuOwner";
    RegisterClass(&wc);
    return true;
  }();
  (void)once;
  Reader in(data, size);
  HWND top = CreateWindowEx(0, "FuzzMenuOwner", "", WS_POPUP | WS_VISIBLE | WS_SYSMENU, 0, 0, 400, 300, nullptr,
                            nullptr, nullptr, nullptr);
  SetActiveWindow(top);
  const auto make = [&](const char* cls, DWORD style, int id, int x, int y, int w, int h) {
    return CreateWindowEx(0, cls, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y, w, h, top,
                          reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
  };
  HWND progress = make("msctls_progress32", 0, 1, 0, 0, 150, 14);
  HWND track = make("msctls_trackbar32", 0, 2, 0, 20, 150, 30);
  HWND spin = make("msctls_updown32", UDS_ARROWKEYS, 3, 160, 0, 16, 30);
  HWND tabs = make("SysTabControl32", 0, 4, 0, 60, 300, 120);
  HWND tip = CreateWindowEx(0, "tooltips_class32", "", WS_POPUP, 0, 0, 0, 0, top, nullptr, nullptr, nullptr);
  HWND controls[] = {progress, track, spin, tabs};
  static const WORD kKeys[] = {VK_LEFT, VK_RIGHT,  VK_UP,  VK_DOWN, VK_HOME,  VK_END,    VK_PRIOR, VK_NEXT,
                               VK_TAB,  VK_RETURN, VK_F10, VK_MENU, VK_SPACE, VK_ESCAPE, 'A',      'B'};
  for (int step = 0; step < 300 && in.More(); ++step) {
    const std::uint8_t op = in.Byte() % 10;
    HWND target = controls[in.Byte() % std::size(controls)];
    switch (op) {
    case 0:
      win::InjectKey(kKeys[in.Byte() % std::size(kKeys)], in.Byte() & 1);
      break;
    case 1:
      win::InjectMouseMove({in.Byte() * 2 - 20, in.Byte() * 2 - 20});
      break;
    case 2:
      win::InjectMouseButton(in.Byte() & 1 ? win::MouseButton::Left : win::MouseButton::Right, in.Byte() & 1);
      break;
    case 3:
      SetFocus(target);
      break;
    case 4: {
      static const UINT kMessages[] = {PBM_SETPOS,    PBM_SETRANGE32, TBM_SETPOS,         UDM_SETRANGE,  UDM_SETPOS,
                                       TCM_SETCURSEL, TCM_DELETEITEM, TCM_DELETEALLITEMS, TCM_ADJUSTRECT};
      const UINT message = kMessages[in.Byte() % std::size(kMessages)];
      RECT rect{in.Small(), in.Small(), in.Small() * 4, in.Small() * 4};
      const LPARAM lParam = message == TCM_ADJUSTRECT ? reinterpret_cast<LPARAM>(&rect)
                                                      : static_cast<LPARAM>(in.Small() * (in.Byte() + 1));
      SendMessage(target, message, static_cast<WPARAM>(static_cast<std::intptr_t>(in.Small())), lParam);
      break;
    }
    case 5: {
      std::string text = in.Text();
      TCITEM item{TCIF_TEXT, 0, 0, text.data(), 0, -1, 0};
      SendMessage(tabs, TCM_INSERTITEM, static_cast<WPARAM>(in.Small()), reinterpret_cast<LPARAM>(&item));
      break;
    }
    case 6: {
      std::string text = in.Text();
      TOOLINFO info{
          sizeof(TOOLINFO), 0,           top, in.Byte(), {in.Small() * 4, in.Small() * 4, in.Byte() * 2, in.Byte()},
          nullptr,          text.data(), 0};
      SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info));
      MSG relay{in.Byte() & 1 ? top : tabs,
                static_cast<UINT>(WM_MOUSEFIRST + in.Byte() % 10),
                0,
                MAKELONG(in.Byte(), in.Byte()),
                0,
                {}};
      SendMessage(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
      break;
    }
    case 7:
      AdvanceTestClock(in.Byte() * 25);
      break;
    case 8: {
      // A popup of random items, with a submenu, tracked with queued input.
      HMENU menu = CreatePopupMenu();
      HMENU sub = CreatePopupMenu();
      AppendMenu(sub, MF_STRING, 900, "&Sub");
      const int count = in.Byte() % 8;
      for (int i = 0; i < count; ++i) {
        const std::uint8_t kind = in.Byte();
        const std::string text = in.Text();
        if (kind % 4 == 0)
          AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
        else if (kind % 4 == 1)
          AppendMenu(menu, MF_OWNERDRAW, 100 + i,
                     reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(in.Byte() * 97 + (in.Byte() << 12))));
        else
          AppendMenu(menu, MF_STRING | (kind & MF_GRAYED) | (kind & MF_CHECKED), 100 + i, text.c_str());
      }
      AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "S&ub");
      SetWindowLongPtr(top, GWLP_USERDATA, static_cast<LONG_PTR>(MAKELONG(in.Byte() % 12, in.Byte() % 4)));
      const int keys = in.Byte() % 6;
      for (int i = 0; i < keys; ++i) {
        const WORD key = kKeys[in.Byte() % std::size(kKeys)];
        win::InjectKey(key, true);
        win::InjectKey(key, false);
      }
      win::InjectMouseMove({in.Byte() * 2, in.Byte() * 2});
      if (in.Byte() & 1) {
        win::InjectMouseButton(win::MouseButton::Left, true);
        win::InjectMouseButton(win::MouseButton::Left, false);
      }
      win::InjectKey(VK_F10, true);
      win::InjectKey(VK_F10, false);
      TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_LEFTBUTTON, in.Byte() * 4, in.Byte() * 4, 0, top, nullptr);
      DestroyMenu(menu);
      break;
    }
    default:
      win::InjectKey(VK_MENU, true);
      win::InjectKey(VK_SPACE, true);
      win::InjectKey(VK_SPACE, false);
      win::InjectKey(VK_MENU, false);
      win::InjectKey(VK_F10, true);
      win::InjectKey(VK_F10, false);
      break;
    }
    Pump();
  }
  // The system menu's Close may have ended the window and its controls.
  if (IsWindow(top)) {
    const LRESULT pos = SendMessage(track, TBM_GETPOS, 0, 0);
    Check(pos >= 0 && pos <= 100);
    const LRESULT current = SendMessage(tabs, TCM_GETCURSEL, 0, 0);
    Check(current >= -1 && current < SendMessage(tabs, TCM_GETITEMCOUNT, 0, 0));
  }
  Check(GetCapture() == nullptr || IsWindow(GetCapture()));
  win::InjectMouseButton(win::MouseButton::Left, false);
  win::InjectMouseButton(win::MouseButton::Right, false);
  for (WORD key : {VK_SHIFT, VK_CONTROL, VK_MENU})
    win::InjectKey(key, false);
  DestroyWindow(tip);
  DestroyWindow(top);
  Pump();
  return 0;
}
