// The edit control driven by injected keys and by its messages: typing and
// selections, styles that refuse or reshape input, EN_CHANGE and the focus
// notifications, and UTF-8 typed one byte at a time.
#include "WinTestSupport.h"

#include "platform/gdi/GdiObjects.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace win_test;

namespace {

class Edit : public ControlTest {
protected:

  HWND Make(DWORD style, int width = 200, const char* text = "")
  {
    HWND edit = CreateWindowEx(0, "EDIT", text, WS_CHILD | WS_VISIBLE | style, 10, 10, width, 24, parent_,
                               reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kId)), nullptr, nullptr);
    EXPECT_NE(edit, nullptr);
    SetFocus(edit);
    PumpAll();
    log_.log.clear();
    return edit;
  }

  // The notification codes the parent heard from the edit, in order.
  std::vector<WORD> Notifications() const
  {
    std::vector<WORD> codes;
    for (const Received& m : log_.log) {
      if (m.message == WM_COMMAND && LOWORD(m.wParam) == kId)
        codes.push_back(HIWORD(m.wParam));
    }
    return codes;
  }

  static void Type(std::string_view letters)
  {
    for (char c : letters) {
      const WORD key = c >= 'a' && c <= 'z' ? static_cast<WORD>(c - 'a' + 'A') : static_cast<WORD>(c);
      Press(key, {}, std::string(1, c));
    }
  }
  static std::string Text(HWND edit)
  {
    char buffer[512];
    GetWindowText(edit, buffer, sizeof buffer);
    return buffer;
  }
  static std::pair<DWORD, DWORD> Selection(HWND edit)
  {
    DWORD start = 0, end = 0;
    SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
  }

  static constexpr int kId = 1056;
};

} // namespace

TEST_F(Edit, TypingSendsOneChangePerCharacter)
{
  HWND edit = Make(ES_AUTOHSCROLL);
  char name[16];
  GetClassName(edit, name, sizeof name);
  EXPECT_STREQ(name, "Edit");
  EXPECT_EQ(SendMessage(edit, EM_GETMODIFY, 0, 0), FALSE);
  Type("Portrait");
  EXPECT_EQ(Text(edit), "Portrait");
  EXPECT_EQ(Notifications(), std::vector<WORD>(8, EN_CHANGE));
  EXPECT_EQ(SendMessage(edit, EM_GETMODIFY, 0, 0), TRUE);
  // The notification names the edit itself.
  for (const Received& m : log_.log) {
    if (m.message == WM_COMMAND) {
      EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(edit));
    }
  }
  SendMessage(edit, EM_SETMODIFY, FALSE, 0);
  EXPECT_EQ(SendMessage(edit, EM_GETMODIFY, 0, 0), FALSE);
}

TEST_F(Edit, KeysMoveAndSelect)
{
  HWND edit = Make(ES_AUTOHSCROLL);
  Type("one two");
  struct Step {
    WORD key;
    std::initializer_list<WORD> held;
    std::pair<DWORD, DWORD> selection;
  } steps[] = {
      {'A', {VK_CONTROL}, {0, 7}}, // select all; its control character is no text
      {VK_RIGHT, {}, {7, 7}},
      {'A', {VK_CONTROL, VK_SHIFT}, {0, 7}},
      {VK_LEFT, {}, {0, 0}},
      {'A', {VK_CONTROL, VK_MENU}, {0, 0}}, // Ctrl+Alt+A is no select all
      {VK_HOME, {}, {0, 0}},
      {VK_RIGHT, {VK_CONTROL}, {4, 4}},
      {VK_END, {VK_SHIFT}, {4, 7}},
      {VK_LEFT, {VK_SHIFT}, {4, 6}},
      {VK_LEFT, {}, {4, 4}}, // a selection collapses to its start
      {VK_LEFT, {VK_CONTROL, VK_SHIFT}, {0, 4}},
      {VK_RIGHT, {}, {4, 4}},
      {VK_RIGHT, {}, {5, 5}},
  };
  for (const Step& step : steps) {
    Press(step.key, step.held);
    EXPECT_EQ(Selection(edit), step.selection) << step.key;
  }
  EXPECT_EQ(Text(edit), "one two");
  // Typing replaces the selection; Delete and Backspace erase.
  Press(VK_HOME, {VK_SHIFT});
  Type("x");
  EXPECT_EQ(Text(edit), "xwo");
  Press(VK_DELETE);
  EXPECT_EQ(Text(edit), "xo");
  Press(VK_BACK, {}, "\b");
  EXPECT_EQ(Text(edit), "o");
}

