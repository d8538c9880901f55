#include "platform/base/Shell.h"
#include "platform/base/TempPath.h"

#include "tests/HeldSignals.h"
#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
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
  EXPECT_EQ(Result(ShellExecuteA(nullptr, "open", "", nullptr, nullptr, SW_SHOWNORMAL)), SE_ERR_FNF);
  SetShellActionRecorder(previous);
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0].command, (std::vector<std::string>{"xdg-open", "/tmp/a b; rm -rf x.txt"}));
  EXPECT_EQ(actions[1].command, (std::vector<std::string>{"xdg-open", "./-name.txt"}));
}

TEST(ShellTest, WithoutAVerbAProgramGetsTheParametersAsOneArgument)
{
  std::vector<ShellAction> actions;
  const ShellActionRecorder previous =
      SetShellActionRecorder([&](const ShellAction& action) { actions.push_back(action); });
  // The default action for a file or address given alone.
  EXPECT_GT(Result(ShellExecuteA(nullptr, nullptr, "/tmp/a b.html", nullptr, nullptr, SW_SHOWNORMAL)), 32);
  EXPECT_GT(Result(ShellExecuteA(nullptr, "", "https://example.org/", "", nullptr, SW_SHOWNORMAL)), 32);
  // A named program: blanks, quotes and semicolons stay inside the one argument.
  EXPECT_GT(
      Result(ShellExecuteA(nullptr, nullptr, "firefox", "/tmp/my \"gallery\"; x/index.html", nullptr, SW_SHOWNORMAL)),
      32);
  EXPECT_GT(Result(ShellExecuteA(nullptr, nullptr, "firefox", "--kiosk", nullptr, SW_SHOWNORMAL)), 32);
  EXPECT_EQ(Result(ShellExecuteA(nullptr, nullptr, nullptr, "x", nullptr, SW_SHOWNORMAL)), SE_ERR_FNF);
  SetShellActionRecorder(previous);
  ASSERT_EQ(actions.size(), 4u);
  EXPECT_EQ(actions[0].command, (std::vector<std::string>{"xdg-open", "/tmp/a b.html"}));
  EXPECT_EQ(actions[1].command, (std::vector<std::string>{"xdg-open", "https://example.org/"}));
  EXPECT_EQ(actions[2].command, (std::vector<std::string>{"firefox", "/tmp/my \"gallery\"; x/index.html"}));
  EXPECT_EQ(actions[3].command, (std::vector<std::string>{"firefox", "./--kiosk"}));
}

std::string ReadWhole(const std::string& path)
{
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ShellTest, StartedProgramsHaveNoSignalBlockedOrIgnored)
{
  struct Case {
    const char* starter;
    // Starts the reporting program; true when it was started.
    std::function<bool(const std::string& report)> start;
  };
  const Case cases[] = {
      {"ShellExecuteA",
       [](const std::string& report) {
         return Result(ShellExecuteA(nullptr, nullptr, QUILLIX_SIGNAL_REPORT, report.c_str(), nullptr,
                                     SW_SHOWNORMAL)) > 32;
       }},
      {"RunAndWait", [](const std::string& report) { return RunAndWait({QUILLIX_SIGNAL_REPORT, report}, 600000) == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.starter);
    const test_support::TempFolder folder("signals");
    const std::string report = folder.File("report.txt");
    {
      const test_support::HeldSignals held;
      ASSERT_NE(test_support::SignalLines(ReadWhole("/proc/thread-self/status"))["SigBlk"], "0000000000000000");
      ASSERT_TRUE(c.start(report));
    }
    // A watchdog far beyond any run, for the starter that does not wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!fs::exists(report) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string text = ReadWhole(report);
    auto lines = test_support::SignalLines(text);
    ASSERT_EQ(lines.count("SigBlk"), 1u) << text;
    ASSERT_EQ(lines.count("SigIgn"), 1u) << text;
    EXPECT_EQ(lines["SigBlk"], "0000000000000000");
    EXPECT_EQ(test_support::OutsideTheCLibrary(lines["SigIgn"]), 0u) << lines["SigIgn"];
  }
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
