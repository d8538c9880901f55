/*
 * Checks the values a fresh raster record and a fresh pen start with, and what carries over when
 * either is copied. RasterParams is tested as plain fields plus CopyFrom, while PenState also
 * holds a dash array, so its tests look at the array's address as well as its contents. The
 * default raster record belongs to the calling thread. Memory shortage is forced through
 * testing_hooks and switched off again before the pen is inspected.
 */
#include "imaging/draw/RasterParams.h"
#include "platform/base/Allocation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace {

TEST(RasterParamsTest, Defaults)
{
  const RasterParams params;
  EXPECT_EQ(params.filterType, 0);
  EXPECT_EQ(params.oversampling, 3);
  EXPECT_EQ(params.tolerance, 0.05);
  EXPECT_EQ(params.fillRule, 0);
  EXPECT_TRUE(params.glyphBitmaps);
  EXPECT_EQ(params.glyphBitmapLimit, 1000000);

  const PenState pen;
  EXPECT_EQ(pen.GetDashCount(), 0);
  EXPECT_EQ(pen.GetDashes(), nullptr);
  EXPECT_EQ(pen.width, 1.0);
  EXPECT_EQ(pen.miterLimit, 8.0);
  EXPECT_EQ(pen.joinKind, 0);
  EXPECT_FALSE(pen.deviceUnits);
  for (const CapEntry& cap : pen.caps) {
    EXPECT_EQ(cap.kind, 0);
    EXPECT_EQ(cap.scaleX, 1.0);
    EXPECT_EQ(cap.scaleY, 1.0);
  }
}

TEST(RasterParamsTest, CopyFromLeavesTheFilterType)
{
  RasterParams source;
  source.filterType = 5;
  source.oversampling = 6;
  source.tolerance = 0.2;
  source.fillRule = 1;
  source.glyphBitmaps = false;
  source.glyphBitmapLimit = 7;
  RasterParams target;
  // The 4 differs from both the source's 5 and the default 0, so a filter type that was copied or
  // reset would show.
  target.filterType = 4;
  target.CopyFrom(source);
  EXPECT_EQ(target.filterType, 4);
  EXPECT_EQ(target.oversampling, 6);
  EXPECT_EQ(target.tolerance, 0.2);
  EXPECT_EQ(target.fillRule, 1);
  EXPECT_FALSE(target.glyphBitmaps);
  EXPECT_EQ(target.glyphBitmapLimit, 7);
}

TEST(RasterParamsTest, DefaultRecordIsPerThread)
{
  GetDefaultRasterParams().fillRule = 1;
  int otherRule = -1;
  // Joining here finishes the write to otherRule before it is read.
  std::thread([&] { otherRule = GetDefaultRasterParams().fillRule; }).join();
  EXPECT_EQ(otherRule, 0);
  EXPECT_EQ(GetDefaultRasterParams().fillRule, 1);
  // The record stays alive on this thread after the test, so the 1 has to be undone or later tests
  // here would start from it.
  GetDefaultRasterParams().fillRule = 0;
}

TEST(PenStateTest, CopiedDashesAreIndependent)
{
  PenState pen;
  const double dashes[3] = {4, 2, 1};
  ASSERT_TRUE(pen.SetDashes(dashes, 3, 1.5));
  pen.width = 3;
  PenState copy(pen);
  EXPECT_NE(copy.GetDashes(), pen.GetDashes());
  EXPECT_EQ(copy.GetDashCount(), 3);
  EXPECT_EQ(copy.GetDashOffset(), 1.5);
  EXPECT_EQ(copy.width, 3);
  const double other[2] = {9, 9};
  // If both pens shared one array, this would change the original's numbers too.
  ASSERT_TRUE(copy.SetDashes(other, 2, 0));
  EXPECT_EQ(pen.GetDashCount(), 3);
  EXPECT_EQ(pen.GetDashes()[0], 4);
  EXPECT_EQ(pen.GetDashes()[2], 1);

  PenState& same = copy;
  copy = same; // assigning a pen to itself keeps the pattern
  EXPECT_EQ(copy.GetDashCount(), 2);
}

TEST(PenStateTest, PatternsNoStrokeCouldWalkLeaveNoDashes)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::vector<double> lengths;
    int count;
    int dashes; // expected dash count
  };
  const Case cases[] = {
      {{}, 5, 0},        // null array, count 5
      {{0, 0, 0}, 3, 0}, // all zero
      {{4, -2}, 2, 0},   // a negative length
      {{4, nan}, 2, 0},  // not a number
      {{inf, 1}, 2, 0},  // infinite
      {{1e-9}, 1, 0},    // sums to almost nothing
      {{0, 3}, 2, 2},    // dots between gaps still work
      {{5, 5}, -1, 0},   // negative count
  };
  for (const Case& c : cases) {
    PenState pen;
    const double seed[1] = {1};
    // A one-entry pattern is set first, so an unusable one has to clear it: after {4, -2} the
    // count must be 0, not 1. SetDashes still returns true then.
    ASSERT_TRUE(pen.SetDashes(seed, 1, 0));
    EXPECT_TRUE(pen.SetDashes(c.lengths.empty() ? nullptr : c.lengths.data(), c.count, 2.0));
    EXPECT_EQ(pen.GetDashCount(), c.dashes) << c.count;
    EXPECT_EQ(pen.GetDashes() != nullptr, c.dashes > 0);
  }

  PenState pen;
  const double dashes[2] = {3, 1};
  testing_hooks::FailNextAllocation();
  // A failed allocation returns false, unlike an unusable pattern.
  EXPECT_FALSE(pen.SetDashes(dashes, 2, 0));
  testing_hooks::ResetAllocationFailure();
  EXPECT_EQ(pen.GetDashCount(), 0);
}

} // namespace
