// The job runner: chains over several images on the worker, inactive and
// failing steps, cancellation, the four ways a preview re-uses its cached
// results, runs that replace or wait behind each other, workers that outlive
// their wait, and waits that pump messages.
//
// Workers are held back by events the tests set; tests whose time-outs
// matter run on the test clock, and every test that could lock up on a fault
// holds a watchdog.
#include "commands/JobRunner.h"

#include "commands/JobReport.h"
#include "commands/ProcessingMessages.h"
#include "platform/base/FileUtil.h"
#include "tests/TempFolder.h"
#include "tests/commands/CommandsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <thread>

namespace {

using commands_test::ArithmeticCommand;
using commands_test::Blocking;
using commands_test::BlockingCommand;
using commands_test::ExecutionLog;
using commands_test::Gate;
using commands_test::GreyImage;
using commands_test::IntOf;
using commands_test::Outcome;
using commands_test::PixelOf;
using commands_test::RecordingSink;
using commands_test::SetActive;
using commands_test::SetAmount;
using commands_test::SetOutcome;
using commands_test::StyleOf;
using win_test::PumpAll;
namespace fs = std::filesystem;

class JobRunnerTest : public testing::Test {
protected:
  void SetUp() override { notify_ = win_test::CreateRecorded(recorder_); }
  void TearDown() override
  {
    gate_.release.Set();
    runner_.Shutdown();
    PumpAll();
    DestroyWindow(notify_);
  }

  Image* NewImage(int value)
  {
    images_.push_back(GreyImage(value));
    return images_.back().get();
  }

  // A context over one image each for `values`, with the chain's sets.
  ProcessingContextRef Context(const CommandChain& chain, std::initializer_list<int> values)
  {
    auto context = std::make_shared<ProcessingContext>();
    context->style = StyleOf(chain);
    for (int value : values)
      context->jobs.emplace_back(NewImage(value), ProcessingStyle());
    context->notifyWindow = notify_;
    return context;
  }

  // The preview's shape: one job whose image is the context's, the cache on
  // and the lock held while running.
  ProcessingContextRef Preview(const CommandChain& chain, Image* image)
  {
    auto context = std::make_shared<ProcessingContext>();
    context->style = StyleOf(chain);
    context->image = image;
    context->jobs.emplace_back(image, ProcessingStyle());
    context->cacheEnabled = true;
    context->lockWhileRunning = true;
    context->notifyWindow = notify_;
    return context;
  }

  int JobsDone() const
  {
    return static_cast<int>(std::count_if(recorder_.log.begin(), recorder_.log.end(),
                                          [](const win_test::Received& r) { return r.message == JRM_JOBDONE; }));
  }

  void Block(Blocking mode) { block_ = std::make_unique<BlockingCommand>("Block", &gate_, mode); }

  // Runs one job through a command that blocks as `mode` says; true once the
  // command has started.
  bool StartBlockedJob(Blocking mode)
  {
    Block(mode);
    blocking_ = CommandChain{block_.get()};
    runner_.Run(Context(blocking_, {0}), blocking_, false);
    return gate_.started.Wait();
  }

  // Declared before the runner, so that they outlive every worker even when
  // a test ends early.
  win_test::Watchdog watchdog_{"a job runner test"};
  ExecutionLog log_;
  Gate gate_;
  ArithmeticCommand load_{"Load", &log_, true};
  ArithmeticCommand a_{"A", &log_};
  ArithmeticCommand b_{"B", &log_};
  ArithmeticCommand c_{"C", &log_};
  std::unique_ptr<BlockingCommand> block_;
  CommandChain blocking_;
  std::vector<std::unique_ptr<Image>> images_;
  RecordingSink sink_;
  win_test::Recorder recorder_;
  HWND notify_ = nullptr;
  JobRunner runner_;
};

TEST_F(JobRunnerTest, RunsTheChainOverEveryImageOnTheWorker)
{
  CommandChain chain{&a_, &b_};
  ProcessingContextRef context = Context(chain, {0, 0, 0});
  SetAmount(context->style, "B", 10);
  // The second image's own set takes precedence over the context's.
  context->jobs[1].style["A"] = a_.GetParameters();
  SetAmount(context->jobs[1].style, "A", 5);
  context->progressSink = &sink_;

  EXPECT_EQ(runner_.Run(context, chain, true), 0);
  EXPECT_FALSE(runner_.IsRunning());
  EXPECT_EQ(PixelOf(*context->jobs[0].image), 11);
  EXPECT_EQ(PixelOf(*context->jobs[1].image), 15);
  EXPECT_EQ(PixelOf(*context->jobs[2].image), 11);

  const std::vector<commands_test::Execution> runs = log_.Entries();
  ASSERT_EQ(runs.size(), 6u);
  const int amounts[] = {1, 10, 5, 10, 1, 10};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].command, i % 2 ? "B" : "A");
    EXPECT_EQ(runs[i].amount, amounts[i]);
    EXPECT_NE(runs[i].thread, GetCurrentThreadId());
    EXPECT_EQ(runs[i].thread, runs[0].thread) << "one worker takes every image";
  }

  PumpAll();
  EXPECT_EQ(JobsDone(), 1);
  EXPECT_EQ(sink_.begins, 1);
  EXPECT_EQ(sink_.ends, 1);
  ASSERT_FALSE(sink_.reports.empty());
  EXPECT_TRUE(std::is_sorted(sink_.reports.begin(), sink_.reports.end()));
  EXPECT_GT(sink_.reports.front(), 0);
  EXPECT_EQ(sink_.reports.back(), 100);
}

