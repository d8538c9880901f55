#include "model/FairLock.h"

#include "tests/platform/win/WinTestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

// Waits until `count` threads are queued for the lock.
void WaitForWaiters(FairLock& lock, int count)
{
  while (lock.Waiting() < count)
    std::this_thread::yield();
}

// The thread that releases the lock and asks for it at once again comes after
// the threads already waiting, in the order they came; an ordinary mutex lets
// it take the lock straight back.
TEST(FairLock, WaitingThreadsGetItInTurnBeforeTheOneThatLeftIt)
{
  win_test::Watchdog watchdog("the fair lock's turns");
  for (int waiters : {1, 3}) {
    FairLock lock;
    std::vector<int> order;
    lock.lock();
    std::vector<std::thread> threads;
    for (int t = 1; t <= waiters; ++t) {
      threads.emplace_back([&lock, &order, t] {
        const std::lock_guard<FairLock> hold(lock);
        order.push_back(t);
      });
      WaitForWaiters(lock, t);
    }
    order.push_back(0);
    lock.unlock();
    lock.lock();
    order.push_back(0);
    lock.unlock();
    for (std::thread& thread : threads)
      thread.join();
    std::vector<int> expected = {0};
    for (int t = 1; t <= waiters; ++t)
      expected.push_back(t);
    expected.push_back(0);
    EXPECT_EQ(order, expected) << waiters << " waiting";
  }
}

TEST(FairLock, TheOwnerTakesItAgainAndOthersWaitForItsLastRelease)
{
  win_test::Watchdog watchdog("the fair lock's recursion");
  FairLock lock;
  bool entered = false;
  lock.lock();
  lock.lock();
  std::thread other([&lock, &entered] {
    const std::lock_guard<FairLock> hold(lock);
    entered = true;
  });
  WaitForWaiters(lock, 1);
  lock.unlock();
  EXPECT_EQ(lock.Waiting(), 1);
  EXPECT_FALSE(entered);
  lock.unlock();
  other.join();
  EXPECT_TRUE(entered);
  EXPECT_EQ(lock.Waiting(), 0);
}

// Unguarded counting that loses updates unless the lock excludes the other
// threads, taken once and recursively.
TEST(FairLock, ExcludesTheOtherThreads)
{
  win_test::Watchdog watchdog("the fair lock's exclusion");
  FairLock lock;
  long count = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&lock, &count] {
      for (int n = 0; n < 5000; ++n) {
        const std::lock_guard<FairLock> outer(lock);
        const std::lock_guard<FairLock> inner(lock);
        count = count + 1;
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(count, 20000);
}

} // namespace
