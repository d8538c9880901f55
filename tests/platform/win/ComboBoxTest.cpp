// The combo box: its entries and selection through messages, the user's
// choices with CBN_SELCHANGE and typing with CBN_EDITCHANGE for those alone,
// the list opening with CBN_DROPDOWN first, and the focus notifications.
#include "WinTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace win_test;

namespace {

class ComboBox : public ControlTest {
protected:
  HWND Make(DWORD kind, int id = kId)
  {
    HWND combo = CreateWindowEx(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | kind, 10, 10, 120, 200, parent_,
                                reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
    EXPECT_NE(combo, nullptr);
    return combo;
  }
  std::vector<WORD> Notifications()
  {
    std::vector<WORD> codes;
    for (const Received& m : log_.log) {
      if (m.message == WM_COMMAND && LOWORD(m.wParam) == kId)
        codes.push_back(HIWORD(m.wParam));
    }
    log_.log.clear();
    return codes;
  }
  static std::string Field(HWND combo)
  {
    char text[64];
    GetWindowText(combo, text, sizeof text);
    return text;
  }
  static std::string Entry(HWND combo, int index)
  {
    char text[64];
    if (SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)) == CB_ERR)
      return "<CB_ERR>";
    return text;
  }
  static void Add(HWND combo, std::initializer_list<const char*> items)
  {
    for (const char* item : items)
      SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  }

  static constexpr int kId = 1188;
};

} // namespace

// The zoom box: "Fit" in entry 0 becomes the percentage it fitted to, and
// comes back whenever the list opens.
TEST_F(ComboBox, ZoomBoxPutsFitBack)
{
  HWND combo = Make(CBS_DROPDOWN | CBS_AUTOHSCROLL);
  Add(combo, {"Fit", "10%", "25%", "50%", "75%", "100%", "150%", "200%", "400%", "800%"});
  EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 10);
  HWND edit = GetWindow(combo, GW_CHILD);
  char name[16];
  GetClassName(edit, name, sizeof name);
  EXPECT_STREQ(name, "Edit");
  GetClassName(combo, name, sizeof name);
  EXPECT_STREQ(name, "ComboBox");

  int selChanges = 0;
  log_.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message != WM_COMMAND || LOWORD(wParam) != kId)
      return std::nullopt;
    if (HIWORD(wParam) == CBN_SELCHANGE && SendMessage(combo, CB_GETCURSEL, 0, 0) == 0) {
      ++selChanges;
      SendMessage(combo, CB_DELETESTRING, 0, 0);
      SendMessage(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("37%"));
      SendMessage(combo, CB_SETCURSEL, 0, 0);
    } else if (HIWORD(wParam) == CBN_DROPDOWN) {
      SendMessage(combo, CB_DELETESTRING, 0, 0);
      SendMessage(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("Fit"));
    }
    return std::nullopt;
  };
  SetFocus(combo);
  EXPECT_EQ(GetFocus(), edit);
  SendMessage(combo, CB_SETCURSEL, 3, 0);
  EXPECT_EQ(Field(combo), "50%");
  // Up from 50% to 25% and 10%, then to "Fit", which the handler replaces.
  Press(VK_UP);
  Press(VK_UP);
  Press(VK_UP);
  EXPECT_EQ(selChanges, 1);
  EXPECT_EQ(Entry(combo, 0), "37%");
  EXPECT_EQ(Field(combo), "37%");
  std::vector<WORD> codes = Notifications();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), CBN_SELCHANGE), 3);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), CBN_EDITCHANGE), 0);

  // Opening the list puts "Fit" back first; choosing it again fits again.
  Press(VK_F4);
  EXPECT_TRUE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(Entry(combo, 0), "Fit");
  EXPECT_EQ(Notifications(), std::vector<WORD>{CBN_DROPDOWN});
  Press(VK_RETURN, {}, "\r");
  EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(Notifications(), std::vector<WORD>{CBN_CLOSEUP});
  Press(VK_DOWN);
  Press(VK_UP);
  EXPECT_EQ(selChanges, 2);
  log_.handler = nullptr;
  Notifications();

  // Typing notifies per character; the program's text does not.
  SetWindowText(combo, "");
  Press('5', {}, "5");
  Press('0', {}, "0");
  EXPECT_EQ(Field(combo), "50");
  EXPECT_EQ(Notifications(), (std::vector<WORD>{CBN_EDITCHANGE, CBN_EDITCHANGE}));
  SetWindowText(combo, "75%");
  SendMessage(combo, CB_SETCURSEL, 4, 0);
  EXPECT_EQ(SendMessage(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("20")), 7);
  EXPECT_EQ(Field(combo), "200%");
  EXPECT_TRUE(Notifications().empty());

  // The focus leaving the combo as a whole.
  SetFocus(parent_);
  EXPECT_EQ(Notifications(), std::vector<WORD>{CBN_KILLFOCUS});
}

