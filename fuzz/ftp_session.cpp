// A whole gallery upload against a server that says whatever the input says:
// its replies on the control connection and the bytes it sends on each data
// connection, played by a peer on the far ends of socket pairs, so nothing
// reaches the network. The upload of a small fixture folder must end, with
// success or a CFtpException, with every connection closed; the progress it
// reports stays within each file's size, and nothing local is written or
// changed.
//
// Input: one byte of answers to "the file exists" (two bits each, in turn),
// then records of a kind byte and a length byte before that many bytes:
// kind even a control reply (the first is the greeting, then one per command
// and one per data connection closed, in order), kind odd the bytes of the
// next data connection.
#include "FuzzFolder.h"
#include "FtpUploader/GalleryUploader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void Check(bool ok)
{
  if (!ok)
    __builtin_trap();
}

// The server's ends of the connections, each served by a thread of its own;
// they all end once the client has closed its ends.
class Peer {
public:
  Peer(std::deque<std::string> replies, std::deque<std::string> data)
      : replies_(std::move(replies)), data_(std::move(data)), dataEnded_(::eventfd(0, EFD_CLOEXEC))
  {
    Check(dataEnded_ >= 0);
  }
  ~Peer()
  {
    for (std::thread& thread : threads_)
      thread.join();
    ::close(dataEnded_);
  }

  void TakeControl(int fd)
  {
    threads_.emplace_back([this, fd] { ServeControl(fd); });
  }
  void TakeData(int fd)
  {
    std::string bytes;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!data_.empty()) {
        bytes = std::move(data_.front());
        data_.pop_front();
      }
    }
    threads_.emplace_back([this, fd, bytes] { ServeData(fd, bytes); });
  }

private:
  static void SendAll(int fd, const std::string& bytes)
  {
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t sent = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (sent <= 0)
        return;
      at += static_cast<std::size_t>(sent);
    }
  }

  // The greeting, then a reply for each command line and for each data
  // connection the client has closed (where a server reports the transfer);
  // once the script has run out the connection is closed.
  void ServeControl(int fd)
  {
    std::deque<std::string> replies = std::move(replies_);
    const auto answer = [&] {
      SendAll(fd, replies.front());
      replies.pop_front();
    };
    if (!replies.empty())
      answer();
    std::string pending;
    char buffer[4096];
    while (!replies.empty()) {
      pollfd ready[2] = {{fd, POLLIN, 0}, {dataEnded_, POLLIN, 0}};
      if (::poll(ready, 2, -1) <= 0)
        continue;
      if (ready[1].revents & POLLIN) {
        std::uint64_t ended = 0;
        if (::read(dataEnded_, &ended, sizeof ended) == sizeof ended)
          for (; ended > 0 && !replies.empty(); --ended)
            answer();
        continue;
      }
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0)
        break;
      pending.append(buffer, static_cast<std::size_t>(got));
      for (std::size_t end; !replies.empty() && (end = pending.find('\n')) != std::string::npos;) {
        // FTP_SESSION_TRACE=1 shows the commands, for writing seeds.
        static const bool trace = std::getenv("FTP_SESSION_TRACE") != nullptr;
        if (trace)
          std::fprintf(stderr, "> %s\n", pending.substr(0, end).c_str());
        pending.erase(0, end + 1);
        answer();
      }
    }
    ::close(fd);
  }

  // Sends its bytes, then takes whatever the client sends until it closes.
  void ServeData(int fd, const std::string& bytes)
  {
    SendAll(fd, bytes);
    ::shutdown(fd, SHUT_WR);
    char buffer[4096];
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    ::close(fd);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(dataEnded_, &one, sizeof one);
  }

  std::deque<std::string> replies_;
  std::deque<std::string> data_;
  std::mutex lock_;
  int dataEnded_;
  std::vector<std::thread> threads_;
};

// A blocking socket whose connections are socket pairs with the peer at the
// far end. The first socket is the control connection; every socket the
// client makes from it serves data.
class PairSocket : public net::BlockingSocket {
public:
  PairSocket(Peer& peer, bool control) : peer_(peer), control_(control) {}
  ~PairSocket() override { Cleanup(); }

