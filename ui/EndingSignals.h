// SIGINT, SIGTERM and SIGHUP end the program as WM_QUIT does: the message
// queue waits on a condition variable, and nothing of it may run in a signal
// handler, so no handler is installed. The signals are blocked on the entry's
// thread before any other thread exists (every later thread inherits the
// mask) and one thread of their own takes them with sigwaitinfo: the first
// posts WM_QUIT to the UI thread, so every modal loop ends and the closing
// writes the list and the settings; a second one, while the program is
// ending, ends it at once with status 128 + the signal.
#pragma once

#include "platform/base/WinTypes.h"

#include <atomic>
#include <thread>

// Blocks the three on the calling thread.
void BlockEndingSignals();

class EndingSignals {
public:
  // Starts taking the signals for `uiThread`, which must have a message queue.
  explicit EndingSignals(DWORD uiThread);
  // Stops taking them and waits for the thread.
  ~EndingSignals();
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

  // The taking thread, for a signal sent to it alone.
  std::thread::native_handle_type Thread() { return thread_.native_handle(); }

private:
  void Take();

  DWORD uiThread_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};
