// Menus: popup menus with text, separator, submenu and owner-drawn items,
// tracked in a modal loop of their own; the system menu of a window; and
// accelerator tables.
//
// A menu handle is a small number that is never reused, so an item that
// opens a submenu can carry the submenu's handle as its 32-bit id, and a
// handle kept after DestroyMenu is simply no menu any more.
#pragma once

#include "platform/win/Controls.h"
#include "platform/win/Input.h"
#include "platform/win/Messages.h"
#include "platform/win/UserTypes.h"

#include <cstdint>
#include <vector>

using ULONG_PTR = std::uintptr_t;

constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_INITMENUPOPUP = 0x0117; // wParam the popup, lParam MAKELONG(index, system menu)
constexpr UINT WM_MENUCHAR = 0x0120;      // wParam MAKEWPARAM(character, MF_POPUP [| MF_SYSMENU]), lParam the menu

// The flags of AppendMenu, EnableMenuItem, CheckMenuItem and DeleteMenu.
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_DEFAULT = 0x1000;
constexpr UINT MF_SYSMENU = 0x2000;

// Item types and states.
constexpr UINT MFT_STRING = 0x0000;
constexpr UINT MFT_OWNERDRAW = 0x0100;
constexpr UINT MFT_RADIOCHECK = 0x0200;
constexpr UINT MFT_SEPARATOR = 0x0800;
constexpr UINT MFS_ENABLED = 0x0000;
constexpr UINT MFS_GRAYED = 0x0003;
constexpr UINT MFS_DISABLED = 0x0003;
constexpr UINT MFS_CHECKED = 0x0008;
constexpr UINT MFS_HILITE = 0x0080;
constexpr UINT MFS_DEFAULT = 0x1000;

// What GetMenuItemInfo and SetMenuItemInfo read or write.
constexpr UINT MIIM_STATE = 0x0001;
constexpr UINT MIIM_ID = 0x0002;
constexpr UINT MIIM_SUBMENU = 0x0004;
constexpr UINT MIIM_TYPE = 0x0010;
constexpr UINT MIIM_DATA = 0x0020;

struct MENUITEMINFO {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPSTR dwTypeData; // the text of a string item; cch its buffer's size
  UINT cch;
  HBITMAP hbmpItem;
};
using LPMENUITEMINFO = MENUITEMINFO*;
using LPCMENUITEMINFO = const MENUITEMINFO*;

// Owner drawing.
constexpr UINT ODT_MENU = 1;
// ODA_DRAWENTIRE, ODA_SELECT, ODS_SELECTED and ODS_DISABLED come with the
// controls' owner drawing.
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_DEFAULT = 0x0020;
// Declared for the drawing code that tests them; popup menus have no menu
// bar to light an item, and keyboard cues are always on.
constexpr UINT ODS_HOTLIGHT = 0x0040;
constexpr UINT ODS_INACTIVE = 0x0080;
constexpr UINT ODS_NOACCEL = 0x0100;

struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  ULONG_PTR itemData;
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;

using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

// WM_MENUCHAR's answers, in the high word; the low word is a position.
constexpr LRESULT MNC_IGNORE = 0;
constexpr LRESULT MNC_CLOSE = 1;
constexpr LRESULT MNC_EXECUTE = 2;
constexpr LRESULT MNC_SELECT = 3;

// TrackPopupMenu.
constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;

// The system menu's own commands beside those of Input.h.
constexpr WPARAM SC_KEYMENU = 0xF100;

HMENU CreatePopupMenu();
// A menu of the registered resources, by id (MAKEINTRESOURCE) or "#id"; its
// items are the script's top-level popups. Null when there is none.
HMENU LoadMenu(HINSTANCE instance, LPCSTR name);
// Destroys the menu and its submenus.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
int GetMenuItemCount(HMENU menu); // -1 for no menu
HMENU GetSubMenu(HMENU menu, int position);
// -1 for an item that opens a submenu (and for no such item), 0 for a
// separator.
UINT GetMenuItemID(HMENU menu, int position);
BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFO info);
// Making an item MFT_OWNERDRAW drops its text. A submenu that is the item's
// menu, or holds it, is refused: no menu may lie below itself.
BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFO info);
// The text copied with a terminating zero; its length. An owner-drawn item
// has none. MF_BYCOMMAND searches submenus too.
int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int capacity, UINT flags);
// MF_STRING, MF_SEPARATOR, MF_POPUP (idOrMenu is the submenu), MF_OWNERDRAW
// (text is the item data), with MF_GRAYED, MF_DISABLED and MF_CHECKED. A
// submenu that is the menu, or holds it, is refused.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrMenu, LPCSTR text);
// A deleted item's submenu is destroyed with it.
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
// The previous state (MF_GRAYED, MF_DISABLED bits), -1 for no such item.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
// The previous check state, -1 for no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);

// Shows the popup at a screen point, inside the work area, and tracks it in
// a modal loop on this thread until a choice or a cancel. The chosen command
// is posted to the owner as WM_COMMAND (WM_SYSCOMMAND for the system menu)
// after the call has returned. WM_QUIT ends the menu and is posted again.
// FALSE when the menu or the owner is none, or a menu is already tracking
// on this thread.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* excluded);

// The screen rectangle of an item of a popup that is open; the window may
// be null. FALSE when the menu is not showing.
BOOL GetMenuItemRect(HWND window, HMENU menu, UINT item, RECT* rect);

// The window's own copy of the system menu, made on the first call; `revert`
// TRUE drops a changed copy and answers null.
HMENU GetSystemMenu(HWND window, BOOL revert);

struct HACCEL__;
using HACCEL = HACCEL__*;
// A table of the registered resources; tables live as long as the program.
HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name);
// A key-down whose virtual key and Ctrl, Shift and Alt state equal an entry
// sends WM_COMMAND MAKEWPARAM(id, 1) to the window and answers TRUE.
int TranslateAccelerator(HWND window, HACCEL table, LPMSG msg);

namespace win {

// How long the pointer rests on an item before its submenu opens.
constexpr UINT kSubmenuDelay = 400;

// The popup windows of the menu tracking on this thread, outermost first.
std::vector<HWND> OpenMenuWindows();

// Opens the window's system menu below its system-menu box; DefWindowProc
// calls it for SC_KEYMENU and for a press on the box.
void TrackSystemMenu(HWND window);

} // namespace win
