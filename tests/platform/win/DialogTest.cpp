// The dialog manager: dialogs from the program's templates and from template
// objects, keyboard navigation, the default button, and modal loops.
#include "WinTestSupport.h"

#include "platform/base/ResourceTable.h"
#include "platform/gdi/DialogUnits.h"
#include "platform/win/Dialogs.h"
#include "resources/ProgramResources.h"
#include "resources/ResourceIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace win_test;

namespace {

// What the dialog procedure of a test heard and how it answers.
struct DialogLog {
  std::vector<int> commands; // ids of WM_COMMAND with BN_CLICKED
  // Codes of the other WM_COMMANDs, from whatever control sends them, an edit's EN_CHANGE for one.
  // BN_CLICKED is 0, so the commands that Enter and Esc raise count as clicks and go to the list
  // above.
  std::vector<WORD> editNotifications;
  // Hears a message after it is logged. A nonzero answer is returned as it stands; zero lets the
  // procedure go on to endOnCommand and then to FALSE.
  std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> handler;
  // When set, a click ends the dialog with the control's id as its result.
  bool endOnCommand = false;
};
// The running test's log. LoggingProc is a plain function and finds it here; while it is null,
// between tests, the procedure answers FALSE and records nothing.
DialogLog* gLog = nullptr;

// FALSE leaves a message to the dialog manager. A command is recorded before the handler sees it,
// so the handler cannot hide it from the log.
INT_PTR LoggingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (!gLog)
    return FALSE;
  if (message == WM_COMMAND) {
    if (HIWORD(wParam) == BN_CLICKED)
      gLog->commands.push_back(LOWORD(wParam));
    else
      gLog->editNotifications.push_back(HIWORD(wParam));
  }
  if (gLog->handler) {
    if (INT_PTR answer = gLog->handler(dialog, message, wParam, lParam))
      return answer;
  }
  if (message == WM_COMMAND && gLog->endOnCommand && HIWORD(wParam) == BN_CLICKED) {
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

// Drives modeless dialogs without a standing message loop: keys are injected, then the queue is
// pumped until it is empty, so a test can check the focus and the commands right after a key.
class Dialog : public ::testing::Test {
protected:
  void SetUp() override
  {
    RegisterProgramResources();
    // A modifier left down by an earlier test would turn a plain Tab into Shift+Tab or a letter
    // into Alt+letter. The pump takes these key events before the log is set.
    for (WORD key : {VK_SHIFT, VK_CONTROL, VK_MENU})
      win::InjectKey(key, false);
    PumpAll();
    gLog = &log_;
  }
  void TearDown() override
  {
    // The windows go first, while the fixture's log and recorder still exist, as destroying sends
    // messages to their procedures. IsWindow passes over null handles and windows the test has
    // destroyed itself.
    for (HWND window : made_) {
      if (IsWindow(window))
        DestroyWindow(window);
    }
    PumpAll();
    gLog = nullptr;
  }
  // Hands a window to TearDown and returns it, so a create call can be wrapped; the null of a
  // failed create may be kept too.
  HWND Keep(HWND window)
  {
    made_.push_back(window);
    return window;
  }
  HWND Show(HWND dialog)
  {
    ShowWindow(dialog, SW_SHOW);
    PumpDialog(dialog);
    return dialog;
  }
  // The loop a modeless dialog runs in: keys go through IsDialogMessage.
  static void PumpDialog(HWND dialog)
  {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // TRUE means that the message has been dealt with, translated and dispatched as needed;
      // dispatching it again would deliver it twice.
      if (!IsDialogMessage(dialog, &msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    }
  }
  // Presses and releases one key while others are held. The text goes with the key's press, as the
  // characters typed. The queue is pumped after the held keys are up again, so the dialog has to
  // judge Shift or Alt by the state at each message.
  static void Press(HWND dialog, WORD key, std::initializer_list<WORD> held = {}, std::string_view text = {})
  {
    for (WORD h : held)
      win::InjectKey(h, true);
    win::InjectKey(key, true, text);
    win::InjectKey(key, false);
    for (WORD h : held)
      win::InjectKey(h, false);
    PumpDialog(dialog);
  }
  // The button's type without its other style bits. The default look is the type BS_DEFPUSHBUTTON,
  // so this shows where the look has moved.
  static DWORD Kind(HWND button) { return static_cast<DWORD>(GetWindowLong(button, GWL_STYLE)) & BS_TYPEMASK; }

  DialogLog log_;
  // For windows of the tests' own inside the dialogs; it outlives them.
  Recorder recorder_;
  std::vector<HWND> made_;
};

// A control's rectangle in the dialog's client coordinates, the form in which MapDialogRect gives
// the expected one.
RECT RectIn(HWND dialog, HWND control)
{
  RECT r{};
  GetWindowRect(control, &r);
  POINT topLeft{r.left, r.top};
  POINT bottomRight{r.right, r.bottom};
  ScreenToClient(dialog, &topLeft);
  ScreenToClient(dialog, &bottomRight);
  return RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

// RECT is a plain struct without equality. Use this inside EXPECT_TRUE: the lookup from gtest's
// own templates behind EXPECT_EQ does not find an operator in an unnamed namespace.
bool operator==(const RECT& a, const RECT& b)
{
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

TEST_F(Dialog, SaveStyleFromTheProgramTemplate)
{
  HWND dialog = Keep(CreateDialogParam(nullptr, MAKEINTRESOURCE(IDD_SAVE_STYLE), nullptr, LoggingProc, 0));
  ASSERT_NE(dialog, nullptr);
  char name[16];
  GetClassName(dialog, name, sizeof name);
  EXPECT_STREQ(name, "#32770");
  EXPECT_NE(GetWindowLong(dialog, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME, 0);
  // The template gives the client area, framed and captioned around it; no
  // owner puts the dialog at the screen origin.
  RECT client{};
  GetClientRect(dialog, &client);
  // Dialog units scale by the font's base units, a quarter of them across and an eighth down: at 8
  // by 16, 253 by 55 units are 506 by 110 pixels.
  RECT expectedClient{0, 0, 253, 55};
  MapDialogRect(dialog, &expectedClient);
  EXPECT_TRUE(client == expectedClient);
  RECT frame{};
  GetWindowRect(dialog, &frame);
  EXPECT_EQ(frame.left, 0);
  EXPECT_EQ(frame.top, 0);
  EXPECT_GT(frame.bottom - frame.top, client.bottom + GetSystemMetrics(SM_CYCAPTION) - 1);

  // Every control where MapDialogRect puts its template rectangle, with the
  // template's font.
  const DialogTemplate* tmpl = FindDialogTemplate(IDD_SAVE_STYLE);
  ASSERT_NE(tmpl, nullptr);
  const LRESULT font = SendMessage(dialog, WM_GETFONT, 0, 0);
  EXPECT_NE(font, 0);
  HWND control = GetWindow(dialog, GW_CHILD);
  // Children are made in template order, so the child list and the items are walked side by side.
  // The null check after the loop shows that there is no control beyond the template's.
  for (std::size_t i = 0; i < tmpl->itemCount; ++i, control = GetWindow(control, GW_HWNDNEXT)) {
    const DialogItemTemplate& item = tmpl->items[i];
    ASSERT_NE(control, nullptr);
    RECT expected{item.x, item.y, item.x + item.cx, item.y + item.cy};
    ASSERT_TRUE(MapDialogRect(dialog, &expected));
    EXPECT_TRUE(RectIn(dialog, control) == expected) << item.id;
    EXPECT_EQ(GetDlgCtrlID(control), item.id);
    EXPECT_EQ(SendMessage(control, WM_GETFONT, 0, 0), font);
  }
  EXPECT_EQ(control, nullptr);
  HWND edit = GetDlgItem(dialog, IDC_STYLE_NAME);
  HWND ok = GetDlgItem(dialog, IDOK);
  HWND cancel = GetDlgItem(dialog, IDCANCEL);
  EXPECT_EQ(GetWindowLong(edit, GWL_STYLE) & WS_BORDER, 0);
  EXPECT_NE(GetWindowLong(edit, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
  // The low word is the default button's id; the high word says that there is one.
  EXPECT_EQ(SendMessage(dialog, DM_GETDEFID, 0, 0), static_cast<LRESULT>(MAKELONG(IDOK, DC_HASDEFID)));

  // The first tab stop has the focus; Tab goes edit, OK, Cancel, the label
  // skipped; the default look follows a focused push button.
  Show(dialog);
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_EQ(GetNextDlgTabItem(dialog, edit, FALSE), ok);
  // TRUE searches backwards: the edit is the first stop, so the search wraps to the last.
  EXPECT_EQ(GetNextDlgTabItem(dialog, edit, TRUE), cancel);
  Press(dialog, VK_TAB, {}, "\t");
  EXPECT_EQ(GetFocus(), ok);
  Press(dialog, VK_TAB, {}, "\t");
  EXPECT_EQ(GetFocus(), cancel);
  EXPECT_EQ(Kind(cancel), BS_DEFPUSHBUTTON);
  EXPECT_EQ(Kind(ok), BS_PUSHBUTTON);
  // Enter goes to the focused push button here rather than to OK. The dialog stays open, as
  // endOnCommand is off and a logged command ends nothing.
  Press(dialog, VK_RETURN, {}, "\r");
  EXPECT_EQ(log_.commands, std::vector<int>{IDCANCEL});
  Press(dialog, VK_TAB, {}, "\t");
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_EQ(Kind(cancel), BS_PUSHBUTTON);
  EXPECT_EQ(Kind(ok), BS_DEFPUSHBUTTON);
  Press(dialog, VK_TAB, {VK_SHIFT}, "\t");
  EXPECT_EQ(GetFocus(), cancel);
  // From the last stop Tab wraps to the edit, where the keys below must land.
  Press(dialog, VK_TAB, {}, "\t");

  // Enter in the edit is OK, Esc is Cancel; typing reaches the edit.
  log_.commands.clear();
  Press(dialog, VK_RETURN, {}, "\r");
  Press(dialog, VK_ESCAPE, {}, "\x1b");
  EXPECT_EQ(log_.commands, (std::vector<int>{IDOK, IDCANCEL}));
  log_.editNotifications.clear();
  // A letter's virtual key is its upper-case code, so o is sent as the key O with the text o. The
  // eight letters give eight EN_CHANGEs; the list was cleared so that earlier notifications do not
  // count.
  for (char c : std::string("Portrait"))
    Press(dialog, static_cast<WORD>(std::toupper(static_cast<unsigned char>(c))), {}, std::string(1, c));
  char text[32];
  GetDlgItemText(dialog, IDC_STYLE_NAME, text, sizeof text);
  EXPECT_STREQ(text, "Portrait");
  EXPECT_EQ(log_.editNotifications, std::vector<WORD>(8, EN_CHANGE));

  // Tabbing into the edit selects its whole text.
  Press(dialog, VK_TAB, {VK_SHIFT}, "\t");
  Press(dialog, VK_TAB, {}, "\t");
  // Start values that differ from the expected 0 and 8, so an EM_GETSEL that writes nothing fails.
  DWORD start = 1, end = 0;
  SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 8u);

  // The close box becomes Cancel.
  log_.commands.clear();
  SendMessage(dialog, WM_CLOSE, 0, 0);
  EXPECT_EQ(log_.commands, std::vector<int>{IDCANCEL});
  EXPECT_TRUE(IsWindow(dialog));
}

TEST_F(Dialog, ScriptErrorDefaultsAndButtons)
{
  HWND dialog = Keep(CreateDialogParam(nullptr, MAKEINTRESOURCE(IDD_SCRIPT_ERROR), nullptr, LoggingProc, 0));
  ASSERT_NE(dialog, nullptr);
  Show(dialog);
  HWND line = GetDlgItem(dialog, IDC_SCRIPT_LINE);
  ASSERT_NE(line, nullptr);
  // It paints after asking its parent for the read-only colours.
  std::vector<LPARAM> colourAsked;
  // Zero leaves the colours to the default; the test just notes which control asked.
  log_.handler = [&](HWND, UINT message, WPARAM, LPARAM lParam) -> INT_PTR {
    if (message == WM_CTLCOLORSTATIC)
      colourAsked.push_back(lParam);
    return 0;
  };
  // 13 characters and 60 times 15 make 913, which fits the 16-bit index that EM_CHARFROMPOS
  // returns.
  std::string longLine = "a script line";
  for (int i = 0; i < 60; ++i)
    longLine += " and more of it";
  SetWindowText(line, longLine.c_str());
  UpdateWindow(line);
  log_.handler = nullptr;
  EXPECT_NE(std::find(colourAsked.begin(), colourAsked.end(), reinterpret_cast<LPARAM>(line)), colourAsked.end());
  // The long line wraps onto more lines than show; the view scrolls down to
  // its end.
  RECT client{};
  GetClientRect(line, &client);
  // The character index is in the low word and the line in the high word.
  const auto charAt = [&](int x, int y) {
    const auto packed = static_cast<DWORD>(SendMessage(line, EM_CHARFROMPOS, 0, MAKELONG(x, y)));
    return std::pair<std::size_t, int>{LOWORD(packed), HIWORD(packed)};
  };
  EXPECT_EQ(charAt(2, 2).second, 0);
  // An index short of the end at the bottom right corner shows that the text runs on below the
  // view.
  EXPECT_LT(charAt(client.right - 2, client.bottom - 2).first, longLine.size());
  const auto length = static_cast<WPARAM>(longLine.size());
  SendMessage(line, EM_SETSEL, length, static_cast<LPARAM>(length));
  SendMessage(line, EM_SCROLLCARET, 0, 0);
  EXPECT_GT(charAt(2, 2).second, 0);
  EXPECT_EQ(charAt(client.right - 2, client.bottom - 2).first, longLine.size());
  SetFocus(line);
  Press(dialog, 'X', {}, "x");
  // The spare room lets a wrongly added character show up rather than be cut off.
  std::vector<char> text(longLine.size() + 8);
  GetWindowText(line, text.data(), static_cast<int>(text.size()));
  EXPECT_EQ(std::string(text.data()), longLine); // read-only
  EXPECT_EQ(SendMessage(dialog, DM_GETDEFID, 0, 0), static_cast<LRESULT>(MAKELONG(IDOK, DC_HASDEFID)));
  SendMessage(GetDlgItem(dialog, IDC_VIEW_SCRIPT), BM_CLICK, 0, 0);
  EXPECT_EQ(log_.commands, std::vector<int>{IDC_VIEW_SCRIPT});
}

namespace {

// A test template: an edit, an auto radio group, a labelled edit, a button
// with a mnemonic, a disabled and a hidden button.
const DialogItemTemplate kNavigationItems[] = {
    {"Edit", "", 100, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | WS_VISIBLE, 0, 5, 5, 80, 12},
    {"Button", "&Red", 101, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP | WS_VISIBLE, 0, 5, 20, 60, 10},
    {"Button", "&Green", 102, BS_AUTORADIOBUTTON | WS_VISIBLE, 0, 5, 32, 60, 10},
    {"Button", "&Blue", 103, BS_AUTORADIOBUTTON | WS_VISIBLE, 0, 5, 44, 60, 10},
    {"Static", "&Name:", -1, SS_LEFT | WS_GROUP | WS_VISIBLE, 0, 5, 58, 30, 8},
    {"Edit", "", 104, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | WS_VISIBLE, 0, 40, 56, 60, 12},
    {"Button", "&Apply", 105, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 5, 75, 50, 14},
    {"Button", "Off", 106, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED | WS_VISIBLE, 0, 60, 75, 50, 14},
    {"Button", "Hidden", 107, BS_PUSHBUTTON | WS_TABSTOP, 0, 115, 75, 50, 14},
};
// It lacks WS_VISIBLE, so a dialog made from it stays hidden until it is shown. No item has the id
// IDOK or IDCANCEL.
const DialogTemplate kNavigation{
    1, WS_POPUP | WS_CAPTION | DS_SETFONT, 0, 0, 0, 220, 150, "Navigation", 8, FW_NORMAL, 0, 0, "MS Shell Dlg",
    kNavigationItems, std::size(kNavigationItems)};

// Page ids start at 200, which is how the tests' item lookup picks the page or the dialog as
// parent.
const DialogItemTemplate kPageItems[] = {
    {"Edit", "", 200, WS_TABSTOP | ES_AUTOHSCROLL | WS_VISIBLE, 0, 0, 0, 60, 12},
    {"Button", "&Page", 201, BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0, 0, 15, 60, 10},
};
// DS_CONTROL gives the page WS_EX_CONTROLPARENT, which lets Tab go into it.
const DialogTemplate kPage{
    2, WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT, 0, 110, 5, 100, 40, "", 8, FW_NORMAL, 0, 0, "MS Shell Dlg",
    kPageItems, std::size(kPageItems)};

// The first control is valid and the second has an unknown class, so creation fails half way.
const DialogItemTemplate kBadItems[] = {
    {"Edit", "", 1, WS_TABSTOP | WS_VISIBLE, 0, 0, 0, 60, 12},
    {"NoSuchControl", "", 2, WS_VISIBLE, 0, 0, 15, 60, 10},
};
const DialogTemplate kBad{3, WS_POPUP, 0, 0, 0, 100, 40, "", 8, FW_NORMAL, 0, 0, "MS Shell Dlg", kBadItems,
                          std::size(kBadItems)};

} // namespace

TEST_F(Dialog, NavigationTable)
{
  HWND dialog = Keep(CreateDialogIndirectParam(nullptr, &kNavigation, nullptr, LoggingProc, 0));
  ASSERT_NE(dialog, nullptr);
  HWND page = CreateDialogIndirectParam(nullptr, &kPage, dialog, LoggingProc, 0);
  ASSERT_NE(page, nullptr);
  EXPECT_NE(GetWindowLong(page, GWL_EXSTYLE) & WS_EX_CONTROLPARENT, 0);
  Show(dialog);
  const auto item = [&](int id) { return GetDlgItem(id >= 200 ? page : dialog, id); };
  // BM_SETCHECK sends no click, so the log stays empty. Checking the middle button tells entry at
  // the checked button from entry at the group's first.
  SendMessage(item(102), BM_SETCHECK, BST_CHECKED, 0);
  SetFocus(item(100));

  // The steps are one walk, so their order matters: each starts at the focus the one before left.
  // From 100 it goes to 102, 103, 101, 104, 105, 200, 201, 100, 201 and 105. The group ends before
  // the label, whose WS_GROUP starts the next one, so Down on 103 returns to 101.
  struct Step {
    const char* what;
    WORD key;
    std::initializer_list<WORD> held;
    const char* text;
    int focus;
    std::vector<int> clicks;
  } steps[] = {
      {"Tab enters the radio group at its checked button", VK_TAB, {}, "\t", 102, {}},
      {"an arrow checks and notifies", VK_DOWN, {}, "", 103, {103}},
      {"arrows wrap inside the group", VK_DOWN, {}, "", 101, {101}},
      {"Tab leaves the group", VK_TAB, {}, "\t", 104, {}},
      {"the disabled and hidden buttons are skipped", VK_TAB, {}, "\t", 105, {}},
      {"the child with WS_EX_CONTROLPARENT is entered", VK_TAB, {}, "\t", 200, {}},
      {"and walked through", VK_TAB, {}, "\t", 201, {}},
      {"and left", VK_TAB, {}, "\t", 100, {}},
      {"Shift+Tab enters it backwards", VK_TAB, {VK_SHIFT}, "\t", 201, {}},
      {"a letter without Alt outside an edit is a mnemonic", 'A', {}, "a", 105, {105}},
  };
  for (const Step& step : steps) {
    log_.commands.clear();
    Press(dialog, step.key, step.held, step.text);
    EXPECT_EQ(GetFocus(), item(step.focus)) << step.what;
    EXPECT_EQ(log_.commands, step.clicks) << step.what;
  }
  // The last arrow key checked 101, and an automatic radio button clears the others of its group.
  EXPECT_EQ(SendMessage(item(101), BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
  EXPECT_EQ(SendMessage(item(102), BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));

  // In an edit a letter is typed; Alt+letter is a mnemonic even there, and a
  // label hands its mnemonic to the control after it.
  SetFocus(item(100));
  log_.commands.clear();
  Press(dialog, 'N', {}, "n");
  EXPECT_EQ(GetFocus(), item(100));
  Press(dialog, 'N', {VK_MENU}, "n");
  EXPECT_EQ(GetFocus(), item(104));
  Press(dialog, 'G', {VK_MENU}, "g");
  EXPECT_EQ(GetFocus(), item(102));
  EXPECT_EQ(log_.commands, std::vector<int>{102});
  char text[8];
  GetWindowText(item(100), text, sizeof text);
  // A single n: Alt+N moved the focus without typing a second.
  EXPECT_STREQ(text, "n");

  // From 105 the search passes over the disabled 106 and the hidden 107 into the page, and
  // likewise backwards.
  EXPECT_EQ(GetNextDlgTabItem(dialog, item(105), FALSE), item(200));
  EXPECT_EQ(GetNextDlgTabItem(dialog, item(200), TRUE), item(105));
  // TRUE goes backwards, and the first of the group wraps to its last.
  EXPECT_EQ(GetNextDlgGroupItem(dialog, item(101), TRUE), item(103));
}

namespace {

// Controls whose focus lies in a window of their own: a drop-down combo box
// (its edit) and a plain tab stop holding an edit, between two stops.
const DialogItemTemplate kInsideItems[] = {
    {"Edit", "", 100, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | WS_VISIBLE, 0, 5, 5, 60, 12},
    {"ComboBox", "", 110, CBS_DROPDOWN | WS_TABSTOP | WS_VISIBLE, 0, 5, 20, 60, 60},
    {"Button", "&Apply", 105, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 5, 75, 50, 14},
};
const DialogTemplate kInside{
    4, WS_POPUP | WS_CAPTION | DS_SETFONT, 0, 0, 0, 220, 150, "Inside", 8, FW_NORMAL, 0, 0, "MS Shell Dlg",
    kInsideItems, std::size(kInsideItems)};

const DialogItemTemplate kInsidePageItems[] = {
    {"ComboBox", "", 210, CBS_DROPDOWN | WS_TABSTOP | WS_VISIBLE, 0, 0, 0, 60, 60},
    {"Button", "&Page", 201, BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0, 0, 30, 60, 10},
};
const DialogTemplate kInsidePage{
    5, WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT, 0, 0, 0, 100, 60, "", 8, FW_NORMAL, 0, 0, "MS Shell Dlg",
    kInsidePageItems, std::size(kInsidePageItems)};

} // namespace

// Tab and Shift+Tab from a window inside a control that is no control
// parent move on from that control, in the dialog and on a page of a child
// sheet (a control parent holding a control parent).
TEST_F(Dialog, TabFromInsideAControl)
{
  HWND dialog = Keep(CreateDialogIndirectParam(nullptr, &kInside, nullptr, LoggingProc, 0));
  ASSERT_NE(dialog, nullptr);
  // A plain tab stop holding an edit, placed after `before` in the tab order.
  const auto holder = [&](HWND parent, int id, HWND before) {
    // Without WS_EX_CONTROLPARENT its edit is no stop of the dialog's own; Tab from the edit must
    // count from this window.
    HWND made = CreateWindowEx(0, RecorderClass(), "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 40, 80, 14, parent,
                               reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, &recorder_);
    // Tab order is the order of the sibling windows, so the holder is moved behind the given one:
    // in the dialog 100, 110, 111, 105.
    SetWindowPos(made, before, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    CreateWindowEx(0, "Edit", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 80, 14, made,
                   reinterpret_cast<HMENU>(static_cast<std::intptr_t>(1)), nullptr, nullptr);
    return made;
  };
  holder(dialog, 111, GetDlgItem(dialog, 110));
  // Made last, so it follows 105 in the tab order. It is a control parent holding the page, itself
  // one, so Tab has to pass two levels.
  HWND sheet = CreateWindowEx(WS_EX_CONTROLPARENT, RecorderClass(), "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 110, 5,
                              100, 80, dialog, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(300)), nullptr,
                              &recorder_);
  ASSERT_NE(sheet, nullptr);
  HWND page = CreateDialogIndirectParam(nullptr, &kInsidePage, sheet, LoggingProc, 0);
  ASSERT_NE(page, nullptr);
  holder(page, 211, GetDlgItem(page, 210));
  Show(dialog);

  const auto item = [&](int id) { return GetDlgItem(id >= 200 ? page : dialog, id); };
  const auto inner = [&](int id) { return GetWindow(item(id), GW_CHILD); };
  // A stop may keep the focus or hand it to a window inside, as a combo box does with its edit;
  // both count.
  const auto focusIn = [](HWND control) {
    HWND focus = GetFocus();
    return focus && (focus == control || IsChild(control, focus));
  };
  // Each case sets its own starting focus, so their order does not matter. Shift+Tab from 210, the
  // page's first stop, leaves both page and sheet for 105.
  const struct {
    const char* what;
    int from;
    bool back;
    int to;
  } cases[] = {
      {"Tab from the combo box's edit", 110, false, 111},
      {"Shift+Tab from the combo box's edit", 110, true, 100},
      {"Tab from the edit inside the plain control", 111, false, 105},
      {"Shift+Tab from the edit inside the plain control", 111, true, 110},
      {"Tab from the edit of the page's combo box", 210, false, 211},
      {"Shift+Tab from the edit of the page's combo box", 210, true, 105},
      {"Tab from the edit inside the page's plain control", 211, false, 201},
      {"Shift+Tab from the edit inside the page's plain control", 211, true, 210},
  };
  for (const auto& c : cases) {
    ASSERT_NE(inner(c.from), nullptr) << c.what;
    SetFocus(inner(c.from));
    ASSERT_EQ(GetFocus(), inner(c.from)) << c.what;
    Press(dialog, VK_TAB, c.back ? std::initializer_list<WORD>{VK_SHIFT} : std::initializer_list<WORD>{}, "\t");
    EXPECT_TRUE(focusIn(item(c.to))) << c.what;
  }
}

// Enter on a push button of a page inside the dialog reaches the page, as
// the button's click would; elsewhere it is the outer dialog's default.
TEST_F(Dialog, EnterOnAPage)
{
  HWND dialog = Keep(CreateDialogIndirectParam(nullptr, &kNavigation, nullptr, LoggingProc, 0));
  ASSERT_NE(dialog, nullptr);
  HWND page = CreateDialogIndirectParam(nullptr, &kPage, dialog, LoggingProc, 0);
  ASSERT_NE(page, nullptr);
  // The page template has an edit and a check box but no push button, so one is added.
  HWND pick = CreateWindowEx(0, "Button", "Pick", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 40, 50, 14,
                             page, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(202)), nullptr, nullptr);
  ASSERT_NE(pick, nullptr);
  Show(dialog);
  // The template has no control with this id; Enter is expected to send it all the same.
  SendMessage(dialog, DM_SETDEFID, IDOK, 0);
  std::vector<std::pair<HWND, int>> heard;
  // Both dialogs share the procedure, so the handle tells which one was sent the command.
  log_.handler = [&](HWND to, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
      heard.emplace_back(to, LOWORD(wParam));
    return FALSE;
  };
  const struct {
    const char* what;
    HWND focus;
    std::pair<HWND, int> heard;
  } cases[] = {
      {"the page's push button, to the page", pick, {page, 202}},
      {"the page's edit, the outer default", GetDlgItem(page, 200), {dialog, IDOK}},
      {"the outer edit, the outer default", GetDlgItem(dialog, 104), {dialog, IDOK}},
      {"the outer push button, to the outer dialog", GetDlgItem(dialog, 105), {dialog, 105}},
  };
  for (const auto& c : cases) {
    heard.clear();
    SetFocus(c.focus);
    Press(dialog, VK_RETURN, {}, "\r");
    // Comparing the whole list also catches a command sent to both dialogs.
    EXPECT_EQ(heard, (std::vector<std::pair<HWND, int>>{c.heard})) << c.what;
  }
  log_.handler = nullptr;
}

// The control WM_INITDIALOG gives the focus to, before the dialog shows,
// keeps it once the dialog shows and is activated, modeless or modal.
TEST_F(Dialog, FocusChosenWhileInitialising)
{
  // The modal call below returns through EndDialog, so a message that went missing would leave it
  // waiting.
  Watchdog watchdog("the initial focus test");
  HWND seenInLoop = nullptr;
  bool modal = false;
  log_.handler = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG) {
      SetFocus(GetDlgItem(dialog, 104));
      // Posted, so it arrives in the running loop, after the dialog has been shown and activated;
      // GetFocus then tells whether the choice has lasted.
      PostMessage(dialog, WM_USER, 0, 0);
    } else if (message == WM_USER) {
      seenInLoop = GetFocus();
      if (modal)
        EndDialog(dialog, GetDlgCtrlID(seenInLoop));
      return TRUE;
    }
    return FALSE; // the dialog's own choice stands
  };
  HWND modeless = Keep(CreateDialogIndirectParam(nullptr, &kNavigation, nullptr, LoggingProc, 0));
  ASSERT_NE(modeless, nullptr);
  EXPECT_FALSE(IsWindowVisible(modeless));
  Show(modeless);
  EXPECT_EQ(GetActiveWindow(), modeless);
  EXPECT_EQ(GetFocus(), GetDlgItem(modeless, 104));
  EXPECT_EQ(seenInLoop, GetDlgItem(modeless, 104));
  // The focus given to the dialog itself goes to the control it chose.
  SetFocus(modeless);
  EXPECT_EQ(GetFocus(), GetDlgItem(modeless, 104));

  HWND owner = Keep(CreateWindowEx(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                                   nullptr));
  SetActiveWindow(owner);
  modal = true;
  // The result is the id of the control that had the focus in the modal loop.
  EXPECT_EQ(DialogBoxIndirectParam(nullptr, &kNavigation, owner, LoggingProc, 0), 104);
  log_.handler = nullptr;
}

TEST_F(Dialog, HelpersAndFailures)
{
  // Creation answers failure with null, the modal call with -1.
  EXPECT_EQ(CreateDialogIndirectParam(nullptr, &kBad, nullptr, LoggingProc, 0), nullptr);
  EXPECT_EQ(CreateDialogParam(nullptr, MAKEINTRESOURCE(9999), nullptr, LoggingProc, 0), nullptr);
  EXPECT_EQ(DialogBoxIndirectParam(nullptr, &kBad, nullptr, LoggingProc, 0), -1);

  HWND dialog = Show(Keep(CreateDialogIndirectParam(nullptr, &kNavigation, nullptr, LoggingProc, 0)));
  EXPECT_TRUE(CheckRadioButton(dialog, 101, 103, 103));
  EXPECT_EQ(IsDlgButtonChecked(dialog, 103), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog, 101), BST_UNCHECKED);
  EXPECT_TRUE(CheckDlgButton(dialog, 101, BST_CHECKED));
  EXPECT_EQ(SendDlgItemMessage(dialog, 101, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
  EXPECT_TRUE(SetDlgItemText(dialog, 104, "text"));
  char text[8];
  EXPECT_EQ(GetDlgItemText(dialog, 104, text, sizeof text), 4u);
  EXPECT_STREQ(text, "text");
  // A missing control gives 0 and empties the buffer, which still held the text read before.
  EXPECT_EQ(GetDlgItemText(dialog, 999, text, sizeof text), 0u);
  EXPECT_STREQ(text, "");

  // WM_NEXTDLGCTL by handle and by direction; DM_SETDEFID moves the look.
  SendMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, 104)), TRUE);
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 104));
  SendMessage(dialog, WM_NEXTDLGCTL, 0, FALSE);
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 105));
  SendMessage(dialog, WM_NEXTDLGCTL, 1, FALSE);
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 104));
  SendMessage(dialog, DM_SETDEFID, 105, 0);
  EXPECT_EQ(Kind(GetDlgItem(dialog, 105)), BS_DEFPUSHBUTTON);
  EXPECT_EQ(SendMessage(dialog, DM_GETDEFID, 0, 0), static_cast<LRESULT>(MAKELONG(105, DC_HASDEFID)));
  log_.commands.clear();
  Press(dialog, VK_RETURN, {}, "\r");
  EXPECT_EQ(log_.commands, std::vector<int>{105});
  // A disabled default button leaves Enter to IDOK.
  SendMessage(dialog, DM_SETDEFID, 106, 0);
  log_.commands.clear();
  Press(dialog, VK_RETURN, {}, "\r");
  EXPECT_EQ(log_.commands, std::vector<int>{IDOK});
}

