// Timers on the test clock: due times, coalescing, killing (also from the
// timer's own handler), thread timers and timer procedures, and threads
// asleep in GetMessage until a timer falls due.
#include "WinTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace win_test;

namespace {

// The WM_TIMER messages the queue hands out right now, by timer id.
std::vector<UINT_PTR> DueTimers(HWND filter = nullptr)
{
  std::vector<UINT_PTR> ids;
  MSG msg;
  // Taking a WM_TIMER restarts that timer's count, so while the clock stands still each due timer
  // turns up once and the loop ends. Nothing is dispatched, so neither window handlers nor timer
  // procedures run from here.
  while (PeekMessage(&msg, filter, WM_TIMER, WM_TIMER, PM_REMOVE))
    ids.push_back(msg.wParam);
  return ids;
}

} // namespace

TEST(Timers, FireWhenTheClockReachesThemAndCoalesce)
{
  TestClock clock;
  Recorder recorder;
  HWND window = CreateRecorded(recorder);
  EXPECT_EQ(SetTimer(window, 17, 50, nullptr), 17u);
  EXPECT_EQ(SetTimer(window, 18, 200, nullptr), 18u);

  AdvanceTestClock(49);
  EXPECT_EQ(DueTimers(), std::vector<UINT_PTR>{});
  AdvanceTestClock(1);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.hwnd, window);
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, 17u);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "PM_NOREMOVE restarted the timer";
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  DispatchMessage(&msg);
  EXPECT_EQ(recorder.log.back().message, WM_TIMER);
  EXPECT_EQ(recorder.log.back().wParam, 17u);
  EXPECT_EQ(DueTimers(), std::vector<UINT_PTR>{}) << "counted again from when it was taken";

  // Long overdue: one WM_TIMER each, the earliest due first.
  SetTimer(window, 18, 20, nullptr);
  // Counted from the start of the test, timer 18 was reset at 50 and is due at 70, timer 17 at
  // 100. At 1050 both have missed many periods but give one message each, and then count afresh
  // from 1050, to 1070 and 1100.
  AdvanceTestClock(1000);
  EXPECT_EQ(DueTimers(), (std::vector<UINT_PTR>{18, 17}));
  AdvanceTestClock(19);
  EXPECT_EQ(DueTimers(), std::vector<UINT_PTR>{});

  // Posted messages come before timers.
  AdvanceTestClock(200);
  // Both timers fell due before this post, so WM_USER coming out first shows that the kind of
  // message decides, not its age.
  PostMessage(window, WM_USER, 0, 0);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER);
  EXPECT_EQ(DueTimers(window), (std::vector<UINT_PTR>{18, 17}));
  DestroyWindow(window);
}

TEST(Timers, KillingStopsThemEvenFromTheirOwnHandler)
{
  TestClock clock;
  Recorder recorder;
  BOOL killedInHandler = FALSE;
  recorder.handler = [&](HWND window, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_TIMER && wParam == 18)
      killedInHandler = KillTimer(window, 18); // a one-shot timer
    return std::nullopt;
  };
  HWND window = CreateRecorded(recorder);
  SetTimer(window, 18, 200, nullptr);
  SetTimer(window, 10, 100, nullptr);

  AdvanceTestClock(200);
  // Timer 10 was due at 100 and timer 18 at 200. The second period of timer 10 also ends at 200
  // but merges with the first, which leaves two messages.
  EXPECT_EQ(PumpAll(), 2);
  EXPECT_TRUE(killedInHandler);
  AdvanceTestClock(1000);
  EXPECT_EQ(DueTimers(), std::vector<UINT_PTR>{10});

  EXPECT_TRUE(KillTimer(window, 10));
  EXPECT_FALSE(KillTimer(window, 10));
  EXPECT_FALSE(KillTimer(window, 11));
  AdvanceTestClock(1000);
  EXPECT_EQ(DueTimers(), std::vector<UINT_PTR>{});

  // Setting a timer again restarts it with the new interval; destroying the
  // window ends its timers.
  SetTimer(window, 101, 500, nullptr);
  AdvanceTestClock(400);
  // The old deadline was 500. Setting the timer at 400 moves it to 700, so the advance to 699
  // passes the old deadline without a message.
  SetTimer(window, 101, 300, nullptr);
  AdvanceTestClock(299);
  EXPECT_EQ(DueTimers(), std::vector<UINT_PTR>{});
  AdvanceTestClock(1);
  EXPECT_EQ(DueTimers(), std::vector<UINT_PTR>{101});
  DestroyWindow(window);
  AdvanceTestClock(1000);
  EXPECT_EQ(DueTimers(), std::vector<UINT_PTR>{});
  EXPECT_FALSE(KillTimer(window, 101));
}

