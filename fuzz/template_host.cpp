// The template script host, under the interpreter's sandbox switches. An
// input without a NUL byte is set as a text variable and a text array item,
// a fixed script prints it, and without an output marker the page must hold
// exactly that text. An input with a NUL is a template: the bytes before the
// first NUL become the .qxt file the host reads (CR handling included), and
// each further NUL-ended record sets a variable: a kind letter (s text,
// n number, a text array, i integer array, d date array, t time array), the
// name, "=" and the value, array items split at "|". Either way no system
// command may be asked for and nothing may appear outside the output folder.
#include "FuzzFolder.h"
#include "Common/qxbasic/main1.h"
#include "platform/base/AsciiCase.h"
#include "template/TemplateScriptHost.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

std::vector<std::string> Split(const std::string& text, char separator)
{
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

void SetVariable(TemplateScriptHost& host, const std::string& record)
{
  const size_t equals = record.find('=');
  if (record.empty() || equals == std::string::npos)
    return;
  const std::string name = record.substr(1, equals - 1);
  const std::string value = record.substr(equals + 1);
  const std::vector<std::string> items = Split(value, '|');
  switch (record[0]) {
  case 's':
    host.SetStringVariable(value, name);
    break;
  case 'n':
    host.SetNumberVariable(std::strtod(value.c_str(), nullptr), name);
    break;
  case 'a':
    host.SetStringArrayVariable(items, name);
    break;
  case 'i':
  case 'd':
  case 't': {
    std::vector<std::int32_t> numbers;
    std::vector<std::time_t> times;
    for (const std::string& item : items) {
      const long long number = std::strtoll(item.c_str(), nullptr, 10);
      numbers.push_back(static_cast<std::int32_t>(number));
      times.push_back(static_cast<std::time_t>(number));
    }
    if (record[0] == 'i')
      host.SetIntegerArrayVariable(numbers, name);
    else if (record[0] == 'd')
      host.SetDateArrayVariable(times, name);
    else
      host.SetTimeArrayVariable(times, name);
    break;
  }
  default:
    break;
  }
}

// Only the script, the template and the output folder stand in the root.
void CheckRoot()
{
  for (const auto& entry : fs::directory_iterator(gRoot)) {
    const std::string name = entry.path().filename().string();
    if (name != "script.qxt" && name != "template.qxt" && name != "out")
      std::abort();
  }
}

void RunTemplate(const std::string& text)
{
  const size_t nul = text.find('\0');
  {
    std::ofstream file(gRoot + "/template.qxt", std::ios::binary | std::ios::trunc);
    file << text.substr(0, nul);
  }
  TemplateScriptHost host;
  host.InitScriptRun();
  for (const std::string& record : Split(text.substr(nul + 1), '\0'))
    SetVariable(host, record);
  if (host.AppendScriptFile(gRoot + "/template.qxt").GetCode() != 0)
    std::abort();
  host.SetOutputFolder(gRoot + "/out");
  host.SetDefaultOutputFileName("index.html");
  const std::uint32_t code = host.RunTemplateScript().GetCode();
  if (code != 0 && code != 101)
    std::abort();
  if (code == 0)
    host.WriteOutputFiles().GetCode();
  CheckRoot();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  gRoot = MakeFuzzFolder("host");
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
  if (text.find('\0') != std::string::npos) {
    RunTemplate(text);
    return 0;
  }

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

  CheckRoot();
  const std::string& expected = text;
  if (!HasMarker(expected)) {
    std::ifstream in(gRoot + "/out/index.html", std::ios::binary);
    const std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (page != expected)
      std::abort();
  }
  return 0;
}
