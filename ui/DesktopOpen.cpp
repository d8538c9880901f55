/*
 * Passes a target to the desktop and turns a failure code into a message box.
 */
#include "ui/DesktopOpen.h"

#include "platform/afx/AfxMessageBox.h"
#include "platform/afx/Strings.h"
#include "platform/afx/WinApp.h"
#include "platform/base/Shell.h"
#include "resources/ResourceIds.h"
#include "web/WebFunctions.h"

#include <cstdint>

bool OpenUrlOrTell(std::string& command, const std::string& target, bool useBrowser)
{
  std::intptr_t result = 0;
  {
    // The inner block ends the wait cursor before the box can open.
    CWaitCursor wait;
    result = OpenUrl(command, target, useBrowser);
  }
  // The ShellExecute convention: 33 is success, 2 an error code.
  if (result > 32)
    return true;
  CString format;
  format.LoadString(IDS_CANNOT_OPEN);
  CString text;
  text.Format(format.GetString(), target.c_str(), ShellFailureText(result).c_str());
  AfxMessageBox(text.GetString(), MB_ICONERROR);
  return false;
}