TEST_F(Edit, SetSelArguments)
{
  HWND edit = Make(ES_AUTOHSCROLL, 200, "abcdef");
  // Each case starts with the caret at 2; Shift+Left afterwards shows which
  // end the caret took.
  struct Case {
    std::uint64_t start, end;
    std::pair<DWORD, DWORD> selection;
    std::pair<DWORD, DWORD> afterShiftLeft;
  } cases[] = {
      {0, static_cast<std::uint64_t>(-1), {0, 6}, {0, 5}},
      {6, 6, {6, 6}, {5, 6}}, // the length for both: the caret at the end
      {5, 2, {2, 5}, {1, 5}}, // the caret goes to the end given
      {2, 5, {2, 5}, {2, 4}},
      {static_cast<std::uint64_t>(-1), 0, {2, 2}, {1, 2}}, // the caret stays
      {0xFFFFFFFF, 4, {2, 2}, {1, 2}},                     // -1 from a 32-bit caller
      {1, 100, {1, 6}, {1, 5}},
  };
  for (const Case& c : cases) {
    SendMessage(edit, EM_SETSEL, 2, 2);
    SendMessage(edit, EM_SETSEL, static_cast<WPARAM>(c.start), static_cast<LPARAM>(c.end));
    EXPECT_EQ(Selection(edit), c.selection) << c.start << ", " << c.end;
    Press(VK_LEFT, {VK_SHIFT});
    EXPECT_EQ(Selection(edit), c.afterShiftLeft) << c.start << ", " << c.end;
  }
  // The packed answer holds both ends.
  SendMessage(edit, EM_SETSEL, 1, 4);
  EXPECT_EQ(SendMessage(edit, EM_GETSEL, 0, 0), static_cast<LRESULT>(MAKELONG(1, 4)));
}

TEST_F(Edit, StylesThatRefuseOrHideInput)
{
  // Without ES_AUTOHSCROLL typing stops at the right edge, with a beep, while
  // text set by the program is kept whole.
  HWND narrow = Make(0, 40);
  const int beeps = win::BeepCount();
  Type("wwwwwwwwwwwwwwww");
  const std::string typed = Text(narrow);
  EXPECT_GT(typed.size(), 0u);
  EXPECT_LT(typed.size(), 16u);
  EXPECT_EQ(win::BeepCount() - beeps, static_cast<int>(16 - typed.size()));
  SetWindowText(narrow, "a text far longer than the edit is wide");
  EXPECT_EQ(Text(narrow), "a text far longer than the edit is wide");
  DestroyWindow(narrow);

  HWND scrolling = Make(ES_AUTOHSCROLL, 40);
  Type("wwwwwwwwwwwwwwww");
  EXPECT_EQ(Text(scrolling), "wwwwwwwwwwwwwwww");
  DestroyWindow(scrolling);

  // Read-only: keys refused with a beep, the style bit set and cleared by
  // EM_SETREADONLY.
  HWND readOnly = Make(ES_AUTOHSCROLL | ES_READONLY, 200, "fixed");
  const int before = win::BeepCount();
  Type("ab");
  Press(VK_BACK, {}, "\b");
  Press(VK_DELETE);
  EXPECT_EQ(Text(readOnly), "fixed");
  EXPECT_EQ(win::BeepCount() - before, 4);
  EXPECT_TRUE(Notifications().empty());
  EXPECT_EQ(SendMessage(readOnly, EM_SETREADONLY, FALSE, 0), TRUE);
  EXPECT_EQ(GetWindowLong(readOnly, GWL_STYLE) & ES_READONLY, 0);
  Type("x");
  EXPECT_EQ(Text(readOnly), "xfixed");
  SendMessage(readOnly, EM_SETREADONLY, TRUE, 0);
  EXPECT_NE(GetWindowLong(readOnly, GWL_STYLE) & ES_READONLY, 0);
  DestroyWindow(readOnly);

  // A password edit still gives its text.
  HWND password = Make(ES_AUTOHSCROLL | ES_PASSWORD);
  Type("secret");
  char buffer[16];
  EXPECT_EQ(SendMessage(password, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer)), 6);
  EXPECT_STREQ(buffer, "secret");
}

