/*
 * Asks the user for a file to open or save, or lets an installed handler answer instead. The
 * constructor copies the caller's texts and points m_ofn at the copies and at a buffer of its own.
 * DoModal gives the request to the handler if there is one, else to the system dialog. Either way
 * the choice ends up in that buffer in the same layout, so the path getters need only chosen_ and
 * m_ofn.
 */
#include "platform/afx/FileDialog.h"

#include "platform/afx/WinApp.h"
#include "platform/afx/Wnd.h"
#include "platform/win/FileDialogModel.h"
#include "platform/win/Input.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Room for any path the file system can name.
constexpr std::size_t kOwnBufferSize = 4096;

// Held for both replacing and copying the handler.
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

std::string FirstString(const OPENFILENAMEA& ofn)
{
  if (!ofn.lpstrFile || ofn.nMaxFile == 0)
    return {};
  // The length is bounded by the buffer, so text without a NUL is not read past its end. With
  // several files this gives only their folder.
  return std::string(ofn.lpstrFile, strnlen(ofn.lpstrFile, ofn.nMaxFile));
}

// The handler's answer laid out in the buffer as the dialog would; false
// when it does not fit.
bool WriteAnswer(const FileDialogAnswer& answer, OPENFILENAMEA& ofn)
{
  WORD extension = 0;
  // With several names the path is their folder, a single name is joined to the path, and without
  // names the path is the file itself.
  const bool written =
      answer.names.size() > 1 ? win::file_dialog::WriteSeveralFiles(answer.path, answer.names, ofn.lpstrFile,
                                                                    ofn.nMaxFile, &ofn.nFileOffset)
      : answer.names.size() == 1
          ? win::file_dialog::WriteOneFile(win::file_dialog::JoinPath(answer.path, answer.names.front()),
                                           ofn.lpstrFile, ofn.nMaxFile, &ofn.nFileOffset, &extension)
          : win::file_dialog::WriteOneFile(answer.path, ofn.lpstrFile, ofn.nMaxFile, &ofn.nFileOffset, &extension);
  ofn.nFileExtension = extension;
  // An index of 0 means the handler chose no filter, and the caller's stays.
  if (written && answer.filterIndex != 0)
    ofn.nFilterIndex = answer.filterIndex;
  return written;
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
                         CWnd* parent)
    : open_(openFileDialog != FALSE), parent_(parent), defaultExtension_(TextOrEmpty(defaultExtension)),
      fileName_(TextOrEmpty(fileName)), filter_(TextOrEmpty(filter)), filterList_(filter_),
      buffer_(kOwnBufferSize, '\0')
{
  // "Text|*.txt||" becomes "Text", "*.txt" and an empty string, each ended by a NUL. filter_ keeps
  // its bars for the handler.
  std::replace(filterList_.begin(), filterList_.end(), '|', '\0');
  // Two NULs end the list even when the text lacks its "||".
  filterList_.append(2, '\0');
  // A name is cut at 4094 of the 4096 bytes, so at least two NULs always follow it.
  std::memcpy(buffer_.data(), fileName_.data(), std::min(fileName_.size(), buffer_.size() - 2));
  m_ofn.Flags = flags;
  // These pointers lead into the object's own strings, which must not change while m_ofn is in
  // use.
  m_ofn.lpstrDefExt = defaultExtension_.empty() ? nullptr : defaultExtension_.c_str();
  m_ofn.lpstrFilter = filter_.empty() ? nullptr : filterList_.c_str();
  m_ofn.lpstrFile = buffer_.data();
  m_ofn.nMaxFile = static_cast<DWORD>(buffer_.size());
}

INT_PTR CFileDialog::DoModal()
{
  // Cleared first, so a cancelled second run does not report the earlier choice.
  chosen_ = false;
  HWND owner = parent_ ? parent_->m_hWnd : nullptr;
  if (!owner) {
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
      owner = ::GetLastActivePopup(main->m_hWnd);
  }
  m_ofn.hwndOwner = owner;

  FileDialogHandler handler;
  {
    // The handler is copied under the lock and called outside it, so it may itself open a file
    // dialog or install another handler.
    const std::lock_guard<std::mutex> hold(gHandlerLock);
    handler = CurrentHandler();
  }
  if (handler) {
    FileDialogRequest request;
    request.open = open_;
    request.owner = owner;
    request.defaultExtension = TextOrEmpty(m_ofn.lpstrDefExt);
    request.fileName = FirstString(m_ofn);
    request.flags = m_ofn.Flags;
    request.filter = filter_;
    request.filterIndex = m_ofn.nFilterIndex;
    request.initialFolder = TextOrEmpty(m_ofn.lpstrInitialDir);
    const FileDialogAnswer answer = handler(request);
    // An answer that does not fit the buffer counts as cancelled.
    if (answer.result != IDOK || answer.path.empty() || !WriteAnswer(answer, m_ofn))
      return IDCANCEL;
    chosen_ = true;
    return IDOK;
  }
  const BOOL chosen = open_ ? ::GetOpenFileName(&m_ofn) : ::GetSaveFileName(&m_ofn);
  chosen_ = chosen != FALSE;
  return chosen_ ? IDOK : IDCANCEL;
}

std::string CFileDialog::GetPathName() const
{
  return chosen_ ? FirstString(m_ofn) : std::string();
}

std::string CFileDialog::GetFolderPath() const
{
  if (!chosen_)
    return {};
  // For files in "/tmp" the first string has length 4 and the first name starts at offset 5, past
  // its end, so it is the folder. For "/tmp/a.txt" the offset is 5 and the length 10, so the
  // folder is cut from the path.
  const std::string first = FirstString(m_ofn);
  // Several files: the first string is their folder.
  if (m_ofn.nFileOffset > first.size())
    return first;
  return win::file_dialog::ParentFolder(first);
}
