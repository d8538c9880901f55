/*
 * Turns a failed save into one error box: an errno becomes words first, then path and reason fill
 * a resource string.
 */
#include "model/CannotSaveBox.h"

#include "model/MessageText.h"
#include "platform/afx/AfxMessageBox.h"
#include "platform/afx/Strings.h"
#include "platform/base/FileUtil.h"
#include "resources/ResourceIds.h"

// The resource string must take two strings, path before reason; Format cannot check a loaded
// format against its arguments.
std::string CannotSaveText(const std::string& path, const std::string& reason)
{
  const std::string line = WithCapital(reason);
  CString format;
  format.LoadString(IDS_CANNOT_SAVE_FILE);
  CString text;
  text.Format(format.GetString(), path.c_str(), line.c_str());
  return text.GetString();
}

void TellCannotSave(const std::string& path, int error)
{
  TellCannotSave(path, DescribeFileError(error));
}

void TellCannotSave(const std::string& path, const std::string& reason)
{
  AfxMessageBox(CannotSaveText(path, reason).c_str(), MB_ICONERROR);
}