TEST_F(JobRunnerTest, InactiveCommandsAreLeftOut)
{
  CommandChain chain{&a_, &b_, &c_};
  ProcessingContextRef context = Context(chain, {0});
  SetActive(context->style, "B", false);
  runner_.Run(context, chain, true);
  EXPECT_EQ(log_.Commands(), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(PixelOf(*context->jobs[0].image), 2);
}

// A failing step costs only itself: the next one starts again from the
// job's picture, and nothing of the failure is cached.
TEST_F(JobRunnerTest, AFailedStepLosesOnlyItself)
{
  for (Outcome outcome : {commands_test::kReturnBadInput, commands_test::kThrowLibraryError,
                          commands_test::kThrowBadAlloc, commands_test::kThrowOther}) {
    log_.Clear();
    CommandChain chain{&a_, &b_, &c_};
    ProcessingContextRef context = Context(chain, {0, 0});
    SetOutcome(context->style, "B", outcome);
    runner_.Run(context, chain, true);
    EXPECT_EQ(log_.Commands(), (std::vector<std::string>{"A", "B", "C", "A", "B", "C"})) << outcome;
    EXPECT_EQ(PixelOf(*context->jobs[0].image), 2) << outcome;
    EXPECT_EQ(PixelOf(*context->jobs[1].image), 2) << outcome;

    Image* image = NewImage(0);
    ProcessingContextRef preview = Preview(chain, image);
    SetOutcome(preview->style, "B", outcome);
    runner_.Run(preview, chain, true);
    EXPECT_EQ(PixelOf(*image), 2) << outcome;
    EXPECT_EQ(preview->cache->count("A"), 1u);
    EXPECT_EQ(preview->cache->count("B"), 0u) << outcome;
    EXPECT_EQ(preview->cache->count("C"), 1u);
  }
  PumpAll();
  EXPECT_EQ(JobsDone(), 8);
}

// Jobs that start without a picture have it made by their first command;
// those pictures, and one made by a step that then failed, are the worker's
// to free (the leak checker of the sanitizer build watches this).
TEST_F(JobRunnerTest, PicturesMadeByTheWorkerAreFreed)
{
  ArithmeticCommand make("Make", &log_, true, true);
  CommandChain chain{&make, &a_};
  auto context = std::make_shared<ProcessingContext>();
  context->style = StyleOf(chain);
  context->jobs.emplace_back(nullptr, ProcessingStyle());
  context->jobs.emplace_back(nullptr, ProcessingStyle());
  context->jobs[1].style["Make"] = make.GetParameters();
  SetOutcome(context->jobs[1].style, "Make", commands_test::kFailAfterCreating);
  runner_.Run(context, chain, true);
  EXPECT_EQ(log_.Commands(), (std::vector<std::string>{"Make", "A", "Make", "A"}));
  EXPECT_EQ(context->jobs[0].image, nullptr) << "the caller's records are never written";
}

// Cancellation ends the run: the worker still says it ended, says nothing
// about completed jobs, and lets go of the context's lock.
TEST_F(JobRunnerTest, CancellationEndsTheRun)
{
  for (Outcome outcome : {commands_test::kReturnCancelled, commands_test::kReturnLibraryCancelled,
                          commands_test::kThrowLibraryCancelled}) {
    log_.Clear();
    recorder_.log.clear();
    RecordingSink sink;
    CommandChain chain{&a_, &b_, &c_};
    ProcessingContextRef context = Context(chain, {0, 0});
    context->lockWhileRunning = true;
    context->progressSink = &sink;
    SetOutcome(context->style, "B", outcome);
    runner_.Run(context, chain, true);
    EXPECT_EQ(log_.Commands(), (std::vector<std::string>{"A", "B"})) << outcome;
    PumpAll();
    EXPECT_EQ(sink.begins, 1) << outcome;
    EXPECT_EQ(sink.ends, 1) << "PCM_THREADEND arrived";
    EXPECT_EQ(JobsDone(), 0) << outcome;
    ASSERT_TRUE(context->lock->mutex.try_lock()) << outcome;
    context->lock->mutex.unlock();
  }
}

// A run with a report is heard of however it ends, and its report then
// says that every job's worker has ended: completed, cancelled, or a step
// that failed; and whether they ran through, which a cancelled run did not.
// Before the end it says neither.
TEST_F(JobRunnerTest, ARunWithAReportIsHeardOfHoweverItEnds)
{
  struct Case {
    Outcome outcome;
    bool completes;
  };
  const Case cases[] = {
      {commands_test::kReturnCancelled, false}, {commands_test::kThrowLibraryCancelled, false},
      {commands_test::kReturnBadInput, true},   {commands_test::kThrowBadAlloc, true},
      {commands_test::kSucceed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome);
    recorder_.log.clear();
    CommandChain chain{&a_, &b_};
    ProcessingContextRef context = Context(chain, {0, 0});
    auto report = std::make_shared<JobReport>(std::vector<std::string>{"one", "two"});
    context->report = report;
    SetOutcome(context->style, "B", c.outcome);
    EXPECT_FALSE(report->HasEnded());
    runner_.Run(context, chain, true);
    PumpAll();
    EXPECT_EQ(JobsDone(), 1);
    EXPECT_TRUE(report->HasEnded());
    EXPECT_EQ(report->HasRunThrough(), c.completes);
    // A run without a report is still heard of only when it completes.
    recorder_.log.clear();
    ProcessingContextRef plain = Context(chain, {0});
    SetOutcome(plain->style, "B", c.outcome);
    runner_.Run(plain, chain, true);
    PumpAll();
    EXPECT_EQ(JobsDone(), c.completes ? 1 : 0);
  }

  // Still running: not ended; once let go: ended.
  Block(Blocking::kIgnoresCancel);
  blocking_ = CommandChain{block_.get()};
  ProcessingContextRef held = Context(blocking_, {0});
  auto report = std::make_shared<JobReport>(std::vector<std::string>{"held"});
  held->report = report;
  runner_.Run(held, blocking_, false);
  ASSERT_TRUE(gate_.started.Wait());
  EXPECT_FALSE(report->HasEnded());
  EXPECT_FALSE(report->HasRunThrough());
  gate_.release.Set();
  runner_.WaitAll();
  EXPECT_TRUE(report->HasEnded());
  EXPECT_TRUE(report->HasRunThrough());
}

// The preview: a change in a late step restarts after the last unchanged one.
TEST_F(JobRunnerTest, PreviewReusesCachedResults)
{
  CommandChain chain{&load_, &b_, &c_};
  Image* image = NewImage(0);
  ProcessingContextRef context = Preview(chain, image);
  SetAmount(context->style, "Load", 3);
  SetAmount(context->style, "B", 10);
  SetAmount(context->style, "C", 100);
  const auto run = [&] {
    log_.Clear();
    MakePixelsPrivate(*image);
    *image->PixelAddress(0, 0, 1) = 0;
    runner_.Run(context, chain, true);
    return log_.Commands();
  };
  const auto entryPixels = [&](const char* name) { return context->cache->at(name).image.PixelAddress(0, 0, 1); };

  EXPECT_EQ(run(), (std::vector<std::string>{"Load", "B", "C"}));
  EXPECT_EQ(PixelOf(*image), 113);
  ASSERT_EQ(context->cache->size(), 3u);

  // Same parameters: nothing runs, the last result comes back.
  EXPECT_EQ(run(), std::vector<std::string>{});
  EXPECT_EQ(PixelOf(*image), 113);

  // The last step changed: only it runs, from the result before it, and
  // only its entry is replaced.
  std::uint8_t* loadEntry = entryPixels("Load");
  std::uint8_t* bEntry = entryPixels("B");
  SetAmount(context->style, "C", 200);
  EXPECT_EQ(run(), (std::vector<std::string>{"C"}));
  EXPECT_EQ(PixelOf(*image), 213);
  EXPECT_EQ(entryPixels("Load"), loadEntry);
  EXPECT_EQ(entryPixels("B"), bEntry);
  EXPECT_EQ(IntOf(context->cache->at("C").parameters, 0), 200);

  // A middle step changed: it and every later one run.
  SetAmount(context->style, "B", 20);
  EXPECT_EQ(run(), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(PixelOf(*image), 223);
  EXPECT_EQ(entryPixels("Load"), loadEntry);

  // The first step changed: everything runs again.
  SetAmount(context->style, "Load", 4);
  EXPECT_EQ(run(), (std::vector<std::string>{"Load", "B", "C"}));
  EXPECT_EQ(PixelOf(*image), 224);
  EXPECT_EQ(context->cache->size(), 3u);
  PumpAll();
  EXPECT_EQ(JobsDone(), 5);
}

// A step whose result stands for the pictures before it, as a turn does.
class SupersedingCommand : public ArithmeticCommand {
public:
  using ArithmeticCommand::ArithmeticCommand;
  bool SupersedesEarlierResults() const override { return true; }
};

// Once a superseding step's result is cached, the steps before it keep only
// what they ran with: a change after it restarts from its result without
// running them, a change of it runs them again, and while it is inactive
// their pictures stay.
TEST_F(JobRunnerTest, AStepThatSupersedesTheResultsBeforeItLetsGoOfTheirPictures)
{
  SupersedingCommand turn("Turn", &log_);
  CommandChain chain{&load_, &b_, &turn, &c_};
  Image* image = NewImage(0);
  ProcessingContextRef context = Preview(chain, image);
  SetAmount(context->style, "Load", 3);
  SetAmount(context->style, "B", 10);
  SetAmount(context->style, "Turn", 100);
  const auto run = [&] {
    log_.Clear();
    MakePixelsPrivate(*image);
    *image->PixelAddress(0, 0, 1) = 0;
    runner_.Run(context, chain, true);
    return log_.Commands();
  };
  // The entries that still hold a picture.
  const auto held = [&] {
    std::vector<std::string> names;
    for (const auto& [name, entry] : *context->cache)
      if (entry.image.HasPixels())
        names.push_back(name);
    return names;
  };

  struct Case {
    const char* change;
    std::function<void()> apply;
    std::vector<std::string> runs;
    int pixel;
    std::vector<std::string> held;
  };
  const Case cases[] = {
      {"first run", [] {}, {"Load", "B", "Turn", "C"}, 114, {"C", "Turn"}},
      {"nothing", [] {}, {}, 114, {"C", "Turn"}},
      {"a step after it", [&] { SetAmount(context->style, "C", 2); }, {"C"}, 115, {"C", "Turn"}},
      {"the step itself",
       [&] { SetAmount(context->style, "Turn", 50); },
       {"Load", "B", "Turn", "C"},
       65,
       {"C", "Turn"}},
      {"the step made inactive",
       [&] { SetActive(context->style, "Turn", false); },
       {"Load", "B", "C"},
       15,
       {"B", "C", "Load"}},
      {"the step active again", [&] { SetActive(context->style, "Turn", true); }, {"Turn", "C"}, 65, {"C", "Turn"}},
      {"a step before it", [&] { SetAmount(context->style, "B", 20); }, {"Load", "B", "Turn", "C"}, 75, {"C", "Turn"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    c.apply();
    EXPECT_EQ(run(), c.runs);
    EXPECT_EQ(PixelOf(*image), c.pixel);
    EXPECT_EQ(held(), c.held);
    // Every step that ran is still known as run, picture or not.
    EXPECT_EQ(context->cache->count("Load"), 1u);
    EXPECT_EQ(context->cache->count("B"), 1u);
  }
  PumpAll();
  EXPECT_EQ(JobsDone(), static_cast<int>(std::size(cases)));

  // A picture let go at the end of the chain: the run restarts from the
  // last picture held and runs the rest.
  ASSERT_TRUE(context->ReleaseResult("C"));
  GenericCommand* last = nullptr;
  const std::vector<SelectedCommand> selected = SelectCommandsToRun(chain, context, ProcessingStyle(), &last);
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0].first, &c_);
  EXPECT_EQ(last, &turn);
  EXPECT_EQ(run(), (std::vector<std::string>{"C"}));
  EXPECT_EQ(PixelOf(*image), 75);
}

TEST_F(JobRunnerTest, SelectionAroundInactiveCommands)
{
  CommandChain chain{&load_, &b_, &c_};
  Image* image = NewImage(0);
  ProcessingContextRef context = Preview(chain, image);
  const ProcessingStyle noJobStyle;

  // Never active, never cached: the prefix stays open past it.
  SetActive(context->style, "B", false);
  runner_.Run(context, chain, true);
  ASSERT_EQ(context->cache->count("B"), 0u);
  GenericCommand* last = nullptr;
  EXPECT_TRUE(SelectCommandsToRun(chain, context, noJobStyle, &last).empty());
  EXPECT_EQ(last, &c_);

  // Cached while active, now inactive with other parameters: the prefix
  // closes there and the entries from it on are gone.
  SetActive(context->style, "B", true);
  runner_.Run(context, chain, true);
  ASSERT_EQ(context->cache->size(), 3u);
  SetActive(context->style, "B", false);
  last = nullptr;
  const std::vector<SelectedCommand> selected = SelectCommandsToRun(chain, context, noJobStyle, &last);
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0].first, &c_);
  EXPECT_EQ(last, &load_);
  EXPECT_EQ(context->cache->size(), 1u);

  // A command with no set anywhere is left out without breaking anything.
  ArithmeticCommand stranger("Stranger", &log_);
  CommandChain withStranger{&load_, &stranger, &b_, &c_};
  last = nullptr;
  EXPECT_EQ(SelectCommandsToRun(withStranger, context, noJobStyle, &last).size(), 1u);
  EXPECT_EQ(last, &load_);
}

