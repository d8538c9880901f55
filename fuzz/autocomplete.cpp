// Stored entries of any bytes (bad UTF-8, empty, repeated), then typed bytes,
// navigation keys, Enter and Esc, pointer moves and clicks over the list,
// the right button, application switches, a moved dialog and time passing,
// on an Edit or a combo box with the auto-complete edit in list mode (matched
// at the start or anywhere, with or without the show-all key) or in
// separated-list mode, pumped after every step as the framework pumps. Nothing
// may crash, hang or read out of bounds; after every step the selection is
// none or a shown row, the top row leaves no row empty, the shown entries are
// stored ones in their sorted order, and right after typing that changed the
// text in list mode every shown entry matches it.
#include "FtpUploader/dialogs/AutoCompleteEdit.h"
#include "platform/base/Clock.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"

#include "WindowFuzzSupport.h"

#include <sanitizer/lsan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

namespace {

using fuzz_support::Reader;

const DialogItemTemplate kItems[] = {
    {"Edit", "", 101, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 10, 10, 120, 12},
    {"ComboBox", "", 102, WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL, 0, 10, 30,
     120, 80},
    {"Button", "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 10, 60, 50, 14},
};
const DialogTemplate kDialog{0,
                             WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_SETFONT,
                             0,
                             0,
                             0,
                             150,
                             90,
                             "",
                             8,
                             FW_NORMAL,
                             0,
                             0,
                             "MS Shell Dlg",
                             kItems,
                             std::size(kItems)};

INT_PTR QuietProc(HWND, UINT, WPARAM, LPARAM)
{
  return FALSE;
}

void Pump(HWND dialog)
{
  MSG msg;
  for (int i = 0; i < 2000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (CWnd::WalkPreTranslateTree(&msg))
      continue;
    if (!IsWindow(dialog) || !IsDialogMessage(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
}

char Fold(char c)
{
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Folded(std::string text)
{
  std::transform(text.begin(), text.end(), text.begin(), Fold);
  return text;
}

std::string TextOf(AutoCompleteEdit& control)
{
  std::string text(static_cast<std::size_t>(GetWindowTextLength(control.m_hWnd)) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowText(control.m_hWnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

// `justTyped`: the step typed and so changed the text. A key that changes
// nothing (Delete at the end, Backspace at the start) filters nothing, and
// after an entry was chosen from the list the list rightly still shows the
// matches of what was typed before.
void Check(AutoCompleteEdit& control, bool justTyped)
{
  const AutoCompleteList& list = control.List();
  const int count = list.ShownCount();
  if (list.Selection() < -1 || list.Selection() >= std::max(count, 0))
    std::abort();
  if (list.TopIndex() < 0 || (count > 0 && list.TopIndex() > std::max(count - list.RowsPerPage(), 0)))
    std::abort();
  if (!list.IsWindowVisible())
    return;
  for (int i = 1; i < count; ++i) {
    if (Folded(list.ShownEntry(i - 1)) > Folded(list.ShownEntry(i)))
      std::abort();
  }
  if (!justTyped || !(control.Mode() & kAcListMode))
    return;
  const std::string typed = Folded(TextOf(control));
  for (int i = 0; i < count; ++i) {
    const std::string entry = Folded(list.ShownEntry(i));
    const std::size_t at = entry.find(typed);
    if (at == std::string::npos || ((control.Mode() & kAcMatchAnywhere) == 0 && at != 0))
      std::abort();
  }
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
  Pump(warm);
  DestroyWindow(warm);
  Pump(warm);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  Reader in(data, size);
  static const int kModes[] = {kAcListMode, kAcListMode | kAcMatchAnywhere, kAcShowAllOnKey,
                               kAcShowAllOnKey | kAcMatchAnywhere, kAcSeparatedListMode};
  const int mode = kModes[in.Byte() % std::size(kModes)];
  const int id = (in.Byte() & 1) ? 102 : 101;
  HWND dialog = CreateDialogIndirectParam(nullptr, &kDialog, nullptr, QuietProc, 0);
  CWnd parent;
  parent.SubclassWindow(dialog);
  {
    AutoCompleteEdit control;
    control.SubclassDlgItem(static_cast<UINT>(id), &parent);
    control.Init();
    control.SetMode(mode);
    control.SetSeparators(";, ");
    for (int entries = in.Byte() % 64; entries > 0 && in.More(); --entries)
      control.AddSearchString(in.Text());
    SetFocus(control.EditWindow());
    Pump(dialog);
    static const WORD kKeys[] = {VK_UP,   VK_DOWN,  VK_PRIOR, VK_NEXT,   VK_HOME,   VK_END,
                                 VK_LEFT, VK_RIGHT, VK_BACK,  VK_DELETE, VK_RETURN, VK_ESCAPE};
    for (int step = 0; step < 300 && in.More(); ++step) {
      bool typed = false;
      const std::string before = TextOf(control);
      const AutoCompleteList& list = control.List();
      RECT shown{};
      GetWindowRect(list.m_hWnd, &shown);
      switch (in.Byte() % 8) {
      case 0:
      case 1:
        fuzz_support::TypeCharacter(in);
        typed = true;
        break;
      case 2:
        typed = fuzz_support::PressOneOf(in, kKeys);
        break;
      case 3:
        win::InjectMouseMove({shown.left + in.Small() * 8, shown.top + in.Byte() % 160});
        break;
      case 4:
        win::InjectMouseMove({shown.left + 10 + in.Small() * 4, shown.top + in.Byte() % 160});
        win::InjectMouseButton((in.Byte() & 1) ? win::MouseButton::Right : win::MouseButton::Left, true);
        Pump(dialog);
        win::InjectMouseButton(win::MouseButton::Left, false);
        win::InjectMouseButton(win::MouseButton::Right, false);
        break;
      case 5:
        AdvanceTestClock(in.Byte() * 4u);
        break;
      case 6: {
        RECT r{};
        GetWindowRect(dialog, &r);
        SetWindowPos(dialog, nullptr, r.left + in.Small(), r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        break;
      }
      case 7:
        SendMessage(list.m_hWnd, WM_ACTIVATEAPP, in.Byte() & 1, 0);
        break;
      }
      Pump(dialog);
      Check(control, typed && TextOf(control) != before);
    }
    win::InjectMouseButton(win::MouseButton::Left, false);
    win::InjectMouseButton(win::MouseButton::Right, false);
    Pump(dialog);
  }
  parent.DestroyWindow();
  Pump(nullptr);
  return 0;
}
