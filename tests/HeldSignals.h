// The signal state the program's entry leaves its threads in (the ending
// signals blocked) plus signals a caller may have ignored, put on the calling
// thread for one test and taken back when it ends; and the reading of the
// signal lines a child writes from its /proc status.
#pragma once

#include <csignal>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>

#include <pthread.h>

namespace test_support {

class HeldSignals {
public:
  HeldSignals()
  {
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &ending, &previousMask_);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGUSR2, &ignore, &previousUsr2_);
    sigaction(SIGPIPE, &ignore, &previousPipe_);
  }
  ~HeldSignals()
  {
    sigaction(SIGPIPE, &previousPipe_, nullptr);
    sigaction(SIGUSR2, &previousUsr2_, nullptr);
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
  }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

private:
  sigset_t previousMask_;
  struct sigaction previousUsr2_ = {};
  struct sigaction previousPipe_ = {};
};

// "SigBlk" and "SigIgn" (and any other "Sig…" line) of a /proc status text,
// by name, their hexadecimal masks as written.
inline std::map<std::string, std::string> SignalLines(const std::string& status)
{
  std::map<std::string, std::string> lines;
  std::istringstream in(status);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t colon = line.find(':');
    if (line.rfind("Sig", 0) != 0 || colon == std::string::npos)
      continue;
    const std::size_t value = line.find_first_not_of(" \t", colon + 1);
    lines[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
  }
  return lines;
}

// A mask line's signals, less the C library's own two (32 and 33): its
// posix_spawn sets those to ignored in every child it starts, whatever the
// attributes say, and every program it runs takes them back at start.
inline std::uint64_t OutsideTheCLibrary(const std::string& mask)
{
  const std::uint64_t signals = std::stoull(mask, nullptr, 16);
  return signals & ~((std::uint64_t{1} << 31) | (std::uint64_t{1} << 32));
}

// A shell command that writes the signal lines the started process was
// given. The shell execs the reader instead of forking it: a reader forked
// beside a shell that blocks every signal around its fork could catch the
// shell in that moment.
inline std::string SignalLinesCommand()
{
  return "exec grep -E '^Sig(Blk|Ign):' /proc/self/status";
}

} // namespace test_support
