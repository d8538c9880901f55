// CDialog: nested modal loops and who they disable, a dialog ended while its
// handler waits in a loop of its own, WM_QUIT through every loop, commands
// handed to the owner and the application, and DDX/DDV with their failures.
#include "platform/afx/Dialog.h"

#include "platform/afx/AfxMessageBox.h"
#include "platform/afx/CmdUI.h"
#include "platform/base/Events.h"
#include "platform/base/Handles.h"
#include "platform/base/ResourceModule.h"
#include "platform/base/Threads.h"
#include "platform/base/Waits.h"
#include "tests/HangCeiling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr UINT kDialog = 9100;
constexpr int kName = 9101;
constexpr int kPort = 9102;
constexpr int kCheck = 9103;
constexpr int kServer = 9104;

const DialogItemTemplate kItems[] = {
    {"Edit", "", kName, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 10, 10, 80, 12},
    {"Edit", "", kPort, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 10, 26, 80, 12},
    {"Button", "Passive", kCheck, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 10, 42, 80, 12},
    {"ComboBox", "", kServer, WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN, 0, 10, 58, 80, 60},
    {"Button", "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 100, 10, 50, 14},
    {"Button", "Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 100, 28, 50, 14},
};
constexpr UINT kCentredDialog = 9130;
constexpr UINT kAbsoluteDialog = 9131;
constexpr UINT kBar = 9120;
const DialogItemTemplate kBarItems[] = {
    {"Edit", "", kName, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 4, 4, 60, 12},
};
const DialogTemplate kTemplates[] = {
    {kDialog, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE, 0, 0, 0, 160, 90, "Test", 8, 400, 0, 0,
     "MS Shell Dlg", kItems, std::size(kItems)},
    // A bar inside another window.
    {kBar, WS_CHILD | WS_VISIBLE, 0, 0, 70, 100, 20, "", 8, 400, 0, 0, "MS Shell Dlg", kBarItems, std::size(kBarItems)},
    // The same popup dialog centred on the screen by its template, and one
    // at screen coordinates of its own.
    {kCentredDialog, WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_CENTER, 0, 0, 0, 160, 90, "Centred", 8, 400, 0, 0,
     "MS Shell Dlg", kItems, std::size(kItems)},
    {kAbsoluteDialog, WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_ABSALIGN, 0, 30, 20, 160, 90, "Absolute", 8, 400, 0, 0,
     "MS Shell Dlg", kItems, std::size(kItems)},
};
const ResourceModule kModule = {nullptr, 0, nullptr, 0, kTemplates, std::size(kTemplates),
                                nullptr, 0, nullptr, 0, nullptr,    0};

class DialogTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { RegisterResourceModule(kModule); }
  void SetUp() override
  {
    previous = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
      boxes.push_back(request);
      return IDOK;
    });
  }
  void TearDown() override { SetMessageBoxHandler(previous); }

  MessageBoxHandler previous;
  std::vector<MessageBoxRequest> boxes;
};

class CExchangeDialog : public CDialog {
public:
  CExchangeDialog() : CDialog(kDialog) {}

  CString name = "ftp user";
  int port = 21;
  int passive = 1;
  CString server = "example.org";
  CEdit nameEdit;
  int exchanges = 0;

protected:
  void DoDataExchange(CDataExchange* dx) override
  {
    ++exchanges;
    DDX_Control(dx, kName, nameEdit);
    DDX_Text(dx, kName, name);
    DDX_Text(dx, kPort, port);
    DDV_MinMaxInt(dx, port, 0, 65535);
    DDX_Check(dx, kCheck, passive);
    DDX_Text(dx, kServer, server);
  }
};

// Runs `body` once the dialog is up, from a posted message, then ends it.
class CScriptedDialog : public CExchangeDialog {
public:
  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{CExchangeDialog::ClassMessageMap(),
                                {MessageEntry(WM_USER + 7, &CScriptedDialog::OnScript)}};
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  std::function<void(CScriptedDialog&)> body;

protected:
  BOOL OnInitDialog() override
  {
    CExchangeDialog::OnInitDialog();
    PostMessage(WM_USER + 7);
    return TRUE;
  }
  LRESULT OnScript(WPARAM, LPARAM)
  {
    body(*this);
    return 0;
  }
};

