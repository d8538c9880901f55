// CWnd: hidden and child windows, dispatch through chained message maps,
// default handling, self-deleting windows and timers.
#include "platform/afx/Wnd.h"

#include "platform/base/Clock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr UINT kAdd = WM_USER + 1;
constexpr UINT kBaseOnly = WM_USER + 2;
constexpr UINT kBoth = WM_USER + 3;
// The number is handed out at run time, so it cannot be a constexpr, and its map entry is a
// RegisteredMessageEntry.
const UINT gPing = RegisterWindowMessage("WndTest-Ping");

// Empties the thread's queue without waiting for more and returns how many messages it took out,
// which lets a test check that exactly one was pending.
int PumpAll()
{
  int count = 0;
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    ++count;
  }
  return count;
}

LPCSTR HiddenClass()
{
  return AfxRegisterWndClass(CS_DBLCLKS | CS_GLOBALCLASS);
}

// The middle link of the map chain. It alone handles kBaseOnly, while kBoth has an entry here and
// another in CCounterWnd, so the answer 10 or 20 tells which map was used.
class CBaseWnd : public CWnd {
public:
  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{
        CWnd::ClassMessageMap(),
        {
            MessageEntry(kBaseOnly, &CBaseWnd::OnBaseOnly),
            MessageEntry(kBoth, &CBaseWnd::OnBoth),
        },
    };
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  int baseCalls = 0;

protected:
  LRESULT OnBaseOnly(WPARAM, LPARAM)
  {
    ++baseCalls;
    return 1;
  }
  LRESULT OnBoth(WPARAM, LPARAM) { return 10; }
};

// Records what reaches each handler in public fields, so the tests can read them after sending,
// pumping or destroying. Its map chains to that of CBaseWnd, which chains to that of CWnd.
class CCounterWnd : public CBaseWnd {
public:
  static const MessageMap& ClassMessageMap()
  {
    static const MessageMap map{
        CBaseWnd::ClassMessageMap(),
        {
            MessageEntry(kAdd, &CCounterWnd::OnAdd),
            MessageEntry(kBoth, &CCounterWnd::OnBothAgain),
            RegisteredMessageEntry(gPing, &CCounterWnd::OnPing),
            MessageEntry(WM_SETTEXT, &CCounterWnd::OnSetText),
            CreateEntry(&CCounterWnd::OnCreate),
            DestroyEntry(&CCounterWnd::OnDestroy),
            TimerEntry(&CCounterWnd::OnTimer),
        },
    };
    return map;
  }
  const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

  LRESULT total = 0;
  std::string createdAs;
  bool failCreate = false;
  int destroyed = 0;
  int textChanges = 0;
  std::vector<UINT_PTR> timers;

protected:
  LRESULT OnAdd(WPARAM wParam, LPARAM lParam)
  {
    total += static_cast<LRESULT>(wParam) + lParam;
    return total;
  }
  LRESULT OnBothAgain(WPARAM, LPARAM) { return 20; }
  LRESULT OnPing(WPARAM, LPARAM) { return 77; }
  // Default() passes the current message on to the default handling, which stores the text;
  // without it GetWindowText would not give the new title.
  LRESULT OnSetText(WPARAM, LPARAM)
  {
    ++textChanges;
    return Default();
  }
  // Runs inside CreateEx. Returning -1 makes the creation fail, and 0 lets it go on.
  int OnCreate(LPCREATESTRUCT create)
  {
    createdAs = create->lpszName;
    return failCreate ? -1 : 0;
  }
  void OnDestroy() { ++destroyed; }
  void OnTimer(UINT_PTR id)
  {
    timers.push_back(id);
    // Timer 2 stops itself from within its own handler, while timer 1 goes on repeating.
    if (id == 2)
      KillTimer(2); // a one-shot timer
  }
};

// Deletes itself once its window is gone, so it must be made with new and not touched after that.
// The flag belongs to the test and has to outlive the object.
class CSelfDeletingWnd : public CWnd {
public:
  explicit CSelfDeletingWnd(bool* deleted) : deleted_(deleted) {}
  ~CSelfDeletingWnd() override { *deleted_ = true; }

protected:
  void PostNcDestroy() override { delete this; }

private:
  bool* deleted_;
};

} // namespace

TEST(Wnd, HiddenWindowDispatchesThroughChainedMaps)
{
  CCounterWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, HiddenClass(), "collector", WS_BORDER, 0, 0, 0, 0, nullptr, nullptr));
  HWND window = wnd.GetSafeHwnd();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(window), &wnd);
  EXPECT_EQ(wnd.createdAs, "collector"); // WM_CREATE went through the map
  EXPECT_FALSE(wnd.CreateEx(0, HiddenClass(), "", 0, 0, 0, 0, 0, nullptr, nullptr)) << "a second window";

  // The total runs on through the test: 2 + 3 = 5, then 10 more makes 15, and the posted 100 below
  // makes 115.
  EXPECT_EQ(::SendMessage(window, kAdd, 2, 3), 5);
  EXPECT_EQ(wnd.SendMessage(kAdd, 10, 0), 15);
  EXPECT_EQ(wnd.SendMessage(kBaseOnly), 1); // from the base class's map
  EXPECT_EQ(wnd.baseCalls, 1);
  EXPECT_EQ(wnd.SendMessage(kBoth), 20); // the derived class's entry wins
  EXPECT_EQ(wnd.SendMessage(gPing), 77);
  EXPECT_EQ(wnd.SendMessage(WM_USER + 50), 0); // no entry: DefWindowProc

  // A handler that adds to the default handling.
  EXPECT_TRUE(SetWindowText(window, "renamed"));
  EXPECT_EQ(wnd.textChanges, 1);
  char text[16];
  GetWindowText(window, text, sizeof text);
  EXPECT_STREQ(text, "renamed");

  // Unlike the sent messages, this one is not handled until PumpAll takes it from the queue.
  ASSERT_TRUE(wnd.PostMessage(kAdd, 100, 0));
  EXPECT_EQ(PumpAll(), 1);
  EXPECT_EQ(wnd.total, 115);

  EXPECT_TRUE(wnd.DestroyWindow());
  EXPECT_EQ(wnd.destroyed, 1);
  EXPECT_EQ(wnd.GetSafeHwnd(), nullptr);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(CWnd::FromHandlePermanent(window), nullptr);
  EXPECT_FALSE(wnd.DestroyWindow());
}