TEST_F(JobRunnerTest, RunCancelsTheRunningJobAndWaitsForIt)
{
  Block(Blocking::kCancellable);
  CommandChain blocking{block_.get()};
  ProcessingContextRef first = Context(blocking, {0});
  first->progressSink = &sink_;
  runner_.Run(first, blocking, false);
  ASSERT_TRUE(gate_.started.Wait());

  CommandChain chain{&a_};
  RecordingSink secondSink;
  ProcessingContextRef second = Context(chain, {0});
  second->progressSink = &secondSink;
  EXPECT_EQ(runner_.Run(second, chain, false), 0);
  EXPECT_TRUE(gate_.finished.IsSet()) << "the first job ended before the second started";
  EXPECT_TRUE(gate_.sawCancel);
  EXPECT_EQ(runner_.WaitAll(), 0);
  EXPECT_FALSE(runner_.IsRunning());
  EXPECT_EQ(PixelOf(*second->jobs[0].image), 1);

  PumpAll();
  EXPECT_EQ(sink_.ends, 1) << "the cancelled run still ends at its own sink";
  EXPECT_EQ(secondSink.begins, 1);
  EXPECT_EQ(secondSink.ends, 1);
  EXPECT_EQ(JobsDone(), 1);
}

TEST_F(JobRunnerTest, RunWithoutJobsOnlyStops)
{
  ASSERT_TRUE(StartBlockedJob(Blocking::kCancellable));
  EXPECT_EQ(runner_.Run(std::make_shared<ProcessingContext>(), blocking_, false), 0);
  EXPECT_TRUE(gate_.finished.IsSet());
  EXPECT_FALSE(runner_.IsRunning());
}

