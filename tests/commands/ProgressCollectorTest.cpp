// The progress collector: averaging the workers, never reporting less than
// before, collapsing queued reports, the run's begin and end at the sink, and
// cancellation. Messages are posted the way workers post them and handled by
// pumping this thread's queue.
#include "commands/ProgressCollectorWnd.h"

#include "commands/ProcessingMessages.h"
#include "tests/commands/CommandsTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using commands_test::RecordingSink;
using win_test::PumpAll;

class ProgressCollector : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_NE(collector_.GetWindow(), nullptr);
    collector_.SetSink(&sink_);
    PumpAll();
  }

  void Post(UINT message, int key, int percent = 0)
  {
    ASSERT_TRUE(PostMessage(collector_.GetWindow(), message, static_cast<WPARAM>(key), percent));
  }
  // One message at a time, so nothing is collapsed.
  void Report(int key, int percent)
  {
    Post(PCM_PROGRESS, key, percent);
    PumpAll();
  }

  CProgressCollectorWnd collector_;
  RecordingSink sink_;
};

TEST_F(ProgressCollector, SingleWorkerNeverGoesBack)
{
  Post(PCM_THREADSTART, 1);
  PumpAll();
  EXPECT_EQ(sink_.begins, 1);
  for (int percent : {10, 40, 30})
    Report(1, percent);
  EXPECT_EQ(sink_.reports, (std::vector<int>{10, 40, 40}));
  Post(PCM_THREADEND, 1);
  PumpAll();
  EXPECT_EQ(sink_.ends, 1);
  EXPECT_EQ(sink_.reports.back(), 100) << "the sink's end reports 100";
}

TEST_F(ProgressCollector, WorkersAreAveraged)
{
  Post(PCM_THREADSTART, 1);
  Post(PCM_THREADSTART, 2);
  PumpAll();
  EXPECT_EQ(sink_.begins, 1) << "only the first worker begins the run";
  Report(1, 50);
  EXPECT_EQ(sink_.reports, (std::vector<int>{25}));
  Report(1, 100);
  EXPECT_EQ(sink_.reports, (std::vector<int>{25, 50}));
  Post(PCM_THREADEND, 1);
  PumpAll();
  EXPECT_EQ(sink_.ends, 0) << "one worker still runs";
  Report(2, 10);
  EXPECT_EQ(sink_.reports.back(), 50);
  Post(PCM_THREADEND, 2);
  PumpAll();
  EXPECT_EQ(sink_.ends, 1);
}

TEST_F(ProgressCollector, QueuedReportsCollapseIntoTheNewest)
{
  Post(PCM_THREADSTART, 1);
  PumpAll();
  for (int percent : {5, 10, 15, 20, 25})
    Post(PCM_PROGRESS, 1, percent);
  EXPECT_EQ(PumpAll(), 1);
  EXPECT_EQ(sink_.reports, (std::vector<int>{25}));
}

TEST_F(ProgressCollector, MessagesOfUnknownWorkersAreIgnored)
{
  EXPECT_EQ(SendMessage(collector_.GetWindow(), PCM_THREADEND, 7, 0), -1);
  EXPECT_EQ(SendMessage(collector_.GetWindow(), PCM_PROGRESS, 7, 50), 0);
  EXPECT_EQ(sink_.ends, 0);
  EXPECT_TRUE(sink_.reports.empty());
}

TEST_F(ProgressCollector, ResetStartsTheNextRunFromZero)
{
  Post(PCM_THREADSTART, 1);
  PumpAll();
  Report(1, 60);
  Post(PCM_THREADEND, 1);
  PumpAll();
  collector_.Reset();
  PumpAll();
  Post(PCM_THREADSTART, 2);
  PumpAll();
  EXPECT_EQ(sink_.begins, 2);
  Report(2, 10);
  EXPECT_EQ(sink_.reports.back(), 10);
}

