// Directory listings come in four formats; the first character of a line
// picks one. Numbers are read from the exact characters of their field; every
// number that feeds the date arithmetic is bounded first, so no listing can
// overflow it.
#include "FtpUploader/FtpListingParser.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace ftp {

namespace {

// Fields above this make no date and are refused: with it, the day value
// stays far inside 64 bits.
constexpr std::uint64_t kMaxDateField = 100000000;
constexpr std::uint64_t kMaxEplfSeconds = std::uint64_t(1) << 52;

struct Number {
  std::uint64_t value = 0;
  // The whole field was digits.
  bool valid = false;
  bool overflow = false;
};

// The leading digits of the field; valid when they are the whole field.
Number ReadNumber(std::string_view field)
{
  Number number;
  std::size_t i = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    // Tested before multiplying: up to this limit value * 10 + 9 still fits. Beyond it value stays
    // as it is, so later digits fail the test again.
    if (number.value > (UINT64_MAX - 9) / 10)
      number.overflow = true;
    else
      number.value = number.value * 10 + static_cast<unsigned>(field[i] - '0');
  }
  number.valid = i > 0 && i == field.size() && !number.overflow;
  return number;
}

// A size in bytes, -1 when the field is not a number.
std::int64_t ReadSize(std::string_view field)
{
  Number n = ReadNumber(field);
  return n.valid && n.value <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<std::int64_t>(n.value) : -1;
}

// A number for the date arithmetic; false when too large for it.
bool ReadDateField(std::string_view field, std::int64_t& value)
{
  Number n = ReadNumber(field);
  // Only the range is tested, not valid, so trailing text is dropped and a field without digits
  // gives 0. MS-DOS minutes rely on this: "09 " before "PM" reads as 9.
  if (n.overflow || n.value > kMaxDateField)
    return false;
  value = static_cast<std::int64_t>(n.value);
  return true;
}

int MonthIndex(std::string_view word)
{
  static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
  // Three characters are copied and compared below, so other lengths have to leave here.
  if (word.size() != 3)
    return -1;
  char lower[3];
  for (int i = 0; i < 3; ++i)
    lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
  for (int m = 0; m < 12; ++m)
    if (std::memcmp(lower, kMonths[m], 3) == 0)
      return m;
  return -1;
}

// A position in a listing line, with the steps the date readers take.
struct LineCursor {
  // Held by reference, and the fields handed out point into it, so the line must outlive both.
  const std::string& line;
  std::size_t p;

  void Skip(char c)
  {
    while (p < line.size() && line[p] == c)
      ++p;
  }
  void SkipWord()
  {
    while (p < line.size() && line[p] != ' ')
      ++p;
  }
  // The text up to the first of `stops`, which is skipped; false when the
  // line ends first.
  bool UpTo(const char* stops, std::string_view& field)
  {
    const std::size_t start = p;
    while (p < line.size() && !std::strchr(stops, line[p]))
      ++p;
    if (p >= line.size())
      return false;
    field = std::string_view(line.data() + start, p - start);
    ++p;
    return true;
  }
};

} // namespace

FtpListingParser::FtpListingParser(std::time_t now)
{
  std::time_t zero = 0;
  std::tm epoch{};
  gmtime_r(&zero, &epoch);
  // What must be added to a DayValue to get a time_t. DayValue(1970, 0, 1) is 0, so this is 0
  // where the system's time zero is that midnight.
  timeBase_ = -(DayValue(epoch.tm_year + 1900, epoch.tm_mon, epoch.tm_mday) + std::int64_t{epoch.tm_hour} * 3600 +
                std::int64_t{epoch.tm_min} * 60 + epoch.tm_sec);
  now_ = static_cast<std::int64_t>(now);
}

