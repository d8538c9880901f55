// Turns one gallery template script into the pages of a gallery: the gallery's
// data become script variables in front of the template's script, the
// interpreter converts, compiles and runs the whole, and the text the script
// produced is split into files at its "##Output to file:" lines.
//
// Every text the host writes into script source is a string literal with the
// scanner's escapes, so a title or parameter arrives byte for byte (up to a
// NUL) and can neither end its literal nor a code block. Files a run writes
// stay inside the output folder: output file names, and the files the
// script opens for writing itself.
//
// The interpreter's state is global to the process: one host runs at a time,
// on the UI thread.
#pragma once

#include "imaging/core/ErrorResult.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// Whether the host may write `name` into script source as a variable name:
// a letter or underscore, then letters, digits and underscores, with a final
// "$" exactly when `text`.
bool IsPlainScriptName(const std::string& name, bool text);

class TemplateScriptHost {
public:
  // The most text a run may produce; more ends the run with the
  // interpreter's "Not enough space for output buffer".
  static constexpr std::size_t kMaxOutput = std::size_t{256} << 20;
  // Larger script files are refused (201).
  static constexpr std::uint64_t kMaxScriptFile = std::uint64_t{64} << 20;

  TemplateScriptHost();
  virtual ~TemplateScriptHost();
  TemplateScriptHost(const TemplateScriptHost&) = delete;
  TemplateScriptHost& operator=(const TemplateScriptHost&) = delete;

  // Resets the interpreter for a new run.
  void InitScriptRun();

  // Each setter puts a block in front of the source, so the variable set last
  // stands first. Text array names get a "$" when they lack one. Names that
  // are not plain script names, and empty arrays (which the interpreter
  // cannot dimension), are left out.
  void SetStringArrayVariable(const std::vector<std::string>& items, std::string name);
  void SetIntegerArrayVariable(const std::vector<std::int32_t>& items, const std::string& name);
  // "Jan 02 2024" and "03:04 PM", in local time and in English whatever the
  // locale.
  void SetDateArrayVariable(const std::vector<std::time_t>& times, std::string name);
  void SetTimeArrayVariable(const std::vector<std::time_t>& times, std::string name);
  void SetNumberVariable(double value, const std::string& name);
  void SetStringVariable(const std::string& value, const std::string& name);

  // Appends the script file (CR LF line ends read as LF): 201 when it cannot
  // be read or is larger than kMaxScriptFile, the source unchanged.
  ErrorResult AppendScriptFile(const std::string& path);
  void SetOutputFolder(const std::string& folder) { outputFolder_ = folder; }
  void SetDefaultOutputFileName(const std::string& name) { defaultOutputFileName_ = name; }

  // 101 when the conversion, compilation or run ended with an error (the
  // error fields tell which), or when another host is running.
  ErrorResult RunTemplateScript();
  // 200 when a file cannot be created or written, its path in the failed
  // file name; files finished before stay.
  ErrorResult WriteOutputFiles();

  // Line n (from 1) of the program, without its line end; n = 0 gives an
  // empty line. False for n < 0 and past the last line.
  static bool GetScriptLine(int n, const std::string& program, std::string& out);

  const std::string& GetSource() const { return source_; }
  const std::string& GetOutput() const { return output_; }
  const std::string& GetProgram() const { return program_; }
  const std::string& GetMessage() const { return message_; }
  const std::string& GetScratchText() const { return scratch_; }
  const std::string& GetLineText() const { return lineText_; }
  int GetLineNumber() const { return lineNumber_; }
  const std::string& GetFailedFileName() const { return failedFileName_; }
  // The errno the system gave for that file, 0 when the name itself was
  // refused.
  int GetFailedFileError() const { return failedFileError_; }

private:
  void Prepend(const std::string& block) { source_.insert(0, block); }
  void SetTextArray(const std::vector<std::string>& items, std::string name);

  std::string source_;
  std::string output_;
  std::string program_;
  std::string message_;
  std::string scratch_;
  std::string lineText_;
  int lineNumber_ = -1;
  std::string outputFolder_;
  std::string defaultOutputFileName_;
  std::string failedFileName_;
  int failedFileError_ = 0;
};
