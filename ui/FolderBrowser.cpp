/*
 * Runs the shell's folder dialog and works inside it through the dialog's callback. Browse hands
 * over its own object as callback data; once the dialog is initialised, Callback subclasses it,
 * adds the check box if the mode asks for one and selects the starting folder. The subclassing
 * routes the OK command to OnOK.
 */
#include "ui/FolderBrowser.h"

#include "platform/win/FolderBrowser.h"

#include <cstdint>

const MessageMap& FolderBrowser::ClassMessageMap()
{
  static const MessageMap map{
      &CWnd::ClassMessageMap(),
      {CommandEntry(IDOK, &FolderBrowser::OnOK)},
  };
  return map;
}

bool FolderBrowser::Browse(CWnd* owner, std::string& folder, const std::string& title, int mode)
{
  char name[MAX_PATH] = "";
  BROWSEINFO info;
  info.hwndOwner = owner ? owner->GetSafeHwnd() : nullptr;
  info.pidlRoot = nullptr;
  info.pszDisplayName = name;
  info.lpszTitle = title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | (mode == 4 ? BIF_NEWDIALOGSTYLE | BIF_EDITBOX : 0);
  info.lpfn = &FolderBrowser::Callback;
  info.lParam = reinterpret_cast<LPARAM>(this);
  // Both are set before the dialog runs, because Callback reads them while SHBrowseForFolder has
  // not yet returned.
  m_initialFolder = folder;
  m_mode = mode;

  PIDLIST_ABSOLUTE list = SHBrowseForFolder(&info);
  if (!list)
    return false;
  char path[MAX_PATH] = "";
  const bool chosen = SHGetPathFromIDList(list, path) != FALSE;
  if (chosen)
    folder = path;
  LPMALLOC allocator = nullptr;
  if (SHGetMalloc(&allocator) == S_OK && allocator) {
    allocator->Free(list);
    allocator->Release();
  }
  return chosen;
}

int FolderBrowser::Callback(HWND dialog, UINT message, LPARAM, LPARAM data)
{
  if (message != BFFM_INITIALIZED)
    return 0;
  auto* self = reinterpret_cast<FolderBrowser*>(data);
  // Comes first: AddRecursiveCheckbox finds its neighbours through m_hWnd.
  self->SubclassWindow(dialog);
  if (self->m_mode == 2)
    self->AddRecursiveCheckbox();
  ::SendMessage(dialog, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(self->m_initialFolder.c_str()));
  return 0;
}

void FolderBrowser::AddRecursiveCheckbox()
{
  HWND treeWindow = ::GetDlgItem(m_hWnd, kFolderTreeId);
  HWND okWindow = ::GetDlgItem(m_hWnd, IDOK);
  if (!treeWindow || !okWindow)
    return;
  RECT tree{};
  RECT ok{};
  ::GetWindowRect(treeWindow, &tree);
  ::GetWindowRect(okWindow, &ok);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&tree), 2);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&ok), 2);
  // The box fills OK's row up to OK: with the tree at x 10 and OK at x 200 it is 190 wide.
  HWND box =
      ::CreateWindowEx(0, "Button", "Recursive", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, tree.left, ok.top,
                       ok.left - tree.left, ok.bottom - ok.top, m_hWnd,
                       reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kRecursiveCheckBox)), nullptr, nullptr);
  if (!box)
    return;
  ::SendMessage(box, WM_SETFONT, ::SendMessage(treeWindow, WM_GETFONT, 0, 0), FALSE);
  ::CheckDlgButton(m_hWnd, kRecursiveCheckBox, recursive ? BST_CHECKED : BST_UNCHECKED);
}

void FolderBrowser::OnOK()
{
  // Read before Default, which lets the dialog close and takes the box with it.
  if (m_mode == 2)
    recursive = ::IsDlgButtonChecked(m_hWnd, kRecursiveCheckBox) == BST_CHECKED;
  Default();
}
