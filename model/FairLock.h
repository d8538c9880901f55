// A recursive lock that serves the threads asking for it in the order they
// asked. A picture list's lock is taken by the UI thread, often in quick
// succession, and by the list's loader; an ordinary mutex lets the thread
// that just released it take it back before a sleeping waiter wakes, so a
// busy UI thread could keep the loader out for as long as it stays busy.
// Here a release with a thread waiting hands the lock to that thread first.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class FairLock {
public:
  FairLock() = default;
  FairLock(const FairLock&) = delete;
  FairLock& operator=(const FairLock&) = delete;

  // The owner may take it again; it leaves as often as it took it.
  void lock();
  void unlock();

  // Threads waiting for the lock now (for tests that need a waiter queued).
  int Waiting();

private:
  std::mutex state_;
  std::condition_variable turn_;
  std::thread::id owner_;
  int depth_ = 0;
  // Each thread that must wait draws a ticket and enters when the lock
  // serves that ticket; every outermost release serves the next.
  std::uint64_t nextTicket_ = 0;
  std::uint64_t serving_ = 0;
};