TEST_F(ComboBox, FilledByTheProgramAndSearched)
{
  HWND combo = Make(CBS_DROPDOWN);
  Add(combo, {"old"});
  SendMessage(combo, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  Add(combo, {"ftp.example.org", "Alpha", "beta", "ALPHABET", "gamma"});
  SendMessage(combo, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(Field(combo), "ftp.example.org");
  struct Case {
    long long start;
    const char* prefix;
    LRESULT found;
  } cases[] = {
      {-1, "alp", 1}, {1, "alp", 3}, {3, "ALP", 1}, {4, "f", 0}, {-1, "zeta", CB_ERR}, {99, "beta", 2}, {-1, "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SendMessage(combo, CB_FINDSTRING, static_cast<WPARAM>(c.start), reinterpret_cast<LPARAM>(c.prefix)),
              c.found)
        << c.start << " " << c.prefix;
  }
  EXPECT_EQ(SendMessage(combo, CB_GETLBTEXTLEN, 1, 0), 5);
  EXPECT_EQ(Entry(combo, 5), "<CB_ERR>");
  EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 5, 0), CB_ERR);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(SendMessage(combo, CB_INSERTSTRING, 9, reinterpret_cast<LPARAM>("x")), CB_ERR);
  EXPECT_EQ(SendMessage(combo, CB_DELETESTRING, 0, 0), 4);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_TRUE(Notifications().empty());
}