namespace {
// A timer procedure is a plain function with no context argument, so it records its calls in a
// global. The global outlives a test, hence the clear before use.
std::vector<UINT_PTR> gProcCalls;
void TimerProcedure(HWND, UINT message, UINT_PTR id, DWORD)
{
  if (message == WM_TIMER)
    gProcCalls.push_back(id);
}
} // namespace

TEST(Timers, ThreadTimersProceduresAndTheShortestInterval)
{
  TestClock clock;
  gProcCalls.clear();
  // Without a window the id passed in is ignored and a new one is chosen, so later calls must use
  // the returned value.
  UINT_PTR first = SetTimer(nullptr, 0, 100, nullptr);
  UINT_PTR second = SetTimer(nullptr, 0, 100, TimerProcedure);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_NE(first, second);

  AdvanceTestClock(100);
  MSG msg;
  // Both timers are due at the same moment; the one set first is expected first.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.wParam, first);
  EXPECT_EQ(msg.lParam, 0);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, second);
  // The message has no window; dispatching it calls the procedure carried in lParam.
  DispatchMessage(&msg);
  EXPECT_EQ(gProcCalls, std::vector<UINT_PTR>{second});

  // A WM_TIMER naming a procedure that is no live timer's calls nothing.
  MSG forged{nullptr, WM_TIMER, 12345, reinterpret_cast<LPARAM>(&TimerProcedure), 0, {0, 0}};
  DispatchMessage(&forged);
  EXPECT_EQ(gProcCalls.size(), 1u);
  EXPECT_TRUE(KillTimer(nullptr, first));
  EXPECT_TRUE(KillTimer(nullptr, second));

  // Intervals below the minimum wait the minimum.
  Recorder recorder;
  HWND window = CreateRecorded(recorder);
  SetTimer(window, 1, 0, nullptr);
  AdvanceTestClock(USER_TIMER_MINIMUM - 1);
  EXPECT_EQ(DueTimers(), std::vector<UINT_PTR>{});
  AdvanceTestClock(1);
  EXPECT_EQ(DueTimers(), std::vector<UINT_PTR>{1});
  DestroyWindow(window);
}

TEST(Timers, OnlyTheOwningThreadSetsThem)
{
  Recorder recorder;
  HWND window = CreateRecorded(recorder);
  // Both results start at the opposite of what is expected, so the checks pass only if the other
  // thread's calls really overwrote them.
  UINT_PTR fromOther = 1;
  BOOL killedFromOther = TRUE;
  SetTimer(window, 5, 100, nullptr);
  std::thread([&] {
    fromOther = SetTimer(window, 6, 100, nullptr);
    killedFromOther = KillTimer(window, 5);
  }).join();
  EXPECT_EQ(fromOther, 0u);
  EXPECT_FALSE(killedFromOther);
  EXPECT_TRUE(KillTimer(window, 5));
  DestroyWindow(window);
}

TEST(Timers, AThreadAsleepInGetMessageWakesWhenItsTimerIsDue)
{
  Watchdog watchdog("AThreadAsleepInGetMessageWakesWhenItsTimerIsDue");
  TestClock clock;
  std::promise<void> finished;
  std::future<void> done = finished.get_future();
  MSG got{};
  DWORD waited = 0;
  // Timers belong to the thread that sets them, so the sleeper has to set its own.
  std::thread sleeper([&] {
    UINT_PTR id = SetTimer(nullptr, 0, 300, nullptr);
    GetMessage(&got, nullptr, 0, 0);
    // The first timer would go on repeating; without it only the 100 ms timer can end the next
    // wait.
    KillTimer(nullptr, id);
    SetTimer(nullptr, 0, 100, nullptr);
    // With no handles to wait for, WAIT_OBJECT_0 means that a message of the requested kind, here
    // a timer, is ready.
    waited = MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_TIMER);
    finished.set_value();
  });
  // The clock may move only once the sleeper is waiting. Advanced earlier, the 299 could pass
  // before SetTimer ran, and the timer would then fall due later than the test expects.
  ASSERT_TRUE(WaitForClockWaiters(1));
  AdvanceTestClock(299);
  ASSERT_TRUE(WaitForClockWaiters(1));
  EXPECT_EQ(done.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  AdvanceTestClock(1);
  ASSERT_TRUE(WaitForClockWaiters(1)); // now in the second wait
  EXPECT_EQ(got.message, WM_TIMER);
  AdvanceTestClock(100);
  ASSERT_TRUE(Finishes(done));
  EXPECT_EQ(waited, WAIT_OBJECT_0);
  sleeper.join();
}
