/*
 * Feeds single lines of directory listings to FtpListingParser and checks the FtpFileStatus that
 * comes out, for Unix, VMS, MS-DOS and EPLF formats. The parser is built with a present time,
 * which decides the year of entries that show none; a fixed value keeps the results independent of
 * the day of the run. Parsed covers the lines that must be accepted, while refused lines go to the
 * parser directly. Expected times come from Utc, which reads its arguments as UTC.
 */
#include "FtpUploader/FtpListingParser.h"

#include <gtest/gtest.h>

using ftp::FtpFileStatus;
using ftp::FtpListingParser;

namespace {

// Takes the month as 1 to 12 and the full year, and converts both to what std::tm wants. timegm
// ignores the local time zone, where mktime would shift the results with the machine's setting.
std::int64_t Utc(int year, int month, int day, int hour = 0, int minute = 0)
{
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return static_cast<std::int64_t>(timegm(&t));
}

// 10 December 2026, noon.
const std::time_t kPresent = static_cast<std::time_t>(Utc(2026, 12, 10, 12));

FtpFileStatus Parsed(const std::string& line, std::time_t now = kPresent)
{
  FtpFileStatus status;
  // A refused line is recorded as a failure but still returns the status, so the checks in the
  // caller run too.
  EXPECT_TRUE(FtpListingParser(now).Parse(status, line)) << line;
  return status;
}

} // namespace

TEST(FtpListingParserTest, DayValues)
{
  EXPECT_EQ(FtpListingParser::DayValue(1970, 0, 1), 0);
  // DayValue counts months from 0 but days from 1, so (2000, 1, 29) is 29 February, while Utc
  // counts both from 1.
  EXPECT_EQ(FtpListingParser::DayValue(2000, 1, 29), Utc(2000, 2, 29));
  EXPECT_EQ(FtpListingParser::DayValue(2024, 1, 29), Utc(2024, 2, 29));
  EXPECT_EQ(FtpListingParser::DayValue(2000, 0, 1), 946684800);
  EXPECT_EQ(FtpListingParser::DayValue(2000, 11, 31), Utc(2000, 12, 31));
  // 1900 is divisible by 4 yet had no 29 February, unlike 2000.
  EXPECT_EQ(FtpListingParser::DayValue(1900, 2, 1), Utc(1900, 3, 1));
  // A day beyond its month runs on.
  EXPECT_EQ(FtpListingParser::DayValue(2001, 1, 30), Utc(2001, 3, 2));
}

TEST(FtpListingParserTest, RejectedLines)
{
  FtpListingParser parser(kPresent);
  // One status serves all the lines, so a field filled in before a line was refused would show up
  // in the comparison with a fresh status.
  FtpFileStatus status;
  for (const char* line :
       {"", "x", "total 12", "+i1,m2,no tab", "drwxr-xr-x 2 root root 4096 Jan", "-rw-r--r-- 1 a b 5 Xyz 5 2001 name",
        "-rw-r--r-- 1 a b 5 Jan 5 200 name", "-rw-r--r-- 1 a b 5 Jan 5 2001",
        "-rw-r--r-- 1 a b 5 Jan 5 99999999999999999999 n", "-rw-r--r-- 1 a b 5 Jan 99999999999 2001 n",
        "README.TXT;3 2 8-XYZ-1996 16:09 x", "README.TXT;3 2 8-SEP-1996", "04-27-00 09:09PM", "04-27-00 09:09PM <DIR>",
        "99999999999999999999-1-1 1:00AM 5 n"}) {
    EXPECT_FALSE(parser.Parse(status, line)) << line;
    EXPECT_EQ(status, FtpFileStatus()) << line;
  }
}

TEST(FtpListingParserTest, UnixLines)
{
  FtpFileStatus link = Parsed("lrwxrwxrwx   1 root     root            7 Jan  5  2001 bin -> usr/bin");
  EXPECT_EQ(link.name, "bin");
  // A listing does not say what a link points to, so it counts as both directory and file. The
  // target after the arrow is cut from the name.
  EXPECT_TRUE(link.isDirectory);
  EXPECT_TRUE(link.isFile);
  EXPECT_EQ(link.size, 7);
  EXPECT_EQ(link.sizeType, FtpFileStatus::kSizeBinary);
  EXPECT_EQ(link.timeType, FtpFileStatus::kTimeRemoteDay);
  EXPECT_EQ(link.time, Utc(2001, 1, 5));
  EXPECT_EQ(link.attributes, "lrwxrwxrwx");
  EXPECT_EQ(link.linkCount, "1");
  EXPECT_EQ(link.owner, "root");
  EXPECT_EQ(link.group, "root");

  // With a single word between link count and size, that word is the owner and the group stays
  // empty; the other fields match the line above.
  FtpFileStatus noGroup = Parsed("lrwxrwxrwx   1 root     7 Jan  5  2001 bin -> usr/bin");
  link.group.clear();
  EXPECT_EQ(noGroup, link);

  FtpFileStatus file = Parsed("-rw-r--r--   1 owner group 123456789012 Dec 20 09:05 two  blanks ");
  // Blanks inside and at the end belong to the name, so the line must not be trimmed before
  // parsing.
  EXPECT_EQ(file.name, "two  blanks ");
  EXPECT_TRUE(file.isFile);
  EXPECT_FALSE(file.isDirectory);
  EXPECT_EQ(file.size, 123456789012);
  EXPECT_EQ(file.timeType, FtpFileStatus::kTimeRemoteMinute);
  EXPECT_EQ(file.time, Utc(2026, 12, 20, 9, 5));

  FtpFileStatus folder = Parsed("drwxrwxrwx               folder        2 May 10  1996 network");
  EXPECT_EQ(folder.name, "network");
  EXPECT_TRUE(folder.isDirectory);
  // No link count here, and the word folder stands where an owner could be; the owner still comes
  // out empty.
  EXPECT_EQ(folder.owner, "");
  EXPECT_EQ(folder.size, 2);
  EXPECT_EQ(folder.time, Utc(1996, 5, 10));

  // The run of blanks between time and name is skipped, and the hour may have one digit.
  EXPECT_EQ(Parsed("d [RWCEAFMS] owner 512 Mar  1 8:15    x").name, "x");
  EXPECT_EQ(Parsed("d [RWCEAFMS] owner 512 Mar  1 8:15    long").name, "long");
}

