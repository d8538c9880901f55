// CMenu: the framework's menu object. A CMenu holds a menu it made
// (CreatePopupMenu, LoadMenu) or was given (Attach) and destroys it with
// itself; the objects FromHandle answers, and so GetSubMenu and
// CWnd::GetSystemMenu, only wrap a menu for a while (Temporaries.h) and
// never destroy it.
#pragma once

#include "platform/afx/CmdUI.h"
#include "platform/afx/Object.h"
#include "platform/win/Menus.h"

class CWnd;

class CMenu : public CObject {
public:
  DECLARE_DYNAMIC(CMenu)

  CMenu() = default;
  // Destroys the menu it holds.
  ~CMenu() override;
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  // FALSE when this object already holds a menu or none could be made.
  BOOL CreatePopupMenu();
  BOOL LoadMenu(UINT id);
  BOOL LoadMenu(LPCSTR name);
  // Destroys the menu held; FALSE when there is none.
  BOOL DestroyMenu();
  // Takes `menu` to hold; FALSE when this object holds one already, `menu`
  // is no menu, or another object holds it.
  BOOL Attach(HMENU menu);
  // Lets go of the menu without destroying it.
  HMENU Detach();

  HMENU GetSafeHmenu() const { return m_hMenu; }
  operator HMENU() const { return m_hMenu; }
  // The object that holds `menu`, else a temporary one; null for null.
  static CMenu* FromHandle(HMENU menu);
  // The object that holds `menu`, or null.
  static CMenu* FromHandlePermanent(HMENU menu);

  // The submenu an item opens, as FromHandle answers it; null when the item
  // opens none.
  CMenu* GetSubMenu(int position) const;
  // -1 when this object holds no menu.
  int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
  UINT GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
  UINT EnableMenuItem(UINT item, UINT flags) { return ::EnableMenuItem(m_hMenu, item, flags); }
  UINT CheckMenuItem(UINT item, UINT flags) { return ::CheckMenuItem(m_hMenu, item, flags); }
  BOOL AppendMenu(UINT flags, UINT_PTR idOrMenu = 0, LPCSTR text = nullptr)
  {
    return ::AppendMenu(m_hMenu, flags, idOrMenu, text);
  }
  BOOL DeleteMenu(UINT item, UINT flags) { return ::DeleteMenu(m_hMenu, item, flags); }
  // Tracks the menu at a screen point in a loop of its own; the chosen
  // command reaches `owner` as WM_COMMAND once this has returned.
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* excluded = nullptr) const;

  HMENU m_hMenu = nullptr;
};

// Runs the command UI of every item of `popup` against `target`, as a window
// does when the popup is about to open (WM_INITMENUPOPUP): each item with an
// id, and an item that opens a submenu under the id of the submenu's first
// item (skipped when that is a separator or another submenu). An update
// handler may add or remove items; the walk goes on from the item it
// updated. `disableIfNoHandler` as CCmdUI::DoUpdate takes it; an item that
// opens a submenu is never disabled for want of a handler.
void UpdateMenuCommandUI(CCmdTarget* target, CMenu* popup, BOOL disableIfNoHandler);
