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

namespace message_box_scene {
inline thread_local std::function<void(HWND, int)> tAct;
inline thread_local int tTick = 0;

inline void OnTick(HWND, UINT, UINT_PTR, DWORD)
{
  HWND box = GetActiveWindow();
  char name[16] = "";
  GetClassName(box, name, sizeof name);
  if (tAct && std::string(name) == "#32770")
    tAct(box, tTick++);
}
} // namespace message_box_scene

// Shows the box over `owner`; `act` gets the box and how many times it ran.
inline int ShowBox(HWND owner, const char* text, UINT type, std::function<void(HWND, int)> act)
{
  using namespace message_box_scene;
  const MessageBoxHandler previous = SetMessageBoxHandler(nullptr);
  tAct = std::move(act);
  tTick = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, 1, OnTick);
  const int answer = MessageBox(owner, text, "Quillix", type);
  KillTimer(nullptr, timer);
  tAct = nullptr;
  SetMessageBoxHandler(previous);
  return answer;
}

// The box of look/messagebox.png.
constexpr const char* kLookBoxText = "The style has changed.\nSave it before closing?";
constexpr UINT kLookBoxType = MB_YESNOCANCEL | MB_ICONINFORMATION;

} // namespace win_test
