#include "imaging/core/ProgressContext.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// What a host sees: every progress report with the position it read, and how
// often it was asked about cancelling. Reached through user word 1, which is
// also how it follows the contexts down into children.
struct Host {
  std::vector<int> reports;
  int cancelQuestions = 0;
  int progressAnswer = 0;
  int cancelAnswer = 0;

  static Host& Of(ProgressContext& c) { return *static_cast<Host*>(c.GetUserWord1()); }
  static int OnProgress(ProgressContext& c)
  {
    Host& host = Of(c);
    host.reports.push_back(c.GetPosition());
    return host.progressAnswer;
  }
  static int OnCancel(ProgressContext& c)
  {
    Host& host = Of(c);
    ++host.cancelQuestions;
    return host.cancelAnswer;
  }

  void Attach(ProgressContext& root)
  {
    root.SetUserWord1(this);
    root.SetProgressCallback(&Host::OnProgress);
    root.SetCancelCallback(&Host::OnCancel);
  }
};

TEST(ProgressContextTest, NestedChildWorksWithinParentStep)
{
  Host host;
  ProgressContext root;
  host.Attach(root);

  root.SetStepCount(4);
  root.SetStep(2);
  root.SetRange(200);
  EXPECT_EQ(root.SetPosition(100), 0);
  EXPECT_EQ(root.GetPosition(), 62);
  {
    ProgressContext child(&root);
    // Until the child divides its span it sits at the parent's base.
    EXPECT_EQ(child.GetPosition(), 50);
    child.SetStepCount(2);
    child.SetStep(1);
    child.SetRange(10);
    EXPECT_EQ(child.SetPosition(5), 0);
    // Step share 12.5 truncates to 12 both in the base and in the product.
    EXPECT_EQ(child.GetPosition(), 68);
  }
  EXPECT_EQ(root.GetCurrentStep(), 3);
  EXPECT_EQ(host.reports, (std::vector<int>{62, 68})) << "nothing is reported when the child goes";
  EXPECT_EQ(root.SetPosition(0), 0);
  EXPECT_EQ(root.GetPosition(), 75);
  EXPECT_EQ(host.reports, (std::vector<int>{62, 68, 75}));
}

TEST(ProgressContextTest, ChildSpanTruncatesParentShare)
{
  ProgressContext root;
  root.SetStepCount(3);
  root.SetStep(1);
  ProgressContext child(&root);
  child.SetRange(1000);
  child.SetPosition(1000);
  // Base 33 plus the whole child span trunc(33.33) = 33.
  EXPECT_EQ(child.GetPosition(), 66);
}

TEST(ProgressContextTest, ThreeStepsTruncateTheirBases)
{
  ProgressContext root;
  root.SetStepCount(3);
  root.SetRange(1);
  const int expected[] = {0, 33, 66, 100};
  for (int step = 0; step <= 3; ++step) {
    root.SetStep(step);
    EXPECT_EQ(root.GetPosition(), expected[step]) << "step " << step;
  }
  // NextStep reaches the same bases, and SetStep may also go back.
  root.SetStep(0);
  for (int step = 1; step <= 3; ++step) {
    root.NextStep();
    EXPECT_EQ(root.GetCurrentStep(), step);
    EXPECT_EQ(root.GetPosition(), expected[step]);
  }
  root.SetStep(1);
  EXPECT_EQ(root.GetPosition(), 33);
}

TEST(ProgressContextTest, OneReportPerWholeNumberChange)
{
  Host host;
  ProgressContext root;
  host.Attach(root);
  root.SetRange(1000);
  for (int row = 0; row <= 1000; ++row)
    ASSERT_EQ(root.SetPosition(row), 0);

  std::vector<int> expected;
  for (int p = 1; p <= 100; ++p)
    expected.push_back(p);
  EXPECT_EQ(host.reports, expected);
  // Every row that left the whole number unchanged asked about cancelling.
  EXPECT_EQ(host.cancelQuestions, 1001 - 100);
}

TEST(ProgressContextTest, UnchangedPositionAsksCancelInstead)
{
  Host host;
  ProgressContext root;
  host.Attach(root);
  root.SetRange(10);
  root.SetPosition(3);
  EXPECT_EQ(host.reports.size(), 1u);
  EXPECT_EQ(host.cancelQuestions, 0);

  root.SetPosition(3);
  EXPECT_EQ(host.reports.size(), 1u);
  EXPECT_EQ(host.cancelQuestions, 1);

  host.cancelAnswer = 1;
  EXPECT_NE(root.SetPosition(3), 0);
}

TEST(ProgressContextTest, ProgressAnswerStopsTheOperation)
{
  Host host;
  host.progressAnswer = 7;
  host.cancelAnswer = 1;
  ProgressContext root;
  host.Attach(root);
  root.SetRange(10);
  EXPECT_EQ(root.SetPosition(5), 7);
  EXPECT_EQ(host.cancelQuestions, 0) << "a due report does not also ask about cancelling";
}

