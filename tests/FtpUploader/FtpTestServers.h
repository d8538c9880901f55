// Peers for the FTP tests, both on 127.0.0.1 with a port the system chooses:
// PyFtpServer runs the pyftpdlib script beside this file in a child process;
// ScriptedServer is a thread that answers each command from a script and
// records what it received. DrivenClock is the clock for tests of the
// client's time-outs.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/Clock.h"
#include "tests/HangCeiling.h"
#include "tests/TempFolder.h"

extern char** environ;

namespace ftp_test {

// The program's clock, standing still for the test's life but where the test
// moves it: the FTP client's time-outs then come when the test means them
// to, however busy the machine. A test that has not ended within the
// ceiling of real time is taken for hung: it fails, and the clock runs on so
// that every wait ends.
class DrivenClock {
public:
  DrivenClock()
  {
    UseTestClock(true);
    thread_ = std::thread([this] { Run(); });
  }
  ~DrivenClock()
  {
    {
      std::lock_guard<std::mutex> hold(lock_);
      ended_ = true;
    }
    wake_.notify_all();
    thread_.join();
    UseTestClock(false);
  }
  DrivenClock(const DrivenClock&) = delete;
  DrivenClock& operator=(const DrivenClock&) = delete;

  // From now on, the clock moves on by `step` every few milliseconds of real
  // time: for waits that nothing will end but their time-out.
  void RunOn(std::chrono::milliseconds step)
  {
    std::lock_guard<std::mutex> hold(lock_);
    step_ = step;
  }

private:
  void Run()
  {
    const auto hungAt = std::chrono::steady_clock::now() + test_support::kHangCeiling;
    std::unique_lock<std::mutex> hold(lock_);
    while (!ended_) {
      if (std::chrono::steady_clock::now() > hungAt && step_ < std::chrono::hours(1)) {
        ADD_FAILURE() << "the test did not end within the hang ceiling";
        step_ = std::chrono::hours(1);
      }
      if (step_.count() > 0)
        AdvanceTestClock(static_cast<DWORD>(step_.count()));
      wake_.wait_for(hold, std::chrono::milliseconds(step_.count() > 0 ? 2 : 100));
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  bool ended_ = false;
  std::chrono::milliseconds step_{0};
  std::thread thread_;
};

class PyFtpServer {
public:
  struct User {
    std::string name;
    std::string password;
    std::string permissions;
    std::string home;
  };

  // Fails (throws) when the server does not report its port within the hang
  // ceiling.
  explicit PyFtpServer(const std::vector<User>& users, const std::vector<std::string>& extra = {})
      : logFolder_("ftp-log")
  {
    std::vector<std::string> arguments = {"/usr/bin/python3", QUILLIX_FTP_SERVER_SCRIPT, "--log", LogPath()};
    for (const User& user : users) {
      arguments.push_back("--user");
      arguments.push_back(user.name + ":" + user.password + ":" + user.permissions + ":" + user.home);
    }
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);

    int output[2];
    if (pipe(output) != 0)
      throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0) {
      close(output[0]);
      pid_ = -1;
      throw std::runtime_error("cannot start /usr/bin/python3");
    }
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + test_support::kHangCeiling;
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd entry{output[0], POLLIN, 0};
      if (poll(&entry, 1, 100) <= 0)
        continue;
      char buffer[64];
      ssize_t count = read(output[0], buffer, sizeof buffer);
      if (count <= 0)
        break;
      line.append(buffer, static_cast<std::size_t>(count));
    }
    close(output[0]);
    port_ = static_cast<std::uint16_t>(std::atoi(line.c_str()));
    if (port_ == 0) {
      Stop();
      throw std::runtime_error("the pyftpdlib server did not start");
    }
  }
  ~PyFtpServer() { Stop(); }
  PyFtpServer(const PyFtpServer&) = delete;
  PyFtpServer& operator=(const PyFtpServer&) = delete;

  std::uint16_t Port() const { return port_; }
  // Stops the server's process where it is, as a hung server: it neither
  // answers nor closes anything until Continue.
  void Pause() { kill(pid_, SIGSTOP); }
  void Continue() { kill(pid_, SIGCONT); }
  std::string LogPath() const { return logFolder_.File("commands.log"); }
  // The commands received so far, one a line.
  std::vector<std::string> Commands() const
  {
    std::vector<std::string> commands;
    std::ifstream log(LogPath());
    for (std::string line; std::getline(log, line);)
      commands.push_back(line);
    return commands;
  }
  // The commands once the server has logged `last` (the client's last
  // command), or after the hang ceiling: the client may be done before the
  // server has read what it sent.
  std::vector<std::string> CommandsThrough(const std::string& last) const
  {
    const auto deadline = std::chrono::steady_clock::now() + test_support::kHangCeiling;
    std::vector<std::string> commands = Commands();
    while ((commands.empty() || commands.back() != last) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      commands = Commands();
    }
    return commands;
  }

private:
  void Stop()
  {
    if (pid_ > 0) {
      kill(pid_, SIGCONT);
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

  test_support::TempFolder logFolder_;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

// Plays one control connection: sends the greeting, then answers the n-th
// command with the n-th reply of the script. A reply is a list of pieces,
// each written separately after a pause, so the client sees them in separate
// reads; an empty reply sends nothing. After the script, QUIT gets "221" and
// anything else "502".
class ScriptedServer {
public:
  using Reply = std::vector<std::string>;

  explicit ScriptedServer(Reply greeting, std::vector<Reply> replies)
      : greeting_(std::move(greeting)), replies_(std::move(replies))
  {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 1) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("scripted server");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~ScriptedServer()
  {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
    close(listener_);
  }

  std::uint16_t Port() const { return port_; }
  // Waits until the client has closed the connection (at most the hang
  // ceiling).
  std::vector<std::string> Commands()
  {
    if (thread_.joinable())
      thread_.join();
    return commands_;
  }

private:
  void Send(int connection, const Reply& pieces)
  {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
      send(connection, pieces[i].data(), pieces[i].size(), MSG_NOSIGNAL);
    }
  }

  void Run()
  {
    pollfd entry{listener_, POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + test_support::kHangCeiling;
    while (!stop_ && poll(&entry, 1, 50) == 0)
      if (std::chrono::steady_clock::now() > deadline)
        return;
    if (stop_)
      return;
    int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0)
      return;
    int on = 1;
    setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    Send(connection, greeting_);
    std::string pending;
    std::size_t next = 0;
    deadline = std::chrono::steady_clock::now() + test_support::kHangCeiling;
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      pollfd readable{connection, POLLIN, 0};
      if (poll(&readable, 1, 50) <= 0)
        continue;
      char buffer[512];
      ssize_t count = recv(connection, buffer, sizeof buffer, 0);
      if (count <= 0)
        break;
      pending.append(buffer, static_cast<std::size_t>(count));
      for (std::size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
        std::string command = pending.substr(0, end);
        pending.erase(0, end + 2);
        commands_.push_back(command);
        if (next < replies_.size())
          Send(connection, replies_[next++]);
        else
          Send(connection, {command == "QUIT" ? "221 Bye\r\n" : "502 Not scripted\r\n"});
      }
    }
    close(connection);
  }

  Reply greeting_;
  std::vector<Reply> replies_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::vector<std::string> commands_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Reads a whole file.
inline std::string ReadFile(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Bytes that differ from position to position, so a misplaced block shows.
inline std::string Pattern(std::size_t size, unsigned seed = 1)
{
  std::string bytes(size, '\0');
  std::uint32_t state = seed * 2654435761u + 1;
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

} // namespace ftp_test