TEST_F(DialogTest, ExchangeRoundTrips)
{
  CScriptedDialog dialog;
  dialog.body = [](CScriptedDialog& d) {
    // The members reached the controls at initialisation.
    CString text;
    d.GetDlgItem(kName)->GetWindowText(text);
    EXPECT_EQ(text, "ftp user");
    d.GetDlgItem(kPort)->GetWindowText(text);
    EXPECT_EQ(text, "21");
    EXPECT_EQ(::IsDlgButtonChecked(d.m_hWnd, kCheck), 1u);
    d.GetDlgItem(kServer)->GetWindowText(text);
    EXPECT_EQ(text, "example.org");
    HWND edit = d.nameEdit.m_hWnd;
    EXPECT_EQ(edit, ::GetDlgItem(d.m_hWnd, kName));

    ::SetDlgItemText(d.m_hWnd, kName, "anonymous ü");
    ::SetDlgItemText(d.m_hWnd, kPort, "2121");
    ::CheckDlgButton(d.m_hWnd, kCheck, 0);
    ::SetDlgItemText(d.m_hWnd, kServer, "ftp.example.org");
    EXPECT_TRUE(d.UpdateData(TRUE));
    EXPECT_TRUE(d.UpdateData(TRUE));
    EXPECT_EQ(d.nameEdit.m_hWnd, edit) << "bound once";
    d.EndDialog(IDOK);
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.name, "anonymous ü");
  EXPECT_EQ(dialog.port, 2121);
  EXPECT_EQ(dialog.passive, 0);
  EXPECT_EQ(dialog.server, "ftp.example.org");
  EXPECT_EQ(dialog.exchanges, 3);
  EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST_F(DialogTest, FailedExchangesTellTheUserAndKeepTheMember)
{
  struct Case {
    const char* typed;
    bool passes;
    int value;
    const char* message;
  };
  const Case cases[] = {
      {"12a", false, 0, "Enter a whole number."},
      {"", false, 0, "Enter a whole number."},
      {" 7 ", true, 7, nullptr},
      {"-0", true, 0, nullptr},
      {"99999999999", false, 0, "Enter a whole number."},
      {"70000", false, 0, "Enter a whole number from 0 to 65535."},
      {"-1", false, 0, "Enter a whole number from 0 to 65535."},
      {"\xEF\xBC\x97", false, 0, "Enter a whole number."}, // a full-width 7
      {"\xFF\xFE", false, 0, "Enter a whole number."},
      {"+65535", true, 65535, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    boxes.clear();
    CScriptedDialog dialog;
    HWND window = nullptr;
    dialog.body = [&](CScriptedDialog& d) {
      window = d.m_hWnd;
      ::SetDlgItemText(d.m_hWnd, kName, "changed");
      ::SetDlgItemText(d.m_hWnd, kPort, c.typed);
      // OK: a failure keeps the dialog open.
      d.SendMessage(WM_COMMAND, IDOK, 0);
      if (!c.passes) {
        EXPECT_EQ(d.name, "changed") << "members before the failure keep their new values";
        EXPECT_EQ(d.port, 21);
        HWND port = ::GetDlgItem(d.m_hWnd, kPort);
        EXPECT_EQ(::GetFocus(), port);
        DWORD start = 0;
        DWORD end = 0;
        ::SendMessage(port, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, 0u);
        EXPECT_EQ(end, static_cast<DWORD>(std::string(c.typed).size()));
        EXPECT_FALSE(d.UpdateData(TRUE));
        d.EndDialog(IDCANCEL);
      }
    };
    INT_PTR result = dialog.DoModal();
    if (c.passes) {
      EXPECT_EQ(result, IDOK);
      EXPECT_EQ(dialog.port, c.value);
      EXPECT_TRUE(boxes.empty());
    } else {
      EXPECT_EQ(result, IDCANCEL);
      ASSERT_EQ(boxes.size(), 2u);
      EXPECT_EQ(boxes[0].text, c.message);
      EXPECT_EQ(boxes[0].owner, window) << "owned by the dialog";
    }
  }
}

// A dialog counting its ContinueModal calls.
class CCountingDialog : public CScriptedDialog {
public:
  BOOL ContinueModal() override
  {
    ++continues;
    return CScriptedDialog::ContinueModal();
  }
  int continues = 0;
};

TEST_F(DialogTest, NestedDialogsWithoutParentsDisableTheWindowTheUserIsIn)
{
  CWinApp app;
  CCountingDialog outer;
  std::vector<std::string> order;
  outer.body = [&](CScriptedDialog& self) {
    app.m_pMainWnd = &self;
    int before = outer.continues;
    CScriptedDialog middle;
    middle.body = [&](CScriptedDialog& mid) {
      EXPECT_FALSE(::IsWindowEnabled(self.m_hWnd));
      CScriptedDialog inner;
      inner.body = [&](CScriptedDialog& in) {
        // Owned by the middle dialog, the window the user was in.
        EXPECT_EQ(::GetParent(in.m_hWnd), mid.m_hWnd);
        EXPECT_FALSE(::IsWindowEnabled(mid.m_hWnd));
        EXPECT_FALSE(::IsWindowEnabled(self.m_hWnd));
        // A worker's message box is owned by the innermost dialog.
        std::thread worker([&] { AfxMessageBox("from the worker"); });
        worker.join();
        order.push_back("inner");
        in.EndDialog(3);
      };
      EXPECT_EQ(inner.DoModal(), 3);
      EXPECT_TRUE(::IsWindowEnabled(mid.m_hWnd));
      EXPECT_FALSE(::IsWindowEnabled(self.m_hWnd));
      order.push_back("middle");
      mid.EndDialog(2);
    };
    EXPECT_EQ(middle.DoModal(), 2);
    EXPECT_TRUE(::IsWindowEnabled(self.m_hWnd));
    EXPECT_EQ(outer.continues, before) << "not asked while the inner loops ran";
    order.push_back("outer");
    // Three more messages for the outer loop; the close ends it.
    self.PostMessage(WM_NULL);
    self.PostMessage(WM_NULL);
    self.PostMessage(WM_CLOSE);
  };
  EXPECT_EQ(outer.DoModal(), IDCANCEL);
  EXPECT_EQ(order, (std::vector<std::string>{"inner", "middle", "outer"}));
  EXPECT_EQ(outer.continues, 4) << "once for each message its own loop took";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].owner, nullptr);
  app.m_pMainWnd = nullptr;
}

