/*
 * Checks that the processor variant mode decides what HasMmx answers, and that probing keeps the
 * caller's rounding mode.
 */
#include "imaging/pixel/ProcessorVariant.h"

#include <gtest/gtest.h>

#include <cfenv>

namespace {

// Builds with SSE2 enabled need no run-time question; other 32-bit x86 builds ask the processor,
// and the rest expect false.
bool ExpectedProbe()
{
#if defined(__SSE2__)
  return true;
#elif defined(__i386__)
  return __builtin_cpu_supports("sse2");
#else
  return false;
#endif
}

TEST(ProcessorVariantTest, ModeDecidesWhatHasMmxAnswers)
{
  ASSERT_EQ(GetProcessorVariantMode(), kProcessorVariantProbe);
  EXPECT_EQ(ProcessorHasSimdRows(), ExpectedProbe());
  EXPECT_EQ(HasMmx(), ExpectedProbe());

  // Modes outside the named ones, 3 and -1, are stored as given but answer false.
  const struct {
    int mode;
    bool answer;
  } cases[] = {
      {kProcessorVariantNever, false},
      {kProcessorVariantAlways, true},
      {kProcessorVariantProbe, ExpectedProbe()},
      {3, false},
      {-1, false},
  };
  for (const auto& c : cases) {
    ScopedProcessorVariantMode mode(c.mode);
    EXPECT_EQ(GetProcessorVariantMode(), c.mode);
    EXPECT_EQ(HasMmx(), c.answer) << "mode " << c.mode;
  }
  EXPECT_EQ(GetProcessorVariantMode(), kProcessorVariantProbe);

  // The setter returns the mode it replaces, and the second call puts the probe mode back for
  // later tests.
  EXPECT_EQ(SetProcessorVariantMode(kProcessorVariantNever), kProcessorVariantProbe);
  EXPECT_FALSE(HasMmx());
  EXPECT_EQ(SetProcessorVariantMode(kProcessorVariantProbe), kProcessorVariantNever);
}

TEST(ProcessorVariantTest, ProbingLeavesTheFloatingPointStateAlone)
{
  // The probe runs at every row binding on any thread; resetting the
  // floating-point unit there would change the caller's rounding.
  const int saved = std::fegetround();
  // Rounding downward differs from the usual default, so a reset of the floating-point state would
  // show.
  ASSERT_EQ(std::fesetround(FE_DOWNWARD), 0);
  for (int i = 0; i < 3; ++i)
    HasMmx();
  EXPECT_EQ(std::fegetround(), FE_DOWNWARD);
  std::fesetround(saved);
}

} // namespace