// With the wait flag a run lets the running job finish (for up to 10 s)
// instead of cancelling it.
TEST_F(JobRunnerTest, WaitFlagWaitsBehindTheRunningJob)
{
  win_test::TestClock clock;
  ASSERT_TRUE(StartBlockedJob(Blocking::kIgnoresCancel));

  CommandChain chain{&a_};
  ProcessingContextRef second = Context(chain, {0});
  std::thread waiter([&] { runner_.Run(second, chain, true); });
  ASSERT_TRUE(WaitForClockWaiters(1)) << "the second run waits on its 10 s";
  EXPECT_TRUE(log_.Commands().empty());
  gate_.release.Set();
  waiter.join();
  EXPECT_FALSE(gate_.sawCancel) << "the running job was let finish";
  EXPECT_EQ(log_.Commands(), (std::vector<std::string>{"A"}));
  EXPECT_FALSE(runner_.IsRunning());
  PumpAll();
  EXPECT_EQ(JobsDone(), 2);
}

// RunToEnd waits for its own workers however long they take, far past the
// 10 s that bound the runner's other waits.
TEST_F(JobRunnerTest, RunToEndWaitsForItsOwnWorkersPastTheStopTime)
{
  win_test::TestClock clock;
  Block(Blocking::kIgnoresCancel);
  CommandChain chain{block_.get(), &a_};
  ProcessingContextRef context = Context(chain, {0});
  std::vector<std::string> ranWhenReturned;
  bool runningWhenReturned = true;
  std::thread waiter([&] {
    runner_.RunToEnd(context, chain);
    ranWhenReturned = log_.Commands();
    runningWhenReturned = runner_.IsRunning();
  });
  ASSERT_TRUE(gate_.started.Wait());
  // Twice, so that a wait begun just after the first move has run out too.
  AdvanceTestClock(JobRunner::kStopTimeout + 1000);
  AdvanceTestClock(JobRunner::kStopTimeout + 1000);
  gate_.release.Set();
  waiter.join();
  EXPECT_EQ(ranWhenReturned, (std::vector<std::string>{"A"})) << "returned before its worker ended";
  EXPECT_FALSE(runningWhenReturned);
  EXPECT_FALSE(gate_.sawCancel);
  PumpAll();
  EXPECT_EQ(JobsDone(), 1);
}

// What ends a RunToEnd early is its own sink asking to cancel, or a run
// started elsewhere, which cancels its workers as it cancels any job.
TEST_F(JobRunnerTest, RunToEndEndsWithItsCancelledWorkers)
{
  for (const bool bySink : {true, false}) {
    SCOPED_TRACE(bySink ? "cancelled by its sink" : "cancelled by another run");
    Gate gate;
    BlockingCommand block("Block", &gate, Blocking::kCancellable);
    CommandChain chain{&block, &a_};
    RecordingSink sink;
    ProcessingContextRef context = Context(chain, {0});
    context->progressSink = &sink;
    log_.Clear();
    std::thread waiter([&] { runner_.RunToEnd(context, chain); });
    ASSERT_TRUE(gate.started.Wait());
    if (bySink) {
      sink.RequestCancel(true);
    } else {
      CommandChain other{&b_};
      runner_.Run(Context(other, {0}), other, false);
    }
    waiter.join();
    EXPECT_TRUE(gate.sawCancel);
    EXPECT_EQ(runner_.WaitAll(), 0);
    const std::vector<std::string> expected = bySink ? std::vector<std::string>{} : std::vector<std::string>{"B"};
    EXPECT_EQ(log_.Commands(), expected) << "the cancelled chain went on";
    PumpAll();
  }
}

