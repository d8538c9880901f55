/*
 * Runs CopyFileCreatingFolder on real files in a scratch folder and checks both the code it
 * returns and what is on disk afterwards: 0 for a copy, 200 when the target cannot be made or
 * written, 201 when the source is missing or is a folder. Each test builds its own folder and
 * compares whole contents or entry counts, so a stray temporary file shows up as a wrong count.
 * The failing write comes from a file-size limit on the whole process, which has to be lifted
 * before anything else writes.
 */
#include "commands/FileCopy.h"

#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using test_support::TempFolder;

// A file that cannot be opened also reads as an empty string, so the empty copy is checked for
// existence as well.
std::string ReadAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// i * 7 alone would repeat every 256 bytes; i / 251 shifts it, so a lost or repeated block shows.
// Byte 0 is 0, byte 256 is 1792 + 1, which is 1 modulo 256.
std::vector<std::uint8_t> Pattern(std::size_t size)
{
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

TEST(FileCopyTest, CopiesEmptyAndLargeFilesByteForByte)
{
  TempFolder folder("copy");
  const std::string empty = folder.Put("empty.bin", {});
  EXPECT_EQ(CopyFileCreatingFolder(empty, folder.File("empty-copy.bin")).GetCode(), 0u);
  EXPECT_TRUE(std::filesystem::exists(folder.File("empty-copy.bin")));
  EXPECT_EQ(std::filesystem::file_size(folder.File("empty-copy.bin")), 0u);

  // Larger than one piece of the copy, and not a multiple of it.
  const std::string large = folder.Put("large.bin", Pattern((1 << 20) * 2 + 12345));
  EXPECT_EQ(CopyFileCreatingFolder(large, folder.File("large-copy.bin")).GetCode(), 0u);
  EXPECT_EQ(ReadAll(folder.File("large-copy.bin")), ReadAll(large));
}

TEST(FileCopyTest, MakesOneMissingFolderLevelOnly)
{
  TempFolder folder("copy");
  const std::string source = folder.Put("a.txt", {'a', 'b'});
  EXPECT_EQ(CopyFileCreatingFolder(source, folder.File("new/a.txt")).GetCode(), 0u);
  EXPECT_EQ(ReadAll(folder.File("new/a.txt")), "ab");
  // A stored path with a backslash before the name.
  EXPECT_EQ(CopyFileCreatingFolder(source, folder.File("other") + "\\a.txt").GetCode(), 0u);

  // Here "one" is missing too, and only the last level, "one/two", may be made.
  EXPECT_EQ(CopyFileCreatingFolder(source, folder.File("one/two/a.txt")).GetCode(), 200u);
  EXPECT_FALSE(std::filesystem::exists(folder.File("one/two")));
}

TEST(FileCopyTest, MissingSourceGives201AndCreatesNothing)
{
  TempFolder folder("copy");
  EXPECT_EQ(CopyFileCreatingFolder(folder.File("missing.txt"), folder.File("out.txt")).GetCode(), 201u);
  EXPECT_EQ(folder.Count(), 0u);
  // A folder is no file to copy.
  EXPECT_EQ(CopyFileCreatingFolder(folder.Path().string(), folder.File("out.txt")).GetCode(), 201u);
  EXPECT_EQ(folder.Count(), 0u);
}

TEST(FileCopyTest, FailingWriteGives200AndLeavesTheTargetAsItWas)
{
  TempFolder folder("copy");
  const std::string source = folder.Put("big.bin", Pattern(200000));
  const std::string target = folder.Put("target.bin", {'o', 'l', 'd'});

  // A file-size limit makes every write past 64 KiB fail (EFBIG) as a full
  // disk would.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit limited = previous;
  // Only the soft limit drops; with the hard one untouched, the process may raise it again.
  limited.rlim_cur = 65536;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  // The codes are kept and checked later, because output from a failing check could itself run
  // into the limit.
  const std::uint32_t code = CopyFileCreatingFolder(source, target).GetCode();
  const std::uint32_t newCode = CopyFileCreatingFolder(source, folder.File("new.bin")).GetCode();
  ::setrlimit(RLIMIT_FSIZE, &previous);
  // Restored after the limit, so no write can meet the limit with the signal's default action,
  // which ends the process.
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_EQ(code, 200u);
  EXPECT_EQ(newCode, 200u);
  // 65536 of the 200000 bytes could have been written, so the old content survives only if the
  // target is not truncated first.
  EXPECT_EQ(ReadAll(target), "old");
  EXPECT_FALSE(std::filesystem::exists(folder.File("new.bin")));
  EXPECT_EQ(folder.Count(), 2u); // no temporary file left behind
}

TEST(FileCopyTest, CopyOntoItselfKeepsTheFile)
{
  // Opening the target for writing before the source is read would empty the file here.
  TempFolder folder("copy");
  const std::vector<std::uint8_t> bytes = Pattern(300000);
  const std::string path = folder.Put("self.bin", bytes);
  EXPECT_EQ(CopyFileCreatingFolder(path, path).GetCode(), 0u);
  EXPECT_EQ(ReadAll(path), std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(folder.Count(), 1u);
}

} // namespace
