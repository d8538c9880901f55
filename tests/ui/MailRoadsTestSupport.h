// The roads of a mail through real stand-ins for xdg-email and xdg-open, for
// the tests of the single-image mail and of the send dialog.
#pragma once

#include "platform/base/Mapi.h"
#include "platform/base/Shell.h"
#include "platform/base/Threads.h"
#include "platform/win/MessageQueue.h"
#include "tests/FifoRelease.h"
#include "tests/HangCeiling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace mail_roads {

namespace fs = std::filesystem;

// Far beyond what any stand-in takes.
constexpr int kWatchdogMs = static_cast<int>(std::chrono::milliseconds(test_support::kHangCeiling).count());

// How a stand-in for xdg-email or xdg-open behaves: gone from PATH, ending at
// once with a status, or running on past the wait until the test lets it end
// with its late status, within the watch or after it.
struct StandIn {
  bool present;
  int status;
  bool waits;
  bool pastWatch;
};
constexpr StandIn kMissing{false, 0, false, false};
constexpr StandIn Exits(int status)
{
  return {true, status, false, false};
}
constexpr StandIn WaitsThenExits(int status)
{
  return {true, status, true, false};
}
constexpr StandIn OutlivesTheWatchThenExits(int status)
{
  return {true, status, true, true};
}

// The three ways a mail may end.
enum class Ending { kMailProgram, kMessageFileOpened, kToldWhere };

// A stand-in on a PATH of its own: it records its arguments, whether each
// file it names exists when it starts and when it ends, and its end; it
// calls what it needs by absolute path.
class StandInScript {
public:
  StandInScript(const fs::path& bin, const fs::path& logs, const std::string& name, const StandIn& how)
      : log_((logs / (name + ".args")).string()), release_((logs / (name + ".release")).string()),
        done_((logs / (name + ".done")).string())
  {
    if (!how.present)
      return;
    EXPECT_EQ(::mkfifo(release_.c_str(), 0600), 0);
    std::string script = "#!/bin/sh\n"
                         "check() {\n"
                         "  for a in \"$@\"; do\n"
                         "    case \"$a\" in /*) if [ -f \"$a\" ]; then printf 'y'; else printf 'n'; fi;; esac\n"
                         "  done\n"
                         "}\n"
                         "for a in \"$@\"; do printf '%s\\000' \"$a\" >> '" +
                         log_ + ".tmp'; done\n/bin/mv '" + log_ + ".tmp' '" + log_ +
                         "'\n"
                         "start=$(check \"$@\")\n";
    if (how.waits)
      script += "read code < '" + release_ + "'\n";
    else
      script += "code=" + std::to_string(how.status) + "\n";
    script += "printf '%s %s' \"$start\" \"$(check \"$@\")\" > '" + done_ + ".tmp'\n/bin/mv '" + done_ + ".tmp' '" +
              done_ + "'\nexit $code\n";
    const fs::path file = bin / name;
    std::ofstream(file) << script;
    fs::permissions(file, fs::perms::owner_all);
  }

