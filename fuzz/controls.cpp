// Random keys, characters (bad UTF-8 among them), mouse and wheel input, and
// random control messages, texts and scroll information, on a window holding
// one control of each kind and a window with both window bars, pumped (and so
// painted) after every step. Nothing may crash or hang; afterwards each
// edit's caret and selection lie on character boundaries inside its text,
// and list and combo selections are -1 or valid indexes. A press is queued
// with its release, as the bars' tracking loops wait for it.
#include "platform/base/Clock.h"
#include "platform/gdi/Utf8.h"
#include "platform/win/Dialogs.h"
#include "platform/win/User.h"

#include "WindowFuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Pump()
{
  fuzz_support::DrainQueue();
}

using fuzz_support::Reader;

// The control's handle, or null once it is gone.
HWND Live(HWND window)
{
  return IsWindow(window) ? window : nullptr;
}

void CheckEdit(HWND edit)
{
  if (!Live(edit))
    return;
  char text[4096];
  const int length = GetWindowText(edit, text, sizeof text);
  DWORD start = 0, end = 0;
  SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  if (start > end || end > static_cast<DWORD>(GetWindowTextLength(edit)))
    std::abort();
  if (length < GetWindowTextLength(edit))
    return; // longer than the buffer: boundaries checked on what fits
  std::vector<bool> boundary(static_cast<std::size_t>(length) + 1, false);
  for (std::size_t at = 0; at < static_cast<std::size_t>(length);) {
    boundary[at] = true;
    gdi::NextCharacter(text, static_cast<std::size_t>(length), &at);
  }
  boundary[static_cast<std::size_t>(length)] = true;
  if (!boundary[start] || !boundary[end])
    std::abort();
}

