// Template scripts: arbitrary text is converted (when it holds a code marker),
// compiled and run the way the gallery host does it, with system commands,
// file access and waits switched off and a bounded number of steps per run.
#include "Common/qxbasic/bison.h"
#include "Common/qxbasic/io.h"
#include "Common/qxbasic/main1.h"
#include "Common/qxbasic/memory.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int NoCommand(const char*, std::string* captured)
{
  if (captured)
    *captured = "output";
  return 0;
}

void NoWait(double) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  qxSandbox.runCommand = &NoCommand;
  qxSandbox.wait = &NoWait;
  qxSandbox.noFiles = true;
  qxSandbox.stepLimit = 20000;
  // The interpreter reports every message on the standard error stream; the
  // sanitizers write to the descriptor itself and are still heard.
  if (std::FILE* sink = std::fopen("/dev/null", "w")) {
    stderr = sink;
    stdout = sink;
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  std::string text(reinterpret_cast<const char*>(data), size);
  PrepareInterpreterRun();
  SetEmbeddedMode(1);
  std::string output;
  SetOutputBuffer(&output, 1 << 16);
  ClearOutputBuffer();
  std::string program;
  if (text.find("<?qxb") != std::string::npos)
    SplitTemplate(text.c_str(), program);
  else
    program = text.c_str();
  CompileAndRunProgram(program.c_str());
  SetOutputBuffer(nullptr, 0);
  SetScannerText(nullptr);
  FreeAllTracked();
  return 0;
}
