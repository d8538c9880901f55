// Random input and messages on a window holding a progress bar, a trackbar,
// an up-down, a tab control with texts of any bytes and a tooltip with tools,
// and popup menus of random items tracked with input queued before they
// open (ending with F10, so every menu ends); a menu loaded from a compiled
// table the input writes, whose top-level popups (a menu bar's) are opened
// and whose items are read and changed by position and by command, submenus
// included. Nothing may crash or hang; every text read back fits its buffer;
// afterwards every position lies in its range and the tab selection is -1 or
// a valid index. The window has no caption: a press there would start the
// frame's moving loop, which waits for a release no step would bring.
#include "platform/base/Clock.h"
#include "platform/base/ResourceModule.h"
#include "platform/base/ResourceTable.h"
#include "platform/win/User.h"

#include "WindowFuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// F10 and Esc go last, so a menu the step's keys open (Alt+Space) and a
// moving or sizing loop chosen from it end instead of waiting for input no
// step would bring.
void Pump()
{
  for (WORD key : {VK_F10, VK_ESCAPE}) {
    win::InjectKey(key, true);
    win::InjectKey(key, false);
  }
  fuzz_support::DrainQueue();
}

using fuzz_support::Reader;

// Answers measuring for owner-drawn items with sizes from the input.
LRESULT OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_MEASUREITEM) {
    auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    m->itemWidth = static_cast<UINT>(m->itemData & 0xFFF);
    m->itemHeight = static_cast<UINT>((m->itemData >> 12) & 0xFF);
    return TRUE;
  }
  if (message == WM_MENUCHAR)
    return static_cast<LRESULT>(static_cast<std::uint32_t>(GetWindowLongPtr(window, GWLP_USERDATA)));
  return DefWindowProc(window, message, wParam, lParam);
}

void Check(bool ok)
{
  if (!ok)
    std::abort();
}

// A compiled menu table of one menu whose items the input writes: LoadMenu
// reads the table on every call, as it reads the program's own.
constexpr UINT kTableMenuId = 7001;
constexpr std::size_t kTableItems = 40;
struct MenuTable {
  MenuItemTemplate items[kTableItems];
  std::string texts[kTableItems];
  MenuTemplate menu{kTableMenuId, items, 0};
  ResourceModule module{};
  std::size_t used = 0;
};

MenuTable& TheMenuTable()
{
  static MenuTable* table = [] {
    auto* t = new MenuTable;
    t->module.menus = &t->menu;
    t->module.menuCount = 1;
    RegisterResourceModule(t->module);
    return t;
  }();
  return *table;
}

// `count` items side by side, each a command, a separator or (above
// `depth` 0) a popup with items of its own; null when the table is full.
MenuItemTemplate* FillItems(MenuTable& table, Reader& in, std::size_t count, int depth)
{
  if (table.used + count > kTableItems)
    return nullptr;
  MenuItemTemplate* first = table.items + table.used;
  table.used += count;
  for (std::size_t i = 0; i < count; ++i) {
    MenuItemTemplate& item = first[i];
    const std::uint8_t kind = in.Byte();
    table.texts[&item - table.items] = in.Text();
    item = MenuItemTemplate{table.texts[&item - table.items].c_str(), 200u + in.Byte() % 24, false, false, nullptr, 0};
    if (kind % 5 == 0) {
      item.separator = true;
      item.text = nullptr;
    } else if (kind % 5 == 1 && depth > 0) {
      item.popup = true;
      const std::size_t children = in.Byte() % 5;
      item.items = FillItems(table, in, children, depth - 1);
      item.itemCount = item.items ? children : 0;
    }
  }
  return first;
}

// The menu of a table written from the input: popups side by side, as a
// menu bar holds them.
HMENU LoadTableMenu(Reader& in)
{
  MenuTable& table = TheMenuTable();
  table.used = 0;
  const std::size_t count = 1 + in.Byte() % 5;
  MenuItemTemplate* tops = FillItems(table, in, count, 2);
  table.menu.items = tops;
  table.menu.itemCount = count;
  for (std::size_t i = 0; i < count; ++i) {
    // The top level holds popups only; empty ones too.
    MenuItemTemplate& top = tops[i];
    if (!top.popup) {
      top = MenuItemTemplate{top.text ? top.text : "", 0, true, false, nullptr, 0};
    }
  }
  char name[16];
  std::snprintf(name, sizeof name, "#%u", kTableMenuId);
  return LoadMenu(nullptr, in.Byte() & 1 ? name : MAKEINTRESOURCE(kTableMenuId));
}

