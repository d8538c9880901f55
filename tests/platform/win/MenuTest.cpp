// Menus: the item calls, and popups tracked with injected mouse and keys
// while the owner hears WM_INITMENUPOPUP, measures and draws its own items
// and answers WM_MENUCHAR.
#include "Goldens.h"
#include "OpenMenusScene.h"
#include "WinTestSupport.h"

#include "platform/base/ResourceModule.h"
#include "platform/base/ResourceTable.h"
#include "platform/gdi/Gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

const ResourceModule& MenuTestResources();

using namespace win_test;
using win::MouseButton;

namespace {

void ClickAt(POINT at)
{
  win::InjectMouseMove(at);
  win::InjectMouseButton(MouseButton::Left, true);
  win::InjectMouseButton(MouseButton::Left, false);
}

POINT CentreOf(HMENU menu, UINT item)
{
  RECT r{};
  EXPECT_TRUE(GetMenuItemRect(nullptr, menu, item, &r)) << item;
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

std::string Text(HMENU menu, UINT position)
{
  char buffer[256];
  const int n = GetMenuString(menu, position, buffer, sizeof buffer, MF_BYPOSITION);
  return std::string(buffer, static_cast<std::size_t>(n));
}

// What the owner heard while a menu was open.
struct InitPopup {
  HMENU menu;
  WORD index;
  WORD system;
  bool operator==(const InitPopup&) const = default;
};

class Menus : public ::testing::Test {
protected:
  void SetUp() override
  {
    ResetInput();
    RegisterResourceModule(MenuTestResources());
    owner_ = MakeMenuOwner(log_);
    ASSERT_NE(owner_, nullptr);
    PumpAll();
    log_.handler = [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
      if (message == WM_TIMER && script_.OnTimer(wParam))
        return 0;
      if (message == WM_INITMENUPOPUP)
        inits_.push_back({reinterpret_cast<HMENU>(wParam), LOWORD(static_cast<std::uintptr_t>(lParam)),
                          HIWORD(static_cast<std::uintptr_t>(lParam))});
      if (message == WM_COMMAND || message == WM_SYSCOMMAND)
        commands_.push_back({message, wParam, tracking_});
      if (answer_)
        return answer_(message, wParam, lParam);
      return std::nullopt;
    };
  }
  void TearDown() override
  {
    log_.handler = nullptr;
    DestroyWindow(owner_);
    PumpAll();
  }

  // The script runs in the loop of the next menu to open.
  void Script(std::vector<Step> steps) { script_.Start(owner_, std::move(steps)); }

  BOOL Track(HMENU menu, POINT at, std::vector<Step> steps)
  {
    Script(std::move(steps));
    tracking_ = true;
    const BOOL shown = TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_LEFTBUTTON, at.x, at.y, 0, owner_, nullptr);
    tracking_ = false;
    script_.Stop();
    return shown;
  }

  struct Command {
    UINT message;
    WPARAM wParam;
    bool duringTracking;
    bool operator==(const Command&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Command& c)
    {
      return out << "{" << c.message << ", " << c.wParam << (c.duringTracking ? ", while tracking}" : "}");
    }
  };
  // The commands that arrive once the caller's loop runs again.
  std::vector<Command> Commands()
  {
    PumpAll();
    std::vector<Command> taken;
    taken.swap(commands_);
    return taken;
  }

  TestClock clock_;
  Recorder log_;
  HWND owner_ = nullptr;
  MenuScript script_;
  bool tracking_ = false;
  std::vector<InitPopup> inits_;
  std::vector<Command> commands_;
  std::function<std::optional<LRESULT>(UINT, WPARAM, LPARAM)> answer_;
};

} // namespace

