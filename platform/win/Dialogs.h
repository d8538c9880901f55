// The dialog manager: dialogs made from compiled templates, modal and
// modeless, keyboard navigation between their controls, and the default
// button. The dialog window is of class "#32770", whose procedure is
// DefDlgProc; the program's dialog procedure sees each message first.
#pragma once

#include "platform/base/ResourceModule.h"
#include "platform/win/UserTypes.h"

#include <cstdint>

using INT_PTR = std::intptr_t;
// A dialog procedure answers TRUE for a message it handled, and that answer
// is what the message returns; FALSE lets DefDlgProc do the rest.
using DLGPROC = INT_PTR (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT DM_GETDEFID = 0x0400;
constexpr UINT DM_SETDEFID = 0x0401;
constexpr WORD DC_HASDEFID = 0x534B;
// The button of a dialog that its own keys press.
constexpr UINT BM_CLICK = 0x00F5;

// The dialog's controls are made in template order, which is their z-order
// and tab order; a control of an unknown class fails the whole dialog. The
// template's font goes to the dialog and every control with WM_SETFONT.
// WM_INITDIALOG carries the first tab stop in wParam (an answer of TRUE
// gives it the focus) and `param` in lParam; a WS_VISIBLE template is shown
// after it. Null on failure.
HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure, LPARAM param);
HWND CreateDialogIndirectParam(HINSTANCE instance, const DialogTemplate* dialogTemplate, HWND owner,
                               DLGPROC procedure, LPARAM param);
// Runs the dialog in a loop of its own with its owner's top-level window
// disabled, until EndDialog; then enables and activates the owner, destroys
// the dialog and returns the result. -1 when the dialog cannot be made, and
// when the loop takes WM_QUIT (which it posts again).
INT_PTR DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure, LPARAM param);
INT_PTR DialogBoxIndirectParam(HINSTANCE instance, const DialogTemplate* dialogTemplate, HWND owner,
                               DLGPROC procedure, LPARAM param);
// Records the result and hides the dialog; a modal loop ends with it.
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Handles the message when it is keyboard navigation for the dialog (Tab,
// arrows, Enter, Esc, mnemonics), dispatches it when it is another message
// for the dialog or its controls, and answers TRUE for both; FALSE for
// messages of other windows.
BOOL IsDialogMessage(HWND dialog, MSG* msg);
// The next (or previous) visible, enabled WS_TABSTOP control, entering
// WS_EX_CONTROLPARENT children and a radio group at its checked button; the
// first one for a null `control`.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
// The next (or previous) visible, enabled control of `control`'s group.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemText(HWND dialog, int id, LPSTR buffer, int capacity);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks `check` and clears the other buttons from `first` to `last`.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
// Dialog units of the dialog's font to pixels.
BOOL MapDialogRect(HWND dialog, RECT* rect);

namespace win {

// For a framework that runs its own loop over a modeless dialog: whether
// EndDialog was called, and with what.
bool DialogEnded(HWND dialog, INT_PTR* result);

// The template a resource name gives: an integer resource or "#<number>";
// null for anything else.
const DialogTemplate* TemplateNamed(LPCSTR name);

// Push buttons tell the dialog manager where the focus went, so that the
// default look follows it (Button.cpp).
void PushButtonFocusChanged(HWND button, bool gained, HWND other);

} // namespace win