// Reads and changes items of `menu` (or of a menu below it) as the input
// says, by position and by command.
void ChangeItems(Reader& in, HMENU menu, HMENU other)
{
  const int steps = in.Byte() % 8;
  for (int i = 0; i < steps; ++i) {
    HMENU target = menu;
    for (int depth = in.Byte() % 3; depth > 0 && target; --depth)
      target = GetSubMenu(target, in.Byte() % 6);
    const bool byPosition = in.Byte() & 1;
    const UINT item = byPosition ? in.Byte() % 8 : 200u + in.Byte() % 24;
    const UINT how = byPosition ? MF_BYPOSITION : MF_BYCOMMAND;
    switch (in.Byte() % 7) {
    case 0: {
      char buffer[16];
      std::memset(buffer, 'x', sizeof buffer);
      const int capacity = in.Byte() % 17;
      const int length = GetMenuString(target, item, capacity ? buffer : nullptr, capacity, how);
      Check(length >= 0);
      if (capacity > 0 && length > 0)
        Check(length < capacity && buffer[length] == '\0' && std::strlen(buffer) == static_cast<std::size_t>(length));
      break;
    }
    case 1: {
      char buffer[16];
      const UINT capacity = in.Byte() % 17;
      MENUITEMINFO info{};
      info.cbSize = sizeof info;
      info.fMask = in.Byte() & (MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE | MIIM_DATA);
      info.dwTypeData = capacity ? buffer : nullptr;
      info.cch = capacity;
      if (GetMenuItemInfo(target, item, byPosition, &info) && (info.fMask & MIIM_TYPE) && capacity)
        Check(info.cch < capacity && buffer[info.cch] == '\0');
      break;
    }
    case 2: {
      const std::string text = in.Text();
      MENUITEMINFO info{};
      info.cbSize = sizeof info;
      info.fMask = in.Byte() & (MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE | MIIM_DATA);
      static const UINT kTypes[] = {MFT_STRING, MFT_OWNERDRAW, MFT_RADIOCHECK, MFT_SEPARATOR};
      info.fType = kTypes[in.Byte() % std::size(kTypes)];
      info.fState = in.Byte() & (MFS_GRAYED | MFS_CHECKED | MFS_HILITE | MFS_DEFAULT);
      info.wID = 200u + in.Byte() % 24;
      // Another menu, this one, one below it, or none.
      const std::uint8_t which = in.Byte() % 4;
      info.hSubMenu = which == 0 ? other : which == 1 ? menu : which == 2 ? GetSubMenu(menu, 0) : nullptr;
      info.dwItemData = in.Byte() * 97u + (static_cast<ULONG_PTR>(in.Byte()) << 12);
      info.dwTypeData = const_cast<char*>(text.c_str());
      SetMenuItemInfo(target, item, byPosition, &info);
      break;
    }
    case 3:
      CheckMenuItem(target, item, how | (in.Byte() & 1 ? MF_CHECKED : MF_UNCHECKED));
      break;
    case 4:
      EnableMenuItem(target, item, how | (in.Byte() & (MF_GRAYED | MF_DISABLED)));
      break;
    case 5:
      DeleteMenu(target, item, how);
      break;
    default:
      GetMenuItemID(target, static_cast<int>(item));
      Check(GetMenuItemCount(target) >= -1);
      break;
    }
  }
}

} // namespace

