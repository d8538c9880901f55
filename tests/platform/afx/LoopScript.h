// Plays the user of a modal window from inside its own loop: the steps run in
// turn from a thread timer, which fires in whatever loop the thread sits in
// (a dialog's, a message box's). A step answering false is tried again at the
// next tick, as when the window it waits for is not up yet. Input is injected
// for the loop to take, never pumped from here, so it goes through the
// dialog's own keyboard handling as a user's would.
//
// A step must not wait itself for what only the loop brings about: the loop
// stands still while it waits. On the test clock each tick moves the clock
// on, so the timer is due again at once: a loop that runs until the queue is
// empty never ends while a script lives, and the thread's other timers (a
// window's start-up timer, say) fall due as the ticks go by.
#pragma once

#include "platform/base/Clock.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "tests/HangCeiling.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace loop_script {

class LoopScript {
public:
  using Step = std::function<bool()>;

  // A step may wait this long, in real time, for what it waits for, so that
  // only something that will not come reaches it. Ticks alone are no
  // measure: on the test clock they come as fast as the loop spins, and the
  // busier the machine, the more of them pass while a worker thread gets
  // through its job.
  static constexpr std::chrono::seconds kPatience = test_support::kHangCeiling;

  explicit LoopScript(std::vector<Step> steps, std::chrono::steady_clock::duration patience = kPatience)
      : steps_(std::move(steps)), previous_(tCurrent), patience_(patience)
  {
    tCurrent = this;
    timer_ = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, &LoopScript::OnTick);
    Advance();
  }
  ~LoopScript()
  {
    KillTimer(nullptr, timer_);
    tCurrent = previous_;
    // The quit that ended the loops after a vain wait must not end the next
    // test's loops too.
    MSG quit{};
    if (gaveUp_)
      while (PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
      }
  }
  LoopScript(const LoopScript&) = delete;
  LoopScript& operator=(const LoopScript&) = delete;

  bool Finished() const { return next_ >= steps_.size(); }

private:
  using Clock = std::chrono::steady_clock;

  // A step that has waited this many ticks and its patience has waited for
  // something that will not come: the test fails and a quit ends every modal
  // loop the thread sits in, however deeply nested, so it cannot hang.
  static constexpr int kTicks = 2000;

  bool OutOfPatience(int ticks, Clock::time_point since) const
  {
    return ticks > kTicks && Clock::now() - since > patience_;
  }

  static void Advance()
  {
    if (IsTestClockOn())
      AdvanceTestClock(USER_TIMER_MINIMUM);
  }

  static void OnTick(HWND, UINT, UINT_PTR, DWORD)
  {
    LoopScript* self = tCurrent;
    if (!self)
      return;
    if (self->running_) {
      // The step has not returned: something it dispatched (a click it
      // pumped, say) sits in a loop of its own, maybe waiting for a later
      // step, which cannot run from here. Past the same patience the test
      // fails and a quit ends that loop, instead of the run hanging in it.
      if (++self->stuckTicks_ == 1)
        self->stuckSince_ = Clock::now();
      if (self->OutOfPatience(self->stuckTicks_, self->stuckSince_) && !self->gaveUp_) {
        ADD_FAILURE() << "step " << self->next_ << " of the script did not return: it entered a loop that waits";
        self->gaveUp_ = true;
        PostQuitMessage(1);
      }
      return;
    }
    self->stuckTicks_ = 0;
    Advance();
    if (self->Finished())
      return;
    self->running_ = true;
    if (self->tries_ == 0)
      self->stepSince_ = Clock::now();
    if (self->steps_[self->next_]()) {
      ++self->next_;
      self->tries_ = 0;
    } else if (self->OutOfPatience(++self->tries_, self->stepSince_)) {
      ADD_FAILURE() << "step " << self->next_ << " of the script waited in vain";
      self->next_ = self->steps_.size();
      self->gaveUp_ = true;
      PostQuitMessage(1);
    }
    self->running_ = false;
  }

  static inline thread_local LoopScript* tCurrent = nullptr;

  std::vector<Step> steps_;
  LoopScript* previous_;
  UINT_PTR timer_ = 0;
  Clock::duration patience_;
  std::size_t next_ = 0;
  int tries_ = 0;
  Clock::time_point stepSince_;
  // Ticks that came while a step had not returned.
  int stuckTicks_ = 0;
  Clock::time_point stuckSince_;
  bool running_ = false;
  bool gaveUp_ = false;
};

// The active window when it is a dialog with this caption, else null.
inline HWND ActiveDialog(std::string_view caption)
{
  HWND active = GetActiveWindow();
  char text[128] = "";
  char name[16] = "";
  if (!active || !GetWindowText(active, text, sizeof text) || !GetClassName(active, name, sizeof name))
    return nullptr;
  return caption == text && std::string_view(name) == "#32770" ? active : nullptr;
}

inline void Key(WORD key, std::string_view text = {})
{
  win::InjectKey(key, true, text);
  win::InjectKey(key, false);
}

// Printable ASCII typed key by key.
inline void Type(std::string_view text)
{
  for (char c : text) {
    const bool letter = std::isalpha(static_cast<unsigned char>(c)) != 0;
    const WORD key = letter ? static_cast<WORD>(std::toupper(static_cast<unsigned char>(c)))
                            : (c == ' ' ? VK_SPACE : static_cast<WORD>(c));
    Key(key, std::string_view(&c, 1));
  }
}

// A left click in the middle of `window`.
inline void Click(HWND window)
{
  RECT r{};
  GetWindowRect(window, &r);
  win::InjectMouseMove({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  win::InjectMouseButton(win::MouseButton::Left, true);
  win::InjectMouseButton(win::MouseButton::Left, false);
}

inline std::string ItemText(HWND dialog, int id)
{
  char text[1024] = "";
  GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

} // namespace loop_script