// A reset made on another thread while the previous run's end is still
// queued: the previous sink still gets its end, in order, and the new sink
// gets the new run.
TEST_F(ProgressCollector, ResetFromAnotherThreadKeepsEachRunWhole)
{
  Post(PCM_THREADSTART, 1);
  PumpAll();
  Post(PCM_PROGRESS, 1, 30);
  Post(PCM_THREADEND, 1);
  RecordingSink next;
  std::thread([&] {
    collector_.Reset();
    collector_.SetSink(&next);
    PostMessage(collector_.GetWindow(), PCM_THREADSTART, 2, 0);
    PostMessage(collector_.GetWindow(), PCM_PROGRESS, 2, 20);
  }).join();
  PumpAll();
  EXPECT_EQ(sink_.begins, 1);
  EXPECT_EQ(sink_.ends, 1);
  // The newest queued report stands for all of them, and the old run has no
  // worker 2: nothing but the end reaches the old sink.
  EXPECT_EQ(sink_.reports, (std::vector<int>{100}));
  EXPECT_EQ(next.begins, 1);
  EXPECT_EQ(next.ends, 0);
}

// A worker that outlived its run never ends it; the reset does, so whoever
// waits for the end is not left waiting.
TEST_F(ProgressCollector, ResetEndsARunWhoseWorkersNeverEnded)
{
  Post(PCM_THREADSTART, 1);
  PumpAll();
  RecordingSink next;
  collector_.Reset();
  collector_.SetSink(&next);
  PumpAll();
  EXPECT_EQ(sink_.ends, 1);
  Post(PCM_THREADEND, 1);
  PumpAll();
  EXPECT_EQ(sink_.ends, 1);
  EXPECT_EQ(next.ends, 0);
}

TEST_F(ProgressCollector, Cancellation)
{
  CProgressCollectorWnd bare;
  EXPECT_FALSE(bare.IsCancelled()) << "flag clear, no sink";

  EXPECT_FALSE(collector_.IsCancelled());
  sink_.RequestCancel(true);
  EXPECT_TRUE(collector_.IsCancelled());
  sink_.RequestCancel(false);
  collector_.Cancel();
  EXPECT_TRUE(collector_.IsCancelled());
  const std::uint32_t generation = collector_.GetRunGeneration();
  collector_.Reset();
  EXPECT_FALSE(collector_.IsCancelled());
  EXPECT_FALSE(collector_.IsCancelledFor(collector_.GetRunGeneration()));
  EXPECT_TRUE(collector_.IsCancelledFor(generation)) << "a worker of the replaced run stays cancelled";
}

TEST_F(ProgressCollector, CallbacksReportAndAskThroughTheRootsUserWords)
{
  ProgressContext root;
  root.SetProgressCallback(CollectorProgressCallback);
  root.SetCancelCallback(CollectorCancelCallback);
  root.SetUserWord1(collector_.GetWindow());
  root.SetUserWord2(&collector_);
  root.SetUserWord3(4);
  root.SetUserWord4(collector_.GetRunGeneration());
  Post(PCM_THREADSTART, 4);
  PumpAll();
  {
    ProgressContext child(&root);
    EXPECT_EQ(child.SetPosition(37), 0) << "reporting never cancels";
  }
  PumpAll();
  EXPECT_EQ(sink_.reports, (std::vector<int>{37}));
  EXPECT_FALSE(root.IsCancelled());
  collector_.Cancel();
  EXPECT_TRUE(root.IsCancelled());
}

TEST(ProgressWorkerTest, CompletionEventFollowsTheRun)
{
  RecordingSink sink;
  EXPECT_EQ(WaitForSingleObject(sink.GetCompletionEvent(), 0), WAIT_OBJECT_0) << "signalled while nothing runs";
  sink.OnEnd();
  sink.OnBegin();
  EXPECT_EQ(WaitForSingleObject(sink.GetCompletionEvent(), 0), WAIT_TIMEOUT);
  sink.OnEnd();
  EXPECT_EQ(sink.reports, (std::vector<int>{100, 100}));
  EXPECT_EQ(WaitForSingleObject(sink.GetCompletionEvent(), 0), WAIT_OBJECT_0);

  sink.RequestCancel(true);
  EXPECT_TRUE(sink.IsCancelled());
  sink.BeginRun();
  EXPECT_TRUE(sink.IsRunning());
  EXPECT_FALSE(sink.IsCancelled());
  sink.EndRun();
  EXPECT_FALSE(sink.IsRunning());
}

} // namespace
