// Threads, waits, events, critical sections, interlocked counters and the
// clock. Nothing here waits for time to pass: threads are synchronised with
// events, and time-outs run on the test clock.
#include "platform/base/Threads.h"
#include "platform/base/Clock.h"
#include "platform/base/CriticalSection.h"
#include "platform/base/Events.h"
#include "platform/base/Interlocked.h"
#include "platform/base/Waits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

// What must happen promptly gets this long before a test gives up on it; it
// is reached only when something is broken.
constexpr DWORD kBound = 10000;

// Measures real time even while the test clock is in use, since std::future knows nothing of that
// clock. A thread stuck on a standing test clock therefore gives false after kBound instead of
// blocking the check.
bool Finishes(std::future<void>& done)
{
  return done.wait_for(std::chrono::milliseconds(kBound)) == std::future_status::ready;
}

// Only looks, without waiting. True means "not finished yet", which also holds for a thread that
// has not started, so a slow machine cannot make it fail.
bool StillRunning(std::future<void>& done)
{
  return done.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
}

// Switches to the test clock for one scope and back again, even when a failed ASSERT leaves the
// test early. Copying is ruled out because the copy's destructor would switch the clock back too
// soon.
class TestClock {
public:
  TestClock() { UseTestClock(true); }
  ~TestClock() { UseTestClock(false); }
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;
};

// Reports a failed creation but still returns the null handle: ASSERT_NE can be used only in
// functions that return void.
HANDLE NewEvent(bool manual, bool initial = false)
{
  HANDLE event = CreateEvent(nullptr, manual, initial, nullptr);
  EXPECT_NE(event, nullptr);
  return event;
}

// Shared between a test and its WaitAtGate thread. It lives on the test's stack, so the thread
// must have ended before the test returns.
struct Gate {
  HANDLE open = nullptr;
  LONG runs = 0;
  DWORD threadId = 0;
};

// Counts the run before waiting, so runs shows whether the body was entered even while the gate is
// shut. The exit code 42 differs from the 7 of ReturnAtOnce.
DWORD WaitAtGate(LPVOID parameter)
{
  auto* gate = static_cast<Gate*>(parameter);
  InterlockedIncrement(&gate->runs);
  gate->threadId = GetCurrentThreadId();
  WaitForSingleObject(gate->open, INFINITE);
  return 42;
}

DWORD ReturnAtOnce(LPVOID)
{
  return 7;
}

} // namespace

TEST(Threads, SuspendedThreadRunsThroughItsDuplicatedHandle)
{
  Gate gate;
  gate.open = NewEvent(true);
  DWORD id = 0;
  // The id is handed out although the thread has not run yet; it is compared later with what the
  // thread itself read.
  HANDLE thread = CreateThread(nullptr, 0, WaitAtGate, &gate, CREATE_SUSPENDED, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());

  HANDLE copy = nullptr;
  ASSERT_TRUE(
      DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
  EXPECT_NE(copy, thread);
  // The copy alone keeps the thread reachable.
  EXPECT_TRUE(CloseHandle(thread));

  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(copy, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_TIMEOUT);
  // Used as an atomic read: it stores 0 only where 0 already stands, and returns the value found.
  EXPECT_EQ(InterlockedCompareExchange(&gate.runs, 0, 0), 0) << "a suspended thread ran";

  // ResumeThread returns the suspend count before the call: 1 for the thread created suspended,
  // then 0 once it is running. The gate opens only after both calls, so the thread cannot have
  // ended in between.
  EXPECT_EQ(ResumeThread(copy), 1u);
  EXPECT_EQ(ResumeThread(copy), 0u);
  SetEvent(gate.open);
  ASSERT_EQ(WaitForSingleObject(copy, kBound), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(copy, &code));
  EXPECT_EQ(code, 42u);
  // Plain reads will do here because the successful wait shows that the thread has ended.
  EXPECT_EQ(gate.runs, 1);
  EXPECT_EQ(gate.threadId, id);

  EXPECT_TRUE(CloseHandle(copy));
  // A closed handle is recognised by each call, which reports it in its own way: FALSE,
  // WAIT_FAILED or -1.
  EXPECT_FALSE(CloseHandle(copy));
  EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_FAILED);
  EXPECT_EQ(ResumeThread(copy), static_cast<DWORD>(-1));
  EXPECT_FALSE(GetExitCodeThread(copy, &code));
  CloseHandle(gate.open);
}

