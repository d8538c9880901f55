// The program-drawn menus through a window that calls them from its menu
// messages, as the main dialog does: what a popup's opening does to its
// items, their measures, the mnemonic keys, and menu texts of any length and
// bytes.
#include "../../platform/win/OpenMenusScene.h"
#include "DrawnMenusScene.h"
#include "TooltipSupport.h"

#include "imaging/pixel/LibraryTables.h"
#include "platform/gdi/Gdi.h"
#include "ui/toolkit/XpMenu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using drawn_menus::DrawnMenusScene;
using win_test::PumpAll;

MENUITEMINFO ItemInfo(HMENU menu, UINT position)
{
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE | MIIM_ID | MIIM_SUBMENU | MIIM_DATA | MIIM_STATE;
  EXPECT_TRUE(GetMenuItemInfo(menu, position, TRUE, &info)) << position;
  return info;
}

CString Kept(HMENU submenu, UINT command)
{
  CString text("(none)");
  CXpMenu::FindText(submenu, command, &text);
  return text;
}

// The DEFAULT_GUI_FONT's metrics and widths, which the sizes come from.
struct MenuFont {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRIC metrics{};
  MenuFont() { GetTextMetrics(dc, &metrics); }
  ~MenuFont()
  {
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
  }
  int Width(const char* text, LONG weight = FW_NORMAL) const
  {
    LOGFONT logical{};
    GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof logical, &logical);
    logical.lfWeight = weight;
    HFONT font = CreateFontIndirect(&logical);
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32(dc, text, static_cast<int>(std::string(text).size()), &size);
    SelectObject(dc, previous);
    DeleteObject(font);
    return size.cx;
  }
};

class XpMenus : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_EQ(InitImagingLibrary(), 0);
    win_test::ResetInput();
  }
  void TearDown() override { PumpAll(); }

  win_test::TestClock clock_;
};

TEST_F(XpMenus, OpeningTurnsItemsOwnerDrawnAndKeepsTheirTexts)
{
  DrawnMenusScene scene;
  HMENU popup = scene.popup;
  // An item that was owner-drawn from the start has no text to keep.
  AppendMenu(popup, MF_OWNERDRAW, 5099, nullptr);
  CXpMenu::OnInitMenuPopup(&scene.owner, popup, true, false);

  for (UINT i = 0; i <= DrawnMenusScene::kItemCount; ++i)
    EXPECT_TRUE(ItemInfo(popup, i).fType & MFT_OWNERDRAW) << i;
  // The other type bits stay.
  EXPECT_TRUE(ItemInfo(popup, DrawnMenusScene::kSeparator).fType & MFT_SEPARATOR);
  EXPECT_TRUE(ItemInfo(popup, DrawnMenusScene::kRadio).fType & MFT_RADIOCHECK);
  // By command id, and by submenu for the item that opens one.
  EXPECT_EQ(Kept(nullptr, 5001), CString("&Open...\tCtrl+O"));
  EXPECT_EQ(Kept(nullptr, 5020), CString("&Help\tF1"));
  EXPECT_EQ(Kept(scene.turn, 0), CString("&Turn"));
  EXPECT_EQ(Kept(nullptr, 5099), CString("(none)"));
  // The submenu's own items turn when it opens.
  EXPECT_FALSE(ItemInfo(scene.turn, 0).fType & MFT_OWNERDRAW);
  CXpMenu::OnInitMenuPopup(&scene.owner, scene.turn, true, false);
  EXPECT_TRUE(ItemInfo(scene.turn, 0).fType & MFT_OWNERDRAW);
  EXPECT_EQ(Kept(nullptr, 5101), CString("&Left\tCtrl+L"));

  // At the next opening the items are owner-drawn already and carry no
  // text: what was kept stays.
  CXpMenu::OnInitMenuPopup(&scene.owner, popup, true, false);
  EXPECT_EQ(Kept(nullptr, 5001), CString("&Open...\tCtrl+O"));
  EXPECT_EQ(Kept(scene.turn, 0), CString("&Turn"));

  // Another menu's item with the same command replaces the text.
  HMENU other = CreatePopupMenu();
  AppendMenu(other, MF_STRING, 5001, "Open &Again");
  CXpMenu::OnInitMenuPopup(&scene.owner, other, true, false);
  EXPECT_EQ(Kept(nullptr, 5001), CString("Open &Again"));

  // A destroyed submenu's text goes at the next opening.
  HMENU turn = scene.turn;
  DestroyMenu(scene.popup);
  scene.popup = nullptr;
  EXPECT_EQ(Kept(turn, 0), CString("&Turn"));
  CXpMenu::OnInitMenuPopup(&scene.owner, other, true, false);
  EXPECT_EQ(Kept(turn, 0), CString("(none)"));
  DestroyMenu(other);
  scene.Build();
}