  bool Started() const { return fs::exists(log_); }
  bool Ended() const { return fs::exists(done_); }
  std::vector<std::string> Arguments() const
  {
    std::ifstream in(log_, std::ios::binary);
    std::vector<std::string> arguments;
    std::string argument;
    while (std::getline(in, argument, '\0'))
      arguments.push_back(argument);
    return arguments;
  }
  // For each absolute path among its arguments: "y" when the file was there,
  // at its start, then a blank, then at its end.
  std::string Seen() const
  {
    std::ifstream in(done_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Lets a stand-in that waits end with its status, once it is waiting.
  bool Release(int status) const { return test_support::ReleaseThroughFifo(release_, status); }

private:
  std::string log_;
  std::string release_;
  std::string done_;
};

// Ends a hand-off that keeps the window's thread from its loop, so that the
// test fails instead of hanging: unless told the loop ran through within
// the watchdog (a ceiling only a hang reaches), it stops every wait, lets
// the stand-in end and quits whatever loop the thread is caught in.
class HandOffWatchdog {
public:
  explicit HandOffWatchdog(const StandInScript& standIn)
      : waiter_(GetCurrentThreadId()), thread_([this, &standIn] {
          const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWatchdogMs);
          while (!done_.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          if (done_.load())
            return;
          fired_ = true;
          StopShellWaits();
          standIn.Release(0);
          PostThreadMessage(waiter_, WM_QUIT, 0, 0);
        })
  {
  }
  ~HandOffWatchdog() { Done(); }
  HandOffWatchdog(const HandOffWatchdog&) = delete;
  HandOffWatchdog& operator=(const HandOffWatchdog&) = delete;

  // The loop got through; true when the watchdog had to end it. Its quit
  // must not end the next test's loops.
  bool Done()
  {
    done_ = true;
    if (thread_.joinable())
      thread_.join();
    MSG quit{};
    if (fired_.load())
      while (PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
      }
    return fired_.load();
  }

private:
  const DWORD waiter_;
  std::atomic<bool> done_{false};
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

struct Road {
  const char* name;
  StandIn email;
  StandIn open;
  Ending ending;
};

// Each answer of xdg-email, and where it matters each of xdg-open.
inline const std::vector<Road>& Roads()
{
  static const std::vector<Road> roads = {
      {"xdg-email takes it", Exits(0), Exits(0), Ending::kMailProgram},
      {"xdg-email fails outright", Exits(1), Exits(0), Ending::kToldWhere},
      {"no mail tool, file opened", Exits(3), Exits(0), Ending::kMessageFileOpened},
      {"no mail tool, no opener tool", Exits(3), Exits(3), Ending::kToldWhere},
      {"no mail tool, opener failed", Exits(3), Exits(4), Ending::kToldWhere},
      {"no mail tool, no xdg-open", Exits(3), kMissing, Ending::kToldWhere},
      {"no mail tool, opener runs on and ends well", Exits(3), WaitsThenExits(0), Ending::kMessageFileOpened},
      // An opener that tried every browser it knows and gave up while
      // watched: nobody reads the message file.
      {"no mail tool, opener runs on, then fails", Exits(3), WaitsThenExits(4), Ending::kToldWhere},
      {"no mail tool, opener outlives the watch, then fails", Exits(3), OutlivesTheWatchThenExits(4),
       Ending::kMessageFileOpened},
      {"mail tool failed, file opened", Exits(4), Exits(0), Ending::kMessageFileOpened},
      {"mail tool failed, no opener tool", Exits(4), Exits(3), Ending::kToldWhere},
      {"mail tool failed, opener failed", Exits(4), Exits(4), Ending::kToldWhere},
      {"mail tool failed, no xdg-open", Exits(4), kMissing, Ending::kToldWhere},
      {"mail tool failed, opener runs on, then fails", Exits(4), WaitsThenExits(3), Ending::kToldWhere},
      {"no xdg-email, file opened", kMissing, Exits(0), Ending::kMessageFileOpened},
      {"no xdg-email, no opener tool", kMissing, Exits(3), Ending::kToldWhere},
      {"no xdg-email, opener failed", kMissing, Exits(4), Ending::kToldWhere},
      {"no xdg-email, no xdg-open", kMissing, kMissing, Ending::kToldWhere},
      {"no xdg-email, opener runs on and ends well", kMissing, WaitsThenExits(0), Ending::kMessageFileOpened},
      {"xdg-email runs on and ends well", WaitsThenExits(0), Exits(0), Ending::kMailProgram},
      // A failure while watched is told, and opens no second message.
      {"xdg-email runs on, then no mail tool", WaitsThenExits(3), Exits(0), Ending::kToldWhere},
      {"xdg-email runs on, then mail tool failed", WaitsThenExits(4), Exits(0), Ending::kToldWhere},
      {"xdg-email runs on, then fails outright", WaitsThenExits(1), Exits(0), Ending::kToldWhere},
      // A program past the watch has the message; how it ends later opens
      // no second one and tells nothing.
      {"xdg-email outlives the watch, then no mail tool", OutlivesTheWatchThenExits(3), Exits(0),
       Ending::kMailProgram},
      {"xdg-email outlives the watch, then fails outright", OutlivesTheWatchThenExits(1), Exits(0),
       Ending::kMailProgram},
  };
  return roads;
}

// The stand-ins run as real processes: no recorder, and a wait only a hang
// reaches, so that a stand-in's answer never races it; the test ends the
// wait for one that runs on, once it has started.
struct RealProcesses {
  RealProcesses() : recorder(SetShellActionRecorder({})), path(std::getenv("PATH") ? std::getenv("PATH") : "")
  {
    SetMailWaitBoundForTest(600000);
  }
  ~RealProcesses()
  {
    ::setenv("PATH", path.c_str(), 1);
    SetShellActionRecorder(recorder);
    SetMailWaitBoundForTest(0);
  }
  RealProcesses(const RealProcesses&) = delete;
  RealProcesses& operator=(const RealProcesses&) = delete;
  ShellActionRecorder recorder;
  std::string path;
};

inline std::string Head(const std::string& path, std::size_t count)
{
  std::ifstream in(path, std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// One road in `folder`: `press` mails with the stand-ins first on PATH and
// TMPDIR inside `folder`; the send's folder is to hold `names`. Checks the
// road's ending and that the images stay wherever something may still
// read them.
inline void RunRoad(const Road& road, const fs::path& folder, const std::vector<std::string>& names,
                    std::vector<std::string>& boxes, const std::string& realPath, const std::function<void()>& press,
                    const std::function<void()>& pump)
{
  const fs::path bin = folder / "bin";
  const fs::path temp = folder / "tmp";
  fs::create_directories(bin);
  fs::create_directories(temp);
  const StandInScript email(bin, folder, "xdg-email", road.email);
  const StandInScript open(bin, folder, "xdg-open", road.open);
  boxes.clear();
  ::setenv("TMPDIR", temp.c_str(), 1);
  ::setenv("PATH", bin.c_str(), 1);
  // Stands in for the bound of each stand-in that runs on: its wait ends
  // once it has started, however long the machine took to start it.
  std::thread bound;
  if (road.email.waits || road.open.waits)
    bound = std::thread([&] {
      const StandInScript& waiting = road.email.waits ? email : open;
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWatchdogMs);
      while (!waiting.Started() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      StopShellWaits();
    });
  press();
  if (bound.joinable())
    bound.join();

  // The send's folder, the only one made.
  std::vector<fs::path> sends;
  for (const auto& entry : fs::recursive_directory_iterator(temp))
    if (entry.is_directory() && entry.path().filename().string().rfind("mail-", 0) == 0)
      sends.push_back(entry.path());
  ASSERT_EQ(sends.size(), 1u);
  const fs::path send = sends[0];
  std::vector<std::string> images;
  for (const std::string& name : names)
    images.push_back((send / name).string());
  const std::string message = (send / "message.eml").string();

  // Nothing is told while a stand-in runs on.
  pump();
  if (road.email.waits || road.open.waits) {
    EXPECT_TRUE(boxes.empty()) << boxes.front();
  }
  for (const StandIn* how : {&road.email, &road.open}) {
    if (!how->waits)
      continue;
    if (how->pastWatch)
      EndShellWatchesForTest();
    ASSERT_TRUE((how == &road.email ? email : open).Release(how->status));
  }
  // Every program has ended and what its end leads to has been done; a box
  // it asks for waits in the loop, which the pump runs.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWatchdogMs);
  while (ShellProgramsRunningForTest() != 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(ShellProgramsRunningForTest(), 0u);
  pump();
  // Whatever ran has looked PATH up by now.
  ::setenv("PATH", realPath.c_str(), 1);
  EXPECT_TRUE(!email.Started() || email.Ended());
  EXPECT_TRUE(!open.Started() || open.Ended());

  // The images stay in every ending.
  for (const std::string& image : images)
    EXPECT_EQ(Head(image, 2), "\xFF\xD8") << image;
  const std::string allThere(images.size(), 'y');
  if (road.email.present) {
    const std::vector<std::string> arguments = email.Arguments();
    for (const std::string& image : images)
      EXPECT_NE(std::find(arguments.begin(), arguments.end(), image), arguments.end()) << image;
    // xdg-email found its attachments at its start and its end.
    EXPECT_EQ(email.Seen(), allThere + " " + allThere);
  }
  switch (road.ending) {
  case Ending::kMailProgram:
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_FALSE(open.Started());
    EXPECT_FALSE(fs::exists(message));
    break;
  case Ending::kMessageFileOpened:
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(open.Arguments(), std::vector<std::string>{message});
    EXPECT_EQ(open.Seen(), "y y");
    EXPECT_FALSE(Head(message, 2).empty());
    break;
  case Ending::kToldWhere:
    EXPECT_EQ(boxes, std::vector<std::string>{"Error sending files.\nThe images could not be handed to a mail "
                                              "program; they are in " +
                                              send.string()});
    EXPECT_FALSE(fs::exists(message));
    // A mail tool's late failure opens no second message.
    if (road.email.waits) {
      EXPECT_FALSE(open.Started());
    }
    break;
  }
}

} // namespace mail_roads