// A run nobody asked for now (a preset preview) never stops what runs (a
// Save As): it waits behind it, however long on the clock, and starts once
// that has ended.
TEST_F(JobRunnerTest, RunToEndWaitsBehindTheRunningJobWithoutStoppingIt)
{
  win_test::TestClock clock;
  // The running command tells, once released, whether a cancel was asked
  // for meanwhile; it does not wait on the clock.
  Block(Blocking::kIgnoresCancel);
  blocking_ = CommandChain{block_.get(), &b_};
  runner_.Run(Context(blocking_, {0}), blocking_, false);
  ASSERT_TRUE(gate_.started.Wait());

  CommandChain chain{&a_};
  ProcessingContextRef behind = Context(chain, {0});
  int ran = 99;
  std::thread waiter([&] { ran = runner_.RunToEnd(behind, chain); });
  ASSERT_TRUE(WaitForClockWaiters(1)) << "the run behind waits";
  // Twice, so that a wait begun just after the first move has run out too.
  AdvanceTestClock(JobRunner::kStopTimeout + 1000);
  AdvanceTestClock(JobRunner::kStopTimeout + 1000);
  EXPECT_TRUE(log_.Commands().empty()) << "the run behind started beside the running job";
  gate_.release.Set();
  waiter.join();
  EXPECT_EQ(ran, 0);
  EXPECT_FALSE(gate_.sawCancel) << "the running job was stopped";
  EXPECT_EQ(log_.Commands(), (std::vector<std::string>{"B", "A"}));
  EXPECT_FALSE(runner_.IsRunning());
  PumpAll();
  EXPECT_EQ(JobsDone(), 2);
}

// Whoever waits in RunToEnd may give up: before its start nothing is started
// and what runs goes on; after it its own worker is cancelled and, held where
// no cancel reaches, let go after the stop's patience, so the caller never
// waits on it without bound.
TEST_F(JobRunnerTest, RunToEndGivesUpWhenAsked)
{
  win_test::TestClock clock;
  HANDLE giveUp = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  CommandChain chain{&a_};

  // Behind a job that runs on.
  ASSERT_TRUE(StartBlockedJob(Blocking::kCancellable));
  {
    ProcessingContextRef behind = Context(chain, {0});
    int ran = 99;
    std::thread waiter([&] { ran = runner_.RunToEnd(behind, chain, giveUp); });
    ASSERT_TRUE(WaitForClockWaiters(2)) << "the command ahead polls, the run behind waits";
    SetEvent(giveUp);
    waiter.join();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(runner_.IsRunning()) << "giving up stopped the job ahead";
    EXPECT_FALSE(gate_.sawCancel);
  }
  gate_.release.Set();
  runner_.WaitUntilIdle();
  EXPECT_TRUE(log_.Commands().empty()) << "a run given up before its start ran";

  // Its own worker held.
  ResetEvent(giveUp);
  Gate held;
  BlockingCommand block("Held", &held, Blocking::kIgnoresCancel);
  CommandChain heldChain{&block, &a_};
  ProcessingContextRef own = Context(heldChain, {0});
  int ran = 99;
  std::thread waiter([&] { ran = runner_.RunToEnd(own, heldChain, giveUp); });
  ASSERT_TRUE(held.started.Wait());
  SetEvent(giveUp);
  ASSERT_TRUE(WaitForClockWaiters(1)) << "the patience given to the cancelled worker";
  AdvanceTestClock(JobRunner::kStopPatience);
  waiter.join();
  EXPECT_EQ(ran, -1);
  EXPECT_FALSE(runner_.IsRunning()) << "the held worker was not let go";
  EXPECT_TRUE(runner_.HasLiveWorkers());
  held.release.Set();
  runner_.WaitUntilIdle();
  EXPECT_TRUE(held.sawCancel);
  PumpAll();
  EXPECT_EQ(JobsDone(), 1) << "the job ahead's end, and nothing from the worker let go";
  CloseHandle(giveUp);
}

// A command held where no cancel reaches (a write to a disk that stopped
// answering) that, once it goes on, replaces its file through a
// FileReplacer, as a save does.
class HeldWriteCommand : public GenericCommand {
public:
  HeldWriteCommand(Gate* gate, std::string target) : gate_(gate), target_(std::move(target))
  {
    name_ = "HeldWrite";
    parameters_.SetName(name_);
  }
  int Execute(ProcessingContext*) const override
  {
    gate_->started.Set();
    WaitForSingleObject(gate_->release.Handle(), INFINITE);
    FileReplacer file;
    committed = -1;
    if (file.Begin(target_) == 0 && file.Write("new", 3) == 0)
      committed = file.Commit();
    gate_->finished.Set();
    return kSucceeded;
  }
  mutable std::atomic<int> committed{-2};

private:
  Gate* gate_;
  std::string target_;
};

