// The template script host: the variable blocks it writes, hostile texts
// arriving byte for byte without running anything, errors with their lines,
// the output split into files at its markers and kept inside the gallery.
#include "template/TemplateScriptHost.h"

#include "Common/qxbasic/main1.h"
#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

// Binary mode keeps the line endings as written. A file that cannot be opened reads as an empty
// text.
std::string ReadAll(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The recorder is a free function with no fixture to write to, so the commands sit in a static
// list that SetUp empties for each test.
std::vector<std::string>& RecordedCommands()
{
  static std::vector<std::string> commands;
  return commands;
}

// Starts nothing and reports success, so a command that got through would show up in the list and
// not as an error.
int RecordCommand(const char* command, std::string*)
{
  RecordedCommands().emplace_back(command);
  return 0;
}

class TemplateScriptHostTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    RecordedCommands().clear();
    // The sandbox is global state of the interpreter. TearDown resets all of it, including the
    // wait hook that one test installs.
    qxSandbox.runCommand = &RecordCommand;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The output folder lies one level below the temporary folder, so a file written to "../"
    // would land where a test can look for it.
    fs::create_directory(folder_.Path() / "out");
  }
  void TearDown() override { qxSandbox = ScriptSandbox{}; }

  // Runs `script` after whatever the test set on `host`, writing into "out".
  std::uint32_t Run(TemplateScriptHost& host, const std::string& script)
  {
    const std::string path = folder_.File("script.qxt");
    std::ofstream(path, std::ios::binary) << script;
    // The script goes behind the variable blocks already in the source, so `host` must have its
    // variables before Run is called.
    EXPECT_EQ(host.AppendScriptFile(path).GetCode(), 0u);
    host.SetOutputFolder(Out().string());
    host.SetDefaultOutputFileName("index.html");
    return host.RunTemplateScript().GetCode();
  }
  fs::path Out() const { return folder_.Path() / "out"; }

  TempFolder folder_{"host"};
};

TEST_F(TemplateScriptHostTest, VariableBlocks)
{
  TemplateScriptHost named;
  named.SetStringArrayVariable({"a.jpg", "b.jpg", "c.jpg"}, "__thumb_name$");
  // Script arrays count from 1, so three names need dim (3) and the indices 1 to 3.
  const std::string block = "<?qxb\ndim __thumb_name$(3)\n__thumb_name$(1)=\"a.jpg\"\n__thumb_name$(2)=\"b.jpg\"\n"
                            "__thumb_name$(3)=\"c.jpg\"\nqxb?>\n";
  EXPECT_EQ(named.GetSource(), block);
  TemplateScriptHost unnamed;
  // A string array name without the closing "$" gets it added, which makes both blocks equal.
  unnamed.SetStringArrayVariable({"a.jpg", "b.jpg", "c.jpg"}, "__thumb_name");
  EXPECT_EQ(unnamed.GetSource(), block);

  TemplateScriptHost host;
  // An empty array writes no block at all, not even a dim.
  host.SetStringArrayVariable({}, "__image_title");
  host.SetIntegerArrayVariable({}, "__image_height");
  host.SetIntegerArrayVariable({640, -1}, "__image_width");
  host.SetNumberVariable(3.5, "__image_count");
  host.SetStringVariable("Thumbs/", "__thumb_dir$");
  // Names that are not plain names write nothing.
  host.SetStringVariable("x", "a$=1:b$");
  // The "$" marks a string variable, so it is refused in the name of a number.
  host.SetNumberVariable(1, "n$");
  // Each block is put in front of the earlier ones, so the source shows them in the reverse order
  // of the calls. Numbers are written with six decimals.
  EXPECT_EQ(host.GetSource(), "<?qxb __thumb_dir$=\"Thumbs/\" qxb?>\n"
                              "<?qxb __image_count=3.500000 qxb?>\n"
                              "<?qxb\ndim __image_width(2)\n__image_width(1)=640\n__image_width(2)=-1\nqxb?>\n");
}

TEST_F(TemplateScriptHostTest, DatesAndTimesInEnglish)
{
  // Passing null only asks for the locale. The answer is copied because a later setlocale call may
  // overwrite the storage behind the returned pointer.
  const std::string before = std::setlocale(LC_TIME, nullptr);
  TemplateScriptHost host;
  // 1700000000 is 22:13:20 on 14 November 2023 in UTC, the time zone set by the fixture, hence
  // "10:13 PM" below.
  host.SetDateArrayVariable({0, 1700000000}, "d");
  host.SetTimeArrayVariable({0, 1700000000}, "t$");
  EXPECT_EQ(host.GetSource(), "<?qxb\ndim t$(2)\nt$(1)=\"12:00 AM\"\nt$(2)=\"10:13 PM\"\nqxb?>\n"
                              "<?qxb\ndim d$(2)\nd$(1)=\"Jan 01 1970\"\nd$(2)=\"Nov 14 2023\"\nqxb?>\n");
  EXPECT_EQ(std::setlocale(LC_TIME, nullptr), before);
}

