// The folder selection dialog with a folder preselected. Mode 2 adds a
// "Recursive" check box that opens in the state of `recursive` and is read
// back into it when the user presses OK; mode 4 is the resizable dialog with
// an edit box in which a folder may be typed, even one that does not exist
// yet; any other mode is the plain dialog.
//
// The object subclasses the dialog while it is open and holds no window
// afterwards, so it may go as soon as Browse returns.
#pragma once

#include "platform/afx/Wnd.h"

#include <string>

class FolderBrowser : public CWnd {
public:
  // The check box of mode 2.
  static constexpr int kRecursiveCheckBox = 1911;

  FolderBrowser() = default;

  // True when the user chose a folder that has a path; `folder` (the
  // preselection) then holds that path. Otherwise `folder` and `recursive`
  // stay as they were.
  bool Browse(CWnd* owner, std::string& folder, const std::string& title, int mode);

  // Set by the caller before browsing in mode 2, read afterwards.
  bool recursive = false;

  static const MessageMap& ClassMessageMap();
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

private:
  static int Callback(HWND dialog, UINT message, LPARAM lParam, LPARAM data);
  void AddRecursiveCheckbox();
  void OnOK();

  std::string m_initialFolder;
  int m_mode = 0;
};
