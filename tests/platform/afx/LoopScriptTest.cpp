// The script that plays a modal window's user: a step that waits in vain,
// and a step that never returns because what it set off waits in a loop of
// its own for a later step, both end in a failure instead of a hang; a step
// that waits many ticks, but not long, is still waited for.
#include "tests/platform/afx/LoopScript.h"

#include "platform/base/Clock.h"
#include "platform/win/MessageQueue.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

namespace {

// The thread's loop until the script is done or a quit comes.
void RunUntilDone(const loop_script::LoopScript& script)
{
  MSG msg{};
  while (!script.Finished() && GetMessage(&msg, nullptr, 0, 0) > 0)
    DispatchMessage(&msg);
}

TEST(LoopScriptTest, AStepStuckInALoopOfItsOwnFailsInsteadOfHanging)
{
  bool released = false;
  bool releasedInTheLoop = true;
  bool laterStepRan = false;
  EXPECT_NONFATAL_FAILURE(
      {
        loop_script::LoopScript script({
            [&] {
              // As a pumped click whose handler waits for the next step.
              MSG msg{};
              while (!released && GetMessage(&msg, nullptr, 0, 0) > 0)
                DispatchMessage(&msg);
              releasedInTheLoop = released;
              return true;
            },
            [&] {
              laterStepRan = true;
              released = true;
              return true;
            },
        },
        std::chrono::seconds(0));
        RunUntilDone(script);
      },
      "step 0 of the script did not return");
  EXPECT_FALSE(releasedInTheLoop) << "the later step could not run while the first sat in its loop";
  // The script went on after the quit had ended the loop.
  EXPECT_TRUE(laterStepRan);
}

TEST(LoopScriptTest, AStepThatWaitsInVainFails)
{
  int tries = 0;
  EXPECT_NONFATAL_FAILURE(
      {
        loop_script::LoopScript script(
            {[&] {
              ++tries;
              return false;
            }},
            std::chrono::seconds(0));
        MSG msg{};
        while (GetMessage(&msg, nullptr, 0, 0) > 0)
          DispatchMessage(&msg);
      },
      "step 0 of the script waited in vain");
  EXPECT_GT(tries, 2000);
}

// On the test clock the ticks come as fast as the loop spins: a step waiting
// for a worker thread that a busy machine holds back sees thousands of them
// go by, and is waited for all the same.
TEST(LoopScriptTest, AStepIsWaitedForThroughManyQuickTicks)
{
  UseTestClock(true);
  int tries = 0;
  bool ran = false;
  {
    loop_script::LoopScript script({
        [&] { return ++tries > 5000; },
        [&] {
          ran = true;
          return true;
        },
    });
    RunUntilDone(script);
  }
  UseTestClock(false);
  EXPECT_TRUE(ran);
  EXPECT_EQ(tries, 5001);
}

} // namespace