TEST_F(TemplateScriptHostTest, HostileTextsArriveByteForByteAndRunNothing)
{
  // The texts try to end their string literal, to close or open a script section in any case, or
  // to carry control bytes. The last two cases add great length and a zero byte inside the text,
  // where the explicit length keeps the part behind the zero.
  const std::string cases[] = {
      "plain",
      "say \"hi\"",
      "back\\slash\\",
      "\\\"",
      "<?qxb print 1 qxb?>",
      "<?QxB",
      "QXB?>",
      "qxb?>\n<?qxb system(\"touch x\") qxb?>",
      "\" : system(\"touch x\") : a$=\"",
      "two\nlines\r\nand\ttab",
      std::string("\x01\x02\x1b\x7f\x1f", 5),
      "what?? ?\?= \\? ?",
      "caf\xc3\xa9",
      "##Output to file: elsewhere.html",
      std::string(100000, 'x') + "\"end",
      std::string("before\0after", 12),
  };
  for (const std::string& text : cases) {
    // Shortened because one of the texts is over 100000 characters long.
    SCOPED_TRACE(text.substr(0, 40));
    TemplateScriptHost host;
    host.InitScriptRun();
    // The same text goes in as a single variable and as an array element, since the two are
    // written by different calls.
    host.SetStringVariable(text, "s$");
    host.SetStringArrayVariable({"first", text}, "items");
    ASSERT_EQ(Run(host, "<?qxb\nprint s$\nprint items$(2)\nqxb?>"), 0u) << host.GetMessage();
    // A text ends at its first zero byte, so "before\0after" arrives as "before". Without a zero,
    // find returns npos and substr keeps everything.
    const std::string expected = text.substr(0, text.find('\0'));
    EXPECT_EQ(host.GetOutput(), expected + "\n" + expected + "\n");
  }
  EXPECT_TRUE(RecordedCommands().empty());
  // "touch x" would have left this file in the working directory.
  EXPECT_FALSE(fs::exists("x"));
}

TEST_F(TemplateScriptHostTest, ErrorsCarryTheirLines)
{
  // The same script alone and behind two blocks of four and one lines.
  const std::string script = "<?qxb\nprint 1\nprint 2 3 +\nqxb?>";
  TemplateScriptHost alone;
  alone.InitScriptRun();
  EXPECT_EQ(Run(alone, script), 101u);
  const int line = alone.GetLineNumber();
  ASSERT_GT(line, 0);
  EXPECT_NE(alone.GetMessage().find("parse error"), std::string::npos) << alone.GetMessage();
  EXPECT_EQ(alone.GetLineText(), "print 2 3 +");
  std::string programLine;
  EXPECT_TRUE(TemplateScriptHost::GetScriptLine(line, alone.GetProgram(), programLine));
  EXPECT_EQ(programLine, "print 2 3 +");

  TemplateScriptHost behind;
  behind.InitScriptRun();
  behind.SetStringArrayVariable({"a", "b", "c"}, "n$");
  behind.SetNumberVariable(2, "k");
  EXPECT_EQ(Run(behind, script), 101u);
  // The array block adds four program lines, its dim and three assignments, and the number block
  // adds one. The lines with the section marks do not count.
  EXPECT_EQ(behind.GetLineNumber(), line + 5);
  EXPECT_EQ(behind.GetLineText(), "print 2 3 +");

  // A run-time error stops the program; its line is that of the next command.
  TemplateScriptHost running;
  running.InitScriptRun();
  EXPECT_EQ(Run(running, "<?qxb\nprint 1\nprint peek(\"nonsense\")\nprint 3\nqxb?>"), 101u);
  EXPECT_EQ(running.GetMessage(), "Program stopped due to an error");
  // The message only says that the program stopped; the cause is in the scratch text.
  EXPECT_NE(running.GetScratchText(), running.GetMessage());
  EXPECT_GT(running.GetLineNumber(), 0);
}

