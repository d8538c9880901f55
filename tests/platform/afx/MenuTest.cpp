// CMenu: which objects destroy their menu and which only wrap it, and the
// command UI of a popup's items as its owner runs it when the popup opens.
#include "../win/WinTestSupport.h"

#include "platform/afx/CmdUI.h"
#include "platform/afx/Menu.h"
#include "platform/afx/Temporaries.h"
#include "platform/afx/Wnd.h"
#include "platform/base/ResourceModule.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace win_test;

namespace {

// The ids double as positions of interest in the tests: kAddFiles has a command entry but no
// update entry, while kProperties has neither. kRemoveAll and kNames lie above 32767, so they come
// through unchanged only where an id is treated as an unsigned 16-bit value.
constexpr UINT kMenu = 9300;
constexpr UINT kAdd = 1010;
constexpr UINT kAddFiles = 1002;
constexpr UINT kRemove = 1014;
constexpr UINT kRemoveAll = 32772;
constexpr UINT kProperties = 1020;
constexpr UINT kRotate = 1018;
constexpr UINT kRotateBack = 1016;
constexpr UINT kNames = 32774;

const MenuItemTemplate kRotateItems[] = {
    {"Rotate &Clockwise", kRotate, false, false, nullptr, 0},
    {"Rotate C&ounter-clockwise", kRotateBack, false, false, nullptr, 0},
};
// By position: Add 0, Add Files 1, a separator 2, Remove 3, Remove All 4, Properties 5, a
// separator 6, Rotate 7, Names 8. The tests address items by these positions and expect nine in
// all, separators included, so inserting a line here shifts the expected "index/max" entries as
// well.
const MenuItemTemplate kPopupItems[] = {
    {"Add &Folder...\tCtrl+F", kAdd, false, false, nullptr, 0},
    {"Add F&iles...\tCtrl+O", kAddFiles, false, false, nullptr, 0},
    {nullptr, 0, false, true, nullptr, 0},
    {"&Remove Selected", kRemove, false, false, nullptr, 0},
    {"Remove &All", kRemoveAll, false, false, nullptr, 0},
    {"&Properties", kProperties, false, false, nullptr, 0},
    {nullptr, 0, false, true, nullptr, 0},
    {"R&otate", 0, true, false, kRotateItems, std::size(kRotateItems)},
    {"Set &Gallery Names...", kNames, false, false, nullptr, 0},
};
const MenuItemTemplate kBarItems[] = {
    {"Thumbnails", 0, true, false, kPopupItems, std::size(kPopupItems)},
};
const MenuTemplate kMenus[] = {{kMenu, kBarItems, std::size(kBarItems)}};
const ResourceModule kModule = {nullptr, 0, nullptr, 0, nullptr, 0, kMenus, std::size(kMenus), nullptr, 0, nullptr, 0};

// Presses and releases a key without pumping. The input stays queued until a loop takes it, which
// lets a handler call this while the menu that should receive the key is still opening.
void Key(WORD key)
{
  win::InjectKey(key, true);
  win::InjectKey(key, false);
}

// The state bits a menu shows of each item, by position: "id:state", a
// submenu as "sub:state", separators left out.
std::string States(HMENU menu)
{
  std::string states;
  for (int p = 0; p < ::GetMenuItemCount(menu); ++p) {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    // The type is asked for so that separators can be told apart, and the submenu handle because
    // an item that opens one is named "sub" instead of by its id.
    info.fMask = MIIM_STATE | MIIM_TYPE | MIIM_ID | MIIM_SUBMENU;
    EXPECT_TRUE(::GetMenuItemInfo(menu, static_cast<UINT>(p), TRUE, &info));
    if (info.fType & MFT_SEPARATOR)
      continue;
    if (!states.empty())
      states += ' ';
    // MFS_DISABLED is 3 and MFS_CHECKED is 8, so 0 is a plain enabled item, 3 a disabled one, 8 a
    // checked one and 11 would be both. Other bits, such as the highlight, are masked out because
    // they depend on the selection and not on the command UI.
    states += (info.hSubMenu ? std::string("sub") : std::to_string(info.wID)) + ":" +
              std::to_string(info.fState & (MFS_DISABLED | MFS_CHECKED));
  }
  return states;
}

std::string Text(HMENU menu, UINT position)
{
  // Text beyond 255 characters would be cut. A failed call gives an empty string, because a count
  // that is not positive is taken as 0.
  char buffer[256];
  const int n = ::GetMenuString(menu, position, buffer, sizeof buffer, MF_BYPOSITION);
  return std::string(buffer, static_cast<std::size_t>(n > 0 ? n : 0));
}

// A window whose popup runs the command UI of its items when it opens.
class COwner : public CWnd {
public:
  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{
        CWnd::ClassMessageMap(),
        {
            InitMenuPopupEntry(&COwner::OnInitMenuPopup),
            MenuCharEntry(&COwner::OnMenuChar),
            UpdateCommandUIEntry(kAdd, &COwner::OnUpdateAdd),
            UpdateCommandUIEntry(kRemove, &COwner::OnUpdateRemove),
            UpdateCommandUIEntry(kRemoveAll, &COwner::OnUpdateRemoveAll),
            UpdateCommandUIEntry(kRotate, &COwner::OnUpdateRotate),
            UpdateCommandUIEntry(kNames, &COwner::OnUpdateNames),
            CommandEntry(kAdd, &COwner::OnAdd),
            CommandEntry(kAddFiles, &COwner::OnAddFiles),
            CommandEntry(kNames, &COwner::OnNames),
        },
    };
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  // The tests set these switches before they open the popup; OnInitMenuPopup and the update
  // handlers read them while it opens.
  BOOL disableIfNoHandler = FALSE;
  bool selection = false;
  bool dropAddFiles = false;
  std::vector<std::string> log;
  // The item states right after the updates, kept here because the menu's loop is still running
  // then and the test only gets control back when it has ended.
  std::string opened;
  // What the user does once the popup is open.
  std::function<void()> then;

protected:
  void OnInitMenuPopup(CMenu* popup, UINT index, BOOL system)
  {
    // The order matters: the opening is logged ahead of the updates it causes, the states are
    // taken once the updates are through, and only then does the user act, so that no key can
    // influence the snapshot.
    log.push_back("open " + std::to_string(index) + " " + std::to_string(system));
    UpdateMenuCommandUI(this, popup, disableIfNoHandler);
    opened = States(popup->m_hMenu);
    if (then)
      then();
  }
  // A key that is no item's mnemonic: 'z' runs the second item, any other
  // closes the menu.
  LRESULT OnMenuChar(UINT character, UINT flags, CMenu* menu)
  {
    // The count shows that the menu passed in is the open popup: "menuchar z 16 9" is the
    // character, the flag MF_POPUP (16) and the popup's nine items. A null menu would show as -1.
    log.push_back("menuchar " + std::string(1, static_cast<char>(character)) + " " + std::to_string(flags) + " " +
                  std::to_string(menu ? menu->GetMenuItemCount() : -1));
    // The low word is a position and the high word the action, so the answer to 'z' runs position
    // 1, Add Files.
    return character == 'z' ? MAKELONG(1, MNC_EXECUTE) : MAKELONG(0, MNC_CLOSE);
  }
  void Updated(CCmdUI* ui)
  {
    // Logs "id index/max" as the walk stands at this item. It has to run before the handler
    // changes the menu: Remove logs "1014 3/9" and then deletes position 1, so the next line is
    // "32772 3/8" instead of "32772 4/9".
    log.push_back(std::to_string(ui->m_nID) + " " + std::to_string(ui->m_nIndex) + "/" +
                  std::to_string(ui->m_nIndexMax) + (ui->m_pSubMenu ? " sub" : "") + (ui->m_pOther ? " window" : ""));
  }
  void OnUpdateAdd(CCmdUI* ui)
  {
    Updated(ui);
    ui->SetCheck(1);
  }
  void OnUpdateRemove(CCmdUI* ui)
  {
    Updated(ui);
    ui->Enable(selection);
    // An item before this one goes while the walk runs.
    if (dropAddFiles && ui->m_pMenu)
      ui->m_pMenu->DeleteMenu(kAddFiles, MF_BYCOMMAND);
  }
  // Touches nothing, yet counts as a handler: Remove All stays enabled even when items without one
  // are to be disabled.
  void OnUpdateRemoveAll(CCmdUI* ui) { Updated(ui); }
  void OnUpdateRotate(CCmdUI* ui)
  {
    Updated(ui);
    // Called for the submenu under the id of its first item. The state lands on the entry that
    // opens the submenu, which is why the popup shows "sub:3".
    ui->Enable(FALSE);
  }
  void OnUpdateNames(CCmdUI* ui)
  {
    Updated(ui);
    ui->Enable(FALSE);
    ui->SetText("Set &Names...");
  }
  // The command handlers log with the prefix "run", by which the last test picks them out from the
  // update lines.
  void OnAdd() { log.push_back("run add"); }
  void OnAddFiles() { log.push_back("run add files"); }
  void OnNames() { log.push_back("run names"); }
};

class MenuTest : public ::testing::Test {
protected:
  // Registers the menu table once, ahead of the first test, so that LoadMenu can find kMenu.
  static void SetUpTestSuite() { RegisterResourceModule(kModule); }
  void SetUp() override
  {
    ResetInput();
    // WS_SYSMENU gives the owner the system menu that the ownership test wraps.
    ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP | WS_VISIBLE | WS_SYSMENU, 0, 0, 300, 200,
                               nullptr, nullptr));
    ::SetActiveWindow(owner.m_hWnd);
    PumpAll();
  }
  void TearDown() override
  {
    // The window goes first and its remaining messages are pumped, so that nothing left in the
    // queue reaches the next test; the temporary wrappers are freed after that.
    owner.DestroyWindow();
    PumpAll();
    afx::FreeTemporaries();
  }

  COwner owner;
};