TEST_F(DialogTest, QuitEndsEveryLoop)
{
  CScriptedDialog outer;
  INT_PTR innerResult = 0;
  outer.body = [&](CScriptedDialog& self) {
    CScriptedDialog inner;
    inner.m_pParentWnd = &self;
    inner.body = [](CScriptedDialog&) { ::PostQuitMessage(5); };
    innerResult = inner.DoModal();
  };
  EXPECT_EQ(outer.DoModal(), -1);
  EXPECT_EQ(innerResult, -1);
  MSG msg;
  EXPECT_EQ(::GetMessage(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.wParam, 5u);
}

TEST_F(DialogTest, EndedWhileItsHandlerWaitsInALoopOfItsOwn)
{
  CScriptedDialog dialog;
  bool existedAfterEsc = false;
  HWND window = nullptr;
  dialog.body = [&](CScriptedDialog& self) {
    window = self.m_hWnd;
    HANDLE done = ::CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE escTaken = ::CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // The work ends only once the loop has taken the Esc, however the threads
    // are scheduled.
    std::thread worker([&] {
      ::WaitForSingleObject(escTaken, INFINITE);
      ::SetEvent(done);
    });
    // Esc meanwhile: the dialog manager makes it IDCANCEL.
    ::PostMessage(::GetDlgItem(self.m_hWnd, kName), WM_KEYDOWN, VK_ESCAPE, 0);
    for (;;) {
      DWORD woke = ::MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT);
      if (woke == WAIT_OBJECT_0)
        break;
      MSG msg;
      while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!CWnd::WalkPreTranslateTree(&msg)) {
          ::TranslateMessage(&msg);
          ::DispatchMessage(&msg);
        }
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)
          ::SetEvent(escTaken);
      }
    }
    worker.join();
    ::CloseHandle(escTaken);
    ::CloseHandle(done);
    existedAfterEsc = ::IsWindow(window) && CWnd::FromHandlePermanent(window) == &self;
    self.PostMessage(WM_CLOSE);
  };
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_TRUE(existedAfterEsc);
  EXPECT_FALSE(::IsWindow(window));
  MSG msg;
  EXPECT_FALSE(::PeekMessage(&msg, window, 0, 0, PM_REMOVE)) << "the late close was dropped";
}

