// Runs a reader over a FIFO on a thread of its own, so that a reader which
// waits for a writer makes the test fail instead of hanging it: the reader
// is given the hang ceiling to end by itself, and only after that verdict is
// the FIFO opened for writing and closed, which lets a reader held in its
// open or its read go on to the end of the (empty) file.
#pragma once

#include "tests/HangCeiling.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace test_support {

// True when `read` ended without anyone writing to `fifo`.
inline bool EndsWithoutAWriter(const std::string& fifo, const std::function<void()>& read)
{
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  std::thread reader([&] {
    read();
    const std::lock_guard<std::mutex> hold(lock);
    done = true;
    changed.notify_all();
  });
  bool byItself = false;
  {
    std::unique_lock<std::mutex> hold(lock);
    byItself = changed.wait_for(hold, kHangCeiling, [&] { return done; });
  }
  for (;;) {
    {
      const std::lock_guard<std::mutex> hold(lock);
      if (done)
        break;
    }
    // Opening for reading and writing never waits, and gives a reader held
    // in its open the writer it waits for; closing it ends the file.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0)
      ::close(writer);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  reader.join();
  return byItself;
}

} // namespace test_support

namespace test_support {

// For a reader that must run on the test's own thread (a run whose messages
// the test pumps): once the hang ceiling has passed while the watch lives,
// it opens the FIFO for writing and closes it, again and again, so that a
// reader held on it goes on and the test ends with a failure.
class FifoWatch {
public:
  explicit FifoWatch(std::string fifo) : fifo_(std::move(fifo)), thread_([this] { Watch(); }) {}
  ~FifoWatch()
  {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      over_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  FifoWatch(const FifoWatch&) = delete;
  FifoWatch& operator=(const FifoWatch&) = delete;

  // Whether the FIFO had to be written to for the test to go on.
  bool Released()
  {
    const std::lock_guard<std::mutex> hold(lock_);
    return released_;
  }

private:
  void Watch()
  {
    std::unique_lock<std::mutex> hold(lock_);
    if (changed_.wait_for(hold, kHangCeiling, [this] { return over_; }))
      return;
    released_ = true;
    while (!over_) {
      hold.unlock();
      const int writer = ::open(fifo_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0)
        ::close(writer);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      hold.lock();
    }
  }

  std::string fifo_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool over_ = false;
  bool released_ = false;
  std::thread thread_;
};

} // namespace test_support
