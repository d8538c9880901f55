// Menus and their items: the handle table, loading from the resource tables,
// and the calls that read and change items.
#include "platform/win/MenuObjects.h"

#include "platform/base/ResourceModule.h"
#include "platform/base/ResourceTable.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace win {

namespace {

struct Menu {
  std::vector<MenuItem> items;
};

// One lock guards the map and the counter. It is not recursive: the API calls take it once and the
// helpers named Locked rely on that, so no helper may lock again.
struct MenuTable {
  std::mutex lock;
  std::unordered_map<std::uintptr_t, Menu> menus;
  // Small numbers, so that a submenu's handle fits an item's 32-bit id;
  // clear of the numbers commands use.
  std::uintptr_t next = 0x10000;
};

MenuTable& Table()
{
  static MenuTable table;
  return table;
}

std::uintptr_t Key(HMENU menu)
{
  return reinterpret_cast<std::uintptr_t>(menu);
}

// Table lock held.
Menu* FindLocked(HMENU menu)
{
  auto& menus = Table().menus;
  auto it = menus.find(Key(menu));
  return it == menus.end() ? nullptr : &it->second;
}

HMENU MakeLocked()
{
  MenuTable& table = Table();
  const std::uintptr_t handle = table.next++;
  table.menus.emplace(handle, Menu{});
  return reinterpret_cast<HMENU>(handle);
}

void DestroyLocked(HMENU menu)
{
  Menu* m = FindLocked(menu);
  if (!m)
    return;
  // The items are moved out first, since the erase destroys the Menu that m points to. The menu
  // leaves the table before its submenus do, and a submenu held by two items is destroyed once,
  // the second lookup finding nothing.
  std::vector<MenuItem> items = std::move(m->items);
  Table().menus.erase(Key(menu));
  for (const MenuItem& item : items) {
    if (item.submenu)
      DestroyLocked(item.submenu);
  }
}

// Whether `target` is the menu `from` or one below it. Menus stay trees
// (no submenu may lead back to a menu above it), so the walk ends.
bool ReachesLocked(HMENU from, const Menu* target)
{
  const Menu* m = FindLocked(from);
  if (!m)
    return false;
  if (m == target)
    return true;
  // With A holding B, a request to put A into B asks whether A reaches B: A itself is not B, but
  // its item leads there, so the answer is true and the request is refused.
  for (const MenuItem& item : m->items) {
    if (item.submenu && ReachesLocked(item.submenu, target))
      return true;
  }
  return false;
}

// A null menu means nothing was found. Otherwise it is the menu that directly holds the item,
// perhaps a submenu of the one asked about, so callers must index its items and no other's. Valid
// only while the lock is held and the items stay unchanged.
struct Found {
  Menu* menu = nullptr;
  std::size_t index = 0;
};

// By position, or by command through the submenus too.
Found FindItemLocked(HMENU menu, UINT item, bool byPosition)
{
  Menu* m = FindLocked(menu);
  if (!m)
    return {};
  if (byPosition)
    return item < m->items.size() ? Found{m, item} : Found{};
  // This level is searched before any submenu, so a command that sits both here and in an earlier
  // item's submenu is found here. Items that open a submenu are passed over, as their id can be a
  // handle instead of a command.
  for (std::size_t i = 0; i < m->items.size(); ++i) {
    const MenuItem& it = m->items[i];
    if (!it.submenu && !it.Separator() && it.id == item)
      return {m, i};
  }
  for (const MenuItem& it : m->items) {
    if (it.submenu) {
      if (Found f = FindItemLocked(it.submenu, item, false); f.menu)
        return f;
    }
  }
  return {};
}

// The table's entries stay where they are while others are added.
void LoadItemsLocked(Menu* into, const MenuItemTemplate* items, std::size_t count)
{
  for (std::size_t i = 0; i < count; ++i) {
    const MenuItemTemplate& t = items[i];
    MenuItem item;
    if (t.separator) {
      item.type = MFT_SEPARATOR;
    } else {
      item.text = t.text ? t.text : "";
      item.id = t.id;
    }
    if (t.popup) {
      item.submenu = MakeLocked();
      item.id = static_cast<UINT>(Key(item.submenu));
      LoadItemsLocked(FindLocked(item.submenu), t.items, t.itemCount);
    }
    into->items.push_back(std::move(item));
  }
}

UINT ResourceId(LPCSTR name)
{
  if (!name)
    return 0;
  // Must come before the text is read: such a name is a small number in a pointer's place, with no
  // characters behind it.
  if (IS_INTRESOURCE(name))
    return static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name));
  // "#101" gives 101. Parsing stops at the first character that is no digit, so "#" alone gives 0.
  if (name[0] == '#')
    return static_cast<UINT>(std::strtoul(name + 1, nullptr, 10));
  return 0;
}

} // namespace

// Hands out a copy, so the caller can walk the items without the lock; changes made later do not
// show in it.
bool MenuItems(HMENU menu, std::vector<MenuItem>* items)
{
  std::lock_guard<std::mutex> guard(Table().lock);
  const Menu* m = FindLocked(menu);
  if (!m)
    return false;
  *items = m->items;
  return true;
}