// A worker that does not answer a stop is let go after the stop's patience
// and forgotten: it no longer counts as running, the next run starts and is
// waited for without it, and no later stop waits for it. When it goes on, it
// reaches nobody (no end posted, nothing to the sink) and what it writes is
// thrown away where it would replace the file. A picture handed over meanwhile
// goes only once it has ended.
TEST_F(JobRunnerTest, AWorkerThatDoesNotStopIsLetGoAndForgotten)
{
  win_test::TestClock clock;
  test_support::TempFolder folder("runner-let-go");
  const std::string target = folder.File("out.txt");
  {
    std::ofstream(target) << "old";
  }
  HeldWriteCommand held(&gate_, target);
  CommandChain heldChain{&held};
  ProcessingContextRef first = Context(heldChain, {0});
  first->report = std::make_shared<JobReport>(std::vector<std::string>{"out.txt"});
  first->progressSink = &sink_;
  sink_.BeginRun();
  runner_.Run(first, heldChain, false);
  ASSERT_TRUE(gate_.started.Wait());
  PumpAll();

  int stopped = 0;
  std::thread stopper([&] { stopped = runner_.Stop(); });
  ASSERT_TRUE(WaitForClockWaiters(1));
  AdvanceTestClock(JobRunner::kStopPatience);
  stopper.join();
  EXPECT_EQ(stopped, -1);
  EXPECT_FALSE(runner_.IsRunning()) << "a worker let go no longer counts";
  EXPECT_TRUE(runner_.HasLiveWorkers());
  EXPECT_TRUE(first->report->WasLetGo());

  // Neither a stop nor a new run nor its wait waits for it: a wait on the
  // worker would stand on the test clock, which nobody moves now.
  EXPECT_EQ(runner_.Stop(), 0);
  CommandChain chain{&a_};
  ProcessingContextRef second = Context(chain, {0});
  EXPECT_EQ(runner_.Run(second, chain, false), 0);
  EXPECT_EQ(runner_.WaitAll(), 0);
  EXPECT_FALSE(runner_.IsRunning());
  EXPECT_EQ(PixelOf(*second->jobs[0].image), 1);
  PumpAll();
  EXPECT_EQ(JobsDone(), 2) << "the end of the run let go, told as it was let go, and the new run's";

  // The picture handed over shares its pixels with a watcher: they stop
  // being shared only when the runner deletes it.
  auto kept = GreyImage(7);
  Image watcher;
  ASSERT_EQ(watcher.ShareFrom(*kept).GetCode(), 0u);
  ASSERT_TRUE(watcher.SharesPixels());
  runner_.DeleteWhenIdle(kept.release());
  EXPECT_EQ(runner_.Stop(), 0);
  EXPECT_TRUE(watcher.SharesPixels()) << "the picture went while the worker let go still ran";

  const std::size_t reportsBefore = sink_.reports.size();
  gate_.release.Set();
  ASSERT_TRUE(gate_.finished.Wait());
  runner_.WaitUntilIdle();
  PumpAll();
  EXPECT_FALSE(runner_.HasLiveWorkers());
  EXPECT_FALSE(watcher.SharesPixels()) << "the picture outlived the last worker";
  EXPECT_EQ(held.committed.load(), ECANCELED);
  std::ifstream in(target);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(text, "old") << "the worker let go replaced the file";
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1)
      << "its temporary file stayed";
  EXPECT_EQ(JobsDone(), 2) << "the worker let go posted its end";
  EXPECT_EQ(sink_.reports.size(), reportsBefore) << "the worker let go still reported";
  EXPECT_FALSE(first->report->HasEnded()) << "the worker let go noted its end";
}

// A run's sink waits for a cancel it asked for only so long: a worker that
// does not answer it (held where no cancel reaches) is let go, the sink
// hears of the run's end at once, and of nothing from that worker once it
// goes on.
TEST_F(JobRunnerTest, AnUnansweredCancelIsWaitedForOnlySoLong)
{
  win_test::TestClock clock;
  Block(Blocking::kIgnoresCancel);
  blocking_ = CommandChain{block_.get()};
  ProcessingContextRef context = Context(blocking_, {0});
  context->progressSink = &sink_;
  sink_.BeginRun();
  runner_.Run(context, blocking_, false);
  ASSERT_TRUE(gate_.started.Wait());
  PumpAll();

  sink_.RequestCancel(true);
  // The wait times out on the clock every 200 ms until the patience is
  // spent; the clock moves only once the wait is on it.
  std::thread clockHand([] {
    ASSERT_TRUE(WaitForClockWaiters(1));
    AdvanceTestClock(JobRunner::kStopPatience);
  });
  EXPECT_FALSE(sink_.WaitForEnd(runner_));
  clockHand.join();
  EXPECT_EQ(sink_.ends, 1) << "the sink heard of the end";
  EXPECT_FALSE(runner_.IsRunning()) << "the worker held on is let go";
  EXPECT_TRUE(runner_.HasLiveWorkers());

  const std::size_t reportsBefore = sink_.reports.size();
  gate_.release.Set();
  runner_.WaitUntilIdle();
  PumpAll();
  EXPECT_EQ(sink_.ends, 1);
  EXPECT_EQ(sink_.reports.size(), reportsBefore) << "the worker let go still reported";
}

// The window's thread waits past a glance only while it keeps its windows
// answering and says what it waits for: the notice shows for the rest of
// the wait, messages posted meanwhile are handled, and a stop asked for by
// one of them only cancels. Another thread waits plainly.
TEST_F(JobRunnerTest, AWaitOnTheWindowsThreadAnswersAndSaysWhatItWaitsFor)
{
  win_test::TestClock clock;
  ASSERT_TRUE(StartBlockedJob(Blocking::kIgnoresCancel));
  int notices = 0;
  bool shown = false;
  runner_.SetWindowWait([&]() -> std::shared_ptr<void> {
    ++notices;
    shown = true;
    return std::shared_ptr<void>(nullptr, [&](void*) { shown = false; });
  });
  // Posted now, handled only by a wait that dispatches.
  bool handled = false;
  int nested = 0;
  win_test::Recorder recorder;
  recorder.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message != WM_USER + 7)
      return std::nullopt;
    handled = shown;
    nested = runner_.Stop();
    AdvanceTestClock(JobRunner::kStopPatience);
    return 0;
  };
  HWND poster = win_test::CreateRecorded(recorder);
  ::PostMessage(poster, WM_USER + 7, 0, 0);
  std::thread clockHand([] {
    ASSERT_TRUE(WaitForClockWaiters(1));
    AdvanceTestClock(JobRunner::kGlance);
  });
  EXPECT_EQ(runner_.Stop(), -1);
  clockHand.join();
  EXPECT_EQ(notices, 1);
  EXPECT_FALSE(shown) << "the notice stayed after the wait";
  EXPECT_TRUE(handled) << "the wait did not dispatch, or showed nothing meanwhile";
  EXPECT_EQ(nested, -1) << "a stop inside the wait waited itself";
  runner_.SetWindowWait(nullptr);
  DestroyWindow(poster);
}

// A run that replaces one whose worker outlived the wait clears the cancel
// flag for its own worker, not for the old one.
TEST_F(JobRunnerTest, WorkerOfAReplacedRunStaysCancelled)
{
  win_test::TestClock clock;
  ASSERT_TRUE(StartBlockedJob(Blocking::kIgnoresCancel));

  CommandChain chain{&a_};
  ProcessingContextRef second = Context(chain, {0});
  std::thread starter([&] { runner_.Run(second, chain, false); });
  ASSERT_TRUE(WaitForClockWaiters(1));
  AdvanceTestClock(JobRunner::kStopPatience);
  starter.join();

  gate_.release.Set();
  runner_.WaitUntilIdle();
  EXPECT_TRUE(gate_.sawCancel);
  EXPECT_EQ(PixelOf(*second->jobs[0].image), 1);
  EXPECT_FALSE(runner_.IsRunning());
}