TEST(ProgressContextTest, ZeroRangeReportsNothing)
{
  Host host;
  ProgressContext root;
  host.Attach(root);
  root.SetRange(100);
  root.SetPosition(40);
  ASSERT_EQ(host.reports, (std::vector<int>{40}));

  root.SetRange(0);
  EXPECT_EQ(root.GetPosition(), 0);
  // With reporting off every call only asks about cancelling; it must not
  // report a position of 0 against the 40 shown before.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(root.SetPosition(i), 0);
  EXPECT_EQ(host.reports, (std::vector<int>{40}));
  EXPECT_EQ(host.cancelQuestions, 3);

  // The last position survived, so coming back to 40 is no change.
  root.SetRange(100);
  root.SetPosition(40);
  EXPECT_EQ(host.reports, (std::vector<int>{40}));
  EXPECT_EQ(host.cancelQuestions, 4);
}

TEST(ProgressContextTest, WithoutCallbacksNothingCancels)
{
  ProgressContext root;
  root.SetRange(10);
  for (int i = 0; i <= 10; ++i)
    EXPECT_EQ(root.SetPosition(i), 0);
  EXPECT_FALSE(root.IsCancelled());
  EXPECT_EQ(root.GetPosition(), 100);
}

// A host whose progress callback never cancels (as the job runner's) can only
// stop work through the cancel callback, and that must work at every depth.
TEST(ProgressContextTest, CancelIsAnsweredAtEveryNestingLevel)
{
  Host host;
  ProgressContext root;
  host.Attach(root);
  root.SetRange(10);
  root.SetPosition(5);
  host.cancelAnswer = 1;

  ProgressContext child(&root);
  ProgressContext grandchild(&child);
  for (ProgressContext* level : {&root, &child, &grandchild}) {
    level->SetRange(100);
    const int before = level->GetPosition();
    // A position change is reported and the progress answer (0) wins.
    EXPECT_EQ(level->SetPosition(100), 0);
    ASSERT_NE(level->GetPosition(), before);
    // Staying put asks the cancel callback, as does IsCancelled.
    EXPECT_NE(level->SetPosition(100), 0);
    EXPECT_TRUE(level->IsCancelled());
  }
}

TEST(ProgressContextTest, ChildFinishingMovesParentToNextStepStart)
{
  ProgressContext root;
  root.SetStepCount(4);
  root.SetRange(10);
  root.SetPosition(7);
  {
    ProgressContext child(&root);
  }
  EXPECT_EQ(root.GetCurrentStep(), 1);
  EXPECT_EQ(root.GetPosition(), 25) << "position within the new step starts at 0";
  {
    ProgressContext child(&root);
    {
      ProgressContext grandchild(&child);
    }
    EXPECT_EQ(child.GetCurrentStep(), 1);
    EXPECT_EQ(root.GetCurrentStep(), 1) << "a grandchild only moves its own parent";
  }
  EXPECT_EQ(root.GetCurrentStep(), 2);
  EXPECT_EQ(root.GetPosition(), 50);
}

TEST(ProgressContextTest, UserWordsFollowChildrenAndResetKeepsHostWords)
{
  int window = 0;
  int data = 0;
  ProgressContext root;
  EXPECT_EQ(root.GetUserWord1(), nullptr);
  EXPECT_EQ(root.GetUserWord2(), nullptr);
  EXPECT_EQ(root.GetUserWord3(), 0u);
  EXPECT_EQ(root.GetUserWord4(), 0u);
  root.SetUserWord1(&data);
  root.SetUserWord2(&window);
  root.SetUserWord3(7);
  root.SetUserWord4(9);
  {
    ProgressContext child(&root);
    EXPECT_EQ(child.GetUserWord1(), &data);
    EXPECT_EQ(child.GetUserWord2(), &window);
    EXPECT_EQ(child.GetUserWord3(), 7u);
    EXPECT_EQ(child.GetUserWord4(), 9u);
  }

  root.SetStepCount(4);
  root.SetStep(3);
  root.SetRange(7);
  root.Reset();
  EXPECT_EQ(root.GetUserWord1(), nullptr);
  EXPECT_EQ(root.GetUserWord4(), 0u);
  EXPECT_EQ(root.GetUserWord2(), &window);
  EXPECT_EQ(root.GetUserWord3(), 7u);
  EXPECT_EQ(root.GetCurrentStep(), 0);
  EXPECT_EQ(root.GetRange(), 100);
  EXPECT_EQ(root.GetPosition(), 0);
}

TEST(ProgressContextTest, ResetDropsCallbacks)
{
  Host host;
  host.cancelAnswer = 1;
  ProgressContext root;
  host.Attach(root);
  EXPECT_TRUE(root.IsCancelled());
  root.Reset();
  EXPECT_FALSE(root.IsCancelled());
  EXPECT_EQ(root.SetPosition(50), 0);
  EXPECT_TRUE(host.reports.empty());
}

TEST(ProgressContextTest, StepCountBelowOneKeepsOneStep)
{
  for (int count : {0, -3}) {
    ProgressContext root;
    root.SetStepCount(count);
    root.SetStep(0);
    root.SetRange(10);
    root.SetPosition(5);
    EXPECT_EQ(root.GetPosition(), 50) << "count " << count;
    root.SetStep(1);
    EXPECT_EQ(root.GetPosition(), 100) << "count " << count;
  }
}

} // namespace
