// Feeds server bytes to the FTP client through a socket double: the logon
// (firewall type and throw switch from the input), then SIZE, PASV and MDTM,
// then every further reply. Whatever the server says, the client must come
// back with a result or a CFtpException: no crash, no hang (the double never
// blocks), no read out of bounds, and memory bounded by the input.
//
// Input: one selector byte (bits 0-3 the firewall type, bit 4 the throw
// switch), then reads: a length byte L and the next L bytes (L = 0 gives an
// empty read, which the client takes for a closed connection).
#include "FtpUploader/FTPClient.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>

using namespace ftp;

namespace {

void Check(bool ok)
{
  if (!ok)
    __builtin_trap();
}

// A socket whose data socket cannot even be created: data transfers fail at once.
class DeadSocket : public net::BlockingSocket {
public:
  void Create(int) override { throw net::CBlockingSocketException("Create", 24); }
};

class ScriptedSocket : public net::SocketInterface {
public:
  explicit ScriptedSocket(std::deque<std::string> reads) : reads_(std::move(reads)) {}

  std::unique_ptr<SocketInterface> Clone() const override { return std::make_unique<DeadSocket>(); }
  void Create(int) override { handle_ = 3; }
  void Connect(const sockaddr*, int) override {}
  void Bind(const sockaddr*) override {}
  void Listen() override {}
  void Cleanup() noexcept override { handle_ = -1; }
  bool Accept(SocketInterface&, sockaddr*, int) override { throw net::CBlockingSocketException("Accept", 1); }
  void Close() override { handle_ = -1; }
  int Write(const char*, int length, int) override
  {
    Check(handle_ >= 0);
    return length;
  }
  int Receive(char* buffer, int size, int) override
  {
    Check(handle_ >= 0 && size > 0);
    if (reads_.empty())
      return 0;
    std::string& next = reads_.front();
    int count = static_cast<int>(std::min<std::size_t>(next.size(), static_cast<std::size_t>(size)));
    std::memcpy(buffer, next.data(), static_cast<std::size_t>(count));
    next.erase(0, static_cast<std::size_t>(count));
    if (next.empty())
      reads_.pop_front();
    return count;
  }
  void GetSockName(sockaddr* address) override { Loopback(address); }
  void GetPeerName(sockaddr* address) override { Loopback(address); }
  int GetHandle() const override { return handle_; }
  bool CheckReadability() override { return !reads_.empty(); }
  net::SocketAddress GetHostByName(const char*, std::uint16_t port) override
  {
    return net::SocketAddress(0x7F000001, port);
  }
  std::string GetHostByAddr(const sockaddr*) override { return "localhost"; }
  void Attach(int handle) override { handle_ = handle; }

private:
  static void Loopback(sockaddr* address)
  {
    std::memcpy(address, net::SocketAddress(0x7F000001, 21).Get(), sizeof(sockaddr_in));
  }

  std::deque<std::string> reads_;
  int handle_ = -1;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size == 0)
    return 0;
  const int type = data[0] & 0x0F;
  const bool throwing = (data[0] & 0x10) != 0;
  std::deque<std::string> reads;
  for (std::size_t i = 1; i < size;) {
    std::size_t length = std::min<std::size_t>(data[i], size - i - 1);
    reads.emplace_back(reinterpret_cast<const char*>(data + i + 1), length);
    i += 1 + length;
  }
  bool previous = SetThrowExceptions(throwing);
  {
    FTPClient client(std::make_unique<ScriptedSocket>(std::move(reads)), 1, 64, 0);
    FtpLogonInfo info("example.com", 2121, "u", "p", "a", "127.0.0.1", "fu", "fp", 21, type);
    try {
      client.Login(info);
    } catch (const CFtpException& e) {
      Check(e.Code() == 2 || e.Code() == 3);
      Check(e.Reply().IsNegative());
    }
    try {
      std::int64_t fileSize = -1;
      int result = client.FileSize("a", fileSize);
      Check(result >= -1 && result <= 1);
      Check(fileSize >= -1);
      std::uint32_t address = 0;
      std::uint16_t port = 0;
      result = client.Passive(address, port);
      Check(result >= -1 && result <= 1);
      std::string stamp;
      if (client.FileModificationTime("a", stamp) == 0)
        Check(stamp.size() == 14);
      std::tm time{};
      client.FileModificationTime("a", time);
      FtpReply reply;
      while (client.ReadReply(reply)) {
        Check(reply.HasValidCode());
        Check(reply.Value().size() <= FTPClient::kMaxReplyLength + FTPClient::kMaxLineLength);
      }
    } catch (const CFtpException& e) {
      Check(e.Code() == 3 && throwing);
    }
  }
  SetThrowExceptions(previous);
  return 0;
}