TEST_F(JobRunnerTest, ShutdownWaitsForEveryWorkerAndEndsRunning)
{
  ASSERT_TRUE(StartBlockedJob(Blocking::kNoticesThenBlocks));

  bool finishedFirst = false;
  std::thread closer([&] {
    runner_.Shutdown();
    finishedFirst = gate_.finished.IsSet();
  });
  ASSERT_TRUE(gate_.noticedCancel.Wait());
  gate_.release.Set();
  closer.join();
  EXPECT_TRUE(finishedFirst) << "Shutdown returned while the worker still ran";

  CommandChain chain{&a_};
  runner_.Run(Context(chain, {0}), chain, true);
  EXPECT_TRUE(log_.Commands().empty()) << "no runs after Shutdown";
  EXPECT_FALSE(runner_.IsRunning());
}

TEST_F(JobRunnerTest, WaitAllPostsTheQuitItMeetsAgain)
{
  ASSERT_TRUE(StartBlockedJob(Blocking::kCancellable));

  PostQuitMessage(3);
  EXPECT_EQ(runner_.WaitAll(), 0);
  EXPECT_TRUE(runner_.IsRunning());
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);

  gate_.release.Set();
  EXPECT_EQ(runner_.WaitAll(), 0);
  EXPECT_FALSE(runner_.IsRunning());
}

TEST_F(JobRunnerTest, WaitForEndReturnsWhenTheRunHasEnded)
{
  // Nothing ran: at once, and again after that.
  EXPECT_FALSE(sink_.WaitForEnd(runner_));
  EXPECT_FALSE(sink_.WaitForEnd(runner_));

  Block(Blocking::kCancellable);
  blocking_ = CommandChain{block_.get()};
  ProcessingContextRef context = Context(blocking_, {0});
  context->progressSink = &sink_;
  runner_.Run(context, blocking_, false);
  ASSERT_TRUE(gate_.started.Wait());
  std::thread releaser([this] {
    Sleep(50);
    gate_.release.Set();
  });
  EXPECT_FALSE(sink_.WaitForEnd(runner_));
  releaser.join();
  EXPECT_FALSE(runner_.IsRunning());
  EXPECT_EQ(sink_.ends, 1) << "the sink heard the end inside the wait";
  // The run had ended: at once.
  EXPECT_FALSE(sink_.WaitForEnd(runner_));
}

TEST_F(JobRunnerTest, WaitForEndGivesWayToTheQuit)
{
  Block(Blocking::kCancellable);
  blocking_ = CommandChain{block_.get()};
  ProcessingContextRef context = Context(blocking_, {0});
  context->progressSink = &sink_;
  runner_.Run(context, blocking_, false);
  ASSERT_TRUE(gate_.started.Wait());

  // Met while the workers run, and while only the sink's end is awaited.
  for (const int code : {3, 4}) {
    if (code == 4) {
      gate_.release.Set();
      EXPECT_EQ(runner_.WaitAll(), 0);
      sink_.OnBegin();
    }
    PostQuitMessage(code);
    EXPECT_TRUE(sink_.WaitForEnd(runner_)) << code;
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the caller's loop still gets it";
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(code));
  }
  EXPECT_EQ(WaitForSingleObject(sink_.GetCompletionEvent(), 0), WAIT_TIMEOUT) << "no end was made up";
}

// Holds the worker that runs it at the very end of its thread, after all it
// posts: `started` tells that it is held there, `release` lets it go.
class HeldAtThreadEndCommand : public GenericCommand {
public:
  explicit HeldAtThreadEndCommand(Gate* gate) : gate_(gate)
  {
    name_ = "HeldAtThreadEnd";
    parameters_.SetName(name_);
  }
  int Execute(ProcessingContext*) const override
  {
    AtThreadExit(&Hold, gate_);
    return kSucceeded;
  }

private:
  static void Hold(void* raw)
  {
    auto* gate = static_cast<Gate*>(raw);
    gate->started.Set();
    gate->release.Wait();
  }

  Gate* gate_;
};

// Whoever hears of a run's end finds the runner idle, though the worker's
// thread may not have ended yet: a window that updates itself as the end
// arrives gets no later message to look again.
TEST_F(JobRunnerTest, ARunsEndIsPostedOnlyOnceItNoLongerCountsAsRunning)
{
  HeldAtThreadEndCommand held(&gate_);
  CommandChain chain{&a_, &held};
  ProcessingContextRef context = Context(chain, {0});
  context->progressSink = &sink_;
  runner_.Run(context, chain, false);
  ASSERT_TRUE(gate_.started.Wait());

  PumpAll();
  EXPECT_EQ(JobsDone(), 1);
  EXPECT_EQ(sink_.ends, 1);
  EXPECT_FALSE(runner_.IsRunning()) << "its end came while it still counted as running";
  gate_.release.Set();
  EXPECT_EQ(runner_.WaitAll(), 0);
}

// A thread timer due again as soon as its tick returns, since each tick
// moves the test clock on by its period: the queue never runs dry. The third
// tick makes the wait's end happen; a wait that pumps on regardless is ended
// by a quit many ticks later.
struct Ticker {
  static constexpr UINT kTickMs = 10;
  static constexpr int kWatchdogTicks = 5000;
  static inline std::function<void()> atThird;
  static inline int ticks = 0;
  static inline int ticksAfterEnd = -1;

  static void OnTick(HWND, UINT, UINT_PTR, DWORD)
  {
    ++ticks;
    if (ticksAfterEnd >= 0 && ++ticksAfterEnd == kWatchdogTicks)
      PostQuitMessage(7);
    AdvanceTestClock(kTickMs);
    if (ticks != 3)
      return;
    ticksAfterEnd = 0;
    atThird();
  }
};

