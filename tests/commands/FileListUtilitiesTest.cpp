// File lists, string sorts, EXIF date-time texts and the "{APP_PATH}" token.
#include "commands/FileListUtilities.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

TEST(SplitFileList, AppendsEachStringUpToTheEmptyOne)
{
  struct Case {
    const char* what;
    std::string list; // with its embedded zero bytes
    Strings expected;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"empty list", "\0\0"s, {}},
      {"one file", "/home/me/a.jpg\0\0"s, {"/home/me/a.jpg"}},
      {"folder and two files", "/home/me\0a b.jpg\0c.png\0\0"s, {"/home/me", "a b.jpg", "c.png"}},
      {"nothing read past the end", "x\0\0y\0\0"s, {"x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Strings names = {"earlier"};
    EXPECT_TRUE(SplitFileList(c.list.c_str(), names));
    Strings expected = {"earlier"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(names, expected);
  }
  Strings names;
  EXPECT_TRUE(SplitFileList(nullptr, names));
  EXPECT_TRUE(names.empty());
}

TEST(SortStrings, NoCaseFoldsAsciiLettersOnly)
{
  // '_' lies between the upper- and the lower-case letters: compared as
  // lower case it comes before every letter. Bytes above ASCII keep their
  // value and come last.
  Strings strings = {"beta", "\xC3\x89t\xC3\xA9", "Alpha", "zeta", "_under", "GAMMA", "alpha2"};
  SortStringsNoCase(strings);
  EXPECT_EQ(strings, (Strings{"_under", "Alpha", "alpha2", "beta", "GAMMA", "zeta", "\xC3\x89t\xC3\xA9"}));

  Strings same = {"B", "a", "A", "b"};
  SortStringsNoCase(same);
  ASSERT_EQ(same.size(), 4u);
  EXPECT_TRUE((same[0] == "a" || same[0] == "A") && (same[1] == "a" || same[1] == "A") && same[0] != same[1]);
  EXPECT_TRUE((same[2] == "b" || same[2] == "B") && (same[3] == "b" || same[3] == "B") && same[2] != same[3]);
}

TEST(SortStrings, StdStringsByUnsignedBytes)
{
  Strings strings = {"b", "\xC3\xA9", "B", "a", "A", "_", "ab", ""};
  SortStdStrings(strings);
  EXPECT_EQ(strings, (Strings{"", "A", "B", "_", "a", "ab", "b", "\xC3\xA9"}));
}

TEST(ParseExifDateTime, ReadsLocalDateAndTime)
{
  struct Case {
    const char* text;
    int year, month, day, hour, minute, second;
  };
  const Case cases[] = {
      {"2004:07:15 13:45:09", 2004, 7, 15, 13, 45, 9},
      {" 2004: 7:15 13:45:9", 2004, 7, 15, 13, 45, 9},
      // No seconds separator: the minute field reads 0 and "45" is left for
      // the seconds.
      {"2004:07:15 13:45", 2004, 7, 15, 13, 0, 45},
      // No blank: day, hour and minute read 0 and "15" becomes the seconds;
      // day 0 of July is the last of June.
      {"2004:07:15", 2004, 6, 30, 0, 0, 15},
      // Fields out of range are carried, as the time library does.
      {"2004:12:31 23:59:60", 2005, 1, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::time_t time = 0;
    ASSERT_TRUE(ParseExifDateTime(c.text, &time));
    std::tm local{};
    ASSERT_NE(::localtime_r(&time, &local), nullptr);
    EXPECT_EQ(local.tm_year + 1900, c.year);
    EXPECT_EQ(local.tm_mon + 1, c.month);
    EXPECT_EQ(local.tm_mday, c.day);
    EXPECT_EQ(local.tm_hour, c.hour);
    EXPECT_EQ(local.tm_min, c.minute);
    EXPECT_EQ(local.tm_sec, c.second);
  }
}

TEST(ParseExifDateTime, TextWithoutColonLeavesTheTime)
{
  for (const char* text : {"", "2004-07-15 13.45.09", "    "}) {
    std::time_t time = 12345;
    EXPECT_FALSE(ParseExifDateTime(text, &time)) << text;
    EXPECT_EQ(time, 12345);
  }
  // Numbers far beyond any field are the time library's problem, not a crash.
  std::time_t time = 0;
  EXPECT_TRUE(ParseExifDateTime("99999999999999:-99999999999:2147483647 0:0:0", &time));
}

TEST(AppPath, MakeRelativeOnlyInsideTheProgramFolder)
{
  struct Case {
    std::string folder, path, expected;
  };
  const Case cases[] = {
      {"/opt/Prog", "/opt/Prog/Masks/m.png", "{APP_PATH}/Masks/m.png"},
      {"/opt/Prog", "/opt/Prog", "{APP_PATH}"},
      {"/opt/Prog", "/opt/Prog/", "{APP_PATH}/"},
      // Another folder that merely starts the same way.
      {"/opt/Prog", "/opt/Program/a.png", "/opt/Program/a.png"},
      // File names are case-sensitive: this is somebody else's folder.
      {"/opt/Prog", "/opt/prog/Masks/m.png", "/opt/prog/Masks/m.png"},
      {"/opt/Prog", "/srv/x.png", "/srv/x.png"},
      {"/opt/Prog", "", ""},
      {"/opt/Prog", "/opt", "/opt"},
      {"", "/opt/Prog/a.png", "/opt/Prog/a.png"},
      {"/", "/a.png", "{APP_PATH}a.png"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MakeAppRelativePath(c.folder, c.path), c.expected) << c.folder << " | " << c.path;
}

TEST(AppPath, ExpandTheTokenAtTheStartInAnyCase)
{
  const std::string folder = "/opt/Prog";
  struct Case {
    std::string path, expected;
  };
  const Case cases[] = {
      {"{APP_PATH}/Textures/wood.png", "/opt/Prog/Textures/wood.png"},
      {"{app_path}/a.png", "/opt/Prog/a.png"},
      {"{App_Path}", "/opt/Prog"},
      // As the Windows program stored them.
      {"{APP_PATH}\\Masks\\m.png", "/opt/Prog/Masks/m.png"},
      {"x{APP_PATH}/a.png", "x{APP_PATH}/a.png"},
      {"/srv/{APP_PATH}/a.png", "/srv/{APP_PATH}/a.png"},
      // A backslash outside the token's paths is part of a name.
      {"/srv/odd\\name.png", "/srv/odd\\name.png"},
      {"{APP_PATH", "{APP_PATH"},
      {"{APP-PATH}/a.png", "{APP-PATH}/a.png"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExpandAppPath(folder, c.path), c.expected) << c.path;
}

TEST(AppPath, ExpandingARelativePathGivesItBack)
{
  struct Case {
    std::string folder, path;
  };
  const Case cases[] = {
      {"/opt/Prog", "/opt/Prog/Masks/m.png"}, {"/opt/Prog", "/opt/Prog"}, {"/opt/Prog", "/opt/Program/a.png"},
      {"/opt/Prog", "/home/me/{x}.png"},      {"/", "/usr/share/a.png"},  {"/opt/Prog", "relative/a.png"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExpandAppPath(c.folder, MakeAppRelativePath(c.folder, c.path)), c.path) << c.path;
}

} // namespace
