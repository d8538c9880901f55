#include "platform/afx/FileDialog.h"

#include <mutex>

namespace {

std::mutex gHandlerLock;

FileDialogHandler& CurrentHandler()
{
  static FileDialogHandler handler;
  return handler;
}

std::string TextOrEmpty(LPCSTR text)
{
  return text ? std::string(text) : std::string();
}

} // namespace

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler)
{
  const std::lock_guard<std::mutex> hold(gHandlerLock);
  FileDialogHandler previous = std::move(CurrentHandler());
  CurrentHandler() = std::move(handler);
  return previous;
}

CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defaultExtension, LPCSTR fileName, DWORD flags, LPCSTR filter,
                         CWnd*)
    : open_(openFileDialog != FALSE), defaultExtension_(TextOrEmpty(defaultExtension)),
      fileName_(TextOrEmpty(fileName)), filter_(TextOrEmpty(filter))
{
  m_ofn.Flags = flags;
  m_ofn.lpstrDefExt = defaultExtension_.empty() ? nullptr : defaultExtension_.c_str();
}

INT_PTR CFileDialog::DoModal()
{
  FileDialogHandler handler;
  {
    const std::lock_guard<std::mutex> hold(gHandlerLock);
    handler = CurrentHandler();
  }
  path_.clear();
  if (!handler)
    return IDCANCEL;
  FileDialogRequest request;
  request.open = open_;
  request.defaultExtension = TextOrEmpty(m_ofn.lpstrDefExt);
  request.fileName = fileName_;
  request.flags = m_ofn.Flags;
  request.filter = filter_;
  request.initialFolder = TextOrEmpty(m_ofn.lpstrInitialDir);
  const FileDialogAnswer answer = handler(request);
  if (answer.result != IDOK || answer.path.empty())
    return IDCANCEL;
  path_ = answer.path;
  return IDOK;
}

std::string CFileDialog::GetFolderPath() const
{
  const std::size_t cut = path_.find_last_of('/');
  if (cut == std::string::npos)
    return {};
  return cut == 0 ? "/" : path_.substr(0, cut);
}
