// Small readers shared by the markup, the style sheet and the layout. Numbers
// read from markup saturate instead of wrapping.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace html {

inline bool IsBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
inline bool IsDigit(char c)
{
  return c >= '0' && c <= '9';
}
inline bool IsNameStart(char c)
{
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.';
}

// ASCII letters only: the rest of UTF-8 text stays as it is.
std::string ToLower(std::string_view text);

// An optional sign and the decimal digits after it, held to the int range;
// 0 when there are no digits.
int ReadSignedDecimal(std::string_view text);
// "0x" hexadecimal, a leading "0" octal, otherwise decimal, up to the first
// character that is not a digit of the base; held to 32 bits.
std::uint32_t ReadUnsigned(std::string_view text);

int ClampToInt(std::int64_t value);

} // namespace html
