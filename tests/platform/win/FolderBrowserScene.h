// The folder browser with a callback that runs a test's set-up at
// BFFM_INITIALIZED and a subclass of the dialog that records what reaches it
// first and runs a test's actions once the dialog shows; and the folders and
// state of the look pictures.
#pragma once

#include "WinTestSupport.h"

#include "platform/win/Dialogs.h"
#include "platform/win/FolderBrowser.h"
#include "platform/win/FolderTree.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace win_test {

namespace folder_scene {

constexpr UINT kAct = 0x8000 + 5; // in the application's own range
constexpr int kRecursiveId = 1911;

struct OkSeen {
  bool dialogShown;
  bool checked;
  std::string selected;
};

inline thread_local std::function<void(HWND)> tInit;
inline thread_local std::function<void(HWND)> tAct;
inline thread_local int tInitCalls = 0;
// How often the test's actions ran in a shown dialog.
inline thread_local int tActs = 0;
inline thread_local bool tShownAtInit = true;
inline thread_local WNDPROC tSuper = nullptr;
inline thread_local std::vector<OkSeen> tOks;
inline thread_local LPARAM tData = 0;

inline std::string TreeSelection(HWND dialog)
{
  std::string path;
  SendDlgItemMessage(dialog, kFolderTreeId, FTM_GETPATH, 0, reinterpret_cast<LPARAM>(&path));
  return path;
}

inline LRESULT Subclass(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == kAct) {
    ++tActs;
    if (tAct)
      tAct(dialog);
    return 0;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK)
    tOks.push_back({IsWindowVisible(dialog) != FALSE, IsDlgButtonChecked(dialog, kRecursiveId) == BST_CHECKED,
                    TreeSelection(dialog)});
  return CallWindowProc(tSuper, dialog, message, wParam, lParam);
}

inline int Callback(HWND dialog, UINT message, LPARAM, LPARAM data)
{
  if (message != BFFM_INITIALIZED)
    return 0;
  ++tInitCalls;
  tData = data;
  tShownAtInit = IsWindowVisible(dialog) != FALSE;
  tSuper = reinterpret_cast<WNDPROC>(SetWindowLongPtr(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Subclass)));
  if (tInit)
    tInit(dialog);
  PostMessage(dialog, kAct, 0, 0);
  return 0;
}

struct Result {
  bool chosen = false;
  std::string path;
  std::string name;
};

inline Result Browse(HWND owner, UINT flags, std::function<void(HWND)> init, std::function<void(HWND)> act)
{
  tInit = std::move(init);
  tAct = std::move(act);
  tInitCalls = 0;
  tActs = 0;
  tOks.clear();
  char name[MAX_PATH] = "untouched";
  BROWSEINFO info;
  info.hwndOwner = owner;
  info.pszDisplayName = name;
  info.lpszTitle = "Add Images";
  info.ulFlags = flags;
  info.lpfn = Callback;
  info.lParam = 42;
  PIDLIST_ABSOLUTE list = SHBrowseForFolder(&info);
  Result result;
  result.name = name;
  char path[MAX_PATH] = "x";
  result.chosen = SHGetPathFromIDList(list, path) != FALSE;
  result.path = path;
  LPMALLOC allocator = nullptr;
  if (SHGetMalloc(&allocator) == S_OK) {
    allocator->Free(list);
    allocator->Release();
  }
  tInit = nullptr;
  tAct = nullptr;
  return result;
}

inline void SetSelection(HWND dialog, const std::string& path)
{
  SendMessage(dialog, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(path.c_str()));
}

inline RECT ChildRect(HWND dialog, int id)
{
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, id), &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

inline void ClickAt(HWND dialog, int id)
{
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, id), &r);
  win::InjectMouseMove({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  win::InjectMouseButton(win::MouseButton::Left, true);
  win::InjectMouseButton(win::MouseButton::Left, false);
}

// A "Recursive" check box where callers put theirs: from the tree's left
// edge to OK, at OK's height, in the tree's font.
inline void AddRecursiveCheckBox(HWND dialog, bool checked)
{
  const RECT tree = ChildRect(dialog, kFolderTreeId);
  const RECT ok = ChildRect(dialog, IDOK);
  HWND check = CreateWindowEx(0, "Button", "Recursive", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, tree.left, ok.top,
                              ok.left - tree.left, ok.bottom - ok.top, dialog,
                              reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kRecursiveId)), nullptr, nullptr);
  SendMessage(check, WM_SETFONT, SendDlgItemMessage(dialog, kFolderTreeId, WM_GETFONT, 0, 0), FALSE);
  CheckDlgButton(dialog, kRecursiveId, checked ? BST_CHECKED : BST_UNCHECKED);
}

inline void Key(WORD key)
{
  win::InjectKey(key, true);
  win::InjectKey(key, false);
}

// Answers the message boxes the dialog shows, recording their texts.
class Boxes {
public:
  explicit Boxes(std::function<void(const MessageBoxRequest&)> then)
      : previous_(SetMessageBoxHandler([this, then](const MessageBoxRequest& request) {
          texts.push_back(request.text);
          if (then)
            then(request);
          return IDOK;
        }))
  {
  }
  ~Boxes() { SetMessageBoxHandler(previous_); }
  std::vector<std::string> texts;

private:
  MessageBoxHandler previous_;
};

} // namespace folder_scene

// A home of its own for the look pictures, with a few folders in it.
class LookHome {
public:
  LookHome()
  {
    char pattern[] = "/tmp/qx-look-XXXXXX";
    if (::mkdtemp(pattern))
      root = pattern;
    if (const char* home = std::getenv("HOME"))
      oldHome_ = home;
    ::setenv("HOME", root.c_str(), 1);
    for (const char* folder : {"Documents", "Music", "Photos/2023", "Photos/2024/Party", "Photos/Holidays", "Videos"})
      std::filesystem::create_directories(root + "/" + folder);
  }
  ~LookHome()
  {
    if (oldHome_)
      ::setenv("HOME", oldHome_->c_str(), 1);
    else
      ::unsetenv("HOME");
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  LookHome(const LookHome&) = delete;
  LookHome& operator=(const LookHome&) = delete;

  std::string root;

private:
  std::optional<std::string> oldHome_;
};

// The browser of look/folder-browser.png (mode 2 with a checked "Recursive"
// box) or look/folder-browser-edit.png (mode 4), "Photos/2024" selected;
// `look` gets it once it shows, then it is cancelled.
inline void ShowLookFolderBrowser(bool editMode, const std::function<void(HWND)>& look)
{
  LookHome home;
  const UINT flags = BIF_RETURNONLYFSDIRS | (editMode ? BIF_NEWDIALOGSTYLE | BIF_EDITBOX : 0);
  folder_scene::Browse(
      nullptr, flags,
      [&](HWND dialog) {
        if (!editMode)
          folder_scene::AddRecursiveCheckBox(dialog, true);
        folder_scene::SetSelection(dialog, home.root + "/Photos/2024");
      },
      [&](HWND dialog) {
        look(dialog);
        SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
      });
}

} // namespace win_test
