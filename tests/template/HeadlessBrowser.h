// One headless chromium that a test program starts once and drives over its
// debugging pipe: each message is a JSON text ending in a NUL byte, commands
// carry an id their answer repeats, events a method. Starting the browser is
// most of what a page costs (seconds of processor time), so the pages of all
// the tests go through the one browser instead of one each.
#pragma once

#include "tests/HangCeiling.h"
#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace headless_browser {

// Enough of JSON to read the browser's messages.
struct Json {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool flag = false;
  double number = 0;
  std::string text;
  // An array's items, or an object's members, each with its name.
  std::vector<Json> items;
  std::string name;

  // The member `key`, or a null value when there is none.
  const Json& operator[](std::string_view key) const
  {
    static const Json none;
    if (kind == Kind::kObject)
      for (const Json& member : items)
        if (member.name == key)
          return member;
    return none;
  }
  bool Has(std::string_view key) const { return (*this)[key].kind != Kind::kNull; }
};

class JsonReader {
public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  // False when the text is no single JSON value.
  bool Read(Json& value)
  {
    if (!Value(value, 0))
      return false;
    Blanks();
    return at_ == text_.size();
  }

private:
  void Blanks()
  {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  bool Take(char c)
  {
    Blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view word)
  {
    if (text_.substr(at_, word.size()) != word)
      return false;
    at_ += word.size();
    return true;
  }
  bool Hex4(std::uint32_t& code)
  {
    if (at_ + 4 > text_.size())
      return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      code <<= 4;
      if (c >= '0' && c <= '9')
        code |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        code |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        code |= static_cast<std::uint32_t>(c - 'A' + 10);
      else
        return false;
    }
    return true;
  }
  static void Utf8(std::uint32_t code, std::string& out)
  {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | code >> 18);
      out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  bool String(std::string& out)
  {
    if (!Take('"'))
      return false;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"')
        return true;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size())
        return false;
      const char e = text_[at_++];
      switch (e) {
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        std::uint32_t code = 0;
        if (!Hex4(code))
          return false;
        // A pair of surrogates is one character.
        if (code >= 0xD800 && code < 0xDC00 && Word("\\u")) {
          std::uint32_t low = 0;
          if (!Hex4(low) || low < 0xDC00 || low >= 0xE000)
            return false;
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        Utf8(code, out);
        break;
      }
      default:
        out += e;
      }
    }
    return false;
  }
  bool Value(Json& value, int depth)
  {
    if (depth > 64)
      return false;
    Blanks();
    if (at_ >= text_.size())
      return false;
    const char c = text_[at_];
    if (c == '{') {
      ++at_;
      value.kind = Json::Kind::kObject;
      if (Take('}'))
        return true;
      do {
        std::string name;
        Json member;
        if (!String(name) || !Take(':') || !Value(member, depth + 1))
          return false;
        member.name = std::move(name);
        value.items.push_back(std::move(member));
      } while (Take(','));
      return Take('}');
    }
    if (c == '[') {
      ++at_;
      value.kind = Json::Kind::kArray;
      if (Take(']'))
        return true;
      do {
        Json item;
        if (!Value(item, depth + 1))
          return false;
        value.items.push_back(std::move(item));
      } while (Take(','));
      return Take(']');
    }
    if (c == '"') {
      value.kind = Json::Kind::kString;
      return String(value.text);
    }
    if (Word("true") || Word("false")) {
      value.kind = Json::Kind::kBool;
      value.flag = text_[at_ - 4] == 't';
      return true;
    }
    if (Word("null"))
      return true;
    const std::size_t start = at_;
    while (at_ < text_.size() && std::string_view("+-0123456789.eE").find(text_[at_]) != std::string_view::npos)
      ++at_;
    if (at_ == start)
      return false;
    value.kind = Json::Kind::kNumber;
    value.number = std::strtod(std::string(text_.substr(start, at_ - start)).c_str(), nullptr);
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// `text` as a JSON string, quotes included.
inline std::string Quoted(std::string_view text)
{
  static const char digits[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      out += "\\u00";
      out += digits[b >> 4];
      out += digits[b & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

inline std::string Base64Decoded(std::string_view text)
{
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else
      continue;
    bits = bits << 6 | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>(bits >> count & 0xFF);
    }
  }
  return out;
}

// The browser's program on PATH, or empty when none is installed.
inline std::string FindChromium()
{
  const char* path = std::getenv("PATH");
  const std::string folders = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::string candidate = folders.substr(start, end - start) + "/chromium";
    if (end > start && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return {};
}

class Browser {
public:
  // Starts `chromium` headless with a fresh profile, nothing fetched from
  // elsewhere, and file pages allowed to reach into the frames of pages in
  // the same folder. Failed() tells whether it came up; NewPage() opens a
  // page to drive.
  explicit Browser(const std::string& chromium) : profile_("browser")
  {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      Fail("no socket pair for the browser");
      return;
    }
    // Kept above the two numbers the browser reads and writes, so that
    // putting its end there cannot overwrite it.
    socket_ = ::fcntl(ends[0], F_DUPFD_CLOEXEC, 10);
    const int theirs = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
    ::close(ends[0]);
    ::close(ends[1]);

    const std::vector<std::string> arguments = {chromium,
                                                "--headless",
                                                "--no-sandbox",
                                                "--disable-gpu",
                                                "--disable-quic",
                                                "--no-first-run",
                                                "--disable-background-networking",
                                                "--disable-component-update",
                                                "--disable-sync",
                                                "--allow-file-access-from-files",
                                                "--remote-debugging-pipe",
                                                "--user-data-dir=" + profile_.Path().string(),
                                                "about:blank"};
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs, 3);
    posix_spawn_file_actions_adddup2(&actions, theirs, 4);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Its own group, so that its helpers go with it; no signal held or
    // ignored from the test program.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    const int spawned = ::posix_spawn(&pid_, chromium.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(theirs);
    if (spawned != 0) {
      pid_ = -1;
      Fail("cannot start " + chromium);
      return;
    }
  }

  ~Browser()
  {
    if (pid_ > 0) {
      if (!failed_)
        Send("Browser.close", "{}", false);
      // Closing its end of the pipe ends a browser that missed the command.
      ::close(socket_);
      socket_ = -1;
      // Its helpers go with it: the group is taken while the browser has
      // ended but is not yet reaped, so that its number is still its own.
      const auto until = std::chrono::steady_clock::now() + test_support::kHangCeiling;
      siginfo_t ended{};
      while (::waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == 0 &&
             std::chrono::steady_clock::now() < until)
        ::usleep(10000);
      ::kill(-pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (socket_ >= 0)
      ::close(socket_);
  }
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  bool Failed() const { return failed_; }

  // A fresh page to drive in place of the last one.
  bool NewPage()
  {
    if (!target_.empty())
      Call("Target.closeTarget", "{\"targetId\":" + Quoted(target_) + "}");
    target_ = Call("Target.createTarget", R"({"url":"about:blank"})")["targetId"].text;
    session_ =
        Call("Target.attachToTarget", "{\"targetId\":" + Quoted(target_) + ",\"flatten\":true}")["sessionId"].text;
    Call("Page.enable", "{}", true);
    return !failed_;
  }

  // Loads `url` into a window of `width` x `height`; true once the page and
  // everything it shows have loaded.
  bool Load(const std::string& url, int width, int height)
  {
    Call("Emulation.setDeviceMetricsOverride",
         "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
             ",\"deviceScaleFactor\":1,\"mobile\":false}",
         true);
    events_.clear();
    const Json navigated = Call("Page.navigate", "{\"url\":" + Quoted(url) + "}", true);
    if (failed_)
      return false;
    if (navigated.Has("errorText")) {
      ADD_FAILURE() << url << ": " << navigated["errorText"].text;
      return false;
    }
    return WaitForEvent("Page.loadEventFired");
  }

  // Lets the page run for `milliseconds` of its own time, which stands
  // still while anything it fetches is on its way and runs ahead while it
  // waits for nothing but its timers; true once that time has passed. A page
  // that waits for something that never comes is thus let go at once.
  bool RunFor(int milliseconds)
  {
    events_.clear();
    Call("Emulation.setVirtualTimePolicy",
         "{\"policy\":\"pauseIfNetworkFetchesPending\",\"budget\":" + std::to_string(milliseconds) + "}", true);
    return !failed_ && WaitForEvent("Emulation.virtualTimeBudgetExpired");
  }

  // The PNG file of what the window shows.
  std::string Screenshot()
  {
    return Base64Decoded(Call("Page.captureScreenshot", R"({"format":"png"})", true)["data"].text);
  }

  // The text of what `expression` gives in the page, once the promise it
  // gives (if it is one) has kept it.
  std::string Evaluate(const std::string& expression)
  {
    const Json answer =
        Call("Runtime.evaluate",
             "{\"expression\":" + Quoted(expression) + ",\"awaitPromise\":true,\"returnByValue\":true}", true);
    if (answer.Has("exceptionDetails")) {
      ADD_FAILURE() << expression << ": " << answer["exceptionDetails"]["exception"]["description"].text;
      return {};
    }
    return answer["result"]["value"].text;
  }

private:
  bool Send(const std::string& method, const std::string& params, bool inPage)
  {
    std::string message =
        "{\"id\":" + std::to_string(++lastId_) + ",\"method\":" + Quoted(method) + ",\"params\":" + params;
    if (inPage)
      message += ",\"sessionId\":" + Quoted(session_);
    message += "}";
    message += '\0';
    for (std::size_t sent = 0; sent < message.size();) {
      const ssize_t n = ::send(socket_, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) {
        Fail("the browser took no more commands");
        return false;
      }
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  // The next message, within the hang ceiling.
  bool Receive(Json& message)
  {
    const auto until = std::chrono::steady_clock::now() + test_support::kHangCeiling;
    std::size_t end;
    // A screenshot comes in many pieces: each is searched once.
    std::size_t searched = 0;
    while ((end = pending_.find('\0', searched)) == std::string::npos) {
      searched = pending_.size();
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd ready{socket_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
        Fail("no answer from the browser");
        return false;
      }
      char buffer[65536];
      const ssize_t n = ::recv(socket_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        Fail("the browser went away");
        return false;
      }
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
    message = Json();
    const bool read = JsonReader(std::string_view(pending_).substr(0, end)).Read(message);
    pending_.erase(0, end + 1);
    if (!read)
      Fail("a message that is no JSON");
    return read;
  }

  // The command's result; events that come meanwhile are kept.
  Json Call(const std::string& method, const std::string& params, bool inPage = false)
  {
    if (failed_ || !Send(method, params, inPage))
      return {};
    const int id = lastId_;
    Json message;
    while (Receive(message)) {
      if (!message.Has("id")) {
        Keep(message);
      } else if (static_cast<int>(message["id"].number) == id) {
        if (message.Has("error"))
          Fail(method + ": " + message["error"]["message"].text);
        return message["result"];
      }
    }
    return {};
  }

  bool WaitForEvent(const std::string& method)
  {
    for (;;) {
      for (const std::string& seen : events_)
        if (seen == method)
          return true;
      Json message;
      if (!Receive(message))
        return false;
      if (!message.Has("id"))
        Keep(message);
    }
  }

  // An event of the page being driven; those of pages closed before are
  // past.
  void Keep(const Json& event)
  {
    if (event["sessionId"].text == session_)
      events_.push_back(event["method"].text);
  }

  void Fail(const std::string& what)
  {
    if (!failed_)
      ADD_FAILURE() << what;
    failed_ = true;
  }

  test_support::TempFolder profile_;
  pid_t pid_ = -1;
  int socket_ = -1;
  int lastId_ = 0;
  std::string target_;
  std::string session_;
  std::string pending_;
  std::deque<std::string> events_;
  bool failed_ = false;
};

} // namespace headless_browser
