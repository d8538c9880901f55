/*
 * Splits and sorts string lists, turns EXIF date texts into times and swaps the program folder for
 * a token and back. The date parser consumes its text field by field, so the order of its reads
 * matters. The two path functions undo each other as long as both get the same folder.
 */
#include "commands/FileListUtilities.h"

#include "platform/base/AsciiCase.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr char kAppPathToken[] = "{APP_PATH}";
// The terminating zero is not counted, which leaves 10 characters.
constexpr std::size_t kAppPathTokenLength = sizeof(kAppPathToken) - 1;

// The value of the text before the next separator, the text moving on past
// it; without the separator the field is 0 and the text stays whole.
int TakeField(std::string& rest, char separator)
{
  const std::size_t at = rest.find(separator);
  if (at == std::string::npos)
    return 0;
  const int value = ParseLeadingInt(rest.substr(0, at).c_str());
  rest.erase(0, at + 1);
  return value;
}

int ClampToInt(std::int64_t value)
{
  return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

} // namespace

bool SplitFileList(const char* list, std::vector<std::string>& names)
{
  if (!list)
    return true;
  for (const char* p = list; *p;) {
    const std::size_t length = std::strlen(p);
    names.emplace_back(p, length);
    // Steps over the string and its zero. If another zero follows, that is the empty string that
    // ends the list.
    p += length + 1;
  }
  return true;
}

void SortStringsNoCase(std::vector<std::string>& strings)
{
  std::sort(strings.begin(), strings.end(), NoCaseLess());
}

void SortStdStrings(std::vector<std::string>& strings)
{
  // std::string compares its bytes as unsigned values.
  std::sort(strings.begin(), strings.end());
}

bool ParseExifDateTime(std::string text, std::time_t* time)
{
  std::size_t colon = text.find(':');
  if (colon == std::string::npos)
    return false;
  const int year = ParseLeadingInt(text.substr(0, colon).c_str());
  std::string rest = text.substr(colon + 1);
  // Each call starts where the last one stopped. With "2004:05" no separator is left after the
  // year, so month, day, hour and minute are 0 and the 05 is read as seconds; mktime makes that 30
  // November 2003, 00:00:05.
  const int month = TakeField(rest, ':');
  const int day = TakeField(rest, ' ');
  const int hour = TakeField(rest, ':');
  const int minute = TakeField(rest, ':');
  const int second = ParseLeadingInt(rest.c_str());

  std::tm fields{};
  // Subtracted in 64 bits and clamped, since a year near INT_MIN would overflow an int.
  fields.tm_year = ClampToInt(static_cast<std::int64_t>(year) - 1900);
  fields.tm_mon = ClampToInt(static_cast<std::int64_t>(month) - 1);
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  if (time)
    *time = std::mktime(&fields);
  return true;
}

std::string MakeAppRelativePath(std::string folder, std::string path)
{
  // An empty folder would claim every path.
  if (folder.empty() || path.compare(0, folder.size(), folder) != 0)
    return path;
  // The size comparison must come before the index. With "/opt/Prog", the path "/opt/Prog/a.png"
  // has '/' at position 9 and becomes "{APP_PATH}/a.png". A folder that ends in '/' takes the
  // slash with it, giving "{APP_PATH}a.png".
  const bool onBoundary = folder.back() == '/' || path.size() == folder.size() || path[folder.size()] == '/';
  if (!onBoundary)
    return path;
  return kAppPathToken + path.substr(folder.size());
}

std::string ExpandAppPath(std::string folder, std::string path)
{
  if (path.size() < kAppPathTokenLength || !EqualNoCase(std::string_view(path).substr(0, kAppPathTokenLength),
                                                        std::string_view(kAppPathToken, kAppPathTokenLength)))
    return path;
  std::string rest = path.substr(kAppPathTokenLength);
  // Only the text after the token is converted; a backslash in the folder itself is part of a name
  // and stays.
  std::replace(rest.begin(), rest.end(), '\\', '/');
  return folder + rest;
}