std::string_view LabelOf(std::string_view text)
{
  return text.substr(0, text.find('\t'));
}

std::string_view ShortcutOf(std::string_view text)
{
  const std::size_t tab = text.find('\t');
  // For "Open\tCtrl+O" this is "Ctrl+O". Without the test, npos + 1 would wrap to 0 and pass the
  // whole label off as a shortcut.
  return tab == std::string_view::npos ? std::string_view{} : text.substr(tab + 1);
}

char MnemonicOf(std::string_view text)
{
  const std::string_view label = LabelOf(text);
  // In "Save && E&xit" the pair at index 5 is stepped over as a literal ampersand, and the one at
  // 9 gives x. Stopping one short of the end means a trailing ampersand marks nothing.
  for (std::size_t i = 0; i + 1 < label.size(); ++i) {
    if (label[i] != '&')
      continue;
    if (label[i + 1] == '&') {
      ++i;
      continue;
    }
    // tolower is undefined for negative values other than EOF, so the character goes through
    // unsigned char first.
    const auto c = static_cast<unsigned char>(label[i + 1]);
    return c < 0x80 ? static_cast<char>(std::tolower(c)) : 0;
  }
  return 0;
}

} // namespace win

HMENU CreatePopupMenu()
{
  std::lock_guard<std::mutex> guard(win::Table().lock);
  return win::MakeLocked();
}

HMENU LoadMenu(HINSTANCE, LPCSTR name)
{
  const MenuTemplate* t = FindMenuTemplate(win::ResourceId(name));
  if (!t)
    return nullptr;
  std::lock_guard<std::mutex> guard(win::Table().lock);
  // The whole tree is built under one hold of the lock, so no other thread meets a half-loaded
  // menu.
  HMENU menu = win::MakeLocked();
  win::LoadItemsLocked(win::FindLocked(menu), t->items, t->itemCount);
  return menu;
}

BOOL DestroyMenu(HMENU menu)
{
  std::lock_guard<std::mutex> guard(win::Table().lock);
  if (!win::FindLocked(menu))
    return FALSE;
  win::DestroyLocked(menu);
  return TRUE;
}

BOOL IsMenu(HMENU menu)
{
  std::lock_guard<std::mutex> guard(win::Table().lock);
  return win::FindLocked(menu) ? TRUE : FALSE;
}

int GetMenuItemCount(HMENU menu)
{
  std::lock_guard<std::mutex> guard(win::Table().lock);
  const win::Menu* m = win::FindLocked(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

HMENU GetSubMenu(HMENU menu, int position)
{
  std::lock_guard<std::mutex> guard(win::Table().lock);
  const win::Found f = win::FindItemLocked(menu, static_cast<UINT>(position), true);
  return f.menu && position >= 0 ? f.menu->items[f.index].submenu : nullptr;
}

UINT GetMenuItemID(HMENU menu, int position)
{
  std::lock_guard<std::mutex> guard(win::Table().lock);
  const win::Found f = win::FindItemLocked(menu, static_cast<UINT>(position), true);
  if (!f.menu || position < 0)
    return static_cast<UINT>(-1);
  const win::MenuItem& item = f.menu->items[f.index];
  if (item.submenu)
    return static_cast<UINT>(-1);
  return item.Separator() ? 0 : item.id;
}

BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFO info)
{
  if (!info)
    return FALSE;
  std::lock_guard<std::mutex> guard(win::Table().lock);
  const win::Found f = win::FindItemLocked(menu, item, byPosition != FALSE);
  if (!f.menu)
    return FALSE;
  const win::MenuItem& it = f.menu->items[f.index];
  if (info->fMask & MIIM_TYPE) {
    info->fType = it.type;
    const bool hasText = !it.Separator() && !it.OwnerDrawn();
    // An item without text reads as an empty string. The conditional makes a temporary either way,
    // and the reference keeps it alive to the end of the block.
    const std::string& text = hasText ? it.text : std::string();
    if (info->dwTypeData && info->cch > 0) {
      // One byte is kept for the zero: with cch 5, "Cancel" is copied as "Canc" and cch comes back
      // as 4. A cch of 0 must not get here, since cch - 1 would wrap.
      const std::size_t n = std::min<std::size_t>(text.size(), info->cch - 1);
      std::memcpy(info->dwTypeData, text.data(), n);
      info->dwTypeData[n] = '\0';
      info->cch = static_cast<UINT>(n);
    } else {
      // Without a buffer the full length is answered, so a caller can ask first and come back with
      // length + 1, which the cap keeps from wrapping.
      info->cch = static_cast<UINT>(std::min<std::size_t>(text.size(), 0xFFFFFFFEu));
    }
  }
  if (info->fMask & MIIM_STATE)
    info->fState = it.state;
  if (info->fMask & MIIM_ID)
    info->wID = it.id;
  if (info->fMask & MIIM_SUBMENU)
    info->hSubMenu = it.submenu;
  if (info->fMask & MIIM_DATA)
    info->dwItemData = it.data;
  return TRUE;
}

BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFO info)
{
  if (!info)
    return FALSE;
  std::lock_guard<std::mutex> guard(win::Table().lock);
  const win::Found f = win::FindItemLocked(menu, item, byPosition != FALSE);
  if (!f.menu)
    return FALSE;
  // A submenu holding the item's own menu would make the menu its own
  // descendant, and every walk through it endless.
  if ((info->fMask & MIIM_SUBMENU) && info->hSubMenu &&
      (!win::FindLocked(info->hSubMenu) || win::ReachesLocked(info->hSubMenu, f.menu)))
    return FALSE;
  // The checks all lie above, so a refused call has changed nothing.
  win::MenuItem& it = f.menu->items[f.index];
  if (info->fMask & MIIM_TYPE) {
    it.type = info->fType;
    if (it.Separator() || it.OwnerDrawn())
      it.text.clear();
    else
      it.text = info->dwTypeData ? info->dwTypeData : "";
  }
  if (info->fMask & MIIM_STATE)
    it.state = info->fState;
  if (info->fMask & MIIM_ID)
    it.id = info->wID;
  // The submenu that was here is not destroyed, unlike in DeleteMenu.
  if (info->fMask & MIIM_SUBMENU)
    it.submenu = info->hSubMenu;
  if (info->fMask & MIIM_DATA)
    it.data = info->dwItemData;
  return TRUE;
}

