// Random typed bytes (bad UTF-8 among them), keys, spin clicks, bar drags and
// popup moves, and ranges and values of any ints (INT_MIN, INT_MAX, inverted
// and empty ranges) sent as the registered messages, on a dialog holding two
// numeric edits in different styles, pumped after every step. Nothing may
// crash, hang or overflow; after every step each value lies inside its range
// and each edit's text is one of:
// - the value;
// - empty or a lone '-', both still being typed;
// - a number past the range on the side no further digit leads back from
//   (above the maximum for a positive one), whose nearest bound is the value;
// - an unfinished entry: a number short of the range on the side where more
//   digits lead into it ("5" on the way to "50" above a minimum of 10, "0" or
//   a pasted non-digit reading as 0). Typing or pasting it keeps the value
//   that was there before.
// Once the field has lost the focus, its text reads as the value: an
// unfinished entry has then taken its nearest bound.
#include "platform/base/Clock.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "ui/toolkit/NumericEdit.h"

#include "WindowFuzzSupport.h"

#include <sanitizer/lsan_interface.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

namespace {

using fuzz_support::Reader;

const DialogItemTemplate kItems[] = {
    {"Static", "", 101, 0, 0, 10, 10, 60, 14},
    {"Static", "", 102, 0, 0, 10, 40, 60, 18},
    {"Button", "OK", IDOK, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 10, 70, 50, 14},
};
const DialogTemplate kDialog{
    0, WS_POPUP | WS_VISIBLE | DS_SETFONT, 0, 0, 0, 120, 100, "", 8, FW_NORMAL, 0, 0, "MS Shell Dlg",
    kItems, std::size(kItems)};

INT_PTR QuietProc(HWND, UINT, WPARAM, LPARAM)
{
  return FALSE;
}

void Pump(HWND dialog)
{
  MSG msg;
  for (int i = 0; i < 2000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (!IsWindow(dialog) || !IsDialogMessage(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
}

// Read as the program reads a typed number, past the int range too.
long long Read(const std::string& text)
{
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
    ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+'))
    negative = text[at++] == '-';
  long long value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    value = value < (1LL << 40) ? value * 10 + (text[at] - '0') : value;
  return negative ? -value : value;
}

// What a check needs to know of the step before it.
struct Seen {
  int value = 0;
  bool focused = false;
};

HWND Field(const CNumericEdit& edit)
{
  return GetDlgItem(edit.m_hWnd, GetDlgCtrlID(edit.m_hWnd));
}

// `edited`: the step typed, deleted or pasted text.
void Check(const CNumericEdit& edit, Seen& seen, bool edited)
{
  if (!IsWindow(edit.m_hWnd))
    return;
  int low = 0;
  int high = 0;
  SendMessage(edit.m_hWnd, NEM_GETRANGE, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
  const auto value = static_cast<int>(SendMessage(edit.m_hWnd, NEM_GETPOS, 0, 0));
  if (low > high || value < low || value > high || value != edit.GetPos())
    std::abort();
  HWND field = Field(edit);
  const bool focused = GetFocus() == field;
  const bool left = seen.focused && !focused;
  const int before = seen.value;
  seen = {value, focused};
  std::string text(static_cast<std::size_t>(GetWindowTextLength(field)) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowText(field, text.data(), static_cast<int>(text.size()))));
  const bool typing = text.empty() || text == "-";
  const long long shown = Read(text);
  if (left && (typing || shown != value))
    std::abort();
  if (typing || shown == value)
    return;
  const bool unfinished = shown >= 0 ? shown < low : shown > high;
  if (unfinished) {
    if (edited && value != before)
      std::abort();
    return;
  }
  if ((shown < low && value == low) || (shown > high && value == high))
    return;
  std::abort();
}

int AnyInt(Reader& in)
{
  static const int kEdges[] = {INT_MIN, INT_MIN + 1, -70000, -32769, -32768, -200,  -1,          0,      1,
                               5,       100,         32767,  32768,  65535,  70000, INT_MAX - 1, INT_MAX};
  return in.AnyInt(kEdges);
}

POINT InClient(HWND window, int x, int y)
{
  POINT at{x, y};
  ClientToScreen(window, &at);
  return at;
}

} // namespace

// fontconfig loads its configuration with the first face looked up and
// keeps part of it unreachable for the process's life: that happens here,
// with the leak checker told to let it be.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  UseTestClock(true);
  __lsan::ScopedDisabler fontconfigSetUp;
  HWND warm = CreateDialogIndirectParam(nullptr, &kDialog, nullptr, QuietProc, 0);
  {
    CNumericEdit edit;
    edit.CreateOverPlaceholder(101, CWnd::FromHandle(warm), 0, 100, 50);
    Pump(warm);
  }
  DestroyWindow(warm);
  Pump(warm);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  Reader in(data, size);
  HWND dialog = CreateDialogIndirectParam(nullptr, &kDialog, nullptr, QuietProc, 0);
  CWnd* parent = CWnd::FromHandle(dialog);
  CNumericEdit edits[2];
  edits[0].CreateOverPlaceholder(101, parent, 0, 100, 50);
  edits[1].CreateOverPlaceholder(102, parent, -200, 200, 0,
                                 WS_VISIBLE | WS_TABSTOP | NES_SPIN | NES_DROPBUTTON | NES_INPLACEBAR |
                                     NES_NOTIFYWHILETRACKING);
  Pump(dialog);
  Seen seen[2];
  Check(edits[0], seen[0], false);
  Check(edits[1], seen[1], false);
  static const WORD kKeys[] = {VK_UP,  VK_DOWN,  VK_LEFT,    VK_RIGHT, VK_HOME, VK_END, VK_BACK, VK_DELETE,
                               VK_TAB, VK_SHIFT, VK_CONTROL, VK_MENU,  VK_F4,   'V',    'A',     VK_ESCAPE};
  for (int step = 0; step < 300 && in.More(); ++step) {
    const std::uint8_t op = in.Byte() % 10;
    CNumericEdit& edit = edits[in.Byte() & 1];
    HWND window = IsWindow(edit.m_hWnd) ? edit.m_hWnd : nullptr;
    RECT client{};
    if (window)
      GetClientRect(window, &client);
    switch (op) {
    case 0: {
      // A typed character: a digit, '-', or bytes that may be no UTF-8.
      const std::uint8_t kind = in.Byte() % 4;
      std::string text(1, kind == 0   ? static_cast<char>('0' + in.Byte() % 10)
                          : kind == 1 ? '-'
                                      : static_cast<char>(in.Byte() | 1));
      if (kind == 3)
        text.push_back(static_cast<char>(in.Byte()));
      win::InjectKey(0xBD, true, text);
      win::InjectKey(0xBD, false);
      break;
    }
    case 1:
      win::InjectKey(kKeys[in.Byte() % std::size(kKeys)], in.Byte() & 1);
      break;
    case 2:
      // A click on the spin's upper or lower half, held over a few ticks.
      if (window) {
        RECT spin{};
        GetWindowRect(GetDlgItem(window, 3), &spin);
        win::InjectMouseMove({(spin.left + spin.right) / 2, in.Byte() & 1 ? spin.top + 2 : spin.bottom - 2});
        win::InjectMouseButton(win::MouseButton::Left, true);
        Pump(dialog);
        AdvanceTestClock(in.Byte() * 4);
        Pump(dialog);
        win::InjectMouseButton(win::MouseButton::Left, false);
      }
      break;
    case 3:
      // A drag on the bar, from its rows to anywhere.
      if (window) {
        win::InjectMouseMove(InClient(window, in.Small() * 8, client.bottom - 1 - in.Byte() % 5));
        win::InjectMouseButton(win::MouseButton::Left, true);
        for (int moves = in.Byte() % 4; moves > 0; --moves)
          win::InjectMouseMove(InClient(window, in.Small() * 12, in.Small() * 4));
        if (in.Byte() & 1)
          win::InjectMouseButton(win::MouseButton::Left, false);
      }
      break;
    case 4:
      // The drop button pressed, the popup dragged; released, closed with
      // Alt+F4, or left open for the next steps.
      if (window) {
        RECT drop{};
        GetWindowRect(GetDlgItem(window, 1), &drop);
        win::InjectMouseMove({(drop.left + drop.right) / 2, (drop.top + drop.bottom) / 2});
        win::InjectMouseButton(win::MouseButton::Left, true);
        Pump(dialog);
        for (int moves = in.Byte() % 4; moves > 0; --moves)
          win::InjectMouseMove({drop.left + in.Small() * 16, drop.bottom + in.Small() * 3});
        const std::uint8_t end = in.Byte() % 3;
        if (end == 0)
          win::InjectMouseButton(win::MouseButton::Left, false);
        else if (end == 1) {
          win::InjectKey(VK_MENU, true);
          win::InjectKey(VK_F4, true);
          win::InjectKey(VK_F4, false);
          win::InjectKey(VK_MENU, false);
        }
      }
      break;
    case 5:
      if (window)
        SendMessage(window, NEM_SETRANGE, static_cast<WPARAM>(static_cast<std::intptr_t>(AnyInt(in))),
                    static_cast<LPARAM>(AnyInt(in)));
      break;
    case 6:
      if (window)
        SendMessage(window, NEM_SETPOS, 0, static_cast<LPARAM>(AnyInt(in)));
      break;
    case 7:
      // Text as a paste would bring it, long digit strings among it.
      if (window) {
        std::string text = in.Text();
        if (in.Byte() & 1)
          text = std::string(in.Byte() % 40, static_cast<char>('0' + in.Byte() % 10));
        SetWindowText(GetDlgItem(window, GetDlgCtrlID(window)), text.c_str());
      }
      break;
    case 8: {
      const std::uint8_t what = in.Byte() % 4;
      if (!window)
        break;
      if (what == 0)
        SetFocus(window);
      else if (what == 1)
        EnableWindow(window, in.Byte() & 1);
      else if (what == 2)
        SendMessage(window, NEM_SETREADONLY, in.Byte() & 1, 0);
      else
        win::InjectMouseMove(InClient(window, in.Small() * 6, in.Small() * 3));
      break;
    }
    default:
      AdvanceTestClock(in.Byte() * 5);
      break;
    }
    Pump(dialog);
    const bool edited = op == 0 || op == 1 || op == 7;
    Check(edits[0], seen[0], edited);
    Check(edits[1], seen[1], edited);
  }
  win::InjectMouseButton(win::MouseButton::Left, false);
  for (WORD key : {VK_SHIFT, VK_CONTROL, VK_MENU})
    win::InjectKey(key, false);
  Pump(dialog);
  if (IsWindow(dialog))
    DestroyWindow(dialog);
  Pump(dialog);
  return 0;
}