// The application object's help command takes what no window handles.
class CHelpApp : public CWinApp {
public:
  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{CWinApp::ClassMessageMap(), {CommandEntry(ID_HELP, &CHelpApp::OnHelp)}};
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }
  int helps = 0;

private:
  void OnHelp() { ++helps; }
};

TEST_F(DialogTest, UnhandledCommandsReachTheApplication)
{
  CHelpApp app;
  CScriptedDialog dialog;
  dialog.body = [&](CScriptedDialog& self) {
    app.m_pMainWnd = &self;
    self.SendMessage(WM_COMMAND, ID_HELP, 0);
    EXPECT_EQ(app.helps, 1);
    // So a control or item for it stays enabled where items without a
    // handler are disabled.
    CCmdUI ui;
    ui.m_pOther = self.GetDlgItem(kCheck);
    ui.m_nID = ID_HELP;
    ui.DoUpdate(&self, TRUE);
    EXPECT_TRUE(ui.m_pOther->IsWindowEnabled());
    ui.m_nID = 9999;
    ui.DoUpdate(&self, TRUE);
    EXPECT_FALSE(ui.m_pOther->IsWindowEnabled());
    // F1 that nothing took becomes the help command to the main window.
    ::PostMessage(::GetDlgItem(self.m_hWnd, kName), WM_KEYDOWN, VK_F1, 0);
    self.PostMessage(WM_CLOSE);
  };
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(app.helps, 2);
  app.m_pMainWnd = nullptr;
}

} // namespace

namespace {

// The upload pattern: a worker sends a registered message so that the
// dialog exchanges its data on its own thread, sends progress to a control
// bound with DDX_Control, changes the Cancel button's id and at last posts a
// close.
const UINT gRefresh = ::RegisterWindowMessage("DialogTest.Refresh");

// Waits for `event` while answering what other threads send and handling
// this thread's messages, as a handler waiting for a job does.
void WaitPumping(HANDLE event)
{
  for (;;) {
    if (::MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0)
      return;
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!CWnd::WalkPreTranslateTree(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
      }
    }
  }
}
constexpr int kClose = 9110;