TEST(Wnd, RegisteredClassNames)
{
  LPCSTR hidden = HiddenClass();
  ASSERT_NE(hidden, nullptr);
  // Compares the pointers, not the text: asking again with the same style gives back the same
  // name.
  EXPECT_EQ(HiddenClass(), hidden);
  LPCSTR other = AfxRegisterWndClass(0);
  ASSERT_NE(other, nullptr);
  EXPECT_STRNE(other, hidden);
  WNDCLASS info{};
  ASSERT_TRUE(GetClassInfo(nullptr, hidden, &info));
  // CS_GLOBALCLASS (0x4000) and CS_DBLCLKS (0x0008) together.
  EXPECT_EQ(info.style, 0x4008u);
  EXPECT_EQ(info.lpfnWndProc, &DefWindowProc);
  EXPECT_EQ(info.hCursor, nullptr);
  EXPECT_EQ(info.hbrBackground, nullptr);
  EXPECT_EQ(info.hIcon, nullptr);
}

TEST(Wnd, ChildWindowsAndObjectsThatDeleteThemselves)
{
  CCounterWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, HiddenClass(), "", WS_BORDER, 0, 0, 200, 100, nullptr, nullptr));
  bool deleted = false;
  auto* child = new CSelfDeletingWnd(&deleted);
  // The rectangle holds edges, not sizes: 55 - 5 = 50 wide and 26 - 6 = 20 high, which is also the
  // client area, as the child has no border. 1234 is its control id.
  ASSERT_TRUE(child->CreateEx(0, HiddenClass(), "", WS_CHILD, RECT{5, 6, 55, 26}, &parent, 1234));
  HWND childWindow = child->GetSafeHwnd();
  EXPECT_EQ(GetDlgCtrlID(childWindow), 1234);
  EXPECT_EQ(GetParent(childWindow), parent.GetSafeHwnd());
  RECT rect;
  ASSERT_TRUE(GetClientRect(childWindow, &rect));
  EXPECT_EQ(rect.right, 50);
  EXPECT_EQ(rect.bottom, 20);

  // Destroying the parent destroys the child window too, and with it the child object. From here
  // only the saved handle and the flag may be used.
  EXPECT_TRUE(parent.DestroyWindow());
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(IsWindow(childWindow));
}

TEST(Wnd, FailedCreationLeavesTheObjectFree)
{
  CCounterWnd wnd;
  wnd.failCreate = true;
  EXPECT_FALSE(wnd.CreateEx(0, HiddenClass(), "", 0, 0, 0, 0, 0, nullptr, nullptr));
  EXPECT_EQ(wnd.GetSafeHwnd(), nullptr);
  // The window existed by the time OnCreate refused it, so WM_DESTROY still reached the object as
  // the window was taken down.
  EXPECT_EQ(wnd.destroyed, 1);
  EXPECT_FALSE(wnd.CreateEx(0, "NoSuchClass", "", 0, 0, 0, 0, 0, nullptr, nullptr));

  // The creation hook did not stay behind for a window made without a CWnd.
  HWND plain = CreateWindowEx(0, HiddenClass(), "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(plain), nullptr);
  DestroyWindow(plain);

  // The same object can make a window after two failed attempts.
  wnd.failCreate = false;
  EXPECT_TRUE(wnd.CreateEx(0, HiddenClass(), "again", 0, 0, 0, 0, 0, nullptr, nullptr));
  EXPECT_EQ(wnd.createdAs, "again");
}

TEST(Wnd, TheObjectsEndDestroysItsWindow)
{
  HWND window = nullptr;
  {
    CCounterWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, HiddenClass(), "", 0, 0, 0, 0, 0, nullptr, nullptr));
    // Saved because the object, and its handle with it, is gone after the inner block.
    window = wnd.GetSafeHwnd();
  }
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(CWnd::FromHandlePermanent(window), nullptr);
}

TEST(Wnd, TimersThroughTheMap)
{
  // Switched on before the timers are set, so that they run by the clock the test advances.
  UseTestClock(true);
  CCounterWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, HiddenClass(), "", 0, 0, 0, 0, 0, nullptr, nullptr));
  EXPECT_EQ(wnd.SetTimer(1, 100), 1u);
  EXPECT_EQ(wnd.SetTimer(2, 150), 2u);
  // Both are due at 150: timer 1 since 100, timer 2 just now.
  AdvanceTestClock(150);
  PumpAll();
  EXPECT_EQ(wnd.timers, (std::vector<UINT_PTR>{1, 2}));
  // Timer 1 passes several of its periods here but is reported once, because WM_TIMER messages do
  // not pile up. Timer 2 has stopped itself, so killing it below fails.
  AdvanceTestClock(500);
  PumpAll();
  EXPECT_EQ(wnd.timers, (std::vector<UINT_PTR>{1, 2, 1}));
  EXPECT_TRUE(wnd.KillTimer(1));
  EXPECT_FALSE(wnd.KillTimer(2));
  UseTestClock(false);
}
