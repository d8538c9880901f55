#include "ui/EndingSignals.h"

#include "platform/win/MessageQueue.h"
#include "platform/win/Messages.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <pthread.h>
#include <unistd.h>

namespace {

sigset_t EndingSet()
{
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

} // namespace

void BlockEndingSignals()
{
  const sigset_t set = EndingSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

EndingSignals::EndingSignals(DWORD uiThread) : uiThread_(uiThread)
{
  // The thread starts with them blocked, whatever the caller's mask, so none
  // can reach it before its wait and end the process by default.
  const sigset_t set = EndingSet();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &set, &before);
  thread_ = std::thread([this] { Take(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

EndingSignals::~EndingSignals()
{
  stopping_.store(true);
  // Wakes the wait; the flag tells this signal from the user's.
  pthread_kill(thread_.native_handle(), SIGHUP);
  thread_.join();
}

void EndingSignals::Take()
{
  const sigset_t set = EndingSet();
  int taken = 0;
  for (;;) {
    const int signal = sigwaitinfo(&set, nullptr);
    if (signal < 0)
      continue; // EINTR: a signal outside the set stopped the wait
    if (stopping_.load())
      return;
    if (++taken > 2)
      _exit(128 + signal);
    PostThreadMessage(uiThread_, WM_QUIT, 0, 0);
  }
}

void LeaveAtOnce(int status)
{
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