TEST_F(MenuTest, HeldMenusGoWithTheirObjectWrappedOnesStay)
{
  HMENU popupHandle = nullptr;
  HMENU rotateHandle = nullptr;
  {
    CMenu bar;
    EXPECT_FALSE(bar.LoadMenu(kMenu + 1)) << "no such menu";
    EXPECT_FALSE(bar.LoadMenu(0x10000u)) << "ids are 16-bit";
    ASSERT_TRUE(bar.LoadMenu(kMenu));
    EXPECT_FALSE(bar.LoadMenu(kMenu)) << "it holds one already";
    EXPECT_EQ(CMenu::FromHandle(bar.m_hMenu), &bar);

    CMenu* popup = bar.GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    popupHandle = popup->m_hMenu;
    EXPECT_EQ(popup->GetMenuItemCount(), 9);
    EXPECT_EQ(CMenu::FromHandlePermanent(popupHandle), nullptr) << "a temporary object";
    EXPECT_EQ(bar.GetSubMenu(0), popup) << "one temporary per menu";
    EXPECT_EQ(popup->GetSubMenu(0), nullptr) << "a plain item opens nothing";
    // Only the handles are used past the next line, since freeing the temporaries ends the object
    // `popup` points to.
    rotateHandle = popup->GetSubMenu(7)->m_hMenu;
    afx::FreeTemporaries();
    EXPECT_TRUE(::IsMenu(popupHandle)) << "a temporary object leaves its menu";

    // The submenu held by an object of its own, then let go again.
    CMenu rotate;
    ASSERT_TRUE(rotate.Attach(rotateHandle));
    // The refused object is destroyed at the end of this statement and must leave the menu alone,
    // as the later IsMenu check on the same handle confirms.
    EXPECT_FALSE(CMenu().Attach(rotateHandle)) << "one holder per menu";
    EXPECT_EQ(bar.GetSubMenu(0)->GetSubMenu(7), &rotate);
    // `rotate` is declared after `bar` and so is destroyed first. Detaching hands the submenu back
    // to its parent menu, so that it is `bar` that destroys it, along with the rest.
    EXPECT_EQ(rotate.Detach(), rotateHandle);
    EXPECT_TRUE(::IsMenu(rotateHandle));
    EXPECT_FALSE(rotate.Attach(nullptr));
  }
  EXPECT_FALSE(::IsMenu(popupHandle)) << "the holder destroyed its menu with the submenus";
  EXPECT_FALSE(::IsMenu(rotateHandle));

  HMENU made = nullptr;
  {
    CMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    made = popup.m_hMenu;
    EXPECT_TRUE(popup.AppendMenu(MF_STRING, kAdd, "Add"));
    EXPECT_EQ(popup.GetMenuItemID(0), kAdd);
    EXPECT_TRUE(popup.DestroyMenu());
    EXPECT_FALSE(popup.DestroyMenu()) << "nothing left to destroy";
    EXPECT_FALSE(::IsMenu(made));
    // After DestroyMenu the object is empty and can take a new menu; this one is left for the
    // destructor to destroy.
    ASSERT_TRUE(popup.CreatePopupMenu());
    made = popup.m_hMenu;
  }
  EXPECT_FALSE(::IsMenu(made));

  // The window's system menu is only ever wrapped.
  CMenu* system = owner.GetSystemMenu(FALSE);
  ASSERT_NE(system, nullptr);
  HMENU systemHandle = system->m_hMenu;
  EXPECT_EQ(CMenu::FromHandlePermanent(systemHandle), nullptr);
  afx::FreeTemporaries();
  EXPECT_TRUE(::IsMenu(systemHandle));
  EXPECT_EQ(::GetSystemMenu(owner.m_hWnd, FALSE), systemHandle);
}

