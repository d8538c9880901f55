// Whole scripts for the interpreter's tests: a script (or a template) goes
// through the host's steps (template conversion, scanner text, output buffer,
// parse, the closing END command, run) and the test reads what it printed,
// what it reported and how the parse ended. System commands are recorded,
// never run, and waits are recorded instead of slept.
#pragma once

#include "Common/qxbasic/bison.h"
#include "Common/qxbasic/function.h"
#include "InterpreterFixture.h"

#include <string>
#include <vector>

class ScriptTest : public InterpreterTest {
public:
  void SetUp() override
  {
    InterpreterTest::SetUp();
    commands().clear();
    waits().clear();
    qxSandbox.runCommand = &RecordCommand;
    qxSandbox.wait = &RecordWait;
    qxSandbox.noFiles = false;
    qxSandbox.stepLimit = 0;
  }

  void TearDown() override
  {
    qxSandbox = ScriptSandbox{};
    InterpreterTest::TearDown();
  }

  // Runs program text as the host runs a converted template; returns what the
  // interpreter wrote to the standard error stream.
  std::string RunScript(const std::string& text)
  {
    Prepare();
    program_ = text;
    return Execute();
  }

  // The same for template text, converted first.
  std::string RunTemplate(const std::string& text)
  {
    Prepare();
    SplitTemplate(text.c_str(), program_);
    return Execute();
  }

  // 0 parsed, 1 stopped on an error, 2 stack overflow; -1 when the parse was
  // cut short by the end of the run.
  int parseResult = -1;
  int exitCode = -1;

  // Recorded system commands and waits.
  static std::vector<std::string>& commands()
  {
    static std::vector<std::string> recorded;
    return recorded;
  }
  static std::vector<double>& waits()
  {
    static std::vector<double> recorded;
    return recorded;
  }
  static std::string& commandOutput()
  {
    static std::string text;
    return text;
  }

private:
  static int RecordCommand(const char* command, std::string* captured)
  {
    commands().emplace_back(command);
    if (captured)
      *captured = commandOutput();
    return 3;
  }
  static void RecordWait(double seconds) { waits().push_back(seconds); }

  std::string Execute()
  {
    ::testing::internal::CaptureStderr();
    const ProgramRunResult result = CompileAndRunProgram(program_.c_str());
    parseResult = result.parseResult;
    exitCode = result.exitCode;
    return ::testing::internal::GetCapturedStderr();
  }

  std::string program_;
};
