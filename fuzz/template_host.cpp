// The template script host: arbitrary text is set as a text variable and a
// text array item, a fixed script prints it, and the output is written into
// a temporary folder, under the interpreter's sandbox switches. No system
// command may be asked for, nothing may appear outside the output folder,
// and without an output marker the page holds exactly the text up to its
// first NUL.
#include "Common/qxbasic/main1.h"
#include "platform/base/AsciiCase.h"
#include "template/TemplateScriptHost.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <stdlib.h>

namespace {

namespace fs = std::filesystem;

std::string gRoot;

int RefuseCommand(const char*, std::string*)
{
  std::abort();
}

void NoWait(double) {}

bool HasMarker(const std::string& text)
{
  const std::string marker = "##output to file:";
  std::string lowered = text;
  for (char& c : lowered)
    c = ToLowerAscii(c);
  return lowered.find(marker) != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  char pattern[] = "/tmp/quillix-fuzz-host-XXXXXX";
  if (!::mkdtemp(pattern))
    std::abort();
  gRoot = pattern;
  fs::create_directory(gRoot + "/out");
  std::ofstream(gRoot + "/script.qxt") << "<?qxb\nprint s$;\nif items$(2) <> s$ print \"[item differs]\";\nqxb?>";
  qxSandbox.runCommand = &RefuseCommand;
  qxSandbox.wait = &NoWait;
  qxSandbox.stepLimit = 20000;
  if (std::FILE* sink = std::fopen("/dev/null", "w")) {
    stderr = sink;
    stdout = sink;
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::error_code ignored;
  fs::remove_all(gRoot + "/out", ignored);
  fs::create_directory(gRoot + "/out");

  TemplateScriptHost host;
  host.InitScriptRun();
  host.SetStringVariable(text, "s$");
  host.SetStringArrayVariable({"first", text}, "items");
  if (host.AppendScriptFile(gRoot + "/script.qxt").GetCode() != 0)
    std::abort();
  host.SetOutputFolder(gRoot + "/out");
  host.SetDefaultOutputFileName("index.html");
  if (host.RunTemplateScript().GetCode() != 0)
    std::abort();
  host.WriteOutputFiles().GetCode();

  // Only the script, the output folder and nothing else.
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(gRoot)) {
    (void)entry;
    ++entries;
  }
  if (entries != 2)
    std::abort();
  const std::string expected = text.substr(0, text.find('\0'));
  if (!HasMarker(expected)) {
    std::ifstream in(gRoot + "/out/index.html", std::ios::binary);
    const std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (page != expected)
      std::abort();
  }
  return 0;
}