TEST_F(Dialog, ModalLoops)
{
  Watchdog watchdog("the modal dialog test");
  Recorder ownerLog;
  HWND owner = Keep(CreateWindowEx(0, RecorderClass(), "", WS_POPUP | WS_VISIBLE, 50, 60, 300, 200, nullptr,
                                   nullptr, nullptr, &ownerLog));
  HWND child = CreateWindowEx(0, RecorderClass(), "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, owner, nullptr, nullptr,
                              &ownerLog);
  bool ownerDisabled = false;
  HWND dialogOwner = nullptr;
  log_.endOnCommand = true;
  log_.handler = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG) {
      ownerDisabled = !IsWindowEnabled(owner);
      dialogOwner = GetWindow(dialog, GW_OWNER);
      // Posted, so that the modal loop itself takes it; LoggingProc then ends the dialog with
      // IDCANCEL through endOnCommand.
      PostMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
    return FALSE;
  };
  // A child owner stands for its top-level window.
  EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(IDD_SAVE_STYLE), child, LoggingProc, 0), IDCANCEL);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_EQ(dialogOwner, owner);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);

  // Nested: the inner dialog's EndDialog ends only the inner loop.
  int depth = 0;
  INT_PTR inner = 0;
  log_.endOnCommand = false;
  log_.handler = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG) {
      PostMessage(dialog, WM_USER, 0, 0);
    } else if (message == WM_USER) {
      // Both dialogs share this handler. depth is 0 for the outer one, which runs the inner from
      // within its own message. The inner ends with 40, and the outer adds 1 and ends with 41, so
      // mixed-up results would show.
      if (depth++ == 0) {
        inner = DialogBoxParam(nullptr, MAKEINTRESOURCE(IDD_SAVE_STYLE), dialog, LoggingProc, 0);
        EXPECT_TRUE(IsWindow(dialog));
        EndDialog(dialog, inner + 1);
      } else {
        EndDialog(dialog, 40);
      }
      return TRUE;
    }
    (void)wParam;
    return FALSE;
  };
  EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(IDD_SAVE_STYLE), owner, LoggingProc, 0), 41);
  EXPECT_EQ(inner, 40);
  EXPECT_TRUE(IsWindowEnabled(owner));

  // WM_QUIT ends the loop, is posted again, and the answer is -1.
  log_.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG)
      PostQuitMessage(7);
    return FALSE;
  };
  EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(IDD_SAVE_STYLE), owner, LoggingProc, 0), -1);
  MSG msg;
  // Taking the message out gives its exit code of 7 for the check and keeps it from ending a later
  // loop.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_TRUE(IsWindowEnabled(owner));
  log_.handler = nullptr;
  DestroyWindow(owner); // before its recorder goes
}