// Both waits of a run's end look for it between any two messages they
// dispatch, not only once the queue has run dry.
TEST_F(JobRunnerTest, WaitsEndBetweenTwoMessagesWhenTheQueueNeverRunsDry)
{
  win_test::TestClock clock;
  for (const bool forWorkers : {true, false}) {
    SCOPED_TRACE(forWorkers ? "the wait for the workers" : "the wait for the sink's end");
    Ticker::ticks = 0;
    Ticker::ticksAfterEnd = -1;
    if (forWorkers) {
      ASSERT_TRUE(StartBlockedJob(Blocking::kIgnoresCancel));
      // The tick returns once the worker's thread has ended.
      Ticker::atThird = [this] {
        gate_.release.Set();
        runner_.WaitAndClose();
      };
    } else {
      sink_.OnBegin();
      Ticker::atThird = [this] { sink_.OnEnd(); };
    }
    const UINT_PTR timer = SetTimer(nullptr, 0, Ticker::kTickMs, &Ticker::OnTick);
    AdvanceTestClock(Ticker::kTickMs);
    if (forWorkers)
      EXPECT_EQ(runner_.WaitAll(), 0);
    else
      EXPECT_FALSE(sink_.WaitForEnd(runner_));
    KillTimer(nullptr, timer);
    MSG quit;
    EXPECT_FALSE(PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        << "the wait pumped on past its end until the test's quit ended it";
    EXPECT_EQ(Ticker::ticksAfterEnd, 0) << "ticks dispatched after the end";
    EXPECT_FALSE(runner_.IsRunning());
  }
  EXPECT_EQ(sink_.ends, 1);
}

// A handler dispatched inside WaitAll waits for another thread that starts a
// run; the runner's lock must not be held meanwhile, or both wait forever.
TEST_F(JobRunnerTest, WaitAllHoldsNoLockWhileDispatching)
{
  ASSERT_TRUE(StartBlockedJob(Blocking::kCancellable));

  CommandChain chain{&a_};
  ProcessingContextRef second = Context(chain, {0});
  constexpr UINT kStartElsewhere = WM_USER + 5;
  bool started = false;
  recorder_.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message != kStartElsewhere)
      return std::nullopt;
    std::thread([&] { runner_.Run(second, chain, false); }).join();
    started = true;
    return 0;
  };
  PostMessage(notify_, kStartElsewhere, 0, 0);
  EXPECT_EQ(runner_.WaitAll(), 0);
  EXPECT_TRUE(started);
  EXPECT_TRUE(gate_.sawCancel);
  EXPECT_EQ(PixelOf(*second->jobs[0].image), 1);
  EXPECT_FALSE(runner_.IsRunning());
}

// A stop on the window's thread dispatches messages while it waits for a
// worker held where no cancel reaches; another thread that needs the runner
// meanwhile (a list's loader starting a preview, which the window may be
// waiting for in turn) must get in, or both wait for ever.
TEST_F(JobRunnerTest, AStopHoldsNoLockWhileItsWaitDispatches)
{
  win_test::TestClock clock;
  ASSERT_TRUE(StartBlockedJob(Blocking::kIgnoresCancel));
  runner_.SetWindowWait([] { return std::shared_ptr<void>(); });
  constexpr UINT kAskElsewhere = WM_USER + 9;
  std::future<void> elsewhere;
  bool gotIn = false;
  recorder_.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message != kAskElsewhere)
      return std::nullopt;
    elsewhere = std::async(std::launch::async, [this] { runner_.HasLiveWorkers(); });
    gotIn = win_test::Finishes(elsewhere);
    AdvanceTestClock(JobRunner::kStopPatience);
    return 0;
  };
  PostMessage(notify_, kAskElsewhere, 0, 0);
  std::thread clockHand([] {
    ASSERT_TRUE(WaitForClockWaiters(1));
    AdvanceTestClock(JobRunner::kGlance);
  });
  EXPECT_EQ(runner_.Stop(), -1);
  clockHand.join();
  EXPECT_TRUE(gotIn) << "the stop held the runner's lock while it dispatched";
  runner_.SetWindowWait(nullptr);
}

TEST(JobRunnerSplit, ChunksOfTheJobs)
{
  struct Case {
    int jobs;
    int workers;
    std::vector<std::size_t> chunks;
  };
  const Case cases[] = {
      {5, 1, {5}}, {5, 2, {2, 3}}, {3, 4, {1, 1, 1}}, {0, 1, {}}, {4, 0, {4}},
  };
  for (const Case& c : cases) {
    auto context = std::make_shared<ProcessingContext>();
    context->cacheEnabled = true;
    for (int i = 0; i < c.jobs; ++i)
      context->jobs.emplace_back(nullptr, ProcessingStyle());
    const std::vector<ProcessingContextRef> copies = JobRunner::SplitContext(context, c.workers);
    std::vector<std::size_t> sizes;
    std::size_t first = 0;
    for (const ProcessingContextRef& copy : copies) {
      sizes.push_back(copy->jobs.size());
      EXPECT_EQ(copy->firstJobIndex, first) << "each chunk knows where its jobs stand in the run";
      first += copy->jobs.size();
      EXPECT_NE(copy, context);
      EXPECT_EQ(copy->lock, context->lock);
      EXPECT_EQ(copy->cache, context->cache);
      EXPECT_TRUE(copy->cacheEnabled);
    }
    EXPECT_EQ(sizes, c.chunks) << c.jobs << " jobs, " << c.workers << " workers";
  }
}

TEST(JobRunnerOnImage, RunsInLineWithEitherStyle)
{
  ExecutionLog log;
  ArithmeticCommand a("A", &log), b("B", &log), c("C", &log), unknown("Unknown", &log);
  ProcessingStyle first;
  first["A"] = a.GetParameters();
  SetAmount(first, "A", 5);
  ProcessingStyle fallback = StyleOf({&a, &b, &c});
  SetAmount(fallback, "B", 10);
  std::unique_ptr<Image> image = GreyImage(0);

  JobRunner runner;
  ImageRunRequest request;
  request.image = image.get();
  request.chain = {&a, &b, &unknown, &c};
  request.first = &first;
  request.fallback = &fallback;
  EXPECT_EQ(runner.RunOnImage(&request), -4);
  EXPECT_EQ(log.Commands(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(PixelOf(*image), 15);
  EXPECT_EQ(log.Entries()[0].thread, GetCurrentThreadId());

  // No activity test, and a command's library error reaches the caller.
  SetActive(fallback, "C", false);
  SetOutcome(fallback, "C", commands_test::kThrowLibraryError);
  request.chain = {&c};
  EXPECT_THROW(runner.RunOnImage(&request), CBException);
}

} // namespace
