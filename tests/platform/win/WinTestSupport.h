// Helpers for the window layer's tests: a window class that records what its
// windows receive and can answer messages, the test clock, and bounded waits.
#pragma once

#include "platform/base/Clock.h"
#include "platform/base/Events.h"
#include "platform/base/Threads.h"
#include "platform/base/Waits.h"
#include "platform/win/User.h"
#include "tests/HangCeiling.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace win_test {

// What must happen promptly gets this long before a test gives up on it, so
// that only a lock-up reaches it.
constexpr DWORD kBound = static_cast<DWORD>(std::chrono::milliseconds(test_support::kHangCeiling).count());

inline bool Finishes(std::future<void>& done)
{
  return done.wait_for(std::chrono::milliseconds(kBound)) == std::future_status::ready;
}

// A whole test that could lock up gets this long: twice a single wait's
// ceiling, and still inside the test runner's own limit per test, so that
// the message comes first.
constexpr DWORD kWholeTestBound = 2 * kBound;

// Ends the test program with a message when a test that could lock up has
// not finished in time, so a deadlock fails the run instead of hanging it.
class Watchdog {
public:
  explicit Watchdog(const char* what)
      : thread_([this, what] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!finished_changed_.wait_for(lock, std::chrono::milliseconds(kWholeTestBound),
                                          [this] { return finished_; })) {
            std::fprintf(stderr, "%s did not finish: the threads locked up\n", what);
            std::abort();
          }
        })
  {
  }
  ~Watchdog()
  {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      finished_ = true;
    }
    finished_changed_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

private:
  std::mutex mutex_;
  std::condition_variable finished_changed_;
  bool finished_ = false;
  std::thread thread_;
};

class TestClock {
public:
  TestClock() { UseTestClock(true); }
  ~TestClock() { UseTestClock(false); }
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;
};

struct Received {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Records the messages of the windows made with it, on their own thread, and
// lets a test answer them: a handler that returns a value answers the
// message, otherwise DefWindowProc does.
struct Recorder {
  std::vector<Received> log;
  std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> handler;

  std::vector<UINT> Messages() const
  {
    std::vector<UINT> messages;
    for (const Received& r : log)
      messages.push_back(r.message);
    return messages;
  }
};

inline LRESULT RecorderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  Recorder* recorder = nullptr;
  if (message == WM_NCCREATE) {
    recorder = static_cast<Recorder*>(reinterpret_cast<CREATESTRUCT*>(lParam)->lpCreateParams);
    SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(recorder));
  } else {
    recorder = reinterpret_cast<Recorder*>(GetWindowLongPtr(window, GWLP_USERDATA));
  }
  if (recorder) {
    recorder->log.push_back({window, message, wParam, lParam});
    if (recorder->handler) {
      if (std::optional<LRESULT> answer = recorder->handler(window, message, wParam, lParam))
        return *answer;
    }
  }
  return DefWindowProc(window, message, wParam, lParam);
}

inline const char* RecorderClass()
{
  static const char* name = [] {
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = RecorderProc;
    wc.lpszClassName = "RecorderWindow";
    RegisterClass(&wc);
    return "RecorderWindow";
  }();
  return name;
}

inline HWND CreateRecorded(Recorder& recorder, DWORD style = 0, HWND parent = nullptr, int id = 0,
                           const char* name = "")
{
  return CreateWindowEx(0, RecorderClass(), name, style, 10, 20, 100, 50, parent,
                        reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, &recorder);
}

inline int PumpAll();

// Input state is the process's: a test of input starts with nothing pressed,
// the mouse away from its windows and no double click pending (on the test
// clock).
inline void ResetInput()
{
  for (WORD key : {VK_SHIFT, VK_CONTROL, VK_MENU})
    win::InjectKey(key, false);
  win::InjectMouseMove({5000, 5000});
  AdvanceTestClock(10000);
  PumpAll();
}

// Takes every queued message and dispatches it; returns how many there were.
inline int PumpAll()
{
  int count = 0;
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    ++count;
  }
  return count;
}

// Presses and releases a key with others held, as a user would type it;
// `text` is what the key gives. Only queued: a modal loop running takes it.
inline void QueueKeyStroke(WORD key, std::initializer_list<WORD> held = {}, std::string_view text = {})
{
  for (WORD h : held)
    win::InjectKey(h, true);
  win::InjectKey(key, true, text);
  win::InjectKey(key, false);
  for (WORD h : held)
    win::InjectKey(h, false);
}

// A left click at a screen point, handled, and time enough after it that
// the next press is no double click.
inline void ClickApart(POINT at)
{
  win::InjectMouseMove(at);
  win::InjectMouseButton(win::MouseButton::Left, true);
  win::InjectMouseButton(win::MouseButton::Left, false);
  PumpAll();
  AdvanceTestClock(1000);
}

namespace loop_action {
inline thread_local bool (*tAccept)(HWND) = nullptr;
inline thread_local std::function<void(HWND, int)> tAct;
inline thread_local int tTick = 0;

inline void OnTick(HWND, UINT, UINT_PTR, DWORD)
{
  HWND active = GetActiveWindow();
  if (tAct && tAccept && tAccept(active))
    tAct(active, tTick++);
}
} // namespace loop_action

// Runs `run`, which sits in a modal window's loop, while a thread timer
// hands `act` the active window each millisecond, when `accept` takes it,
// with how many times it ran; answers what `run` answers.
template <typename Run> auto WithActionInLoop(bool (*accept)(HWND), std::function<void(HWND, int)> act, Run run)
{
  using namespace loop_action;
  tAccept = accept;
  tAct = std::move(act);
  tTick = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, 1, OnTick);
  auto result = run();
  KillTimer(nullptr, timer);
  tAct = nullptr;
  tAccept = nullptr;
  return result;
}

// QueueKeyStroke, then every message it gave handled.
inline void Press(WORD key, std::initializer_list<WORD> held = {}, std::string_view text = {})
{
  QueueKeyStroke(key, held, text);
  PumpAll();
}

// A recorded top-level window at the screen origin, 400 x 300, to hold the
// controls of a test, with the keys, the buttons and the pointer at rest.
class ControlTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    for (WORD key : {VK_SHIFT, VK_CONTROL, VK_MENU})
      win::InjectKey(key, false);
    win::InjectMouseButton(win::MouseButton::Left, false);
    win::InjectMouseMove({5000, 5000});
    AdvanceTestClock(10000);
    PumpAll();
    parent_ =
        CreateWindowEx(0, RecorderClass(), "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr, &log_);
    ASSERT_NE(parent_, nullptr);
  }
  void TearDown() override
  {
    log_.handler = nullptr;
    DestroyWindow(parent_);
    PumpAll();
  }

  Recorder log_;
  HWND parent_ = nullptr;
};

} // namespace win_test
