// Inside the menu code: menus as lists of items, kept in one table under
// small, never reused handles.
#pragma once

#include "platform/win/Menus.h"

#include <string>
#include <string_view>
#include <vector>

namespace win {

struct MenuItem {
  UINT type = MFT_STRING;
  UINT state = MFS_ENABLED;
  UINT id = 0;
  HMENU submenu = nullptr;
  ULONG_PTR data = 0;
  std::string text;

  bool Separator() const { return (type & MFT_SEPARATOR) != 0; }
  bool OwnerDrawn() const { return (type & MFT_OWNERDRAW) != 0; }
  bool Disabled() const { return (state & MFS_DISABLED) != 0; }
};

// A copy of the menu's items; false when it is no menu.
bool MenuItems(HMENU menu, std::vector<MenuItem>* items);

// The item's text before its tab, its shortcut after it, and its mnemonic:
// the lower-case ASCII letter after a single '&' ("&&" is an ampersand), or 0.
std::string_view LabelOf(std::string_view text);
std::string_view ShortcutOf(std::string_view text);
char MnemonicOf(std::string_view text);

} // namespace win

namespace win {

// Tracks the popup at a screen point for `owner`; the system menu's choice
// goes out as WM_SYSCOMMAND.
BOOL Track(HMENU menu, UINT flags, POINT at, HWND owner, bool system);

} // namespace win