std::int64_t FtpListingParser::DayValue(std::int64_t year, std::int64_t month, std::int64_t day)
{
  // Years are counted from March, which puts a leap day last: January and February become months
  // 10 and 11 of the year before.
  if (month < 2) {
    month += 10;
    year -= 1;
  } else {
    month -= 2;
  }
  // Days since 1 March; 306 tenths a month produce the 31 and 30 day lengths. 1 April gives (5 +
  // 306) / 10 = 31.
  std::int64_t d = ((day - 1) * 10 + 5 + 306 * month) / 10;
  // A leap day gives 365. It closes a four-year cycle, so it is counted as day 1460 from the
  // cycle's first year: 29 February 2000, held under 1999, moves to 1996.
  if (d == 365) {
    d = 1460;
    year -= 3;
  } else {
    d += 365 * (year % 4);
  }
  year /= 4;
  d += 1461 * (year % 25);
  year /= 25;
  // The same step at the end of four centuries: 29 February 2000 arrives as 36524 with year 19,
  // becomes 146096 with year 16, and ends as day 11016 since 1970.
  if (d == 36524) {
    d = 146096;
    year -= 3;
  } else {
    d += 36524 * (year % 4);
  }
  year /= 4;
  d += 146097 * (year - 5) + 11017;
  return d * 86400;
}

std::int64_t FtpListingParser::GuessYear(std::int64_t month, std::int64_t day)
{
  const std::int64_t present = now_ - timeBase_;
  if (currentYear_ < 0) {
    std::time_t moment = static_cast<std::time_t>(present);
    std::tm calendar{};
    gmtime_r(&moment, &calendar);
    currentYear_ = calendar.tm_year + 1900;
  }
  // 30240000 is 350 days in seconds. On 10 January 2024, 20 December fits 2023, 21 days back; 5
  // January 2023 is 370 days back, so 5 January gets 2024.
  for (std::int64_t year = currentYear_ - 1; year < currentYear_ + 100; ++year)
    if (DayValue(year, month, day) >= present - 30240000)
      return year;
  return currentYear_;
}

bool FtpListingParser::Parse(FtpFileStatus& status, const std::string& line)
{
  // This also empties path, which no format fills, so a caller has to set it after Parse.
  status.Clear();
  // A rejected line leaves a cleared record, never a half-filled one.
  bool accepted = ParseFormat(status, line);
  if (!accepted)
    status.Clear();
  return accepted;
}

bool FtpListingParser::ParseFormat(FtpFileStatus& status, const std::string& line)
{
  if (line.size() < 2)
    return false;
  switch (line[0]) {
  case '+':
    return ParseEplf(status, line);
  case '-':
  case 'b':
  case 'c':
  case 'd':
  case 'l':
  case 'p':
  case 's':
    return ParseUnix(status, line);
  default:
    // Tested before the digit, since a VMS name may begin with one: "1A.TXT;1" would otherwise go
    // to the MS-DOS reader.
    if (line.find(';') != std::string::npos)
      return ParseVms(status, line);
    if (line[0] >= '0' && line[0] <= '9')
      return ParseMsDos(status, line);
    return false;
  }
}

bool FtpListingParser::ParseEplf(FtpFileStatus& status, const std::string& line)
{
  std::size_t position = 1;
  for (;;) {
    // A comma ends a fact and the first tab ends them all, so a name keeps its own commas:
    // "+s100,r,\ta,b" gives size 100 and name "a,b". Without a tab the line is refused.
    std::size_t end = line.find_first_of(",\t", position);
    if (end == std::string::npos)
      return false;
    if (line[end] == '\t') {
      status.name = line.substr(end + 1);
      return true;
    }
    std::string_view fact(line.data() + position, end - position);
    std::string_view rest = fact.empty() ? fact : fact.substr(1);
    switch (fact.empty() ? 0 : fact[0]) {
    case '/':
      status.isDirectory = true;
      break;
    case 'r':
      status.isFile = true;
      break;
    case 's':
      status.sizeType = FtpFileStatus::kSizeBinary;
      status.size = ReadSize(rest);
      break;
    case 'm': {
      Number seconds = ReadNumber(rest);
      if (seconds.overflow || seconds.value > kMaxEplfSeconds)
        return false;
      status.timeType = FtpFileStatus::kTimeExact;
      status.time = timeBase_ + static_cast<std::int64_t>(seconds.value);
      break;
    }
    case 'i':
      status.idType = FtpFileStatus::kIdFull;
      status.id = std::string(rest);
      break;
    default:
      break;
    }
    position = end + 1;
  }
}

