// Window, dialog and control styles with their Windows values. Each list
// below is the one place a style is named: the constants are made from it,
// and so is the resource compiler's name table (tools/), so a script and the
// code that reads its templates cannot disagree on a value.
#pragma once

#include "platform/base/WinTypes.h"

// Window styles.
#define QUILLIX_WINDOW_STYLES(X)                                                                                       \
  X(WS_OVERLAPPED, 0x00000000)                                                                                         \
  X(WS_POPUP, 0x80000000)                                                                                              \
  X(WS_CHILD, 0x40000000)                                                                                              \
  X(WS_MINIMIZE, 0x20000000)                                                                                           \
  X(WS_VISIBLE, 0x10000000)                                                                                            \
  X(WS_DISABLED, 0x08000000)                                                                                           \
  X(WS_CLIPSIBLINGS, 0x04000000)                                                                                       \
  X(WS_CLIPCHILDREN, 0x02000000)                                                                                       \
  X(WS_MAXIMIZE, 0x01000000)                                                                                           \
  X(WS_CAPTION, 0x00C00000)                                                                                            \
  X(WS_BORDER, 0x00800000)                                                                                             \
  X(WS_DLGFRAME, 0x00400000)                                                                                           \
  X(WS_VSCROLL, 0x00200000)                                                                                            \
  X(WS_HSCROLL, 0x00100000)                                                                                            \
  X(WS_SYSMENU, 0x00080000)                                                                                            \
  X(WS_THICKFRAME, 0x00040000)                                                                                         \
  X(WS_GROUP, 0x00020000)                                                                                              \
  X(WS_TABSTOP, 0x00010000)                                                                                            \
  X(WS_MINIMIZEBOX, 0x00020000)                                                                                        \
  X(WS_MAXIMIZEBOX, 0x00010000)

// Extended window styles.
#define QUILLIX_EXTENDED_WINDOW_STYLES(X)                                                                              \
  X(WS_EX_DLGMODALFRAME, 0x00000001)                                                                                   \
  X(WS_EX_TOPMOST, 0x00000008)                                                                                         \
  X(WS_EX_TRANSPARENT, 0x00000020)                                                                                     \
  X(WS_EX_TOOLWINDOW, 0x00000080)                                                                                      \
  X(WS_EX_WINDOWEDGE, 0x00000100)                                                                                      \
  X(WS_EX_CLIENTEDGE, 0x00000200)                                                                                      \
  X(WS_EX_CONTROLPARENT, 0x00010000)                                                                                   \
  X(WS_EX_STATICEDGE, 0x00020000)                                                                                      \
  X(WS_EX_APPWINDOW, 0x00040000)

// Dialog styles.
#define QUILLIX_DIALOG_STYLES(X)                                                                                       \
  X(DS_ABSALIGN, 0x0001)                                                                                               \
  X(DS_3DLOOK, 0x0004)                                                                                                 \
  X(DS_FIXEDSYS, 0x0008)                                                                                               \
  X(DS_SETFONT, 0x0040)                                                                                                \
  X(DS_MODALFRAME, 0x0080)                                                                                             \
  X(DS_CONTROL, 0x0400)                                                                                                \
  X(DS_CENTER, 0x0800)                                                                                                 \
  X(DS_SHELLFONT, 0x0048)

// Button styles.
#define QUILLIX_BUTTON_STYLES(X)                                                                                       \
  X(BS_PUSHBUTTON, 0x0000)                                                                                             \
  X(BS_DEFPUSHBUTTON, 0x0001)                                                                                          \
  X(BS_CHECKBOX, 0x0002)                                                                                               \
  X(BS_AUTOCHECKBOX, 0x0003)                                                                                           \
  X(BS_RADIOBUTTON, 0x0004)                                                                                            \
  X(BS_3STATE, 0x0005)                                                                                                 \
  X(BS_AUTO3STATE, 0x0006)                                                                                             \
  X(BS_GROUPBOX, 0x0007)                                                                                               \
  X(BS_AUTORADIOBUTTON, 0x0009)                                                                                        \
  X(BS_OWNERDRAW, 0x000B)                                                                                              \
  X(BS_TYPEMASK, 0x000F)                                                                                               \
  X(BS_LEFTTEXT, 0x0020)                                                                                               \
  X(BS_ICON, 0x0040)                                                                                                   \
  X(BS_BITMAP, 0x0080)                                                                                                 \
  X(BS_LEFT, 0x0100)                                                                                                   \
  X(BS_RIGHT, 0x0200)                                                                                                  \
  X(BS_CENTER, 0x0300)                                                                                                 \
  X(BS_TOP, 0x0400)                                                                                                    \
  X(BS_BOTTOM, 0x0800)                                                                                                 \
  X(BS_VCENTER, 0x0C00)                                                                                                \
  X(BS_PUSHLIKE, 0x1000)                                                                                               \
  X(BS_MULTILINE, 0x2000)                                                                                              \
  X(BS_NOTIFY, 0x4000)                                                                                                 \
  X(BS_FLAT, 0x8000)

