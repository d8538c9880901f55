/*
 * Checks that rounding sends ties away from zero and clamps to the 64-bit range, and that the
 * typed readers return a fallback when an index is absent or holds an unsuitable type.
 */
#include "commands/CommandParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

TEST(CommandParameters, RoundsHalfAwayFromZeroAndSaturates)
{
  struct Case {
    double x;
    std::int64_t rounded;
  };
  // Ties tell the rule apart from half-to-even, which would turn -2.5 into -2; NaN has no nearest
  // integer and must give 0.
  const Case cases[] = {
      {0.5, 1},          {-0.5, -1},         {2.4999, 2},
      {-2.5, -3},        {800.8, 801},       {0.0, 0},
      {1e30, INT64_MAX}, {-1e30, INT64_MIN}, {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RoundHalfAwayFromZero(c.x), c.rounded) << c.x;
}

TEST(CommandParameters, ReadersKeepTheFallbackForMissingOrOtherTypes)
{
  ParameterSet set;
  AddIntegerParameter(set, 0, "Count", 1, 10, 4);
  AddBooleanParameter(set, 1, "Enabled", true);
  AddStringParameter(set, 2, "Path")->SetString("a.png");

  // The fallback -1 lies outside 1 to 10, so it can't pass for a stored count.
  EXPECT_EQ(ReadIntParameter(set, 0, -1), 4);
  EXPECT_EQ(ReadIntParameter(set, 1, -1), 1); // a boolean answers as an integer
  EXPECT_EQ(ReadIntParameter(set, 2, -1), -1);
  EXPECT_EQ(ReadIntParameter(set, 9, -1), -1);
  EXPECT_TRUE(ReadBoolParameter(set, 1, false));
  // The count is 4, so false can only be the fallback: integers don't answer as booleans.
  EXPECT_FALSE(ReadBoolParameter(set, 0, false));
  EXPECT_EQ(ReadStringParameter(set, 2), "a.png");
  EXPECT_EQ(ReadStringParameter(set, 0), "");

  // Definitions carry their name and default.
  EXPECT_EQ(set.GetParameter(0)->GetName(), "Count");
  // 7 differs from the default, so reading 4 afterwards proves the reset took effect.
  set.GetParameter(0)->SetInt(7);
  set.ResetToDefaults(false);
  EXPECT_EQ(ReadIntParameter(set, 0, -1), 4);
}