bool FtpListingParser::ParseUnix(FtpFileStatus& status, const std::string& line)
{
  switch (line[0]) {
  case '-':
    status.isFile = true;
    break;
  case 'd':
    status.isDirectory = true;
    break;
  case 'l':
    // The line does not tell what a link leads to, so both flags are set.
    status.isDirectory = status.isFile = true;
    break;
  default:
    break;
  }
  std::size_t position = 0;
  // The next word; `end` is where its ending blank (or the line) begins.
  auto nextWord = [&](std::size_t& end) -> std::string_view {
    std::size_t start = position;
    end = line.find(' ', start);
    if (end == std::string::npos)
      end = line.size();
    // position goes on to the next word while end stays at the blank; finding where the name
    // starts depends on that difference.
    position = end;
    while (position < line.size() && line[position] == ' ')
      ++position;
    return std::string_view(line.data() + start, end - start);
  };
  std::size_t end = 0;
  std::string_view word = nextWord(end);
  status.attributes = std::string(word);
  if (position >= line.size())
    return false;
  word = nextWord(end);
  status.linkCount = std::string(word);
  // A six-character second word starting with f, as in "drwxrwxr-x folder 2 May 10 1996 pub", has
  // no owner after it, so 2 is read as the size.
  bool skipOwner = word.size() == 6 && word[0] == 'f';
  if (!skipOwner) {
    if (position >= line.size())
      return false;
    status.owner = std::string(nextWord(end));
  }
  if (position >= line.size())
    return false;
  word = nextWord(end);
  // The word after the owner may be the group or already the size. In "1 root staff 531 Jan",
  // staff becomes the group and gives size -1; the loop then reads 531 and stops at Jan. The last
  // word before the month decides the size.
  std::int64_t size = ReadSize(word);
  if (!ReadNumber(word).valid)
    status.group = std::string(word);
  int month = -1;
  for (;;) {
    if (position >= line.size())
      return false;
    word = nextWord(end);
    month = MonthIndex(word);
    if (month >= 0)
      break;
    size = ReadSize(word);
  }
  if (position >= line.size())
    return false;
  std::int64_t day = 0;
  if (!ReadDateField(nextWord(end), day))
    return false;
  if (position >= line.size())
    return false;
  word = nextWord(end);
  // A word like 9:05 or 09:05 stands where the year would, so the year is guessed; otherwise the
  // word must be a year of at least four characters.
  if ((word.size() == 4 && word[1] == ':') || (word.size() == 5 && word[2] == ':')) {
    std::size_t colon = word.find(':');
    std::int64_t hour = 0, minute = 0;
    if (!ReadDateField(word.substr(0, colon), hour) || !ReadDateField(word.substr(colon + 1), minute))
      return false;
    status.timeType = FtpFileStatus::kTimeRemoteMinute;
    status.time = timeBase_ + DayValue(GuessYear(month, day), month, day) + hour * 3600 + minute * 60;
  } else if (word.size() < 4) {
    return false;
  } else {
    std::int64_t year = 0;
    if (!ReadDateField(word, year))
      return false;
    status.timeType = FtpFileStatus::kTimeRemoteDay;
    status.time = timeBase_ + DayValue(year, month, day);
  }
  // The name starts after the one blank that ends the time or year; further
  // blanks belong to it.
  if (end >= line.size())
    return false;
  status.name = line.substr(end + 1);
  if (status.name.empty())
    return false;
  status.sizeType = FtpFileStatus::kSizeBinary;
  status.size = size;
  // Only link lines are cut, "bin -> usr/bin" to "bin"; a plain file may have the arrow in its
  // name.
  if (line[0] == 'l') {
    std::size_t arrow = status.name.find(" -> ");
    if (arrow != std::string::npos)
      status.name.resize(arrow);
  }
  // A blank or bracket right after the type marks lines that pad the name with three more blanks:
  // "   login" becomes "login". The size test keeps the name from becoming empty.
  if ((line[1] == ' ' || line[1] == '[') && status.name.size() > 3 && status.name.compare(0, 3, "   ") == 0)
    status.name.erase(0, 3);
  return true;
}

