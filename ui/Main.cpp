// The program's entry. No argument is read.
#include "platform/afx/WinApp.h"
#include "platform/base/Threads.h"
#include "platform/win/MessageQueue.h"
#include "platform/x11/Presenter.h"
#include "resources/ProgramResources.h"
#include "ui/EndingSignals.h"
#include "ui/QuillixApp.h"

// The program's one application object.
CQuillixApp theApp;

int main()
{
  // Before any thread exists, so that every thread inherits the mask and the
  // signals reach only the thread that takes them.
  BlockEndingSignals();
  // The UI thread's queue, for the signal thread's WM_QUIT.
  MSG msg;
  PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
  int status = 1;
  {
    EndingSignals signals(GetCurrentThreadId());
    // Without a display nothing is read or written: no settings, no list.
    if (!x11::StartPresenter())
      return 1;
    RegisterProgramResources();
    status = AfxWinMain();
    x11::StopPresenter();
  }
  return status;
}
