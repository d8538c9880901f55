#include "platform/afx/Menu.h"

#include "platform/afx/Temporaries.h"
#include "platform/afx/Wnd.h"
#include "platform/base/ResourceTable.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace {

struct HolderMap {
  std::mutex lock;
  std::unordered_map<HMENU, CMenu*> holders;
};

// Never destroyed: menus may be held by objects that outlive statics.
HolderMap& Holders()
{
  static HolderMap* map = new HolderMap;
  return *map;
}

const char kTemporaryMenu = 0;

CMenu* MakeTemporaryMenu(const void* handle)
{
  auto* object = new CMenu;
  object->m_hMenu = static_cast<HMENU>(const_cast<void*>(handle));
  return object;
}

void ReleaseTemporaryMenu(CMenu* object)
{
  // A temporary object never held its menu.
  object->m_hMenu = nullptr;
  delete object;
}

// The id the command UI of the item at `position` goes by; 0 for none.
UINT CommandIdAt(HMENU menu, int position, HMENU* submenu)
{
  *submenu = ::GetSubMenu(menu, position);
  if (!*submenu)
    return ::GetMenuItemID(menu, position);
  // A submenu goes by its first item; a separator or a further submenu there
  // gives it none.
  const UINT first = ::GetMenuItemID(*submenu, 0);
  return first == static_cast<UINT>(-1) ? 0 : first;
}

} // namespace

IMPLEMENT_DYNAMIC(CMenu, CObject)

CMenu* AfxMenuFromHandle(HMENU menu)
{
  return CMenu::FromHandle(menu);
}

CMenu::~CMenu()
{
  DestroyMenu();
}

BOOL CMenu::CreatePopupMenu()
{
  if (m_hMenu)
    return FALSE;
  HMENU made = ::CreatePopupMenu();
  if (made && Attach(made))
    return TRUE;
  ::DestroyMenu(made);
  return FALSE;
}

BOOL CMenu::LoadMenu(UINT id)
{
  return id <= 0xFFFF ? LoadMenu(MAKEINTRESOURCE(static_cast<WORD>(id))) : FALSE;
}

BOOL CMenu::LoadMenu(LPCSTR name)
{
  if (m_hMenu)
    return FALSE;
  HMENU loaded = ::LoadMenu(nullptr, name);
  if (loaded && Attach(loaded))
    return TRUE;
  ::DestroyMenu(loaded);
  return FALSE;
}

BOOL CMenu::DestroyMenu()
{
  HMENU menu = Detach();
  return menu ? ::DestroyMenu(menu) : FALSE;
}

BOOL CMenu::Attach(HMENU menu)
{
  if (m_hMenu || !::IsMenu(menu))
    return FALSE;
  {
    HolderMap& map = Holders();
    std::lock_guard<std::mutex> guard(map.lock);
    if (!map.holders.emplace(menu, this).second)
      return FALSE;
  }
  m_hMenu = menu;
  // A temporary object for the menu is no longer wanted.
  afx::ForgetTemporary(&kTemporaryMenu, menu);
  return TRUE;
}

HMENU CMenu::Detach()
{
  HMENU menu = m_hMenu;
  if (!menu)
    return nullptr;
  HolderMap& map = Holders();
  std::lock_guard<std::mutex> guard(map.lock);
  auto it = map.holders.find(menu);
  if (it != map.holders.end() && it->second == this)
    map.holders.erase(it);
  m_hMenu = nullptr;
  return menu;
}

CMenu* CMenu::FromHandlePermanent(HMENU menu)
{
  HolderMap& map = Holders();
  std::lock_guard<std::mutex> guard(map.lock);
  auto it = map.holders.find(menu);
  return it == map.holders.end() ? nullptr : it->second;
}

CMenu* CMenu::FromHandle(HMENU menu)
{
  if (!menu)
    return nullptr;
  if (CMenu* holder = FromHandlePermanent(menu))
    return holder;
  return afx::TemporaryFor<CMenu>(&kTemporaryMenu, menu, &MakeTemporaryMenu, &ReleaseTemporaryMenu);
}

CMenu* CMenu::GetSubMenu(int position) const
{
  return FromHandle(::GetSubMenu(m_hMenu, position));
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* excluded) const
{
  return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->m_hWnd : nullptr, excluded);
}

CMenu* CWnd::GetSystemMenu(BOOL revert) const
{
  return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert));
}

void UpdateMenuCommandUI(CCmdTarget* target, CMenu* popup, BOOL disableIfNoHandler)
{
  if (!target || !popup)
    return;
  HMENU menu = popup->m_hMenu;
  CCmdUI ui;
  ui.m_pMenu = popup;
  int count = ::GetMenuItemCount(menu);
  for (int position = 0; position < count; ++position) {
    HMENU submenu = nullptr;
    const UINT id = CommandIdAt(menu, position, &submenu);
    if (id == 0 || id == static_cast<UINT>(-1))
      continue;
    ui.m_nID = id;
    ui.m_nIndex = static_cast<UINT>(position);
    ui.m_nIndexMax = static_cast<UINT>(count);
    ui.m_pSubMenu = submenu ? CMenu::FromHandle(submenu) : nullptr;
    ui.DoUpdate(target, disableIfNoHandler);

    // The handler may have changed the menu, or destroyed it.
    const int now = ::GetMenuItemCount(menu);
    if (now < 0)
      return;
    if (now != count) {
      // Find the item just updated again, no further than the change in
      // count can have moved it, and go on after it; when it went itself,
      // go on from where it was.
      const int delta = now - count;
      const int first = std::max(0, position + std::min(delta, 0));
      const int last = std::min(now - 1, position + std::max(delta, 0));
      int found = -1;
      for (int p = first; p <= last && found < 0; ++p) {
        HMENU s = nullptr;
        if (CommandIdAt(menu, p, &s) == id && s == submenu)
          found = p;
      }
      position = found >= 0 ? found : std::min(position, now) - 1;
      count = now;
    }
  }
}
