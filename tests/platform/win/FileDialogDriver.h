// Drives the real file dialogs as a user would: a timer inside the dialog's
// own loop runs a script step by step, which clicks rows, types names and
// presses keys through the injected input. The dialog handles each step's
// input before the next step runs. Tests of the dialogs' callers use it too,
// so the dialog they open is the one a user sees.
#pragma once

#include "WinTestSupport.h"

#include "platform/win/Dialogs.h"
#include "platform/win/FileDialogs.h"
#include "platform/win/Input.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace win_test {

namespace file_dialog_driver {
inline thread_local std::function<void(HWND, int)> tScript;
inline thread_local int tStep = 0;

inline bool IsFileDialog(HWND window)
{
  char name[16] = "";
  GetClassName(window, name, sizeof name);
  return std::string(name) == "#32770" && GetDlgItem(window, win::file_dialog::kFileList);
}

inline void OnTick(HWND, UINT, UINT_PTR, DWORD)
{
  HWND dialog = GetActiveWindow();
  if (!tScript || !IsFileDialog(dialog))
    return;
  // A script that lost its way (a row it wanted was not there) must not
  // leave the dialog open for ever.
  if (tStep > 200) {
    ADD_FAILURE() << "the file dialog did not end";
    EndDialog(dialog, IDCANCEL);
    return;
  }
  tScript(dialog, tStep++);
}
} // namespace file_dialog_driver

// Runs `open`, which shows a file dialog, with `script` called with the
// dialog and the step number until the dialog ends. Message boxes the dialog
// shows go to the test's message box handler, never to the script.
template <typename Open>
auto DriveFileDialog(Open&& open, std::function<void(HWND dialog, int step)> script)
{
  using namespace file_dialog_driver;
  struct Restore {
    ~Restore()
    {
      KillTimer(nullptr, timer);
      tScript = nullptr;
    }
    UINT_PTR timer;
  };
  tScript = std::move(script);
  tStep = 0;
  const Restore restore{SetTimer(nullptr, 0, 1, OnTick)};
  return open();
}

inline HWND FileList(HWND dialog)
{
  return GetDlgItem(dialog, win::file_dialog::kFileList);
}

// The rows of the list as shown: folders end in '/'.
inline std::vector<std::string> Rows(HWND dialog)
{
  HWND list = FileList(dialog);
  std::vector<std::string> rows;
  const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    rows.push_back(text);
  }
  return rows;
}

inline int RowOf(HWND dialog, const std::string& row)
{
  const std::vector<std::string> rows = Rows(dialog);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] == row)
      return static_cast<int>(i);
  }
  return -1;
}

inline std::string DialogText(HWND dialog, int id)
{
  char text[4096] = "";
  GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

// A click (or with `twice` a double click) on a row that is in view, with
// keys held.
inline void ClickRow(HWND dialog, const std::string& row, std::initializer_list<WORD> held = {}, bool twice = false)
{
  HWND list = FileList(dialog);
  const int index = RowOf(dialog, row);
  ASSERT_GE(index, 0) << row;
  const int height = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
  const int top = static_cast<int>(SendMessage(list, LB_GETTOPINDEX, 0, 0));
  POINT point{8, (index - top) * height + height / 2};
  ClientToScreen(list, &point);
  for (WORD h : held)
    win::InjectKey(h, true);
  win::InjectMouseMove(point);
  for (int i = 0; i < (twice ? 2 : 1); ++i) {
    win::InjectMouseButton(win::MouseButton::Left, true);
    win::InjectMouseButton(win::MouseButton::Left, false);
  }
  for (WORD h : held)
    win::InjectKey(h, false);
}

inline void Key(WORD key, std::initializer_list<WORD> held = {}, std::string_view text = {})
{
  QueueKeyStroke(key, held, text);
}

// Types `text` into a control of the dialog, replacing what it held.
inline void TypeInto(HWND dialog, int id, std::string_view text)
{
  HWND control = GetDlgItem(dialog, id);
  SetFocus(control);
  SendMessage(control, EM_SETSEL, 0, -1);
  Key(VK_DELETE);
  for (char c : text) {
    const WORD key = c >= 'a' && c <= 'z' ? static_cast<WORD>(c - 'a' + 'A')
                     : (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? static_cast<WORD>(c)
                                                                           : 0;
    const std::string one(1, c);
    if (key && c >= 'A' && c <= 'Z')
      Key(key, {VK_SHIFT}, one);
    else
      Key(key, {}, one);
  }
}

// Types into the name box and presses Enter.
inline void ChooseName(HWND dialog, std::string_view text)
{
  TypeInto(dialog, win::file_dialog::kNameEdit, text);
  Key(VK_RETURN, {}, "\r");
}

} // namespace win_test