TEST(Threads, HandleIsSignalledOnlyAfterTheThreadsCleanUp)
{
  // Static so that both lambdas can reach it without capturing and still convert to plain function
  // pointers. It is cleared on each run because a static keeps its value when the test is
  // repeated.
  static bool cleanedUp;
  cleanedUp = false;
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        // Registered from within the thread and run after its body. Were the handle signalled
        // before this hook, the check after the wait could still see false.
        AtThreadExit([](void*) { cleanedUp = true; }, nullptr);
        return 0;
      },
      nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, kBound), WAIT_OBJECT_0);
  EXPECT_TRUE(cleanedUp);
  CloseHandle(thread);
}

TEST(Waits, AnyAndAllOverThreadHandles)
{
  Gate gate;
  gate.open = NewEvent(true);
  // The first thread is held at the gate and the second ends by itself, so exactly one handle
  // becomes signalled until the gate opens.
  HANDLE threads[2] = {CreateThread(nullptr, 0, WaitAtGate, &gate, 0, nullptr),
                       CreateThread(nullptr, 0, ReturnAtOnce, nullptr, 0, nullptr)};
  ASSERT_NE(threads[0], nullptr);
  ASSERT_NE(threads[1], nullptr);

  // Wait-any adds the index of the signalled object to WAIT_OBJECT_0, so the result names
  // threads[1].
  EXPECT_EQ(WaitForMultipleObjects(2, threads, FALSE, kBound), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, threads, TRUE, 0), WAIT_TIMEOUT);
  SetEvent(gate.open);
  // Wait-all returns plain WAIT_OBJECT_0 and names no index. Once both threads have ended, the
  // wait-any that follows reports the lowest index.
  EXPECT_EQ(WaitForMultipleObjects(2, threads, TRUE, kBound), WAIT_OBJECT_0);
  // An ended thread stays signalled for every later wait.
  EXPECT_EQ(WaitForMultipleObjects(2, threads, FALSE, 0), WAIT_OBJECT_0);

  for (HANDLE h : threads)
    CloseHandle(h);
  CloseHandle(gate.open);
}

TEST(Waits, BadArgumentsFail)
{
  // Both events start signalled, so a failure below comes from the arguments and not from an unset
  // event.
  HANDLE event = NewEvent(true, true);
  HANDLE closed = NewEvent(true, true);
  CloseHandle(closed);
  // One entry over the limit. The same list cut to the limit succeeds further down, which also
  // shows that an event may be repeated.
  std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, event);
  HANDLE mixed[2] = {event, closed};

  EXPECT_EQ(WaitForMultipleObjects(0, &event, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, many.data(), FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, many.data(), TRUE, 0), WAIT_OBJECT_0);
  // The first handle is signalled, yet the closed second one fails the whole call: a bad handle is
  // not hidden by a good one before it.
  EXPECT_EQ(WaitForMultipleObjects(2, mixed, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  EXPECT_FALSE(SetEvent(closed));
  EXPECT_FALSE(SetEvent(nullptr));
  CloseHandle(event);
}

TEST(Events, ResetModes)
{
  struct Case {
    bool manual;
    bool initial;
    // What a second wait finds after a first one succeeded: a manual event stays set, while an
    // auto-reset event was reset by the first wait and times out.
    DWORD afterFirstWait;
  } cases[] = {
      {true, false, WAIT_OBJECT_0},
      {true, true, WAIT_OBJECT_0},
      {false, false, WAIT_TIMEOUT},
      {false, true, WAIT_TIMEOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "manual " << c.manual << " initial " << c.initial);
    HANDLE event = NewEvent(c.manual, c.initial);
    if (c.initial) {
      EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
      EXPECT_EQ(WaitForSingleObject(event, 0), c.afterFirstWait);
    }
    // Brings all four cases to the same unset state; resetting an event that is already unset
    // succeeds too.
    EXPECT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(event));
    EXPECT_TRUE(SetEvent(event)); // setting twice does not count twice
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.afterFirstWait);
    CloseHandle(event);
  }
}

