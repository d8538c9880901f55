/*
 * Checks the statements that reach out of the interpreter: shell commands, waiting, console input,
 * windows, printing and files. Script tests use the fixture, which records commands and waits so
 * that they can be compared afterwards, while the ShellCommandTest cases call RunShellCommand
 * directly and start real processes. The limits in qxSandbox are set by a test before RunScript
 * and stay in force for its later runs.
 */
#include "ScriptFixture.h"

#include "Common/qxbasic/graphic.h"

#include "tests/HeldSignals.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using HostStatementsTest = ScriptTest;

TEST_F(HostStatementsTest, SystemCallsGoThroughTheHook)
{
  commandOutput() = "listing\n";
  // The 3 printed for system("false") comes from the hook; the real command would give 1. The
  // command text arrives unchanged, quotes included.
  RunScript("a$ = system$(\"ls -l; echo 'x'\")\nb = system(\"false\")\nsystem(\"touch here\")\nprint a$; b\n");
  EXPECT_THAT(commands(), ElementsAre("ls -l; echo 'x'", "false", "touch here"));
  EXPECT_EQ(output, "listing\n3\n");
}

TEST(ShellCommandTest, RealCommandsRunThroughTheShellWithoutInput)
{
  std::string captured;
  int exitCode = 0;
  ASSERT_TRUE(RunShellCommand("echo out; echo err >&2; cat; exit 3", &captured, &exitCode));
  EXPECT_EQ(captured, "out\nerr\n"); // cat reads /dev/null and ends at once
  EXPECT_EQ(exitCode, 3);
  // $$ is the shell's own process id, so the shell is killed by a signal and has no exit code to
  // give. The call still succeeds and reports -1; a null capture pointer is allowed.
  ASSERT_TRUE(RunShellCommand("kill -9 $$", nullptr, &exitCode));
  EXPECT_EQ(exitCode, -1);
}

TEST(ShellCommandTest, CommandsStartWithNoSignalBlockedOrIgnored)
{
  // Stays alive until the end of the test, so the command is started while the signals are held.
  const test_support::HeldSignals held;
  // The signal mask belongs to a thread, so the status of this thread is read and not that of the
  // process.
  std::ifstream own("/proc/thread-self/status");
  std::stringstream ownText;
  ownText << own.rdbuf();
  // The caller really holds what the command must not inherit.
  ASSERT_NE(test_support::SignalLines(ownText.str())["SigBlk"], "0000000000000000");
  ASSERT_NE(test_support::OutsideTheCLibrary(test_support::SignalLines(ownText.str())["SigIgn"]), 0u);
  std::string captured;
  int exitCode = -1;
  ASSERT_TRUE(RunShellCommand(test_support::SignalLinesCommand().c_str(), &captured, &exitCode));
  EXPECT_EQ(exitCode, 0);
  auto lines = test_support::SignalLines(captured);
  // Checked before the lookups below, since [] on a standard map adds a missing key.
  EXPECT_EQ(lines.size(), 2u) << captured;
  EXPECT_EQ(lines["SigBlk"], "0000000000000000");
  EXPECT_EQ(test_support::OutsideTheCLibrary(lines["SigIgn"]), 0u) << lines["SigIgn"];
}

TEST_F(HostStatementsTest, WaitIsBoundedAndBellIsSilent)
{
  // A negative time becomes 0 and 1e9 seconds are cut to kMaxWaitSeconds, so no script can hold up
  // the host for long with a single wait.
  RunScript("wait 0.5\npause -3\nsleep 1e9\nbeep\nbell\nprint \"done\"\n");
  EXPECT_THAT(waits(), ElementsAre(0.5, 0.0, kMaxWaitSeconds));
  EXPECT_EQ(output, "done\n");
}

TEST_F(HostStatementsTest, StatementsThatWouldWaitForEverReportAnError)
{
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"input a$\n", "line 1: no console to read input from"},
      {"line input \"name: \" a$\n", "line 1: no console to read input from"},
      {"print peek(#0)\n", "line 1: no console to read input from"},
      {"clear screen\nk$ = inkey$\n", "line 2: no console to read a key from"},
      {"open window 100, 200\n", "line 1: no graphics window can be opened in this host"},
  };
  for (const Case& c : cases) {
    std::string messages = RunScript(c.script);
    SCOPED_TRACE(c.script);
    EXPECT_THAT(messages, HasSubstr(std::string(c.message) + "\n"));
    EXPECT_EQ(exitCode, 1);
  }
  // With a time-out the key function waits that long and finds no key.
  RunScript("clear screen\nk$ = inkey$(0.001)\nprint \"[\" + k$ + \"]\"\n");
  EXPECT_EQ(output, "[]"); // no line end on a set-up screen
  // The 0.001 seconds asked for are recorded as one wait of 0.01.
  EXPECT_THAT(waits(), ElementsAre(0.01));
  // Input from a file stream still works.
  std::string path = Folder() + "/in.txt";
  std::ofstream(path) << "12 word\nwhole line\n";
  // input reads items separated by blanks, and the line input after it gets the next whole line,
  // not an empty rest of the first. n + 1 shows that 12 arrived as a number.
  RunScript("open \"" + path +
            "\" for reading as #3\ninput #3 n, w$\nline input #3 l$\nclose #3\n"
            "print n + 1, w$, l$\n");
  EXPECT_EQ(output, "13\tword\twhole line\n");
}

