// Dispatches what the thread's queue holds, as a window's message loop
// would, with the windows' own key translation first.
#pragma once

#include "platform/afx/Wnd.h"

inline void PumpMessages()
{
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (CWnd::WalkPreTranslateTree(&msg))
      continue;
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}
