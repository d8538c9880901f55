// quillix-rc SCRIPT OUTPUT --name ACCESSOR [--depfile FILE]
//
// Compiles a resource script into a C++ source file that defines
// `const ResourceModule& ACCESSOR()`. Errors go to standard error as
// "file:line: message" and the exit status is 1; the output is written only
// when the whole script compiled.

#include "tools/ResourceScript.h"
#include "tools/ResourceSource.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

bool IsIdentifier(const std::string& name)
{
  if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
    return false;
  for (const char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  }
  return true;
}

int Usage()
{
  std::fprintf(stderr, "usage: quillix-rc SCRIPT OUTPUT --name ACCESSOR [--depfile FILE]\n");
  return 2;
}

} // namespace

int main(int argc, char** argv)
{
  std::string script, output, accessor, depfile;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if ((argument == "--name" || argument == "--depfile") && i + 1 < argc)
      (argument == "--name" ? accessor : depfile) = argv[++i];
    else if (script.empty())
      script = argument;
    else if (output.empty())
      output = argument;
    else
      return Usage();
  }
  if (script.empty() || output.empty() || !IsIdentifier(accessor))
    return Usage();
  try {
    const rc::Script compiled = rc::CompileScript(script);
    rc::ReplaceFile(output, rc::WriteModuleSource(compiled, script, accessor));
    if (!depfile.empty())
      rc::ReplaceFile(depfile, rc::WriteDependencies(compiled, output));
  } catch (const rc::ScriptError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quillix-rc: %s\n", error.what());
    return 1;
  }
  return 0;
}
