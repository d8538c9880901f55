/*
 * Checks that the path lookup and its Windows-style buffer call agree, on the real executable and
 * on paths set through a process-wide override. Tests that set the override must replace it before
 * they end, or later tests would see it.
 */
#include "platform/base/ModuleFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(ModuleFile, NamesTheRunningProgram)
{
  const std::string path = GetModuleFilePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path[0], '/');
  EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));

  // The 'x' fill leaves no stray zero, so the string comparison below depends on the call writing
  // its own NUL.
  std::vector<char> buffer(path.size() + 1, 'x');
  EXPECT_EQ(GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())), path.size());
  EXPECT_EQ(std::string(buffer.data()), path);
}

TEST(ModuleFile, ShortBufferGetsACutPathAndItsSize)
{
  SetModuleFilePathForTesting("/opt/quillix/quillix");
  char buffer[8];
  // Seven characters plus the NUL fill the 8 bytes, and a cut returns the buffer size, not the 7
  // copied.
  EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, sizeof buffer), 8u);
  EXPECT_STREQ(buffer, "/opt/qu");
  // Exactly the path's length leaves no room for the NUL: cut as well.
  char exact[20];
  EXPECT_EQ(GetModuleFileNameA(nullptr, exact, sizeof exact), 20u);
  EXPECT_STREQ(exact, "/opt/quillix/quilli");
  EXPECT_EQ(GetModuleFileNameA(nullptr, exact, 0), 0u);
  SetModuleFilePathForTesting("");
  EXPECT_NE(GetModuleFilePath(), "/opt/quillix/quillix");
}

TEST(ModuleFile, TestPathOfAnyLength)
{
  // 1 + 3000 + 8 = 3009 characters, so the 3010-byte buffer just fits the NUL and the result is
  // the length.
  const std::string longPath = "/" + std::string(3000, 'a') + "/program";
  SetModuleFilePathForTesting(longPath);
  EXPECT_EQ(GetModuleFilePath(), longPath);
  std::vector<char> buffer(longPath.size() + 1);
  EXPECT_EQ(GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())), longPath.size());
  SetModuleFilePathForTesting("");
}

} // namespace