TEST(Events, AutoResetReleasesOneWaiterPerSetManualReleasesAll)
{
  for (bool manual : {false, true}) {
    SCOPED_TRACE(manual ? "manual" : "auto");
    HANDLE event = NewEvent(manual);
    // Manual-reset, so the waits below can look at them again and again without using up the
    // signal.
    HANDLE done[2] = {NewEvent(true), NewEvent(true)};
    std::vector<std::thread> waiters;
    for (HANDLE finished : done) {
      waiters.emplace_back([event, finished] {
        WaitForSingleObject(event, INFINITE);
        SetEvent(finished);
      });
    }
    // The waiters may not have reached their wait yet; the event stays set until one of them takes
    // it, so the order does not matter.
    SetEvent(event);
    DWORD first = WaitForMultipleObjects(2, done, FALSE, kBound);
    // Time-out and failure codes are far above 1, and first is used as an index from here on.
    ASSERT_LT(first, 2u);
    if (manual) {
      EXPECT_EQ(WaitForMultipleObjects(2, done, TRUE, kBound), WAIT_OBJECT_0);
      EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    } else {
      // 1 - first is the other waiter: 0 gives 1 and 1 gives 0. The single set was spent on the
      // first, so the other is still blocked and the event reads as unset.
      EXPECT_EQ(WaitForSingleObject(done[1 - first], 0), WAIT_TIMEOUT);
      EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
      // Also needed for the join below, which would otherwise wait forever for the second thread.
      SetEvent(event);
      EXPECT_EQ(WaitForSingleObject(done[1 - first], kBound), WAIT_OBJECT_0);
    }
    for (std::thread& waiter : waiters)
      waiter.join();
    for (HANDLE h : {event, done[0], done[1]})
      CloseHandle(h);
  }
}

TEST(Events, WaitAllTakesNothingUntilEveryObjectIsSignalled)
{
  HANDLE a = NewEvent(false, true);
  HANDLE b = NewEvent(false, false);
  HANDLE both[2] = {a, b};
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
  // This wait also takes the signal of a, so both events are unset when the next part begins.
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0) << "a failed wait-all reset an auto-reset event";

  SetEvent(a);
  SetEvent(b);
  // With both set, wait-any takes the lowest index and resets only that event; b must still be
  // there for the next line.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0) << "wait-any took more than the object it returned";

  SetEvent(a);
  SetEvent(b);
  // One signal of a satisfies both of its places in the list, and the wait after it shows that
  // both events were reset.
  HANDLE twice[3] = {a, b, a};
  EXPECT_EQ(WaitForMultipleObjects(3, twice, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
  CloseHandle(a);
  CloseHandle(b);
}

TEST(Events, NamedEventIsSharedWhileOpen)
{
  HANDLE first = CreateEvent(nullptr, TRUE, FALSE, "quillix-test-event");
  // Asks for auto-reset, but the name already exists, so it gets a second handle to the
  // manual-reset event.
  HANDLE second = CreateEvent(nullptr, FALSE, FALSE, "quillix-test-event");
  HANDLE other = CreateEvent(nullptr, TRUE, FALSE, "quillix-other-event");
  ASSERT_NE(first, second);
  SetEvent(first);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  // A second success in a row is possible only with manual reset; auto-reset would have used up
  // the signal.
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0) << "the second creation changed the reset mode";
  EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_TIMEOUT);
  for (HANDLE h : {first, second, other})
    CloseHandle(h);
  // Once every handle is closed the name starts a new event.
  HANDLE again = CreateEvent(nullptr, TRUE, FALSE, "quillix-test-event");
  // The old event was left set, so finding this one unset proves that it is new.
  EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT);
  CloseHandle(again);
}

TEST(Clock, TimeOutsOnSeveralHandlesEndOnlyWhenTheClockPassesThem)
{
  TestClock clock;
  // Neither event is ever set, so only the clock can end the wait.
  HANDLE events[2] = {NewEvent(true), NewEvent(false)};
  DWORD result = 0;
  // Lets the test ask whether the waiter is done without joining, which could block. The result is
  // written before set_value, so it can be read once the future is ready.
  std::promise<void> finished;
  std::future<void> done = finished.get_future();
  std::thread waiter([&] {
    result = WaitForMultipleObjects(2, events, FALSE, 500);
    finished.set_value();
  });

  // The waiter must be asleep on the clock before it moves. If the clock moved first, the 500
  // would count from 499 and end at 999.
  ASSERT_TRUE(WaitForClockWaiters(1));
  AdvanceTestClock(499);
  ASSERT_TRUE(WaitForClockWaiters(1)); // it saw 499 and went back to sleep
  EXPECT_TRUE(StillRunning(done));
  // 499 + 1 reaches 500 exactly, which is already enough for the time-out.
  AdvanceTestClock(1);
  ASSERT_TRUE(Finishes(done));
  EXPECT_EQ(result, WAIT_TIMEOUT);
  waiter.join();

  // A zero time-out polls without the clock moving.
  EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), WAIT_TIMEOUT);
  for (HANDLE h : events)
    CloseHandle(h);
}

