// Built-in functions and operators: formatted numbers for print ... using.
#include "Common/qxbasic/function.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Widths and precisions beyond this are refused: a script must not be able to
// ask for a gigabyte of blanks.
constexpr long kMaxFormatWidth = 255;

// Reads an unsigned decimal number; false when there are no digits or the
// number exceeds the limit.
bool ReadFormatNumber(const char*& at, long& number)
{
  if (*at < '0' || *at > '9')
    return false;
  number = 0;
  while (*at >= '0' && *at <= '9') {
    number = number * 10 + (*at++ - '0');
    if (number > kMaxFormatWidth)
      return false;
  }
  return true;
}

bool FormatPrintf(double value, const char* picture, std::string& result)
{
  const char* at = picture + 1;
  const char* flags = "+- #0";
  bool seen[5] = {};
  while (const char* flag = *at ? std::strchr(flags, *at) : nullptr) {
    int which = static_cast<int>(flag - flags);
    if (seen[which])
      return false;
    seen[which] = true;
    ++at;
  }
  long number = 0;
  bool width = false;
  if (*at >= '0' && *at <= '9') {
    if (!ReadFormatNumber(at, number))
      return false;
    width = true;
  }
  bool precision = false;
  if (*at == '.') {
    ++at;
    if (*at >= '0' && *at <= '9') {
      if (!ReadFormatNumber(at, number))
        return false;
      precision = true;
    } else if (!width) {
      return false; // a lone "." is neither width. nor .precision
    }
  }
  if (!width && !precision)
    return false;
  if (!*at || !std::strchr("feEgG", *at) || at[1])
    return false;
  int length = std::snprintf(nullptr, 0, picture, value);
  if (length < 0)
    return false;
  result.assign(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(result.data(), result.size(), picture, value);
  result.resize(static_cast<std::size_t>(length));
  return true;
}

bool FormatPicture(double value, const char* picture, std::string& result)
{
  std::size_t size = std::strlen(picture);
  std::size_t point = std::string::npos;
  for (std::size_t i = 0; i < size; ++i) {
    char c = picture[i];
    if (c == '.') {
      if (point != std::string::npos)
        return false;
      point = i;
    } else if (c == ',') {
      if (point != std::string::npos)
        return false;
    } else if (c != '#') {
      return false;
    }
  }
  result = picture;
  if (!std::isfinite(value))
    return true; // no digits of it fit any picture
  std::size_t left = point == std::string::npos ? size : point;
  int decimals = point == std::string::npos ? 0 : static_cast<int>(size - point - 1);
  double half = 0.5 * std::pow(10.0, -decimals);
  double magnitude = std::fabs(value);
  bool negative = value < 0 && magnitude >= half;
  double rounded = magnitude + half;
  double whole = std::floor(rounded);
  double fraction = rounded - whole;

  std::string digits;
  if (whole >= 1) {
    int length = std::snprintf(nullptr, 0, "%.0f", whole);
    digits.assign(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(digits.data(), digits.size(), "%.0f", whole);
    digits.resize(static_cast<std::size_t>(length));
  }

  std::string out = picture;
  std::size_t remaining = digits.size();
  bool signPlaced = !negative;
  std::size_t i = left;
  if (digits.empty() && left > 0) {
    // An integer part of 0 shows as one "0" right before the point.
    out[--i] = '0';
  }
  while (i > 0) {
    --i;
    if (remaining > 0) {
      out[i] = picture[i] == '#' ? digits[--remaining] : ',';
    } else if (!signPlaced) {
      out[i] = '-';
      signPlaced = true;
    } else {
      out[i] = ' ';
    }
  }
  if (remaining > 0 || !signPlaced)
    return true; // does not fit: the picture itself
  for (std::size_t j = left + 1; j < size; ++j) {
    fraction *= 10;
    double digit = std::floor(fraction);
    if (digit > 9)
      digit = 9;
    fraction -= digit;
    out[j] = static_cast<char>('0' + static_cast<int>(digit));
  }
  result = out;
  return true;
}

} // namespace

bool FormatUsing(double value, const char* picture, const char* separators, std::string& result)
{
  if (!picture)
    return false;
  bool valid = picture[0] == '%' ? FormatPrintf(value, picture, result) : FormatPicture(value, picture, result);
  if (!valid)
    return false;
  if (picture[0] != '%' && separators && std::strlen(separators) >= 2) {
    for (char& c : result) {
      if (c == ',')
        c = separators[0];
      else if (c == '.')
        c = separators[1];
    }
  }
  return true;
}