  std::unique_ptr<SocketInterface> Clone() const override { return std::make_unique<PairSocket>(peer_, false); }
  void Create(int) override
  {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
      throw net::CBlockingSocketException("Create");
    Attach(ends[0]);
    far_ = ends[1];
  }
  void Connect(const sockaddr*, int) override { HandOver(); }
  void Bind(const sockaddr*) override {}
  void Listen() override {}
  bool Accept(SocketInterface& connection, sockaddr*, int) override
  {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
      throw net::CBlockingSocketException("Accept");
    connection.Attach(ends[0]);
    peer_.TakeData(ends[1]);
    return true;
  }
  void Cleanup() noexcept override
  {
    if (far_ >= 0)
      ::close(far_);
    far_ = -1;
    BlockingSocket::Cleanup();
  }
  void GetSockName(sockaddr* address) override { *reinterpret_cast<sockaddr_in*>(address) = Loopback(2021); }
  void GetPeerName(sockaddr* address) override { *reinterpret_cast<sockaddr_in*>(address) = Loopback(21); }
  net::SocketAddress GetHostByName(const char*, std::uint16_t port) override
  {
    return net::SocketAddress(Loopback(port));
  }
  std::string GetHostByAddr(const sockaddr*) override { return "localhost"; }

private:
  static sockaddr_in Loopback(std::uint16_t port)
  {
    return *reinterpret_cast<const sockaddr_in*>(net::SocketAddress(0x7F000001, port).Get());
  }
  void HandOver()
  {
    if (far_ < 0)
      throw net::CBlockingSocketException("Connect", net::kErrorConnectionRefused);
    if (control_)
      peer_.TakeControl(far_);
    else
      peer_.TakeData(far_);
    far_ = -1;
  }

  Peer& peer_;
  bool control_;
  int far_ = -1;
};

class AnsweringSink : public ftp::UploadProgressSink {
public:
  explicit AnsweringSink(std::uint8_t answers) : answers_(answers) {}
  void SetTotal(std::int64_t total) override { total_ = total; }
  void OnFileStart(const std::string&, std::int64_t size) override
  {
    Check(size >= 0);
    size_ = size;
  }
  void OnFileProgress(std::int64_t sent) override { Check(sent >= 0 && sent <= size_); }
  void OnFileDone(const std::string&) override {}
  void OnStateChange(int) override {}
  int AskFileExists(const std::string&) override
  {
    const int answer = 1 + (answers_ >> shift_ & 3);
    shift_ = (shift_ + 2) % 8;
    return answer;
  }
  std::int64_t Total() const { return total_; }

private:
  std::uint8_t answers_;
  int shift_ = 0;
  std::int64_t total_ = -1;
  std::int64_t size_ = 0;
};

std::size_t OpenDescriptors()
{
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

// What the fixture folder holds, path by path.
using Snapshot = std::map<std::string, std::string>;

Snapshot Take(const std::filesystem::path& folder)
{
  Snapshot files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string contents;
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    files[entry.path().lexically_relative(folder).string()] = contents;
  }
  return files;
}

struct Fixture {
  std::filesystem::path home;
  std::filesystem::path gallery;
  Snapshot before;
  std::int64_t bytes = 0;
};

// A gallery of a page, pictures in a folder and a folder below it, and an
// empty file, inside a private folder that must hold nothing else after.
const Fixture& TheFixture()
{
  static const Fixture* fixture = [] {
    auto* f = new Fixture;
    f->home = MakeFuzzFolder("upload");
    f->gallery = f->home / "gallery";
    std::filesystem::create_directories(f->gallery / "images" / "thumbs");
    const std::pair<const char*, std::size_t> files[] = {
        {"index.html", 300}, {"images/a.jpg", 5000}, {"images/thumbs/a.jpg", 700}, {"empty.txt", 0}};
    for (const auto& [name, size] : files) {
      std::string bytes(size, '\0');
      for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
      std::ofstream(f->gallery / name, std::ios::binary) << bytes;
      f->bytes += static_cast<std::int64_t>(size);
    }
    f->before = Take(f->home);
    return f;
  }();
  return *fixture;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const Fixture& fixture = TheFixture();
  if (size < 1)
    return 0;
  std::deque<std::string> replies;
  std::deque<std::string> chunks;
  for (std::size_t at = 1; at + 2 <= size && replies.size() + chunks.size() < 400;) {
    const std::uint8_t kind = data[at];
    const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
    std::string bytes(reinterpret_cast<const char*>(data + at + 2), length);
    (kind % 2 ? chunks : replies).push_back(std::move(bytes));
    at += 2 + length;
  }

  const std::size_t descriptors = OpenDescriptors();
  AnsweringSink sink(data[0]);
  {
    Peer peer(std::move(replies), std::move(chunks));
    ftp::GalleryUploader uploader;
    uploader.SetHost("ftp://gallery.example");
    uploader.SetPort(21);
    uploader.SetLogin("user");
    uploader.SetPassword("secret");
    uploader.SetLocalFolder(fixture.gallery.string());
    uploader.SetRemotePath("/public/2026");
    uploader.SetTimeout(1);
    uploader.SetProgressSink(&sink);
    uploader.SetControlSocket(std::make_unique<PairSocket>(peer, true));
    try {
      uploader.Upload();
    } catch (const ftp::CFtpException&) {
    }
    // The client, and with it every socket, goes before the peer's threads
    // are joined.
  }
  Check(sink.Total() == fixture.bytes);
  Check(Take(fixture.home) == fixture.before);
  // Every connection was closed.
  Check(OpenDescriptors() == descriptors);
  return 0;
}
