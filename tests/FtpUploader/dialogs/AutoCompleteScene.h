// The open auto-complete list under a combo box of a modeless dialog: thirteen
// stored servers, "ftp." typed (twelve matches, more than the eight rows) and
// the third match chosen with the Down key. Played headless for the look
// picture and on the X server for its twin, where the list shows as the
// override-redirect window it is.
#pragma once

#include "FtpUploader/dialogs/AutoCompleteEdit.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "platform/win/WindowTree.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

namespace autocomplete_scene {

constexpr int kComboId = 102;

inline const DialogItemTemplate kItems[] = {
    {"Static", "&Server:", -1, WS_CHILD | WS_VISIBLE, 0, 7, 9, 40, 8},
    {"ComboBox", "", kComboId, WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL, 0, 50,
     7, 123, 80},
    {"Button", "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 69, 69, 50, 14},
    {"Button", "Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 123, 69, 50, 14},
};
inline const DialogTemplate kDialog{0,
                                    WS_POPUP | WS_CAPTION | DS_SETFONT,
                                    0,
                                    0,
                                    0,
                                    180,
                                    90,
                                    "Servers",
                                    8,
                                    FW_NORMAL,
                                    0,
                                    0,
                                    "MS Shell Dlg",
                                    kItems,
                                    std::size(kItems)};

inline void PumpDialog(HWND dialog)
{
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (CWnd::WalkPreTranslateTree(&msg))
      continue;
    if (!IsWindow(dialog) || !IsDialogMessage(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
}

inline INT_PTR QuietProc(HWND, UINT, WPARAM, LPARAM)
{
  return FALSE;
}

class OpenListScene {
public:
  // Shows the dialog at `at` and plays the typing; false when a step failed.
  bool Play(POINT at)
  {
    dialog_ = CreateDialogIndirectParam(nullptr, &kDialog, nullptr, QuietProc, 0);
    if (!dialog_ || !parent_.SubclassWindow(dialog_))
      return false;
    SetWindowPos(dialog_, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(dialog_, SW_SHOW);
    PumpDialog(dialog_);
    if (!control_.SubclassDlgItem(kComboId, &parent_))
      return false;
    control_.Init();
    control_.SetMode(kAcListMode);
    for (int i = 0; i < 12; ++i)
      control_.AddSearchString("ftp.server" + std::to_string(i + 1) + ".example.org");
    control_.AddSearchString("other.example.org");
    SetFocus(control_.EditWindow());
    PumpDialog(dialog_);
    for (char c : std::string_view("ftp.")) {
      const WORD key = c == '.' ? WORD{0xBE} : static_cast<WORD>(c - 'a' + 'A');
      win::InjectKey(key, true, std::string_view(&c, 1));
      win::InjectKey(key, false);
      PumpDialog(dialog_);
    }
    for (int i = 0; i < 3; ++i) {
      win::InjectKey(VK_DOWN, true);
      win::InjectKey(VK_DOWN, false);
      PumpDialog(dialog_);
    }
    UpdateWindow(control_.List().m_hWnd);
    PumpDialog(dialog_);
    return control_.List().IsWindowVisible() != FALSE;
  }
  ~OpenListScene()
  {
    if (dialog_ && IsWindow(dialog_))
      parent_.DestroyWindow();
    PumpDialog(nullptr);
  }

  HWND Dialog() const { return dialog_; }
  AutoCompleteEdit& Control() { return control_; }
  AutoCompleteList& List() { return control_.List(); }
  // The dialog and the list below it, with a margin.
  RECT Area() const
  {
    RECT dialog{};
    RECT list{};
    GetWindowRect(dialog_, &dialog);
    GetWindowRect(control_.List().m_hWnd, &list);
    return RECT{std::min(dialog.left, list.left) - 4, std::min(dialog.top, list.top) - 4,
                std::max(dialog.right, list.right) + 4, std::max(dialog.bottom, list.bottom) + 4};
  }

private:
  HWND dialog_ = nullptr;
  CWnd parent_;
  AutoCompleteEdit control_;
};

} // namespace autocomplete_scene