void CheckSelection(HWND window, UINT getCount, UINT getSelection)
{
  if (!Live(window))
    return;
  const LRESULT count = SendMessage(window, getCount, 0, 0);
  const LRESULT selection = SendMessage(window, getSelection, 0, 0);
  if (selection < -1 || selection >= count)
    std::abort();
}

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
  static const bool once = [] {
    UseTestClock(true);
    return true;
  }();
  (void)once;
  Reader in(data, size);
  HWND top = CreateWindowEx(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                            nullptr);
  const auto make = [&](const char* cls, DWORD style, int id, int x, int y, int w, int h) {
    return CreateWindowEx(0, cls, "text", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y, w, h, top,
                          reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
  };
  // Places in the list below that the steps and checks name.
  constexpr std::size_t kScrollBar = 14, kScrollingList = 15, kScrollingCombo = 16;
  std::vector<HWND> controls = {
      make("Edit", ES_AUTOHSCROLL, 10, 0, 0, 100, 20),
      make("Edit", 0, 11, 0, 25, 40, 20),
      make("Edit", ES_MULTILINE | ES_WANTRETURN | ES_PASSWORD, 12, 0, 50, 100, 60),
      make("ListBox", LBS_NOTIFY, 13, 110, 0, 100, 100),
      make("ListBox", LBS_NOTIFY | LBS_EXTENDEDSEL, 14, 110, 110, 100, 100),
      make("ComboBox", CBS_DROPDOWN, 15, 220, 0, 100, 150),
      make("ComboBox", CBS_DROPDOWNLIST, 16, 220, 30, 100, 150),
      make("Button", BS_AUTORADIOBUTTON | WS_GROUP, 17, 0, 120, 80, 20),
      make("Button", BS_AUTOCHECKBOX, 18, 0, 145, 80, 20),
      make("Button", BS_PUSHBUTTON, 19, 0, 170, 80, 20),
      make("Edit", ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, 21, 110, 215, 100, 60),
      make("Edit", ES_RIGHT, 22, 0, 195, 100, 20),
      make("Static", SS_LEFT, 23, 220, 200, 100, 30),
      make("Button", BS_GROUPBOX, 24, 220, 235, 100, 40),
      make("ScrollBar", SBS_VERT, 20, 330, 0, 17, 200),
      make("ListBox", LBS_NOTIFY | WS_VSCROLL, 25, 220, 60, 100, 80),
      make("ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL, 26, 220, 150, 100, 150),
      make("Static", SS_NOTIFY | WS_VSCROLL | WS_HSCROLL, 27, 110, 210, 120, 80),
  };
  static const WORD kKeys[] = {VK_LEFT, VK_RIGHT, VK_UP,   VK_DOWN,   VK_HOME,  VK_END,  VK_PRIOR,  VK_NEXT,
                               VK_BACK, VK_DELETE, VK_TAB, VK_RETURN, VK_SPACE, VK_F4,   VK_ESCAPE, VK_SHIFT,
                               VK_CONTROL, VK_MENU, 'A',   'B'};
  static const UINT kMessages[] = {EM_SETSEL,       EM_REPLACESEL,   EM_SETREADONLY,   LB_ADDSTRING,  LB_INSERTSTRING,
                                   LB_DELETESTRING, LB_SETCURSEL,    LB_SETSEL,        LB_RESETCONTENT, CB_ADDSTRING,
                                   CB_INSERTSTRING, CB_DELETESTRING, CB_SETCURSEL,     CB_SELECTSTRING, CB_FINDSTRING,
                                   CB_SHOWDROPDOWN, CB_RESETCONTENT, BM_SETCHECK,      BM_SETSTATE,   BM_SETSTYLE,
                                   BM_CLICK,        WM_SETTEXT,      WM_VSCROLL,       WM_MOUSEWHEEL, CB_SETDROPPEDWIDTH,
                                   EM_SCROLLCARET,  EM_CHARFROMPOS,
                                   WM_ENABLE};
  for (int step = 0; step < 400 && in.More(); ++step) {
    const std::uint8_t op = in.Byte() % 10;
    HWND target = Live(controls[in.Byte() % controls.size()]);
    switch (op) {
    case 0:
      win::InjectKey(kKeys[in.Byte() % std::size(kKeys)], in.Byte() & 1);
      break;
    case 1: {
      // A key whose text is random bytes, so bad UTF-8 reaches WM_CHAR.
      std::string text(1, static_cast<char>(in.Byte() | 0x20));
      if (in.Byte() & 1)
        text.push_back(static_cast<char>(in.Byte() | 0x80));
      win::InjectKey('X', true, text);
      win::InjectKey('X', false);
      break;
    }
    case 2:
      win::InjectMouseMove({in.Byte() * 2 - 20, in.Byte() * 2 - 20});
      break;
    case 3: {
      win::InjectMouseButton(win::MouseButton::Left, true);
      for (int moves = in.Byte() % 4; moves > 0; --moves)
        win::InjectMouseMove({in.Byte() * 2 - 20, in.Byte() * 2 - 20});
      win::InjectMouseButton(win::MouseButton::Left, false);
      break;
    }
    case 4:
      win::InjectMouseWheel(in.Small() * 40);
      break;
    case 5:
      if (target)
        SetFocus(target);
      break;
    case 6: {
      const UINT message = kMessages[in.Byte() % std::size(kMessages)];
      const std::string text = in.Text();
      const WPARAM wParam = static_cast<WPARAM>(static_cast<std::intptr_t>(in.Small()));
      const bool textArgument = message == EM_REPLACESEL || message == LB_ADDSTRING || message == LB_INSERTSTRING ||
                                message == CB_ADDSTRING || message == CB_INSERTSTRING ||
                                message == CB_SELECTSTRING || message == CB_FINDSTRING || message == WM_SETTEXT;
      const LPARAM lParam =
          textArgument ? reinterpret_cast<LPARAM>(text.c_str()) : static_cast<LPARAM>(in.Small());
      if (target && message == WM_ENABLE)
        EnableWindow(target, (wParam & 1) != 0);
      else if (target)
        SendMessage(target, message, wParam, lParam);
      break;
    }
    case 7: {
      // Entries of up to 100,000 bytes, empty ones, and ones with tabs and '&'.
      std::string entry(static_cast<std::size_t>(in.Byte()) * 400, static_cast<char>(in.Byte()));
      entry += "\t&x";
      const UINT add = in.Byte() & 1 ? LB_ADDSTRING : CB_ADDSTRING;
      if (target)
        SendMessage(target, add, 0, reinterpret_cast<LPARAM>(in.Byte() & 1 ? entry.c_str() : ""));
      break;
    }
    case 8: {
      // Window bars: SB_HORZ, SB_VERT, SB_BOTH through ShowScrollBar.
      HWND barred = Live(controls.back());
      const int bar = in.Byte() % 3;
      if (barred && bar == SB_CTL)
        ShowScrollBar(barred, SB_BOTH, in.Byte() & 1);
      else if (barred) {
        SCROLLINFO info{sizeof(SCROLLINFO), static_cast<UINT>(in.Byte() & 0x1F), in.Small() * 1000,
                        in.Small() * 1000, static_cast<UINT>(in.Byte()) * 100, in.Small() * 1000, 0};
        SetScrollInfo(barred, bar, &info, in.Byte() & 1);
      }
      break;
    }
    default: {
      SCROLLINFO info{sizeof(SCROLLINFO), static_cast<UINT>(in.Byte() & 0x1F), in.Small() * 1000,
                      in.Small() * 1000, static_cast<UINT>(in.Byte()) * 100, in.Small() * 1000, 0};
      if (Live(controls[kScrollBar]))
        SetScrollInfo(controls[kScrollBar], SB_CTL, &info, TRUE);
      AdvanceTestClock(in.Byte() * 5);
      break;
    }
    }
    Pump();
  }
  for (std::size_t i : {0, 1, 2, 10, 11})
    CheckEdit(controls[i]);
  CheckSelection(controls[3], LB_GETCOUNT, LB_GETCURSEL);
  CheckSelection(controls[4], LB_GETCOUNT, LB_GETCURSEL);
  CheckSelection(controls[5], CB_GETCOUNT, CB_GETCURSEL);
  CheckSelection(controls[6], CB_GETCOUNT, CB_GETCURSEL);
  CheckSelection(controls[kScrollingList], LB_GETCOUNT, LB_GETCURSEL);
  CheckSelection(controls[kScrollingCombo], CB_GETCOUNT, CB_GETCURSEL);
  win::InjectMouseButton(win::MouseButton::Left, false);
  for (WORD key : {VK_SHIFT, VK_CONTROL, VK_MENU})
    win::InjectKey(key, false);
  DestroyWindow(top);
  Pump();
  return 0;
}
