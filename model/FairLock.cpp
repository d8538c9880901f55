#include "model/FairLock.h"

void FairLock::lock()
{
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> hold(state_);
  if (depth_ > 0 && owner_ == self) {
    ++depth_;
    return;
  }
  const std::uint64_t ticket = nextTicket_++;
  turn_.wait(hold, [this, ticket] { return serving_ == ticket; });
  owner_ = self;
  depth_ = 1;
}

void FairLock::unlock()
{
  const std::lock_guard<std::mutex> hold(state_);
  if (--depth_ > 0)
    return;
  owner_ = std::thread::id();
  ++serving_;
  // Several threads may wait; only the one holding the served ticket enters.
  // Told while the state is held, so the waiter that enters may destroy the
  // lock as soon as it has it.
  if (serving_ != nextTicket_)
    turn_.notify_all();
}

int FairLock::Waiting()
{
  const std::lock_guard<std::mutex> hold(state_);
  return static_cast<int>(nextTicket_ - serving_) - (depth_ > 0 ? 1 : 0);
}