TEST_F(XpMenus, NothingHappensForAWindowNotMarked)
{
  DrawnMenusScene scene;
  EXPECT_TRUE(CXpMenu::IsEnabledForWindow(&scene.owner));
  EXPECT_NE(GetProp(scene.owner.m_hWnd, "XPWndProp_XpMenu"), nullptr);
  CXpMenu::EnableForWindow(&scene.owner, false);
  EXPECT_FALSE(CXpMenu::IsEnabledForWindow(&scene.owner));
  EXPECT_EQ(GetProp(scene.owner.m_hWnd, "XPWndProp_XpMenu"), nullptr);

  // The window's own handler passes the mark on, as the main dialog's does.
  std::vector<HMENU> opened;
  scene.owner.initPopupHeard = [&](HMENU popup, BOOL) {
    opened.push_back(popup);
    win_test::Key(VK_ESCAPE);
  };
  scene.Track();
  ASSERT_EQ(opened, std::vector<HMENU>{scene.popup});
  for (UINT i = 0; i < DrawnMenusScene::kItemCount; ++i)
    EXPECT_FALSE(ItemInfo(scene.popup, i).fType & MFT_OWNERDRAW) << i;
  EXPECT_FALSE(CXpMenu::IsOwnerDrawMenu(scene.popup));
  CXpMenu::OnInitMenuPopup(&scene.owner, scene.popup, false, false);
  EXPECT_FALSE(ItemInfo(scene.popup, 0).fType & MFT_OWNERDRAW);
  CXpMenu::OnInitMenuPopup(&scene.owner, scene.popup, true, false);
  EXPECT_TRUE(CXpMenu::IsOwnerDrawMenu(scene.popup));
}

