// SIGINT, SIGTERM and SIGHUP end the program as WM_QUIT does: the message
// queue waits on a condition variable, and nothing of it may run in a signal
// handler, so no handler is installed. The signals are blocked on the entry's
// thread before any other thread exists (every later thread inherits the
// mask) and one thread of their own takes them with sigwaitinfo: the first
// posts WM_QUIT to the UI thread, so every modal loop ends and the closing
// writes the list and the settings; a second one, while the program is
// ending, posts WM_QUIT again, which hurries the main window's road out (no
// save waited for, no job given time) and still keeps the list and the
// settings; a third ends the process at once with status 128 + the signal,
// for a program whose window's thread no longer answers.
#pragma once

#include "platform/base/WinTypes.h"

#include <atomic>
#include <thread>

// Blocks the three on the calling thread.
void BlockEndingSignals();

// Ends the process now with `status`, running no exit handler and no static
// destructor: for an end that must not wait for, or tear down, what a held
// thread still uses. Only standard output and error are flushed: flushing
// every stream would take the lock of a stream another thread is blocked in
// reading (a file system that stopped answering), and wait for ever.
[[noreturn]] void LeaveAtOnce(int status);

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
