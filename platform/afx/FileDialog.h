// The framework's file open and save dialogs over GetOpenFileName and
// GetSaveFileName. Tests may set a handler instead (as message boxes have),
// which is shown what the dialog would show and answers OK with one path or
// with a folder and several names, and the filter chosen; with no handler
// set, the real dialog runs.
#pragma once

#include "platform/win/Dialogs.h"
#include "platform/win/FileDialogs.h"
#include "platform/win/MessageBox.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class CWnd;

struct FileDialogRequest {
  bool open = true;
  // The window the dialog would be owned by.
  HWND owner = nullptr;
  std::string defaultExtension;
  std::string fileName;
  DWORD flags = 0;
  // "Description|patterns|...||", as given.
  std::string filter;
  // 1-based, as set up.
  DWORD filterIndex = 0;
  std::string initialFolder;
};

struct FileDialogAnswer {
  FileDialogAnswer() = default;
  FileDialogAnswer(int result, std::string path, std::vector<std::string> names = {}, DWORD filterIndex = 0)
      : result(result), path(std::move(path)), names(std::move(names)), filterIndex(filterIndex)
  {
  }

  // IDOK or IDCANCEL.
  int result = IDCANCEL;
  // One file's full path; with `names`, the folder they are in.
  std::string path;
  std::vector<std::string> names;
  // 1-based; 0 leaves the set-up's.
  DWORD filterIndex = 0;
};

using FileDialogHandler = std::function<FileDialogAnswer(const FileDialogRequest&)>;
// Every file dialog goes to `handler` until another is set; an empty one
// lets the real dialog run again. Returns the previous handler.
FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);

class CFileDialog {
public:
  CFileDialog(BOOL openFileDialog, LPCSTR defaultExtension = nullptr, LPCSTR fileName = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr, CWnd* parent = nullptr);
  virtual ~CFileDialog() = default;
  CFileDialog(const CFileDialog&) = delete;
  CFileDialog& operator=(const CFileDialog&) = delete;

  // IDOK with a choice in m_ofn's buffer, else IDCANCEL. Without a parent
  // the dialog is owned by the window the user is in: the main window's
  // last active popup.
  virtual INT_PTR DoModal();
  // The buffer's first string: the chosen file's full path, or the folder
  // of several.
  std::string GetPathName() const;
  // The folder the user ended in: the chosen file's, or the one several
  // files were chosen in; without a trailing separator (but "/").
  std::string GetFolderPath() const;

  // The caller may point lpstrFile and nMaxFile at a buffer of its own.
  OPENFILENAMEA m_ofn;

private:
  bool open_;
  CWnd* parent_;
  std::string defaultExtension_;
  std::string fileName_;
  std::string filter_;
  // The filter with its '|' turned into NULs.
  std::string filterList_;
  std::vector<char> buffer_;
  bool chosen_ = false;
};