TEST(Clock, SignalBeforeTheTimeOutWins)
{
  TestClock clock;
  HANDLE events[2] = {NewEvent(true), NewEvent(false)};
  DWORD result = 0;
  std::promise<void> finished;
  std::future<void> done = finished.get_future();
  std::thread waiter([&] {
    result = WaitForMultipleObjects(2, events, FALSE, 500);
    finished.set_value();
  });
  ASSERT_TRUE(WaitForClockWaiters(1));
  AdvanceTestClock(300);
  // The clock stands at 300 of 500 and does not move again, so only this signal can end the wait.
  // The result names index 1.
  SetEvent(events[1]);
  ASSERT_TRUE(Finishes(done));
  EXPECT_EQ(result, WAIT_OBJECT_0 + 1);
  waiter.join();
  for (HANDLE h : events)
    CloseHandle(h);
}

TEST(Clock, SleepAndTickCountFollowTheTestClock)
{
  TestClock clock;
  DWORD start = GetTickCount();
  AdvanceTestClock(1234);
  // Unsigned subtraction gives the right difference even if the tick count wraps past its 32-bit
  // limit in between.
  EXPECT_EQ(GetTickCount() - start, 1234u);

  std::promise<void> finished;
  std::future<void> done = finished.get_future();
  std::thread sleeper([&] {
    Sleep(100);
    finished.set_value();
  });
  // Sleep counts as a clock waiter just like a timed wait, so the same handshake is used before
  // each step.
  ASSERT_TRUE(WaitForClockWaiters(1));
  AdvanceTestClock(99);
  ASSERT_TRUE(WaitForClockWaiters(1));
  EXPECT_TRUE(StillRunning(done));
  AdvanceTestClock(1);
  EXPECT_TRUE(Finishes(done));
  sleeper.join();
}

TEST(Clock, RealClockTimesOut)
{
  // No TestClock is created here, so these one-millisecond waits run on real time.
  HANDLE event = NewEvent(true);
  EXPECT_EQ(WaitForSingleObject(event, 1), WAIT_TIMEOUT);
  std::uint64_t before = ClockMilliseconds();
  Sleep(1);
  // Equality is allowed: the check is only that the clock does not run backwards.
  EXPECT_GE(ClockMilliseconds(), before);
  CloseHandle(event);
}

