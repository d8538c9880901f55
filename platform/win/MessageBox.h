// Message boxes: a modal dialog of our own layout with an icon, the text
// broken at line feeds and wrapped, and a row of buttons, centred over its
// owner (or the work area) and kept inside the work area. A box may be shown
// from any thread. Tests answer instead of a user through
// SetMessageBoxHandler.
#pragma once

#include "platform/win/UserTypes.h"

#include <functional>
#include <string>

// Buttons.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
// Icons.
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
// Which button Enter presses.
constexpr UINT MB_DEFBUTTON1 = 0x000;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// A null caption reads "Error". Answers the button's id, or 0 when the loop
// was ended by WM_QUIT (posted again).
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

struct MessageBoxRequest {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
  // The thread that asked.
  DWORD threadId;
};
using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;
// Every message box goes to `handler`, whose result is the answer, until
// another is set; an empty handler restores the default. Returns the
// previous handler.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
