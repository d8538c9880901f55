// A real message box (no handler answers it), with an action run from a
// timer inside the box's own loop: the message-box tests drive boxes so, and
// the X server test reads a box back while it shows.
#pragma once

#include "WinTestSupport.h"

#include "platform/win/Dialogs.h"

#include <functional>
#include <string>
#include <utility>

namespace win_test {

// Whether a window is a box (of the dialog class).
inline bool IsDialogBox(HWND window)
{
  char name[16] = "";
  GetClassName(window, name, sizeof name);
  return std::string(name) == "#32770";
}

// Shows the box over `owner`; `act` gets the box and how many times it ran.
inline int ShowBox(HWND owner, const char* text, UINT type, std::function<void(HWND, int)> act)
{
  const MessageBoxHandler previous = SetMessageBoxHandler(nullptr);
  const int answer =
      WithActionInLoop(IsDialogBox, std::move(act), [&] { return MessageBox(owner, text, "Quillix", type); });
  SetMessageBoxHandler(previous);
  return answer;
}

// The box of look/messagebox.png.
constexpr const char* kLookBoxText = "The style has changed.\nSave it before closing?";
constexpr UINT kLookBoxType = MB_YESNOCANCEL | MB_ICONINFORMATION;

} // namespace win_test
