// The hover help on the test clock: a stand-in main window with controls,
// help texts from HTML and string fixtures, injected mouse moves, and the
// messages pumped between clock steps.
#include "../../platform/afx/LoopScript.h"
#include "../../platform/win/WinTestSupport.h"
#include "TooltipSupport.h"

#include "platform/afx/Dialog.h"
#include "platform/afx/WinApp.h"
#include "platform/base/Clock.h"
#include "platform/base/ResourceTable.h"
#include "platform/base/Resources.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "ui/toolkit/HoverHelp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using win_test::PumpAll;

// Fixture ids of our own, beside the program's help texts.
constexpr int kHtmlControl = 7001;
constexpr int kOtherHtmlControl = 7004;
constexpr int kStringControl = 7002;
constexpr int kBareControl = 7003;

constexpr char kHtmlText[] = "<center><h4>Fixture</h4></center><br><hr color=#808080><br>Help of 7001.";
constexpr char kOtherHtmlText[] = "<b>Help of 7004.</b>";
const ResourceString kStrings[] = {
    {kStringControl, "<i>From the string table.</i>"},
    // An HTML text wins over a string of the same id.
    {kHtmlControl, "not shown"},
};

HWND MakeControl(HWND parent, int id, int x, int y, int cx, int cy, const char* text = "")
{
  return CreateWindowEx(0, "BUTTON", text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, x, y, cx, cy, parent,
                        reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
}

POINT CentreOf(HWND window)
{
  RECT r{};
  GetWindowRect(window, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class HoverHelp : public ::testing::Test {
protected:
  void SetUp() override
  {
    UseTestClock(true);
    win::InjectMouseMove({1023, 767});
    AdvanceTestClock(10000);
    PumpAll();
    RegisterResource(kHtmlResourceType, kHtmlControl, kHtmlText, sizeof(kHtmlText) - 1);
    RegisterResource(kHtmlResourceType, kOtherHtmlControl, kOtherHtmlText, sizeof(kOtherHtmlText) - 1);
    SetResourceStringTable(kStrings, std::size(kStrings));

    LPCSTR windowClass = AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(std::intptr_t{COLOR_BTNFACE + 1}));
    ASSERT_TRUE(main.CreateEx(0, windowClass, "Main", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr));
    app.m_pMainWnd = &main;
    // Laid out so that the tip of the first control covers none of the
    // others.
    html = MakeControl(main.m_hWnd, kHtmlControl, 20, 20, 120, 40);
    otherHtml = MakeControl(main.m_hWnd, kOtherHtmlControl, 260, 20, 120, 40);
    strings = MakeControl(main.m_hWnd, kStringControl, 260, 140, 120, 40);
    bare = MakeControl(main.m_hWnd, kBareControl, 20, 200, 120, 40);
    noId = MakeControl(main.m_hWnd, 0, 160, 200, 80, 40);
    hook = CHoverHelp::Install();
    ASSERT_NE(hook, nullptr);
    ASSERT_NE(help.m_hWnd, nullptr);
    PumpAll();
  }

  void TearDown() override
  {
    UnhookWindowsHookEx(hook);
    help.SetTipFilter({});
    help.Reset(false);
    main.DestroyWindow();
    if (other)
      DestroyWindow(other);
    PumpAll();
    app.m_pMainWnd = nullptr;
    UnregisterResource(kHtmlResourceType, kHtmlControl);
    UnregisterResource(kHtmlResourceType, kOtherHtmlControl);
    SetResourceStringTable(nullptr, 0);
    UseTestClock(false);
  }

  void MoveTo(POINT point)
  {
    win::InjectMouseMove(point);
    PumpAll();
  }
  void Wait(DWORD milliseconds)
  {
    AdvanceTestClock(milliseconds);
    PumpAll();
  }
  bool Shown() const { return help.m_hWnd && IsWindowVisible(help.m_hWnd); }
  // Whether the hover help has a timer running: a long wait makes it due.
  bool TimerRuns()
  {
    AdvanceTestClock(60000);
    MSG msg;
    const bool due = PeekMessage(&msg, help.m_hWnd, WM_TIMER, WM_TIMER, PM_NOREMOVE | PM_NOYIELD);
    return due;
  }
  // Rests on `control` until its tip shows.
  void ShowTipOf(HWND control)
  {
    MoveTo(CentreOf(control));
    Wait(CHoverHelp::kShowDelay);
    ASSERT_TRUE(Shown());
  }

  tooltip_test::SmallScreen screen;
  CWinApp app;
  CWnd main;
  CHoverHelp& help = CHoverHelp::Instance();
  HWND html = nullptr;
  HWND otherHtml = nullptr;
  HWND strings = nullptr;
  HWND bare = nullptr;
  HWND noId = nullptr;
  HWND other = nullptr;
  HHOOK hook = nullptr;
};

TEST(HoverHelpText, ComesFromTheHtmlResourceElseTheStringTable)
{
  const char withZero[] = "before\0after";
  RegisterResource(kHtmlResourceType, kHtmlControl, withZero, sizeof(withZero) - 1);
  SetResourceStringTable(kStrings, std::size(kStrings));
  CString text = "untouched";
  EXPECT_TRUE(CHoverHelp::LoadHelpText(kHtmlControl, text, true));
  EXPECT_EQ(text, "untouched") << "checking reads no HTML text";
  EXPECT_TRUE(CHoverHelp::LoadHelpText(kHtmlControl, text, false));
  EXPECT_EQ(text, "before") << "cut at the first zero byte";
  // Only the low 16 bits of the id count.
  EXPECT_TRUE(CHoverHelp::LoadHelpText(kHtmlControl + 0x10000, text, false));
  EXPECT_EQ(text, "before");

  EXPECT_TRUE(CHoverHelp::LoadHelpText(kStringControl, text, false));
  EXPECT_EQ(text, "<i>From the string table.</i>");
  EXPECT_FALSE(CHoverHelp::LoadHelpText(kBareControl, text, false));
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_FALSE(CHoverHelp::LoadHelpText(0, text, true));

  // A resource that cannot be loaded is still found, the text unchanged; one
  // that cannot be locked is not.
  text = "kept";
  testing_hooks::FailNextResourceLoad();
  EXPECT_TRUE(CHoverHelp::LoadHelpText(kHtmlControl, text, false));
  EXPECT_EQ(text, "kept");
  testing_hooks::FailNextResourceLock();
  EXPECT_FALSE(CHoverHelp::LoadHelpText(kHtmlControl, text, false));
  EXPECT_EQ(text, "kept");

  UnregisterResource(kHtmlResourceType, kHtmlControl);
  SetResourceStringTable(nullptr, 0);
}

TEST_F(HoverHelp, ShowsAtTheCursorAfterARestAndStaysWhileTheMouseMovesWithin)
{
  const POINT at = CentreOf(html);
  MoveTo(at);
  EXPECT_EQ(help.GetCurrentId(), kHtmlControl);
  Wait(799);
  EXPECT_FALSE(Shown());
  Wait(1);
  ASSERT_TRUE(Shown());
  EXPECT_EQ(help.GetText(), kHtmlText);
  EXPECT_EQ(help.GetShownId(), kHtmlControl);
  RECT placed{};
  help.GetWindowRect(&placed);
  EXPECT_EQ(placed.left, at.x + 8);
  EXPECT_EQ(placed.top, at.y + 8);

  MoveTo(POINT{at.x - 30, at.y - 5});
  Wait(CHoverHelp::kTickInterval);
  EXPECT_TRUE(Shown());
  RECT after{};
  help.GetWindowRect(&after);
  EXPECT_TRUE(EqualRect(&after, &placed)) << "the tip does not follow the mouse within a control";
}

TEST_F(HoverHelp, GoesAfterSeventySecondsAndStaysAwayUntilAnotherWindow)
{
  ShowTipOf(html);
  for (int tick = 1; tick < 100; ++tick) {
    Wait(CHoverHelp::kTickInterval);
    ASSERT_TRUE(Shown()) << "tick " << tick;
  }
  Wait(CHoverHelp::kTickInterval);
  EXPECT_FALSE(Shown()) << "after 100 ticks of 700 ms";
  EXPECT_EQ(help.GetCurrentId(), kHtmlControl);
  EXPECT_FALSE(TimerRuns());

  // Still on the control: it stays away.
  MoveTo(POINT{CentreOf(html).x + 10, CentreOf(html).y});
  Wait(CHoverHelp::kShowDelay);
  EXPECT_FALSE(Shown());

  // After a visit to another window it comes back.
  MoveTo(CentreOf(noId));
  MoveTo(CentreOf(html));
  Wait(CHoverHelp::kShowDelay);
  EXPECT_TRUE(Shown());
}

TEST_F(HoverHelp, AnotherControlWithHelpHidesTheTipAndShowsItsOwnLater)
{
  ShowTipOf(html);
  MoveTo(CentreOf(otherHtml));
  EXPECT_FALSE(Shown()) << "hidden at once";
  EXPECT_EQ(help.GetCurrentId(), kOtherHtmlControl);
  Wait(799);
  EXPECT_FALSE(Shown());
  Wait(1);
  ASSERT_TRUE(Shown());
  EXPECT_EQ(help.GetText(), kOtherHtmlText);
}

TEST_F(HoverHelp, WindowsWithoutHelpHideTheTipAtOnceAndStartNoTimer)
{
  const char* names[] = {"a control without a text", "a control with id 0", "the main window", "the tip itself"};
  for (int i = 0; i < 4; ++i) {
    ShowTipOf(html);
    POINT target{};
    if (i == 0)
      target = CentreOf(bare);
    else if (i == 1)
      target = CentreOf(noId);
    else if (i == 2)
      target = POINT{490, 390};
    else
      target = CentreOf(help.m_hWnd);
    MoveTo(target);
    EXPECT_FALSE(Shown()) << names[i];
    EXPECT_EQ(help.GetCurrentId(), -1) << names[i];
    EXPECT_FALSE(TimerRuns()) << names[i];
    PumpAll();
  }
}

TEST_F(HoverHelp, LeavingTheProgramHidesTheTipAtTheNextTick)
{
  ShowTipOf(html);
  // No window of ours is there: the hook sees nothing, the tick decides.
  MoveTo(POINT{900, 700});
  EXPECT_TRUE(Shown());
  Wait(CHoverHelp::kTickInterval);
  EXPECT_FALSE(Shown());
  // The ids stay, so back on the same control the tip waits for a visit to
  // another window first.
  EXPECT_EQ(help.GetCurrentId(), kHtmlControl);
  MoveTo(CentreOf(html));
  Wait(CHoverHelp::kShowDelay);
  EXPECT_FALSE(Shown());
}

TEST_F(HoverHelp, AStringTableEntryShowsAndAControlWithNeitherShowsNothing)
{
  ShowTipOf(strings);
  EXPECT_EQ(help.GetText(), "<i>From the string table.</i>");

  MoveTo(CentreOf(bare));
  Wait(CHoverHelp::kShowDelay);
  EXPECT_FALSE(Shown());
  EXPECT_EQ(help.GetCurrentId(), -1);
}

TEST_F(HoverHelp, ControlsOfOtherWindowsOfTheThreadShowTheirTexts)
{
  LPCSTR windowClass = AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(std::intptr_t{COLOR_BTNFACE + 1}));
  other = CreateWindowEx(0, windowClass, "Other", WS_POPUP | WS_VISIBLE, 600, 100, 300, 200, nullptr, nullptr, nullptr,
                         nullptr);
  ASSERT_NE(other, nullptr);
  HWND control = MakeControl(other, kOtherHtmlControl, 20, 20, 120, 40);
  ShowTipOf(control);
  EXPECT_EQ(help.GetText(), kOtherHtmlText);
}

TEST_F(HoverHelp, ATipPulledBackOverTheRestingCursorSurvivesTheTicks)
{
  LPCSTR windowClass = AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(std::intptr_t{COLOR_BTNFACE + 1}));
  other = CreateWindowEx(0, windowClass, "Corner", WS_POPUP | WS_VISIBLE, 824, 568, 200, 200, nullptr, nullptr, nullptr,
                         nullptr);
  ASSERT_NE(other, nullptr);
  MakeControl(other, kHtmlControl, 0, 0, 200, 200);
  const POINT corner{1020, 765};
  MoveTo(corner);
  Wait(CHoverHelp::kShowDelay);
  ASSERT_TRUE(Shown());
  RECT placed{};
  help.GetWindowRect(&placed);
  EXPECT_EQ(placed.right, 1024);
  EXPECT_EQ(placed.bottom, 768);
  ASSERT_TRUE(PtInRect(&placed, corner));
  EXPECT_EQ(WindowFromPoint(corner), help.m_hWnd);
  for (int tick = 0; tick < 5; ++tick) {
    Wait(CHoverHelp::kTickInterval);
    EXPECT_TRUE(Shown()) << "tick " << tick;
  }
}