TEST_F(HostStatementsTest, GraphicsStatementsCheckTheirArguments)
{
  struct Case {
    const char* script;
    const char* message;
  };
  // The rows for text, putbit and window origin name the bad argument and not the absent window,
  // so arguments are checked first. Closing or clearing an absent window, like an unknown font, is
  // only a warning, which is why the loop does not look at exitCode.
  const Case cases[] = {
      {"dot 1, 2\n", "---Error in standard input, line 1: Got no window to draw"},
      {"clear fill circle 1, 2, 3\n", "Got no window to draw"},
      {"line 1, 2 to 3, 4\n", "Got no window to draw"},
      {"rectangle 1, 2, 3, 4\n", "Got no window to draw"},
      {"text 1, 2, \"t\", \"xx\"\n", "invalid text-alignement"},
      {"putbit \"2,2:f\" to 1, 1, \"sideways\"\n", "Invalid mode for bitblit: 'sideways'"},
      {"putbit \"2,2:fg\" to 1, 1\n", "Invalid bitmap"},
      {"window origin \"xy\"\n", "invalid window origin"},
      {"close window\n", "---Warning in standard input, line 1: Got no window to close"},
      {"clear window\n", "---Warning in standard input, line 1: Got no window to clear"},
      {"open window 10, 0\n", "winheight less than 1 pixel"},
      {"open window 0, 10\n", "winwidth less than 1 pixel"},
      {"open window 10, 10, \"fancy12\"\n", "Don't know font 'fancy' using 'swiss' instead"},
      {"open printer\n", "Couldn't get handle for printer"},
  };
  for (const Case& c : cases) {
    std::string messages = RunScript(c.script);
    SCOPED_TRACE(c.script);
    EXPECT_THAT(messages, HasSubstr(c.message));
  }
  std::string family;
  int height = 0;
  ParseFontText("roman20", family, height);
  EXPECT_EQ(family, "roman");
  EXPECT_EQ(height, 20);
}

TEST_F(HostStatementsTest, GraphicsPrintingWritesItsDocumentToAFile)
{
  std::string path = Folder() + "/page.prn";
  // Nothing is drawn, so the document consists of one form feed. The print statement goes to the
  // normal output and not to the page.
  std::string messages = RunScript("open printer \"" + path + "\"\nprint peek(\"winwidth\")\nclose printer\n");
  EXPECT_EQ(qxRun.errorCount, 0) << messages;
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "\f");
  // The line printer cannot start while graphics printing runs.
  RunScript("open printer \"" + path + "\"\nn = open(printer)\nprint n, peek$(\"error\")\n");
  EXPECT_EQ(output, "0\tcannot open printer: already printing grafics\n");
  // No file is written by a sandboxed run.
  qxSandbox.noFiles = true;
  messages = RunScript("open printer \"" + Folder() + "/other.prn\"\n");
  EXPECT_THAT(messages, HasSubstr("Couldn't start printing"));
  messages = RunScript("open \"" + Folder() + "/x.txt\" for writing as #1\n");
  EXPECT_THAT(messages, HasSubstr("could not open '"));
  EXPECT_FALSE(std::filesystem::exists(Folder() + "/x.txt"));
}

TEST_F(HostStatementsTest, StepLimitStopsEndlessRuns)
{
  // The loop has no way out, so without the limit this run would never return.
  qxSandbox.stepLimit = 1000;
  std::string messages = RunScript("do\nloop\n");
  EXPECT_THAT(messages, HasSubstr("step limit reached"));
  EXPECT_EQ(exitCode, 1);
}

TEST_F(HostStatementsTest, AbortedRunsLeaveNothingBehind)
{
  // f calls itself before it can return, so the run can only end by an error, with calls still
  // open and their memory still held.
  RunScript("sub f(n)\n  dim big$(100)\n  big$(n) = \"x\"\n  x = f(n + 1)\nend sub\nx = f(1)\n");
  EXPECT_EQ(exitCode, 1);
  FreeAllTracked();
  EXPECT_EQ(TrackedBlockCount(), 0u);
  // A new run has to work after everything was released, so nothing may still point into the freed
  // blocks.
  RunScript("print \"clean\"\n");
  EXPECT_EQ(output, "clean\n");
}

} // namespace
