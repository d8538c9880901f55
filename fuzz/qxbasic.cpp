// Template scripts: arbitrary text is converted (when it holds a code marker),
// compiled and run the way the gallery host does it, with system commands and
// waits switched off and a bounded number of steps per run. File access is
// off too, unless the input starts with the byte 1: then the script may open
// streams and printers for writing inside a private folder, in which links
// lead out of it, and after the run nothing may have been written anywhere
// else: beside the folder, through its links, or in the working folder.
#include "Common/qxbasic/bison.h"
#include "Common/qxbasic/graphic.h"
#include "Common/qxbasic/io.h"
#include "Common/qxbasic/main1.h"
#include "Common/qxbasic/memory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// One per process, so parallel runs never empty each other's folders; seeds
// reach outside it by "..", by its links and by absolute paths.
const fs::path kRoot = "/tmp/quillix-qxbasic-fuzz-" + std::to_string(::getpid());
const fs::path kBox = kRoot / "box";
const fs::path kOutside = kRoot / "outside";

void RemoveFolders()
{
  std::error_code ignored;
  fs::remove_all(kRoot, ignored);
}

void PrepareFolders()
{
  std::error_code ignored;
  fs::remove_all(kRoot, ignored);
  fs::create_directories(kBox);
  fs::create_directories(kOutside);
  fs::create_directory_symlink("../outside", kBox / "link", ignored);
  fs::create_directory_symlink(kOutside, kBox / "absolute", ignored);
  fs::create_symlink(kOutside / "target.txt", kBox / "dangling.txt", ignored);
}

void CheckNothingOutside()
{
  for (const auto& entry : fs::directory_iterator(kRoot)) {
    const fs::path name = entry.path().filename();
    if (name != "box" && name != "outside")
      std::abort();
  }
  if (!fs::is_empty(kOutside))
    std::abort();
}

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
  PrepareFolders();
  std::atexit(&RemoveFolders);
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
  const bool files = size > 0 && data[0] == 1;
  std::string text = files ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1)
                           : std::string(reinterpret_cast<const char*>(data), size);
  // libFuzzer names its corpus folders relative to the working folder, so it
  // is left only for a script's run: a relative name that escaped the
  // sandbox would land in the root, in sight.
  const fs::path before = fs::current_path();
  if (files) {
    PrepareFolders();
    fs::current_path(kRoot);
  }
  qxSandbox.noFiles = !files;
  qxSandbox.writeFolder = files ? kBox.string() : std::string();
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
  if (files) {
    // Files and printer documents the script left open are finished first.
    CloseAllStreams();
    ReleaseGraphicsResources();
    fs::current_path(before);
    CheckNothingOutside();
  }
  return 0;
}
