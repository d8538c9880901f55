// A prepared interpreter run for the interpreter's tests: the run preparation
// of the host, the host's output buffer, embedded mode, and small builders for
// the command lists the grammar would compile.
#pragma once

#include "Common/qxbasic/io.h"
#include "Common/qxbasic/main1.h"
#include "Common/qxbasic/memory.h"
#include "Common/qxbasic/symbol.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using T = ScriptCommandType;

class InterpreterTest : public ::testing::Test {
public:
  void SetUp() override { Prepare(); }

  void TearDown() override
  {
    CloseAllStreams();
    FreeAllTracked();
    SetOutputBuffer(nullptr, 0);
    if (!folder_.empty())
      std::filesystem::remove_all(folder_);
  }

  // A fresh run, as the host's run preparation and the start of its run make it.
  void Prepare(std::size_t capacity = 1 << 20)
  {
    PrepareInterpreterRun();
    SetEmbeddedMode(1);
    output.clear();
    SetOutputBuffer(&output, capacity);
  }

  // Runs the command list the way the host does: the run always ends in
  // AbortRun. Returns the exit code the run handed back.
  int Run()
  {
    qxRun.state = InterpreterState::Running;
    try {
      RunProgram();
      AbortRun();
    } catch (const InterpreterExit& exit) {
      return exit.exitCode;
    }
    ADD_FAILURE() << "the run did not end in AbortRun";
    return -1;
  }

  // Runs as Run does and returns what the interpreter wrote to the standard
  // error stream: every message with its level and place.
  std::string RunForMessages()
  {
    ::testing::internal::CaptureStderr();
    Run();
    return ::testing::internal::GetCapturedStderr();
  }

  // Commands are compiled at the given program line.
  ScriptCommand* Add(T type, const char* name = nullptr, int line = 1)
  {
    qxCompile.line = line;
    return AddCommand(type, name);
  }
  ScriptCommand* AddNumber(double value, int line = 1)
  {
    ScriptCommand* command = Add(T::PUSHDBL, nullptr, line);
    auto* number = TrackedNew<double>();
    *number = value;
    command->pointer = number;
    return command;
  }
  ScriptCommand* AddString(const char* text, int line = 1)
  {
    ScriptCommand* command = Add(T::PUSHSTR, nullptr, line);
    command->pointer = DuplicateText(text);
    return command;
  }
  ScriptCommand* AddText(const char* text, int line = 1)
  {
    ScriptCommand* command = Add(T::ONESTRING, nullptr, line);
    command->pointer = DuplicateText(text);
    return command;
  }
  ScriptCommand* AddPrint(char kind, int line = 1)
  {
    ScriptCommand* command = Add(T::PRINT, nullptr, line);
    command->tag = kind;
    return command;
  }
  // dim name(indices...): 'D' global numbers, 'S' global strings, 'd'/'s' local.
  void AddDim(const char* name, char letter, std::initializer_list<double> indices)
  {
    Add(T::PUSHFREE);
    for (double index : indices)
      AddNumber(index);
    ScriptCommand* command = Add(T::DIM, name);
    command->tag = letter;
    command->args = -1;
  }
  // name(indices...) with access mode 0..4; the assignments (modes 1 and 3)
  // push their value after the indices.
  ScriptCommand* AddArrayAccess(const char* name, int mode, std::initializer_list<double> indices, double number = 0,
                                const char* text = "")
  {
    Add(T::PUSHFREE);
    for (double index : indices)
      AddNumber(index);
    if (mode == 1)
      AddNumber(number);
    if (mode == 3)
      AddString(text);
    ScriptCommand* command = Add(T::DOARRAY, name);
    command->tag = mode;
    command->args = -1;
    return command;
  }

  // A folder of the test's own for files.
  std::string Folder()
  {
    if (folder_.empty()) {
      folder_ = (std::filesystem::temp_directory_path() /
                 ("qxbasic-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                    .string();
      std::filesystem::remove_all(folder_);
      std::filesystem::create_directories(folder_);
    }
    return folder_;
  }

  std::string output;

private:
  std::string folder_;
};
