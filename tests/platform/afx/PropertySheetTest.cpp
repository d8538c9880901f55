// Property sheets: the wizard's buttons and the order in which it asks its
// pages, what ends it, nested modal loops through it and a sheet ended under
// a running handler; the child sheet over a placeholder with its tabs, and
// pages added and removed while it is up.
#include "SheetScenes.h"

#include "platform/afx/PropertySheet.h"
#include "platform/base/Events.h"
#include "platform/base/Handles.h"
#include "platform/base/Threads.h"
#include "platform/base/Waits.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Input.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace sheet_scene;

namespace {

using Log = std::vector<std::string>;

// Takes every queued message through the framework's pre-translation, as a
// handler waiting in a loop of its own does.
void PumpFramework()
{
  MSG msg;
  // Runs until the queue is empty and never blocks, so messages that a handler posts meanwhile are
  // taken in the same call. The null window filter lets it serve the sheet, its pages and other
  // windows of this thread together.
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // A message that pre-translation has used up must not be dispatched as well, or one key press
    // would act twice.
    if (!CWnd::WalkPreTranslateTree(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
  }
}

// Holds the keys of `held` down around one press of `key`, then handles the resulting messages
// before returning. Press(VK_F4, {VK_MENU}) injects Alt down, F4 down, F4 up, Alt up, so callers
// can check the effect on the next line.
void Press(WORD key, std::initializer_list<WORD> held = {})
{
  for (WORD h : held)
    win::InjectKey(h, true);
  win::InjectKey(key, true);
  win::InjectKey(key, false);
  for (WORD h : held)
    win::InjectKey(h, false);
  PumpFramework();
}

// `client` is a copy, turned into screen coordinates because the injected mouse works on the
// screen. The click is pumped before the pointer is parked at 5000, 5000, so its handlers still
// find the pointer over the target; the second pump takes whatever the move away causes.
void ClickAt(HWND window, POINT client)
{
  ::ClientToScreen(window, &client);
  win::InjectMouseMove(client);
  win::InjectMouseButton(win::MouseButton::Left, true);
  win::InjectMouseButton(win::MouseButton::Left, false);
  PumpFramework();
  win::InjectMouseMove({5000, 5000});
  PumpFramework();
}

// A page that logs what it is asked and told, answers as it is set up, and
// runs `command` on its button 9325 or 9332.
class CLoggingPage : public CPicturePage {
public:
  // The name is copied but the log is held by reference, so the log has to outlive the page.
  // Several pages share one log, which is what makes the order between pages visible.
  CLoggingPage(const char* name, Log& log, UINT templateId, DWORD buttons, UINT caption = kPageCaption)
      : CPicturePage(templateId, caption, 9202, 9203, buttons), name_(name), log_(log)
  {
  }

  static const MessageMap& ClassMessageMap()
  {
    // Chained to the picture page's map, so messages without an entry here still reach the base
    // class. Both buttons lead to the same handler and log the same text.
    static const MessageMap map{CPicturePage::ClassMessageMap(),
                                {
                                    MessageEntry(WM_SHOWWINDOW, &CLoggingPage::OnShowWindow),
                                    DestroyEntry(&CLoggingPage::OnDestroy),
                                    CommandEntry(9325, &CLoggingPage::OnButton),
                                    CommandEntry(9332, &CLoggingPage::OnButton),
                                }};
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  BOOL OnInitDialog() override
  {
    CPicturePage::OnInitDialog();
    // Runs after the base class has set the page up, so the hook can already reach the page's
    // controls.
    if (init)
      init(*this);
    return TRUE;
  }
  BOOL OnSetActive() override
  {
    Add("set");
    const BOOL answer = CPicturePage::OnSetActive();
    // Done after the base class's part, and still inside the sheet's call to OnSetActive, so a
    // test can tell whether the sheet leaves the focus where the page put it.
    if (focusOnSetActive)
      GetDlgItem(focusOnSetActive)->SetFocus();
    return answer;
  }
  // The question is logged even when the answer is no. With `keep` set, the base class is not
  // asked and FALSE holds the sheet on this page.
  BOOL OnKillActive() override
  {
    Add("kill");
    return keep ? FALSE : CPicturePage::OnKillActive();
  }
  LRESULT OnWizardNext() override
  {
    Add("next");
    return nextAnswer;
  }
  LRESULT OnWizardBack() override
  {
    Add("back");
    return 0;
  }
  BOOL OnWizardFinish() override
  {
    Add("finish");
    return finishes;
  }

  // The answer to Next: 0 goes on to the following page, -1 stays, and a page's template id jumps
  // to that page.
  LRESULT nextAnswer = 0;
  // FALSE refuses Finish and leaves the wizard running.
  BOOL finishes = TRUE;
  bool keep = false;
  // Id of the control that gets the focus in OnSetActive; 0 leaves the focus alone.
  int focusOnSetActive = 0;
  std::function<void(CLoggingPage&)> init;
  std::function<void(CLoggingPage&)> command;

private:
  // Entries have the form "page:event", such as "mode:next"; the tests compare whole logs against
  // such strings.
  void Add(const char* what) { log_.push_back(name_ + ":" + what); }
  LRESULT OnShowWindow(WPARAM show, LPARAM)
  {
    Add(show ? "shown" : "hidden");
    // The message is only observed, so it goes on to its default handling.
    return Default();
  }
  void OnDestroy() { Add("destroyed"); }
  void OnButton()
  {
    Add("command");
    if (command)
      command(*this);
  }

  std::string name_;
  Log& log_;
};

// A wizard that runs `body` from a posted message once it is up.
class CScriptedWizard : public CPropertySheetEx {
public:
  explicit CScriptedWizard(CWnd* parent = nullptr) : CPropertySheetEx(kWizardCaption, parent)
  {
    // Added to the flags the base constructor has set, not assigned over them.
    m_psh.dwFlags |= PSH_WIZARD97;
  }

  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{CPropertySheetEx::ClassMessageMap(),
                                {
                                    MessageEntry(WM_USER + 7, &CScriptedWizard::OnScript),
                                    MessageEntry(WM_ENABLE, &CScriptedWizard::OnEnable),
                                }};
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  BOOL OnInitDialog() override
  {
    const BOOL answer = CPropertySheetEx::OnInitDialog();
    // Posted, not sent: the script then runs from a message loop after initialization is over, and
    // a test's body therefore executes inside DoModal.
    PostMessage(WM_USER + 7);
    return answer;
  }

  std::function<void(CScriptedWizard&)> body;
  // Null means that enabling and disabling is not logged. The nested loop test points this and the
  // main dialog's field at one log to get a common order.
  Log* enables = nullptr;

  HWND Button(int id) const { return ::GetDlgItem(m_hWnd, id); }

private:
  LRESULT OnScript(WPARAM, LPARAM)
  {
    if (body)
      body(*this);
    return 0;
  }
  LRESULT OnEnable(WPARAM enable, LPARAM)
  {
    if (enables)
      enables->push_back(enable ? "wizard enabled" : "wizard disabled");
    return 0;
  }
};

class PropertySheetTest : public ::testing::Test {
protected:
  // Google Test runs this once for each suite, and ChildSheetTest inherits it, so the resources
  // are registered before the first dialog of either suite.
  static void SetUpTestSuite() { RegisterResourceModule(SheetTestResources()); }
  void SetUp() override
  {
    // Key state outlives a test. A modifier left down by an earlier one would turn a plain Enter
    // or Esc into another key combination, so all three are released before anything is pressed.
    for (WORD key : {VK_SHIFT, VK_CONTROL, VK_MENU})
      win::InjectKey(key, false);
    win::InjectMouseMove({5000, 5000});
    PumpFramework();
  }

  // Declared before the pages because they keep a reference to it: members are built in this order
  // and destroyed in reverse.
  Log log;
  CLoggingPage mode{"mode", log, kModePage, PSWIZB_NEXT};
  CLoggingPage output{"output", log, kOutputPage, PSWIZB_BACK | PSWIZB_NEXT};
  CLoggingPage results{"results", log, kResultsPage, CPicturePage::kNoButtons};

  // The order fixes the indices the tests use: mode is 0, output 1, results 2. The sheet gets
  // pointers to the fixture's members, so the pages outlast a wizard that is local to a test body.
  void AddPages(CPropertySheet& sheet)
  {
    sheet.AddPage(&mode);
    sheet.AddPage(&output);
    sheet.AddPage(&results);
  }
};

// What a user sees of the three buttons. Whether a button is enabled is kept apart from whether it
// is shown, so a hidden button that was left enabled also fails a comparison.
struct ButtonState {
  bool backEnabled;
  bool nextShown;
  bool nextEnabled;
  bool finishShown;
  bool finishEnabled;
  bool operator==(const ButtonState&) const = default;
};

// Lets Google Test print a readable state on failure. Back on with a shown but disabled Next reads
// "back 1, next 1/0, finish 0/0".
std::ostream& operator<<(std::ostream& out, const ButtonState& s)
{
  return out << "back " << s.backEnabled << ", next " << s.nextShown << "/" << s.nextEnabled << ", finish "
             << s.finishShown << "/" << s.finishEnabled;
}

// IsWindowVisible also depends on the parents, so the result means something only while the wizard
// itself is on the screen. Comparing with FALSE turns the BOOL answers into bool for the braced
// initializer, which allows no narrowing.
ButtonState StateOf(const CScriptedWizard& wizard)
{
  HWND next = wizard.Button(ID_WIZNEXT);
  HWND finish = wizard.Button(ID_WIZFINISH);
  return {::IsWindowEnabled(wizard.Button(ID_WIZBACK)) != FALSE, ::IsWindowVisible(next) != FALSE,
          ::IsWindowEnabled(next) != FALSE, ::IsWindowVisible(finish) != FALSE, ::IsWindowEnabled(finish) != FALSE};
}

TEST_F(PropertySheetTest, WizardButtonsFollowTheFlagsAndStayAcrossPagesThatSetNone)
{
  struct Case {
    DWORD flags;
    ButtonState state;
  };
  // Next and Finish take turns: either Finish flag hides Next, and without one Next stays visible
  // even when disabled. Back depends on its own flag alone.
  const Case cases[] = {
      {0, {false, true, false, false, false}},
      {PSWIZB_BACK, {true, true, false, false, false}},
      {PSWIZB_NEXT, {false, true, true, false, false}},
      {PSWIZB_BACK | PSWIZB_NEXT, {true, true, true, false, false}},
      {PSWIZB_BACK | PSWIZB_FINISH, {true, false, false, true, true}},
      {PSWIZB_BACK | PSWIZB_DISABLEDFINISH, {true, false, false, true, false}},
      {PSWIZB_DISABLEDFINISH, {false, false, false, true, false}},
  };
  CScriptedWizard wizard;
  AddPages(wizard);
  std::vector<ButtonState> kept;
  wizard.body = [&](CScriptedWizard& self) {
    EXPECT_EQ(StateOf(self), (ButtonState{false, true, true, false, false})) << "the first page's Next";
    for (const Case& c : cases) {
      // Each message replaces the whole state and adds nothing to the one before: after Back and
      // Next, the case with Back and Finish must show Next hidden and disabled again. The message
      // is posted, so the pump has to run before the state is read.
      self.PostMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(c.flags));
      PumpFramework();
      EXPECT_EQ(StateOf(self), c.state) << "flags " << c.flags;
      EXPECT_EQ(::GetDlgItem(self.m_hWnd, IDCANCEL) != nullptr, true);
    }
    // The output page sets Back and Next; the results page sets none.
    self.SetActivePage(1);
    PumpFramework();
    self.SetActivePage(2);
    PumpFramework();
    // The table ended with Back disabled and a disabled Finish in place of Next. Back and Next
    // both enabled here must therefore come from the output page, and must have survived the
    // change to the results page.
    kept.push_back(StateOf(self));
    self.EndDialog(IDCANCEL);
  };
  EXPECT_EQ(wizard.DoModal(), IDCANCEL);
  // An assertion, because the next line indexes the vector; it also shows that the script really
  // ran.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0], (ButtonState{true, true, true, false, false}));
}

TEST_F(PropertySheetTest, NextBackAndFinishAskThePagesInOrder)
{
  struct Case {
    LRESULT nextAnswer;
    int landsOn;
    Log asked;
  };
  // With 0 the old page is asked, killed and hidden before the new one is shown and set. With -1
  // the page is not even asked to give up being active. The results page's id goes from 0 straight
  // to 2, and the output page hears nothing.
  const Case cases[] = {
      {0, 1, {"mode:next", "mode:kill", "mode:hidden", "output:shown", "output:set"}},
      {-1, 0, {"mode:next"}},
      {static_cast<LRESULT>(kResultsPage),
       2,
       {"mode:next", "mode:kill", "mode:hidden", "results:shown", "results:set"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nextAnswer);
    log.clear();
    mode.nextAnswer = c.nextAnswer;
    CScriptedWizard wizard;
    AddPages(wizard);
    Log asked;
    Log back;
    wizard.body = [&](CScriptedWizard& self) {
      // Drops what the first page logged while the wizard came up. The command below is sent, not
      // posted, so the log is complete when it returns.
      log.clear();
      self.SendMessage(WM_COMMAND, ID_WIZNEXT, 0);
      asked = log;
      EXPECT_EQ(self.GetActiveIndex(), c.landsOn);
      if (c.landsOn > 0) {
        // Pending messages are handled before the log is cleared, so that late entries from the
        // Next step cannot mix with those of Back.
        PumpFramework();
        log.clear();
        // The results page sets no buttons of its own, so Back is enabled explicitly before its
        // command is sent.
        self.PostMessage(PSM_SETWIZBUTTONS, 0, PSWIZB_BACK);
        PumpFramework();
        self.SendMessage(WM_COMMAND, ID_WIZBACK, 0);
        back = log;
      }
      self.EndDialog(IDCANCEL);
    };
    EXPECT_EQ(wizard.DoModal(), IDCANCEL);
    EXPECT_EQ(asked, c.asked);
    // Back follows the order of the pages, not the path taken: from the results page, reached by a
    // jump from mode, it leads to output, which had not been visited.
    if (c.landsOn == 1) {
      EXPECT_EQ(back, (Log{"output:back", "output:kill", "output:hidden", "mode:shown", "mode:set"}));
    } else if (c.landsOn == 2) {
      EXPECT_EQ(back, (Log{"results:back", "results:kill", "results:hidden", "output:shown", "output:set"}));
    }
  }
}

TEST_F(PropertySheetTest, WhatEndsAWizard)
{
  enum class Way { FinishRefused, Finish, Esc, Close, AltF4, PageEndsIt };
  struct Case {
    Way way;
    bool cancelEnabled;
    INT_PTR result; // 0: still running
  };
  // Esc, the close box and Alt+F4 count as Cancel and do nothing while that button is disabled. A
  // page that calls EndDialog itself is not held up by the disabled button.
  const Case cases[] = {
      {Way::FinishRefused, true, 0},      {Way::Finish, true, ID_WIZFINISH},
      {Way::Esc, true, IDCANCEL},         {Way::Esc, false, 0},
      {Way::Close, true, IDCANCEL},       {Way::Close, false, 0},
      {Way::AltF4, true, IDCANCEL},       {Way::AltF4, false, 0},
      {Way::PageEndsIt, false, IDCANCEL},
  };
  for (const Case& c : cases) {
    // Packs both inputs into one number for the failure text: Esc with Cancel disabled is 2 * 10 +
    // 0 = 20, and with Cancel enabled 21.
    SCOPED_TRACE(static_cast<int>(c.way) * 10 + c.cancelEnabled);
    log.clear();
    output.finishes = c.way != Way::FinishRefused;
    // Called on the page, yet it is the wizard's loop that ends: DoModal returns the IDCANCEL
    // given here.
    output.command = [](CLoggingPage& page) { page.EndDialog(IDCANCEL); };
    CScriptedWizard wizard;
    AddPages(wizard);
    // Starting on the output page means that the mode page is never shown, which the counts of
    // destroyed windows below rely on.
    wizard.m_psh.nStartPage = 1;
    bool running = false;
    wizard.body = [&](CScriptedWizard& self) {
      ::EnableWindow(self.Button(IDCANCEL), c.cancelEnabled);
      // Puts an enabled Finish in place of Next for the two Finish cases; the other cases run with
      // the same buttons.
      self.PostMessage(PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_FINISH);
      PumpFramework();
      HWND edit = output.GetDlgItem(9321)->m_hWnd;
      ::SetFocus(edit);
      switch (c.way) {
      case Way::FinishRefused:
      case Way::Finish:
        ::SendMessage(self.Button(ID_WIZFINISH), BM_CLICK, 0, 0);
        break;
      case Way::Esc:
        Press(VK_ESCAPE);
        break;
      case Way::Close:
        self.SendMessage(WM_CLOSE);
        break;
      case Way::AltF4:
        Press(VK_F4, {VK_MENU});
        break;
      case Way::PageEndsIt:
        ::SendMessage(output.GetDlgItem(9325)->m_hWnd, BM_CLICK, 0, 0);
        break;
      }
      // Takes whatever the action has posted before the loop's state is read.
      PumpFramework();
      // Still running: the loop would go on after this message.
      running = self.ContinueModal() != FALSE;
      // A wizard that refused to end must still be brought down, or DoModal would not return.
      // Cancel is enabled first because closing is ignored without it.
      if (running) {
        ::EnableWindow(self.Button(IDCANCEL), TRUE);
        self.PostMessage(WM_CLOSE);
      }
    };
    const INT_PTR result = wizard.DoModal();
    // For the refused cases the table holds 0, and the result is the IDCANCEL of the clean-up
    // close; `running` on the next line is what tells them from a wizard that ended at once.
    EXPECT_EQ(result, c.result ? c.result : IDCANCEL);
    EXPECT_EQ(running, c.result == 0);
    // Only the pages that were shown had windows.
    EXPECT_EQ(std::count(log.begin(), log.end(), "output:destroyed"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "mode:destroyed"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "results:destroyed"), 0);
    EXPECT_EQ(output.m_hWnd, nullptr);
    // One click must ask the page exactly once, whether it agrees or refuses.
    if (c.way == Way::Finish || c.way == Way::FinishRefused) {
      EXPECT_EQ(std::count(log.begin(), log.end(), "output:finish"), 1);
    }
  }
}

TEST_F(PropertySheetTest, PagesFillThePageAreaAndTheTitleBarShowsTheirCaption)
{
  CScriptedWizard wizard;
  AddPages(wizard);
  wizard.body = [&](CScriptedWizard& self) {
    // The mode page shrank itself to its picture; the sheet gives it the
    // area of the largest template, which is laid out for the picture.
    RECT client{};
    mode.GetClientRect(&client);
    // The page's height comes from the picture plus a margin of 5, the same 5 that the picture
    // keeps at the left.
    EXPECT_EQ(client.bottom, kPictureHeight + 5);
    RECT frame{};
    mode.GetDlgItem(kSidePicture)->GetWindowRect(&frame);
    mode.ScreenToClient(&frame);
    EXPECT_EQ(frame.left, 5);
    EXPECT_EQ(frame.bottom - frame.top, kPictureHeight);
    CString title;
    self.GetWindowText(title);
    EXPECT_EQ(title, "Sample Processing Wizard");

    self.SendMessage(WM_COMMAND, ID_WIZNEXT, 0);
    RECT second{};
    output.GetClientRect(&second);
    EXPECT_EQ(second.right, client.right) << "a smaller template still fills the area";
    EXPECT_EQ(second.bottom, client.bottom);
    RECT a{};
    RECT b{};
    // The mode page is hidden by now but keeps its rectangle. Both are compared in screen
    // coordinates, so position is checked as well as size.
    mode.GetWindowRect(&a);
    output.GetWindowRect(&b);
    EXPECT_TRUE(::EqualRect(&a, &b));
    self.EndDialog(IDCANCEL);
  };
  EXPECT_EQ(wizard.DoModal(), IDCANCEL);
}

TEST_F(PropertySheetTest, EnterPressesThePagesDefaultButtonElseNextOrFinish)
{
  CScriptedWizard wizard;
  AddPages(wizard);
  wizard.body = [&](CScriptedWizard& self) {
    ::SetFocus(mode.GetDlgItem(9314)->m_hWnd);
    // This page has no default button, so Enter falls through to the sheet's Next and the active
    // index moves from 0 to 1.
    Press(VK_RETURN);
    EXPECT_EQ(self.GetActiveIndex(), 1) << "Enter was Next";
    self.SendMessage(WM_COMMAND, ID_WIZNEXT, 0);
    ASSERT_EQ(self.GetActiveIndex(), 2);
    // Finish is enabled on purpose: the checks that follow would prove little if Enter had no
    // button of the sheet to press.
    self.PostMessage(PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_FINISH);
    PumpFramework();
    log.clear();
    // The results page has a default button of its own: Enter on its
    // check box presses that, not Finish.
    ::SetFocus(results.GetDlgItem(9333)->m_hWnd);
    Press(VK_RETURN);
    // The whole log is compared, so an additional "results:finish" would fail here too.
    EXPECT_EQ(log, (Log{"results:command"}));
    // A multi-line edit that wants Enter keeps it.
    log.clear();
    ::SetFocus(results.GetDlgItem(9331)->m_hWnd);
    Press(VK_RETURN);
    EXPECT_TRUE(log.empty());
    // A push button with the focus is pressed itself.
    ::SetFocus(self.Button(ID_WIZBACK));
    Press(VK_RETURN);
    EXPECT_EQ(self.GetActiveIndex(), 1);
    // The output page has none: Enter is Finish there.
    self.PostMessage(PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_FINISH);
    PumpFramework();
    ::SetFocus(output.GetDlgItem(9321)->m_hWnd);
    log.clear();
    Press(VK_RETURN);
    // Finish is accepted and ends the wizard, which is why this script has no EndDialog and
    // DoModal returns ID_WIZFINISH.
    EXPECT_EQ(log, (Log{"output:finish"}));
  };
  EXPECT_EQ(wizard.DoModal(), ID_WIZFINISH);
}

// The program's process page makes its button the default with its style
// alone, and puts the focus there when it is shown.
TEST_F(PropertySheetTest, APageMakesAButtonItsDefaultAndTakesTheFocusWhenShown)
{
  // Sets only the button's style and does not tell the dialog about a new default id, so the sheet
  // has to find the default button by its style.
  output.init = [](CLoggingPage& page) { page.GetDlgItem(9325)->SendMessage(BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE); };
  output.focusOnSetActive = 9324;
  // Start 0 reaches the output page through Next, start 1 opens the wizard on it. Focus and
  // default button must come out the same both ways.
  for (const UINT start : {0u, 1u}) {
    SCOPED_TRACE(start);
    log.clear();
    CScriptedWizard wizard;
    AddPages(wizard);
    wizard.m_psh.nStartPage = start;
    wizard.body = [&](CScriptedWizard& self) {
      if (start == 0)
        self.SendMessage(WM_COMMAND, ID_WIZNEXT, 0);
      PumpFramework();
      EXPECT_EQ(::GetFocus(), output.GetDlgItem(9324)->m_hWnd) << "where OnSetActive put it";
      // Visiting the sheet's buttons takes the default look away and back.
      ::SetFocus(self.Button(IDCANCEL));
      ::SetFocus(output.GetDlgItem(9321)->m_hWnd);
      log.clear();
      // The focus is in control 9321, so the logged command can only come from Enter reaching the
      // default button 9325.
      Press(VK_RETURN);
      EXPECT_EQ(log, (Log{"output:command"}));
      self.EndDialog(IDCANCEL);
    };
    EXPECT_EQ(wizard.DoModal(), IDCANCEL);
  }
  output.init = nullptr;
  output.focusOnSetActive = 0;
}

// The main dialog of the nested loops: it opens the wizard from a command.
class CMainDialog : public CDialog {
public:
  CMainDialog() : CDialog(kOptionsDialog) {}

  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{CDialog::ClassMessageMap(),
                                {
                                    CommandEntry(9999, &CMainDialog::OnWizard),
                                    MessageEntry(WM_ENABLE, &CMainDialog::OnEnable),
                                }};
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  BOOL OnInitDialog() override
  {
    CDialog::OnInitDialog();
    // Posted so that the wizard opens from inside this dialog's own modal loop, once the dialog is
    // up.
    PostMessage(WM_COMMAND, 9999);
    return TRUE;
  }

  // Must be set before DoModal: OnWizard calls it without a check, and an empty std::function
  // throws.
  std::function<void(CMainDialog&)> command;
  Log* enables = nullptr;

private:
  void OnWizard() { command(*this); }
  LRESULT OnEnable(WPARAM enable, LPARAM)
  {
    if (enables)
      enables->push_back(enable ? "main enabled" : "main disabled");
    return 0;
  }
};

// A dialog that runs `body` once it is up.
class CInnerDialog : public CDialog {
public:
  CInnerDialog() : CDialog(kOptionsDialog) {}

  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{CDialog::ClassMessageMap(), {MessageEntry(WM_USER + 3, &CInnerDialog::OnScript)}};
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }
  BOOL OnInitDialog() override
  {
    CDialog::OnInitDialog();
    PostMessage(WM_USER + 3);
    return TRUE;
  }
  // Must be set before the dialog runs, since OnScript calls it unchecked.
  std::function<void(CInnerDialog&)> body;

private:
  LRESULT OnScript(WPARAM, LPARAM)
  {
    body(*this);
    return 0;
  }
};

TEST_F(PropertySheetTest, NestedModalLoopsThroughAWizard)
{
  // The first run ends the three loops one by one from the inside; the second posts a quit message
  // in the innermost loop, and all three have to give way to it.
  for (const bool quit : {false, true}) {
    SCOPED_TRACE(quit);
    CWinApp app;
    CMainDialog main;
    Log enables;
    main.enables = &enables;
    INT_PTR wizardResult = 0;
    INT_PTR innerResult = 0;
    main.command = [&](CMainDialog& self) {
      // Registers the main dialog as the application's main window while the wizard, which is
      // given no parent, is opened.
      app.m_pMainWnd = &self;
      CScriptedWizard wizard;
      wizard.enables = &enables;
      AddPages(wizard);
      output.command = [&](CLoggingPage& page) {
        CInnerDialog inner;
        inner.body = [&](CInnerDialog& in) {
          // Owned by the wizard, the window the user was in.
          EXPECT_EQ(::GetParent(in.m_hWnd), wizard.m_hWnd);
          EXPECT_FALSE(::IsWindowEnabled(wizard.m_hWnd));
          EXPECT_FALSE(::IsWindowEnabled(self.m_hWnd));
          enables.push_back("inner up");
          if (quit)
            ::PostQuitMessage(4);
          else
            in.EndDialog(IDOK);
        };
        innerResult = inner.DoModal();
        enables.push_back("inner done");
        // After a quit the page does not end the wizard itself; the wizard's loop has to stop
        // because of the quit message alone.
        if (!quit)
          page.EndDialog(IDCANCEL);
      };
      wizard.body = [&](CScriptedWizard& sheet) {
        EXPECT_EQ(::GetParent(sheet.m_hWnd), self.m_hWnd) << "owned by the main dialog";
        sheet.SetActivePage(1);
        ::PostMessage(output.GetDlgItem(9325)->m_hWnd, BM_CLICK, 0, 0);
      };
      wizardResult = wizard.DoModal();
      enables.push_back("wizard done");
      // The function holds references to the local wizard, while the page lives on in the fixture,
      // so it is dropped before this scope ends.
      output.command = nullptr;
      if (!quit)
        self.EndDialog(IDOK);
    };
    const INT_PTR mainResult = main.DoModal();
    if (quit) {
      EXPECT_EQ(innerResult, -1);
      EXPECT_EQ(wizardResult, -1);
      EXPECT_EQ(mainResult, -1);
      MSG msg;
      // GetMessage returns 0 for WM_QUIT. The modal loops must therefore have passed the quit on
      // with its exit code 4 instead of swallowing it; reading it here also takes it out of the
      // queue before later tests.
      EXPECT_EQ(::GetMessage(&msg, nullptr, 0, 0), 0);
      EXPECT_EQ(msg.wParam, 4u);
    } else {
      EXPECT_EQ(innerResult, IDOK);
      EXPECT_EQ(wizardResult, IDCANCEL);
      EXPECT_EQ(mainResult, IDOK);
    }
    // Each owner is enabled again before the DoModal it was waiting for returns: "wizard enabled"
    // comes before "inner done" and "main enabled" before "wizard done". The order is the same
    // when a quit ends the loops.
    EXPECT_EQ(enables, (Log{"main disabled", "wizard disabled", "inner up", "wizard enabled", "inner done",
                            "main enabled", "wizard done"}));
    // `main` is destroyed before `app`, being declared after it, so the pointer is cleared while
    // it is still valid.
    app.m_pMainWnd = nullptr;
  }
}

// Waits for `event` while handling this thread's messages, as a page
// waiting for a job does; `taken` hears of each message once it is handled.
void WaitPumping(HANDLE event, const std::function<void(const MSG&)>& taken)
{
  for (;;) {
    // WAIT_OBJECT_0 stands for the event; new input gives the value one above it and goes on to
    // the inner loop.
    if (::MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0)
      return;
    MSG msg;
    // The queue has to be emptied before waiting again, because MsgWaitForMultipleObjects does not
    // wake for messages that were already there when the queue was last looked at.
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!CWnd::WalkPreTranslateTree(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
      }
      // Called for pre-translated messages too. An Esc that the sheet uses up is never dispatched,
      // and this call is how the test learns of it.
      taken(msg);
    }
  }
}

TEST_F(PropertySheetTest, EscDuringAPageHandlersWaitEndsTheWizardOnlyAfterIt)
{
  auto wizard = std::make_unique<CScriptedWizard>();
  AddPages(*wizard);
  wizard->m_psh.nStartPage = 1;
  bool aliveAfterWait = false;
  bool endedAfterWait = false;
  int handlerCalls = 0;
  output.command = [&](CLoggingPage& page) {
    ++handlerCalls;
    // Both handles are saved before the wait, so the checks afterwards can ask about these very
    // windows even if the objects had let go of them.
    HWND sheet = wizard->m_hWnd;
    HWND window = page.m_hWnd;
    // Both events are manual-reset and stay set, so it does not matter whether a thread starts
    // waiting before or after the other one signals.
    HANDLE done = ::CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE escTaken = ::CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // The job ends only once the wait has taken the Esc, however the threads
    // are scheduled.
    std::thread worker([done, escTaken] {
      ::WaitForSingleObject(escTaken, INFINITE);
      ::SetEvent(done);
    });
    // The user presses Esc while the job runs; the sheet's Cancel is still
    // enabled.
    ::PostMessage(page.GetDlgItem(9321)->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
    // Esc is reported after it has been handled. That releases the worker, which sets `done` and
    // ends the wait, so the wait cannot finish before Esc has taken effect.
    WaitPumping(done, [escTaken](const MSG& msg) {
      if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)
        ::SetEvent(escTaken);
    });
    // The worker uses both handles, so it has to be finished before they are closed.
    worker.join();
    ::CloseHandle(escTaken);
    ::CloseHandle(done);
    // The page goes on with its own steps on its own objects.
    page.GetDlgItem(9321)->SetWindowText("after the run");
    // Windows, the permanent handle map and the active page must all be as before the wait: the
    // page's code is still on the stack and goes on using its objects.
    aliveAfterWait = ::IsWindow(sheet) && ::IsWindow(window) && CWnd::FromHandlePermanent(window) == &page &&
                     CWnd::FromHandlePermanent(sheet) == wizard.get() && wizard->GetActivePage() == &page;
    // Esc has already stopped the loop, although the windows still stand; they go once this
    // handler has returned.
    endedAfterWait = !wizard->ContinueModal();
  };
  wizard->body = [&](CScriptedWizard&) { ::PostMessage(output.GetDlgItem(9325)->m_hWnd, BM_CLICK, 0, 0); };
  EXPECT_EQ(wizard->DoModal(), IDCANCEL);
  EXPECT_EQ(handlerCalls, 1);
  EXPECT_TRUE(aliveAfterWait);
  EXPECT_TRUE(endedAfterWait) << "Esc was taken during the wait";
  EXPECT_EQ(std::count(log.begin(), log.end(), "output:destroyed"), 1);
  wizard.reset();
  output.command = nullptr;
}

// The child sheet over a placeholder, with pages that log.
class ChildSheetTest : public PropertySheetTest {
protected:
  void SetUp() override
  {
    PropertySheetTest::SetUp();
    // In the order of the template ids: the factory below uses id - kFirstTabPage as the index, so
    // the first id is "size" and the second "frame".
    names = {"size", "frame", "mask", "shadow", "marker", "background"};
    dialog = std::make_unique<COptionsDialog>([this](UINT id) {
      const std::string& name = names[id - kFirstTabPage];
      auto page = std::make_unique<CLoggingPage>(name.c_str(), log, id, CPicturePage::kNoButtons, 0);
      // A plain pointer is kept before ownership leaves with the return value. These pointers must
      // not be used once the page is gone.
      logging.push_back(page.get());
      return page;
    });
    RECT before{};
    // Has to be set before Create, which builds the sheet. The tests below start from "frame" as
    // the active page.
    dialog->startPage = 1;
    ASSERT_TRUE(dialog->Create(kOptionsDialog));
    ASSERT_TRUE(dialog->made);
    // The dialog is placed on the screen and shown because the tests click on it with the injected
    // mouse and check focus and visibility.
    dialog->SetWindowPos(nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dialog->ShowWindow(SW_SHOW);
    PumpFramework();
    (void)before;
  }
  void TearDown() override
  {
    // The dialog goes while the log still exists, as its pages write to the log when their windows
    // are destroyed.
    dialog.reset();
    PumpFramework();
  }

  // The middle of tab `index`'s label, in the tab control's client area:
  // the tabs lie side by side from x 2, each its text and padding wide.
  POINT TabPoint(int index)
  {
    HWND tabs = dialog->sheet.GetTabControl()->m_hWnd;
    HDC dc = ::GetDC(tabs);
    // The text has to be measured in the font the tab control uses, or the computed widths would
    // not match the tabs.
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessage(tabs, WM_GETFONT, 0, 0)));
    int x = 2;
    int width = 0;
    for (int i = 0; i <= index; ++i) {
      CPropertyPage* page = dialog->sheet.GetPage(i);
      // The template name is a resource id stored in a pointer, so it is cast back to a number to
      // look up the template, whose caption is the tab's label.
      const CString caption =
          FindDialogTemplate(static_cast<UINT>(reinterpret_cast<std::uintptr_t>(page->m_lpszTemplateName)))->caption;
      SIZE size{};
      ::GetTextExtentPoint32(dc, caption, caption.GetLength(), &size);
      // Adds the width of the tab before, so after the loop x is the left edge of tab `index`.
      // With widths 40 and 60, index 1 gives x = 2 + 40 = 42 and a middle of 42 + 30 = 72.
      x += width;
      // Padding of 12 with a minimum of 40: text 20 wide gives 32 and is raised to 40, text 50
      // wide gives 62.
      width = std::max<int>(40, size.cx + 12);
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(tabs, dc);
    return {x + width / 2, 10};
  }