TEST_F(Dialog, ModalOnASecondThreadOwnedByTheFirst)
{
  Watchdog watchdog("the cross-thread modal dialog test");
  Recorder ownerLog;
  HWND owner = Keep(CreateWindowEx(0, RecorderClass(), "", WS_POPUP | WS_VISIBLE, 50, 60, 300, 200, nullptr,
                                   nullptr, nullptr, &ownerLog));
  gLog = nullptr; // the other thread has its own procedure
  std::atomic<bool> sawDisabled{false};
  INT_PTR result = 0;
  std::thread other([&] {
    // A lambda passed as a plain function pointer cannot capture, so it reaches the test's
    // variables through statics.
    static std::atomic<bool>* seen;
    static HWND ownerWindow;
    seen = &sawDisabled;
    ownerWindow = owner;
    result = DialogBoxParam(nullptr, MAKEINTRESOURCE(IDD_SAVE_STYLE), owner,
                            [](HWND dialog, UINT message, WPARAM, LPARAM) -> INT_PTR {
                              if (message == WM_INITDIALOG) {
                                *seen = !IsWindowEnabled(ownerWindow);
                                PostMessage(dialog, WM_USER, 0, 0);
                              } else if (message == WM_USER) {
                                // The owner's thread still answers what it is sent.
                                SendMessage(ownerWindow, WM_USER + 1, 0, 0);
                                EndDialog(dialog, 9);
                                return TRUE;
                              }
                              return FALSE;
                            },
                            0);
  });
  // The owner's thread keeps taking its messages meanwhile.
  bool answered = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBound);
  while (!answered && std::chrono::steady_clock::now() < until) {
    // The dialog's thread sits in SendMessage until this one takes the message, so pumping here is
    // what lets it go on.
    PumpAll();
    // The owner belongs to this thread, so its recorder is filled here, during the pump, and can
    // be read without a lock.
    for (const Received& m : ownerLog.log)
      answered = answered || m.message == WM_USER + 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // result is a plain variable written by the other thread; it may be read from here on.
  other.join();
  PumpAll();
  EXPECT_TRUE(answered);
  EXPECT_TRUE(sawDisabled);
  EXPECT_EQ(result, 9);
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner); // before its recorder goes
}