TEST_F(Edit, MultiLineEnterAndDialogCodes)
{
  HWND plain = Make(ES_MULTILINE);
  Type("ab");
  Press(VK_RETURN, {}, "\r");
  Type("c");
  EXPECT_EQ(Text(plain), "ab\r\nc");
  Press(VK_HOME);
  EXPECT_EQ(Selection(plain), (std::pair<DWORD, DWORD>{4, 4}));
  MSG enter{plain, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  const LRESULT base = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
  EXPECT_EQ(SendMessage(plain, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)), base);
  DestroyWindow(plain);

  HWND wantsReturn = Make(ES_MULTILINE | ES_WANTRETURN);
  enter.hwnd = wantsReturn;
  EXPECT_EQ(SendMessage(wantsReturn, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)),
            base | DLGC_WANTALLKEYS);
  MSG tab{wantsReturn, WM_KEYDOWN, VK_TAB, 0, 0, {}};
  EXPECT_EQ(SendMessage(wantsReturn, WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&tab)), base);
  DestroyWindow(wantsReturn);

  // A single-line edit ignores Enter and other control characters.
  HWND single = Make(ES_AUTOHSCROLL);
  Press(VK_RETURN, {}, "\r");
  Press(VK_ESCAPE, {}, "\x1b");
  Press(VK_TAB, {}, "\t");
  EXPECT_EQ(Text(single), "");
  EXPECT_TRUE(Notifications().empty());
}

// Ctrl+A selects the whole text of every kind of edit, the edit of a combo
// box too, and inserts nothing; the next letter typed replaces it all.
TEST_F(Edit, CtrlASelectsAllAndInsertsNothing)
{
  struct Case {
    const char* what;
    const char* className;
    DWORD style;
    const char* text;
  } cases[] = {
      {"single-line", "EDIT", ES_AUTOHSCROLL, "100%"},
      {"multi-line", "EDIT", ES_MULTILINE | ES_WANTRETURN, "one\r\ntwo"},
      {"read-only", "EDIT", ES_AUTOHSCROLL | ES_READONLY, "fixed"},
      {"combo box", "COMBOBOX", CBS_DROPDOWN | CBS_AUTOHSCROLL, "100%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND control = CreateWindowEx(0, c.className, "", WS_CHILD | WS_VISIBLE | c.style, 10, 10, 200, 60, parent_,
                                  reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kId)), nullptr, nullptr);
    ASSERT_NE(control, nullptr);
    HWND edit = std::string_view(c.className) == "EDIT" ? control : GetWindow(control, GW_CHILD);
    ASSERT_NE(edit, nullptr);
    SetWindowText(edit, c.text);
    SetFocus(edit);
    Press(VK_END, {VK_CONTROL});
    PumpAll();
    log_.log.clear();
    const int beeps = win::BeepCount();
    const DWORD size = static_cast<DWORD>(std::string_view(c.text).size());
    Press('A', {VK_CONTROL});
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{0, size}));
    EXPECT_EQ(Text(edit), c.text);
    EXPECT_TRUE(Notifications().empty());
    EXPECT_EQ(win::BeepCount(), beeps);
    if (!(c.style & ES_READONLY)) {
      Type("5");
      EXPECT_EQ(Text(edit), "5");
    }
    DestroyWindow(control);
    PumpAll();
  }
}