int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int capacity, UINT flags)
{
  std::lock_guard<std::mutex> guard(win::Table().lock);
  const win::Found f = win::FindItemLocked(menu, item, (flags & MF_BYPOSITION) != 0);
  if (!f.menu)
    return 0;
  const win::MenuItem& it = f.menu->items[f.index];
  const std::string& text = it.text;
  // Asking without a buffer gives the full length, while a copy cut short gives the shortened one:
  // "Undo" into 4 bytes is "Und" and 3.
  if (!buffer || capacity <= 0)
    return static_cast<int>(std::min<std::size_t>(text.size(), 0x7FFFFFFF));
  const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrMenu, LPCSTR text)
{
  std::lock_guard<std::mutex> guard(win::Table().lock);
  win::Menu* m = win::FindLocked(menu);
  if (!m)
    return FALSE;
  win::MenuItem item;
  item.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT);
  if (flags & MF_SEPARATOR) {
    item.type = MFT_SEPARATOR;
  } else {
    if (flags & MF_OWNERDRAW) {
      item.type = MFT_OWNERDRAW;
      item.data = reinterpret_cast<ULONG_PTR>(text);
    } else {
      item.text = text ? text : "";
    }
    if (flags & MF_POPUP) {
      HMENU sub = reinterpret_cast<HMENU>(idOrMenu);
      // Refused before the item is added, so m stays as it was. Test and insertion share one hold
      // of the lock, or the tree could change between them.
      if (!win::FindLocked(sub) || win::ReachesLocked(sub, m))
        return FALSE;
      item.submenu = sub;
    }
    item.id = static_cast<UINT>(idOrMenu);
  }
  m->items.push_back(std::move(item));
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags)
{
  std::lock_guard<std::mutex> guard(win::Table().lock);
  const win::Found f = win::FindItemLocked(menu, item, (flags & MF_BYPOSITION) != 0);
  if (!f.menu)
    return FALSE;
  // Read before the erase, which moves later items into this place. Only a lookup by position can
  // land on an item with a submenu, as the search by command passes those over.
  HMENU sub = f.menu->items[f.index].submenu;
  f.menu->items.erase(f.menu->items.begin() + static_cast<std::ptrdiff_t>(f.index));
  if (sub)
    win::DestroyLocked(sub);
  return TRUE;
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT flags)
{
  std::lock_guard<std::mutex> guard(win::Table().lock);
  const win::Found f = win::FindItemLocked(menu, item, (flags & MF_BYPOSITION) != 0);
  if (!f.menu)
    return static_cast<UINT>(-1);
  win::MenuItem& it = f.menu->items[f.index];
  const UINT old = it.state & (MF_GRAYED | MF_DISABLED);
  // MF_ENABLED is zero, so enabling means clearing both bits and setting none: state 0x0009 with
  // MF_ENABLED answers 0x0001 and leaves 0x0008, the check mark kept.
  it.state = (it.state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return old;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags)
{
  std::lock_guard<std::mutex> guard(win::Table().lock);
  const win::Found f = win::FindItemLocked(menu, item, (flags & MF_BYPOSITION) != 0);
  if (!f.menu)
    return static_cast<DWORD>(-1);
  win::MenuItem& it = f.menu->items[f.index];
  // The answer is 0 or 0x0008, so it cannot be taken for the -1 of a missing item.
  const DWORD old = it.state & MF_CHECKED;
  it.state = (it.state & ~MF_CHECKED) | (flags & MF_CHECKED);
  return old;
}
