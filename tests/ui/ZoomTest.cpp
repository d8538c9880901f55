// The zoom steps and the zoom box entries.
#include "ui/Zoom.h"
#include "ui/PreviewWnd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

TEST(Zoom, TheStepsRunFromATenthToTenfoldIncreasing)
{
  // Written as the same divisions the steps are expected to hold, because the loop compares
  // doubles for exact equality; a rounded literal such as 0.333 would fail.
  const double expected[] = {1.0 / 10, 1.0 / 9, 1.0 / 8, 1.0 / 7, 1.0 / 6, 1.0 / 5, 1.0 / 4,
                             1.0 / 3,  1.0 / 2, 2.0 / 3, 1.0,     1.5,     2.0,     3.0,
                             4.0,      5.0,     6.0,     7.0,     8.0,     9.0,     10.0};
  // Stops the test on a size mismatch, so the loop cannot index past the 21 expected values.
  ASSERT_EQ(ZoomSteps.size(), 21u);
  for (std::size_t i = 0; i < ZoomSteps.size(); ++i) {
    EXPECT_EQ(ZoomSteps[i], expected[i]) << i;
    if (i > 0) {
      EXPECT_LT(ZoomSteps[i - 1], ZoomSteps[i]) << i;
    }
  }
}

TEST(Zoom, NextStepInAndOut)
{
  struct Case {
    double from;
    bool out;
    double to;
  };
  // A zoom between steps goes to the neighbour in the direction asked: 0.3 gives 1/3 in and 0.25
  // out. Beyond the ends, a move back lands on the end step (20 out gives 10), while a move
  // further away leaves the zoom unchanged (0.05 out stays 0.05).
  const Case cases[] = {
      {1.0, false, 1.5},  {1.0, true, 2.0 / 3},  {0.1, true, 0.1},      {10.0, false, 10.0},   {0.3, false, 1.0 / 3},
      {0.3, true, 0.25},  {0.05, false, 0.1},    {0.05, true, 0.05},    {20.0, true, 10.0},    {20.0, false, 20.0},
      {9.5, false, 10.0}, {1.0 / 3, true, 0.25}, {1.0 / 3, false, 0.5}, {0.1, false, 1.0 / 9}, {10.0, true, 9.0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NextZoomStep(c.from, c.out), c.to) << c.from << (c.out ? " out" : " in");
}

TEST(Zoom, TheBoxEntriesReadAsPercentages)
{
  ASSERT_EQ(ZoomPresets.size(), 10u);
  EXPECT_STREQ(kZoomFitText, "Fit");
  // The 66% entry cannot be the 2/3 step, which formats as 67%.
  const char* texts[] = {"10%", "25%", "33%", "50%", "66%", "100%", "200%", "500%", "1000%"};
  // Starts at 1 because entry 0 has no percentage here, hence texts[i - 1].
  for (std::size_t i = 1; i < ZoomPresets.size(); ++i)
    EXPECT_EQ(std::string(CImageZoomView::FormatZoom(ZoomPresets[i])), texts[i - 1]) << i;
}

TEST(Zoom, FormatRoundsThePercentage)
{
  struct Case {
    double zoom;
    const char* text;
  };
  const Case cases[] = {
      {1.0 / 3, "33%"},
      {2.0 / 3, "67%"},
      {0.1, "10%"},
      {10.0, "1000%"},
      {0.375, "38%"},
      {0.004, "0%"},
      // Far beyond an int: held, never undefined.
      {1e300, "2147483647%"},
      {-1e300, "-2147483648%"},
      {std::numeric_limits<double>::quiet_NaN(), "0%"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(std::string(CImageZoomView::FormatZoom(c.zoom)), c.text) << c.zoom;
}

TEST(Zoom, ClampHoldsToTheFirstAndLastStep)
{
  // Unlike NextZoomStep going out, which keeps 0.05, clamping pulls it up to the first step.
  EXPECT_EQ(CImageZoomView::ClampZoom(0.05), 0.1);
  EXPECT_EQ(CImageZoomView::ClampZoom(0.5), 0.5);
  EXPECT_EQ(CImageZoomView::ClampZoom(20.0), 10.0);
  EXPECT_EQ(CImageZoomView::ClampZoom(-3.0), 0.1);
}

} // namespace
