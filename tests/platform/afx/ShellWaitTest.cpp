// The wait for a program handed to the desktop, as a window's thread does it:
// the thread's messages go on, and the wait still ends on the program's end,
// on a stop and at its bound when the queue never runs dry.
#include "platform/afx/Wnd.h"
#include "platform/base/Clock.h"
#include "platform/base/Shell.h"

#include "tests/FifoRelease.h"
#include "tests/HangCeiling.h"
#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr auto kCeiling = test_support::kHangCeiling;
constexpr UINT kTickMs = 10;
// Ticks an unmended wait spins through before the test ends it with a quit.
constexpr int kWatchdogTicks = 5000;

enum class Ending { kProgramEnds, kStopped, kBound };

struct Case {
  const char* name;
  Ending ending;
  int boundMs;
  int expected;
};

// A program that runs until the test writes a line into its fifo.
class HeldProgram {
public:
  explicit HeldProgram(const fs::path& folder) : fifo_((folder / "release").string())
  {
    EXPECT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
  }
  std::vector<std::string> Command() const { return {"/bin/sh", "-c", "read code < '" + fifo_ + "'; exit $code"}; }
  // Once it is reading, lets it end with `status`.
  bool Release(int status) const { return test_support::ReleaseThroughFifo(fifo_, status); }

private:
  std::string fifo_;
};

bool NoProgramRuns()
{
  const auto until = std::chrono::steady_clock::now() + kCeiling;
  while (ShellProgramsRunningForTest() != 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return ShellProgramsRunningForTest() == 0;
}

// A thread timer that is due again as soon as its tick returns, since each
// tick moves the test clock on by its period; at the third tick it makes
// the wait's end happen.
struct Ticker {
  static inline const Case* current = nullptr;
  static inline const HeldProgram* program = nullptr;
  static inline int ticks = 0;
  static inline int ticksAfterEnd = -1;
  static inline bool released = false;

  static void OnTick(HWND, UINT, UINT_PTR, DWORD)
  {
    ++ticks;
    if (ticksAfterEnd >= 0 && ++ticksAfterEnd == kWatchdogTicks)
      PostQuitMessage(7);
    AdvanceTestClock(kTickMs);
    if (ticks != 3)
      return;
    ticksAfterEnd = 0;
    if (current->ending == Ending::kStopped) {
      StopShellWaits();
    } else if (current->ending == Ending::kProgramEnds) {
      released = program->Release(5);
      // Its end is told once it has been reaped.
      released = released && NoProgramRuns();
    }
  }
};

TEST(ShellWait, EndsBetweenMessagesWhenTheQueueNeverRunsDry)
{
  const Case cases[] = {
      {"the program ends", Ending::kProgramEnds, 600000, 5},
      {"the wait is stopped", Ending::kStopped, 600000, kRunStillRunning},
      // The bound falls after the third tick: the ticks alone bring it.
      {"the bound passes", Ending::kBound, 100, kRunStillRunning},
  };
  const ShellActionRecorder recorder = SetShellActionRecorder({});
  UseTestClock(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempFolder folder("shell-wait");
    const HeldProgram program(folder.Path());
    Ticker::current = &c;
    Ticker::program = &program;
    Ticker::ticks = 0;
    Ticker::ticksAfterEnd = -1;
    Ticker::released = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, kTickMs, &Ticker::OnTick);
    AdvanceTestClock(kTickMs);
    const int result = RunAndWait(program.Command(), c.boundMs);
    KillTimer(nullptr, timer);
    MSG quit{};
    const bool quitLeft = PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
    EXPECT_FALSE(quitLeft) << "the wait spun on past its end until the test's watchdog quit it";
    EXPECT_EQ(result, c.expected);
    if (c.ending == Ending::kBound) {
      // 100 ms of 10 ms ticks, counted from the one before the wait.
      EXPECT_LE(Ticker::ticks, 10);
      EXPECT_GE(Ticker::ticks, 9) << "the wait ended before its bound";
    } else {
      EXPECT_EQ(Ticker::ticksAfterEnd, 0) << "ticks dispatched after the wait was over";
    }
    if (c.ending == Ending::kProgramEnds) {
      EXPECT_TRUE(Ticker::released);
    } else {
      EXPECT_TRUE(program.Release(0));
    }
    EXPECT_TRUE(NoProgramRuns());
  }
  UseTestClock(false);
  SetShellActionRecorder(recorder);
}

} // namespace
