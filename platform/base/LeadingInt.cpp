/*
 * Accumulates the digits in 64 bits, clamped at every step, then applies the sign and narrows to
 * int.
 */
#include "platform/base/LeadingInt.h"

#include <cctype>
#include <cstdint>
#include <limits>

int ParseLeadingInt(const char* text)
{
  while (*text && std::isspace(static_cast<unsigned char>(*text)))
    ++text;
  bool negative = false;
  if (*text == '+' || *text == '-')
    negative = *text++ == '-';
  std::int64_t magnitude = 0;
  // One past the int maximum, so that -2147483648 comes through exactly; a positive 2147483648 is
  // cut to 2147483647 below.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<int>::max()} + 1;
  for (; *text >= '0' && *text <= '9'; ++text) {
    magnitude = magnitude * 10 + (*text - '0');
    if (magnitude > kLimit)
      magnitude = kLimit;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int>::max())
    return std::numeric_limits<int>::max();
  return static_cast<int>(value);
}
