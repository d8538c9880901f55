// The commands' random draws: one generator per thread.
#include "commands/CommandRandom.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

std::vector<int> Draws(int count)
{
  std::vector<int> draws;
  for (int i = 0; i < count; ++i)
    draws.push_back(CommandRandom());
  return draws;
}

TEST(CommandRandom, EachThreadKeepsItsOwnSequence)
{
  SeedCommandRandom(1234);
  const std::vector<int> expected = Draws(50);
  for (int value : expected) {
    EXPECT_GE(value, 0);
    EXPECT_LE(value, kCommandRandomMax);
  }

  SeedCommandRandom(1234);
  std::vector<int> mine = Draws(25);
  // Another thread seeding and drawing meanwhile changes nothing here.
  std::thread([] {
    SeedCommandRandom(1234);
    Draws(1000);
  }).join();
  const std::vector<int> rest = Draws(25);
  mine.insert(mine.end(), rest.begin(), rest.end());
  EXPECT_EQ(mine, expected);

  SeedCommandRandom(1235);
  EXPECT_NE(Draws(50), expected);
}

} // namespace
