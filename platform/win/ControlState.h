// Per-window state of the layer's own controls. A window's procedure runs
// only on the thread that made it, so each thread keeps the states of its
// own controls. The procedure holds a reference while it works, so a state
// outlives a window destroyed inside one of its own notifications.
#pragma once

#include "platform/win/Controls.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/WindowManager.h"

#include <memory>
#include <unordered_map>

namespace win {

template <typename State>
class ControlStates {
public:
  static std::shared_ptr<State> Make(HWND window)
  {
    auto state = std::make_shared<State>();
    Map()[window] = state;
    return state;
  }
  // The state a message works on, held by the caller for the whole message:
  // made at WM_NCCREATE, forgotten at WM_NCDESTROY (the caller's reference
  // keeps it for that last message); null for a window without one.
  static std::shared_ptr<State> ForMessage(HWND window, UINT message)
  {
    if (message == WM_NCCREATE)
      return Make(window);
    std::shared_ptr<State> state = Find(window);
    if (message == WM_NCDESTROY)
      Forget(window);
    return state;
  }
  static void Adopt(HWND window, std::shared_ptr<State> state) { Map()[window] = std::move(state); }
  static std::shared_ptr<State> Find(HWND window)
  {
    auto& map = Map();
    auto it = map.find(window);
    return it == map.end() ? nullptr : it->second;
  }
  static void Forget(HWND window) { Map().erase(window); }

private:
  static std::unordered_map<HWND, std::shared_ptr<State>>& Map()
  {
    thread_local std::unordered_map<HWND, std::shared_ptr<State>> map;
    return map;
  }
};

// WM_COMMAND to the parent with the control's id and `code`. False when the
// control did not survive it.
inline bool NotifyParent(HWND control, WORD code)
{
  if (HWND parent = GetParent(control); parent && (GetWindowLong(control, GWL_STYLE) & WS_CHILD))
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code),
                reinterpret_cast<LPARAM>(control));
  return IsWindow(control) != FALSE;
}

} // namespace win
