/*
 * Opens files and web addresses through the shell and shows a message box when that fails, whether
 * the failure is known at once or arrives later.
 */
#include "ui/toolkit/DesktopOpen.h"

#include "platform/afx/AfxMessageBox.h"
#include "platform/afx/Strings.h"
#include "platform/afx/WinApp.h"
#include "platform/base/Threads.h"
#include "platform/win/MessageQueue.h"
#include "resources/ResourceIds.h"
#include "web/WebFunctions.h"

#include <utility>

void TellCannotOpen(const std::string& target, std::intptr_t result)
{
  CString format;
  format.LoadString(IDS_CANNOT_OPEN);
  CString text;
  text.Format(format.GetString(), target.c_str(), ShellFailureText(result).c_str());
  AfxMessageBox(text.GetString(), MB_ICONERROR);
}

// The callback holds copies, since it can run after the caller has returned. It posts the message
// box to the thread that asked for the opening, whichever thread reports the failure.
ShellLateFailure TellLateCannotOpen(const std::string& target)
{
  const DWORD thread = GetCurrentThreadId();
  return [thread, target](std::intptr_t result) {
    PostThreadTask(thread, [target, result] { TellCannotOpen(target, result); });
  };
}

void OpenOrTell(const std::string& target)
{
  std::intptr_t result = 0;
  {
    // The inner scope ends the wait cursor before a message box can appear.
    CWaitCursor wait;
    result = reinterpret_cast<std::intptr_t>(ShellExecuteWatched(nullptr, "open", target.c_str(), nullptr, nullptr,
                                                                 SW_SHOWNORMAL, TellLateCannotOpen(target)));
  }
  // ShellExecute's convention: values above 32 mean success, so 32 itself is still a failure.
  if (result <= 32)
    TellCannotOpen(target, result);
}

bool OpenUrlOrTell(std::string& command, const std::string& target, bool useBrowser)
{
  std::intptr_t result = 0;
  {
    CWaitCursor wait;
    result = OpenUrl(command, target, useBrowser, TellLateCannotOpen(target));
  }
  if (result > 32)
    return true;
  TellCannotOpen(target, result);
  return false;
}