// fontconfig refers to the pattern arrays it builds for a lookup by offsets,
// which the leak checker cannot follow: they show as a 288-byte leak with no
// frame of ours, whenever an input draws with a face not asked for before.
extern "C" const char* __lsan_default_suppressions()
{
  return "leak:libfontconfig\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const bool once = [] {
    UseTestClock(true);
    WNDCLASS wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "FuzzMenuOwner";
    RegisterClass(&wc);
    return true;
  }();
  (void)once;
  Reader in(data, size);
  HWND top = CreateWindowEx(0, "FuzzMenuOwner", "", WS_POPUP | WS_VISIBLE | WS_SYSMENU, 0, 0, 400, 300, nullptr,
                            nullptr, nullptr, nullptr);
  SetActiveWindow(top);
  const auto make = [&](const char* cls, DWORD style, int id, int x, int y, int w, int h) {
    return CreateWindowEx(0, cls, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y, w, h, top,
                          reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
  };
  HWND progress = make("msctls_progress32", 0, 1, 0, 0, 150, 14);
  HWND track = make("msctls_trackbar32", 0, 2, 0, 20, 150, 30);
  HWND spin = make("msctls_updown32", UDS_ARROWKEYS, 3, 160, 0, 16, 30);
  HWND tabs = make("SysTabControl32", 0, 4, 0, 60, 300, 120);
  HWND tip = CreateWindowEx(0, "tooltips_class32", "", WS_POPUP, 0, 0, 0, 0, top, nullptr, nullptr, nullptr);
  HWND controls[] = {progress, track, spin, tabs};
  static const WORD kKeys[] = {VK_LEFT, VK_RIGHT,  VK_UP,  VK_DOWN, VK_HOME,  VK_END,    VK_PRIOR, VK_NEXT,
                               VK_TAB,  VK_RETURN, VK_F10, VK_MENU, VK_SPACE, VK_ESCAPE, 'A',      'B'};
  for (int step = 0; step < 300 && in.More(); ++step) {
    const std::uint8_t op = in.Byte() % 12;
    HWND target = controls[in.Byte() % std::size(controls)];
    switch (op) {
    case 0:
      win::InjectKey(kKeys[in.Byte() % std::size(kKeys)], in.Byte() & 1);
      break;
    case 1:
      win::InjectMouseMove({in.Byte() * 2 - 20, in.Byte() * 2 - 20});
      break;
    case 2:
      win::InjectMouseButton(in.Byte() & 1 ? win::MouseButton::Left : win::MouseButton::Right, in.Byte() & 1);
      break;
    case 3:
      SetFocus(target);
      break;
    case 4: {
      static const UINT kMessages[] = {PBM_SETPOS,    PBM_SETRANGE32, TBM_SETPOS,         UDM_SETRANGE,  UDM_SETPOS,
                                       TCM_SETCURSEL, TCM_DELETEITEM, TCM_DELETEALLITEMS, TCM_ADJUSTRECT};
      const UINT message = kMessages[in.Byte() % std::size(kMessages)];
      RECT rect{in.Small(), in.Small(), in.Small() * 4, in.Small() * 4};
      const LPARAM lParam = message == TCM_ADJUSTRECT ? reinterpret_cast<LPARAM>(&rect)
                                                      : static_cast<LPARAM>(in.Small() * (in.Byte() + 1));
      SendMessage(target, message, static_cast<WPARAM>(static_cast<std::intptr_t>(in.Small())), lParam);
      break;
    }
    case 5: {
      std::string text = in.Text();
      TCITEM item{TCIF_TEXT, 0, 0, text.data(), 0, -1, 0};
      SendMessage(tabs, TCM_INSERTITEM, static_cast<WPARAM>(in.Small()), reinterpret_cast<LPARAM>(&item));
      break;
    }
    case 6: {
      std::string text = in.Text();
      TOOLINFO info{
          sizeof(TOOLINFO), 0,           top, in.Byte(), {in.Small() * 4, in.Small() * 4, in.Byte() * 2, in.Byte()},
          nullptr,          text.data(), 0};
      SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info));
      MSG relay{in.Byte() & 1 ? top : tabs,
                static_cast<UINT>(WM_MOUSEFIRST + in.Byte() % 10),
                0,
                MAKELONG(in.Byte(), in.Byte()),
                0,
                {}};
      SendMessage(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
      break;
    }
    case 7:
      AdvanceTestClock(in.Byte() * 25);
      break;
    case 8: {
      // A popup of random items, with a submenu, tracked with queued input.
      HMENU menu = CreatePopupMenu();
      HMENU sub = CreatePopupMenu();
      AppendMenu(sub, MF_STRING, 900, "&Sub");
      const int count = in.Byte() % 8;
      for (int i = 0; i < count; ++i) {
        const std::uint8_t kind = in.Byte();
        const std::string text = in.Text();
        if (kind % 4 == 0)
          AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
        else if (kind % 4 == 1)
          AppendMenu(menu, MF_OWNERDRAW, 100 + i,
                     reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(in.Byte() * 97 + (in.Byte() << 12))));
        else
          AppendMenu(menu, MF_STRING | (kind & MF_GRAYED) | (kind & MF_CHECKED), 100 + i, text.c_str());
      }
      AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "S&ub");
      SetWindowLongPtr(top, GWLP_USERDATA, static_cast<LONG_PTR>(MAKELONG(in.Byte() % 12, in.Byte() % 4)));
      const int keys = in.Byte() % 6;
      for (int i = 0; i < keys; ++i) {
        const WORD key = kKeys[in.Byte() % std::size(kKeys)];
        win::InjectKey(key, true);
        win::InjectKey(key, false);
      }
      win::InjectMouseMove({in.Byte() * 2, in.Byte() * 2});
      if (in.Byte() & 1) {
        win::InjectMouseButton(win::MouseButton::Left, true);
        win::InjectMouseButton(win::MouseButton::Left, false);
      }
      win::InjectKey(VK_F10, true);
      win::InjectKey(VK_F10, false);
      TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_LEFTBUTTON, in.Byte() * 4, in.Byte() * 4, 0, top, nullptr);
      DestroyMenu(menu);
      break;
    }
    case 10:
    case 11: {
      // A loaded menu, or a popup made here, changed; then one of its
      // popups tracked, as a menu bar opens them.
      HMENU loaded = op == 10 ? LoadTableMenu(in) : CreatePopupMenu();
      Check(loaded != nullptr);
      if (op == 11) {
        HMENU sub = CreatePopupMenu();
        AppendMenu(sub, MF_STRING, 210, "&Inner\tCtrl+I");
        AppendMenu(loaded, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "&Outer");
        AppendMenu(loaded, MF_STRING | MF_CHECKED, 201, "&Plain");
      }
      HMENU other = CreatePopupMenu();
      AppendMenu(other, MF_STRING, 220, "&Other");
      ChangeItems(in, loaded, other);
      HMENU shown = GetSubMenu(loaded, in.Byte() % 6);
      win::InjectKey(VK_DOWN, true);
      win::InjectKey(VK_DOWN, false);
      if (in.Byte() & 1) {
        win::InjectKey(VK_RIGHT, true);
        win::InjectKey(VK_RIGHT, false);
      }
      win::InjectKey(VK_F10, true);
      win::InjectKey(VK_F10, false);
      TrackPopupMenu(shown ? shown : loaded, TPM_LEFTALIGN, in.Byte() * 2, in.Byte() * 2, 0, top, nullptr);
      DestroyMenu(loaded);
      DestroyMenu(other);
      break;
    }
    default:
      win::InjectKey(VK_MENU, true);
      win::InjectKey(VK_SPACE, true);
      win::InjectKey(VK_SPACE, false);
      win::InjectKey(VK_MENU, false);
      win::InjectKey(VK_F10, true);
      win::InjectKey(VK_F10, false);
      break;
    }
    Pump();
  }
  // The system menu's Close may have ended the window and its controls.
  if (IsWindow(top)) {
    const LRESULT pos = SendMessage(track, TBM_GETPOS, 0, 0);
    Check(pos >= 0 && pos <= 100);
    const LRESULT current = SendMessage(tabs, TCM_GETCURSEL, 0, 0);
    Check(current >= -1 && current < SendMessage(tabs, TCM_GETITEMCOUNT, 0, 0));
  }
  Check(GetCapture() == nullptr || IsWindow(GetCapture()));
  win::InjectMouseButton(win::MouseButton::Left, false);
  win::InjectMouseButton(win::MouseButton::Right, false);
  for (WORD key : {VK_SHIFT, VK_CONTROL, VK_MENU})
    win::InjectKey(key, false);
  DestroyWindow(tip);
  DestroyWindow(top);
  Pump();
  return 0;
}
