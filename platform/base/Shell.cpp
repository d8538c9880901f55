#include "platform/base/Shell.h"

#include "platform/base/AsciiCase.h"

#include <cstdint>
#include <mutex>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

std::mutex gRecorderLock;
ShellActionRecorder gRecorder;

HINSTANCE ShellResult(int value)
{
  return reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(value));
}

bool Run(const std::vector<std::string>& command)
{
  {
    const std::lock_guard<std::mutex> hold(gRecorderLock);
    if (gRecorder) {
      gRecorder(ShellAction{command});
      return true;
    }
  }
  std::vector<char*> arguments;
  for (const std::string& argument : command)
    arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  pid_t child = 0;
  if (::posix_spawnp(&child, arguments[0], nullptr, nullptr, arguments.data(), environ) != 0)
    return false;
  // The handler returns at once or runs on; either way it is reaped.
  std::thread([child] {
    int status = 0;
    ::waitpid(child, &status, 0);
  }).detach();
  return true;
}

} // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR, int)
{
  // No verb: run the named program with the parameters as its one argument.
  if (!verb && file && *file) {
    std::vector<std::string> command{file};
    if (parameters && *parameters)
      command.emplace_back(parameters);
    return ShellResult(Run(command) ? 42 : SE_ERR_FNF);
  }
  if (!verb || !EqualNoCase(verb, "open") || !file || !*file)
    return ShellResult(SE_ERR_NOASSOC);
  // A relative name starting with '-' would read as one of xdg-open's options.
  const std::string target = file[0] == '-' ? std::string("./") + file : std::string(file);
  return ShellResult(Run({"xdg-open", target}) ? 42 : SE_ERR_FNF);
}

ShellActionRecorder SetShellActionRecorder(ShellActionRecorder recorder)
{
  const std::lock_guard<std::mutex> hold(gRecorderLock);
  ShellActionRecorder previous = std::move(gRecorder);
  gRecorder = std::move(recorder);
  return previous;
}
