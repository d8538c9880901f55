/*
 * ASCII lower-casing and number readers for markup. Both readers gather digits in 64 bits and
 * return the nearest limit as soon as the value leaves the 32-bit result's range.
 */
#include "ui/toolkit/HtmlText.h"

#include <climits>

namespace html {

std::string ToLower(std::string_view text)
{
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

int ClampToInt(std::int64_t value)
{
  if (value > INT_MAX)
    return INT_MAX;
  if (value < INT_MIN)
    return INT_MIN;
  return static_cast<int>(value);
}

int ReadSignedDecimal(std::string_view text)
{
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    // Checked after every digit, so a long run of digits cannot overflow the 64-bit value.
    // "-2147483648" also leaves here, and INT_MIN is exactly its value.
    if (value > INT_MAX)
      return negative ? INT_MIN : INT_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}

std::uint32_t ReadUnsigned(std::string_view text)
{
  std::uint64_t base = 10;
  size_t i = 0;
  // A bare "0x" is too short for this branch and reads as octal 0, stopping at the "x".
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    i = 2;
  } else if (!text.empty() && text[0] == '0') {
    base = 8;
  }
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    std::uint64_t digit;
    if (IsDigit(c))
      digit = static_cast<std::uint64_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<std::uint64_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<std::uint64_t>(c - 'A' + 10);
    else
      break;
    // Ends the number at a digit too large for the base: "017" is 15, but "08" is 0.
    if (digit >= base)
      break;
    value = value * base + digit;
    if (value > UINT32_MAX)
      return UINT32_MAX;
  }
  return static_cast<std::uint32_t>(value);
}

} // namespace html
