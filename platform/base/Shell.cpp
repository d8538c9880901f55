#include "platform/base/Shell.h"

#include "platform/base/AsciiCase.h"
#include "platform/base/Clock.h"
#include "platform/base/Events.h"
#include "platform/base/Waits.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <csignal>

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

// The status the recorder gave, or nothing when actions really run.
std::optional<int> Record(const std::vector<std::string>& command, RunLateEnd lateEnd = {})
{
  const std::lock_guard<std::mutex> hold(gRecorderLock);
  if (!gRecorder)
    return std::nullopt;
  ShellAction action{command, 0, std::move(lateEnd)};
  gRecorder(action);
  return action.exitStatus;
}

bool Spawn(const std::vector<std::string>& command, pid_t& child)
{
  if (command.empty() || command[0].empty())
    return false;
  std::vector<char*> arguments;
  for (const std::string& argument : command)
    arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  // The program blocks its ending signals for a thread of its own to take;
  // a browser or mail client must not inherit that mask, nor any ignored signal.
  posix_spawnattr_t attributes;
  if (::posix_spawnattr_init(&attributes) != 0)
    return false;
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  const bool ready = ::posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
                     ::posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
                     ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
  const bool started =
      ready && ::posix_spawnp(&child, arguments[0], nullptr, &attributes, arguments.data(), environ) == 0;
  ::posix_spawnattr_destroy(&attributes);
  return started;
}

int DecodeStatus(int status)
{
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  return kRunKilled;
}

// The end of one child, told by the thread that reaps it to whoever still
// waits; shared, since the waiter may have given up long before.
struct ChildEnd {
  ChildEnd() : over(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}
  ~ChildEnd()
  {
    if (over)
      CloseHandle(over);
  }
  ChildEnd(const ChildEnd&) = delete;
  ChildEnd& operator=(const ChildEnd&) = delete;

  // Signalled when the child has ended or the wait is to stop.
  const HANDLE over;
  std::mutex lock;
  std::uint64_t startedAt = 0;
  bool done = false;
  bool abandoned = false;
  bool pastWatch = false;
  int result = kRunKilled;
  RunLateEnd lateEnd;
};

// The children whose end has not been dealt with yet, with their lock. Never
// destroyed: a reaping thread whose child ends while the program exits still
// takes its child off the list after the statics are gone.
struct Children {
  std::mutex lock;
  std::list<std::shared_ptr<ChildEnd>> list;
};
Children& TheChildren()
{
  static Children* const children = new Children;
  return *children;
}

std::mutex gWaitLock;
// Set by the window layer as the program starts, so never a plain global,
// whose start-up may come after that.
ShellWait& WaitSlot()
{
  static ShellWait wait;
  return wait;
}

void Forget(const std::shared_ptr<ChildEnd>& end)
{
  const std::lock_guard<std::mutex> hold(TheChildren().lock);
  TheChildren().list.remove(end);
}

void Reap(pid_t child, const std::shared_ptr<ChildEnd>& end)
{
  int status = 0;
  pid_t got = 0;
  do {
    got = ::waitpid(child, &status, 0);
  } while (got < 0 && errno == EINTR);
  const std::uint64_t endedAt = ClockMilliseconds();
  RunLateEnd late;
  int result = kRunKilled;
  {
    const std::lock_guard<std::mutex> hold(end->lock);
    end->done = true;
    end->result = result = got == child ? DecodeStatus(status) : kRunKilled;
    // Only an end the waiter no longer waits for is told late, and only
    // within the watch.
    const bool watched = !end->pastWatch && endedAt - end->startedAt <= static_cast<std::uint64_t>(kShellWatchMs);
    if (end->abandoned && watched)
      late = std::move(end->lateEnd);
    end->lateEnd = nullptr;
  }
  SetEvent(end->over);
  if (late)
    late(result);
  Forget(end);
}

std::atomic<int> gOpenBoundMs{kShellOpenBoundMs};

// xdg-open's own answers.
constexpr int kXdgNoSuchFile = 2;
constexpr int kXdgNoTool = 3;

int OpenResult(const std::vector<std::string>& command, int status)
{
  if (status == 0 || status == kRunStillRunning)
    return 42;
  if (status == kRunNotStarted)
    return SE_ERR_FNF;
  if (command[0] == "xdg-open" && status == kXdgNoSuchFile)
    return SE_ERR_PNF;
  if (command[0] == "xdg-open" && status == kXdgNoTool)
    return SE_ERR_NOASSOC;
  return SE_ERR_DDEFAIL;
}

} // namespace