// Static control styles.
#define QUILLIX_STATIC_STYLES(X)                                                                                       \
  X(SS_LEFT, 0x0000)                                                                                                   \
  X(SS_CENTER, 0x0001)                                                                                                 \
  X(SS_RIGHT, 0x0002)                                                                                                  \
  X(SS_ICON, 0x0003)                                                                                                   \
  X(SS_BLACKFRAME, 0x0007)                                                                                             \
  X(SS_GRAYFRAME, 0x0008)                                                                                              \
  X(SS_WHITEFRAME, 0x0009)                                                                                             \
  X(SS_SIMPLE, 0x000B)                                                                                                 \
  X(SS_LEFTNOWORDWRAP, 0x000C)                                                                                         \
  X(SS_OWNERDRAW, 0x000D)                                                                                              \
  X(SS_BITMAP, 0x000E)                                                                                                 \
  X(SS_ETCHEDHORZ, 0x0010)                                                                                             \
  X(SS_ETCHEDVERT, 0x0011)                                                                                             \
  X(SS_ETCHEDFRAME, 0x0012)                                                                                            \
  X(SS_TYPEMASK, 0x001F)                                                                                               \
  X(SS_NOPREFIX, 0x0080)                                                                                               \
  X(SS_NOTIFY, 0x0100)                                                                                                 \
  X(SS_CENTERIMAGE, 0x0200)                                                                                            \
  X(SS_SUNKEN, 0x1000)

// Edit control styles.
#define QUILLIX_EDIT_STYLES(X)                                                                                         \
  X(ES_LEFT, 0x0000)                                                                                                   \
  X(ES_CENTER, 0x0001)                                                                                                 \
  X(ES_RIGHT, 0x0002)                                                                                                  \
  X(ES_MULTILINE, 0x0004)                                                                                              \
  X(ES_UPPERCASE, 0x0008)                                                                                              \
  X(ES_LOWERCASE, 0x0010)                                                                                              \
  X(ES_PASSWORD, 0x0020)                                                                                               \
  X(ES_AUTOVSCROLL, 0x0040)                                                                                            \
  X(ES_AUTOHSCROLL, 0x0080)                                                                                            \
  X(ES_NOHIDESEL, 0x0100)                                                                                              \
  X(ES_READONLY, 0x0800)                                                                                               \
  X(ES_WANTRETURN, 0x1000)                                                                                             \
  X(ES_NUMBER, 0x2000)

// List box styles.
#define QUILLIX_LIST_BOX_STYLES(X)                                                                                     \
  X(LBS_NOTIFY, 0x0001)                                                                                                \
  X(LBS_SORT, 0x0002)                                                                                                  \
  X(LBS_MULTIPLESEL, 0x0008)                                                                                           \
  X(LBS_OWNERDRAWFIXED, 0x0010)                                                                                        \
  X(LBS_HASSTRINGS, 0x0040)                                                                                            \
  X(LBS_USETABSTOPS, 0x0080)                                                                                           \
  X(LBS_NOINTEGRALHEIGHT, 0x0100)                                                                                      \
  X(LBS_EXTENDEDSEL, 0x0800)                                                                                           \
  X(LBS_DISABLENOSCROLL, 0x1000)                                                                                       \
  X(LBS_NOSEL, 0x4000)

// Combo box styles.
#define QUILLIX_COMBO_BOX_STYLES(X)                                                                                    \
  X(CBS_SIMPLE, 0x0001)                                                                                                \
  X(CBS_DROPDOWN, 0x0002)                                                                                              \
  X(CBS_DROPDOWNLIST, 0x0003)                                                                                          \
  X(CBS_OWNERDRAWFIXED, 0x0010)                                                                                        \
  X(CBS_AUTOHSCROLL, 0x0040)                                                                                           \
  X(CBS_SORT, 0x0100)                                                                                                  \
  X(CBS_HASSTRINGS, 0x0200)                                                                                            \
  X(CBS_NOINTEGRALHEIGHT, 0x0400)                                                                                      \
  X(CBS_DISABLENOSCROLL, 0x0800)

