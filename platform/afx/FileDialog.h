// The framework's file open and save dialogs. The dialog itself comes with
// the common dialogs; until then DoModal goes to a handler that tests set
// (as message boxes do), which is shown what the dialog would show and
// answers OK with a path, or cancel. With no handler set it answers IDCANCEL.
#pragma once

#include "platform/win/Dialogs.h"
#include "platform/win/MessageBox.h"

#include <functional>
#include <string>

class CWnd;

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_ENABLESIZING = 0x00800000;

// What the dialog is set up with before DoModal.
struct OPENFILENAMEA {
  DWORD Flags = 0;
  // The folder the dialog starts in; null for the dialog's own choice.
  LPCSTR lpstrInitialDir = nullptr;
  // Added to a typed name without an extension; without its dot.
  LPCSTR lpstrDefExt = nullptr;
};

struct FileDialogRequest {
  bool open = true;
  std::string defaultExtension;
  std::string fileName;
  DWORD flags = 0;
  // "Description|patterns|...||", as given.
  std::string filter;
  std::string initialFolder;
};

struct FileDialogAnswer {
  // IDOK or IDCANCEL.
  int result = IDCANCEL;
  std::string path;
};

using FileDialogHandler = std::function<FileDialogAnswer(const FileDialogRequest&)>;
// Every file dialog goes to `handler` until another is set; an empty one
// restores the answer IDCANCEL. Returns the previous handler.
FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);

class CFileDialog {
public:
  CFileDialog(BOOL openFileDialog, LPCSTR defaultExtension = nullptr, LPCSTR fileName = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr, CWnd* parent = nullptr);
  virtual ~CFileDialog() = default;
  CFileDialog(const CFileDialog&) = delete;
  CFileDialog& operator=(const CFileDialog&) = delete;

  // IDOK with a path chosen, else IDCANCEL.
  virtual INT_PTR DoModal();
  // The chosen file's full path; empty before an OK.
  std::string GetPathName() const { return path_; }
  // The chosen file's folder, without a trailing separator.
  std::string GetFolderPath() const;

  OPENFILENAMEA m_ofn;

private:
  bool open_;
  std::string defaultExtension_;
  std::string fileName_;
  std::string filter_;
  std::string path_;
};