int RunAndWait(const std::vector<std::string>& command, int boundMs, RunLateEnd lateEnd)
{
  if (command.empty())
    return kRunNotStarted;
  if (const std::optional<int> recorded = Record(command, lateEnd))
    return *recorded;
  auto end = std::make_shared<ChildEnd>();
  if (!end->over)
    return kRunNotStarted;
  end->lateEnd = std::move(lateEnd);
  end->startedAt = ClockMilliseconds();
  // Known before it starts, so that a stop of the waits reaches it however
  // early it comes.
  {
    const std::lock_guard<std::mutex> hold(TheChildren().lock);
    TheChildren().list.push_back(end);
  }
  pid_t child = 0;
  if (!Spawn(command, child)) {
    Forget(end);
    return kRunNotStarted;
  }
  std::thread([child, end] { Reap(child, end); }).detach();

  ShellWait wait;
  {
    const std::lock_guard<std::mutex> hold(gWaitLock);
    wait = WaitSlot();
  }
  const DWORD bound = static_cast<DWORD>(std::max(boundMs, 0));
  if (wait)
    wait(end->over, bound);
  else
    WaitForSingleObject(end->over, bound);
  const std::lock_guard<std::mutex> hold(end->lock);
  if (end->done)
    return end->result;
  end->abandoned = true;
  return kRunStillRunning;
}

void SetShellWait(ShellWait wait)
{
  const std::lock_guard<std::mutex> hold(gWaitLock);
  WaitSlot() = std::move(wait);
}

void StopShellWaits()
{
  const std::lock_guard<std::mutex> hold(TheChildren().lock);
  for (const std::shared_ptr<ChildEnd>& end : TheChildren().list)
    SetEvent(end->over);
}

std::size_t ShellProgramsRunningForTest()
{
  const std::lock_guard<std::mutex> hold(TheChildren().lock);
  return TheChildren().list.size();
}

void EndShellWatchesForTest()
{
  const std::lock_guard<std::mutex> hold(TheChildren().lock);
  for (const std::shared_ptr<ChildEnd>& end : TheChildren().list) {
    const std::lock_guard<std::mutex> child(end->lock);
    end->pastWatch = true;
  }
}

HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show)
{
  return ShellExecuteWatched(owner, verb, file, parameters, directory, show, {});
}

HINSTANCE ShellExecuteWatched(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR, int,
                              ShellLateFailure lateFailure)
{
  if (!file || !*file)
    return ShellResult(SE_ERR_FNF);
  const bool noVerb = !verb || !*verb;
  if (!noVerb && !EqualNoCase(verb, "open"))
    return ShellResult(SE_ERR_NOASSOC);
  // A relative name starting with '-' would read as one of the program's options.
  auto asArgument = [](LPCSTR text) { return text[0] == '-' ? std::string("./") + text : std::string(text); };
  std::vector<std::string> command;
  if (noVerb && parameters && *parameters)
    command = {file, asArgument(parameters)};
  else
    command = {"xdg-open", asArgument(file)};
  RunLateEnd lateEnd;
  if (lateFailure)
    lateEnd = [command, lateFailure = std::move(lateFailure)](int status) {
      const int result = OpenResult(command, status);
      if (result <= 32)
        lateFailure(result);
    };
  return ShellResult(OpenResult(command, RunAndWait(command, gOpenBoundMs.load(), std::move(lateEnd))));
}

std::string ShellFailureText(std::intptr_t result)
{
  switch (result) {
  case SE_ERR_FNF:
    return "The program that opens it is missing or cannot be started.";
  case SE_ERR_PNF:
    return "It does not exist.";
  case SE_ERR_NOASSOC:
    return "No program to open it with was found.";
  case SE_ERR_DDEFAIL:
    return "The program that opens it failed.";
  default:
    return "It could not be opened.";
  }
}

void SetShellOpenBoundForTest(int milliseconds)
{
  gOpenBoundMs = milliseconds > 0 ? milliseconds : kShellOpenBoundMs;
}

ShellActionRecorder SetShellActionRecorder(ShellActionRecorder recorder)
{
  const std::lock_guard<std::mutex> hold(gRecorderLock);
  ShellActionRecorder previous = std::move(gRecorder);
  gRecorder = std::move(recorder);
  return previous;
}