bool FtpListingParser::ParseVms(FtpFileStatus& status, const std::string& line)
{
  std::size_t semicolon = line.find(';');
  status.name = line.substr(0, semicolon);
  // At least five characters before the semicolon leave a name once the ending is cut: "AB.DIR;1"
  // becomes the directory "AB".
  if (semicolon >= 5 && line.compare(semicolon - 4, 4, ".DIR") == 0) {
    status.name.resize(semicolon - 4);
    status.isDirectory = true;
  } else {
    status.isFile = true;
  }
  // The cursor starts on the semicolon, so in "A.TXT;1 5 8-SEP-1996 16:09 [X]" the two skipped
  // words are ";1" and "5".
  LineCursor cursor{line, semicolon};
  cursor.SkipWord();
  cursor.Skip(' ');
  cursor.SkipWord();
  cursor.Skip(' ');
  std::string_view dayField, monthField, yearField, hourField, minuteField;
  if (!cursor.UpTo("-", dayField) || !cursor.UpTo("-", monthField) || !cursor.UpTo(" ", yearField) ||
      !cursor.UpTo(":", hourField) || !cursor.UpTo(": ", minuteField))
    return false;
  int month = MonthIndex(monthField);
  std::int64_t day = 0, year = 0, hour = 0, minute = 0;
  if (month < 0 || !ReadDateField(dayField, day) || !ReadDateField(yearField, year) ||
      !ReadDateField(hourField, hour) || !ReadDateField(minuteField, minute))
    return false;
  status.timeType = FtpFileStatus::kTimeRemoteMinute;
  status.time = timeBase_ + DayValue(year, month, day) + hour * 3600 + minute * 60;
  return true;
}

bool FtpListingParser::ParseMsDos(FtpFileStatus& status, const std::string& line)
{
  LineCursor cursor{line, 0};
  std::size_t& p = cursor.p;
  const std::size_t n = line.size();
  std::string_view monthField, dayField, yearField, hourField, minuteField;
  if (!cursor.UpTo("-", monthField))
    return false;
  cursor.Skip('-');
  if (!cursor.UpTo("-", dayField))
    return false;
  cursor.Skip('-');
  if (!cursor.UpTo(" ", yearField))
    return false;
  cursor.Skip(' ');
  if (!cursor.UpTo(":", hourField))
    return false;
  std::size_t minuteStart = p;
  // The minutes run up to A or P, including a blank before it; a line with neither letter is
  // refused.
  while (p < n && line[p] != 'A' && line[p] != 'P')
    ++p;
  if (p >= n)
    return false;
  minuteField = std::string_view(line.data() + minuteStart, p - minuteStart);
  std::int64_t month = 0, day = 0, year = 0, hour = 0, minute = 0;
  if (!ReadDateField(monthField, month) || !ReadDateField(dayField, day) || !ReadDateField(yearField, year) ||
      !ReadDateField(hourField, hour) || !ReadDateField(minuteField, minute))
    return false;
  // 24 becomes 2024, which the second test leaves alone; 99 becomes 1999; a four-digit year passes
  // both unchanged.
  if (year < 50)
    year += 2000;
  if (year < 1000)
    year += 1900;
  // 12 counts as 0 before the afternoon's 12 is added: 12 AM gives 0, 12 PM gives 12, 1 PM gives
  // 13.
  if (hour == 12)
    hour = 0;
  if (line[p] == 'P')
    hour += 12;
  ++p;
  if (p < n && line[p] == 'M')
    ++p;
  cursor.Skip(' ');
  if (p >= n)
    return false;
  std::size_t wordStart = p;
  while (p < n && line[p] != ' ')
    ++p;
  std::string_view word(line.data() + wordStart, p - wordStart);
  // The checks above leave the word's start on a non-blank, so it has a first character. A
  // directory's size stays unknown.
  if (word[0] == '<') {
    status.isDirectory = true;
  } else {
    status.isFile = true;
    status.sizeType = FtpFileStatus::kSizeBinary;
    status.size = ReadSize(word);
  }
  cursor.Skip(' ');
  if (p >= n)
    return false;
  status.name = line.substr(p);
  status.timeType = FtpFileStatus::kTimeRemoteMinute;
  // Months are written 1 to 12 here, but DayValue counts them from 0.
  status.time = timeBase_ + DayValue(year, month - 1, day) + hour * 3600 + minute * 60;
  return true;
}

} // namespace ftp
