// The numeric edit's arithmetic over its range. Every range an int pair can
// give works, INT_MIN ... INT_MAX included: differences are taken in 64 bits
// and pixel mappings in doubles, and results are held to the range. An empty
// range (minimum equal to maximum) has a scale of 0: nothing is filled and
// every position maps to its one value.
#pragma once

#include <climits>
#include <cstdint>

namespace numeric_range {

// Pixels per unit when `pixels` show the whole range.
inline double Scale(int pixels, int minimum, int maximum)
{
  const std::int64_t span = std::int64_t{maximum} - minimum;
  return span > 0 ? pixels / static_cast<double>(span) : 0.0;
}

// Units of the range that `pixels` from its start stand for; 0 without a
// scale.
inline double Units(double pixels, double scale)
{
  return scale > 0 ? pixels / scale : 0.0;
}

// minimum + trunc(units), held to the range.
inline int ValueAt(int minimum, int maximum, double units)
{
  if (!(units > 0))
    return minimum;
  const double span = static_cast<double>(std::int64_t{maximum} - minimum);
  if (units >= span)
    return maximum;
  return static_cast<int>(minimum + static_cast<std::int64_t>(units));
}

// trunc((value - minimum) * scale + rounding): the pixels up to the value.
inline int PixelsTo(int value, int minimum, double scale, double rounding)
{
  const double pixels = static_cast<double>(std::int64_t{value} - minimum) * scale + rounding;
  if (!(pixels > 0))
    return 0;
  return pixels >= INT_MAX ? INT_MAX : static_cast<int>(pixels);
}

// Reads a number as atoi does (blanks, a sign, digits up to the first other
// character), but a number beyond the int range reads as a value beyond it
// instead of overflowing, so it is out of every range.
inline std::int64_t ReadNumber(const char* text)
{
  if (!text)
    return 0;
  while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
    ++text;
  bool negative = false;
  if (*text == '-' || *text == '+')
    negative = *text++ == '-';
  // Past INT_MAX and, negated, past INT_MIN.
  constexpr std::int64_t kBeyond = std::int64_t{INT_MAX} + 2;
  std::int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    if (value < kBeyond)
      value = value * 10 + (*text - '0');
  }
  if (value > kBeyond)
    value = kBeyond;
  return negative ? -value : value;
}

} // namespace numeric_range
