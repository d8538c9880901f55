#include "platform/base/Shell.h"
#include "platform/base/TempPath.h"

#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

int Result(HINSTANCE value)
{
  return static_cast<int>(reinterpret_cast<std::intptr_t>(value));
}

TEST(ShellTest, OpenRunsXdgOpenWithTheTargetAlone)
{
  std::vector<ShellAction> actions;
  const ShellActionRecorder previous =
      SetShellActionRecorder([&](const ShellAction& action) { actions.push_back(action); });
  EXPECT_GT(Result(ShellExecuteA(nullptr, "open", "/tmp/a b; rm -rf x.txt", nullptr, nullptr, SW_SHOWNORMAL)), 32);
  EXPECT_GT(Result(ShellExecuteA(nullptr, "OPEN", "-name.txt", nullptr, nullptr, SW_SHOWNORMAL)), 32);
  EXPECT_EQ(Result(ShellExecuteA(nullptr, "print", "/tmp/a.txt", nullptr, nullptr, SW_SHOWNORMAL)), SE_ERR_NOASSOC);
  EXPECT_EQ(Result(ShellExecuteA(nullptr, nullptr, "", "x", nullptr, SW_SHOWNORMAL)), SE_ERR_NOASSOC);
  // Without a verb the file is the program and the parameters one argument.
  EXPECT_GT(Result(ShellExecuteA(nullptr, nullptr, "/usr/bin/viewer", "http://x.org/a b; c", nullptr, SW_SHOWNORMAL)),
            32);
  SetShellActionRecorder(previous);
  ASSERT_EQ(actions.size(), 3u);
  EXPECT_EQ(actions[2].command, (std::vector<std::string>{"/usr/bin/viewer", "http://x.org/a b; c"}));
  EXPECT_EQ(actions[0].command, (std::vector<std::string>{"xdg-open", "/tmp/a b; rm -rf x.txt"}));
  EXPECT_EQ(actions[1].command, (std::vector<std::string>{"xdg-open", "./-name.txt"}));
}

class TempPathTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    const char* old = std::getenv("TMPDIR");
    previous_ = old ? old : "";
    hadPrevious_ = old != nullptr;
    ::setenv("TMPDIR", base_.Path().c_str(), 1);
  }
  void TearDown() override
  {
    if (hadPrevious_)
      ::setenv("TMPDIR", previous_.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  fs::path Expected() const { return base_.Path() / ("quillix-" + std::to_string(::getuid())); }

  test_support::TempFolder base_{"tmpdir"};
  std::string previous_;
  bool hadPrevious_ = false;
};

TEST_F(TempPathTest, MakesAPrivateFolder)
{
  char buffer[4096];
  const DWORD length = GetTempPathA(sizeof buffer, buffer);
  const std::string expected = Expected().string() + "/";
  ASSERT_EQ(length, expected.size());
  EXPECT_EQ(std::string(buffer), expected);
  struct stat status {};
  ASSERT_EQ(::stat(Expected().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);

  // Too small: the size it needs; a folder opened up is closed again.
  char small[4];
  EXPECT_EQ(GetTempPathA(sizeof small, small), expected.size() + 1);
  ::chmod(Expected().c_str(), 0777);
  EXPECT_EQ(GetTempPathA(sizeof buffer, buffer), expected.size());
  ASSERT_EQ(::stat(Expected().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(TempPathTest, RefusesWhatIsNotOurs)
{
  test_support::TempFolder elsewhere("elsewhere");
  fs::create_directory_symlink(elsewhere.Path(), Expected());
  char buffer[4096];
  EXPECT_EQ(GetTempPathA(sizeof buffer, buffer), 0u);
  fs::remove(Expected());
  std::ofstream(Expected()) << "a file";
  EXPECT_EQ(GetTempPathA(sizeof buffer, buffer), 0u);
  fs::remove(Expected());
  if (::geteuid() == 0) {
    fs::create_directory(Expected());
    ASSERT_EQ(::chown(Expected().c_str(), 65534, 65534), 0);
    EXPECT_EQ(GetTempPathA(sizeof buffer, buffer), 0u);
  }
}

} // namespace
