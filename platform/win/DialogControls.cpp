/*
 * Makes child controls that get the shared stock GUI font straight after creation, and reads a
 * window's text into a string sized from the window's own length.
 */
#include "platform/win/DialogControls.h"

#include "platform/gdi/Gdi.h"
#include "platform/win/User.h"

#include <algorithm>
#include <cstdint>

namespace win {

HFONT DialogFont()
{
  return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

HWND MakeDialogControl(HWND dialog, const char* className, const char* text, DWORD style, DWORD exStyle, int id,
                       const RECT& at)
{
  HWND control = CreateWindowEx(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, at.left, at.top,
                                at.right - at.left, at.bottom - at.top, dialog,
                                reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
  SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(DialogFont()), FALSE);
  return control;
}

std::string WindowTextOf(HWND window)
{
  const int length = GetWindowTextLength(window);
  // The extra character is room for the terminator: for "abc" the buffer holds 4, GetWindowText
  // answers 3, and the resize drops the rest.
  std::string text(static_cast<std::size_t>(std::max(0, length)) + 1, '\0');
  const int got = GetWindowText(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(0, got)));
  return text;
}

} // namespace win