TEST_F(HoverHelp, AFilterDecidesPerControlAndSeesWhereTheTextComesFrom)
{
  LPCSTR windowClass = AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(std::intptr_t{COLOR_BTNFACE + 1}));
  other = CreateWindowEx(0, windowClass, "Other", WS_POPUP | WS_VISIBLE, 600, 100, 300, 200, nullptr, nullptr, nullptr,
                         nullptr);
  ASSERT_NE(other, nullptr);
  HWND foreign = MakeControl(other, kOtherHtmlControl, 20, 20, 120, 40);

  struct Asked {
    HWND control;
    int id;
    bool html;
  };
  std::vector<Asked> asked;
  HWND mainWindow = main.m_hWnd;
  // HTML texts over the main window's controls only.
  help.SetTipFilter([&](HWND control, int id, bool htmlText) {
    asked.push_back({control, id, htmlText});
    HWND top = control;
    while (top && (GetWindowLong(top, GWL_STYLE) & WS_CHILD) && GetParent(top))
      top = GetParent(top);
    return htmlText && top == mainWindow;
  });

  struct Case {
    const char* name;
    HWND control;
    int id;
    bool html;
    bool shown;
  };
  const Case cases[] = {
      {"an HTML text in the main window", html, kHtmlControl, true, true},
      {"a string text in the main window", strings, kStringControl, false, false},
      {"an HTML text in another window", foreign, kOtherHtmlControl, true, false},
      {"another HTML text in the main window", otherHtml, kOtherHtmlControl, true, true},
  };
  for (const Case& c : cases) {
    MoveTo(CentreOf(noId));
    asked.clear();
    MoveTo(CentreOf(c.control));
    Wait(CHoverHelp::kShowDelay);
    EXPECT_EQ(Shown(), c.shown) << c.name;
    ASSERT_FALSE(asked.empty()) << c.name;
    for (const Asked& a : asked) {
      EXPECT_EQ(a.control, c.control) << c.name;
      EXPECT_EQ(a.id, c.id) << c.name;
      EXPECT_EQ(a.html, c.html) << c.name;
    }
    if (!c.shown) {
      EXPECT_EQ(help.GetCurrentId(), -1) << c.name << ": a refused control counts as one without help";
      EXPECT_FALSE(TimerRuns()) << c.name;
      PumpAll();
    }
  }

  // A control without any text never reaches the filter.
  MoveTo(CentreOf(noId));
  asked.clear();
  MoveTo(CentreOf(bare));
  Wait(CHoverHelp::kShowDelay);
  EXPECT_TRUE(asked.empty());

  // Taking the filter away gives every control its tip again.
  help.SetTipFilter({});
  ShowTipOf(strings);
  EXPECT_EQ(help.GetText(), "<i>From the string table.</i>");
  MoveTo(CentreOf(noId));
  ShowTipOf(foreign);
  EXPECT_EQ(help.GetText(), kOtherHtmlText);
}

