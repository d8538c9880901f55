/*
 * Registers the control classes once per process and settles the colours a control paints with.
 * ControlColour loads the DC with defaults, sends the colour message to the parent, and returns
 * either the parent's brush or the default one.
 */
#include "platform/win/Controls.h"

#include "platform/gdi/DcState.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/WindowManager.h"

#include <mutex>

namespace win {

void RegisterEditClass();
void RegisterButtonClasses();
void RegisterDialogClass();
void RegisterListBoxClass();
void RegisterScrollBarClass();
void RegisterComboBoxClass();
void RegisterProgressClass();
void RegisterTrackbarClass();
void RegisterUpDownClass();
void RegisterTooltipClass();
void RegisterTabControlClass();

void RegisterControlClasses()
{
  static std::once_flag once;
  // A second thread arriving during registration waits here until it is complete, so no caller
  // returns with only some classes registered.
  std::call_once(once, [] {
    RegisterEditClass();
    RegisterButtonClasses();
    RegisterDialogClass();
    RegisterListBoxClass();
    RegisterScrollBarClass();
    RegisterComboBoxClass();
    RegisterProgressClass();
    RegisterTrackbarClass();
    RegisterUpDownClass();
    RegisterTooltipClass();
    RegisterTabControlClass();
  });
}

HBRUSH DefaultControlColour(UINT message, HDC dc)
{
  // Edits and list boxes take the window colours; every other message gets the button face. A null
  // DC still yields the brush.
  const bool window = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
  const int background = window ? COLOR_WINDOW : COLOR_BTNFACE;
  if (dc) {
    SetTextColor(dc, GetSysColor(window ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(background));
    SetBkMode(dc, OPAQUE);
  }
  return GetSysColorBrush(background);
}

HBRUSH ControlColour(HWND control, UINT message, HDC dc)
{
  // Defaults are set before the parent is asked, so a handler that changes only the text colour
  // keeps the default background colour.
  HBRUSH brush = DefaultControlColour(message, dc);
  HWND parent = GetParent(control);
  if (!parent)
    return brush;
  auto answer = reinterpret_cast<HBRUSH>(
      SendMessage(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
  // The handler may have changed the DC's colours before answering 0; the
  // control's own colours hold then.
  return answer ? answer : DefaultControlColour(message, dc);
}

} // namespace win
