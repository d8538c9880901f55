#include "commands/CommandRandom.h"

#include <cstdint>

namespace {

thread_local std::uint32_t tState = 1;

} // namespace

void SeedCommandRandom(unsigned seed)
{
  tState = seed;
}

// A linear congruential step with 15-bit results, the range the commands'
// draws were made for.
int CommandRandom()
{
  tState = tState * 214013u + 2531011u;
  return static_cast<int>((tState >> 16) & 0x7FFF);
}