TEST_F(Menus, ItemsAreReadAndChangedByPositionAndByCommand)
{
  HMENU bar = LoadMenu(nullptr, MAKEINTRESOURCE(238));
  ASSERT_NE(bar, nullptr);
  HMENU context = GetSubMenu(bar, 0);
  ASSERT_TRUE(IsMenu(context));
  ASSERT_EQ(GetMenuItemCount(context), 9);
  EXPECT_EQ(Text(context, 0), "Add &Folder...\tCtrl+F");
  EXPECT_EQ(GetMenuItemID(context, 0), 1010u);
  EXPECT_EQ(GetMenuItemID(context, 2), 0u); // a separator
  // An item that opens a submenu: -1, and the submenu's handle as its id.
  EXPECT_EQ(GetMenuItemID(bar, 0), static_cast<UINT>(-1));
  MENUITEMINFO info{
      sizeof(MENUITEMINFO), MIIM_ID | MIIM_SUBMENU, 0, 0, 0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr};
  ASSERT_TRUE(GetMenuItemInfo(bar, 0, TRUE, &info));
  EXPECT_EQ(info.hSubMenu, context);
  EXPECT_EQ(info.wID, static_cast<UINT>(reinterpret_cast<std::uintptr_t>(context)));
  EXPECT_EQ(GetMenuItemID(context, 50), static_cast<UINT>(-1));

  // By command through the submenus; states come back as they were.
  EXPECT_EQ(EnableMenuItem(bar, 1014, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(EnableMenuItem(context, 3, MF_BYPOSITION | MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(CheckMenuItem(bar, 1018, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(CheckMenuItem(context, 6, MF_BYPOSITION | MF_UNCHECKED), MF_CHECKED);
  EXPECT_EQ(EnableMenuItem(bar, 4242, MF_BYCOMMAND | MF_GRAYED), static_cast<UINT>(-1));

  // Made owner-drawn, an item drops its text and keeps its data.
  char text[64] = {};
  info = {sizeof(MENUITEMINFO),
          MIIM_TYPE | MIIM_DATA,
          MFT_OWNERDRAW,
          0,
          0,
          nullptr,
          nullptr,
          nullptr,
          0xABCD,
          nullptr,
          0,
          nullptr};
  ASSERT_TRUE(SetMenuItemInfo(context, 1002, FALSE, &info));
  info = {sizeof(MENUITEMINFO),
          MIIM_TYPE | MIIM_DATA | MIIM_STATE,
          0,
          0,
          0,
          nullptr,
          nullptr,
          nullptr,
          0,
          text,
          sizeof text,
          nullptr};
  ASSERT_TRUE(GetMenuItemInfo(context, 1, TRUE, &info));
  EXPECT_EQ(info.fType, MFT_OWNERDRAW);
  EXPECT_EQ(info.dwItemData, 0xABCDu);
  EXPECT_EQ(info.cch, 0u);
  EXPECT_EQ(Text(context, 1), "");
  // A text longer than the buffer is cut with its terminating zero.
  info = {sizeof(MENUITEMINFO), MIIM_TYPE, 0, 0, 0, nullptr, nullptr, nullptr, 0, text, 5, nullptr};
  ASSERT_TRUE(GetMenuItemInfo(context, 0, TRUE, &info));
  EXPECT_STREQ(text, "Add ");

  // Appending and deleting; deleting by command searches the submenus.
  EXPECT_TRUE(AppendMenu(context, MF_SEPARATOR, 0, nullptr));
  EXPECT_TRUE(AppendMenu(context, MF_STRING, 0x10, "&About Quillix..."));
  EXPECT_EQ(GetMenuItemCount(context), 11);
  EXPECT_TRUE(DeleteMenu(bar, 32772, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuItemCount(context), 10);
  EXPECT_EQ(Text(context, 5), "Rotate &Clockwise");
  EXPECT_FALSE(DeleteMenu(bar, 32772, MF_BYCOMMAND));

  // A destroyed menu, its submenus and a handle that is none fail cleanly.
  HMENU none = reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(0x7FFFFFF0));
  EXPECT_TRUE(DestroyMenu(bar));
  for (HMENU gone : {bar, context, none, static_cast<HMENU>(nullptr)}) {
    EXPECT_FALSE(IsMenu(gone));
    EXPECT_EQ(GetMenuItemCount(gone), -1);
    EXPECT_EQ(GetSubMenu(gone, 0), nullptr);
    EXPECT_EQ(GetMenuItemID(gone, 0), static_cast<UINT>(-1));
    EXPECT_FALSE(GetMenuItemInfo(gone, 0, TRUE, &info));
    EXPECT_FALSE(SetMenuItemInfo(gone, 0, TRUE, &info));
    EXPECT_EQ(GetMenuString(gone, 0, text, sizeof text, MF_BYPOSITION), 0);
    EXPECT_FALSE(AppendMenu(gone, MF_STRING, 1, "x"));
    EXPECT_FALSE(DeleteMenu(gone, 0, MF_BYPOSITION));
    EXPECT_EQ(CheckMenuItem(gone, 0, MF_BYPOSITION), static_cast<DWORD>(-1));
    EXPECT_FALSE(DestroyMenu(gone));
    EXPECT_FALSE(TrackPopupMenu(gone, 0, 10, 10, 0, owner_, nullptr));
  }
  EXPECT_EQ(LoadMenu(nullptr, MAKEINTRESOURCE(9999)), nullptr);
}

// An item may not open its own menu or one above it: a lookup by command
// would then go round for ever.
TEST_F(Menus, NoMenuLiesBelowItself)
{
  HMENU top = CreatePopupMenu();
  HMENU middle = CreatePopupMenu();
  HMENU bottom = CreatePopupMenu();
  ASSERT_TRUE(AppendMenu(bottom, MF_STRING, 7, "&Seven"));
  ASSERT_TRUE(AppendMenu(middle, MF_POPUP, reinterpret_cast<UINT_PTR>(bottom), "&Bottom"));
  ASSERT_TRUE(AppendMenu(top, MF_POPUP, reinterpret_cast<UINT_PTR>(middle), "&Middle"));
  for (HMENU above : {top, middle, bottom})
    EXPECT_FALSE(AppendMenu(bottom, MF_POPUP, reinterpret_cast<UINT_PTR>(above), "&Up"));
  for (HMENU above : {top, middle, bottom}) {
    MENUITEMINFO info{sizeof(MENUITEMINFO), MIIM_SUBMENU, 0, 0, 0, above, nullptr, nullptr, 0, nullptr, 0, nullptr};
    EXPECT_FALSE(SetMenuItemInfo(top, 7, FALSE, &info)) << "by command, in the bottom menu";
    if (above != bottom) {
      EXPECT_FALSE(SetMenuItemInfo(middle, 0, TRUE, &info));
    }
  }
  EXPECT_EQ(GetMenuItemCount(bottom), 1);
  EXPECT_EQ(CheckMenuItem(top, 4242, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(-1));
  // A menu beside the tree may still be hung in it.
  HMENU side = CreatePopupMenu();
  MENUITEMINFO info{sizeof(MENUITEMINFO), MIIM_SUBMENU, 0, 0, 0, side, nullptr, nullptr, 0, nullptr, 0, nullptr};
  EXPECT_TRUE(SetMenuItemInfo(top, 7, FALSE, &info));
  EXPECT_TRUE(DestroyMenu(top));
  EXPECT_FALSE(IsMenu(side));
}

// Menu 238's context menu with a submenu added: each popup is announced,
// changes made while it is announced show, and the mouse and the keys choose
// or cancel.
TEST_F(Menus, PopupsChooseByMouseAndKeys)
{
  Watchdog watchdog("PopupsChooseByMouseAndKeys");
  HMENU bar = LoadMenu(nullptr, MAKEINTRESOURCE(238));
  HMENU context = GetSubMenu(bar, 0);
  HMENU sub = CreatePopupMenu();
  AppendMenu(sub, MF_STRING, 2001, "&Left");
  AppendMenu(sub, MF_STRING | MF_GRAYED, 2002, "&Disabled");
  AppendMenu(sub, MF_STRING, 2003, "&&A literal");
  AppendMenu(sub, MF_STRING, 2004, "R&ight");
  AppendMenu(context, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "&Turn");
  const UINT turn = 9; // the submenu's position
  // Every opening of the submenu adds an item and takes one away.
  int openings = 0;
  answer_ = [&](UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_INITMENUPOPUP && reinterpret_cast<HMENU>(wParam) == sub) {
      ++openings;
      AppendMenu(sub, MF_STRING, 2100 + openings, "Added");
      DeleteMenu(sub, 2004, MF_BYCOMMAND);
    }
    return std::nullopt;
  };

  // Resting on the submenu's item opens it after the delay; a click there
  // chooses.
  ASSERT_TRUE(Track(context, {50, 40},
                    {{[&] { win::InjectMouseMove(CentreOf(context, turn)); }},
                     {[] {}, win::kSubmenuDelay - 10},
                     {[&] { EXPECT_EQ(win::OpenMenuWindows().size(), 1u); }, 11},
                     {[&] {
                       ASSERT_EQ(win::OpenMenuWindows().size(), 2u);
                       // Beside its item, the frames overlapping.
                       RECT parent{};
                       RECT child{};
                       RECT item{};
                       GetWindowRect(win::OpenMenuWindows()[0], &parent);
                       GetWindowRect(win::OpenMenuWindows()[1], &child);
                       ASSERT_TRUE(GetMenuItemRect(nullptr, context, turn, &item));
                       const int frame = GetSystemMetrics(SM_CXDLGFRAME);
                       EXPECT_EQ(child.left, parent.right - frame);
                       EXPECT_EQ(child.top, item.top - frame);
                       EXPECT_EQ(GetMenuItemCount(sub), 4);
                       EXPECT_EQ(GetMenuItemID(sub, 3), 2101u);
                       ClickAt(CentreOf(sub, 0));
                     }}}));
  EXPECT_EQ(inits_, (std::vector<InitPopup>{{context, 0, 0}, {sub, turn, 0}}));
  EXPECT_EQ(Commands(), (std::vector<Command>{{WM_COMMAND, 2001, false}}));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_TRUE(win::OpenMenuWindows().empty());
  inits_.clear();

  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<Command> commands;
  };
  const Case cases[] = {
      {"Down twice, Enter",
       {{[] {
         Key(VK_DOWN);
         Key(VK_DOWN);
         Key(VK_RETURN);
       }}},
       {{WM_COMMAND, 1002, false}}},
      {"Up wraps to the last item, skipping nothing else",
       {{[] {
         Key(VK_UP);
         Key(VK_UP);
         Key(VK_RETURN);
       }}},
       {{WM_COMMAND, 32774, false}}},
      {"Down skips separators",
       {{[] {
         for (int i = 0; i < 3; ++i)
           Key(VK_DOWN);
         Key(VK_RETURN);
       }}},
       {{WM_COMMAND, 1014, false}}},
      {"a mnemonic", {{[] { Key('G'); }}}, {{WM_COMMAND, 32774, false}}},
      {"a mnemonic in the submenu", {{[] { Key('T'); }}, {[] { Key('L'); }}}, {{WM_COMMAND, 2001, false}}},
      {"Right opens, Left closes, Esc ends",
       {{[] { Key('T'); }}, {[] { Key(VK_LEFT); }}, {[] {
          EXPECT_EQ(win::OpenMenuWindows().size(), 1u);
          Key(VK_ESCAPE);
        }}},
       {}},
      {"Esc closes the submenu only",
       {{[] { Key('T'); }}, {[] { Key(VK_ESCAPE); }}, {[] {
          EXPECT_EQ(win::OpenMenuWindows().size(), 1u);
          Key(VK_ESCAPE);
        }}},
       {}},
      {"a disabled item is not chosen",
       {{[] { Key('T'); }},
        {[&] { ClickAt(CentreOf(sub, 1)); }},
        {[] {
          Key('D');
          Key(VK_RETURN);
        }},
        {[] {
          Key(VK_ESCAPE);
          Key(VK_ESCAPE);
        }}},
       {}},
      {"\"&&A\" is no mnemonic for A", {{[] { Key('T'); }}, {[] { Key('A'); }}, {[] { Key(VK_MENU); }}}, {}},
      {"a click outside",
       {{[] {
         ClickAt({380, 280});
       }}},
       {}},
  };
  for (const Case& c : cases) {
    inits_.clear();
    EXPECT_TRUE(Track(context, {50, 40}, c.steps)) << c.what;
    EXPECT_EQ(Commands(), c.commands) << c.what;
    EXPECT_TRUE(win::OpenMenuWindows().empty()) << c.what;
    EXPECT_EQ(inits_.front(), (InitPopup{context, 0, 0})) << c.what;
  }
  // The click outside went no further.
  EXPECT_EQ(
      std::count_if(log_.log.begin(), log_.log.end(), [](const Received& r) { return r.message == WM_LBUTTONDOWN; }),
      0);
  DestroyMenu(bar);
}

// Owner-drawn items are measured at every opening with their data, drawn
// whole and again as the highlight moves, and take exactly their size.
TEST_F(Menus, OwnerDrawnItemsAreMeasuredAndDrawnByTheOwner)
{
  Watchdog watchdog("OwnerDrawnItemsAreMeasuredAndDrawnByTheOwner");
  HMENU menu = CreatePopupMenu();
  const UINT widths[] = {120, 173, 90, 60};
  for (UINT i = 0; i < 4; ++i)
    AppendMenu(menu, MF_STRING, 3000 + i, "text");
  EnableMenuItem(menu, 3002, MF_BYCOMMAND | MF_GRAYED);
  CheckMenuItem(menu, 3003, MF_BYCOMMAND | MF_CHECKED);
  struct Measured {
    UINT id;
    ULONG_PTR data;
  };
  struct Drawn {
    UINT id;
    UINT action;
    UINT state;
    RECT rect;
    ULONG_PTR data;
  };
  std::vector<Measured> measured;
  std::vector<Drawn> drawn;
  answer_ = [&](UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    if (message == WM_INITMENUPOPUP) {
      // As a drawing owner does: every item owner-drawn, with its data.
      for (UINT i = 0; i < 4; ++i) {
        MENUITEMINFO info{sizeof(MENUITEMINFO),
                          MIIM_TYPE | MIIM_DATA,
                          MFT_OWNERDRAW,
                          0,
                          0,
                          nullptr,
                          nullptr,
                          nullptr,
                          0x5000 + i,
                          nullptr,
                          0,
                          nullptr};
        SetMenuItemInfo(menu, i, TRUE, &info);
      }
    }
    if (message == WM_MEASUREITEM) {
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      EXPECT_EQ(m->CtlType, ODT_MENU);
      measured.push_back({m->itemID, m->itemData});
      m->itemWidth = widths[m->itemID - 3000];
      m->itemHeight = 20 + (m->itemID - 3000);
      return TRUE;
    }
    if (message == WM_DRAWITEM) {
      auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      EXPECT_EQ(d->CtlType, ODT_MENU);
      EXPECT_EQ(d->hwndItem, reinterpret_cast<HWND>(menu));
      // The DC reaches the item only.
      RECT clip{};
      GetClipBox(d->hDC, &clip);
      EXPECT_TRUE(EqualRect(&clip, &d->rcItem)) << d->itemID;
      drawn.push_back({d->itemID, d->itemAction, d->itemState, d->rcItem, d->itemData});
      return TRUE;
    }
    return std::nullopt;
  };
  for (int opening = 0; opening < 2; ++opening) {
    measured.clear();
    drawn.clear();
    RECT client{};
    ASSERT_TRUE(Track(menu, {30, 30},
                      {{[&] {
                         std::vector<HWND> open = win::OpenMenuWindows();
                         ASSERT_EQ(open.size(), 1u);
                         GetClientRect(open[0], &client);
                         win::InjectMouseMove(CentreOf(menu, 1));
                       }},
                       {[&] { win::InjectMouseMove(CentreOf(menu, 2)); }}}));
    // Measured once per opening, each with its data.
    ASSERT_EQ(measured.size(), 4u);
    for (UINT i = 0; i < 4; ++i) {
      EXPECT_EQ(measured[i].id, 3000 + i);
      EXPECT_EQ(measured[i].data, 0x5000u + i);
    }
    // As wide as the widest, as tall as all of them.
    EXPECT_EQ(client.right, 173);
    EXPECT_EQ(client.bottom, 20 + 21 + 22 + 23);
    // First drawn whole: the disabled and the checked items say so.
    ASSERT_GE(drawn.size(), 4u);
    for (UINT i = 0; i < 4; ++i) {
      EXPECT_EQ(drawn[i].action, static_cast<UINT>(ODA_DRAWENTIRE));
      EXPECT_EQ(drawn[i].rect.right, 173);
      EXPECT_EQ(drawn[i].rect.bottom - drawn[i].rect.top, static_cast<LONG>(20 + i));
      EXPECT_EQ(drawn[i].data, 0x5000u + i);
    }
    EXPECT_EQ(drawn[0].state, 0u);
    EXPECT_EQ(drawn[2].state, ODS_GRAYED | ODS_DISABLED);
    EXPECT_EQ(drawn[3].state, static_cast<UINT>(ODS_CHECKED));
    // Then the highlight: item 1 selected, then item 1 plain and the
    // disabled item 2 selected (a disabled item can be highlighted).
    const std::vector<std::pair<UINT, UINT>> selections{
        {3001, ODS_SELECTED}, {3001, 0}, {3002, ODS_SELECTED | ODS_GRAYED | ODS_DISABLED}};
    std::vector<std::pair<UINT, UINT>> seen;
    for (std::size_t i = 4; i < drawn.size(); ++i) {
      EXPECT_EQ(drawn[i].action, static_cast<UINT>(ODA_SELECT));
      seen.push_back({drawn[i].id, drawn[i].state});
    }
    EXPECT_EQ(seen, selections);
    EXPECT_TRUE(Commands().empty());
  }

  // With the owner inactive, items are drawn inactive.
  HWND other =
      CreateWindowEx(0, RecorderClass(), "", WS_POPUP | WS_VISIBLE, 500, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  SetActiveWindow(other);
  PumpAll();
  drawn.clear();
  Track(menu, {30, 30}, {});
  ASSERT_FALSE(drawn.empty());
  EXPECT_TRUE(drawn[0].state & ODS_INACTIVE);
  DestroyWindow(other);
  DestroyMenu(menu);
}

// WM_MENUCHAR for a letter no text item has: the owner's answer decides.
TEST_F(Menus, MenuCharAnswersDecide)
{
  Watchdog watchdog("MenuCharAnswersDecide");
  HMENU menu = CreatePopupMenu();
  AppendMenu(menu, MF_OWNERDRAW, 4000, nullptr);
  AppendMenu(menu, MF_OWNERDRAW, 4001, nullptr);
  AppendMenu(menu, MF_STRING, 4002, "&Xylophone");
  struct Case {
    LRESULT answer;
    std::vector<Command> commands;
    int beeps;
  };
  const Case cases[] = {{MAKELONG(1, MNC_EXECUTE), {{WM_COMMAND, 4001, false}}, 0},
                        {MAKELONG(0, MNC_SELECT), {{WM_COMMAND, 4000, false}}, 0},
                        {MAKELONG(0, MNC_CLOSE), {}, 0},
                        {MAKELONG(0, MNC_IGNORE), {}, 1}};
  for (const Case& c : cases) {
    std::vector<std::pair<WPARAM, LPARAM>> asked;
    answer_ = [&](UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
      if (message == WM_MEASUREITEM) {
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemWidth = 50;
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 18;
        return TRUE;
      }
      if (message == WM_MENUCHAR) {
        asked.push_back({wParam, lParam});
        return c.answer;
      }
      return std::nullopt;
    };
    const int beeps = win::BeepCount();
    Track(menu, {30, 30}, {{[] { Key('Q'); }}, {[] { Key(VK_RETURN); }}, {[] { Key(VK_ESCAPE); }}});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, MAKEWPARAM('q', MF_POPUP));
    EXPECT_EQ(asked[0].second, reinterpret_cast<LPARAM>(menu));
    EXPECT_EQ(Commands(), c.commands);
    EXPECT_EQ(win::BeepCount() - beeps, c.beeps);
  }
  // A text item's own letter needs no asking; a letter two items share
  // steps between them.
  answer_ = nullptr;
  Track(menu, {30, 30}, {{[] { Key('X'); }}});
  EXPECT_EQ(Commands(), (std::vector<Command>{{WM_COMMAND, 4002, false}}));
  AppendMenu(menu, MF_STRING, 4003, "&Xenon");
  Track(menu, {30, 30}, {{[] {
          Key('X');
          Key('X');
          Key(VK_RETURN);
        }}});
  EXPECT_EQ(Commands(), (std::vector<Command>{{WM_COMMAND, 4003, false}}));
  Track(menu, {30, 30}, {{[] {
          Key('X');
          Key('X');
          Key('X');
          Key(VK_RETURN);
        }}});
  EXPECT_EQ(Commands(), (std::vector<Command>{{WM_COMMAND, 4002, false}}));

  // A child window as the owner hears the menu's messages itself.
  HWND child = CreateRecorded(log_, WS_CHILD | WS_VISIBLE, owner_, 5);
  inits_.clear();
  Script({{[] { Key('X'); Key(VK_RETURN); }}});
  tracking_ = true;
  EXPECT_TRUE(TrackPopupMenu(menu, 0, 30, 30, 0, child, nullptr));
  tracking_ = false;
  script_.Stop();
  log_.log.clear();
  EXPECT_EQ(Commands(), (std::vector<Command>{{WM_COMMAND, 4002, false}}));
  EXPECT_EQ(std::count_if(log_.log.begin(), log_.log.end(),
                          [child](const Received& r) { return r.message == WM_COMMAND && r.window == child; }),
            1);
  EXPECT_EQ(inits_, (std::vector<InitPopup>{{menu, 0, 0}}));
  DestroyWindow(child);

  // Where it does not fit below and right of the point, it opens above and
  // to the left.
  RECT area{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
  const POINT corner{area.right - 5, area.bottom - 5};
  Track(menu, corner, {{[&] {
          RECT shown{};
          GetWindowRect(win::OpenMenuWindows().at(0), &shown);
          EXPECT_EQ(shown.right, corner.x);
          EXPECT_EQ(shown.bottom, corner.y);
        }}});
  DestroyMenu(menu);
}

// The menu's loop dispatches what other threads post and send meanwhile,
// and a quit closes the menu and reaches the caller's loop.
TEST_F(Menus, OtherMessagesFlowAndAQuitEndsTheMenu)
{
  Watchdog watchdog("OtherMessagesFlowAndAQuitEndsTheMenu");
  HMENU menu = CreatePopupMenu();
  AppendMenu(menu, MF_STRING, 5000, "&One");
  constexpr UINT kPosted = WM_USER + 10;
  constexpr UINT kSent = WM_USER + 11;
  constexpr UINT kDone = WM_USER + 12;
  std::vector<UINT> handled;
  bool captureTaken = false;
  answer_ = [&](UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == kPosted || message == kSent)
      handled.push_back(message);
    if (message == WM_CAPTURECHANGED)
      captureTaken = true;
    // The worker is done: a quit while the menu is still open.
    if (message == kDone)
      PostQuitMessage(3);
    return message == kSent ? std::optional<LRESULT>(42) : std::nullopt;
  };
  SetCapture(owner_);
  std::thread worker;
  LRESULT sentAnswer = 0;
  // The script stops after its first step, so only the quit can end the
  // menu.
  Track(menu, {30, 30},
        {{[&] {
            worker = std::thread([&] {
              PostMessage(owner_, kPosted, 0, 0);
              sentAnswer = SendMessage(owner_, kSent, 0, 0);
              PostMessage(owner_, kDone, 0, 0);
            });
          },
          0}});
  worker.join();
  // Both, in whichever order the worker's timing gave.
  std::sort(handled.begin(), handled.end());
  EXPECT_EQ(handled, (std::vector<UINT>{kPosted, kSent}));
  EXPECT_EQ(sentAnswer, 42);
  EXPECT_TRUE(captureTaken);
  EXPECT_TRUE(win::OpenMenuWindows().empty());
  MSG msg;
  int got = -1;
  while ((got = GetMessage(&msg, nullptr, 0, 0)) > 0)
    DispatchMessage(&msg);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_TRUE(Commands().empty());
  DestroyMenu(menu);
}

TEST_F(Menus, AcceleratorsMatchKeysExactly)
{
  HACCEL table = LoadAccelerators(nullptr, MAKEINTRESOURCE(166));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(LoadAccelerators(nullptr, MAKEINTRESOURCE(167)), nullptr);
  struct Case {
    std::vector<WORD> held;
    WORD key;
    int command; // 0: not translated
  };
  const Case cases[] = {{{VK_CONTROL}, 'F', 1010},
                        {{VK_CONTROL}, 'O', 1002},
                        {{}, VK_F1, 1086},
                        {{VK_CONTROL, VK_SHIFT}, 'F', 0},
                        {{}, 'F', 0},
                        {{VK_MENU}, 'F', 0},
                        {{VK_CONTROL}, VK_F1, 0}};
  for (const Case& c : cases) {
    for (WORD h : c.held)
      win::InjectKey(h, true);
    win::InjectKey(c.key, true);
    MSG msg;
    int translated = -1;
    std::vector<Received> seen;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
        if (msg.wParam != c.key)
          continue;
        log_.log.clear();
        translated = TranslateAccelerator(owner_, table, &msg);
        for (const Received& r : log_.log) {
          if (r.message == WM_COMMAND)
            seen.push_back(r);
        }
      }
    }
    win::InjectKey(c.key, false);
    for (WORD h : c.held)
      win::InjectKey(h, false);
    PumpAll();
    EXPECT_EQ(translated, c.command ? TRUE : FALSE) << c.key;
    if (c.command) {
      ASSERT_EQ(seen.size(), 1u) << c.key;
      EXPECT_EQ(seen[0].wParam, MAKEWPARAM(static_cast<WORD>(c.command), 1));
      EXPECT_EQ(seen[0].lParam, 0);
    } else {
      EXPECT_TRUE(seen.empty()) << c.key;
    }
  }
  MSG down{owner_, WM_KEYDOWN, VK_F1, 0, 0, {}};
  EXPECT_FALSE(TranslateAccelerator(owner_, reinterpret_cast<HACCEL>(&down), &down));
  EXPECT_FALSE(TranslateAccelerator(owner_, nullptr, &down));
  EXPECT_FALSE(TranslateAccelerator(owner_, table, nullptr));
}

namespace {

struct SystemItem {
  WPARAM command; // 0 for the separator
  bool enabled;
  bool operator==(const SystemItem&) const = default;
};

std::vector<SystemItem> SystemItems(HMENU menu)
{
  std::vector<SystemItem> items;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    MENUITEMINFO info{
        sizeof(MENUITEMINFO), MIIM_ID | MIIM_STATE, 0, 0, 0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr};
    GetMenuItemInfo(menu, static_cast<UINT>(i), TRUE, &info);
    // An item that is off is greyed and disabled both, as drawn menus test it.
    const UINT off = info.fState & MFS_DISABLED;
    EXPECT_TRUE(off == 0 || off == MFS_DISABLED) << "item " << i << " state " << info.fState;
    items.push_back({info.wID, off == 0});
  }
  return items;
}

} // namespace

// The system menu of a sizable dialog with both boxes, as its state
// changes; items the program appends; Alt+Space and the system-menu box
// open it, and a choice comes back as WM_SYSCOMMAND.
TEST_F(Menus, SystemMenuFollowsTheWindow)
{
  Watchdog watchdog("SystemMenuFollowsTheWindow");
  constexpr DWORD kSizable = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  HWND dialog = CreateWindowEx(0, RecorderClass(), "Quillix", kSizable | WS_VISIBLE, 40, 40, 300, 200, nullptr, nullptr,
                               nullptr, &log_);
  HWND plain = CreateWindowEx(0, RecorderClass(), "Plain", WS_POPUP | WS_CAPTION | WS_SYSMENU, 40, 40, 200, 100,
                              nullptr, nullptr, nullptr, &log_);
  SetActiveWindow(dialog);
  PumpAll();
  HMENU menu = GetSystemMenu(dialog, FALSE);
  ASSERT_TRUE(IsMenu(menu));
  EXPECT_EQ(GetSystemMenu(dialog, FALSE), menu);
  EXPECT_EQ(SystemItems(menu), (std::vector<SystemItem>{{SC_RESTORE, false},
                                                        {SC_MOVE, true},
                                                        {SC_SIZE, true},
                                                        {SC_MINIMIZE, true},
                                                        {SC_MAXIMIZE, true},
                                                        {0, true},
                                                        {SC_CLOSE, true}}));
  EXPECT_EQ(Text(menu, 6), "&Close\tAlt+F4");
  EXPECT_EQ(SystemItems(GetSystemMenu(plain, FALSE)),
            (std::vector<SystemItem>{{SC_MOVE, true}, {0, true}, {SC_CLOSE, true}}));
  ShowWindow(dialog, SW_SHOWMAXIMIZED);
  PumpAll();
  EXPECT_EQ(SystemItems(GetSystemMenu(dialog, FALSE)), (std::vector<SystemItem>{{SC_RESTORE, true},
                                                                                {SC_MOVE, false},
                                                                                {SC_SIZE, false},
                                                                                {SC_MINIMIZE, true},
                                                                                {SC_MAXIMIZE, false},
                                                                                {0, true},
                                                                                {SC_CLOSE, true}}));
  ShowWindow(dialog, SW_RESTORE);
  PumpAll();

  // The program's own items follow.
  AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenu(menu, MF_STRING, 0x10, "&About Quillix...");
  AppendMenu(menu, MF_STRING, 0x20, "&Zoom");
  EXPECT_EQ(GetMenuItemCount(GetSystemMenu(dialog, FALSE)), 10);

  // Alt+Space, then the About item's letter.
  inits_.clear();
  Script({{[] { Key('A'); }}});
  win::InjectKey(VK_MENU, true);
  win::InjectKey(VK_SPACE, true);
  win::InjectKey(VK_SPACE, false);
  win::InjectKey(VK_MENU, false);
  PumpAll();
  EXPECT_EQ(inits_, (std::vector<InitPopup>{{menu, 0, 1}}));
  // SC_KEYMENU carried the key to the menu; the choice came after it closed.
  EXPECT_EQ(Commands(), (std::vector<Command>{{WM_SYSCOMMAND, SC_KEYMENU, false}, {WM_SYSCOMMAND, 0x10, false}}));

  // A press on the system-menu box opens it too; Esc closes it.
  RECT frame{};
  GetWindowRect(dialog, &frame);
  const int edge = GetSystemMetrics(SM_CXFRAME);
  const POINT box{frame.left + edge + 4, frame.top + edge + 4};
  ASSERT_EQ(SendMessage(dialog, WM_NCHITTEST, 0, MAKELONG(box.x, box.y)), HTSYSMENU);
  inits_.clear();
  Script({{[] { Key(VK_ESCAPE); }}});
  win::InjectMouseMove(box);
  win::InjectMouseButton(MouseButton::Left, true);
  win::InjectMouseButton(MouseButton::Left, false);
  PumpAll();
  EXPECT_EQ(inits_, (std::vector<InitPopup>{{menu, 0, 1}}));
  EXPECT_TRUE(Commands().empty());

  // SC_CLOSE through DefWindowProc closes the window.
  log_.log.clear();
  SendMessage(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_GE(log_.log.size(), 2u);
  EXPECT_EQ(log_.Messages()[1], static_cast<UINT>(WM_CLOSE));
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(GetSystemMenu(dialog, FALSE), nullptr);
  // Reverting drops the copy; the next one is made afresh.
  HMENU plainMenu = GetSystemMenu(plain, FALSE);
  AppendMenu(plainMenu, MF_STRING, 0x30, "Extra");
  EXPECT_EQ(GetSystemMenu(plain, TRUE), nullptr);
  EXPECT_FALSE(IsMenu(plainMenu));
  EXPECT_EQ(GetMenuItemCount(GetSystemMenu(plain, FALSE)), 3);
  DestroyWindow(plain);
}

// Menu 238's context menu with a submenu, both open and an item of the
// submenu highlighted, drawn by the layer and by a drawing owner.
TEST_F(Menus, TheLookOfOpenMenus)
{
  Watchdog watchdog("TheLookOfOpenMenus");
  for (bool ownerDrawn : {false, true}) {
    OpenMenusScene scene;
    HMENU context = scene.context;
    HMENU sub = scene.sub;
    if (ownerDrawn)
      answer_ = [&scene](UINT message, WPARAM wParam, LPARAM lParam) {
        return scene.OwnerDrawing(message, wParam, lParam);
      };
    const UINT turn = OpenMenusScene::kTurn;
    Track(context, OpenMenusScene::kAt, OpenMenusScene::Steps([&] {
            ASSERT_EQ(win::OpenMenuWindows().size(), 2u);
            const win::Picture screen = win::RenderScreen();
            // The highlight under the highlighted item, away from its text.
            RECT item{};
            ASSERT_TRUE(GetMenuItemRect(nullptr, sub, 1, &item));
            RECT plain{};
            ASSERT_TRUE(GetMenuItemRect(nullptr, sub, 2, &plain));
            EXPECT_EQ(PixelAt(screen, item.left, (item.top + item.bottom) / 2), GetSysColor(COLOR_HIGHLIGHT));
            EXPECT_NE(PixelAt(screen, plain.left, (plain.top + plain.bottom) / 2), GetSysColor(COLOR_HIGHLIGHT));
            RECT turnItem{};
            ASSERT_TRUE(GetMenuItemRect(nullptr, context, turn, &turnItem));
            if (!ownerDrawn) {
              // The check mark and the radio bullet, which hold no text.
              RECT check{};
              ASSERT_TRUE(GetMenuItemRect(nullptr, context, 6, &check));
              ExpectGolden("menu-check", Crop(screen, {check.left, check.top, check.left + 20, check.bottom}));
              ExpectGolden("menu-radio",
                           Crop(screen, {item.left, item.top - (item.bottom - item.top), item.left + 20, item.top}));
            }
            win_test::WriteLook(ownerDrawn ? "menu-owner-drawn" : "menu-classic", Crop(screen, AroundMenus()));
          }));
    answer_ = nullptr;
  }
}

// Item texts of any length and any bytes: the popup stays inside the work
// area and is drawn without a read past a text's end.
TEST_F(Menus, ItemTextsOfAnyBytes)
{
  Watchdog watchdog("ItemTextsOfAnyBytes");
  HMENU menu = CreatePopupMenu();
  const std::string texts[] = {"", std::string(100000, 'x'), "\xff\xfe&\xc3", "a\tb\t&&c&", "&", "\t"};
  for (const std::string& text : texts)
    ASSERT_TRUE(AppendMenu(menu, MF_STRING, 6000, text.c_str()));
  AppendMenu(menu, MF_STRING, 6001, nullptr);
  EXPECT_EQ(GetMenuString(menu, 1, nullptr, 0, MF_BYPOSITION), 100000);
  EXPECT_EQ(Text(menu, 1).size(), 255u);
  RECT area{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
  Track(menu, {10, 10}, {{[&] {
          std::vector<HWND> open = win::OpenMenuWindows();
          ASSERT_EQ(open.size(), 1u);
          RECT shown{};
          GetWindowRect(open[0], &shown);
          EXPECT_GE(shown.left, area.left);
          EXPECT_LE(shown.right, area.right);
          EXPECT_FALSE(win::RenderWindow(open[0]).pixels.empty());
          // Letters of those texts choose nothing they do not mark.
          Key('B');
          Key(VK_DOWN);
          Key(VK_DOWN);
        }}});
  EXPECT_TRUE(Commands().empty());
  DestroyMenu(menu);
}
