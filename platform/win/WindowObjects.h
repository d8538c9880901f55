// What lies behind window handles and thread queues, shared by the window
// manager, the queues and the timers. Nothing outside platform/win includes
// this.
//
// Locks: the window table's lock guards the table and the fields of windows
// that any thread may read or change; kernel::Lock() guards the queues and
// whether a window still takes messages. Neither is held while a window
// procedure runs, and the table lock is never taken with kernel::Lock() held.
#pragma once

#include "platform/base/Waits.h"
#include "platform/win/UserTypes.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace win {

struct ThreadQueue;

struct WindowClass {
  std::string name;
  // Its lpszClassName points at `name`.
  WNDCLASS info;
};

struct Window {
  HWND handle = nullptr;
  DWORD threadId = 0;
  std::shared_ptr<ThreadQueue> queue;
  std::shared_ptr<const WindowClass> windowClass;

  // Window table lock.
  WNDPROC proc = nullptr;
  HWND parent = nullptr; // of a WS_CHILD window
  HWND owner = nullptr;  // of any other window
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect{};
  UINT_PTR id = 0;
  LONG_PTR userData = 0;
  std::string text;
  std::vector<std::pair<std::string, HANDLE>> props;

  // kernel::Lock(): set once the window has had WM_NCDESTROY; from then on it
  // takes no messages.
  bool gone = false;

  // The owning thread only.
  bool destroying = false;
};

// A SendMessage from another thread, waiting in the receiver's queue.
struct SentMessage {
  std::shared_ptr<Window> target;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  // kernel::Lock().
  LRESULT result = 0;
  bool done = false;
  // Woken when the message has been handled.
  std::shared_ptr<ThreadQueue> sender;
};

struct Timer {
  HWND window;
  UINT_PTR id;
  UINT interval;
  TIMERPROC procedure;
  std::uint64_t due;
};

struct ThreadQueue {
  explicit ThreadQueue(DWORD id) : threadId(id) {}

  const DWORD threadId;

  // kernel::Lock().
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  bool quit = false;
  int quitCode = 0;
  bool alive = true;
  // Counts every arrival, so that a filtered GetMessage sleeps until
  // something new comes instead of spinning over messages it does not take.
  std::uint64_t arrivals = 0;
  kernel::WaitList waiters;

  // The owning thread only.
  std::vector<Timer> timers;
};

// The window filter of GetMessage and PeekMessage: null takes everything,
// kThreadMessagesOnly what has no window, any other window only its own.
inline const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
inline bool MatchesWindowFilter(HWND window, HWND filter)
{
  if (!filter)
    return true;
  return filter == kThreadMessagesOnly ? window == nullptr : window == filter;
}

std::mutex& TableLock();
std::shared_ptr<Window> FindWindowObject(HWND window);
// The thread has ended: its windows are gone, without messages.
void ForgetThreadWindows(DWORD threadId);
// Calls the window's current procedure (or DefWindowProc when it has none).
LRESULT CallProcedure(const std::shared_ptr<Window>& window, UINT message, WPARAM wParam, LPARAM lParam);

// The calling thread's queue, made on first use.
std::shared_ptr<ThreadQueue> CurrentQueue();
// From now on the window takes no messages: what is queued for it is dropped
// and senders waiting on it get 0.
void CloseWindowQueue(Window& window);

// Timers of the calling thread's queue (Timers.cpp). The window filter works
// as in PeekMessage.
bool TakeDueTimer(ThreadQueue& queue, HWND filter, bool remove, MSG* msg);
std::uint64_t NextTimerDue(const ThreadQueue& queue, HWND filter);
bool IsTimerProcedure(const ThreadQueue& queue, HWND window, UINT_PTR id, TIMERPROC procedure);
void KillWindowTimers(ThreadQueue& queue, HWND window);

} // namespace win
