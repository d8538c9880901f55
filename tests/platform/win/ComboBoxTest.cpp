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
    HWND combo = CreateWindowEx(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | kind, 10, 10, 120, 200,
                                parent_, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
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