class CUploadDialog : public CExchangeDialog {
public:
  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{CExchangeDialog::ClassMessageMap(),
                                {RegisteredMessageEntry(gRefresh, &CUploadDialog::OnRefresh),
                                 MessageEntry(WM_USER + 9, &CUploadDialog::OnStart)}};
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  // The worker's steps; `stopAfter` ends the dialog from the UI thread
  // after that many progress steps.
  int stopAfter = -1;
  std::vector<LRESULT> answers;
  int refreshes = 0;
  INT_PTR nestedResult = 0;
  HANDLE finishedEvent = nullptr;
  std::thread worker;

protected:
  BOOL OnInitDialog() override
  {
    CExchangeDialog::OnInitDialog();
    PostMessage(WM_USER + 9);
    return TRUE;
  }
  LRESULT OnRefresh(WPARAM, LPARAM)
  {
    ++refreshes;
    return UpdateData(FALSE) ? 1 : 0;
  }
  LRESULT OnStart(WPARAM, LPARAM)
  {
    HWND dialog = m_hWnd;
    HWND progress = nameEdit.m_hWnd;
    HWND cancel = ::GetDlgItem(m_hWnd, IDCANCEL);
    int steps = stopAfter;
    HANDLE stepped = ::CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE finished = ::CreateEvent(nullptr, TRUE, FALSE, nullptr);
    worker = std::thread([this, dialog, progress, cancel, steps, stepped, finished] {
      std::vector<LRESULT> got;
      got.push_back(::SendMessage(dialog, gRefresh, 0, 0));
      for (int i = 0; i < 4; ++i) {
        got.push_back(::SendMessage(progress, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("step")));
        if (i == steps) {
          ::SetEvent(stepped);
          // The rest goes to a dialog that has gone; the bound only keeps a
          // dialog that never goes from hanging the run.
          const auto until = std::chrono::steady_clock::now() + test_support::kHangCeiling;
          while (::IsWindow(dialog) && std::chrono::steady_clock::now() < until)
            ::Sleep(1);
        }
      }
      ::SetWindowLongPtr(cancel, GWLP_ID, kClose);
      got.push_back(::SendMessage(dialog, gRefresh, 0, 0));
      ::PostMessage(dialog, WM_CLOSE, 0, 0);
      answers = got;
      ::SetEvent(finished);
    });
    if (steps >= 0) {
      // Halfway: the user presses Esc and the dialog goes before the
      // worker has finished.
      WaitPumping(stepped);
      EndDialog(IDCANCEL);
    } else {
      // The sends are answered while this thread sits in a nested dialog
      // that waits for the worker.
      CScriptedDialog nested;
      nested.m_pParentWnd = this;
      nested.body = [finished](CScriptedDialog& self) {
        WaitPumping(finished);
        self.EndDialog(IDOK);
      };
      nestedResult = nested.DoModal();
    }
    ::CloseHandle(stepped);
    finishedEvent = finished;
    return 0;
  }
};