TEST_F(HoverHelp, AFilterTurningAgainstAShownTipHidesItAtTheNextTick)
{
  ShowTipOf(html);
  bool allow = false;
  help.SetTipFilter([&](HWND, int, bool) { return allow; });
  Wait(CHoverHelp::kTickInterval);
  EXPECT_FALSE(Shown());
  // Allowed again, it waits for a visit to another window, as after leaving
  // the program.
  allow = true;
  MoveTo(CentreOf(html));
  Wait(CHoverHelp::kShowDelay);
  EXPECT_FALSE(Shown());
  MoveTo(CentreOf(noId));
  ShowTipOf(html);
}

// A tip says what the resting pointer is over: once the user acts, or a
// window of the program appears or comes to the front, the tip goes at once,
// shown or pending, and stays away while the pointer rests. What happens
// inside a window, and other tips, leave it alone.
TEST_F(HoverHelp, ActingOrAnotherWindowAppearingEndsTheTipUntilThePointerMovesOn)
{
  LPCSTR windowClass = AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(std::intptr_t{COLOR_BTNFACE + 1}));
  // Away from the pointer and the tip: only that it appears counts.
  const auto popup = [&](DWORD style) {
    return CreateWindowEx(0, windowClass, "Popup", WS_POPUP | style, 600, 500, 100, 80, nullptr, nullptr, nullptr,
                          nullptr);
  };
  CHtmlTooltipWnd otherTip;
  ASSERT_TRUE(otherTip.Create(&main));
  struct Case {
    const char* name;
    std::function<void()> act;
    bool ends;
  } cases[] = {
      {"a key pressed",
       [&] {
         win::InjectKey('A', true, "a");
         win::InjectKey('A', false);
       },
       true},
      {"the control pressed",
       [&] {
         win::InjectMouseButton(win::MouseButton::Left, true);
         win::InjectMouseButton(win::MouseButton::Left, false);
       },
       true},
      {"a popup shown without the activation",
       [&] {
         other = popup(0);
         ShowWindow(other, SW_SHOWNOACTIVATE);
       },
       true},
      {"a window shown by its place",
       [&] {
         other = popup(0);
         SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
       },
       true},
      {"a shown window activated",
       [&] {
         other = popup(WS_VISIBLE);
         SetActiveWindow(main.m_hWnd);
         PumpAll();
         SetActiveWindow(other);
       },
       true},
      {"a child shown inside the main window",
       [&] { ShowWindow(MakeControl(main.m_hWnd, 0, 20, 250, 60, 20), SW_SHOW); }, false},
      {"another tip shown",
       [&] {
         otherTip.SetTextAt(600, 500, "other");
         otherTip.Show();
       },
       false},
  };
  for (const Case& c : cases) {
    for (const bool shown : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (shown ? ", tip shown" : ", tip pending"));
      MoveTo(CentreOf(bare));
      if (shown) {
        ShowTipOf(html);
      } else {
        MoveTo(CentreOf(html));
        Wait(CHoverHelp::kShowDelay / 2);
      }
      // What the tests' own windows did last must not count.
      c.act();
      PumpAll();
      EXPECT_EQ(Shown(), shown && !c.ends);
      Wait(CHoverHelp::kShowDelay);
      Wait(CHoverHelp::kTickInterval);
      EXPECT_EQ(Shown(), !c.ends);
      otherTip.Hide();
      if (other) {
        DestroyWindow(other);
        other = nullptr;
      }
      PumpAll();
    }
  }
  otherTip.DestroyWindow();
  // Once the pointer is over another control, tips come as before.
  ShowTipOf(otherHtml);
}

