/*
 * Tests the interpreter below the level of scripts: how a template is split into program text and
 * literal chunks, how messages are counted, and how the command loop starts, stops and calls. Most
 * tests build a command list by hand with the fixture's Add functions, execute it with Run, and
 * then read output and the global state in qxRun, qxCompile and qxSymbols. Commands pass values
 * over the stack, so the order of the Add calls is the order of pushing. Prepare starts afresh
 * when a test needs a second run.
 */
#include "InterpreterFixture.h"

#include <gmock/gmock.h>

#include <sstream>
#include <vector>

namespace {

using CoreTest = InterpreterTest;

// One template with the program text and the literal chunks that splitting it must give; chunks
// are numbered from 0 in the order of the text.
struct SplitCase {
  const char* text;
  const char* program;
  std::vector<std::string> chunks;
};

TEST_F(CoreTest, SplitTemplateKeepsLiteralChunksAndCode)
{
  // Markers are found in any mix of cases. A line holding blanks is not empty and stays, and code
  // that does not end in a newline gets one, so the next compile statement starts on its own line.
  const SplitCase cases[] = {
      {"Hello\nworld", "compile \"0\"\n", {"Hello\nworld"}},
      // Newlines after the opening marker go, runs of empty lines become one,
      // and the one newline after the closing marker belongs to nobody.
      {"a<?qxb\n\n\nprint 1\n\n\nqxb?>\nb", "compile \"0\"\nprint 1\ncompile \"1\"\n", {"a", "b"}},
      {"x<?QXB y=1 QxB?>z", "compile \"0\"\n y=1 \ncompile \"1\"\n", {"x", "z"}},
      {"<?qxb\na\n  \n\n\nb qxb?>", "a\n  \nb \n", {}},
      {"<?qxb x qxb?>\n\nline\n", " x \ncompile \"0\"\n", {"\nline\n"}},
      {"<?qxbqxb?>", "", {}},
      // Code after an unclosed marker is lost; the text before it stays.
      {"before<?qxb print 1\nprint 2", "compile \"0\"\n", {"before"}},
      {"", "", {}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Filled beforehand to show that SplitTemplate replaces the text and does not append to it.
    std::string program = "stale";
    EXPECT_EQ(SplitTemplate(c.text, program), 0);
    EXPECT_EQ(program, c.program);
    // Must hold before the loop, which indexes the chunk table by the expected count.
    ASSERT_EQ(LiteralChunkCount(), static_cast<int>(c.chunks.size()));
    for (std::size_t i = 0; i < c.chunks.size(); ++i)
      EXPECT_STREQ(LiteralChunk(static_cast<int>(i)), c.chunks[i].c_str());
  }
}

TEST_F(CoreTest, ProgramLinesCountCompileStatementsAndCodeLinesOnly)
{
  std::string program;
  ASSERT_EQ(SplitTemplate("<html>\n<?qxb\nx = 1\n\n\ny = 2\nqxb?>\n<p>one\ntwo</p>\n<?qxb print x qxb?>\nend", program),
            0);
  std::vector<std::string> lines;
  std::istringstream in(program);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  const std::vector<std::string> expected = {"compile \"0\"", "x = 1",     "y = 2",
                                             "compile \"1\"", " print x ", "compile \"2\""};
  EXPECT_EQ(lines, expected);
  EXPECT_STREQ(LiteralChunk(1), "<p>one\ntwo</p>\n");
}

TEST_F(CoreTest, ChunkTableOverflowStopsTheConversionWithAnError)
{
  std::string text;
  // Each turn adds one chunk, so the table is exactly full after the loop, and that is still
  // accepted.
  for (int i = 0; i < kMaxLiteralChunks; ++i)
    text += "t<?qxb x qxb?>";
  std::string program;
  EXPECT_EQ(SplitTemplate(text.c_str(), program), 0);
  EXPECT_EQ(LiteralChunkCount(), kMaxLiteralChunks);
  EXPECT_EQ(qxRun.errorCount, 0);

  // One chunk more makes the split return 1. The conversion stops there, so the code after the
  // extra text is missing too and the program ends with the last block that fitted, after chunk
  // 8191.
  text += "last<?qxb lost qxb?>after";
  EXPECT_EQ(SplitTemplate(text.c_str(), program), 1);
  EXPECT_EQ(LiteralChunkCount(), kMaxLiteralChunks);
  EXPECT_EQ(program.find("lost"), std::string::npos);
  EXPECT_NE(program.find("compile \"8191\"\n x \n"), std::string::npos);
  EXPECT_EQ(program.compare(program.size() - 4, 4, " x \n"), 0);
  EXPECT_EQ(qxRun.lowestLevel, ErrorLevel::Error);
  EXPECT_STREQ(qxRun.lastMessage, "too many literal text chunks in template (more than 8192)");
}

TEST_F(CoreTest, CompileEmitsTheNumberedChunk)
{
  std::string program;
  ASSERT_EQ(SplitTemplate("zero<?qxb x qxb?>one", program), 0);
  // The text is read as a number: a blank and a sign are accepted, and text without a number
  // counts as 0. That prints chunk 1 and then chunk 0 twice. 2, -1 and the huge value lie outside
  // the two chunks and print nothing, without an error.
  const char* requests[] = {"1", " +0", "not a number", "2", "-1", "99999999999999"};
  for (const char* request : requests) {
    AddString(request);
    Add(T::COMPILE);
  }
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(output, "onezerozero");
  EXPECT_EQ(qxRun.errorCount, 0);
}

TEST_F(CoreTest, MessagesAreCountedAndKeptUpToTheInformationLevel)
{
  // While compiling, ReportErrorHere takes its line from qxCompile.line, which is why errorLine is
  // 12 below.
  qxRun.state = InterpreterState::Compiling;
  qxCompile.line = 12;
  struct Step {
    ErrorLevel level;
    const char* text;
  };
  const Step steps[] = {{ErrorLevel::Debug, "debug"},
                        {ErrorLevel::Note, "note"},
                        {ErrorLevel::Warning, "warning"},
                        {ErrorLevel::Info, "info"},
                        {ErrorLevel::Error, "error"}};
  for (const Step& step : steps)
    EXPECT_EQ(ReportErrorHere(step.level, step.text), 4);
  // Template runs write and keep Warning and above only.
  EXPECT_EQ(qxRun.debugCount, 0);
  EXPECT_EQ(qxRun.noteCount, 0);
  EXPECT_EQ(qxRun.warningCount, 1);
  EXPECT_EQ(qxRun.errorCount, 1);
  EXPECT_STREQ(qxRun.lastMessage, "error");
  EXPECT_EQ(qxRun.errorLine, 12);
  EXPECT_EQ(qxRun.lowestLevel, ErrorLevel::Error);
  // An error does not leave the function by an exception; it sets the end flag and the state, and
  // the caller goes on.
  EXPECT_EQ(qxRun.endFlag, kStoppedByError);
  EXPECT_EQ(qxRun.state, InterpreterState::Finished);

  Prepare();
  qxRun.infoLevel = ErrorLevel::Debug;
  ReportError(ErrorLevel::Debug, "d", -1);
  ReportError(ErrorLevel::Note, "n", -1);
  // The kept message is cut to 511 characters. A warning leaves the end flag alone, so the run
  // would go on.
  ReportError(ErrorLevel::Warning, std::string(2000, 'w').c_str(), -1);
  EXPECT_EQ(qxRun.debugCount, 1);
  EXPECT_EQ(qxRun.noteCount, 1);
  EXPECT_EQ(qxRun.warningCount, 1);
  EXPECT_EQ(qxRun.endFlag, kRunGoesOn);
  EXPECT_EQ(qxRun.lowestLevel, ErrorLevel::Warning);
  EXPECT_EQ(std::string(qxRun.lastMessage), std::string(511, 'w'));
  EXPECT_EQ(qxRun.errorLine, -1);

  // A message above the information level changes the lowest level only.
  qxRun.infoLevel = ErrorLevel::Warning;
  ReportError(ErrorLevel::Note, "hidden", 3);
  EXPECT_EQ(qxRun.noteCount, 1);
  EXPECT_EQ(qxRun.errorLine, -1);

  // A fatal message is recorded first and then thrown as InterpreterExit with the exit code. The
  // flag makes the test fail if nothing is thrown.
  bool thrown = false;
  try {
    ReportErrorHere(ErrorLevel::Fatal, "fatal");
  } catch (const InterpreterExit& exit) {
    thrown = true;
    EXPECT_EQ(exit.exitCode, 1);
  }
  EXPECT_TRUE(thrown);
  EXPECT_STREQ(qxRun.lastMessage, "fatal");
  EXPECT_EQ(qxRun.lowestLevel, ErrorLevel::Fatal);
}

TEST_F(CoreTest, AnErrorEndsTheRunAfterTheCurrentCommand)
{
  // The second argument is the script line, so each command can be told apart by errorLine.
  AddText("before", 1);
  AddString("not a number", 2);
  AddPrint('d', 3); // reports the mismatch, then prints the replacement 0
  AddText("after", 4);
  AddText("never", 5);
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(output, "before0");
  // The mismatch and the closing message each count as an error.
  EXPECT_EQ(qxRun.errorCount, 2);
  EXPECT_STREQ(qxRun.lastMessage, "Program stopped due to an error");
  // The closing message is reported at the command after the failing one.
  EXPECT_EQ(qxRun.errorLine, 4);
}

TEST_F(CoreTest, AFatalErrorEndsTheRunAtOnce)
{
  AddText("before");
  AddString("#.#");
  AddPrint('U'); // takes "#.#" as separators, then pops past the root for the picture
  AddText("after");
  // Run catches the exception of the fatal error and turns it into the exit code. Unlike after a
  // plain error, the failing command does not finish, so it prints no replacement value.
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(output, "before");
  EXPECT_STREQ(qxRun.lastMessage, "Popped too much.");
  EXPECT_EQ(qxRun.state, InterpreterState::Finished);
}

TEST_F(CoreTest, ClosingMessageFollowsTheLowestLevel)
{
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(qxRun.lowestLevel, ErrorLevel::Note); // "Program ended normally." is a Note, not written
  EXPECT_EQ(qxRun.noteCount, 0);

  Prepare();
  Add(T::PUSHDBLSYM); // no name: a warning only
  AddText("goes on");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(output, "goes on");
  EXPECT_STREQ(qxRun.lastMessage, "Program ended with a warning");
  // The closing message is itself a warning, so it adds one to the warning about the name. The
  // exit code stays 0.
  EXPECT_EQ(qxRun.warningCount, 2);
}

TEST_F(CoreTest, DebugTraceShowsCommandsAndTheTopOfTheStack)
{
  qxRun.infoLevel = ErrorLevel::Debug;
  for (int i = 1; i <= 6; ++i)
    AddNumber(i);
  AddString("x");
  // At this point the stack holds 'x', the numbers 6 down to 1, and the root. The trace lists the
  // top five entries and counts the others: 2, 1 and the root make the +3.
  Add(T::PUSHDBLSYM, "main.v");
  std::string messages = RunForMessages();
  EXPECT_THAT(messages, ::testing::HasSubstr(": executing 'PUSHDBLSYM' (main.v) t['x',6,5,4,3;+3]b\n"));
  EXPECT_THAT(messages, ::testing::HasSubstr(": executing 'PUSHDBL' t[root]b\n"));
  EXPECT_GT(qxRun.debugCount, 8);
}

TEST_F(CoreTest, UnbuiltAndUnknownCommandTypesStopTheRun)
{
  const struct {
    ScriptCommandType type;
    const char* message;
  } cases[] = {
      {T::FIRST_COMMAND, "Command FIRST_COMMAND (0, right before 'LABEL') not implemented"},
      {T::LAST_COMMAND, "Command ??? (142, right before '?\?\?') not implemented"},
      {static_cast<ScriptCommandType>(150), "Command ??? (150, right before '?\?\?') not implemented"},
  };
  for (const auto& c : cases) {
    Prepare();
    Add(c.type, nullptr, 7);
    AddText("after");
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(output, "");
    EXPECT_EQ(qxRun.errorCount, 2);
    // Read from scratch because lastMessage already holds the closing message.
    EXPECT_STREQ(qxRun.scratch, c.message);
    // The loop stayed at the failing command.
    EXPECT_EQ(qxRun.errorLine, 7);
  }
}

TEST_F(CoreTest, EndAndExitStopWhereTheyAre)
{
  AddText("a");
  Add(T::END, nullptr, 2);
  AddText("b");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(output, "a");
  EXPECT_EQ(qxRun.endFlag, kEndedByEnd);

  Prepare();
  // EXIT takes its code from the stack and drops the fraction, so 7.9 ends the run with 7.
  AddNumber(7.9);
  Add(T::EXIT);
  AddText("b");
  EXPECT_EQ(Run(), 7);
  EXPECT_EQ(output, "");
  EXPECT_EQ(qxRun.endFlag, kEndedByExit);
}

TEST_F(CoreTest, CommandListKeepsOrderNamesAndPlaces)
{
  ScriptCommand* first = Add(T::LABEL, "main.here", 3);
  ScriptCommand* second = Add(T::DATA, nullptr, 4);
  ScriptCommand* third = Add(T::PUSHDBLSYM, "", 5); // an empty name still joins the chain, without a copy
  ScriptCommand* fourth = Add(T::DATA, "main.d", 6);
  EXPECT_EQ(qxRun.root, first);
  EXPECT_EQ(first->next, second);
  // The tail is a spare command behind the last one added, so the list always ends in an entry
  // that is not part of the program.
  EXPECT_EQ(fourth->next, qxRun.tail);
  EXPECT_EQ(qxRun.tail->previous, fourth);
  EXPECT_EQ(qxRun.tail->next, nullptr);
  EXPECT_EQ(second->serial, 1);
  EXPECT_EQ(fourth->serial, 3);
  EXPECT_EQ(third->line, 5);
  EXPECT_EQ(third->library, qxCompile.library);
  EXPECT_EQ(third->name, nullptr);
  EXPECT_STREQ(first->name, "main.here");
  EXPECT_EQ(qxRun.firstNamed, first);
  // The chain of named commands skips second, which was added with a null name; an empty name is
  // enough to join.
  EXPECT_EQ(first->nextNamed, third);
  EXPECT_EQ(third->nextNamed, fourth);
  // Later DATA commands do not move these two, so reading data begins at the first one of the
  // library.
  EXPECT_EQ(qxCompile.library->firstData, second);
  EXPECT_EQ(qxCompile.library->currentData, second);

  AddDocuLine("one");
  qxCompile.insideLibrary = true;
  // Documentation lines met inside a library are not kept, so the count below is 2.
  AddDocuLine("from a library");
  qxCompile.insideLibrary = false;
  AddDocuLine("two");
  ASSERT_EQ(qxRun.docuCount, 2);
  EXPECT_STREQ(static_cast<const char*>(qxRun.firstDocu->pointer), "one");
  EXPECT_STREQ(static_cast<const char*>(qxRun.firstDocu->nextDocu->pointer), "two");
}

TEST_F(CoreTest, NamesAndLibraries)
{
  EXPECT_EQ(QualifyName("x", false), "main.x");
  EXPECT_EQ(QualifyName("lib.x", false), "lib.x");
  // The second argument asks for the name to be tied to the current subroutine. Parts already
  // present are not added again: lib.x keeps its library and s@g its own suffix.
  qxCompile.subroutineName = "main.f";
  EXPECT_EQ(QualifyName("s", true), "main.s@main.f");
  EXPECT_EQ(QualifyName("s@g", true), "main.s@g");

  EXPECT_EQ(StripQualifier("main.s@main.f"), "s");
  EXPECT_EQ(StripQualifier("plain"), "plain");
  // At debug level names are shown in full, so nothing is stripped.
  qxRun.infoLevel = ErrorLevel::Debug;
  EXPECT_EQ(StripQualifier("main.s@main.f"), "main.s@main.f");

  // A null result means that the library is already known by its file name. A different short name
  // does not change that, as the second util.v2.qxb below shows.
  EXPECT_EQ(FindOrAddLibrary("standard input", nullptr), nullptr); // made by the run preparation
  ScriptLibrary* library = FindOrAddLibrary("C:\\lib\\util.v2.qxb", nullptr);
  ASSERT_NE(library, nullptr);
  // The short name is the file name without its folder, cut at the first dot: util.v2.qxb gives
  // "util".
  EXPECT_STREQ(library->shortName, "util");
  EXPECT_EQ(library->shortNameLength, 4);
  EXPECT_EQ(library->savedLine, 1);
  EXPECT_STREQ(FindOrAddLibrary("/usr/share/more.qxb", "alias")->shortName, "alias");
  EXPECT_EQ(FindOrAddLibrary("C:\\lib\\util.v2.qxb", "other"), nullptr);
  EXPECT_EQ(qxRun.libraries->next, library);
}

TEST_F(CoreTest, OpenBlocksReportTheFirstKindInOrder)
{
  qxRun.state = InterpreterState::Compiling;
  ReportOpenBlocks(ErrorLevel::Error, "nothing open");
  EXPECT_EQ(qxRun.errorCount, 0);

  qxCompile.doBlocks = {1, 3};
  // The second value is the line named in the message. Both a do and a for are open, but only the
  // for loop is reported.
  qxCompile.forBlocks = {2, 7};
  ReportOpenBlocks(ErrorLevel::Warning, "do not define a function in a loop or an if-statement");
  // The text passed in and the line about the open block are two separate warnings.
  EXPECT_EQ(qxRun.warningCount, 2);
  EXPECT_STREQ(qxRun.lastMessage, "for-loop starting at line 7 has seen no 'next' yet");
}

// A row for a failing call by name. With numberAsName set, a number is pushed where the name
// belongs and name stays null.
struct ExecuteCase {
  ScriptCommandType type;
  bool numberAsName;
  const char* name;
  const char* message;
};

TEST_F(CoreTest, ExecuteCallsASubroutineByName)
{
  // The marker goes below the name and the arguments, so that EXECUTE can tell where they begin.
  Add(T::PUSHFREE);
  AddString("twice");
  AddNumber(4);
  AddNumber(5);
  ScriptCommand* execute = AddExecuteCommand(false);
  AddText("not reached");
  Add(T::END);
  Add(T::USER_FUNCTION, "main.twice");
  AddText("in sub");
  Add(T::END);

  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(output, "in sub");
  // The command carries the library prefix, which is put before the name from the stack: "main."
  // and "twice" lead to main.twice.
  EXPECT_STREQ(static_cast<const char*>(execute->pointer), "main.");
  // As for any call: the return entry under the marker, the first argument on top.
  StackEntry* top = qxSymbols.stackHead->previous;
  EXPECT_EQ(top->kind, StackKind::Number);
  EXPECT_EQ(top->number, 4);
  EXPECT_EQ(top->previous->number, 5);
  EXPECT_EQ(top->previous->previous->kind, StackKind::Free);
  StackEntry* back = top->previous->previous->previous;
  EXPECT_EQ(back->kind, StackKind::CallReturn);
  EXPECT_EQ(back->command, execute);
  EXPECT_EQ(back->previous->kind, StackKind::Free);

  // The name must fit the kind of call: EXECUTE refuses a name with $, EXECUTE2 one without it.
  const ExecuteCase failures[] = {
      {T::EXECUTE, true, nullptr, "need a string as a function name"},
      {T::EXECUTE, false, "f$", "expecting the name of a numeric function (not 'f$')"},
      {T::EXECUTE2, false, "f", "expecting the name of a string function (not 'f')"},
      {T::EXECUTE, false, "nosuch", "subroutine 'main.nosuch' not defined"},
  };
  for (const ExecuteCase& c : failures) {
    Prepare();
    Add(T::PUSHFREE);
    if (c.numberAsName)
      AddNumber(1);
    else
      AddString(c.name);
    AddExecuteCommand(c.type == T::EXECUTE2);
    EXPECT_THAT(RunForMessages(), ::testing::HasSubstr(std::string("---Error in standard input, line 1: ") + c.message +
                                                       "\n---Error: Program stopped due to an error\n"));
    EXPECT_EQ(qxRun.exitCode, 1);
  }
}

TEST_F(CoreTest, ScriptErrorTakesThePlaceOfTheInnermostCall)
{
  ScriptCommand* call = Add(T::CALL, "main.inner", 5);
  // A CallReturn entry made by hand stands for the active call; its command tells the interpreter
  // where the call was made.
  StackEntry* back = PushStack();
  back->kind = StackKind::CallReturn;
  back->command = call;
  AddString("boom", 9);
  ScriptCommand* error = Add(T::ERROR, nullptr, 9);
  // Execution starts past the call, as if inside the subroutine.
  qxRun.root = call->next;

  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(error->line, 5);
  EXPECT_EQ(qxRun.errorCount, 2);
  // The trace of active calls followed the error message.
  EXPECT_STREQ(qxRun.scratch, "sub inner() called in standard input,5");

  // Asked for on its own, the trace has its heading and closing line.
  ::testing::internal::CaptureStderr();
  // Works after the run because the CallReturn entry is still on the stack.
  DumpCallStack(false);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::ContainsRegex("Dump.*: Executing in:\n.*Dump.*: sub inner\\(\\) called in standard "
                                       "input,5\n.*Dump.*: main program\n"));
}

} // namespace
