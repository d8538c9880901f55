/*
 * Drains a thread's message queue on behalf of a wait.
 */
#include "platform/afx/MessagePump.h"

#include "platform/afx/Wnd.h"
#include "platform/win/Input.h"
#include "platform/win/MessageQueue.h"

bool DispatchMessagesUntil(const std::function<bool()>& over)
{
  MSG msg;
  // The peek leaves the message queued; GetMessage removes it and returns 0 for WM_QUIT.
  while (!over() && PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    if (GetMessage(&msg, nullptr, 0, 0) <= 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    if (!CWnd::WalkPreTranslateTree(&msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  return true;
}