TEST_F(XpMenus, PackedSizesAndMeasures)
{
  DrawnMenusScene scene;
  HMENU popup = CreatePopupMenu();
  AppendMenu(popup, MF_STRING, 5001, "&Open...\tCtrl+O");
  AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
  AppendMenu(popup, MF_STRING | MF_DEFAULT, 5030, "&Default\tF2");
  // The widest shortcut, wider than a byte holds.
  const std::string wide = "W&ide\t" + std::string(40, 'W');
  AppendMenu(popup, MF_STRING, 5031, wide.c_str());
  // A picture taller than the item.
  Image tall;
  drawn_menus::MakeCommandImage(tall, 40, RGB(10, 20, 30));
  CXpMenu::SetCommandImage(5031, &tall);
  CXpMenu::OnInitMenuPopup(&scene.owner, popup, true, false);

  const MenuFont font;
  const int itemHeight = std::max<int>(font.metrics.tmHeight + 2, 16) + 4;
  const int separatorHeight = font.metrics.tmHeight / 2 + 2;
  // Label widths without their first '&'; the default item's in bold.
  const int label = std::max({font.Width("Open..."), font.Width("Default", FW_BOLD), font.Width("Wide")});
  const int shortcut = std::max({font.Width("Ctrl+O"), font.Width("F2", FW_BOLD), font.Width(wide.c_str() + 6)});
  ASSERT_GT(shortcut, 255);
  const ULONG_PTR packed = static_cast<ULONG_PTR>(label) << 16 | static_cast<ULONG_PTR>(shortcut & 0xFF) << 8 |
                           static_cast<ULONG_PTR>(itemHeight & 0xFF);
  EXPECT_EQ(ItemInfo(popup, 0).dwItemData, packed);
  EXPECT_EQ(ItemInfo(popup, 1).dwItemData, static_cast<ULONG_PTR>(separatorHeight));
  EXPECT_EQ(ItemInfo(popup, 2).dwItemData, packed);

  auto measure = [&](UINT position) {
    const MENUITEMINFO info = ItemInfo(popup, position);
    MEASUREITEMSTRUCT m{ODT_MENU, 0, info.wID, 0, 0, info.dwItemData};
    CXpMenu::OnMeasureItem(&m);
    return m;
  };
  // Every item as wide as the widest label and shortcut (taken modulo 256)
  // and 42 pixels; the separator 42 wide.
  for (UINT position : {0u, 2u}) {
    const MEASUREITEMSTRUCT m = measure(position);
    EXPECT_EQ(m.itemWidth, static_cast<UINT>(label + (shortcut & 0xFF) + 42)) << position;
    EXPECT_EQ(m.itemHeight, static_cast<UINT>(itemHeight)) << position;
  }
  EXPECT_EQ(measure(1).itemWidth, 42u);
  EXPECT_EQ(measure(1).itemHeight, static_cast<UINT>(separatorHeight));
  EXPECT_EQ(measure(3).itemHeight, 40u);
  // Data with an empty low byte is a bare width.
  MEASUREITEMSTRUCT bare{ODT_MENU, 0, 1, 0, 0, 0x1234500};
  CXpMenu::OnMeasureItem(&bare);
  EXPECT_EQ(bare.itemWidth, 0x123u + 4);
  EXPECT_EQ(bare.itemHeight, 0u);
  // Not a menu item: untouched.
  MEASUREITEMSTRUCT control{ODT_BUTTON, 0, 5001, 7, 9, packed};
  CXpMenu::OnMeasureItem(&control);
  EXPECT_EQ(control.itemWidth, 7u);
  EXPECT_EQ(control.itemHeight, 9u);
  DRAWITEMSTRUCT button{ODT_BUTTON, 0, 0, ODA_DRAWENTIRE, 0, nullptr, nullptr, {0, 0, 1, 1}, 0};
  EXPECT_FALSE(CXpMenu::OnDrawItem(&button, scene.owner.m_hWnd));

  CXpMenu::SetCommandImage(5031, nullptr);
  DestroyMenu(popup);
}

TEST_F(XpMenus, MnemonicKeys)
{
  DrawnMenusScene scene;
  HMENU menu = CreatePopupMenu();
  AppendMenu(menu, MF_STRING, 6000, "&&A and &&&B");
  AppendMenu(menu, MF_STRING, 6001, "&&A &B\tCtrl+&C");
  AppendMenu(menu, MF_STRING, 6002, "Second &b");
  AppendMenu(menu, MF_STRING, 6003, "&\xc3\xa9t\xc3\xa9");
  AppendMenu(menu, MF_STRING, 6004, "ends in &");
  CXpMenu::OnInitMenuPopup(&scene.owner, menu, true, false);
  const LRESULT first = static_cast<LRESULT>(MAKELONG(1, MNC_EXECUTE));
  struct Case {
    UINT character;
    UINT flags;
    LRESULT expected;
  } cases[] = {
      {'a', MF_POPUP, 0},                                               // only after "&&": a literal ampersand
      {'A', MF_POPUP, 0},                                               //
      {'b', MF_POPUP, first},                                           // the first match by position wins
      {'B', MF_POPUP, first},                                           //
      {'B', 0, first},                                                  // flags 0 answer too
      {'B', MF_POPUP | MF_SYSMENU, 0},                                  // the system menu's top: no answer
      {'B', MF_SYSMENU, 0},                                             //
      {'c', MF_POPUP, 0},                                               // shortcuts are no labels
      {0xC3, MF_POPUP, static_cast<LRESULT>(MAKELONG(3, MNC_EXECUTE))}, // the first byte of a character
      {0x1C3, MF_POPUP, 0},                                             // no byte
      // A label's first character counts as not preceded by an ampersand,
      // so a leading "&&" answers '&'; a last '&' stands before nothing.
      {'&', MF_POPUP, static_cast<LRESULT>(MAKELONG(0, MNC_EXECUTE))},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CXpMenu::OnMenuChar(menu, c.character, c.flags), c.expected) << c.character << " " << c.flags;
  DestroyMenu(menu);

  // Typed in the open menu, a letter reaches the owner and runs the command.
  std::vector<WPARAM> commands;
  scene.owner.initPopupHeard = [](HMENU, BOOL) {
    win::InjectKey('M', true, "m");
    win::InjectKey('M', false);
  };
  ASSERT_TRUE(scene.Track());
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_COMMAND && msg.hwnd == scene.owner.m_hWnd)
      commands.push_back(msg.wParam);
    DispatchMessage(&msg);
  }
  EXPECT_EQ(commands, std::vector<WPARAM>{5010}) << "S&mall Thumbnails";
}

