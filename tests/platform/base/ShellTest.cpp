#include "platform/base/Shell.h"
#include "platform/base/TempPath.h"

#include "tests/HeldSignals.h"
#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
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
         return Result(ShellExecuteA(nullptr, nullptr, QUILLIX_SIGNAL_REPORT, report.c_str(), nullptr, SW_SHOWNORMAL)) >
                32;
       }},
      {"RunAndWait",
       [](const std::string& report) {
         return RunAndWait({QUILLIX_SIGNAL_REPORT, report}, 600000) == 0;
       }},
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

// The opener as a real process on a PATH of its own: what it answers within
// the wait becomes the shell's answer; one still running at the end of the
// wait has taken the target, whatever it answers later.
TEST(ShellTest, TheOpenersAnswerWithinTheWaitIsTheResult)
{
  constexpr int kRunsOn = -1;
  constexpr int kMissing = -2;
  struct Case {
    const char* label;
    const char* program; // xdg-open, or a browser given parameters
    int exitCode;
    int result; // 42 for any success
  };
  const Case cases[] = {
      {"opened", "xdg-open", 0, 42},
      {"no xdg-open", "xdg-open", kMissing, SE_ERR_FNF},
      {"syntax refused", "xdg-open", 1, SE_ERR_DDEFAIL},
      {"no such file", "xdg-open", 2, SE_ERR_PNF},
      {"no program for it", "xdg-open", 3, SE_ERR_NOASSOC},
      {"its program failed", "xdg-open", 4, SE_ERR_DDEFAIL},
      {"runs on past the wait", "xdg-open", kRunsOn, 42},
      {"a browser that fails", "browser", 3, SE_ERR_DDEFAIL},
      {"a browser that is missing", "browser", kMissing, SE_ERR_FNF},
      {"a browser that runs on", "browser", kRunsOn, 42},
  };
  const char* oldPath = std::getenv("PATH");
  const std::string path = oldPath ? oldPath : "";
  SetShellOpenBoundForTest(100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const test_support::TempFolder folder("opener");
    const std::string release = folder.File("release");
    ASSERT_EQ(::mkfifo(release.c_str(), 0600), 0);
    if (c.exitCode != kMissing) {
      const std::string ending = c.exitCode == kRunsOn ? "read code < '" + release + "'\nexit $code\n"
                                                       : "exit " + std::to_string(c.exitCode) + "\n";
      std::ofstream(folder.File(c.program)) << "#!/bin/sh\n" + ending;
      fs::permissions(folder.File(c.program), fs::perms::owner_all);
    }
    ::setenv("PATH", folder.Path().c_str(), 1);
    const int result =
        std::string(c.program) == "xdg-open"
            ? Result(ShellExecuteA(nullptr, "open", "/tmp/page.html", nullptr, nullptr, SW_SHOWNORMAL))
            : Result(ShellExecuteA(nullptr, nullptr, c.program, "/tmp/page.html", nullptr, SW_SHOWNORMAL));
    ::setenv("PATH", path.c_str(), 1);
    if (c.result > 32)
      EXPECT_GT(result, 32);
    else
      EXPECT_EQ(result, c.result);
    if (c.exitCode == kRunsOn) {
      // Let it end in failure: nothing is there to hear it.
      std::ofstream(release) << "4\n";
    }
  }
  SetShellOpenBoundForTest(0);
}

// Each failure has its own sentence for the user.
TEST(ShellTest, EachFailureIsToldInItsOwnWords)
{
  const std::intptr_t failures[] = {SE_ERR_FNF, SE_ERR_PNF, SE_ERR_DDEFAIL, SE_ERR_NOASSOC, 0};
  std::vector<std::string> texts;
  for (const std::intptr_t failure : failures) {
    texts.push_back(ShellFailureText(failure));
    EXPECT_FALSE(texts.back().empty());
  }
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(std::unique(texts.begin(), texts.end()), texts.end());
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