  std::vector<std::string> names;
  std::vector<CLoggingPage*> logging;
  std::unique_ptr<COptionsDialog> dialog;
};

TEST_F(ChildSheetTest, TakesThePlaceholdersPlaceAndTheDialogsTabOrder)
{
  CPropertySheet& sheet = dialog->sheet;
  EXPECT_EQ(sheet.GetDlgCtrlID(), kPlaceholder);
  EXPECT_EQ(dialog->GetDlgItem(kPlaceholder), &sheet);
  // The placeholder's position in dialog units; MapDialogRect turns it into pixels for the
  // dialog's font.
  RECT placeholder{7, 26, 7 + 306, 26 + 142};
  ::MapDialogRect(dialog->m_hWnd, &placeholder);
  RECT r{};
  sheet.GetWindowRect(&r);
  dialog->ScreenToClient(&r);
  EXPECT_TRUE(::EqualRect(&r, &placeholder));
  // Without this style the dialog manager does not step into a window's children on Tab. Sheet and
  // page both need it, being nested in each other.
  EXPECT_TRUE(sheet.GetExStyle() & WS_EX_CONTROLPARENT);
  EXPECT_TRUE(sheet.GetActivePage()->GetExStyle() & WS_EX_CONTROLPARENT);
  EXPECT_EQ(sheet.GetActiveIndex(), 1);

  // The active page lies in the tabs' display area.
  RECT area{};
  sheet.GetTabControl()->GetWindowRect(&area);
  // FALSE asks for the display area that belongs to a given window rectangle. The input is in
  // screen coordinates, so the result compares directly with the page's window rectangle.
  sheet.GetTabControl()->AdjustRect(FALSE, &area);
  RECT page{};
  sheet.GetActivePage()->GetWindowRect(&page);
  EXPECT_TRUE(::EqualRect(&page, &area));

  // The sheet took the placeholder's place but not its place in the tab
  // order: Tab from the last button enters the page.
  ::SetFocus(dialog->GetDlgItem(IDCANCEL)->m_hWnd);
  Press(VK_TAB);
  EXPECT_EQ(::GetFocus(), sheet.GetActivePage()->GetDlgItem(9431)->m_hWnd);
  Press(VK_TAB);
  EXPECT_EQ(::GetFocus(), sheet.GetActivePage()->GetDlgItem(9432)->m_hWnd);
}

TEST_F(ChildSheetTest, ATabClickAsksTheActivePage)
{
  CPropertySheet& sheet = dialog->sheet;
  HWND tabs = sheet.GetTabControl()->m_hWnd;
  log.clear();
  // The click has already reached the tab control when the page refuses, so the selected tab must
  // also be back at 1, not just the active index.
  logging[1]->keep = true;
  ClickAt(tabs, TabPoint(3));
  EXPECT_EQ(log, (Log{"frame:kill"}));
  EXPECT_EQ(sheet.GetActiveIndex(), 1);
  EXPECT_EQ(::SendMessage(tabs, TCM_GETCURSEL, 0, 0), 1);

  logging[1]->keep = false;
  log.clear();
  ClickAt(tabs, TabPoint(3));
  EXPECT_EQ(log, (Log{"frame:kill", "frame:hidden", "shadow:shown", "shadow:set"}));
  EXPECT_EQ(sheet.GetActiveIndex(), 3);
  EXPECT_EQ(::GetFocus(), tabs) << "the tabs keep the focus for the arrow keys";
  EXPECT_EQ(sheet.GetActivePage(), logging[3]);
  EXPECT_EQ(sheet.GetPageIndex(logging[3]), 3);
  RECT area{};
  sheet.GetTabControl()->GetWindowRect(&area);
  sheet.GetTabControl()->AdjustRect(FALSE, &area);
  RECT page{};
  logging[3]->GetWindowRect(&page);
  EXPECT_TRUE(::EqualRect(&page, &area));
}

TEST_F(ChildSheetTest, PagesAddedAndRemovedWhileItIsUp)
{
  CPropertySheet& sheet = dialog->sheet;
  HWND tabs = sheet.GetTabControl()->m_hWnd;
  // Kept because the page is added again later: RemovePage takes it out of the sheet but leaves
  // the object alive.
  CPropertyPage* last = sheet.GetPage(5);
  // The first page had a window too.
  ASSERT_TRUE(sheet.SetActivePage(0));
  ASSERT_TRUE(sheet.SetActivePage(1));
  // Removing a page that is not the active one keeps the active page.
  sheet.RemovePage(last);
  EXPECT_EQ(sheet.GetPageCount(), 5);
  EXPECT_EQ(sheet.GetActivePage(), logging[1]);
  EXPECT_EQ(::SendMessage(tabs, TCM_GETITEMCOUNT, 0, 0), 5);
  // Removing one before it too.
  log.clear();
  sheet.RemovePage(0);
  // The page had a window from its earlier visit, and that is all that goes. The active page is
  // neither killed nor set again; just its index drops from 1 to 0.
  EXPECT_EQ(log, (Log{"size:destroyed"}));
  EXPECT_EQ(sheet.GetActivePage(), logging[1]);
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  EXPECT_EQ(::SendMessage(tabs, TCM_GETCURSEL, 0, 0), 0);
  // Adding keeps the active page.
  sheet.AddPage(last);
  sheet.AddPage(logging[0]);
  EXPECT_EQ(sheet.GetActivePage(), logging[1]);
  // New pages go to the end. Four were left, so `last` gets index 4 and the page added after it
  // index 5.
  EXPECT_EQ(sheet.GetPageIndex(last), 4);
  EXPECT_EQ(::SendMessage(tabs, TCM_GETCURSEL, 0, 0), 0);
  // Removing the active page activates the first one.
  ASSERT_TRUE(sheet.SetActivePage(2));
  CPropertyPage* active = sheet.GetActivePage();
  // The focus in the page that goes moves to the one that comes.
  ::SetFocus(::GetNextDlgTabItem(active->m_hWnd, nullptr, FALSE));
  log.clear();
  sheet.RemovePage(active);
  // The first page now is "frame", and its first control gets the focus that was in the removed
  // page's window.
  EXPECT_EQ(::GetFocus(), logging[1]->GetDlgItem(9431)->m_hWnd);
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  EXPECT_EQ(sheet.GetActivePage(), logging[1]);
  EXPECT_EQ(active->m_hWnd, nullptr);
  EXPECT_EQ(::SendMessage(tabs, TCM_GETCURSEL, 0, 0), 0);
  EXPECT_TRUE(logging[1]->IsWindowVisible());
}

// A tab that comes or goes can add or take away a row of tabs: the active
// page keeps to the display area of the rows there are.
TEST_F(ChildSheetTest, TheActivePageFollowsTheRowsOfTabs)
{
  CPropertySheet& sheet = dialog->sheet;
  CTabCtrl* tabs = sheet.GetTabControl();
  // Measured anew on each call, since the area's top moves with the number of rows of tabs.
  auto display = [tabs] {
    RECT area{};
    tabs->GetWindowRect(&area);
    tabs->AdjustRect(FALSE, &area);
    return area;
  };
  auto expectPageInDisplay = [&] {
    RECT page{};
    sheet.GetActivePage()->GetWindowRect(&page);
    const RECT area = display();
    EXPECT_TRUE(::EqualRect(&page, &area)) << "page top " << page.top << ", display area top " << area.top;
  };
  // The tabs just too narrow for six tabs in a row: the sixth wraps.
  RECT client{};
  tabs->GetClientRect(&client);
  const LONG oneRow = display().top;
  // Narrows the control pixel by pixel and stops at the first width that moves the display area
  // down, so that taking one tab away is enough to return to a single row. The limit of 60 ends
  // the loop if the tabs never wrap, and the assertion below then fails.
  for (int width = client.right; width > 60 && display().top == oneRow; --width)
    tabs->SetWindowPos(nullptr, 0, 0, width, client.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const LONG twoRows = display().top;
  ASSERT_GT(twoRows, oneRow);
  ASSERT_TRUE(sheet.SetActivePage(2));
  expectPageInDisplay();

  CPropertyPage* last = sheet.GetPage(5);
  sheet.RemovePage(last);
  // Five tabs fit in one row again, so the area grows upwards and the active page, which was not
  // touched itself, has to be moved with it.
  EXPECT_EQ(display().top, oneRow);
  expectPageInDisplay();
  sheet.AddPage(last);
  // The same tab wraps again when it comes back, and the page must move down without losing its
  // place as the active one.
  EXPECT_EQ(display().top, twoRows);
  expectPageInDisplay();
  EXPECT_EQ(sheet.GetActiveIndex(), 2);
}

} // namespace
