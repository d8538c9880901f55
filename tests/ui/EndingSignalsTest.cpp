// SIGINT, SIGTERM and SIGHUP end the program as WM_QUIT does, through the
// thread that takes them; a second one hurries the end, a third ends the
// process at once. The signals are sent to the taking thread alone, since the test
// program's other threads do not block them.
#include "ui/EndingSignals.h"

#include "platform/base/Threads.h"
#include "platform/win/MessageQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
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

// A second signal, while the program ends, queues a quit again (the main
// window's road out takes it as the user's second way out, which hurries
// it, and still keeps the list and the settings); only a third, for a
// window's thread that no longer answers, ends the process at once.
TEST(EndingSignals, ASecondSignalHurriesTheEndAndAThirdEndsItAtOnce)
{
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  struct Case {
    int first;
    int second;
    int third;
  };
  const Case cases[] = {{SIGTERM, SIGINT, SIGHUP}, {SIGINT, SIGHUP, SIGTERM}, {SIGHUP, SIGTERM, SIGINT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.third);
    EXPECT_EXIT(
        {
          MakeQueue();
          EndingSignals taker(GetCurrentThreadId());
          pthread_kill(taker.Thread(), c.first);
          MSG msg{};
          if (GetMessage(&msg, nullptr, 0, 0) != 0 || msg.message != WM_QUIT)
            std::_Exit(3);
          pthread_kill(taker.Thread(), c.second);
          if (GetMessage(&msg, nullptr, 0, 0) != 0 || msg.message != WM_QUIT)
            std::_Exit(4);
          pthread_kill(taker.Thread(), c.third);
          // Far beyond the taking thread's reaction; ending here fails the case.
          std::this_thread::sleep_for(std::chrono::minutes(2));
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(128 + c.third), "");
  }
}

// The end that leaves at once must not wait for a thread held in a read: a
// stream's reader blocked on a pipe nobody writes holds that stream's lock,
// which a flush of every stream would wait for for ever. What the program
// wrote to its standard output is still kept.
TEST(EndingSignals, LeavingAtOnceWaitsForNoStreamAHeldReaderHoldsAndKeepsTheOutput)
{
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The death test's child runs this body again: it writes where its
  // parent named.
  constexpr char kKeptIn[] = "QUILLIX_TEST_LEAVING_OUTPUT";
  if (!std::getenv(kKeptIn))
    ::setenv(kKeptIn, (::testing::TempDir() + "leaving-at-once-" + std::to_string(::getpid()) + ".txt").c_str(), 1);
  const std::string kept = std::getenv(kKeptIn);
  std::remove(kept.c_str());
  EXPECT_EXIT(
      {
        // A flush that waits for ever fails the case instead of hanging it.
        ::alarm(120);
        // The output goes to a file, held in the stream's buffer until a
        // flush.
        if (!std::freopen(kept.c_str(), "w", stdout))
          std::_Exit(3);
        int ends[2];
        if (::pipe(ends) != 0)
          std::_Exit(4);
        std::FILE* stream = ::fdopen(ends[0], "r");
        std::thread reader([stream] {
          char byte = 0;
          static_cast<void>(std::fread(&byte, 1, 1, stream));
        });
        reader.detach();
        // Until the reader is in fread, holding the stream's lock until a
        // byte comes, which none will.
        while (::ftrylockfile(stream) == 0) {
          ::funlockfile(stream);
          std::this_thread::yield();
        }
        std::fputs("kept\n", stdout);
        LeaveAtOnce(7);
      },
      ::testing::ExitedWithCode(7), "");
  std::ifstream in(kept);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, "kept\n") << "the standard output was not flushed";
  std::remove(kept.c_str());
  ::unsetenv(kKeptIn);
}

} // namespace