// Texts of any length and bytes: cut at 255 bytes without splitting a
// character, measured and drawn without a read past their end.
TEST_F(XpMenus, TextsOfAnyLengthAndBytes)
{
  win_test::Watchdog watchdog("TextsOfAnyLengthAndBytes");
  DrawnMenusScene scene;
  HMENU menu = CreatePopupMenu();
  // 254 ASCII bytes, then a two-byte character across the limit.
  const std::string straddling = std::string(254, 'a') + "\xc3\xa9" + "tail";
  const std::string threeBytes = std::string(253, 'b') + "\xe2\x82\xac" + "x";
  const std::string texts[] = {std::string(100000, 'x'),
                               "",
                               "ends in &",
                               "&",
                               "\t",
                               "a\tb\tc&",
                               "&&&",
                               "\xff\xfe\t&\xc3",
                               straddling,
                               threeBytes,
                               std::string(255, 'c')};
  UINT id = 7000;
  for (const std::string& text : texts)
    AppendMenu(menu, MF_STRING, id++, text.c_str());
  CXpMenu::OnInitMenuPopup(&scene.owner, menu, true, false);
  EXPECT_EQ(Kept(nullptr, 7000), CString(std::string(255, 'x')));
  EXPECT_EQ(Kept(nullptr, 7001), CString(""));
  EXPECT_EQ(Kept(nullptr, 7008), CString(std::string(254, 'a')));
  EXPECT_EQ(Kept(nullptr, 7009), CString(std::string(253, 'b')));
  EXPECT_EQ(Kept(nullptr, 7010), CString(std::string(255, 'c')));
  for (UINT command = 7000; command < id; ++command) {
    const CXpMenuItem item(menu, command, false);
    EXPECT_LE(item.GetText().GetLength(), 255);
    EXPECT_GE(CXpMenu::OnMenuChar(menu, 'q', MF_POPUP), 0);
  }
  // Each drawn selected and not, checked and default.
  tooltip_test::Canvas canvas(400, 30, RGB(0, 0, 0));
  for (UINT command = 7000; command < id; ++command) {
    for (UINT state : {0u, static_cast<UINT>(ODS_SELECTED)}) {
      CheckMenuItem(menu, command, MF_BYCOMMAND | (state ? MF_CHECKED : MF_UNCHECKED));
      DRAWITEMSTRUCT draw{ODT_MENU,        0, command, ODA_DRAWENTIRE, state, reinterpret_cast<HWND>(menu), canvas.dc,
                          {0, 0, 400, 22}, 0};
      EXPECT_TRUE(CXpMenu::OnDrawItem(&draw, scene.owner.m_hWnd));
      EXPECT_NE(GetPixel(canvas.dc, 399, 10), RGB(0, 0, 0)) << command;
    }
  }
  // And opened for real, where the popup measures them.
  scene.owner.initPopupHeard = [](HMENU, BOOL) { win_test::Key(VK_ESCAPE); };
  EXPECT_TRUE(TrackPopupMenu(menu, TPM_LEFTALIGN, 10, 10, 0, scene.owner.m_hWnd, nullptr));
  DestroyMenu(menu);
}

} // namespace
