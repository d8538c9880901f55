#include "platform/base/FileUtil.h"
#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
class TempFolder : public test_support::TempFolder {
public:
  TempFolder() : test_support::TempFolder("fileutil") {}
};

void WriteFile(const std::string& path, const std::string& bytes)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const FileReplacer& replacer, const std::string& bytes)
{
  ASSERT_EQ(WriteFully(replacer.Descriptor(), bytes.data(), bytes.size()), 0);
}

mode_t PermissionsOf(const std::string& path)
{
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}
} // namespace

TEST(FileReplacer, TargetChangesOnlyOnCommitAndKeepsItsPermissions)
{
  TempFolder dir;
  std::string target = dir.File("list.txt");
  WriteFile(target, "old");
  ::chmod(target.c_str(), 0640);

  FileReplacer replacer;
  ASSERT_EQ(replacer.Begin(target), 0);
  EXPECT_TRUE(replacer.IsWriting());
  Put(replacer, "new text");
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(dir.Count(), 2u);
  ASSERT_EQ(replacer.Finish(), 0);
  EXPECT_TRUE(replacer.IsFinished());
  EXPECT_EQ(ReadFile(target), "old");
  ASSERT_EQ(replacer.Commit(), 0);
  EXPECT_FALSE(replacer.IsFinished());
  EXPECT_EQ(ReadFile(target), "new text");
  EXPECT_EQ(PermissionsOf(target), 0640u);
  EXPECT_EQ(dir.Count(), 1u);
}

TEST(FileReplacer, DiscardAndDestructionLeaveTheTargetAlone)
{
  TempFolder dir;
  std::string target = dir.File("keep");
  WriteFile(target, "old");
  {
    FileReplacer replacer;
    ASSERT_EQ(replacer.Begin(target), 0);
    Put(replacer, "half");
    replacer.Discard();
    EXPECT_EQ(replacer.Descriptor(), -1);
    EXPECT_EQ(dir.Count(), 1u);
    ASSERT_EQ(replacer.Begin(target), 0);
    Put(replacer, "half");
    ASSERT_EQ(replacer.Finish(), 0);
  }
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(dir.Count(), 1u);

  FileReplacer idle;
  EXPECT_EQ(idle.Commit(), EINVAL); // nothing begun, nothing replaced
  EXPECT_EQ(ReadFile(target), "old");
}

TEST(FileReplacer, RefusesTargetsItCannotReplace)
{
  TempFolder dir;
  fs::create_directory(dir.File("folder"));
  FileReplacer replacer;
  EXPECT_EQ(replacer.Begin(dir.File("missing/file")), ENOENT);
  EXPECT_EQ(replacer.Begin(dir.File("folder")), EISDIR);
  EXPECT_EQ(replacer.Begin(""), ENOENT);
  EXPECT_EQ(replacer.Begin("/dev/null"), EINVAL);
  EXPECT_FALSE(replacer.IsWriting());
  EXPECT_EQ(dir.Count(), 1u);
}

TEST(FileReplacer, CanStartFromTheTargetsBytes)
{
  TempFolder dir;
  std::string target = dir.File("data");
  std::string big(200 * 1024, '\0'); // more than one copy chunk
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>(i * 7);
  WriteFile(target, big);

  FileReplacer replacer;
  ASSERT_EQ(replacer.Begin(target, true), 0);
  EXPECT_EQ(::lseek(replacer.Descriptor(), 0, SEEK_CUR), 0);
  Put(replacer, "HEAD");
  ASSERT_EQ(replacer.Commit(), 0);
  EXPECT_EQ(ReadFile(target), "HEAD" + big.substr(4));

  std::string fresh = dir.File("fresh");
  ASSERT_EQ(replacer.Begin(fresh, true), 0);
  ASSERT_EQ(replacer.Commit(), 0);
  EXPECT_EQ(ReadFile(fresh), "");
}

TEST(FileReplacer, ReplacesTheFileALinkNamesAndKeepsTheLink)
{
  TempFolder dir;
  std::string real = dir.File("real");
  std::string link = dir.File("link");
  WriteFile(real, "old");
  fs::create_symlink("real", link);

  FileReplacer replacer;
  ASSERT_EQ(replacer.Begin(link), 0);
  Put(replacer, "new");
  ASSERT_EQ(replacer.Commit(), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(real), "new");
  EXPECT_EQ(dir.Count(), 2u);
}

TEST(FileReplacer, NewFilesTakeTheUmask)
{
  TempFolder dir;
  mode_t saved = ::umask(027);
  FileReplacer replacer;
  int begun = replacer.Begin(dir.File("new"));
  int committed = replacer.Commit();
  ::umask(saved);
  ASSERT_EQ(begun, 0);
  ASSERT_EQ(committed, 0);
  EXPECT_EQ(PermissionsOf(dir.File("new")), 0640u);
}

TEST(FileUtil, WholeReadsGatherPiecesUntilTheEnd)
{
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(WriteFully(fds[1], "abc", 3), 0);
  ASSERT_EQ(WriteFully(fds[1], "de", 2), 0);
  ::close(fds[1]);
  char buffer[10];
  std::size_t done = 99;
  EXPECT_EQ(ReadFully(fds[0], buffer, sizeof buffer, &done), 0);
  EXPECT_EQ(std::string(buffer, done), "abcde");
  ::close(fds[0]);

  // A failure is told apart from the end of the data.
  EXPECT_EQ(ReadFully(fds[0], buffer, sizeof buffer, &done), EBADF);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(WriteFully(fds[1], "x", 1), EBADF);
}

TEST(FileUtil, ReadOnlyIsTheOwnersWriteBit)
{
  TempFolder dir;
  std::string path = dir.File("f");
  WriteFile(path, "x");
  EXPECT_FALSE(IsReadOnlyFile(path.c_str()));
  ::chmod(path.c_str(), 0444);
  EXPECT_TRUE(IsReadOnlyFile(path.c_str()));
  EXPECT_FALSE(IsReadOnlyFile(dir.File("missing").c_str()));
  EXPECT_FALSE(IsReadOnlyFile(nullptr));
}
