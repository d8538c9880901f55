// SIGINT, SIGTERM and SIGHUP end the program as WM_QUIT does, through the
// thread that takes them; a second one while the program ends ends it at
// once. The signals are sent to the taking thread alone, since the test
// program's other threads do not block them.
#include "ui/EndingSignals.h"

#include "platform/base/Threads.h"
#include "platform/win/MessageQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace {

constexpr UINT kWatchdog = WM_USER + 77;

// Posts kWatchdog to the calling thread if the test has not ended long
// after any normal run, so that a broken wait fails instead of hanging.
class Watchdog {
public:
  Watchdog()
      : thread_([this, target = GetCurrentThreadId()] {
          std::unique_lock<std::mutex> hold(lock_);
          if (!done_.wait_for(hold, std::chrono::minutes(2), [this] { return over_; }))
            PostThreadMessage(target, kWatchdog, 0, 0);
        })
  {
  }
  ~Watchdog()
  {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      over_ = true;
    }
    done_.notify_all();
    thread_.join();
  }

private:
  std::mutex lock_;
  std::condition_variable done_;
  bool over_ = false;
  std::thread thread_;
};

void MakeQueue()
{
  MSG msg;
  PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
}

TEST(EndingSignals, EachSignalEndsTheLoopsAsQuitDoes)
{
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    MakeQueue();
    Watchdog watchdog;
    EndingSignals taker(GetCurrentThreadId());
    pthread_kill(taker.Thread(), signal);
    MSG msg{};
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  }
}

TEST(EndingSignals, StoppingPostsNothing)
{
  MakeQueue();
  {
    EndingSignals taker(GetCurrentThreadId());
  }
  MSG msg{};
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << msg.message;
}

TEST(EndingSignals, ASecondSignalEndsTheProgramAtOnce)
{
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  struct Case {
    int first;
    int second;
  };
  const Case cases[] = {{SIGTERM, SIGINT}, {SIGINT, SIGHUP}, {SIGHUP, SIGTERM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    EXPECT_EXIT(
        {
          MakeQueue();
          EndingSignals taker(GetCurrentThreadId());
          pthread_kill(taker.Thread(), c.first);
          MSG msg{};
          GetMessage(&msg, nullptr, 0, 0);
          pthread_kill(taker.Thread(), c.second);
          // Far beyond the taking thread's reaction; ending here fails the case.
          std::this_thread::sleep_for(std::chrono::minutes(2));
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(128 + c.second), "");
  }
}

} // namespace
