// The folder browser: a modal dialog of the calling thread in which the user
// picks a folder from the folder tree (control 14145), with OK (1, the
// default button) and Cancel (2). Its behaviour lives in the dialog's own
// procedure, so a caller that subclasses the dialog from its callback sees
// every message first, OK's WM_COMMAND IDOK included, and may add controls
// of its own in the room the layout leaves left of OK.
//
// Without BIF_NEWDIALOGSTYLE the dialog has a fixed size, the tree on top
// and OK and Cancel under it at the right. With BIF_NEWDIALOGSTYLE and
// BIF_EDITBOX it can be resized and shows the selected folder's path in an
// edit box, where the user may type a path (absolute, relative to the
// selection, or starting with "~") that need not exist yet.
#pragma once

#include "platform/gdi/Icons.h"
#include "platform/win/Messages.h"
#include "platform/win/UserTypes.h"

#include <string>

using HRESULT = LONG;
constexpr HRESULT S_OK = 0;

constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
constexpr UINT BIF_EDITBOX = 0x0010;
constexpr UINT BIF_NEWDIALOGSTYLE = 0x0040;

// To the callback: the dialog and its controls exist and it is not shown
// yet.
constexpr UINT BFFM_INITIALIZED = 1;
// To the dialog: select a folder, given by its path (wParam TRUE) or by an
// item list (wParam FALSE) in lParam. A folder that does not exist selects
// its nearest existing parent.
constexpr UINT BFFM_SETSELECTION = WM_USER + 102;
constexpr UINT BFFM_SETSELECTIONA = BFFM_SETSELECTION;

// The ids of the dialog's controls.
constexpr int kFolderTreeId = 14145;

// A chosen folder, answered by SHBrowseForFolder; freed through the shell's
// allocator.
struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;

using BFFCALLBACK = int (*)(HWND dialog, UINT message, LPARAM lParam, LPARAM data);

struct BROWSEINFO {
  HWND hwndOwner = nullptr;
  // Only null (the whole tree) is offered.
  PCIDLIST_ABSOLUTE pidlRoot = nullptr;
  // MAX_PATH bytes; receives the chosen folder's name.
  LPSTR pszDisplayName = nullptr;
  // The text above the tree.
  LPCSTR lpszTitle = nullptr;
  UINT ulFlags = 0;
  BFFCALLBACK lpfn = nullptr;
  LPARAM lParam = 0;
  int iImage = 0;
};
using BROWSEINFOA = BROWSEINFO;
using LPBROWSEINFO = BROWSEINFO*;

// Runs the dialog over `info->hwndOwner` (its top-level window and the top
// of its owner chain disabled meanwhile). The chosen folder, or null for
// Cancel, Esc, the close box or a WM_QUIT (posted again).
PIDLIST_ABSOLUTE SHBrowseForFolder(LPBROWSEINFO info);
inline PIDLIST_ABSOLUTE SHBrowseForFolderA(LPBROWSEINFO info)
{
  return SHBrowseForFolder(info);
}

// The folder's path into a buffer of MAX_PATH bytes; FALSE (and an empty
// buffer) for a null item list or a path that does not fit.
BOOL SHGetPathFromIDList(PCIDLIST_ABSOLUTE list, LPSTR path);
inline BOOL SHGetPathFromIDListA(PCIDLIST_ABSOLUTE list, LPSTR path)
{
  return SHGetPathFromIDList(list, path);
}

// The shell's allocator, as far as item lists need it: Free takes only what
// the shell handed out (or null).
struct IMalloc {
  virtual void Free(void* block) = 0;
  virtual ULONG Release() = 0;

protected:
  ~IMalloc() = default;
};
using LPMALLOC = IMalloc*;
HRESULT SHGetMalloc(LPMALLOC* allocator);

namespace win {

// For tests of the browser's callers: the next folder browser this thread
// shows selects `path` in its tree once it is up (in the edit mode a path
// that does not exist is typed into the edit box instead), then is answered
// by a click of the mouse on OK or on Cancel. The callback and any subclass
// run as in use.
void AnswerNextFolderBrowser(std::string path, bool ok);

} // namespace win
