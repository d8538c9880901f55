#include "platform/base/Shell.h"
#include "platform/base/TempPath.h"

#include "tests/HangCeiling.h"
#include "tests/HeldSignals.h"
#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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
// Only a hang reaches it.
bool WaitUntil(const std::function<bool()>& done)
{
  const auto giveUp = std::chrono::steady_clock::now() + test_support::kHangCeiling;
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The opener's answer within the wait is the result. One that runs on is
// watched: a failure while watched is told late, in the same terms; an end
// past the watch, or a good one, is told to no one. The test stands in for
// the bound and the watch: the wait is ended once the stand-in has started,
// and the watch once the test says so, so no verdict depends on speed.
TEST(ShellTest, TheOpenersAnswerWithinTheWaitIsTheResultAndALateFailureIsTold)
{
  constexpr int kRunsOn = -1;
  constexpr int kMissing = -2;
  constexpr int kNoLate = 0;
  struct Case {
    const char* label;
    const char* program; // xdg-open, or a browser given parameters
    int exitCode;
    int result; // 42 for any success
    int late = 0;      // the status one that runs on ends with
    bool pastWatch = false;
    int lateResult = kNoLate; // what is told late, if anything
  };
  const Case cases[] = {
      {"opened", "xdg-open", 0, 42},
      {"no xdg-open", "xdg-open", kMissing, SE_ERR_FNF},
      {"syntax refused", "xdg-open", 1, SE_ERR_DDEFAIL},
      {"no such file", "xdg-open", 2, SE_ERR_PNF},
      {"no program for it", "xdg-open", 3, SE_ERR_NOASSOC},
      {"its program failed", "xdg-open", 4, SE_ERR_DDEFAIL},
      {"runs on past the wait, then opens", "xdg-open", kRunsOn, 42, 0},
      {"runs on past the wait, then finds no program", "xdg-open", kRunsOn, 42, 3, false, SE_ERR_NOASSOC},
      {"runs on past the wait, then its program fails", "xdg-open", kRunsOn, 42, 4, false, SE_ERR_DDEFAIL},
      {"runs on past the watch, then fails", "xdg-open", kRunsOn, 42, 4, true},
      {"a browser that fails", "browser", 3, SE_ERR_DDEFAIL},
      {"a browser that is missing", "browser", kMissing, SE_ERR_FNF},
      {"a browser that runs on", "browser", kRunsOn, 42, 0},
      {"a browser that runs on, then fails", "browser", kRunsOn, 42, 3, false, SE_ERR_DDEFAIL},
  };
  const char* oldPath = std::getenv("PATH");
  const std::string path = oldPath ? oldPath : "";
  // Far beyond any stand-in's start: only the test ends a wait early.
  SetShellOpenBoundForTest(600000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const test_support::TempFolder folder("opener");
    const std::string release = folder.File("release");
    const std::string started = folder.File("started");
    ASSERT_EQ(::mkfifo(release.c_str(), 0600), 0);
    if (c.exitCode != kMissing) {
      const std::string ending = c.exitCode == kRunsOn ? ": > '" + started + "'\nread code < '" + release +
                                                             "'\nexit $code\n"
                                                       : "exit " + std::to_string(c.exitCode) + "\n";
      std::ofstream(folder.File(c.program)) << "#!/bin/sh\n" + ending;
      fs::permissions(folder.File(c.program), fs::perms::owner_all);
    }
    // Stands in for the bound: the wait ends once the opener runs.
    std::thread bound;
    if (c.exitCode == kRunsOn)
      bound = std::thread([&] {
        EXPECT_TRUE(WaitUntil([&] { return fs::exists(started); }));
        StopShellWaits();
      });
    std::atomic<int> told{0};
    std::atomic<int> lateResult{kNoLate};
    ShellLateFailure late = [&](std::intptr_t result) {
      ++told;
      lateResult = static_cast<int>(result);
    };
    ::setenv("PATH", folder.Path().c_str(), 1);
    const int result =
        std::string(c.program) == "xdg-open"
            ? Result(ShellExecuteWatched(nullptr, "open", "/tmp/page.html", nullptr, nullptr, SW_SHOWNORMAL, late))
            : Result(ShellExecuteWatched(nullptr, nullptr, c.program, "/tmp/page.html", nullptr, SW_SHOWNORMAL, late));
    ::setenv("PATH", path.c_str(), 1);
    if (bound.joinable())
      bound.join();
    if (c.result > 32)
      EXPECT_GT(result, 32);
    else
      EXPECT_EQ(result, c.result);
    if (c.exitCode == kRunsOn) {
      EXPECT_EQ(told.load(), 0) << "nothing told before it ends";
      if (c.pastWatch)
        EndShellWatchesForTest();
      std::ofstream(release) << c.late << "\n";
    }
    ASSERT_TRUE(WaitUntil([] { return ShellProgramsRunningForTest() == 0; }));
    EXPECT_EQ(told.load(), c.lateResult == kNoLate ? 0 : 1);
    EXPECT_EQ(lateResult.load(), c.lateResult);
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
