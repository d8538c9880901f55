// Popup menus drawn by the program in a flat look: a light gradient band on
// the left behind the pictures and check marks, a white body, a framed
// gradient highlight, command pictures, bold default items, right-aligned
// shortcuts and grey separators. The owning window calls CXpMenu from its
// menu messages: when a popup opens every item turns owner-drawn and its text
// is kept here, since owner-drawn items carry none; then the items are
// measured and drawn, and mnemonic keys answered, from those texts.
//
// Everything here belongs to the UI thread.
#pragma once

#include "platform/afx/Strings.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/win/Menus.h"

class CDC;
class CWnd;
class Image;

// Where the band starts and where every gradient ends.
constexpr COLORREF kXpMenuBandColor = RGB(180, 196, 228);
constexpr COLORREF kXpMenuBodyColor = RGB(255, 255, 255);

// A snapshot of one menu item for measuring or drawing.
class CXpMenuItem {
public:
  // The item at a position, or the item with a command id; the number also
  // looks up the command picture, which is a command's when drawing.
  CXpMenuItem(HMENU menu, UINT item, bool byPosition);

  const MENUITEMINFO& GetInfo() const { return m_info; }
  // The stored text; empty when none was stored (a menu changed after it
  // opened).
  const CString& GetText() const { return m_text; }
  // The text before the first tab, and after it ("" without a tab).
  CString GetLabel() const;
  CString GetShortcut() const;
  bool IsSeparator() const { return (m_info.fType & MFT_SEPARATOR) != 0; }
  bool IsChecked() const { return (m_info.fState & MFS_CHECKED) != 0; }
  bool IsRadio() const { return (m_info.fType & MFT_RADIOCHECK) != 0; }
  // Grayed and disabled both.
  bool IsDisabled() const { return (m_info.fState & MFS_DISABLED) == MFS_DISABLED; }
  bool IsDefault() const { return (m_info.fState & MFS_DEFAULT) != 0; }
  // Pixel widths in the DC's font, made bold for the default item: the label
  // with its first '&' taken out, and the shortcut.
  int GetTextWidth(HDC dc) const;
  int GetShortcutWidth(HDC dc) const;
  const Image* GetCommandImage() const { return m_image; }

  // Paints the item into a bitmap of its own and copies that to `dc` at the
  // item's rectangle.
  void Draw(CDC* dc, const RECT& item, bool selected, bool hot, bool inactive, bool noAccelerator) const;
  // Strips from `from` to `to`, one per step of the largest channel
  // difference, drawn through a buffer over the DC's clip box: what of the
  // clip box lies outside the rectangle comes back blank, for the caller to
  // paint.
  static void DrawGradient(HDC dc, COLORREF from, COLORREF to, const RECT& rect);

private:
  void Paint(HDC dc, HBITMAP bitmap, const RECT& item, bool selected, bool highlighted, bool inactive,
             bool noAccelerator) const;
  void DrawCommandImage(HDC dc, HBITMAP bitmap, const RECT& item, bool selected, bool disabled) const;

  MENUITEMINFO m_info{};
  CString m_text;
  const Image* m_image = nullptr;
};

class CXpMenu {
public:
  // Marks the window whose menus take this look (a window property), or
  // takes the mark away.
  static void EnableForWindow(CWnd* window, bool enable);
  static bool IsEnabledForWindow(CWnd* window);
  // The picture shown beside a command; the caller keeps it alive as long as
  // menus may show it.
  static void SetCommandImage(UINT command, Image* image);
  static Image* FindCommandImage(UINT command);

  // From the owner's WM_INITMENUPOPUP, after its own handling: turns the
  // popup's items owner-drawn, keeps their texts and gives each its packed
  // sizes. Nothing when `enabled` is false. The menu-bar flag is always
  // false here.
  static void OnInitMenuPopup(CWnd* owner, HMENU menu, bool enabled, bool menuBar);
  static void OnMeasureItem(MEASUREITEMSTRUCT* item);
  // False when the item is not a menu item; the owner then draws it.
  static bool OnDrawItem(DRAWITEMSTRUCT* item, HWND owner);
  // Whether the menu's first item is owner-drawn.
  static bool IsOwnerDrawMenu(HMENU menu);
  // From WM_MENUCHAR of an owner-drawn menu: MAKELONG(position,
  // MNC_EXECUTE) for the first item whose label has the character after a
  // single '&', else 0.
  static LRESULT OnMenuChar(HMENU menu, UINT character, UINT flags);

  // The text kept for an item: by its submenu when it opens one, else by its
  // command id.
  static bool FindText(HMENU submenu, UINT command, CString* text);
  // The width of the band, from the profile value "XpMenu"/"GradientWidth"
  // (default 30), read once.
  static UINT GetGradientWidth();
  // The next drawing reads the profile value again (tests change it).
  static void ReloadGradientWidth();
};