TEST_F(ComboBox, DropDownListByKeyboard)
{
  HWND combo = Make(CBS_DROPDOWNLIST);
  EXPECT_EQ(GetWindow(combo, GW_CHILD), nullptr);
  Add(combo, {"JPEG", "PNG", "TIFF", "BMP"});
  SetFocus(combo);
  EXPECT_EQ(Notifications(), std::vector<WORD>{CBN_SETFOCUS});
  Press(VK_DOWN);
  EXPECT_EQ(Field(combo), "JPEG");
  Press('T', {}, "t");
  EXPECT_EQ(Field(combo), "TIFF");
  Press(VK_END);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(Notifications(), (std::vector<WORD>{CBN_SELCHANGE, CBN_SELCHANGE, CBN_SELCHANGE}));
  // Esc closes the open list with the selection as it was.
  Press(VK_DOWN, {VK_MENU});
  Press(VK_UP);
  EXPECT_EQ(Field(combo), "TIFF");
  Press(VK_ESCAPE, {}, "\x1b");
  EXPECT_EQ(Field(combo), "BMP");
  EXPECT_EQ(Notifications(), (std::vector<WORD>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_CLOSEUP}));
  EXPECT_EQ(SendMessage(combo, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
}

namespace {

// The open list holds the capture.
HWND OpenList()
{
  HWND list = GetCapture();
  char name[16] = {};
  if (list)
    GetClassName(list, name, sizeof name);
  return list && std::string(name) == "ComboLBox" && IsWindowVisible(list) ? list : nullptr;
}

void ClickAt(POINT at)
{
  win::InjectMouseMove(at);
  win::InjectMouseButton(win::MouseButton::Left, true);
  win::InjectMouseButton(win::MouseButton::Left, false);
  PumpAll();
  AdvanceTestClock(1000);
}

} // namespace

TEST_F(ComboBox, TheOpenListWithTheMouse)
{
  TestClock clock;
  HWND combo = Make(CBS_DROPDOWNLIST);
  Add(combo, {"Fit", "10%", "25%", "50%"});
  SendMessage(combo, CB_SETCURSEL, 0, 0);
  RECT box{};
  GetWindowRect(combo, &box);
  // The closed box is as tall as its font needs, whatever it was made with.
  EXPECT_LT(box.bottom - box.top, 40);
  // Something under where the list opens, to show that a click outside the
  // list goes nowhere.
  Recorder below;
  HWND under = CreateWindowEx(0, RecorderClass(), "", WS_CHILD | WS_VISIBLE, 200, 10, 150, 200, parent_, nullptr,
                              nullptr, &below);
  int fits = 0;
  HWND colouredList = nullptr;
  log_.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    if (message == WM_CTLCOLORLISTBOX)
      colouredList = reinterpret_cast<HWND>(lParam);
    if (message == WM_COMMAND && HIWORD(wParam) == CBN_DROPDOWN) {
      // The list that opens shows what the handler put there.
      EXPECT_EQ(OpenList(), nullptr);
      const LRESULT selected = SendMessage(combo, CB_GETCURSEL, 0, 0);
      SendMessage(combo, CB_DELETESTRING, 0, 0);
      SendMessage(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("Fit again"));
      SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    }
    if (message == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE && SendMessage(combo, CB_GETCURSEL, 0, 0) == 0)
      ++fits;
    return std::nullopt;
  };
  SendMessage(combo, CB_SETCURSEL, 0, 0);
  SetFocus(combo);
  Notifications();

  // A click on the box opens the list under it, holding the capture.
  ClickAt({box.right - 5, (box.top + box.bottom) / 2});
  HWND list = OpenList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(GetCapture(), list);
  EXPECT_EQ(Notifications(), std::vector<WORD>{CBN_DROPDOWN});
  RECT dropped{};
  GetWindowRect(list, &dropped);
  EXPECT_EQ(dropped.top, box.bottom);
  EXPECT_EQ(dropped.left, box.left);
  EXPECT_EQ(dropped.right - dropped.left, box.right - box.left);
  const int height = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
  EXPECT_EQ(dropped.bottom - dropped.top, 4 * height + 2);
  char first[32] = {};
  SendMessage(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(first));
  EXPECT_STREQ(first, "Fit again");
  UpdateWindow(list);
  EXPECT_EQ(colouredList, list); // passed on by the combo to its parent

  // The pointer highlights; Enter takes the highlighted entry.
  win::InjectMouseMove({dropped.left + 10, dropped.top + 1 + 2 * height + 2});
  PumpAll();
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 0);
  Press(VK_RETURN, {}, "\r");
  EXPECT_EQ(OpenList(), nullptr);
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(Notifications(), (std::vector<WORD>{CBN_CLOSEUP, CBN_SELCHANGE}));

  // A click on the entry already selected picks it again.
  SendMessage(combo, CB_SETCURSEL, 0, 0);
  ClickAt({box.right - 5, (box.top + box.bottom) / 2});
  ASSERT_NE(OpenList(), nullptr);
  Notifications();
  ClickAt({dropped.left + 10, dropped.top + 1 + height / 2});
  EXPECT_EQ(OpenList(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(Notifications(), (std::vector<WORD>{CBN_CLOSEUP, CBN_SELCHANGE}));
  EXPECT_EQ(fits, 1);

  // A click outside closes the list and reaches nothing else.
  ClickAt({box.right - 5, (box.top + box.bottom) / 2});
  ASSERT_NE(OpenList(), nullptr);
  below.log.clear();
  Notifications();
  ClickAt({300, 150});
  EXPECT_EQ(OpenList(), nullptr);
  EXPECT_EQ(Notifications(), std::vector<WORD>{CBN_CLOSEUP});
  for (const Received& m : below.log)
    EXPECT_NE(m.message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 0);

  // Leaving the application closes it too.
  SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
  list = OpenList();
  ASSERT_NE(list, nullptr);
  SendMessage(list, WM_ACTIVATEAPP, FALSE, 0);
  EXPECT_EQ(OpenList(), nullptr);
  log_.handler = nullptr;

  // Destroyed while open, the combo takes its list with it.
  SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
  list = OpenList();
  ASSERT_NE(list, nullptr);
  DestroyWindow(combo);
  EXPECT_FALSE(IsWindow(list));
  EXPECT_EQ(GetCapture(), nullptr);
  DestroyWindow(under);
}

TEST_F(ComboBox, TheOpenListShowsThirtyEntriesAndFitsTheWorkArea)
{
  HWND combo = Make(CBS_DROPDOWN);
  for (int i = 0; i < 40; ++i)
    Add(combo, {("entry " + std::to_string(i)).c_str()});
  SendMessage(combo, CB_SETDROPPEDWIDTH, 300, 0);
  SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
  HWND list = OpenList();
  ASSERT_NE(list, nullptr);
  const int height = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
  RECT dropped{};
  GetWindowRect(list, &dropped);
  EXPECT_EQ(dropped.bottom - dropped.top, 30 * height + 2);
  EXPECT_EQ(dropped.right - dropped.left, 300);
  EXPECT_TRUE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL);
  // The wheel on the box scrolls the open list.
  SendMessage(combo, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
  EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 3);
  SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);

  // Near the bottom of the work area the list opens above the box.
  RECT area{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
  SetWindowPos(parent_, nullptr, 0, area.bottom - 100, 400, 100, SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
  RECT box{};
  GetWindowRect(combo, &box);
  GetWindowRect(list, &dropped);
  EXPECT_EQ(dropped.bottom, box.top);
  SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
}

TEST_F(ComboBox, TheOpenListFollowsTheProgramsEntries)
{
  HWND combo = Make(CBS_DROPDOWNLIST);
  Add(combo, {"one", "two"});
  SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
  HWND list = OpenList();
  ASSERT_NE(list, nullptr);
  Add(combo, {"three"});
  SendMessage(combo, CB_DELETESTRING, 0, 0);
  EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 2);
  char first[16] = {};
  SendMessage(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(first));
  EXPECT_STREQ(first, "two");
  const int height = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
  SendMessage(combo, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 0);
  RECT dropped{};
  GetWindowRect(list, &dropped);
  EXPECT_EQ(dropped.bottom - dropped.top, height + 2); // an empty list keeps one line
  SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
}