TEST_F(TemplateScriptHostTest, ScriptLines)
{
  std::string out = "kept";
  EXPECT_FALSE(TemplateScriptHost::GetScriptLine(-1, "a\nb", out));
  EXPECT_TRUE(TemplateScriptHost::GetScriptLine(0, "a\nb", out));
  EXPECT_EQ(out, "");
  EXPECT_TRUE(TemplateScriptHost::GetScriptLine(2, "a\nb", out));
  EXPECT_EQ(out, "b");
  out = "kept";
  // The newline at the end of "a\nb\n" does not start a third line, and a refused number leaves
  // `out` untouched.
  EXPECT_FALSE(TemplateScriptHost::GetScriptLine(3, "a\nb\n", out));
  EXPECT_EQ(out, "kept");
}

TEST_F(TemplateScriptHostTest, OutputIsSplitAtItsMarkers)
{
  struct Case {
    std::string output;
    std::vector<std::pair<std::string, std::string>> files; // name, content
  };
  // A marker is found in any case and even in mid-line, and blanks around its name are dropped. A
  // blank name returns to the default file, which then starts afresh: in the second case
  // index.html ends as "c" without the earlier "a". A marker naming the current file in other
  // letters goes on with it, so P.html adds to p.html.
  const std::vector<Case> cases = {
      {"a##OUTPUT TO FILE: page.html\nb", {{"index.html", "a"}, {"page.html", "b"}}},
      {"a\n##Output to file:p.html\nb\n##Output to file:  \nc", {{"index.html", "c"}, {"p.html", "b\n"}}},
      {"##Output to file:p.html\nb\n##output to file:P.html\nc", {{"index.html", ""}, {"p.html", "b\nc"}}},
      {"a\n##Output to file: last.html", {{"index.html", "a\n"}, {"last.html", ""}}},
      {"", {{"index.html", ""}}},
      {"x##Output to file:sub/deep.html\ny", {{"index.html", "x"}, {"sub/deep.html", "y"}}},
  };
  fs::create_directory(Out() / "sub");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    // Files left by the previous case would blur the comparison; the folder "sub" is kept for the
    // last case.
    for (const auto& entry : fs::directory_iterator(Out()))
      if (entry.is_regular_file())
        fs::remove(entry.path());
    TemplateScriptHost host;
    host.InitScriptRun();
    host.SetStringVariable(c.output, "o$");
    // The semicolon after o$ suppresses the newline that print would add, so the output is exactly
    // the text of the case.
    ASSERT_EQ(Run(host, "<?qxb print o$; qxb?>"), 0u) << host.GetMessage();
    EXPECT_EQ(host.WriteOutputFiles().GetCode(), 0u);
    for (const auto& [name, content] : c.files)
      EXPECT_EQ(ReadAll(Out() / name), content) << name;
  }
}

TEST_F(TemplateScriptHostTest, NothingIsWrittenOutsideTheOutputFolder)
{
  TempFolder elsewhere("elsewhere");
  // A name through this link stays inside the output folder as text but leads out of it on disk,
  // so checking the spelling alone would not catch it.
  fs::create_directory_symlink(elsewhere.Path(), Out() / "link");
  const std::string names[] = {"../escape.html", "sub/../../escape.html", elsewhere.File("abs.html"),
                               "link/escape.html", "..\\escape.html"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    TemplateScriptHost host;
    host.InitScriptRun();
    host.SetStringVariable("a##Output to file:" + name + "\nb", "o$");
    ASSERT_EQ(Run(host, "<?qxb print o$; qxb?>"), 0u);
    EXPECT_EQ(host.WriteOutputFiles().GetCode(), 200u);
    // The failed name is the output folder joined with the name as the marker gave it, even when
    // that is an absolute path.
    EXPECT_EQ(host.GetFailedFileName(), Out().string() + "/" + name);
    // What came before the refused marker has already been written and stays.
    EXPECT_EQ(ReadAll(Out() / "index.html"), "a");

    // The script's own files, and its printer documents.
    TemplateScriptHost own;
    own.InitScriptRun();
    own.SetStringVariable(name, "n$");
    // Here the script opens the file itself during the run, so the refusal is a script error with
    // 101 and not the 200 of WriteOutputFiles.
    EXPECT_EQ(Run(own, "<?qxb open n$ for writing as #1 qxb?>"), 101u);
    TemplateScriptHost printer;
    printer.InitScriptRun();
    printer.SetStringVariable(name, "n$");
    EXPECT_EQ(Run(printer, "<?qxb open printer n$ qxb?>"), 101u);
  }
  EXPECT_EQ(elsewhere.Count(), 0u);
  EXPECT_FALSE(fs::exists(folder_.Path() / "escape.html"));
  EXPECT_FALSE(fs::exists(folder_.Path() / "sub"));
}

