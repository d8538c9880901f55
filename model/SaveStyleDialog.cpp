#include "model/SaveStyleDialog.h"

#include "model/ApplicationModel.h"
#include "platform/afx/AfxMessageBox.h"
#include "resources/ResourceIds.h"

#include <mutex>

namespace {

std::mutex gHandlerLock;

SaveStyleDialog::Handler& CurrentHandler()
{
  static SaveStyleDialog::Handler handler;
  return handler;
}

std::string Trimmed(const std::string& text)
{
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool EndsWith(const std::string& text, const std::string& end)
{
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

SaveStyleDialog::Handler SaveStyleDialog::SetHandler(Handler handler)
{
  const std::lock_guard<std::mutex> hold(gHandlerLock);
  Handler previous = std::move(CurrentHandler());
  CurrentHandler() = std::move(handler);
  return previous;
}

SaveStyleDialog::SaveStyleDialog(CWnd* parent) : CDialog(IDD_SAVE_STYLE, parent) {}

INT_PTR SaveStyleDialog::DoModal()
{
  Handler handler;
  {
    const std::lock_guard<std::mutex> hold(gHandlerLock);
    handler = CurrentHandler();
  }
  return handler ? handler(*this) : CDialog::DoModal();
}

void SaveStyleDialog::OnOK()
{
  CString text;
  if (CWnd* edit = GetDlgItem(IDC_STYLE_NAME))
    edit->GetWindowText(text);
  if (OnOK(text.str()))
    EndDialog(IDOK);
}

bool SaveStyleDialog::OnOK(const std::string& text)
{
  std::string chosen = Trimmed(text);
  // The name becomes one file name in the Styles folder. A "/" would write
  // elsewhere; a backslash is a letter like any other here, as in the names
  // of the styles read from the folder. Nothing at all, or only "." or "..",
  // names no style and would make a hidden file.
  const std::string stem = EndsWith(chosen, ".qxst") ? chosen.substr(0, chosen.size() - 5) : chosen;
  if (stem.empty() || stem == "." || stem == "..") {
    AfxMessageBox(IDS_STYLE_NAME_EMPTY, MB_ICONWARNING);
    return false;
  }
  if (chosen.find('/') != std::string::npos) {
    AfxMessageBox(IDS_STYLE_NAME_SEPARATOR, MB_ICONWARNING);
    return false;
  }
  if (!EndsWith(chosen, ".qxst"))
    chosen += ".qxst";
  if (ApplicationModel::FileExists(ApplicationModel::GetStylesFolder() + chosen) &&
      AfxMessageBox(IDS_FILE_EXISTS, MB_YESNO | MB_ICONQUESTION) != IDYES)
    return false;
  name = chosen;
  return true;
}