TEST_F(MenuTest, ItemsTakeTheirStateFromTheCommandUIWhenThePopupOpens)
{
  CMenu bar;
  ASSERT_TRUE(bar.LoadMenu(kMenu));
  CMenu* popup = bar.GetSubMenu(0);
  struct Case {
    const char* what;
    BOOL disableIfNoHandler;
    bool selection;
    bool dropAddFiles;
    std::vector<std::string> updates;
    std::string states;
  };
  // The update lines list only items with an update entry, while the states list every item but
  // the separators. In the first case Remove is 3 because nothing is selected, and Properties is 0
  // because items without a handler are left alone.
  const Case cases[] = {
      // Update entries decide; a command entry keeps its item enabled; the
      // submenu goes by its first item's id.
      {"update entries",
       FALSE,
       false,
       false,
       {"1010 0/9", "1014 3/9", "32772 4/9", "1018 7/9 sub", "32774 8/9"},
       "1010:8 1002:0 1014:3 32772:0 1020:0 sub:3 32774:3"},
      {"an item without any handler is disabled when asked",
       TRUE,
       true,
       false,
       {"1010 0/9", "1014 3/9", "32772 4/9", "1018 7/9 sub", "32774 8/9"},
       "1010:8 1002:0 1014:0 32772:0 1020:3 sub:3 32774:3"},
      // The walk goes on after the item that removed one before it.
      {"an item removed while updating",
       FALSE,
       true,
       true,
       {"1010 0/9", "1014 3/9", "32772 3/8", "1018 6/8 sub", "32774 7/8"},
       "1010:8 1014:0 32772:0 1020:0 sub:3 32774:3"},
  };
  for (const Case& c : cases) {
    // Each case loads its own menu, because a run changes it for good: states, the text of the
    // last item and, in the third case, a deleted item.
    CMenu fresh;
    ASSERT_TRUE(fresh.LoadMenu(kMenu));
    CMenu* tracked = fresh.GetSubMenu(0);
    owner.disableIfNoHandler = c.disableIfNoHandler;
    owner.selection = c.selection;
    owner.dropAddFiles = c.dropAddFiles;
    owner.log.clear();
    // Closes the menu from inside its own loop; without a key TrackPopupMenu would have nothing to
    // end it.
    owner.then = [] { Key(VK_ESCAPE); };
    ASSERT_TRUE(tracked->TrackPopupMenu(TPM_LEFTALIGN, 20, 20, &owner)) << c.what;
    PumpAll();
    std::vector<std::string> expected{"open 0 0"};
    expected.insert(expected.end(), c.updates.begin(), c.updates.end());
    EXPECT_EQ(owner.log, expected) << c.what;
    EXPECT_EQ(owner.opened, c.states) << c.what;
    // The last position is computed, because it is 8 in the first two cases but 7 once Add Files
    // has been deleted.
    EXPECT_EQ(Text(tracked->m_hMenu, static_cast<UINT>(tracked->GetMenuItemCount() - 1)), "Set &Names...") << c.what;
  }

  // A mnemonic chooses an enabled item, and so does the owner's answer to a
  // key that is no mnemonic; the command arrives once the menu has
  // returned. A disabled command that arrives anyway is not run.
  owner.dropAddFiles = false;
  owner.log.clear();
  for (WORD key : {'F', 'Z'}) {
    owner.then = [key] { Key(key); };
    ASSERT_TRUE(popup->TrackPopupMenu(TPM_LEFTALIGN, 20, 20, &owner));
    PumpAll();
  }
  // Names is disabled by its update handler, so this command sent straight to the window must
  // leave no "run names" in the log.
  owner.SendMessage(WM_COMMAND, MAKEWPARAM(kNames, 0), 0);
  // Keeps the lines that begin with "run" or "menuchar"; the openings and updates of both rounds
  // were checked above.
  std::erase_if(owner.log,
                [](const std::string& line) { return line.rfind("run", 0) != 0 && line.rfind("menuchar", 0) != 0; });
  EXPECT_EQ(owner.log, (std::vector<std::string>{"run add", "menuchar z 16 9", "run add files"}));
}

} // namespace