TEST(FtpListingParserTest, YearOfEntriesWithoutOne)
{
  EXPECT_EQ(Parsed("-rw-r--r-- 1 a b 1 Jan  5 10:00 f").time, Utc(2026, 1, 5, 10));
  // Ten days ahead of the present, but still this year: a date slightly in the future is not moved
  // back. The same holds for 5 January seen from 3 January below.
  EXPECT_EQ(Parsed("-rw-r--r-- 1 a b 1 Dec 20 10:00 f").time, Utc(2026, 12, 20, 10));
  // Early in the year, December lies in the last one.
  std::time_t january = static_cast<std::time_t>(Utc(2027, 1, 3));
  EXPECT_EQ(Parsed("-rw-r--r-- 1 a b 1 Dec 20 10:00 f", january).time, Utc(2026, 12, 20, 10));
  EXPECT_EQ(Parsed("-rw-r--r-- 1 a b 1 Jan  5 10:00 f", january).time, Utc(2027, 1, 5, 10));
}

TEST(FtpListingParserTest, VmsLines)
{
  FtpFileStatus folder = Parsed("CORE.DIR;1      1  8-SEP-1996 16:09 [SYSTEM] (RWE,RWE,RE,RE)");
  // The version after the semicolon is dropped, and .DIR is removed because it marks a directory.
  // README.TXT below keeps its extension.
  EXPECT_EQ(folder.name, "CORE");
  EXPECT_TRUE(folder.isDirectory);
  EXPECT_FALSE(folder.isFile);
  EXPECT_EQ(folder.time, Utc(1996, 9, 8, 16, 9));
  EXPECT_EQ(folder.timeType, FtpFileStatus::kTimeRemoteMinute);
  // The number after the name is not taken as a size.
  EXPECT_EQ(folder.sizeType, FtpFileStatus::kSizeUnknown);

  FtpFileStatus file = Parsed("README.TXT;3     2 27-JAN-2000 09:15:01 [SYSTEM]");
  EXPECT_EQ(file.name, "README.TXT");
  EXPECT_TRUE(file.isFile);
  // The seconds (:01) are dropped, as the time is kept to the minute.
  EXPECT_EQ(file.time, Utc(2000, 1, 27, 9, 15));
}

TEST(FtpListingParserTest, MsDosLines)
{
  FtpFileStatus folder = Parsed("04-27-00  09:09PM       <DIR>          Docs and more");
  EXPECT_EQ(folder.name, "Docs and more");
  EXPECT_TRUE(folder.isDirectory);
  // A two-digit year can fall in either century: 00 gives 2000 here and 99 gives 1999 below.
  // 09:09PM becomes 21:09.
  EXPECT_EQ(folder.time, Utc(2000, 4, 27, 21, 9));

  FtpFileStatus file = Parsed("12-31-99  12:05AM              1234 notes.txt");
  EXPECT_TRUE(file.isFile);
  EXPECT_EQ(file.size, 1234);
  // Twelve is the special hour: 12:05AM is 0:05, while 12:30PM stays 12:30.
  EXPECT_EQ(file.time, Utc(1999, 12, 31, 0, 5));
  EXPECT_EQ(Parsed("01-02-2003 12:30PM 5 n").time, Utc(2003, 1, 2, 12, 30));
}

TEST(FtpListingParserTest, EplfLines)
{
  // Facts are separated by commas and the name follows the TAB: m is the time in seconds since
  // 1970, taken as it is, s the size, i the id, and r marks a file.
  FtpFileStatus file = Parsed("+i8388621.48594,m825718503,r,s280,\tdjb.html");
  EXPECT_EQ(file.name, "djb.html");
  EXPECT_TRUE(file.isFile);
  EXPECT_EQ(file.size, 280);
  EXPECT_EQ(file.time, 825718503);
  EXPECT_EQ(file.timeType, FtpFileStatus::kTimeExact);
  EXPECT_EQ(file.id, "8388621.48594");
  EXPECT_EQ(file.idType, FtpFileStatus::kIdFull);

  // The last fact has no ',' before the TAB, so it does not count.
  FtpFileStatus folder = Parsed("+/,m100,s12\tpub");
  EXPECT_TRUE(folder.isDirectory);
  EXPECT_EQ(folder.time, 100);
  EXPECT_EQ(folder.sizeType, FtpFileStatus::kSizeUnknown);
  EXPECT_EQ(folder.size, -1);
}