// The edit field of a combo box is part of the box: the box's id decides
// its tip, not the field's own id, which is some other control's id too.
TEST_F(HoverHelp, AComboBoxFieldShowsTheTipOfItsBox)
{
  constexpr int kFieldId = 1001;
  constexpr char kFieldIdText[] = "<b>Help of another control.</b>";
  RegisterResource(kHtmlResourceType, kFieldId, kFieldIdText, sizeof(kFieldIdText) - 1);
  struct Case {
    int boxId;
    const char* tip;
  } cases[] = {{kBareControl, nullptr}, {kOtherHtmlControl, kOtherHtmlText}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.boxId);
    HWND box = CreateWindowEx(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 160, 100, 90, 200, main.m_hWnd,
                              reinterpret_cast<HMENU>(static_cast<std::intptr_t>(c.boxId)), nullptr, nullptr);
    HWND field = GetWindow(box, GW_CHILD);
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(GetDlgCtrlID(field), kFieldId);
    MoveTo(CentreOf(bare));
    MoveTo(CentreOf(field));
    Wait(CHoverHelp::kShowDelay);
    EXPECT_EQ(Shown(), c.tip != nullptr);
    if (c.tip) {
      EXPECT_EQ(help.GetText(), c.tip);
    }
    DestroyWindow(box);
    PumpAll();
  }
  UnregisterResource(kHtmlResourceType, kFieldId);
}

