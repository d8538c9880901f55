// The file open and save dialogs: a folder's subfolders and its files of the
// chosen type, a name box, the type list, and OK or Cancel, run in the
// window layer's own modal loop over their owner.
//
// The process's current folder is never changed: the loader and job threads
// resolve paths against it while the dialog is open. The folder the user
// ended in is the chosen file's folder (or the first string of a multiple
// selection), which callers remember themselves.
#pragma once

#include "platform/win/UserTypes.h"

constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_ENABLESIZING = 0x00800000;

struct OPENFILENAMEA {
  DWORD lStructSize = sizeof(OPENFILENAMEA);
  // Disabled while the dialog runs; a child stands for its top-level window.
  HWND hwndOwner = nullptr;
  // Description and pattern pairs, each ending in a NUL, the list in a second
  // NUL. Patterns are ";"-lists; "*.*" matches every file.
  LPCSTR lpstrFilter = nullptr;
  // 1-based, in and out; 0 or out of range starts at the first.
  DWORD nFilterIndex = 0;
  // In: a suggested name or path (or an empty string). Out: the full path
  // followed by an empty string, or for several files the folder, each name
  // and an empty string. Nothing is ever written past nMaxFile bytes.
  LPSTR lpstrFile = nullptr;
  DWORD nMaxFile = 0;
  // Where the dialog starts when it names a folder.
  LPCSTR lpstrInitialDir = nullptr;
  DWORD Flags = 0;
  // Out: where the (first) file name starts; where the extension starts
  // after its dot, or 0.
  WORD nFileOffset = 0;
  WORD nFileExtension = 0;
  // Given to a typed save name without an extension when the chosen filter
  // names none; without its dot.
  LPCSTR lpstrDefExt = nullptr;
};
using OPENFILENAME = OPENFILENAMEA;

// TRUE with the result in the buffer; FALSE for Cancel, Esc, the close box, a
// WM_QUIT (posted again) or a structure the dialog cannot work with (no
// buffer).
BOOL GetOpenFileName(OPENFILENAMEA* ofn);
BOOL GetSaveFileName(OPENFILENAMEA* ofn);

// Control ids of the dialogs, for tests that drive them.
namespace win::file_dialog {
constexpr int kFolderEdit = 1152;
constexpr int kUpButton = 1153;
constexpr int kHomeButton = 1154;
constexpr int kFileList = 1120;
constexpr int kNameEdit = 1148;
constexpr int kTypeCombo = 1136;
} // namespace win::file_dialog