TEST(Clock, TheMonotonicClockGoesOnWhileTheTestClockStands)
{
  // Read before the switch, so the test clock's starting value can be pinned between this reading
  // and a later one.
  const std::uint64_t before = MonotonicMilliseconds();
  TestClock clock;
  // The test clock starts from the monotonic clock's reading.
  const std::uint64_t standing = ClockMilliseconds();
  EXPECT_GE(standing, before);
  EXPECT_LE(standing, MonotonicMilliseconds());
  // Real time passes; the test clock does not pass with it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBound);
  // Ends as soon as the monotonic clock has moved on by a millisecond; the deadline matters only
  // if that clock is stuck.
  while (MonotonicMilliseconds() <= standing && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GT(MonotonicMilliseconds(), standing);
  EXPECT_EQ(ClockMilliseconds(), standing);
}

TEST(CriticalSection, OwnerEntersAgainOthersWaitUntilFullyLeft)
{
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  // Entered twice by the same thread, so it takes two leaves before another thread gets in.
  EnterCriticalSection(&section);
  EnterCriticalSection(&section);
  std::promise<void> entered;
  std::future<void> done = entered.get_future();
  std::thread other([&] {
    EnterCriticalSection(&section);
    entered.set_value();
    LeaveCriticalSection(&section);
  });
  EXPECT_TRUE(StillRunning(done));
  LeaveCriticalSection(&section);
  // One of two entries is still open; a section that ignored nesting might already have let the
  // other thread in.
  EXPECT_TRUE(StillRunning(done));
  LeaveCriticalSection(&section);
  EXPECT_TRUE(Finishes(done));
  other.join();
  // Only after the join, when no other thread can still be using the section.
  DeleteCriticalSection(&section);
}

TEST(CriticalSection, TryEnterFailsOnlyWhileAnotherThreadHoldsIt)
{
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  // Free: taken, and it counts like an entry.
  ASSERT_TRUE(TryEnterCriticalSection(&section));
  // The owner's own try nests as well.
  ASSERT_TRUE(TryEnterCriticalSection(&section));

  // Tries from a fresh thread, since a try by the owner would nest and succeed. A successful try
  // is left at once, so the section is as it was afterwards, and got is read only after the join.
  auto otherTries = [&] {
    BOOL got = FALSE;
    std::thread other([&] {
      got = TryEnterCriticalSection(&section);
      if (got)
        LeaveCriticalSection(&section);
    });
    other.join();
    return got;
  };
  EXPECT_FALSE(otherTries()) << "held twice";
  LeaveCriticalSection(&section);
  EXPECT_FALSE(otherTries()) << "still held once";
  LeaveCriticalSection(&section);
  EXPECT_TRUE(otherTries()) << "fully left";

  // A try that failed leaves nothing to undo: once the holder leaves, an
  // ordinary entry goes through.
  EnterCriticalSection(&section);
  EXPECT_FALSE(otherTries());
  LeaveCriticalSection(&section);
  std::promise<void> entered;
  std::future<void> done = entered.get_future();
  std::thread waiter([&] {
    EnterCriticalSection(&section);
    entered.set_value();
    LeaveCriticalSection(&section);
  });
  EXPECT_TRUE(Finishes(done));
  waiter.join();
  DeleteCriticalSection(&section);
}

TEST(Interlocked, ResultsAndCountsUnderContention)
{
  LONG value = 5;
  // Increment and decrement return the new value, the others the old one: 5 goes to 6 and back to
  // 5, is exchanged for 9, then 9 + 3 leaves 12.
  EXPECT_EQ(InterlockedIncrement(&value), 6);
  EXPECT_EQ(InterlockedDecrement(&value), 5);
  EXPECT_EQ(InterlockedExchange(&value, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&value, 3), 9);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 0), 12); // no match: unchanged
  EXPECT_EQ(value, 12);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 12), 12);
  EXPECT_EQ(value, 1);
  LONG top = 0x7FFFFFFF;
  EXPECT_EQ(InterlockedIncrement(&top), static_cast<LONG>(0x80000000u)); // wraps like the 32-bit counter

  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  LONG counter = 0;
  LONG flag = 0;
  LONG winners = 0;
  std::vector<HANDLE> threads;
  // Carries the three addresses through the single thread parameter. It lies on this stack, so the
  // threads must end before the test returns.
  struct Shared {
    LONG* counter;
    LONG* flag;
    LONG* winners;
  } shared{&counter, &flag, &winners};
  for (int i = 0; i < kThreads; ++i) {
    threads.push_back(CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
          auto* s = static_cast<Shared*>(p);
          // Two up and one down add 1 a round, so 8 threads of 20000 rounds give 160000; a lost
          // update would show as a different total.
          for (int n = 0; n < kRounds; ++n) {
            InterlockedIncrement(s->counter);
            InterlockedIncrement(s->counter);
            InterlockedDecrement(s->counter);
          }
          // The exchange returns what was there before: 0 for the first thread to arrive and 1 for
          // the others, so exactly one counts itself as winner.
          if (InterlockedExchange(s->flag, 1) == 0)
            InterlockedIncrement(s->winners);
          return 0;
        },
        &shared, 0, nullptr));
    ASSERT_NE(threads.back(), nullptr);
  }
  ASSERT_EQ(WaitForMultipleObjects(kThreads, threads.data(), TRUE, kBound), WAIT_OBJECT_0);
  // The counters are read plainly because the wait above has seen every thread end.
  EXPECT_EQ(counter, kThreads * kRounds);
  EXPECT_EQ(winners, 1);
  for (HANDLE h : threads)
    CloseHandle(h);
}
