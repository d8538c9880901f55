// Deleting files through the shell: a list of files, wildcard patterns and
// folders removed for good, or moved to the desktop's trash (the freedesktop
// layout: the user's own trash for files on the home volume, the volume's
// ".Trash-<uid>" for the others) so that the user can bring them back.
//
// Unless told not to, the operation first asks the user. The question goes
// to the confirmation handler the application framework installs (a message
// box); without one nothing can be asked, and the operation counts as
// declined.
#pragma once

#include "platform/base/WinTypes.h"

#include <functional>
#include <string>

struct HWND__;
using HWND = HWND__*;

constexpr UINT FO_MOVE = 0x0001;
constexpr UINT FO_COPY = 0x0002;
constexpr UINT FO_DELETE = 0x0003;
constexpr UINT FO_RENAME = 0x0004;

using FILEOP_FLAGS = WORD;
constexpr FILEOP_FLAGS FOF_SILENT = 0x0004;
constexpr FILEOP_FLAGS FOF_NOCONFIRMATION = 0x0010;
constexpr FILEOP_FLAGS FOF_ALLOWUNDO = 0x0040;

// The shell's answer when a named file does not exist or cannot be reached.
constexpr int DE_FILE_NOT_FOUND = 0x02;
constexpr int DE_ACCESS_DENIED = 0x05;
// A file that could go to no trash: it is left where it is.
constexpr int DE_NO_TRASH = 0x78;
constexpr int DE_INVALID_PARAMETER = 0x57;

struct SHFILEOPSTRUCTA {
  HWND hwnd;
  UINT wFunc;
  // Names, each ending in a NUL, the list ending in a second NUL.
  LPCSTR pFrom;
  LPCSTR pTo;
  FILEOP_FLAGS fFlags;
  // Set when the user declined.
  BOOL fAnyOperationsAborted;
  LPVOID hNameMappings;
  LPCSTR lpszProgressTitle;
};

// Only FO_DELETE is done here. A folder goes with everything in it; a
// symbolic link is removed itself, never followed; a pattern ("*" and "?" in
// the last part, ASCII letter case ignored) stands for the entries it
// matches, none being no failure. Everything named is checked before
// anything is touched. 0 when everything went, or when the user declined
// (fAnyOperationsAborted set); otherwise a DE_ value, the names before the
// failing one gone.
int SHFileOperationA(SHFILEOPSTRUCTA* operation);

// Creates the folder and every missing folder above it (mode 0777 less the
// umask). ERROR_SUCCESS; ERROR_ALREADY_EXISTS when the folder was there;
// ERROR_FILE_EXISTS when it or a folder above it is a file; ERROR_INVALID_NAME
// for an empty path or a name the file system refuses as too long;
// ERROR_PATH_NOT_FOUND for a relative path (there is no current folder the
// user would mean); ERROR_ACCESS_DENIED, or the nearest code, for the rest.
// The security attributes have no use here.
int SHCreateDirectoryExA(HWND owner, LPCSTR path, const void* security);

// Asks the question (the text, yes or no) on behalf of `owner`; true for yes.
using ShellConfirmationHandler = std::function<bool(HWND owner, const std::string& text)>;
// Returns the previous handler; an empty one leaves nobody to ask.
ShellConfirmationHandler SetShellConfirmationHandler(ShellConfirmationHandler handler);

// The trash folder (its "files" and "info" below it) that an entry at `path`
// would go to, created when missing, or empty when it has none.
std::string TrashFolderFor(const std::string& path);