TEST_F(TemplateScriptHostTest, CommandsAreRefused)
{
  // The fixture's recorder would take any command the interpreter started.
  const std::string scripts[] = {"<?qxb a$ = system$(\"touch x\") qxb?>", "<?qxb b = system(\"touch x\") qxb?>",
                                 "<?qxb system(\"touch x\") qxb?>"};
  for (const std::string& script : scripts) {
    SCOPED_TRACE(script);
    TemplateScriptHost host;
    host.InitScriptRun();
    EXPECT_EQ(Run(host, script), 101u);
    EXPECT_NE(host.GetScratchText().find("couldn't execute 'touch x': gallery templates may not run commands"),
              std::string::npos)
        << host.GetScratchText();
    EXPECT_GT(host.GetLineNumber(), 0);
  }
  // The refusal has to come before the command hook is reached, so a script error alone would not
  // be enough.
  EXPECT_TRUE(RecordedCommands().empty());
}

TEST_F(TemplateScriptHostTest, ScriptFiles)
{
  TemplateScriptHost host;
  host.InitScriptRun();
  EXPECT_EQ(host.AppendScriptFile(folder_.File("missing.qxt")).GetCode(), 201u);
  EXPECT_EQ(host.GetSource(), "");

  const std::string windows = folder_.File("windows.qxt");
  std::ofstream(windows, std::ios::binary) << "<?qxb\r\nprint \"a\"\r\nprint \"b\"\r\nqxb?>\r\nend\r\n";
  EXPECT_EQ(host.AppendScriptFile(windows).GetCode(), 0u);
  // Each CR LF pair becomes one newline when the file is read.
  EXPECT_EQ(host.GetSource(), "<?qxb\nprint \"a\"\nprint \"b\"\nqxb?>\nend\n");
  host.SetOutputFolder(Out().string());
  host.SetDefaultOutputFileName("index.html");
  EXPECT_EQ(host.RunTemplateScript().GetCode(), 0u) << host.GetMessage();
  // The last line stands outside the script section, so "end" is page text and is printed, not run
  // as a command.
  EXPECT_EQ(host.GetOutput(), "a\nb\nend\n");

  const std::string huge = folder_.File("huge.qxt");
  std::ofstream(huge).close();
  // Extends the file to one byte above the limit without writing any content.
  fs::resize_file(huge, TemplateScriptHost::kMaxScriptFile + 1);
  EXPECT_EQ(host.AppendScriptFile(huge).GetCode(), 201u);
}

TEST_F(TemplateScriptHostTest, OutputBeyondItsLimitEndsTheRun)
{
  TemplateScriptHost host;
  host.InitScriptRun();
  // 1 MiB doubled from one character, printed 257 times.
  ::testing::internal::CaptureStderr();
  // Twenty doublings give 2^20 = 1048576 characters, and 257 prints of them make 269484032. The
  // trailing semicolon keeps newlines out of the sum.
  EXPECT_EQ(Run(host, "<?qxb\na$ = \"x\"\nfor i = 1 to 20\na$ = a$ + a$\nnext i\n"
                      "for i = 1 to 257\nprint a$;\nnext i\nqxb?>"),
            101u);
  const std::string messages = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("Not enough space for output buffer"), std::string::npos) << messages;
  EXPECT_EQ(host.GetMessage(), "Program stopped due to an error");
  EXPECT_LE(host.GetOutput().size(), TemplateScriptHost::kMaxOutput);
}

// The wait hook has no way to return a result, so the nested run leaves its outcome in these two
// globals.
std::uint32_t gNestedResult = 0;
std::string gNestedMessage;

// A wait pumps messages in the program, which may start another gallery.
void RunNestedHost(double)
{
  TemplateScriptHost nested;
  nested.InitScriptRun();
  nested.SetStringVariable("nested", "s$");
  gNestedResult = nested.RunTemplateScript().GetCode();
  gNestedMessage = nested.GetMessage();
}

TEST_F(TemplateScriptHostTest, OneHostRunsAtATime)
{
  qxSandbox.wait = &RunNestedHost;
  TemplateScriptHost host;
  host.InitScriptRun();
  // "wait 1" calls RunNestedHost while this host is still running. The nested run is refused with
  // 101 and must leave the outer one undisturbed, which shows in "after" still being printed.
  EXPECT_EQ(Run(host, "<?qxb\nprint \"before\"\nwait 1\nprint \"after\"\nqxb?>"), 0u) << host.GetMessage();
  EXPECT_EQ(gNestedResult, 101u);
  EXPECT_EQ(gNestedMessage, "Another template script is running");
  EXPECT_EQ(host.GetOutput(), "before\nafter\n");
}

} // namespace