// Every list above, for tables that need them all.
#define QUILLIX_ALL_STYLES(X)                                                                                          \
  QUILLIX_WINDOW_STYLES(X)                                                                                             \
  QUILLIX_EXTENDED_WINDOW_STYLES(X)                                                                                    \
  QUILLIX_DIALOG_STYLES(X)                                                                                             \
  QUILLIX_BUTTON_STYLES(X)                                                                                             \
  QUILLIX_STATIC_STYLES(X)                                                                                             \
  QUILLIX_EDIT_STYLES(X)                                                                                               \
  QUILLIX_LIST_BOX_STYLES(X)                                                                                           \
  QUILLIX_COMBO_BOX_STYLES(X)

// Turns one list entry into a typed constant: X(WS_POPUP, 0x80000000) becomes `constexpr DWORD
// WS_POPUP = 0x80000000;`. The semicolon belongs here because the list entries have no separator
// between them. At namespace scope constexpr gives internal linkage, so many source files can
// include this header without clashing definitions. The lists fix only names and numbers; a
// different table passes a macro of its own with the same two parameters, and a change to the
// shape of an entry has to reach each of those macros.
#define QUILLIX_DECLARE_STYLE(name, value) constexpr DWORD name = value;
// One expansion declares the constants of all eight lists, so a name entered twice, even in
// different lists, is a redefinition and fails to compile. Equal values are fine: WS_GROUP and
// WS_MINIMIZEBOX are both 0x00020000, so a value cannot be turned back into one name. Some entries
// are sums of others: WS_CAPTION is WS_BORDER | WS_DLGFRAME (0x00800000 | 0x00400000 =
// 0x00C00000). A window with only WS_BORDER therefore gives a nonzero `style & WS_CAPTION`; to ask
// for a caption, compare the masked value with WS_CAPTION itself.
QUILLIX_ALL_STYLES(QUILLIX_DECLARE_STYLE)
#undef QUILLIX_DECLARE_STYLE

// The class names of the standard controls, as dialog templates name them.
inline constexpr const char kButtonClass[] = "Button";
// The SS_ styles apply to this class. Their low five bits hold a type number, not separate flags,
// so mask with SS_TYPEMASK and compare: 0x100E is SS_SUNKEN with type 0x100E & 0x001F = 0x000E,
// SS_BITMAP. A plain & with SS_ICON would be fooled, since 0x000E & 0x0003 is 2. The BS_ styles of
// the button class work the same way with BS_TYPEMASK and four bits: BS_AUTORADIOBUTTON, 0x0009,
// shares bit 0 with BS_DEFPUSHBUTTON.
inline constexpr const char kStaticClass[] = "Static";
// The ES_ styles apply to this class and, apart from ES_LEFT, are single bits that combine freely
// as numbers: ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN is 0x1044. ES_LEFT is 0, so no bit
// test can find it; left alignment shows as neither ES_CENTER nor ES_RIGHT being set. The low word
// has to be read together with the class, because the lists reuse the same bits: 0x0080 is
// ES_AUTOHSCROLL here but SS_NOPREFIX on a static control.
inline constexpr const char kEditClass[] = "Edit";
// The LBS_ styles listed above are each one bit, so a plain & tests any of them. They do not carry
// over to the combo box, even where the names match: LBS_SORT is 0x0002, which on a combo box is
// CBS_DROPDOWN, while CBS_SORT is 0x0100. Likewise LBS_HASSTRINGS, 0x0040, is the value of
// CBS_AUTOHSCROLL.
inline constexpr const char kListBoxClass[] = "ListBox";
// The low two bits of a combo box style are a kind from 1 to 3, and CBS_DROPDOWNLIST is the sum of
// the other two. Testing & CBS_DROPDOWN alone therefore also accepts a drop-down list.
// CBS_DROPDOWNLIST can serve as the mask: 0x0103 & 0x0003 is 3, a drop-down list, with CBS_SORT
// left over in 0x0100.
inline constexpr const char kComboBoxClass[] = "ComboBox";