TEST_F(DialogTest, AWorkerTalksToTheDialogWhileItRuns)
{
  CUploadDialog dialog;
  EXPECT_EQ(dialog.DoModal(), IDCANCEL); // the posted close
  dialog.worker.join();
  EXPECT_EQ(dialog.answers, (std::vector<LRESULT>{1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(dialog.refreshes, 2);
  EXPECT_EQ(dialog.nestedResult, IDOK);
  ::CloseHandle(dialog.finishedEvent);
}

TEST_F(DialogTest, AWorkerOutlivesTheDialog)
{
  CUploadDialog dialog;
  dialog.stopAfter = 1;
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  dialog.worker.join();
  // Sends after the window went answer 0; the worker finished all the same.
  ASSERT_EQ(dialog.answers.size(), 6u);
  EXPECT_EQ(dialog.answers.back(), 0);
  ::CloseHandle(dialog.finishedEvent);
}

} // namespace

namespace {

// A drop-down combo box that keeps Enter in its edit part to itself.
class CEnterCombo : public CComboBox {
public:
  BOOL PreTranslateMessage(MSG* msg) override
  {
    if (msg->message != WM_KEYDOWN)
      return FALSE;
    order->push_back(msg->wParam == VK_RETURN ? "combo took Enter" : "combo");
    return msg->wParam == VK_RETURN;
  }
  std::vector<std::string>* order = nullptr;
};

class CComboDialog : public CScriptedDialog {
public:
  BOOL PreTranslateMessage(MSG* msg) override
  {
    if (msg->message == WM_KEYDOWN)
      order.push_back("dialog");
    return CScriptedDialog::PreTranslateMessage(msg);
  }
  void DoDataExchange(CDataExchange* dx) override
  {
    CScriptedDialog::DoDataExchange(dx);
    DDX_Control(dx, kServer, combo);
  }
  void OnOK() override
  {
    order.push_back("OK");
    CScriptedDialog::OnOK();
  }
  CEnterCombo combo;
  std::vector<std::string> order;
};

TEST_F(DialogTest, TheComboBoxSeesItsEditsKeysBeforeTheDialog)
{
  CComboDialog dialog;
  dialog.combo.order = &dialog.order;
  dialog.body = [](CScriptedDialog& self) {
    HWND field = ::GetWindow(::GetDlgItem(self.m_hWnd, kServer), GW_CHILD);
    ASSERT_NE(field, nullptr);
    ::PostMessage(field, WM_KEYDOWN, VK_RETURN, 0);
    ::PostMessage(field, WM_KEYDOWN, VK_ESCAPE, 0);
  };
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(dialog.order, (std::vector<std::string>{"combo took Enter", "combo", "dialog"}));
}

} // namespace

namespace {

class CKeyBar : public CDialog {
public:
  BOOL PreTranslateMessage(MSG* msg) override
  {
    if (msg->message == WM_KEYDOWN)
      keys.push_back(static_cast<int>(msg->wParam));
    return CDialog::PreTranslateMessage(msg);
  }
  std::vector<int> keys;
};

TEST_F(DialogTest, AModelessChildBarTakesItsKeysInItsOwnersLoop)
{
  CScriptedDialog owner;
  CKeyBar bar;
  HWND barWindow = nullptr;
  owner.body = [&](CScriptedDialog& self) {
    ASSERT_TRUE(bar.Create(kBar, &self));
    barWindow = bar.m_hWnd;
    EXPECT_TRUE(bar.GetStyle() & WS_CHILD);
    EXPECT_EQ(::GetParent(bar.m_hWnd), self.m_hWnd);
    ::PostMessage(::GetDlgItem(bar.m_hWnd, kName), WM_KEYDOWN, 'A', 0);
    self.PostMessage(WM_CLOSE);
  };
  EXPECT_EQ(owner.DoModal(), IDCANCEL);
  EXPECT_EQ(bar.keys, std::vector<int>{'A'});
  // The owner's destruction took the bar's window with it.
  EXPECT_FALSE(::IsWindow(barWindow));
  EXPECT_EQ(bar.m_hWnd, nullptr);
}

} // namespace

namespace {

// Notes where it was once up and ends; moves itself in its initialisation
// when asked to.
class CPlacedDialog : public CDialog {
public:
  CPlacedDialog(UINT id, CWnd* owner, std::optional<POINT> moveTo = std::nullopt) : CDialog(id, owner), moveTo_(moveTo)
  {
  }
  RECT shown{};

protected:
  BOOL OnInitDialog() override
  {
    CDialog::OnInitDialog();
    if (moveTo_)
      ::SetWindowPos(m_hWnd, nullptr, moveTo_->x, moveTo_->y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    PostMessage(WM_USER + 8);
    return TRUE;
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    if (message != WM_USER + 8)
      return CDialog::WindowProc(message, wParam, lParam);
    ::GetWindowRect(m_hWnd, &shown);
    EndDialog(IDOK);
    return 0;
  }

private:
  std::optional<POINT> moveTo_;
};

POINT Middle(const RECT& r)
{
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

} // namespace

// A popup dialog opens centred over its owner (the work area without a
// visible one), inside the work area, unless it placed itself while it was
// initialised or its template says where it goes; a child stays where its
// parent's layout has it.
TEST_F(DialogTest, PlacedOverItsOwnerAfterItsInitialisation)
{
  CWinApp app;
  RECT work{};
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  const char* ownerClass = AfxRegisterWndClass(0);
  auto makeOwner = [&](CWnd& owner, const RECT& r, bool visible) {
    return owner.CreateEx(0, ownerClass, "Owner", WS_POPUP | WS_CAPTION | (visible ? WS_VISIBLE : 0u), r.left, r.top,
                          r.right - r.left, r.bottom - r.top, nullptr, nullptr);
  };
  enum class Expect { OverOwner, OverWorkArea, AtMove };
  struct Case {
    const char* name;
    UINT dialog;
    RECT owner;
    bool ownerVisible;
    std::optional<POINT> moveTo;
    Expect expect;
  } cases[] = {
      {"plain template over a small owner", kDialog, {500, 300, 800, 520}, true, std::nullopt, Expect::OverOwner},
      {"owner far to the left: kept on the work area",
       kDialog,
       {-900, 40, -700, 200},
       true,
       std::nullopt,
       Expect::OverOwner},
      {"hidden owner: over the work area", kDialog, {500, 300, 800, 520}, false, std::nullopt, Expect::OverWorkArea},
      {"moves itself while initialised", kDialog, {500, 300, 800, 520}, true, POINT{17, 23}, Expect::AtMove},
      {"moves itself onto the place it had", kDialog, {500, 300, 800, 520}, true, POINT{0, 0}, Expect::AtMove},
      {"template centred on the screen", kCentredDialog, {20, 30, 320, 250}, true, std::nullopt, Expect::OverWorkArea},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    CWnd owner;
    ASSERT_TRUE(makeOwner(owner, c.owner, c.ownerVisible));
    RECT over{};
    ::GetWindowRect(owner.m_hWnd, &over);
    if (c.moveTo && c.moveTo->x == 0 && c.moveTo->y == 0) {
      // Where the template alone puts it: the owner's client corner.
      POINT corner{0, 0};
      ::ClientToScreen(owner.m_hWnd, &corner);
      c.moveTo = corner;
    }
    CPlacedDialog dialog(c.dialog, &owner, c.moveTo);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    const RECT& shown = dialog.shown;
    ASSERT_GT(shown.right, shown.left);
    const int width = shown.right - shown.left;
    const int height = shown.bottom - shown.top;
    if (c.expect == Expect::AtMove) {
      EXPECT_EQ(shown.left, c.moveTo->x);
      EXPECT_EQ(shown.top, c.moveTo->y);
    } else {
      const RECT& middleOf = c.expect == Expect::OverOwner ? over : work;
      const int left = std::clamp<int>(Middle(middleOf).x - width / 2, work.left, work.right - width);
      const int top = std::clamp<int>(Middle(middleOf).y - height / 2, work.top, work.bottom - height);
      EXPECT_NEAR(shown.left, left, 1);
      EXPECT_NEAR(shown.top, top, 1);
    }
    owner.DestroyWindow();
  }

  // Screen coordinates of its own: the same place whichever the owner.
  POINT places[2]{};
  const RECT owners[2] = {{100, 100, 400, 300}, {600, 400, 900, 700}};
  for (int i = 0; i < 2; ++i) {
    CWnd owner;
    ASSERT_TRUE(makeOwner(owner, owners[i], true));
    CPlacedDialog dialog(kAbsoluteDialog, &owner);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    places[i] = {dialog.shown.left, dialog.shown.top};
    owner.DestroyWindow();
  }
  EXPECT_EQ(places[0].x, places[1].x);
  EXPECT_EQ(places[0].y, places[1].y);
  EXPECT_GT(places[0].x, 0);

  // A modeless child dialog sits at its template's place in its parent.
  CWnd parent;
  ASSERT_TRUE(makeOwner(parent, RECT{200, 200, 700, 600}, true));
  CDialog bar;
  ASSERT_TRUE(bar.Create(kBar, &parent));
  RECT barRect{};
  ::GetWindowRect(bar.m_hWnd, &barRect);
  ::MapWindowPoints(nullptr, parent.m_hWnd, reinterpret_cast<POINT*>(&barRect), 2);
  EXPECT_EQ(barRect.left, 0);
  EXPECT_GT(barRect.top, 0);
  bar.DestroyWindow();
  parent.DestroyWindow();
}
