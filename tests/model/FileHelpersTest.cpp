#include "model/FileHelpers.h"

#include "commands/FileCopy.h"
#include "model/ApplicationModel.h"
#include "tests/TempFolder.h"
#include "tests/model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using model_test::WriteText;

TEST(FileHelpers, WildcardsMatchAsOnWindows)
{
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.css", "style.css", true}, {"*.css", "STYLE.CSS", true}, {"*.css", "style.css.bak", false},
      {"*.css", ".css", true},      {"?.txt", "a.txt", true},     {"?.txt", "ab.txt", false},
      {"*", "anything", true},      {"a*b*c", "aXXbYYc", true},   {"a*b*c", "aXXbYY", false},
      {"*a*a", "banana", true},     {"x?z", "xz", false},         {"", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
}

TEST(FileHelpers, FileExistsOnlyForReadableRegularFiles)
{
  test_support::TempFolder folder("exists");
  WriteText(folder.File("a.txt"), "x");
  ::mkfifo(folder.File("fifo").c_str(), 0600);
  EXPECT_TRUE(ApplicationModel::FileExists(folder.File("a.txt")));
  EXPECT_FALSE(ApplicationModel::FileExists(folder.File("missing.txt")));
  EXPECT_FALSE(ApplicationModel::FileExists(folder.Path().string()));
  EXPECT_FALSE(ApplicationModel::FileExists(folder.File("fifo")));
  if (::geteuid() != 0) {
    fs::permissions(folder.File("a.txt"), fs::perms::none);
    EXPECT_FALSE(ApplicationModel::FileExists(folder.File("a.txt")));
  }
}

TEST(FileHelpers, CopyFilesMatchingCopiesMatchesAndMatchingFoldersWhole)
{
  test_support::TempFolder source("tpl"), target("out");
  WriteText(source.File("a.css"), "a");
  WriteText(source.File("B.CSS"), "b");
  WriteText(source.File("c.html"), "c");
  fs::create_directory(source.Path() / "sub");
  WriteText(source.File("sub/d.css"), "d");
  fs::create_directory(source.Path() / "x.css");
  WriteText(source.File("x.css/e.png"), "e");

  const std::string out = target.File("web/");
  EXPECT_EQ(CopyFilesMatching(source.File("*.css"), out + "*.css").GetCode(), 0u);
  EXPECT_EQ(model_test::ReadText(out + "a.css"), "a");
  EXPECT_EQ(model_test::ReadText(out + "B.CSS"), "b");
  EXPECT_FALSE(fs::exists(out + "c.html"));
  EXPECT_FALSE(fs::exists(out + "sub"));
  // A folder matching the pattern is copied with everything in it.
  EXPECT_EQ(model_test::ReadText(out + "x.css/e.png"), "e");

  EXPECT_EQ(CopyFilesMatching(source.File("*.none"), out + "*").GetCode(), 0u);
  EXPECT_EQ(CopyFilesMatching("*.css", out).GetCode(), 101u);
  EXPECT_EQ(CopyFilesMatching(source.File("*.css"), "nofolder").GetCode(), 101u);
  // Without wildcards it is the single copy.
  EXPECT_EQ(CopyFilesMatching(source.File("c.html"), target.File("c.html")).GetCode(), 0u);
  EXPECT_EQ(model_test::ReadText(target.File("c.html")), "c");
  EXPECT_EQ(CopyFilesMatching(source.File("missing"), target.File("m")).GetCode(), 201u);
}

// Only '/' separates folders here: a backslash in a file's or a folder's
// name is part of it, also where a copy makes its missing folder level.
TEST(FileHelpers, ABackslashInANameIsPartOfItWhenCopying)
{
  test_support::TempFolder source("tpl"), target("out");
  fs::create_directory(source.Path() / "style\\dark");
  WriteText(source.File("style\\dark/back\\slash.css"), "b");
  WriteText(source.File("style\\dark/plain.css"), "p");

  const std::string web = target.File("web");
  EXPECT_EQ(CopyFilesMatching(source.File("style\\dark/*.css"), web + "/*").GetCode(), 0u);
  EXPECT_EQ(model_test::ReadText(web + "/back\\slash.css"), "b");
  EXPECT_EQ(model_test::ReadText(web + "/plain.css"), "p");

  EXPECT_EQ(CopyFileCreatingFolder(source.File("style\\dark/plain.css"), target.File("new/a\\b.css")).GetCode(), 0u);
  EXPECT_EQ(model_test::ReadText(target.File("new/a\\b.css")), "p");
  EXPECT_FALSE(fs::exists(target.File("new/a")));
}

TEST(FileHelpers, CopyFilesMatchingStopsAtTheFirstFailureAndNeverLoops)
{
  test_support::TempFolder source("tpl"), target("out");
  // Two levels with no file at the upper one: the lower files fail with 200.
  fs::create_directories(source.Path() / "a" / "b");
  WriteText(source.File("a/b/f.txt"), "f");
  EXPECT_EQ(CopyFilesMatching(source.File("*"), target.File("*")).GetCode(), 200u);

  test_support::TempFolder looping("loop"), copy("copy");
  WriteText(looping.File("f.txt"), "f");
  fs::create_directory_symlink(looping.Path(), looping.Path() / "self");
  EXPECT_EQ(CopyFilesMatching(looping.File("*"), copy.File("*")).GetCode(), 0u);
  EXPECT_EQ(model_test::ReadText(copy.File("f.txt")), "f");
  EXPECT_FALSE(fs::exists(copy.File("self/self")));
}

TEST(FileHelpers, TempFolderAndCssChoices)
{
  test_support::TempFolder tmp("tmpdir");
  // A base path long enough that the first 256-byte request is too small.
  const fs::path deep = tmp.Path() / std::string(200, 'd') / std::string(100, 'e');
  fs::create_directories(deep);
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", deep.c_str(), 1);
  EXPECT_EQ(ApplicationModel::GetTempFolder(), deep.string() + "/quillix-" + std::to_string(::getuid()) + "/Quillix/");
  if (old)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");

  std::vector<std::string> list = {"old"};
  EXPECT_EQ(ApplicationModel::GetCssFontFamilies(list).GetCode(), 0u);
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list.front(), "Arial, Helvetica, sans-serif");
  EXPECT_EQ(list.back(), "Geneva, Arial, Helvetica, sans-serif");
  EXPECT_EQ(ApplicationModel::GetCssFontSizes(list).GetCode(), 0u);
  EXPECT_EQ(list, (std::vector<std::string>{"xx-small", "x-small", "small", "medium", "large", "x-large", "xx-large"}));
}

// A kept text file ends every line with CR LF, once: a value typed in a
// multi-line box brings CR LF of its own, which must not gain a second CR.
TEST(FileHelpers, KeptTextFilesEndEveryLineWithOneCrLf)
{
  const struct {
    std::string text;
    std::string onDisk;
  } cases[] = {
      {"", ""},
      {"one\ntwo\n", "one\r\ntwo\r\n"},
      {"one\r\ntwo\r\n", "one\r\ntwo\r\n"},
      {"typed\r\nline\nread\n", "typed\r\nline\r\nread\r\n"},
      {"\n\n\r\n", "\r\n\r\n\r\n"},
      {"\r\r\n", "\r\r\n"},
      {"a lone\rCR", "a lone\rCR"},
  };
  test_support::TempFolder folder("kept-text");
  const std::string path = (folder.Path() / "style.txt").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WithCrLf(c.text), c.onDisk);
    ASSERT_EQ(WriteKeptTextFile(path, c.text), 0);
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), c.onDisk);
  }
}

} // namespace
