// ASCII helpers. Names are compared the way Windows compares class, key,
// value, property and registered message names: ASCII letters without regard
// to case, every other byte as it is.
#pragma once

#include <cstddef>
#include <string_view>

// The value of an ASCII hexadecimal digit, or -1.
inline int HexDigitValue(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

inline char ToLowerAscii(char c)
{
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

struct NoCaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const
  {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
      auto x = static_cast<unsigned char>(ToLowerAscii(a[i]));
      auto y = static_cast<unsigned char>(ToLowerAscii(b[i]));
      if (x != y)
        return x < y;
    }
    return a.size() < b.size();
  }
};

inline bool EqualNoCase(std::string_view a, std::string_view b)
{
  return a.size() == b.size() && !NoCaseLess()(a, b) && !NoCaseLess()(b, a);
}