TEST_F(Edit, ChangeNotificationsFromTheProgram)
{
  HWND single = Make(ES_AUTOHSCROLL);
  SetWindowText(single, "set");
  SendMessage(single, EM_SETSEL, 3, 3);
  SendMessage(single, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("!"));
  EXPECT_EQ(Text(single), "set!");
  EXPECT_EQ(Notifications(), (std::vector<WORD>{EN_CHANGE, EN_CHANGE}));
  DestroyWindow(single);

  HWND multi = Make(ES_MULTILINE);
  SetWindowText(multi, "set");
  EXPECT_TRUE(Notifications().empty());
  SendMessage(multi, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("!"));
  EXPECT_EQ(Notifications(), std::vector<WORD>{EN_CHANGE});
  DestroyWindow(multi);

  // A handler that sets the text again from inside EN_CHANGE: the second
  // text stands, and the loop ends because the handler stops setting it.
  HWND looped = Make(ES_AUTOHSCROLL);
  int depth = 0;
  log_.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE && depth == 0) {
      ++depth;
      SetWindowText(looped, "42");
      SendMessage(looped, EM_SETSEL, 2, 2);
      --depth;
    }
    return std::nullopt;
  };
  Type("7");
  log_.handler = nullptr;
  EXPECT_EQ(Text(looped), "42");
  EXPECT_EQ(Selection(looped), (std::pair<DWORD, DWORD>{2, 2}));
  Type("x");
  EXPECT_EQ(Text(looped), "42x");
}

TEST_F(Edit, DestroyedInsideItsOwnNotification)
{
  HWND edit = Make(ES_AUTOHSCROLL);
  log_.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE)
      DestroyWindow(edit);
    return std::nullopt;
  };
  Type("ab");
  log_.handler = nullptr;
  EXPECT_FALSE(IsWindow(edit));
  // The focus left it as it went; the second letter found no edit.
  EXPECT_EQ(Notifications(), (std::vector<WORD>{EN_CHANGE, EN_KILLFOCUS}));
}

TEST_F(Edit, FocusNotifications)
{
  HWND first = Make(ES_AUTOHSCROLL);
  HWND second = CreateWindowEx(0, "Edit", "", WS_CHILD | WS_VISIBLE, 10, 40, 100, 24, parent_,
                               reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kId)), nullptr, nullptr);
  SetFocus(second);
  EXPECT_EQ(Notifications(), (std::vector<WORD>{EN_KILLFOCUS, EN_SETFOCUS}));
  ASSERT_EQ(log_.log.size(), 2u);
  EXPECT_EQ(log_.log[0].lParam, reinterpret_cast<LPARAM>(first));
  EXPECT_EQ(log_.log[1].lParam, reinterpret_cast<LPARAM>(second));
}

TEST_F(Edit, Utf8TypedByteByByteAndErasedWhole)
{
  HWND edit = Make(ES_AUTOHSCROLL);
  Press('E', {}, "\xE2\x82\xAC"); // the euro sign: three WM_CHAR bytes
  EXPECT_EQ(Text(edit), "\xE2\x82\xAC");
  EXPECT_EQ(Notifications(), std::vector<WORD>{EN_CHANGE});
  Type("a");
  Press(VK_LEFT);
  Press(VK_BACK, {}, "\b");
  EXPECT_EQ(Text(edit), "a");

  // Bad bytes are kept as given and each is one step.
  SetWindowText(edit, "x\xFF\x80y");
  Press(VK_END);
  Press(VK_LEFT, {VK_SHIFT});
  Press(VK_LEFT, {VK_SHIFT});
  EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{2, 4}));
  Press(VK_BACK, {}, "\b");
  EXPECT_EQ(Text(edit), "x\xFF");
  // WM_SETFONT is kept and answered.
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  SendMessage(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  EXPECT_EQ(SendMessage(edit, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
}