TEST_F(HoverHelp, AfterTheOwnerIsDestroyedMovesAndTicksDoNothing)
{
  LPCSTR windowClass = AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(std::intptr_t{COLOR_BTNFACE + 1}));
  other = CreateWindowEx(0, windowClass, "Other", WS_POPUP | WS_VISIBLE, 600, 100, 300, 200, nullptr, nullptr, nullptr,
                         nullptr);
  HWND control = MakeControl(other, kOtherHtmlControl, 20, 20, 120, 40);
  ShowTipOf(html);
  main.DestroyWindow();
  PumpAll();
  EXPECT_EQ(help.m_hWnd, nullptr) << "the tip goes with its owner";
  MoveTo(CentreOf(control));
  Wait(CHoverHelp::kShowDelay);
  Wait(CHoverHelp::kTickInterval);
  EXPECT_EQ(help.m_hWnd, nullptr);
  EXPECT_EQ(help.GetCurrentId(), kHtmlControl) << "nothing changed";
}

} // namespace

namespace {

// What a click on a button of the opener window does.
std::function<void()> gOnClick;

LRESULT OpenerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && gOnClick) {
    gOnClick();
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

} // namespace

// A click on a control with help opens a dialog over the resting pointer:
// the tip goes as soon as the dialog shows, though the mouse never moved.
TEST_F(HoverHelp, ADialogOpenedUnderTheRestingPointerHidesTheTip)
{
  WNDCLASS wc{};
  wc.lpfnWndProc = OpenerProc;
  wc.lpszClassName = "HoverHelpOpener";
  RegisterClass(&wc);
  other = CreateWindowEx(0, "HoverHelpOpener", "Opener", WS_POPUP | WS_VISIBLE, 500, 400, 200, 100, nullptr, nullptr,
                         nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  HWND button = MakeControl(other, kHtmlControl, 0, 0, 200, 100, "Open");
  ShowTipOf(button);
  const POINT rest = CentreOf(button);

  // Larger than the opener, so that centred over it the dialog covers the
  // pointer.
  const DialogTemplate opened{
      0, WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 0, 200, 150, "Opened", 8, 400, 0, 0, "MS Shell Dlg", nullptr, 0};
  bool shownOverTip = true;
  bool dialogUnderPointer = false;
  int pendingId = 0;
  CDialog dialog;
  dialog.m_lpDialogTemplate = &opened;
  dialog.m_pParentWnd = CWnd::FromHandle(other);
  gOnClick = [&] {
    loop_script::LoopScript script({[&] {
      if (!dialog.m_hWnd || !IsWindowVisible(dialog.m_hWnd))
        return false;
      shownOverTip = Shown();
      dialogUnderPointer = WindowFromPoint(rest) == dialog.m_hWnd;
      pendingId = help.GetCurrentId();
      loop_script::Key(VK_ESCAPE);
      return true;
    }});
    dialog.DoModal();
    EXPECT_TRUE(script.Finished());
  };
  win::InjectMouseButton(win::MouseButton::Left, true);
  win::InjectMouseButton(win::MouseButton::Left, false);
  PumpAll();
  gOnClick = nullptr;
  ASSERT_TRUE(dialogUnderPointer);
  EXPECT_FALSE(shownOverTip);
  EXPECT_EQ(pendingId, -1);
}
