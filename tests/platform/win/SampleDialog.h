// A dialog with one control of every kind the layer draws, made from a
// template object: the look tests render it and the dialog benchmark paints
// it. Its procedure fills the list and the combo boxes, draws the owner-drawn
// button and puts the focus in the selected edit.
#pragma once

#include "platform/base/ResourceModule.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Dialogs.h"
#include "platform/win/User.h"

#include <iterator>
#include <string>

namespace sample_dialog {

// Describes the dialog as constant data and gives it the code that fills and paints it. The
// template points at the item table, and the ids, running on from 300, tie the table's rows to the
// procedure, which looks controls up by them. Filling happens on WM_INITDIALOG, when the controls
// already exist; WM_DRAWITEM is passed on to the button's painter, which works from the state in
// the message alone. Nothing is kept between calls, so each dialog made from the template starts
// out the same.
enum Id : int {
  kPush = 300,
  kDefault,
  kDisabledPush,
  kOwnerDrawn,
  kCheckOff,
  kCheckOn,
  kCheckDisabled,
  kRadioFirst,
  kRadioSecond,
  kRadioThird,
  kSelectedEdit,
  kPasswordEdit,
  kReadOnlyEdit,
  kDisabledEdit,
  kMultiLineEdit,
  kList,
  kDropDown,
  kDropDownList,
  kScrollBar,
};

// The column of list and combo boxes and the scroll bar, in dialog units.
constexpr RECT kListColumn{212, 7, 322, 124};

// The order of the rows is the tab order and also sets the groups: WS_GROUP on "&First" opens the
// radio group and WS_GROUP on the "Left" text closes it, so a row put between them joins the
// group. Rows with id -1 are never looked up. A combo box's height counts its dropped list, which
// is why the first, at 70 and 80 high, reaches past the second at 88. Rows moved in the right-hand
// column may need kListColumn changed too.
inline const DialogItemTemplate kItems[] = {
    {"Button", "Buttons", -1, BS_GROUPBOX | WS_VISIBLE, 0, 7, 4, 100, 98},
    {"Button", "&Push", kPush, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 14, 16, 40, 14},
    {"Button", "&Default", kDefault, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 60, 16, 40, 14},
    {"Button", "Disa&bled", kDisabledPush, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED | WS_VISIBLE, 0, 14, 34, 40, 14},
    {"Button", "Owner", kOwnerDrawn, BS_OWNERDRAW | WS_TABSTOP | WS_VISIBLE, 0, 60, 34, 40, 14},
    {"Button", "Check &off", kCheckOff, BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0, 14, 54, 86, 10},
    {"Button", "Check o&n", kCheckOn, BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0, 14, 68, 86, 10},
    {"Button", "Check disabled", kCheckDisabled, BS_AUTOCHECKBOX | WS_TABSTOP | WS_DISABLED | WS_VISIBLE, 0, 14, 82, 86,
     10},
    {"Button", "Radio", -1, BS_GROUPBOX | WS_VISIBLE, 0, 7, 106, 100, 52},
    {"Button", "&First", kRadioFirst, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP | WS_VISIBLE, 0, 14, 118, 86, 10},
    {"Button", "&Second", kRadioSecond, BS_AUTORADIOBUTTON | WS_VISIBLE, 0, 14, 130, 86, 10},
    {"Button", "&Third", kRadioThird, BS_AUTORADIOBUTTON | WS_VISIBLE, 0, 14, 142, 86, 10},
    {"Static", "Left", -1, SS_LEFT | WS_GROUP | WS_VISIBLE, 0, 114, 7, 90, 8},
    {"Static", "Centred", -1, SS_CENTER | WS_VISIBLE, 0, 114, 17, 90, 8},
    {"Static", "Right", -1, SS_RIGHT | WS_VISIBLE, 0, 114, 27, 90, 8},
    {"Static", "A note long enough to wrap onto a second line.", -1, SS_LEFT | WS_VISIBLE, 0, 114, 38, 90, 16},
    {"Static", "", -1, SS_ETCHEDHORZ | WS_VISIBLE, 0, 114, 58, 90, 1},
    {"Static", "", -1, SS_ETCHEDFRAME | WS_VISIBLE, 0, 114, 63, 26, 14},
    {"Static", "", -1, SS_BLACKFRAME | WS_VISIBLE, 0, 146, 63, 26, 14},
    {"Static", "", -1, SS_GRAYFRAME | WS_VISIBLE, 0, 178, 63, 26, 14},
    {"Edit", "Selected text", kSelectedEdit, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 114, 82, 90, 12},
    {"Edit", "secret", kPasswordEdit, ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 114, 98,
     90, 12},
    {"Edit", "Read only", kReadOnlyEdit, ES_READONLY | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 114,
     114, 90, 12},
    {"Edit", "Disabled", kDisabledEdit, ES_AUTOHSCROLL | WS_BORDER | WS_DISABLED | WS_TABSTOP | WS_VISIBLE, 0, 114, 130,
     90, 12},
    {"Edit", "A multi-line edit wraps its words at the right edge, and its bar scrolls the lines that do not fit.",
     kMultiLineEdit, ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 114, 146, 90,
     34},
    {"ListBox", "", kList, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 212, 7, 110, 58},
    {"ComboBox", "", kDropDown, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, 0, 212, 70, 110,
     80},
    {"ComboBox", "", kDropDownList, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, 0, 212, 88, 110, 80},
    {"ScrollBar", "", kScrollBar, SBS_HORZ | WS_VISIBLE, 0, 212, 108, 110, 10},
    {"Button", "OK", IDOK, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 218, 166, 50, 14},
    {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 272, 166, 50, 14},
};

// The size leaves a margin of 7 units around the items: the right column ends at 212 + 110 = 322
// of 329, and the lowest row at 166 + 14 = 180 of 187. The units scale with the font named here.
// WS_VISIBLE is absent, so a modeless dialog stays hidden until it is shown. The count comes from
// the table, so a new row needs no change here.
inline const DialogTemplate kTemplate{900,
                                      WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                                      0,
                                      0,
                                      0,
                                      329,
                                      187,
                                      "Sample controls",
                                      8,
                                      FW_NORMAL,
                                      0,
                                      0,
                                      "MS Shell Dlg",
                                      kItems,
                                      std::size(kItems)};

// Paints the whole button on each call, whichever part of it changed, so no earlier state shows
// through. The caption is written out here and not read from the window; a new text in the item
// table must be repeated below.
inline void DrawOwnerButton(const DRAWITEMSTRUCT& item)
{
  HBRUSH fill = CreateSolidBrush((item.itemState & ODS_SELECTED) ? RGB(40, 90, 170) : RGB(70, 130, 210));
  // A copy, because DrawText takes a rectangle it may write to and the item is const.
  RECT r = item.rcItem;
  FillRect(item.hDC, &r, fill);
  DeleteObject(fill);
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, RGB(255, 255, 255));
  DrawText(item.hDC, "Owner", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (item.itemState & ODS_FOCUS) {
    RECT focus{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    // DrawFocusRect inverts pixels, so a second call on the same spot would erase the frame; the
    // fill above gives it a fresh ground each time.
    DrawFocusRect(item.hDC, &focus);
  }
}

// Returns TRUE for a message it has handled and FALSE to leave it to the dialog's default
// handling; WM_INITDIALOG gives its FALSE another meaning.
inline INT_PTR Procedure(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
  switch (message) {
  case WM_INITDIALOG: {
    HWND list = GetDlgItem(dialog, kList);
    // Twelve entries are more than the list's 58 units can show, so its scroll bar has something
    // to scroll. Each temporary string lives until its SendMessage returns.
    for (int i = 1; i <= 12; ++i)
      SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("List entry " + std::to_string(i)).c_str()));
    // Indexes count from 0 and the list is unsorted, so 2 selects "List entry 3".
    SendMessage(list, LB_SETCURSEL, 2, 0);
    for (const char* zoom : {"Fit", "25%", "50%", "100%", "200%"}) {
      SendDlgItemMessage(dialog, kDropDown, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(zoom));
      SendDlgItemMessage(dialog, kDropDownList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(zoom));
    }
    // Index 3 is "100%" here; index 0 below is "Fit".
    SendDlgItemMessage(dialog, kDropDown, CB_SETCURSEL, 3, 0);
    SendDlgItemMessage(dialog, kDropDownList, CB_SETCURSEL, 0, 0);
    // With a range of 0 to 100 and a page of 20 the highest position is 100 - 20 + 1 = 81, so 30
    // is kept as given.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 20, 30, 0};
    SetScrollInfo(GetDlgItem(dialog, kScrollBar), SB_CTL, &info, TRUE);
    CheckDlgButton(dialog, kCheckOn, BST_CHECKED);
    CheckDlgButton(dialog, kRadioSecond, BST_CHECKED);
    HWND edit = GetDlgItem(dialog, kSelectedEdit);
    SetFocus(edit);
    // Selects the first 8 characters, "Selected", and leaves " text" plain. The focus comes first
    // because an edit without ES_NOHIDESEL hides its selection while it lacks the focus.
    SendMessage(edit, EM_SETSEL, 0, 8);
    // FALSE tells the dialog manager that the focus is already set; TRUE would move it to the
    // first tab stop, "&Push".
    return FALSE;
  }
  // The control's id goes unchecked because the table has a single owner-drawn item; a second one
  // would be painted as this button too.
  case WM_DRAWITEM:
    DrawOwnerButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    return TRUE;
  default:
    return FALSE;
  }
}

} // namespace sample_dialog
